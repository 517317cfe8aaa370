// A script loop of 1,000 calls of one native method with three arguments
// (an integer, a number and a text) and a number result, three ways in one
// run:
// - the runtime: "__callPluginObjectHandleMethod" on a plug-in object
//   handle whose object is the tests' dispatch object with a type
//   description (arguments converted by the description, the result back),
//   its description loaded once as a control's type library is;
// - JavaScriptCore, as a GTK program would expose a native object: a
//   JSCClass with the method (javascriptcoregtk-4.1);
// - the runtime again, on the scriptable object of the tests' NPAPI
//   plug-in (its "mix"), registered in a temporary HOME's registry store
//   and loaded by a wrapper node of a headless window as the NPAPI tests
//   load it (arguments as NPAPI values, the method looked up by
//   identifier);
// - a plain V8 function doing the same conversions (the floor).
#include <benchmark/benchmark.h>
#include <jsc/jsc.h>
#include <v8.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "bench_v8.h"
#include "basic/jx_xstring.h"
#include "bindings/elements/jx_pluginelement.h"
#include "common/test_home.h"
#include "plugins/jx_pluginhosting.h"
#include "plugins/jx_pluginobjecthandlemanager.h"
#include "plugins/test_com_objects.h"
#include "port/jx_port_registry.h"
#include "port/jx_port_window.h"
#include "scenegraph/jx_plugincomponent.h"
#include "scenegraph/jx_sgwrappernode.h"
#include "window/jx_window.h"

namespace {

constexpr int kCalls = 1000;

// The object's component: unrestricted, as a trusted application's.
class BenchComponent : public Jx_PluginComponent {};

// The tests' calculator with its type description read once, as a control
// keeps its type library loaded (the tests' object reads its description
// at every request, which would dominate here).
class KeptCalc final : public Jx_ComObjectT<IDispatch> {
 public:
  KeptCalc() : Jx_ComObjectT(&IID_IDispatch) { inner_->GetTypeInfo(0, 0, &info_); }
  ~KeptCalc() override {
    if (info_) info_->Release();
    inner_->Release();
  }
  HRESULT GetTypeInfoCount(uint32_t* count) override { return inner_->GetTypeInfoCount(count); }
  HRESULT GetTypeInfo(uint32_t index, LCID, ITypeInfo** out) override {
    *out = index == 0 ? info_ : nullptr;
    if (!*out) return DISP_E_BADINDEX;
    info_->AddRef();
    return S_OK;
  }
  HRESULT GetIDsOfNames(REFIID iid, OLECHAR** names, uint32_t count, LCID lcid, DISPID* ids) override {
    return inner_->GetIDsOfNames(iid, names, count, lcid, ids);
  }
  HRESULT Invoke(DISPID id, REFIID iid, LCID lcid, uint16_t flags, DISPPARAMS* p, VARIANT* result, EXCEPINFO* e,
                 uint32_t* arg) override {
    return inner_->Invoke(id, iid, lcid, flags, p, result, e, arg);
  }

 private:
  test_com::Calc* inner_ = new test_com::Calc();
  ITypeInfo* info_ = nullptr;
};

void NativeMix(const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Local<v8::Context> context = info.GetIsolate()->GetCurrentContext();
  const int32_t n = info[0]->Int32Value(context).FromMaybe(0);
  const double d = info[1]->NumberValue(context).FromMaybe(0);
  v8::String::Value s(info.GetIsolate(), info[2]);
  info.GetReturnValue().Set(n + d + s.length());
}

v8::Local<v8::ObjectTemplate> Global(v8::Isolate* isolate) {
  v8::Local<v8::ObjectTemplate> drovana = v8::ObjectTemplate::New(isolate);
  drovana->Set(isolate, "__callPluginObjectHandleMethod",
               v8::FunctionTemplate::New(isolate, JxCallPluginObjectHandleMethod));
  v8::Local<v8::ObjectTemplate> global = v8::ObjectTemplate::New(isolate);
  global->Set(isolate, "drovana", drovana);
  global->Set(isolate, "mix", v8::FunctionTemplate::New(isolate, NativeMix));
  return global;
}

// The fresh HOME of the run, removed when the benchmarks are done.
std::string g_home;

// The test plug-in registered in a fresh HOME's registry store.
std::string RegisterNpapiPlugin() {
  const std::string home = JxTestUseTempHome("jx_npbench_", JxTestXdg::kSubfolders);
  g_home = home;
  JX_HKEY key = nullptr;
  if (JxRegCreateKeyEx(JX_HKEY_LOCAL_MACHINE, u"Software\\MozillaPlugins\\Test", JX_KEY_ALL_ACCESS, &key, nullptr))
    return home;
  const Jx_XString path = Jx_XString::FromUtf8(JX_TEST_NPAPI);
  JxRegSetValueEx(key, u"Path", JX_REG_SZ, reinterpret_cast<const uint8_t*>(path.GetData()),
                  static_cast<uint32_t>((path.GetLength() + 1) * 2));
  JxRegCloseKey(key);
  return home;
}

struct Engine {
  BenchV8 engine{Global};
  BenchComponent component;
  std::string home = RegisterNpapiPlugin();
  Jx_Window* host = nullptr;
  Jx_SGWrapperNode* node = nullptr;
  Engine() {
    // The plug-in's instance in a wrapper node of a headless window.
    if (JxPortWndSetBackend(JX_PORT_WND_HEADLESS) || JxPortWndGetBackend() == JX_PORT_WND_HEADLESS) {
      Jx_PluginHosting::Install();
      host = new Jx_Window;
      Jx_Object::AddRef(host);
      if (host->Create(0, 0, 0, 400, 300, nullptr, 0) == 1) {
        v8::HandleScope scope(engine.isolate);
        node = new Jx_SGWrapperNode();
        node->SetWindow(host);
        node->m_WrapperObject.SetHostWnd(host->m_hWnd);
        node->m_WrapperObject.SetPluginMIMEType(u"application/x-jx-test");
        node->SetBoundRect(Jx_Rect{10, 20, 50, 50});
        v8::Local<v8::Value> top;
        if (node->m_WrapperObject.CreateWrapperComponent() == 0 && node->m_WrapperObject.GetComponent()) {
          node->m_WrapperObject.GetComponent()->GetComponentHandle(top);
          v8::Local<v8::Context> local = engine.context.Get(engine.isolate);
          if (!top.IsEmpty())
            local->Global()->Set(local, v8::String::NewFromUtf8Literal(engine.isolate, "p"), top).Check();
        }
      }
    }
    const int32_t handle = Jx_PluginObjectHandleManager::GetManager()->Register(
        static_cast<IDispatch*>(new KeptCalc()), &component, JX_PLUGINOBJ_COM | JX_PLUGINOBJ_TOP);
    Run(("var d = drovana, o = new Number(" + std::to_string(static_cast<uint32_t>(handle)) + ");" +
         "function viaHandle() { var s = 0; for (var i = 0; i < " + std::to_string(kCalls) +
         "; ++i) s += d.__callPluginObjectHandleMethod(o, 'Mix', i, 0.5, 'abc'); return s; }"
         "function viaNpapi() { var s = 0; for (var i = 0; i < " + std::to_string(kCalls) +
         "; ++i) s += d.__callPluginObjectHandleMethod(p, 'mix', i, 0.5, 'abc'); return s; }"
         "function viaFunction() { var s = 0; for (var i = 0; i < " + std::to_string(kCalls) +
         "; ++i) s += mix(i, 0.5, 'abc'); return s; }")
            .c_str());
  }
  double Run(const char* source) {
    v8::Isolate* isolate = engine.isolate;
    v8::HandleScope scope(isolate);
    v8::Local<v8::Context> local = engine.context.Get(isolate);
    v8::Local<v8::Script> script =
        v8::Script::Compile(local, v8::String::NewFromUtf8(isolate, source).ToLocalChecked()).ToLocalChecked();
    v8::Local<v8::Value> result;
    if (!script->Run(local).ToLocal(&result)) return -1;
    return result->NumberValue(local).FromMaybe(-1);
  }
};

Engine& V8Engine() {
  static Engine e;
  return e;
}

// The sum every way gives: sum(i) + 1000 * (0.5 + 3).
constexpr double kSum = (kCalls - 1) * kCalls / 2.0 + kCalls * 3.5;
// A script number reaches an NPAPI object as an integer: 0.5 arrives as 0.
constexpr double kNpapiSum = kSum - kCalls * 0.5;

void BM_Runtime_PluginObjectHandle(benchmark::State& state) {
  Engine& e = V8Engine();
  for (auto _ : state)
    if (e.Run("viaHandle()") != kSum) state.SkipWithError("wrong sum");
  state.SetItemsProcessed(state.iterations() * kCalls);
}

void BM_Runtime_NpapiObject(benchmark::State& state) {
  Engine& e = V8Engine();
  if (!e.node) state.SkipWithError("the test plug-in did not load");
  for (auto _ : state)
    if (e.Run("viaNpapi()") != kNpapiSum) state.SkipWithError("wrong sum");
  state.SetItemsProcessed(state.iterations() * kCalls);
}

void BM_V8_PlainFunction(benchmark::State& state) {
  Engine& e = V8Engine();
  for (auto _ : state)
    if (e.Run("viaFunction()") != kSum) state.SkipWithError("wrong sum");
  state.SetItemsProcessed(state.iterations() * kCalls);
}

double JscMix(gpointer, int n, double d, const char* s) { return n + d + static_cast<double>(strlen(s)); }

void BM_JavaScriptCore_GObjectClass(benchmark::State& state) {
  JSCContext* context = jsc_context_new();
  JSCClass* cls = jsc_context_register_class(context, "Calc", nullptr, nullptr, nullptr);
  jsc_class_add_method(cls, "mix", G_CALLBACK(JscMix), nullptr, nullptr, G_TYPE_DOUBLE, 3, G_TYPE_INT, G_TYPE_DOUBLE,
                       G_TYPE_STRING);
  JSCValue* calc = jsc_value_new_object(context, GINT_TO_POINTER(1), cls);
  jsc_context_set_value(context, "calc", calc);
  const std::string loop = "(function () { var s = 0; for (var i = 0; i < " + std::to_string(kCalls) +
                           "; ++i) s += calc.mix(i, 0.5, 'abc'); return s; })()";
  for (auto _ : state) {
    JSCValue* result = jsc_context_evaluate(context, loop.c_str(), -1);
    if (jsc_value_to_double(result) != kSum) state.SkipWithError("wrong sum");
    g_object_unref(result);
  }
  state.SetItemsProcessed(state.iterations() * kCalls);
  g_object_unref(calc);
  g_object_unref(context);
}

BENCHMARK(BM_Runtime_PluginObjectHandle)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Runtime_NpapiObject)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_JavaScriptCore_GObjectClass)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_V8_PlainFunction)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (!g_home.empty()) std::filesystem::remove_all(g_home);
  return 0;
}
