// The cache manager and the platform object: installing one, and opening
// it with the platform object's settings.
#include "host/jx_platformglobal.h"
#include "net/jx_cachemanager.h"

Jx_CacheManager* Jx_CacheManager::InstallOn(Jx_PlatformGlobal& platform) {
  auto* manager = new Jx_CacheManager;
  // A manager without its cache database is deleted here, before the platform has been given any
  // pointer to it, so the caller sees just the null result.
  if (!manager || !manager->m_pCacheDB) {
    delete manager;
    return nullptr;
  }
  // The same object serves the platform twice, as cache manager and as trust store.
  platform.SetCacheManager(manager, manager);
  platform.SetTrustStore(manager);
  return manager;
}

int Jx_CacheManager::InitFromPlatform(Jx_PlatformGlobal& platform) {
  if (platform.m_nDesignMode != 0 || platform.m_strAppKey.IsEmpty()) return -1;
  // The last argument inverts the flag: a nonzero m_nSingleInstance passes 0, and zero passes 1.
  return Init(platform.m_strAppKey, platform.m_strCachePath, platform.m_strBootstrapUrl,
              platform.m_nSingleInstance ? 0 : 1);
}

void Jx_CacheManager::InitFromPlatformInBackground(Jx_PlatformGlobal& platform) {
  if (platform.m_nDesignMode != 0 || platform.m_strAppKey.IsEmpty()) return;
  InitInBackground(platform.m_strAppKey, platform.m_strCachePath, platform.m_strBootstrapUrl,
                   platform.m_nSingleInstance ? 0 : 1);
}
