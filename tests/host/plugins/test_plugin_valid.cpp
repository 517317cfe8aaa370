// A script plug-in built only for the binding tests. It offers, in order:
// "drovana" (function add, text tag), "_plugin" under "drovana", a
// template whose parent is never registered, a second "drovana" (which the
// host must refuse, keeping the first) and an index without an object.
#include <v8.h>

#include <cstdlib>

#include "basic/jx_jsobjecttemplate.h"
#include "basic/jx_objectptr.h"
#include "host/jx_pluginrecord.h"

namespace {

// Each argument goes through JavaScript number conversion, so add(1, "2") gives 3 and no arguments
// give 0. A conversion that throws yields an empty Maybe and counts as 0, while text that is not
// numeric becomes NaN and turns the whole sum into NaN.
void Add(const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Local<v8::Context> context = info.GetIsolate()->GetCurrentContext();
  double sum = 0;
  for (int i = 0; i < info.Length(); ++i) sum += info[i]->NumberValue(context).FromMaybe(0);
  info.GetReturnValue().Set(sum);
}

void Hello(const v8::FunctionCallbackInfo<v8::Value>& info) {
  info.GetReturnValue().Set(v8::String::NewFromUtf8Literal(info.GetIsolate(), "hello from _plugin"));
}

class TestTemplate : public Jx_JSObjectTemplate {
 public:
  TestTemplate(const char* tag, bool withAdd) : m_Tag(tag), m_WithAdd(withAdd) {}
  // Needs an entered isolate, since it takes the current one. The template is a local handle of
  // this scope, so it has to be handed to SetInstanceTemplate before the scope closes on return.
  int Setup() override {
    v8::Isolate* isolate = v8::Isolate::GetCurrent();
    v8::HandleScope scope(isolate);
    v8::Local<v8::ObjectTemplate> templ = v8::ObjectTemplate::New(isolate);
    templ->Set(isolate, "tag", v8::String::NewFromUtf8(isolate, m_Tag).ToLocalChecked());
    if (m_WithAdd) {
      templ->Set(isolate, "add", v8::FunctionTemplate::New(isolate, Add));
    } else {
      templ->Set(isolate, "hello", v8::FunctionTemplate::New(isolate, Hello));
    }
    SetInstanceTemplate(templ);
    return 1;
  }

 private:
  // Only the pointer is kept, so the text must outlive the object; the globals below pass string
  // literals.
  const char* m_Tag;
  bool m_WithAdd;
};

// These are built while the library loads, so the constructor just stores its arguments and leaves
// all V8 work to Setup.
Jx_ObjectPtrT<Jx_JSTemplateBase> g_global(new TestTemplate("first", true));
Jx_ObjectPtrT<Jx_JSTemplateBase> g_plugin(new TestTemplate("plugin", false));
Jx_ObjectPtrT<Jx_JSTemplateBase> g_orphan(new TestTemplate("orphan", false));
Jx_ObjectPtrT<Jx_JSTemplateBase> g_second(new TestTemplate("second", true));

// The row number is the index the exported functions take. The object column points at the global
// holder, not at the template itself.
const struct {
  const char16_t* name;
  const char16_t* parent;
  Jx_ObjectPtrT<Jx_JSTemplateBase>* object;
} kRows[] = {
    {u"drovana", nullptr, &g_global},  {u"_plugin", u"drovana", &g_plugin}, {u"x", u"nowhere", &g_orphan},
    {u"drovana", nullptr, &g_second}, {u"empty", nullptr, nullptr},
};
const int kRowCount = sizeof(kRows) / sizeof(kRows[0]);

}  // namespace

extern "C" {

__attribute__((visibility("default"))) int GetTemplateMapCount() { return kRowCount; }

__attribute__((visibility("default"))) const char16_t* GetTemplateName(int index) {
  return index >= 0 && index < kRowCount ? kRows[index].name : nullptr;
}

__attribute__((visibility("default"))) const char16_t* GetTemplateParent(int index) {
  return index >= 0 && index < kRowCount ? kRows[index].parent : nullptr;
}

// Row 4 ("empty") is within range but has no holder, so the null test must come before Get(). The
// global holder keeps its own reference to the object returned.
__attribute__((visibility("default"))) Jx_JSTemplateBase* GetTemplateObject(int index) {
  if (index < 0 || index >= kRowCount || !kRows[index].object) return nullptr;
  return kRows[index].object->Get();
}

__attribute__((visibility("default"))) int Jx_PluginInitialize(JX_PLUGIN_RECORD* record) {
  record->nSize = 64;
  record->pfnGetTemplateMapCount = GetTemplateMapCount;
  record->pfnGetTemplateName = GetTemplateName;
  record->pfnGetTemplateParent = GetTemplateParent;
  record->pfnGetTemplateObject = GetTemplateObject;
  return 1;
}

// Leaves a mark the test can read after the library is gone.
__attribute__((visibility("default"))) int Jx_PluginShutdown() {
  // The first shutdown in a process writes "1" and any later one "2", so "2" means two or more.
  const char* count = getenv("TEST_PLUGIN_VALID_SHUTDOWNS");
  setenv("TEST_PLUGIN_VALID_SHUTDOWNS", count ? "2" : "1", 1);
  return 1;
}

}  // extern "C"
