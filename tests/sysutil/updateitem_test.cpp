/*
 * Feeds JSON update descriptions to Jx_UpdateItemContext and checks the version, address and key
 * that come out. LoadResourceNode takes a name, the parsed root and a base address that relative
 * addresses are joined to, and the queries then answer from what has been loaded. The version
 * order that decides whether an offer is newer, and the system key of this machine, are tested on
 * their own.
 */
#include <gtest/gtest.h>
#include <jansson.h>

#include <string>

#include "sysutil/jx_updateitem.h"

namespace {

// Owns one reference to the parsed document and releases it at the end of the scope, so it must
// not be copied. Text that does not parse leaves root null, which json_decref accepts.
struct Json {
  explicit Json(const char* text) : root(json_loads(text, 0, nullptr)) {}
  ~Json() { json_decref(root); }
  json_t* root;
};

Jx_XString X(const char* utf8) { return Jx_XString::FromUtf8(utf8); }

TEST(UpdateItemTest, VersionComparison) {
  // The answer is 1 just for a strictly newer offer; equal and older both give 0. Missing fields
  // count as equal to 0 in 1.0 against 1.0.0, yet "0" is newer than no version at all.
  const struct {
    const char* offered;
    const char* installed;
    int newer;
  } rows[] = {
      {"1.0.10", "1.0.9", 1}, {"1.0.9", "1.0.10", 0}, {"1.0", "1.0.0", 0}, {"1", "", 1},
      {"", "", 0},            {"2", "1.9.9", 1},      {"1.2", "1.2.1", 0}, {"", "1", 0},
      {"0", "", 1},           {"1.a", "1.9", 1},  // letters count by their code, unchecked
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(std::string(r.offered) + " vs " + r.installed);
    EXPECT_EQ(Jx_UpdateVersionIsNewer(X(r.offered), X(r.installed)), r.newer);
  }
}

TEST(UpdateItemTest, OsEntriesAreChosenByNameOrList) {
  Json doc(R"({"windows":{"Windows 10 64bit,Windows 11 64bit":{"updateurl":"a"},
                           "WINDOWS 10 64BIT,WINDOWS 11 64BIT":{"updateurl":"b"},
                           "Windows 7 64bit":{"updateurl":"c"}, "common":{}}})");
  Jx_UpdateItemContext ctx;
  ctx.LoadResourceNode(u"http://h/app/boot.json", doc.root, u"http://h/app/");
  Jx_UpdateItem* item = ctx.FindUpdateItem(u"WINDOWS");
  ASSERT_NE(item, nullptr);
  // Two lists name this system and differ only in case; the one spelled like the query, which also
  // comes first, must win. Its "a" is joined to the base address and gets a closing slash.
  EXPECT_EQ(item->FindOSItem(u"Windows 11 64bit")->m_strUpdateUrl, Jx_XString(u"http://h/app/a/"));
  // With no entry in the same case, one that differs only in case is still found.
  EXPECT_EQ(item->FindOSItem(u"windows 7 64BIT")->m_strUpdateUrl, Jx_XString(u"http://h/app/c/"));
  EXPECT_EQ(item->FindOSItem(u"Windows 8 / 8.1 64bit"), nullptr);
  EXPECT_EQ(ctx.GetName(), Jx_XString(u"http://h/app/boot.json"));
  // Loading again appends.
  ctx.LoadResourceNode(u"x", doc.root, u"http://h/");
  EXPECT_EQ(ctx.GetItemCount(), 2);
}

TEST(UpdateItemTest, EngineUpdateInfoAndUpdatePath) {
  const struct {
    const char* what;
    const char* json;
    int result;
    const char* version;
    const char* address;
    const char* key;
  } rows[] = {
      {"last engine resource wins",
       R"({"windows":{"updateurl":"../upd","enginesetupkey":"K","common":{"resources":[
          {"type":"engine","file":"one.exe","version":"1"},{"type":"ENGINE","file":"two.EXE","version":"2"},
          {"type":"file","file":"x.exe","version":"3"}]}}})",
       0, "2", "http://h/upd/two.EXE", "K"},
      {"four-character file does not count",
       R"({"windows":{"updateurl":"u","enginesetupkey":"K","engineversion":"9",
          "common":{"resources":[{"type":"engine","file":".exe","version":"1"}]}}})",
       0, "9", "http://h/app/u/", "K"},  // the bare address, refused later for want of a file
      {"missing version filled from the platform",
       R"({"windows":{"updateurl":"u/","engineversion":"5","common":{"enginesetupkey":"OS",
          "resources":[{"type":"engine","file":"s.exe"}]}}})",
       0, "5", "http://h/app/u/s.exe", "OS"},
      {"own updateurl suppresses the address",
       R"({"windows":{"updateurl":"u","common":{"updateurl":"v","enginesetupkey":"K",
          "resources":[{"type":"engine","file":"s.exe","version":"1"}]}}})",
       0, "1", "http://h/app/u/s.exe", "K"},
      {"no windows platform", R"({"linux":{"updateurl":"u"}})", -1, "", "", ""},
      {"mistyped members are ignored",
       R"({"windows":{"updateurl":5,"enginesetupkey":["K"],"common":{"resources":[7,"x",null]}}})", -1, "", "",
       ""},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    Json doc(r.json);
    ASSERT_NE(doc.root, nullptr);
    Jx_UpdateItemContext ctx;
    ctx.LoadResourceNode(u"http://h/app/b.json", doc.root, u"http://h/app/");
    Jx_XString version, address, key;
    EXPECT_EQ(ctx.GetEngineUpdateInfo(version, address, key), r.result);
    EXPECT_EQ(version, X(r.version));
    EXPECT_EQ(address, X(r.address));
    EXPECT_EQ(key, X(r.key));
  }

  // Here the address in "common" wins over the platform's own, whereas the engine address above
  // stays under the platform's "u" although "common" has "v".
  Json doc(R"({"windows":{"updateurl":"p","common":{"updateurl":"c"}}})");
  Jx_UpdateItemContext ctx;
  Jx_XString path;
  EXPECT_EQ(ctx.GetUpdatePath(path), -1);
  ctx.LoadResourceNode(u"b", doc.root, u"http://h/");
  EXPECT_EQ(ctx.GetUpdatePath(path), 0);
  EXPECT_EQ(path, Jx_XString(u"http://h/c/"));
}

TEST(UpdateItemTest, OsKeyOfThisMachine) {
  Jx_XString key = Jx_UpdateOsKey();
  EXPECT_FALSE(key.IsEmpty());
  // The last six characters are the ending that the system names in the descriptions above carry
  // too.
  EXPECT_EQ(key.GetRight(6), Jx_XString(u" 64bit"));
}

}  // namespace
