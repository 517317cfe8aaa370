/*
 * Serves bootstrap and module loads from local files, reading on the calling thread, so a module's
 * completion is reported before its submission returns.
 */
#include "host/jx_bootstraplink.h"

#include "basic/jx_file.h"
#include "basic/jx_path.h"
#include "host/jx_bootstrap.h"
#include "host/jx_platformglobal.h"

Jx_XString Jx_BootstrapFileLink::LocalPath(const Jx_XString& url) {
  if (jx_wcsnicmp(url.GetData(), u"file://", 7) == 0) {
    Jx_XString path = Jx_Path::FromFileUrl(url);
    path.Replace(u"\\", u"/");
    return path;
  }
  // Any other scheme gives an empty path, which both loaders answer with 0; a plain path such as
  // C:\a\b passes on as C:/a/b.
  if (url.Find(u"://") >= 0) return Jx_XString();
  Jx_XString path = url;
  path.Replace(u"\\", u"/");
  return path;
}

int Jx_BootstrapFileLink::LoadBootstrap(Jx_PlatformGlobal* platform, const Jx_XString& url, Jx_Buffer& data) {
  const Jx_XString path = LocalPath(url);
  if (!path.IsEmpty() && Jx_File::ReadFile(path, data) == 0) return 1;
  // ERROR_FILE_NOT_FOUND, as a failed local load reports it.
  platform->m_nLastLoadError = 2;
  return 0;
}

int Jx_BootstrapFileLink::SubmitModuleLoad(Jx_PlatformGlobal* platform, const Jx_XString& url,
                                           const Jx_XString& referrer, int retry) {
  (void)referrer;
  (void)retry;
  const Jx_XString path = LocalPath(url);
  // No completion is reported here; the 0 alone tells the caller.
  if (path.IsEmpty()) return 0;
  Jx_XString text;
  Jx_BootstrapLoadResult result;
  const bool read = Jx_File::ReadFile(path, text) == 0;
  // A failed read still counts as submitted: status -1 and null text carry the failure to
  // OnModuleLoaded.
  result.status = read ? 0 : -1;
  platform->GetBootstrap()->OnModuleLoaded(url, read ? &text : nullptr, result);
  return 1;
}
