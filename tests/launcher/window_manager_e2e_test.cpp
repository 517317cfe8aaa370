// The program under a window manager, as every user runs it: an X server of
// the test's own with openbox (an EWMH window manager) and another
// application's window (tests/launcher/gtk_label_peer.py, a minimal GTK
// program) active beside the sample read from disk. What the window manager
// knows is read from the properties it and the program set; input goes
// through XTEST (xdotool) and requests to the window manager are the EWMH
// client messages a desktop's task bar and keyboard shortcuts send. Every
// wait polls with a bound.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../common/test_home.h"
#include "../common/test_shell.h"
#include "program_display.h"

namespace {

constexpr const char* kTitle = "Drovana sample";
constexpr const char* kAboutTitle = "About the sample";
constexpr const char* kPeerTitle = "Another application";
constexpr const char* kClass = "drovana-sample";

std::string g_home;

Atom AtomOf(const char* name) { return XInternAtom(g_display, name, False); }

// A property of 32-bit items (windows, atoms, cardinals); empty when unset.
std::vector<long> Longs(Window w, const char* property, Atom type = AnyPropertyType) {
  Atom actual = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::vector<long> out;
  if (XGetWindowProperty(g_display, w, AtomOf(property), 0, 1 << 16, False, type, &actual, &format, &count, &after,
                         &data) == Success &&
      data && format == 32)
    out.assign(reinterpret_cast<long*>(data), reinterpret_cast<long*>(data) + count);
  if (data) XFree(data);
  return out;
}

bool Holds(const std::vector<long>& list, long value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

Window Root() { return DefaultRootWindow(g_display); }

// The windows the window manager manages, bottom to top.
std::vector<long> Stacking() { return Longs(Root(), "_NET_CLIENT_LIST_STACKING", XA_WINDOW); }

Window Active() {
  const std::vector<long> a = Longs(Root(), "_NET_ACTIVE_WINDOW", XA_WINDOW);
  return a.empty() ? 0 : static_cast<Window>(a[0]);
}

// The managed window of the process with the title; 0 when none.
Window ClientWindow(pid_t pid, const std::string& title) {
  for (long w : Longs(Root(), "_NET_CLIENT_LIST", XA_WINDOW))
    if (PidOf(static_cast<Window>(w)) == pid && Title(static_cast<Window>(w)) == title) return static_cast<Window>(w);
  return 0;
}

Window WaitClient(pid_t pid, const std::string& title, int boundSeconds = 120) {
  Window found = 0;
  WaitUntil([&] { return (found = ClientWindow(pid, title)) != 0 && Viewable(found); }, boundSeconds);
  return found;
}

bool HasState(Window w, const char* state) { return Holds(Longs(w, "_NET_WM_STATE", XA_ATOM), AtomOf(state)); }

// Where the window's client area is on the screen, and its size.
struct Geometry {
  int x = 0, y = 0, width = 0, height = 0;
};
Geometry GeometryOf(Window w) {
  Geometry g;
  XWindowAttributes a;
  if (!XGetWindowAttributes(g_display, w, &a)) return g;
  Window child = 0;
  XTranslateCoordinates(g_display, w, Root(), 0, 0, &g.x, &g.y, &child);
  g.width = a.width;
  g.height = a.height;
  return g;
}

// The work area the window manager gives maximised windows.
Geometry WorkArea() {
  const std::vector<long> a = Longs(Root(), "_NET_WORKAREA", XA_CARDINAL);
  return a.size() >= 4 ? Geometry{int(a[0]), int(a[1]), int(a[2]), int(a[3])} : Geometry{};
}

// An EWMH request to the window manager about a window.
void AskWindowManager(Window w, const char* message, std::vector<long> data) {
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = w;
  e.xclient.message_type = AtomOf(message);
  e.xclient.format = 32;
  data.resize(5, 0);
  for (int i = 0; i < 5; ++i) e.xclient.data.l[i] = data[i];
  XSendEvent(g_display, Root(), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
  XFlush(g_display);
}

// Maximises (1) or restores (0) both directions, as a title bar's button.
void Maximise(Window w, int add) {
  AskWindowManager(w, "_NET_WM_STATE",
                   {add, long(AtomOf("_NET_WM_STATE_MAXIMIZED_VERT")), long(AtomOf("_NET_WM_STATE_MAXIMIZED_HORZ")),
                    2});
}

void XdoTool(const std::string& args) {
  const std::string command = "xdotool " + args;
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

void Activate(Window w) { XdoTool("windowactivate --sync " + std::to_string(w)); }

// Solid colours of the first form at points of its client area; beyond
// the form's 640 x 720 the window paints its own white (an area left
// unpainted would show the screen's black).
constexpr unsigned kHeader = 0x2457a6, kBeyondForm = 0xffffff;

// The name field (client coordinates) and its ink, dark on white.
constexpr int kFieldX = 147, kFieldY = 391, kFieldWidth = 296, kFieldHeight = 26;
int FieldInk(Window w) { return InkIn(w, kFieldX, kFieldY, kFieldWidth, kFieldHeight, 0xffffff); }

unsigned PixelAt(Window w, int x, int y) {
  const std::vector<unsigned> p = Pixels(w, x, y, 1, 1);
  return p.empty() ? 0xDEADu : p[0];
}

// The counter's pixels, which "Press me" rewrites.
std::vector<unsigned> Counter(Window w) { return Pixels(w, 168, 152, 200, 20); }

class WindowManager : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    g_home = JxTestUseTempHome("wm-e2e-", JxTestXdg::kUnset);
    s_server = new OwnXServer;
    ASSERT_TRUE(s_server->Start("1600x1000x24"));
    setenv("DISPLAY", s_server->Name().c_str(), 1);
    XSetErrorHandler(IgnoreXErrors);
    g_display = XOpenDisplay(s_server->Name().c_str());
    ASSERT_NE(g_display, nullptr);
    s_wm = new Process({"openbox", "--sm-disable"}, g_home + "/openbox.out");
    ASSERT_TRUE(WaitUntil([] { return !Longs(Root(), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW).empty(); }, 60))
        << "is openbox installed? " << ReadFile(g_home + "/openbox.out");
    // Another application's window, active when the program starts.
    s_peer = new Process({JxTestPython(), DROVANA_LABEL_PEER, kPeerTitle, "Typed keys must not come here"},
                         g_home + "/peer.out");
    s_peerWindow = WaitClient(s_peer->Pid(), kPeerTitle, 60);
    ASSERT_NE(s_peerWindow, 0u) << ReadFile(g_home + "/peer.out");
    Activate(s_peerWindow);
  }
  static void TearDownTestSuite() {
    delete s_peer;
    delete s_wm;
    if (g_display) XCloseDisplay(g_display);
    g_display = nullptr;
    delete s_server;
    JxTestRemoveScratch(g_home);
  }

  static std::unique_ptr<Process> StartSample(const std::string& bootstrap) {
    static int runs = 0;
    return std::make_unique<Process>(std::vector<std::string>{DROVANA_PROGRAM, "-k", "sample", "-s", bootstrap},
                                     g_home + "/program-" + std::to_string(++runs) + ".out");
  }

  static OwnXServer* s_server;
  static Process* s_wm;
  static Process* s_peer;
  static Window s_peerWindow;
};

OwnXServer* WindowManager::s_server = nullptr;
Process* WindowManager::s_wm = nullptr;
Process* WindowManager::s_peer = nullptr;
Window WindowManager::s_peerWindow = 0;

// One run of the sample through what a desktop does to a window; each case
// starts where the one before it left the form.
TEST_F(WindowManager, TheFormIsAManagedWindowAndItsAboutBoxAModalDialog) {
  auto program = StartSample("file://" + std::string(DROVANA_SAMPLE_DIR) + "/bootstrap.json");
  const Window main = WaitClient(program->Pid(), kTitle);
  ASSERT_NE(main, 0u) << ReadFile(g_home + "/program-1.out");
  ASSERT_TRUE(WaitPixel(main, 600, 32, kHeader));
  const Geometry normal = GeometryOf(main);
  ASSERT_EQ(normal.width, 640);
  ASSERT_EQ(normal.height, 720);
  const Geometry work = WorkArea();
  ASSERT_GT(work.width, 640);
  Window about = 0;

  struct Case {
    const char* what;
    std::function<void()> act;        // what the user or the desktop does
    std::function<bool()> holds;      // waited for
    std::function<void()> then = {};  // checked once it holds
  } cases[] = {
      {"listed, drawn without the desktop's frame, under the application's own class",
       [] {},
       [&] { return Holds(Longs(Root(), "_NET_CLIENT_LIST", XA_WINDOW), long(main)); },
       [&] {
         XWindowAttributes a;
         ASSERT_TRUE(XGetWindowAttributes(g_display, main, &a));
         EXPECT_FALSE(a.override_redirect);
         XClassHint hint{};
         ASSERT_TRUE(XGetClassHint(g_display, main, &hint));
         EXPECT_STREQ(hint.res_name, kClass);
         EXPECT_STREQ(hint.res_class, kClass);
         XFree(hint.res_name);
         XFree(hint.res_class);
         const std::vector<long> motif = Longs(main, "_MOTIF_WM_HINTS");
         ASSERT_GE(motif.size(), 3u);
         EXPECT_TRUE((motif[0] & 2) && motif[2] == 0) << "decorations off";
         // The icon the application's bootstrap names.
         EXPECT_GT(Longs(main, "_NET_WM_ICON", XA_CARDINAL).size(), 2u);
       }},
      {"another window active, a click into the name field activates the form",
       [&] {
         Activate(s_peerWindow);
         Click(main, kFieldX + 150, kFieldY + 12);
       },
       [&] { return Active() == main; }},
      {"keys typed after the click arrive in the field",
       [&] { XdoTool("type --delay 20 abc"); },
       [&] { return FieldInk(main) > 60; }},
      {"another window can cover the form",
       [&] {
         Activate(s_peerWindow);
         const Geometry g = GeometryOf(main);
         AskWindowManager(s_peerWindow, "_NET_MOVERESIZE_WINDOW",
                          {(2 << 12) | (1 << 9) | (1 << 8) | 1, g.x + 100, g.y + 100, 0, 0});
       },
       [&] {
         const std::vector<long> s = Stacking();
         const auto form = std::find(s.begin(), s.end(), long(main));
         const auto peer = std::find(s.begin(), s.end(), long(s_peerWindow));
         // Its frame's corner went where it was asked: the window itself
         // lies over the form.
         const Geometry p = GeometryOf(s_peerWindow), g = GeometryOf(main);
         return form != s.end() && peer != s.end() && peer > form && p.x > g.x + 100 && p.x < g.x + 200 &&
                p.y > g.y + 100 && p.y < g.y + 200;
       }},
      {"maximised by the window manager: the work area, painted at the new size",
       [&] { Maximise(main, 1); },
       [&] {
         const Geometry g = GeometryOf(main);
         return HasState(main, "_NET_WM_STATE_MAXIMIZED_VERT") && g.width == work.width && g.height == work.height;
       },
       [&] {
         // The new corner is painted; the header keeps its place.
         EXPECT_TRUE(WaitPixel(main, work.width - 20, work.height - 20, kBeyondForm, 30))
             << std::hex << PixelAt(main, work.width - 20, work.height - 20);
         EXPECT_TRUE(WaitPixel(main, 600, 32, kHeader, 30));
       }},
      {"restored to the size and place it had",
       [&] { Maximise(main, 0); },
       [&] {
         const Geometry g = GeometryOf(main);
         return !HasState(main, "_NET_WM_STATE_MAXIMIZED_VERT") && g.width == normal.width &&
                g.height == normal.height && g.x == normal.x && g.y == normal.y;
       },
       [&] { EXPECT_TRUE(WaitPixel(main, 600, 32, kHeader, 30)); }},
      {"iconified",
       [&] { XdoTool("windowminimize --sync " + std::to_string(main)); },
       [&] { return HasState(main, "_NET_WM_STATE_HIDDEN") && !Viewable(main); }},
      {"brought back from the icon",
       [&] { Activate(main); },
       [&] { return Viewable(main) && !HasState(main, "_NET_WM_STATE_HIDDEN") && Active() == main; },
       [&] { EXPECT_TRUE(WaitPixel(main, 600, 32, kHeader, 30)); }},
      {"moved and sized by the window manager, painted at the new size",
       [&] {
         AskWindowManager(main, "_NET_MOVERESIZE_WINDOW",
                          {(2 << 12) | (0xF << 8) | 1, 40, 30, 900, 800});
       },
       [&] {
         const Geometry g = GeometryOf(main);
         return g.x == 40 && g.y == 30 && g.width == 900 && g.height == 800;
       },
       [&] {
         EXPECT_TRUE(WaitPixel(main, 880, 780, kBeyondForm, 30)) << std::hex << PixelAt(main, 880, 780);
         EXPECT_TRUE(WaitPixel(main, 600, 32, kHeader, 30));
       }},
      {"the About box: a modal dialog kept over the form, with the keyboard",
       [&] { Click(main, 374, 218); },
       [&] { return (about = WaitClient(program->Pid(), kAboutTitle, 60)) != 0 && Active() == about; },
       [&] {
         Window owner = 0;
         EXPECT_TRUE(XGetTransientForHint(g_display, about, &owner));
         EXPECT_EQ(owner, main);
         EXPECT_TRUE(HasState(about, "_NET_WM_STATE_MODAL"));
         EXPECT_TRUE(Holds(Longs(about, "_NET_WM_WINDOW_TYPE", XA_ATOM), AtomOf("_NET_WM_WINDOW_TYPE_DIALOG")));
         EXPECT_TRUE(WaitPixel(about, 116, 104, 0x2e8b57)) << "OK button";
       }},
      {"the form takes no click while the About box is open; Escape closes the box, the form has the keyboard",
       [&] {
         const std::vector<unsigned> before = Counter(main);
         Click(main, 238, 218);
         // The click reaches the program before the key that closes the box
         // (the box has the keyboard).
         XdoTool("key Escape");
         ASSERT_TRUE(WaitUntil([&] { return !Viewable(about); }, 30));
         EXPECT_EQ(Counter(main), before) << "the click on Press me counted";
       },
       [&] { return Active() == main; },
       [&] {
         // The form answers again.
         const std::vector<unsigned> before = Counter(main);
         Click(main, 238, 218);
         EXPECT_TRUE(WaitUntil([&] { return Counter(main) != before; }, 30));
       }},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.act();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(WaitUntil(c.holds, 30)) << c.what;
    if (c.then) c.then();
    if (HasFatalFailure()) return;
  }

  // Closed through the window manager (as Alt+F4 closes it): the program
  // ends with 0.
  AskWindowManager(main, "_NET_CLOSE_WINDOW", {CurrentTime, 2});
  EXPECT_EQ(program->WaitExit(60), 0);
}

// The splash of a start that fails stays on screen: a splash-type window in
// the middle of the primary monitor's work area.
TEST_F(WindowManager, TheSplashIsASplashOnThePrimaryMonitor) {
  struct Layout {
    const char* what;
    std::vector<std::string> xrandr;  // the monitors, made with xrandr
    Geometry primary;                 // the primary monitor
  } layouts[] = {
      {"one monitor", {}, Geometry{0, 0, 1600, 1000}},
      {"two monitors, the primary on the right",
       {"--setmonitor left 600/160x1000/270+0+0 none", "--setmonitor '*right' 1000/270x1000/270+600+0 none"},
       Geometry{600, 0, 1000, 1000}},
  };
  for (const Layout& layout : layouts) {
    SCOPED_TRACE(layout.what);
    for (const std::string& args : layout.xrandr)
      ASSERT_EQ(std::system(("xrandr " + args).c_str()), 0) << args;
    if (!layout.xrandr.empty()) {
      // The monitors as the toolkit sees them: GTK counts only monitors
      // that name an output of the X server.
      const std::string seen = JxTestShellOutput(
          std::string(JxTestPython()) +
          " -c \"import gi; gi.require_version('Gdk', '3.0'); from gi.repository import Gdk; "
          "print(Gdk.Display.get_default().get_n_monitors())\"");
      if (seen != "2\n")
        GTEST_SKIP() << "GTK sees " << seen << " monitor(s) of the layout xrandr --setmonitor gave: this X "
                     << "server has one output, and a monitor without an output is none to GTK, so no "
                     << "two-monitor layout can be made here.\n"
                     << JxTestShellOutput("xrandr --listmonitors");
    }
    auto program = StartSample("file:///nonexistent/bootstrap.json");
    Window splash = 0;
    ASSERT_TRUE(WaitUntil(
        [&] {
          for (long w : Longs(Root(), "_NET_CLIENT_LIST", XA_WINDOW))
            if (PidOf(Window(w)) == program->Pid() &&
                Holds(Longs(Window(w), "_NET_WM_WINDOW_TYPE", XA_ATOM), AtomOf("_NET_WM_WINDOW_TYPE_SPLASH")))
              splash = Window(w);
          return splash != 0 && Viewable(splash);
        },
        60));
    const Geometry g = GeometryOf(splash);
    EXPECT_EQ(g.x, layout.primary.x + (layout.primary.width - g.width) / 2);
    EXPECT_EQ(g.y, layout.primary.y + (layout.primary.height - g.height) / 2);
    program->Stop();
  }
}

}  // namespace
