// Popup menus by number: the table of live menus, submenus, check marks and
// item pictures, and showing a menu at a screen point.
#include "port/jx_port_traymenu.h"

#include <algorithm>
#include <map>

#include "basic/jx_lock.h"
#include "port/jx_port_gtkmenu.h"
#include "port/jx_port_tray.h"
#include "port/jx_port_window_backend.h"

namespace {

struct MenuItem {
  uint32_t flags = 0;
  uint64_t id = 0;  // the command, or the submenu's number
  std::u16string text;
  std::vector<uint32_t> picture;
  int width = 0, height = 0;
};

Jx_Mutex g_traymenuMu;
std::map<uint32_t, std::vector<MenuItem>> g_menus JX_GUARDED_BY(g_traymenuMu);
uint32_t g_nextMenu JX_GUARDED_BY(g_traymenuMu) = 1;
uint32_t g_revision JX_GUARDED_BY(g_traymenuMu) = 1;
void (*g_hook)() JX_GUARDED_BY(g_traymenuMu) = nullptr;

// Deeper menus than this are cut (the append refuses cycles; this only
// bounds the walk).
constexpr int kMaxDepth = 16;

// Takes the lock itself, so callers leave their own locked block first. The hook is copied under
// the lock but called outside it, so it can call back into this table for a snapshot or the
// revision.
void Changed() {
  void (*hook)() = nullptr;
  {
    Jx_MutexLock g(g_traymenuMu);
    ++g_revision;
    hook = g_hook;
  }
  if (hook) hook();
}

// Whether `target` is reachable from `from` through submenu items.
bool Reaches(uint32_t from, uint32_t target, int depth) JX_REQUIRES(g_traymenuMu) {
  // Append passes the submenu as `from` and the receiving menu as `target`, so this line also
  // refuses a menu put into itself. With menu 2 already inside menu 1, adding 1 to 2 asks
  // Reaches(1, 2), which follows 1's item to 2 and refuses.
  if (from == target) return true;
  // Levels are counted below the submenu being added, not above the menu that receives it, so a
  // whole tree can still grow deeper; Snapshot therefore has its own cut.
  if (depth > kMaxDepth) return true;  // too deep counts as a cycle
  auto it = g_menus.find(from);
  if (it == g_menus.end()) return false;
  for (const MenuItem& m : it->second)
    if ((m.flags & JX_MF_POPUP) && m.id <= UINT32_MAX && Reaches(static_cast<uint32_t>(m.id), target, depth + 1))
      return true;
  return false;
}

// Copies the menu into nodes that stay usable once the lock is gone. It adds to `out` without
// clearing it; an empty menu gives true and no nodes.
bool Snapshot(uint32_t menu, std::vector<Jx_PortMenuNode>* out, int depth) JX_REQUIRES(g_traymenuMu) {
  auto it = g_menus.find(menu);
  if (it == g_menus.end()) return false;
  for (const MenuItem& m : it->second) {
    Jx_PortMenuNode n;
    n.flags = m.flags;
    n.text = m.text;
    if (m.flags & JX_MF_POPUP) {
      // A submenu that is gone or nested too deep takes its whole item with it, since n is not
      // pushed yet; one that exists but is empty keeps its item. The top menu is depth 0, so menus
      // down to depth 16 are copied.
      if (depth >= kMaxDepth || m.id > UINT32_MAX ||
          !Snapshot(static_cast<uint32_t>(m.id), &n.children, depth + 1))
        continue;
    } else if (!(m.flags & JX_MF_SEPARATOR)) {
      n.command = static_cast<uint32_t>(m.id);
      n.picture = m.picture;
      n.pictureWidth = m.width;
      n.pictureHeight = m.height;
    }
    out->push_back(std::move(n));
  }
  return true;
}

// Null for invalid UTF-16 such as a lone surrogate, hence the empty-label fallbacks below. The
// caller frees the result with g_free.
gchar* TraymenuUtf8(const std::u16string& s) {
  return g_utf16_to_utf8(reinterpret_cast<const gunichar2*>(s.c_str()), static_cast<glong>(s.size()), nullptr,
                         nullptr, nullptr);
}

// --- the shown menu (toolkit back end) ---
void OnDeactivate(GtkMenuShell* menu, gpointer) { JxPortGtkDestroyMenuLater(GTK_WIDGET(menu)); }

GtkWidget* BuildGtkMenu(const std::vector<Jx_PortMenuNode>& items, JX_HWND owner) {
  GtkWidget* menu = gtk_menu_new();
  for (const Jx_PortMenuNode& n : items) {
    GtkWidget* item;
    gchar* text = TraymenuUtf8(n.text);
    if (n.flags & JX_MF_SEPARATOR) {
      item = gtk_separator_menu_item_new();
    } else if (n.flags & JX_MF_CHECKED) {
      item = gtk_check_menu_item_new_with_label(text ? text : "");
      // set_active emits the item's activate signal, so it comes before the command is bound
      // further down; the other way round, building the menu could already send the command.
      gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), TRUE);
    } else if (GdkPixbuf* pb = JxPortPixbufFromPixels(n.picture.data(), n.pictureWidth, n.pictureHeight)) {
      item = gtk_menu_item_new();
      GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
      gtk_container_add(GTK_CONTAINER(box), gtk_image_new_from_pixbuf(pb));
      gtk_container_add(GTK_CONTAINER(box), gtk_label_new(text ? text : ""));
      gtk_container_add(GTK_CONTAINER(item), box);
      g_object_unref(pb);
    } else {
      item = gtk_menu_item_new_with_label(text ? text : "");
    }
    g_free(text);
    if (n.flags & JX_MF_POPUP) {
      gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), BuildGtkMenu(n.children, owner));
    } else if (!(n.flags & JX_MF_SEPARATOR)) {
      JxPortGtkBindMenuCommand(item, owner, n.command);
    }
    if (n.flags & JX_MF_DISABLED) gtk_widget_set_sensitive(item, FALSE);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
  }
  return menu;
}

bool ShowGtkMenu(const std::vector<Jx_PortMenuNode>& items, JX_HWND owner, int x, int y) {
  GdkWindow* root = gdk_get_default_root_window();
  if (!root) return false;
  GtkWidget* menu = BuildGtkMenu(items, owner);
  // Turns the new menu's floating reference into one held here; the failure path below gives it
  // back.
  g_object_ref_sink(menu);
  gtk_widget_show_all(menu);
  // GTK deactivates a menu before it activates the chosen item, so the handler puts the
  // destruction off; destroying at once would lose the choice.
  g_signal_connect(menu, "deactivate", G_CALLBACK(OnDeactivate), nullptr);
  // At the pointer on the screen itself, so that a hidden owner (a tray
  // application's usual state) needs not show.
  const GdkRectangle at = {x, y, 1, 1};
  // GTK takes the device and time for its grab from the trigger event. This is a copy to be freed,
  // or null outside event handling, when a right-button press at the point is made up instead.
  GdkEvent* trigger = gtk_get_current_event();
  if (!trigger) {
    trigger = gdk_event_new(GDK_BUTTON_PRESS);
    trigger->button.window = GDK_WINDOW(g_object_ref(root));
    trigger->button.time = GDK_CURRENT_TIME;
    trigger->button.button = 3;
    trigger->button.x = x;
    trigger->button.y = y;
    if (GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(root)))
      gdk_event_set_device(trigger, gdk_seat_get_pointer(seat));
  }
  gtk_menu_popup_at_rect(GTK_MENU(menu), root, &at, GDK_GRAVITY_NORTH_WEST, GDK_GRAVITY_NORTH_WEST, trigger);
  gdk_event_free(trigger);
  // The popup call returns nothing; a menu that could not get its grab stays hidden, and the
  // caller then falls back to recording it.
  if (gtk_widget_get_visible(menu)) return true;
  gtk_widget_destroy(menu);
  g_object_unref(menu);
  return false;
}

// Puts a submenu's items in place of the submenu's own item: A, a submenu with B and C, then D
// gives A, B, C, D. The text pointers lead into `items`, which must outlive `out`.
void Flatten(const std::vector<Jx_PortMenuNode>& items, std::vector<Jx_PortMenuItem>* out) {
  for (const Jx_PortMenuNode& n : items) {
    if (n.flags & JX_MF_POPUP) {
      Flatten(n.children, out);
      continue;
    }
    Jx_PortMenuItem m;
    m.id = (n.flags & JX_MF_SEPARATOR) ? 0 : n.command;
    m.text = n.text.c_str();
    m.enabled = !(n.flags & JX_MF_DISABLED);
    out->push_back(m);
  }
}

}  // namespace

bool JxPortMenuSnapshot(uint32_t menu, std::vector<Jx_PortMenuNode>* items) {
  Jx_MutexLock g(g_traymenuMu);
  return Snapshot(menu, items, 0);
}

uint32_t JxPortMenuRevision() {
  Jx_MutexLock g(g_traymenuMu);
  return g_revision;
}

void JxPortMenuSetChangeHook(void (*hook)()) {
  Jx_MutexLock g(g_traymenuMu);
  g_hook = hook;
}

uint32_t JxPortCreatePopupMenu() {
  Jx_MutexLock g(g_traymenuMu);
  // Numbers are not reused soon: a stale number names no menu.
  while (!g_nextMenu || g_menus.count(g_nextMenu)) ++g_nextMenu;
  // The counter wraps from UINT32_MAX to 0, and the loop above steps over 0 and live numbers. A
  // new menu reports no change, as no item can refer to it yet.
  const uint32_t n = g_nextMenu++;
  g_menus[n];
  return n;
}

bool JxPortDestroyMenu(uint32_t menu) {
  {
    Jx_MutexLock g(g_traymenuMu);
    if (!g_menus.erase(menu)) return false;
  }
  Changed();
  return true;
}

bool JxPortIsMenu(uint32_t menu) {
  Jx_MutexLock g(g_traymenuMu);
  return g_menus.count(menu) != 0;
}

bool JxPortAppendMenu(uint32_t menu, uint32_t flags, uint64_t id, const std::u16string& text) {
  {
    Jx_MutexLock g(g_traymenuMu);
    auto it = g_menus.find(menu);
    if (it == g_menus.end()) return false;
    if (flags & JX_MF_POPUP) {
      // The range is tested before the cast, or an id such as 0x100000001 would be cut to 1 and
      // pass for menu 1.
      if (id > UINT32_MAX || !g_menus.count(static_cast<uint32_t>(id)) ||
          Reaches(static_cast<uint32_t>(id), menu, 0))
        return false;
    }
    MenuItem m;
    m.flags = flags;
    m.id = (flags & JX_MF_SEPARATOR) ? 0 : id;
    if (!(flags & JX_MF_SEPARATOR)) m.text = text;
    it->second.push_back(std::move(m));
  }
  Changed();
  return true;
}

bool JxPortSetMenuItemPicture(uint32_t menu, uint32_t id, const uint32_t* pixels, int width, int height) {
  {
    Jx_MutexLock g(g_traymenuMu);
    auto it = g_menus.find(menu);
    if (it == g_menus.end()) return false;
    MenuItem* found = nullptr;
    for (MenuItem& m : it->second)
      if (!(m.flags & (JX_MF_POPUP | JX_MF_SEPARATOR)) && m.id == id) found = &m;
    if (!found) return false;
    // Null pixels or a side outside 1 to 256 remove the item's picture, and the call still returns
    // true.
    const bool has = pixels && width > 0 && height > 0 && width <= 256 && height <= 256;
    found->picture.assign(has ? pixels : nullptr,
                          has ? pixels + static_cast<size_t>(width) * static_cast<size_t>(height) : nullptr);
    found->width = has ? width : 0;
    found->height = has ? height : 0;
  }
  Changed();
  return true;
}

bool JxPortTrackMenu(uint32_t menu, JX_HWND owner, int x, int y) {
  std::vector<Jx_PortMenuNode> items;
  if (!JxPortIsWindow(owner) || !JxPortMenuSnapshot(menu, &items) || items.empty()) return false;
  if (JxPortWndHasToolkit() && JxPortWndOnToolkitThread() && ShowGtkMenu(items, owner, x, y)) return true;
  std::vector<Jx_PortMenuItem> flat;
  Flatten(items, &flat);
  if (flat.empty()) return false;
  // No display (or no grab): the menu is recorded as open for a choice.
  JxPortClosePopupMenu();
  return JxPortTrackPopupMenu(owner, flat.data(), static_cast<int>(flat.size()), x, y);
}
