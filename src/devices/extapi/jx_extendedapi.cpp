/*
 * Loads adapter libraries, hands them arrays of value records and carries the events they raise
 * back to script functions. A load resolves the path to a file, has it checked, fetches the entry
 * point and sends "init"; the destructor sends "release" before the module is freed. An event
 * takes two steps: the adapter's thread turns the context key into a counted binding and posts the
 * array to the platform window, then the message handler converts the records, calls script and
 * drops the count. Array ownership moves along that path, so an exit that does not pass the array
 * on has to free it.
 */
#include "devices/extapi/jx_extendedapi.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <map>

#include "basic/jx_dir.h"
#include "basic/jx_lock.h"
#include "basic/jx_path.h"
#include "basic/jx_scriptutil.h"
#include "host/jx_moduleagent.h"
#include "host/jx_platformglobal.h"
#include "host/jx_startuplink.h"
#include "port/jx_port_module.h"
#include "sysutil/jx_systemutil_filecheck.h"
#include "host/jx_eventhandler.h"
#include "window/jx_window.h"
#include "window/jx_windowmessagelinks.h"

namespace {

// EXAPI_END_OF_ARRAY has 18 units, so a marker record must state length 19. JxExAPINewArray passes
// 18 because JxExAPINewText adds the zero itself.
constexpr int kMarkerUnits = 19;  // with the terminating zero
// Arrays from adapters longer than this count as having no marker.
constexpr int kMaxSlots = 65536;

// Bindings by key; adapters' events find them here.
Jx_Mutex g_LiveLock;
std::map<uintptr_t, Jx_ExtendedAPI*>& Live() JX_REQUIRES(g_LiveLock) {
  // Allocated once and not deleted, so a binding destroyed or an event raised during process exit
  // still finds a valid table.
  static auto* live = new std::map<uintptr_t, Jx_ExtendedAPI*>;
  return *live;
}
// Starts at 1, so a null context is no binding's key. Counting up instead of reusing keys keeps a
// late event from reaching a newer binding.
std::atomic<uintptr_t> g_nextKey{1};

bool IsMarker(const ExVariant* r) {
  // The length is compared first, so memcmp reads its 38 bytes only from a text that claims to
  // have them.
  return r && r->type == EXVARIANT_TEXT && r->text && r->length == kMarkerUnits &&
         std::memcmp(r->text, EXAPI_END_OF_ARRAY, kMarkerUnits * sizeof(char16_t)) == 0;
}

Jx_XString LoadStepText(const Jx_XString& reason, int code) {
  std::string text = code == 0 ? "The operation completed successfully." : reason.ToUtf8();
  text += " (Code : " + std::to_string(code) + ") ";
  return Jx_XString::FromUtf8(text);
}

// The library file of an adapter path: the file itself, else lib<name>.so
// or <name>.so beside it. Canonical, or empty.
Jx_XString AdapterLibrary(const Jx_XString& path) {
  Jx_XString file = Jx_Dir::IsExist(path) ? path : Jx_XString();
  Jx_XString base;
  if (file.IsEmpty() && Jx_ModuleAgent::MakeModuleBaseName(Jx_Path::GetFileName(path), base) == 0) {
    for (const char16_t* prefix : {u"lib", u""}) {
      Jx_XString name = prefix;
      name.Append(base);
      name.Append(u".so");
      const Jx_XString candidate = Jx_Path::Join(Jx_Path::GetPurePath(path), name);
      if (Jx_Dir::IsExist(candidate)) {
        file = candidate;
        break;
      }
    }
  }
  Jx_XString canonical;
  // A path that cannot be made canonical counts as not found. The check and the loader both get
  // this resolved name, so they look at the same file.
  if (file.IsEmpty() || Jx_Path::GetCanonicalPath(file, canonical) != 0) return {};
  return canonical;
}

// `kind` 0: message 1803 (Local), 1: 1804 (System), as the event was raised.
int ExtendedApiEvent(void* adapter, int kind, void* values) {
  auto* binding = static_cast<Jx_ExtendedAPI*>(adapter);
  const int type = kind == 0 ? Jx_ExtendedAPI::kEventLocal : Jx_ExtendedAPI::kEventSystem;
  const int result =
      binding ? Jx_ExtendedAPI::OnExtendedAPIEvent(binding, type, static_cast<ExVariant**>(values)) : 0;
  // Comes after the handler because it may be the last reference, in which case the destructor and
  // its "release" call run here.
  Jx_Object::Release(binding);  // the posted event's reference
  return result;
}

}  // namespace

// `length` leaves out the zero while the record counts it: "init" comes in as 4 and is stored as
// 5, in 10 bytes. If the text cannot be allocated the record still comes back, with a null text,
// so readers must test the pointer.
ExVariant* JxExAPINewText(const char16_t* text, int length) {
  auto* r = new ExVariant{};
  r->type = EXVARIANT_TEXT;
  r->length = length + 1;
  r->text = static_cast<char16_t*>(std::malloc(sizeof(char16_t) * (length + 1)));
  if (r->text) {
    if (length > 0) std::memcpy(r->text, text, sizeof(char16_t) * length);
    r->text[length] = 0;
  }
  return r;
}

// Takes over the records even when it fails: they are freed before null is returned, so the caller
// must not free them again. Two records give three slots, with the marker at index 2.
ExVariant** JxExAPINewArray(const std::vector<ExVariant*>& records) {
  auto** values = static_cast<ExVariant**>(std::malloc(sizeof(ExVariant*) * (records.size() + 1)));
  if (!values) {
    for (ExVariant* r : records) JxExAPIFreeRecord(r);
    return nullptr;
  }
  for (size_t i = 0; i < records.size(); ++i) values[i] = records[i];
  values[records.size()] = JxExAPINewText(EXAPI_END_OF_ARRAY, kMarkerUnits - 1);
  return values;
}

// The index of the marker is also the payload count. Null slots count as payload: text, null,
// marker gives 2. A null array gives -1 as well.
int JxExAPICountPayload(ExVariant* const* values) {
  if (!values) return -1;
  for (int i = 0; i < kMaxSlots; ++i)
    if (IsMarker(values[i])) return i;
  return -1;
}

void JxExAPIFreeRecord(ExVariant* record) {
  if (!record) return;
  // The text pointer shares its storage with the numbers, so the type has to be tested first;
  // otherwise an integer would be freed as an address.
  if (record->type == EXVARIANT_TEXT) std::free(record->text);
  delete record;
}

void JxExAPIFreeArray(ExVariant** values) {
  const int n = JxExAPICountPayload(values);
  if (n < 0) return;  // no marker: nothing is known of its end
  for (int i = 0; i <= n; ++i) JxExAPIFreeRecord(values[i]);
  std::free(values);
}

// ---- Jx_ExtendedAPI

Jx_ExtendedAPI::Jx_ExtendedAPI() : m_nKey(g_nextKey++), m_pHost(Jx_PlatformGlobal::GetPlatformGlobalFromCurrentContext()) {
  // Without a host or start-up link the platform window stays null, and EventCallback then frees
  // events instead of posting them.
  if (m_pHost && m_pHost->GetStartupLink()) {
    const uint64_t hwnd = m_pHost->GetStartupLink()->GetPlatformWindowHandle();
    m_pPlatformWindow = Jx_Window::GetWindowObject(reinterpret_cast<JX_HWND>(static_cast<uintptr_t>(hwnd)));
  }
  Jx_MutexLock lock(g_LiveLock);
  // The key has to be in the table before "init" is sent, since an adapter may already raise
  // events during that call.
  Live()[m_nKey] = this;
}

void Jx_ExtendedAPI::Retire() {
  Jx_MutexLock lock(g_LiveLock);
  Live().erase(m_nKey);
}

Jx_ExtendedAPI::~Jx_ExtendedAPI() {
  // Erasing a key that is already gone does nothing, so an earlier unload by script is harmless.
  // The entry point lies inside the module, so "release" must come before the module is freed.
  Retire();
  if (m_pEntry) CallEntry(u"release");
  if (m_hModule) JxPortFreeModule(static_cast<JX_HMODULE>(m_hModule));
  m_Receiver.Reset();
  m_Function.Reset();
}

void Jx_ExtendedAPI::CallEntry(const char16_t* verb) {
  const std::u16string_view v(verb);
  const std::u16string_view reserved(u"Reserved Input Data");
  ExVariant** values = JxExAPINewArray({JxExAPINewText(v.data(), static_cast<int>(v.size())),
                                        JxExAPINewText(reserved.data(), static_cast<int>(reserved.size()))});
  if (!values) return;
  m_pEntry(reinterpret_cast<void*>(m_nKey), values, nullptr, EventCallback);
  JxExAPIFreeArray(values);
}

int Jx_ExtendedAPI::LoadAdapterLibrary(const Jx_XString& path) {
  // One module per binding: once one is held, a later call returns 1 at once, whatever path it
  // names.
  if (m_hModule) return 1;
  const Jx_XString file = AdapterLibrary(path);
  if (file.IsEmpty()) {
    GetExAPILastErrorMessage() = u"not found";
    return 0;
  }
  // Without a host nobody can answer: only a signed library loads.
  const bool allowed = m_pHost ? m_pHost->CheckNativeModule(file, path) == 1 : Jx_SystemUtil::hasCertification(file) == 1;
  // The refusal has to come before the load, because loading a library already runs its
  // initialisers.
  if (!allowed) {
    GetExAPILastErrorMessage() = u"refused";
    return 0;
  }
  Jx_XString reason;
  JX_HMODULE module = JxPortLoadModule(file);
  JxPortGetModuleError(reason);
  m_nSystemErrorCode = module ? 0 : static_cast<uint32_t>(JxPortGetModuleErrorCode());
  GetExAPILastErrorMessage() = LoadStepText(reason, static_cast<int>(m_nSystemErrorCode));
  if (!module) return 0;
  m_hModule = module;
  m_pEntry = reinterpret_cast<DrovanaExtendedAPIFunctionProc>(JxPortGetProcAddress(module, "DrovanaExtendedAPIFunction"));
  JxPortGetModuleError(reason);
  m_nSystemErrorCode = m_pEntry ? 0 : static_cast<uint32_t>(JxPortGetModuleErrorCode());
  GetExAPILastErrorMessage() = LoadStepText(reason, static_cast<int>(m_nSystemErrorCode));
  // The module stays held here and the destructor frees it, without a "release" call since there
  // is no entry.
  if (!m_pEntry) return 0;
  CallEntry(u"init");
  return 1;
}

int Jx_ExtendedAPI::method_ExAPICallMethod(ExVariant** values, ExVariant** result) {
  if (!m_pEntry) return 0;
  // The array is not freed here; it stays with the caller, such as the call command, which frees
  // it in its destructor.
  m_pEntry(reinterpret_cast<void*>(m_nKey), values, result, EventCallback);
  return 1;
}

void Jx_ExtendedAPI::RecordMainWindow() {
  if (m_pHost) m_pMainWindow = m_pHost->GetMainWindow();
}

void Jx_ExtendedAPI::SetEventCallbackFunction(v8::Isolate* isolate, v8::Local<v8::Value> receiver,
                                              v8::Local<v8::Value> function) {
  // The old receiver is dropped in every case, but an empty `function` leaves the previous
  // function in place.
  m_Receiver.Reset();
  if (!receiver.IsEmpty()) m_Receiver.Reset(isolate, receiver);
  if (!function.IsEmpty()) m_Function.Reset(isolate, function);
}

void Jx_ExtendedAPI::SetExAPIEventType(const Jx_XString& text) {
  const std::u16string_view t = text.View();
  // The match is exact: "local" gives kEventNone, and events raised under that type are freed
  // without reaching script.
  m_nEventType = t == u"Local" ? kEventLocal : t == u"System" ? kEventSystem : kEventNone;
}

v8::Local<v8::Value> Jx_ExtendedAPI::ConvertExVariantToV8Handle(const ExVariant* r, v8::Isolate* isolate) {
  if (!r) return v8::Undefined(isolate);  // an empty slot
  switch (r->type) {
    case 0:
    case 1:
      return v8::Null(isolate);
    case 2:
      return v8::False(isolate);
    case 3:
    case 4:
    case 5:
    case 6:
      return v8::Integer::New(isolate, r->intValue);
    case 7:
      return v8::Number::New(isolate, r->floatValue);
    case 8:
      return v8::Number::New(isolate, r->doubleValue);
    case 9: {
      if (!r->text) return v8::String::Empty(isolate);
      // The text ends at its zero, within its stated buffer.
      int n = 0;
      while ((r->length <= 0 || n < r->length) && r->text[n]) ++n;
      // With length 5 and "init" plus its zero, n stops at 4; with length 3 and "abcd" it stops at
      // 3. A length of 0 or less sets no bound, so the zero alone ends the text.
      return Jx_XString(r->text, n).ToV8String(isolate);
    }
    default:
      return v8::Undefined(isolate);
  }
}

int Jx_ExtendedAPI::EventCallback(void* context, ExVariant** values) {
  Jx_ExtendedAPI* binding = nullptr;
  {
    Jx_MutexLock lock(g_LiveLock);
    auto it = Live().find(reinterpret_cast<uintptr_t>(context));
    // Lookup and reference are taken under one lock. The destructor needs the same lock in Retire,
    // so the object cannot vanish in between; TryAddRef fails when its count has already run out.
    if (it != Live().end() && Jx_Object::TryAddRef(it->second)) binding = it->second;
  }
  if (!binding) {
    JxExAPIFreeArray(values);  // raised after the unload
    return 1;
  }
  // Read once, so that a type change on another thread cannot make the test and the message number
  // disagree.
  const int type = binding->m_nEventType;
  if ((type == kEventLocal || type == kEventSystem) && binding->m_pPlatformWindow) {
    Jx_WndMsgParam p1, p2;
    p1.SetValue(reinterpret_cast<intptr_t>(binding));
    p2.SetValue(reinterpret_cast<intptr_t>(values));
    if (binding->m_pPlatformWindow->PostWindowMessage(type == kEventLocal ? 1803 : 1804, p1, p2, nullptr) == 0)
      return 1;  // the message holds the reference now
  }
  // Reached with no event type, no window or a failed post: the array and the reference are both
  // still held here.
  JxExAPIFreeArray(values);
  Jx_Object::Release(binding);
  return 1;
}

int Jx_ExtendedAPI::OnExtendedAPIEvent(Jx_ExtendedAPI* binding, int type, ExVariant** values) {
  const int n = JxExAPICountPayload(values);
  v8::Isolate* isolate = v8::Isolate::GetCurrent();
  if (n < 0 || !isolate) {
    JxExAPIFreeArray(values);
    return 0;
  }
  v8::HandleScope scope(isolate);
  v8::Local<v8::Value> function, receiver;
  if (type == kEventSystem) {
    Jx_Window* main = binding->m_pMainWindow.Get();
    if (!main) {
      JxExAPIFreeArray(values);
      return 0;
    }
    receiver = main->GetWindowScriptObject();
    if (main->GetEventHandler()) function = main->GetEventHandler()->FromHandle(u"onextmodule");
  } else if (type == kEventLocal) {
    if (!binding->m_Receiver.IsEmpty()) receiver = binding->m_Receiver.Get(isolate);
    // A Local event needs text in its first slot. Otherwise `function` stays empty, script is not
    // called, and the array is still freed with a result of 1.
    if (n > 0 && values[0] && values[0]->type == EXVARIANT_TEXT && !binding->m_Function.IsEmpty())
      function = binding->m_Function.Get(isolate);
  }
  v8::Local<v8::Context> context;
  if (!receiver.IsEmpty() && !function.IsEmpty() && function->IsFunction() &&
      function.As<v8::Function>()->GetCreationContext().ToLocal(&context)) {
    v8::Context::Scope contextScope(context);
    v8::Local<v8::Array> array = v8::Array::New(isolate, n);
    for (int i = 0; i < n; ++i)
      if (array->Set(context, i, ConvertExVariantToV8Handle(values[i], isolate)).IsNothing()) break;
    if (type == kEventSystem) {
      v8::Local<v8::Value> argv[3] = {receiver, v8::Number::New(isolate, binding->m_nHandle), array};
      Jx_ScriptUtil::CallFunction(function, receiver, 3, argv);
    } else {
      v8::Local<v8::Value> argv[1] = {array};
      Jx_ScriptUtil::CallFunction(function, receiver, 1, argv);
    }
  }
  JxExAPIFreeArray(values);
  return 1;
}

void Jx_ExtendedAPI::InstallRoutes() {
  // The current links are read, changed and written back, so the routes set by others survive.
  Jx_WindowMessageLinks links = Jx_WindowLinks::GetMessageLinks();
  links.extendedApiEvent = ExtendedApiEvent;
  Jx_WindowLinks::SetMessageLinks(links);
}

// ---- the implementation list

void Jx_ExtendedAPIImplementationListElement::SetExAPIAdaperType(const Jx_XString& text) {
  const std::u16string_view t = text.View();
  // Unknown text falls to multiple access, whereas an element whose type was not set holds 0.
  m_nType = t == u"Single_Instance_Single_Access" ? kSingleInstanceSingleAccess
            : t == u"Multi_Instances"             ? kMultiInstances
                                                  : kSingleInstanceMultiAccess;
}

// The returned index holds only until an earlier element is removed.
int Jx_ExtendedAPIImplementationList::AppendExAPIIMPList(Jx_ExtendedAPIImplementationListElement* element) {
  m_Elements.push_back(element);
  return static_cast<int>(m_Elements.size()) - 1;
}

void Jx_ExtendedAPIImplementationList::DeleteExAPIIMPList(Jx_ExtendedAPIImplementationListElement* element) {
  for (auto it = m_Elements.begin(); it != m_Elements.end(); ++it)
    if (*it == element) {
      m_Elements.erase(it);
      return;
    }
}

void Jx_ExtendedAPIImplementationList::ClearExAPIIMPList() {
  // Deletes the elements but does not release the bindings they point to.
  for (auto* e : m_Elements) delete e;
  m_Elements.clear();
}

Jx_ExtendedAPIImplementationListElement* Jx_ExtendedAPIImplementationList::FindExAPIIMPListElementByHandle(
    uint32_t handle) const {
  for (auto* e : m_Elements)
    if (e->GetExAPIHandle() == handle) return e;
  return nullptr;
}

Jx_ExtendedAPIImplementationListElement* Jx_ExtendedAPIImplementationList::FindExAPIIMPListElementByPath(
    const Jx_XString& path) const {
  // Paths are compared as plain text, so two spellings of the same file are two different adapters
  // here.
  for (auto* e : m_Elements)
    if (e->GetExAPIAdapterPath().View() == path.View()) return e;
  return nullptr;
}

// ---- the call command

Jx_EAPICMD_ExtendedAPI_CallMethod::Jx_EAPICMD_ExtendedAPI_CallMethod(Jx_ExtendedAPI* binding, ExVariant** values,
                                                                     ExVariant** result)
    : m_pBinding(binding), m_pValues(values), m_pResult(result) {}

// Freeing here rather than in Execute also covers a command that is discarded before it runs.
Jx_EAPICMD_ExtendedAPI_CallMethod::~Jx_EAPICMD_ExtendedAPI_CallMethod() { JxExAPIFreeArray(m_pValues); }

int Jx_EAPICMD_ExtendedAPI_CallMethod::Execute(int) {
  if (m_pBinding) m_pBinding->method_ExAPICallMethod(m_pValues, m_pResult);
  // The command must come from new and must not be touched after Execute. The result slot is the
  // caller's and outlives it.
  delete this;
  return 0;
}

uint32_t GenerateUniqueIDExtensionAPI() {
  static uint32_t next = 1001;
  return next++;
}

Jx_XString& GetExAPILastErrorMessage() {
  // One text serves all bindings and the next load overwrites it, so read it straight after a
  // failure.
  static auto* text = new Jx_XString;
  return *text;
}
