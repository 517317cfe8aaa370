// A window that stands in for the framework window in scene-graph tests:
// it owns a scene graph, counts its references and records what the graph
// asks of it.
#ifndef TESTS_SCENEGRAPH_RECORDING_WINDOW_H
#define TESTS_SCENEGRAPH_RECORDING_WINDOW_H

#include <atomic>
#include <mutex>
#include <vector>

#include "scenegraph/jx_scenegraph.h"
#include "scenegraph/jx_sgwindowlink.h"
#include "text/jx_inputhost.h"

class RecordingWindow : public Jx_SGWindowLink {
 public:
  // The platform object the window answers (none unless a test sets one).
  Jx_PlatformGlobal* m_pPlatform = nullptr;

  struct Posted {
    unsigned id;
    int64_t p1;
    int64_t p2;
  };

  explicit RecordingWindow(Jx_Rect rect = {0, 0, 800, 600}) : m_Rect(rect) { m_Graph.SetOwnerWindow(this); }
  virtual ~RecordingWindow() = default;

  void AddRefWindow() override { ++m_nRefs; }
  void ReleaseWindow() override { --m_nRefs; }
  Jx_SceneGraph* GetSceneGraph() override { return &m_Graph; }
  Jx_PlatformGlobal* GetPlatformGlobal() override { return m_pPlatform; }
  Jx_Rect GetWindowRect() override { return m_Rect; }
  int IsLayeredWindow() override { return m_bLayered; }
  int IsDestroying() override { return m_bDestroying; }
  Jx_RenderCanvas* GetBackBufferCanvas() override {
    if (m_pCanvas) ++m_nPainted;
    return m_pCanvas;
  }
  void RepaintWindow_InThread(const Jx_Rect& rect, bool present) override {
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Repaints.push_back(rect);
    m_bLastPresent = present;
  }
  void InvalidateRect(const Jx_Rect& rect) override {
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Invalidated.push_back(rect);
  }
  void UpdateWrapperListVisible() override { ++m_nWrapperUpdates; }
  void RemoveWrapperNode(Jx_SGWrapperNode* node) override {
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_RemovedWrappers.push_back(node);
  }
  int PostWindowMessage(unsigned id, const Jx_WndMsgParam& p1, const Jx_WndMsgParam& p2) override {
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Posted.push_back({id, p1.m_nValue, p2.m_nValue});
    // Accepting a message takes its value record, as a real window does
    // when it handles it: the input node's scroll offsets (1555).
    if (id == 1555 && p2.m_nKind == JX_WMP_VALUE) delete static_cast<Jx_ScrollPosRecord*>(p2.m_pValue);
    return 0;
  }

  int PostNativeMessage(unsigned id, uint64_t wParam, int64_t lParam) override {
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Native.push_back({id, static_cast<int64_t>(wParam), lParam});
    return 0;
  }
  void Copy2DesignWindowImageBitmap() override { ++m_nDesignCopies; }
  void SetRefreshPending() override { m_bRefreshPending = 1; }

  std::atomic<int> m_nRefs{0};
  std::atomic<int> m_nDesignCopies{0};
  std::atomic<int> m_nPainted{0};
  std::atomic<int> m_nWrapperUpdates{0};
  std::atomic<int> m_bRefreshPending{0};
  Jx_Rect m_Rect;
  int m_bLayered = 0;
  int m_bDestroying = 0;
  Jx_RenderCanvas* m_pCanvas = nullptr;
  std::mutex m_Mutex;
  std::vector<Jx_Rect> m_Repaints;
  std::vector<Jx_Rect> m_Invalidated;
  std::vector<Jx_SGWrapperNode*> m_RemovedWrappers;
  std::vector<Posted> m_Posted;
  std::vector<Posted> m_Native;
  bool m_bLastPresent = false;
  // Last member: the graph's teardown still reaches the window above.
  Jx_SceneGraph m_Graph;
};

#endif  // TESTS_SCENEGRAPH_RECORDING_WINDOW_H
