// The platform object's script engine: start-up, scripts and their failures,
// native functions, promises settled from native code, wrapped objects and
// the start-error log line of an uncaught exception.
#include <gtest/gtest.h>
#include <unistd.h>
#include <v8.h>

#include "basic/jx_file.h"
#include "basic/jx_promiseresolver.h"
#include "basic/jx_scriptutil.h"
#include "basic/jx_v8wrapobject.h"
#include "engine_fixture.h"
#include "host/jx_eventhandler.h"
#include "port/jx_port_confirm.h"

namespace {

using engine_fixture::Platform;
using engine_fixture::RunText;

TEST(ScriptEngine, StartsWithTheGlobalContextEnteredAndFindsItsPlatformObject) {
  // Platform() is the shared object of the whole run, so the tests work in one isolate and one
  // global context. What a script defines there stays for later tests.
  Jx_PlatformGlobal* platform = Platform();
  // Asserted, not just expected: the checks below need a working context.
  ASSERT_TRUE(platform->GetScriptContext().IsReady());
  ASSERT_NE(platform->GetIsolate(), nullptr);
  EXPECT_EQ(v8::Isolate::GetCurrent(), platform->GetIsolate());
  EXPECT_EQ(Jx_PlatformGlobal::GetPlatformGlobalFromCurrentContext(), platform);
  // With the explicit policy V8 runs promise reactions at a requested checkpoint and not by
  // itself. The promise tests below depend on this.
  EXPECT_EQ(platform->GetIsolate()->GetMicrotasksPolicy(), v8::MicrotasksPolicy::kExplicit);
  std::string value;
  EXPECT_EQ(RunText(u"typeof gc", &value), JX_SCRIPT_OK);  // the "v8/gc" extension
  EXPECT_EQ(value, "function");
}

TEST(ScriptEngine, ContextWithoutInternalFieldHasNoPlatformObject) {
  // Called for its effect: it starts the engine if need be, and GetCurrent() below then gives its
  // isolate.
  Platform();
  v8::Isolate* isolate = v8::Isolate::GetCurrent();
  v8::HandleScope scope(isolate);
  // A context made directly through V8 lacks the field that leads to the platform object. The
  // lookup must notice that and give null.
  v8::Local<v8::Context> plain = v8::Context::New(isolate);
  v8::Context::Scope inPlain(plain);
  EXPECT_EQ(Jx_PlatformGlobal::GetPlatformGlobalFromCurrentContext(), nullptr);
}

TEST(ScriptEngine, RunResultsByKindOfScript) {
  Platform();
  // A failed run leaves the value empty. Code that can't be compiled and code that throws give
  // different results, and endless recursion counts as a throw.
  const struct {
    const char16_t* text;
    int code;
    const char* value;
  } kCases[] = {
      {u"1 + 2", JX_SCRIPT_OK, "3"},
      {u"'\u00e9t\u00e9'.length", JX_SCRIPT_OK, "3"},
      {u"throw new Error('boom')", JX_SCRIPT_ETHROW, ""},
      {u"let (", JX_SCRIPT_ECOMPILE, ""},
      {u"function f() { return f(); } f()", JX_SCRIPT_ETHROW, ""},  // stack overflow is a RangeError
  };
  for (const auto& c : kCases) {
    std::string value;
    EXPECT_EQ(RunText(c.text, &value), c.code) << Jx_XString(c.text).ToUtf8();
    EXPECT_EQ(value, c.value) << Jx_XString(c.text).ToUtf8();
  }
}

TEST(ScriptEngine, UncaughtExceptionWritesOneStampedLineToTheStartErrorLog) {
  Platform();
  EXPECT_EQ(RunText(u"\n  throw new Error('logged once')", nullptr, u"file:///app/boot.js"), JX_SCRIPT_ETHROW);
  std::string log = engine_fixture::StartErrorLog();
  EXPECT_EQ(log.rfind("===", 0), 0u) << log;  // the header of the run
  // "\r\nSE HH:MM:SS:mmm Uncaught Error: logged once [file:///app/boot.js:2:3]"
  const std::string tail = " Uncaught Error: logged once [file:///app/boot.js:2:3]";
  size_t at = log.find(tail);
  ASSERT_NE(at, std::string::npos) << log;
  // Guards the substr below: with fewer than 17 characters ahead of the tail, at - 17 would wrap
  // around to a huge position.
  ASSERT_GE(at, 17u);
  // The 17 characters are a line break (2), "SE" and a space (3) and the time (12). The space
  // after the time already belongs to the tail.
  const std::string stamp = log.substr(at - 17, 17);  // "\r\nSE " + 12 characters
  EXPECT_EQ(stamp.substr(0, 5), "\r\nSE ");
  // Counted from the start of the stamp, the hours are at 5 and 6, the minutes at 8 and 9, the
  // seconds at 11 and 12 and the milliseconds at 14 to 16, with colons between them.
  for (size_t i : {5u, 6u, 8u, 9u, 11u, 12u, 14u, 15u, 16u}) EXPECT_TRUE(isdigit(stamp[i])) << stamp;
  for (size_t i : {7u, 10u, 13u}) EXPECT_EQ(stamp[i], ':') << stamp;
  EXPECT_EQ(log.find(tail, at + 1), std::string::npos);  // one line
}

void NativeTwice(const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Local<v8::Context> context = info.GetIsolate()->GetCurrentContext();
  // FromMaybe(0) covers an argument whose conversion to a number throws; FromJust would end the
  // process there.
  info.GetReturnValue().Set(2 * info[0]->NumberValue(context).FromMaybe(0));
}

TEST(ScriptEngine, ScriptCallsNativeAndNativeCallsScript) {
  Platform();
  v8::Isolate* isolate = v8::Isolate::GetCurrent();
  v8::HandleScope scope(isolate);
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  ASSERT_TRUE(context->Global()
                  ->Set(context, ToV8String(u"nativeTwice"),
                        v8::FunctionTemplate::New(isolate, NativeTwice)->GetFunction(context).ToLocalChecked())
                  .FromJust());
  std::string value;
  EXPECT_EQ(RunText(u"nativeTwice(21)", &value), JX_SCRIPT_OK);
  EXPECT_EQ(value, "42");

  // Function declarations at the top level of a script become properties of the global object,
  // which is how the native side fetches them by name below.
  ASSERT_EQ(RunText(u"var calls = 0; function bump(n) { calls += n; return calls; }"
                u"function fails() { throw new TypeError('from callback'); }"),
            JX_SCRIPT_OK);
  v8::Local<v8::Value> bump = context->Global()->Get(context, ToV8String(u"bump")).ToLocalChecked();
  v8::Local<v8::Value> args[] = {v8::Number::New(isolate, 5)};
  v8::Local<v8::Value> result;
  // The empty braces pass no receiver. The script's counter starts at 0, so adding 5 must return
  // 5.
  EXPECT_EQ(Jx_ScriptUtil::CallFunction(bump, {}, 1, args, &result), JX_SCRIPT_OK);
  EXPECT_EQ(result->Int32Value(context).FromJust(), 5);

  // A throwing callback stays inside the call and reaches the listener.
  v8::Local<v8::Value> fails = context->Global()->Get(context, ToV8String(u"fails")).ToLocalChecked();
  EXPECT_EQ(Jx_ScriptUtil::CallFunction(fails, {}, 0, nullptr), JX_SCRIPT_ETHROW);
  EXPECT_NE(engine_fixture::StartErrorLog().find("Uncaught TypeError: from callback"), std::string::npos);
  // A value that is not a function is refused with a code of its own before any script runs.
  EXPECT_EQ(Jx_ScriptUtil::CallFunction(v8::Number::New(isolate, 1), {}, 0, nullptr), JX_SCRIPT_EARGS);
}

TEST(ScriptEngine, PromiseReactionsRunWhenTheOutermostRunReturns) {
  Platform();
  // The last expression is evaluated before the reaction runs, so it would still give 0. The value
  // 7 can be seen from the next run on.
  ASSERT_EQ(RunText(u"var settled = 0; Promise.resolve(7).then(v => { settled = v; }); settled"), JX_SCRIPT_OK);
  std::string value;
  EXPECT_EQ(RunText(u"settled", &value), JX_SCRIPT_OK);
  EXPECT_EQ(value, "7");
}

// Native code that calls script itself marks an entry: the reactions wait
// until the outermost entry ends, whatever entries, runs and calls nest
// inside it.
TEST(ScriptEngine, PromiseReactionsRunWhenTheOutermostEntryEnds) {
  Platform();
  v8::Isolate* isolate = v8::Isolate::GetCurrent();
  v8::HandleScope scope(isolate);
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  ASSERT_EQ(RunText(u"var settled = 0; function queue(v) { Promise.resolve(v).then(x => { settled = x; }); }"),
            JX_SCRIPT_OK);
  v8::Local<v8::Value> queue = context->Global()->Get(context, ToV8String(u"queue")).ToLocalChecked();
  // Reads the variable straight from the global object. Using RunText here would be one more run,
  // which could itself set off the reactions being timed.
  auto settled = [&] {
    return context->Global()->Get(context, ToV8String(u"settled")).ToLocalChecked()->Int32Value(context).FromJust();
  };
  {
    // The braces matter: the end of this scope is the end of the outermost entry, and thus the
    // moment the reactions run.
    Jx_ScriptUtil::ScriptEntry outer(isolate);
    {
      Jx_ScriptUtil::ScriptEntry inner(isolate);
      v8::Local<v8::Value> three[] = {v8::Number::New(isolate, 3)};
      // Calls the function through V8 itself, without CallFunction, as native code with its own
      // entry does. The end of the inner entry must not run the reaction.
      ASSERT_FALSE(queue.As<v8::Function>()->Call(context, context->Global(), 1, three).IsEmpty());
    }
    v8::Local<v8::Value> four[] = {v8::Number::New(isolate, 4)};
    EXPECT_EQ(Jx_ScriptUtil::CallFunction(queue, {}, 1, four), JX_SCRIPT_OK);
    // Two reactions are queued by now, for 3 and for 4, and neither has run, although the inner
    // entry and the nested CallFunction are both over.
    EXPECT_EQ(settled(), 0);
  }
  // The reactions run in the order they were queued: 3 is written first, then 4, which stays.
  EXPECT_EQ(settled(), 4);
}

// A resolver that keeps its result as native text and turns it into a script value when
// GetResolveValue is asked for it.
class TextResolver : public Jx_PromiseResolver {
 public:
  Jx_XString m_Text;

 protected:
  v8::Local<v8::Value> GetResolveValue(v8::Isolate* isolate) override { return m_Text.ToV8String(isolate); }
};

TEST(ScriptEngine, PromisesSettledFromNative) {
  Platform();
  v8::Isolate* isolate = v8::Isolate::GetCurrent();
  v8::HandleScope scope(isolate);
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  Jx_ObjectPtrT<TextResolver> good(new TextResolver);
  Jx_ObjectPtrT<TextResolver> bad(new TextResolver);
  good->m_Text = u"done";
  context->Global()->Set(context, ToV8String(u"pGood"), good->Create(isolate)).FromJust();
  context->Global()->Set(context, ToV8String(u"pBad"), bad->Create(isolate)).FromJust();
  EXPECT_TRUE(bad->Create(isolate).IsEmpty());  // bound once
  // The handlers are attached while both promises are pending, so the outcome list shows the order
  // in which they settle.
  ASSERT_EQ(RunText(u"var outcome = [];"
                u"pGood.then(v => outcome.push('ok:' + v));"
                u"pBad.catch(e => outcome.push('err:' + e.message));"),
            JX_SCRIPT_OK);
  EXPECT_EQ(good->IsPending(), 1);
  EXPECT_EQ(good->EnqueueResolve(), 1);
  EXPECT_EQ(bad->EnqueueReject(u"refused"), 1);
  EXPECT_EQ(good->IsPending(), 1);  // queued, not yet run
  // One checkpoint is enough: it runs the two queued settlements and also the reactions these
  // queue in turn.
  isolate->PerformMicrotaskCheckpoint();
  EXPECT_EQ(good->IsPending(), 0);
  EXPECT_EQ(bad->IsPending(), 0);
  // A promise settles once. A later attempt returns 0 and the script still sees "done".
  EXPECT_EQ(good->Resolve(v8::Number::New(isolate, 1)), 0);  // settled already
  std::string value;
  EXPECT_EQ(RunText(u"outcome.join(',')", &value), JX_SCRIPT_OK);
  EXPECT_EQ(value, "ok:done,err:refused");
}

// Set by the destructor and shared by several tests, so it must be put back to false before each
// new check.
bool g_wrappedDestroyed = false;
class Wrapped : public Jx_V8WrapObject {
 public:
  ~Wrapped() override { g_wrappedDestroyed = true; }
  int64_t ToLong() const override { return 99; }
};

TEST(ScriptEngine, WrappedObjectLivesAsLongAsItsScriptObject) {
  Platform();
  v8::Isolate* isolate = v8::Isolate::GetCurrent();
  {
    v8::HandleScope scope(isolate);
    // The new object is handed over: the count of 1 checked below is the reference of its script
    // object, and the test has nothing to release.
    v8::Local<v8::Object> wrapper = Jx_V8WrapObject::MakeWrapObject(isolate, new Wrapped);
    ASSERT_FALSE(wrapper.IsEmpty());
    Jx_V8WrapObject* native = Jx_V8WrapObject::FromValue(wrapper);
    ASSERT_NE(native, nullptr);
    EXPECT_EQ(native->ToLong(), 99);
    EXPECT_EQ(Jx_Object::GetRefCount(native), 1);
    // An ordinary object and a plain number have no native object behind them and must give null,
    // not a stray pointer.
    EXPECT_EQ(Jx_V8WrapObject::FromValue(v8::Object::New(isolate)), nullptr);
    EXPECT_EQ(Jx_V8WrapObject::FromValue(v8::Number::New(isolate, 3)), nullptr);
  }
  // The handle scope is closed, so nothing holds the script object any more. One collection may
  // not finish the clean-up, hence up to three, ending as soon as the destructor has run.
  for (int i = 0; i < 3 && !g_wrappedDestroyed; ++i) Jx_ScriptUtil::CallGarbageCollector(isolate);
  EXPECT_TRUE(g_wrappedDestroyed);

  // Stored into an array, the object lives while the array holds it.
  g_wrappedDestroyed = false;
  {
    v8::HandleScope scope(isolate);
    v8::Local<v8::Array> array = v8::Array::New(isolate);
    // The array is empty, so index 2 leaves holes before it; the element must be found at just
    // that index.
    ASSERT_EQ(Jx_V8WrapObject::MakeWrapObjectToArray(isolate, array, 2, new Wrapped), 1);
    Jx_ScriptUtil::CallGarbageCollector(isolate);
    EXPECT_FALSE(g_wrappedDestroyed);
    v8::Local<v8::Value> item = array->Get(isolate->GetCurrentContext(), 2).ToLocalChecked();
    ASSERT_NE(Jx_V8WrapObject::FromValue(item), nullptr);
    EXPECT_EQ(Jx_V8WrapObject::FromValue(item)->ToLong(), 99);
    // A null object can't be wrapped: the call reports 0.
    EXPECT_EQ(Jx_V8WrapObject::MakeWrapObjectToArray(isolate, array, 3, nullptr), 0);
  }
  for (int i = 0; i < 3 && !g_wrappedDestroyed; ++i) Jx_ScriptUtil::CallGarbageCollector(isolate);
  EXPECT_TRUE(g_wrappedDestroyed);
}

// One native object may stand behind several script objects at once and
// again after some are gone: it lives until the last one is collected.
TEST(ScriptEngine, AnObjectWrappedAgainLivesUntilItsLastScriptObjectGoes) {
  Platform();
  v8::Isolate* isolate = v8::Isolate::GetCurrent();
  g_wrappedDestroyed = false;
  auto* native = new Wrapped;
  Jx_Object::AddRef(native);  // kept here to wrap it again below
  // A global handle outlives the handle scope below, so the second script object stays reachable
  // while the first is collected.
  v8::Global<v8::Object> kept;
  {
    v8::HandleScope scope(isolate);
    v8::Local<v8::Object> first = Jx_V8WrapObject::MakeWrapObject(isolate, native);
    v8::Local<v8::Object> second = Jx_V8WrapObject::MakeWrapObject(isolate, native);
    ASSERT_FALSE(first.IsEmpty());
    ASSERT_FALSE(second.IsEmpty());
    EXPECT_NE(first, second);
    EXPECT_EQ(Jx_V8WrapObject::FromValue(first), native);
    EXPECT_EQ(Jx_V8WrapObject::FromValue(second), native);
    // Three references: the one taken by the test and one for each of the two script objects.
    EXPECT_EQ(Jx_Object::GetRefCount(native), 3);
    kept.Reset(isolate, second);
  }
  // All three collections run, with no early end, because the point is that the count does not
  // fall below 2: the test's reference and that of the second script object.
  for (int i = 0; i < 3; ++i) Jx_ScriptUtil::CallGarbageCollector(isolate);
  EXPECT_EQ(Jx_Object::GetRefCount(native), 2);  // the second still stands
  {
    v8::HandleScope scope(isolate);
    // Wraps the object again after one of its script objects has gone. This third one becomes
    // garbage as soon as its scope closes.
    v8::Local<v8::Object> third = Jx_V8WrapObject::MakeWrapObject(isolate, native);
    EXPECT_EQ(Jx_V8WrapObject::FromValue(third), native);
  }
  kept.Reset();
  // Stops when the count is down to 1, the test's own reference.
  for (int i = 0; i < 3 && Jx_Object::GetRefCount(native) > 1; ++i) Jx_ScriptUtil::CallGarbageCollector(isolate);
  EXPECT_EQ(Jx_Object::GetRefCount(native), 1);
  EXPECT_FALSE(g_wrappedDestroyed);
  // No script object is left, so this release is the last one and must destroy the object at once.
  Jx_Object::Release(native);
  EXPECT_TRUE(g_wrappedDestroyed);
}

// Wrapping leaves nothing behind in the engine once the wrappers are
// collected (a template made per wrap stayed in the engine's caches).
TEST(ScriptEngine, CollectedWrappersLeaveTheHeapAsItWas) {
  Platform();
  v8::Isolate* isolate = v8::Isolate::GetCurrent();
  auto wrapMany = [isolate] {
    for (int i = 0; i < 20000; ++i) {
      // The scope belongs inside the loop. One scope around it would keep 20000 handles, and with
      // them the wrappers, alive until the end.
      v8::HandleScope scope(isolate);
      Jx_V8WrapObject::MakeWrapObject(isolate, new Wrapped);
    }
    for (int i = 0; i < 3; ++i) Jx_ScriptUtil::CallGarbageCollector(isolate);
    v8::HeapStatistics stats;
    isolate->GetHeapStatistics(&stats);
    return stats.used_heap_size();
  };
  // The first round also fills whatever the engine sets up once, so its result is the base line.
  // The second may add less than 1 MB, about 52 bytes for each of the 20000 wraps; one template
  // kept per wrap would go past that.
  const size_t settled = wrapMany();
  EXPECT_LT(wrapMany(), settled + 1024 * 1024);
}

TEST(ScriptEngine, OnlyWrappedObjectsGiveANativeObject) {
  Platform();
  v8::Isolate* isolate = v8::Isolate::GetCurrent();
  v8::HandleScope scope(isolate);
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  // Objects of other templates keep other things in their first field: the
  // global prototype keeps the platform object, another holds a script value.
  EXPECT_EQ(Jx_V8WrapObject::FromValue(context->Global()->GetPrototype()), nullptr);
  v8::Local<v8::ObjectTemplate> templ = v8::ObjectTemplate::New(isolate);
  // Having internal fields proves nothing: this object has two, filled with script values. Taking
  // the first for a native pointer would read foreign memory, so FromValue must recognise its own
  // objects by more than the field count.
  templ->SetInternalFieldCount(2);
  v8::Local<v8::Object> other = templ->NewInstance(context).ToLocalChecked();
  other->SetInternalField(0, v8::Object::New(isolate));
  other->SetInternalField(1, v8::Object::New(isolate));
  EXPECT_EQ(Jx_V8WrapObject::FromValue(other), nullptr);
  // The same template once more, this time with fields that were never set.
  EXPECT_EQ(Jx_V8WrapObject::FromValue(templ->NewInstance(context).ToLocalChecked()), nullptr);
}

TEST(ScriptEngine, CodeCacheIsMadeThenUsed) {
  Platform();
  v8::Isolate* isolate = v8::Isolate::GetCurrent();
  v8::HandleScope scope(isolate);
  const Jx_XString text = u"(function(a, b) { return a * b; })(6, 7)";
  // The buffer is input and output: empty going in, it comes back holding the compiled code.
  Jx_Buffer cache;
  v8::Local<v8::Value> result;
  ASSERT_EQ(Jx_ScriptUtil::CompileAndRun(u"cached.js", text, cache, result), JX_SCRIPT_OK);
  EXPECT_GT(cache.GetLength(), 0);
  // The second run gets a copy, so the first buffer is left as it was made.
  Jx_Buffer again = cache;
  ASSERT_EQ(Jx_ScriptUtil::CompileAndRun(u"cached.js", text, again, result), JX_SCRIPT_OK);
  EXPECT_EQ(result->Int32Value(isolate->GetCurrentContext()).FromJust(), 42);
  // A cache of garbage is refused by the engine and replaced (a text the
  // isolate has not compiled yet, so that the cache is read at all).
  Jx_Buffer junk(u8"not a code cache", 16);
  ASSERT_EQ(Jx_ScriptUtil::CompileAndRun(u"junk.js", u"(function(a) { return a + 1; })(41)", junk, result),
            JX_SCRIPT_OK);
  EXPECT_EQ(result->Int32Value(isolate->GetCurrentContext()).FromJust(), 42);
  // The junk was 16 bytes long. A longer buffer shows that a new cache has taken its place.
  EXPECT_GT(junk.GetLength(), 16);
}

TEST(ScriptEngine, RunScriptReadsTheScriptAtItsAddress) {
  Platform();
  std::string path = engine_fixture::HomeFolder() + "/script.js";
  ASSERT_GT(Jx_File::WriteFile(Jx_XString::FromUtf8(path), Jx_XString(u"var fromFile = 'read';")), 0);
  EXPECT_EQ(Platform()->RunScript(Jx_XString::FromUtf8("file://" + path)), JX_SCRIPT_OK);
  std::string value;
  EXPECT_EQ(RunText(u"fromFile", &value), JX_SCRIPT_OK);
  EXPECT_EQ(value, "read");
  // A missing file and an address that can't be fetched give the same code, which is not that of a
  // script that ran and failed.
  EXPECT_EQ(Platform()->RunScript(u"file:///no/such/script.js"), JX_SCRIPT_ESOURCE);
  EXPECT_EQ(Platform()->RunScript(u"http://example.invalid/a.js"), JX_SCRIPT_ESOURCE);
}

TEST(ScriptEngine, ScriptThatNeverReturnsIsStoppedAtTheTimeLimit) {
  Platform();
  // The limit is in milliseconds. It stays set until changed, so it goes back to 0, meaning no
  // limit, before the test ends; otherwise later tests with long scripts would be stopped.
  Jx_ScriptUtil::SetTimeLimit(200);
  EXPECT_EQ(RunText(u"for (;;) {}"), JX_SCRIPT_ETIMEOUT);
  {
    v8::Isolate* isolate = v8::Isolate::GetCurrent();
    v8::HandleScope scope(isolate);
    v8::Local<v8::Value> spin;
    // Compiling returns at once, as the script merely yields the function. The endless loop starts
    // in the call below, which shows that CallFunction is under the same limit as a run.
    ASSERT_EQ(Jx_ScriptUtil::CompileAndRun(u"spin.js", u"(function() { for (;;) {} })", spin), JX_SCRIPT_OK);
    EXPECT_EQ(Jx_ScriptUtil::CallFunction(spin, {}, 0, nullptr), JX_SCRIPT_ETIMEOUT);
  }
  Jx_ScriptUtil::SetTimeLimit(0);
  std::string value;
  EXPECT_EQ(RunText(u"'alive'", &value), JX_SCRIPT_OK);  // the engine runs on
  EXPECT_EQ(value, "alive");
  EXPECT_NE(engine_fixture::StartErrorLog().find("test.js: script stopped: it ran longer than its time limit"),
            std::string::npos);
}

// Native code that outlasts the limit: the stop the watchdog asked for comes
// after the script's last check for it, so the run completes; the next run
// must not inherit that stop.
void BlockFor(const v8::FunctionCallbackInfo<v8::Value>& info) {
  const int ms = info[0]->Int32Value(info.GetIsolate()->GetCurrentContext()).FromMaybe(0);
  // usleep takes microseconds, so 150 becomes 150000. The script thread is held in native code,
  // where V8 can't interrupt it.
  usleep(static_cast<useconds_t>(ms) * 1000);
}

TEST(ScriptEngine, StopRequestedAfterTheLastCheckDoesNotStopTheNextRun) {
  Platform();
  v8::Isolate* isolate = v8::Isolate::GetCurrent();
  v8::HandleScope scope(isolate);
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  ASSERT_TRUE(context->Global()
                  ->Set(context, ToV8String(u"blockFor"),
                        v8::FunctionTemplate::New(isolate, BlockFor)->GetFunction(context).ToLocalChecked())
                  .FromJust());
  // The 20 ms are over long before the 150 ms of the native call, so the stop is requested while
  // no script code is running.
  Jx_ScriptUtil::SetTimeLimit(20);
  // The result is left unchecked, since this test is about the run that follows.
  RunText(u"blockFor(150); 'done'");
  Jx_ScriptUtil::SetTimeLimit(0);
  std::string value;
  EXPECT_EQ(RunText(u"'next'", &value), JX_SCRIPT_OK);
  EXPECT_EQ(value, "next");
}

TEST(ScriptEngine, ScriptThatExhaustsTheHeapIsStopped) {
  Platform();  // 64 MB of old space
  // An array of 100000 numbers takes about 800 KB at 8 bytes each, so some eighty of them fill the
  // heap.
  EXPECT_EQ(RunText(u"var hog = []; for (;;) hog.push(new Array(100000).fill(1.5));"), JX_SCRIPT_EMEMORY);
  std::string value;
  // The variable is global and would hold the arrays after the stop. Setting it to null lets them
  // be collected, so later tests have a heap to work with.
  EXPECT_EQ(RunText(u"hog = null; 'alive'", &value), JX_SCRIPT_OK);
  EXPECT_EQ(value, "alive");
  EXPECT_NE(engine_fixture::StartErrorLog().find("script stopped: the script heap reached its limit"),
            std::string::npos);
}

// Allocations far past the whole script heap (64 MB) within one engine
// call: the engine must get room for them rather than end the process.
TEST(ScriptEngine, AllocationFarPastTheHeapLimitDoesNotEndTheProcess) {
  Platform();
  // The limit an earlier stop raised comes back once the heap is collected.
  Jx_ScriptUtil::CallGarbageCollector(v8::Isolate::GetCurrent());
  // The array needs about 240 MB at 8 bytes a number, and the text about 120 million characters at
  // 4 for each "1.5,". Finishing and being stopped are both accepted; what counts is that the
  // process goes on.
  const int code = RunText(u"var huge = JSON.stringify(new Array(3e7).fill(1.5)); huge.length");
  EXPECT_TRUE(code == JX_SCRIPT_OK || code == JX_SCRIPT_EMEMORY) << code;
  std::string value;
  EXPECT_EQ(RunText(u"huge = null; 'alive'", &value), JX_SCRIPT_OK);
  EXPECT_EQ(value, "alive");
}

TEST(ScriptEngine, SecondPlatformObjectSharesTheIsolateWithItsOwnContext) {
  Jx_PlatformGlobal* first = Platform();
  v8::Isolate* isolate = v8::Isolate::GetCurrent();
  Jx_ObjectPtrT<Jx_PlatformGlobal> second(new Jx_PlatformGlobal);
  // Two platform objects exist now, the shared one and this one; after the release below the count
  // is back at 1.
  EXPECT_EQ(Jx_PlatformGlobal::GetDestroyCnt(), 2);
  second->m_nDebugMode = 1;  // debug mode turns the code cache off whatever is asked
  // The argument asks for the code cache, but the debug mode set before wins. The call also enters
  // the isolate once more and makes the new context the current one.
  ASSERT_EQ(second->InitializeScriptContext(1), 0);
  EXPECT_EQ(second->m_nCodeCache, 0);
  EXPECT_EQ(second->m_nCodeCacheMode, 0);
  EXPECT_EQ(v8::Isolate::GetCurrent(), isolate);
  {
    v8::HandleScope scope(isolate);
    EXPECT_TRUE(isolate->GetCurrentContext() == second->GetScriptContext().GetLocalContext());
    EXPECT_FALSE(isolate->GetCurrentContext() == first->GetScriptContext().GetLocalContext());
  }
  // The order matters: the context is given up while its isolate is still entered, then the
  // isolate is exited, and the object goes last. Afterwards the first object's context must be
  // current again.
  second->GetScriptContext().DestroyContext();
  isolate->Exit();  // the second object's enter
  second.Release();
  EXPECT_EQ(Jx_PlatformGlobal::GetDestroyCnt(), 1);
  v8::HandleScope scope(isolate);
  EXPECT_TRUE(isolate->GetCurrentContext() == first->GetScriptContext().GetLocalContext());
}

}  // namespace

namespace {

TEST(ScriptEngine, StartScriptsRunsTheModuleScriptsThenEmptiesTheirTable) {
  Jx_PlatformGlobal* platform = Platform();
  Jx_TemplateRegistry& registry = platform->GetTemplateRegistry();
  registry.AddModuleScript(u"fw.js", u"var framework = 'up';");
  EXPECT_EQ(platform->StartScripts(), 0);
  // The scripts have run and are not needed again, so a later start does not repeat them.
  EXPECT_EQ(registry.GetModuleScriptCount(), 0);
  std::string value;
  EXPECT_EQ(RunText(u"framework", &value), JX_SCRIPT_OK);
  EXPECT_EQ(value, "up");

  registry.AddModuleScript(u"env.js", u"nosuchfunction()");
  // One failing module script makes the whole start report -1, and its error is in the log under
  // the script's own name.
  EXPECT_EQ(platform->StartScripts(), -1);
  EXPECT_NE(engine_fixture::StartErrorLog().find("Uncaught ReferenceError: nosuchfunction is not defined [env.js"),
            std::string::npos);
  // The platform object is shared, so the failing script is taken out here; another StartScripts
  // must not meet it.
  registry.RemoveModuleScripts();
}

TEST(ScriptEngine, ProfilerIsMadeOnceAndIdleWorkCollects) {
  Jx_PlatformGlobal* platform = Platform();
  // Without an isolate there is nothing to profile: the call gives null and makes no profiler.
  EXPECT_EQ(platform->GetV8CpuProfiler(nullptr), nullptr);
  v8::CpuProfiler* profiler = platform->GetV8CpuProfiler(v8::Isolate::GetCurrent());
  ASSERT_NE(profiler, nullptr);
  // Later calls must return the same profiler, not a second one for the same isolate.
  EXPECT_EQ(platform->GetV8CpuProfiler(v8::Isolate::GetCurrent()), profiler);
  platform->OnIdle2();
  std::string value;
  EXPECT_EQ(RunText(u"'after idle'", &value), JX_SCRIPT_OK);
}

}  // namespace

namespace {
// Registers the global function of the name in the platform object's
// table under the same name.
void Observe(Jx_PlatformGlobal* platform, const char16_t* name) {
  v8::Isolate* isolate = platform->GetIsolate();
  v8::HandleScope scope(isolate);
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  // The old entry goes first, so that observing a name again replaces the handler. The table keeps
  // the function itself: when a script assigns a new function to the global name, Observe has to
  // be called again.
  platform->GetEventHandler()->RemoveHandle(name);
  platform->GetEventHandler()->SetHandle(
      name, context->Global()->Get(context, Jx_XString(name).ToV8String(isolate)).ToLocalChecked());
}
// The dialog answers No and notes what the handlers had written by then.
std::string g_seenAtQuestion;
int AnswerNo(const Jx_ConfirmRequest&, int& checked) {
  checked = 0;
  g_seenAtQuestion.clear();
  // Runs a script from inside the question, to read what the handlers had done at that moment.
  RunText(u"seen.join()", &g_seenAtQuestion);
  // The bar proves that the question was asked: "|" means asked with no handler before it, while
  // an empty string would mean not asked.
  g_seenAtQuestion += "|";
  return JX_CONFIRM_NO;
}
}  // namespace

TEST(ScriptEngine, ConfirmationHandlersRunAroundTheQuestionWithTheApplicationAsThis) {
  Jx_PlatformGlobal* platform = engine_fixture::Platform();
  ASSERT_EQ(RunText(u"var seen = [];"
                    u"function onbeforeuserconfirm() { seen.push('before:' + this.name); return true; }"
                    u"function onafteruserconfirm() { seen.push('after:' + this.name); }"),
            JX_SCRIPT_OK);
  Observe(platform, u"onbeforeuserconfirm");
  Observe(platform, u"onafteruserconfirm");
  // From here on AnswerNo stands in for the dialog, so no question waits for a person.
  JxPortSetConfirmBackEnd(&AnswerNo);
  std::string seen;
  // Without drovana.getApplication() no handler runs.
  EXPECT_EQ(platform->CallUserConfirm(u"https://h.org/", 1, 0, u""), 0);
  EXPECT_EQ(RunText(u"seen.join()", &seen), JX_SCRIPT_OK);
  EXPECT_EQ(seen, "");
  // The object returned here becomes "this" in the handlers, and its name is the "app" seen in the
  // expected texts.
  ASSERT_EQ(RunText(u"var drovana = { getApplication: function() { return { name: 'app' }; } };"), JX_SCRIPT_OK);
  // The application's prompts, domain and object alike, call "before" ahead
  // of the question and "after" once it is answered; the runtime's own
  // (built-in texts) call neither.
  const struct {
    int object, flag;
    const char* atQuestion;
    const char* after;
  } kPrompts[] = {
      {0, 0, "before:app|", "before:app,after:app"},
      {1, 0, "before:app|", "before:app,after:app"},
      {0, 1, "|", ""},
      {1, 1, "|", ""},
  };
  for (const auto& p : kPrompts) {
    // Assigning a new array is enough, as the handlers look up the global variable at each call.
    ASSERT_EQ(RunText(u"seen = [];"), JX_SCRIPT_OK);
    // Both kinds of prompt return 0 for the answer No, whichever handlers run.
    EXPECT_EQ(p.object ? platform->CallUserConfirmObject(u"x.y", p.flag)
                       : platform->CallUserConfirm(u"https://h.org/", 1, p.flag, u""),
              0);
    EXPECT_EQ(g_seenAtQuestion, p.atQuestion) << p.object << p.flag;
    EXPECT_EQ(RunText(u"seen.join()", &seen), JX_SCRIPT_OK);
    EXPECT_EQ(seen, p.after) << p.object << p.flag;
  }
  // A handler that throws changes nothing; a removed one is not called.
  ASSERT_EQ(RunText(u"seen = []; onbeforeuserconfirm = function() { throw new Error('x'); }"), JX_SCRIPT_OK);
  // The script has replaced the global function, so the table must be given the new one.
  Observe(platform, u"onbeforeuserconfirm");
  EXPECT_EQ(platform->CallUserConfirm(u"https://h.org/", 1, 0, u""), 0);
  platform->GetEventHandler()->RemoveHandle(u"onafteruserconfirm");
  EXPECT_EQ(platform->CallUserConfirm(u"https://h.org/", 1, 0, u""), 0);
  EXPECT_EQ(RunText(u"seen.join()", &seen), JX_SCRIPT_OK);
  // The first question had a throwing "before" and still ran "after"; the second had no "after"
  // any more. Hence exactly one entry.
  EXPECT_EQ(seen, "after:app");
  // Back end and handlers belong to shared state, so both are taken away for the tests that
  // follow.
  JxPortSetConfirmBackEnd(nullptr);
  platform->GetEventHandler()->RemoveAll();
}
