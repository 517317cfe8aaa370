// Notification-area icons, their balloons and their popup menus.
//
// An icon is an item of the desktop's notification area that talks to the
// desktop over the session bus: each icon owns a bus name of its own and
// registers with the desktop's watcher; the desktop reads its picture,
// tooltip and menu and calls it back on clicks. Balloons are desktop
// notifications, one per icon, replaced in place.
//
// What the user does comes back to the icon's window as posted messages of
// the icon's callback message with the icon id in wParam and in lParam:
// 513 a click, 515 a second click within the double-click time, 516 a menu
// request, 1026 balloon shown, 1027 balloon hidden (closed by the program or
// for no reason given), 1028 balloon timed out (expired, or dismissed by the
// user), 1029 balloon clicked (the close that follows the click is not
// reported). A chosen menu item arrives as WM_COMMAND with the item's id.
//
// Icons and menus are numbers in tables of live objects, never addresses:
// a removed or forged number names nothing, and calls on it fail.
//
// Threads: the owner thread of the windows concerned (the UI thread). Bus
// traffic is dispatched by its main context, which GetMessage runs on the
// toolkit back end; elsewhere JxPortTrayDispatch runs it.
#ifndef JX_PORT_TRAY_H
#define JX_PORT_TRAY_H

#include <cstdint>
#include <string>
#include <vector>

#include "port/jx_port_window.h"

// The picture of an icon: a theme icon name, or else pixels 0xAARRGGBB
// premultiplied, rows top down (pictures over 256 pixels are scaled down).
// Neither gives an empty icon.
struct Jx_PortTrayIcon {
  std::u16string themeName;
  std::vector<uint32_t> pixels;
  int width = 0, height = 0;
};

// Balloon icon kinds (the low bits) and the no-sound flag.
enum : uint32_t {
  JX_NIIF_NONE = 0,
  JX_NIIF_INFO = 1,
  JX_NIIF_WARNING = 2,
  JX_NIIF_ERROR = 3,
  JX_NIIF_NOSOUND = 0x10,
};

// Callback message codes (lParam).
enum : int64_t {
  JX_TRAY_LBUTTONUP = 513,
  JX_TRAY_DBLCLK = 515,
  JX_TRAY_RBUTTONUP = 516,
  JX_NIN_BALLOONSHOW = 1026,
  JX_NIN_BALLOONHIDE = 1027,
  JX_NIN_BALLOONTIMEOUT = 1028,
  JX_NIN_BALLOONUSERCLICK = 1029,
};

// Adds an icon for `owner`; the icon's number, 0 when there is no session
// bus, no watcher on it, or the watcher refuses the item. Icons register
// again by themselves when the watcher comes back.
uint32_t JxPortTrayAdd(JX_HWND owner, uint32_t iconId, uint32_t callbackMessage, const Jx_PortTrayIcon& icon,
                       const std::u16string& tooltip);
// false for no icon.
bool JxPortTraySetIcon(uint32_t tray, const Jx_PortTrayIcon& icon);
bool JxPortTraySetTooltip(uint32_t tray, const std::u16string& tooltip);
// Shows (or replaces) the icon's balloon; false for no icon or when the
// notification daemon refuses it. Texts are plain: markup is escaped.
bool JxPortTrayShowBalloon(uint32_t tray, uint32_t infoFlags, const std::u16string& title,
                           const std::u16string& text);
// Closes the icon's balloon, if one shows.
void JxPortTrayHideBalloon(uint32_t tray);
// The menu the desktop opens itself for the icon (0: none). false for no
// icon or no menu.
bool JxPortTraySetMenu(uint32_t tray, uint32_t menu);
// Takes the icon out of the notification area and frees its number.
void JxPortTrayRemove(uint32_t tray);
// The icon's bus name ("" for no icon), for tests that act as the desktop.
std::string JxPortTrayBusName(uint32_t tray);
// Runs the bus events that are ready, waiting at most timeoutMs for one
// (0: no wait).
void JxPortTrayDispatch(int timeoutMs);

// --- Popup menus -----------------------------------------------------------
// Item flags.
enum : uint32_t {
  JX_MF_STRING = 0,
  JX_MF_DISABLED = 0x2,
  JX_MF_CHECKED = 0x8,
  JX_MF_POPUP = 0x10,
  JX_MF_SEPARATOR = 0x800,
};

// An empty popup menu: its number, never 0.
uint32_t JxPortCreatePopupMenu();
// false for no menu. Items of other menus that open this one as a submenu
// show nothing for it afterwards.
bool JxPortDestroyMenu(uint32_t menu);
bool JxPortIsMenu(uint32_t menu);
// Appends an item. JX_MF_POPUP: `id` is the submenu's number (refused when
// it names no menu, or when the submenu is the menu or holds it).
// JX_MF_SEPARATOR ignores id and text. false when nothing was appended.
bool JxPortAppendMenu(uint32_t menu, uint32_t flags, uint64_t id, const std::u16string& text);
// The picture of the item with the command id (0xAARRGGBB premultiplied);
// false when the menu has no such item.
bool JxPortSetMenuItemPicture(uint32_t menu, uint32_t id, const uint32_t* pixels, int width, int height);
// Shows the menu at a screen point for `owner` (which may be hidden); the
// chosen item's command comes back as WM_COMMAND. false for no menu, no
// window, an empty menu, or a menu that could not be shown. Without a
// display the menu's enabled items are only recorded as the open menu
// (JxPortGetOpenPopupMenu, JxPortChoosePopupMenuItem).
bool JxPortTrackMenu(uint32_t menu, JX_HWND owner, int x, int y);

#endif  // JX_PORT_TRAY_H
