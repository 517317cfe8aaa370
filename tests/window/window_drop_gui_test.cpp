// Files dragged from another program on the desktop onto a framework
// window: a real drag of the desktop's drag protocol from a small toolkit
// window in its own process, driven through the display server's test
// extension across nested elements.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <v8.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/test_hang_limit.h"
#include "common/test_scratch.h"
#include "element_window.h"
#include "window/jx_windowdroptarget.h"

extern char** environ;

namespace {

// Window at screen (40, 40), 300 x 200. Elements (window coordinates):
// A (10, 10)-(160, 160) holding B (40, 40)-(100, 100); C (200, 10)-(280, 160).
// The drag source sits at (500, 60).
constexpr int kLeft = 40, kTop = 40, kSourceX = 500, kSourceY = 60;
// The toolkit's action numbers as the source reports them.
constexpr int kCopy = 2, kMove = 4, kLink = 8;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class WindowDrop : public ElementWindowTest {
 protected:
  void SetUp() override {
    m_Dir = JxTestMakeScratch("jx-drop-");
    ASSERT_FALSE(m_Dir.empty());
    OpenWindow(kLeft, kTop, 300, 200);
    ASSERT_NE(m_Window->m_pDropTarget, nullptr);
    ASSERT_TRUE(m_Window->m_pDropTarget->IsRegistered());
    Jx_SGControlNode* a = AddControl(nullptr, Jx_Rect{10, 10, 160, 160}, "A");
    AddControl(a, Jx_Rect{30, 30, 90, 90}, "B");
    AddControl(nullptr, Jx_Rect{200, 10, 280, 160}, "C");
    Run("function push(s) { if (log[log.length - 1] != s) log.push(s); }");
    Handle("ondragenter",
           "(function(w, el, rel, button, alt, ctrl, shift, x, y, sx, sy, n1, n2, files) {"
           "  push('enter:' + el.name + ':' + (rel ? rel.name : '-') + ':' + arguments.length + ':' + button); })");
    Handle("ondragleave", "(function(w, el) { push('leave:' + el.name + ':' + arguments.length); })");
    Handle("ondragover",
           "(function(w, el, button, alt, ctrl, shift) { push('over:' + el.name + (ctrl ? ':ctrl' : '') +"
           "  (shift ? ':shift' : '')); })");
    Handle("ondrop",
           "(function(w, el, button, alt, ctrl, shift, x, y, sx, sy, n1, n2, files) {"
           "  push('drop:' + el.name + ':' + x + ',' + y + ':' + sx + ',' + sy + ':' + files); })");
    ShowWindow();
  }
  void TearDown() override {
    if (m_Source > 0) {
      kill(m_Source, SIGTERM);
      waitpid(m_Source, nullptr, 0);
    }
    ElementWindowTest::TearDown();
    std::system(("rm -rf " + m_Dir).c_str());
  }

  // Starts the drag source with its files (or text) and waits until it is
  // on the screen.
  void StartSource(const char* mode, const std::vector<std::string>& uris) {
    m_Out = m_Dir + "/action";
    std::remove(m_Out.c_str());
    std::remove((m_Out + ".ready").c_str());
    const std::string script = std::string(std::getenv("DROVANA_SOURCE_DIR")) + "/tests/window/tools/drag_source.py";
    std::vector<std::string> args = {"/usr/bin/python3", script, m_Out, mode, std::to_string(kSourceX),
                                     std::to_string(kSourceY)};
    args.insert(args.end(), uris.begin(), uris.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ASSERT_EQ(posix_spawn(&m_Source, argv[0], nullptr, nullptr, argv.data(), environ), 0);
    ASSERT_TRUE(RunUntil(m_Window->m_hWnd, [&] { return access((m_Out + ".ready").c_str(), F_OK) == 0; }));
  }
  // Runs xdotool, then the window's messages until the log holds `count`
  // entries.
  bool Step(const std::string& xdotool, int count) {
    if (std::system(("xdotool " + xdotool).c_str()) != 0) return false;
    return RunUntil(m_Window->m_hWnd, [&] {
      return Run("log.length")->Int32Value(m_Isolate->GetCurrentContext()).FromMaybe(0) >= count;
    });
  }
  // Picks the source up and carries it until the pointer has left it.
  void PickUp() {
    const std::string at = std::to_string(kSourceX + 40) + " " + std::to_string(kSourceY + 40);
    ASSERT_EQ(std::system(("xdotool mousemove " + at + " mousedown 1 mousemove " + std::to_string(kSourceX + 60) +
                           " " + std::to_string(kSourceY + 60))
                              .c_str()),
              0);
  }
  // The action the source saw chosen, once its drag ended (-1 if never).
  int SourceAction() {
    const bool ended = RunUntil(m_Window->m_hWnd, [&] { return !ReadFile(m_Out).empty(); });
    waitpid(m_Source, nullptr, 0);
    m_Source = 0;
    return ended ? std::atoi(ReadFile(m_Out).c_str()) : -1;
  }
  std::string File(const std::string& name) {
    const std::string path = m_Dir + "/" + name;
    std::ofstream(path) << "x";
    return path;
  }
  static std::string At(int x, int y) { return std::to_string(kLeft + x) + " " + std::to_string(kTop + y); }

  std::string m_Dir, m_Out;
  pid_t m_Source = 0;
};

TEST_F(WindowDrop, EnterOverLeaveAndDropAcrossNestedElements) {
  const std::string file = File("one.txt");
  StartSource("files", {"file://" + file});
  PickUp();
  const struct {
    std::string xdotool;
    int count;
    const char* log;
  } steps[] = {
      // Into B inside A: enter for A, then B (outer first).
      {"mousemove " + At(50, 50), 2, "enter:A:-:14:lbutton enter:B:-:14:lbutton"},
      {"mousemove " + At(60, 60), 1, "over:B"},
      // Out to its parent: only B leaves, the innermost with 13 arguments.
      {"mousemove " + At(20, 20), 1, "leave:B:13"},
      // Out of the window: A and its ancestors below the root leave.
      {"mousemove " + At(-20, 100), 1, "leave:A:13"},
      {"mousemove " + At(220, 50), 1, "enter:C:-:14:lbutton"},
      {"mousemove " + At(230, 60), 1, "over:C"},
      {"mouseup 1", 1, ""},
  };
  for (const auto& s : steps) {
    ASSERT_TRUE(Step(s.xdotool, s.count)) << s.xdotool << " gave " << Log();
    if (*s.log) {
      EXPECT_EQ(Log(), s.log) << s.xdotool;
    }
  }
  EXPECT_EQ(Log(), "drop:C:230,60:" + std::to_string(kLeft + 230) + "," + std::to_string(kTop + 60) + ":" + file);
  EXPECT_EQ(SourceAction(), kMove);
}

TEST_F(WindowDrop, KeysChooseTheEffectTheSourceSees) {
  const std::string file = File("keys.txt");
  const struct {
    const char* keys;
    const char* over;
    int action;
  } cases[] = {
      {"ctrl", "over:C:ctrl", kCopy},
      {"ctrl shift", "over:C:ctrl:shift", kLink},
  };
  for (const auto& c : cases) {
    StartSource("files", {"file://" + file});
    PickUp();
    ASSERT_TRUE(Step("mousemove " + At(220, 50), 1)) << c.keys;
    ASSERT_TRUE(Step(std::string("keydown ") + c.keys + " mousemove " + At(225, 55), 2)) << Log();
    EXPECT_EQ(Log(), std::string("enter:C:-:14:lbutton ") + c.over);
    ASSERT_TRUE(Step("mouseup 1", 1));
    std::system((std::string("xdotool keyup ") + c.keys).c_str());
    EXPECT_EQ(Log().substr(0, 7), "drop:C:");
    EXPECT_EQ(SourceAction(), c.action) << c.keys;
  }
}

TEST_F(WindowDrop, TextGivesNothingAndIsRefused) {
  StartSource("text", {});
  PickUp();
  ASSERT_EQ(std::system(("xdotool mousemove " + At(50, 50) + " mousemove " + At(60, 60) + " mouseup 1").c_str()), 0);
  EXPECT_EQ(SourceAction(), 0);
  EXPECT_EQ(Log(), "");
}

TEST_F(WindowDrop, ThreeFilesAtDoubleZoom) {
  m_Window->ZoomSceneGraph(200);
  const std::string one = File("one"), bar = File("a|b"), three = File("three");
  // A name holding the list's separator is left out; a URI that is not a
  // file names nothing.
  StartSource("files", {"file://" + one, "file://" + m_Dir + "/a%7Cb", "http://127.0.0.1/x", "file://" + three});
  PickUp();
  // At double zoom the window point (100, 60) is the scene's (50, 30).
  ASSERT_TRUE(Step("mousemove " + At(100, 60), 1));
  EXPECT_EQ(Log(), "enter:A:-:14:lbutton");
  ASSERT_TRUE(Step("mouseup 1", 1));
  // Client coordinates scaled by the zoom, the screen point as it is.
  EXPECT_EQ(Log(), "drop:A:50,30:" + std::to_string(kLeft + 100) + "," + std::to_string(kTop + 60) + ":" + one + "|" +
                       three);
  EXPECT_EQ(SourceAction(), kMove);
}

// The window goes while a drag is over one of its elements: the drag goes
// on over the empty place and ends there, and nothing of the window (its
// drop target, elements or script) is touched again.
TEST_F(WindowDrop, AWindowDestroyedDuringADragIsLeftAlone) {
  const std::string file = File("gone.txt");
  StartSource("files", {"file://" + file});
  PickUp();
  ASSERT_TRUE(Step("mousemove " + At(50, 50), 2)) << Log();
  EXPECT_EQ(Log(), "enter:A:-:14:lbutton enter:B:-:14:lbutton");
  m_Window->Destroy();
  ASSERT_EQ(std::system(("xdotool mousemove " + At(60, 60) + " mousemove " + At(220, 50) + " mouseup 1").c_str()), 0);
  // The source's drag ends; the window's messages are gone with it.
  const JxTestHangLimit limit;
  Jx_PortMsg m;
  while (ReadFile(m_Out).empty() && !limit.Passed()) {
    while (JxPortPeekMessage(&m, nullptr, 0, 0, JX_PM_REMOVE)) JxPortDispatchMessage(&m);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_FALSE(ReadFile(m_Out).empty()) << "the drag never ended";
  waitpid(m_Source, nullptr, 0);
  m_Source = 0;
  EXPECT_NE(std::atoi(ReadFile(m_Out).c_str()), kMove) << "nothing took the files";
  EXPECT_EQ(Log(), "");
}

TEST(WindowDropNames, OnlyUsableNamesJoin) {
  const struct {
    std::vector<std::string> paths;
    const char16_t* joined;
  } cases[] = {
      {{"/a", "/b c", "/d"}, u"/a|/b c|/d"},
      {{"/a|b", "/ok"}, u"/ok"},
      {{"/bad\xff", "/line\nfeed"}, u"/line\nfeed"},
      {{"/\xc3\xa9t\xc3\xa9"}, u"/\u00e9t\u00e9"},
      {{"/\xc0\xaf", "/\xed\xa0\x80", ""}, u""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Jx_WindowDropTarget::JoinNames(Jx_WindowDropTarget::UsableNames(c.paths)).View(), std::u16string(c.joined));
  std::vector<std::string> many;
  for (int i = 0; i < 5000; ++i) many.push_back("/f" + std::to_string(i));
  EXPECT_EQ(Jx_WindowDropTarget::UsableNames(many).GetSize(), 5000);
}

}  // namespace
