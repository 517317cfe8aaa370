// A framework window with its scene graph and window surface on the
// toolkit: a change of the graph travels through the pre-render thread
// into the presented picture, and destroying the window while that thread
// is busy drops the window's queued commands unrun before the tree and the
// surface go; the periodic repaint shows what changed without a request,
// queues nothing when nothing changed, and once stopped for want of work
// starts again for a change or an animation frame.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "basic/jx_event.h"
#include "common/test_isolate.h"
#include "gui_loop.h"
#include "port/jx_port_present.h"
#include "render/jx_imageloadinfolist.h"
#include "render/jx_imageobject.h"
#include "render/jx_rawimage.h"
#include "scenegraph/jx_elementhandlemanager.h"
#include "scenegraph/jx_imageanimation.h"
#include "scenegraph/jx_prerendermanager.h"
#include "scenegraph/jx_sgcommands.h"
#include "scenegraph/jx_sgimagenode.h"
#include "scenegraph/jx_scenegraph.h"
#include "scenegraph/jx_sgcontrolnode.h"
#include "surface_window.h"
#include "window/jx_window.h"
#include "window/jx_windowsurface.h"

namespace {

// A plain framework window, recording what reaches it.
class SceneWindow : public PaintedWindow {
 public:
  int WindowMessageProc(uint32_t id, Jx_WndMsgParam p1, Jx_WndMsgParam p2) override {
    if (id == JX_WM_FRAME_RENDERED) ++m_nFrames;
    return Jx_Window::WindowMessageProc(id, std::move(p1), std::move(p2));
  }
  void OnDestroy() override {
    // The flag first, as the window does, so that nothing of the window
    // runs once the busy command lets the thread go on.
    m_bDestroying = 1;
    if (m_pReleaseOnDestroy) m_pReleaseOnDestroy->Set();
    Jx_Window::OnDestroy();
  }
  // A control with a background colour, under the graph's lock.
  Jx_SGControlNode* AddBox(const Jx_Rect& r, uint32_t colour) {
    Jx_AutoLock lock(GetSceneGraph()->GetLock());
    return AddBackgroundBox(this, r, colour);
  }
  // The presented picture's pixel, opaque (0 when never presented).
  uint32_t Shown(int x, int y) {
    std::vector<uint32_t> pixels;
    int w = 0, h = 0;
    if (!JxPortGetPresentedPixels(m_hWnd, &pixels, &w, &h) || x >= w || y >= h) return 0;
    return pixels[static_cast<size_t>(y) * w + x] | 0xff000000u;
  }
  int ShownWidth() {
    std::vector<uint32_t> pixels;
    int w = 0, h = 0;
    return JxPortGetPresentedPixels(m_hWnd, &pixels, &w, &h) ? w : 0;
  }

  Jx_SingleEvent* m_pReleaseOnDestroy = nullptr;
  std::atomic<int> m_nFrames{0};
};

// Keeps the pre-render thread inside its Execute until `release` is set.
class BusyCommand : public Jx_SGCommand {
 public:
  BusyCommand(Jx_SGWindowLink* window, Jx_SingleEvent* started, Jx_SingleEvent* release)
      : Jx_SGCommand(window, 0), m_pStarted(started), m_pRelease(release) {}
  int Execute() override {
    m_pStarted->Set();
    m_pRelease->Wait();
    delete this;
    return 0;
  }

 private:
  Jx_SingleEvent* m_pStarted;
  Jx_SingleEvent* m_pRelease;
};

std::atomic<int> g_ran{0};
std::atomic<int> g_deleted{0};

class CountingCommand : public Jx_SGCommand {
 public:
  using Jx_SGCommand::Jx_SGCommand;
  ~CountingCommand() override { ++g_deleted; }
  int Execute() override {
    ++g_ran;
    delete this;
    return 0;
  }
};

class WindowScene : public GuiWindowTest<SceneWindow> {
 protected:
  void SetUp() override {
    GuiWindowTest::SetUp();
    if (HasFatalFailure()) return;
    OpenWindow(200);
    if (!HasFatalFailure()) {
      EXPECT_EQ(window->GetSceneGraph()->GetOwnerWindow(), window);
    }
  }
};

TEST_F(WindowScene, GraphChangeIsPresentedFromTheWindowSurface) {
  constexpr uint32_t kRed = 0xffff0000u, kBlue = 0xff0000ffu;
  ASSERT_NE(window->GetSurface(), nullptr);
  Jx_SceneGraph* graph = window->GetSceneGraph();
  Jx_SGControlNode* box = window->AddBox({10, 10, 50, 40}, kRed);
  EXPECT_EQ(graph->ExpendDirtyRect(Jx_Rect{10, 10, 50, 40}), 0);
  ASSERT_EQ(Jx_SGCommand::RequestToPreRander(new Jx_SGCMD_RefreshDirtyRect(window, 1, 0)), 0);
  ASSERT_TRUE(RunUntil(window->m_hWnd, [&] { return window->Shown(20, 20) == kRed; }));
  EXPECT_EQ(window->Shown(100, 100), 0xffffffffu);  // cleared white around it
  EXPECT_EQ(window->ShownWidth(), 200);

  // The control turns blue: the repaint reaches the screen picture, and
  // the window is told the frame is rendered.
  const int frames = window->m_nFrames.load();
  {
    Jx_AutoLock lock(graph->GetLock());
    box->m_pBackground->color = kBlue;
    box->ResetSkPicture();
  }
  EXPECT_EQ(graph->ExpendDirtyRect(Jx_Rect{10, 10, 50, 40}), 0);
  ASSERT_EQ(Jx_SGCommand::RequestToPreRander(new Jx_SGCMD_RefreshDirtyRect(window, 1, 0)), 0);
  ASSERT_TRUE(RunUntil(window->m_hWnd,
                       [&] { return window->Shown(20, 20) == kBlue && window->m_nFrames.load() > frames; }));
  EXPECT_TRUE(graph->GetDirtyRect().IsEmpty());

  // A new client size: the back buffer follows.
  window->ResizeWindow(240, 130);
  ASSERT_TRUE(RunUntil(window->m_hWnd, [&] { return window->ShownWidth() == 240 && window->Shown(20, 20) == kBlue; }));
}

TEST_F(WindowScene, ThePeriodicRepaintShowsAChangeNobodyAskedToShow) {
  constexpr uint32_t kRed = 0xffff0000u, kGreen = 0xff00ff00u;
  Jx_SceneGraph* graph = window->GetSceneGraph();
  Jx_SGControlNode* box = window->AddBox({10, 10, 50, 40}, kRed);
  EXPECT_EQ(graph->ExpendDirtyRect(Jx_Rect{10, 10, 50, 40}), 0);
  ASSERT_EQ(Jx_SGCommand::RequestToPreRander(new Jx_SGCMD_RefreshDirtyRect(window, 1, 0)), 0);
  ASSERT_TRUE(RunUntil(window->m_hWnd, [&] { return window->Shown(20, 20) == kRed; }));
  // Only the graph changes (as a worker's result or an arrived image
  // changes it): the window's own repaint timer brings it to the screen.
  EXPECT_EQ(graph->SetBackGroundColor(box, kGreen), 0);
  ASSERT_TRUE(RunUntil(window->m_hWnd, [&] { return window->Shown(20, 20) == kGreen; }));
}

TEST_F(WindowScene, ARepaintTickQueuesARefreshOnlyWhenThereIsSomethingToDraw) {
  Jx_SceneGraph* graph = window->GetSceneGraph();
  ASSERT_TRUE(RunUntil(window->m_hWnd, [&] { return graph->GetDirtyRect().IsEmpty(); }));
  window->m_bRefreshPending = 0;
  JxPortSendMessage(window->m_hWnd, JX_WM_TIMER, JX_TIMER_REPAINT, 0);
  EXPECT_EQ(window->m_bRefreshPending.load(), 0);
  EXPECT_EQ(graph->ExpendDirtyRect(Jx_Rect{10, 10, 50, 40}), 0);
  JxPortSendMessage(window->m_hWnd, JX_WM_TIMER, JX_TIMER_REPAINT, 0);
  EXPECT_EQ(window->m_bRefreshPending.load(), 1);
  ASSERT_TRUE(RunUntil(window->m_hWnd, [&] { return graph->GetDirtyRect().IsEmpty(); }));
}

TEST_F(WindowScene, AStoppedRepaintTickStillShowsChangesAndRunsAnimationFrames) {
  constexpr uint32_t kRed = 0xffff0000u, kGreen = 0xff00ff00u, kBlue = 0xff0000ffu;
  Jx_SceneGraph* graph = window->GetSceneGraph();
  Jx_SGControlNode* box = window->AddBox({10, 10, 50, 40}, kRed);
  EXPECT_EQ(graph->ExpendDirtyRect(Jx_Rect{10, 10, 50, 40}), 0);
  ASSERT_TRUE(RunUntil(window->m_hWnd, [&] { return window->Shown(20, 20) == kRed; }));
  // Nothing left to draw: the tick stops, and what the graph's owner
  // changes afterwards without a request of its own still reaches the
  // screen, whether the change is made on the window's thread or on
  // another one.
  const auto stopped = [&] { return window->m_nRepaintTick.load() == Jx_Window::kTickStopped; };
  ASSERT_TRUE(RunUntil(window->m_hWnd, stopped));
  EXPECT_EQ(graph->SetBackGroundColor(box, kGreen), 0);
  ASSERT_TRUE(RunUntil(window->m_hWnd, [&] { return window->Shown(20, 20) == kGreen; }));
  ASSERT_TRUE(RunUntil(window->m_hWnd, stopped));
  std::thread([&] { EXPECT_EQ(graph->SetBackGroundColor(box, kBlue), 0); }).join();
  ASSERT_TRUE(RunUntil(window->m_hWnd, [&] { return window->Shown(20, 20) == kBlue; }));
  ASSERT_TRUE(RunUntil(window->m_hWnd, stopped));

  // An animation frame requested of the stopped tick runs.
  JxTestIsolate engine;
  ASSERT_TRUE(engine.Started());
  v8::Isolate* isolate = engine.Get();
  v8::Isolate::Scope isolateScope(isolate);
  v8::HandleScope handles(isolate);
  v8::Local<v8::Context> context = v8::Context::New(isolate);
  v8::Context::Scope contextScope(context);
  const auto run = [&](const char* source) {
    return v8::Script::Compile(context, v8::String::NewFromUtf8(isolate, source).ToLocalChecked())
        .ToLocalChecked()
        ->Run(context)
        .ToLocalChecked();
  };
  EXPECT_NE(window->RequestAnimationFrame(run("var ran = false; (function(t) { ran = t >= 0; })")), 0u);
  ASSERT_TRUE(RunUntil(window->m_hWnd, [&] { return run("ran")->BooleanValue(isolate); }));
}

// Two solid frames of 20 x 20, each shown 30 ms, as a GIF decodes them.
Jx_ImageObject* TwoFrames(uint32_t first, uint32_t second) {
  auto* list = new Jx_ImageLoadInfoList;
  for (uint32_t colour : {first, second}) {
    auto* frame = new Jx_RawImage;
    frame->Create(20, 20, 4, 0);
    for (int i = 0; i < 400; ++i) std::memcpy(frame->GetPixels() + 4 * i, &colour, 4);
    frame->SetFrameDelay(30);
    list->AddImageLoadInfo(frame);
  }
  list->SetType(JX_IMAGETYPE_GIF);
  auto* image = new Jx_ImageObject;
  image->SetImageList(list);
  return image;
}

TEST_F(WindowScene, AnAnimatedPictureChangesOnScreenAndItsNodeMayGoWhileDue) {
  constexpr uint32_t kRed = 0xffff0000u, kBlue = 0xff0000ffu;
  // The library's load starts the thread; a test program may have no load.
  const bool started = !ImageAnimationThread::Get().IsThreadRunning();
  ImageAnimationThread::Get().StartThread();
  Jx_SceneGraph* graph = window->GetSceneGraph();
  auto* node = new Jx_SGImageNode;
  {
    Jx_AutoLock lock(graph->GetLock());
    node->SetElementHandle(Jx_ElementHandleManager::CreateHandle(node));
    node->SetWindow(window);
    node->SetBoundRect({30, 30, 50, 50});
    node->m_bStretch = 1;
    node->m_pImage = TwoFrames(kRed, kBlue);
    graph->GetRootNode()->AddChildNode(node);
  }
  EXPECT_EQ(graph->ExpendDirtyRect(Jx_Rect{30, 30, 50, 50}), 0);
  ASSERT_EQ(Jx_SGCommand::RequestToPreRander(new Jx_SGCMD_RefreshDirtyRect(window, 1, 0)), 0);
  // Painted once, it animates by itself: red, blue and red again.
  ASSERT_TRUE(RunUntil(window->m_hWnd, [&] { return window->Shown(40, 40) == kRed; }));
  ASSERT_TRUE(RunUntil(window->m_hWnd, [&] { return window->Shown(40, 40) == kBlue; }));
  ASSERT_TRUE(RunUntil(window->m_hWnd, [&] { return window->Shown(40, 40) == kRed; }));
  // Deleted while its next frame is due: the thread's entry goes first,
  // the frame queued for it finds no node.
  const int frames = window->m_nFrames.load();
  EXPECT_EQ(JxSGDeleteNodeAndHandle(graph, nullptr, node), 0);
  EXPECT_EQ(ImageAnimationThread::Get().GetCount(), 0);
  ASSERT_EQ(Jx_SGCommand::RequestToPreRander(new Jx_SGCMD_RefreshDirtyRect(window, 1, 0)), 0);
  ASSERT_TRUE(RunUntil(window->m_hWnd, [&] { return window->m_nFrames.load() > frames; }));
  if (started) ImageAnimationThread::Get().StopThread();
}

TEST_F(WindowScene, DestroyWhileThePreRenderThreadIsBusy) {
  Jx_SingleEvent started, release;
  started.Create(true, false);
  release.Create(true, false);
  ASSERT_EQ(Jx_SGCommand::RequestToPreRander(new BusyCommand(window, &started, &release)), 0);
  started.Wait();
  g_ran = 0;
  g_deleted = 0;
  constexpr int kQueued = 200;
  for (int i = 0; i < kQueued; ++i) {
    ASSERT_EQ(Jx_SGCommand::RequestToPreRander(new CountingCommand(window, 0)), 0);
    if (i % 4 == 0) {
      ASSERT_EQ(Jx_SGCommand::RequestToPreRander(new Jx_SGCMD_RefreshDirtyRect(window, 1, 0)), 0);
    }
  }

  // The thread is let go from inside the destruction, which then waits
  // for it.
  window->m_pReleaseOnDestroy = &release;
  window->Destroy();

  EXPECT_EQ(g_ran.load(), 0);
  EXPECT_EQ(g_deleted.load(), kQueued);
  EXPECT_EQ(window->GetSceneGraph()->GetRootNode(), nullptr);
  EXPECT_EQ(window->GetSurface(), nullptr);
  EXPECT_EQ(window->GetSceneGraph()->GetDelayCnt(JX_SGCMD_DELAY_REFRESH, nullptr), 0);
}

}  // namespace
