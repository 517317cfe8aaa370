// Real input injected through the display server's test extension into a
// framework window on the toolkit: the script handlers that each gesture
// reaches, in order, for a small tree of elements.
#include <gtest/gtest.h>
#include <v8.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/test_hang_limit.h"
#include "common/test_isolate.h"
#include "common/test_shell.h"
#include "gui_loop.h"
#include "scenegraph/jx_elementhandlemanager.h"
#include "scenegraph/jx_scenegraph.h"
#include "scenegraph/jx_sgcontrolnode.h"
#include "host/jx_eventhandler.h"
#include "window/jx_window.h"

namespace {

// Window at screen (40, 40), 300 x 200. Elements (window coordinates):
// A (10, 10)-(160, 160) holding B (40, 40)-(100, 100); C (200, 10)-(280, 160).
constexpr int kLeft = 40, kTop = 40;

class WindowInput : public JxTestScriptSuite {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(JxPortWndSetBackend(JX_PORT_WND_GTK));
    JxTestScriptSuite::SetUpTestSuite();
  }
  void SetUp() override {
    EnterIsolate();
    EnterContext();
    m_Window = new PaintedWindow;
    Jx_Object::AddRef(m_Window);
    ASSERT_EQ(m_Window->Create(0, kLeft, kTop, 300, 200, nullptr, 1), 1);
    m_Window->SetWindowScriptObject(Run("({name: 'win'})").As<v8::Object>());
    m_A = AddControl(nullptr, Jx_Rect{10, 10, 160, 160}, "A");
    m_B = AddControl(m_A, Jx_Rect{30, 30, 90, 90}, "B");
    m_C = AddControl(nullptr, Jx_Rect{200, 10, 280, 160}, "C");
    for (Jx_SGNode* n : {m_A, m_B, m_C}) m_Handles.push_back(n->GetElementHandle());
    Run("var log = []; function mk(n) { return function(w, el, x) {"
        "  if (w.name != 'win') throw new Error('receiver');"
        "  log.push(n + ':' + (el && el.name ? el.name : '-')); }; }");
    const char* names[] = {"onlbuttondown", "onlbuttonup",  "onclick",     "ondblclick",   "onrbuttondown",
                           "onrbuttonup",   "onmousedown",  "onmouseup",   "onmouseenter", "onmouseleave",
                           "onkeydown",     "onkeyup"};
    for (const char* n : names)
      m_Window->GetEventHandler()->SetHandle(Jx_XString::FromUtf8(n), Run(("mk('" + std::string(n) + "')").c_str()));
    m_Window->GetEventHandler()->SetHandle(
        Jx_XString(u"onmousewheel"), Run("(function(w, el, delta) { log.push('onmousewheel:' + el.name + ':' + delta); })"));
    m_Window->ShowWindow(JX_SW_SHOW);
    ASSERT_EQ(std::system("xdotool mousemove 0 0"), 0);
    // Input goes where the display shows the window: after its first paint.
    m_Window->WaitForFirstPaint();
  }
  void TearDown() override {
    // By the values kept at set-up: a test may have closed the window,
    // which frees the nodes.
    for (uint32_t handle : m_Handles) Jx_ElementHandleManager::RemoveHandle(handle);
    m_Window->Destroy();
    Jx_Object::Release(m_Window);
    LeaveScript();
  }

  Jx_SGControlNode* AddControl(Jx_SGControlNode* parent, const Jx_Rect& r, const char* name) {
    Jx_AutoLock lock(m_Window->GetSceneGraph()->GetLock());
    auto* control = new Jx_SGControlNode();
    control->SetWindow(m_Window);
    control->SetBoundRect(r);
    const uint32_t h = Jx_ElementHandleManager::CreateHandle(control);
    control->SetElementHandle(h);
    control->SetScriptElement(
        m_Isolate, Run(("({name: '" + std::string(name) + "', handle: " + std::to_string(h) + "})").c_str()).As<v8::Object>());
    if (parent)
      parent->AddChildNode(control);
    else
      m_Window->GetSceneGraph()->GetRootNode()->AddChildNode(control);
    return control;
  }

  std::string Log() { return *v8::String::Utf8Value(m_Isolate, Run("var s = log.join(' '); log = []; s")); }

  // Runs xdotool with the arguments, if any (the display server queues
  // what it injects), and then runs the window's messages until
  // the script condition holds. A timer keeps the loop turning; the bound
  // only stops a broken run.
  bool Pump(const char* condition, const std::string& xdotool) {
    const std::string command = "xdotool " + xdotool;
    if (!xdotool.empty() && std::system(command.c_str()) != 0) return false;
    JxPortSetTimer(m_Window->m_hWnd, 1, 20, nullptr);
    Jx_PortMsg m;
    bool ok = false;
    for (const JxTestHangLimit limit; !limit.Passed() && JxPortGetMessage(&m, nullptr, 0, 0) > 0;) {
      JxPortDispatchMessage(&m);
      if ((ok = Run(condition)->BooleanValue(m_Isolate))) break;
    }
    JxPortKillTimer(m_Window->m_hWnd, 1);
    return ok;
  }
  // Screen point of a window point.
  static std::string At(int x, int y) { return std::to_string(kLeft + x) + " " + std::to_string(kTop + y); }

  PaintedWindow* m_Window = nullptr;
  Jx_SGControlNode *m_A = nullptr, *m_B = nullptr, *m_C = nullptr;
  std::vector<uint32_t> m_Handles;
};

TEST_F(WindowInput, GesturesReachTheirHandlersInOrder) {
  Jx_SceneGraph* graph = m_Window->GetSceneGraph();
  ASSERT_EQ(graph->HitTest2(graph->GetRootNode(), Jx_Point{20, 20}), m_A);
  ASSERT_EQ(graph->HitTest2(graph->GetRootNode(), Jx_Point{50, 50}), m_B);
  ASSERT_EQ(graph->HitTest2(graph->GetRootNode(), Jx_Point{220, 20}), m_C);

  // One step at a time: each waits for the calls it expects before the
  // next gesture starts.
  const struct {
    const char* gesture;
    std::string xdotool;
    int calls;
    const char* expected;
  } kRows[] = {
      {"into A", "mousemove " + At(20, 20), 1, "onmouseenter:A"},
      {"into its child B", "mousemove " + At(50, 50), 1, "onmouseenter:B"},
      {"back to A", "mousemove " + At(20, 20), 1, "onmouseleave:B"},
      {"click", "click 1", 3, "onlbuttondown:A onlbuttonup:A onclick:A"},
      {"over to C", "mousemove " + At(220, 20), 2, "onmouseleave:A onmouseenter:C"},
      {"double click", "click --repeat 2 --delay 60 1", 7,
       "onlbuttondown:C onlbuttonup:C onclick:C onlbuttondown:C onlbuttonup:C onclick:C ondblclick:C"},
      {"press on C", "mousedown 1", 1, "onlbuttondown:C"},
      {"drag to A", "mousemove " + At(20, 20), 2, "onmouseleave:C onmouseenter:A"},
      {"release on A: no click", "mouseup 1", 1, "onlbuttonup:A"},
      {"right click", "click 3", 3, "onrbuttondown:A onrbuttonup:A onclick:A"},
      {"middle click", "click 2", 3, "onmousedown:A onmouseup:A onclick:A"},
      {"back button click", "click 8", 3, "onmousedown:A onmouseup:A onclick:A"},
      {"wheel up", "click 4", 1, "onmousewheel:A:120"},
      {"key", "key a", 2, "onkeydown:- onkeyup:-"},
  };
  for (const auto& row : kRows) {
    const std::string condition = "log.length >= " + std::to_string(row.calls);
    ASSERT_TRUE(Pump(condition.c_str(), row.xdotool)) << row.gesture << ": " << Log();
    EXPECT_EQ(Log(), row.expected) << row.gesture;
  }
}

TEST_F(WindowInput, TypedCharactersNameTheFocusedElement) {
  m_Window->GetEventHandler()->SetHandle(Jx_XString(u"onchar"), Run("(function(w, el, ch) {"
                                                                     "  log.push('onchar:' + (el ? el.name : '-') + ':' + ch); })"));
  const struct {
    uint32_t focused;
    const char* expected;
  } kRows[] = {{m_Handles[2], "onkeydown:C onchar:C:b onkeyup:C"}, {0, "onkeydown:- onchar:-:b onkeyup:-"}};
  for (const auto& row : kRows) {
    m_Window->SetLastFocusedElement(static_cast<int32_t>(row.focused));
    // Keys go where the pointer is: over the window, on no element.
    ASSERT_TRUE(Pump("log.length >= 3", "mousemove " + At(180, 180) + " key b")) << Log();
    EXPECT_EQ(Log(), row.expected);
  }
}

TEST_F(WindowInput, ClientCoordinatesFollowTheScaleAndRefuseAZeroOne) {
  for (const char16_t* name : {u"onlbuttondown", u"onmouseenter", u"onmouseleave"})
    m_Window->GetEventHandler()->RemoveHandle(Jx_XString(name));
  m_Window->GetEventHandler()->SetHandle(
      Jx_XString(u"onlbuttondown"),
      Run("(function(w, el, button, alt, ctrl, shift, x, y, sx, sy) {"
          "  log.push([el.name, button, x, y, sx, sy].join()); })"));
  m_Window->SetInputScalePercent(200);
  m_Window->SetInputScalePercent(0);  // refused: later clicks divide by it
  EXPECT_EQ(m_Window->GetInputScalePercent(), 200);
  m_Window->ZoomSceneGraph(0);
  EXPECT_EQ(m_Window->GetZoomPercent(), 100);
  EXPECT_EQ(m_Window->SetDeviceScale(std::nan("")), 0);
  EXPECT_EQ(m_Window->GetDeviceScale(), 1.0);
  ASSERT_TRUE(Pump("log.length >= 1", "mousemove " + At(120, 60) + " click 1"));
  EXPECT_EQ(Log(), "A,lbutton,60,30,160,100");
}

TEST_F(WindowInput, HoverFiresOnceThePointerRestsOnAnElement) {
  m_Window->GetEventHandler()->SetHandle(Jx_XString(u"onmousehover"), Run("mk('onmousehover')"));
  ASSERT_TRUE(Pump("log.indexOf('onmousehover:C') >= 0", "mousemove " + At(220, 100)));
  EXPECT_EQ(Log(), "onmouseenter:C onmousehover:C");
}

TEST_F(WindowInput, MoveResizeAndARefusedClose) {
  Run("var answer = false;");
  m_Window->GetEventHandler()->SetHandle(Jx_XString(u"onresize"),
                                        Run("(function(w, x, y, type) { log.push('resize:' + [x, y, type]); })"));
  m_Window->GetEventHandler()->SetHandle(Jx_XString(u"onmove"),
                                        Run("(function(w, x, y) { log.push('move:' + [x, y]); })"));
  m_Window->GetEventHandler()->SetHandle(Jx_XString(u"onbeforeclose"),
                                        Run("(function(w) { log.push('beforeclose:' + w.name); return answer; })"));
  EXPECT_EQ(m_Window->ResizeWindow(220, 150), 1);
  ASSERT_TRUE(Pump("log.length >= 1", ""));
  EXPECT_EQ(Log(), "resize:220,150,0");
  EXPECT_EQ(m_Window->MoveWindow(70, 80), 1);
  ASSERT_TRUE(Pump("log.length >= 1", ""));
  EXPECT_EQ(Log(), "move:70,80");
  EXPECT_EQ(m_Window->m_rcWindow.left, 70);
  EXPECT_EQ(m_Window->m_rcWindow.right, 70 + 220);

  const JX_HWND hwnd = m_Window->m_hWnd;
  ASSERT_TRUE(JxPortPostMessage(hwnd, JX_WM_CLOSE, 0, 0));
  ASSERT_TRUE(Pump("log.length >= 1", ""));
  EXPECT_EQ(Log(), "beforeclose:win");
  EXPECT_TRUE(JxPortIsWindow(hwnd)) << "false keeps the window";
  Run("answer = undefined;");
  ASSERT_TRUE(JxPortPostMessage(hwnd, JX_WM_CLOSE, 0, 0));
  Jx_PortMsg m;
  while (JxPortIsWindow(hwnd) && JxPortGetMessage(&m, nullptr, 0, 0) > 0) JxPortDispatchMessage(&m);
  EXPECT_EQ(Log(), "beforeclose:win");
  EXPECT_FALSE(JxPortIsWindow(hwnd)) << "undefined lets it close";
}

// True when the display server's own record of the titled window says so
// (what the display shows, not what the toolkit last heard).
bool DisplayShows(const std::string& title, const std::string& tool, const std::string& pattern) {
  const std::string command = tool + " -name '" + title + "' 2>/dev/null | grep -q '" + pattern + "'";
  return std::system(command.c_str()) == 0;
}

// Runs the messages until the display server holds the window at the size,
// then until the toolkit has heard all it said up to then: word of an older
// size cannot arrive after the next request any more.
bool DisplaySettles(JX_HWND hwnd, int width, int height) {
  const std::string w = "Width: " + std::to_string(width), h = "Height: " + std::to_string(height);
  JxPortSetTimer(hwnd, 1, 20, nullptr);
  Jx_PortMsg m;
  bool shown = false;
  for (const JxTestHangLimit limit; !limit.Passed() && !shown && JxPortGetMessage(&m, nullptr, 0, 0) > 0;) {
    JxPortDispatchMessage(&m);
    shown = DisplayShows("limits test", "xwininfo", w) && DisplayShows("limits test", "xwininfo", h);
  }
  JxPortKillTimer(hwnd, 1);
  JxPortFlushWindows();
  while (JxPortPeekMessage(&m, nullptr, 0, 0, JX_PM_REMOVE)) JxPortDispatchMessage(&m);
  return shown;
}

TEST_F(WindowInput, AResizableWindowKeepsTheMinimumScriptAnswers) {
  auto* framed = new Jx_Window;
  Jx_Object::AddRef(framed);
  ASSERT_EQ(framed->Create(1, 400, 40, 250, 150, nullptr, 1), 1);
  framed->SetText(Jx_XString(u"limits test"));
  framed->SetWindowScriptObject(Run("({name: 'framed'})").As<v8::Object>());
  Run("var minimum = [400, 300];");
  framed->GetEventHandler()->SetHandle(Jx_XString(u"ongetminmaxinfo"), Run("(function(w) { return minimum; })"));
  framed->GetEventHandler()->SetHandle(
      Jx_XString(u"onresize"), Run("(function(w, x, y) { log.push(w.name + ':' + [x, y]); })"));
  // Shown, it takes the minimum at once and the display learns the limit.
  framed->ShowWindow(JX_SW_SHOW);
  ASSERT_TRUE(Pump("log.length >= 1", ""));
  EXPECT_EQ(Log(), "framed:400,300");
  ASSERT_TRUE(DisplaySettles(framed->m_hWnd, 400, 300));
  Log();  // whatever the display's late word of the first sizes brought
  EXPECT_TRUE(DisplayShows("limits test", "xprop WM_NORMAL_HINTS", "minimum size: 400 by 300"));

  // Asked for less, it stays; asked for more, it grows.
  EXPECT_EQ(framed->ResizeWindow(200, 100), 1);
  Jx_PortWndRect r;
  framed->GetClientRect(&r);
  EXPECT_EQ(r.right, 400);
  EXPECT_EQ(r.bottom, 300);
  EXPECT_EQ(framed->ResizeWindow(450, 320), 1);
  ASSERT_TRUE(Pump("log.length >= 1", ""));
  EXPECT_EQ(Log(), "framed:450,320");

  // Made smaller from outside (there is no window manager to hold it), it
  // goes back to the minimum the script answers then.
  const struct {
    const char* minimum;
    int width, height;
  } kOutside[] = {{"[400, 300]", 400, 300}, {"[420, 310]", 420, 310}};
  for (const auto& c : kOutside) {
    Run((std::string("minimum = ") + c.minimum + ";").c_str());
    const std::string id = JxTestAwaitWindow("limits test");
    ASSERT_EQ(std::system(("xdotool windowsize " + id + " 150 120").c_str()), 0);
    EXPECT_TRUE(DisplaySettles(framed->m_hWnd, c.width, c.height)) << c.minimum;
    framed->GetClientRect(&r);
    EXPECT_EQ(r.right, c.width);
    EXPECT_EQ(r.bottom, c.height);
  }
  framed->Destroy();
  Jx_Object::Release(framed);
}

}  // namespace
