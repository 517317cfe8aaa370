// The program under a window manager, as every user runs it: an X server of
// the test's own with an EWMH window manager (openbox, and the same table
// under xfwm4) and another application's window
// (tests/launcher/gtk_label_peer.py, a minimal GTK program) active beside
// the sample read from disk. What the window manager knows is read from the
// properties it and the program set; input goes through XTEST (xdotool) and
// requests to the window manager are the EWMH client messages a desktop's
// task bar and keyboard shortcuts send. Every wait polls with a bound.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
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

// The requests to maximise or restore a window that reach the window
// manager, from whoever sends them: they are sent to the root window, where
// a connection of the test's own hears them too.
class MaximiseRequests {
 public:
  explicit MaximiseRequests(Window w) : m_Window(w), m_Display(XOpenDisplay(DisplayString(g_display))) {
    if (!m_Display) return;
    XSelectInput(m_Display, DefaultRootWindow(m_Display), SubstructureNotifyMask);
    XSync(m_Display, False);
  }
  ~MaximiseRequests() {
    if (m_Display) XCloseDisplay(m_Display);
  }
  MaximiseRequests(const MaximiseRequests&) = delete;
  MaximiseRequests& operator=(const MaximiseRequests&) = delete;

  // Each as "add" or "remove", and whether the desktop (a pager, a task
  // bar, the test) or an application asked.
  std::vector<std::string> Heard() {
    if (!m_Display) return {"no connection to listen with"};
    XSync(m_Display, False);
    const long vert = long(AtomOf("_NET_WM_STATE_MAXIMIZED_VERT"));
    const long horz = long(AtomOf("_NET_WM_STATE_MAXIMIZED_HORZ"));
    while (XPending(m_Display)) {
      XEvent e;
      XNextEvent(m_Display, &e);
      if (e.type != ClientMessage || e.xclient.window != m_Window ||
          e.xclient.message_type != AtomOf("_NET_WM_STATE"))
        continue;
      const long* l = e.xclient.data.l;
      if (l[1] != vert && l[1] != horz && l[2] != vert && l[2] != horz) continue;
      m_Heard.push_back(std::string(l[0] == 1 ? "add" : l[0] == 0 ? "remove" : "toggle") +
                        (l[3] == 2 ? " by the desktop" : " by an application"));
    }
    return m_Heard;
  }

 private:
  Window m_Window;
  Display* m_Display;
  std::vector<std::string> m_Heard;
};

void XdoTool(const std::string& args) {
  const std::string command = "xdotool " + args;
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// Twice within the toolkit's double-click time: the window manager takes
// no press for a move of its own.
void DoubleClick(Window w, int x, int y) {
  XdoTool("mousemove --window " + std::to_string(w) + " " + std::to_string(x) + " " + std::to_string(y) +
          " click --repeat 2 --delay 60 1");
}

void Activate(Window w) { XdoTool("windowactivate --sync " + std::to_string(w)); }

// The window that leads the window's group (the toolkit's client leader);
// 0 when none is named.
Window ClientLeader(Window w) {
  const std::vector<long> leader = Longs(w, "WM_CLIENT_LEADER", XA_WINDOW);
  return leader.empty() ? 0 : static_cast<Window>(leader[0]);
}

// Whether the window lies above the other in the window manager's stacking.
bool StacksAbove(Window w, Window other) {
  const std::vector<long> s = Stacking();
  const auto a = std::find(s.begin(), s.end(), long(w)), b = std::find(s.begin(), s.end(), long(other));
  return a != s.end() && b != s.end() && a > b;
}

bool SameRectangle(const Geometry& a, const Geometry& b) {
  return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

std::string Text(const Geometry& g) {
  return std::to_string(g.width) + "x" + std::to_string(g.height) + "+" + std::to_string(g.x) + "+" +
         std::to_string(g.y);
}

// What the window manager shows of a window: its rectangle, its states and
// whether it is active.
std::string Shown(Window w) {
  std::string states;
  for (long atom : Longs(w, "_NET_WM_STATE", XA_ATOM)) {
    char* name = XGetAtomName(g_display, Atom(atom));
    states += std::string(states.empty() ? "" : " ") + (name ? name : "?");
    if (name) XFree(name);
  }
  return Text(GeometryOf(w)) + " [" + states + "]" + (Active() == w ? " active" : "");
}

// A drag with the left button from a point of the window by (dx, dy). The
// move starts once the program has seen the pointer go past the drag
// threshold and handed the pointer to the window manager, which follows its
// moves from then on: the last step is made again (by way of a pixel beside
// it) until the window has followed, before the button is let go.
void Drag(Window w, int x, int y, int dx, int dy, const std::function<bool()>& followed) {
  Window child = 0;
  int rx = 0, ry = 0;
  XTranslateCoordinates(g_display, w, Root(), x, y, &rx, &ry, &child);
  const auto to = [](int px, int py) { return "mousemove " + std::to_string(px) + " " + std::to_string(py); };
  XdoTool(to(rx, ry) + " mousedown 1");
  XdoTool(to(rx + dx / 2, ry + dy / 2));
  WaitUntil(
      [&] {
        XdoTool(to(rx + dx + 1, ry + dy));
        XdoTool(to(rx + dx, ry + dy));
        return followed();
      },
      30);
  XdoTool("mouseup 1");
}

// Solid colours of the first form at points of its client area: a window
// larger than the form's 640 x 720 shows the header across its width and
// the form's background in what it adds, never the window's own white (nor
// the screen's black of an area left unpainted).
constexpr unsigned kHeader = 0x2457a6, kFormBackground = 0xf4f6f8, kCard = 0xffffff;

// A point of the form's cards as the window shows it: the cards stay in the
// middle of what a larger window adds.
int CardX(Window w, int x) { return x + std::max(0, GeometryOf(w).width - 640) / 2; }
int CardY(Window w, int y) { return y + std::max(0, GeometryOf(w).height - 720) / 2; }
void ClickCard(Window w, int x, int y) { Click(w, CardX(w, x), CardY(w, y)); }

// The name field (client coordinates) and its ink, dark on white.
constexpr int kFieldX = 147, kFieldY = 391, kFieldWidth = 296, kFieldHeight = 26;
int FieldInk(Window w) { return InkIn(w, kFieldX, kFieldY, kFieldWidth, kFieldHeight, 0xffffff); }

unsigned PixelAt(Window w, int x, int y) {
  const std::vector<unsigned> p = Pixels(w, x, y, 1, 1);
  return p.empty() ? 0xDEADu : p[0];
}

// The counter's pixels, which "Press me" rewrites.
std::vector<unsigned> Counter(Window w) { return Pixels(w, CardX(w, 168), CardY(w, 152), 200, 20); }

// The window managers the table runs under, with the commands that start
// them on the test's display.
struct WindowManagerCommand {
  const char* name;
  std::vector<std::string> command;
};
const WindowManagerCommand kWindowManagers[] = {
    {"openbox", {"openbox", "--sm-disable"}},
    {"xfwm4", {"xfwm4", "--compositor=off", "--sm-client-disable"}},
};

// A desk of the test's own: an X server, a window manager, and another
// application's window, active when the program starts.
class Desk : public ::testing::Test {
 protected:
  void StartDesk(const WindowManagerCommand& wm) {
    g_home = JxTestUseTempHome("wm-e2e-", JxTestXdg::kUnset);
    ASSERT_NO_FATAL_FAILURE(StartServer());
    m_Wm = std::make_unique<Process>(wm.command, g_home + "/wm.out");
    ASSERT_TRUE(WaitUntil([] { return !Longs(Root(), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW).empty(); }, 60))
        << "is " << wm.name << " installed? " << ReadFile(g_home + "/wm.out");
    m_Peer = std::make_unique<Process>(
        std::vector<std::string>{JxTestPython(), DROVANA_LABEL_PEER, kPeerTitle, "Typed keys must not come here"},
        g_home + "/peer.out");
    m_PeerWindow = WaitClient(m_Peer->Pid(), kPeerTitle, 60);
    ASSERT_NE(m_PeerWindow, 0u) << ReadFile(g_home + "/peer.out");
    Activate(m_PeerWindow);
  }
  // The X server alone, which the test reads and the program shows on.
  void StartServer() {
    m_Server = std::make_unique<OwnXServer>();
    ASSERT_TRUE(m_Server->Start("1600x1000x24"));
    setenv("DISPLAY", m_Server->Name().c_str(), 1);
    XSetErrorHandler(IgnoreXErrors);
    g_display = XOpenDisplay(m_Server->Name().c_str());
    ASSERT_NE(g_display, nullptr);
  }
  void StopServer() {
    if (g_display) XCloseDisplay(g_display);
    g_display = nullptr;
    m_Server.reset();
  }
  void TearDown() override {
    m_Peer.reset();
    m_Wm.reset();
    StopServer();
    if (!g_home.empty()) {
      // The window manager's settings daemon, started on demand by the bus
      // the window manager launched, writes its files as it ends: it may
      // outlive the X server and would write into a removed home.
      jx_test_scratch::EndWriters({g_home});
      JxTestRemoveScratch(g_home);
    }
    g_home.clear();
  }

  std::unique_ptr<Process> StartSample(const std::string& bootstrap, std::vector<std::string> more = {}) {
    std::vector<std::string> args{DROVANA_PROGRAM, "-k", "sample", "-s", bootstrap};
    args.insert(args.end(), more.begin(), more.end());
    return std::make_unique<Process>(args, g_home + "/program-" + std::to_string(++m_Runs) + ".out");
  }

  std::unique_ptr<OwnXServer> m_Server;
  std::unique_ptr<Process> m_Wm;
  std::unique_ptr<Process> m_Peer;
  Window m_PeerWindow = 0;
  int m_Runs = 0;
};

class WindowManager : public Desk, public ::testing::WithParamInterface<WindowManagerCommand> {};

// The sample from disk with one script more, which stands for an
// application's own request to come to the front, made while another window
// is active: the form asks once the file `front` in the test's home exists.
std::string SampleWithForegroundRequest() {
  const std::string sample = DROVANA_SAMPLE_DIR;
  const std::string request = g_home + "/foreground-request.js";
  std::ofstream(request) << R"((function () {
  var d = drovana, create = d.__createWindowHandle;
  d.__createWindowHandle = function () {
    var args = Array.prototype.slice.call(arguments), made = args[11];
    args[11] = function (o, handle) {
      made(o, handle);
      var timer = d.__setSystemTimer(handle, function () {
        var asked = false;
        d.__startLoad('file://)" << g_home << R"(/front', function (code) { asked = code === 0; },
                      'string', 'dynamic', false);
        if (!asked) return;
        d.__clearSystemTimer(handle, timer);
        d.__setWindowHandleForeground(handle);
      }, 100);
    };
    return create.apply(this, args);
  };
})();
)";
  const std::string bootstrap = g_home + "/bootstrap.json";
  std::ofstream(bootstrap) << R"({"version": "1.0", "runtime": {
  "screen": [{"type": "desktop", "id": "desktop", "filesecurelevel": "all"}],
  "vadl": [{"launch": "file://)" << sample << R"(/sample.vadl.js"}],
  "framework": ["file://)" << sample << R"(/framework/framework.js", "file://)" << request << R"("],
  "environment": [{"icon": "file://)" << sample << R"(/images/logo.png"}]}})";
  return "file://" + bootstrap;
}

// One run of the sample through what a desktop does to a window; each case
// starts where the one before it left the form.
TEST_P(WindowManager, TheFormIsAManagedWindowAndItsAboutBoxAModalDialog) {
  ASSERT_NO_FATAL_FAILURE(StartDesk(GetParam()));
  const std::string bootstrap = SampleWithForegroundRequest();
  auto program = StartSample(bootstrap, {"-OO", "1"});
  const Window main = WaitClient(program->Pid(), kTitle);
  ASSERT_NE(main, 0u) << ReadFile(g_home + "/program-1.out");
  ASSERT_TRUE(WaitPixel(main, 600, 32, kHeader));
  const Geometry normal = GeometryOf(main);
  ASSERT_EQ(normal.width, 640);
  ASSERT_EQ(normal.height, 720);
  const Geometry work = WorkArea();
  ASSERT_GT(work.width, 640);
  Window about = 0;
  const auto maximised = [&] {
    const Geometry g = GeometryOf(main);
    return HasState(main, "_NET_WM_STATE_MAXIMIZED_VERT") && g.x == work.x && g.y == work.y &&
           g.width == work.width && g.height == work.height;
  };
  const auto DoubleClickHeader = [&] { DoubleClick(main, 300, 32); };
  const auto dragged = [&] {
    const Geometry g = GeometryOf(main);
    return g.x == normal.x - 150 && g.y == normal.y - 60;
  };
  // A form grown to the size: the header across its new width, the form's
  // background in the new strips at the right and at the bottom, the
  // cards in the middle.
  const auto ExpectGrown = [&](int width, int height) {
    const struct {
      const char* what;
      int x, y;
      unsigned colour;
    } points[] = {{"header at the right edge", width - 6, 32, kHeader},
                  {"background in the right strip", width - 30, height / 2, kFormBackground},
                  {"background in the bottom strip", width / 2, height - 10, kFormBackground},
                  {"background left of the cards", (width - 640) / 2 + 10, height / 2, kFormBackground},
                  {"the first card", CardX(main, 560), CardY(main, 280), kCard}};
    for (const auto& p : points)
      EXPECT_TRUE(WaitPixel(main, p.x, p.y, p.colour, 30)) << p.what << ": " << std::hex << PixelAt(main, p.x, p.y);
  };
  const auto grown = [&] {
    const Geometry g = GeometryOf(main);
    return g.width == normal.width + 120 && g.height == normal.height + 80;
  };
  // Another window active and above the form.
  const auto FormBehind = [&] {
    Activate(m_PeerWindow);
    ASSERT_TRUE(WaitUntil([&] { return Active() == m_PeerWindow && StacksAbove(m_PeerWindow, main); }, 30));
  };
  const auto FormInFront = [&] { return Active() == main && StacksAbove(main, m_PeerWindow); };
  std::unique_ptr<MaximiseRequests> requests;
  std::vector<unsigned> counted;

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
         // The group's leader too: the class was named before the display
         // opened.
         const Window leader = ClientLeader(main);
         ASSERT_NE(leader, 0u);
         XClassHint group{};
         ASSERT_TRUE(XGetClassHint(g_display, leader, &group));
         EXPECT_STREQ(group.res_name, kClass);
         EXPECT_STREQ(group.res_class, kClass);
         XFree(group.res_name);
         XFree(group.res_class);
         const std::vector<long> motif = Longs(main, "_MOTIF_WM_HINTS");
         ASSERT_GE(motif.size(), 3u);
         EXPECT_TRUE((motif[0] & 2) && motif[2] == 0) << "decorations off";
         // The icon the application's bootstrap names (its picture loads
         // on its own, so it may come just after the window shows).
         EXPECT_TRUE(WaitUntil([&] { return Longs(main, "_NET_WM_ICON", XA_CARDINAL).size() > 2u; }, 30));
         // No desk makes it smaller than its content.
         XSizeHints hints{};
         long given = 0;
         EXPECT_TRUE(WaitUntil([&] {
           return XGetWMNormalHints(g_display, main, &hints, &given) && (hints.flags & PMinSize) &&
                  hints.min_width == 640 && hints.min_height == 720;
         }, 30)) << hints.min_width << "x" << hints.min_height;
       }},
      {"another window active, a click into the name field activates the form",
       [&] {
         Activate(m_PeerWindow);
         Click(main, kFieldX + 150, kFieldY + 12);
       },
       [&] { return Active() == main; }},
      {"keys typed after the click arrive in the field",
       [&] { XdoTool("type --delay 20 abc"); },
       [&] { return FieldInk(main) > 60; }},
      {"another window can cover the form",
       [&] {
         Activate(m_PeerWindow);
         const Geometry g = GeometryOf(main);
         AskWindowManager(m_PeerWindow, "_NET_MOVERESIZE_WINDOW",
                          {(2 << 12) | (1 << 9) | (1 << 8) | 1, g.x + 100, g.y + 100, 0, 0});
       },
       [&] {
         const std::vector<long> s = Stacking();
         const auto form = std::find(s.begin(), s.end(), long(main));
         const auto peer = std::find(s.begin(), s.end(), long(m_PeerWindow));
         // Its frame's corner went where it was asked: the window itself
         // lies over the form.
         const Geometry p = GeometryOf(m_PeerWindow), g = GeometryOf(main);
         return form != s.end() && peer != s.end() && peer > form && p.x > g.x + 100 && p.x < g.x + 200 &&
                p.y > g.y + 100 && p.y < g.y + 200;
       }},
      {"maximised by the window manager: the work area, painted at the new size",
       [&] {
         requests = std::make_unique<MaximiseRequests>(main);
         Maximise(main, 1);
       },
       [&] {
         const Geometry g = GeometryOf(main);
         return HasState(main, "_NET_WM_STATE_MAXIMIZED_VERT") && g.width == work.width && g.height == work.height;
       },
       [&] { ExpectGrown(work.width, work.height); }},
      {"restored to the size and place it had",
       [&] { Maximise(main, 0); },
       [&] {
         const Geometry g = GeometryOf(main);
         return !HasState(main, "_NET_WM_STATE_MAXIMIZED_VERT") && g.width == normal.width &&
                g.height == normal.height && g.x == normal.x && g.y == normal.y;
       },
       [&] { EXPECT_TRUE(WaitPixel(main, 600, 32, kHeader, 30)); }},
      // The program hears of each change and carries it out; a request of
      // its own for a state it already has would reach the window manager
      // after the user's next change, and undo it.
      {"the desktop's maximise and restore are not asked for again by the program",
       [&] {
         // Input made after the changes reaches the form after them.
         counted = Counter(main);
         ClickCard(main, 238, 218);
       },
       [&] { return Counter(main) != counted; },
       [&] {
         EXPECT_EQ(requests->Heard(), (std::vector<std::string>{"add by the desktop", "remove by the desktop"}));
       }},
      {"a double click on the header maximises the form",
       [&] { DoubleClickHeader(); },
       [&] { return maximised(); },
       [&] { ExpectGrown(work.width, work.height); }},
      {"another double click on the header restores it to the rectangle it had",
       [&] { DoubleClickHeader(); },
       [&] { return !HasState(main, "_NET_WM_STATE_MAXIMIZED_VERT") && SameRectangle(GeometryOf(main), normal); }},
      {"maximised by the window manager, restored by a double click: the rectangle it had",
       [&] {
         Maximise(main, 1);
         ASSERT_TRUE(WaitUntil(maximised, 30));
         DoubleClickHeader();
       },
       [&] { return !HasState(main, "_NET_WM_STATE_MAXIMIZED_VERT") && SameRectangle(GeometryOf(main), normal); }},
      {"maximised by a double click, restored by the window manager: the rectangle it had",
       [&] {
         DoubleClickHeader();
         ASSERT_TRUE(WaitUntil(maximised, 30));
         Maximise(main, 0);
       },
       [&] { return !HasState(main, "_NET_WM_STATE_MAXIMIZED_VERT") && SameRectangle(GeometryOf(main), normal); }},
      {"a drag of the header moves the form by the drag",
       [&] { Drag(main, 300, 32, -150, -60, dragged); },
       [&] { return dragged() && GeometryOf(main).width == normal.width; },
       [&] { EXPECT_TRUE(WaitPixel(main, 600, 32, kHeader, 30)); }},
      {"grown by the grip in its corner: laid out for the new size",
       [&] { Drag(main, 633, 713, 120, 80, grown); },
       grown,
       [&] { ExpectGrown(normal.width + 120, normal.height + 80); }},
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
       [&] { ExpectGrown(900, 800); }},
      {"the About box: a modal dialog kept over the form, with the keyboard",
       [&] { ClickCard(main, 374, 218); },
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
         ClickCard(main, 238, 218);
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
         ClickCard(main, 238, 218);
         EXPECT_TRUE(WaitUntil([&] { return Counter(main) != before; }, 30));
       }},
      {"another window active, the application's own request brings the form to the front with the keyboard",
       [&] {
         FormBehind();
         std::ofstream(g_home + "/front") << "now";
       },
       FormInFront},
      {"another window active, a second copy started with the only-one option brings the form to the front",
       [&] {
         FormBehind();
         auto second = StartSample(bootstrap, {"-OO", "1"});
         EXPECT_NE(second->WaitExit(60), -2000) << "the second copy ends once the first has its request";
       },
       FormInFront},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.act();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(WaitUntil(c.holds, 30)) << c.what << "\nthe form: " << Shown(main) << "\nas first shown: "
                                        << Text(normal) << ", the work area: " << Text(work);
    if (c.then) c.then();
    if (HasFatalFailure()) return;
  }

  // Closed through the window manager (as Alt+F4 closes it): the program
  // ends with 0.
  AskWindowManager(main, "_NET_CLOSE_WINDOW", {CurrentTime, 2});
  EXPECT_EQ(program->WaitExit(60), 0);
}

// A framework of an application's own, which makes its window by script at
// a place (200, 150) and not at the middle of the screen: a caption along
// its top, a grip in its corner, the desktop's commands carried out, and
// the window's own idea of its place and size in its title, as it reads
// them with the window functions, and after a ";" the desktop's commands it
// heard, in order; with `tellSizes`, then " sized " and the sizes and types
// "onresize" heard ("WxH/type"), in order. The start's splash goes once the
// window is made.
std::string PlacedByScript(bool tellSizes = false) {
  const std::string framework = g_home + "/placed.js", definition = g_home + "/placed.vadl.js";
  std::ofstream(definition) << "({ name: 'placed' })\n";
  std::ofstream(framework) << R"((function () {
  var d = drovana;
  d._initEnvironment = function () {};
  d._loadADL = function () {
    d.__createWindowHandle(0, { id: 'main' }, 0, 200, 150, 640, 480, 0, false, true, true, function (o, h) {
      function box(id, rect, colour, parent) {
        var e = d.__createControlElementHandle({ id: id }, h, rect[0], rect[1], rect[2], rect[3]);
        d.__appendElementHandle(parent, e);
        d.__setElementHandleBackgroundObject(e, { value: colour });
        return e;
      }
      var back = box('back', [0, 0, 640, 480], '#f4f6f8', 0);
      var caption = box('caption', [0, 0, 640, 40], '#2457a6', back);
      var grip = box('grip', [626, 466, 14, 14], '#c0392b', 0);
      d.__setElementHittestValue(caption, 'caption');
      d.__setElementHittestValue(grip, 'resizingborder_bottomright');
      var sized = [];
      d.__observeSysEvent(h, '', 'onresize', function (win, width, height, type) {
        sized.push(width + 'x' + height + '/' + type);
        d.__setElementHandleSize(back, width, height);
        d.__setElementHandleSize(caption, width, 40);
        d.__setElementHandlePosition(grip, width - 14, height - 14);
        d.__refreshDirtyRect(h);
      });
      var heard = [];
      d.__observeSysEvent(h, '', 'onsyscommand', function (win, element, name) {
        heard.push(name);
        var command = { maximize: 3, restore: 1, minimize: 2 }[name];
        if (command) d.__procSysCommand(h, command);
      });
      d.__setSystemTimer(h, function () {
        d.__setWindowHandleText(h, 'Placed ' + d.__getWindowHandlePosX(h) + ',' + d.__getWindowHandlePosY(h) + ' ' +
                                   d.__getWindowHandleOuterWidth(h) + 'x' + d.__getWindowHandleOuterHeight(h) + ';' +
                                   heard.join(','))" << (tellSizes ? " + ' sized ' + sized.join(',')" : "") << R"();
      }, 50);
      d.__refreshDirtyRect(h);
      d.__initApplication();
    }, null);
  };
})();
)";
  const std::string bootstrap = g_home + "/placed.json";
  std::ofstream(bootstrap) << R"({"version": "1.0", "runtime": {
  "screen": [{"type": "desktop", "id": "desktop", "filesecurelevel": "all"}],
  "vadl": [{"launch": "file://)" << definition << R"("}],
  "framework": ["file://)" << framework << R"("]}})";
  return "file://" + bootstrap;
}

// The title of the window made by script while it believes it has the
// rectangle, up to the commands it heard.
std::string PlacedTitle(const Geometry& g) {
  return "Placed " + std::to_string(g.x) + "," + std::to_string(g.y) + " " + std::to_string(g.width) + "x" +
         std::to_string(g.height) + ";";
}

// The first shown window of the program made by PlacedByScript; 0 when none.
Window PlacedWindow(pid_t pid) {
  for (Window w : TopLevels())
    if (PidOf(w) == pid && Title(w).rfind("Placed ", 0) == 0 && Viewable(w)) return w;
  return 0;
}

// The shown window of the program made by PlacedByScript among the window
// manager's clients; 0 when none.
Window PlacedClient(pid_t pid) {
  for (long c : Longs(Root(), "_NET_CLIENT_LIST", XA_WINDOW))
    if (PidOf(Window(c)) == pid && Title(Window(c)).rfind("Placed ", 0) == 0 && Viewable(Window(c))) return Window(c);
  return 0;
}

// The window's place is where the window manager shows it, on every start
// (where it is read at creation races with the window manager's frame), so
// that its caption, its grip and a double click on the caption work.
TEST_P(WindowManager, AWindowMadeByScriptAtAPlaceKnowsWhereItIs) {
  ASSERT_NO_FATAL_FAILURE(StartDesk(GetParam()));
  const std::string bootstrap = PlacedByScript();
  const Geometry work = WorkArea();
  for (int start = 1; start <= 3; ++start) {
    SCOPED_TRACE("start " + std::to_string(start));
    const std::string output = g_home + "/placed-" + std::to_string(start) + ".out";
    Process program({DROVANA_PROGRAM, "-k", "placed", "-s", bootstrap}, output);
    Window w = 0;
    ASSERT_TRUE(WaitUntil([&] { return (w = PlacedClient(program.Pid())) != 0; }, 120)) << ReadFile(output);
    ASSERT_TRUE(WaitPixel(w, 300, 20, kHeader));
    // What the window believes, as its title tells, and what the desktop shows.
    const auto believes = [&](const Geometry& g) { return Title(w).rfind(PlacedTitle(g), 0) == 0; };
    const auto shows = [&](const Geometry& want) { return [&, want] { return SameRectangle(GeometryOf(w), want); }; };
    const auto is = [&](const Geometry& want) { return [&, want] { return shows(want)() && believes(want); }; };
    const Geometry placed{200, 150, 640, 480}, dragged{50, 90, 640, 480}, grown{50, 90, 740, 530};
    struct Step {
      const char* what;
      std::function<void()> act;
      std::function<bool()> holds;
    } steps[] = {
        {"shown where the script put it, and it knows", [] {}, is(placed)},
        {"a drag of the caption moves it by the drag", [&] { Drag(w, 300, 20, -150, -60, shows(dragged)); },
         is(dragged)},
        {"a drag of the grip sizes it by the drag", [&] { Drag(w, 633, 473, 100, 50, shows(grown)); }, is(grown)},
        {"a double click on the caption maximises it",
         [&] { DoubleClick(w, 300, 20); },
         [&] { return HasState(w, "_NET_WM_STATE_MAXIMIZED_VERT") && is(work)(); }},
        {"another double click restores it",
         [&] { DoubleClick(w, 300, 20); },
         [&] { return !HasState(w, "_NET_WM_STATE_MAXIMIZED_VERT") && is(grown)(); }},
    };
    for (Step& step : steps) {
      SCOPED_TRACE(step.what);
      step.act();
      if (HasFatalFailure()) return;
      ASSERT_TRUE(WaitUntil(step.holds, 30)) << step.what << "\nthe window: " << Shown(w) << "; it believes: "
                                              << Title(w) << "; the work area: " << Text(work) << "\n"
                                              << ReadFile(output);
    }
    program.Stop();
  }
}

// The sizes "onresize" heard so far, from the title of a window made by
// PlacedByScript(true).
std::vector<std::string> SizesHeard(Window w) {
  std::vector<std::string> sizes;
  const std::string title = Title(w);
  const size_t at = title.find(" sized ");
  if (at == std::string::npos) return sizes;
  std::stringstream list(title.substr(at + 7));
  for (std::string size; std::getline(list, size, ',');) sizes.push_back(size);
  return sizes;
}

// Maximised and restored by the desktop, the window is laid out for the
// size it gets, with the state it has: never for its old size in its new
// state first (a window manager tells the state and the size one after
// the other), which would render a frame nobody sees before the new one.
TEST_P(WindowManager, AMaximiseIsLaidOutForTheSizeItGives) {
  ASSERT_NO_FATAL_FAILURE(StartDesk(GetParam()));
  const std::string bootstrap = PlacedByScript(true);
  Process program({DROVANA_PROGRAM, "-k", "placed", "-s", bootstrap}, g_home + "/sized.out");
  Window w = 0;
  ASSERT_TRUE(WaitUntil([&] { return (w = PlacedClient(program.Pid())) != 0; }, 120)) << ReadFile(g_home + "/sized.out");
  ASSERT_TRUE(WaitPixel(w, 300, 20, kHeader));
  const Geometry work = WorkArea(), normal = GeometryOf(w);
  const auto dims = [](const Geometry& g) { return std::to_string(g.width) + "x" + std::to_string(g.height); };
  const struct {
    const char* what;
    int add;
    Geometry after;
    int type;  // of the last "onresize": 2 maximised, 0 restored
  } changes[] = {{"maximised", 1, work, 2}, {"restored", 0, normal, 0}};
  for (const auto& c : changes) {
    SCOPED_TRACE(c.what);
    const size_t before = SizesHeard(w).size();
    Maximise(w, c.add);
    ASSERT_TRUE(WaitUntil(
        [&] {
          const std::vector<std::string> heard = SizesHeard(w);
          return SameRectangle(GeometryOf(w), c.after) && heard.size() > before &&
                 heard.back() == dims(c.after) + "/" + std::to_string(c.type);
        },
        30))
        << Title(w) << "\nthe window: " << Shown(w);
    const std::vector<std::string> heard = SizesHeard(w);
    for (size_t i = before; i < heard.size(); ++i)
      EXPECT_EQ(heard[i].substr(0, heard[i].find('/')), dims(c.after)) << "laid out at another size: " << Title(w);
  }
  program.Stop();
}

// A window manager of the test's own, for what no real one does on demand:
// it manages windows without frames (their requests pass as they are) and
// claims the maximised states, but answers a request to maximise only as it
// is told: not at all, or with a rectangle smaller than the screen.
class StateAnsweringDesk {
 public:
  enum Answer { kRefuses, kGivesLess };
  static constexpr Geometry kLess{0, 0, 800, 500};

  StateAnsweringDesk(const std::string& display, Answer answer)
      : m_Display(XOpenDisplay(display.c_str())), m_Answer(answer) {
    if (!m_Display) return;
    const Window root = DefaultRootWindow(m_Display);
    XSelectInput(m_Display, root, SubstructureRedirectMask | SubstructureNotifyMask);
    const Window check = XCreateSimpleWindow(m_Display, root, 0, 0, 1, 1, 0, 0, 0);
    const auto atom = [&](const char* name) { return XInternAtom(m_Display, name, False); };
    const long supported[] = {long(atom("_NET_WM_STATE")), long(atom("_NET_WM_STATE_MAXIMIZED_VERT")),
                              long(atom("_NET_WM_STATE_MAXIMIZED_HORZ"))};
    for (Window w : {root, check})
      XChangeProperty(m_Display, w, atom("_NET_SUPPORTING_WM_CHECK"), XA_WINDOW, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(&check), 1);
    XChangeProperty(m_Display, root, atom("_NET_SUPPORTED"), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(supported), 3);
    XSync(m_Display, False);
    m_Thread = std::thread([this] { Run(); });
  }
  ~StateAnsweringDesk() {
    m_Stop = true;
    if (m_Thread.joinable()) m_Thread.join();
    if (m_Display) XCloseDisplay(m_Display);
  }
  StateAnsweringDesk(const StateAnsweringDesk&) = delete;
  StateAnsweringDesk& operator=(const StateAnsweringDesk&) = delete;

 private:
  void Run() {
    const Atom state = XInternAtom(m_Display, "_NET_WM_STATE", False);
    const long vert = long(XInternAtom(m_Display, "_NET_WM_STATE_MAXIMIZED_VERT", False));
    const long horz = long(XInternAtom(m_Display, "_NET_WM_STATE_MAXIMIZED_HORZ", False));
    while (!m_Stop) {
      while (XPending(m_Display)) {
        XEvent e;
        XNextEvent(m_Display, &e);
        if (e.type == MapRequest) {
          XMapWindow(m_Display, e.xmaprequest.window);
        } else if (e.type == ConfigureRequest) {
          const XConfigureRequestEvent& r = e.xconfigurerequest;
          XWindowChanges c{r.x, r.y, r.width, r.height, r.border_width, r.above, r.detail};
          XConfigureWindow(m_Display, r.window, static_cast<unsigned>(r.value_mask), &c);
        } else if (e.type == ClientMessage && e.xclient.message_type == state && e.xclient.data.l[0] == 1 &&
                   m_Answer == kGivesLess) {
          const long both[] = {vert, horz};
          XChangeProperty(m_Display, e.xclient.window, state, XA_ATOM, 32, PropModeReplace,
                          reinterpret_cast<const unsigned char*>(both), 2);
          XMoveResizeWindow(m_Display, e.xclient.window, kLess.x, kLess.y, kLess.width, kLess.height);
        }
        XFlush(m_Display);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  Display* m_Display;
  Answer m_Answer;
  std::atomic<bool> m_Stop{false};
  std::thread m_Thread;
};

// The window's maximised state is what the desktop made of the request: a
// maximise refused leaves a window that a double click on its caption asks
// to maximise again, not to restore; one given less than the screen leaves
// the window maximised at the size the desktop gave.
TEST_F(Desk, AWindowIsMaximisedOnlyAsTheDesktopDidIt) {
  struct Case {
    const char* what;
    StateAnsweringDesk::Answer answer;
    Geometry after;         // the rectangle after the first double click
    const char* commands;   // the commands the window heard after two
  } cases[] = {
      {"the desktop refuses", StateAnsweringDesk::kRefuses, Geometry{200, 150, 640, 480}, "maximize,maximize"},
      {"the desktop gives less", StateAnsweringDesk::kGivesLess, StateAnsweringDesk::kLess, "maximize,restore"},
  };
  g_home = JxTestUseTempHome("wm-e2e-", JxTestXdg::kUnset);
  const std::string bootstrap = PlacedByScript();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NO_FATAL_FAILURE(StartServer());
    {
      StateAnsweringDesk desk(m_Server->Name(), c.answer);
      Process program({DROVANA_PROGRAM, "-k", "placed", "-s", bootstrap}, g_home + "/answered.out");
      Window w = 0;
      ASSERT_TRUE(WaitUntil([&] { return (w = PlacedWindow(program.Pid())) != 0; }, 120))
          << ReadFile(g_home + "/answered.out");
      ASSERT_TRUE(WaitPixel(w, 300, 20, kHeader));
      DoubleClick(w, 300, 20);
      EXPECT_TRUE(WaitUntil([&] { return Title(w) == PlacedTitle(c.after) + "maximize"; }, 30)) << Title(w);
      EXPECT_TRUE(SameRectangle(GeometryOf(w), c.after)) << Text(GeometryOf(w));
      DoubleClick(w, 300, 20);
      EXPECT_TRUE(WaitUntil([&] { return Title(w) == PlacedTitle(c.after) + c.commands; }, 30)) << Title(w);
      program.Stop();
    }
    StopServer();
  }
}

INSTANTIATE_TEST_SUITE_P(Desktops, WindowManager, ::testing::ValuesIn(kWindowManagers),
                         [](const ::testing::TestParamInfo<WindowManagerCommand>& info) { return info.param.name; });

// The splash of a start that fails stays on screen: a splash-type window in
// the middle of the primary monitor's work area.
TEST_F(Desk, TheSplashIsASplashOnThePrimaryMonitor) {
  ASSERT_NO_FATAL_FAILURE(StartDesk(kWindowManagers[0]));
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
