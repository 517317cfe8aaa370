/*
 * Exercises the monitor queries and the clipboard on an open display, and skips when there is
 * none. Monitor numbers run from 1 to the count. Screens differ between machines, so the monitor
 * answers are mostly checked against one another instead of against fixed sizes.
 */
#include <gtest/gtest.h>

#include <string>

#include "port/port_test_env.h"
#include "render/jx_rect.h"
#include "sysutil/jx_systemutil_clipboard.h"
#include "sysutil/jx_systemutil_sysinfo.h"

namespace {

using namespace Jx_SystemUtil;

std::string U8(const Jx_XString& s) { return s.ToUtf8(); }

class ScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip raised in SetUp also keeps the test body from running.
    if (!JxPortDisplayAvailable()) GTEST_SKIP() << "no display could be opened (run under xvfb-run)";
  }
};

TEST_F(ScreenTest, MonitorsByIndex) {
  int count = GetMonitorCount();
  ASSERT_GE(count, 1);
  // These lie on both sides of the valid range 1 to count. The outputs start non-zero, so the
  // checks see that a bad number clears them.
  for (int bad : {0, count + 1, -3}) {
    Jx_Rect rect{1, 1, 1, 1};
    GetScreenRect(bad, rect);
    EXPECT_EQ(rect, Jx_Rect{});
    int w = 5, h = 5;
    GetScreenSize(bad, w, h);
    EXPECT_EQ(w + h, 0);
    Jx_XString text;
    EXPECT_EQ(GetScreenResolutionString(bad, text), -1);
    EXPECT_EQ(IsPrimaryMonitor(bad), 0);
    EXPECT_EQ(GetMonitorHandleFromIndex(bad), nullptr);
  }
  int primaries = 0;
  for (int i = 1; i <= count; ++i) {
    EXPECT_EQ(GetMonitorIndexFromHandle(GetMonitorHandleFromIndex(i)), i);
    // Adding the 1 or 0 of each monitor counts the primary ones, and there must be exactly one.
    primaries += IsPrimaryMonitor(i);
  }
  EXPECT_EQ(primaries, 1);
  Jx_Rect rect, work;
  GetScreenRect(1, rect);
  GetScreenWorkArea(1, work);
  EXPECT_GT(rect.Width(), 0);
  EXPECT_GE(work.left, rect.left);
  Jx_XString text;
  ASSERT_EQ(GetScreenResolutionString(1, text), 0);
  // rfind from position 0 can match only at the start, so this is a prefix test: a 1920 by 1080
  // screen must give "1920*1080*", with the colour part left open.
  EXPECT_EQ(U8(text).rfind(std::to_string(rect.Width()) + "*" + std::to_string(rect.Height()) + "*", 0), 0u);
  // A point far outside every monitor belongs to the nearest one.
  EXPECT_GE(GetMonitorIndex(1000000, 1000000), 1);
  EXPECT_EQ(GetMonitorIndexFromHandle(nullptr), 0);
  EXPECT_EQ(GetNearestMonitorIndex(nullptr), -1);
  int maxW = 0, maxH = 0;
  GetMaxMonitorResolution(maxW, maxH);
  EXPECT_GE(maxW, rect.Width());
  GetMaxScreenResolution(maxW, maxH);
  EXPECT_GT(maxW, 0);
  EXPECT_EQ(GetScreenWidth() > 0, true);
  EXPECT_GT(GetColorResolution(), 1);
}

TEST_F(ScreenTest, ClipboardRoundTripsAndABadFormatLeavesItAlone) {
  ASSERT_EQ(SetClipboard(1, u"caf\u00e9 \u4e2d"), 0);
  Jx_XString out;
  ASSERT_EQ(GetClipboard(1, out), 0);
  EXPECT_EQ(out.View(), u"caf\u00e9 \u4e2d");
  // Format 0 reads back the text that was set as format 1.
  ASSERT_EQ(GetClipboard(0, out), 0);
  EXPECT_EQ(out.View(), u"caf\u00e9 \u4e2d");

  // An unknown format fails before the clipboard is touched.
  EXPECT_EQ(SetClipboard(3, u"lost?"), -6);
  EXPECT_EQ(GetClipboard(3, out), -6);
  ASSERT_EQ(GetClipboard(1, out), 0);
  EXPECT_EQ(out.View(), u"caf\u00e9 \u4e2d");

  ASSERT_EQ(SetClipboard(2, u"a,b\n1,2"), 0);
  Jx_XString csv(u"unchanged");
  ASSERT_EQ(GetClipboard(2, csv), 0);
  EXPECT_EQ(csv.View(), u"a,b\n1,2");

  EXPECT_EQ(ClearClipboard(), 0);
  Jx_XString after(u"unchanged");
  EXPECT_EQ(GetClipboard(2, after), 0);
  EXPECT_EQ(U8(after), "unchanged") << "nothing in that format: out untouched";
}

}  // namespace
