// The table of named script handlers, and the window events that script
// sees through it (close, message, character, creation callback).
#include <gtest/gtest.h>
#include <v8.h>

#include <string>

#include "common/test_isolate.h"
#include "host/jx_eventhandler.h"
#include "window/jx_window.h"

namespace {

// Drives the handler table on its own first, then through headless windows whose queued messages
// end in script calls. Each test enters its own V8 context, so script globals such as `log` start
// afresh, and evaluates its handlers there as functions. Window tests post or send messages, drain
// the queue with Pump, then read back the array the handlers pushed to. Nothing posted reaches
// script before that drain, so the order of post, Pump and check matters.
class EventHandlerTest : public JxTestEngineSuite {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(JxPortWndSetBackend(JX_PORT_WND_HEADLESS));
    JxTestEngineSuite::SetUpTestSuite();
  }

  // Needs an entered context and a live HandleScope in the caller. ToLocalChecked ends the process
  // on a syntax error or an uncaught throw, so a script that should throw must do so inside a
  // function the engine calls later.
  static v8::Local<v8::Value> Run(const char* source) {
    v8::Local<v8::Context> context = m_Isolate->GetCurrentContext();
    v8::Local<v8::String> text = v8::String::NewFromUtf8(m_Isolate, source).ToLocalChecked();
    return v8::Script::Compile(context, text).ToLocalChecked()->Run(context).ToLocalChecked();
  }
  static std::string Str(v8::Local<v8::Value> v) { return *v8::String::Utf8Value(m_Isolate, v); }
};

TEST_F(EventHandlerTest, GrowsShrinksAndKeepsTheFirstValue) {
  v8::Isolate::Scope isolateScope(m_Isolate);
  v8::HandleScope handles(m_Isolate);
  v8::Local<v8::Context> context = v8::Context::New(m_Isolate);
  v8::Context::Scope contextScope(context);

  Jx_EventHandler table;
  EXPECT_TRUE(table.FromHandle(u"onclick").IsEmpty());
  EXPECT_EQ(table.GetKeys().GetSize(), 0);
  EXPECT_EQ(Jx_EventHandler::HashKey(Jx_XString()), 0u);
  // One round of the hash: 5381 * 33 + 97 = 177670. The empty key gives 0 rather than the seed
  // 5381.
  EXPECT_EQ(Jx_EventHandler::HashKey(u"a"), 5381u * 33u + 'a');

  v8::Local<v8::Value> f = Run("(function f() { return 'f'; })");
  v8::Local<v8::Value> g = Run("(function g() { return 'g'; })");
  table.SetHandle(u"onclick", f);
  table.SetHandle(u"onclick", g);  // the first registration stays
  EXPECT_TRUE(table.FromHandle(u"onclick")->StrictEquals(f));
  table.SetHandle(u"onClick", g);  // names differ by case
  EXPECT_TRUE(table.FromHandle(u"onClick")->StrictEquals(g));
  // Since a second SetHandle is ignored, replacing a handler takes a removal first.
  table.RemoveHandle(u"onclick");
  table.SetHandle(u"onclick", g);
  EXPECT_TRUE(table.FromHandle(u"onclick")->StrictEquals(g));

  // Growth: 5 buckets, 11 after the sixth entry, 23 after the twelfth;
  // removals shrink once fewer than a quarter are used, never under 5.
  struct Step {
    int entries;
    int buckets;
  } steps[] = {{5, 5}, {6, 11}, {11, 11}, {12, 23}, {5, 23}, {4, 5}, {0, 5}};
  // The steps must grow first and shrink afterwards. New names come from the current count (on2 to
  // on11 here, after the two click names); growing again after removals could produce a name still
  // present, which adds nothing, and the loop would never end.
  for (const Step& s : steps) {
    while (table.GetCount() < s.entries)
      table.SetHandle(Jx_XString::Format(u"on%d", table.GetCount()), f);
    while (table.GetCount() > s.entries) table.RemoveHandle(table.GetKeys()[0]);
    // With 23 buckets, 5 entries still keep the size, as 23 / 4 rounds down to 5; the removal that
    // leaves 4 goes straight to 5 buckets, not by way of 11.
    EXPECT_EQ(table.GetBucketCount(), s.buckets) << s.entries;
  }
  // Keys come bucket by bucket, each chain from its newest entry.
  table.SetHandle(u"a", f);  // hash % 5 == 5381*33+97 mod 5
  table.SetHandle(u"f", f);  // 5 code units further: the same bucket
  Jx_XStrArray keys = table.GetKeys();
  ASSERT_EQ(keys.GetSize(), 2);
  EXPECT_EQ(keys[0].View(), u"f");
  EXPECT_EQ(keys[1].View(), u"a");
  table.RemoveAll();
  EXPECT_EQ(table.GetCount(), 0);
  EXPECT_EQ(table.GetBucketCount(), 5);
  table.RemoveAll();
  EXPECT_EQ(table.GetBucketCount(), 5);
}

TEST_F(EventHandlerTest, FiringSkipsNullAndKeepsExceptionsInside) {
  v8::Isolate::Scope isolateScope(m_Isolate);
  v8::HandleScope handles(m_Isolate);
  v8::Local<v8::Context> context = v8::Context::New(m_Isolate);
  v8::Context::Scope contextScope(context);
  Jx_EventHandler table;
  table.SetHandle(u"onnull", v8::Null(m_Isolate));
  table.SetHandle(u"onthrow", Run("(function() { throw new Error('x'); })"));
  table.SetHandle(u"onadd", Run("(function(a, b) { return a + b; })"));
  v8::Local<v8::Value> argv[2] = {v8::Integer::New(m_Isolate, 2), v8::Integer::New(m_Isolate, 3)};
  v8::Local<v8::Value> result;
  EXPECT_EQ(Jx_EventHandler::Fire(&table, u"onnull", context->Global(), 0, nullptr), 0);
  EXPECT_EQ(Jx_EventHandler::Fire(&table, u"onmissing", context->Global(), 0, nullptr), 0);
  EXPECT_EQ(Jx_EventHandler::Fire(nullptr, u"onadd", context->Global(), 2, argv), 0);
  // A handler that throws still counts as called, hence 1; the exception does not reach the
  // caller, and the next Fire works as usual.
  EXPECT_EQ(Jx_EventHandler::Fire(&table, u"onthrow", context->Global(), 0, nullptr), 1);
  EXPECT_EQ(Jx_EventHandler::Fire(&table, u"onadd", context->Global(), 2, argv, &result), 1);
  EXPECT_EQ(result->Int32Value(context).FromJust(), 5);
}

// Takes messages for all windows of the thread and returns once the queue is empty, without
// waiting. Messages posted by a handler during the drain are dispatched too.
void Pump() {
  Jx_PortMsg m;
  while (JxPortPeekMessage(&m, nullptr, 0, 0, JX_PM_REMOVE)) JxPortDispatchMessage(&m);
}

TEST_F(EventHandlerTest, WindowEventsReachScript) {
  v8::Isolate::Scope isolateScope(m_Isolate);
  v8::HandleScope handles(m_Isolate);
  v8::Local<v8::Context> context = v8::Context::New(m_Isolate);
  v8::Context::Scope contextScope(context);
  Run("var log = []; var keep = true;");

  auto* w = new Jx_Window;
  // This reference keeps the object alive after the close below, so its members can still be read.
  Jx_Object::AddRef(w);
  ASSERT_EQ(w->Create(0, 0, 0, 20, 20, nullptr, 0), 1);
  w->SetWindowScriptObject(Run("({name: 'win'})").As<v8::Object>());
  Jx_EventHandler* h = w->GetEventHandler();
  // The result is the negated `keep`: while `keep` is true the handler returns false and the
  // window stays.
  h->SetHandle(u"onclose", Run("(function(win) { log.push('close ' + win.name); return !keep; })"));
  h->SetHandle(u"onmessage", Run("(function(win, text) { log.push(this.name + ' ' + text); })"));
  // No element takes the character here, so `el` arrives as undefined and the log reads "char x
  // undefined".
  h->SetHandle(u"onchar", Run("(function(win, el, ch) { log.push('char ' + ch + ' ' + el); })"));

  // A message posted by "__postMessage" and a typed character.
  Jx_WndMsgParam text, self;
  text.SetString(Jx_XString(u"hello"));
  self.SetObject(w);
  w->PostWindowMessage(JX_WINMSG_POSTMESSAGE, text, self);
  JxPortPostMessage(w->m_hWnd, JX_WM_CHAR, 'x', 0);
  Pump();
  // While blocked, the sent character is answered with 1 and no handler runs, so 'y' is missing
  // from the log.
  w->SetBlockWindowMessage(1);
  EXPECT_EQ(JxPortSendMessage(w->m_hWnd, JX_WM_CHAR, 'y', 0), 1);  // swallowed
  w->SetBlockWindowMessage(0);
  EXPECT_EQ(Str(Run("log.join('|')")), "win hello|char x undefined");

  // Closing a window with a script handle: WM_CLOSE returns before
  // "onclose" runs; a false result keeps the window and its handlers.
  w->SetWindowHandle(5);
  Run("log = [];");
  JxPortSendMessage(w->m_hWnd, JX_WM_CLOSE, 0, 0);
  EXPECT_EQ(Str(Run("log.join('|')")), "");
  Pump();
  EXPECT_EQ(Str(Run("log.join('|')")), "close win");
  EXPECT_TRUE(JxPortIsWindow(w->m_hWnd));
  ASSERT_NE(w->GetEventHandler(), nullptr);
  // Returning true (or nothing) closes it.
  Run("keep = false;");
  JxPortSendMessage(w->m_hWnd, JX_WM_CLOSE, 0, 0);
  Pump();
  // The log was not emptied between the two closes, so the refused one is still its first entry.
  EXPECT_EQ(Str(Run("log.join('|')")), "close win|close win");
  EXPECT_FALSE(JxPortIsWindow(w->m_hWnd));
  // Closing drops the handler table, so `h` must not be used from here on.
  EXPECT_EQ(w->GetEventHandler(), nullptr);
  w->SetWindowHandle(0);
  Jx_Object::Release(w);
}

TEST_F(EventHandlerTest, CreationCallbackRunsOnceAndThrowsNoFurther) {
  v8::Isolate::Scope isolateScope(m_Isolate);
  v8::HandleScope handles(m_Isolate);
  v8::Local<v8::Context> context = v8::Context::New(m_Isolate);
  v8::Context::Scope contextScope(context);
  Run("var calls = [];");
  auto* owner = new Jx_Window;
  auto* created = new Jx_Window;
  Jx_Object::AddRef(owner);
  Jx_Object::AddRef(created);
  ASSERT_EQ(owner->Create(0, 0, 0, 20, 20, nullptr, 0), 1);
  ASSERT_EQ(created->Create(0, 0, 0, 20, 20, nullptr, 0), 1);
  owner->SetWindowScriptObject(Run("({name: 'owner'})").As<v8::Object>());
  // The call is logged before the throw, so the log shows that the callback ran even though it
  // failed.
  created->SetCreationCallback(
      Run("(function(win, handle) { calls.push(win.name + ' ' + handle); throw new Error('inside'); })")
          .As<v8::Function>());
  // Both messages are queued before either is dispatched. The first uses up the callback, throw or
  // not; a second run would give "owner 42|owner 42".
  for (int i = 0; i < 2; ++i) {
    Jx_WndMsgParam p1, p2;
    p1.SetValue(42);
    // The message goes to `owner`, whose script object becomes `win`, while this parameter names
    // the window whose callback runs.
    p2.SetObject(created);
    owner->PostWindowMessage(JX_WINMSG_CREATED, p1, p2);
  }
  Pump();
  EXPECT_EQ(Str(Run("calls.join('|')")), "owner 42");
  owner->Destroy();
  created->Destroy();
  Jx_Object::Release(owner);
  Jx_Object::Release(created);
}

}  // namespace
