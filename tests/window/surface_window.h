// A window for the drawing tests: a port window of its own class with a
// scene graph and a window surface, standing in for the framework window
// on the graph's side. Its paints go to the surface as the framework
// window's do. Also the plain boxes the drawing tests put into a window.
#ifndef TESTS_WINDOW_SURFACE_WINDOW_H
#define TESTS_WINDOW_SURFACE_WINDOW_H

#include <atomic>
#include <vector>

#include "port/jx_port_present.h"
#include "port/jx_port_window.h"
#include "scenegraph/jx_scenegraph.h"
#include "scenegraph/jx_sgcontrolnode.h"
#include "scenegraph/jx_sgwindowlink.h"
#include "window/jx_windowsurface.h"

// A control of `window` with a plain background, added under the root of
// the window's graph.
inline Jx_SGControlNode* AddBackgroundBox(Jx_SGWindowLink* window, const Jx_Rect& r, uint32_t colour) {
  auto* control = new Jx_SGControlNode();
  control->SetWindow(window);
  control->SetBoundRect(r);
  control->m_pBackground = JxSGNewRecord<JX_SG_BACKGROUND_INFO>();
  control->m_pBackground->color = colour;
  control->m_pBackground->bColorPresent = 1;
  window->GetSceneGraph()->GetRootNode()->AddChildNode(control);
  return control;
}

class SurfaceWindow : public Jx_SGWindowLink {
 public:
  static constexpr const char16_t* kClass = u"JxSurfaceTestWindow";

  // The class once per program.
  static void Register() {
    Jx_PortWndClass cls;
    cls.name = kClass;
    cls.proc = Proc;
    cls.extraBytes = 8;
    JxPortRegisterClass(cls);
  }

  SurfaceWindow(int width, int height, bool layered, bool visible) : m_bLayered(layered) {
    m_Graph.SetOwnerWindow(this);
    m_hWnd = JxPortCreateWindow(layered ? uint32_t{JX_WS_EX_LAYERED} : 0u, kClass, u"", visible ? uint32_t{JX_WS_VISIBLE} : 0u, 40, 40,
                                width, height, nullptr);
    if (m_hWnd) JxPortSetWindowLongPtr(m_hWnd, 0, reinterpret_cast<int64_t>(this));
  }
  virtual ~SurfaceWindow() {
    if (m_hWnd) JxPortDestroyWindow(m_hWnd);
    m_Graph.Destroy();
  }

  // A control of this window with a plain background.
  Jx_SGControlNode* AddBox(const Jx_Rect& r, uint32_t colour) { return AddBackgroundBox(this, r, colour); }

  // The presented picture's pixel (0 when never presented).
  uint32_t Shown(int x, int y) {
    std::vector<uint32_t> pixels;
    int w = 0, h = 0;
    if (!JxPortGetPresentedPixels(m_hWnd, &pixels, &w, &h) || x >= w || y >= h) return 0;
    return pixels[static_cast<size_t>(y) * w + x];
  }

  void AddRefWindow() override {}
  void ReleaseWindow() override {}
  Jx_SceneGraph* GetSceneGraph() override { return &m_Graph; }
  Jx_PlatformGlobal* GetPlatformGlobal() override { return nullptr; }
  Jx_Rect GetWindowRect() override {
    Jx_PortWndRect r;
    if (m_bLayered) JxPortGetWindowRect(m_hWnd, &r);
    else JxPortGetClientRect(m_hWnd, &r);
    return Jx_Rect{r.left, r.top, r.right, r.bottom};
  }
  int IsLayeredWindow() override { return m_bLayered; }
  int IsDestroying() override { return m_bDestroying; }
  Jx_RenderCanvas* GetBackBufferCanvas() JX_REQUIRES(g_PreRenderThread) override { return m_Surface.GetSceneCanvas(); }
  void RepaintWindow_InThread(const Jx_Rect& rect, bool) JX_REQUIRES(g_PreRenderThread) override {
    ++m_nRepaints;
    m_Surface.RepaintInThread(this, rect);
  }
  void InvalidateRect(const Jx_Rect& rect) override {
    Jx_PortWndRect r{rect.left, rect.top, rect.right, rect.bottom};
    JxPortInvalidateRect(m_hWnd, &r);
  }
  void UpdateWrapperListVisible() override {}
  void RemoveWrapperNode(Jx_SGWrapperNode*) override {}
  int PostWindowMessage(unsigned, const Jx_WndMsgParam&, const Jx_WndMsgParam&) override { return -1; }
  int PostNativeMessage(unsigned id, uint64_t wParam, int64_t lParam) override {
    return JxPortPostMessage(m_hWnd, id, wParam, lParam) ? 0 : -1;
  }
  void Copy2DesignWindowImageBitmap() override { m_Surface.CopyToDesignImage(); }

  JX_HWND m_hWnd = nullptr;
  int m_bLayered;
  int m_bDestroying = 0;
  std::atomic<int> m_nRepaints{0};
  std::atomic<int> m_nPaints{0};
  Jx_WindowSurface m_Surface;
  Jx_SceneGraph m_Graph;

 private:
  static int64_t Proc(JX_HWND hwnd, uint32_t msg, uint64_t wParam, int64_t lParam) {
    g_UiThread.AssertCurrent();
    auto* self = reinterpret_cast<SurfaceWindow*>(JxPortGetWindowLongPtr(hwnd, 0));
    if (msg == JX_WM_PAINT && self) {
      ++self->m_nPaints;
      Jx_PortWndRect r;
      JxPortGetClientRect(hwnd, &r);
      self->m_Surface.OnPaint(self, Jx_Rect{r.left, r.top, r.right, r.bottom});
      return 0;
    }
    return JxPortDefWindowProc(hwnd, msg, wParam, lParam);
  }
};

#endif  // TESTS_WINDOW_SURFACE_WINDOW_H
