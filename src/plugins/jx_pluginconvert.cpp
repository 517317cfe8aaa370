/*
 * Converts values between V8 script and two plug-in worlds, COM VARIANTs and NPAPI variants.
 * Plug-in objects reach script as number objects that hold a handle from the handle manager; on
 * the way back GetPluginObjectOfValue reads a handle from a script object's properties and looks
 * up its record. ConvertValueToTypedVariant shapes a call argument after a parameter description
 * of the kind GetMethodParamDescs collects from type information. ConvertValueToScriptVariant
 * copies script objects member by member into objects built by a script engine's own constructors.
 * The conversions work in the current isolate and its current context, so both must be entered
 * first.
 */
#include "plugins/jx_pluginconvert.h"

#include <v8.h>

#include <cmath>
#include <ctime>

#include "basic/jx_datetime.h"
#include "basic/jx_debugmsg.h"
#include "plugins/jx_pluginobjecthandlemanager.h"

namespace {

v8::Local<v8::Context> Context(v8::Isolate* isolate) { return isolate->GetCurrentContext(); }

// The caller owns the result and must free it or put it in a variant that gets cleared. It is null
// when memory runs out.
BSTR ToBstr(v8::Local<v8::Value> value) {
  if (!value.IsEmpty() && value->IsString()) {
    // A script string straight into the BSTR, without a text between.
    v8::Local<v8::String> s = value.As<v8::String>();
    const int length = s->Length();
    // With a null source SysAllocStringLen reserves the characters and writes the closing zero
    // itself, so Write copies the characters alone. If the allocation fails, the text path below
    // is tried.
    if (BSTR out = SysAllocStringLen(nullptr, static_cast<uint32_t>(length))) {
      s->Write(v8::Isolate::GetCurrent(), reinterpret_cast<uint16_t*>(out), 0, length, v8::String::NO_NULL_TERMINATION);
      return out;
    }
  }
  const Jx_XString text = JxPluginText(value);
  return SysAllocStringLen(text.GetData() ? text.GetData() : u"", static_cast<uint32_t>(text.GetLength()));
}

// The conversion may run script, such as a valueOf, and a throw there yields 0. Larger numbers
// wrap modulo 2^32: 4294967295 reads as -1.
int32_t ToInt32(v8::Local<v8::Value> v) {
  v8::Isolate* isolate = v8::Isolate::GetCurrent();
  return v->Int32Value(Context(isolate)).FromMaybe(0);
}

uint32_t ToUint32(v8::Local<v8::Value> v) {
  v8::Isolate* isolate = v8::Isolate::GetCurrent();
  return v->Uint32Value(Context(isolate)).FromMaybe(0);
}

// Drops the fraction and turns NaN into 0. Callers cut the result down to narrow kinds, which
// keeps the low bits: 300 stored as VT_UI1 becomes 44.
int64_t ToInteger(v8::Local<v8::Value> v) {
  v8::Isolate* isolate = v8::Isolate::GetCurrent();
  return v->IntegerValue(Context(isolate)).FromMaybe(0);
}

double ToNumber(v8::Local<v8::Value> v) {
  v8::Isolate* isolate = v8::Isolate::GetCurrent();
  return v->NumberValue(Context(isolate)).FromMaybe(0);
}

// Handle 0 means the manager took no record, and script then sees undefined. The handle is boxed
// as a number object so that it can be told from a plain number: FirePluginEvent finds the handles
// to remove after an event with IsNumberObject.
v8::Local<v8::Value> Registered(v8::Isolate* isolate, void* object, Jx_PluginComponent* component, int32_t flags) {
  const int32_t handle = Jx_PluginObjectHandleManager::GetManager()->Register(object, component, flags);
  if (handle == 0) return v8::Undefined(isolate);
  return v8::Integer::NewFromUnsigned(isolate, static_cast<uint32_t>(handle))->ToObject(Context(isolate)).ToLocalChecked();
}

// Reads an unsigned handle from the property `key` at position `index` of
// an object's own enumerable names: from the internal field of that index
// when the object has one, else from the property's value.
bool ReadHandle(v8::Local<v8::Object> object, v8::Local<v8::Array> names, const char16_t* key, uint32_t* handle) {
  v8::Isolate* isolate = object->GetIsolate();
  v8::Local<v8::Context> context = Context(isolate);
  for (uint32_t i = 0; i < names->Length(); ++i) {
    v8::Local<v8::Value> name;
    if (!names->Get(context, i).ToLocal(&name) || !name->IsString()) continue;
    if (JxPluginText(name) != key) continue;
    v8::Local<v8::Value> value;
    if (static_cast<uint32_t>(object->InternalFieldCount()) > i)
      value = object->GetInternalField(static_cast<int>(i));
    else if (!object->Get(context, name).ToLocal(&value))
      return false;
    if (value.IsEmpty()) return false;
    *handle = value->Uint32Value(context).FromMaybe(0);
    return true;
  }
  // *handle keeps its earlier value here. GetPluginObjectOfValue relies on that when its second
  // lookup finds nothing.
  return false;
}

}  // namespace

Jx_XString JxPluginText(v8::Local<v8::Value> value) {
  Jx_XString text;
  text.Set(value);
  return text;
}

// The callee leaves the exception strings to its caller, so they are freed here. What comes back
// is the HRESULT alone, without the exception text or the index of a bad argument.
HRESULT JxInvokeDispatch(IDispatch* d, DISPID id, LCID lcid, uint16_t flags, DISPPARAMS* params, VARIANT* result) {
  EXCEPINFO exception;
  uint32_t argError = 0;
  const HRESULT hr = d->Invoke(id, IID_NULL, lcid, flags, params, result, &exception, &argError);
  SysFreeString(exception.bstrSource);
  SysFreeString(exception.bstrDescription);
  SysFreeString(exception.bstrHelpFile);
  return hr;
}

// V8 makes no string when the text exceeds its length limit. The empty string stands in, so
// callers can use the result unchecked.
v8::Local<v8::Value> JxPluginString(v8::Isolate* isolate, const Jx_XString& text) {
  return v8::String::NewFromTwoByte(isolate, reinterpret_cast<const uint16_t*>(text.GetData() ? text.GetData() : u""),
                                    v8::NewStringType::kNormal, text.GetLength())
      .FromMaybe(v8::String::Empty(isolate));
}

// Leaves the variant and its content to the caller. By-value kinds are matched on the whole vt
// first, and references are taken apart after the switch. Kinds without a case become undefined.
v8::Local<v8::Value> ConvertVariantToValue(Jx_PluginComponent* component, const VARIANT* value) {
  v8::Isolate* isolate = v8::Isolate::GetCurrent();
  if (!value) return v8::Null(isolate);
  const VARIANT& v = *value;
  auto integer = [isolate](int32_t n) -> v8::Local<v8::Value> { return v8::Integer::New(isolate, n); };
  switch (v.vt) {
    case VT_EMPTY:
    case VT_NULL:
      return v8::Null(isolate);
    case VT_I2: return integer(v.iVal);
    case VT_I4: case VT_INT: return integer(v.lVal);
    case VT_I1: return integer(v.cVal);
    case VT_UI1: return integer(v.bVal);
    case VT_UI2: return integer(v.uiVal);
    // The 32 bits go on as a signed number, so 4294967295 reaches script as -1.
    case VT_UI4: case VT_UINT: return integer(static_cast<int32_t>(v.ulVal));
    case VT_R4: return v8::Number::New(isolate, v.fltVal);
    case VT_R8: return v8::Number::New(isolate, v.dblVal);
    // A double holds whole numbers exactly up to 2^53; beyond that the value is rounded, as
    // 9007199254740993 becomes 9007199254740992.
    case VT_I8: return v8::Number::New(isolate, static_cast<double>(v.llVal));
    case VT_BSTR:
      // The length comes from the BSTR's own prefix, so embedded zeros survive, and a null BSTR
      // counts as length 0.
      return v8::String::NewFromTwoByte(isolate, reinterpret_cast<const uint16_t*>(v.bstrVal ? v.bstrVal : u""),
                                        v8::NewStringType::kNormal, static_cast<int>(SysStringLen(v.bstrVal)))
          .FromMaybe(v8::String::Empty(isolate));
    case VT_BOOL: return v8::Boolean::New(isolate, v.boolVal == VARIANT_TRUE);
    case VT_DISPATCH: {
      if (!component) {
        JxDebugMsg("[dv17] Failed to return new plugin object. : no wrapper component\r\n");
        return v8::Undefined(isolate);
      }
      // QueryInterface adds a reference that is not given back here, so the registered object
      // survives when the caller clears its variant. The VT_BYREF | VT_VARIANT case below depends
      // on this, as it clears its copy right after converting it.
      IDispatch* dispatch = nullptr;
      if (v.pdispVal) v.pdispVal->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch));
      return Registered(isolate, dispatch, component, JX_PLUGINOBJ_COM);
    }
    default:
      break;
  }
  // A null pointer ends here, so the cases below may dereference theirs without a test. By-value
  // kinds not listed above, such as VT_DATE, end here too.
  if (!(v.vt & VT_BYREF) || !v.byref) return v8::Undefined(isolate);
  const VARTYPE base = v.vt & ~VT_BYREF;
  switch (base) {
    case VT_EMPTY:
    case VT_VARIANT: {
      // Only a referenced plain value: a reference to a reference would
      // let a hostile value recurse without end.
      if (base == VT_EMPTY || (v.pvarVal->vt & VT_BYREF)) return v8::Undefined(isolate);
      VARIANT copy;
      // VariantCopy clears its destination before it writes, so the copy has to be a valid empty
      // variant first.
      VariantInit(&copy);
      if (FAILED(VariantCopy(&copy, v.pvarVal))) return v8::Undefined(isolate);
      v8::Local<v8::Value> result = ConvertVariantToValue(component, &copy);
      VariantClear(&copy);
      return result;
    }
    case VT_I2: return integer(*v.piVal);
    case VT_I4: case VT_INT: return integer(*v.plVal);
    case VT_I1: return integer(*v.pcVal);
    case VT_UI1: return integer(*v.pbVal);
    case VT_UI2: return integer(*v.puiVal);
    case VT_UI4: case VT_UINT: return integer(static_cast<int32_t>(*v.pulVal));
    // Unlike the by-value cases, a referenced real loses its fraction: -2.7 arrives as -2, and NaN
    // as 0.
    case VT_R4: case VT_R8: {
      const double d = base == VT_R4 ? *v.pfltVal : *v.pdblVal;
      // Truncated toward zero to 32 bits, as the script engine's int32.
      return integer(v8::Number::New(isolate, std::trunc(d))->Int32Value(Context(isolate)).FromMaybe(0));
    }
    case VT_BSTR:
      return v8::String::NewFromTwoByte(isolate, reinterpret_cast<const uint16_t*>(*v.pbstrVal ? *v.pbstrVal : u""),
                                        v8::NewStringType::kNormal, static_cast<int>(SysStringLen(*v.pbstrVal)))
          .FromMaybe(v8::String::Empty(isolate));
    case VT_BOOL: return v8::Boolean::New(isolate, *v.pboolVal == VARIANT_TRUE);
    default: return v8::Undefined(isolate);
  }
}

// The old content of *out is cleared first, so it must be an initialised variant; the caller
// clears the new content. The result is 1 on every path, and a value without a counterpart, such
// as undefined or null, shows as VT_EMPTY.
int ConvertValueToVariant(v8::Local<v8::Value> value, VARIANT* out) {
  VariantClear(out);
  if (value.IsEmpty()) return 1;
  v8::Isolate* isolate = v8::Isolate::GetCurrent();
  if (value->IsBoolean()) {
    out->vt = VT_BOOL;
    out->boolVal = value->IsTrue() ? VARIANT_TRUE : VARIANT_FALSE;
    return 1;
  }
  // A Date is an object too, so this test must come before the IsObject branch, which would look
  // for a plug-in handle and leave the variant empty.
  if (value->IsDate()) {
    const double ms = value.As<v8::Date>()->ValueOf();
    if (!std::isfinite(ms)) return 1;  // an invalid Date has no calendar time
    // Rounding down keeps times before 1970 in the right second: -1 ms gives second -1, where
    // plain truncation would give 0. Milliseconds are dropped.
    const time_t seconds = static_cast<time_t>(std::floor(ms / 1000.0));
    struct tm parts {};
    Jx_DateTime date;
    // A variant date carries no time zone, so the local calendar time is stored. If either step
    // fails, the variant stays VT_EMPTY.
    if (localtime_r(&seconds, &parts) &&
        date.SetVarDateTime(parts.tm_year + 1900, parts.tm_mon, parts.tm_mday, parts.tm_hour, parts.tm_min,
                            parts.tm_sec)) {
      out->vt = VT_DATE;
      out->date = date.GetDateValue() - Jx_DateTime::kVariantEpoch;
    }
    return 1;
  }
  if (value->IsNumber()) {
    const double d = value.As<v8::Number>()->Value();
    // Whole numbers from 0 to 4294967295 become VT_UI4. The rest become VT_R8, such as -1, 2.5 and
    // 4294967296, and NaN as well, since it fails the comparisons.
    if (d >= 0 && d < 4294967296.0 && d == std::floor(d)) {
      out->vt = VT_UI4;
      out->ulVal = static_cast<uint32_t>(d);
    } else {
      out->vt = VT_R8;
      out->dblVal = d;
    }
    return 1;
  }
  if (value->IsString()) {
    out->vt = VT_BSTR;
    out->bstrVal = ToBstr(value);
    // A null BSTR would read as an empty text, so a failed allocation is turned into no value
    // instead.
    if (!out->bstrVal) out->vt = VT_EMPTY;
    return 1;
  }
  if (value->IsObject()) {
    PLUGINOBJECT* record = nullptr;
    GetPluginObjectOfValue(value, &record);
    // Only COM records carry a dispatch object; an NPAPI object or the
    // web-view control is no IDispatch and passes as nothing.
    if (record && record->m_pObject && (record->m_nFlags & JX_PLUGINOBJ_COM)) {
      out->vt = VT_DISPATCH;
      out->pdispVal = static_cast<IDispatch*>(record->m_pObject);
      // The variant gets a reference of its own, which VariantClear gives back. Without it,
      // clearing the variant would take away a reference that belongs to someone else.
      out->pdispVal->AddRef();
    }
  }
  (void)isolate;
  return 1;
}

// `arg` is what the call receives, and `storage` holds the value that a by-reference `arg` points
// to. Both must be initialised before the call, and `storage` must stay in place until the plug-in
// call is over, since the callee reads and writes through that pointer. The special kinds are
// tested before the general ones, and what is left goes to ConvertValueToVariant.
int ConvertValueToTypedVariant(const JX_AX_PARAM_INFO& desc, const Jx_AxConstantList* enums,
                               v8::Local<v8::Value> value, VARIANT* arg, VARIANT* storage) {
  VariantClear(arg);
  VariantClear(storage);
  v8::Isolate* isolate = v8::Isolate::GetCurrent();
  if (value.IsEmpty()) value = v8::Undefined(isolate);
  // A text is looked up in the parameter's own constants, then in the shared list, and is
  // converted as a number when neither knows it. A plain VT_I4 parameter passes null here and so
  // uses the shared list alone.
  auto enumI4 = [&](const Jx_AxConstantList* own) -> int32_t {
    if (value->IsString()) {
      int32_t sum = 0;
      const Jx_XString text = JxPluginText(value);
      if (own && ParseEnumText(*own, text, &sum) >= 0) return sum;
      if (enums && ParseEnumText(*enums, text, &sum) >= 0) return sum;
    }
    return ToInt32(value);
  };
  // The plain conversion of one kind into `v`; false for kinds without one.
  auto plain = [&](VARTYPE kind, VARIANT* v) -> bool {
    VariantInit(v);
    v->vt = kind;
    switch (kind) {
      case VT_I2: v->iVal = static_cast<int16_t>(ToInteger(value)); return true;
      case VT_I4: v->lVal = enumI4(nullptr); return true;
      case VT_R4: v->fltVal = static_cast<float>(ToNumber(value)); return true;
      case VT_R8: v->dblVal = ToNumber(value); return true;
      case VT_BSTR: v->bstrVal = ToBstr(value); return true;
      case VT_ERROR: v->scode = ToInt32(value); return true;
      case VT_BOOL: v->boolVal = ToInt32(value) ? VARIANT_TRUE : VARIANT_FALSE; return true;
      case VT_I1: v->cVal = static_cast<int8_t>(ToInteger(value)); return true;
      case VT_UI1: v->bVal = static_cast<uint8_t>(ToInteger(value)); return true;
      case VT_UI2: v->uiVal = static_cast<uint16_t>(ToInteger(value)); return true;
      case VT_UI4: case VT_UINT: v->ulVal = ToUint32(value); return true;
      case VT_INT: v->intVal = ToInt32(value); return true;
      // vt was set before the switch and must go back: a later VariantClear would otherwise treat
      // the unset union as a value of that kind, for instance as an object to release.
      default: v->vt = VT_EMPTY; return false;
    }
  };
  const uint16_t type = desc.m_nType;
  if (type == JX_AXTYPE_ENUM) {
    arg->vt = VT_I4;
    arg->lVal = value->IsInt32() ? value.As<v8::Int32>()->Value() : enumI4(&desc.m_Constants);
    return 1;
  }
  if (type == JX_AXTYPE_ENUM_BYREF || type == (VT_BYREF | VT_I4)) {
    storage->vt = VT_I4;
    storage->lVal = type == JX_AXTYPE_ENUM_BYREF && value->IsInt32() ? value.As<v8::Int32>()->Value()
                                                                     : enumI4(&desc.m_Constants);
    arg->vt = VT_BYREF | VT_I4;
    arg->plVal = &storage->lVal;
    return 1;
  }
  // The date is read from the value's text by the platform's own parser. The change works in place
  // and replaces the text when it succeeds.
  if (type == VT_DATE) {
    arg->vt = VT_BSTR;
    arg->bstrVal = ToBstr(value);
    VariantChangeType(arg, arg, 0, VT_DATE);  // a text it cannot read stays text
    return 1;
  }
  // A by-value kind that `plain` does not know, such as VT_DISPATCH, leaves `arg` empty and falls
  // through to the untyped conversion at the end.
  if (!(type & VT_BYREF) && plain(type, arg)) return 1;
  // For a parameter that takes a reference to any kind, a string travels by value in `arg` and
  // `storage` stays empty. Other values are placed in `storage` and referenced from there.
  if (type == VT_BYREF || type == (VT_BYREF | VT_VARIANT) || type == (VT_BYREF | VT_VOID)) {
    if (value->IsString()) {
      arg->vt = VT_BSTR;
      arg->bstrVal = ToBstr(value);
      return 1;
    }
    ConvertValueToVariant(value, storage);
    MakeByRefVariant(*storage, arg);
    return 1;
  }
  if (type & VT_BYREF) {
    const VARTYPE base = type & ~VT_BYREF;
    if (base == VT_DISPATCH) {
      ConvertValueToVariant(value, storage);
      arg->vt = VT_BYREF | VT_DISPATCH;
      arg->ppdispVal = &storage->pdispVal;
      return 1;
    }
    // VT_INT is converted as VT_I4, so constant names work for it, and the callee sees VT_BYREF |
    // VT_I4. The upper bound keeps codes from JX_AXTYPE_ENUM up out of `plain`.
    if (base != VT_DATE && base < JX_AXTYPE_ENUM && plain(base == VT_INT ? VARTYPE(VT_I4) : base, storage)) {
      arg->vt = static_cast<VARTYPE>(VT_BYREF | storage->vt);
      // The value members share one union and so one address, which makes this pointer right for
      // whichever member `plain` filled.
      arg->byref = &storage->lVal;
      return 1;
    }
  }
  return ConvertValueToVariant(value, arg);
}

namespace {

// The engine's constructor named `name` ("Array", "Object") called to
// make a new object that offers IDispatchEx; null when any step fails.
IDispatchEx* NewEngineObject(IDispatch* engine, const char16_t* name) {
  OLECHAR* names[1] = {const_cast<OLECHAR*>(name)};
  DISPID id = 0;
  if (!engine || FAILED(engine->GetIDsOfNames(IID_NULL, names, 1, 0x400, &id))) return nullptr;
  DISPPARAMS none;
  VARIANT ctor;
  VariantInit(&ctor);
  // The constructor is read as a property of the engine's dispatch object. A result that is no
  // object counts as failure.
  if (FAILED(engine->Invoke(id, IID_NULL, 0x400, DISPATCH_PROPERTYGET, &none, &ctor, nullptr, nullptr)) ||
      ctor.vt != VT_DISPATCH || !ctor.pdispVal) {
    VariantClear(&ctor);
    return nullptr;
  }
  IDispatchEx* maker = nullptr;
  ctor.pdispVal->QueryInterface(IID_IDispatchEx, reinterpret_cast<void**>(&maker));
  // `maker` holds its own reference by now, so the constructor variant can go before the object is
  // made.
  VariantClear(&ctor);
  if (!maker) return nullptr;
  VARIANT made;
  VariantInit(&made);
  // Member 0 is the object's default member, so this calls the constructor itself, as `new` does
  // in script. DISPATCH_CONSTRUCT belongs to IDispatchEx, hence the query above.
  const HRESULT hr = maker->InvokeEx(0, 0x400, DISPATCH_CONSTRUCT, &none, &made, nullptr, nullptr);
  maker->Release();
  IDispatchEx* result = nullptr;
  if (SUCCEEDED(hr) && made.vt == VT_DISPATCH && made.pdispVal)
    made.pdispVal->QueryInterface(IID_IDispatchEx, reinterpret_cast<void**>(&result));
  VariantClear(&made);
  // The reference passes to the caller.
  return result;
}

// fdexNameEnsure creates the member when the object lacks it. Both put flags are given because the
// value may be plain or an object. The value stays the caller's to clear.
bool PutMember(IDispatchEx* target, BSTR name, VARIANT* value) {
  DISPID id = 0;
  if (FAILED(target->GetDispID(name, fdexNameEnsure, &id))) return false;
  Jx_PropertyPutParams put(value);
  return SUCCEEDED(target->InvokeEx(id, 0x400, DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF, &put.params, nullptr,
                                    nullptr, nullptr));
}

// Returns 0 on failure with *out unchanged, because *out is cleared only once a result is ready.
// An empty or undefined value also leaves *out alone but counts as success; for an element this
// stores the VT_EMPTY its item started with.
int ToScript(IDispatch* engine, v8::Local<v8::Value> value, VARIANT* out, int depth) {
  v8::Isolate* isolate = v8::Isolate::GetCurrent();
  v8::Local<v8::Context> context = Context(isolate);
  if (value.IsEmpty() || value->IsUndefined()) return 1;
  if (value->IsNull()) {
    VariantClear(out);
    out->vt = VT_NULL;
    return 1;
  }
  if (value->IsBoolean()) {
    VariantClear(out);
    out->vt = VT_BOOL;
    out->boolVal = value->IsTrue() ? VARIANT_TRUE : VARIANT_FALSE;
    return 1;
  }
  if (value->IsNumber()) {
    const double d = value.As<v8::Number>()->Value();
    VariantClear(out);
    // NaN fails the first test. Infinity passes it, as truncation does not change it, so the
    // second test is needed to send it to VT_R8.
    if (std::trunc(d) == d && std::isfinite(d)) {
      out->vt = VT_I4;
      out->lVal = ToInt32(value);
    } else {
      out->vt = VT_R8;
      out->dblVal = d;
    }
    return 1;
  }
  // A boxed string is an object whose own names are its character positions: without this test
  // "ab" would be copied as an object with members 0 and 1.
  if (value->IsString() || value->IsStringObject()) {
    VariantClear(out);
    out->vt = VT_BSTR;
    out->bstrVal = ToBstr(value);
    return 1;
  }
  if (!value->IsObject()) return 1;
  if (depth >= kMaxScriptDepth) return 0;  // too deep, or a cycle
  v8::Local<v8::Object> object = value.As<v8::Object>();
  const bool isArray = value->IsArray();
  v8::Local<v8::Array> keys;
  // An object without enumerable names of its own, such as a Date or a function, is passed as its
  // text. An empty array is not: it becomes an empty Array.
  if (!isArray && (!object->GetOwnPropertyNames(context).ToLocal(&keys) || keys->Length() == 0)) {
    VariantClear(out);
    out->vt = VT_BSTR;
    out->bstrVal = ToBstr(value);
    return 1;
  }
  IDispatchEx* made = NewEngineObject(engine, isArray ? u"Array" : u"Object");
  if (!made) return 0;
  const uint32_t count = isArray ? value.As<v8::Array>()->Length() : keys->Length();
  for (uint32_t i = 0; i < count; ++i) {
    v8::Local<v8::Value> key = isArray ? v8::Local<v8::Value>(v8::Integer::NewFromUnsigned(isolate, i))
                                       : keys->Get(context, i).FromMaybe(v8::Local<v8::Value>());
    v8::Local<v8::Value> element;
    if (key.IsEmpty() || !object->Get(context, key).ToLocal(&element)) break;
    VARIANT name, item;
    VariantInit(&name);
    VariantInit(&item);
    bool ok = true;
    // The index becomes text here because ToScript would make it a VT_I4, which the check below
    // passes over.
    if (isArray) {
      name.vt = VT_BSTR;
      name.bstrVal = ToBstr(key);
    } else {
      ok = ToScript(engine, key, &name, depth + 1) != 0;
    }
    // A key that is no text makes no member and is passed over.
    if (ok && name.vt == VT_BSTR)
      ok = ToScript(engine, element, &item, depth + 1) && PutMember(made, name.bstrVal, &item);
    // Both were initialised before the first step that can fail, so clearing them is right
    // whichever step ended the round.
    VariantClear(&name);
    VariantClear(&item);
    // A failed element ends this object's copy, but the members already set stay and the call
    // still succeeds. In a cycle, therefore, the object at the depth limit fails, the one holding
    // it is cut short there, and the outer ones carry on.
    if (!ok) break;
  }
  VariantClear(out);
  out->vt = VT_DISPATCH;
  // The reference from NewEngineObject moves into the variant, so there is no Release here.
  out->pdispVal = made;
  return 1;
}

}  // namespace

// The caller must initialise *out, since an undefined value or a failure leaves it as it was.
int ConvertValueToScriptVariant(IDispatch* engine, v8::Local<v8::Value> value, VARIANT* out) {
  return ToScript(engine, value, out, 0);
}

v8::Local<v8::Value> ConvertNPVariantToValue(Jx_PluginComponent* component, const NPVariant& value) {
  v8::Isolate* isolate = v8::Isolate::GetCurrent();
  switch (value.type) {
    case NPVariantType_Null: return v8::Null(isolate);
    case NPVariantType_Bool: return v8::Boolean::New(isolate, value.value.boolValue);
    case NPVariantType_Int32: return v8::Integer::New(isolate, value.value.intValue);
    case NPVariantType_Double: return v8::Number::New(isolate, value.value.doubleValue);
    case NPVariantType_String: {
      const NPString& s = value.value.stringValue;
      // An NPString carries a length and need not end in zero. The upper limit of 2^30 keeps the
      // cast to int below from turning negative.
      if (!s.UTF8Characters || s.UTF8Length == 0 || s.UTF8Length > (1u << 30)) return v8::String::Empty(isolate);
      return v8::String::NewFromUtf8(isolate, s.UTF8Characters, v8::NewStringType::kNormal,
                                     static_cast<int>(s.UTF8Length))
          .FromMaybe(v8::String::Empty(isolate));
    }
    case NPVariantType_Object:
      // No reference is added before Register, unlike in the VT_DISPATCH case.
      return Registered(isolate, value.value.objectValue, component, JX_PLUGINOBJ_NPAPI);
    default:
      return v8::Undefined(isolate);
  }
}

// String variants point into `texts`, which must outlive them. A list suits this because adding an
// entry does not move the earlier ones; a growing vector would move short strings along with their
// characters and leave old pointers dangling. Numbers are cut to int32, so 2.9 becomes 2.
// Undefined values and objects stay Void.
int ConvertValueToNPVariant(v8::Local<v8::Value> value, NPVariant* out, std::list<std::string>& texts) {
  out->type = NPVariantType_Void;
  out->value.objectValue = nullptr;
  if (value.IsEmpty()) return 1;
  if (value->IsBoolean()) {
    out->type = NPVariantType_Bool;
    out->value.boolValue = value->IsTrue();
  } else if (value->IsNull()) {
    out->type = NPVariantType_Null;
  } else if (value->IsNumber()) {
    out->type = NPVariantType_Int32;
    out->value.intValue = ToInt32(value);
  } else if (value->IsString()) {
    texts.push_back(JxPluginText(value).ToUtf8());
    out->type = NPVariantType_String;
    out->value.stringValue.UTF8Characters = texts.back().c_str();
    out->value.stringValue.UTF8Length = static_cast<uint32_t>(texts.back().size());
  }
  return 1;
}

// The returned number can be non-zero while *out is null: the object names a handle, but the
// manager has no record for it. Callers that need the object must test the record.
int32_t GetPluginObjectOfValue(v8::Local<v8::Value> value, PLUGINOBJECT** out) {
  *out = nullptr;
  v8::Isolate* isolate = v8::Isolate::GetCurrent();
  v8::Local<v8::Context> context = Context(isolate);
  v8::Local<v8::Object> object;
  if (value.IsEmpty() || value->IsNullOrUndefined() || !value->ToObject(context).ToLocal(&object)) return 0;
  v8::Local<v8::Array> names;
  if (!object->GetOwnPropertyNames(context).ToLocal(&names)) return 0;
  Jx_PluginObjectHandleManager* manager = Jx_PluginObjectHandleManager::GetManager();
  uint32_t handle = 0;
  if (ReadHandle(object, names, u"_handle", &handle)) {
    // A `_handle` without a record does not end the search; `handle` gets its turn.
    if (PLUGINOBJECT* record = manager->FromHandle(static_cast<int32_t>(handle))) {
      *out = record;
      return static_cast<int32_t>(handle);
    }
  }
  // With no `handle` property this returns the number read from `_handle`, or 0 when that was
  // missing as well. An object with just `_handle` 7 and no record for it gives 7 and a null
  // record.
  if (!ReadHandle(object, names, u"handle", &handle)) return static_cast<int32_t>(handle);
  *out = manager->FromHandle(static_cast<int32_t>(handle));
  return static_cast<int32_t>(handle);
}

// Appends to `out` and leaves it untouched when nothing matches. The type infos are searched in
// order until one function has both the name and the id.
void GetMethodParamDescs(IDispatch* object, const Jx_XString& name, DISPID id, std::vector<JX_AX_PARAM_INFO>& out) {
  uint32_t infos = 0;
  if (!object || FAILED(object->GetTypeInfoCount(&infos))) return;
  for (uint32_t t = 0; t < infos; ++t) {
    ITypeInfo* info = nullptr;
    if (FAILED(object->GetTypeInfo(t, 0, &info)) || !info) continue;
    TYPEATTR* attr = nullptr;
    bool found = false;
    if (SUCCEEDED(info->GetTypeAttr(&attr)) && attr) {
      for (uint32_t f = 0; f < attr->cFuncs && !found; ++f) {
        FUNCDESC* func = nullptr;
        if (FAILED(info->GetFuncDesc(f, &func)) || !func) continue;
        // Property getters and setters can share a name and id with one another, so entries that
        // are not methods are passed over.
        if (func->invkind == INVOKE_FUNC) {
          BSTR names[64] = {};
          uint32_t count = 0;
          // The first name is the method's, and those after it belong to the parameters in order,
          // so parameter p has names[p + 1]. Type information may give fewer names than
          // parameters; the rest are described with a null name.
          info->GetNames(func->memid, names, 64, &count);
          if (count > 0 && names[0] && name == names[0] && func->memid == id) {
            found = true;
            for (int p = 0; p < func->cParams; ++p) {
              JX_AX_PARAM_INFO desc;
              const uint32_t n = static_cast<uint32_t>(p) + 1;
              DescribeParamType(desc, func->lprgelemdescParam[p].paramdesc.wParamFlags, n < count ? names[n] : nullptr,
                                func->lprgelemdescParam[p].tdesc, info);
              out.push_back(std::move(desc));
            }
          }
          for (uint32_t i = 0; i < count; ++i) SysFreeString(names[i]);
        }
        // The parameter descriptions read above live inside `func`, so it is released after the
        // loop has used them.
        info->ReleaseFuncDesc(func);
      }
      info->ReleaseTypeAttr(attr);
    }
    info->Release();
    if (found) return;
  }
}
