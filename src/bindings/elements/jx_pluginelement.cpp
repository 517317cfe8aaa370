// Plug-in elements (wrapper nodes holding a foreign component) and the
// plug-in objects script reaches through handles.
#include "bindings/elements/jx_pluginelement.h"

#include <v8.h>

#include "basic/jx_path.h"
#include "basic/jx_promiseresolver.h"
#include "bindings/elements/jx_elementhandles.h"
#include "bindings/elements/jx_elementsetter.h"
#include "host/jx_platformglobal.h"
#include "plugins/jx_pluginobjecthandlemanager.h"
#include "plugins/jx_pluginobjectwrapper.h"
#include "scenegraph/jx_elementhandlemanager.h"
#include "scenegraph/jx_sgcommands.h"
#include "scenegraph/jx_sgwrappernode.h"
#include "sysutil/jx_systemutil_path.h"
#include "window/jx_window.h"

namespace {

// The wrapper node of the handle in argument 0, or null.
Jx_SGWrapperNode* Wrapper(const Jx_NativeCall& info) {
  uint32_t handle = 0;
  if (!JxArgUint32(info, 0, handle)) return nullptr;
  Jx_SGNode* node = Jx_ElementHandleManager::FromHandle(handle);
  // The node type is checked before the static_cast, so the handle of a text or image element
  // gives null instead of a wrongly typed pointer.
  return node && node->GetNodeType() == JX_NODETYPE_WRAPPER ? static_cast<Jx_SGWrapperNode*>(node) : nullptr;
}

// Looks argument 0 up among the plug-in object handles, not the element handles that Wrapper uses.
// The optional out handle is written even when the lookup finds nothing, so callers test the
// returned record first.
PLUGINOBJECT* Object(const Jx_NativeCall& info, int32_t* handle = nullptr) {
  uint32_t h = 0;
  if (!JxArgUint32(info, 0, h)) return nullptr;
  if (handle) *handle = static_cast<int32_t>(h);
  return Jx_PluginObjectHandleManager::GetManager()->FromHandle(static_cast<int32_t>(h));
}

// A text setting: the argument's text, or nothing when it threw.
template <void (Jx_WrapperObject::*Setter)(const char16_t*)>
void TextSetting(const Jx_NativeCall& info) {
  Jx_SGWrapperNode* w = Wrapper(info);
  Jx_XString text;
  // The setter receives a pointer into the local text, valid only during the call. A text without
  // data is passed as an empty string, so the setter gets no null pointer.
  if (!w || !JxArgText(info, 1, text)) return;
  (w->m_WrapperObject.*Setter)(text.GetData() ? text.GetData() : u"");
}

template <void (Jx_WrapperObject::*Setter)(int)>
void FlagSetting(const Jx_NativeCall& info) {
  if (Jx_SGWrapperNode* w = Wrapper(info)) (w->m_WrapperObject.*Setter)(JxArgBool(info, 1) ? 1 : 0);
}

template <class Command>
void QueueForWrapper(const Jx_NativeCall& info) {
  // The command carries the element handle, not the node pointer. A wrapper that belongs to no
  // window queues nothing.
  Jx_SGWrapperNode* w = Wrapper(info);
  if (w && w->GetWindow())
    JxPostElementCommand(new Command(w->GetWindow(), static_cast<int32_t>(w->GetElementHandle())));
}

int HexValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// Percent escapes decoded (as UTF-8 bytes); false for a broken escape or
// an encoded zero.
bool PercentDecode(const Jx_XString& in, Jx_XString& out) {
  // Works on UTF-8 bytes because an escape stands for a byte, not a character: %C3%A9 yields two
  // bytes that only together form one letter.
  std::string bytes = in.ToUtf8();
  std::string decoded;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] != '%') {
      decoded.push_back(bytes[i]);
      continue;
    }
    // Two digits must follow the percent sign: in "ab%4" i is 2 and the size 4, so the escape is
    // cut short and the whole text fails.
    if (i + 2 >= bytes.size()) return false;
    const int hi = HexValue(static_cast<char16_t>(bytes[i + 1])), lo = HexValue(static_cast<char16_t>(bytes[i + 2]));
    // HexValue gives -1 for anything but a hex digit. An encoded zero is refused because a zero
    // byte would end the path early for code that reads it as a C string.
    if (hi < 0 || lo < 0 || (hi == 0 && lo == 0)) return false;
    // For %2F this is 2 * 16 + 15 = 47, a slash. The result is not decoded again: %2541 becomes
    // the text %41, not the letter A.
    decoded.push_back(static_cast<char>(hi * 16 + lo));
    i += 2;
  }
  out = Jx_XString::FromUtf8(decoded);
  return true;
}

}  // namespace

bool JxPluginLocalTarget(const Jx_XString& address, Jx_XString& canonical) {
  canonical.Empty();
  Jx_XString path;
  if (address.GetLength() > 0 && address.GetData()[0] == u'/') {
    path = address;  // a bare absolute path
  } else {
    const int colon = address.Find(u':');
    if (colon < 0 || address.GetLeft(colon).CompareNoCase(u"file") != 0) return false;
    Jx_XString rest = address.GetMid(colon + 1);
    if (rest.GetLength() >= 2 && rest.GetLeft(2) == u"//") {
      // The authority names the machine: empty or this one.
      const int slash = rest.Find(u'/', 2);
      // A named host still is file access: it is judged by its path.
      rest = slash < 0 ? Jx_XString(u"/") : rest.GetMid(slash);
    }
    path = rest;
  }
  // Query and fragment are no part of a file's path.
  const int cut = path.FindOneOf(u"?#");
  // The cut comes before decoding, so an encoded question mark stays part of the name: /a%3Fb?c is
  // cut to /a%3Fb and decoded to /a?b.
  if (cut >= 0) path = path.GetLeft(cut);
  Jx_XString decoded;
  if (!PercentDecode(path, decoded) || decoded.IsEmpty()) decoded = u"/";  // an address it cannot read is judged as the root
  // A file address without a leading slash counts from the root: file:docs/a becomes /docs/a.
  if (decoded.GetData()[0] != u'/') {
    Jx_XString rooted(u"/");
    rooted.Append(decoded);
    decoded = rooted;
  }
  // Runs on the decoded text, so dots written as %2e reach it as plain dots. A failure or an empty
  // result falls back to the root, as for an unreadable address.
  if (Jx_Path::GetCanonicalPath(decoded, canonical) != 0 || canonical.IsEmpty()) canonical = u"/";
  return true;
}

void JxCreatedPluginElementHandle(const Jx_NativeCall& info) {
  Jx_SGWrapperNode* w = Wrapper(info);
  if (!w) return;
  Jx_WrapperObject& wrapper = w->m_WrapperObject;
  // Null when the node has no window or its link is not a Jx_Window. The window-dependent steps
  // are then skipped, while the component and the image buffer are still made.
  auto* window = dynamic_cast<Jx_Window*>(w->GetWindow());
  // The popup style and the host window are both set before CreateWrapperComponent, so they are in
  // place when the component is made. The style is forced only for a windowed component in a
  // layered window.
  if (wrapper.IsWindowed() == 1 && window && window->m_bLayered) wrapper.SetPopupstyle(1);
  if (window) wrapper.SetHostWnd(window->m_hWnd);
  // A failed creation still leaves the element placed: it shows nothing.
  wrapper.CreateWrapperComponent();
  if (window) window->AddWrapperNode(w);
  w->InitImageBuffer();
  const auto handle = static_cast<int32_t>(w->GetElementHandle());
  if (w->GetWindow()) {
    JxPostElementCommand(new Jx_SGCMD_UpdateWrapperPosition(w->GetWindow(), handle));
    JxPostElementCommand(new Jx_SGCMD_UpdateWrapperVisible(w->GetWindow(), handle));
  }
}

void JxCallPluginElementHandleInstall(const Jx_NativeCall& info) {
  if (Jx_SGWrapperNode* w = Wrapper(info)) w->m_WrapperObject.Install();
}

void JxGetPluginElementHandleIsInstalled(const Jx_NativeCall& info) {
  // Without a wrapper node the result stays undefined, so script can tell a wrong handle from a
  // component that is not installed.
  if (Jx_SGWrapperNode* w = Wrapper(info)) info.GetReturnValue().Set(w->m_WrapperObject.IsInstalled() != 0);
}

void JxIsPluginElementHandleLoaded(const Jx_NativeCall& info) {
  if (Jx_SGWrapperNode* w = Wrapper(info)) info.GetReturnValue().Set(w->m_WrapperObject.IsLoaded() != 0);
}

void JxGetPluginElementHandleObject(const Jx_NativeCall& info) {
  if (Jx_SGWrapperNode* w = Wrapper(info))
    info.GetReturnValue().Set(w->m_WrapperObject.GetWrapperComponentHandle(info.GetIsolate()));
}

void JxRestorePluginElementHandleWindowFocus(const Jx_NativeCall& info) {
  if (Jx_SGWrapperNode* w = Wrapper(info)) w->SetRestoreWindowFocus(1);
}

void JxGetPluginObjectHandleAttribute(const Jx_NativeCall& info) {
  PLUGINOBJECT* record = Object(info);
  if (!record) return;
  Jx_XString name;
  // The name is read here only to pick a branch. A missing name matches neither reserved word and
  // goes to GetAttribute, which gets the whole call.
  if (info.Length() >= 2) JxArgText(info, 1, name);
  if (name == u"__persistdata")
    Jx_PluginObjectWrapper::GetPersistData(record, info);
  else if (name == u"__usepersistdata")
    Jx_PluginObjectWrapper::GetUsePersistData(record, info);
  else
    Jx_PluginObjectWrapper::GetAttribute(record, info);
}

void JxSetPluginObjectHandleAttribute(const Jx_NativeCall& info) {
  PLUGINOBJECT* record = Object(info);
  Jx_XString name;
  if (!record || !JxArgText(info, 1, name)) return;
  if (name == u"__persistdata") {
    Jx_XString text;
    if (JxArgText(info, 2, text)) Jx_PluginObjectWrapper::SetPersistData(record, text);
  } else if (name == u"__usepersistdata") {
    Jx_PluginObjectWrapper::SetUsePersistData(record, JxArgBool(info, 2) ? 1 : 0);
  } else {
    // The value goes on as a script value, unconverted; only the two reserved names above turn it
    // into a text or a flag.
    Jx_PluginObjectWrapper::SetAttribute(record, name, info[2]);
  }
}

void JxCallPluginObjectHandleMethod(const Jx_NativeCall& info) {
  int32_t handle = 0;
  PLUGINOBJECT* record = Object(info, &handle);
  if (!record) return;
  // Decides whether the call could be a navigation that has to be checked first. Argument 2 would
  // be the address, so a COM object called with no more than a handle and a method name needs no
  // check.
  bool guarded = ((record->m_nFlags & JX_PLUGINOBJ_COM) && info.Length() > 2) ||
                 (record->m_nFlags & JX_PLUGINOBJ_WEBVIEW);
  // A name that cannot be "Navigate" or "Navigate2" needs no text made of
  // it (only a string can be told so without running script).
  if (guarded && info[1]->IsString()) {
    const int length = info[1].As<v8::String>()->Length();
    // "Navigate" has 8 characters and "Navigate2" has 9. A name that is not a string skips this
    // shortcut and is converted and compared below.
    guarded = length == 8 || length == 9;
  }
  Jx_XString method, address, path;
  // Each step runs only if the one before it held, so the address is converted only for a
  // navigation. An address that is not a local file leaves this block and goes straight to
  // CallMethod.
  if (guarded && JxArgText(info, 1, method) &&
      (method.CompareNoCase(u"Navigate") == 0 || method.CompareNoCase(u"Navigate2") == 0) &&
      JxArgText(info, 2, address) && JxPluginLocalTarget(address, path)) {
    Jx_XString docs;
    Jx_SystemUtil::GetMyDocumentPath(docs);
    // Paths under the user's documents folder skip both checks below. If that folder is unknown,
    // no path counts as personal.
    const bool personal = !docs.IsEmpty() && Jx_Path::IsPathUnder(docs, path);
    Jx_PlatformGlobal* platform = Jx_PlatformGlobal::GetPlatformGlobalFromCurrentContext();
    if (!personal && platform) {
      if (!platform->CanAccessNonPrivate(0)) return;  // refused: nothing is called
      if (!platform->IsTrustPath(path) && platform->GetStartupLink()) {
        // The user decides later; the call then goes by the handle, which
        // may name nothing by then.
        platform->SendPluginConfirmMessage(reinterpret_cast<void*>(static_cast<intptr_t>(handle)), path, 0, info);
        // Script gets undefined now; the method itself has not been called at this point.
        return;
      }
    }
  }
  Jx_PluginObjectWrapper::CallMethod(record, info);
}

void JxCallPluginObjectHandleMethodAndReturnPromise(const Jx_NativeCall& info) {
  PLUGINOBJECT* record = Object(info);
  if (!record) return;
  Jx_ObjectPtrT<Jx_PromiseResolver> resolver(new Jx_PromiseResolver());
  v8::Local<v8::Promise> promise = resolver->Create(info.GetIsolate());
  // The promise is made before the method is called, because CallMethodResolve needs the resolver.
  // If it cannot be made, the method is not called at all.
  if (promise.IsEmpty()) return;
  Jx_PluginObjectWrapper::CallMethodResolve(record, resolver.Get(), info);
  info.GetReturnValue().Set(promise);
}

void JxCallPluginObjectHandleScriptMethod(const Jx_NativeCall& info) {
  if (PLUGINOBJECT* record = Object(info)) Jx_PluginObjectWrapper::CallScriptMethod(record, info);
}

void JxDestroyPluginObjectHandle(const Jx_NativeCall& info) {
  int32_t handle = 0;
  // Object() must find a record first, so an unknown handle never reaches RemoveHandle and the
  // call does nothing.
  if (Object(info, &handle)) Jx_PluginObjectHandleManager::GetManager()->RemoveHandle(handle);
}

// The setters from here on differ only in the member function given as template argument; the
// lookup and conversion are in TextSetting and FlagSetting.
void JxSetPluginElementHandleClassId(const Jx_NativeCall& info) { TextSetting<&Jx_WrapperObject::SetClassId>(info); }
void JxSetPluginElementHandleClassId64(const Jx_NativeCall& info) {
  TextSetting<&Jx_WrapperObject::SetClassId64>(info);
}
void JxSetPluginElementHandleCode(const Jx_NativeCall& info) { TextSetting<&Jx_WrapperObject::SetCode>(info); }
void JxSetPluginElementHandleCodebase(const Jx_NativeCall& info) { TextSetting<&Jx_WrapperObject::SetCodebase>(info); }
void JxSetPluginElementHandleMIMEType(const Jx_NativeCall& info) {
  TextSetting<&Jx_WrapperObject::SetPluginMIMEType>(info);
}
void JxSetPluginElementHandlePluginPage(const Jx_NativeCall& info) {
  TextSetting<&Jx_WrapperObject::SetPluginPage>(info);
}
void JxSetPluginElementHandlePluginSrc(const Jx_NativeCall& info) { TextSetting<&Jx_WrapperObject::SetPluginSrc>(info); }
void JxSetPluginElementHandleWindowed(const Jx_NativeCall& info) { FlagSetting<&Jx_WrapperObject::SetWindowed>(info); }
void JxSetPluginElementHandlePopupstyle(const Jx_NativeCall& info) {
  FlagSetting<&Jx_WrapperObject::SetPopupstyle>(info);
}
void JxSetPluginElementHandleAdjustAlpha(const Jx_NativeCall& info) {
  FlagSetting<&Jx_WrapperObject::SetAdjustAlpha>(info);
}

void JxSetPluginElementHandleAttribute(const Jx_NativeCall& info) {
  Jx_SGWrapperNode* w = Wrapper(info);
  Jx_XString name;
  if (!w || !JxArgText(info, 1, name)) return;
  // Unlike the text settings, the value is handed over as a script value, so its type is still
  // known to SetAttribute.
  w->m_WrapperObject.SetAttribute(name, info[2]);
}

void JxUpdatePluginElementHandlePosition(const Jx_NativeCall& info) {
  QueueForWrapper<Jx_SGCMD_UpdateWrapperPosition>(info);
}

void JxUpdatePluginElementHandleWindow(const Jx_NativeCall& info) { QueueForWrapper<Jx_SGCMD_UpdateWrapperWindow>(info); }

void JxUpdateWrapperBitmap(const Jx_NativeCall& info) {
  uint32_t handle = 0;
  if (!JxArgUint32(info, 0, handle)) return;
  // Argument 0 names a window here, not an element: the call works on all wrapper nodes of that
  // window.
  Jx_Window* window = Jx_Window::WindowHandleMap().FromHandle(handle);
  if (!window) return;
  Jx_XString holdText, mode;
  JxArgText(info, 1, holdText);
  if (info.Length() >= 3) JxArgText(info, 2, mode);
  // The hold flag is compared as text: true and 1 switch it on, anything else, including a failed
  // conversion, means off. It matters only when mode is none of capture, show and hide.
  const bool hold = holdText.CompareNoCase(u"true") == 0 || holdText == u"1";
  // Read once before the loop, so every node in this pass is judged by the same state.
  const bool destroying = window->m_bDestroying.load() != 0;
  auto postDeactivate = [window](Jx_SGWrapperNode* n, int index) {
    Jx_WndMsgParam p1, p2;
    p1.SetValue(index);
    p2.SetValue(reinterpret_cast<intptr_t>(n));
    window->PostWindowMessage(3343, p1, p2, nullptr);
  };
  window->ForEachWrapperNode([&](Jx_SGWrapperNode* n, int index) {
    if (!n) return;
    const JX_HWND componentWnd = n->m_WrapperObject.GetComponentWnd();
    // A node that script holds is passed over by the three named modes until a call with no such
    // mode and hold off clears m_bScriptHold.
    const bool eligible = !n->m_bScriptHold && !destroying;
    if (mode.CompareNoCase(u"capture") == 0) {
      if (!eligible) return;
      Jx_WndMsgParam p1, p2;
      p1.SetValue(reinterpret_cast<intptr_t>(n));
      p2.SetValue(1);
      window->PostWindowMessage(3333, p1, p2, nullptr);
      JxPostElementCommand(new Jx_SGCMD_UpdateWrapper(window, static_cast<int32_t>(n->GetElementHandle()), Jx_Rect{}));
      n->m_bCapturePending = 1;
    } else if (mode.CompareNoCase(u"show") == 0) {
      if (!eligible) return;
      // Takes the same two steps as the hold branch, hiding the native window and posting the
      // message, but leaves m_bScriptHold unset.
      if (componentWnd) JxPortShowWindow(componentWnd, JX_SW_HIDE);
      postDeactivate(n, index);
    } else if (mode.CompareNoCase(u"hide") == 0) {
      // The order of the conditions matters: the native window is hidden only after the bitmap has
      // been made, so a failed bitmap leaves the component visible.
      if (eligible && n->CreateDeactivateBitmap() && componentWnd) JxPortShowWindow(componentWnd, JX_SW_HIDE);
    } else if (hold) {
      // The web-view element keeps its window; its element type joins with
      // the web-view control.
      if (componentWnd) JxPortShowWindow(componentWnd, JX_SW_HIDE);
      postDeactivate(n, index);
      // This branch does not test eligible, so it also acts on a node already held or in a window
      // being destroyed.
      n->m_bScriptHold = 1;
    } else {
      // Only the flag is cleared; the native window is not shown again here and no message is
      // posted.
      n->m_bScriptHold = 0;
    }
  });
}
