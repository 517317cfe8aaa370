// ActiveX hosting on a real display: a windowed control placed in its own
// child window at the wrapper's place and shown there, the keyboard moving
// into it and back to the form, and the mouse capture passing between two
// windowless controls of one form (the form's window holds it once).
#include <gtest/gtest.h>

#include "axtest_registry.h"
#include "common/test_gui_loop.h"
#include "common/test_isolate.h"
#include "plugins/jx_activexcomponent.h"
#include "plugins/jx_activexframe.h"
#include "plugins/jx_activexsite.h"
#include "plugins/jx_pluginhosting.h"
#include "scenegraph/jx_sgwrappernode.h"
#include "window/jx_window.h"

namespace {

class ActiveXGui : public JxTestScriptSuite {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(JxPortWndSetBackend(JX_PORT_WND_GTK));
    RegisterTestComponents();
    Jx_PluginHosting::Install();
    JxTestScriptSuite::SetUpTestSuite();
  }
  void SetUp() override {
    EnterIsolate();
    EnterContext();
    host = new Jx_Window;
    Jx_Object::AddRef(host);
    ASSERT_EQ(host->Create(0, 40, 40, 300, 200, nullptr, 0), 1);
    JxPortShowWindow(host->m_hWnd, JX_SW_SHOW);
  }
  void TearDown() override {
    for (Jx_SGNode* n : nodes) {
      n->OnDestroy(0);
      n->Destroy();
    }
    JxTestRunUntil(host->m_hWnd, [] { return LiveControls() == 0; }, false);  // the closes run there
    host->Destroy();
    Jx_Object::Release(host);
    LeaveScript();
    EXPECT_EQ(LiveControls(), 0);
  }
  Jx_ActiveXComponent* Create(const char16_t* classId, int windowed, const Jx_Rect& place) {
    auto* node = new Jx_SGWrapperNode();
    node->SetWindow(host);
    node->m_WrapperObject.SetHostWnd(host->m_hWnd);
    node->m_WrapperObject.SetClassId(classId);
    node->m_WrapperObject.SetWindowed(windowed);
    node->SetBoundRect(place);
    nodes.push_back(node);
    host->AddWrapperNode(node);
    EXPECT_EQ(node->m_WrapperObject.CreateWrapperComponent(), 0);
    return static_cast<Jx_ActiveXComponent*>(node->m_WrapperObject.GetComponent());
  }
  Jx_Window* host = nullptr;
  std::vector<Jx_SGNode*> nodes;
};

TEST_F(ActiveXGui, WindowedControlInPlaceAndFocus) {
  Jx_ActiveXComponent* c = Create(kWindowed, 1, Jx_Rect{30, 40, 130, 90});
  ASSERT_NE(c->m_hComponentWnd, nullptr);
  EXPECT_EQ(JxPortGetParent(c->m_hComponentWnd), host->m_hWnd);
  // The control was activated in its own window.
  JX_HWND frame = nullptr;
  ASSERT_NE(c->m_pFrame, nullptr);
  EXPECT_EQ(c->m_pFrame->GetWindow(&frame), S_OK);
  EXPECT_EQ(frame, c->m_hComponentWnd);
  EXPECT_EQ(c->m_pSite->m_bInPlaceActive, 1);

  auto placed = [&] {
    Jx_PortWndRect r, h;
    if (!JxPortGetWindowRect(c->m_hComponentWnd, &r) || !JxPortGetWindowRect(host->m_hWnd, &h)) return false;
    return r.left - h.left == 30 && r.top - h.top == 40 && r.right - r.left == 100 && r.bottom - r.top == 50 &&
           JxPortIsWindowVisible(c->m_hComponentWnd);
  };
  c->m_pOwner->UpdatePosition();
  EXPECT_TRUE(JxTestRunUntil(host->m_hWnd, placed, false, true));
  RECT site;
  c->m_pSite->GetRect(&site);
  EXPECT_EQ(site.left, 0);
  EXPECT_EQ(site.right, 100);

  // The keyboard goes into the control's window and back to the form.
  JxPortSetFocus(host->m_hWnd);
  c->SetFocus(1);
  EXPECT_TRUE(JxTestRunUntil(host->m_hWnd, [&] { return JxPortGetFocus() == c->m_hComponentWnd; }, false, true));
  JxPortSetFocus(host->m_hWnd);
  EXPECT_TRUE(JxTestRunUntil(host->m_hWnd, [&] { return JxPortGetFocus() == host->m_hWnd; }, false, true));
}

TEST_F(ActiveXGui, CapturePassesBetweenWindowlessControls) {
  Jx_ActiveXComponent* a = Create(kWindowless, 0, Jx_Rect{10, 10, 60, 40});
  Jx_ActiveXComponent* b = Create(kWindowless, 0, Jx_Rect{80, 10, 130, 40});
  ClearControlLog();
  EXPECT_EQ(a->m_pSite->SetCapture(1), S_OK);
  EXPECT_EQ(JxPortGetCapture(), host->m_hWnd);
  EXPECT_EQ(b->m_pSite->SetCapture(1), S_OK);
  EXPECT_EQ(JxPortGetCapture(), host->m_hWnd);
  EXPECT_EQ(ControlLog(), u"msg533");
  EXPECT_EQ(b->m_pSite->SetCapture(0), S_OK);
  EXPECT_EQ(JxPortGetCapture(), nullptr);
}

}  // namespace
