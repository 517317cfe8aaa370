// A start-up link with nothing behind it: no platform window, no splash,
// no worker queues. Tests derive from it and override what they watch.
#ifndef TESTS_COMMON_TEST_STARTUPLINK_H
#define TESTS_COMMON_TEST_STARTUPLINK_H

#include "host/jx_startuplink.h"

class JxTestStartupLink : public Jx_StartupLink {
 public:
  int CreatePlatformWindow(Jx_PlatformGlobal*) override { return -1; }
  bool HasPlatformWindow() override { return false; }
  int PostPlatformMessage(unsigned, const Jx_WndMsgParam&, const Jx_WndMsgParam&, Jx_WndMsgTarget*) override {
    return -1;
  }
  void CreateSplashWindow(Jx_PlatformGlobal*, const Jx_XString&, int) override {}
  bool HasSplashWindow() override { return false; }
  bool IsSplashHeld() override { return false; }
  void SetSplashText(const Jx_XString&) override {}
  void HoldSplash() override {}
  void CloseSplashWindow() override {}
  void DestroySplashWindow() override {}
  void ShowMessageBox(const Jx_XString&, const Jx_XString&) override {}
  void StartManagers(Jx_PlatformGlobal*, int) override {}
  int ResetCacheDatabase(Jx_PlatformGlobal*) override { return 0; }
  void CloseFrameworkWindow(Jx_Object*) override {}
  int PreTranslateMessage(Jx_PortMsg*) override { return 0; }
  Jx_ImageObject* FindCachedImage(Jx_PlatformGlobal*, const Jx_XString&) override { return nullptr; }
};

#endif  // TESTS_COMMON_TEST_STARTUPLINK_H
