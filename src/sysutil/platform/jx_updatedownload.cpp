/*
 * Fetches update files through the platform's load link, stores them on disk, and decides whether
 * an address may be used. Load gets the bytes, LoadToFile writes them, and LoadSignedFile adds the
 * ".sig" and has the pair checked. The functions share no state, and Load does not call
 * CheckDomain, so a caller runs that first and builds its addresses from the resolved one.
 */
#include "sysutil/platform/jx_updatedownload.h"

#include "basic/jx_dir.h"
#include "basic/jx_file.h"
#include "basic/jx_objectptr.h"
#include "host/jx_bootstrap.h"
#include "host/jx_logmanager.h"
#include "host/jx_owndomain.h"
#include "host/jx_platformglobal.h"
#include "host/jx_startuplink.h"
#include "net/jx_platformloads.h"
#include "net/jx_typedresource.h"
#include "sysutil/jx_systemutil_filecheck.h"
#include "sysutil/jx_systemutil_path.h"
#include "sysutil/jx_systemutil_url.h"

namespace Jx_UpdateDownload {

namespace {

constexpr int kWriteFlags = JX_WRITE_ATOMIC | JX_WRITE_REPLACE_LINK;

}  // namespace

// With a cache path of "/c", the name "ModuleUpdate" gives "/c/ModuleUpdate/". On failure `out` is
// emptied, so a caller can test either it or the result.
int GetUpdateFolder(const char16_t* name, Jx_XString& out) {
  Jx_XString folder;
  Jx_SystemUtil::GetDefaultCachePath(folder);
  if (folder.IsEmpty()) {
    out.Empty();
    return -1;
  }
  if (folder.GetAt(folder.GetLength() - 1) != u'/') folder.Append(u"/", 1);
  folder.Append(name);
  folder.Append(u"/", 1);
  if (!Jx_Dir::IsDir(folder)) Jx_Dir::MakeDir(folder, JX_DIR_PRIVATE);
  // Asking again covers a failed MakeDir, whose own result is not looked at.
  if (!Jx_Dir::IsDir(folder)) {
    out.Empty();
    return -1;
  }
  out = folder;
  return 0;
}

// `out` is cleared first, so a failure leaves no bytes from an earlier load. An empty body counts
// as a failure too.
int Load(Jx_PlatformGlobal* platform, const Jx_XString& url, int typeCode, Jx_Buffer& out) {
  out = Jx_Buffer();
  auto* loads = platform ? dynamic_cast<Jx_PlatformLoads*>(platform->GetLoadLink()) : nullptr;
  if (!loads || url.IsEmpty()) return -1;
  Jx_ObjectPtrT<Jx_BufferObject> body;
  loads->LoadBufferData(url, typeCode, 0, platform->m_strCmdBootstrapUrl, Jx_XString(), v8::Local<v8::Value>(),
                        v8::Local<v8::Value>(), &body, -1, Jx_XString());
  if (!body || body->m_Buffer.IsEmpty()) return -1;
  out = body->m_Buffer;
  return 0;
}

int LoadToFile(Jx_PlatformGlobal* platform, const Jx_XString& url, int typeCode, const Jx_XString& path) {
  Jx_Buffer bytes;
  if (Load(platform, url, typeCode, bytes) != 0) return -1;
  // A short write is a failure: the count written must equal the length loaded.
  return Jx_File::WriteFile(path, bytes.GetData(), bytes.GetLength(), kWriteFlags) == bytes.GetLength() ? 0 : -1;
}

// Gives -1 when the file itself did not load, -2 when it did but its signature is missing or not
// accepted; the module update reports only -2 as a refusal.
int LoadSignedFile(Jx_PlatformGlobal* platform, const Jx_XString& url, int typeCode, const Jx_XString& path) {
  Jx_XString sigUrl = url, sigPath = path;
  sigUrl.Append(u".sig");
  sigPath.Append(u".sig");
  int result = -1;
  if (LoadToFile(platform, url, typeCode, path) == 0)
    result = LoadToFile(platform, sigUrl, typeCode, sigPath) == 0 && Jx_SystemUtil::hasCertification(path) == 1 ? 0 : -2;
  if (result == 0) return 0;
  // Both go on either failure, so that no unverified library stays under the name distribution
  // copies from.
  Jx_File::Delete(path);
  Jx_File::Delete(sigPath);
  return result;
}

void Trace(Jx_PlatformGlobal* platform, const char16_t* function, const Jx_XString& message) {
  if (platform && platform->GetBootstrap())
    platform->GetBootstrap()->PrintTraceLog(u"Jx_UpdateEngine", function, message);
}

void Refused(Jx_PlatformGlobal* platform, const char16_t* function, const Jx_XString& what, const Jx_XString& reason) {
  const Jx_XString message =
      Jx_XString::Format(u"update of %s refused: %s", what.GetData(), reason.GetData());
  Trace(platform, function, message);
  Jx_LogManager::LogMessage(40000, "PlatformGlobal", u"(%s) %s", function, message.GetData());
}

int CheckDomain(Jx_PlatformGlobal* platform, const Jx_XString& address, Jx_XString& resolved) {
  if (!platform) return -1;
  // `resolved` is filled before the verdict, so it holds an address even when the result is -1.
  resolved = Jx_SystemUtil::TransURL(platform->m_strCmdBootstrapUrl, address);
  // Only the start address's host counts: "localhost" elsewhere in it (a
  // path, a query) proves nothing about where the run came from.
  if (Jx_SystemUtil::GetUrlHost(platform->m_strCmdBootstrapUrl).CompareNoCase(u"localhost") == 0) return 0;
  // The application's own server is the one its bootstrap came from,
  // whatever the host knows of the application's address yet.
  if (JxCheckValidDomainOf(*platform, resolved, platform->m_strCmdBootstrapUrl)) return 0;
  // The user is asked only when non-private access is allowed and the domain is not already
  // trusted.
  if (platform->CanAccessNonPrivate(1) &&
      (platform->IsTrustDomain(resolved) || platform->CallUserConfirm(resolved, 1, 1, Jx_XString())))
    return 0;
  if (Jx_StartupLink* link = platform->GetStartupLink()) {
    link->ShowMessageBox(Jx_XString::Format(u"Try to Access Unsafe Domain.\nPlease note.\n\n%s", resolved.GetData()),
                         u"drovana - SandBox");
  }
  return -1;
}

// Accepts one path component: "a.js" passes, "../a.js" fails on its slash, and ".." needs its own
// test because it has none.
bool IsPlainFileName(const Jx_XString& name) {
  if (name.IsEmpty() || name == u"." || name == u"..") return false;
  for (int i = 0; i < name.GetLength(); ++i) {
    const char16_t c = name.GetAt(i);
    if (c == u'/' || c == u'\\' || c < 0x20) return false;
  }
  return true;
}

}  // namespace Jx_UpdateDownload
