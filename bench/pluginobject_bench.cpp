// A script loop of 1,000 calls of one native method with three arguments
// (an integer, a number and a text) and a number result, three ways in one
// run:
// - the runtime: "__callPluginObjectHandleMethod" on a plug-in object
//   handle whose object is the tests' dispatch object with a type
//   description (arguments converted by the description, the result back),
//   its description loaded once as a control's type library is;
// - JavaScriptCore, as a GTK program would expose a native object: a
//   JSCClass with the method (javascriptcoregtk-4.1);
// - the runtime's typed call: the same call on the top object of an
//   ActiveX component, the tests' control (its "Mix") registered in a
//   temporary HOME's registry store with its type description beside it
//   and made by a wrapper node of a headless window as a form makes it
//   (each argument converted to the type its description declares, the
//   call by the described member id);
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
  KeptCalc() : Jx_ComObjectT(&IID_IDispatch) { m_Inner->GetTypeInfo(0, 0, &m_Info); }
  ~KeptCalc() override {
    if (m_Info) m_Info->Release();
    m_Inner->Release();
  }
  HRESULT GetTypeInfoCount(uint32_t* count) override { return m_Inner->GetTypeInfoCount(count); }
  HRESULT GetTypeInfo(uint32_t index, LCID, ITypeInfo** out) override {
    *out = index == 0 ? m_Info : nullptr;
    if (!*out) return DISP_E_BADINDEX;
    m_Info->AddRef();
    return S_OK;
  }
  HRESULT GetIDsOfNames(REFIID iid, OLECHAR** names, uint32_t count, LCID lcid, DISPID* ids) override {
    return m_Inner->GetIDsOfNames(iid, names, count, lcid, ids);
  }
  HRESULT Invoke(DISPID id, REFIID iid, LCID lcid, uint16_t flags, DISPPARAMS* p, VARIANT* result, EXCEPINFO* e,
                 uint32_t* arg) override {
    return m_Inner->Invoke(id, iid, lcid, flags, p, result, e, arg);
  }

 private:
  test_com::Calc* m_Inner = new test_com::Calc();
  ITypeInfo* m_Info = nullptr;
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

// The tests' control of the typed kind (its type description lies beside
// the library).
constexpr const char16_t* kTypedControl = u"{5E0A2B11-0101-4C1A-9A00-00000000AC04}";

void SetDefault(JX_HKEY root, const char16_t* path, const char16_t* name, const Jx_XString& value) {
  JX_HKEY key = nullptr;
  if (JxRegCreateKeyEx(root, path, JX_KEY_ALL_ACCESS, &key, nullptr)) return;
  JxRegSetValueEx(key, name, JX_REG_SZ, reinterpret_cast<const uint8_t*>(value.GetData()),
                  static_cast<uint32_t>((value.GetLength() + 1) * 2));
  JxRegCloseKey(key);
}

// The test plug-in and the test control registered in a fresh HOME's
// registry store.
std::string RegisterTestLibraries() {
  const std::string home = JxTestUseTempHome("jx_npbench_", JxTestXdg::kSubfolders);
  g_home = home;
  SetDefault(JX_HKEY_LOCAL_MACHINE, u"Software\\MozillaPlugins\\Test", u"Path", Jx_XString::FromUtf8(JX_TEST_NPAPI));
  Jx_XString server = u"Software\\Classes\\CLSID\\";
  server.Append(kTypedControl);
  server.Append(u"\\InprocServer32");
  SetDefault(JX_HKEY_CURRENT_USER, server.GetData(), nullptr, Jx_XString::FromUtf8(AXTEST_LIB));
  return home;
}

// A wrapper node of the host window that made its component; its top
// object's script handle becomes the global `name`. Null when it did not.
Jx_SGWrapperNode* MakeWrapper(BenchV8& engine, Jx_Window* host, const char16_t* classId, const char16_t* mime,
                              const char* name) {
  v8::HandleScope scope(engine.isolate);
  auto* node = new Jx_SGWrapperNode();
  node->SetWindow(host);
  node->m_WrapperObject.SetHostWnd(host->m_hWnd);
  if (classId) node->m_WrapperObject.SetClassId(classId);
  if (mime) node->m_WrapperObject.SetPluginMIMEType(mime);
  node->SetBoundRect(Jx_Rect{10, 20, 50, 50});
  v8::Local<v8::Value> top;
  if (node->m_WrapperObject.CreateWrapperComponent() != 0 || !node->m_WrapperObject.GetComponent()) return nullptr;
  node->m_WrapperObject.GetComponent()->GetComponentHandle(top);
  if (top.IsEmpty() || top->IsUndefined()) return nullptr;
  v8::Local<v8::Context> local = engine.context.Get(engine.isolate);
  local->Global()->Set(local, v8::String::NewFromUtf8(engine.isolate, name).ToLocalChecked(), top).Check();
  return node;
}

struct Engine {
  BenchV8 engine{Global};
  BenchComponent component;
  std::string home = RegisterTestLibraries();
  Jx_Window* host = nullptr;
  Jx_SGWrapperNode* node = nullptr;
  Jx_SGWrapperNode* control = nullptr;
  Engine() {
    // The plug-in's instance and the control in wrapper nodes of a
    // headless window.
    if (JxPortWndSetBackend(JX_PORT_WND_HEADLESS) || JxPortWndGetBackend() == JX_PORT_WND_HEADLESS) {
      Jx_PluginHosting::Install();
      host = new Jx_Window;
      Jx_Object::AddRef(host);
      if (host->Create(0, 0, 0, 400, 300, nullptr, 0) == 1) {
        node = MakeWrapper(engine, host, nullptr, u"application/x-jx-test", "p");
        control = MakeWrapper(engine, host, kTypedControl, nullptr, "ax");
      }
    }
    const int32_t handle = Jx_PluginObjectHandleManager::GetManager()->Register(
        static_cast<IDispatch*>(new KeptCalc()), &component, JX_PLUGINOBJ_COM | JX_PLUGINOBJ_TOP);
    Run(("var d = drovana, o = new Number(" + std::to_string(static_cast<uint32_t>(handle)) + ");" +
         "function viaHandle() { var s = 0; for (var i = 0; i < " + std::to_string(kCalls) +
         "; ++i) s += d.__callPluginObjectHandleMethod(o, 'Mix', i, 0.5, 'abc'); return s; }"
         "function viaTyped() { var s = 0; for (var i = 0; i < " + std::to_string(kCalls) +
         "; ++i) s += d.__callPluginObjectHandleMethod(ax, 'Mix', i, 0.5, 'abc'); return s; }"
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

// Runs the script loop `call` for the benchmark, each run checked against
// `sum`; `missing` names what the row lacks when it cannot run.
void RunLoop(benchmark::State& state, const char* call, double sum, const char* missing = nullptr) {
  Engine& e = V8Engine();
  if (missing) state.SkipWithError(missing);
  for (auto _ : state)
    if (e.Run(call) != sum) state.SkipWithError("wrong sum");
  state.SetItemsProcessed(state.iterations() * kCalls);
}

void BM_Runtime_PluginObjectHandle(benchmark::State& state) { RunLoop(state, "viaHandle()", kSum); }

void BM_Runtime_ActiveXTypedCall(benchmark::State& state) {
  RunLoop(state, "viaTyped()", kSum, V8Engine().control ? nullptr : "the test control was not made");
}

void BM_Runtime_NpapiObject(benchmark::State& state) {
  RunLoop(state, "viaNpapi()", kNpapiSum, V8Engine().node ? nullptr : "the test plug-in did not load");
}

void BM_V8_PlainFunction(benchmark::State& state) { RunLoop(state, "viaFunction()", kSum); }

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
BENCHMARK(BM_Runtime_ActiveXTypedCall)->Unit(benchmark::kMicrosecond);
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
