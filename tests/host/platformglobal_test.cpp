// The platform object without its script engine: the live-instance counter,
// settings taken from the parsed command line, accessors, the private
// profile and the user-font table.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "basic/jx_dir.h"
#include "common/test_home.h"
#include "host/jx_parsedcmd.h"
#include "host/jx_platformglobal.h"
#include "css/jx_userfont.h"

namespace {

// The temporary home is made on the first call and kept in a function static, so later calls
// return the same path. Tests that run Init or use the private profile call this before they build
// a platform object.
std::string TempHome() {
  static std::string home = JxTestUseTempHome("platformglobal_test_", JxTestXdg::kAtHome);
  return home;
}

TEST(PlatformGlobal, LiveInstanceCounterFollowsConstructionAndDestruction) {
  // The counter is shared by the whole process, so the test compares against its value at entry.
  // Despite its name it counts living objects: it goes up by one for each construction and is back
  // at the start value once both pointers leave the block.
  const int before = Jx_PlatformGlobal::GetDestroyCnt();
  {
    Jx_ObjectPtrT<Jx_PlatformGlobal> a(new Jx_PlatformGlobal);
    EXPECT_EQ(Jx_PlatformGlobal::GetDestroyCnt(), before + 1);
    Jx_ObjectPtrT<Jx_PlatformGlobal> b(new Jx_PlatformGlobal);
    EXPECT_EQ(Jx_PlatformGlobal::GetDestroyCnt(), before + 2);
  }
  EXPECT_EQ(Jx_PlatformGlobal::GetDestroyCnt(), before);
}

TEST(PlatformGlobal, StartsWithItsDefaults) {
  Jx_PlatformGlobal p;
  EXPECT_EQ(p.m_nCommThreadCount, 5);
  EXPECT_EQ(p.m_nCommWaitTime, -1);
  EXPECT_EQ(p.m_nConnectTimeout, 60);
  EXPECT_EQ(p.m_nHttpTimeout, 30);
  EXPECT_EQ(p.m_nRunFlags, 1);
  EXPECT_EQ(p.m_nDebugPort, -1);
  EXPECT_EQ(p.m_nLogLevel, 4);
  EXPECT_EQ(p.m_strTraceMode.ToUtf8(), "none");
  EXPECT_EQ(p.m_nTraceDuration, -1);
  EXPECT_EQ(p.m_nMouseHoverDelay, 500);
  EXPECT_EQ(p.m_nAccessibilityType, 1);
  EXPECT_EQ(p.m_nStartResult, 1000);
  EXPECT_EQ(p.m_nCodeCache, 1);
  EXPECT_EQ(p.m_nCodeCacheMode, -1);
  EXPECT_EQ(p.m_nDevToolsPort, -1);
  EXPECT_EQ(p.m_nFileSecureLevel, 1);
  EXPECT_EQ(p.m_nNetworkSecureLevel, 1);
  EXPECT_EQ(p.m_nScriptHeapLimit, 4096);
  EXPECT_EQ(p.GetPluginFlag(), 1);
  EXPECT_EQ(p.ExistWebBrowserControl(), 0);
  EXPECT_EQ(Jx_PlatformGlobal::GetDesignMode(), 0);  // no script context: the static
}

TEST(PlatformGlobal, AccessorsStoreWhatTheyAreGiven) {
  Jx_PlatformGlobal p;
  // A negative timeout is stored as 0, and below a keep-alive value of 7 is stored as 1. The retry
  // count is kept as given.
  p.SetHttpTimeout(-5);
  EXPECT_EQ(p.m_nHttpTimeout, 0);
  p.SetHttpRetry(3);
  EXPECT_EQ(p.m_nHttpRetry, 3);
  p.SetUseHttpKeepAlive(7);
  EXPECT_EQ(p.m_nKeepAlive, 1);
  EXPECT_EQ(p.SetLogLevel(2), -1);  // no log manager yet: stored only
  EXPECT_EQ(p.m_nLogLevel, 2);
  EXPECT_EQ(p.SetTraceDuration(9), -1);
  EXPECT_EQ(p.m_nTraceDuration, 9);
  Jx_PlatformGlobal::SetDesignMode(3);
  EXPECT_EQ(Jx_PlatformGlobal::GetDesignMode(), 3);
  // The design mode is static and outlives p, so it goes back to 0. Otherwise the defaults test,
  // which expects 0, would fail if it ran later in the same process.
  Jx_PlatformGlobal::SetDesignMode(0);
}

TEST(PlatformGlobal, InitTakesTheParsedSettings) {
  TempHome();
  Jx_ParsedCmd cmd;
  ASSERT_EQ(cmd.ParseCommandLineWithOption(
                u"-K key1 -S http://host/boot.json -THR 7 -TW 4000 -CT 45 -Q 99 -OO 1 -Lf 10 -Tp 20 -Wd 300 -Ht 400"),
            1);
  // This URL takes the place of the one from "-S" as the bootstrap URL, while the command line's
  // own URL stays readable in m_strCmdBootstrapUrl.
  cmd.m_strADLUrl = u"FILE:///apps/main.adl";
  // Init has to create this folder itself, including the level above it; the last check of the
  // test looks for it on disk.
  cmd.m_strCachePath = Jx_XString::FromUtf8(TempHome() + "/made/cache");
  Jx_PlatformGlobal p;
  EXPECT_EQ(p.Init(&cmd), 1);
  EXPECT_EQ(p.m_strAppKey.ToUtf8(), "key1");
  EXPECT_EQ(p.m_strCmdBootstrapUrl.ToUtf8(), cmd.m_strBootstrapUrl.ToUtf8());
  EXPECT_EQ(p.m_strBootstrapUrl.ToUtf8(), "FILE:///apps/main.adl");
  // Init adds 0x20 to the default flag 1 and does not replace it, which gives 33.
  EXPECT_EQ(p.m_nRunFlags, 1 | 0x20);
  // The expected values come from the parsed command, so these two checks cover the hand-over and
  // not how the parser treats 7 and 4000.
  EXPECT_EQ(p.m_nCommThreadCount, cmd.m_nCommThreadCount);
  EXPECT_EQ(p.m_nCommWaitTime, cmd.m_nCommWaitTime);
  EXPECT_EQ(p.m_nConnectTimeout, 45);
  // The single "-CT 45" sets both timeouts, replacing the defaults 60 and 30.
  EXPECT_EQ(p.m_nHttpTimeout, 45);
  EXPECT_EQ(p.m_hToolWindow, 99);
  EXPECT_EQ(p.m_nSingleInstance, 1);
  EXPECT_EQ(p.m_nDebugPort, -1);  // no "-D"
  ASSERT_EQ(p.m_WindowRect.GetSize(), 4);
  EXPECT_EQ(p.m_WindowRect[0], 10);
  EXPECT_EQ(p.m_WindowRect[3], 400);
  EXPECT_EQ(p.m_nDevSwitch1[0], 0);  // not given by a profile: off
  EXPECT_EQ(Jx_Dir::IsDir(p.m_strCachePath), 1);
}

TEST(PlatformGlobal, DebugModeTurnsCodeCacheAndDevToolsOff) {
  TempHome();
  Jx_ParsedCmd cmd;
  cmd.ParseCommandLineWithOption(u"-K key2 -S http://host/b.json -D 9229 -RPP 127.0.0.1:9333 -brk 1");
  Jx_PlatformGlobal p;
  p.Init(&cmd);
  EXPECT_EQ(p.m_nDebugMode, 1);
  EXPECT_EQ(p.m_nDebugPort, 9229);
  EXPECT_EQ(p.m_nCodeCache, 0);
  // The host and port given with "-RPP" and the break request from "-brk" are dropped because "-D"
  // is present, so these members keep their unset values.
  EXPECT_TRUE(p.m_strDevToolsHost.IsEmpty());
  EXPECT_EQ(p.m_nDevToolsPort, -1);
  EXPECT_EQ(p.m_nBreakOnStart, 0);
}

TEST(PlatformGlobal, PrivateProfileLoadsOnFirstUseAndIsSaved) {
  TempHome();
  {
    Jx_PlatformGlobal p;
    p.m_strAppKey = u"profilekey";
    p.m_strBootstrapUrl = u"http://host/boot.json";
    EXPECT_FALSE(p.m_Profile.HasKeyNode());
    Jx_XString value = u"blue";
    EXPECT_EQ(p.SetPrivateProfile(u"colour", value, 0), 0);
    EXPECT_TRUE(p.m_Profile.HasKeyNode());
    Jx_XString shared = u"yes";
    EXPECT_EQ(p.SetPrivateProfile(u"shared", shared, 1), 0);
  }
  // The first object is gone by now, so this one can find the values only in what was saved. It
  // gets the same application key and bootstrap URL as the first, and each read passes the same
  // last argument as the write did.
  Jx_PlatformGlobal again;
  again.m_strAppKey = u"profilekey";
  again.m_strBootstrapUrl = u"http://host/boot.json";
  Jx_XString value;
  EXPECT_EQ(again.GetPrivateProfile(u"colour", value, 0), 0);
  EXPECT_EQ(value.ToUtf8(), "blue");
  EXPECT_EQ(again.GetPrivateProfile(u"shared", value, 1), 0);
  EXPECT_EQ(value.ToUtf8(), "yes");
  EXPECT_EQ(again.RemovePrivateProfile(u"colour", 0), 0);
  EXPECT_NE(again.GetPrivateProfile(u"colour", value, 0), 0);
}

TEST(PlatformGlobal, UserFontTable) {
  // Weight n hundred maps to bit 1 << n: 100 gives 2, 400 gives 16 and 900 gives 512. Names match
  // in any case, Bold as 700 and NORMAL as 400; an unknown or empty weight falls back to 16.
  const struct {
    const char16_t* weight;
    int bit;
  } kWeights[] = {{u"100", 2},    {u"200", 4},    {u"300", 8},        {u"400", 16}, {u"500", 32}, {u"600", 64},
                  {u"700", 128},  {u"800", 256},  {u"900", 512},      {u"Bold", 128}, {u"NORMAL", 16},
                  {u"thin", 16},  {u"", 16}};
  for (const auto& w : kWeights)
    EXPECT_EQ(Jx_PlatformGlobal::GetUserFontWeightBit(w.weight), w.bit) << Jx_XString(w.weight).ToUtf8();

  Jx_PlatformGlobal p;
  p.AddUserFont(u"Brand", u"normal", u"100", u"Brand Thin");
  // Family names are compared without case, so this joins "Brand" and the first spelling is kept.
  // An empty style counts as normal, so the face lands in the same style entry as the one before.
  p.AddUserFont(u"BRAND", Jx_XString(), u"Bold", u"Brand Bold");
  p.AddUserFont(u"brand", u"Italic", u"400", u"Brand Italic");
  p.AddUserFont(u"Other", u"italic", u"thin", u"Other Face");
  ASSERT_EQ(p.GetUserFontCount(), 2);
  Jx_UserFontFamily* brand = p.GetUserFontAt(0);
  EXPECT_EQ(brand->m_strFamily.ToUtf8(), "Brand");
  ASSERT_EQ(brand->m_Styles.GetSize(), 2);
  // A style collects the weights of its sources: 2 for 100 and 128 for Bold make 130. Each source
  // keeps its own single bit, in the order added.
  EXPECT_EQ(brand->m_Styles[0]->m_nStyleBits, 2 | 128);
  ASSERT_EQ(brand->m_Styles[0]->m_Sources.GetSize(), 2);
  EXPECT_EQ(brand->m_Styles[0]->m_Sources[1]->m_nWeightBit, 128);
  EXPECT_EQ(brand->m_Styles[0]->m_Sources[1]->m_strLocalFamily.ToUtf8(), "Brand Bold");
  // Italic adds 1024 to the weight bits, so weight 400 gives 1040. The other family reaches the
  // same number because "thin" is no known weight and counts as 16.
  EXPECT_EQ(brand->m_Styles[1]->m_nStyleBits, 1024 | 16);
  EXPECT_EQ(p.GetUserFontAt(1)->m_Styles[0]->m_nStyleBits, 1024 | 16);
}

}  // namespace
