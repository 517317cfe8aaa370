// The GTK back end's popup menus: the open-menu record shown as a toolkit
// menu at its screen point; choosing an item posts its command to the
// owner, and the close tells the record (jx_port_window_menu.cpp). Menu
// items of the popup menus by number bind their commands here too.
#include "port/jx_port_gtkmenu.h"
#include "port/jx_port_window_gtk_internal.h"

namespace {

constexpr uint32_t JX_WM_COMMAND_MENU = 0x0111;  // WM_COMMAND
const char kCommandKey[] = "jx-command";
const char kOwnerKey[] = "jx-owner";

void WindowGtkOnMenuItem(GtkMenuItem* item, gpointer) {
  const uint32_t id = GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(item), kCommandKey));
  // The menu has closed already (a shell closes before its item runs).
  const auto owner = static_cast<JX_HWND>(g_object_get_data(G_OBJECT(item), kOwnerKey));
  if (owner) JxPortPostMessage(owner, JX_WM_COMMAND_MENU, id, 0);
}

gboolean DestroyMenuLater(gpointer menu) {
  gtk_widget_destroy(GTK_WIDGET(menu));
  g_object_unref(menu);
  return G_SOURCE_REMOVE;
}

}  // namespace

void JxPortGtkBindMenuCommand(GtkWidget* item, JX_HWND owner, uint32_t id) {
  g_object_set_data(G_OBJECT(item), kCommandKey, GUINT_TO_POINTER(id));
  g_object_set_data(G_OBJECT(item), kOwnerKey, owner);
  g_signal_connect(item, "activate", G_CALLBACK(WindowGtkOnMenuItem), nullptr);
}

void JxPortGtkDestroyMenuLater(GtkWidget* menu) { g_idle_add(DestroyMenuLater, menu); }

namespace jx_portgtk {
namespace {

// The popup menu shown now.
GtkWidget* g_shownMenu = nullptr;

// The menu closed, with or without a choice. The chosen item runs after
// this, so the widget goes only later.
void OnMenuDone(GtkMenuShell* shell, gpointer) {
  if (g_shownMenu != GTK_WIDGET(shell)) return;
  g_shownMenu = nullptr;
  g_idle_add(DestroyMenuLater, shell);
  JxPortWndMenuClosed();
}

GtkWidget* MenuItemOf(const Jx_PortOpenMenu& items, size_t i) {
  if (!items.ids[i]) return gtk_separator_menu_item_new();
  gchar* text = Utf8(items.texts[i]);
  const bool checked = i < items.checked.size() && items.checked[i];
  GtkWidget* item =
      checked ? gtk_check_menu_item_new_with_label(text ? text : "") : gtk_menu_item_new_with_label(text ? text : "");
  if (checked) gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), TRUE);
  g_free(text);
  g_object_set_data(G_OBJECT(item), kCommandKey, GUINT_TO_POINTER(items.ids[i]));
  g_object_set_data(G_OBJECT(item), kOwnerKey, items.owner);
  gtk_widget_set_sensitive(item, items.enabled[i] ? TRUE : FALSE);
  g_signal_connect(item, "activate", G_CALLBACK(WindowGtkOnMenuItem), nullptr);
  return item;
}

// Menus open on a press: without one in hand (a call from script), a
// press of the pointer on the owner at `at` stands for it.
GdkEvent* PopupTrigger(GdkWindow* gw, const GdkRectangle& at) {
  if (GdkEvent* current = gtk_get_current_event()) return current;
  GdkEvent* trigger = gdk_event_new(GDK_BUTTON_PRESS);
  trigger->button.window = GDK_WINDOW(g_object_ref(gw));
  trigger->button.time = GDK_CURRENT_TIME;
  trigger->button.button = 3;
  trigger->button.x = at.x;
  trigger->button.y = at.y;
  if (GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(gw)))
    gdk_event_set_device(trigger, gdk_seat_get_pointer(seat));
  return trigger;
}

}  // namespace

bool MenuShown() { return g_shownMenu != nullptr; }

bool ShowMenu(NativeWnd* owner, const Jx_PortOpenMenu& items) {
  CloseMenu();
  GdkWindow* gw = gtk_widget_get_window(owner->widget);
  if (!gw || !gtk_widget_get_visible(owner->widget)) return false;
  GtkWidget* menu = gtk_menu_new();
  g_object_ref_sink(menu);
  for (size_t i = 0; i < items.ids.size(); ++i) gtk_menu_shell_append(GTK_MENU_SHELL(menu), MenuItemOf(items, i));
  gtk_widget_show_all(menu);
  gtk_menu_attach_to_widget(GTK_MENU(menu), owner->widget, nullptr);
  g_shownMenu = menu;
  g_signal_connect(menu, "deactivate", G_CALLBACK(OnMenuDone), nullptr);
  int ox = 0, oy = 0;
  gdk_window_get_origin(gw, &ox, &oy);
  const GdkRectangle at = {JxPortCssToToolkit(items.x) - ox, JxPortCssToToolkit(items.y) - oy, 1, 1};
  GdkEvent* trigger = PopupTrigger(gw, at);
  gtk_menu_popup_at_rect(GTK_MENU(menu), gw, &at, GDK_GRAVITY_NORTH_WEST, GDK_GRAVITY_NORTH_WEST, trigger);
  gdk_event_free(trigger);
  if (g_shownMenu == menu && gtk_widget_get_visible(menu)) return true;
  // Not shown (no pointer grab): the record answers choices itself.
  if (g_shownMenu == menu) {
    g_shownMenu = nullptr;
    gtk_widget_destroy(menu);
    g_object_unref(menu);
  }
  return false;
}

bool ChooseMenuItem(uint32_t id) {
  if (!g_shownMenu) return false;
  GList* children = gtk_container_get_children(GTK_CONTAINER(g_shownMenu));
  GtkWidget* chosen = nullptr;
  for (GList* l = children; l; l = l->next)
    if (GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(l->data), kCommandKey)) == id) chosen = GTK_WIDGET(l->data);
  g_list_free(children);
  if (!chosen) return false;
  // As a click on the item: the menu closes, then the item activates.
  gtk_menu_shell_activate_item(GTK_MENU_SHELL(g_shownMenu), chosen, TRUE);
  return true;
}

void CloseMenu() {
  if (g_shownMenu) gtk_menu_shell_deactivate(GTK_MENU_SHELL(g_shownMenu));
}

}  // namespace jx_portgtk
