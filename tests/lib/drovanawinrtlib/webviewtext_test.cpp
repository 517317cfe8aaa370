// Script results as script sees them, and where the website data goes.
#include <gtest/gtest.h>

#include <cstdlib>

#include "lib/drovanawinrtlib/jx_webview.h"

namespace {

TEST(WebViewText, ScriptResults) {
  struct Case {
    const char* json;
    int error;
    const char* message;
    const char16_t* text;
  };
  const Case cases[] = {
      {"\"a\\nb\"", 0, nullptr, u"a\r\nb"},          // a JSON string becomes its text
      {"\"c:\\\\dir\\\\x\"", 0, nullptr, u"c:\\dir\\x"},  // backslashes survive
      {"\"\\u003Cdiv\\\"\"", 0, nullptr, u"<div\""},
      {"\"\"", 0, nullptr, u""},
      {"NULL", 0, nullptr, u""},
      {"null", 0, nullptr, u""},
      {"\"null\"", 0, nullptr, u""},
      {"42", 0, nullptr, u"42"},
      {"{\"a\":[1,\"x\\ny\"]}", 0, nullptr, u"{\"a\":[1,\"x\\ny\"]}"},  // other JSON stays as it is
      {nullptr, 0, nullptr, u""},
      {nullptr, 1, "ReferenceError: x", u"ReferenceError: x"},
      {"2", 1, nullptr, u"webview script error."},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Jx_WebView::ScriptResultText(c.json, c.error, c.message), Jx_XString(c.text)) << (c.json ? c.json : "");
}

TEST(WebViewText, UserDataUnderTheRuntimesDataFolder) {
  setenv("XDG_DATA_HOME", "/tmp/xdg-data", 1);
  EXPECT_EQ(Jx_WebView::GetUserDataPath(), Jx_XString(u"/tmp/xdg-data/Kwendorf/drovana.WebView"));
}

}  // namespace
