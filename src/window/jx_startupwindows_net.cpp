// The start-up side's work with the loading subsystem: the worker queues,
// the cache database, the image cache and the load notifications.
// (Kept apart from the window code, whose timer ids the loads' header
// also names.)
#include "basic/jx_dir.h"
#include "basic/jx_file.h"
#include "host/jx_platformglobal.h"
#include "net/jx_bootstraploads.h"
#include "net/jx_cachemanager.h"
#include "net/jx_commmanager.h"
#include "net/jx_jobqueue.h"
#include "net/jx_platformloads.h"
#include "net/jx_typedresource.h"
#include "port/jx_port_error.h"
#include "port/jx_port_window.h"
#include "sysutil/platform/jx_updatecomponents.h"
#include "sysutil/platform/jx_updateengine.h"
#include "window/jx_splashwindow.h"
#include "window/jx_startupwindows.h"
#include "window/jx_window.h"

static_assert(JX_TIMER_IMAGE_PURGE == JX_TIMER_ZOMBIE_IMAGES, "one timer id on the platform window");
static_assert(JX_TIMER_IMAGE_REQUESTS == kJxImageRequestTimer, "one timer id on the platform window");
static_assert(JX_WM_IMAGE_REQUEST == 3075, "the image requests' message");

namespace {

// The splash while it shows the start's texts; null without one.
Jx_SplashWindow* ShownSplash(Jx_PlatformGlobal* platform) {
  Jx_StartupWindows* windows = Jx_StartupWindows::Of(platform);
  if (!windows || !windows->HasSplashWindow() || platform->m_strSplashMessage.CompareNoCase(u"none") == 0)
    return nullptr;
  return windows->GetSplashWindow();
}

// The file a late load waits for, by its name (the address's last part,
// without its query), and what ends the wait.
Jx_XString LateText(const Jx_XString& url) {
  Jx_XString name = url;
  const int query = name.Find(u'?');
  if (query >= 0) name = name.GetLeft(query);
  int slash = -1;
  for (int at = name.Find(u'/'); at >= 0; at = name.Find(u'/', at + 1)) slash = at;
  name = name.GetMid(slash + 1);
  return Jx_XString::Format(u"Waiting for %s. Click here to stop the start.", name.GetData());
}

// The bootstrap's loads, with the start-up texts on the splash.
class Jx_SplashBootstrapLink : public Jx_LoadsBootstrapLink {
 public:
  using Jx_LoadsBootstrapLink::Jx_LoadsBootstrapLink;
  void ShowStartupText(Jx_PlatformGlobal* platform, const Jx_XString& text, int hold) override {
    platform->ShowStartupText(text, hold);
  }
  void SetLoadMessage(Jx_PlatformGlobal* platform, const Jx_XString& text) override {
    platform->SetLoadMessage(text);
  }
  void ShowLateLoad(Jx_PlatformGlobal* platform, const Jx_XString& url) override {
    if (Jx_SplashWindow* splash = ShownSplash(platform)) splash->ShowLate(LateText(url));
  }
  void EndLateLoad(Jx_PlatformGlobal* platform) override {
    if (Jx_SplashWindow* splash = ShownSplash(platform)) splash->EndLate();
  }
  void PostQuit(int exitCode) override { JxPortPostQuitMessage(exitCode); }
  int RunEngineUpdate(Jx_PlatformGlobal* platform, const Jx_XString& version, const Jx_XString& url,
                      const Jx_XString& setupKey) override {
    Jx_UpdateEngine engine;
    engine.SetPlatformGlobal(platform);
    return engine.Update(version, url, setupKey, Jx_XString());
  }
};

}  // namespace

void Jx_StartupWindows::InstallBootstrapLink() {
  Jx_PlatformLoads* loads = Jx_PlatformLoads::Of(&m_Platform);
  if (!loads || m_pBootstrapLink) return;
  m_pBootstrapLink = new Jx_SplashBootstrapLink(*loads);
  Jx_UpdateComponents::Install();
  m_Platform.SetBootstrapLink(m_pBootstrapLink);
}

void Jx_StartupWindows::RemoveBootstrapLink() {
  if (m_Platform.GetBootstrapLink() == m_pBootstrapLink) m_Platform.SetBootstrapLink(nullptr);
  delete m_pBootstrapLink;
  m_pBootstrapLink = nullptr;
}

void Jx_StartupWindows::BindLoads(JX_HWND window) {
  Jx_PlatformLoads* loads = Jx_PlatformLoads::Of(&m_Platform);
  if (!loads) return;
  loads->SetPlatformWindow(window);
  loads->SetWindowSink(window ? this : nullptr);
}

// ---------------------------------------------------------------- managers

void Jx_StartupWindows::OpenCache(Jx_PlatformGlobal* platform) {
  Jx_CacheManager* cache = platform->GetCacheManager();
  if (!cache) cache = Jx_CacheManager::InstallOn(*platform);
  if (!cache) return;
  cache->InitFromPlatformInBackground(*platform);
  m_bCacheOpening = true;
}

void Jx_StartupWindows::StartManagers(Jx_PlatformGlobal* platform, int openCache) {
  // The open OpenCache started for this start stands.
  if (openCache && !m_bCacheOpening) OpenCache(platform);
  m_bCacheOpening = false;
  // Private server certificates pass where the user trusted them; host
  // names are looked up afresh when the run asks for it.
  Jx_CommManager* comm = GetCommManager();
  comm->SetAllowedCerts(Jx_MakeAllowedCertQuery(platform));
  comm->SetDnsPreQuery(platform->m_nDnsQuery != 0);
  platform->SetCookieManager(comm->GetCookieManager());
  GetCommJobManager()->SetHandler(comm);
  GetLoadJobManager()->Start(2);
  GetCommJobManager()->Start(platform->m_nCommThreadCount);
  GetPushJobManager()->Start(1);
  if (Jx_PlatformLoads* loads = Jx_PlatformLoads::Of(platform)) loads->SetStartup(true);
}

void Jx_StartupWindows::EndStartupLoads(Jx_PlatformGlobal* platform) {
  if (Jx_PlatformLoads* loads = Jx_PlatformLoads::Of(platform)) {
    loads->SetStartup(false);
    loads->SetBootstrapPrepared(true);
  }
}

int Jx_StartupWindows::ResetCacheDatabase(Jx_PlatformGlobal* platform) {
  Jx_CacheManager* cache = platform->GetCacheManager();
  if (!cache) return -1;
  const Jx_XString dbFile = cache->GetDBFileName();
  cache->Close();
  // The application's own database and content files; other applications'
  // caches in the same root stay.
  Jx_XString root = platform->m_strCachePath;
  if (!root.IsEmpty() && root.GetAt(root.GetLength() - 1) != u'/') root.Append(u"/");
  Jx_XString content = root;
  content.Append(Jx_CacheManager::Sanitize(platform->m_strAppKey));
  content.Append(u"/");
  Jx_XStrArray names;
  Jx_Dir::GetList(content, names);
  for (int i = 0; i < names.GetSize(); ++i) {
    Jx_XString path = content;
    path.Append(names[i]);
    Jx_File::Delete(path);
  }
  if (!dbFile.IsEmpty()) {
    Jx_XString path = root;
    path.Append(dbFile);
    Jx_File::Delete(path);
  }
  return cache->InitFromPlatform(*platform);
}

Jx_ImageObject* Jx_StartupWindows::FindCachedImage(Jx_PlatformGlobal* platform, const Jx_XString& key) {
  Jx_PlatformLoads* loads = Jx_PlatformLoads::Of(platform);
  if (!loads) return nullptr;
  auto* item = dynamic_cast<Jx_ImageResourceItem*>(loads->GetImageManager().GetItem(key));
  Jx_ImageObject* image = item ? item->GetImage().Get() : nullptr;
  if (!image || (!image->GetImageList() && !image->GetSvgDocument())) return nullptr;
  item->AddUse(1);
  return image;
}

// ---------------------------------------------------------------- load sink

bool Jx_StartupWindows::IsAlive() { return HasPlatformWindow(); }

int Jx_StartupWindows::PostLoadMessage(unsigned message, intptr_t value, Jx_ResourceItem* item) {
  Jx_WndMsgParam p1, p2;
  p1.SetValue(value);
  p2.SetObject(item);
  // The loads read non-zero as "queued"; the window answers 0 for that.
  return PostPlatformMessage(message, p1, p2, &m_Platform) == 0 ? 1 : 0;
}

int Jx_StartupWindows::PostLoadMessageInOrder(unsigned message, intptr_t value, Jx_ResourceItem* item, bool wait,
                                              const Jx_PortPostCancel* cancel) {
  if (!HasPlatformWindow()) return 0;
  Jx_WndMsgParam p1, p2;
  p1.SetValue(value);
  p2.SetObject(item);
  JxPortSetLastError(0);  // a refusal before the port is reached is final
  const int rc = wait ? m_pPlatformWindow->PostWindowMessageWaiting(message, p1, p2, cancel, &m_Platform)
                      : m_pPlatformWindow->PostWindowMessage(message, p1, p2, &m_Platform);
  if (rc == 0) return 1;
  // A full queue, or a wait for room that was called off: the message is
  // kept and posted later. Anything else (the window went) is final.
  const uint32_t error = JxPortGetLastError();
  return error == JX_ERROR_NOT_ENOUGH_QUOTA || error == JX_ERROR_OPERATION_ABORTED ? -1 : 0;
}

bool Jx_StartupWindows::IsWindowThread() {
  return HasPlatformWindow() && JxPortGetWindowThreadId(m_pPlatformWindow->m_hWnd) == JxPortGetCurrentThreadId();
}

int Jx_StartupWindows::SendLoadMessage(unsigned message, intptr_t value, Jx_ResourceItem* item) {
  Jx_WndMsgParam p1, p2;
  p1.SetValue(value);
  p2.SetObject(item);
  return SendPlatformMessage(message, p1, p2, &m_Platform);
}
