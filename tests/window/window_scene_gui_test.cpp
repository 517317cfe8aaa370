// A framework window with its scene graph on the toolkit: a change of the
// graph travels through the pre-render thread back to the window as a
// repaint, and destroying the window while that thread is busy drops the
// window's queued commands unrun before the tree goes.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "basic/jx_event.h"
#include "render/jx_rendercanvas.h"
#include "render/jx_rendersurface.h"
#include "scenegraph/jx_prerendermanager.h"
#include "scenegraph/jx_scenegraph.h"
#include "window/jx_window.h"

namespace {

// A window with a back buffer of its own, recording what reaches it.
class SceneWindow : public Jx_Window {
 public:
  SceneWindow() : m_Surface(Jx_RenderSurface::MakeImage(200, 120)), m_Canvas(m_Surface) {}
  Jx_RenderCanvas* GetBackBufferCanvas() override { return &m_Canvas; }
  void InvalidateRect(const Jx_Rect& rect) override {
    {
      std::lock_guard<std::mutex> lock(m_Mutex);
      m_Invalidated.push_back(rect);
    }
    Jx_Window::InvalidateRect(rect);
  }
  int WindowMessageProc(uint32_t id, Jx_WndMsgParam p1, Jx_WndMsgParam p2) override {
    if (id == JX_WM_FRAME_RENDERED) ++m_nFrames;
    return Jx_Window::WindowMessageProc(id, std::move(p1), std::move(p2));
  }
  int64_t OnPaintWnd() override {
    ++m_nPaints;
    return 0;
  }
  void OnDestroy() override {
    // The flag first, as the window does, so that nothing of the window
    // runs once the busy command lets the thread go on.
    m_bDestroying = 1;
    if (m_pReleaseOnDestroy) m_pReleaseOnDestroy->Set();
    Jx_Window::OnDestroy();
  }
  std::vector<Jx_Rect> Invalidated() {
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Invalidated;
  }

  Jx_RenderSurface m_Surface;
  Jx_RenderCanvas m_Canvas;
  Jx_SingleEvent* m_pReleaseOnDestroy = nullptr;
  std::atomic<int> m_nFrames{0};
  int m_nPaints = 0;
  std::mutex m_Mutex;
  std::vector<Jx_Rect> m_Invalidated;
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

class WindowScene : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(JxPortWndSetBackend(JX_PORT_WND_GTK));
    manager = Jx_PreRenderManager::GetManager();
    manager->Init();
    ASSERT_EQ(manager->Start(), 0);
    window = new SceneWindow;
    Jx_Object::AddRef(window);
    ASSERT_EQ(window->Create(0x1, 30, 40, 200, 120, nullptr, 1), 1);
    EXPECT_EQ(window->GetSceneGraph()->GetOwnerWindow(), window);
    window->SetVisible(1);
    Jx_PortMsg m;
    while (window->m_nPaints == 0 && JxPortGetMessage(&m, nullptr, 0, 0) > 0) JxPortDispatchMessage(&m);
  }
  void TearDown() override {
    if (window && !window->m_bDestroying) window->Destroy();
    Jx_Object::Release(window);
    manager->Stop();
  }

  Jx_PreRenderManager* manager = nullptr;
  SceneWindow* window = nullptr;
};

TEST_F(WindowScene, GraphChangeComesBackAsRepaint) {
  Jx_SceneGraph* graph = window->GetSceneGraph();
  EXPECT_EQ(graph->ExpendDirtyRect(Jx_Rect{10, 10, 50, 40}), 0);
  const int paints = window->m_nPaints;
  auto* refresh = new Jx_SGCMD_RefreshDirtyRect(window, 1, 0);
  ASSERT_EQ(Jx_SGCommand::RequestToPreRander(refresh), 0);

  // The thread repaints into the back buffer, hands the rectangle to the
  // window's thread and tells the window the frame is rendered.
  Jx_PortMsg m;
  while ((window->m_nPaints == paints || window->m_nFrames.load() == 0) && JxPortGetMessage(&m, nullptr, 0, 0) > 0)
    JxPortDispatchMessage(&m);
  EXPECT_EQ(window->m_nFrames.load(), 1);
  const std::vector<Jx_Rect> invalidated = window->Invalidated();
  ASSERT_EQ(invalidated.size(), 1u);
  EXPECT_EQ(invalidated[0].left, 9);
  EXPECT_EQ(invalidated[0].top, 9);
  EXPECT_EQ(invalidated[0].right, 51);
  EXPECT_EQ(invalidated[0].bottom, 41);
  EXPECT_TRUE(graph->GetDirtyRect().IsEmpty());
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
  EXPECT_EQ(window->GetSceneGraph()->GetDelayCnt(JX_SGCMD_DELAY_REFRESH, nullptr), 0);
}

}  // namespace
