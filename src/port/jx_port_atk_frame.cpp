// The window's frame (its toolkit accessible, whose last child is the top
// of the window's accessible tree), the objects' events turned into the
// bus's signals, and the tree changes.
#include <atk/atk.h>
#include <gtk/gtk-a11y.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <atomic>
#include <unordered_set>
#include <vector>

#include "port/jx_port_atk.h"
#include "port/jx_port_atk_internal.h"
#include "port/jx_port_window.h"

namespace jx_portatk {

IAccessible* Top(JX_HWND hwnd) {
  return hwnd ? JxPortAccessibleFromResult(JxPortSendMessage(hwnd, kWmGetObject, 0, OBJID_CLIENT)) : nullptr;
}

GtkWidget* ToplevelOf(JX_HWND hwnd) {
  if (!hwnd) return nullptr;
  GtkWidget* found = nullptr;
  GList* tops = gtk_window_list_toplevels();
  for (GList* l = tops; l && !found; l = l->next)
    if (g_object_get_data(G_OBJECT(l->data), kHwndKey) == hwnd) found = GTK_WIDGET(l->data);
  g_list_free(tops);
  return found;
}

AtkObject* FrameOf(JX_HWND hwnd) {
  GtkWidget* widget = ToplevelOf(hwnd);
  return widget ? gtk_widget_get_accessible(widget) : nullptr;
}

namespace {

// ---- the window's frame ------------------------------------------------------------------

struct JxAtkFrame {
  GtkWindowAccessible parent;
  // The top of the window's tree as last reported (held), or null: its
  // changes are told against it.
  IAccessible* top;
};
struct JxAtkFrameClass {
  GtkWindowAccessibleClass parent_class;
};
G_DEFINE_TYPE(JxAtkFrame, jx_atk_frame, GTK_TYPE_WINDOW_ACCESSIBLE)

JxAtkFrame* Frame(gpointer p) { return reinterpret_cast<JxAtkFrame*>(p); }

// The frames alive, for the tree changes.
std::unordered_set<JxAtkFrame*>& Frames() {
  static auto* frames = new std::unordered_set<JxAtkFrame*>();  // window thread
  return *frames;
}

JX_HWND FrameHwnd(AtkObject* obj) {
  GtkWidget* w = gtk_accessible_get_widget(GTK_ACCESSIBLE(obj));
  return w ? static_cast<JX_HWND>(g_object_get_data(G_OBJECT(w), kHwndKey)) : nullptr;
}

// Keeps the top as the one a client was told of.
void RememberTop(JxAtkFrame* f, IAccessible* top) {
  if (top == f->top) return;
  if (top) top->AddRef();
  if (f->top) f->top->Release();
  f->top = top;
}

gint FrameChildCount(AtkObject* obj) {
  const gint own = ATK_OBJECT_CLASS(jx_atk_frame_parent_class)->get_n_children(obj);
  IAccessible* top = Top(FrameHwnd(obj));
  RememberTop(Frame(obj), top);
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
  RememberTop(Frame(obj), top);
  if (top) top->Release();
  return out;
}

// Tells a frame's top that came or went since it was last reported, as a
// node tells its children.
void TellFrameChange(JxAtkFrame* f) {
  AtkObject* obj = ATK_OBJECT(f);
  const JX_HWND hwnd = FrameHwnd(obj);
  IAccessible* now = Top(hwnd);
  if (now != f->top) {
    const gint at = ATK_OBJECT_CLASS(jx_atk_frame_parent_class)->get_n_children(obj);
    if (AtkObject* old = Wrap(f->top, hwnd, nullptr)) {
      g_signal_emit_by_name(obj, "children-changed::remove", at, old);
      if (old->accessible_parent == obj) {
        g_object_unref(old->accessible_parent);
        old->accessible_parent = nullptr;
      }
      g_object_unref(old);
    }
    RememberTop(f, now);
    if (AtkObject* child = Wrap(now, hwnd, obj)) {
      if (child->accessible_parent != obj) atk_object_set_parent(child, obj);
      g_signal_emit_by_name(obj, "children-changed::add", at, child);
      g_object_unref(child);
    }
  }
  if (now) now->Release();
}

// A window that the system shows as a dialog (a modal form) is one for
// assistive tools too.
AtkRole FrameRole(AtkObject* obj) {
  GtkWidget* w = gtk_accessible_get_widget(GTK_ACCESSIBLE(obj));
  if (w && GTK_IS_WINDOW(w) && gtk_window_get_type_hint(GTK_WINDOW(w)) == GDK_WINDOW_TYPE_HINT_DIALOG)
    return ATK_ROLE_DIALOG;
  return ATK_OBJECT_CLASS(jx_atk_frame_parent_class)->get_role(obj);
}

// A window that gets the keyboard tells again where the keyboard is in it:
// its object may have taken the focus just before the window was told
// active (a box that focuses its button while it opens), and a screen
// reader names the focus of the active window only. Connected as a handler,
// it runs after the tools heard of the activation.
void FrameStateChanged(AtkObject* frame, const gchar* state, gboolean on, gpointer) {
  if (on && g_strcmp0(state, "active") == 0 && g_focus && g_focus->hwnd == FrameHwnd(frame))
    atk_object_notify_state_change(ATK_OBJECT(g_focus), ATK_STATE_FOCUSED, TRUE);
}

void jx_atk_frame_init(JxAtkFrame* f) {
  f->top = nullptr;
  Frames().insert(f);
  g_signal_connect(f, "state-change", G_CALLBACK(FrameStateChanged), nullptr);
}

void FrameFinalize(GObject* object) {
  JxAtkFrame* f = Frame(object);
  Frames().erase(f);
  RememberTop(f, nullptr);
  G_OBJECT_CLASS(jx_atk_frame_parent_class)->finalize(object);
}

void jx_atk_frame_class_init(JxAtkFrameClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = FrameFinalize;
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

std::atomic<bool> g_treeNoticePending{false};

// The object given the focus last while it was not yet placed in the
// tree (its form is still being built: the drawing side places the nodes
// later), by its window and event id; its focus is told once it is placed,
// where a client can find it.
Jx_PortWnd* g_unplacedFocusWnd = nullptr;
int32_t g_unplacedFocusId = 0;

void TellFocus(AtkObject* obj) {
  // The object that had the focus tells that it lost it first; an object
  // focused again (an announcement) tells its focus again.
  JxAtkNode* before = g_focus;
  g_focus = Node(g_object_ref(obj));
  if (before && before != Node(obj)) atk_object_notify_state_change(ATK_OBJECT(before), ATK_STATE_FOCUSED, FALSE);
  if (before) g_object_unref(before);
  atk_object_notify_state_change(obj, ATK_STATE_FOCUSED, TRUE);
}

// The object an event names (a reference the caller owns), or null; the
// window finds none while its tree has no top.
AtkObject* EventObject(Jx_PortWnd* hwnd, int32_t object) {
  IAccessible* acc = JxPortAccessibleFromResult(JxPortSendMessage(hwnd, kWmGetObject, 0, object));
  if (!acc) return nullptr;
  AtkObject* obj = Wrap(acc, hwnd, nullptr);
  acc->Release();
  return obj;
}

// Tells the focus held back for an object that is placed now.
void TellUnplacedFocus() {
  if (!g_unplacedFocusWnd) return;
  AtkObject* obj = EventObject(g_unplacedFocusWnd, g_unplacedFocusId);
  if (!obj) return;
  if (atk_object_get_parent(obj)) {
    g_unplacedFocusWnd = nullptr;
    TellFocus(obj);
  }
  g_object_unref(obj);
}

void OnWinEvent(void*, uint32_t event, Jx_PortWnd* hwnd, int32_t object, int32_t) {
  // A focus is told in a tree told whole: a client that hears of a box's
  // button before its frame told the box's form would look for the button
  // among children it holds and not find it.
  if (event == EVENT_OBJECT_FOCUS && g_treeNoticePending) JxPortAccessibleTreeChanged();
  AtkObject* obj = EventObject(hwnd, object);
  const bool placed = obj && atk_object_get_parent(obj);
  if (event == EVENT_OBJECT_FOCUS) {
    g_unplacedFocusWnd = placed ? nullptr : hwnd;
    g_unplacedFocusId = object;
  }
  if (!obj) return;
  JxAtkNode* n = Node(obj);
  switch (event) {
    case EVENT_OBJECT_FOCUS:
      if (placed) TellFocus(obj);
      break;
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
      if (!ATK_IS_VALUE(obj)) break;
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

}  // namespace
}  // namespace jx_portatk

void JxPortNoteAccessibleTreeChange(Jx_PortWnd* hwnd) {
  using namespace jx_portatk;
  if (g_treeNoticePending.exchange(true)) return;
  if (!JxPortPostMessage(hwnd, JX_WM_ACCESSIBLE_TREE, 0, 0)) g_treeNoticePending = false;
}

void JxPortAccessibleTreeNoticeDropped() { jx_portatk::g_treeNoticePending = false; }

void JxPortAccessibleTreeChanged() {
  using namespace jx_portatk;
  g_treeNoticePending = false;
  // Each exposed object is held for the walk: signals may run handlers
  // that drop other references.
  std::vector<JxAtkNode*> nodes, gone;
  for (auto& [acc, node] : Cache()) nodes.push_back(Node(g_object_ref(node)));
  for (JxAtkNode* n : nodes) {
    AtkObject* obj = ATK_OBJECT(n);
    int32_t role = 0;
    if (!Number(n->acc, &IAccessible::get_accRole, &role)) {
      // The node is gone: the object turns defunct. A parent whose
      // children were read tells the removal itself below.
      gone.push_back(n);
      if (!(n->lastState & 0x80000000u)) {
        n->lastState |= 0x80000000u;
        atk_object_notify_state_change(obj, ATK_STATE_DEFUNCT, TRUE);
        AtkObject* parent = obj->accessible_parent;
        // A frame tells the removal of its top itself below.
        const bool told = parent && ((G_TYPE_CHECK_INSTANCE_TYPE(parent, jx_atk_node_get_type()) &&
                                      Node(parent)->children) ||
                                     G_TYPE_CHECK_INSTANCE_TYPE(parent, jx_atk_frame_get_type()));
        if (parent && !told) g_signal_emit_by_name(parent, "children-changed::remove", -1, obj);
      }
      continue;
    }
    // An object a client met without a parent (its event was raised before
    // the drawing side placed it) is told to the parent it has now, unless
    // that parent tells it as its newcomer below.
    if (n->metUnplaced)
      if (AtkObject* parent = atk_object_get_parent(obj)) {
        n->metUnplaced = false;
        const bool told = G_TYPE_CHECK_INSTANCE_TYPE(parent, jx_atk_node_get_type()) && Node(parent)->children &&
                          std::find(Node(parent)->children->begin(), Node(parent)->children->end(), n->acc) ==
                              Node(parent)->children->end();
        if (!told) g_signal_emit_by_name(parent, "children-changed::add", atk_object_get_index_in_parent(obj), obj);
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
  // The objects gone leave the cache once every parent told their removal
  // (a parent's removal finds the very node a client knows).
  for (JxAtkNode* n : gone)
    if (auto it = Cache().find(n->acc); it != Cache().end() && it->second == n) {
      Cache().erase(it);
      g_object_unref(n);
    }
  for (JxAtkNode* n : nodes) g_object_unref(n);
  // A window's tree is made after the window is shown, and a form may be
  // built again in it: its frame tells the new top.
  std::vector<JxAtkFrame*> frames;
  for (JxAtkFrame* f : Frames()) frames.push_back(Frame(g_object_ref(f)));
  for (JxAtkFrame* f : frames) {
    TellFrameChange(f);
    g_object_unref(f);
  }
  // Last: the focused object is told in a tree told whole.
  TellUnplacedFocus();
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
