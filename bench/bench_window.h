// A stand-in for the framework window in scene-graph benchmarks: it owns a
// scene graph and hands out the platform object and the canvas it was
// given; everything else does nothing.
#ifndef BENCH_BENCH_WINDOW_H
#define BENCH_BENCH_WINDOW_H

#include "render/jx_rect.h"
#include "scenegraph/jx_scenegraph.h"
#include "scenegraph/jx_sgwindowlink.h"

class BenchWindow : public Jx_SGWindowLink {
 public:
  void AddRefWindow() override {}
  void ReleaseWindow() override {}
  Jx_SceneGraph* GetSceneGraph() override { return &m_Graph; }
  Jx_PlatformGlobal* GetPlatformGlobal() override { return m_pPlatform; }
  Jx_Rect GetWindowRect() override { return m_Rect; }
  int IsLayeredWindow() override { return 0; }
  int IsDestroying() override { return 0; }
  Jx_RenderCanvas* GetBackBufferCanvas() override { return m_pCanvas; }
  void RepaintWindow_InThread(const Jx_Rect&, bool) override {}
  void InvalidateRect(const Jx_Rect&) override {}
  void UpdateWrapperListVisible() override {}
  void RemoveWrapperNode(Jx_SGWrapperNode*) override {}
  int PostWindowMessage(unsigned, const Jx_WndMsgParam&, const Jx_WndMsgParam&) override { return 0; }
  int PostNativeMessage(unsigned, uint64_t, int64_t) override { return 0; }
  void Copy2DesignWindowImageBitmap() override {}
  Jx_PlatformGlobal* m_pPlatform = nullptr;
  Jx_RenderCanvas* m_pCanvas = nullptr;
  Jx_Rect m_Rect{0, 0, 800, 600};
  Jx_SceneGraph m_Graph;
};

#endif  // BENCH_BENCH_WINDOW_H
