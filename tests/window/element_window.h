// A framework window on the toolkit with a tree of control elements that
// script sees, for the tests that drive it with real input: the window,
// its elements by rectangle, its handlers as script functions and a script
// log they write to.
#ifndef TESTS_WINDOW_ELEMENT_WINDOW_H
#define TESTS_WINDOW_ELEMENT_WINDOW_H

#include <gtest/gtest.h>
#include <v8.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "common/test_isolate.h"
#include "gui_loop.h"
#include "scenegraph/jx_elementhandlemanager.h"
#include "scenegraph/jx_scenegraph.h"
#include "scenegraph/jx_sgcontrolnode.h"
#include "host/jx_eventhandler.h"
#include "window/jx_window.h"

class ElementWindowTest : public JxTestScriptSuite {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(JxPortWndSetBackend(JX_PORT_WND_GTK));
    JxTestScriptSuite::SetUpTestSuite();
  }
  // A window at (left, top) whose script object is named "win", with an
  // empty `log` in script.
  void OpenWindow(int left, int top, int width, int height) {
    EnterIsolate();
    EnterContext();
    m_Window = new PaintedWindow;
    Jx_Object::AddRef(m_Window);
    ASSERT_EQ(m_Window->Create(0, left, top, width, height, nullptr, 1), 1);
    m_Window->SetWindowScriptObject(Run("({name: 'win'})").As<v8::Object>());
    Run("var log = [];");
  }
  // Shows it with the pointer out of the way; input reaches it after its
  // first paint.
  void ShowWindow() {
    m_Window->ShowWindow(JX_SW_SHOW);
    ASSERT_EQ(std::system("xdotool mousemove 0 0"), 0);
    m_Window->WaitForFirstPaint();
  }
  void TearDown() override {
    for (uint32_t handle : m_Handles) Jx_ElementHandleManager::RemoveHandle(handle);
    if (m_Window) {
      m_Window->Destroy();
      Jx_Object::Release(m_Window);
    }
    LeaveScript();
  }

  // A control at `r` (left, top, right, bottom in its parent) whose element
  // is {name, handle}.
  Jx_SGControlNode* AddControl(Jx_SGControlNode* parent, const Jx_Rect& r, const char* name) {
    Jx_AutoLock lock(m_Window->GetSceneGraph()->GetLock());
    auto* control = new Jx_SGControlNode();
    control->SetWindow(m_Window);
    control->SetBoundRect(r);
    const uint32_t h = Jx_ElementHandleManager::CreateHandle(control);
    control->SetElementHandle(h);
    m_Handles.push_back(h);
    control->SetScriptElement(
        m_Isolate,
        Run(("({name: '" + std::string(name) + "', handle: " + std::to_string(h) + "})").c_str()).As<v8::Object>());
    if (parent)
      parent->AddChildNode(control);
    else
      m_Window->GetSceneGraph()->GetRootNode()->AddChildNode(control);
    return control;
  }
  void Handle(const char* name, const char* function) {
    m_Window->GetEventHandler()->SetHandle(Jx_XString::FromUtf8(name), Run(function));
  }
  // The log joined with spaces; emptied.
  std::string Log() { return *v8::String::Utf8Value(m_Isolate, Run("var s = log.join(' '); log = []; s")); }

  PaintedWindow* m_Window = nullptr;
  std::vector<uint32_t> m_Handles;
};

#endif  // TESTS_WINDOW_ELEMENT_WINDOW_H
