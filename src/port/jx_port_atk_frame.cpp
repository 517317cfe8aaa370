// The window's frame (its toolkit accessible, whose last child is the top
// of the window's accessible tree), the objects' events turned into the
// bus's signals, and the tree changes.
#include <atk/atk.h>
#include <gtk/gtk-a11y.h>
#include <gtk/gtk.h>

#include <atomic>
#include <unordered_set>
#include <vector>

#include "port/jx_port_atk.h"
#include "port/jx_port_atk_internal.h"
#include "port/jx_port_window.h"

namespace jx_portatk {
namespace {

// ---- the window's frame ------------------------------------------------------------------

struct JxAtkFrame {
  GtkWindowAccessible parent;
};
struct JxAtkFrameClass {
  GtkWindowAccessibleClass parent_class;
};
G_DEFINE_TYPE(JxAtkFrame, jx_atk_frame, GTK_TYPE_WINDOW_ACCESSIBLE)

JX_HWND FrameHwnd(AtkObject* obj) {
  GtkWidget* w = gtk_accessible_get_widget(GTK_ACCESSIBLE(obj));
  return w ? static_cast<JX_HWND>(g_object_get_data(G_OBJECT(w), kHwndKey)) : nullptr;
}

// The top of the window's tree, with one reference the caller owns.
IAccessible* Top(JX_HWND hwnd) {
  return hwnd ? JxPortAccessibleFromResult(JxPortSendMessage(hwnd, kWmGetObject, 0, OBJID_CLIENT)) : nullptr;
}

gint FrameChildCount(AtkObject* obj) {
  const gint own = ATK_OBJECT_CLASS(jx_atk_frame_parent_class)->get_n_children(obj);
  IAccessible* top = Top(FrameHwnd(obj));
  if (!top) return own;
  top->Release();
  return own + 1;
}

AtkObject* FrameRefChild(AtkObject* obj, gint i) {
  const gint own = ATK_OBJECT_CLASS(jx_atk_frame_parent_class)->get_n_children(obj);
  if (i < own) return ATK_OBJECT_CLASS(jx_atk_frame_parent_class)->ref_child(obj, i);
  if (i != own) return nullptr;
  JX_HWND hwnd = FrameHwnd(obj);
  IAccessible* top = Top(hwnd);
  AtkObject* out = Wrap(top, hwnd, obj);
  if (top) top->Release();
  return out;
}

// A window that the system shows as a dialog (a modal form) is one for
// assistive tools too.
AtkRole FrameRole(AtkObject* obj) {
  GtkWidget* w = gtk_accessible_get_widget(GTK_ACCESSIBLE(obj));
  if (w && GTK_IS_WINDOW(w) && gtk_window_get_type_hint(GTK_WINDOW(w)) == GDK_WINDOW_TYPE_HINT_DIALOG)
    return ATK_ROLE_DIALOG;
  return ATK_OBJECT_CLASS(jx_atk_frame_parent_class)->get_role(obj);
}

void jx_atk_frame_init(JxAtkFrame*) {}
void jx_atk_frame_class_init(JxAtkFrameClass* klass) {
  ATK_OBJECT_CLASS(klass)->get_n_children = FrameChildCount;
  ATK_OBJECT_CLASS(klass)->ref_child = FrameRefChild;
  ATK_OBJECT_CLASS(klass)->get_role = FrameRole;
}

struct JxGtkWindow {
  GtkWindow parent;
};
struct JxGtkWindowClass {
  GtkWindowClass parent_class;
};
G_DEFINE_TYPE(JxGtkWindow, jx_gtk_window, GTK_TYPE_WINDOW)
void jx_gtk_window_init(JxGtkWindow*) {}
void jx_gtk_window_class_init(JxGtkWindowClass* klass) {
  gtk_widget_class_set_accessible_type(GTK_WIDGET_CLASS(klass), jx_atk_frame_get_type());
}

// ---- events ---------------------------------------------------------------------------------

void OnWinEvent(void*, uint32_t event, Jx_PortWnd* hwnd, int32_t object, int32_t) {
  IAccessible* acc = JxPortAccessibleFromResult(JxPortSendMessage(hwnd, kWmGetObject, 0, object));
  if (!acc) return;
  AtkObject* obj = Wrap(acc, hwnd, nullptr);
  acc->Release();
  if (!obj) return;
  atk_object_get_parent(obj);
  JxAtkNode* n = Node(obj);
  switch (event) {
    case EVENT_OBJECT_FOCUS: {
      // The object that had the focus tells that it lost it first; an
      // object focused again (an announcement) tells its focus again.
      JxAtkNode* before = g_focus;
      g_focus = Node(g_object_ref(obj));
      if (before && before != n) atk_object_notify_state_change(ATK_OBJECT(before), ATK_STATE_FOCUSED, FALSE);
      if (before) g_object_unref(before);
      atk_object_notify_state_change(obj, ATK_STATE_FOCUSED, TRUE);
      break;
    }
    case EVENT_OBJECT_STATECHANGE: {
      bool ok;
      const uint32_t bits = StateBits(n->acc, &ok);
      const std::pair<uint32_t, AtkStateType> map[] = {
          {STATE_SYSTEM_FOCUSED, ATK_STATE_FOCUSED},   {STATE_SYSTEM_SELECTED, ATK_STATE_SELECTED},
          {STATE_SYSTEM_PRESSED, ATK_STATE_PRESSED},   {STATE_SYSTEM_CHECKED, ATK_STATE_CHECKED},
          {STATE_SYSTEM_EXPANDED, ATK_STATE_EXPANDED}, {STATE_SYSTEM_COLLAPSED, ATK_STATE_COLLAPSED},
          {STATE_SYSTEM_INVISIBLE, ATK_STATE_SHOWING}, {STATE_SYSTEM_UNAVAILABLE, ATK_STATE_ENABLED},
      };
      for (const auto& [bit, state] : map) {
        if ((bits ^ n->lastState) & bit) {
          bool on = (bits & bit) != 0;
          if (bit == STATE_SYSTEM_INVISIBLE || bit == STATE_SYSTEM_UNAVAILABLE) on = !on;
          atk_object_notify_state_change(obj, state, on);
        }
      }
      n->lastState = bits;
      break;
    }
    case EVENT_OBJECT_NAMECHANGE: g_object_notify(G_OBJECT(obj), "accessible-name"); break;
    case EVENT_OBJECT_DESCRIPTIONCHANGE: g_object_notify(G_OBJECT(obj), "accessible-description"); break;
    case EVENT_OBJECT_TEXTSELECTIONCHANGED: TellTextChanges(n); break;
    case EVENT_OBJECT_VALUECHANGE: {
      // An edit tells its text as the desktop's entries do.
      if (IJxAccessibleText* edit = Edit(n)) {
        edit->Release();
        TellTextChanges(n);
        break;
      }
      gchar* text = nullptr;
      gdouble value = 0;
      GetValueAndText(ATK_VALUE(obj), &value, &text);
      g_signal_emit_by_name(obj, "value-changed", value, text);
      g_free(text);
      break;
    }
    default: break;
  }
  g_object_unref(obj);
}

std::atomic<bool> g_treeNoticePending{false};

}  // namespace
}  // namespace jx_portatk

void JxPortNoteAccessibleTreeChange(Jx_PortWnd* hwnd) {
  using namespace jx_portatk;
  if (g_treeNoticePending.exchange(true)) return;
  if (!JxPortPostMessage(hwnd, JX_WM_ACCESSIBLE_TREE, 0, 0)) g_treeNoticePending = false;
}

void JxPortAccessibleTreeChanged() {
  using namespace jx_portatk;
  g_treeNoticePending = false;
  // Each exposed object is held for the walk: signals may run handlers
  // that drop other references.
  std::vector<JxAtkNode*> nodes;
  for (auto& [acc, node] : Cache()) nodes.push_back(Node(g_object_ref(node)));
  for (JxAtkNode* n : nodes) {
    AtkObject* obj = ATK_OBJECT(n);
    int32_t role = 0;
    if (!Number(n->acc, &IAccessible::get_accRole, &role)) {
      // The node is gone: the object turns defunct. A parent whose
      // children were read tells the removal itself below.
      if (!(n->lastState & 0x80000000u)) {
        n->lastState |= 0x80000000u;
        atk_object_notify_state_change(obj, ATK_STATE_DEFUNCT, TRUE);
        AtkObject* parent = obj->accessible_parent;
        const bool told = parent && G_TYPE_CHECK_INSTANCE_TYPE(parent, jx_atk_node_get_type()) &&
                          Node(parent)->children;
        if (parent && !told) g_signal_emit_by_name(parent, "children-changed::remove", -1, obj);
      }
      continue;
    }
    if (!n->children) continue;
    // Children that left (destroyed or moved elsewhere, read by a client
    // or only counted) are told with their old index, last first; then
    // the newcomers with their new index.
    std::vector<IAccessible*> now = CurrentChildren(n);
    std::vector<IAccessible*>& before = *n->children;
    // Sets keep a parent of thousands of children linear.
    const std::unordered_set<IAccessible*> inNow(now.begin(), now.end()), inBefore(before.begin(), before.end());
    for (size_t i = before.size(); i-- > 0;) {
      if (inNow.count(before[i])) continue;
      AtkObject* child = Wrap(before[i], n->hwnd, nullptr);
      if (!child) continue;
      g_signal_emit_by_name(obj, "children-changed::remove", static_cast<gint>(i), child);
      if (child->accessible_parent == obj) {
        // Moved or gone: the object no longer names this parent.
        g_object_unref(child->accessible_parent);
        child->accessible_parent = nullptr;
      }
      g_object_unref(child);
    }
    for (size_t i = 0; i < now.size(); ++i) {
      if (inBefore.count(now[i])) continue;
      AtkObject* child = Wrap(now[i], n->hwnd, nullptr);
      if (!child) continue;
      if (child->accessible_parent != obj) atk_object_set_parent(child, obj);
      g_signal_emit_by_name(obj, "children-changed::add", static_cast<gint>(i), child);
      g_object_unref(child);
    }
    ReleaseAll(before);
    before.swap(now);
  }
  for (JxAtkNode* n : nodes) g_object_unref(n);
}

int JxPortAtkRole(int role, uint32_t state) {
  using namespace jx_portatk;
  if (state & STATE_SYSTEM_PROTECTED) return ATK_ROLE_PASSWORD_TEXT;
  static const std::pair<int, AtkRole> kRoles[] = {
      {1, ATK_ROLE_TITLE_BAR},     {2, ATK_ROLE_MENU_BAR},      {3, ATK_ROLE_SCROLL_BAR},
      {9, ATK_ROLE_WINDOW},        {10, ATK_ROLE_PANEL},        {11, ATK_ROLE_MENU},
      {12, ATK_ROLE_MENU_ITEM},    {13, ATK_ROLE_TOOL_TIP},     {15, ATK_ROLE_DOCUMENT_FRAME},
      {16, ATK_ROLE_PANEL},        {18, ATK_ROLE_DIALOG},       {20, ATK_ROLE_GROUPING},
      {21, ATK_ROLE_SEPARATOR},    {22, ATK_ROLE_TOOL_BAR},     {23, ATK_ROLE_STATUSBAR},
      {24, ATK_ROLE_TABLE},        {25, ATK_ROLE_COLUMN_HEADER}, {28, ATK_ROLE_TABLE_ROW},
      {29, ATK_ROLE_TABLE_CELL},   {30, ATK_ROLE_LINK},         {33, ATK_ROLE_LIST},
      {34, ATK_ROLE_LIST_ITEM},    {35, ATK_ROLE_TREE},         {36, ATK_ROLE_TREE_ITEM},
      {37, ATK_ROLE_PAGE_TAB},     {40, ATK_ROLE_IMAGE},        {41, ATK_ROLE_LABEL},
      {42, ATK_ROLE_ENTRY},        {43, ATK_ROLE_PUSH_BUTTON},  {44, ATK_ROLE_CHECK_BOX},
      {45, ATK_ROLE_RADIO_BUTTON}, {46, ATK_ROLE_COMBO_BOX},    {48, ATK_ROLE_PROGRESS_BAR},
      {51, ATK_ROLE_SLIDER},       {52, ATK_ROLE_SPIN_BUTTON},  {60, ATK_ROLE_PAGE_TAB_LIST},
      {61, ATK_ROLE_CALENDAR},
  };
  for (const auto& [msaa, atk] : kRoles)
    if (msaa == role) return atk;
  return ATK_ROLE_UNKNOWN;
}

GtkWidget* JxPortNewAccessibleWindow(int popup) {
  using namespace jx_portatk;
  static const bool kSink = (JxPortSetWinEventSink(OnWinEvent, nullptr), true);
  (void)kSink;
  return GTK_WIDGET(
      g_object_new(jx_gtk_window_get_type(), "type", popup ? GTK_WINDOW_POPUP : GTK_WINDOW_TOPLEVEL, nullptr));
}
