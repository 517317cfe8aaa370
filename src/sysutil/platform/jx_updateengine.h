// The engine update: replaces the installed runtime by a newer one.
//
// It compares the version in the runtime's uninstall entry with the offered
// one (and with the setup version of the option archive beside the setup
// program on the server), downloads the setup program with its detached
// signature into the engine update's own folder, runs it only when a
// trusted signer signed exactly those bytes, and hands it the launcher's
// start options as its launch text. The setup program installs per user and
// runs as the user; it starts the launcher again, and the caller quits.
//
// Results of Update: 0 the setup program was started (the caller quits),
// -1 nothing was done (the start-up goes on). -3 (a setup file held by a
// running program) cannot happen here: a file is renamed into place, which
// a running program does not stop.
//
// Threads: the UI thread, during start-up.
#ifndef JX_UPDATEENGINE_H
#define JX_UPDATEENGINE_H

#include "basic/jx_objectptr.h"
#include "basic/jx_xstring.h"

class Jx_PlatformGlobal;

class Jx_UpdateEngine {
 public:
  Jx_UpdateEngine();
  virtual ~Jx_UpdateEngine();
  Jx_UpdateEngine(const Jx_UpdateEngine&) = delete;
  Jx_UpdateEngine& operator=(const Jx_UpdateEngine&) = delete;

  // Holds a counted reference to the platform object. Always 0.
  int SetPlatformGlobal(Jx_PlatformGlobal* platform);
  int Update(const Jx_XString& version, const Jx_XString& url, const Jx_XString& setupKey,
             const Jx_XString& subKey);

  // Downloads into the engine update's folder under `name`. With `show`
  // the file must be signed (its ".sig" beside it on the server) and a
  // failure is traced. 0 with `path` set, or -1.
  int DownloadSetUpFile(const Jx_XString& url, const Jx_XString& name, Jx_XString& path, int show);
  // 0 with `resolved` set; -1 when the domain is refused or there is no
  // platform object.
  int CheckSetupDomain(const Jx_XString& url, Jx_XString& resolved);
  // "DisplayVersion" and "InternalName" of the uninstall entry of the key
  // (put in braces unless it begins with '{'); empty when missing, not a
  // string, or not a plain text of at most 129 characters.
  Jx_XString GetInstalledVersion(const Jx_XString& setupKey);
  Jx_XString GetInstalledSetupName(const Jx_XString& setupKey);
  // The "SetupVersion" of the setup edition's section in the option archive
  // ("SetupResource.ini", else "SetupResource.json"); empty otherwise.
  Jx_XString GetSetupVersion(const Jx_XString& setupName, const Jx_XString& archive);
  // Stores an option archive for the setup program in the user's
  // "SetupResource" folder. 0 with `path` set, or -1.
  int DownloadSetupResource(const Jx_XString& url, const Jx_XString& name, Jx_XString& path);
  // Starts the setup program (no shell, no wait) with the launch text. 0
  // when it started; -1 when a setting cannot be handed on (it holds a
  // quote), without a platform object, or when it could not start.
  int RunSetup(const Jx_XString& setupPath);
  // Deletes the files below the folder (folders stay). Always 0.
  int DeleteFolderFiles(const Jx_XString& folder, int depth);
  // The engine update's folder. 0, or -1 (out unchanged).
  int GetTempFolder(Jx_XString& out);

  // The launch text the setup program receives: the option pairs in single
  // quotes. Empty when a setting holds a quote.
  Jx_XString MakeLaunchText() const;

 private:
  Jx_XString ReadUninstallValue(const Jx_XString& setupKey, const char16_t* name);

  Jx_ObjectPtrT<Jx_PlatformGlobal> m_pPlatform;
};

#endif  // JX_UPDATEENGINE_H
