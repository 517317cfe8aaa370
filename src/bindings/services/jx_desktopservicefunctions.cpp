// The desktop services script reaches directly: the clipboard, cookies,
// private values, text helpers, opening documents and addresses, starting
// the runtime again and flashing a window. Most pass the request on to a
// service; opening a local document decides here which files may be
// opened.
#include "basic/jx_base64.h"
#include "basic/jx_buffer.h"
#include "basic/jx_dir.h"
#include "basic/jx_path.h"
#include "bindings/services/jx_desktopfunctions.h"
#include "bindings/services/jx_systemfunctions.h"
#include "host/jx_platformglobal.h"
#include "net/jx_cookiemanager.h"
#include "port/jx_port_folders.h"
#include "port/jx_port_mimetype.h"
#include "sysutil/jx_systemutil_clipboard.h"
#include "sysutil/jx_systemutil_path.h"
#include "sysutil/jx_systemutil_process.h"
#include "window/jx_window.h"

namespace {

// The cookie store of the host and the address its cookies are filed
// under (the application definition's, else the bootstrap's); null
// without a host or a store.
Jx_CookieManager* AppCookies(Jx_XString& address) {
  Jx_PlatformGlobal* host = JxNativeHost();
  Jx_CookieManager* cookies = host ? host->GetCookieManager() : nullptr;
  if (cookies) address = host->m_strAdlUrl.IsEmpty() ? host->m_strBootstrapUrl : host->m_strAdlUrl;
  return cookies;
}

// Opens a local document when the rules allow it: a file with an
// extension, none that runs (by the list of program extensions, its
// execute bit or its content type), which exists, in the documents folder
// or else allowed by the file level and a trusted folder or the user's
// yes. The file judged is the canonical one, and that is the one opened.
int OpenLocalDocument(const Jx_XString& target) {
  Jx_XString real;
  Jx_SystemUtil::ConvertRealPath(target, Jx_XString::_JxNullString, real, Jx_XString::_JxNullString);
  int s = real.ReverseFind(u'\\');
  if (s < 0) s = real.ReverseFind(u'/');
  const Jx_XString name = s < 0 ? real : real.GetMid(s);
  if (name.Find(u'.', 1) < 0) return -9;
  static const char16_t* const kRefused[] = {
      u".exe", u".bat", u".ws",  u".msi", u".bin", u".cmd", u".cpl", u".gadget", u".inf1", u".ins",
      u".inx", u".isu", u".job", u".jse", u".lnk", u".msc", u".msp", u".mst",    u".paf",  u".pif",
      u".ps1", u".reg", u".rgs", u".scr", u".sct", u".shb", u".shs", u".u3p",    u".vb",   u".vbe",
      u".vbs", u".vbscript", u".js", u".dll", u".wsf", u".wsh", u".hta", u".com"};
  for (const char16_t* word : kRefused)
    if (name.Findi(word) >= 0) return -9;
  Jx_XString path;
  if (Jx_Path::GetCanonicalPath(real, path) != 0 || Jx_Dir::IsExist(path) != 1) return -9;
  if (JxPortIsRunnableFile(path.ToUtf8())) return -9;
  // The documents folder compared canonically too: a link inside it that
  // leads out does not make the file a document.
  Jx_XString documents;
  Jx_SystemUtil::GetMyDocumentPath(documents);
  if (documents.IsEmpty() || !Jx_Path::IsPathUnder(documents, path)) {
    Jx_PlatformGlobal* host = JxNativeHost();
    if (!host) return -9;
    const Jx_XString folder = path.GetLeft(path.ReverseFind(u'/'));
    const bool allowed = host->CanAccessNonPrivate(0) &&
                         (host->IsTrustPath(folder) || host->CallUserConfirm(path, 0, 0, Jx_XString()) == 1);
    if (!allowed) return -9;
  }
  return Jx_SystemUtil::ExecShell(path);
}

}  // namespace

// ---- clipboard

void JxGetClipboard(const Jx_NativeCall& info) {
  v8::HandleScope scope(info.GetIsolate());
  const int32_t format = LookupKeyword(g_ClipboardFormats, JxArgTextOf(info, 0));
  if (format < 0) return;
  Jx_XString text;
  if (Jx_SystemUtil::GetClipboard(static_cast<unsigned>(format), text) != 0) return;
  JxReturnText(info, text);
}

void JxSetClipboard(const Jx_NativeCall& info) {
  v8::HandleScope scope(info.GetIsolate());
  const int32_t format = LookupKeyword(g_ClipboardFormats, JxArgTextOf(info, 0));
  int result = 0;
  if (format >= 0) result = Jx_SystemUtil::SetClipboard(static_cast<unsigned>(format), JxArgTextOf(info, 1));
  info.GetReturnValue().Set(v8::Integer::New(info.GetIsolate(), result));
}

void JxClearClipboard(const Jx_NativeCall& info) {
  info.GetReturnValue().Set(v8::Integer::New(info.GetIsolate(), Jx_SystemUtil::ClearClipboard()));
}

// ---- cookies

void JxSetCookie(const Jx_NativeCall& info) {
  v8::HandleScope scope(info.GetIsolate());
  Jx_XString address;
  Jx_CookieManager* cookies = AppCookies(address);
  if (!cookies) return;
  const int32_t flag = info.Length() == 4 && JxArgTextOf(info, 3).CompareNoCase(u"true") == 0 ? 1 : 0;
  cookies->AddCookie(address, JxArgTextOf(info, 0), JxArgTextOf(info, 1), flag);
}

void JxGetCookie(const Jx_NativeCall& info) {
  v8::HandleScope scope(info.GetIsolate());
  Jx_XString address;
  Jx_CookieManager* cookies = AppCookies(address);
  if (!cookies) return;
  Jx_XString value;
  int32_t secure = 0;
  if (cookies->GetCookie(address, JxArgTextOf(info, 0), value, secure)) JxReturnText(info, value);
}

void JxRemoveCookie(const Jx_NativeCall& info) {
  v8::HandleScope scope(info.GetIsolate());
  Jx_XString address;
  Jx_CookieManager* cookies = AppCookies(address);
  info.GetReturnValue().Set(cookies && cookies->DelCookie(address, JxArgTextOf(info, 0)) == 1);
}

void JxSetSharedVariablesToCookie(const Jx_NativeCall& info) {
  v8::HandleScope scope(info.GetIsolate());
  info.GetReturnValue().Set(false);
  Jx_PlatformGlobal* host = JxNativeHost();
  if (host && host->m_nCookieDisabled) return;
  // The system's store and the runtime's are one here.
  Jx_CookieManager* cookies =
      host && host->GetCookieManager() ? host->GetCookieManager() : Jx_CookieManager::ProcessStore();
  const Jx_XString address = JxArgTextOf(info, 0);
  const Jx_XString text = JxArgTextOf(info, 1);
  // Every piece ends with ";"; what follows the last one is not stored, and
  // the text ends at its first zero character.
  const std::u16string_view all = text.View().substr(0, text.View().find(u'\0'));
  size_t start = 0;
  for (size_t end = all.find(u';'); end != std::u16string_view::npos; end = all.find(u';', start)) {
    const std::u16string_view piece = all.substr(start, end - start);
    start = end + 1;
    const size_t eq = piece.find(u'=');
    if (eq == std::u16string_view::npos) continue;
    Jx_XString name, value;
    name.SetData(piece.data(), static_cast<int>(eq));
    value.SetData(piece.data() + eq + 1, static_cast<int>(piece.size() - eq - 1));
    cookies->AddCookie(address, name, value, 0);
  }
}

// ---- private values

void JxSetPrivateProfile(const Jx_NativeCall& info) {
  v8::HandleScope scope(info.GetIsolate());
  Jx_PlatformGlobal* host = JxNativeHost();
  int32_t common = 0;
  JxArgInt32(info, 2, common);
  Jx_XString value = JxArgTextOf(info, 1);
  info.GetReturnValue().Set(host && host->SetPrivateProfile(JxArgTextOf(info, 0), value, common) == 0);
}

void JxGetPrivateProfile(const Jx_NativeCall& info) {
  v8::HandleScope scope(info.GetIsolate());
  Jx_PlatformGlobal* host = JxNativeHost();
  if (!host) return;
  int32_t common = 0;
  JxArgInt32(info, 1, common);
  Jx_XString value(u"");
  host->GetPrivateProfile(JxArgTextOf(info, 0), value, common);
  JxReturnText(info, value);
}

void JxRemovePrivateProfile(const Jx_NativeCall& info) {
  v8::HandleScope scope(info.GetIsolate());
  Jx_PlatformGlobal* host = JxNativeHost();
  if (!host) return;
  int32_t common = 0;
  JxArgInt32(info, 1, common);
  info.GetReturnValue().Set(host->RemovePrivateProfile(JxArgTextOf(info, 0), common) == 0);
}

// ---- text helpers

void JxBase64Encode(const Jx_NativeCall& info) {
  v8::HandleScope scope(info.GetIsolate());
  const std::string bytes = JxArgTextOf(info, 0).ToUtf8();
  Jx_XString encoded = Jx_XString::Adopt(Jx_Base64::EncodeX(bytes.data(), static_cast<int>(bytes.size())));
  JxReturnText(info, encoded.HasBlock() ? encoded : Jx_XString(u""));
}

void JxBase64Decode(const Jx_NativeCall& info) {
  v8::HandleScope scope(info.GetIsolate());
  const Jx_XString text = JxArgTextOf(info, 0);
  Jx_Buffer bytes = Jx_Buffer::Adopt(Jx_Base64::Decode(text.GetData(), text.GetLength()));
  const char* data = reinterpret_cast<const char*>(bytes.GetData());
  JxReturnText(info, Jx_XString::FromUtf8(std::string_view(data ? data : "", static_cast<size_t>(bytes.GetLength()))));
}

void JxQuoteStr(const Jx_NativeCall& info) {
  v8::HandleScope scope(info.GetIsolate());
  Jx_XString quoted(u"\"");
  quoted.Append(JxArgTextOf(info, 0));
  quoted.Append(u"\"", 1);
  JxReturnText(info, quoted);
}

void JxUnquoteStr(const Jx_NativeCall& info) {
  v8::HandleScope scope(info.GetIsolate());
  Jx_XString text = JxArgTextOf(info, 0);
  text.UnQuoteStr();
  JxReturnText(info, text);
}

void JxConvertRealPath(const Jx_NativeCall& info) {
  v8::HandleScope scope(info.GetIsolate());
  Jx_XString out;
  Jx_SystemUtil::ConvertRealPath(JxArgTextOf(info, 0), Jx_XString::_JxNullString, out, Jx_XString());
  JxReturnText(info, out);
}

// ---- shell

void JxExecBrowser(const Jx_NativeCall& info) {
  v8::HandleScope scope(info.GetIsolate());
  const Jx_XString address = JxArgTextOf(info, 0);
  int result = 0;
  if (!address.IsEmpty() && address.CompareNoCase(u"undefined") != 0) result = Jx_SystemUtil::ExecBrowser(address);
  info.GetReturnValue().Set(v8::Integer::New(info.GetIsolate(), result));
}

void JxExecShell(const Jx_NativeCall& info) {
  v8::HandleScope scope(info.GetIsolate());
  const Jx_XString target = JxArgTextOf(info, 0);
  int result;
  if (target.Findi(u"http://") == 0 || target.Findi(u"https://") == 0 || target.Findi(u"mailto:") == 0)
    result = info.Length() < 2 ? Jx_SystemUtil::ExecShell(target)
                               : Jx_SystemUtil::ExecShell(target, JxArgBool(info, 1) ? 1 : 0);
  else
    result = OpenLocalDocument(target);
  info.GetReturnValue().Set(v8::Integer::New(info.GetIsolate(), result));
}

void JxExecDrovana(const Jx_NativeCall& info) {
  v8::HandleScope scope(info.GetIsolate());
  // The kernel's link to the running program: its whole path, however long.
  Jx_XString program;
  if (JxPortGetExecutablePath(program) != 0 || program.IsEmpty()) {
    info.GetReturnValue().Set(false);
    return;
  }
  Jx_SystemUtil::ExecProc(program, JxArgTextOf(info, 0), 0);
  info.GetReturnValue().Set(true);
}

// ---- flashing

void JxFlashWindow(const Jx_NativeCall& info) {
  v8::HandleScope scope(info.GetIsolate());
  uint32_t handle = 0;
  JxArgUint32(info, 0, handle);
  Jx_Window* window = Jx_Window::WindowHandleMap().FromHandle(handle);
  const Jx_XString mode = JxArgTextOf(info, 1);
  int32_t count = 0, interval = 0;
  JxArgInt32(info, 2, count);
  JxArgInt32(info, 3, interval);
  int kind = -1;
  if (mode.CompareNoCase(u"count") == 0) {
    kind = 0;
    if (count <= 0) count = 1;
    if (interval <= 0) interval = 1000;
  } else if (mode.CompareNoCase(u"timer") == 0) {
    kind = 1;
  } else if (mode.CompareNoCase(u"timernofg") == 0) {
    kind = 2;
  } else if (mode.CompareNoCase(u"stop") == 0) {
    kind = 3;
  }
  Jx_Window::FlashWindow(window ? window->m_hWnd : nullptr, kind, count, interval);
}
