/*
 * Answers the calls an NPAPI plug-in makes into its browser, and finds the library that serves a
 * MIME type through the registry. JxNpFillBrowserFuncs hands the plug-in the file-local functions,
 * which get from an NPP back to its Jx_NpapiInstance. Object calls split in two: window, document
 * and event objects made here are answered from the instance's parameters and the script engine,
 * while a plug-in's own objects are forwarded to their NPClass. Identifiers and host objects sit
 * in process-wide tables without a lock, so they belong to the UI thread, until
 * JxNpFreeProcessTables empties them. Text the plug-in has to free is copied with the same
 * allocator that memfree uses.
 */
#include "plugins/jx_npapibrowser.h"

#include <v8.h>

#include <cstring>
#include <list>
#include <memory>
#include <new>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "basic/jx_ascii.h"
#include "basic/jx_scriptutil.h"
#include "memalloc/jx_memalloc.h"
#include "plugins/jx_npapicomponent.h"
#include "plugins/jx_npapiinstance.h"
#include "plugins/jx_pluginconvert.h"
#include "plugins/jx_wrapperscript.h"
#include "port/jx_port_error.h"
#include "port/jx_port_registry.h"
#include "port/jx_port_resource.h"
#include "port/jx_port_xembed.h"
#include "scenegraph/jx_sgwrappernode.h"
#include "scenegraph/jx_wrapperobject.h"
#include "window/jx_window.h"

namespace {

// UserAgent returns this array itself, not a copy, so it needs static storage and the plug-in must
// not free it.
constexpr char kUserAgent[] = "drovana BAppletComp";

// ---------------------------------------------------------------- identifiers

struct Identifier {
  int32_t isString;
  // Owned by the identifier but allocated apart from it, so JxNpFreeProcessTables frees both
  // blocks.
  char* utf8;
};

// Name -> identifier; the set tells a live identifier from any other
// pointer a plug-in passes.
std::unordered_map<std::string, Identifier*> g_identifiers;
// Holds the same pointers as the values of g_identifiers. Both must change together: an identifier
// missing here would be treated as unknown, and one left here after its release would be read as
// live.
std::unordered_set<const void*> g_liveIdentifiers;

// Only the address is looked up before the cast, so a stale or foreign pointer yields null without
// being read.
const Identifier* Live(NPIdentifier id) {
  return id && g_liveIdentifiers.count(id) ? static_cast<const Identifier*>(id) : nullptr;
}

// An unknown identifier and the identifier of an empty name both give an empty string; callers
// that must tell them apart ask Live first.
std::string NameOf(NPIdentifier id) {
  const Identifier* i = Live(id);
  return i && i->utf8 ? std::string(i->utf8) : std::string();
}

// ---------------------------------------------------------------- host objects

// The host's own objects: the window and document objects and event
// objects holding a script function. 48-byte blocks of the allocator.
struct HostObject {
  // Must stay the first member, as pointers are cast between NPObject and HostObject in both
  // directions.
  NPObject header;
  // Owned. Null for window and document objects, in which case CallHeld leaves the result void.
  v8::Global<v8::Value>* function;
};
// AllocateHost asks for a literal 48 bytes, so a struct that outgrows them has to stop the build
// rather than be constructed past the end of its block.
static_assert(sizeof(HostObject) <= 48, "host objects are 48-byte blocks");

// The blocks that are alive now. AllocateHost enters them and DeallocateHost removes them;
// membership is what makes the cast to HostObject valid.
std::unordered_set<NPObject*> g_hostObjects;

// The block is value-initialised, so the function pointer, class and reference count start at
// zero; NewHostObject fills in the class and the count.
NPObject* AllocateHost(NPP, NPClass*) {
  void* block = _JxMemAlloc(48);
  if (!block) return nullptr;
  auto* o = new (block) HostObject{};
  g_hostObjects.insert(&o->header);
  return &o->header;
}

// The erase doubles as the ownership test: an object that was already freed, or not made here, is
// not in the set and is left untouched. The v8::Global is deleted by hand because the block is raw
// memory and no destructor runs on it; this needs the isolate to be still alive.
void DeallocateHost(NPObject* object) {
  if (!object || !g_hostObjects.erase(object)) return;
  auto* o = reinterpret_cast<HostObject*>(object);
  delete o->function;
  _JxMemFree(o);
}

// Only the allocation slots are filled, because the table functions test IsHost before they would
// forward a call through the class. Structure version 1 also makes Enumerate and Construct turn
// host objects away without reading the later slots.
NPClass g_hostClass = {1, AllocateHost, DeallocateHost, nullptr, nullptr, nullptr, nullptr,
                       nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

// Reads the class pointer before the set lookup, so `o` must point to a readable object.
bool IsHost(NPObject* o) { return o && o->_class == &g_hostClass && g_hostObjects.count(o); }

// The object starts with one reference, which belongs to whoever receives it. A non-empty
// `function` needs a current isolate and is kept alive by the Global until the object is freed.
NPObject* NewHostObject(v8::Local<v8::Value> function) {
  NPObject* o = AllocateHost(nullptr, &g_hostClass);
  if (!o) return nullptr;
  o->_class = &g_hostClass;
  o->referenceCount = 1;
  if (!function.IsEmpty())
    reinterpret_cast<HostObject*>(o)->function = new v8::Global<v8::Value>(v8::Isolate::GetCurrent(), function);
  return o;
}

// Does not free what the variant held, since result variants may arrive uninitialised. Null is
// accepted so that callers can clear a result the plug-in did not ask for.
void SetVoid(NPVariant* v) {
  if (!v) return;
  v->type = NPVariantType_Void;
  v->value.objectValue = nullptr;
}

// A String variant holding a copy made with memalloc.
void SetVariantString(NPVariant* v, const char* text, size_t length) {
  // The extra byte holds a terminator that UTF8Length does not count: "about:blank" has length 11
  // and takes 12 bytes. The text is copied before the variant is written, so ToVariant may pass
  // the variant's own string. Without memory the variant becomes void.
  auto* copy = static_cast<char*>(_JxMemAlloc(length + 1));
  if (!copy) return SetVoid(v);
  memcpy(copy, text, length);
  copy[length] = 0;
  v->type = NPVariantType_String;
  v->value.stringValue.UTF8Characters = copy;
  v->value.stringValue.UTF8Length = static_cast<uint32_t>(length);
}

// A script value back to the plug-in; strings are copied with memalloc, as
// the plug-in frees them with releasevariantvalue.
void ToVariant(v8::Local<v8::Value> value, NPVariant* out) {
  // Has to live until the string is copied below, as it holds any text the conversion stores in it
  // for the variant to point to.
  std::list<std::string> texts;
  ConvertValueToNPVariant(value, out, texts);
  if (out->type == NPVariantType_String)
    SetVariantString(out, out->value.stringValue.UTF8Characters, out->value.stringValue.UTF8Length);
}

// The script function the wrapper holds under an event name, or empty.
v8::Local<v8::Value> EventFunction(Jx_NpapiInstance* instance, const std::string& event) {
  // The returned handle belongs to the caller's HandleScope, so one must be open. A value that is
  // not a function counts as no handler.
  Jx_NpapiComponent* c = instance->GetOwner();
  Jx_WrapperScript* script = c && c->m_pOwner ? Jx_WrapperScript::Of(c->m_pOwner, false) : nullptr;
  if (!script) return {};
  v8::Local<v8::Value> f = script->m_Handler.FromHandle(Jx_XString::FromUtf8(event));
  return !f.IsEmpty() && f->IsFunction() ? f : v8::Local<v8::Value>();
}

// The host object's property: true with the value set when there is one
// (`value` may be null to ask only).
bool HostProperty(Jx_NpapiInstance* instance, const std::string& name, NPVariant* value) {
  v8::Isolate* isolate = v8::Isolate::GetCurrent();
  // The first usable match wins, and parameters come before the built-in names: a text parameter
  // called "location" hides the "about:blank" answer below.
  for (int i = 0; i < instance->GetParamCount(); ++i) {
    if (instance->GetParamKind(i) == JX_NP_PARAM_TEXT && JxEqualsNoCaseAscii(name, instance->GetParamName(i))) {
      if (value) SetVariantString(value, instance->GetParamValue(i).data(), instance->GetParamValue(i).size());
      return true;
    }
    // For an event parameter the roles are turned round: its value is the property name the
    // plug-in asks for, and its name is the event the wrapper holds the function under. With name
    // "OnReady" and value "ready", property "ready" yields the function stored for "OnReady".
    if (instance->GetParamKind(i) == JX_NP_PARAM_EVENT && JxEqualsNoCaseAscii(name, instance->GetParamValue(i))) {
      if (!value) return true;
      if (!isolate) continue;
      v8::HandleScope scope(isolate);
      v8::Local<v8::Value> f = EventFunction(instance, instance->GetParamName(i));
      // Without a function the search goes on, since a later parameter may answer to the same
      // name.
      if (f.IsEmpty()) continue;
      NPObject* o = NewHostObject(f);
      if (!o) continue;
      value->type = NPVariantType_Object;
      value->value.objectValue = o;
      return true;
    }
  }
  if (JxEqualsNoCaseAscii(name, "location")) {
    if (value) SetVariantString(value, "about:blank", 11);
    return true;
  }
  // Compared exactly, unlike "location" and the parameter names, which ignore case.
  if (name == "document") {
    if (value) {
      NPObject* o = NewHostObject({});
      // The property exists even when no object can be made for it, so the answer stays true and
      // the value is void.
      if (!o) return SetVoid(value), true;
      value->type = NPVariantType_Object;
      value->value.objectValue = o;
    }
    return true;
  }
  return false;
}

// Calls the global "eval" with the text in the component's window.
void Evaluate(Jx_NpapiInstance* instance, const char* text, uint32_t length, NPVariant* result) {
  // Cleared first, so that each early return below leaves the plug-in a defined result.
  SetVoid(result);
  v8::Isolate* isolate = v8::Isolate::GetCurrent();
  // Null text is accepted only with length 0 and is then evaluated as an empty source.
  if (!isolate || !isolate->InContext() || (!text && length)) return;
  v8::HandleScope scope(isolate);
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  v8::Local<v8::Value> eval;
  // The function comes from the current context's global object, while the receiver is the script
  // object of the component's window, or stays empty when there is no window.
  if (!context->Global()->Get(context, v8::String::NewFromUtf8Literal(isolate, "eval")).ToLocal(&eval)) return;
  v8::Local<v8::Value> receiver;
  if (Jx_Window* window = instance->GetOwner() ? instance->GetOwner()->ScriptWindow() : nullptr)
    receiver = window->GetWindowScriptObject();
  v8::Local<v8::String> source;
  // The length is passed on because an NPString need not end in a zero byte.
  if (!v8::String::NewFromUtf8(isolate, text ? text : "", v8::NewStringType::kNormal, static_cast<int>(length))
           .ToLocal(&source))
    return;
  v8::Local<v8::Value> argv[1] = {source};
  v8::Local<v8::Value> out;
  if (Jx_ScriptUtil::CallFunction(eval, receiver, 1, argv, &out) == JX_SCRIPT_OK && !out.IsEmpty())
    ToVariant(out, result);
}

// Calls the function a host object holds with the wrapper node's script
// object as receiver.
void CallHeld(Jx_NpapiInstance* instance, NPObject* object, NPVariant* result) {
  // Callers must have checked the object with IsHost, since the cast below is unchecked. A null
  // instance is fine: the function then runs with an empty receiver.
  SetVoid(result);
  auto* o = reinterpret_cast<HostObject*>(object);
  v8::Isolate* isolate = v8::Isolate::GetCurrent();
  if (!o->function || !isolate || !isolate->InContext()) return;
  v8::HandleScope scope(isolate);
  v8::Local<v8::Value> receiver;
  Jx_NpapiComponent* c = instance ? instance->GetOwner() : nullptr;
  Jx_SGWrapperNode* node = c && c->m_pOwner ? c->m_pOwner->GetNode() : nullptr;
  if (node && node->HasScriptElement()) receiver = node->m_pScriptElement->Get(isolate);
  v8::Local<v8::Value> out;
  if (Jx_ScriptUtil::CallFunction(o->function->Get(isolate), receiver, 0, nullptr, &out) == JX_SCRIPT_OK &&
      !out.IsEmpty())
    ToVariant(out, result);
}

// ---------------------------------------------------------------- the table

NPError GetUrl(NPP, const char*, const char*) { return NPERR_NO_ERROR; }
NPError PostUrl(NPP, const char*, const char*, uint32_t, const char*, NPBool) { return NPERR_NO_ERROR; }
NPError RequestRead(NPStream*, void*) { return NPERR_NO_ERROR; }
NPError NewStream(NPP, NPMIMEType, const char*, NPStream**) { return NPERR_NO_ERROR; }
int32_t Write(NPP, NPStream*, int32_t, void*) { return 0; }
NPError DestroyStream(NPP, NPStream*, NPReason) { return NPERR_NO_ERROR; }
void Status(NPP, const char*) {}
const char* UserAgent(NPP) { return kUserAgent; }
// The same allocator makes the strings handed out here, so a plug-in may free those with memfree,
// and may put strings from memalloc into variants that ReleaseVariantValue later frees.
void* MemAlloc(uint32_t size) { return _JxMemAlloc(size); }
void MemFree(void* p) { _JxMemFree(p); }
uint32_t MemFlush(uint32_t) { return 0; }
void ReloadPlugins(NPBool) {}
void* GetJavaEnv() { return nullptr; }
void* GetJavaPeer(NPP) { return nullptr; }
NPError GetUrlNotify(NPP, const char*, const char*, void*) { return NPERR_NO_ERROR; }
NPError PostUrlNotify(NPP, const char*, const char*, uint32_t, const char*, NPBool, void*) { return NPERR_NO_ERROR; }

NPError GetValue(NPP npp, NPNVariable variable, void* value) {
  // May be null: only the window query uses the instance, and it then reports window 0.
  Jx_NpapiInstance* instance = Jx_NpapiInstance::FromNPP(npp);
  if (!value) return NPERR_INVALID_PARAM;
  // The type behind `value` depends on the variable, so each case casts for itself. The width
  // matters: writing an int where the plug-in passed an NPBool would overwrite its neighbours.
  switch (variable) {
    case NPNVxDisplay: {
      // The display a plug-in on X draws with: the real one, or none.
      Jx_PortXDisplayInfo info;
      if (!JxPortGetXDisplayInfo(&info)) return NPERR_GENERIC_ERROR;
      *static_cast<void**>(value) = info.display;
      return NPERR_NO_ERROR;
    }
    case NPNVnetscapeWindow:
      // The X window of the native window (0 when it has no X side).
      *static_cast<unsigned long*>(value) =
          instance ? static_cast<unsigned long>(JxPortXWindowId(instance->GetNativeWindow())) : 0;
      return NPERR_NO_ERROR;
    case NPNVToolkit:
      *static_cast<int32_t*>(value) = NPNVGtk2;
      return NPERR_NO_ERROR;
    case NPNVSupportsXEmbedBool:
    case NPNVSupportsWindowless:
      *static_cast<NPBool*>(value) = 1;
      return NPERR_NO_ERROR;
    case NPNVWindowNPObject: {
      NPObject* o = NewHostObject({});
      if (!o) return NPERR_OUT_OF_MEMORY_ERROR;
      // One reference more than a new object has. A single ReleaseVariantValue takes the count
      // from 2 to 1 and the object lives on; a second one, or JxNpFreeProcessTables, frees it.
      o->referenceCount = 2;
      *static_cast<NPObject**>(value) = o;
      return NPERR_NO_ERROR;
    }
    case NPNVPluginElementNPObject:
      return NPERR_NO_ERROR;
    case NPNVprivateModeBool:
      *static_cast<NPBool*>(value) = 0;
      return NPERR_NO_ERROR;
    default:
      // The toolkit's application context (2) among them: there is none.
      return NPERR_GENERIC_ERROR;
  }
}

NPError SetValue(NPP, NPPVariable, void*) { return NPERR_NO_ERROR; }

void InvalidateRect(NPP npp, NPRect* rect) {
  Jx_NpapiInstance* instance = Jx_NpapiInstance::FromNPP(npp);
  // A windowed plug-in is left out, so only instances drawn into the host's window are invalidated
  // here.
  if (!instance || !rect || instance->IsWindowed()) return;
  const Jx_Rect& origin = instance->GetPaintRect();
  // The plug-in's rectangle is relative to its own paint area and is shifted into the window's
  // coordinates. With the area's origin at (100, 50), left 10, top 5, right 30, bottom 25 becomes
  // 110, 55, 130, 75.
  const Jx_PortWndRect r{rect->left + origin.left, rect->top + origin.top, rect->right + origin.left,
                         rect->bottom + origin.top};
  if (instance->GetNativeWindow()) JxPortInvalidateRect(instance->GetNativeWindow(), &r);
}

void InvalidateRegion(NPP, void*) {}
void ForceRedraw(NPP) {}

NPIdentifier GetStringIdentifier(const NPUTF8* name) { return JxNpGetStringIdentifier(name); }
void GetStringIdentifiers(const NPUTF8**, int32_t, NPIdentifier*) {}
NPIdentifier GetIntIdentifier(int32_t) { return JxNpGetStringIdentifier(""); }
bool IdentifierIsString(NPIdentifier id) {
  const Identifier* i = Live(id);
  return i && i->isString == 1;
}

// The plug-in gets its own terminated copy, to be freed with memfree; the identifier's text stays
// with the table. An unknown identifier gives null.
NPUTF8* Utf8FromIdentifier(NPIdentifier id) {
  const Identifier* i = Live(id);
  if (!i || !i->isString || !i->utf8) return nullptr;
  const size_t n = strlen(i->utf8);
  auto* copy = static_cast<NPUTF8*>(_JxMemAlloc(n + 1));
  if (copy) memcpy(copy, i->utf8, n + 1);
  return copy;
}

int32_t IntFromIdentifier(NPIdentifier) { return 0; }

NPObject* CreateObject(NPP npp, NPClass* cls) {
  if (!cls) return nullptr;
  // A class with its own allocator usually needs a block larger than NPObject, so that allocator
  // is preferred. The fallback block comes from _JxMemAlloc, which matches the _JxMemFree in
  // ReleaseVariantValue for a class without deallocate.
  NPObject* o = cls->allocate ? cls->allocate(npp, cls) : static_cast<NPObject*>(_JxMemAlloc(sizeof(NPObject)));
  if (!o) return nullptr;
  // Set after the allocator has run, so these values replace whatever it left in the header.
  o->_class = cls;
  o->referenceCount = 1;
  return o;
}

NPObject* RetainObject(NPObject* o) {
  if (o) ++o->referenceCount;
  return o;
}

void ReleaseObject(NPObject*) {}

bool Invoke(NPP npp, NPObject* o, NPIdentifier method, const NPVariant* args, uint32_t count, NPVariant* result) {
  SetVoid(result);
  if (!o) return true;
  if (IsHost(o)) {
    Jx_NpapiInstance* instance = Jx_NpapiInstance::FromNPP(npp);
    // On a host object "eval" is the one method with a meaning of its own. It takes exactly one
    // string argument and a known instance; otherwise the call fails with a void result.
    if (Live(method) && NameOf(method) == "eval") {
      if (count != 1 || !args || args[0].type != NPVariantType_String || !instance) return false;
      Evaluate(instance, args[0].value.stringValue.UTF8Characters, args[0].value.stringValue.UTF8Length, result);
      return true;
    }
    // For the other names the method name plays no part: the held function is called, and an
    // object without one gives a void result.
    CallHeld(instance, o, result);
    return true;
  }
  if (o->_class && o->_class->invoke) return o->_class->invoke(o, method, args, count, result);
  return true;
}

bool InvokeDefault(NPP npp, NPObject* o, const NPVariant* args, uint32_t count, NPVariant* result) {
  SetVoid(result);
  if (!o) return true;
  if (IsHost(o)) {
    // CallHeld copes with a null instance, so the lookup needs no check here.
    CallHeld(Jx_NpapiInstance::FromNPP(npp), o, result);
    return true;
  }
  if (o->_class && o->_class->invokeDefault) return o->_class->invokeDefault(o, args, count, result);
  return true;
}

bool EvaluateScript(NPP npp, NPObject* o, NPString* script, NPVariant* result) {
  SetVoid(result);
  Jx_NpapiInstance* instance = Jx_NpapiInstance::FromNPP(npp);
  // Script runs only for a host object with a known instance. In the other cases the result stays
  // void and the call still counts as handled.
  if (IsHost(o) && instance && script) Evaluate(instance, script->UTF8Characters, script->UTF8Length, result);
  return true;
}

bool GetProperty(NPP npp, NPObject* o, NPIdentifier name, NPVariant* result) {
  SetVoid(result);
  if (!o || !result) return false;
  if (IsHost(o)) {
    Jx_NpapiInstance* instance = Jx_NpapiInstance::FromNPP(npp);
    // A name the host does not know leaves the result void while the call still returns true;
    // HasProperty is the way to tell the two apart.
    if (instance && Live(name)) HostProperty(instance, NameOf(name), result);
    return true;
  }
  // The plug-in's object is asked first, so its getProperty is called only for names it claims to
  // have.
  if (!o->_class || !o->_class->hasProperty || !o->_class->getProperty || !o->_class->hasProperty(o, name))
    return false;
  return o->_class->getProperty(o, name, result);
}

bool SetProperty(NPP, NPObject* o, NPIdentifier name, const NPVariant* value) {
  // Host objects are read-only to the plug-in: setting a property on one returns false.
  return o && !IsHost(o) && o->_class && o->_class->setProperty && o->_class->setProperty(o, name, value);
}

bool RemoveProperty(NPP, NPObject*, NPIdentifier) { return false; }

bool HasProperty(NPP npp, NPObject* o, NPIdentifier name) {
  if (!o) return false;
  if (IsHost(o)) {
    Jx_NpapiInstance* instance = Jx_NpapiInstance::FromNPP(npp);
    // The null value makes HostProperty answer only, so no string is copied and no object is
    // created.
    return instance && Live(name) && HostProperty(instance, NameOf(name), nullptr);
  }
  return o->_class && o->_class->hasProperty && o->_class->hasProperty(o, name);
}

bool HasMethod(NPP, NPObject* o, NPIdentifier name) {
  return o && !IsHost(o) && o->_class && o->_class->hasMethod && o->_class->hasMethod(o, name);
}

void ReleaseVariantValue(NPVariant* v) {
  if (!v) return;
  if (v->type == NPVariantType_Object && v->value.objectValue) {
    NPObject* o = v->value.objectValue;
    // Freed once, when its count comes down to 0.
    if (o->referenceCount > 0 && --o->referenceCount == 0) {
      // Mirrors CreateObject: a class with its own deallocate gets the object back, and a plain
      // block goes to the allocator. For host objects this leads to DeallocateHost, which also
      // drops the script function.
      if (o->_class && o->_class->deallocate)
        o->_class->deallocate(o);
      else
        _JxMemFree(o);
    }
  } else if (v->type == NPVariantType_String) {
    // The string must have come from memalloc or from a copy made here, as it is returned to that
    // allocator.
    _JxMemFree(const_cast<NPUTF8*>(v->value.stringValue.UTF8Characters));
    v->value.stringValue.UTF8Characters = nullptr;
    v->value.stringValue.UTF8Length = 0;
  }
  // Leaves the variant void, so releasing the same variant again does nothing.
  SetVoid(v);
}

void SetException(NPObject*, const NPUTF8*) {}
void PushPopupsEnabledState(NPP, NPBool) {}
void PopPopupsEnabledState(NPP) {}

bool Enumerate(NPP, NPObject* o, NPIdentifier** ids, uint32_t* count) {
  // The enumerate slot exists from structure version 2 on. The version must be tested before the
  // slot is read, because an older plug-in's NPClass ends before it.
  if (!o || !o->_class || o->_class->structVersion <= 1 || !o->_class->enumerate) return false;
  return o->_class->enumerate(o, ids, count);
}

void PluginThreadAsyncCall(NPP npp, void (*func)(void*), void* data) {
  // May run on a plug-in thread, so it only reads the instance and hands the call over. With no
  // owner the call is dropped, and `data` is not freed here.
  if (!npp || !npp->ndata || !func) return;
  // Not looked up in the live set, which only the UI thread may read: a
  // plug-in calls this only for an instance it has not destroyed.
  auto* instance = static_cast<Jx_NpapiInstance*>(npp->ndata);
  if (Jx_NpapiComponent* c = instance->GetOwner()) c->RunOnUiThread(func, data);
}

bool Construct(NPP, NPObject* o, const NPVariant* args, uint32_t count, NPVariant* result) {
  // The construct slot came with structure version 3, so a class of version 1 or 2 is turned away
  // before the slot is read.
  if (!o || !o->_class || o->_class->structVersion <= 2 || !o->_class->construct) return false;
  return o->_class->construct(o, args, count, result);
}

NPError GetValueForUrl(NPP, NPNURLVariable variable, const char*, char** value, uint32_t* length) {
  const char* text = variable == NPNURLVCookie ? "" : variable == NPNURLVProxy ? "DIRECT" : nullptr;
  if (!text || !value || !length) return NPERR_NO_ERROR;
  const size_t n = strlen(text);
  // The plug-in frees this copy with memfree. The reported length leaves out the terminator:
  // "DIRECT" gives 6 in a block of 7 bytes.
  auto* copy = static_cast<char*>(_JxMemAlloc(n + 1));
  if (!copy) return NPERR_OUT_OF_MEMORY_ERROR;
  memcpy(copy, text, n + 1);
  *value = copy;
  *length = static_cast<uint32_t>(n);
  return NPERR_NO_ERROR;
}

NPError SetValueForUrl(NPP, NPNURLVariable, const char*, const char*, uint32_t) { return NPERR_NO_ERROR; }
NPError GetAuthenticationInfo(NPP, const char*, const char*, int32_t, const char*, const char*, char**, uint32_t*,
                              char**, uint32_t*) {
  return NPERR_NO_ERROR;
}
NPError PopupContextMenu(NPP, void*) { return NPERR_NO_ERROR; }

// ---------------------------------------------------------------- lookup

const char16_t kPluginsKey[] = u"Software\\MozillaPlugins";

Jx_XString ReadString(JX_HKEY key, const char16_t* name) {
  uint32_t type = 0, size = 0;
  // The first call asks only for type and size. The size is in bytes, so less than 2 cannot hold a
  // single UTF-16 unit; a value above 65536 bytes or of a non-text type reads as empty.
  if (JxRegQueryValueEx(key, name, &type, nullptr, &size) != JX_ERROR_SUCCESS ||
      (type != JX_REG_SZ && type != JX_REG_EXPAND_SZ) || size < 2 || size > 65536)
    return {};
  // One unit more than the value needs, set to zero, because stored text may lack a terminator. A
  // value of 10 bytes gets 6 units: five from the registry and the final zero.
  std::vector<char16_t> text(size / 2 + 1, 0);
  if (JxRegQueryValueEx(key, name, &type, reinterpret_cast<uint8_t*>(text.data()), &size) != JX_ERROR_SUCCESS)
    return {};
  return Jx_XString(text.data());
}

// True when the "|" list holds the type. Blanks around an entry are not
// part of it, and an empty entry matches nothing.
bool ListsType(const Jx_XString& list, const Jx_XString& type) {
  int start = 0;
  const int n = list.GetLength();
  // Runs up to and including n, so that the end of the list closes the last entry as a '|' would.
  // In "a/b| c/d" (n = 8) the bar at 3 closes "a/b", start becomes 4, and i = 8 closes " c/d",
  // which is trimmed to "c/d".
  for (int i = 0; i <= n; ++i) {
    if (i < n && list.GetAt(i) != u'|') continue;
    Jx_XString entry = list.GetMid(start, i - start);
    entry.Trim();
    if (!entry.IsEmpty() && entry.CompareNoCase(type) == 0) return true;
    start = i + 1;
  }
  return false;
}

}  // namespace

NPIdentifier JxNpGetStringIdentifier(const NPUTF8* name) {
  if (!name) return nullptr;
  // Equal names must give the same pointer, since plug-ins compare identifiers by address.
  auto found = g_identifiers.find(name);
  if (found != g_identifiers.end()) return found->second;
  const size_t n = strlen(name);
  auto* copy = static_cast<char*>(_JxMemAlloc(n + 1));
  auto* id = static_cast<Identifier*>(_JxMemAlloc(sizeof(Identifier)));
  // Either allocation can fail alone, so both blocks are given back and neither table is touched.
  if (!copy || !id) {
    _JxMemFree(copy);
    _JxMemFree(id);
    return nullptr;
  }
  memcpy(copy, name, n + 1);
  *id = Identifier{1, copy};
  g_identifiers.emplace(name, id);
  g_liveIdentifiers.insert(id);
  return id;
}

int JxNpGetIdentifierCount() { return static_cast<int>(g_identifiers.size()); }

void JxNpFreeProcessTables() {
  // Identifiers that a plug-in still keeps dangle after this. Live then reports them as unknown,
  // as the set is emptied too.
  for (auto& [name, id] : g_identifiers) {
    _JxMemFree(id->utf8);
    _JxMemFree(id);
  }
  g_identifiers.clear();
  g_liveIdentifiers.clear();
  // Walks a copy, because DeallocateHost erases from g_hostObjects and would invalidate an
  // iterator over the set itself. Reference counts are disregarded: host objects go even if a
  // plug-in still holds them, so plug-ins must be finished by now.
  const std::vector<NPObject*> hosts(g_hostObjects.begin(), g_hostObjects.end());
  for (NPObject* o : hosts) DeallocateHost(o);
}

void JxNpFillBrowserFuncs(NPNetscapeFuncs* f) {
  // Zeroed first, so a slot that is not assigned below reads as null to the plug-in instead of as
  // a stray pointer.
  memset(f, 0, sizeof(*f));
  // Size and version tell the plug-in which slots it may use, so they have to agree with the slots
  // filled below.
  f->size = JX_NP_BROWSER_FUNCS_SIZE;
  f->version = JX_NP_BROWSER_VERSION;
  f->geturl = GetUrl;
  f->posturl = PostUrl;
  f->requestread = RequestRead;
  f->newstream = NewStream;
  f->write = Write;
  f->destroystream = DestroyStream;
  f->status = Status;
  f->uagent = UserAgent;
  f->memalloc = MemAlloc;
  f->memfree = MemFree;
  f->memflush = MemFlush;
  f->reloadplugins = ReloadPlugins;
  f->getJavaEnv = GetJavaEnv;
  f->getJavaPeer = GetJavaPeer;
  f->geturlnotify = GetUrlNotify;
  f->posturlnotify = PostUrlNotify;
  f->getvalue = GetValue;
  f->setvalue = SetValue;
  f->invalidaterect = InvalidateRect;
  f->invalidateregion = InvalidateRegion;
  f->forceredraw = ForceRedraw;
  f->getstringidentifier = GetStringIdentifier;
  f->getstringidentifiers = GetStringIdentifiers;
  f->getintidentifier = GetIntIdentifier;
  f->identifierisstring = IdentifierIsString;
  f->utf8fromidentifier = Utf8FromIdentifier;
  f->intfromidentifier = IntFromIdentifier;
  f->createobject = CreateObject;
  f->retainobject = RetainObject;
  f->releaseobject = ReleaseObject;
  f->invoke = Invoke;
  f->invokeDefault = InvokeDefault;
  f->evaluate = EvaluateScript;
  f->getproperty = GetProperty;
  f->setproperty = SetProperty;
  f->removeproperty = RemoveProperty;
  f->hasproperty = HasProperty;
  f->hasmethod = HasMethod;
  f->releasevariantvalue = ReleaseVariantValue;
  f->setexception = SetException;
  f->pushpopupsenabledstate = PushPopupsEnabledState;
  f->poppopupsenabledstate = PopPopupsEnabledState;
  f->enumerate = Enumerate;
  f->pluginthreadasynccall = PluginThreadAsyncCall;
  f->construct = Construct;
  f->getvalueforurl = GetValueForUrl;
  f->setvalueforurl = SetValueForUrl;
  f->getauthenticationinfo = GetAuthenticationInfo;
  f->popupcontextmenu = PopupContextMenu;
}

int JxNpFindPluginPath(const Jx_XString& mimeType, Jx_XString& path) {
  // Emptied first, since an empty path both triggers the fallback below and decides the return
  // value.
  path.Empty();
  if (mimeType.IsEmpty()) return -1;
  JX_HKEY plugins = nullptr;
  if (JxRegOpenKeyEx(JX_HKEY_LOCAL_MACHINE, kPluginsKey, 0, JX_KEY_READ, &plugins) == JX_ERROR_SUCCESS) {
    // The index moves on at each `continue` too, so an entry with no path, no readable version
    // data or an overlong name is passed over without ending the search.
    for (uint32_t index = 0;; ++index) {
      char16_t name[513];
      // Declared inside the loop so that each call is offered the full buffer: 512 characters and
      // the terminator.
      uint32_t chars = 513;
      const uint32_t e = JxRegEnumKeyEx(plugins, index, name, &chars);
      if (e == JX_ERROR_MORE_DATA) continue;  // a name longer than 512 characters
      if (e != JX_ERROR_SUCCESS) break;
      Jx_XString sub = kPluginsKey;
      sub.Append(u"\\");
      sub.Append(name);
      JX_HKEY key = nullptr;
      if (JxRegOpenKeyEx(JX_HKEY_LOCAL_MACHINE, sub, 0, JX_KEY_READ, &key) != JX_ERROR_SUCCESS) continue;
      const Jx_XString library = ReadString(key, u"Path");
      JxRegCloseKey(key);
      if (library.IsEmpty()) continue;
      Jx_XString types;
      bool found = false;
      // The MIME types are read from the library's own version data, not from its registry key, so
      // a library that is missing or carries no "MIMEType" string is skipped.
      if (JxPortReadFileVersionString(library, "040904E4", "MIMEType", types, &found) != JX_ERROR_SUCCESS || !found)
        continue;
      // The first library in enumeration order that lists the type wins.
      if (ListsType(types, mimeType)) {
        path = library;
        break;
      }
    }
    JxRegCloseKey(plugins);
  }
  // Consulted only when no library above listed the type. The registered path is taken as it
  // stands, without looking at the library's version data; if it is absent, the path stays empty
  // and the result is -1.
  if (path.IsEmpty() && mimeType.CompareNoCase(u"application/x-shockwave-flash") == 0) {
    JX_HKEY key = nullptr;
    if (JxRegOpenKeyEx(JX_HKEY_LOCAL_MACHINE, u"Software\\Macromedia\\FlashPlayerPlugin", 0, JX_KEY_READ, &key) ==
        JX_ERROR_SUCCESS) {
      path = ReadString(key, u"PlayerPath");
      JxRegCloseKey(key);
    }
  }
  return path.IsEmpty() ? -1 : 0;
}
