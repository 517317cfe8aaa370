#include <gtest/gtest.h>

#include "port/jx_port_display.h"
#include "port/port_test_env.h"
#include "port/jx_port_print.h"

namespace {

class DisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!JxPortDisplayAvailable()) GTEST_SKIP() << "no display could be opened (run under xvfb-run)";
  }
};

TEST_F(DisplayTest, MonitorsHaveRectanglesAndOneIsPrimary) {
  int count = JxPortGetMonitorCount();
  ASSERT_GE(count, 1);
  int primaries = 0;
  for (int i = 0; i < count; ++i) {
    Jx_PortRect rect{}, work{};
    bool primary = false;
    ASSERT_TRUE(JxPortGetMonitorInfo(JxPortGetMonitor(i), &rect, &work, &primary));
    EXPECT_GT(rect.right, rect.left);
    EXPECT_GT(rect.bottom, rect.top);
    EXPECT_GE(work.left, rect.left);
    EXPECT_LE(work.right, rect.right);
    primaries += primary;
  }
  EXPECT_EQ(primaries, 1);
  EXPECT_EQ(JxPortGetMonitor(count), nullptr);
  EXPECT_FALSE(JxPortGetMonitorInfo(nullptr, nullptr, nullptr, nullptr));
  Jx_PortRect all{};
  ASSERT_TRUE(JxPortGetVirtualScreen(&all));
  EXPECT_GT(all.right - all.left, 0);
}

TEST_F(DisplayTest, APointFarOutsideFindsTheNearestMonitor) {
  Jx_PortRect all{};
  ASSERT_TRUE(JxPortGetVirtualScreen(&all));
  JX_HMONITOR m = JxPortMonitorFromPoint(all.right + 100000, all.bottom + 100000);
  ASSERT_NE(m, nullptr);
  Jx_PortRect rect{};
  ASSERT_TRUE(JxPortGetMonitorInfo(m, &rect, nullptr, nullptr));
  EXPECT_EQ(rect.right, all.right);
}

TEST_F(DisplayTest, WindowsHaveNoMonitorUntilTheWindowLayerSaysWhereTheyAre) {
  int dummy = 0;
  EXPECT_EQ(JxPortMonitorFromWindow(&dummy), nullptr);
  JxPortSetWindowRectResolver([](void*, Jx_PortRect* r) {
    *r = {10, 10, 50, 50};
    return true;
  });
  EXPECT_EQ(JxPortMonitorFromWindow(&dummy), JxPortMonitorFromPoint(20, 20));
  JxPortSetWindowRectResolver(nullptr);
}

TEST_F(DisplayTest, ScreenFacts) {
  EXPECT_GT(JxPortGetColorBits(), 0);
  EXPECT_LE(JxPortGetColorBits(), 24);
  EXPECT_GT(JxPortGetScreenDpi(), 0);
  int x = -1, y = -1;
  EXPECT_TRUE(JxPortGetCursorPos(&x, &y));
  EXPECT_GE(x, 0);
}

}  // namespace
