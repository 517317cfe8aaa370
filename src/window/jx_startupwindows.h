// The window side of start-up: the hidden platform window whose messages
// reach the platform object, the splash window, the worker queues and the
// cache database, installed on the platform object as its start-up link.
// The platform window also carries the load notifications of the platform
// object's loads.
//
// Threads: the UI thread, except the load-sink calls (load workers).
#ifndef JX_STARTUPWINDOWS_H
#define JX_STARTUPWINDOWS_H

#include "host/jx_startuplink.h"
#include "net/jx_resourceitem.h"
#include "port/jx_port_window.h"

class Jx_BootstrapLink;
class Jx_SplashWindow;
class Jx_Window;

class Jx_StartupWindows : public Jx_StartupLink, public Jx_LoadMessageSink {
 public:
  explicit Jx_StartupWindows(Jx_PlatformGlobal& platform);
  ~Jx_StartupWindows() override;
  Jx_StartupWindows(const Jx_StartupWindows&) = delete;
  Jx_StartupWindows& operator=(const Jx_StartupWindows&) = delete;

  // Makes the window side and installs it on the platform object (which
  // only holds it: the caller deletes it after the platform object's
  // shutdown), with the window message entries of the splash (3331, 1797)
  // and, when the platform object has its loads, the bootstrap link over
  // them whose failure texts reach the splash.
  static Jx_StartupWindows* InstallOn(Jx_PlatformGlobal& platform);
  // The window side of a platform object, or null.
  static Jx_StartupWindows* Of(Jx_PlatformGlobal* platform);

  Jx_Window* GetPlatformWindow() const { return m_pPlatformWindow; }
  Jx_SplashWindow* GetSplashWindow() const { return m_pSplash; }
  // Destroys the splash (3331) and the platform window (shutdown).
  void DeleteSplash();
  void DestroyPlatformWindow();

  // Jx_StartupLink
  int CreatePlatformWindow(Jx_PlatformGlobal* platform) override;
  bool HasPlatformWindow() override;
  uint64_t GetPlatformWindowHandle() override;
  int PostPlatformMessage(unsigned id, const Jx_WndMsgParam& p1, const Jx_WndMsgParam& p2,
                          Jx_WndMsgTarget* target) override;
  void CreateSplashWindow(Jx_PlatformGlobal* platform, const Jx_XString& image, int topLevel) override;
  bool HasSplashWindow() override;
  bool IsSplashHeld() override;
  void SetSplashText(const Jx_XString& text) override;
  void HoldSplash() override;
  void CloseSplashWindow() override;
  void DestroySplashWindow() override;
  void ShowMessageBox(const Jx_XString& text, const Jx_XString& caption) override;
  void OpenCache(Jx_PlatformGlobal* platform) override;
  void StartManagers(Jx_PlatformGlobal* platform, int openCache) override;
  void EndStartupLoads(Jx_PlatformGlobal* platform) override;
  int ResetCacheDatabase(Jx_PlatformGlobal* platform) override;
  void CloseFrameworkWindow(Jx_Object* window) override;
  int PreTranslateMessage(Jx_PortMsg* msg) override;
  Jx_ImageObject* FindCachedImage(Jx_PlatformGlobal* platform, const Jx_XString& key) override;

  // Jx_LoadMessageSink
  bool IsAlive() override;
  int PostLoadMessage(unsigned message, intptr_t value, Jx_ResourceItem* item) override;
  int SendLoadMessage(unsigned message, intptr_t value, Jx_ResourceItem* item) override;
  int PostLoadMessageInOrder(unsigned message, intptr_t value, Jx_ResourceItem* item, bool wait,
                             const Jx_PortPostCancel* cancel) override;
  bool IsWindowThread() override;

 private:
  int SendPlatformMessage(unsigned id, const Jx_WndMsgParam& p1, const Jx_WndMsgParam& p2, Jx_WndMsgTarget* target);
  // The platform loads post their notifications to `window` (null: nowhere).
  void BindLoads(JX_HWND window);
  // The bootstrap's loads with its texts shown on the splash, installed on
  // the platform object when it has its loads; and its removal.
  void InstallBootstrapLink();
  void RemoveBootstrapLink();

  Jx_PlatformGlobal& m_Platform;
  Jx_Window* m_pPlatformWindow = nullptr;  // one reference
  Jx_SplashWindow* m_pSplash = nullptr;    // one reference
  Jx_BootstrapLink* m_pBootstrapLink = nullptr;  // owned
  bool m_bCacheOpening = false;  // an open OpenCache started, for the next StartManagers
};

#endif  // JX_STARTUPWINDOWS_H
