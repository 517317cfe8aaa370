// Plug-in elements and plug-in objects through the script object, with a
// backend built for the tests behind the factory and a dispatch object
// with a type description as the component's top object: settings and
// attributes before and after completion, calls with typed, optional and
// by-reference arguments, property reads and writes, promises, handles of
// gone objects, and the local-file navigation guard.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bindings/elements/jx_pluginelement.h"
#include "framework_fixture.h"
#include "host/jx_platformglobal.h"
#include "linked_window.h"
#include "plugins/jx_pluginhosting.h"
#include "plugins/jx_pluginmessages.h"
#include "plugins/jx_pluginobjecthandlemanager.h"
#include "plugins/jx_wrapperscript.h"
#include "plugins/test_com_objects.h"
#include "scenegraph/jx_elementhandlemanager.h"
#include "scenegraph/jx_plugincomponent.h"
#include "scenegraph/jx_sgwrappernode.h"

namespace {

using framework_fixture::Script;

// The component: its top object is a calculator, registered on first ask.
class CalcComponent : public Jx_PluginComponent {
 public:
  // The calculator is registered on the first call only, and zero in m_nTop means "not yet". Later
  // calls wrap the same number again, so script sees one handle value however often it asks.
  // ToObject turns the integer into a Number object rather than a plain number, which the
  // instanceof check below relies on.
  void GetComponentHandle(v8::Local<v8::Value>& out) override {
    v8::Isolate* isolate = v8::Isolate::GetCurrent();
    if (!m_nTop) m_nTop = Jx_PluginObjectHandleManager::GetManager()->Register(
                     new test_com::Calc(), this, JX_PLUGINOBJ_COM | JX_PLUGINOBJ_TOP);
    out = v8::Integer::NewFromUnsigned(isolate, static_cast<uint32_t>(m_nTop))
              ->ToObject(isolate->GetCurrentContext())
              .ToLocalChecked();
  }
  // Keeps only the name and drops the value. Tests use the list to see which attributes reached
  // the component directly.
  void SetAttribute(const Jx_XString& name, v8::Local<v8::Value>) override { attributes.push_back(name); }
  // Releasing by component takes the top object and the child objects together, so script handles
  // kept after the close no longer resolve.
  void Close(int) override { Jx_PluginObjectHandleManager::GetManager()->ReleaseComponentHandles(this); }
  int32_t m_nTop = 0;
  std::vector<Jx_XString> attributes;
};

class CalcFactory final : public Jx_PluginComponentFactory {
 public:
  // Every component made here is a CalcComponent, which is what allows the tests to downcast what
  // GetComponent returns.
  Jx_PluginComponent* NewComponent(Jx_WrapperObject*) override { return new CalcComponent(); }
  // Starting finishes at once: the loaded flag is set before returning, so a test can ask for the
  // loaded state in the same script that completes the element.
  int StartComponent(Jx_PluginComponent* c) override {
    c->m_bLoaded = 1;
    return 0;
  }
} g_factory;

// Each test starts with a fresh plug-in element p and a text element t in window 83. The text
// element is there to show that plug-in calls on another kind of element do nothing. Script
// variables are globals that later Script calls see again, so steps within a test build on each
// other.
class PluginElement : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    linked_window::SetUp(83);
    Jx_PluginHosting::Install();
    // The factory is registered as a raw pointer. g_factory has static storage, so it outlives the
    // suite, and the teardown unregisters it before the window goes.
    JxSetPluginComponentFactory(JX_PLUGIN_ACTIVEX, &g_factory);
  }
  static void TearDownTestSuite() {
    JxSetPluginComponentFactory(JX_PLUGIN_ACTIVEX, nullptr);
    linked_window::TearDown(83);
  }
  void SetUp() override {
    Script(
        u"var d = drovana;"
        u"var p = d.__createPluginElementHandle({}, 83, 0, 0, 100, 50, '', '', 0, false);"
        u"var t = d.__createTextElementHandle({}, 83, 0, 0, 100, 50, '', '', 0, false);"
        u"d.__appendElementHandle(0, p); d.__appendElementHandle(0, t);");
  }
  void TearDown() override {
    // Both p and t must still name elements here. A test that destroys p itself has to assign a
    // new element to it first.
    Script(u"d.__destroyElementHandle(0, p); d.__destroyElementHandle(0, t);");
    // The pump runs before the close messages are drained, so that closes posted while the
    // destroyed elements are processed are already in the list.
    JxTestPumpPreRender();
    RunClosePosts();
  }
  // The recording window keeps what a framework window's thread would run:
  // the components' close messages run here.
  static void RunClosePosts() {
    // The messages are copied under the lock and run after it is released. A handler that posted
    // to the same window would otherwise lock a non-recursive mutex twice on one thread.
    std::vector<std::pair<int64_t, int64_t>> closes;
    {
      std::lock_guard<std::mutex> lock(linked_window::g_link->m_Mutex);
      for (const auto& m : linked_window::g_link->m_Posted)
        if (m.id == 3334) closes.push_back({m.p1, m.p2});
      // Clears the whole list, including messages with other ids, so nothing posted earlier is
      // seen by a later drain.
      linked_window::g_link->m_Posted.clear();
    }
    for (const auto& c : closes) JxPluginMessage(nullptr, 3334, c.first, c.second);
  }
  Jx_SGWrapperNode* Node() {
    // Script returns the value as text, so p must hold a number: stoul throws on a text such as
    // "undefined".
    const auto h = static_cast<uint32_t>(std::stoul(Script(u"p")));
    Jx_SGNode* n = Jx_ElementHandleManager::FromHandle(h);
    // The node type is checked before the downcast. A stale handle or a text element gives null
    // instead of a wrongly typed pointer.
    return n && n->GetNodeType() == JX_NODETYPE_WRAPPER ? static_cast<Jx_SGWrapperNode*>(n) : nullptr;
  }
};

TEST_F(PluginElement, SettingsAttributesAndCompletion) {
  ASSERT_NE(Node(), nullptr);
  struct Case {
    const char16_t* script;
    const char* want;
  };
  // The rows run in order on the same elements. The last one leaves p with its settings, two
  // pending attributes and a class id, which the checks after the loop read.
  const Case before[] = {
      {u"d.__setPluginElementHandleClassId(t, '{1}'); d.__createdPluginElementHandle(t)", "undefined"},
      {u"d.__getPluginElementHandleIsInstalled(t)", "undefined"},
      {u"d.__isPluginElementHandleLoaded(12345)", "undefined"},
      {u"d.__isPluginElementHandleLoaded(p)", "false"},
      {u"d.__getPluginElementHandleObject(p)", "undefined"},
      {u"d.__setPluginElementHandleWindowed(p, 'no'); d.__setPluginElementHandleAttribute(p, 'a', 5);"
       u"d.__setPluginElementHandleAttribute(p, 'a', 'x'); d.__setPluginElementHandleClassId(p, '{1}')",
       "undefined"},
  };
  for (const Case& c : before) EXPECT_EQ(Script(c.script), c.want) << std::string(c.script, c.script + 40);
  // A reference into the node, valid only while p is not destroyed.
  Jx_WrapperObject& w = Node()->m_WrapperObject;
  EXPECT_EQ(w.IsWindowed(), 1);  // a non-empty text is truthy
  // ASSERT stops the test on a wrong count, so the two index reads below stay in range.
  ASSERT_EQ(w.GetPendingAttributes().GetSize(), 2);  // a name set twice is kept twice
  // The values keep their order and their own types: 5 is held as an unsigned integer, 'x' as a
  // string.
  EXPECT_EQ(w.GetPendingAttributes()[0].m_Value.vt, VT_UI4);
  EXPECT_EQ(w.GetPendingAttributes()[1].m_Value.vt, VT_BSTR);
  EXPECT_EQ(Script(u"d.__createdPluginElementHandle(p); d.__isPluginElementHandleLoaded(p)"), "true");
  EXPECT_EQ(Script(u"d.__setPluginElementHandleAttribute(p, 'b', 1)"), "undefined");
  auto* c = static_cast<CalcComponent*>(w.GetComponent());
  ASSERT_NE(c, nullptr);
  // The count is one, not three: the two pending 'a' entries did not come through SetAttribute,
  // only 'b' did.
  ASSERT_EQ(c->attributes.size(), 1u);  // after completion it goes to the component
  EXPECT_EQ(c->attributes[0], u"b");
  // Completing again with an empty class id is accepted quietly, and the empty id stays in place.
  EXPECT_EQ(Script(u"d.__setPluginElementHandleClassId(p, ''); d.__createdPluginElementHandle(p)"), "undefined");
  EXPECT_EQ(w.GetClassId(), u"");
  JxTestPumpPreRender();
}

TEST_F(PluginElement, ObjectCallsPropertiesAndPromises) {
  // o is fetched after completion, since the table above shows that asking earlier gives
  // undefined.
  Script(u"d.__setPluginElementHandleClassId(p, '{1}'); d.__createdPluginElementHandle(p);"
         u"var o = d.__getPluginElementHandleObject(p);");
  EXPECT_EQ(Script(u"o instanceof Number"), "true");
  struct Case {
    const char16_t* script;
    const char* want;
  };
  // Order matters in this table. Caption reads null, is set to 42 and then reads 42. Promise
  // callbacks run after the script that made them, so r is read in a row of its own, and the
  // trailing 0 gives the first script a plain result to compare.
  const Case cases[] = {
      {u"d.__callPluginObjectHandleMethod(o, 'Add', 2, 3)", "5"},
      {u"d.__callPluginObjectHandleMethod(o, 'Add', 2)", "2"},  // optional trailing left out
      {u"d.__callPluginObjectHandleMethod(o, 'Add', '7', 1)", "8"},  // typed: text to a 32-bit integer
      {u"d.__callPluginObjectHandleMethod(o, 'Pick', 'alignTop, alignLeft')", "5"},
      {u"d.__callPluginObjectHandleMethod(o, 'Twice', 21)", "0"},  // no result: 0
      {u"d.__callPluginObjectHandleMethod(o, 'Mix', 1, 0.5, 'abc')", "4.5"},
      {u"d.__callPluginObjectHandleMethod(o, 'Fail')", "undefined"},
      {u"d.__callPluginObjectHandleMethod(o, 'Nope', 1)", "undefined"},
      {u"d.__callPluginObjectHandleMethod(o)", "undefined"},
      {u"d.__callPluginObjectHandleMethod(4242, 'Add', 1)", "undefined"},
      {u"typeof d.__callPluginObjectHandleMethod(o, 'Child')", "object"},
      {u"d.__getPluginObjectHandleAttribute(o, 'Caption')", "null"},  // empty: null
      {u"d.__setPluginObjectHandleAttribute(o, 'Caption', 42)", "undefined"},
      {u"d.__getPluginObjectHandleAttribute(o, 'Caption')", "42"},
      {u"d.__getPluginObjectHandleAttribute(o, '__PersistData')", "undefined"},  // no such property
      {u"d.__getPluginObjectHandleAttribute(o, '__persistdata')", "undefined"},  // no ActiveX backend here
      {u"d.__callPluginObjectHandleMethodAndReturnPromise(4242, 'Add')", "undefined"},
      {u"var r; d.__callPluginObjectHandleMethodAndReturnPromise(o).catch(function (e) { r = e; }); 0", "0"},
      {u"r", "insufficient arguments"},
      {u"d.__callPluginObjectHandleMethodAndReturnPromise(o, 'Add', 4, 5).then(function (v) { r = v; }); 0", "0"},
      {u"r", "9"},
      {u"d.__callPluginObjectHandleScriptMethod(o, 'Echo', 'x')", "x"},
  };
  for (const Case& c : cases) EXPECT_EQ(Script(c.script), c.want) << std::string(c.script, c.script + 50);
  // A child object's handle lives until script destroys it; twice is harmless.
  Script(u"var k = d.__callPluginObjectHandleMethod(o, 'Child');");
  // The child answers under its own handle, independent of o: 1 and 1 give 2.
  EXPECT_EQ(Script(u"d.__callPluginObjectHandleMethod(k, 'Add', 1, 1)"), "2");
  EXPECT_EQ(Script(u"d.__destroyPluginObjectHandle(k); d.__destroyPluginObjectHandle(k);"
                   u"d.__callPluginObjectHandleMethod(k, 'Add', 1, 1)"),
            "undefined");
  // Destroying the element closes its component: the handles script kept
  // name nothing any more.
  Script(u"d.__destroyElementHandle(0, p); p = d.__createTextElementHandle({}, 83, 0, 0, 1, 1, '', '', 0, false);");
  // By now p names a new text element, so the teardown still has something valid to destroy.
  JxTestPumpPreRender();
  // The component closes only when its posted message runs. Without this step the handles would
  // not have been released yet and the checks below would fail.
  RunClosePosts();
  EXPECT_EQ(Script(u"d.__callPluginObjectHandleMethod(o, 'Add', 1, 1)"), "undefined");
  EXPECT_EQ(Script(u"d.__getPluginObjectHandleAttribute(o, 'Caption')"), "undefined");
  // Covers both the top object and the child, which script had already destroyed.
  EXPECT_EQ(test_com::g_live.load(), 0);  // every calculator released
}

TEST_F(PluginElement, WrapperEventObservers) {
  // The arguments after the handler end up in the listener's record: the number as the frame, the
  // text as the component name.
  Script(u"d.__setPluginElementHandleClassId(p, '{1}'); d.__createdPluginElementHandle(p); var got = [];"
         u"function h(name, a) { got.push(name + ':' + a); return 3; }"
         u"d.__observeWrapperEvent(t, 0, '_on_plugin_event', h, 1, 'x');"  // not a plug-in element
         u"d.__observeWrapperEvent(p, 0, '_on_plugin_event', h, 2, 'comp');"
         u"d.__observeWrapperEvent(p, 0, '_on_plugin_event', h, 3, 'comp');");
  Jx_PluginComponent* c = Node()->m_WrapperObject.GetComponent();
  ASSERT_NE(c, nullptr);
  auto* script = static_cast<Jx_WrapperScript*>(Node()->m_WrapperObject.GetScriptSide());
  ASSERT_NE(script, nullptr);
  // The call on t added nothing, and the two on p were kept separately although their handler is
  // the same.
  ASSERT_EQ(script->m_Bindings.GetSize(), 2);  // observed twice: two listeners, one handler
  EXPECT_EQ(script->m_Bindings[1].m_nFrame, 3);
  EXPECT_EQ(script->m_Bindings[1].m_strComponent, u"comp");
  // A VT_I4 variant owns no memory, so it needs no VariantClear and can be reused for the second
  // event.
  VARIANT arg;
  VariantInit(&arg);
  arg.vt = VT_I4;
  arg.lVal = 9;
  // Firing an event from C++ runs script outside the Script helper, so a handle scope must be open
  // for the local handles this creates.
  v8::HandleScope scope(v8::Isolate::GetCurrent());
  // The result is the value the script handler returned.
  EXPECT_EQ(c->FirePluginEvent(u"tick", 1, &arg), 3);
  // One entry for two listeners: the shared handler ran once for the event.
  EXPECT_EQ(Script(u"got.join()"), "tick:9");
  Script(u"d.__stopWrapperObserving(p, 0, '_on_plugin_event')");
  // The result is not checked here. What counts is that got does not grow after observing stopped.
  c->FirePluginEvent(u"tock", 1, &arg);
  EXPECT_EQ(Script(u"got.join()"), "tick:9");
  EXPECT_EQ(script->m_Bindings.GetSize(), 2);  // the listeners stay
}

TEST_F(PluginElement, ConfirmedCallFindsTheObjectByItsHandleAgain) {
  Script(u"d.__setPluginElementHandleClassId(p, '{1}'); d.__createdPluginElementHandle(p);"
         u"var o = d.__getPluginElementHandleObject(p); var k = d.__callPluginObjectHandleMethod(o, 'Child');");
  ASSERT_NE(Jx_PlatformGlobal::s_pPluginMethodCaller, nullptr);
  v8::Isolate* isolate = v8::Isolate::GetCurrent();
  v8::HandleScope scope(isolate);
  // The unary plus turns the Number object into a plain number, which prints as digits for stoul.
  const auto handle = static_cast<uint32_t>(std::stoul(Script(u"+k")));
  PLUGINOBJECT* record = Jx_PluginObjectHandleManager::GetManager()->FromHandle(static_cast<int32_t>(handle));
  ASSERT_NE(record, nullptr);
  // A borrowed pointer, owned through the handle's record. It must not be used once k is
  // destroyed, which is why the last call below has no check on calc.
  auto* calc = static_cast<test_com::Calc*>(static_cast<IDispatch*>(record->m_pObject));
  // The kept arguments: handle, name, then the method's (converted by the
  // general rule: 1 becomes an unsigned integer, the typed route is not
  // taken).
  v8::Global<v8::Value> args[4];
  args[0].Reset(isolate, v8::Integer::NewFromUnsigned(isolate, handle));
  args[1].Reset(isolate, v8::String::NewFromUtf8Literal(isolate, "Navigate"));
  args[2].Reset(isolate, v8::String::NewFromUtf8Literal(isolate, "file:///tmp"));
  args[3].Reset(isolate, v8::Integer::New(isolate, 1));
  // The handle travels as a pointer-sized value, not as an address. The count of 4 covers the
  // handle and the name as well as the two real arguments.
  Jx_PlatformGlobal::s_pPluginMethodCaller(reinterpret_cast<void*>(static_cast<intptr_t>(handle)), u"/tmp", args, 4);
  EXPECT_TRUE(calc->calls.empty());  // no such method: nothing was called
  // Only the name changes; the same handle and arguments now reach a method that exists.
  args[1].Reset(isolate, v8::String::NewFromUtf8Literal(isolate, "Echo"));
  Jx_PlatformGlobal::s_pPluginMethodCaller(reinterpret_cast<void*>(static_cast<intptr_t>(handle)), u"/tmp", args, 4);
  ASSERT_EQ(calc->calls.size(), 1u);
  // Of the four kept values only the last two are passed on, in order: the text as a string and 1
  // as an unsigned integer.
  ASSERT_EQ(calc->lastArgs.size(), 2u);
  EXPECT_EQ(calc->lastArgs[0].vt, VT_BSTR);
  EXPECT_EQ(calc->lastArgs[1].vt, VT_UI4);
  // The handle went meanwhile: the answer finds nothing and calls nothing.
  Script(u"d.__destroyPluginObjectHandle(k)");
  Jx_PlatformGlobal::s_pPluginMethodCaller(reinterpret_cast<void*>(static_cast<intptr_t>(handle)), u"/tmp", args, 4);
  for (auto& a : args) a.Reset();
}

// The web-view plug-in makes its element with the framework's element
// creation and completes it once, however often it is asked.
TEST_F(PluginElement, WebViewElementCompletedOnce) {
  EXPECT_EQ(Script(u"typeof d._plugin.__createWebViewPluginElementHandle + typeof d._plugin.__createdWebViewPluginElementHandle"),
            "functionfunction");
  // Completion is asked for twice on w, then on a text element and on a handle that names nothing.
  // The last two must pass without effect.
  Script(u"var w = d._plugin.__createWebViewPluginElementHandle({}, 83, 0, 0, 100, 50); d.__appendElementHandle(0, w);"
         u"d._plugin.__createdWebViewPluginElementHandle(w); d._plugin.__createdWebViewPluginElementHandle(w);"
         u"d._plugin.__createdWebViewPluginElementHandle(t); d._plugin.__createdWebViewPluginElementHandle(-1);");
  const auto h = static_cast<uint32_t>(std::stoul(Script(u"w")));
  auto* node = static_cast<Jx_SGWrapperNode*>(Jx_ElementHandleManager::FromHandle(h));
  ASSERT_NE(node, nullptr);
  // The cast above is unchecked, so the type is confirmed before any wrapper member is read.
  ASSERT_EQ(node->GetNodeType(), JX_NODETYPE_WRAPPER);
  EXPECT_NE(node->m_WrapperObject.GetComponent(), nullptr);
  // A second completion that did its work again would show up here as a second image.
  EXPECT_EQ(node->m_ImageList.GetSize(), 1);
  // The top handle hands the control to the component, which deletes it
  // when it closes.
  EXPECT_EQ(Script(u"typeof d.__getPluginElementHandleObject(w)"), "object");
  // The fixture's teardown knows only p and t, so this test destroys w and drains its close
  // message itself.
  Script(u"d.__destroyElementHandle(0, w);");
  JxTestPumpPreRender();
  RunClosePosts();
  EXPECT_EQ(Jx_ElementHandleManager::FromHandle(h), nullptr);
}

TEST(PluginFileGuard, LocalTargets) {
  struct Case {
    const char16_t* address;
    bool local;
    const char16_t* path;
  };
  // The scheme is matched without regard to case, and a bare absolute path counts as local too.
  // Escapes are decoded before dot segments are resolved: /tmp/%2e%2e/etc becomes /tmp/../etc and
  // then /etc. Decoding afterwards would leave it looking like a path under /tmp. Query and
  // fragment are dropped.
  const Case cases[] = {
      {u"file:///tmp", true, u"/tmp"},
      {u"FILE:///tmp/", true, u"/tmp"},
      {u"File://localhost/tmp/./x/../y", true, u"/tmp/y"},
      {u"file:/tmp/a%20b", true, u"/tmp/a b"},
      {u"file:///tmp/%2e%2e/etc", true, u"/etc"},
      {u"file:///tmp/x?query#frag", true, u"/tmp/x"},
      {u"/tmp/../etc/passwd", true, u"/etc/passwd"},
      {u"file:///tmp/%zz", true, u"/"},  // unreadable: judged as the root
      {u"file:///tmp/%00x", true, u"/"},
      {u"http://example.com/file:///tmp", false, u""},
      {u"files:///tmp", false, u""},
      {u"tmp/relative", false, u""},
      {u"", false, u""},
  };
  for (const Case& c : cases) {
    // A new string for each row, so a path left by an earlier row cannot satisfy a later one.
    Jx_XString path;
    EXPECT_EQ(JxPluginLocalTarget(c.address, path), c.local) << std::string(c.address, c.address + 12);
    // The path is compared only for local targets; the empty paths in the other rows are
    // placeholders.
    if (c.local) {
      EXPECT_EQ(path, c.path) << std::string(c.address, c.address + 20);
    }
  }
}

}  // namespace
