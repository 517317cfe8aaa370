// The component base on a headless host window: the choice of backend
// through the factories, the host window's plug-in messages (also for a
// component that went meanwhile), the placement through zoom and
// scrolling, events raised on the UI thread and from a thread of their
// own, and a wrapper destroyed while its component fires an event.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/test_isolate.h"
#include "plugins/jx_pluginhosting.h"
#include "plugins/jx_pluginmessages.h"
#include "plugins/jx_pluginobjecthandlemanager.h"
#include "plugins/jx_wrapperscript.h"
#include "scenegraph/jx_elementhandlemanager.h"
#include "scenegraph/jx_plugincomponent.h"
#include "scenegraph/jx_sgcontainernode.h"
#include "scenegraph/jx_sgwrappernode.h"
#include "plugin_test_host.h"
#include "test_com_objects.h"
#include "window/jx_window.h"
#include "window/jx_wndmsgrecord.h"

namespace {

std::atomic<int> g_components{0};
// The thread that deleted the last test component.
std::thread::id g_componentGoneOn;

// A backend built for the tests: it records what the host asks of it.
class TestComponent : public Jx_PluginComponent {
 public:
  explicit TestComponent(int kind) : kind(kind) { ++g_components; }
  ~TestComponent() override {
    --g_components;
    g_componentGoneOn = std::this_thread::get_id();
  }
  void Close(int keepWindow) override { closes.push_back(keepWindow); }
  void Enable(int enable) override { enables.push_back(enable); }
  void Show(int show) override { shows.push_back(show); }
  void UpdatePosition() override {
    Jx_Rect r;
    CalcComponentRect(&r, 0);
    placed.push_back(r);
  }
  int IsInstalled() override { return 10 + kind; }
  int kind;
  std::vector<int> closes, enables, shows;
  std::vector<Jx_Rect> placed;
};

class TestFactory final : public Jx_PluginComponentFactory {
 public:
  explicit TestFactory(int kind) : kind(kind) {}
  Jx_PluginComponent* NewComponent(Jx_WrapperObject*) override { return new TestComponent(kind); }
  int StartComponent(Jx_PluginComponent* c) override {
    ++starts;
    Jx_WrapperObject* owner = c->m_pOwner;
    if (owner->IsWindowed() && !c->m_pComponentWnd)
      c->CreateComponentWindow(JX_WS_CHILD, 0, 0, 10, 10, owner->GetHostWnd());
    c->m_bLoaded = 1;
    return kind == JX_PLUGIN_ACTIVEX ? 0 : 7;
  }
  int kind;
  int starts = 0;
};

TestFactory g_activex(JX_PLUGIN_ACTIVEX), g_npapi(JX_PLUGIN_NPAPI);

class PluginComponent : public PluginHostSuite {
 protected:
  static void SetUpTestSuite() {
    JxSetPluginComponentFactory(JX_PLUGIN_ACTIVEX, &g_activex);
    JxSetPluginComponentFactory(JX_PLUGIN_NPAPI, &g_npapi);
    PluginHostSuite::SetUpTestSuite();
  }
  void TearDown() override {
    PluginHostSuite::TearDown();
    EXPECT_EQ(g_components.load(), 0);
    EXPECT_EQ(test_com::g_live.load(), 0);
  }
  TestComponent* Made(Jx_SGWrapperNode* node) {
    return static_cast<TestComponent*>(node->m_WrapperObject.GetComponent());
  }
  // A wrapper with a component, a script element and a handler that
  // records the types of its arguments (and calls onEvent when defined).
  Jx_SGWrapperNode* EventNode() {
    Jx_SGWrapperNode* node = Wrapper(nullptr, u"x/y", 0);
    EXPECT_EQ(node->m_WrapperObject.CreateWrapperComponent(), 7);
    host->AddWrapperNode(node);
    Run("var seen = [], handles = [], onEvent = null;");
    node->SetScriptElement(m_Isolate, Run("({})").As<v8::Object>());
    Jx_WrapperScript::Of(&node->m_WrapperObject, true)
        ->m_Handler.SetHandle(u"_on_plugin_event", Run("(function () {"
                                                       "  var a = Array.prototype.slice.call(arguments);"
                                                       "  seen.push(a.map(function (v) { return typeof v; }).join());"
                                                       "  a.forEach(function (v) { if (v instanceof Number) handles.push(+v); });"
                                                       "  if (typeof onEvent === 'function') onEvent();"
                                                       "  return a.length; })"));
    return node;
  }
  // A windowed wrapper with its component in a window of its own, which it
  // holds and creates.
  Jx_SGWrapperNode* WrapperIn(Jx_Window* window) {
    Jx_Object::AddRef(window);
    EXPECT_EQ(window->Create(0, 0, 0, 100, 100, nullptr, 0), 1);
    Jx_SGWrapperNode* node = Wrapper(nullptr, u"x/y", 1);
    node->SetWindow(window);
    node->m_WrapperObject.SetHostWnd(window->m_hWnd);
    EXPECT_EQ(node->m_WrapperObject.CreateWrapperComponent(), 7);
    window->AddWrapperNode(node);
    return node;
  }
  // Ends the last WrapperIn once its window was destroyed: no record left.
  void DropWrapperIn(Jx_Window* window, Jx_SGWrapperNode* node) {
    nodes.pop_back();
    node->OnDestroy(0);
    node->Destroy();
    Jx_Object::Release(window);
    Pump();
    EXPECT_EQ(Jx_WndMsgRecordTable::GetCount(), 0);
  }
  std::string Seen() { return *v8::String::Utf8Value(m_Isolate, Run("seen.join('|')")); }
};

TEST_F(PluginComponent, BackendChoice) {
  struct Case {
    const char16_t* classId;
    const char16_t* classId64;
    const char16_t* mime;
    int result, kind, installed;
  };
  const Case cases[] = {
      {u"{1}", nullptr, u"x/y", 0, JX_PLUGIN_ACTIVEX, 10},
      {nullptr, u"{1}", u"x/y", 0, JX_PLUGIN_ACTIVEX, 10},  // the MIME type decides what is installed...
      {nullptr, u"{1}", nullptr, 0, JX_PLUGIN_ACTIVEX, 0},  // ...and without one nothing is
      {nullptr, nullptr, u"x/y", 7, JX_PLUGIN_NPAPI, 11},
      {nullptr, nullptr, nullptr, -1, -1, 0},
      {u"", nullptr, u"", -1, -1, 0},
  };
  for (const Case& c : cases) {
    Jx_SGWrapperNode* node = Wrapper(c.classId, c.mime, 0);
    node->m_WrapperObject.SetClassId64(c.classId64);
    EXPECT_EQ(node->m_WrapperObject.CreateWrapperComponent(), c.result);
    TestComponent* made = Made(node);
    EXPECT_EQ(made ? made->kind : -1, c.kind);
    EXPECT_EQ(node->m_WrapperObject.IsInstalled(), c.installed);
    EXPECT_EQ(node->m_WrapperObject.IsLoaded(), made ? 1 : 0);
  }
  // A second creation starts the same component again.
  Jx_SGWrapperNode* node = Wrapper(u"{1}", nullptr, 0);
  const int starts = g_activex.starts;
  node->m_WrapperObject.CreateWrapperComponent();
  TestComponent* first = Made(node);
  node->m_WrapperObject.SetPluginMIMEType(u"x/y");
  EXPECT_EQ(node->m_WrapperObject.CreateWrapperComponent(), 0);
  EXPECT_EQ(Made(node), first);
  EXPECT_EQ(g_activex.starts, starts + 2);
}

TEST_F(PluginComponent, MessagesReachOnlyLiveComponents) {
  Jx_SGWrapperNode* node = Wrapper(nullptr, u"x/y", 1);
  ASSERT_EQ(node->m_WrapperObject.CreateWrapperComponent(), 7);
  host->AddWrapperNode(node);
  TestComponent* c = Made(node);
  ASSERT_NE(c->m_hComponentWnd, nullptr);
  node->m_WrapperObject.SetEnable(0);
  node->m_WrapperObject.SetEnable(0);  // unchanged: nothing posted
  node->m_WrapperObject.SetVisible(0);
  Pump();
  EXPECT_EQ(c->enables, std::vector<int>{0});
  EXPECT_EQ(c->shows, std::vector<int>{0});
  // Destroy posts the close; messages naming the component that arrive
  // after it do nothing.
  node->m_WrapperObject.Destroy(1);
  EXPECT_EQ(c->closes, std::vector<int>{1});  // the plug-in goes at once, the window stays
  auto post = [&](uint32_t id, int64_t a, int64_t b) {
    Jx_WndMsgParam p1, p2;
    p1.SetValue(a);
    p2.SetValue(b);
    host->PostWindowMessage(id, p1, p2, nullptr);
  };
  const auto raw = reinterpret_cast<intptr_t>(c);
  EXPECT_EQ(g_components.load(), 1);
  Pump();
  EXPECT_EQ(g_components.load(), 0);  // closed with its window and deleted
  for (uint32_t id : {3334u, 3336u, 3337u, 3338u}) post(id, raw, 1);
  post(3347, 5, raw);
  post(3333, reinterpret_cast<intptr_t>(node), 0);
  post(3343, 0, reinterpret_cast<intptr_t>(node));
  Pump();  // nothing runs on freed memory (the sanitizer build watches)
  EXPECT_EQ(g_components.load(), 0);
}

// The wrapper lets go on the UI thread, or off it (the render thread
// deleting its node: the component and the script handlers go to the host
// window by message); the host window destroyed before that close message
// ran closes and deletes the component all the same.
TEST_F(PluginComponent, ACloseOutlivesItsHostWindow) {
  struct Case {
    bool offThread, windowFirst;
  };
  for (const Case& k : {Case{false, true}, Case{true, false}, Case{true, true}}) {
    SCOPED_TRACE(std::string(k.offThread ? "off thread" : "UI thread") + (k.windowFirst ? ", window first" : ""));
    auto* other = new Jx_Window;
    Jx_SGWrapperNode* node = WrapperIn(other);
    ASSERT_NE(Jx_WrapperScript::Of(&node->m_WrapperObject, true), nullptr);
    TestComponent* c = Made(node);
    ASSERT_NE(c->m_hComponentWnd, nullptr);
    if (k.offThread)
      std::thread([&] { node->m_WrapperObject.Destroy(1); }).join();
    else
      node->m_WrapperObject.Destroy(1);
    // On the UI thread the plug-in goes at once; off it nothing is touched.
    EXPECT_EQ(c->closes, k.offThread ? std::vector<int>{} : std::vector<int>{1});
    EXPECT_EQ(node->m_WrapperObject.GetScriptSide(), nullptr);
    EXPECT_EQ(g_components.load(), 1);
    if (!k.windowFirst) Pump();
    other->Destroy();  // with the close message still queued, when first
    EXPECT_EQ(g_components.load(), 0);
    DropWrapperIn(other, node);
  }
}

// A script side that notes the thread letting go of it last.
class ThreadProbe : public Jx_Object {
 public:
  explicit ThreadProbe(std::thread::id* goneOn) : m_pGoneOn(goneOn) {}
  ~ThreadProbe() override { *m_pGoneOn = std::this_thread::get_id(); }
  std::thread::id* m_pGoneOn;
};

// A host window whose posts from other threads return to the poster only
// when the test lets them: after the window's thread ran the message, or
// after the window was destroyed with the message queued.
class HeldPostsWindow : public Jx_Window {
 public:
  int HandOverWindowMessage(unsigned id, Jx_WndMsgParam&& p1, Jx_WndMsgParam&& p2) override {
    const int posted = Jx_Window::HandOverWindowMessage(id, std::move(p1), std::move(p2));
    if (std::this_thread::get_id() != m_UIThread) {
      m_bQueued = true;
      while (!m_bReturn) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return posted;
  }
  const std::thread::id m_UIThread = std::this_thread::get_id();
  std::atomic<bool> m_bQueued{false}, m_bReturn{false};
};

// A close posted from another thread (the render thread deleting the node)
// is ended on the window's thread also when that thread is done with the
// message before the poster returns: the component and the script handlers
// go there, never on the poster's thread.
TEST_F(PluginComponent, AClosePostedFromAnotherThreadEndsOnTheWindowsThread) {
  for (bool windowFirst : {false, true}) {
    SCOPED_TRACE(windowFirst ? "window destroyed first" : "message ran first");
    auto* other = new HeldPostsWindow;
    Jx_SGWrapperNode* node = WrapperIn(other);
    std::thread::id sideGoneOn;
    node->m_WrapperObject.SetScriptSide(new ThreadProbe(&sideGoneOn));
    std::thread poster([&] { node->m_WrapperObject.Destroy(1); });
    while (!other->m_bQueued) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (windowFirst) {
      other->Destroy();
    } else {
      while (g_components.load() != 0) Pump();
    }
    other->m_bReturn = true;
    poster.join();
    EXPECT_EQ(g_components.load(), 0);
    EXPECT_EQ(g_componentGoneOn, std::this_thread::get_id());
    EXPECT_EQ(sideGoneOn, std::this_thread::get_id());
    if (!windowFirst) other->Destroy();
    DropWrapperIn(other, node);
  }
  // Refused (the window went), the close leaves the script side held
  // rather than let go of it on the poster's thread.
  auto* gone = new Jx_Window;
  Jx_Object::AddRef(gone);
  ASSERT_EQ(gone->Create(0, 0, 0, 10, 10, nullptr, 0), 1);
  gone->Destroy();
  std::thread::id sideGoneOn;
  auto* side = new ThreadProbe(&sideGoneOn);
  Jx_Object::AddRef(side);  // the test's own
  Jx_Object::AddRef(side);  // the one handed over
  int posted = 0;
  std::thread([&] { posted = JxPostPluginClose(gone, nullptr, side); }).join();
  EXPECT_EQ(posted, -1);
  EXPECT_EQ(Jx_Object::GetRefCount(side), 2);
  Jx_Object::Release(side);
  Jx_Object::Release(side);
  EXPECT_EQ(sideGoneOn, std::this_thread::get_id());
  Jx_Object::Release(gone);
}

// A windowless plug-in asked to give the focus back: focus leaving for a
// foreign window returns to the form once, while a form element was
// focused last; a plug-in element focused last keeps the focus away.
TEST_F(PluginComponent, FocusTakenBackOnceFromForeignWindows) {
  Jx_PortWndClass cls;
  cls.name = u"PluginFocusForeign";
  cls.proc = JxPortDefWindowProc;
  JxPortRegisterClass(cls);
  Jx_SGWrapperNode* plugin = Wrapper(nullptr, u"x/y", 0);
  host->AddWrapperNode(plugin);
  auto* element = new Jx_SGContainerNode();
  nodes.push_back(element);
  const uint32_t elementHandle = Jx_ElementHandleManager::CreateHandle(element);
  const uint32_t pluginHandle = Jx_ElementHandleManager::CreateHandle(plugin);
  JX_HWND foreign = JxPortCreateWindow(0, u"PluginFocusForeign", u"", 0, 0, 0, 10, 10, nullptr);
  ASSERT_NE(foreign, nullptr);
  struct Case {
    uint32_t lastFocused;
    int restore;
    bool takenBack;
  };
  const Case cases[] = {{elementHandle, 1, true}, {elementHandle, 0, false}, {pluginHandle, 1, false}};
  for (const Case& c : cases) {
    host->SetLastFocusedElement(static_cast<int32_t>(c.lastFocused));
    plugin->SetRestoreWindowFocus(c.restore);
    JxPortSetFocus(host->m_hWnd);
    JxPortSetFocus(foreign);
    EXPECT_EQ(JxPortGetFocus(), c.takenBack ? host->m_hWnd : foreign);
    EXPECT_EQ(plugin->m_bRestoreWindowFocus, c.takenBack ? 0 : c.restore);
  }
  JxPortSetFocus(nullptr);
  JxPortDestroyWindow(foreign);
  Jx_ElementHandleManager::RemoveHandle(elementHandle);
  Jx_ElementHandleManager::RemoveHandle(pluginHandle);
}

TEST_F(PluginComponent, PlacementThroughZoomAndScrolling) {
  struct Case {
    int outerScale, innerScale;
    Jx_Point scroll;
    Jx_Rect want;
  };
  // The wrapper (10, 20, 110, 70) sits in `inner` at (5, 5), which sits in
  // the scrollable `outer` at (100, 50).
  const Case cases[] = {
      {100, 100, {0, 0}, {115, 75, 215, 125}},
      {100, 100, {30, 40}, {85, 35, 185, 85}},
      {50, 200, {0, 0}, {113, 73, 213, 123}},   // 200 inside 50: the size comes back to 100 %
      {100, 200, {0, 0}, {125, 95, 325, 195}},
      {0, 100, {0, 0}, {100, 50, 100, 50}},     // a scale of 0 shrinks it to nothing
      {-50, 100, {0, 0}, {100, 50, 100, 50}},
  };
  for (const Case& c : cases) {
    auto* outer = new Jx_SGScrollableContainerNode();
    auto* inner = new Jx_SGContainerNode();
    Jx_SGWrapperNode* node = Wrapper(nullptr, u"x/y", 0);
    nodes.back() = outer;  // the tree goes with its root
    outer->SetWindow(host);
    inner->SetWindow(host);
    outer->AddChildNode(inner);
    inner->AddChildNode(node);
    outer->m_rcBound = {100, 50, 500, 450};
    inner->m_rcBound = {5, 5, 300, 300};
    node->m_rcBound = {10, 20, 110, 70};
    outer->m_nScale = c.outerScale;
    inner->m_nScale = c.innerScale;
    outer->SetScrollOffset(c.scroll);
    ASSERT_EQ(node->m_WrapperObject.CreateWrapperComponent(), 7);
    Jx_Rect r;
    Made(node)->CalcComponentRect(&r, 0);
    EXPECT_EQ(r.left, c.want.left) << c.outerScale << "/" << c.innerScale;
    EXPECT_EQ(r.top, c.want.top);
    EXPECT_EQ(r.right, c.want.right);
    EXPECT_EQ(r.bottom, c.want.bottom);
  }
  // Without an owner the rectangle is empty.
  Jx_PluginComponent lone;
  Jx_Rect r{1, 2, 3, 4};
  lone.CalcComponentRect(&r, 0);
  EXPECT_TRUE(r.left == 0 && r.top == 0 && r.right == 0 && r.bottom == 0);
}

TEST_F(PluginComponent, EventArgumentsInNaturalOrderAndHandlesLiveForTheCall) {
  Jx_SGWrapperNode* node = EventNode();
  TestComponent* c = Made(node);
  VARIANT args[3];
  for (VARIANT& v : args) VariantInit(&v);
  args[2].vt = VT_I4;  // the first argument comes last
  args[2].lVal = 1;
  args[1].vt = VT_BSTR;
  args[1].bstrVal = SysAllocString(u"two");
  args[0].vt = VT_DISPATCH;
  args[0].pdispVal = new test_com::Calc();
  EXPECT_EQ(c->FirePluginEvent(u"changed", 3, args), 4);
  EXPECT_EQ(Seen(), "string,number,string,object");
  const auto handle = static_cast<int32_t>(Run("handles[0]")->Uint32Value(m_Context).FromJust());
  EXPECT_EQ(Jx_PluginObjectHandleManager::GetManager()->FromHandle(handle), nullptr);
  EXPECT_EQ(c->m_HandleList.GetSize(), 0);
  // From other threads: posted with copies, or sent and waited for.
  std::thread poster([&] { c->FirePluginEventFromThread(u"posted", 3, args, 1); });
  poster.join();
  for (VARIANT& v : args) VariantClear(&v);  // the post owns its copies
  Pump();
  std::atomic<bool> done{false};
  VARIANT one;
  VariantInit(&one);
  one.vt = VT_R8;
  one.dblVal = 0.5;
  const uint64_t ui = JxPortGetCurrentThreadId();
  std::thread sender([&] {
    c->FirePluginEventFromThread(u"sent", 1, &one, 0);
    done = true;
    JxPortPostThreadMessage(ui, JX_WM_NULL, 0, 0);  // wakes the loop below
  });
  Jx_PortMsg m;
  while (!done.load() && JxPortGetMessage(&m, nullptr, 0, 0) > 0) JxPortDispatchMessage(&m);
  sender.join();
  EXPECT_EQ(Seen(), "string,number,string,object|string,number,string,object|string,number");
  EXPECT_EQ(test_com::g_live.load(), 0);
}

TEST_F(PluginComponent, EventsForADeletedComponentDoNothing) {
  Jx_SGWrapperNode* node = EventNode();
  TestComponent* c = Made(node);
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_I4;
  std::thread poster([&] { c->FirePluginEventFromThread(u"late", 1, &v, 1); });
  poster.join();
  // The component goes before the queued event runs.
  node->m_WrapperObject.Destroy(0);
  Pump();
  EXPECT_EQ(g_components.load(), 0);
  EXPECT_EQ(Seen(), "");
}

void DestroyWrapper(const v8::FunctionCallbackInfo<v8::Value>& info) {
  auto* node = static_cast<Jx_SGWrapperNode*>(info.Data().As<v8::External>()->Value());
  node->m_WrapperObject.Destroy(1);
}

TEST_F(PluginComponent, DestroyDuringAnEventKeepsThePluginOpenUntilTheCloseMessage) {
  Jx_SGWrapperNode* node = EventNode();
  TestComponent* c = Made(node);
  v8::Local<v8::Function> destroy =
      v8::Function::New(m_Context, DestroyWrapper, v8::External::New(m_Isolate, node)).ToLocalChecked();
  m_Context->Global()->Set(m_Context, v8::String::NewFromUtf8Literal(m_Isolate, "onEvent"), destroy).Check();

  c->FirePluginEvent(u"bye", 0, nullptr);
  EXPECT_TRUE(c->closes.empty());  // not closed while its handler ran
  EXPECT_EQ(node->m_WrapperObject.GetComponent(), nullptr);
  EXPECT_EQ(c->FirePluginEvent(u"again", 0, nullptr), 0);  // no owner any more
  Pump();
  EXPECT_EQ(g_components.load(), 0);
  EXPECT_EQ(Seen(), "string");
}

// The handler lets go of the wrapper and closes the form's window: the
// close cannot wait for the window, and must not run under the handler.
TEST_F(PluginComponent, HandlerClosingTheWindowClosesThePluginAfterTheEvent) {
  auto* other = new Jx_Window;
  Jx_Object::AddRef(other);
  ASSERT_EQ(other->Create(0, 0, 0, 100, 100, nullptr, 0), 1);
  Jx_SGWrapperNode* node = EventNode();
  host->RemoveWrapperNode(node);
  node->SetWindow(other);
  node->m_WrapperObject.SetHostWnd(other->m_hWnd);
  other->AddWrapperNode(node);
  TestComponent* c = Made(node);
  static Jx_Window* s_window;
  s_window = other;
  v8::Local<v8::Function> destroy =
      v8::Function::New(m_Context, [](const v8::FunctionCallbackInfo<v8::Value>& info) {
        DestroyWrapper(info);
        s_window->Destroy();
        EXPECT_EQ(g_components.load(), 1);  // not under its handler
      }, v8::External::New(m_Isolate, node)).ToLocalChecked();
  m_Context->Global()->Set(m_Context, v8::String::NewFromUtf8Literal(m_Isolate, "onEvent"), destroy).Check();
  EXPECT_EQ(c->FirePluginEvent(u"bye", 0, nullptr), 1);
  EXPECT_EQ(g_components.load(), 0);
  nodes.erase(std::find(nodes.begin(), nodes.end(), node));
  node->OnDestroy(0);
  node->Destroy();
  Jx_Object::Release(other);
}

TEST(PluginHandles, RegisterRemoveAndCloseClearRecords) {
  Jx_PluginObjectHandleManager* m = Jx_PluginObjectHandleManager::GetManager();
  const int before = m->GetCount();
  auto* first = new PLUGINOBJECT{nullptr, nullptr, JX_PLUGINOBJ_NPAPI, nullptr};
  auto* second = new PLUGINOBJECT{nullptr, nullptr, JX_PLUGINOBJ_NPAPI, nullptr};
  const int32_t h = m->CreateHandleValue(first);
  ASSERT_TRUE(m->SetHandle(h, first));
  EXPECT_FALSE(m->SetHandle(h, second));  // the first record stays
  EXPECT_EQ(m->FromHandle(h), first);
  delete second;
  EXPECT_FALSE(m->SetHandle(0, first));
  m->RemoveHandle(h);
  m->RemoveHandle(h);
  EXPECT_EQ(m->FromHandle(h), nullptr);
  // Many handles grow and shrink the table; all unique.
  std::vector<int32_t> hs;
  for (int i = 0; i < 200; ++i) hs.push_back(m->Register(nullptr, nullptr, JX_PLUGINOBJ_NPAPI));
  std::vector<int32_t> sorted = hs;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(std::unique(sorted.begin(), sorted.end()), sorted.end());
  EXPECT_GE(m->GetBucketCount(), 200);
  for (int32_t x : hs) m->RemoveHandle(x);
  EXPECT_EQ(m->GetCount(), before);
  EXPECT_LE(m->GetBucketCount(), 4 * before + 5);
}

}  // namespace
