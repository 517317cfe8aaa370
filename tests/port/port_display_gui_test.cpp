/*
 * Tests what the port layer reports about monitors, work areas and the screen against the real
 * display, skipping when none can be opened. Exact sizes depend on the machine, so most checks
 * compare the reported values with each other. For the work area, a second X client publishes
 * window manager properties on the root window, and the test reads the result back through the
 * port layer. That client must be gone before the last checks, which expect the whole monitor
 * again.
 */
#include <gtest/gtest.h>
// After the test framework: Xlib's macros (None, Bool) clash with its names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <glib.h>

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
    // The rectangle and flag are fresh for each monitor, so a value left from the previous one
    // cannot satisfy the checks.
    ASSERT_TRUE(JxPortGetMonitorInfo(JxPortGetMonitor(i), &rect, &work, &primary));
    EXPECT_GT(rect.right, rect.left);
    EXPECT_GT(rect.bottom, rect.top);
    EXPECT_GE(work.left, rect.left);
    EXPECT_LE(work.right, rect.right);
    // The flag adds 0 or 1, so the sum must come out as exactly one primary.
    primaries += primary;
  }
  EXPECT_EQ(primaries, 1);
  // Valid indexes end at count - 1; one past gives null, and asking about a null monitor fails
  // without touching the null outputs.
  EXPECT_EQ(JxPortGetMonitor(count), nullptr);
  EXPECT_FALSE(JxPortGetMonitorInfo(nullptr, nullptr, nullptr, nullptr));
  Jx_PortRect all{};
  ASSERT_TRUE(JxPortGetVirtualScreen(&all));
  EXPECT_GT(all.right - all.left, 0);
}

TEST_F(DisplayTest, APointFarOutsideFindsTheNearestMonitor) {
  Jx_PortRect all{};
  ASSERT_TRUE(JxPortGetVirtualScreen(&all));
  // The point lies beyond the bottom right corner of the whole desktop, so no monitor contains it.
  // The answer must still be a monitor, one that reaches the desktop's right edge.
  JX_HMONITOR m = JxPortMonitorFromPoint(all.right + 100000, all.bottom + 100000);
  ASSERT_NE(m, nullptr);
  Jx_PortRect rect{};
  ASSERT_TRUE(JxPortGetMonitorInfo(m, &rect, nullptr, nullptr));
  EXPECT_EQ(rect.right, all.right);
}

TEST_F(DisplayTest, WindowsHaveNoMonitorUntilTheWindowLayerSaysWhereTheyAre) {
  // The address merely serves as a non-null window handle. The resolver below ignores it and
  // reports a fixed rectangle.
  int dummy = 0;
  EXPECT_EQ(JxPortMonitorFromWindow(&dummy), nullptr);
  JxPortSetWindowRectResolver([](void*, Jx_PortRect* r) {
    *r = {10, 10, 50, 50};
    return true;
  });
  // (20, 20) lies inside the rectangle from 10 to 50, so both lookups should name the same
  // monitor.
  EXPECT_EQ(JxPortMonitorFromWindow(&dummy), JxPortMonitorFromPoint(20, 20));
  // The resolver is not tied to this test's objects and would stay in force for later tests.
  JxPortSetWindowRectResolver(nullptr);
}

// Another client plays a window manager on the test's display: it names a
// check window and publishes the work area on the root window.
class StandInWindowManager {
 public:
  // Uses its own connection, so the toolkit sees these changes as another client's. The connection
  // is null on failure, and the methods after Open() use it unchecked, so callers test Open()
  // first.
  StandInWindowManager() : m_X(XOpenDisplay(nullptr)) {}
  ~StandInWindowManager() {
    if (!m_X) return;
    for (Atom a : {Atom_("_NET_WORKAREA"), Atom_("_NET_SUPPORTED"), Atom_("_NET_SUPPORTING_WM_CHECK")})
      XDeleteProperty(m_X, Root(), a);
    if (m_Check) XDestroyWindow(m_X, m_Check);
    // Closing also delivers the requests still buffered, so the deletions above reach the server.
    XCloseDisplay(m_X);
  }
  bool Open() const { return m_X != nullptr; }
  // A missing property comes back with type None, so the type alone answers the question. Call it
  // before Start(), which sets this same property and would make the answer true.
  bool OtherManagerRuns() {
    Atom type = None;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    XGetWindowProperty(m_X, Root(), Atom_("_NET_SUPPORTING_WM_CHECK"), 0, 1, False, XA_WINDOW, &type, &format, &n,
                       &after, &data);
    if (data) XFree(data);
    return type != None;
  }
  // The check window's id goes on both the root and the window itself, the convention by which
  // clients tell a live manager from a stale property. Xlib takes 32-bit format data as C longs,
  // which Window and Atom match in size. The final sync waits until the server has processed it.
  void Start() {
    m_Check = XCreateSimpleWindow(m_X, Root(), 0, 0, 1, 1, 0, 0, 0);
    for (Window w : {m_Check, Root()})
      XChangeProperty(m_X, w, Atom_("_NET_SUPPORTING_WM_CHECK"), XA_WINDOW, 32, PropModeReplace,
                      reinterpret_cast<unsigned char*>(&m_Check), 1);
    Atom supported = Atom_("_NET_WORKAREA");
    XChangeProperty(m_X, Root(), Atom_("_NET_SUPPORTED"), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&supported), 1);
    XSync(m_X, False);
  }
  // x, y, width, height; none removes the property.
  void SetWorkArea(const long* area) {
    // The array must hold four longs, which is also what Xlib expects for format 32 on 64-bit
    // systems.
    if (area)
      XChangeProperty(m_X, Root(), Atom_("_NET_WORKAREA"), XA_CARDINAL, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(area), 4);
    else
      XDeleteProperty(m_X, Root(), Atom_("_NET_WORKAREA"));
    // The port layer reads over a different connection, so the server must have the new value
    // before this returns.
    XSync(m_X, False);
  }

 private:
  Window Root() const { return DefaultRootWindow(m_X); }
  // False creates an atom that does not exist yet, so the names work on a server where no manager
  // has run.
  Atom Atom_(const char* name) const { return XInternAtom(m_X, name, False); }

  Display* m_X;
  Window m_Check = 0;
};

TEST_F(DisplayTest, TheWorkAreaFollowsTheRootWindowsProperties) {
  JX_HMONITOR primary = nullptr;
  for (int i = 0; i < JxPortGetMonitorCount() && !primary; ++i) {
    bool isPrimary = false;
    if (JxPortGetMonitorInfo(JxPortGetMonitor(i), nullptr, nullptr, &isPrimary) && isPrimary)
      primary = JxPortGetMonitor(i);
  }
  ASSERT_NE(primary, nullptr);
  Jx_PortRect whole{}, work{};
  ASSERT_TRUE(JxPortGetMonitorInfo(primary, &whole, &work, nullptr));
  {
    // Lives in this inner block so that its destructor withdraws the properties before the checks
    // at the end.
    StandInWindowManager wm;
    ASSERT_TRUE(wm.Open());
    if (wm.OtherManagerRuns()) GTEST_SKIP() << "a window manager runs on this display";
    wm.Start();
    // Areas are given as origin and size, expectations as edges. On a 1000 by 800 monitor at the
    // origin, the first case publishes y 30 and height 730, so the bottom is 760, or 800 - 40. The
    // last publishes x -50 and width 1050: the left edge is clipped to 0 and the right stays at
    // 1000.
    const int w = whole.right - whole.left, h = whole.bottom - whole.top;
    struct Case {
      const char* what;
      long area[4];
      bool present;
      Jx_PortRect expected;
    } cases[] = {
        {"panels at the top and bottom", {whole.left, whole.top + 30, w, h - 70}, true,
         {whole.left, whole.top + 30, whole.right, whole.bottom - 40}},
        {"a panel on the left", {whole.left + 100, whole.top, w - 100, h}, true,
         {whole.left + 100, whole.top, whole.right, whole.bottom}},
        {"no work area published", {}, false, whole},
        {"a work area reaching past the monitor", {whole.left - 50, whole.top, w + 50, h - 20}, true,
         {whole.left, whole.top, whole.right, whole.bottom - 20}},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      // The case without a work area passes null, which deletes the property the previous case
      // left behind.
      wm.SetWorkArea(c.present ? c.area : nullptr);
      // Twice: a second read answers as the first did.
      for (int read = 0; read < 2; ++read) {
        ASSERT_TRUE(JxPortGetMonitorInfo(primary, nullptr, &work, nullptr));
        EXPECT_EQ(work.left, c.expected.left);
        EXPECT_EQ(work.top, c.expected.top);
        EXPECT_EQ(work.right, c.expected.right);
        EXPECT_EQ(work.bottom, c.expected.bottom);
      }
    }
  }
  // The stand-in manager is gone: the toolkit learns so from its loop.
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  // The loop above handled pending events without blocking. With the properties withdrawn, the
  // work area must fall back to the full monitor height.
  ASSERT_TRUE(JxPortGetMonitorInfo(primary, nullptr, &work, nullptr));
  EXPECT_EQ(work.top, whole.top);
  EXPECT_EQ(work.bottom, whole.bottom);
}

TEST_F(DisplayTest, ScreenFacts) {
  EXPECT_GT(JxPortGetColorBits(), 0);
  EXPECT_LE(JxPortGetColorBits(), 24);
  EXPECT_GT(JxPortGetScreenDpi(), 0);
  // Starting at -1 makes the check on x fail if the call reports success without writing a
  // position.
  int x = -1, y = -1;
  EXPECT_TRUE(JxPortGetCursorPos(&x, &y));
  EXPECT_GE(x, 0);
}

}  // namespace
