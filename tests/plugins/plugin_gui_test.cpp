// A windowed plug-in component in a painted form on a real display: its
// own native window placed at its node inside a scrolled container and
// clipped by it, switched to its picture under a top-layer control (z-index
// 2000000) and back, and a real click reaching its window.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "plugins/jx_pluginhosting.h"
#include "render/jx_rawimage.h"
#include "scenegraph/jx_plugincomponent.h"
#include "scenegraph/jx_sgcommands.h"
#include "scenegraph/jx_sgcontainernode.h"
#include "scenegraph/jx_sgwrappernode.h"
#include "window/gui_loop.h"
#include "window/surface_window.h"

namespace {

constexpr uint32_t kWhite = 0xffffffffu, kRed = 0xffd02020u, kGreen = 0xff20b040u, kBlue = 0xff2040e0u;

// The component's own window: painted red by its own scene, counting the
// presses that reach it.
class ComponentWindow : public PaintedWindow {
 public:
  int64_t OnLButtonDown(uint64_t wParam, int64_t lParam) JX_REQUIRES(g_UiThread) override {
    ++m_nPresses;
    return PaintedWindow::OnLButtonDown(wParam, lParam);
  }
  int m_nPresses = 0;
};

// A windowed backend built for the test: its live window is red, its
// picture (asked for when it must give way) green.
class WindowedComponent : public Jx_PluginComponent {
 public:
  ~WindowedComponent() override { delete m_pPicture; }
  void Close(int keepWindow) override {
    if (keepWindow || !m_pComponentWnd) return;
    m_pComponentWnd->Destroy();
    Jx_Object::Release(m_pComponentWnd);
    m_pComponentWnd = nullptr;
    m_hComponentWnd = nullptr;
  }
  void UpdatePosition() override {
    Jx_Rect r;
    CalcComponentRect(&r, 0);
    if (m_hComponentWnd && !m_bDeactivated && !JxPortIsWindowVisible(m_hComponentWnd))
      JxPortShowWindow(m_hComponentWnd, JX_SW_SHOWNOACTIVATE);
  }
  void* GetImageBuffer() override { return m_pPicture; }
  int CreateDeactivateBitmap() override {
    Jx_SGWrapperNode* node = m_pOwner ? m_pOwner->GetNode() : nullptr;
    if (!node) return 1;
    const Jx_Rect r = node->GetBoundRect();
    Jx_AutoLock lock(node->m_Lock);
    if (!m_pPicture->Create(r.right - r.left, r.bottom - r.top, 4, 256)) return 1;
    for (int y = 0; y < m_pPicture->GetHeight(); ++y) {
      auto* row = reinterpret_cast<uint32_t*>(m_pPicture->GetPixels() + static_cast<size_t>(y) * m_pPicture->GetStride());
      for (int x = 0; x < m_pPicture->GetWidth(); ++x) row[x] = kGreen;
    }
    return 0;
  }
  Jx_RawImage* m_pPicture = new Jx_RawImage;
  ComponentWindow* m_pWindow = nullptr;
};

class WindowedFactory final : public Jx_PluginComponentFactory {
 public:
  Jx_PluginComponent* NewComponent(Jx_WrapperObject*) override { return new WindowedComponent; }
  int StartComponent(Jx_PluginComponent* c) override {
    auto* component = static_cast<WindowedComponent*>(c);
    auto* window = new ComponentWindow;
    Jx_Object::AddRef(window);
    if (window->Create(JX_WS_CHILD | JX_WS_VISIBLE, 0, 0, 10, 10, c->m_pOwner->GetHostWnd(), 1) != 1) {
      Jx_Object::Release(window);
      return -1;
    }
    {
      Jx_AutoLock lock(window->GetSceneGraph()->GetLock());
      AddBackgroundBox(window, {0, 0, 400, 400}, kRed);
    }
    c->m_pComponentWnd = window;
    c->m_hComponentWnd = window->m_hWnd;
    component->m_pWindow = window;
    c->m_bLoaded = 1;
    return 0;
  }
};

WindowedFactory g_factory;

class PluginGui : public GuiWindowTest<PaintedWindow> {
 protected:
  void SetUp() override {
    Jx_PluginHosting::Install();
    JxSetPluginComponentFactory(JX_PLUGIN_ACTIVEX, &g_factory);
    GuiWindowTest::SetUp();
    if (HasFatalFailure()) return;
    OpenWindow(240);
  }
  void TearDown() override {
    if (m_Node) {
      window->RemoveWrapperNode(m_Node);
      // The node's destroy lets go of its pictures before the component
      // that painted them goes: the render thread may still paint the node.
      m_Node->OnDestroy(0);
      RunUntil(window->m_hWnd, [n = 0]() mutable { return ++n > 3; });
    }
    GuiWindowTest::TearDown();
  }
  void Repaint() {
    window->GetSceneGraph()->ExpendDirtyRect(Jx_Rect{0, 0, 240, 120});
    Jx_SGCommand::RequestToPreRander(new Jx_SGCMD_RefreshDirtyRect(window, 1, 0));
  }
  std::string At(int x, int y) {
    JxPortClientToScreen(window->m_hWnd, &x, &y);
    return std::to_string(x) + " " + std::to_string(y);
  }
  Jx_SGWrapperNode* m_Node = nullptr;
};

TEST_F(PluginGui, WindowClippedByItsScrolledContainerGivesWayToAToplayerControlAndTakesClicks) {
  // A form, a scrolled container (120 x 80 at (20, 20), scrolled down by
  // 30) and in it the plug-in at (10, 10)-(110, 90) of the content: its
  // window lies at (30, 0)-(130, 80) of the form, seen only inside the
  // container from y = 20 on.
  Jx_SGScrollableContainerNode* scroll = nullptr;
  {
    Jx_AutoLock lock(window->GetSceneGraph()->GetLock());
    Jx_SGControlNode* form = AddBackgroundBox(window, {0, 0, 240, 120}, kWhite);
    scroll = new Jx_SGScrollableContainerNode();
    scroll->SetWindow(window);
    scroll->SetBoundRect({20, 20, 140, 100});
    form->AddChildNode(scroll);
    scroll->SetScrollOffset({0, 30});
    m_Node = new Jx_SGWrapperNode();
    m_Node->SetWindow(window);
    m_Node->SetBoundRect({10, 10, 110, 90});
    scroll->AddChildNode(m_Node);
  }
  m_Node->m_WrapperObject.SetHostWnd(window->m_hWnd);
  m_Node->m_WrapperObject.SetWindowed(1);
  m_Node->m_WrapperObject.SetClassId(u"{7E570001}");
  window->AddWrapperNode(m_Node);
  ASSERT_EQ(m_Node->m_WrapperObject.CreateWrapperComponent(), 0);
  m_Node->InitImageBuffer();
  auto* component = static_cast<WindowedComponent*>(m_Node->m_WrapperObject.GetComponent());
  Repaint();

  Screen screen;
  ASSERT_TRUE(WaitForScreen(window->m_hWnd, &screen, [](const Screen& s) {
    return s.At(60, 50) == kRed && s.At(60, 10) == kWhite;
  })) << std::hex << screen.At(60, 50) << " " << screen.At(60, 10);
  EXPECT_EQ(screen.At(135, 50), kWhite);  // beside the plug-in, inside the container

  // A real click on the visible part reaches the plug-in's window.
  ASSERT_EQ(std::system(("xdotool mousemove " + At(60, 50) + " click 1").c_str()), 0);
  ASSERT_TRUE(RunUntil(window->m_hWnd, [&] { return component->m_pWindow->m_nPresses == 1; }));

  // A top-layer control over part of it: the picture stands in, the
  // control shows above it.
  Jx_SGControlNode* cover = nullptr;
  {
    Jx_AutoLock lock(window->GetSceneGraph()->GetLock());
    cover = AddBackgroundBox(window, {100, 40, 200, 70}, kBlue);
    cover->SetZIndex(2000000);
  }
  Repaint();
  ASSERT_TRUE(WaitForScreen(window->m_hWnd, &screen, [&](const Screen& s) {
    return !JxPortIsWindowVisible(component->m_hComponentWnd) && s.At(110, 50) == kBlue && s.At(60, 50) == kGreen &&
           s.At(60, 10) == kWhite;
  })) << std::hex << screen.At(110, 50) << " " << screen.At(60, 50) << " " << screen.At(60, 10);

  // It goes: the live window again.
  {
    Jx_AutoLock lock(window->GetSceneGraph()->GetLock());
    cover->SetVisible(0);
  }
  Repaint();
  ASSERT_TRUE(WaitForScreen(window->m_hWnd, &screen, [&](const Screen& s) {
    return JxPortIsWindowVisible(component->m_hComponentWnd) && s.At(110, 50) == kRed && s.At(60, 50) == kRed;
  })) << std::hex << screen.At(110, 50) << " " << screen.At(60, 50);
}

}  // namespace
