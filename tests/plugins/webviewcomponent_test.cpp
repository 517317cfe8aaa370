// The web-view backend with a control built for the tests: attaching and
// loading, events before and after loading and from another thread, script
// arguments last first, the top object's handle deciding whether Close
// deletes the control, the captured picture standing in for the window,
// and the host messages the control receives.
#include <gtest/gtest.h>
#include <v8.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "basic/jx_buffer.h"
#include "plugin_test_host.h"
#include "plugins/jx_pluginobjecthandlemanager.h"
#include "plugins/jx_webviewcomponent.h"
#include "plugins/jx_wrapperscript.h"
#include "render/jx_rawimage.h"
#include "scenegraph/jx_sgwrappernode.h"

namespace {

std::atomic<int> g_controls{0};

class TestControl final : public Jx_WinRTControl {
 public:
  TestControl(int created, const char16_t* raiseOnCreate) : created(created), raiseOnCreate(raiseOnCreate) {
    ++g_controls;
  }
  ~TestControl() override { --g_controls; }
  int32_t Create(JX_HWND p) override {
    parent = p;
    if (raiseOnCreate) Raise(raiseOnCreate, {}, 0);
    loadedAfterRaise = owner && owner->m_bLoaded;
    return created;
  }
  int32_t Close() override { return 0; }
  void SetOwner(Jx_WebViewComponent* o) override {
    if (o) owner = o;
  }
  Jx_WebViewComponent* GetOwner() override { return owner; }
  void AddRef() override { ++refs; }
  void Release() override {
    if (--refs == 0) delete this;
  }
  void OnWindowMessage(JX_HWND, uint32_t message, uint64_t wParam, int64_t) override {
    log.push_back("message " + std::to_string(message) + " " + std::to_string(wParam));
  }
  void SetBounds(int32_t l, int32_t t, int32_t r, int32_t b) override {
    log.push_back("bounds " + std::to_string(l) + "," + std::to_string(t) + "," + std::to_string(r) + "," +
                  std::to_string(b));
  }
  void Show(int32_t show) override { log.push_back("show " + std::to_string(show)); }
  void SetFocus(int32_t) override {}
  void Enable(int32_t) override {}
  int32_t InvokeByName(const char16_t*, VARIANT* value, VARIANT*) override {
    log.push_back("zoom " + std::to_string(value->vt == VT_R4 ? value->fltVal : -1.0f));
    return 0;
  }
  int32_t CallMethodResolve(const char16_t*, int32_t, VARIANT*, v8::Isolate*, Jx_PromiseResolver*) override {
    return 0;
  }
  // Records the elements as they arrive (element 0 first) and answers 42.
  int32_t CallMethod(const char16_t* name, int32_t count, VARIANT* args, VARIANT* result) override {
    std::string entry = Jx_XString(name).ToUtf8();
    for (int i = 0; i < count; ++i)
      entry += " " + (args[i].vt == VT_I4 || args[i].vt == VT_UI4 ? std::to_string(args[i].lVal) : std::string("?"));
    log.push_back(entry);
    result->vt = VT_I4;
    result->lVal = 42;
    return 0;
  }
  void SetEventCallback(Jx_WinRTEventCallback c) override {
    if (c) events = c;
  }
  Jx_WinRTEventCallback GetEventCallback() override { return events; }
  void SetImageCallback(Jx_WinRTImageCallback c) override {
    if (c) images = c;
  }
  int32_t CaptureImageToStream(IStream*) override { return 0; }
  int32_t CaptureImageAsync() override {
    ++captures;
    return 0;
  }
  const char16_t* GetControlName() override { return u"webview"; }
  const char16_t* GetInstallUrl() override { return nullptr; }
  void SetInstallUrl(const char16_t*) override {}

  // Raises an event whose elements are given as they travel (element 0 =
  // the last argument).
  void Raise(const char16_t* name, std::vector<int> elements, uint8_t delivery) {
    auto* args = elements.empty() ? nullptr : new VARIANT[elements.size()];
    for (size_t i = 0; i < elements.size(); ++i) {
      VariantInit(&args[i]);
      args[i].vt = VT_I4;
      args[i].lVal = elements[i];
    }
    Jx_XString text(name);
    events(this, &text, static_cast<int32_t>(elements.size()), delivery, args);
    if (delivery == 0) delete[] args;
  }

  int created;
  const char16_t* raiseOnCreate;
  JX_HWND parent = nullptr;
  bool loadedAfterRaise = false;
  Jx_WebViewComponent* owner = nullptr;
  Jx_WinRTEventCallback events = nullptr;
  Jx_WinRTImageCallback images = nullptr;
  int captures = 0;
  std::vector<std::string> log;
  int refs = 1;
};

class WebViewComponent : public PluginHostSuite {
 protected:
  void TearDown() override {
    PluginHostSuite::TearDown();
    // Controls the component never deleted are the tests' own.
    for (TestControl* c : kept) delete c;
    EXPECT_EQ(g_controls.load(), 0);
  }
  // A web-view wrapper with a script element whose handler records its
  // arguments.
  Jx_SGWrapperNode* WebNode(int windowed) {
    Jx_SGWrapperNode* node = Wrapper(nullptr, nullptr, windowed);
    node->m_rcBound = {10, 20, 110, 70};
    host->AddWrapperNode(node);
    Run("var seen = [];");
    node->SetScriptElement(m_Isolate, Run("({})").As<v8::Object>());
    Jx_WrapperScript::Of(&node->m_WrapperObject, true)
        ->m_Handler.SetHandle(u"_on_plugin_event",
                              Run("(function () { seen.push(Array.prototype.slice.call(arguments).join()); })"));
    return node;
  }
  Jx_WebViewComponent* Of(Jx_SGWrapperNode* node) {
    return static_cast<Jx_WebViewComponent*>(node->m_WrapperObject.GetComponent());
  }
  std::string Seen() { return *v8::String::Utf8Value(m_Isolate, Run("seen.join('|')")); }
  std::vector<TestControl*> kept;
};

TEST_F(WebViewComponent, LoadingDecidesWhichEventsReachScript) {
  struct Case {
    int created;
    const char16_t* raised;  // during Create
    int result, loaded;
    const char* seen;  // after "Error" (2) and "Other" (elements 2, 1: arguments 1, 2)
  };
  const Case cases[] = {
      {0, nullptr, 0, 1, "Error,2|Other,1,2"},
      {5, u"iNiTiAlIzE", 5, 1, "iNiTiAlIzE|Error,2|Other,1,2"},  // loaded before Create returns
      {-1, nullptr, -1, 0, "Error,2"},                           // not loaded: only "Error"
  };
  for (const Case& c : cases) {
    Jx_SGWrapperNode* node = WebNode(0);
    auto* control = new TestControl(c.created, c.raised);
    EXPECT_EQ(node->m_WrapperObject.CreateWrapperComponent(control), c.result);
    EXPECT_EQ(control->parent, host->m_hWnd);  // windowless: the browser lies in the form
    EXPECT_EQ(control->loadedAfterRaise, c.raised != nullptr);
    EXPECT_EQ(node->m_WrapperObject.IsLoaded(), c.loaded);
    control->Raise(u"Error", {2}, 0);
    control->Raise(u"Other", {2, 1}, 0);
    EXPECT_EQ(Seen(), c.seen);
    // A second control is refused; the first stays.
    auto* second = new TestControl(0, nullptr);
    EXPECT_EQ(node->m_WrapperObject.CreateWrapperComponent(second), -1);
    EXPECT_EQ(Of(node)->GetControl(), control);
    kept.push_back(second);
    kept.push_back(control);  // no top handle: Close keeps it
  }
}

TEST_F(WebViewComponent, EventsFromAnotherThreadArriveInOrder) {
  Jx_SGWrapperNode* node = WebNode(0);
  auto* control = new TestControl(0, nullptr);
  kept.push_back(control);
  ASSERT_EQ(node->m_WrapperObject.CreateWrapperComponent(control), 0);
  std::thread raiser([&] {
    control->Raise(u"first", {1}, 1);
    control->Raise(u"second", {3, 2}, 1);
  });
  raiser.join();
  control->Raise(u"queued", {4}, 1);  // the UI thread's own delivery 1 waits its turn too
  EXPECT_EQ(Seen(), "");
  Pump();
  EXPECT_EQ(Seen(), "first,1|second,2,3|queued,4");
}

TEST_F(WebViewComponent, ScriptArgumentsTravelLastFirst) {
  Jx_SGWrapperNode* node = WebNode(0);
  auto* control = new TestControl(0, nullptr);
  kept.push_back(control);
  ASSERT_EQ(node->m_WrapperObject.CreateWrapperComponent(control), 0);
  Jx_WebViewComponent* web = Of(node);
  auto call = [](const v8::FunctionCallbackInfo<v8::Value>& info) {
    auto* component = static_cast<Jx_WebViewComponent*>(info.Data().As<v8::External>()->Value());
    VARIANT result;
    VariantInit(&result);
    if (component->CallByName(u"Go", info, 1, &result) == 0) info.GetReturnValue().Set(result.lVal);
  };
  v8::Local<v8::Function> f =
      v8::Function::New(m_Context, call, v8::External::New(m_Isolate, web)).ToLocalChecked();
  m_Context->Global()->Set(m_Context, v8::String::NewFromUtf8Literal(m_Isolate, "go"), f).Check();
  EXPECT_EQ(Run("go('handle', 1, 2)")->Int32Value(m_Context).FromJust(), 42);
  VARIANT twoThree[2];
  VariantInit(&twoThree[0]);
  VariantInit(&twoThree[1]);
  twoThree[0].vt = twoThree[1].vt = VT_I4;
  twoThree[0].lVal = 3;
  twoThree[1].lVal = 2;
  EXPECT_EQ(web->CallByNameVariant(u"Again", twoThree, 2), 0);
  EXPECT_EQ(control->log, (std::vector<std::string>{"Go 2 1", "Again 3 2"}));
}

TEST_F(WebViewComponent, CloseDeletesTheControlOnlyBehindATopHandle) {
  // With a reference held elsewhere (an installer thread) the control
  // outlives the component and goes with that reference.
  const std::pair<bool, bool> cases[] = {{false, false}, {true, false}, {true, true}};
  for (auto [handle, held] : cases) {
    Jx_SGWrapperNode* node = WebNode(1);
    auto* control = new TestControl(0, nullptr);
    ASSERT_EQ(node->m_WrapperObject.CreateWrapperComponent(control), 0);
    Jx_WebViewComponent* web = Of(node);
    ASSERT_NE(web->m_hComponentWnd, nullptr);
    EXPECT_EQ(control->parent, web->m_hComponentWnd);  // windowed: inside its own window
    int32_t number = 0;
    if (handle) {
      v8::Local<v8::Value> out;
      web->GetComponentHandle(out);
      ASSERT_TRUE(out->IsNumberObject());
      number = static_cast<int32_t>(static_cast<uint32_t>(out.As<v8::NumberObject>()->ValueOf()));
    }
    const int before = g_controls.load();
    if (held) control->AddRef();
    node->m_WrapperObject.Destroy(0);
    Pump();
    EXPECT_EQ(g_controls.load(), handle && !held ? before - 1 : before);
    if (held) {
      control->Release();
      EXPECT_EQ(g_controls.load(), before - 1);
    }
    if (!handle) kept.push_back(control);
    if (handle) {
      // The record keeps neither the deleted control nor the component.
      PLUGINOBJECT* record = Jx_PluginObjectHandleManager::GetManager()->FromHandle(number);
      ASSERT_NE(record, nullptr);
      EXPECT_EQ(record->m_pObject, nullptr);
      EXPECT_EQ(record->m_pComponent, nullptr);
      Jx_PluginObjectHandleManager::GetManager()->RemoveHandle(number);
    }
  }
}

TEST_F(WebViewComponent, PictureStandsInWhileTheWindowIsCovered) {
  Jx_SGWrapperNode* node = WebNode(1);
  auto* control = new TestControl(0, nullptr);
  kept.push_back(control);
  ASSERT_EQ(node->m_WrapperObject.CreateWrapperComponent(control), 0);
  node->InitImageBuffer();
  Jx_WebViewComponent* web = Of(node);
  JX_HWND window = web->m_hComponentWnd;
  auto placed = [&] {
    Jx_PortWndRect r{};
    JxPortGetWindowRect(window, &r);
    JX_HWND parent = JxPortGetParent(window);
    Jx_PortWndRect p{};
    JxPortGetWindowRect(parent, &p);
    return std::to_string(r.left - p.left) + "," + std::to_string(r.top - p.top) + "," +
           std::to_string(r.right - r.left) + "," + std::to_string(r.bottom - r.top);
  };
  web->UpdatePosition();
  EXPECT_EQ(placed(), "10,20,100,50");
  EXPECT_EQ(control->log.back(), "bounds 0,0,100,50");
  EXPECT_TRUE(JxPortIsWindowVisible(window));

  // Deactivating asks for a picture; the page stays until it arrives.
  node->m_WrapperObject.BeginDeactivate();
  Pump();
  EXPECT_EQ(control->captures, 1);
  EXPECT_TRUE(JxPortIsWindowVisible(window));
  std::vector<uint32_t> pixels(100 * 50, 0xFF336699u);
  Jx_Buffer buffer(pixels.data(), static_cast<int>(pixels.size() * 4));
  control->images(control, &buffer);
  EXPECT_FALSE(JxPortIsWindowVisible(window));
  EXPECT_EQ(web->IsPictureCaptured(), 1);
  const Jx_Rect rect = node->m_rcBound;
  web->UpdateImage(&rect);
  auto* picture = static_cast<Jx_RawImage*>(web->GetImageBuffer());
  ASSERT_NE(picture->GetPixels(), nullptr);
  EXPECT_EQ(picture->GetWidth(), 100);
  EXPECT_EQ(reinterpret_cast<const uint32_t*>(picture->GetPixels())[49 * 100 + 99], 0xFF336699u);

  // A new place is not applied while the picture stands in; the update
  // that clears it leaves the window, the next one moves it. The picture
  // stays until the deactivation ends and the live page is shown again.
  node->m_rcBound = {30, 40, 130, 90};
  web->UpdatePosition();
  EXPECT_EQ(placed(), "10,20,100,50");
  EXPECT_EQ(web->IsPictureCaptured(), 0);
  web->UpdateImage(&rect);
  EXPECT_NE(picture->GetPixels(), nullptr);
  web->EndDeactivate();
  web->UpdatePosition();
  EXPECT_EQ(placed(), "30,40,100,50");
  EXPECT_TRUE(JxPortIsWindowVisible(window));
  web->UpdateImage(&rect);
  EXPECT_EQ(picture->GetPixels(), nullptr);  // the live page again

  // Host messages: Ctrl+wheel puts the form's zoom back, 3347 and the
  // installer's result reach the control.
  control->log.clear();
  Jx_Window::m_bPressedCtrl = 1;
  web->OnMessage(host->m_hWnd, 522, 0, 0);
  Jx_Window::m_bPressedCtrl = 0;
  web->OnMessage(host->m_hWnd, 522, 0, 0);
  web->OnMessage(window, 3347, 9, 0);
  web->OnMessage(window, 3348, 1, 0);
  EXPECT_EQ(control->log, (std::vector<std::string>{"zoom 1.000000", "message 3347 9", "InstallComplate 1"}));
}

}  // namespace
