// A window sized by a burst of size messages while its script lays the
// form out by its size ("onresize" moves a marker near the right edge), on
// the headless back end with the render commands run when the test pumps
// them: the burst is rendered once, at the last size, and the frame of a
// new size shows the form as laid out for it, never the old layout cut or
// drawn out to the new size.
#include <gtest/gtest.h>
#include <v8.h>

#include <vector>

#include "common/test_isolate.h"
#include "common/test_prerender.h"
#include "host/jx_eventhandler.h"
#include "port/jx_port_present.h"
#include "scenegraph/jx_prerendermanager.h"
#include "scenegraph/jx_scenegraph.h"
#include "scenegraph/jx_sgcommand.h"
#include "surface_window.h"
#include "window/jx_window.h"

namespace {

constexpr uint32_t kGreen = 0xff00ff00u;
constexpr uint32_t kWhite = 0xffffffffu;

// Counts the render passes that finished for it, and the scene's renders
// with the scene's width at each.
class CountingWindow : public Jx_Window {
 public:
  int WindowMessageProc(uint32_t id, Jx_WndMsgParam p1, Jx_WndMsgParam p2) override {
    if (id == JX_WM_FRAME_RENDERED) ++m_nFrames;
    return Jx_Window::WindowMessageProc(id, std::move(p1), std::move(p2));
  }
  Jx_RenderCanvas* GetBackBufferCanvas() JX_REQUIRES(g_PreRenderThread) override {
    Jx_SGNode* root = GetSceneGraph()->GetRootNode();
    m_RenderedWidths.push_back(root ? root->GetBoundRect().Width() : 0);
    return Jx_Window::GetBackBufferCanvas();
  }
  int m_nFrames = 0;
  std::vector<int> m_RenderedWidths;
};

// Moves a node on the pre-render thread, as the element functions of
// script do, and marks both its places for the next refresh.
class MoveCommand : public Jx_SGCommand {
 public:
  MoveCommand(Jx_SGWindowLink* window, Jx_SGNode* node, int x, int y)
      : Jx_SGCommand(window, 0), m_pNode(node), m_nX(x), m_nY(y) {}
  int Execute() override {
    Jx_SceneGraph* graph = GetReceiver()->GetSceneGraph();
    const Jx_Rect from = m_pNode->GetBoundRect();
    graph->SetPosition(m_pNode, m_nX, m_nY);
    // Where it was and where it is now need drawing.
    graph->ExpendDirtyRect(from);
    graph->ExpendDirtyRect(m_pNode->GetBoundRect());
    delete this;
    return 0;
  }

 private:
  Jx_SGNode* m_pNode;
  int m_nX, m_nY;
};

CountingWindow* g_Window = nullptr;
Jx_SGNode* g_Marker = nullptr;

class WindowResize : public JxTestScriptSuite {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(JxPortWndSetBackend(JX_PORT_WND_HEADLESS));
    JxTestScriptSuite::SetUpTestSuite();
  }
  void SetUp() override {
    ASSERT_EQ(JxTestStartPreRender(true), 0);
    EnterIsolate();
    v8::Local<v8::ObjectTemplate> global = v8::ObjectTemplate::New(m_Isolate);
    // place(x): the marker moves to x, as a form's layout moves it.
    global->Set(m_Isolate, "place",
                v8::FunctionTemplate::New(m_Isolate, [](const v8::FunctionCallbackInfo<v8::Value>& info) {
                  const int x = info[0]->Int32Value(info.GetIsolate()->GetCurrentContext()).FromJust();
                  Jx_SGCommand::RequestToPreRander(new MoveCommand(g_Window, g_Marker, x, 8));
                }));
    // refresh(): what is pending is rendered, as a layout asks when done.
    global->Set(m_Isolate, "refresh",
                v8::FunctionTemplate::New(m_Isolate, [](const v8::FunctionCallbackInfo<v8::Value>&) {
                  Jx_SGCommand::RequestToPreRander(new Jx_SGCMD_RefreshDirtyRect(g_Window, 0, 0));
                }));
    EnterContext(global);
    g_Window = new CountingWindow;
    Jx_Object::AddRef(g_Window);
    ASSERT_EQ(g_Window->Create(0x90000000u, 10, 10, 100, 80, nullptr, 1), 1);
    {
      Jx_AutoLock lock(g_Window->GetSceneGraph()->GetLock());
      g_Marker = AddBackgroundBox(g_Window, {80, 8, 92, 48}, kGreen);
    }
    g_Window->GetEventHandler()->SetHandle(Jx_XString(u"onresize"), Run("(function(w, width) { place(width - 20); })"));
    Pump();
  }
  void TearDown() override {
    g_Window->Destroy();
    Pump();
    Jx_Object::Release(g_Window);
    g_Window = nullptr;
    LeaveScript();
    Jx_PreRenderManager::GetManager()->Stop();
  }
  // The window's messages, then the render commands, until neither has any.
  static void Pump() {
    Jx_PortMsg m;
    do {
      while (JxPortPeekMessage(&m, nullptr, 0, 0, JX_PM_REMOVE)) JxPortDispatchMessage(&m);
    } while (Jx_PreRenderManager::GetManager()->Pump() > 0);
  }
  // The presented picture's pixel, opaque (0 outside it); its width.
  static uint32_t Shown(int x, int y, int* width = nullptr) {
    std::vector<uint32_t> pixels;
    int w = 0, h = 0;
    if (!JxPortGetPresentedPixels(g_Window->m_hWnd, &pixels, &w, &h)) return 0;
    if (width) *width = w;
    return x < w && y < h ? pixels[static_cast<size_t>(y) * w + x] | 0xff000000u : 0;
  }
};

TEST_F(WindowResize, ABurstOfSizesIsRenderedOnceAtTheLastSizeAsLaidOutForIt) {
  ASSERT_EQ(Shown(86, 20), kGreen);
  g_Window->m_nFrames = 0;
  // Three sizes before the pre-render thread takes any of them.
  for (int width : {140, 170, 200}) ASSERT_EQ(g_Window->ResizeWindow(width, 80), 1);
  Jx_PreRenderManager::GetManager()->Pump();
  // The first frame of the new size shows the marker where "onresize" put
  // it for that size, and nowhere it stood before.
  int width = 0;
  EXPECT_EQ(Shown(186, 20, &width), kGreen);
  EXPECT_EQ(width, 200);
  for (int x : {86, 126, 156}) EXPECT_EQ(Shown(x, 20), kWhite) << x;
  Pump();
  EXPECT_EQ(g_Window->m_nFrames, 1) << "one render pass for the burst";
  EXPECT_EQ(Shown(186, 20), kGreen);
}

// A layout that asks for its changes to be rendered (as the sample's
// framework does) queues that refresh before the window's resize: the
// resize renders them with the new size, and nothing is rendered at the
// old size first.
TEST_F(WindowResize, TheRefreshALayoutAsksForIsRenderedWithTheNewSize) {
  g_Window->GetEventHandler()->RemoveHandle(Jx_XString(u"onresize"));
  g_Window->GetEventHandler()->SetHandle(Jx_XString(u"onresize"),
                                         Run("(function(w, width) { place(width - 20); refresh(); })"));
  for (const int sizes : {1, 3}) {
    SCOPED_TRACE(sizes == 1 ? "one size" : "a burst of three");
    const int last = 140 + 30 * sizes;
    for (int i = 1; i <= sizes; ++i) ASSERT_EQ(g_Window->ResizeWindow(140 + 30 * i, 80), 1);
    g_Window->m_RenderedWidths.clear();
    Jx_PreRenderManager::GetManager()->Pump();
    int width = 0;
    EXPECT_EQ(Shown(last - 14, 20, &width), kGreen);
    EXPECT_EQ(width, last);
    // Rendered at the new size only.
    for (int rendered : g_Window->m_RenderedWidths) EXPECT_EQ(rendered, last);
    EXPECT_FALSE(g_Window->m_RenderedWidths.empty());
    Pump();
    ASSERT_EQ(g_Window->ResizeWindow(100, 80), 1);
    Pump();
  }
}

}  // namespace
