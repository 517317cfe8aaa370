#include "window/jx_startupwindows.h"

#include "basic/jx_dir.h"
#include "basic/jx_file.h"
#include "basic/jx_strutil.h"
#include "host/jx_platformglobal.h"
#include "sysutil/jx_systemutil_sysinfo.h"
#include "window/jx_splashwindow.h"
#include "window/jx_windowmessagelinks.h"

namespace {

// WS_POPUP | WS_VISIBLE and the layered bit.
constexpr uint32_t kSplashStyle = 0x90001000u;
constexpr uint32_t kToolWindowExStyle = 0x80u;

// 3331: the splash goes.
void CloseSplashOf(Jx_PlatformGlobal* host) {
  if (Jx_StartupWindows* windows = Jx_StartupWindows::Of(host)) windows->DeleteSplash();
}

// 1797: an uncaught exception during start-up holds its failure on the
// splash until the user dismisses it.
void ShowStartFailureOf(Jx_PlatformGlobal* host) {
  Jx_StartupWindows* windows = Jx_StartupWindows::Of(host);
  if (!windows || !windows->HasSplashWindow() || windows->IsSplashHeld() ||
      jx_wcsicmp(host->m_strSplashMessage.GetData(), u"none") == 0)
    return;
  host->SetLoadMessage(112);
  windows->HoldSplash();
}

// Destroys the window (unless it is going already) and drops the reference
// the slot held.
template <class W>
void DropWindow(W*& slot) {
  W* window = slot;
  slot = nullptr;
  if (!window) return;
  if (window->m_hWnd && !window->m_bDestroying) window->Destroy();
  Jx_Object::Release(window);
}

}  // namespace

Jx_StartupWindows::Jx_StartupWindows(Jx_PlatformGlobal& platform) : m_Platform(platform) {}

Jx_StartupWindows::~Jx_StartupWindows() {
  if (m_Platform.GetStartupLink() == this) m_Platform.SetStartupLink(nullptr);
  BindLoads(nullptr);
  RemoveBootstrapLink();
  DeleteSplash();
  DestroyPlatformWindow();
}

Jx_StartupWindows* Jx_StartupWindows::InstallOn(Jx_PlatformGlobal& platform) {
  auto* windows = new Jx_StartupWindows(platform);
  platform.SetStartupLink(windows);
  Jx_WindowMessageLinks links = Jx_WindowLinks::GetMessageLinks();
  links.closeSplash = CloseSplashOf;
  links.showStartFailure = ShowStartFailureOf;
  Jx_WindowLinks::SetMessageLinks(links);
  windows->InstallBootstrapLink();
  return windows;
}

Jx_StartupWindows* Jx_StartupWindows::Of(Jx_PlatformGlobal* platform) {
  return platform ? dynamic_cast<Jx_StartupWindows*>(platform->GetStartupLink()) : nullptr;
}

// ---------------------------------------------------------------- platform window

int Jx_StartupWindows::CreatePlatformWindow(Jx_PlatformGlobal* platform) {
  if (m_pPlatformWindow) return 0;
  auto* window = new Jx_Window();
  if (!window) return -1;
  Jx_Object::AddRef(window);
  m_pPlatformWindow = window;
  window->SetPlatformGlobal(platform);
  if (!window->Create(1, 0, 0, 100, 100, nullptr, 0)) return -1;
  window->SetVisible(0);
  BindLoads(window->m_hWnd);
  window->RegisterInputDevice();
  return 0;
}

uint64_t Jx_StartupWindows::GetPlatformWindowHandle() {
  return m_pPlatformWindow ? static_cast<uint64_t>(reinterpret_cast<uintptr_t>(m_pPlatformWindow->m_hWnd)) : 0;
}

bool Jx_StartupWindows::HasPlatformWindow() {
  return m_pPlatformWindow && m_pPlatformWindow->m_hWnd && !m_pPlatformWindow->m_bDestroying;
}

int Jx_StartupWindows::PostPlatformMessage(unsigned id, const Jx_WndMsgParam& p1, const Jx_WndMsgParam& p2,
                                           Jx_WndMsgTarget* target) {
  return HasPlatformWindow() ? m_pPlatformWindow->PostWindowMessage(id, p1, p2, target) : -1;
}

void Jx_StartupWindows::DestroyPlatformWindow() {
  if (m_pPlatformWindow) m_pPlatformWindow->UnRegisterInputDevice();
  DropWindow(m_pPlatformWindow);
}

// ---------------------------------------------------------------- splash

void Jx_StartupWindows::CreateSplashWindow(Jx_PlatformGlobal* platform, const Jx_XString& image, int topLevel) {
  if (m_pSplash) return;
  auto* splash = new Jx_SplashWindow();
  if (!splash) return;
  Jx_Object::AddRef(splash);
  m_pSplash = splash;
  splash->SetPlatformGlobal(platform);
  splash->m_nExStyle |= kToolWindowExStyle;
  splash->m_nDesktopRole = JX_WNDROLE_SPLASH;
  // Only an embedding host sets a host window; a stand-alone run's splash
  // is top-level.
  (void)topLevel;
  // The picture first, so that the window is made at its size where it
  // stays. Made empty at the corner and moved after, it reported both
  // rectangles to the toolkit's first turn, and the splash was sized and
  // painted again for each, beside the application's first form.
  int x = 0, y = 0;
  const bool read = splash->ReadImage(image);
  if (read) {
    // On the primary monitor, where the desktop puts a program's first
    // window.
    int left = 0, top = 0, right = 0, bottom = 0;
    for (int n = 1; n <= Jx_SystemUtil::GetMonitorCount(); ++n)
      if (Jx_SystemUtil::IsPrimaryMonitor(n)) {
        Jx_SystemUtil::GetScreenRect(n, left, top, right, bottom);
        break;
      }
    splash->CentredOrigin(left, top, x, y);
  }
  if (!splash->Create(kSplashStyle, x, y, splash->GetImageWidth(), splash->GetImageHeight(), nullptr)) return;
  if (read) splash->ShowImage();
}

bool Jx_StartupWindows::HasSplashWindow() {
  return m_pSplash && m_pSplash->m_hWnd && !m_pSplash->m_bDestroying;
}

bool Jx_StartupWindows::IsSplashHeld() { return m_pSplash && m_pSplash->m_bHold; }

void Jx_StartupWindows::SetSplashText(const Jx_XString& text) {
  if (HasSplashWindow()) m_pSplash->SetLoadMessage(text);
}

void Jx_StartupWindows::HoldSplash() {
  if (m_pSplash) m_pSplash->m_bHold = 1;
}

void Jx_StartupWindows::CloseSplashWindow() {
  if (!m_pSplash) return;
  if (HasPlatformWindow()) {
    m_pSplash->SetVisible(0);
    Jx_WndMsgParam none;
    m_pPlatformWindow->PostWindowMessage(JX_WINMSG_POSTSPLASHWND_CLOSE, none, none, nullptr);
  } else {
    DeleteSplash();
  }
}

void Jx_StartupWindows::DestroySplashWindow() {
  if (HasSplashWindow()) m_pSplash->DestroyWnd();
}

void Jx_StartupWindows::DeleteSplash() { DropWindow(m_pSplash); }

void Jx_StartupWindows::ShowMessageBox(const Jx_XString& text, const Jx_XString& caption) {
  JxPortMessageBox(nullptr, text.GetData(), caption.GetData(), 0);
}

// ---------------------------------------------------------------- framework windows

void Jx_StartupWindows::CloseFrameworkWindow(Jx_Object* object) {
  if (auto* window = dynamic_cast<Jx_Window*>(object)) window->CloseWindow();
}

int Jx_StartupWindows::PreTranslateMessage(Jx_PortMsg* msg) {
  if (!Jx_Window::GetWindowObject(msg->hwnd)) return 0;
  Jx_Window::_JxWndProc(msg->hwnd, msg->message, msg->wParam, msg->lParam);
  return 1;
}

int Jx_StartupWindows::SendPlatformMessage(unsigned id, const Jx_WndMsgParam& p1, const Jx_WndMsgParam& p2,
                                           Jx_WndMsgTarget* target) {
  return HasPlatformWindow() ? m_pPlatformWindow->SendWindowMessage(id, p1, p2, target) : -1;
}
