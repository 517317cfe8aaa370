// Values between script and plug-ins: V8 values, VARIANTs (COM objects,
// the web-view control, the host's confirmation path) and NPAPI variants.
// Objects that leave a plug-in are registered as plug-in object handles
// and reach script as Number objects; objects that go in are found by
// their handle. Kinds without a rule become undefined (to script) or an
// empty VARIANT / Void (to the plug-in); nothing throws.
//
// Threads: the UI thread, inside a handle scope of the current context.
#ifndef JX_PLUGINCONVERT_H
#define JX_PLUGINCONVERT_H

#include <v8-forward.h>

#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "basic/jx_xstring.h"
#include "plugins/jx_activexparams.h"
#include "port/jx_port_com.h"
#include "port/jx_port_npapi.h"

class Jx_PluginComponent;
struct PLUGINOBJECT;

v8::Local<v8::Value> JxPluginString(v8::Isolate* isolate, const Jx_XString& text);
// Script's string conversion of a value; empty when it throws or there is
// no value.
Jx_XString JxPluginText(v8::Local<v8::Value> value);
// IDispatch::Invoke with the exception details it may fill freed.
HRESULT JxInvokeDispatch(IDispatch* d, DISPID id, LCID lcid, uint16_t flags, DISPPARAMS* params, VARIANT* result);

// The parameters of a property put: the one value, named as the
// property's new value.
struct Jx_PropertyPutParams {
  explicit Jx_PropertyPutParams(VARIANT* value) {
    params.rgvarg = value;
    params.rgdispidNamedArgs = &put;
    params.cArgs = 1;
    params.cNamedArgs = 1;
  }
  Jx_PropertyPutParams(const Jx_PropertyPutParams&) = delete;
  Jx_PropertyPutParams& operator=(const Jx_PropertyPutParams&) = delete;

  DISPID put = DISPID_PROPERTYPUT;
  DISPPARAMS params;
};

// A VARIANT to script (null for a null pointer, as VT_EMPTY). A dispatch
// object is registered under a new handle of the component (none without
// a component: undefined, with a debug line).
v8::Local<v8::Value> ConvertVariantToValue(Jx_PluginComponent* component, const VARIANT* value);
// The general rule: booleans VT_BOOL, Dates VT_DATE (local time), integers
// 0..4294967295 VT_UI4, other numbers VT_R8, strings VT_BSTR, plug-in
// objects with an object VT_DISPATCH (one reference added), the rest
// VT_EMPTY. *out must be empty or initialised. Always 1.
int ConvertValueToVariant(v8::Local<v8::Value> value, VARIANT* out);
// The declared type of a COM parameter: by-value results in `arg`,
// by-reference results in `storage` with `arg` pointing at it. `enums`
// (the component's constants) resolves names for VT_I4. Always 1.
int ConvertValueToTypedVariant(const JX_AX_PARAM_INFO& desc, const Jx_AxConstantList* enums,
                               v8::Local<v8::Value> value, VARIANT* arg, VARIANT* storage);
// Script values rebuilt inside a script engine behind `engine` (its
// "Array" and "Object" constructors, which must offer IDispatchEx). 1, or 0
// when an array or object cannot be built (the VARIANT is then left as it
// was). Arrays and objects nested deeper than kMaxScriptDepth, and cycles,
// stop at that depth.
enum : int { kMaxScriptDepth = 32 };
int ConvertValueToScriptVariant(IDispatch* engine, v8::Local<v8::Value> value, VARIANT* out);

v8::Local<v8::Value> ConvertNPVariantToValue(Jx_PluginComponent* component, const NPVariant& value);
// Strings are copied into `texts`, which must outlive the call that reads
// the variant. Always 1.
int ConvertValueToNPVariant(v8::Local<v8::Value> value, NPVariant* out, std::list<std::string>& texts);

// The plug-in object a script value names through its "_handle" or
// "handle" property; the handle number (0 when it has neither), *out the
// record or null.
int32_t GetPluginObjectOfValue(v8::Local<v8::Value> value, PLUGINOBJECT** out);

// The declared parameters of the method `name` with member id `id` in the
// object's type information (empty when it has none).
void GetMethodParamDescs(IDispatch* object, const Jx_XString& name, DISPID id, std::vector<JX_AX_PARAM_INFO>& out);

#endif  // JX_PLUGINCONVERT_H
