/*
 * Connects script to a hosted control through IDispatch, in both directions. The type library
 * readers at the end fill the member, property, constant and event tables of a Jx_ActiveXDispatch.
 * Calls by plain name ask the control for the id, while typed calls find the member in those
 * tables and convert each script value to the declared type. Events come back through two sink
 * objects that Advise attaches to the control, and FireEvent turns the id into a name and hands it
 * to the component. The event interface id read from the library decides which connection point
 * Advise asks for, so the library has to be read before Advise. Disconnect detaches the sinks and
 * drops the control.
 */
#include "plugins/jx_activexdispatch.h"

#include <v8.h>

#include "plugins/jx_activexcomponent.h"
#include "plugins/jx_pluginconvert.h"
#include "plugins/jx_pluginobjecthandlemanager.h"
#include "scenegraph/jx_wrapperobject.h"
#include "window/jx_window.h"

namespace {

// Name lookups and invokes both pass this locale, so an id is used under the same locale it was
// looked up with.
constexpr LCID kNameLocale = 0x800;

// ---- the sinks -------------------------------------------------------------------
//
// A sink answers only the interfaces it implements. The dispatch object
// holds one reference and lets go of it in Disconnect; a control that
// still holds the sink keeps it alive, and its late calls find no
// dispatch object.

}  // namespace

// Receives the control's events as IDispatch calls and forwards them to the dispatch object. The
// owner pointer is not counted; Disconnect sets it to null before releasing the sink, so each use
// has to test it.
class Jx_ActiveXEventSink final : public Jx_ComObjectT<IDispatch> {
 public:
  explicit Jx_ActiveXEventSink(Jx_ActiveXDispatch* owner) : Jx_ComObjectT(&IID_IDispatch), m_pOwner(owner) {}
  HRESULT QueryInterface(REFIID iid, void** out) override {
    // A control may ask the sink for its own event interface instead of IDispatch when it is
    // advised. That interface is called through IDispatch::Invoke, so the same pointer answers for
    // it. While m_EventIid is still IID_NULL, the base class alone decides.
    if (out && m_pOwner && m_pOwner->m_EventIid != IID_NULL && iid == m_pOwner->m_EventIid) {
      *out = static_cast<IDispatch*>(this);
      // The caller receives a counted pointer and will release it.
      AddRef();
      return S_OK;
    }
    return Jx_ComObjectT::QueryInterface(iid, out);
  }
  HRESULT GetTypeInfoCount(uint32_t*) override { return E_NOTIMPL; }
  HRESULT GetTypeInfo(uint32_t, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, OLECHAR**, uint32_t, LCID, DISPID*) override { return E_NOTIMPL; }
  // The int from FireEvent becomes the HRESULT, so an event nobody handles, which gives 0, looks
  // like success to the control.
  HRESULT Invoke(DISPID id, REFIID, LCID, uint16_t, DISPPARAMS* params, VARIANT*, EXCEPINFO*, uint32_t*) override {
    return m_pOwner ? m_pOwner->FireEvent(id, params) : E_NOTIMPL;
  }
  Jx_ActiveXDispatch* m_pOwner;

 private:
  // Private, so that the sink can end only through its reference count and not by a direct delete
  // while a control still holds it.
  ~Jx_ActiveXEventSink() override = default;
};

// Receives the control's property change notices. It follows the same owner rule as the event
// sink.
class Jx_ActiveXPropertyNotifySink final : public Jx_ComObjectT<IPropertyNotifySink> {
 public:
  explicit Jx_ActiveXPropertyNotifySink(Jx_ActiveXDispatch* owner)
      : Jx_ComObjectT(&IID_IPropertyNotifySink), m_pOwner(owner) {}
  // The property's id is looked up in the event table like an event id, so a change reaches script
  // only when an event with that id is listed. It carries no arguments.
  HRESULT OnChanged(DISPID id) override { return m_pOwner ? m_pOwner->FireEvent(id, nullptr) : E_NOTIMPL; }
  // S_OK lets the control go ahead with the change.
  HRESULT OnRequestEdit(DISPID) override { return S_OK; }
  Jx_ActiveXDispatch* m_pOwner;

 private:
  ~Jx_ActiveXPropertyNotifySink() override = default;
};

// Both sinks start with the one reference that Disconnect later gives back.
Jx_ActiveXDispatch::Jx_ActiveXDispatch(Jx_ActiveXComponent* component)
    : m_pComponent(component),
      m_pEventSink(new Jx_ActiveXEventSink(this)),
      m_pNotifySink(new Jx_ActiveXPropertyNotifySink(this)) {}

// Disconnect has to run here at the latest: a control may keep a sink longer than this object
// lives, and the sink would otherwise point at freed memory. The type library reference is
// separate and is not touched by Disconnect.
Jx_ActiveXDispatch::~Jx_ActiveXDispatch() {
  Disconnect();
  if (m_pTypeLib) m_pTypeLib->Release();
}

// ---- calls by name --------------------------------------------------------------

namespace {

// GetIDsOfNames takes non-const strings, hence the cast; the name is only input.
bool DispIdOf(IDispatch* d, const Jx_XString& name, DISPID* id) {
  OLECHAR* names[1] = {const_cast<OLECHAR*>(name.GetData())};
  return SUCCEEDED(d->GetIDsOfNames(IID_NULL, names, 1, kNameLocale, id));
}

}  // namespace

// The arguments are passed on as they stand, so the caller supplies them in COM order, last
// argument first. A name the control does not know gives 0, the same as a successful call; -1
// means no control, an empty name or a failed invoke.
int Jx_ActiveXDispatch::InvokeMethodByName(const Jx_XString& name, VARIANT* args, int count, VARIANT* result) {
  if (!m_pControl || name.IsEmpty()) return -1;
  DISPID id = 0;
  if (!DispIdOf(m_pControl, name, &id)) return 0;
  DISPPARAMS params;
  params.rgvarg = args;
  params.cArgs = static_cast<uint32_t>(count > 0 ? count : 0);
  return SUCCEEDED(JxInvokeDispatch(m_pControl, id, kNameLocale, DISPATCH_METHOD, &params, result)) ? 0 : -1;
}

// Unlike the method call, an unknown name is a failure here, so a caller that sees 0 knows the
// read itself succeeded. With null args the count is ignored and treated as 0.
int Jx_ActiveXDispatch::GetPropertyByName(const Jx_XString& name, int count, VARIANT* args, VARIANT* result) {
  DISPID id = 0;
  if (!m_pControl || name.IsEmpty() || !DispIdOf(m_pControl, name, &id)) return -1;
  DISPPARAMS params;
  params.rgvarg = args;
  params.cArgs = args ? static_cast<uint32_t>(count > 0 ? count : 0) : 0;
  return SUCCEEDED(JxInvokeDispatch(m_pControl, id, kNameLocale, DISPATCH_PROPERTYGET, &params, result)) ? 0 : -1;
}

// An unknown name gives 0 and sets nothing; -1 means no control, no name, no value, or a refusal
// by the control.
int Jx_ActiveXDispatch::PutPropertyByName(const Jx_XString& name, VARIANT* value, VARIANT* result) {
  if (!m_pControl || name.IsEmpty() || !value) return -1;
  DISPID id = 0;
  if (!DispIdOf(m_pControl, name, &id)) return 0;
  Jx_PropertyPutParams put(value);
  return SUCCEEDED(m_pControl->Invoke(id, IID_NULL, kNameLocale, DISPATCH_PROPERTYPUT, &put.params, result, nullptr,
                                      nullptr))
             ? 0
             : -1;
}

// Converts one script value to the declared parameter type. Both VARIANTs must be initialised on
// entry, because they are cleared first. For by-reference types the value lives in spare and arg
// only points into it, so spare must stay in place and alive until the call is over. A type
// without a rule leaves arg as VT_EMPTY.
void Jx_ActiveXDispatch::ConvertArgument(const JX_AX_PARAM_INFO& param, const Jx_AxConstantList* constants,
                                         v8::Local<v8::Value> value, VARIANT* arg, VARIANT* spare) {
  VariantClear(arg);
  VariantClear(spare);
  v8::Isolate* isolate = v8::Isolate::GetCurrent();
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  if (value.IsEmpty()) value = v8::Undefined(isolate);
  // Conversions that fail, for example because a script valueOf throws, count as 0.
  auto i32 = [&] { return value->Int32Value(context).FromMaybe(0); };
  auto u32 = [&] { return value->Uint32Value(context).FromMaybe(0); };
  auto integer = [&] { return value->IntegerValue(context).FromMaybe(0); };
  auto number = [&] { return value->NumberValue(context).FromMaybe(0); };
  auto text = [&] {
    // The BSTR is allocated with an explicit length, so a null character inside the text does not
    // cut it short. The VARIANT it is stored in owns it, and VariantClear frees it.
    const Jx_XString t = JxPluginText(value);
    return SysAllocStringLen(t.GetData(), static_cast<uint32_t>(t.GetLength()));
  };
  auto enumText = [&](const Jx_AxConstantList* list, int32_t* sum) {
    return list && value->IsString() && ParseEnumText(*list, JxPluginText(value), sum) >= 0;
  };
  // The by-value conversion of one plain kind; false for kinds without one.
  auto plain = [&](VARTYPE kind, VARIANT* v) -> bool {
    VariantInit(v);
    v->vt = kind;
    switch (kind) {
      // Narrowing keeps the low bits instead of clamping: 70000 becomes 70000 - 65536 = 4464. The
      // other small integer kinds behave alike, so 300 as VT_UI1 becomes 44.
      case VT_I2: v->iVal = static_cast<int16_t>(integer()); return true;
      case VT_I4: {
        int32_t sum = 0;
        // A string is first tried as constant names from the type library, and is converted as a
        // number only when that does not succeed.
        v->lVal = enumText(constants, &sum) ? sum : i32();
        return true;
      }
      case VT_R4: v->fltVal = static_cast<float>(number()); return true;
      case VT_R8: v->dblVal = number(); return true;
      case VT_BSTR: v->bstrVal = text(); return true;
      case VT_ERROR: v->scode = i32(); return true;
      case VT_BOOL: v->boolVal = i32() ? VARIANT_TRUE : VARIANT_FALSE; return true;
      case VT_I1: v->cVal = static_cast<int8_t>(integer()); return true;
      case VT_UI1: v->bVal = static_cast<uint8_t>(u32()); return true;
      case VT_UI2: v->uiVal = static_cast<uint16_t>(u32()); return true;
      case VT_UI4: case VT_UINT: v->ulVal = u32(); return true;
      case VT_INT: v->intVal = i32(); return true;
      default: v->vt = VT_EMPTY; return false;
    }
  };
  const uint16_t type = param.m_nType;
  switch (type) {
    case VT_EMPTY:
    case VT_NULL:
    case VT_VARIANT:
      ConvertValueToVariant(value, arg);
      return;
    case VT_DATE:
      arg->vt = VT_BSTR;
      arg->bstrVal = text();
      VariantChangeType(arg, arg, 0, VT_DATE);  // a text it cannot read stays text
      return;
    case VT_DISPATCH: {
      // Anything but an object leaves arg as VT_EMPTY, whereas an object without a usable handle
      // gives a null VT_DISPATCH.
      if (!value->IsObject()) return;
      arg->vt = VT_DISPATCH;
      arg->pdispVal = nullptr;
      v8::Local<v8::Object> object = value.As<v8::Object>();
      v8::Local<v8::Array> names;
      if (!object->GetPropertyNames(context).ToLocal(&names)) return;
      for (uint32_t i = 0; i < names->Length(); ++i) {
        v8::Local<v8::Value> key;
        // The position i of the "handle" name among the enumerated names also selects the internal
        // field. If it is the second name, i is 1 and internal field 1 is read, provided the
        // object has at least two; with fewer, the ordinary property is read instead.
        if (!names->Get(context, i).ToLocal(&key) || JxPluginText(key) != u"handle") continue;
        v8::Local<v8::Value> field;
        if (static_cast<uint32_t>(object->InternalFieldCount()) > i)
          field = object->GetInternalField(static_cast<int>(i));
        else if (!object->Get(context, key).ToLocal(&field))
          break;
        const uint32_t handle = field.IsEmpty() ? 0 : field->Uint32Value(context).FromMaybe(0);
        PLUGINOBJECT* record = Jx_PluginObjectHandleManager::GetManager()->FromHandle(static_cast<int32_t>(handle));
        // Only records flagged as COM objects hold a pointer that may be treated as IDispatch. The
        // pointer is borrowed from the record here; CallTypedMethod adds the reference that its
        // later VariantClear gives up.
        if (record && (record->m_nFlags & JX_PLUGINOBJ_COM) && record->m_pObject)
          arg->pdispVal = static_cast<IDispatch*>(record->m_pObject);
        break;
      }
      return;
    }
    // An integer is taken as it is. Text is looked up in the parameter's own enumeration first and
    // then among the constants of the whole library, so a name found in both takes the parameter's
    // value.
    case JX_AXTYPE_ENUM: {
      int32_t sum = 0;
      arg->vt = VT_I4;
      if (value->IsInt32())
        arg->lVal = value.As<v8::Int32>()->Value();
      else
        arg->lVal = enumText(&param.m_Constants, &sum) || enumText(constants, &sum) ? sum : i32();
      return;
    }
    case JX_AXTYPE_ENUM_BYREF:
    case VT_BYREF | VT_I4: {
      int32_t sum = 0;
      spare->vt = VT_I4;
      spare->lVal = enumText(constants, &sum) ? sum : i32();
      arg->vt = VT_BYREF | VT_I4;
      arg->plVal = &spare->lVal;
      return;
    }
    case VT_BYREF | VT_INT:
      // Passed as VT_BYREF | VT_I4, since both kinds are 32-bit signed integers.
      spare->vt = VT_I4;
      spare->lVal = i32();
      arg->vt = VT_BYREF | VT_I4;
      arg->plVal = &spare->lVal;
      return;
    case VT_BYREF | VT_DISPATCH:
      ConvertValueToVariant(value, spare);
      arg->vt = VT_BYREF | VT_DISPATCH;
      arg->ppdispVal = &spare->pdispVal;
      return;
    case VT_BYREF:
    case VT_BYREF | VT_VARIANT:
      ConvertValueToVariant(value, spare);
      MakeByRefVariant(*spare, arg);
      return;
    default:
      break;
  }
  if (type & VT_BYREF) {
    // For VT_BYREF | VT_BSTR, the base is VT_BSTR: the string is allocated in spare, arg gets the
    // full by-reference type, and clearing spare later frees the string.
    const VARTYPE base = type & ~VT_BYREF;
    switch (base) {
      case VT_I2: case VT_R4: case VT_R8: case VT_BSTR: case VT_ERROR: case VT_BOOL: case VT_I1: case VT_UI1:
      case VT_UI2: case VT_UI4: case VT_UINT:
        plain(base, spare);
        arg->vt = type;
        arg->byref = &spare->lVal;  // every member starts at the union's start
        return;
      default:
        return;  // currency, interfaces, 64-bit and the rest: nothing
    }
  }
  plain(type, arg);  // kinds without a rule stay VT_EMPTY
}

// Calls a member by its type description. 0 means that the member was found and the call
// attempted, not that the control accepted it; -1 means no control, no name or no such member.
int Jx_ActiveXDispatch::CallTypedMethod(const Jx_XString& name, const v8::FunctionCallbackInfo<v8::Value>& info,
                                        int first, VARIANT* result) {
  if (!m_pControl || name.IsEmpty()) return -1;
  const JX_AX_MEMBER_INFO* member = nullptr;
  // Either name matches, without regard to case, and the first row wins. A property with arguments
  // is listed under its own name and as "get_" or "set_" plus that name, so the prefixed form
  // picks one accessor while the bare name takes whichever was read first.
  for (const JX_AX_MEMBER_INFO& m : m_Members)
    if (m.m_strName.CompareNoCase(name) == 0 || m.m_strLookupName.CompareNoCase(name) == 0) {
      member = &m;
      break;
    }
  if (!member) return -1;
  // Script arguments before first belong to the caller, so with 3 arguments and first = 1 the
  // member gets 2.
  const int provided = info.Length() - first > 0 ? info.Length() - first : 0;
  int declared = static_cast<int>(member->m_Params.size());
  // Drops trailing optional parameters that script did not supply. With 4 declared, 2 provided and
  // the last two optional, declared goes 4, 3, 2 and stops. A required parameter ends the
  // trimming, even if optional ones come before it.
  while (declared > 0 && declared - 1 >= provided && (member->m_Params[declared - 1].m_nFlags & PARAMFLAG_FOPT))
    --declared;
  if (declared == 0) {
    DISPPARAMS none;
    m_pControl->Invoke(member->m_nDispId, IID_NULL, kNameLocale, DISPATCH_METHOD, &none, result, nullptr, nullptr);
    return 0;
  }
  // Surplus script arguments are ignored, and missing required ones are not filled in: the control
  // gets only what script gave.
  const int n = declared < provided ? declared : provided;
  // Sized once and not resized afterwards, because by-reference arguments hold pointers into
  // spares.
  std::vector<VARIANT> args(static_cast<size_t>(n)), spares(static_cast<size_t>(n));
  for (int k = 0; k < n; ++k) VariantInit(&args[k]), VariantInit(&spares[k]);
  for (int k = 0; k < n; ++k) {
    // IDispatch expects the arguments in reverse order. With n = 3, script argument 0 goes to slot
    // 2 and argument 2 to slot 0.
    VARIANT* arg = &args[static_cast<size_t>(n - 1 - k)];
    ConvertArgument(member->m_Params[static_cast<size_t>(k)], &m_Constants, info[first + k], arg,
                    &spares[static_cast<size_t>(n - 1 - k)]);
    // The argument owns what it carries: a dispatch object taken from a
    // handle gets its own reference.
    if (arg->vt == VT_DISPATCH && arg->pdispVal) arg->pdispVal->AddRef();
  }
  uint16_t flags = 0;
  DISPID put = DISPID_PROPERTYPUT;
  DISPPARAMS params;
  params.rgvarg = n ? args.data() : nullptr;
  params.cArgs = static_cast<uint32_t>(n);
  switch (member->m_nInvokeKind) {
    case INVOKE_FUNC: flags = DISPATCH_METHOD; break;
    case INVOKE_PROPERTYGET: flags = DISPATCH_PROPERTYGET; break;
    case INVOKE_PROPERTYPUT: flags = DISPATCH_PROPERTYPUT; break;
    case INVOKE_PROPERTYPUTREF: flags = DISPATCH_PROPERTYPUTREF; break;
    default: break;
  }
  // IDispatch requires the new value of a property put to be the named argument
  // DISPID_PROPERTYPUT. Named arguments come first in the array, and the reversal has placed the
  // last script argument, the value, in slot 0.
  if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
    params.rgdispidNamedArgs = &put;
    params.cNamedArgs = 1;
  }
  if (flags) JxInvokeDispatch(m_pControl, member->m_nDispId, kNameLocale, flags, &params, result);
  // Clearing comes after the invoke, since the control reads and may write through the spares.
  // Clearing a by-reference arg frees nothing; its content is released with the spare.
  for (int k = 0; k < n; ++k) VariantClear(&args[k]), VariantClear(&spares[k]);
  return 0;
}

// ---- events ----------------------------------------------------------------------

HRESULT Jx_ActiveXDispatch::Advise(IDispatch* control) {
  // The new control is referenced before the old one is released, and passing the current control
  // again leaves the count alone. A null control just drops the old one and returns 0.
  if (control != m_pControl) {
    if (control) control->AddRef();
    if (m_pControl) m_pControl->Release();
    m_pControl = control;
  }
  if (!m_pControl) return 0;
  // Serves only as a test: an object that is not an OLE object remains callable by name but gets
  // no event connection, and that counts as success.
  IOleObject* ole = nullptr;
  m_pControl->QueryInterface(IID_IOleObject, reinterpret_cast<void**>(&ole));
  if (!ole) return 0;
  IConnectionPointContainer* container = nullptr;
  HRESULT hr = m_pControl->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container));
  if (FAILED(hr) || !container) {
    ole->Release();
    return FAILED(hr) ? hr : E_NOINTERFACE;
  }
  IConnectionPoint* point = nullptr;
  // Without an event interface from the type library, the control is asked for a plain IDispatch
  // connection point.
  hr = container->FindConnectionPoint(m_EventIid == IID_NULL ? IID_IDispatch : m_EventIid, &point);
  if (SUCCEEDED(hr) && point) {
    if (m_pEventPoint) m_pEventPoint->Release();
    // The reference from FindConnectionPoint is kept, because Disconnect needs the point together
    // with its cookie to unadvise.
    m_pEventPoint = point;
    point->Advise(static_cast<IDispatch*>(m_pEventSink), &m_nEventCookie);
    IConnectionPoint* notify = nullptr;
    // Property notices are optional: a control without this connection point still makes Advise
    // succeed.
    if (SUCCEEDED(container->FindConnectionPoint(IID_IPropertyNotifySink, &notify)) && notify) {
      if (m_pNotifyPoint) m_pNotifyPoint->Release();
      m_pNotifyPoint = notify;
      notify->Advise(static_cast<IPropertyNotifySink*>(m_pNotifySink), &m_nNotifyCookie);
    }
    hr = 0;
  } else if (SUCCEEDED(hr)) {
    hr = E_FAIL;
  }
  container->Release();
  ole->Release();
  return hr;
}

// Raises the event with this id in script. It returns 0 when there is no owner, node, event table
// or named entry, so a control may fire at times when nothing can listen.
int Jx_ActiveXDispatch::FireEvent(DISPID id, DISPPARAMS* params) {
  Jx_WrapperObject* owner = m_pComponent ? m_pComponent->m_pOwner : nullptr;
  if (!owner || !owner->GetNode() || !m_pEvents) return 0;
  const JX_AX_EVENT_INFO* event = nullptr;
  // Searched from the end, so the later of two entries with the same id wins: for ids 5, 7, 5 an
  // event 5 takes the name of the third entry.
  for (auto it = m_pEvents->rbegin(); it != m_pEvents->rend(); ++it)
    if (it->m_nDispId == id) {
      event = &*it;
      break;
    }
  if (!event || event->m_strName.IsEmpty()) return 0;
  // Copied, because event points into the table that Disconnect frees, and the calls below leave
  // this object.
  const Jx_XString name = event->m_strName;
  const JX_HWND host = owner->GetHostWnd();
  // Without a host window this is false, and the event takes the cross-thread path.
  const bool sameThread = host && JxPortGetWindowThreadId(host) == JxPortGetCurrentThreadId();
  if (name == u"DocumentComplete" && m_pComponent->m_bIsWebBrowser && sameThread) {
    Jx_Window* window = Jx_Window::GetWindowObject(host);
    IWebBrowser2* browser = nullptr;
    // A newly loaded document gets the window's zoom before script hears of the event. At 100
    // percent nothing is sent.
    if (window && window->GetZoomPercent() != 100 && m_pControl &&
        SUCCEEDED(m_pControl->QueryInterface(IID_IWebBrowser2, reinterpret_cast<void**>(&browser))) && browser) {
      VARIANT in, out;
      VariantInit(&in);
      VariantInit(&out);
      in.vt = VT_I4;
      in.lVal = window->GetZoomPercent();
      browser->ExecWB(OLECMDID_OPTICAL_ZOOM, OLECMDEXECOPT_DONTPROMPTUSER, &in, &out);
      VariantClear(&out);
      browser->Release();
    }
  }
  const int count = params ? static_cast<int>(params->cArgs) : 0;
  // Forwarded in the order the control gave them, which for IDispatch is last argument first; null
  // when there are none.
  VARIANT* args = params && params->cArgs ? params->rgvarg : nullptr;
  if (sameThread) {
    v8::Isolate* isolate = v8::Isolate::GetCurrent();
    if (!isolate) return 0;
    // The control can call in from outside any script call, where no handle scope is open for the
    // handles made while firing.
    v8::HandleScope scope(isolate);
    return m_pComponent->FirePluginEvent(name, count, args);
  }
  // Sent, not posted: the raising thread waits, so its arguments stay
  // valid while the window thread reads them.
  m_pComponent->FirePluginEventFromThread(name, count, args, 0);
  return 0;
}

// Each pointer is set to null once released, so a second call, such as the one from the
// destructor, does nothing. The connection points are unadvised while the sinks and the control
// are still referenced. Advise belongs before this, as the sinks are created in the constructor.
void Jx_ActiveXDispatch::Disconnect() {
  m_pEvents.reset();
  if (m_pEventPoint) {
    m_pEventPoint->Unadvise(m_nEventCookie);
    m_pEventPoint->Release();
    m_pEventPoint = nullptr;
  }
  if (m_pNotifyPoint) {
    m_pNotifyPoint->Unadvise(m_nNotifyCookie);
    m_pNotifyPoint->Release();
    m_pNotifyPoint = nullptr;
  }
  // The sinks go when the last holder lets go; a control that still holds
  // one reaches no dispatch object through it.
  if (m_pEventSink) {
    // Cut before the release, since the control may hold further references and call the sink
    // afterwards.
    m_pEventSink->m_pOwner = nullptr;
    m_pEventSink->Release();
    m_pEventSink = nullptr;
  }
  if (m_pNotifySink) {
    m_pNotifySink->m_pOwner = nullptr;
    m_pNotifySink->Release();
    m_pNotifySink = nullptr;
  }
  if (m_pControl) {
    m_pControl->Release();
    m_pControl = nullptr;
  }
}

// ---- the type description --------------------------------------------------------

namespace {

// Owns the strings that ITypeInfo::GetNames returns and frees them on every way out of the scope.
// Index 0 is the member's name and parameter j has index j + 1, so the third parameter reads
// At(3). A name that was not delivered gives null.
struct Names {
  BSTR names[64] = {};
  uint32_t count = 0;
  ~Names() {
    for (uint32_t i = 0; i < count && i < 64; ++i) SysFreeString(names[i]);
  }
  const char16_t* At(uint32_t i) const { return i < count && names[i] ? names[i] : nullptr; }
};

// Type descriptions can list the IUnknown and IDispatch functions among a control's own. Id and
// name must both match, so a control's own member that merely shares a name such as "Invoke" is
// kept.
bool IsInheritedMember(DISPID id, const char16_t* name) {
  static const struct {
    DISPID id;
    const char16_t* name;
  } kInherited[7] = {{0x60000000, u"QueryInterface"}, {0x60000001, u"AddRef"},      {0x60000002, u"Release"},
                     {0x60010000, u"GetTypeInfoCount"}, {0x60010001, u"GetTypeInfo"}, {0x60010002, u"GetIDsOfNames"},
                     {0x60010003, u"Invoke"}};
  for (const auto& m : kInherited)
    if (m.id == id && name && std::u16string_view(name) == m.name) return true;
  return false;
}

// The pointer goes into a vector and is valid only until the next property is added.
JX_AX_PROPERTY_INFO* PropertyOf(Jx_ActiveXDispatch* d, DISPID id) {
  for (JX_AX_PROPERTY_INFO& p : d->m_Properties)
    if (p.m_nDispId == id) return &p;
  return nullptr;
}

// The members of one implemented interface: false when a step failed.
bool ReadInterface(Jx_ActiveXDispatch* d, ITypeInfo* info) {
  TYPEATTR* attr = nullptr;
  if (FAILED(info->GetTypeAttr(&attr)) || !attr) return false;
  // The counts are copied out because the TYPEATTR is given back before the loops run.
  const uint16_t vars = attr->cVars, funcs = attr->cFuncs;
  info->ReleaseTypeAttr(attr);
  for (uint32_t v = 0; v < vars; ++v) {
    VARDESC* var = nullptr;
    if (FAILED(info->GetVarDesc(v, &var)) || !var) return false;
    Names n;
    info->GetNames(var->memid, n.names, 1, &n.count);
    const Jx_XString name(n.At(0) ? n.At(0) : u"");
    bool named = false;
    for (const JX_AX_PROPERTY_INFO& p : d->m_Properties)
      if (p.m_strName == name) named = true;
    // The first description of a property stays: a later variable with the same id or the same
    // name is skipped.
    if (!PropertyOf(d, var->memid) && !named) {
      JX_AX_PROPERTY_INFO p;
      p.m_nDispId = var->memid;
      // For a variable both indexes are its position among the variables; for accessor functions
      // further down they are positions among the functions.
      p.m_nPutIndex = p.m_nGetIndex = static_cast<int32_t>(v);
      p.m_nPutKind = INVOKE_PROPERTYPUT;
      p.m_nGetKind = INVOKE_PROPERTYGET;
      p.m_strName = name;
      DescribeParamType(p.m_Type, var->wVarFlags, nullptr, var->elemdescVar.tdesc, info);
      d->m_Properties.push_back(std::move(p));
    }
    info->ReleaseVarDesc(var);
  }
  for (uint32_t f = 0; f < funcs; ++f) {
    FUNCDESC* func = nullptr;
    if (FAILED(info->GetFuncDesc(f, &func)) || !func) return false;
    Names n;
    if (FAILED(info->GetNames(func->memid, n.names, 64, &n.count))) {
      info->ReleaseFuncDesc(func);
      return false;
    }
    const char16_t* fname = n.At(0);
    auto describeParam = [&](JX_AX_PARAM_INFO& out, int j) {
      DescribeParamType(out, func->lprgelemdescParam[j].paramdesc.wParamFlags, n.At(static_cast<uint32_t>(j) + 1),
                        func->lprgelemdescParam[j].tdesc, info);
    };
    const int kind = func->invkind;
    // Anything that is not a property accessor is listed as a method, with the same text for both
    // of its names.
    if (kind != INVOKE_PROPERTYGET && kind != INVOKE_PROPERTYPUT && kind != INVOKE_PROPERTYPUTREF) {
      if (!IsInheritedMember(func->memid, fname)) {
        JX_AX_MEMBER_INFO m;
        m.m_strName = m.m_strLookupName = fname ? fname : u"";
        m.m_nDispId = func->memid;
        m.m_nInvokeKind = kind;
        DescribeParamType(m.m_Result, 0, nullptr, func->elemdescFunc.tdesc, info);
        for (int j = 0; j < func->cParams; ++j) {
          JX_AX_PARAM_INFO p;
          describeParam(p, j);
          m.m_Params.push_back(std::move(p));
        }
        d->m_Members.push_back(std::move(m));
      }
      info->ReleaseFuncDesc(func);
      continue;
    }
    // The get and put functions of one property share an id, so they complete a single row. prop
    // stays valid for the rest of this round because the accessor rows go into m_Members, not
    // m_Properties.
    JX_AX_PROPERTY_INFO* prop = PropertyOf(d, func->memid);
    if (!prop) {
      JX_AX_PROPERTY_INFO p;
      p.m_nDispId = func->memid;
      p.m_strName = fname ? fname : u"";
      d->m_Properties.push_back(std::move(p));
      prop = &d->m_Properties.back();
    }
    // A "get_"/"set_" member for a property that takes arguments; the
    // result parameter gives the property's type and is no argument.
    auto accessor = [&](const char16_t* prefix, int invokeKind, bool alsoProperty) {
      JX_AX_MEMBER_INFO m;
      m.m_strName = prop->m_strName;
      m.m_strLookupName = prefix;
      m.m_strLookupName.Append(prop->m_strName);
      m.m_nDispId = func->memid;
      m.m_nInvokeKind = invokeKind;
      for (int j = 0; j < func->cParams; ++j) {
        const uint16_t flags = func->lprgelemdescParam[j].paramdesc.wParamFlags;
        if (flags & PARAMFLAG_FRETVAL) {
          describeParam(prop->m_Type, j);
          prop->m_Type.m_nFlags = flags;
          continue;
        }
        JX_AX_PARAM_INFO p;
        describeParam(p, j);
        // Only the getter passes true, so the property's parameters are not listed again by its
        // put functions.
        if (alsoProperty) prop->m_Params.push_back(p);
        m.m_Params.push_back(std::move(p));
      }
      if (!m.m_Params.empty()) d->m_Members.push_back(std::move(m));
    };
    if (kind == INVOKE_PROPERTYGET) {
      prop->m_nGetIndex = static_cast<int32_t>(f);
      prop->m_nGetKind = INVOKE_PROPERTYGET;
      DescribeParamType(prop->m_Type, func->wFuncFlags, nullptr, func->elemdescFunc.tdesc, info);
      if (func->cParams > 0) accessor(u"get_", INVOKE_PROPERTYGET, true);
    } else if (kind == INVOKE_PROPERTYPUTREF) {
      prop->m_nPutIndex = static_cast<int32_t>(f);
      prop->m_nPutKind = INVOKE_PROPERTYPUTREF;
      // One parameter is just the new value, which needs no member of its own; two or more mean
      // that the property takes arguments as well.
      if (func->cParams >= 2) accessor(u"set_", INVOKE_PROPERTYPUTREF, false);
    } else if (prop->m_nPutKind != INVOKE_PROPERTYPUTREF) {
      prop->m_nPutIndex = static_cast<int32_t>(f);
      prop->m_nPutKind = INVOKE_PROPERTYPUT;
      if (func->cParams >= 2) accessor(u"set_", INVOKE_PROPERTYPUT, false);
    }
    info->ReleaseFuncDesc(func);
  }
  return true;
}

// The enumeration's constants into the table: false when a step failed.
bool ReadEnum(Jx_ActiveXDispatch* d, ITypeInfo* info, uint16_t vars) {
  for (uint32_t v = 0; v < vars; ++v) {
    VARDESC* var = nullptr;
    if (FAILED(info->GetVarDesc(v, &var)) || !var) return false;
    Names n;
    info->GetNames(var->memid, n.names, 1, &n.count);
    const VARIANT* value = var->lpvarValue;
    // Constants of other types are skipped without failing the enumeration. The value is copied
    // here because it belongs to the VARDESC released below.
    if (var->varkind == VAR_CONST && n.At(0) && value && (value->vt == VT_I4 || value->vt == VT_I2))
      d->m_Constants.push_back({Jx_XString(n.At(0)), value->vt == VT_I4 ? value->lVal : value->iVal});
    info->ReleaseVarDesc(var);
  }
  return true;
}

// The coclass's implemented types up to its default source interface.
bool ReadCoclass(Jx_ActiveXDispatch* d, ITypeInfo* info, uint16_t implTypes) {
  for (uint32_t i = 0; i < implTypes; ++i) {
    HREFTYPE ref = 0;
    ITypeInfo* impl = nullptr;
    // Stays 0 if the flags cannot be read, and the type is then treated as an ordinary interface.
    int32_t flags = 0;
    if (FAILED(info->GetRefTypeOfImplType(i, &ref)) || FAILED(info->GetRefTypeInfo(ref, &impl)) || !impl) return false;
    info->GetImplTypeFlags(i, &flags);
    bool ok = true;
    // Both flags are needed: a source interface that is not the default one is read like any other
    // interface.
    if ((flags & IMPLTYPEFLAG_FDEFAULT) && (flags & IMPLTYPEFLAG_FSOURCE)) {
      d->m_pEvents = std::make_unique<std::vector<JX_AX_EVENT_INFO>>();
      TYPEATTR* attr = nullptr;
      if (SUCCEEDED(impl->GetTypeAttr(&attr)) && attr) {
        // Advise uses this id to find the connection point, and the event sink uses it to answer
        // QueryInterface.
        d->m_EventIid = attr->guid;
        const uint16_t funcs = attr->cFuncs;
        impl->ReleaseTypeAttr(attr);
        for (uint32_t f = 0; f < funcs && ok; ++f) {
          FUNCDESC* func = nullptr;
          if (FAILED(impl->GetFuncDesc(f, &func)) || !func) {
            ok = false;
            break;
          }
          Names n;
          // A failed name read ends the loop through ok, after the FUNCDESC has been released.
          if (FAILED(impl->GetNames(func->memid, n.names, 64, &n.count))) ok = false;
          else d->m_pEvents->push_back({func->memid, Jx_XString(n.At(0) ? n.At(0) : u"")});
          impl->ReleaseFuncDesc(func);
        }
      } else {
        ok = false;
      }
      impl->Release();
      return ok;  // types after the event interface are not read
    }
    ok = ReadInterface(d, impl);
    impl->Release();
    if (!ok) return false;
  }
  return true;
}

}  // namespace

// Reads all enumerations of the library but only the coclass with this class id; a library without
// that coclass still gives 0. Rows are appended to the tables, not replaced. It returns -1 for a
// missing argument, 4 when a type could not be opened and 5 when reading its contents failed. lib
// stays the caller's.
int ReadTypeLibraryTables(Jx_ActiveXDispatch* d, ITypeLib* lib, const CLSID& clsid) {
  if (!d || !lib) return -1;
  const uint32_t count = lib->GetTypeInfoCount();
  for (uint32_t t = 0; t < count; ++t) {
    ITypeInfo* info = nullptr;
    if (FAILED(lib->GetTypeInfo(t, &info)) || !info) return 4;
    TYPEATTR* attr = nullptr;
    if (FAILED(info->GetTypeAttr(&attr)) || !attr) {
      info->Release();
      return 4;
    }
    const TYPEKIND kind = attr->typekind;
    const GUID guid = attr->guid;
    const uint16_t vars = attr->cVars, implTypes = attr->cImplTypes;
    info->ReleaseTypeAttr(attr);
    bool ok = true;
    if (kind == TKIND_ENUM) ok = ReadEnum(d, info, vars);
    else if (kind == TKIND_COCLASS && guid == clsid) ok = ReadCoclass(d, info, implTypes);
    info->Release();
    if (!ok) return 5;
  }
  return 0;
}

// Finds the library through the control's in-process server module. Besides the codes of
// ReadTypeLibraryTables it returns 3 when no server path is found and 2 when the module yields no
// type library.
int ReadControlTypeLibrary(Jx_ActiveXDispatch* d, const char16_t* classId) {
  if (!classId || !d) return -1;
  CLSID clsid;
  // A leading brace marks a class id in text form; anything else is looked up as a ProgID.
  if (classId[0] == u'{') {
    CLSIDFromString(classId, &clsid);
  } else {
    CLSIDFromProgID(classId, &clsid);
  }
  Jx_XString path;
  if (FAILED(JxPortGetInprocServerPath(clsid, path))) return 3;
  ITypeLib* lib = nullptr;
  if (FAILED(JxPortLoadTypeLibOfModule(path.GetData(), &lib)) || !lib) return 2;
  // The former library is released only after the new one has loaded, so a failed load leaves it
  // in place. The dispatch object takes over the new reference and releases it in its destructor.
  if (d->m_pTypeLib) d->m_pTypeLib->Release();
  d->m_pTypeLib = lib;
  return ReadTypeLibraryTables(d, lib, clsid);
}
