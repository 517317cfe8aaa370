// What the plug-in hosting tests share: a headless host window with plug-in
// hosting installed, wrapper nodes made in it, and the loop that runs its
// queued messages.
#ifndef TESTS_PLUGINS_PLUGIN_TEST_HOST_H
#define TESTS_PLUGINS_PLUGIN_TEST_HOST_H

#include <gtest/gtest.h>

#include <vector>

#include "common/test_isolate.h"
#include "plugins/jx_pluginhosting.h"
#include "scenegraph/jx_sgwrappernode.h"
#include "window/jx_window.h"
#include "window/jx_wndmsgrecord.h"

inline void Pump() {
  Jx_PortMsg m;
  while (JxPortPeekMessage(&m, nullptr, 0, 0, JX_PM_REMOVE)) JxPortDispatchMessage(&m);
}

class PluginHostSuite : public JxTestScriptSuite {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(JxPortWndSetBackend(JX_PORT_WND_HEADLESS) || JxPortWndGetBackend() == JX_PORT_WND_HEADLESS);
    Jx_PluginHosting::Install();
    JxTestScriptSuite::SetUpTestSuite();
  }
  void SetUp() override {
    EnterIsolate();
    EnterContext();
    host = new Jx_Window;
    Jx_Object::AddRef(host);
    ASSERT_EQ(host->Create(0, 0, 0, 400, 300, nullptr, 0), 1);
  }
  void TearDown() override {
    for (Jx_SGNode* n : nodes) {
      n->OnDestroy(0);
      n->Destroy();
    }
    Pump();
    host->Destroy();
    Jx_Object::Release(host);
    Pump();
    LeaveScript();
    EXPECT_EQ(Jx_WndMsgRecordTable::GetCount(), 0);
  }
  // A wrapper node in the host window with the given settings.
  Jx_SGWrapperNode* Wrapper(const char16_t* classId, const char16_t* mime, int windowed) {
    auto* node = new Jx_SGWrapperNode();
    node->SetWindow(host);
    node->m_WrapperObject.SetHostWnd(host->m_hWnd);
    node->m_WrapperObject.SetClassId(classId);
    node->m_WrapperObject.SetPluginMIMEType(mime);
    node->m_WrapperObject.SetWindowed(windowed);
    nodes.push_back(node);
    return node;
  }
  Jx_Window* host = nullptr;
  std::vector<Jx_SGNode*> nodes;
};

#endif  // TESTS_PLUGINS_PLUGIN_TEST_HOST_H
