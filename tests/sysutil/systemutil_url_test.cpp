#include <gtest/gtest.h>

#include "sysutil/jx_systemutil_url.h"

namespace {

using namespace Jx_SystemUtil;

std::string U8(const Jx_XString& s) { return s.ToUtf8(); }

TEST(UrlTest, TransUrl) {
  const Jx_XString base(u"http://h/app/index.html");
  struct Row {
    const char16_t* base;
    const char16_t* location;
    const char* expected;
  } rows[] = {
      {base, u"img/a.png", "http://h/app/img/a.png"},
      {base, u"/lib/x.js", "http://h/lib/x.js"},
      {base, u"../up/./x.js", "http://h/up/x.js"},
      {u"https://h:8080/a/b", u"\\lib\\x.js", "https://h:8080/lib/x.js"},
      {u"C:\\apps\\start.json", u"/lib/x.js", "file:///lib/x.js"},
      {u"/srv/app/start.json", u"/lib/x.js", "file:///lib/x.js"},
      {u"file:///srv/app/start.json", u"data/x", "file:///srv/app/data/x"},
      {base, u"C:\\dir\\x", "file://C:/dir/x"},
      {base, u"http://other/../../x", "http://other/../../x"},  // cannot be made absolute: unchanged
      {u"start.json", u"x.png", "x.png"},                       // no folder, not full: joined as it is
  };
  for (const Row& r : rows) EXPECT_EQ(U8(TransURL(r.base, r.location)), r.expected) << U8(r.location);
}

TEST(UrlTest, GetAbsUrl) {
  struct Row {
    const char16_t* in;
    const char* out;
  } rows[] = {
      {u"http://h/a/./b/../c/", "http://h/a/c"},
      {u"http://h/../../x", ""},
      {u"http://h//a", "http://h//a"},
      {u"http://h/a/.", "http://h/a/."},
      {u"http://h\\a\\b", "http://h/a/b"},
      {u"http://", ""},
      {u"no-scheme/a", ""},
      {u"http://./", "http://"},
  };
  for (const Row& r : rows) EXPECT_EQ(U8(GetAbsUrl(r.in)), r.out) << U8(r.in);
  Jx_XString location(u"http://h/../../x");
  EXPECT_EQ(TransAbsUrl(u"http://b/", location), 0);
  EXPECT_EQ(U8(location), "http://h/../../x");
}

TEST(UrlTest, IsFullUrl) {
  struct Row {
    const char16_t* in;
    int full;
  } rows[] = {{u"", 1},           {u"\\\\server\\share", 1}, {u"a:b/c:/d", 1}, {u"/x", 1},
              {u"img/a.png", 0},  {u":/x", 0},              {u"c:\\x", 1},    {u"x:", 0}};
  for (const Row& r : rows) EXPECT_EQ(IsFullUrl(r.in), r.full) << U8(r.in);
}

TEST(UrlTest, ParseCookie) {
  struct Row {
    const char16_t* text;
    int length;
    const char* name;
    const char* value;
  } rows[] = {{u"sid=42", 6, "sid", "42"},
              {u"=42", 3, "=42", ""},
              {u"sid", 3, "sid", ""},
              {u"a=bcdef", 4, "a", "bcd"},     // length counts the separator as one character
              {u"a=b", 1000, "a", "b"}};      // a length beyond the text stops at its end
  for (const Row& r : rows) {
    Jx_XString name, value;
    ParseCookie(r.text, r.length, u"=", name, value);
    EXPECT_EQ(U8(name), r.name);
    EXPECT_EQ(U8(value), r.value);
  }
}

}  // namespace
