// What the ActiveX component knows of its control's members, read from the
// control's type description when it is created: methods, properties (with
// "get_"/"set_" members for those that take arguments), enumeration
// constants and the default event interface. It calls the control by name
// (typed from the description, or plainly) and connects the control's
// events and property notifications, which it names from the event table
// and hands to script.
//
// Threads: the UI thread (the control's apartment). An event raised on
// another thread is sent to the host window and waits there.
#ifndef JX_ACTIVEXDISPATCH_H
#define JX_ACTIVEXDISPATCH_H

#include <v8-forward.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "basic/jx_xstring.h"
#include "plugins/jx_activexparams.h"
#include "port/jx_port_ole.h"

class Jx_ActiveXComponent;
class Jx_ActiveXEventSink;
class Jx_ActiveXPropertyNotifySink;

struct JX_AX_EVENT_INFO {
  DISPID m_nDispId = 0;
  Jx_XString m_strName;
};

struct JX_AX_PROPERTY_INFO {
  DISPID m_nDispId = 0;
  int32_t m_nPutIndex = 0;
  int32_t m_nPutKind = 0;  // 0, INVOKE_PROPERTYPUT or INVOKE_PROPERTYPUTREF
  int32_t m_nGetIndex = 0;
  int32_t m_nGetKind = 0;  // 0 or INVOKE_PROPERTYGET
  Jx_XString m_strName;
  JX_AX_PARAM_INFO m_Type;
  std::vector<JX_AX_PARAM_INFO> m_Params;
};

struct JX_AX_MEMBER_INFO {
  Jx_XString m_strName;        // the method's or property's name
  Jx_XString m_strLookupName;  // the same, or "get_"/"set_" and the property's name
  DISPID m_nDispId = 0;
  int32_t m_nInvokeKind = 0;
  JX_AX_PARAM_INFO m_Result;
  std::vector<JX_AX_PARAM_INFO> m_Params;  // in declaration order
};

class Jx_ActiveXDispatch {
 public:
  explicit Jx_ActiveXDispatch(Jx_ActiveXComponent* component);
  virtual ~Jx_ActiveXDispatch();
  Jx_ActiveXDispatch(const Jx_ActiveXDispatch&) = delete;
  Jx_ActiveXDispatch& operator=(const Jx_ActiveXDispatch&) = delete;

  // Typed call by name (plain or lookup name, any case; script arguments
  // from `first`): -1 when the control, the name or the member is missing,
  // else 0 whatever the control answered.
  int CallTypedMethod(const Jx_XString& name, const v8::FunctionCallbackInfo<v8::Value>& info, int first,
                      VARIANT* result);
  // Plain calls by name; `args` last first. Method and put: 0 also for an
  // unknown name (nothing called); get: -1 then.
  int InvokeMethodByName(const Jx_XString& name, VARIANT* args, int count, VARIANT* result);
  int GetPropertyByName(const Jx_XString& name, int count, VARIANT* args, VARIANT* result);
  int PutPropertyByName(const Jx_XString& name, VARIANT* value, VARIANT* result = nullptr);
  // One script value to the declared type of a parameter (`spare` holds
  // what a by-reference argument refers to).
  static void ConvertArgument(const JX_AX_PARAM_INFO& param, const Jx_AxConstantList* constants,
                              v8::Local<v8::Value> value, VARIANT* arg, VARIANT* spare);

  // Connects the event sink and the property-notify sink: 0, or the
  // failing call's result.
  HRESULT Advise(IDispatch* control);
  // An event from the control: 0 (dropped, or delivered).
  int FireEvent(DISPID id, DISPPARAMS* params);
  void Disconnect();

  Jx_ActiveXComponent* m_pComponent;
  ITypeLib* m_pTypeLib = nullptr;
  IDispatch* m_pControl = nullptr;
  IConnectionPoint* m_pEventPoint = nullptr;
  IConnectionPoint* m_pNotifyPoint = nullptr;
  Jx_ActiveXEventSink* m_pEventSink = nullptr;
  Jx_ActiveXPropertyNotifySink* m_pNotifySink = nullptr;
  uint32_t m_nEventCookie = 0;
  uint32_t m_nNotifyCookie = 0;
  IID m_EventIid;
  std::unique_ptr<std::vector<JX_AX_EVENT_INFO>> m_pEvents;  // null: no default source interface
  Jx_AxConstantList m_Constants;
  std::vector<JX_AX_PROPERTY_INFO> m_Properties;
  std::vector<JX_AX_MEMBER_INFO> m_Members;
};

// Fills the dispatch object's tables from the control's type description:
// 0 when the whole description was read; 3 when the class has no
// registration; another non-zero value when a step failed (the tables keep
// what was read before it). -1 for a null text.
int ReadControlTypeLibrary(Jx_ActiveXDispatch* dispatch, const char16_t* classId);
// The same over a loaded library and the control's class id (tests).
int ReadTypeLibraryTables(Jx_ActiveXDispatch* dispatch, ITypeLib* lib, const CLSID& clsid);

#endif  // JX_ACTIVEXDISPATCH_H
