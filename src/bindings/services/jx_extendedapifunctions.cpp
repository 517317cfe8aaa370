// The extended-API adapter functions of script: load (or reuse) an adapter
// by path, call it at once or on "dv-eapi", route its events, tell the last
// load error and unload it. The process's adapter list lives here.
#include <vector>

#include "basic/jx_path.h"
#include "bindings/jx_installers.h"
#include "bindings/services/jx_devicefunctions.h"
#include "bindings/services/jx_servicefunctions.h"
#include "devices/extapi/jx_extendedapi.h"
#include "devices/jx_deviceapimanager.h"
#include "host/jx_platformglobal.h"
#include "sysutil/jx_systemutil_path.h"

namespace {

// The list is built on the first call and lives until the process ends, so a handle given out by
// one script call is found again by the next.
Jx_ExtendedAPIImplementationList& List() {
  static Jx_ExtendedAPIImplementationList list;
  return list;
}

// A script value as a record; null for the values without one.
ExVariant* ConvertV8ValueToExVariant(v8::Local<v8::Value> value) {
  // Numbers split three ways: 7 becomes an EXVARIANT_UINT, -7 an EXVARIANT_INT, and 2.5 an
  // EXVARIANT_DOUBLE. A whole number beyond the int32 range, such as 3000000000, fails IsInt32 and
  // also travels as a double.
  if (value->IsNumber()) {
    auto* r = new ExVariant{};
    const double d = value.As<v8::Number>()->Value();
    if (value->IsInt32()) {
      r->intValue = static_cast<int32_t>(d);
      r->type = r->intValue >= 0 ? EXVARIANT_UINT : EXVARIANT_INT;
    } else {
      r->type = EXVARIANT_DOUBLE;
      r->doubleValue = d;
    }
    return r;
  }
  if (value->IsString()) {
    Jx_XString text;
    text.Set(value);
    return JxExAPINewText(text.View().data(), static_cast<int>(text.View().size()));
  }
  if (value->IsBoolean()) {
    auto* r = new ExVariant{};
    r->type = EXVARIANT_INT;
    // True is passed as -1, all bits set, and false as 0, both under the signed integer type.
    r->intValue = value->IsTrue() ? -1 : 0;
    return r;
  }
  // Undefined, null, objects and arrays end here. The caller still stores the null, so the
  // arguments after it keep their positions.
  return nullptr;
}

Jx_ExtendedAPIImplementationListElement* Element(const Jx_NativeCall& info) {
  uint32_t handle = 0;
  if (info.Length() < 1 || !JxArgUint32(info, 0, handle)) return nullptr;
  return List().FindExAPIIMPListElementByHandle(handle);
}

// A new element bound to a newly loaded adapter; its handle, or 0 (the
// element and binding are gone again).
uint32_t Bind(const Jx_XString& path, int type) {
  auto* element = new Jx_ExtendedAPIImplementationListElement;
  element->SetExAPIAdapterPath(path);
  element->SetExAPIAdaperType(type);
  // The element is already in the list while the library loads. The failure path therefore has to
  // take it out before deleting it, or the list would keep a dangling pointer.
  List().AppendExAPIIMPList(element);
  auto* binding = new Jx_ExtendedAPI;
  // This reference belongs to the list element once the load succeeds. It is given back either
  // just below, when the load fails, or in JxUnloadLibraryExtensionAPI.
  Jx_Object::AddRef(binding);
  if (binding->LoadAdapterLibrary(path) != 1) {
    Jx_Object::Release(binding);
    List().DeleteExAPIIMPList(element);
    delete element;
    return 0;
  }
  binding->SetExAPIEventType(Jx_ExtendedAPI::kEventSystem);
  element->SetExtendedAPI(binding);
  // The setter adds its argument to the count instead of replacing it: unloading passes -1 and
  // then tests for 0. Multi-instance elements are not counted, since each load has an element of
  // its own.
  if (type != Jx_ExtendedAPIImplementationListElement::kMultiInstances) element->SetExAPICurrentNumOfInstance(1);
  // The element and its binding carry the same handle. Script passes it back as the first argument
  // of the other functions, where Element looks it up.
  const uint32_t handle = GenerateUniqueIDExtensionAPI();
  element->SetExAPIHandle(handle);
  binding->SetExAPIHandle(handle);
  return handle;
}

void JxLoadLibraryExtensionAPI(const Jx_NativeCall& info) {
  v8::HandleScope scope(info.GetIsolate());
  Jx_XString text, path;
  if (info.Length() > 0) JxArgText(info, 0, text);
  // The path is brought to its final form before the search, because the list is searched by
  // exactly the path that Bind stores.
  Jx_SystemUtil::ConvertRealPath(Jx_Path::NormalizePath(text), Jx_XString(), path, Jx_XString());
  const int slash = path.ReverseFind(u'/');
  // Only a dot in the last path part counts as an extension: in "/opt/v1.2/reader" the search
  // starts after the last slash, finds none, and ".dll" is added. Without a slash the search
  // starts at index 1, so a leading dot alone is no extension.
  if (path.Find(u'.', slash + 1 > 1 ? slash + 1 : 1) < 0) path.Append(u".dll");
  Jx_ExtendedAPIImplementationListElement* found = List().FindExAPIIMPListElementByPath(path);
  uint32_t handle = 0;
  if (!found) {
    // A first load starts as single instance with multiple access. Script can change that later
    // through JxSetAdapterTypeExtensionAPI, and the new type decides what the next load of the
    // same path does.
    handle = Bind(path, Jx_ExtendedAPIImplementationListElement::kSingleInstanceMultiAccess);
  } else if (found->GetExAPIAdaperType() == Jx_ExtendedAPIImplementationListElement::kSingleInstanceSingleAccess) {
    // Single access hands out the existing handle without counting, so the first unload removes
    // the adapter however often it was loaded.
    handle = found->GetExAPIHandle();
  } else if (found->GetExAPIAdaperType() == Jx_ExtendedAPIImplementationListElement::kSingleInstanceMultiAccess) {
    // One more user of the shared adapter. Each such load needs its own unload before the adapter
    // goes.
    found->SetExAPICurrentNumOfInstance(1);
    handle = found->GetExAPIHandle();
  } else if (found->GetExAPIAdaperType() == Jx_ExtendedAPIImplementationListElement::kMultiInstances) {
    handle = Bind(path, Jx_ExtendedAPIImplementationListElement::kMultiInstances);
  } else {
    info.GetReturnValue().SetNull();
    return;
  }
  // A failed load leaves the return value undefined, while an element of unknown type gives null
  // above.
  if (handle) info.GetReturnValue().Set(static_cast<double>(handle));
}

void JxGetLastErrorMessageExtensionAPI(const Jx_NativeCall& info) {
  v8::HandleScope scope(info.GetIsolate());
  info.GetReturnValue().Set(GetExAPILastErrorMessage().ToV8String(info.GetIsolate()));
}

void JxCallMethodExtensionAPI(const Jx_NativeCall& info) {
  v8::Isolate* isolate = info.GetIsolate();
  v8::HandleScope scope(isolate);
  // False is the answer for every early exit below, and it also stands for a queued call and for a
  // waiting call that brings no value.
  info.GetReturnValue().Set(false);
  if (info.Length() < 2) return;
  Jx_ExtendedAPIImplementationListElement* element = Element(info);
  Jx_ExtendedAPI* binding = element ? element->GetExtendedAPI() : nullptr;
  const int mode = static_cast<int>(info[1]->IntegerValue(isolate->GetCurrentContext()).FromMaybe(0));
  if (!binding || !binding->HasEntry() || (mode != 0 && mode != 1)) return;
  std::vector<ExVariant*> records;
  // The adapter's own arguments start at index 2, after the handle and the mode.
  for (int i = 2; i < info.Length(); ++i) records.push_back(ConvertV8ValueToExVariant(info[i]));
  ExVariant** values = JxExAPINewArray(records);
  if (!values) return;
  binding->RecordMainWindow();
  Jx_ExtendedAPIManager* manager = Jx_ExtendedAPIManager::GetManager();
  if (mode == 1) {
    // A queued call passes no place for a result, because this function has returned by the time
    // one could arrive.
    manager->Request(new Jx_EAPICMD_ExtendedAPI_CallMethod(binding, values, nullptr));
    return;
  }
  ExVariant* result = nullptr;
  // The command receives the address of the local result, so the request must be finished before
  // this function returns. The synchronous setting is switched on for this one request and off
  // again right after it, so later queued calls are not affected.
  manager->SetSync(1);
  manager->Request(new Jx_EAPICMD_ExtendedAPI_CallMethod(binding, values, &result));
  manager->SetSync(0);
  if (!result) return;
  // The value is converted before the record is freed. A record of type 0 carries no value and
  // leaves the answer false, but it is freed all the same.
  if (result->type != 0) info.GetReturnValue().Set(Jx_ExtendedAPI::ConvertExVariantToV8Handle(result, isolate));
  JxExAPIFreeRecord(result);
}

void JxSetLocalEventExtensionAPI(const Jx_NativeCall& info) {
  v8::Isolate* isolate = info.GetIsolate();
  v8::HandleScope scope(isolate);
  Jx_ExtendedAPIImplementationListElement* element = Element(info);
  Jx_ExtendedAPI* binding = element ? element->GetExtendedAPI() : nullptr;
  if (!binding) return;
  // Bind starts each adapter with system events; this call moves it to the two callbacks given
  // here. A callback that was not passed goes on as an empty handle, not as undefined.
  binding->SetExAPIEventType(Jx_ExtendedAPI::kEventLocal);
  binding->SetEventCallbackFunction(isolate, info.Length() > 1 ? info[1] : v8::Local<v8::Value>(),
                                    info.Length() > 2 ? info[2] : v8::Local<v8::Value>());
}

void JxSetAdapterTypeExtensionAPI(const Jx_NativeCall& info) {
  v8::HandleScope scope(info.GetIsolate());
  Jx_ExtendedAPIImplementationListElement* element = Element(info);
  if (!element) return;
  Jx_XString type;
  if (info.Length() > 1) JxArgText(info, 1, type);
  // The type arrives as text and is turned into a kind by the element. It governs both later loads
  // of the path and how JxUnloadLibraryExtensionAPI ends the adapter.
  element->SetExAPIAdaperType(type);
}

void JxUnloadLibraryExtensionAPI(const Jx_NativeCall& info) {
  v8::HandleScope scope(info.GetIsolate());
  Jx_ExtendedAPIImplementationListElement* element = Element(info);
  Jx_ExtendedAPI* binding = element ? element->GetExtendedAPI() : nullptr;
  if (!binding) return;
  bool remove = false;
  switch (element->GetExAPIAdaperType()) {
    case Jx_ExtendedAPIImplementationListElement::kSingleInstanceMultiAccess:
      if (element->GetExAPICurrentNumOfInstance() >= 1) {
        // The shared adapter goes only with its last user: after three loads the count is 3, two
        // unloads bring it to 1 and keep the adapter, and the third brings it to 0 and removes it.
        element->SetExAPICurrentNumOfInstance(-1);
        remove = element->GetExAPICurrentNumOfInstance() == 0;
      }
      break;
    case Jx_ExtendedAPIImplementationListElement::kSingleInstanceSingleAccess:
    case Jx_ExtendedAPIImplementationListElement::kMultiInstances:
      remove = true;
      break;
    default:
      break;
  }
  // The count is read before the removal, because the element may be deleted below. Types other
  // than the shared one report it without having lowered it.
  const int count = element->GetExAPICurrentNumOfInstance();
  if (remove) {
    // The element lets go of the binding first, then the binding is retired, and only then is the
    // reference from Bind released. The element leaves the list before it is deleted, so no lookup
    // can reach freed memory.
    element->SetExtendedAPI(nullptr);
    binding->Retire();
    Jx_Object::Release(binding);
    List().DeleteExAPIIMPList(element);
    delete element;
  }
  info.GetReturnValue().Set(count);
}

}  // namespace

const Jx_NativeFunctionRow* JxExtendedAPIFunctionRows(int& count) {
  static const Jx_NativeFunctionRow kRows[] = {
      {u"__loadLibraryExtensionAPI", JxLoadLibraryExtensionAPI},
      {u"__getLastErrorMessageExtensionAPI", JxGetLastErrorMessageExtensionAPI},
      {u"__callMethodExtensionAPI", JxCallMethodExtensionAPI},
      {u"__setLocalEventExtensionAPI", JxSetLocalEventExtensionAPI},
      {u"__setAdapterTypeExtensionAPI", JxSetAdapterTypeExtensionAPI},
      {u"__unloadLibraryExtensionAPI", JxUnloadLibraryExtensionAPI},
  };
  // The count must match the number of rows above, as the installer reads that many.
  count = 6;
  return kRows;
}

void InstallExtensionAPIFunctions(Jx_NativeFunctionList& functions) { JxInstallFamily(functions, JxExtendedAPIFunctionRows); }
