// What the bootstrap needs of the subsystems above the host: the load
// operations, the cache, the splash window, the message loop and the update
// engine.
//
// The loading subsystem, the windows and the update engine live above the
// host; whoever starts the run installs an implementation on the platform
// object (Jx_PlatformGlobal::SetBootstrapLink), which only holds the
// pointer. Without one the host reads "file://" addresses and plain paths
// itself (Jx_BootstrapFileLink), shows no splash and runs no engine update.
//
// Threads: the UI thread.
#ifndef JX_BOOTSTRAPLINK_H
#define JX_BOOTSTRAPLINK_H

#include "basic/jx_buffer.h"
#include "basic/jx_xstring.h"

class Jx_Bootstrap;
class Jx_PlatformGlobal;

// What a finished load reports.
struct Jx_BootstrapLoadResult {
  int status = -1;          // the load's status (0 or an HTTP status for a received body)
  int certFlag = 0;         // 1 when the server's certificate was not trusted
  Jx_XString certUrl;       // the address whose certificate needs a decision
  Jx_XString certText;      // the certificate's description (its SHA-1 text)
  Jx_XString certProblem;   // a certificate refused without a question: why, in words
  int tooLarge = 0;         // 1 when the load failed for passing the size limit
  int answered = 0;         // 1 when a server answered (any status)
};

// What LoadBootstrap gives back.
enum : int {
  JX_BOOTSTRAP_LOAD_NONE = 0,       // nothing arrived
  JX_BOOTSTRAP_LOAD_DATA = 1,       // the bytes are in `data`
  JX_BOOTSTRAP_LOAD_TOO_LARGE = 2,  // the file or the body passed the bootstrap's size limit
  JX_BOOTSTRAP_LOAD_UNANSWERED = 3, // nothing arrived and no server answered: the cached copy stays good
};

class Jx_BootstrapLink {
 public:
  virtual ~Jx_BootstrapLink() = default;

  // Loads the bootstrap file synchronously, no more than the platform
  // object's bootstrap size limit. JX_BOOTSTRAP_LOAD_DATA with the received
  // bytes in `data`, JX_BOOTSTRAP_LOAD_NONE when nothing arrived (the
  // platform object's last load error is then set, 10402 for a failed
  // secure channel), JX_BOOTSTRAP_LOAD_UNANSWERED when nothing arrived
  // because no server answered (refused, silent, its certificate refused,
  // or the wait ended), JX_BOOTSTRAP_LOAD_TOO_LARGE when the file or the
  // server's body was longer than the limit. A server that
  // presented a private certificate sets the SSL state to -5 and the
  // certificate description, whether or not data arrived.
  virtual int LoadBootstrap(Jx_PlatformGlobal* platform, const Jx_XString& url, Jx_Buffer& data) = 0;
  // Submits an asynchronous text load of a module; its completion calls
  // Jx_Bootstrap::OnModuleLoaded on the UI thread. Non-zero when submitted.
  virtual int SubmitModuleLoad(Jx_PlatformGlobal* platform, const Jx_XString& url, const Jx_XString& referrer,
                               int retry) = 0;
  // Forgets the cached copy of an address.
  virtual void DeleteCacheData(const Jx_XString& url) { (void)url; }
  // The cached copy of an address (as the server sent it): true when the
  // cache holds one.
  virtual bool ReadCachedCopy(const Jx_XString& url, Jx_Buffer& data) {
    (void)url;
    (void)data;
    return false;
  }
  // Submits an asynchronous text load of a module that the bootstrap is
  // expected to name, with the keep-alive switch given; its answer serves
  // the module's own load. Non-zero when submitted.
  virtual int SubmitEarlyModuleLoad(Jx_PlatformGlobal* platform, const Jx_XString& url, const Jx_XString& referrer,
                                    int keepAlive) {
    (void)platform;
    (void)url;
    (void)referrer;
    (void)keepAlive;
    return 0;
  }
  // Shows a start-up failure text: on the held splash window (`hold` 1) or
  // without one (0).
  virtual void ShowStartupText(Jx_PlatformGlobal* platform, const Jx_XString& text, int hold) {
    (void)platform;
    (void)text;
    (void)hold;
  }
  // Sets the splash window's text, when there is a splash.
  virtual void SetLoadMessage(Jx_PlatformGlobal* platform, const Jx_XString& text) {
    (void)platform;
    (void)text;
  }
  // A load of the start (of `url`) keeps the user waiting: the splash, when
  // there is one, says which file it waits for and that a click ends the
  // run, until EndLateLoad.
  virtual void ShowLateLoad(Jx_PlatformGlobal* platform, const Jx_XString& url) {
    (void)platform;
    (void)url;
  }
  virtual void EndLateLoad(Jx_PlatformGlobal* platform) { (void)platform; }
  // Where the update engine downloaded a resource and where it belongs:
  // the file name, the temporary folder it was downloaded to and the
  // target folder (both ending in '/'). 0, or -1 when unknown.
  virtual int GetUpdateTargetPath(const Jx_XString& url, const Jx_XString& targetPath, const Jx_XString& type,
                                  Jx_XString& fileName, Jx_XString& tempFolder, Jx_XString& targetFolder) {
    (void)url;
    (void)targetPath;
    (void)type;
    (void)fileName;
    (void)tempFolder;
    (void)targetFolder;
    // Only a link over the loads knows where downloads belong.
    return -1;
  }
  // Posts the quit message to the UI thread's loop.
  virtual void PostQuit(int exitCode) { (void)exitCode; }
  // Runs the update engine: 0 when a newer runtime's setup program was
  // started, -3 when its download failed, -1 otherwise.
  virtual int RunEngineUpdate(Jx_PlatformGlobal* platform, const Jx_XString& version, const Jx_XString& url,
                              const Jx_XString& setupKey) {
    (void)platform;
    (void)version;
    (void)url;
    (void)setupKey;
    // Only a link with the update engine (the start-up windows') runs it;
    // without one no runtime update is offered.
    return -1;
  }
};

// The host's own loads: "file://" addresses and plain paths are read at
// once; every other address arrives as nothing.
class Jx_BootstrapFileLink : public Jx_BootstrapLink {
 public:
  int LoadBootstrap(Jx_PlatformGlobal* platform, const Jx_XString& url, Jx_Buffer& data) override;
  int SubmitModuleLoad(Jx_PlatformGlobal* platform, const Jx_XString& url, const Jx_XString& referrer,
                       int retry) override;
  // The local path of a "file://" address or plain path; empty for others.
  static Jx_XString LocalPath(const Jx_XString& url);
};

#endif  // JX_BOOTSTRAPLINK_H
