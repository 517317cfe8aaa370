/*
 * Carries property reads, property writes and method calls from script to a plug-in object,
 * choosing the route by the record's flags: web-view component, COM dispatch or NPAPI class table.
 * Script arguments are converted to VARIANT or NPVariant, the member name is resolved to an id,
 * the call is made, and the result is converted back with the record's component. For COM records
 * the trust check comes before the object is asked for a name. A top object's component may serve
 * a call itself through an interface found by dynamic_cast. Parameter descriptions learnt on the
 * way are cached on the record, and the NPAPI identifier function is shared by all records.
 */
#include "plugins/jx_pluginobjectwrapper.h"

#include <v8.h>

#include <list>
#include <memory>
#include <string>
#include <vector>

#include "basic/jx_promiseresolver.h"
#include "host/jx_platformglobal.h"
#include "memalloc/jx_memalloc.h"
#include "plugins/jx_pluginconvert.h"
#include "scenegraph/jx_plugincomponent.h"

namespace {

// Null until JxSetNPIdentifierProc is called; until then BrowserIdentifierOf gives null and NPAPI
// lookups end in JX_ACCESSOR_NO_MEMBER.
Jx_NPIdentifierProc g_identifier = nullptr;
// Used for name lookup and for property reads and writes; method invocations pass 0 in the same
// place.
constexpr LCID kDispatchNameLocale = 0x800;

bool IsCom(const PLUGINOBJECT* r) { return r && (r->m_nFlags & JX_PLUGINOBJ_COM); }
bool IsNp(const PLUGINOBJECT* r) { return r && (r->m_nFlags & JX_PLUGINOBJ_NPAPI); }
bool IsWebView(const PLUGINOBJECT* r) { return r && (r->m_nFlags & JX_PLUGINOBJ_WEBVIEW); }
bool IsTop(const PLUGINOBJECT* r) { return r && (r->m_nFlags & JX_PLUGINOBJ_TOP); }

// A top object of a component asks the component's trust check.
bool Trusted(const PLUGINOBJECT* r) { return !IsTop(r) || !r->m_pComponent || r->m_pComponent->CheckPluginObjectTrust(); }

// Null for an object that is not a top object, for a closed component, and for a component that
// does not implement the interface. Callers take null as the sign to use plain dispatch or to do
// nothing.
Jx_ComTopObjectCalls* ComTop(const PLUGINOBJECT* r) {
  return IsTop(r) && r->m_pComponent ? dynamic_cast<Jx_ComTopObjectCalls*>(r->m_pComponent) : nullptr;
}

Jx_WebViewTopObjectCalls* WebTop(const PLUGINOBJECT* r) {
  return IsTop(r) && r->m_pComponent ? dynamic_cast<Jx_WebViewTopObjectCalls*>(r->m_pComponent) : nullptr;
}

// False for a null object or an empty name, without asking the object, so callers can pass a
// record's pointer unchecked. The const_cast is there because GetIDsOfNames takes non-const
// strings.
bool DispatchIdOf(IDispatch* d, const Jx_XString& name, DISPID* id) {
  OLECHAR* names[1] = {const_cast<OLECHAR*>(name.GetData() ? name.GetData() : u"")};
  return d && !name.IsEmpty() && SUCCEEDED(d->GetIDsOfNames(IID_NULL, names, 1, kDispatchNameLocale, id));
}

// A COM record's dispatch object and the id of its member, for an
// accessor: done when both are there; not handled without an object, not
// allowed while the user does not trust it, no member for an unknown name.
ENUM_ACCESSOR_RESULT ComMember(PLUGINOBJECT* record, const Jx_XString& name, IDispatch** d, DISPID* id) {
  *d = static_cast<IDispatch*>(record->m_pObject);
  // The object is tested before trust, so a record already emptied by its closed component does
  // not start a trust check.
  if (!*d) return JX_ACCESSOR_NOT_HANDLED;
  if (!Trusted(record)) return JX_ACCESSOR_NOT_ALLOWED;
  return DispatchIdOf(*d, name, id) ? JX_ACCESSOR_DONE : JX_ACCESSOR_NO_MEMBER;
}

// Arguments of one call, last first, with their by-reference storage; both
// cleared when it goes.
class Args {
 public:
  // A few arguments (most calls) live in the object itself, not the heap.
  explicit Args(int n) : m_nCount(static_cast<size_t>(n > 0 ? n : 0)) {
    // One block holds both halves, arguments first and their storage after them. Up to 6 arguments
    // fit the 12 slots of m_Few; 7 need a heap block of 14.
    if (m_nCount > kFew) m_Heap.resize(m_nCount * 2);
    m_pArgs = m_nCount > kFew ? m_Heap.data() : m_Few;
    m_pStore = m_pArgs + m_nCount;
    // Every slot must be a valid empty VARIANT from the start, because the destructor clears them
    // all, even those that no conversion filled.
    for (size_t i = 0; i < m_nCount; ++i) VariantInit(&m_pArgs[i]), VariantInit(&m_pStore[i]);
  }
  ~Args() {
    for (size_t i = 0; i < m_nCount; ++i) VariantClear(&m_pArgs[i]), VariantClear(&m_pStore[i]);
  }
  // Not copyable: m_pArgs may point into m_Few of this very object, and a copy would clear the
  // same VARIANTs a second time.
  Args(const Args&) = delete;
  Args& operator=(const Args&) = delete;
  int Count() const { return static_cast<int>(m_nCount); }
  // Maps the script's argument order to the reversed order dispatch expects. With 3 arguments,
  // Arg(0) is m_pArgs[2] and Arg(2) is m_pArgs[0]. k must lie in 0 to Count() - 1.
  VARIANT* Arg(int k) { return &m_pArgs[m_nCount - 1 - static_cast<size_t>(k)]; }
  // Same reversal as Arg, so Store(k) is the by-reference storage that belongs to Arg(k).
  VARIANT* Store(int k) { return &m_pStore[m_nCount - 1 - static_cast<size_t>(k)]; }
  // The result points into this object, so the Args must outlive the invocation that uses it.
  DISPPARAMS Params() {
    DISPPARAMS p;
    p.rgvarg = m_nCount ? m_pArgs : nullptr;
    p.cArgs = static_cast<uint32_t>(m_nCount);
    return p;
  }

 private:
  static constexpr size_t kFew = 6;
  size_t m_nCount;
  VARIANT m_Few[kFew * 2];
  std::vector<VARIANT> m_Heap;
  VARIANT* m_pArgs;
  VARIANT* m_pStore;
};

// A method's result to script: nothing comes back as 0.
v8::Local<v8::Value> MethodResult(v8::Isolate* isolate, PLUGINOBJECT* record, const VARIANT& result) {
  // Lets script tell a method that succeeded without a value, which gives 0, from a failed call,
  // which leaves undefined.
  if (result.vt == VT_EMPTY) return v8::Integer::New(isolate, 0);
  return ConvertVariantToValue(record->m_pComponent, &result);
}

}  // namespace

// The parameter descriptions of the methods called on one object, by member
// id and name as called. An object's type information does not change while
// it lives, and walking it (every function's names read anew) cost more
// than the call itself.
struct Jx_PluginMethodCache {
  // Both id and name must match for a hit, so one member called under two spellings takes two
  // entries. The descriptions are shared, so a caller can go on using them while the vector grows
  // or the cache is dropped.
  struct Entry {
    DISPID id;
    Jx_XString name;
    std::shared_ptr<const std::vector<JX_AX_PARAM_INFO>> descs;
  };
  std::vector<Entry> entries;
};

namespace {

// Methods remembered per object; beyond that the rest are read every call.
constexpr size_t kMaxKeptMethods = 64;

// Shared: a conversion running script may call the object again meanwhile.
std::shared_ptr<const std::vector<JX_AX_PARAM_INFO>> ParamDescs(PLUGINOBJECT* record, IDispatch* d,
                                                                const Jx_XString& name, DISPID id) {
  if (!record->m_pMethods) record->m_pMethods = std::make_shared<Jx_PluginMethodCache>();
  // A second owner for the length of this function: ReleaseObject resets record->m_pMethods, and
  // the entries must not vanish while they are being used.
  const std::shared_ptr<Jx_PluginMethodCache> cache = record->m_pMethods;
  for (const Jx_PluginMethodCache::Entry& e : cache->entries)
    if (e.id == id && e.name == name) return e.descs;
  auto descs = std::make_shared<std::vector<JX_AX_PARAM_INFO>>();
  GetMethodParamDescs(d, name, id, *descs);
  // At the limit nothing is evicted. The 65th method still gets its descriptions, but they are
  // read again on each call.
  if (cache->entries.size() < kMaxKeptMethods) cache->entries.push_back({id, name, descs});
  return descs;
}

// A COM method call by the plain dispatch route, arguments typed where the
// type information describes them. S_OK with the result set.
HRESULT ComCall(PLUGINOBJECT* record, const Jx_XString& name, const Jx_PluginObjectWrapper::Info& info, int first,
                VARIANT* result, bool* known) {
  // May be null; DispatchIdOf then fails and the call ends as an unknown name. The known flag lets
  // Accessor_CallMethod report a missing member apart from an invocation that failed.
  auto* d = static_cast<IDispatch*>(record->m_pObject);
  DISPID id = 0;
  *known = DispatchIdOf(d, name, &id);
  if (!*known) return DISP_E_UNKNOWNNAME;
  // Script arguments before `first` are not the method's own. A call with 5 values and first = 2
  // passes 3, and info[2] lands in Arg(0), the last slot of the array.
  const int n = info.Length() - first;
  Args args(n);
  if (n > 0) {
    // Held by a local owner, since converting an argument may run script that calls this object
    // again and changes the cache.
    const std::shared_ptr<const std::vector<JX_AX_PARAM_INFO>> kept = ParamDescs(record, d, name, id);
    const std::vector<JX_AX_PARAM_INFO>& descs = *kept;
    for (int k = 0; k < n; ++k) {
      // Arguments beyond the described parameters are still passed, converted by the general rule.
      // With no descriptions at all, that applies to the whole list.
      if (static_cast<size_t>(k) < descs.size())
        ConvertValueToTypedVariant(descs[k], nullptr, info[first + k], args.Arg(k), args.Store(k));
      else
        ConvertValueToVariant(info[first + k], args.Arg(k));
    }
  }
  DISPPARAMS params = args.Params();
  return JxInvokeDispatch(d, id, 0, DISPATCH_METHOD, &params, result);
}

// Null means no function is installed or the name is empty; NpProperty and NpCall both report that
// as a missing member.
NPIdentifier BrowserIdentifierOf(const Jx_XString& name) {
  if (!g_identifier || name.IsEmpty()) return nullptr;
  return g_identifier(name.ToUtf8().c_str());
}

// A string the plug-in handed back is the caller's to free (the plug-in
// made it with the browser's memalloc) once script has its copy.
void FreeNpString(NPVariant& v) {
  // Call this only after the value has been converted, since the characters are gone afterwards.
  // Clearing pointer and length keeps the variant from referring to freed memory.
  if (v.type != NPVariantType_String) return;
  _JxMemFree(const_cast<NPUTF8*>(v.value.stringValue.UTF8Characters));
  v.value.stringValue.UTF8Characters = nullptr;
  v.value.stringValue.UTF8Length = 0;
}

// Null also for a record without the NPAPI flag, so NpCall and NpProperty answer
// JX_ACCESSOR_NOT_HANDLED for such records.
NPObject* NpObject(const PLUGINOBJECT* r) { return IsNp(r) ? static_cast<NPObject*>(r->m_pObject) : nullptr; }

// An NPAPI property the object's class can read (or write): DONE with the
// object and identifier, or why not.
ENUM_ACCESSOR_RESULT NpProperty(PLUGINOBJECT* record, const Jx_XString& name, bool write, NPObject** o,
                                NPIdentifier* id) {
  *o = NpObject(record);
  NPClass* cls = *o ? (*o)->_class : nullptr;
  // The class table's entries are optional, so each one needed is tested before use. A missing
  // entry means the object cannot serve this kind of access at all, which differs from a name it
  // does not have.
  if (!cls || !cls->hasProperty || !(write ? cls->setProperty != nullptr : cls->getProperty != nullptr))
    return JX_ACCESSOR_NOT_HANDLED;
  *id = BrowserIdentifierOf(name);
  if (!*id || !cls->hasProperty(*o, *id)) return JX_ACCESSOR_NO_MEMBER;
  return JX_ACCESSOR_DONE;
}

// An NPAPI method call: DONE with the result, or why not.
ENUM_ACCESSOR_RESULT NpCall(PLUGINOBJECT* record, const Jx_XString& name, const Jx_PluginObjectWrapper::Info& info,
                            int first, v8::Local<v8::Value>* out) {
  NPObject* o = NpObject(record);
  if (!o || !o->_class || !o->_class->hasMethod || !o->_class->invoke) return JX_ACCESSOR_NOT_HANDLED;
  NPIdentifier id = BrowserIdentifierOf(name);
  if (!id || !o->_class->hasMethod(o, id)) return JX_ACCESSOR_NO_MEMBER;
  // Backs the string arguments, so it has to live until invoke returns. A list keeps earlier
  // strings in place as more are added, where a growing vector could move them.
  std::list<std::string> texts;
  const int n = info.Length() > first ? info.Length() - first : 0;
  // Most calls pass a few arguments: no allocation for them.
  NPVariant few[8];
  std::vector<NPVariant> many(n > 8 ? static_cast<size_t>(n) : 0);
  // Eight arguments still use the stack array; nine switch to the vector.
  NPVariant* args = n > 8 ? many.data() : few;
  for (int k = 0; k < n; ++k) ConvertValueToNPVariant(info[first + k], &args[k], texts);
  NPVariant result;
  // Preset to void so that a plug-in that reports success without writing a result still leaves
  // something convertible.
  result.type = NPVariantType_Void;
  result.value.objectValue = nullptr;
  if (!o->_class->invoke(o, id, n > 0 ? args : nullptr, static_cast<uint32_t>(n), &result))
    return JX_ACCESSOR_FAILED;
  *out = ConvertNPVariantToValue(record->m_pComponent, result);
  FreeNpString(result);
  return JX_ACCESSOR_DONE;
}

}  // namespace

void JxSetNPIdentifierProc(Jx_NPIdentifierProc proc) { g_identifier = proc; }

// The arguments are the handle, the method name, then the method's own from index 2. The web-view
// flag is tested first, so a record that also carries the COM flag takes the web-view route.
// Whatever is neither web-view nor COM goes to NpCall, which declines it unless it is an NPAPI
// object.
void Jx_PluginObjectWrapper::CallMethod(PLUGINOBJECT* record, const Info& info) {
  v8::Isolate* isolate = info.GetIsolate();
  info.GetReturnValue().SetUndefined();
  if (!record || info.Length() < 2) return;
  const Jx_XString name = JxPluginText(info[1]);
  VARIANT result;
  VariantInit(&result);
  if (IsWebView(record)) {
    Jx_WebViewTopObjectCalls* web = WebTop(record);
    if (web && web->CallByName(name, info, 2, &result) == 0) info.GetReturnValue().Set(MethodResult(isolate, record, result));
    VariantClear(&result);
    return;
  }
  if (IsCom(record)) {
    if (!Trusted(record)) return;
    // The component gets the first try at its top object. Any nonzero answer counts as not served
    // and falls through to plain dispatch.
    if (Jx_ComTopObjectCalls* top = ComTop(record)) {
      if (top->CallTypedMethod(name, info, 2, &result) == 0) {
        info.GetReturnValue().Set(MethodResult(isolate, record, result));
        VariantClear(&result);
        return;
      }
      // Drops whatever the declined attempt left behind, since the same VARIANT is handed to
      // ComCall next.
      VariantClear(&result);
    }
    bool known = false;
    if (record->m_pObject && SUCCEEDED(ComCall(record, name, info, 2, &result, &known)))
      info.GetReturnValue().Set(MethodResult(isolate, record, result));
    VariantClear(&result);
    return;
  }
  v8::Local<v8::Value> out;
  if (NpCall(record, name, info, 2, &out) == JX_ACCESSOR_DONE) info.GetReturnValue().Set(out);
}

// The VARIANT form that ConfirmedCall uses. It serves web-view and COM records; any other record
// is left alone. The caller keeps ownership of args and clears them afterwards.
void Jx_PluginObjectWrapper::CallMethod(PLUGINOBJECT* record, VARIANT* args, int count) {
  if (!record || !args || count <= 1) return;
  Jx_XString name;
  // A name that is not a string stays empty, and DispatchIdOf then refuses it on the dispatch
  // route.
  if (args[1].vt == VT_BSTR && args[1].bstrVal) name = Jx_XString(args[1].bstrVal, static_cast<int>(SysStringLen(args[1].bstrVal)));
  // The arguments after the name, last first as every call passes them.
  std::vector<VARIANT> reversed(static_cast<size_t>(count - 2));
  // Shallow copies that must not be cleared here, as args still owns the contents. With count = 5,
  // args[2] goes to reversed[2] and args[4] to reversed[0].
  for (int i = 2; i < count; ++i) reversed[static_cast<size_t>(count - 1 - i)] = args[i];
  VARIANT* list = reversed.empty() ? nullptr : reversed.data();
  const int n = static_cast<int>(reversed.size());
  if (IsWebView(record)) {
    if (Jx_WebViewTopObjectCalls* web = WebTop(record)) web->CallByNameVariant(name, list, n);
    return;
  }
  if (!IsCom(record) || !Trusted(record)) return;
  if (Jx_ComTopObjectCalls* top = ComTop(record))
    if (top->CallVariantMethod(name, list, n) == 0) return;
  auto* d = static_cast<IDispatch*>(record->m_pObject);
  DISPID id = 0;
  if (!DispatchIdOf(d, name, &id)) return;
  DISPPARAMS params;
  params.rgvarg = list;
  params.cArgs = static_cast<uint32_t>(n);
  VARIANT result;
  VariantInit(&result);
  JxInvokeDispatch(d, id, 0, DISPATCH_METHOD, &params, &result);
  VariantClear(&result);
}

// Rejects for what can be tested before the call, since CallMethod itself reports such cases only
// by leaving undefined. The web-view route hands the resolver on and returns unsettled; the COM
// and NPAPI routes settle before returning.
void Jx_PluginObjectWrapper::CallMethodResolve(PLUGINOBJECT* record, Jx_PromiseResolver* resolver, const Info& info) {
  v8::Isolate* isolate = info.GetIsolate();
  info.GetReturnValue().SetUndefined();
  if (!resolver) return;
  auto reject = [&](const char16_t* text) { resolver->Reject(JxPluginString(isolate, text)); };
  if (info.Length() < 2) return reject(u"insufficient arguments");
  if (!record) return reject(u"unexpected plugin");
  const Jx_XString name = JxPluginText(info[1]);
  if (IsWebView(record)) {
    if (!IsTop(record)) return reject(u"unexpected plugin object type");
    Jx_WebViewTopObjectCalls* web = WebTop(record);
    if (!record->m_pObject || !web) return reject(u"unexpected plugin component");
    web->CallByNamePromise(name, info, 2, resolver);
    return;
  }
  // Runs the ordinary call and moves its return value into the promise, then resets the return
  // value so that script does not get the result twice. A call that fails inside CallMethod
  // resolves with undefined.
  auto settle = [&] {
    CallMethod(record, info);
    v8::Local<v8::Value> value = info.GetReturnValue().Get();
    resolver->Resolve(value.IsEmpty() ? v8::Local<v8::Value>(v8::Undefined(isolate)) : value);
    info.GetReturnValue().SetUndefined();
  };
  if (IsCom(record)) {
    if (!record->m_pObject) return reject(u"unexpected plugin");
    if (!Trusted(record)) return reject(u"Not allowed by user");
    return settle();
  }
  if (IsNp(record)) {
    NPObject* o = NpObject(record);
    if (!o || !o->_class || !o->_class->hasMethod || !o->_class->invoke)
      return reject(u"unexpected plugin object or method");
    return settle();
  }
  reject(u"unexpected plugin object type");
}

// Differs from CallMethod for COM records: arguments are converted with the target dispatch object
// at hand, and neither the component's own call interface nor the parameter descriptions are
// consulted. NPAPI records take the same path as in CallMethod.
void Jx_PluginObjectWrapper::CallScriptMethod(PLUGINOBJECT* record, const Info& info) {
  v8::Isolate* isolate = info.GetIsolate();
  info.GetReturnValue().SetUndefined();
  if (!record || info.Length() < 2) return;
  const Jx_XString name = JxPluginText(info[1]);
  if (IsCom(record)) {
    auto* d = static_cast<IDispatch*>(record->m_pObject);
    DISPID id = 0;
    if (!d || !Trusted(record) || !DispatchIdOf(d, name, &id)) return;
    Args args(info.Length() - 2);
    for (int k = 0; k < args.Count(); ++k) ConvertValueToScriptVariant(d, info[2 + k], args.Arg(k));
    DISPPARAMS params = args.Params();
    VARIANT result;
    VariantInit(&result);
    if (SUCCEEDED(JxInvokeDispatch(d, id, 0, DISPATCH_METHOD, &params, &result)))
      info.GetReturnValue().Set(MethodResult(isolate, record, result));
    VariantClear(&result);
    return;
  }
  v8::Local<v8::Value> out;
  if (NpCall(record, name, info, 2, &out) == JX_ACCESSOR_DONE) info.GetReturnValue().Set(out);
}

// Values from index 2 on are arguments of the property, used for COM records only. For a COM top
// object whose component implements the interface, that component's answer is final and plain
// dispatch is not tried.
void Jx_PluginObjectWrapper::GetAttribute(PLUGINOBJECT* record, const Info& info) {
  info.GetReturnValue().SetUndefined();
  if (!record || info.Length() < 2) return;
  const Jx_XString name = JxPluginText(info[1]);
  if (IsNp(record)) {
    v8::Local<v8::Value> out;
    if (Accessor_GetAttribute(record, name, &out) == JX_ACCESSOR_DONE) info.GetReturnValue().Set(out);
    return;
  }
  if (!IsCom(record) || !record->m_pObject || !Trusted(record)) return;
  Args args(info.Length() - 2);
  for (int k = 0; k < args.Count(); ++k) ConvertValueToVariant(info[2 + k], args.Arg(k));
  VARIANT result;
  VariantInit(&result);
  bool read = false;
  if (Jx_ComTopObjectCalls* top = ComTop(record)) {
    // The highest k is the start of the reversed array: with 3 arguments, Arg(2) is m_pArgs[0].
    // With none, a null pointer is passed, because Arg(-1) would be outside the arguments.
    read = top->GetProperty(name, args.Count() ? args.Arg(args.Count() - 1) : nullptr, args.Count(), &result) == 0;
  } else {
    auto* d = static_cast<IDispatch*>(record->m_pObject);
    DISPID id = 0;
    DISPPARAMS params = args.Params();
    read = DispatchIdOf(d, name, &id) && SUCCEEDED(JxInvokeDispatch(d, id, kDispatchNameLocale, DISPATCH_PROPERTYGET, &params, &result));
  }
  // An empty result is left to the converter here, while Accessor_GetAttribute turns it into 0.
  if (read) info.GetReturnValue().Set(ConvertVariantToValue(record->m_pComponent, &result));
  VariantClear(&result);
}

// Drops the outcome, so script sees no difference between a write that worked and one that was
// refused.
void Jx_PluginObjectWrapper::SetAttribute(PLUGINOBJECT* record, const Jx_XString& name, v8::Local<v8::Value> value) {
  v8::Local<v8::Value> ignored;
  Accessor_SetAttribute(record, name, &ignored, value);
}

void Jx_PluginObjectWrapper::GetPersistData(PLUGINOBJECT* record, const Info& info) {
  info.GetReturnValue().SetUndefined();
  // Only a COM top object whose component implements the interface has persisted state; for other
  // records the result stays undefined, and the two setters do nothing.
  if (Jx_ComTopObjectCalls* top = IsCom(record) ? ComTop(record) : nullptr)
    info.GetReturnValue().Set(JxPluginString(info.GetIsolate(), top->GetPersistData()));
}

void Jx_PluginObjectWrapper::GetUsePersistData(PLUGINOBJECT* record, const Info& info) {
  info.GetReturnValue().SetUndefined();
  if (Jx_ComTopObjectCalls* top = IsCom(record) ? ComTop(record) : nullptr)
    info.GetReturnValue().Set(top->GetUsePersistData() != 0);
}

void Jx_PluginObjectWrapper::SetPersistData(PLUGINOBJECT* record, const Jx_XString& text) {
  if (Jx_ComTopObjectCalls* top = IsCom(record) ? ComTop(record) : nullptr) top->SetPersistData(text);
}

void Jx_PluginObjectWrapper::SetUsePersistData(PLUGINOBJECT* record, int use) {
  if (Jx_ComTopObjectCalls* top = IsCom(record) ? ComTop(record) : nullptr) top->SetUsePersistData(use);
}

// Writes *result only when it returns JX_ACCESSOR_DONE; with other outcomes the caller's value is
// unchanged. Reads through plain dispatch even for a top object, without asking its component.
ENUM_ACCESSOR_RESULT Jx_PluginObjectWrapper::Accessor_GetAttribute(PLUGINOBJECT* record, const Jx_XString& name,
                                                                   v8::Local<v8::Value>* result) {
  if (!record || name.IsEmpty()) return JX_ACCESSOR_NOT_HANDLED;
  v8::Isolate* isolate = v8::Isolate::GetCurrent();
  if (IsCom(record)) {
    IDispatch* d = nullptr;
    DISPID id = 0;
    const ENUM_ACCESSOR_RESULT member = ComMember(record, name, &d, &id);
    if (member != JX_ACCESSOR_DONE) return member;
    DISPPARAMS none;
    VARIANT v;
    VariantInit(&v);
    if (FAILED(JxInvokeDispatch(d, id, kDispatchNameLocale, DISPATCH_PROPERTYGET, &none, &v))) return JX_ACCESSOR_FAILED;
    *result = v.vt == VT_EMPTY ? v8::Local<v8::Value>(v8::Integer::New(isolate, 0))
                               : ConvertVariantToValue(record->m_pComponent, &v);
    VariantClear(&v);
    return JX_ACCESSOR_DONE;
  }
  if (IsNp(record)) {
    NPObject* o = nullptr;
    NPIdentifier id = nullptr;
    const ENUM_ACCESSOR_RESULT found = NpProperty(record, name, false, &o, &id);
    if (found != JX_ACCESSOR_DONE) return found;
    NPVariant v;
    v.type = NPVariantType_Void;
    v.value.objectValue = nullptr;
    if (!o->_class->getProperty(o, id, &v)) return JX_ACCESSOR_FAILED;
    *result = ConvertNPVariantToValue(record->m_pComponent, v);
    // Must follow the conversion above, which still reads the string's characters.
    FreeNpString(v);
    return JX_ACCESSOR_DONE;
  }
  return JX_ACCESSOR_NOT_HANDLED;
}

// The third parameter is unnamed because a write has no value to give back; SetAttribute passes a
// dummy for it.
ENUM_ACCESSOR_RESULT Jx_PluginObjectWrapper::Accessor_SetAttribute(PLUGINOBJECT* record, const Jx_XString& name,
                                                                   v8::Local<v8::Value>*, v8::Local<v8::Value> value) {
  if (!record || name.IsEmpty()) return JX_ACCESSOR_NOT_HANDLED;
  if (IsCom(record)) {
    IDispatch* d = nullptr;
    DISPID id = 0;
    const ENUM_ACCESSOR_RESULT member = ComMember(record, name, &d, &id);
    if (member != JX_ACCESSOR_DONE) return member;
    Args args(1);
    ConvertValueToVariant(value, args.Arg(0));
    DISPID put = DISPID_PROPERTYPUT;
    DISPPARAMS params = args.Params();
    // Dispatch requires the new value of a property put to be a named argument with the id
    // DISPID_PROPERTYPUT. `put` is a local because params keeps only its address until the call is
    // done.
    params.rgdispidNamedArgs = &put;
    params.cNamedArgs = 1;
    return FAILED(JxInvokeDispatch(d, id, kDispatchNameLocale, DISPATCH_PROPERTYPUT, &params, nullptr)) ? JX_ACCESSOR_FAILED
                                                                                      : JX_ACCESSOR_DONE;
  }
  if (IsNp(record)) {
    NPObject* o = nullptr;
    NPIdentifier id = nullptr;
    const ENUM_ACCESSOR_RESULT found = NpProperty(record, name, true, &o, &id);
    if (found != JX_ACCESSOR_DONE) return found;
    // Owns the text of a string value and so has to outlive setProperty.
    std::list<std::string> texts;
    NPVariant v;
    ConvertValueToNPVariant(value, &v, texts);
    return o->_class->setProperty(o, id, &v) ? JX_ACCESSOR_DONE : JX_ACCESSOR_FAILED;
  }
  return JX_ACCESSOR_NOT_HANDLED;
}

// Unlike CallMethod, the name comes separately and the method's arguments start at index 0. COM
// calls go straight to ComCall, without the top object's component.
ENUM_ACCESSOR_RESULT Jx_PluginObjectWrapper::Accessor_CallMethod(PLUGINOBJECT* record, const Jx_XString& name,
                                                                 v8::Local<v8::Value>* result, const Info& info) {
  if (!record) return JX_ACCESSOR_NOT_HANDLED;
  v8::Isolate* isolate = info.GetIsolate();
  if (IsCom(record)) {
    if (!record->m_pObject) return JX_ACCESSOR_NOT_HANDLED;
    if (!Trusted(record)) return JX_ACCESSOR_NOT_ALLOWED;
    VARIANT v;
    VariantInit(&v);
    bool known = false;
    const HRESULT hr = ComCall(record, name, info, 0, &v, &known);
    // Tested before hr, because ComCall also returns a failure code for an unknown name and that
    // case would otherwise be reported as JX_ACCESSOR_FAILED.
    if (!known) return JX_ACCESSOR_NO_MEMBER;
    if (FAILED(hr)) return JX_ACCESSOR_FAILED;
    *result = MethodResult(isolate, record, v);
    VariantClear(&v);
    return JX_ACCESSOR_DONE;
  }
  if (IsNp(record)) return NpCall(record, name, info, 0, result);
  return JX_ACCESSOR_NOT_HANDLED;
}

namespace {

// Uses the name kept in arguments[1], not the separate name parameter. Fewer than two arguments
// means handle or name is missing, and nothing is called.
void ConfirmedCall(void* plugin, const Jx_XString&, v8::Global<v8::Value>* arguments, int count) {
  // The handle travelled, not the record: the object may be gone by now.
  const auto handle = static_cast<int32_t>(reinterpret_cast<intptr_t>(plugin));
  PLUGINOBJECT* record = Jx_PluginObjectHandleManager::GetManager()->FromHandle(handle);
  v8::Isolate* isolate = v8::Isolate::GetCurrent();
  if (!record || !isolate || !arguments || count < 2) return;
  // Get makes a local handle for each kept argument, and this scope frees them when the function
  // returns.
  v8::HandleScope scope(isolate);
  std::vector<VARIANT> args(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    VariantInit(&args[static_cast<size_t>(i)]);
    ConvertValueToVariant(arguments[i].Get(isolate), &args[static_cast<size_t>(i)]);
  }
  Jx_PluginObjectWrapper::CallMethod(record, args.data(), count);
  // Only now, since CallMethod worked on shallow copies of these VARIANTs.
  for (VARIANT& v : args) VariantClear(&v);
}

}  // namespace

// Until this has run, the platform side does not have ConfirmedCall as its caller for confirmed
// methods.
void JxInstallPluginConfirmCaller() { Jx_PlatformGlobal::SetPluginMethodCaller(ConfirmedCall); }
