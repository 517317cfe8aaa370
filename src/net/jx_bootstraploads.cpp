/*
 * Answers the bootstrap's requests through the platform's loads object and its cache manager, and
 * turns what comes back into the link's return codes. The bootstrap load has its data and outcome
 * ready when it returns, while the two module submits report only whether LoadModuleText gave a
 * nonzero answer. Certificate findings take a separate path, through the platform's SSL state and
 * text fields, whatever code the load returns.
 */
#include "net/jx_bootstraploads.h"

#include <v8.h>

#include "host/jx_platformglobal.h"
#include "net/jx_cachemanager.h"
#include "net/jx_platformloads.h"

int Jx_LoadsBootstrapLink::LoadBootstrap(Jx_PlatformGlobal* platform, const Jx_XString& url, Jx_Buffer& data) {
  Jx_BootstrapLoadResult result;
  const int got = m_Loads.LoadBootstrapData(url, data, result);
  if (result.certFlag) {
    // The bootstrap asks about the certificate before it uses anything.
    platform->m_nSSLState = -5;
    platform->m_strCertDescription = result.certText;
  } else if (!result.certProblem.IsEmpty()) {
    // Nothing to ask: the bootstrap says why.
    platform->m_nSSLState = -1;
    platform->m_strCertProblem = result.certProblem;
  }
  // Only a load without data is asked for its reason: the size limit first, then whether there was
  // an answer at all.
  if (!got && result.tooLarge) return JX_BOOTSTRAP_LOAD_TOO_LARGE;
  if (got) return JX_BOOTSTRAP_LOAD_DATA;
  return result.answered ? JX_BOOTSTRAP_LOAD_NONE : JX_BOOTSTRAP_LOAD_UNANSWERED;
}

int Jx_LoadsBootstrapLink::SubmitModuleLoad(Jx_PlatformGlobal*, const Jx_XString& url, const Jx_XString& referrer,
                                            int retry) {
  return m_Loads.LoadModuleText(url, referrer, retry, -1) != 0 ? 1 : 0;
}

int Jx_LoadsBootstrapLink::SubmitEarlyModuleLoad(Jx_PlatformGlobal*, const Jx_XString& url,
                                                 const Jx_XString& referrer, int keepAlive) {
  return m_Loads.LoadModuleText(url, referrer, -1, keepAlive, true) != 0 ? 1 : 0;
}

void Jx_LoadsBootstrapLink::DeleteCacheData(const Jx_XString& url) {
  if (Jx_CacheManager* cache = m_Loads.GetCacheManager()) cache->DeleteCacheData(url);
}

bool Jx_LoadsBootstrapLink::ReadCachedCopy(const Jx_XString& url, Jx_Buffer& data) {
  Jx_CacheManager* cache = m_Loads.GetCacheManager();
  // An empty copy counts as none, so true means that data holds bytes.
  return cache && cache->GetCacheData(JxLoadCacheKey(url), data) == 0 && !data.IsEmpty();
}

int Jx_LoadsBootstrapLink::GetUpdateTargetPath(const Jx_XString& url, const Jx_XString& targetPath,
                                               const Jx_XString& type, Jx_XString& fileName, Jx_XString& tempFolder,
                                               Jx_XString& targetFolder) {
  return Jx_PlatformLoads::GetUpdateTargetPath(url, targetPath, type, fileName, tempFolder, targetFolder) ? 0 : -1;
}
