// The bootstrap's road to the network: the platform object's bootstrap
// link over its loads. The bootstrap file is a synchronous buffer load and
// each module an asynchronous text load, over HTTP(S) or from "file://"
// addresses alike, at the session's cache level: a module is asked of its
// server once a start, and a script that loads it again at that level is
// answered by the cache; the arrived modules tick the bootstrap's module table
// (Jx_PlatformLoads::SetModuleData). The splash texts are left to the
// start-up side, which shows the splash: it derives from this link and
// installs its own (Jx_PlatformGlobal::SetBootstrapLink).
//
// Threads: the UI thread.
#ifndef JX_BOOTSTRAPLOADS_H
#define JX_BOOTSTRAPLOADS_H

#include "host/jx_bootstraplink.h"

class Jx_PlatformLoads;

class Jx_LoadsBootstrapLink : public Jx_BootstrapLink {
 public:
  explicit Jx_LoadsBootstrapLink(Jx_PlatformLoads& loads) : m_Loads(loads) {}

  int LoadBootstrap(Jx_PlatformGlobal* platform, const Jx_XString& url, Jx_Buffer& data) override;
  int SubmitModuleLoad(Jx_PlatformGlobal* platform, const Jx_XString& url, const Jx_XString& referrer,
                       int retry) override;
  int SubmitEarlyModuleLoad(Jx_PlatformGlobal* platform, const Jx_XString& url, const Jx_XString& referrer,
                            int keepAlive) override;
  void DeleteCacheData(const Jx_XString& url) override;
  bool ReadCachedCopy(const Jx_XString& url, Jx_Buffer& data) override;
  int GetUpdateTargetPath(const Jx_XString& url, const Jx_XString& targetPath, const Jx_XString& type,
                          Jx_XString& fileName, Jx_XString& tempFolder, Jx_XString& targetFolder) override;

 private:
  Jx_PlatformLoads& m_Loads;
};

#endif  // JX_BOOTSTRAPLOADS_H
