// What the user copied outlives the program where a clipboard manager runs:
// a name typed into the sample's guest book is copied, the program ends (its
// window closed, or the session's signal), and the text is read back with
// xclip from a clipboard manager of the test's own, as a desktop's settings
// daemon keeps the clipboard of programs that end. A manager that never
// answers does not hold the end up. Every wait polls with a bound.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

#include "../common/test_home.h"
#include "../common/test_shell.h"
#include "program_display.h"

namespace {

constexpr const char* kTitle = "Drovana sample";
constexpr const char* kText = "kept after the end";
// The guest book's name field in the window's client area.
constexpr int kNameX = 295, kNameY = 404;

// The clipboard manager: it owns CLIPBOARD_MANAGER; asked to keep the
// clipboard (the target SAVE_TARGETS), it reads the clipboard's text, takes
// the clipboard over and answers, and from then on serves the text. A
// silent one takes the request and never answers. Its own connection and
// thread.
class ClipboardManager {
 public:
  explicit ClipboardManager(bool answers) : m_bAnswers(answers), m_Thread([this] { Run(); }) {}
  ~ClipboardManager() {
    m_bStop = true;
    m_Thread.join();
  }
  bool Ready() const { return m_bReady; }
  // Whether a program asked it to keep the clipboard.
  bool Asked() const { return m_bAsked; }
  std::string Kept() {
    std::lock_guard<std::mutex> hold(m_Mu);
    return m_Kept;
  }

 private:
  void Run() {
    Display* d = XOpenDisplay(nullptr);
    if (!d) return;
    const Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    m_Manager = XInternAtom(d, "CLIPBOARD_MANAGER", False);
    m_Clipboard = XInternAtom(d, "CLIPBOARD", False);
    m_Save = XInternAtom(d, "SAVE_TARGETS", False);
    m_Targets = XInternAtom(d, "TARGETS", False);
    m_Utf8 = XInternAtom(d, "UTF8_STRING", False);
    m_Property = XInternAtom(d, "KEPT", False);
    XSetSelectionOwner(d, m_Manager, w, CurrentTime);
    m_bReady = XGetSelectionOwner(d, m_Manager) == w;
    pollfd p{ConnectionNumber(d), POLLIN, 0};
    while (!m_bStop) {
      while (XPending(d)) {
        XEvent e;
        XNextEvent(d, &e);
        if (e.type == SelectionRequest) OnRequest(d, w, e.xselectionrequest);
        if (e.type == SelectionNotify && e.xselection.selection == m_Clipboard) OnRead(d, w, e.xselection);
      }
      poll(&p, 1, 50);
    }
    XCloseDisplay(d);
  }

  void Reply(Display* d, const XSelectionRequestEvent& r, Atom property) {
    XEvent n{};
    n.xselection.type = SelectionNotify;
    n.xselection.requestor = r.requestor;
    n.xselection.selection = r.selection;
    n.xselection.target = r.target;
    n.xselection.property = property;
    n.xselection.time = r.time;
    XSendEvent(d, r.requestor, False, NoEventMask, &n);
    XFlush(d);
  }

  void OnRequest(Display* d, Window w, const XSelectionRequestEvent& r) {
    const Atom property = r.property == None ? r.target : r.property;
    if (r.selection == m_Manager) {
      if (r.target != m_Save) return Reply(d, r, None);
      m_bAsked = true;
      if (!m_bAnswers) return;
      m_Pending = r;
      XConvertSelection(d, m_Clipboard, m_Utf8, m_Property, w, CurrentTime);
      XFlush(d);
      return;
    }
    if (r.selection != m_Clipboard) return Reply(d, r, None);
    if (r.target == m_Targets) {
      const Atom targets[] = {m_Targets, m_Utf8};
      XChangeProperty(d, r.requestor, property, XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(targets), 2);
      return Reply(d, r, property);
    }
    if (r.target != m_Utf8) return Reply(d, r, None);
    const std::string kept = Kept();
    XChangeProperty(d, r.requestor, property, m_Utf8, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(kept.data()), static_cast<int>(kept.size()));
    Reply(d, r, property);
  }

  // The ending program's text came: the manager keeps and serves it.
  void OnRead(Display* d, Window w, const XSelectionEvent& n) {
    if (n.property != None) {
      Atom type = None;
      int format = 0;
      unsigned long count = 0, after = 0;
      unsigned char* data = nullptr;
      if (XGetWindowProperty(d, w, m_Property, 0, 1 << 20, True, AnyPropertyType, &type, &format, &count, &after,
                             &data) == Success &&
          data && format == 8) {
        std::lock_guard<std::mutex> hold(m_Mu);
        m_Kept.assign(reinterpret_cast<const char*>(data), count);
      }
      if (data) XFree(data);
      XSetSelectionOwner(d, m_Clipboard, w, CurrentTime);
    }
    Reply(d, m_Pending, m_Pending.property);
  }

  const bool m_bAnswers;
  std::atomic<bool> m_bStop{false}, m_bReady{false}, m_bAsked{false};
  Atom m_Manager = None, m_Clipboard = None, m_Save = None, m_Targets = None, m_Utf8 = None, m_Property = None;
  XSelectionRequestEvent m_Pending{};
  std::mutex m_Mu;
  std::string m_Kept;
  std::thread m_Thread;
};

std::string ClipboardText() { return JxTestShellOutput("timeout 20 xclip -o -selection clipboard 2>/dev/null"); }

TEST(ClipboardAtExit, TheCopiedTextOutlivesTheProgramWhereAManagerKeepsIt) {
  XInitThreads();
  const std::string home = JxTestUseTempHome("clipboard-exit-", JxTestXdg::kUnset);
  ASSERT_EQ(mkdir((home + "/Documents").c_str(), 0700), 0);
  XSetErrorHandler(IgnoreXErrors);
  g_display = XOpenDisplay(nullptr);
  ASSERT_NE(g_display, nullptr);
  const struct {
    const char* end;
    bool answers;  // the manager answers the request to keep the clipboard
  } kRuns[] = {{"close", true}, {"signal", true}, {"close", false}};
  for (const auto& run : kRuns) {
    SCOPED_TRACE(std::string(run.end) + (run.answers ? "" : ", silent manager"));
    ClipboardManager manager(run.answers);
    ASSERT_TRUE(WaitUntil([&] { return manager.Ready(); }, 60));
    const std::string output = home + "/program.out";
    Process program({DROVANA_PROGRAM, "-k", "sample", "-s", "file://" + std::string(DROVANA_SAMPLE_DIR) + "/bootstrap.json"},
                    output);
    const Window main = WaitWindow(program.Pid(), kTitle);
    ASSERT_NE(main, 0u) << ReadFile(output);
    ASSERT_EQ(std::system(("xdotool windowfocus --sync " + std::to_string(main)).c_str()), 0);
    Click(main, kNameX, kNameY);
    ASSERT_EQ(std::system(("xdotool type --delay 20 '" + std::string(kText) + "'").c_str()), 0);
    ASSERT_EQ(std::system("xdotool key --delay 40 ctrl+a ctrl+c"), 0);
    // The program serves the copy while it runs.
    ASSERT_TRUE(WaitUntil([] { return ClipboardText() == kText; }, 60)) << ClipboardText();

    if (std::string(run.end) == "close")
      CloseWindow(main);
    else
      kill(program.Pid(), SIGTERM);
    // Bounded far beyond the wait for a manager that does not answer.
    EXPECT_EQ(program.WaitExit(60), 0) << ReadFile(output);
    EXPECT_TRUE(manager.Asked());
    if (run.answers) {
      EXPECT_EQ(manager.Kept(), kText);
      EXPECT_EQ(ClipboardText(), kText);
    } else {
      EXPECT_EQ(manager.Kept(), "");
    }
  }
  XCloseDisplay(g_display);
  g_display = nullptr;
  JxTestRemoveScratch(home);
}

}  // namespace
