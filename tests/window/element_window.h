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
    window_ = new PaintedWindow;
    Jx_Object::AddRef(window_);
    ASSERT_EQ(window_->Create(0, left, top, width, height, nullptr, 1), 1);
    window_->SetWindowScriptObject(Run("({name: 'win'})").As<v8::Object>());
    Run("var log = [];");
  }
  // Shows it with the pointer out of the way; input reaches it after its
  // first paint.
  void ShowWindow() {
    window_->ShowWindow(JX_SW_SHOW);
    ASSERT_EQ(std::system("xdotool mousemove 0 0"), 0);
    window_->WaitForFirstPaint();
  }
  void TearDown() override {
    for (uint32_t handle : handles_) Jx_ElementHandleManager::RemoveHandle(handle);
    if (window_) {
      window_->Destroy();
      Jx_Object::Release(window_);
    }
    LeaveScript();
  }

  // A control at `r` (left, top, right, bottom in its parent) whose element
  // is {name, handle}.
  Jx_SGControlNode* AddControl(Jx_SGControlNode* parent, const Jx_Rect& r, const char* name) {
    Jx_AutoLock lock(window_->GetSceneGraph()->GetLock());
    auto* control = new Jx_SGControlNode();
    control->SetWindow(window_);
    control->SetBoundRect(r);
    const uint32_t h = Jx_ElementHandleManager::CreateHandle(control);
    control->SetElementHandle(h);
    handles_.push_back(h);
    control->SetScriptElement(
        isolate_,
        Run(("({name: '" + std::string(name) + "', handle: " + std::to_string(h) + "})").c_str()).As<v8::Object>());
    if (parent)
      parent->AddChildNode(control);
    else
      window_->GetSceneGraph()->GetRootNode()->AddChildNode(control);
    return control;
  }
  void Handle(const char* name, const char* function) {
    window_->GetEventHandler()->SetHandle(Jx_XString::FromUtf8(name), Run(function));
  }
  // The log joined with spaces; emptied.
  std::string Log() { return *v8::String::Utf8Value(isolate_, Run("var s = log.join(' '); log = []; s")); }

  PaintedWindow* window_ = nullptr;
  std::vector<uint32_t> handles_;
};

#endif  // TESTS_WINDOW_ELEMENT_WINDOW_H
