// What the start-up sequence and the private messages need of the
// subsystems above the host: the hidden platform window, the splash window,
// the worker queues and the cache database, and the framework windows.
//
// The windows and the loading subsystem live above the host; whoever starts
// the run installs an implementation on the platform object
// (Jx_PlatformGlobal::SetStartupLink), which only holds the pointer. Without
// one there is no platform window and no splash: CreatePlatformWindow fails
// and every splash operation does nothing.
//
// Threads: the UI thread.
#ifndef JX_STARTUPLINK_H
#define JX_STARTUPLINK_H

#include "basic/jx_wndmsgparam.h"
#include "basic/jx_xstring.h"

class Jx_ImageObject;
class Jx_PlatformGlobal;
struct Jx_PortMsg;

class Jx_StartupLink {
 public:
  virtual ~Jx_StartupLink() = default;

  // ---- the platform window
  // Makes the hidden platform window of `platform` (once). 0, or -1 when
  // the native window could not be made.
  virtual int CreatePlatformWindow(Jx_PlatformGlobal* platform) = 0;
  virtual bool HasPlatformWindow() = 0;
  // The platform window's native handle; 0 without one.
  virtual uint64_t GetPlatformWindowHandle() { return 0; }
  // Posts a private message to the platform window for `target`. 0 or -1.
  virtual int PostPlatformMessage(unsigned id, const Jx_WndMsgParam& p1, const Jx_WndMsgParam& p2,
                                  Jx_WndMsgTarget* target) = 0;

  // ---- the splash window
  // Makes and shows the splash with `image` (a file or "DEFAULT_SPLASH"):
  // top-level when `topLevel`, else a child of the host window.
  virtual void CreateSplashWindow(Jx_PlatformGlobal* platform, const Jx_XString& image, int topLevel) = 0;
  virtual bool HasSplashWindow() = 0;
  virtual bool IsSplashHeld() = 0;
  virtual void SetSplashText(const Jx_XString& text) = 0;
  // The splash stays until the user dismisses it.
  virtual void HoldSplash() = 0;
  // Hides the splash and has the platform window delete it later (at once
  // without a platform window).
  virtual void CloseSplashWindow() = 0;
  // Ends the splash: the run ends when it is the main window.
  virtual void DestroySplashWindow() = 0;
  // A modal box without owner.
  virtual void ShowMessageBox(const Jx_XString& text, const Jx_XString& caption) = 0;

  // ---- worker queues and the cache database
  // Starts opening the cache database of `platform` on a thread of its
  // own, so that the open (mostly waits for the disk) goes on beside the
  // toolkit's start; StartManagers then leaves it be.
  virtual void OpenCache(Jx_PlatformGlobal* platform) { (void)platform; }
  // Opens the cache database (when `openCache` and OpenCache has not),
  // makes the communication manager the handler of "dv-commq" and starts
  // the three queues. The loads count as start-up loads from here.
  virtual void StartManagers(Jx_PlatformGlobal* platform, int openCache) = 0;
  // Every module is in: the start-up loads end and the sandbox rule
  // applies from now on.
  virtual void EndStartupLoads(Jx_PlatformGlobal* platform) { (void)platform; }
  // Closes the cache database, deletes its files and opens it again. The
  // result of the opening.
  virtual int ResetCacheDatabase(Jx_PlatformGlobal* platform) = 0;

  // ---- framework windows
  // Closes the framework window `window` (message 3073).
  virtual void CloseFrameworkWindow(Jx_Object* window) = 0;
  // Hands a message of a framework window straight to its procedure. 1
  // when the message's window is one, else 0.
  virtual int PreTranslateMessage(Jx_PortMsg* msg) = 0;
  // The decoded image cached under `key` (a use counted), or null.
  virtual Jx_ImageObject* FindCachedImage(Jx_PlatformGlobal* platform, const Jx_XString& key) = 0;
};

#endif  // JX_STARTUPLINK_H
