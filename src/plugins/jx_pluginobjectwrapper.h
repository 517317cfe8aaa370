// What script does with a plug-in object behind a handle, whatever its
// kind: read and write properties, call methods (also through a promise,
// or on a script engine inside the plug-in), and the persisted state of an
// ActiveX component's top object. Script-facing operations never throw:
// each sets the result to undefined first, and failures leave it so (or
// reject the promise with a fixed text). The Accessor_ variants report
// their outcome as an ENUM_ACCESSOR_RESULT instead.
//
// Every call tests the record's object and component before use: a closed
// component's records have neither.
//
// Threads: the UI thread.
#ifndef JX_PLUGINOBJECTWRAPPER_H
#define JX_PLUGINOBJECTWRAPPER_H

#include <v8-forward.h>

#include <cstdint>

#include "basic/jx_xstring.h"
#include "plugins/jx_pluginobjecthandlemanager.h"
#include "port/jx_port_com.h"
#include "port/jx_port_npapi.h"

class Jx_PromiseResolver;

enum ENUM_ACCESSOR_RESULT : int32_t {
  JX_ACCESSOR_NOT_HANDLED = 0,
  JX_ACCESSOR_DONE = 1,
  JX_ACCESSOR_FAILED = 2,
  JX_ACCESSOR_NO_MEMBER = 3,
  JX_ACCESSOR_NOT_ALLOWED = 4,
};

// What an ActiveX component serves itself for calls on its top object.
// The ActiveX backend implements it; until then the plain dispatch route
// serves every call.
class Jx_ComTopObjectCalls {
 public:
  // A call by name through the control's type library (arguments from
  // index `first`): 0 when served (result set), else not served.
  virtual int CallTypedMethod(const Jx_XString& name, const v8::FunctionCallbackInfo<v8::Value>& info, int first,
                              VARIANT* result) = 0;
  // The same with VARIANT arguments (last first): 0 when served.
  virtual int CallVariantMethod(const Jx_XString& name, VARIANT* args, int count) = 0;
  // A property read with arguments (last first): 0 when read.
  virtual int GetProperty(const Jx_XString& name, VARIANT* args, int count, VARIANT* result) = 0;
  virtual Jx_XString GetPersistData() = 0;
  virtual int GetUsePersistData() = 0;
  virtual void SetPersistData(const Jx_XString& text) = 0;
  virtual void SetUsePersistData(int use) = 0;

 protected:
  ~Jx_ComTopObjectCalls() = default;
};

// What the web-view component serves for its top object; the web-view
// backend implements it.
class Jx_WebViewTopObjectCalls {
 public:
  // 0 when the call succeeded (result set).
  virtual int CallByName(const Jx_XString& name, const v8::FunctionCallbackInfo<v8::Value>& info, int first,
                         VARIANT* result) = 0;
  virtual int CallByNameVariant(const Jx_XString& name, VARIANT* args, int count) = 0;
  // Settles the promise later.
  virtual void CallByNamePromise(const Jx_XString& name, const v8::FunctionCallbackInfo<v8::Value>& info, int first,
                                 Jx_PromiseResolver* resolver) = 0;

 protected:
  ~Jx_WebViewTopObjectCalls() = default;
};

// NPAPI names become identifiers through the browser functions' table;
// the NPAPI backend installs it. Without it no NPAPI member is found.
using Jx_NPIdentifierProc = NPIdentifier (*)(const NPUTF8* name);
void JxSetNPIdentifierProc(Jx_NPIdentifierProc proc);

class Jx_PluginObjectWrapper {
 public:
  using Info = v8::FunctionCallbackInfo<v8::Value>;
  static void GetAttribute(PLUGINOBJECT* record, const Info& info);
  static void SetAttribute(PLUGINOBJECT* record, const Jx_XString& name, v8::Local<v8::Value> value);
  static void CallMethod(PLUGINOBJECT* record, const Info& info);
  // args[0] the handle, args[1] the name, then the arguments (first
  // first); results are discarded.
  static void CallMethod(PLUGINOBJECT* record, VARIANT* args, int count);
  static void CallMethodResolve(PLUGINOBJECT* record, Jx_PromiseResolver* resolver, const Info& info);
  static void CallScriptMethod(PLUGINOBJECT* record, const Info& info);
  static void GetPersistData(PLUGINOBJECT* record, const Info& info);
  static void GetUsePersistData(PLUGINOBJECT* record, const Info& info);
  static void SetPersistData(PLUGINOBJECT* record, const Jx_XString& text);
  static void SetUsePersistData(PLUGINOBJECT* record, int use);

  static ENUM_ACCESSOR_RESULT Accessor_GetAttribute(PLUGINOBJECT* record, const Jx_XString& name,
                                                    v8::Local<v8::Value>* result);
  static ENUM_ACCESSOR_RESULT Accessor_SetAttribute(PLUGINOBJECT* record, const Jx_XString& name,
                                                    v8::Local<v8::Value>* result, v8::Local<v8::Value> value);
  // The arguments are the call's from index 0.
  static ENUM_ACCESSOR_RESULT Accessor_CallMethod(PLUGINOBJECT* record, const Jx_XString& name,
                                                  v8::Local<v8::Value>* result, const Info& info);
};

// The host's confirmed call (message 2049): the handle is looked up again,
// the kept arguments (handle, name, arguments) converted by the general
// rule, and the call made when the object is still there.
void JxInstallPluginConfirmCaller();

#endif  // JX_PLUGINOBJECTWRAPPER_H
