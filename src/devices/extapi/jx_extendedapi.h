// Extended-API adapters: native libraries named by the application that
// export one entry point (drovana_extapi.h). A binding loads one library
// after the native-module check, calls it with value arrays (at once or on
// "dv-eapi") and turns the values it raises as events into script calls on
// the UI thread (messages 1803 Local and 1804 System).
//
// The adapter's context is the binding's key in a table of live bindings,
// never an address: an event raised after the unload finds nothing and is
// freed. Each queued command and each posted event holds a reference to its
// binding.
#ifndef JX_EXTENDEDAPI_H
#define JX_EXTENDEDAPI_H

#include <v8.h>

#include <atomic>
#include <cstdint>
#include <vector>

#include "basic/jx_object.h"
#include "basic/jx_objectptr.h"
#include "basic/jx_xstring.h"
#include "devices/extapi/drovana_extapi.h"
#include "devices/jx_deviceapimanager.h"

class Jx_Window;
class Jx_PlatformGlobal;

// Value arrays. A new array holds the records given and the end marker.
ExVariant** JxExAPINewArray(const std::vector<ExVariant*>& records);
ExVariant* JxExAPINewText(const char16_t* text, int length);
// The records before the marker; -1 when no marker is found within the
// bound (a malformed array, which is then left alone).
int JxExAPICountPayload(ExVariant* const* values);
void JxExAPIFreeRecord(ExVariant* record);
// Frees the records up to the marker, the marker and the array.
void JxExAPIFreeArray(ExVariant** values);

class Jx_ExtendedAPI : public Jx_Object {
 public:
  enum EventType { kEventNone = 0, kEventLocal = 1, kEventSystem = 2 };

  // Host and platform window of the current script context.
  Jx_ExtendedAPI();
  // The "release" call when an entry exists, then the library goes.
  ~Jx_ExtendedAPI() override;

  // Loads `path` once: after the native-module check (a refusal leaves the
  // code 0 and no module), by full path; "init" follows. Script thread.
  // 1 loaded; 0 when the file is missing, refused, not loadable or has no
  // entry point (the last error text tells which).
  int LoadAdapterLibrary(const Jx_XString& path);
  // Unloaded by script: events raised from now on find nothing (those
  // already posted are still delivered).
  void Retire();
  // Records the host's main window (System events go to it); script thread.
  void RecordMainWindow();
  // Calls the entry; 1, or 0 without one.
  int method_ExAPICallMethod(ExVariant** values, ExVariant** result);

  void SetEventCallbackFunction(v8::Isolate* isolate, v8::Local<v8::Value> receiver, v8::Local<v8::Value> function);
  void SetExAPIEventType(const Jx_XString& text);  // "Local", "System", else none
  void SetExAPIEventType(int type) { m_nEventType = type; }
  int GetExAPIEventType() const { return m_nEventType; }
  void SetExAPIHandle(uint32_t handle) { m_nHandle = handle; }
  uint32_t GetExAPIHandle() const { return m_nHandle; }
  // 0, or the Windows number of the failed load step (193, 126, 127).
  uint32_t GetExAPISystemErrorCode() const { return m_nSystemErrorCode; }
  bool HasEntry() const { return m_pEntry != nullptr; }

  static v8::Local<v8::Value> ConvertExVariantToV8Handle(const ExVariant* record, v8::Isolate* isolate);
  // Window thread, messages 1803 and 1804: the event to script as the type
  // it was raised with (a later change of type does not reroute it), then
  // the values are freed. 1, or 0 when dropped.
  static int OnExtendedAPIEvent(Jx_ExtendedAPI* binding, int type, ExVariant** values);
  // What adapters call (any thread).
  static int EventCallback(void* context, ExVariant** values);
  // Joins messages 1803 and 1804. Once at start-up.
  static void InstallRoutes();

 private:
  void CallEntry(const char16_t* verb);

  uintptr_t m_nKey;  // in the live table
  Jx_PlatformGlobal* m_pHost;
  Jx_ObjectPtrT<Jx_Window> m_pPlatformWindow;
  Jx_ObjectPtrT<Jx_Window> m_pMainWindow;  // recorded at every call
  uint32_t m_nHandle = 0;
  DrovanaExtendedAPIFunctionProc m_pEntry = nullptr;
  uint32_t m_nSystemErrorCode = 0;
  void* m_hModule = nullptr;
  std::atomic<int> m_nEventType{kEventNone};  // read by adapters' threads
  v8::Global<v8::Value> m_Receiver, m_Function;
};

class Jx_ExtendedAPIImplementationListElement {
 public:
  enum AdapterType { kSingleInstanceSingleAccess = 1, kSingleInstanceMultiAccess = 2, kMultiInstances = 3 };
  const Jx_XString& GetExAPIAdapterPath() const { return m_strPath; }
  void SetExAPIAdapterPath(const Jx_XString& path) { m_strPath = path; }
  int GetExAPIAdaperType() const { return m_nType; }
  void SetExAPIAdaperType(int type) { m_nType = type; }
  void SetExAPIAdaperType(const Jx_XString& text);
  int GetExAPICurrentNumOfInstance() const { return m_nInstances; }
  void SetExAPICurrentNumOfInstance(int delta) { m_nInstances += delta; }
  uint32_t GetExAPIHandle() const { return m_nHandle; }
  void SetExAPIHandle(uint32_t handle) { m_nHandle = handle; }
  Jx_ExtendedAPI* GetExtendedAPI() const { return m_pBinding; }
  void SetExtendedAPI(Jx_ExtendedAPI* binding) { m_pBinding = binding; }

 private:
  Jx_XString m_strPath;
  int m_nType = 0;
  int m_nInstances = 0;
  uint32_t m_nHandle = 0;
  Jx_ExtendedAPI* m_pBinding = nullptr;  // one reference, released by the unload
};

// The adapters of the process, in load order. Script thread.
class Jx_ExtendedAPIImplementationList {
 public:
  ~Jx_ExtendedAPIImplementationList() { ClearExAPIIMPList(); }
  int AppendExAPIIMPList(Jx_ExtendedAPIImplementationListElement* element);
  // Removes without deleting; an element not in the list changes nothing.
  void DeleteExAPIIMPList(Jx_ExtendedAPIImplementationListElement* element);
  void ClearExAPIIMPList();
  int CountExAPIIMPList() const { return static_cast<int>(m_Elements.size()); }
  Jx_ExtendedAPIImplementationListElement* FindExAPIIMPListElementByHandle(uint32_t handle) const;
  Jx_ExtendedAPIImplementationListElement* FindExAPIIMPListElementByPath(const Jx_XString& path) const;

 private:
  std::vector<Jx_ExtendedAPIImplementationListElement*> m_Elements;
};

// One call of an adapter; owns its value array and a reference to the
// binding. `result`, when given, is a slot of the synchronous caller.
class Jx_EAPICMD_ExtendedAPI_CallMethod : public Jx_ExtendedAPICommand {
 public:
  Jx_EAPICMD_ExtendedAPI_CallMethod(Jx_ExtendedAPI* binding, ExVariant** values, ExVariant** result);
  ~Jx_EAPICMD_ExtendedAPI_CallMethod() override;
  int Execute(int sync) override;

 private:
  Jx_ObjectPtrT<Jx_ExtendedAPI> m_pBinding;
  ExVariant** m_pValues;
  ExVariant** m_pResult;
};

// 1001, 1002, … Script thread.
uint32_t GenerateUniqueIDExtensionAPI();
// The text of the last load step; script thread.
Jx_XString& GetExAPILastErrorMessage();

#endif  // JX_EXTENDEDAPI_H
