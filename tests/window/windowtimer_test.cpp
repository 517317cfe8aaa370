// Script timers and animation frames of a window on the headless back end.
#include <gtest/gtest.h>
#include <v8.h>

#include <string>
#include <utility>

#include "common/test_isolate.h"
#include "host/jx_loadlink.h"
#include "host/jx_platformglobal.h"
#include "port/jx_port_display.h"
#include "scenegraph/jx_elementhandlemanager.h"
#include "scenegraph/jx_prerendermanager.h"
#include "scenegraph/jx_scenegraph.h"
#include "scenegraph/jx_sgcontrolnode.h"
#include "host/jx_eventhandler.h"
#include "window/jx_timermanager.h"
#include "window/jx_window.h"

namespace {

class WindowTimer : public JxTestScriptSuite {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(JxPortWndSetBackend(JX_PORT_WND_HEADLESS));
    JxTestScriptSuite::SetUpTestSuite();
  }
  void SetUp() override {
    EnterIsolate();
    v8::Local<v8::ObjectTemplate> global = v8::ObjectTemplate::New(m_Isolate);
    // kill(id): the window's KillTimer, as the timer functions of script call it.
    global->Set(m_Isolate, "kill", v8::FunctionTemplate::New(m_Isolate, [](const v8::FunctionCallbackInfo<v8::Value>& info) {
                  Jx_TimerManager::KillTimer(info[0]->Uint32Value(info.GetIsolate()->GetCurrentContext()).FromJust());
                }));
    EnterContext(global);
    m_Window = new Jx_Window;
    Jx_Object::AddRef(m_Window);
    ASSERT_EQ(m_Window->Create(0, 0, 0, 100, 80, nullptr, 0), 1);
  }
  void TearDown() override {
    m_Window->Destroy();
    EXPECT_EQ(Jx_TimerManager::GetCount(), 0) << "the window's timers go with it";
    Jx_Object::Release(m_Window);
    LeaveScript();
  }

  int Int(const char* source) { return Run(source)->Int32Value(m_Context).FromJust(); }
  std::string Str(const char* source) { return *v8::String::Utf8Value(m_Isolate, Run(source)); }

  // Runs the thread's messages until the script expression holds.
  bool PumpUntil(const char* condition) {
    Jx_PortMsg m;
    while (!Run(condition)->BooleanValue(m_Isolate))
      if (JxPortGetMessage(&m, nullptr, 0, 0) <= 0) return false;
      else JxPortDispatchMessage(&m);
    return true;
  }

  Jx_Window* m_Window = nullptr;
};

// The loads' image timers on the platform window reach the loads of the
// window's platform object: the purge of released images, and the image
// requests that met a full queue (as their message 3075 runs them, once).
TEST_F(WindowTimer, TheImageTimersReachTheLoads) {
  struct Loads : Jx_LoadLink {
    explicit Loads(std::string& seen) : m_Seen(seen) {}
    int CancelLoad(uint32_t) override { return 0; }
    void KillZombieImageResource() override { m_Seen += "purge;"; }
    int HandleLoadMessage(unsigned message, intptr_t, Jx_Object*) override {
      m_Seen += std::to_string(message) + ";";
      return 0;
    }
    std::string& m_Seen;
  };
  std::string seen;
  auto* platform = new Jx_PlatformGlobal;
  Jx_Object::AddRef(platform);
  platform->SetLoadLink(new Loads(seen));
  m_Window->SetPlatformGlobal(platform);
  const struct {
    uint64_t timer;
    const char* seen;
    bool kept;
  } kCases[] = {
      {JX_TIMER_IMAGE_PURGE, "purge;", true},
      {JX_TIMER_IMAGE_REQUESTS, "3075;", false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.timer);
    seen.clear();
    ASSERT_TRUE(JxPortSetTimer(m_Window->m_hWnd, c.timer, 100000, nullptr));
    JxPortSendMessage(m_Window->m_hWnd, JX_WM_TIMER, c.timer, 0);
    EXPECT_EQ(seen, c.seen);
    EXPECT_EQ(JxPortKillTimer(m_Window->m_hWnd, c.timer), c.kept);
  }
  m_Window->SetPlatformGlobal(nullptr);
  Jx_Object::Release(platform);
}

TEST(TimerIds, SkipZeroAndTheWindowsOwnTimers) {
  const struct {
    uint32_t counter;
    uint32_t first, second;
  } kCases[] = {
      {0, 1, 2},
      {1, 1, 2},
      {65535, 65535, 65536},
      {65536, 65536, 65548},  // 65537-65547 are the window's own
      {65540, 65548, 65549},
      {0xFFFFFFFFu, 0xFFFFFFFFu, 1},
  };
  for (const auto& c : kCases) {
    uint32_t counter = c.counter;
    EXPECT_EQ(Jx_TimerManager::NextTimerId(counter), c.first) << c.counter;
    EXPECT_EQ(Jx_TimerManager::NextTimerId(counter), c.second) << c.counter;
  }
}

TEST_F(WindowTimer, TimersFireUntilKilledAlsoFromTheirOwnCallback) {
  // Ids near the reserved range: a script timer never takes the repaint
  // timer's id, so the window keeps repainting.
  Jx_TimerManager::SetNextId(65536);
  Run("var a = 0, b = 0, ids = {};");
  const uint32_t first = m_Window->SetTimer(10, Run("(function() { if (++a == 2) kill(ids.a); })"));
  const uint32_t second = m_Window->SetTimer(10, Run("(function() { ++b; })"));
  EXPECT_EQ(first, 65536u);
  EXPECT_EQ(second, 65548u);
  Run(("ids.a = " + std::to_string(first)).c_str());
  EXPECT_EQ(Jx_TimerManager::GetCount(), 2);
  ASSERT_TRUE(PumpUntil("b >= 5"));
  EXPECT_EQ(Int("a"), 2) << "killed inside its own callback";
  EXPECT_EQ(Jx_TimerManager::GetCount(), 1);
  EXPECT_EQ(m_Window->KillTimer(second), 1);
  EXPECT_EQ(m_Window->KillTimer(second), 1) << "an id no longer registered";
  EXPECT_EQ(m_Window->KillTimer(424242), 1);
  EXPECT_EQ(Jx_TimerManager::GetCount(), 0);

  auto* bare = new Jx_Window;  // no native window: no timer to tick for it
  Jx_Object::AddRef(bare);
  EXPECT_EQ(bare->SetTimer(10, Run("(function() {})")), 0u);
  EXPECT_EQ(Jx_TimerManager::GetCount(), 0);
  Jx_Object::Release(bare);
}

TEST_F(WindowTimer, EveryTickQueuesARefreshWhateverTheFunction) {
  // No function, a value that is no function, and one that throws: each
  // tick still repaints, and the next timer runs normally.
  Run("var n = 0;");
  m_Window->SetTimer(10, v8::Local<v8::Value>());
  m_Window->SetTimer(10, Run("42"));
  m_Window->SetTimer(10, Run("(function() { throw new Error('x'); })"));
  m_Window->SetTimer(10, Run("(function() { ++n; })"));
  Jx_PreRenderManager* m = Jx_PreRenderManager::GetManager();
  const int before = m->GetIncomingCount();
  m_Window->m_bRefreshPending = 0;
  ASSERT_TRUE(PumpUntil("n >= 3"));
  EXPECT_EQ(m_Window->m_bRefreshPending, 1);
  EXPECT_GE(m->GetIncomingCount() - before, 3 * 4 - 3);
  EXPECT_EQ(Jx_TimerManager::GetCount(), 4);
}

TEST_F(WindowTimer, AnimationFramesRunOnceInOrderAndWaitWhenRequestedInAFrame) {
  Jx_RequestAnimationFrameManager& frames = m_Window->m_AnimationFrames;
  Run("var log = []; var mgr = {};");
  const uint32_t a = frames.AddRequestAnimationFrame(Run("(function(t) { log.push('a:' + typeof t); })"));
  const uint32_t b = frames.AddRequestAnimationFrame(Run("(function() { log.push('b'); throw 1; })"));
  const uint32_t c = frames.AddRequestAnimationFrame(Run("(function() { log.push('c'); })"));
  const uint32_t d = frames.AddRequestAnimationFrame(Run("'not a function'"));
  EXPECT_EQ(a, 1u);
  EXPECT_EQ(b, 2u);
  EXPECT_EQ(c, 3u);
  EXPECT_EQ(d, 4u);
  EXPECT_EQ(frames.RemoveRequestAnimationFrame(c), 1);
  EXPECT_EQ(frames.RemoveRequestAnimationFrame(999), 1);
  EXPECT_TRUE(frames.RunAnimationFrames());
  EXPECT_EQ(Str("log.join()"), "a:number,b");
  EXPECT_EQ(frames.GetCount(), 0);
  EXPECT_FALSE(frames.RunAnimationFrames()) << "nothing pending";

  // A frame that asks for another: the new one waits for the next run.
  v8::Local<v8::Value> again = Run("(function() { log.push('again'); })");
  v8::Local<v8::Function> inner = v8::Function::New(
      m_Context,
      [](const v8::FunctionCallbackInfo<v8::Value>& info) {
        auto* mgr = static_cast<Jx_RequestAnimationFrameManager*>(info.Data().As<v8::External>()->Value());
        v8::Local<v8::Value> f =
            info.GetIsolate()->GetCurrentContext()->Global()->Get(info.GetIsolate()->GetCurrentContext(),
                                                                     v8::String::NewFromUtf8Literal(info.GetIsolate(), "next")).ToLocalChecked();
        mgr->AddRequestAnimationFrame(f);
      },
      v8::External::New(m_Isolate, &frames)).ToLocalChecked();
  m_Context->Global()->Set(m_Context, v8::String::NewFromUtf8Literal(m_Isolate, "next"), again).Check();
  Run("log = [];");
  EXPECT_EQ(frames.AddRequestAnimationFrame(inner), 5u);
  EXPECT_TRUE(frames.RunAnimationFrames());
  EXPECT_EQ(Str("log.join()"), "");
  EXPECT_EQ(frames.GetCount(), 1);
  EXPECT_TRUE(frames.RunAnimationFrames());
  EXPECT_EQ(Str("log.join()"), "again");
}

// The pointer leaving the window over the tooltip while the window has the
// input starts the tooltip-leave timer, which gives it a moment to come
// back, and the tooltip stays; leaving elsewhere, or without the input,
// drops the tooltip at once and starts nothing.
TEST_F(WindowTimer, LeavingOverTheTooltipStartsTheTooltipLeaveTimer) {
  // Where the pointer is, or (0, 0) when there is none to ask: the window
  // is put so that it rests on client point (10, 10).
  Jx_PortPoint cursor;
  if (!JxPortGetCursorPos(&cursor.x, &cursor.y)) cursor = Jx_PortPoint{};
  const struct {
    const char* what;
    Jx_Rect tooltip;  // the tooltip node's rectangle, client coordinates
    bool input;
    bool timer;
  } kCases[] = {
      {"over the tooltip, with the input", Jx_Rect{0, 0, 20, 20}, true, true},
      {"over the tooltip, without the input", Jx_Rect{0, 0, 20, 20}, false, false},
      {"beside the tooltip", Jx_Rect{30, 30, 50, 50}, true, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    auto* w = new Jx_Window;
    Jx_Object::AddRef(w);
    ASSERT_EQ(w->Create(0, cursor.x - 10, cursor.y - 10, 100, 80, nullptr, 0), 1);
    int x = cursor.x, y = cursor.y;
    JxPortScreenToClient(w->m_hWnd, &x, &y);
    ASSERT_EQ(x * 1000 + y, 10010);
    w->GetEventHandler()->SetHandle(Jx_XString(u"onmouseleave"), Run("(function() {})"));
    auto* hovered = new Jx_SGControlNode();
    auto* tip = new Jx_SGControlNode();
    uint32_t handles[2] = {};
    {
      Jx_AutoLock lock(w->GetSceneGraph()->GetLock());
      int i = 0;
      for (auto [node, rect] : {std::pair{hovered, Jx_Rect{0, 0, 60, 60}}, std::pair{tip, c.tooltip}}) {
        node->SetWindow(w);
        node->SetBoundRect(rect);
        handles[i] = Jx_ElementHandleManager::CreateHandle(node);
        node->SetElementHandle(handles[i]);
        node->SetScriptElement(m_Isolate, Run(("({handle: " + std::to_string(handles[i]) + "})").c_str()).As<v8::Object>());
        w->GetSceneGraph()->GetRootNode()->AddChildNode(node);
        ++i;
      }
      tip->SetTooltip(u"Tip", 1);
    }
    JxPortSendMessage(w->m_hWnd, JX_WM_MOUSEMOVE, 0, 10 | (10 << 16));  // the pointer is over the element
    ASSERT_EQ(w->ShowTooltipWnd(tip, 0, 0), 1);
    JxPortSetFocus(c.input ? w->m_hWnd : nullptr);
    if (!c.input) {
      ASSERT_NE(JxPortGetActiveWindow(), w->m_hWnd);
    }
    JxPortSendMessage(w->m_hWnd, JX_WM_MOUSELEAVE, 0, 0);
    EXPECT_EQ(w->m_pTooltipNode != nullptr, c.timer);
    EXPECT_EQ(JxPortKillTimer(w->m_hWnd, JX_TIMER_TOOLTIP_LEAVE), c.timer);
    w->Destroy();
    Jx_Object::Release(w);
    for (uint32_t h : handles) Jx_ElementHandleManager::RemoveHandle(h);
  }
}

}  // namespace
