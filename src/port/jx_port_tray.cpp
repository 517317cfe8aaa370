// Notification-area icons over the session bus: each icon is a status item
// on a bus connection of its own (its own bus name, one object for the item
// and one for its menu), registered with the desktop's watcher. Balloons are
// notifications of the desktop's notification daemon.
#include "port/jx_port_tray.h"

#include <gio/gio.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <memory>

#include "basic/jx_utf16.h"
#include "port/jx_port_dialog.h"
#include "port/jx_port_gtkmenu.h"
#include "port/jx_port_traymenu.h"

namespace {

constexpr char kWatcher[] = "org.kde.StatusNotifierWatcher";
constexpr char kWatcherPath[] = "/StatusNotifierWatcher";
// The watcher is told only the bus name, so the item has to sit at this path, where a desktop
// looks for it.
constexpr char kItemPath[] = "/StatusNotifierItem";
constexpr char kMenuPath[] = "/MenuBar";
constexpr char kNotifications[] = "org.freedesktop.Notifications";
constexpr char kNotificationsPath[] = "/org/freedesktop/Notifications";
// Sync calls to the desktop: long enough for a busy desktop, short enough
// that a hung one does not freeze the program.
constexpr int kCallTimeoutMs = 5000;

// JxPortTrayAdd picks the interfaces by position: the item must stay first and the menu second.
// The types here also bind OnGet and MenuCall, whose values have to match the declared signatures.
constexpr char kXml[] =
    "<node>"
    "<interface name='org.kde.StatusNotifierItem'>"
    "<property name='Category' type='s' access='read'/>"
    "<property name='Id' type='s' access='read'/>"
    "<property name='Title' type='s' access='read'/>"
    "<property name='Status' type='s' access='read'/>"
    "<property name='WindowId' type='i' access='read'/>"
    "<property name='IconThemePath' type='s' access='read'/>"
    "<property name='IconName' type='s' access='read'/>"
    "<property name='IconPixmap' type='a(iiay)' access='read'/>"
    "<property name='OverlayIconName' type='s' access='read'/>"
    "<property name='OverlayIconPixmap' type='a(iiay)' access='read'/>"
    "<property name='AttentionIconName' type='s' access='read'/>"
    "<property name='AttentionIconPixmap' type='a(iiay)' access='read'/>"
    "<property name='AttentionMovieName' type='s' access='read'/>"
    "<property name='ToolTip' type='(sa(iiay)ss)' access='read'/>"
    "<property name='ItemIsMenu' type='b' access='read'/>"
    "<property name='Menu' type='o' access='read'/>"
    "<method name='ContextMenu'><arg name='x' type='i' direction='in'/><arg name='y' type='i' direction='in'/></method>"
    "<method name='Activate'><arg name='x' type='i' direction='in'/><arg name='y' type='i' direction='in'/></method>"
    "<method name='SecondaryActivate'><arg name='x' type='i' direction='in'/>"
    "<arg name='y' type='i' direction='in'/></method>"
    "<method name='Scroll'><arg name='delta' type='i' direction='in'/>"
    "<arg name='orientation' type='s' direction='in'/></method>"
    "<signal name='NewTitle'/><signal name='NewIcon'/><signal name='NewAttentionIcon'/>"
    "<signal name='NewOverlayIcon'/><signal name='NewToolTip'/>"
    "<signal name='NewStatus'><arg name='status' type='s'/></signal>"
    "</interface>"
    "<interface name='com.canonical.dbusmenu'>"
    "<property name='Version' type='u' access='read'/>"
    "<property name='TextDirection' type='s' access='read'/>"
    "<property name='Status' type='s' access='read'/>"
    "<property name='IconThemePath' type='as' access='read'/>"
    "<method name='GetLayout'><arg type='i' name='parentId' direction='in'/>"
    "<arg type='i' name='recursionDepth' direction='in'/><arg type='as' name='propertyNames' direction='in'/>"
    "<arg type='u' name='revision' direction='out'/><arg type='(ia{sv}av)' name='layout' direction='out'/></method>"
    "<method name='GetGroupProperties'><arg type='ai' name='ids' direction='in'/>"
    "<arg type='as' name='propertyNames' direction='in'/>"
    "<arg type='a(ia{sv})' name='properties' direction='out'/></method>"
    "<method name='GetProperty'><arg type='i' name='id' direction='in'/><arg type='s' name='name' direction='in'/>"
    "<arg type='v' name='value' direction='out'/></method>"
    "<method name='Event'><arg type='i' name='id' direction='in'/><arg type='s' name='eventId' direction='in'/>"
    "<arg type='v' name='data' direction='in'/><arg type='u' name='timestamp' direction='in'/></method>"
    "<method name='EventGroup'><arg type='a(isvu)' name='events' direction='in'/>"
    "<arg type='ai' name='idErrors' direction='out'/></method>"
    "<method name='AboutToShow'><arg type='i' name='id' direction='in'/>"
    "<arg type='b' name='needUpdate' direction='out'/></method>"
    "<method name='AboutToShowGroup'><arg type='ai' name='ids' direction='in'/>"
    "<arg type='ai' name='updatesNeeded' direction='out'/><arg type='ai' name='idErrors' direction='out'/></method>"
    "<signal name='LayoutUpdated'><arg type='u' name='revision'/><arg type='i' name='parent'/></signal>"
    "<signal name='ItemsPropertiesUpdated'><arg type='a(ia{sv})' name='updatedProps'/>"
    "<arg type='a(ias)' name='removedProps'/></signal>"
    "</interface>"
    "</node>";

// One icon. Bus callbacks carry its number instead of its address, so a callback that comes after
// removal finds nothing in g_items rather than a dead pointer.
struct TrayItem {
  uint32_t number = 0;
  JX_HWND owner = nullptr;
  // What TrayPost sends back to the owner: callback is the message, iconId its wParam.
  uint32_t iconId = 0, callback = 0;
  Jx_PortTrayIcon icon;
  std::u16string tip;
  std::string busName;
  // A connection for this icon alone, owned here; Teardown closes it and sets it to null.
  GDBusConnection* bus = nullptr;
  // Registration, watch and subscription ids; 0 means not made, which lets Teardown run on a
  // half-built item.
  guint itemReg = 0, menuReg = 0, watch = 0, closedSub = 0, actionSub = 0;
  // Set when the watcher's name leaves the bus, so that its return, and not the first report of
  // its presence, registers the icon again.
  bool watcherLost = false;
  // The menu shown for the icon, 0 for none. Only its number is kept; the contents are read afresh
  // for each menu call.
  uint32_t menu = 0;
  // Id the notification daemon gave the current balloon, 0 when none is open. It is also passed to
  // the next Notify, so a new balloon replaces the old one.
  uint32_t notification = 0;
  // The user clicked the balloon, so the close that follows is not reported as a second event.
  bool swallowClose = false;
  // Monotonic time in microseconds of a click that may still become a double click; 0 when there
  // is none.
  gint64 lastActivate = 0;
};

// UI thread only, like every call of the header and the bus callbacks.
std::map<uint32_t, std::unique_ptr<TrayItem>> g_items;
// Next number to try. 0 is never handed out because JxPortTrayAdd returns it for failure.
uint32_t g_nextTray = 1;
// Counts the bus names made so far, so that a later icon of this process does not ask for the name
// of an earlier one.
uint32_t g_serial = 0;
// Parsed from kXml by the first JxPortTrayAdd and kept from then on, as the registered objects use
// its interfaces.
GDBusNodeInfo* g_node = nullptr;

TrayItem* TrayFind(uint32_t n) {
  auto it = g_items.find(n);
  return it == g_items.end() ? nullptr : it->second.get();
}

// Text for the bus: valid UTF-8 whatever the UTF-16 held (a lone surrogate
// becomes U+FFFD), control characters other than tab and line feed left out.
std::string BusText(const std::u16string& s) {
  // NUL is among the characters left out, so callers can pass the result on as a C string without
  // cutting it short.
  std::string out;
  for (size_t i = 0; i < s.size();) {
    int units = 1;
    uint32_t c = JxCodePointAt(s, i, &units);
    // A surrogate pair takes two units, so the index moves by what was decoded and not by one.
    i += static_cast<size_t>(units);
    if (JxIsSurrogate(c)) c = 0xFFFD;
    if ((c < 0x20 && c != '\t' && c != '\n') || c == 0x7F) continue;
    // g_unichar_to_utf8 may write up to six bytes and adds no terminator; the returned length is
    // what counts.
    char buf[6];
    const int len = g_unichar_to_utf8(c, buf);
    out.append(buf, static_cast<size_t>(len));
  }
  return out;
}

// Builds the icon's picture list for the bus: one picture, or an empty list when the pixels are
// missing or fewer than width times height. The result is floating and is taken over by whoever
// puts it in a reply.
GVariant* Pixmaps(const Jx_PortTrayIcon& icon) {
  GVariantBuilder b;
  g_variant_builder_init(&b, G_VARIANT_TYPE("a(iiay)"));
  if (!icon.pixels.empty() && icon.width > 0 && icon.height > 0 &&
      icon.pixels.size() >= static_cast<size_t>(icon.width) * static_cast<size_t>(icon.height)) {
    // Bigger pictures than a panel shows are scaled down (nearest pixel).
    const int big = std::max(icon.width, icon.height);
    // The longer side becomes 256 and the other keeps its proportion: 512 x 128 gives 256 x 64.
    // For 1000 x 2 the height works out as 0, so it is raised to 1.
    const int w = big > 256 ? std::max(1, icon.width * 256 / big) : icon.width;
    const int h = big > 256 ? std::max(1, icon.height * 256 / big) : icon.height;
    std::vector<guchar> bytes(static_cast<size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        // Maps a target column back to its source column, in 64 bits so that the product cannot
        // overflow. With 512 scaled to 256, column 255 reads column 510, which stays inside the
        // row.
        const int sx = static_cast<int>(static_cast<int64_t>(x) * icon.width / w);
        const int sy = static_cast<int>(static_cast<int64_t>(y) * icon.height / h);
        const uint32_t c = icon.pixels[static_cast<size_t>(sy) * icon.width + sx];
        const uint32_t a = c >> 24;
        guchar* p = &bytes[(static_cast<size_t>(y) * w + x) * 4];
        // ARGB in network byte order, not premultiplied.
        p[0] = static_cast<guchar>(a);
        // The shifts 16, 8 and 0 pick red, green and blue. The source colours are premultiplied,
        // so each is divided by the alpha again.
        for (int i = 0; i < 3; ++i) p[1 + i] = JxPortUnpremultiply((c >> (16 - 8 * i)) & 0xFF, a);
      }
    // Copies the bytes, so the vector may go out of scope while the variant lives on.
    GVariant* data = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, bytes.data(), bytes.size(), 1);
    g_variant_builder_add(&b, "(ii@ay)", w, h, data);
  }
  return g_variant_builder_end(&b);
}

// Reports an event to the owner in the way of the Win32 tray callback: icon id in wParam, event
// code in lParam. It is posted, so the owner's handler does not run inside the bus callback.
void TrayPost(const TrayItem& it, int64_t code) { JxPortPostMessage(it.owner, it.callback, it.iconId, code); }

// Sends a signal to every listener on the bus. Floating params are consumed, null stands for no
// arguments, and a failed send is ignored.
void Emit(const TrayItem& it, const char* path, const char* iface, const char* signal, GVariant* params) {
  g_dbus_connection_emit_signal(it.bus, nullptr, path, iface, signal, params, nullptr);
}

// The desktop's double-click time, or 400 ms when there is no display to take the settings from.
int DoubleClickMs() {
  int ms = 400;
  if (GtkSettings* s = gdk_display_get_default() ? gtk_settings_get_default() : nullptr)
    g_object_get(s, "gtk-double-click-time", &ms, nullptr);
  return ms;
}

// --- the exported menu: ids are the positions of a depth-first walk ---
struct Flat {
  // Points into the snapshot the walk was made from, so it must not outlive that vector or see it
  // change.
  std::vector<const Jx_PortMenuNode*> nodes;  // index = menu id - 1
};

// Numbers each node before its children. For A with children B and C, followed by D, the ids are A
// 1, B 2, C 3 and D 4. Layout has to count in the same order, or a click would run another item's
// command.
void TrayNumber(const std::vector<Jx_PortMenuNode>& items, Flat* flat) {
  for (const Jx_PortMenuNode& n : items) {
    flat->nodes.push_back(&n);
    TrayNumber(n.children, flat);
  }
}

// Describes one menu item by the properties that differ from the protocol's defaults; an item
// without "enabled", for instance, counts as enabled. Returns a floating variant.
GVariant* NodeProps(const Jx_PortMenuNode& n) {
  GVariantBuilder p;
  g_variant_builder_init(&p, G_VARIANT_TYPE("a{sv}"));
  // A separator needs nothing but its type, so text, state and picture are skipped.
  if (n.flags & JX_MF_SEPARATOR) {
    g_variant_builder_add(&p, "{sv}", "type", g_variant_new_string("separator"));
    return g_variant_builder_end(&p);
  }
  // Underscores mark access keys in these labels; the text means them
  // literally.
  std::string label;
  for (char ch : BusText(n.text)) {
    // Doubling keeps the underscore visible: "save_as" is sent as "save__as". Working byte by byte
    // is fine in UTF-8, where no part of a longer character equals an underscore.
    if (ch == '_') label += '_';
    label += ch;
  }
  g_variant_builder_add(&p, "{sv}", "label", g_variant_new_string(label.c_str()));
  if (n.flags & JX_MF_DISABLED) g_variant_builder_add(&p, "{sv}", "enabled", g_variant_new_boolean(FALSE));
  if (n.flags & JX_MF_POPUP) g_variant_builder_add(&p, "{sv}", "children-display", g_variant_new_string("submenu"));
  if (n.flags & JX_MF_CHECKED) {
    g_variant_builder_add(&p, "{sv}", "toggle-type", g_variant_new_string("checkmark"));
    g_variant_builder_add(&p, "{sv}", "toggle-state", g_variant_new_int32(1));
  }
  // The protocol carries pictures as PNG data. An item whose picture yields no pixbuf or cannot be
  // encoded simply goes without one.
  if (GdkPixbuf* pb = JxPortPixbufFromPixels(n.picture.data(), n.pictureWidth, n.pictureHeight)) {
    gchar* png = nullptr;
    gsize pngLen = 0;
    if (gdk_pixbuf_save_to_buffer(pb, &png, &pngLen, "png", nullptr, nullptr)) {
      g_variant_builder_add(&p, "{sv}", "icon-data", g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, png, pngLen, 1));
      g_free(png);
    }
    g_object_unref(pb);
  }
  return g_variant_builder_end(&p);
}

// Builds the (id, properties, children) tree below one item; a null node stands for the root.
// `next` is shared by the whole recursion and holds the id of the next item in the walk. `depth`
// is the number of levels to include; a negative one never reaches 0 on the way down and so means
// no limit.
GVariant* Layout(int id, const Jx_PortMenuNode* node, const std::vector<Jx_PortMenuNode>& children, int* next,
                 int depth) {
  GVariantBuilder kids;
  g_variant_builder_init(&kids, G_VARIANT_TYPE("av"));
  for (const Jx_PortMenuNode& c : children) {
    const int cid = (*next)++;
    // Children beyond the depth are walked too, since their ids must be used up: if A's children B
    // and C are cut off, the item after A still has to be 4 and not 2.
    GVariant* sub = Layout(cid, &c, c.children, next, depth - 1);
    if (depth != 0) g_variant_builder_add(&kids, "v", sub);
    else g_variant_unref(g_variant_ref_sink(sub));
  }
  GVariant* props;
  if (node) {
    props = NodeProps(*node);
  } else {
    GVariantBuilder p;
    g_variant_builder_init(&p, G_VARIANT_TYPE("a{sv}"));
    // The root has no node of its own, but must still be marked as having children.
    g_variant_builder_add(&p, "{sv}", "children-display", g_variant_new_string("submenu"));
    props = g_variant_builder_end(&p);
  }
  return g_variant_new("(i@a{sv}@av)", id, props, g_variant_builder_end(&kids));
}

// Answers one call of the menu interface. Each call takes a new snapshot and numbers it, so
// nothing is cached between calls and ids refer to the menu as it stands now. Every path must
// answer `inv` exactly once, or the caller waits until its timeout.
void MenuCall(TrayItem* it, const gchar* method, GVariant* params, GDBusMethodInvocation* inv) {
  std::vector<Jx_PortMenuNode> items;
  // Without a menu the list stays empty: GetLayout then gives a bare root, and item ids are not
  // found.
  if (it->menu) JxPortMenuSnapshot(it->menu, &items);
  Flat flat;
  TrayNumber(items, &flat);
  if (!g_strcmp0(method, "GetLayout")) {
    gint32 parent = 0, depth = -1;
    g_variant_get_child(params, 0, "i", &parent);
    g_variant_get_child(params, 1, "i", &depth);
    GVariant* layout = nullptr;
    if (parent == 0) {
      int next = 1;
      layout = Layout(0, nullptr, items, &next, depth);
    } else if (parent > 0 && static_cast<size_t>(parent) <= flat.nodes.size()) {
      const Jx_PortMenuNode* n = flat.nodes[static_cast<size_t>(parent) - 1];
      // In this numbering an item's first child comes right after it, so the walk resumes at
      // parent + 1 and gives the same ids as a walk from the root.
      int next = parent + 1;
      layout = Layout(parent, n, n->children, &next, depth);
    }
    if (!layout) {
      g_dbus_method_invocation_return_error(inv, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS, "no such menu item");
      return;
    }
    // The layout is still floating here and is taken over by the reply. The revision lets the
    // desktop tell an old layout from a new one.
    g_dbus_method_invocation_return_value(inv, g_variant_new("(u@(ia{sv}av))", JxPortMenuRevision(), layout));
    return;
  }
  if (!g_strcmp0(method, "Event") || !g_strcmp0(method, "EventGroup")) {
    GVariantBuilder errors;
    g_variant_builder_init(&errors, G_VARIANT_TYPE("ai"));
    // Handles one event; ids outside the menu are collected for the EventGroup answer. Ids start
    // at 1 and the list at 0, hence the shift by one.
    auto one = [&](gint32 id, const gchar* event) {
      if (id <= 0 || static_cast<size_t>(id) > flat.nodes.size()) {
        g_variant_builder_add(&errors, "i", id);
        return;
      }
      const Jx_PortMenuNode* n = flat.nodes[static_cast<size_t>(id) - 1];
      // Only a click on an enabled item with a command reaches the owner, as the same
      // JX_WM_COMMAND a window menu sends. Other events, such as opening or hovering, are accepted
      // and dropped.
      if (!g_strcmp0(event, "clicked") && n->command && !(n->flags & JX_MF_DISABLED))
        JxPortPostMessage(it->owner, JX_WM_COMMAND, n->command, 0);
    };
    if (!g_strcmp0(method, "Event")) {
      gint32 id = 0;
      const gchar* event = nullptr;
      g_variant_get_child(params, 0, "i", &id);
      // Borrowed from params, so it is not freed and is valid only during the call.
      g_variant_get_child(params, 1, "&s", &event);
      one(id, event);
      // Event has no result to carry the errors, and a builder that is never ended has to be
      // cleared to free its memory.
      g_variant_builder_clear(&errors);
      g_dbus_method_invocation_return_value(inv, nullptr);
      return;
    }
    GVariant* events = g_variant_get_child_value(params, 0);
    GVariantIter iter;
    g_variant_iter_init(&iter, events);
    gint32 id = 0;
    const gchar* event = nullptr;
    while (g_variant_iter_next(&iter, "(i&svu)", &id, &event, nullptr, nullptr)) one(id, event);
    g_variant_unref(events);
    g_dbus_method_invocation_return_value(inv, g_variant_new("(@ai)", g_variant_builder_end(&errors)));
    return;
  }
  if (!g_strcmp0(method, "AboutToShow")) {
    // No update is needed before showing: changes are announced by LayoutUpdated as they happen.
    g_dbus_method_invocation_return_value(inv, g_variant_new("(b)", FALSE));
    return;
  }
  if (!g_strcmp0(method, "AboutToShowGroup")) {
    g_dbus_method_invocation_return_value(inv, g_variant_new("(@ai@ai)", g_variant_new_array(G_VARIANT_TYPE_INT32,
                                                                                             nullptr, 0),
                                                             g_variant_new_array(G_VARIANT_TYPE_INT32, nullptr, 0)));
    return;
  }
  if (!g_strcmp0(method, "GetGroupProperties")) {
    GVariantBuilder out;
    g_variant_builder_init(&out, G_VARIANT_TYPE("a(ia{sv})"));
    GVariant* ids = g_variant_get_child_value(params, 0);
    GVariantIter iter;
    g_variant_iter_init(&iter, ids);
    gint32 id = 0;
    // Ids that match no item are left out of the answer instead of failing the whole call.
    while (g_variant_iter_next(&iter, "i", &id))
      if (id > 0 && static_cast<size_t>(id) <= flat.nodes.size())
        g_variant_builder_add(&out, "(i@a{sv})", id, NodeProps(*flat.nodes[static_cast<size_t>(id) - 1]));
    g_variant_unref(ids);
    g_dbus_method_invocation_return_value(inv, g_variant_new("(@a(ia{sv}))", g_variant_builder_end(&out)));
    return;
  }
  if (!g_strcmp0(method, "GetProperty")) {
    gint32 id = 0;
    const gchar* name = nullptr;
    g_variant_get_child(params, 0, "i", &id);
    g_variant_get_child(params, 1, "&s", &name);
    if (id > 0 && static_cast<size_t>(id) <= flat.nodes.size()) {
      GVariant* props = g_variant_ref_sink(NodeProps(*flat.nodes[static_cast<size_t>(id) - 1]));
      // Returns a reference of its own, so the dictionary can be released first. Null means that
      // NodeProps did not set this property, and the call ends with the error below.
      GVariant* v = g_variant_lookup_value(props, name, nullptr);
      g_variant_unref(props);
      if (v) {
        g_dbus_method_invocation_return_value(inv, g_variant_new("(v)", v));
        g_variant_unref(v);
        return;
      }
    }
    g_dbus_method_invocation_return_error(inv, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS, "no such property");
    return;
  }
  g_dbus_method_invocation_return_error(inv, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD, "unknown method");
}

// Entry point for method calls on both objects of an icon; the interface name tells the menu from
// the item.
void OnMethod(GDBusConnection*, const gchar*, const gchar*, const gchar* iface, const gchar* method,
              GVariant* params, GDBusMethodInvocation* inv, gpointer data) {
  TrayItem* it = TrayFind(GPOINTER_TO_UINT(data));
  if (!it) {
    g_dbus_method_invocation_return_error(inv, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_OBJECT, "item removed");
    return;
  }
  if (!g_strcmp0(iface, "com.canonical.dbusmenu")) {
    MenuCall(it, method, params, inv);
    return;
  }
  if (!g_strcmp0(method, "Activate")) {
    const gint64 now = g_get_monotonic_time();
    // The clock counts microseconds, the setting milliseconds. With 400 ms, clicks at 0, 300 and
    // 500 ms give a click, a double click and a click: the second one clears the time, so the
    // third cannot pair with it.
    if (it->lastActivate && now - it->lastActivate <= static_cast<gint64>(DoubleClickMs()) * 1000) {
      it->lastActivate = 0;
      TrayPost(*it, JX_TRAY_DBLCLK);
    } else {
      it->lastActivate = now;
      // Sent at once, without waiting to see whether a second click follows; a double click
      // therefore arrives as a click and then a double click.
      TrayPost(*it, JX_TRAY_LBUTTONUP);
    }
  } else if (!g_strcmp0(method, "ContextMenu")) {
    TrayPost(*it, JX_TRAY_RBUTTONUP);
  }
  // Scroll and SecondaryActivate arrive here too: they are answered but send nothing to the owner.
  g_dbus_method_invocation_return_value(inv, nullptr);
}

// Reads a property of either object. Values are made from the item at each read, so the setters
// only have to store the new state and emit a signal. On failure it returns null with `error` set,
// as GDBus requires.
GVariant* OnGet(GDBusConnection*, const gchar*, const gchar*, const gchar* iface, const gchar* prop, GError** error,
                gpointer data) {
  TrayItem* it = TrayFind(GPOINTER_TO_UINT(data));
  if (!it) {
    g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_OBJECT, "item removed");
    return nullptr;
  }
  if (!g_strcmp0(iface, "com.canonical.dbusmenu")) {
    if (!g_strcmp0(prop, "Version")) return g_variant_new_uint32(3);
    if (!g_strcmp0(prop, "TextDirection")) return g_variant_new_string("ltr");
    if (!g_strcmp0(prop, "Status")) return g_variant_new_string("normal");
    // The one menu property left is IconThemePath, declared as a list of strings, so an empty list
    // is the answer.
    return g_variant_new_strv(nullptr, 0);
  }
  const std::string tip = BusText(it->tip);
  if (!g_strcmp0(prop, "Category")) return g_variant_new_string("ApplicationStatus");
  if (!g_strcmp0(prop, "Id")) return g_variant_new_string(it->busName.c_str());
  if (!g_strcmp0(prop, "Title")) return g_variant_new_string(tip.c_str());
  if (!g_strcmp0(prop, "Status")) return g_variant_new_string("Active");
  if (!g_strcmp0(prop, "WindowId")) return g_variant_new_int32(0);
  if (!g_strcmp0(prop, "IconName")) return g_variant_new_string(BusText(it->icon.themeName).c_str());
  if (!g_strcmp0(prop, "IconPixmap")) return Pixmaps(it->icon);
  if (!g_strcmp0(prop, "OverlayIconPixmap") || !g_strcmp0(prop, "AttentionIconPixmap"))
    return Pixmaps(Jx_PortTrayIcon());
  if (!g_strcmp0(prop, "ToolTip"))
    return g_variant_new("(s@a(iiay)ss)", "", Pixmaps(Jx_PortTrayIcon()), tip.c_str(), "");
  if (!g_strcmp0(prop, "ItemIsMenu")) return g_variant_new_boolean(FALSE);
  // The path is given even when no menu is set; the menu object exists for as long as the icon and
  // then shows an empty root.
  if (!g_strcmp0(prop, "Menu")) return g_variant_new_object_path(kMenuPath);
  // The properties not handled above are declared as strings, so an empty string fits their type.
  return g_variant_new_string("");
}

// There is no setter, in keeping with the read-only properties in kXml.
const GDBusInterfaceVTable kVTable = {OnMethod, OnGet, nullptr, {}};

// Announces the item to the desktop's watcher and waits for the answer, at most kCallTimeoutMs.
// False when the watcher is gone, refuses or does not answer in time.
bool RegisterWithWatcher(TrayItem* it) {
  GError* err = nullptr;
  GVariant* r = g_dbus_connection_call_sync(it->bus, kWatcher, kWatcherPath, kWatcher, "RegisterStatusNotifierItem",
                                            g_variant_new("(s)", it->busName.c_str()), nullptr,
                                            G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &err);
  if (err) g_error_free(err);
  if (!r) return false;
  g_variant_unref(r);
  return true;
}

// Runs once soon after the watch is set up if the watcher is there, and again whenever it returns.
// JxPortTrayAdd has already registered the icon by then, so only a return after a loss does
// anything.
void OnWatcherAppeared(GDBusConnection*, const gchar*, const gchar*, gpointer data) {
  TrayItem* it = TrayFind(GPOINTER_TO_UINT(data));
  if (!it || !it->watcherLost) return;
  it->watcherLost = false;
  RegisterWithWatcher(it);
}

void OnWatcherVanished(GDBusConnection*, const gchar*, gpointer data) {
  if (TrayItem* it = TrayFind(GPOINTER_TO_UINT(data))) it->watcherLost = true;
}

// Serves both notification signals. They are sent for other programs' balloons as well, so one
// counts only if its id is that of this icon's open balloon.
void OnNotificationSignal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* signal,
                          GVariant* params, gpointer data) {
  TrayItem* it = TrayFind(GPOINTER_TO_UINT(data));
  if (!it || !it->notification) return;
  if (!g_strcmp0(signal, "ActionInvoked")) {
    // Unpacking with a format that does not match the value is a programming error in GLib, so the
    // type is checked first.
    if (!g_variant_is_of_type(params, G_VARIANT_TYPE("(us)"))) return;
    guint32 id = 0;
    const gchar* action = nullptr;
    g_variant_get(params, "(u&s)", &id, &action);
    if (id != it->notification) return;
    // The id is kept, because the daemon's close signal for this balloon is still to come and
    // clears it.
    it->swallowClose = true;
    TrayPost(*it, JX_NIN_BALLOONUSERCLICK);
    return;
  }
  if (!g_variant_is_of_type(params, G_VARIANT_TYPE("(uu)"))) return;
  guint32 id = 0, reason = 0;
  g_variant_get(params, "(uu)", &id, &reason);
  if (id != it->notification) return;
  it->notification = 0;
  if (it->swallowClose) {
    it->swallowClose = false;
    return;
  }
  // Reason 1 is expiry and 2 dismissal by the user, both reported as a timeout; anything else,
  // such as a close asked for by JxPortTrayHideBalloon, is reported as hidden.
  TrayPost(*it, reason == 1 || reason == 2 ? JX_NIN_BALLOONTIMEOUT : JX_NIN_BALLOONHIDE);
}

// Undoes what JxPortTrayAdd set up, as far as it got. Watch, subscriptions and objects go before
// the connection they belong to. A second call returns at once, since the first one leaves bus
// null.
void Teardown(TrayItem* it) {
  if (!it->bus) return;
  if (it->watch) g_bus_unwatch_name(it->watch);
  if (it->closedSub) g_dbus_connection_signal_unsubscribe(it->bus, it->closedSub);
  if (it->actionSub) g_dbus_connection_signal_unsubscribe(it->bus, it->actionSub);
  if (it->itemReg) g_dbus_connection_unregister_object(it->bus, it->itemReg);
  if (it->menuReg) g_dbus_connection_unregister_object(it->bus, it->menuReg);
  // Closing the connection gives the bus name up: the watcher sees the item
  // go.
  g_dbus_connection_close_sync(it->bus, nullptr, nullptr);
  g_object_unref(it->bus);
  it->bus = nullptr;
}

// The hook for menu changes. It does not know which menu changed, so every icon with a menu
// announces its whole tree (parent 0) as changed, and the desktop fetches the layout again.
void OnMenusChanged() {
  const uint32_t rev = JxPortMenuRevision();
  for (auto& [n, it] : g_items)
    if (it->menu) Emit(*it, kMenuPath, "com.canonical.dbusmenu", "LayoutUpdated", g_variant_new("(ui)", rev, 0));
}

// Opens a new connection instead of GLib's shared one, so that closing it gives up this icon's
// name and leaves the other icons alone. Null when there is no session bus or it cannot be
// reached.
GDBusConnection* OpenBus() {
  gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!address) return nullptr;
  GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
      address,
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr);
  g_free(address);
  // Losing the bus must not end the program.
  if (bus) g_dbus_connection_set_exit_on_close(bus, FALSE);
  return bus;
}

// Asks the bus itself whether anybody owns the watcher's name. No answer counts as no watcher.
bool HasWatcher(GDBusConnection* bus) {
  GVariant* r = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                            "org.freedesktop.DBus", "NameHasOwner", g_variant_new("(s)", kWatcher),
                                            G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr,
                                            nullptr);
  if (!r) return false;
  gboolean has = FALSE;
  g_variant_get(r, "(b)", &has);
  g_variant_unref(r);
  return has;
}

}  // namespace

// Creates the icon in steps, each needing the one before: connection, watcher check, number, bus
// name, objects, registration, and last the subscriptions. Any failure up to the registration
// takes everything back and returns 0. The bus calls block, each up to kCallTimeoutMs.
uint32_t JxPortTrayAdd(JX_HWND owner, uint32_t iconId, uint32_t callbackMessage, const Jx_PortTrayIcon& icon,
                       const std::u16string& tooltip) {
  if (!JxPortIsWindow(owner)) return 0;
  // Done once per process: the first icon parses the interfaces and installs the menu hook, which
  // later icons share.
  if (!g_node) {
    g_node = g_dbus_node_info_new_for_xml(kXml, nullptr);
    JxPortMenuSetChangeHook(OnMenusChanged);
  }
  auto it = std::make_unique<TrayItem>();
  it->owner = owner;
  it->iconId = iconId;
  it->callback = callbackMessage;
  it->icon = icon;
  it->tip = tooltip;
  it->bus = OpenBus();
  if (!it->bus || !HasWatcher(it->bus)) {
    // The item is not in g_items yet; the unique_ptr frees it after the connection is closed.
    Teardown(it.get());
    return 0;
  }
  while (!g_nextTray || g_items.count(g_nextTray)) ++g_nextTray;
  it->number = g_nextTray++;
  gpointer key = GUINT_TO_POINTER(it->number);
  // Process id and serial keep the name unique: process 4242 asks for a name ending in -4242-1 for
  // its first icon.
  it->busName = "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-" + std::to_string(++g_serial);
  GVariant* r = g_dbus_connection_call_sync(it->bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                            "org.freedesktop.DBus", "RequestName",
                                            g_variant_new("(su)", it->busName.c_str(), 4u), G_VARIANT_TYPE("(u)"),
                                            G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, nullptr);
  guint32 reply = 0;
  if (r) {
    g_variant_get(r, "(u)", &reply);
    g_variant_unref(r);
  }
  // Flag 4 asks not to be queued behind another owner, and reply 1 means the name is ours.
  // Otherwise the objects stay unregistered, and the check on itemReg below ends the attempt.
  if (reply == 1) {
    it->itemReg = g_dbus_connection_register_object(it->bus, kItemPath, g_node->interfaces[0], &kVTable, key,
                                                    nullptr, nullptr);
    it->menuReg = g_dbus_connection_register_object(it->bus, kMenuPath, g_node->interfaces[1], &kVTable, key,
                                                    nullptr, nullptr);
  }
  TrayItem* raw = it.get();
  // Stored before the watcher hears of it, because the handlers find the item only through
  // g_items.
  g_items[raw->number] = std::move(it);
  // The objects must be in place before the registration, since the desktop may ask for their
  // properties as soon as it knows the name.
  if (!raw->itemReg || !raw->menuReg || !RegisterWithWatcher(raw)) {
    Teardown(raw);
    g_items.erase(raw->number);
    return 0;
  }
  raw->watch = g_bus_watch_name_on_connection(raw->bus, kWatcher, G_BUS_NAME_WATCHER_FLAGS_NONE, OnWatcherAppeared,
                                              OnWatcherVanished, key, nullptr);
  // No sender is named, so path, interface and signal select what arrives, and
  // OnNotificationSignal compares the id.
  raw->closedSub = g_dbus_connection_signal_subscribe(raw->bus, nullptr, kNotifications, "NotificationClosed",
                                                      kNotificationsPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
                                                      OnNotificationSignal, key, nullptr);
  raw->actionSub = g_dbus_connection_signal_subscribe(raw->bus, nullptr, kNotifications, "ActionInvoked",
                                                      kNotificationsPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
                                                      OnNotificationSignal, key, nullptr);
  return raw->number;
}

bool JxPortTraySetIcon(uint32_t tray, const Jx_PortTrayIcon& icon) {
  TrayItem* it = TrayFind(tray);
  if (!it) return false;
  it->icon = icon;
  // The signal carries no picture; the desktop reads IconPixmap and IconName again, so the new
  // icon has to be stored first.
  Emit(*it, kItemPath, "org.kde.StatusNotifierItem", "NewIcon", nullptr);
  return true;
}

bool JxPortTraySetTooltip(uint32_t tray, const std::u16string& tooltip) {
  TrayItem* it = TrayFind(tray);
  if (!it) return false;
  it->tip = tooltip;
  Emit(*it, kItemPath, "org.kde.StatusNotifierItem", "NewToolTip", nullptr);
  // OnGet serves the same text as the title, so both properties are announced.
  Emit(*it, kItemPath, "org.kde.StatusNotifierItem", "NewTitle", nullptr);
  return true;
}

// Shows a balloon, in place of one still open. True once the daemon has accepted it and
// JX_NIN_BALLOONSHOW is posted; false for an unknown icon or when the daemon does not answer.
bool JxPortTrayShowBalloon(uint32_t tray, uint32_t infoFlags, const std::u16string& title,
                           const std::u16string& text) {
  TrayItem* it = TrayFind(tray);
  if (!it) return false;
  const char* icon = "";
  // Only the low four bits choose the picture; flags such as JX_NIIF_NOSOUND lie outside them.
  switch (infoFlags & 0xF) {
    case JX_NIIF_INFO:
      icon = "dialog-information";
      break;
    case JX_NIIF_WARNING:
      icon = "dialog-warning";
      break;
    case JX_NIIF_ERROR:
      icon = "dialog-error";
      break;
    default:
      break;
  }
  const std::string summary = BusText(title);
  // The body may be read as markup, so "a < b" is sent with the sign escaped; the summary is plain
  // text and goes as it is.
  gchar* body = g_markup_escape_text(BusText(text).c_str(), -1);
  GVariantBuilder actions, hints;
  g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
  // Actions come as pairs of key and label. "default" is the one invoked by clicking the balloon
  // itself, which makes ActionInvoked arrive.
  g_variant_builder_add(&actions, "s", "default");
  g_variant_builder_add(&actions, "s", "");
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  if (infoFlags & JX_NIIF_NOSOUND) g_variant_builder_add(&hints, "{sv}", "suppress-sound", g_variant_new_boolean(TRUE));
  GVariant* r = g_dbus_connection_call_sync(
      it->bus, kNotifications, kNotificationsPath, kNotifications, "Notify",
      g_variant_new("(susss@as@a{sv}i)", "drovana", it->notification, icon, summary.c_str(), body,
                    g_variant_builder_end(&actions), g_variant_builder_end(&hints), -1),
      G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, nullptr);
  g_free(body);
  // The answer may have come after the icon went (the call runs the loop
  // of no one, but stay careful).
  it = TrayFind(tray);
  if (!r || !it) {
    if (r) g_variant_unref(r);
    return false;
  }
  guint32 id = 0;
  g_variant_get(r, "(u)", &id);
  g_variant_unref(r);
  it->notification = id;
  // A click on the balloon before must not silence the close of this one.
  it->swallowClose = false;
  TrayPost(*it, JX_NIN_BALLOONSHOW);
  return true;
}

// Only asks the daemon to close the balloon. The id stays set until the close signal comes, which
// clears it and posts JX_NIN_BALLOONHIDE.
void JxPortTrayHideBalloon(uint32_t tray) {
  TrayItem* it = TrayFind(tray);
  if (!it || !it->notification) return;
  GVariant* r = g_dbus_connection_call_sync(it->bus, kNotifications, kNotificationsPath, kNotifications,
                                            "CloseNotification", g_variant_new("(u)", it->notification), nullptr,
                                            G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, nullptr);
  if (r) g_variant_unref(r);
}

// Sets the icon's menu, or takes it away with 0; a number that is no menu is refused and the old
// one stays.
bool JxPortTraySetMenu(uint32_t tray, uint32_t menu) {
  TrayItem* it = TrayFind(tray);
  if (!it || (menu && !JxPortIsMenu(menu))) return false;
  it->menu = menu;
  Emit(*it, kMenuPath, "com.canonical.dbusmenu", "LayoutUpdated", g_variant_new("(ui)", JxPortMenuRevision(), 0));
  return true;
}

// Takes the icon off the desktop; an unknown number is ignored. The owner gets no message about
// it.
void JxPortTrayRemove(uint32_t tray) {
  auto found = g_items.find(tray);
  if (found == g_items.end()) return;
  Teardown(found->second.get());
  g_items.erase(found);
}

std::string JxPortTrayBusName(uint32_t tray) {
  TrayItem* it = TrayFind(tray);
  return it ? it->busName : std::string();
}

// Runs the default main context by hand, so that bus callbacks are delivered without a main loop.
// Waits at most about timeoutMs for a first event, then handles what is pending; 0 or less skips
// the wait.
void JxPortTrayDispatch(int timeoutMs) {
  if (timeoutMs > 0) {
    bool fired = false;
    GSource* t = g_timeout_source_new(static_cast<guint>(timeoutMs));
    g_source_set_callback(
        t,
        [](gpointer f) -> gboolean {
          *static_cast<bool*>(f) = true;
          return G_SOURCE_REMOVE;
        },
        &fired, nullptr);
    // The timer is there to wake the blocking iteration below when nothing else happens.
    g_source_attach(t, nullptr);
    g_main_context_iteration(nullptr, TRUE);
    // The callback writes to a local variable, so the source must be gone before this block ends,
    // also when another event ended the wait.
    g_source_destroy(t);
    g_source_unref(t);
  }
  // The limit of 64 rounds lets the call return even if new events keep coming in.
  for (int i = 0; i < 64 && g_main_context_pending(nullptr); ++i) g_main_context_iteration(nullptr, FALSE);
}
