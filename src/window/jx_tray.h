// One icon in the desktop's notification area, tied to a framework window:
// its picture (a stock icon or an image the host loads), tooltip, balloon
// tips and the popup menus it shows at the pointer.
//
// Clicks and balloon answers reach the window as its callback message with
// the icon id in wParam; a chosen menu item as WM_COMMAND 50000 + id.
//
// Threads: the UI thread of the tray's window only; no lock.
#ifndef JX_TRAY_H
#define JX_TRAY_H

#include <cstdint>
#include <string>

#include "basic/jx_xstring.h"
#include "port/jx_port_tray.h"
#include "port/jx_port_window.h"

class Jx_Window;
class Jx_ImageLoadInfoList;
class Jx_PlatformGlobal;

// Menu numbers (port popup menus); 0 is none.
using JX_HMENU = uint32_t;

class Jx_Tray {
 public:
  // The notification record. The text fields are fixed: longer texts are
  // cut (never inside a surrogate pair) and always terminated.
  struct NotifyIconData {
    uint32_t cbSize = 968;
    JX_HWND hWnd = nullptr;
    uint32_t uID = 0;
    uint32_t uFlags = 0;
    uint32_t uCallbackMessage = 0;
    char16_t szTip[128] = {};
    char16_t szInfo[256] = {};
    uint32_t uVersion = 0;
    char16_t szInfoTitle[64] = {};
    uint32_t dwInfoFlags = 0;
  };
  enum : uint32_t { NIF_MESSAGE = 1, NIF_ICON = 2, NIF_TIP = 4, NIF_INFO = 0x10 };
  enum : uint32_t { kMenuCommandBase = 50000 };

  Jx_Tray();
  Jx_Tray(Jx_Window* window, unsigned callbackMessage, const Jx_XString& tooltip, const Jx_PortTrayIcon& icon,
          unsigned id);
  virtual ~Jx_Tray();
  Jx_Tray(const Jx_Tray&) = delete;
  Jx_Tray& operator=(const Jx_Tray&) = delete;

  // The icon from a name (stock or image), then AddIcon. 1 when added.
  int Create(Jx_Window* window, unsigned callbackMessage, const Jx_XString& tooltip, const Jx_XString& icon,
             unsigned id);
  // 0 without a window or when the desktop refuses the icon.
  int AddIcon(Jx_Window* window, unsigned callbackMessage, const Jx_XString& tooltip, const Jx_PortTrayIcon& icon,
              unsigned id);
  // 1 when changed; 0 when not added or refused.
  int SetIcon(const Jx_XString& name);
  int SetTooltip(const Jx_XString& text);
  // Balloon icon names: "information", "error", "warning", else none;
  // silent adds the no-sound flag. The timeout is not used.
  void ShowBalloonTip(const Jx_XString& iconName, const Jx_XString& title, const Jx_XString& text, int timeout,
                      int silent);
  void HideBalloonTip();
  void RemoveIcon();

  static JX_HMENU CreatePopupMenu();
  static int DestroyPopupMenu(JX_HMENU menu);
  // Kinds: "string", "disabled", "popup" (id: the submenu), "separator",
  // "checked", "bitmap" (imageName: the item's picture); compared without
  // case; anything else is a string.
  void SetPopupMenuItem(JX_HMENU menu, const Jx_XString& kind, unsigned id, const Jx_XString& text,
                        const Jx_XString& imageName);
  // Shows the menu at the pointer; non-zero when shown.
  int DisplayPopupMenu(JX_HMENU menu);
  // Hands the menu to the desktop with the icon, for desktops that open it
  // themselves (0: none).
  void ExportPopupMenu(JX_HMENU menu);

  // The picture for a name: a stock name (without case; a null name is the
  // default) gives a theme icon and leaves the held image icon alone; an
  // image name gives the image's first frame, reused while the name and
  // the image stay the same; an image that cannot be had gives an empty
  // icon.
  Jx_PortTrayIcon GetIconHandle(const Jx_XString& name);
  // The theme icon of a stock name, or null for an image name.
  static const char16_t* StockIconName(const Jx_XString& name);
  // The balloon flags of an icon name.
  static uint32_t BalloonFlags(const Jx_XString& iconName, int silent);

  int IsAdded() const { return m_bAdded; }
  const NotifyIconData& GetNotifyIconData() const { return m_Data; }
  // The script handle of the window the icon was added for (0 when none).
  uint64_t GetWindowHandle() const { return m_nWindowHandle; }
  uint32_t GetPortTray() const { return m_nPortTray; }

  // Copies text into a fixed field of `units` units: cut to units - 1,
  // never leaving half a surrogate pair, always terminated.
  static void CopyField(char16_t* field, int units, const Jx_XString& text);

 private:
  void ClearIcon();
  int m_bAdded = 0;
  NotifyIconData m_Data;
  uint32_t m_nPortTray = 0;
  uint64_t m_nWindowHandle = 0;
  Jx_XString m_strIconName;
  bool m_bHasIcon = false;
  Jx_PortTrayIcon m_Icon;
  // Compared only: the frames the held icon was made from, and the image.
  const Jx_ImageLoadInfoList* m_pIconFrames = nullptr;
  uint64_t m_nIconSerial = 0;
  Jx_PlatformGlobal* m_pPlatform = nullptr;
};

#endif  // JX_TRAY_H
