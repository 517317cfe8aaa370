// Window icons and popup menus over the window table: the open menu is
// recorded here whatever shows it, so that a menu without a display still
// answers a choice the way a shown one does.
#include <map>

#include "basic/jx_lock.h"
#include "port/jx_port_dialog.h"
#include "port/jx_port_error.h"
#include "port/jx_port_window.h"
#include "port/jx_port_window_backend.h"

namespace {

struct IconSize {
  int width = 0, height = 0;
};

Jx_Mutex g_menuMu;
// Only the size is kept here; the pixels go to the native window. A size of 0 by 0 stands for an
// icon that was cleared.
std::map<JX_HWND, IconSize> g_icons JX_GUARDED_BY(g_menuMu);
Jx_PortOpenMenu g_open JX_GUARDED_BY(g_menuMu);
bool g_isOpen JX_GUARDED_BY(g_menuMu) = false;
// Decides whether a choice or a close goes through the backend first or is settled on the record
// alone.
bool g_shownByBackend JX_GUARDED_BY(g_menuMu) = false;

}  // namespace

bool JxPortSetWindowIcon(JX_HWND hwnd, const uint32_t* pixels, int width, int height) {
  if (!JxPortIsWindow(hwnd)) {
    JxPortSetLastError(JX_ERROR_INVALID_WINDOW_HANDLE);
    return false;
  }
  std::vector<uint32_t> copy;
  // Null pixels or a side outside 1..4096 clear the icon instead of failing the call; the bound
  // keeps the copy to at most 4096 * 4096 = 16777216 pixels.
  const bool has = pixels && width > 0 && height > 0 && width <= 4096 && height <= 4096;
  if (has) copy.assign(pixels, pixels + static_cast<size_t>(width) * static_cast<size_t>(height));
  {
    Jx_MutexLock g(g_menuMu);
    g_icons[hwnd] = has ? IconSize{width, height} : IconSize{};
  }
  if (void* nat = JxPortWndNative(hwnd)) JxPortWndBackendInUse()->SetIcon(nat, copy, has ? width : 0, has ? height : 0);
  return true;
}

// A window with no icon gives 0 by 0 and true; on false the outputs are left untouched.
bool JxPortGetWindowIconSize(JX_HWND hwnd, int* width, int* height) {
  if (!JxPortIsWindow(hwnd) || !width || !height) return false;
  Jx_MutexLock g(g_menuMu);
  auto it = g_icons.find(hwnd);
  *width = it == g_icons.end() ? 0 : it->second.width;
  *height = it == g_icons.end() ? 0 : it->second.height;
  return true;
}

// Only the thread that owns the window may open its menu. The record is made before the backend is
// asked, so a close that comes during ShowMenu finds it.
bool JxPortTrackPopupMenu(JX_HWND owner, const Jx_PortMenuItem* items, int count, int x, int y) {
  if (!JxPortIsWindow(owner) || JxPortGetWindowThreadId(owner) != JxPortGetCurrentThreadId() || count <= 0 ||
      !items)
    return false;
  JxPortClosePopupMenu();
  Jx_PortOpenMenu menu;
  menu.owner = owner;
  menu.x = x;
  menu.y = y;
  for (int i = 0; i < count; ++i) {
    // The four lists stay parallel, one entry for each item. An item with id 0 keeps its place but
    // is never enabled or checked.
    menu.ids.push_back(items[i].id);
    menu.texts.emplace_back(items[i].id && items[i].text ? items[i].text : u"");
    menu.enabled.push_back(items[i].id != 0 && items[i].enabled);
    menu.checked.push_back(items[i].id != 0 && items[i].checked);
  }
  {
    Jx_MutexLock g(g_menuMu);
    g_open = menu;
    g_isOpen = true;
    g_shownByBackend = false;
  }
  // A window without a native side keeps the record alone.
  void* nat = JxPortWndNative(owner);
  if (!nat) return true;
  // Called without g_menuMu, which JxPortWndMenuClosed takes.
  const bool shown = JxPortWndBackendInUse()->ShowMenu(nat, menu);
  Jx_MutexLock g(g_menuMu);
  // g_isOpen is read again because the menu may have been closed while the lock was free.
  if (shown && g_isOpen) {
    g_shownByBackend = true;
    return true;
  }
  // Not shown (or closed again at once): no menu is open.
  g_isOpen = false;
  g_open = Jx_PortOpenMenu();
  return false;
}

bool JxPortGetOpenPopupMenu(Jx_PortOpenMenu* menu) {
  Jx_MutexLock g(g_menuMu);
  if (!g_isOpen || !menu) return false;
  *menu = g_open;
  return true;
}

bool JxPortChoosePopupMenuItem(uint32_t id) {
  JX_HWND owner = nullptr;
  bool byBackend = false;
  {
    Jx_MutexLock g(g_menuMu);
    if (!g_isOpen || !id) return false;
    bool found = false;
    for (size_t i = 0; i < g_open.ids.size(); ++i)
      if (g_open.ids[i] == id && g_open.enabled[i]) found = true;
    if (!found) return false;
    // Copied out now, since JxPortWndMenuClosed resets g_open before the command is posted.
    owner = g_open.owner;
    byBackend = g_shownByBackend;
  }
  // When the backend takes the choice, nothing is cleared or posted here; otherwise the record
  // answers it.
  if (byBackend && JxPortWndBackendInUse()->ChooseMenuItem(id)) return true;
  JxPortWndMenuClosed();
  JxPortPostMessage(owner, JX_WM_COMMAND, id, 0);
  return true;
}

void JxPortClosePopupMenu() {
  bool byBackend = false;
  {
    Jx_MutexLock g(g_menuMu);
    if (!g_isOpen) return;
    byBackend = g_shownByBackend;
  }
  if (byBackend) JxPortWndBackendInUse()->CloseMenu();
  JxPortWndMenuClosed();
}

// Resets the record without calling the backend, so a second call changes nothing more.
void JxPortWndMenuClosed() {
  Jx_MutexLock g(g_menuMu);
  g_isOpen = false;
  g_shownByBackend = false;
  g_open = Jx_PortOpenMenu();
}
