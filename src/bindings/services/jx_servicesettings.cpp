// The settings script changes while the application runs: feature
// switches, security levels, HTTP and accessibility settings, extension
// modules and protocol-adaptor variables, script texts and global values,
// and the local-path question.
#include "basic/jx_debugmsg.h"
#include "bindings/services/jx_servicefunctions.h"
#include "host/jx_error.h"
#include "host/jx_platformglobal.h"
#include "host/jx_protocoladaptor.h"
#include "sysutil/jx_systemutil_path.h"
#include "window/jx_window.h"

namespace {

// The "false" form: off only for the text "false" in any case.
int IsFalseText(const Jx_NativeCall& info, int index) {
  // The result is a "disabled" flag, so 1 means off. "FALSE" gives 1, while "true", "0" or an
  // empty text gives 0 and leaves the feature on.
  Jx_XString text;
  JxArgText(info, index, text);
  return text.CompareNoCase(u"false") == 0 ? 1 : 0;
}

// "all" or "0" open the level to everything; any other text confines.
int SecureLevelOf(const Jx_NativeCall& info) {
  // 0 is the open level and 1 the confined one. "ALL" and "0" give 0, while "00", a misspelt word
  // or an empty text gives 1, so an unclear argument ends on the stricter side.
  Jx_XString text;
  JxArgText(info, 0, text);
  return text.CompareNoCase(u"all") == 0 || text == u"0" ? 0 : 1;
}

}  // namespace

// The host field records the disabled state, the reverse of the function's name: script passing
// "false" stores 1. The clipboard, cookie and cache setters store their flags the same way.
void JxSetEnableScreenCapture(const Jx_NativeCall& info) {
  v8::HandleScope scope(info.GetIsolate());
  if (Jx_PlatformGlobal* p = JxNativeHost()) p->m_nScreenCaptureDisabled = IsFalseText(info, 0);
}

void JxSetEnableClipboard(const Jx_NativeCall& info) {
  v8::HandleScope scope(info.GetIsolate());
  if (Jx_PlatformGlobal* p = JxNativeHost()) p->m_nClipboardDisabled = IsFalseText(info, 0);
}

void JxSetEnableCookie(const Jx_NativeCall& info) {
  v8::HandleScope scope(info.GetIsolate());
  if (Jx_PlatformGlobal* p = JxNativeHost()) p->m_nCookieDisabled = IsFalseText(info, 0);
}

void JxSetEnableCache(const Jx_NativeCall& info) {
  v8::HandleScope scope(info.GetIsolate());
  // Only the design tool switches the cache off.
  Jx_PlatformGlobal* p = JxNativeHost();
  if (p && p->m_nDesignMode != 0) p->m_nCacheDisabled = IsFalseText(info, 0);
}

// The default here is the reverse of the "false" form: only the boolean true or the text "true" in
// any case switches the inspector on. Any other text, "1" or "yes" included, stores 0.
void JxSetEnableInspector(const Jx_NativeCall& info) {
  v8::HandleScope scope(info.GetIsolate());
  Jx_PlatformGlobal* p = JxNativeHost();
  if (!p) return;
  int enable;
  if (info[0]->IsBoolean()) {
    enable = JxArgBool(info, 0) ? 1 : 0;
  } else {
    Jx_XString text;
    JxArgText(info, 0, text);
    enable = text.CompareNoCase(u"true") == 0 ? 1 : 0;
  }
  JxDebugMsg(u"chrome inspector 04 : [ENVIRONMENT] set enable inspector = %d\r\n", enable);
  p->m_nEnableInspector = enable;
}

void JxSetEnableAccessibility(const Jx_NativeCall& info) {
  v8::HandleScope scope(info.GetIsolate());
  const int enable = JxArgBool(info, 0) ? 1 : 0;
  if (Jx_PlatformGlobal* p = JxNativeHost()) p->m_nAccessibilityEnabled = enable;
}

void JxSetAccessibilityType(const Jx_NativeCall& info) {
  v8::HandleScope scope(info.GetIsolate());
  Jx_PlatformGlobal* p = JxNativeHost();
  if (!p) return;
  Jx_XString text;
  JxArgText(info, 0, text);
  // These words are compared with == and not with CompareNoCase as in the other settings, so the
  // exact lower-case spelling counts. An unknown or empty text becomes 2.
  p->m_nAccessibilityType = text == u"standard" ? 0 : text == u"sensereader" ? 1 : 2;
}

void JxSetFileSecureLevel(const Jx_NativeCall& info) {
  v8::HandleScope scope(info.GetIsolate());
  if (Jx_PlatformGlobal* p = JxNativeHost()) p->m_nFileSecureLevel = SecureLevelOf(info);
}

void JxSetNetworkSecureLevel(const Jx_NativeCall& info) {
  v8::HandleScope scope(info.GetIsolate());
  if (Jx_PlatformGlobal* p = JxNativeHost()) p->m_nNetworkSecureLevel = SecureLevelOf(info);
}

void JxSetMouseHovertime(const Jx_NativeCall& info) {
  v8::HandleScope scope(info.GetIsolate());
  int32_t milliseconds = 0;
  // An argument that cannot be read as a number leaves the present delay in place instead of
  // setting it to 0.
  if (!JxArgInt32(info, 0, milliseconds)) return;
  if (Jx_PlatformGlobal* p = JxNativeHost()) p->m_nMouseHoverDelay = milliseconds;
}

void JxSetHttpTimeout(const Jx_NativeCall& info) {
  v8::HandleScope scope(info.GetIsolate());
  int32_t seconds = 0;
  // As with the hover time, an unreadable argument keeps the timeout already set.
  if (!JxArgInt32(info, 0, seconds)) return;
  if (Jx_PlatformGlobal* p = JxNativeHost()) p->SetHttpTimeout(seconds);
}

void JxSetUseHttpKeepAlive(const Jx_NativeCall& info) {
  v8::HandleScope scope(info.GetIsolate());
  const int keep = JxArgBool(info, 0) ? 1 : 0;
  if (Jx_PlatformGlobal* p = JxNativeHost()) p->SetUseHttpKeepAlive(keep);
}

void JxIsTrustPath(const Jx_NativeCall& info) {
  v8::Isolate* isolate = info.GetIsolate();
  v8::HandleScope scope(isolate);
  // False is stored first, so each early return below answers "not trusted" and not undefined.
  info.GetReturnValue().Set(false);
  uint32_t handle = 0;
  if (!JxArgUint32(info, 0, handle)) return;
  // The question that may follow is asked in front of the script's window.
  Jx_Window* window = Jx_Window::WindowHandleMap().FromHandle(handle);
  // A handle that names no window, or a window without a native one, only skips the activation;
  // the path is still judged.
  if (window && window->m_hWnd) window->SetActivate();
  Jx_PlatformGlobal* p = JxNativeHost();
  if (!p) return;
  Jx_XString path;
  if (!JxArgText(info, 1, path)) return;
  // The tests run from the cheapest answer to the most intrusive. A personal path is accepted at
  // once. Any other path first needs CanAccessNonPrivate, then either IsTrustPath accepts it or
  // the user is asked. Because || stops at the first success, the question appears only when
  // IsTrustPath returned 0; swapping the two would ask about paths already trusted.
  bool trusted = Jx_SystemUtil::IsPersonalPath(path) != 0;
  if (!trusted && p->CanAccessNonPrivate(0))
    trusted = p->IsTrustPath(path) != 0 || p->CallUserConfirm(path, 0, 0, Jx_XString()) != 0;
  info.GetReturnValue().Set(trusted);
}

void JxIsRuntimeProtocol(const Jx_NativeCall& info) {
  v8::HandleScope scope(info.GetIsolate());
  info.GetReturnValue().Set(false);
  Jx_PlatformGlobal* p = JxNativeHost();
  if (!p) return;
  Jx_XString name;
  JxArgText(info, 0, name);
  // FindProtocol answers with an index, so 0 is a hit and only a negative number means that the
  // name is unknown.
  info.GetReturnValue().Set(p->GetModuleAgent().FindProtocol(name.GetData()) >= 0);
}

void JxSetProtocolVar(const Jx_NativeCall& info) {
  v8::HandleScope scope(info.GetIsolate());
  info.GetReturnValue().Set(false);
  Jx_PlatformGlobal* p = JxNativeHost();
  if (!p) return;
  Jx_XString protocol, name, value;
  JxArgText(info, 0, protocol);
  JxArgText(info, 1, name);
  JxArgText(info, 2, value);
  Jx_ModuleAgent& agent = p->GetModuleAgent();
  // An existing adaptor is looked up before one is created, so several calls for the same protocol
  // set their variables on one adaptor. If creation fails as well, the answer stays false.
  Jx_ProtocolAdaptor* adaptor = agent.GetProtocolModule(protocol);
  if (!adaptor) adaptor = agent.CreateProtocolModule(protocol);
  if (!adaptor) return;
  // Only a return of exactly 1 counts as success; any other code from SetParam reaches script as
  // false.
  info.GetReturnValue().Set(adaptor->SetParam(name.GetData(), value.GetData()) == 1);
}

void JxGC(const Jx_NativeCall& info) {
  v8::HandleScope scope(info.GetIsolate());
  // Nothing is asked of V8 directly here; the host's OnIdle2 does the work, and it runs within
  // this call.
  if (Jx_PlatformGlobal* p = JxNativeHost()) p->OnIdle2();
}

// The application is up: the splash goes.
void JxInitApplication(const Jx_NativeCall& info) {
  v8::HandleScope scope(info.GetIsolate());
  if (Jx_PlatformGlobal* p = JxNativeHost()) p->CloseSplashWindow();
}

// The application's cache database starts over empty.
void JxDeleteCacheDB(const Jx_NativeCall& info) {
  v8::HandleScope scope(info.GetIsolate());
  if (Jx_PlatformGlobal* p = JxNativeHost()) p->deleteCacheDB();
}

void JxSimulatorViewSource(const Jx_NativeCall& info) {
  v8::HandleScope scope(info.GetIsolate());
  Jx_PlatformGlobal* p = JxNativeHost();
  if (!p) return;
  Jx_XString location;
  JxArgText(info, 0, location);
  p->RequestOpenSource(location);
}

void JxSetBrowserErrorMsg(const Jx_NativeCall& info) {
  v8::HandleScope scope(info.GetIsolate());
  Jx_XString id, text;
  JxArgText(info, 0, id);
  JxArgText(info, 1, text);
  // The message is set through the class, so this setter works without a host and looks none up.
  Jx_Error::SetMsg(id, text);
}

void JxExecuteScript(const Jx_NativeCall& info) {
  v8::HandleScope scope(info.GetIsolate());
  Jx_PlatformGlobal* p = JxNativeHost();
  if (!p) return;
  Jx_XString origin, source;
  JxArgText(info, 0, origin);
  JxArgText(info, 1, source);
  v8::Local<v8::Value> result;
  // A return of 0 means that the script ran. Script gets the value only if the run also filled the
  // handle; in the other cases the result stays undefined.
  if (p->RunScript(origin, source, result) == 0 && !result.IsEmpty()) info.GetReturnValue().Set(result);
}

// The key goes to the global object as script passed it, without a conversion to text, and the
// value may be of any type. An existing global of that name is overwritten, since this is an
// ordinary property set.
void JxAppendGlobalScript(const Jx_NativeCall& info) {
  v8::Isolate* isolate = info.GetIsolate();
  v8::HandleScope scope(isolate);
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  // The outcome of the set is not examined (a throwing setter leaves its
  // exception to script).
  if (context->Global()->Set(context, info[0], info[1]).IsNothing()) return;
}

void JxRemoveGlobalScript(const Jx_NativeCall& info) {
  v8::Isolate* isolate = info.GetIsolate();
  v8::HandleScope scope(isolate);
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  // The key is converted by script's own rules, so the number 5 removes the global named "5".
  v8::Local<v8::String> key;
  // A key whose conversion throws leaves the exception to script.
  if (!info[0]->ToString(context).ToLocal(&key)) return;
  // IsNothing is true only when the delete threw. A property that refuses deletion, such as a
  // non-configurable one, yields false instead, and that also ends without a word to script.
  if (context->Global()->Delete(context, key).IsNothing()) return;
}

void JxAddExtensionModule(const Jx_NativeCall& info) {
  v8::Isolate* isolate = info.GetIsolate();
  v8::HandleScope scope(isolate);
  Jx_PlatformGlobal* p = JxNativeHost();
  if (!p) return;
  Jx_XString path;
  JxArgText(info, 0, path);
  v8::Local<v8::Object> object;
  // Both signs of success are required: the host's return and an object in the handle. Otherwise
  // script sees undefined, which it can test for.
  if (p->AddExtensionModule(isolate, object, path) && !object.IsEmpty()) info.GetReturnValue().Set(object);
}

void JxClearExtensionModule(const Jx_NativeCall& info) {
  v8::HandleScope scope(info.GetIsolate());
  Jx_PlatformGlobal* p = JxNativeHost();
  if (!p) return;
  // The number of arguments decides, not their value. A call with no argument clears all modules,
  // while a call passing undefined still takes the branch that removes one by name.
  if (info.Length() >= 1) {
    Jx_XString name;
    JxArgText(info, 0, name);
    p->RemoveExtensionModule(name);
  } else {
    p->ClearExtensionModules();
  }
}
