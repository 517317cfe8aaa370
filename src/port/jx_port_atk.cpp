// The bridge's node type: one toolkit accessible per accessible object,
// made on demand and holding a reference to it, with its place in the
// tree, its roles and states, its component (extents, hit test, focus)
// and its actions.
#include "port/jx_port_atk.h"

#include <atk/atk.h>
#include <gtk/gtk.h>

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "basic/jx_xstring.h"
#include "port/jx_port_atk_internal.h"
#include "port/jx_port_display.h"
#include "port/jx_port_window.h"

namespace jx_portatk {

VARIANT Self() {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_I4;
  v.lVal = CHILDID_SELF;
  return v;
}

std::string Utf8(BSTR b) {
  return b ? Jx_XString(b, static_cast<int>(SysStringLen(b))).ToUtf8() : std::string();
}

std::string Text(IAccessible* acc, HRESULT (IAccessible::*get)(VARIANT, BSTR*)) {
  BSTR b = nullptr;
  if ((acc->*get)(Self(), &b) != S_OK) return std::string();
  std::string out = Utf8(b);
  SysFreeString(b);
  out.resize(std::char_traits<char>::length(out.c_str()));
  return out;
}

bool Number(IAccessible* acc, HRESULT (IAccessible::*get)(VARIANT, VARIANT*), int32_t* out) {
  VARIANT v;
  if ((acc->*get)(Self(), &v) != S_OK || v.vt != VT_I4) return false;
  *out = v.lVal;
  return true;
}

// An element property of the object (empty VARIANT when none).
VARIANT Property(IAccessible* acc, int32_t id) {
  VARIANT v;
  VariantInit(&v);
  IRawElementProviderSimple* raw = nullptr;
  if (acc->QueryInterface(IID_IRawElementProviderSimple, reinterpret_cast<void**>(&raw)) == S_OK) {
    raw->GetPropertyValue(id, &v);
    raw->Release();
  }
  return v;
}

bool HasToggle(IAccessible* acc) {
  IRawElementProviderSimple* raw = nullptr;
  if (acc->QueryInterface(IID_IRawElementProviderSimple, reinterpret_cast<void**>(&raw)) != S_OK) return false;
  IUnknown* toggle = nullptr;
  raw->GetPatternProvider(UIA_TogglePatternId, &toggle);
  raw->Release();
  if (!toggle) return false;
  toggle->Release();
  return true;
}

IAccessible* FromDispatch(IDispatch* d) {
  if (!d) return nullptr;
  IAccessible* acc = nullptr;
  d->QueryInterface(IID_IAccessible, reinterpret_cast<void**>(&acc));
  d->Release();
  return acc;
}

// ---- the node object ------------------------------------------------------------------

struct JxAtkNodeClass {
  AtkObjectClass parent_class;
};

std::unordered_map<IAccessible*, JxAtkNode*>& Cache() {
  static auto* cache = new std::unordered_map<IAccessible*, JxAtkNode*>();  // window thread
  return *cache;
}

void ComponentInit(AtkComponentIface* iface);
void ActionInit(AtkActionIface* iface);

// Every object has a place on the screen and actions (maybe none); the
// text, editable-text and value interfaces come with subtypes, so that a
// client finds them only on what has them.
G_DEFINE_TYPE_WITH_CODE(JxAtkNode, jx_atk_node, ATK_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_COMPONENT, ComponentInit)
                            G_IMPLEMENT_INTERFACE(ATK_TYPE_ACTION, ActionInit))

IJxAccessibleText* EditOf(IAccessible* acc) {
  IJxAccessibleText* edit = nullptr;
  acc->QueryInterface(IID_IJxAccessibleText, reinterpret_cast<void**>(&edit));
  return edit;
}

IJxAccessibleText* Edit(JxAtkNode* n) { return EditOf(n->acc); }

enum : unsigned { kOffersText = 1, kOffersEditable = 2, kOffersValue = 4 };

// What an object offers besides its place and actions: a field (an edit,
// or an object in the role of one) its text, which the user may change;
// a static text its text; a range (scroll bar, progress bar, slider, spin
// button) its value.
unsigned Offers(IAccessible* acc) {
  if (IJxAccessibleText* edit = EditOf(acc)) {
    edit->Release();
    return kOffersText | kOffersEditable;
  }
  int32_t role = 0;
  if (!Number(acc, &IAccessible::get_accRole, &role)) return 0;
  switch (role) {
    case 42: return kOffersText | kOffersEditable;
    case 41: return kOffersText;
    case 3:
    case 48:
    case 51:
    case 52: return kOffersValue;
    default: return 0;
  }
}

void TextIfaceInit(gpointer iface, gpointer) { TextInit(static_cast<AtkTextIface*>(iface)); }
void EditableIfaceInit(gpointer iface, gpointer) { EditableInit(static_cast<AtkEditableTextIface*>(iface)); }
void ValueIfaceInit(gpointer iface, gpointer) { ValueInit(static_cast<AtkValueIface*>(iface)); }

// The node type that offers what the mask of Offers says (made once).
GType NodeType(unsigned offers) {
  static GType types[8] = {};
  offers &= 7;
  if (offers == 0) return jx_atk_node_get_type();
  if (types[offers]) return types[offers];
  const std::string name = "JxAtkNode" + std::to_string(offers);
  const GType type = g_type_register_static_simple(jx_atk_node_get_type(), name.c_str(), sizeof(JxAtkNodeClass),
                                                   nullptr, sizeof(JxAtkNode), nullptr, static_cast<GTypeFlags>(0));
  const std::pair<unsigned, std::pair<GType, GInterfaceInitFunc>> ifaces[] = {
      {kOffersText, {ATK_TYPE_TEXT, TextIfaceInit}},
      {kOffersEditable, {ATK_TYPE_EDITABLE_TEXT, EditableIfaceInit}},
      {kOffersValue, {ATK_TYPE_VALUE, ValueIfaceInit}},
  };
  for (const auto& [bit, iface] : ifaces) {
    if (!(offers & bit)) continue;
    const GInterfaceInfo info = {iface.second, nullptr, nullptr};
    g_type_add_interface_static(type, iface.first, &info);
  }
  return types[offers] = type;
}

JxAtkNode* g_focus = nullptr;

AtkObject* Wrap(IAccessible* acc, JX_HWND hwnd, AtkObject* parent) {
  if (!acc) return nullptr;
  auto it = Cache().find(acc);
  if (it != Cache().end()) {
    if (parent && !ATK_OBJECT(it->second)->accessible_parent) atk_object_set_parent(ATK_OBJECT(it->second), parent);
    return ATK_OBJECT(g_object_ref(it->second));
  }
  JxAtkNode* node = Node(g_object_new(NodeType(Offers(acc)), nullptr));
  acc->AddRef();
  node->acc = acc;
  node->hwnd = hwnd;
  // The cache holds the node while its object lives, as a toolkit's widget
  // holds its accessible: the bus's bridge tells a client that an object
  // went when its node is finalised, and a client that heard so drops it
  // from its parent's children for good.
  Cache()[acc] = Node(g_object_ref(node));
  atk_object_initialize(ATK_OBJECT(node), nullptr);
  if (parent) atk_object_set_parent(ATK_OBJECT(node), parent);
  // An edit's later changes are told against what it holds now.
  RememberText(node);
  return ATK_OBJECT(node);
}

uint32_t StateBits(IAccessible* acc, bool* ok) {
  int32_t state = 0;
  *ok = Number(acc, &IAccessible::get_accState, &state);
  return static_cast<uint32_t>(state);
}

bool IsProtected(JxAtkNode* n) {
  bool ok;
  return (StateBits(n->acc, &ok) & STATE_SYSTEM_PROTECTED) != 0;
}

void jx_atk_node_init(JxAtkNode* n) {
  n->acc = nullptr;
  n->hwnd = nullptr;
  n->lastState = 0;
  n->children = nullptr;
  n->name = new std::string();
  n->description = new std::string();
  n->scratch = new std::string();
  n->text = new std::string();
  n->caret = n->selStart = n->selEnd = 0;
  n->metUnplaced = false;
}

void Finalize(GObject* object) {
  JxAtkNode* n = Node(object);
  if (n->acc) {
    Cache().erase(n->acc);
    n->acc->Release();
  }
  if (n->children)
    for (IAccessible* child : *n->children) child->Release();
  delete n->children;
  delete n->name;
  delete n->description;
  delete n->scratch;
  delete n->text;
  G_OBJECT_CLASS(jx_atk_node_parent_class)->finalize(object);
}

const gchar* GetName(AtkObject* obj) {
  JxAtkNode* n = Node(obj);
  *n->name = Text(n->acc, &IAccessible::get_accName);
  return n->name->c_str();
}

const gchar* GetDescription(AtkObject* obj) {
  JxAtkNode* n = Node(obj);
  *n->description = Text(n->acc, &IAccessible::get_accDescription);
  return n->description->c_str();
}

AtkRole GetRole(AtkObject* obj) {
  JxAtkNode* n = Node(obj);
  int32_t role = 0;
  bool ok;
  const uint32_t state = StateBits(n->acc, &ok);
  if (!Number(n->acc, &IAccessible::get_accRole, &role)) return ATK_ROLE_UNKNOWN;
  // An edit is an entry (a password text when protected), whatever role
  // it reports while it has the focus or not.
  if (IJxAccessibleText* edit = Edit(n)) {
    edit->Release();
    role = 42;
  }
  return static_cast<AtkRole>(JxPortAtkRole(role, state));
}

gint CurrentChildCount(JxAtkNode* n) {
  int32_t count = 0;
  n->acc->get_accChildCount(&count);
  return count < 0 ? 0 : count;
}

std::vector<IAccessible*> CurrentChildren(JxAtkNode* n) {
  std::vector<IAccessible*> out;
  const gint count = CurrentChildCount(n);
  out.reserve(static_cast<size_t>(count));
  for (gint i = 0; i < count; ++i) {
    VARIANT id = Self();
    id.lVal = i + 1;
    IDispatch* d = nullptr;
    if (n->acc->get_accChild(id, &d) != S_OK) continue;
    if (IAccessible* child = FromDispatch(d)) out.push_back(child);
  }
  return out;
}

void ReleaseAll(const std::vector<IAccessible*>& list) {
  for (IAccessible* acc : list) acc->Release();
}

gint GetChildCount(AtkObject* obj) {
  JxAtkNode* n = Node(obj);
  std::vector<IAccessible*> now = CurrentChildren(n);
  if (!n->children) n->children = new std::vector<IAccessible*>();
  ReleaseAll(*n->children);
  n->children->swap(now);
  return static_cast<gint>(n->children->size());
}

AtkObject* RefChild(AtkObject* obj, gint i) {
  JxAtkNode* n = Node(obj);
  VARIANT id = Self();
  id.lVal = i + 1;
  IDispatch* d = nullptr;
  if (n->acc->get_accChild(id, &d) != S_OK) return nullptr;
  IAccessible* child = FromDispatch(d);
  AtkObject* out = Wrap(child, n->hwnd, obj);
  if (child) child->Release();
  return out;
}

AtkObject* GetParent(AtkObject* obj) {
  if (obj->accessible_parent) return obj->accessible_parent;
  JxAtkNode* n = Node(obj);
  IDispatch* d = nullptr;
  if (n->acc->get_accParent(&d) == S_OK) {
    IAccessible* parent = FromDispatch(d);
    AtkObject* p = Wrap(parent, n->hwnd, nullptr);
    if (parent) parent->Release();
    if (p) {
      atk_object_set_parent(obj, p);
      g_object_unref(p);  // the parent stays referenced by its children's link
    }
  }
  // The top of a window's tree lies in the window's frame, whichever of
  // them a client met first.
  if (!obj->accessible_parent && n->hwnd) {
    IAccessible* top = Top(n->hwnd);
    if (top == n->acc)
      if (AtkObject* frame = FrameOf(n->hwnd)) atk_object_set_parent(obj, frame);
    if (top) top->Release();
  }
  if (!obj->accessible_parent) n->metUnplaced = true;
  return obj->accessible_parent;
}

gint GetIndexInParent(AtkObject* obj) {
  AtkObject* parent = atk_object_get_parent(obj);
  if (!parent) return -1;
  const gint count = atk_object_get_n_accessible_children(parent);
  for (gint i = 0; i < count; ++i) {
    AtkObject* child = atk_object_ref_accessible_child(parent, i);
    if (child) g_object_unref(child);
    if (child == obj) return i;
  }
  return -1;
}

AtkStateSet* RefStateSet(AtkObject* obj) {
  JxAtkNode* n = Node(obj);
  AtkStateSet* set = atk_state_set_new();
  bool ok;
  const uint32_t bits = StateBits(n->acc, &ok);
  if (!ok) {
    atk_state_set_add_state(set, ATK_STATE_DEFUNCT);
    return set;
  }
  if (!(bits & STATE_SYSTEM_UNAVAILABLE)) {
    atk_state_set_add_state(set, ATK_STATE_ENABLED);
    atk_state_set_add_state(set, ATK_STATE_SENSITIVE);
  }
  VARIANT offscreen = Property(n->acc, UIA_IsOffscreenPropertyId);
  const bool hidden = (bits & STATE_SYSTEM_INVISIBLE) || (offscreen.vt == VT_BOOL && offscreen.boolVal);
  if (!hidden) {
    atk_state_set_add_state(set, ATK_STATE_VISIBLE);
    atk_state_set_add_state(set, ATK_STATE_SHOWING);
  }
  const std::pair<uint32_t, AtkStateType> map[] = {
      {STATE_SYSTEM_FOCUSED, ATK_STATE_FOCUSED},       {STATE_SYSTEM_SELECTED, ATK_STATE_SELECTED},
      {STATE_SYSTEM_PRESSED, ATK_STATE_PRESSED},       {STATE_SYSTEM_CHECKED, ATK_STATE_CHECKED},
      {STATE_SYSTEM_READONLY, ATK_STATE_READ_ONLY},    {STATE_SYSTEM_DEFAULT, ATK_STATE_DEFAULT},
      {STATE_SYSTEM_EXPANDED, ATK_STATE_EXPANDED},     {STATE_SYSTEM_COLLAPSED, ATK_STATE_COLLAPSED},
      {STATE_SYSTEM_FOCUSABLE, ATK_STATE_FOCUSABLE},   {STATE_SYSTEM_SELECTABLE, ATK_STATE_SELECTABLE},
      {STATE_SYSTEM_MULTISELECTABLE, ATK_STATE_MULTISELECTABLE}, {STATE_SYSTEM_HASPOPUP, ATK_STATE_HAS_POPUP},
  };
  for (const auto& [bit, state] : map)
    if (bits & bit) atk_state_set_add_state(set, state);
  // Once an object had the focus, the focus is where the last focus event
  // went.
  if (g_focus && n != g_focus) atk_state_set_remove_state(set, ATK_STATE_FOCUSED);
  if (n == g_focus) atk_state_set_add_state(set, ATK_STATE_FOCUSED);
  int32_t role = 0;
  IJxAccessibleText* edit = Edit(n);
  if (edit) edit->Release();
  if (edit || (Number(n->acc, &IAccessible::get_accRole, &role) && role == 42)) {
    atk_state_set_add_state(set, ATK_STATE_EDITABLE);
    atk_state_set_add_state(set, ATK_STATE_FOCUSABLE);
  }
  return set;
}

AtkAttributeSet* GetAttributes(AtkObject* obj) {
  JxAtkNode* n = Node(obj);
  AtkAttributeSet* set = nullptr;
  const std::pair<int32_t, const char*> props[] = {{UIA_ClassNamePropertyId, "class"},
                                                   {UIA_AutomationIdPropertyId, "id"},
                                                   {UIA_FrameworkIdPropertyId, "toolkit"}};
  for (const auto& [id, name] : props) {
    VARIANT v = Property(n->acc, id);
    if (v.vt == VT_BSTR) {
      auto* a = static_cast<AtkAttribute*>(g_malloc(sizeof(AtkAttribute)));
      a->name = g_strdup(name);
      a->value = g_strdup(Utf8(v.bstrVal).c_str());
      set = g_slist_prepend(set, a);
    }
    VariantClear(&v);
  }
  return set;
}

void jx_atk_node_class_init(JxAtkNodeClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = Finalize;
  AtkObjectClass* atk = ATK_OBJECT_CLASS(klass);
  atk->get_name = GetName;
  atk->get_description = GetDescription;
  atk->get_role = GetRole;
  atk->get_n_children = GetChildCount;
  atk->ref_child = RefChild;
  atk->get_parent = GetParent;
  atk->get_index_in_parent = GetIndexInParent;
  atk->ref_state_set = RefStateSet;
  atk->get_attributes = GetAttributes;
}

// ---- component ------------------------------------------------------------------------

void WindowOrigin(JX_HWND hwnd, int* x, int* y) {
  *x = *y = 0;
  JxPortClientToScreen(hwnd, x, y);
}

// How far the window's place on the screen now lies from the place the
// objects' answers count from (the one last reported by the toolkit: a
// window manager that placed the window as it mapped it may have sent no
// report of that place yet).
void ScreenShift(JX_HWND hwnd, int* dx, int* dy) {
  *dx = *dy = 0;
  GtkWidget* widget = ToplevelOf(hwnd);
  GdkWindow* window = widget ? gtk_widget_get_window(widget) : nullptr;
  if (!window) return;
  int tx = 0, ty = 0, ox, oy;
  gdk_window_get_origin(window, &tx, &ty);
  WindowOrigin(hwnd, &ox, &oy);
  *dx = JxPortToolkitLengthToCss(tx) - ox;
  *dy = JxPortToolkitLengthToCss(ty) - oy;
}

void GetExtents(AtkComponent* c, gint* x, gint* y, gint* w, gint* h, AtkCoordType coords) {
  JxAtkNode* n = Node(c);
  int32_t l = 0, t = 0, width = 0, height = 0;
  n->acc->accLocation(&l, &t, &width, &height, Self());
  if (coords != ATK_XY_SCREEN && n->hwnd) {
    int ox, oy;
    WindowOrigin(n->hwnd, &ox, &oy);
    l -= ox, t -= oy;
  } else if (n->hwnd) {
    int dx, dy;
    ScreenShift(n->hwnd, &dx, &dy);
    l += dx, t += dy;
  }
  if (x) *x = l;
  if (y) *y = t;
  if (w) *w = width;
  if (h) *h = height;
}

AtkObject* RefAccessibleAtPoint(AtkComponent* c, gint x, gint y, AtkCoordType coords) {
  JxAtkNode* n = Node(c);
  if (coords != ATK_XY_SCREEN && n->hwnd) {
    int ox, oy;
    WindowOrigin(n->hwnd, &ox, &oy);
    x += ox, y += oy;
  } else if (n->hwnd) {
    int dx, dy;
    ScreenShift(n->hwnd, &dx, &dy);
    x -= dx, y -= dy;
  }
  VARIANT v;
  if (n->acc->accHitTest(x, y, &v) != S_OK) return nullptr;
  if (v.vt == VT_I4) return ATK_OBJECT(g_object_ref(n));
  if (v.vt != VT_DISPATCH) return nullptr;
  IAccessible* found = FromDispatch(v.pdispVal);
  AtkObject* out = Wrap(found, n->hwnd, nullptr);
  if (found) found->Release();
  return out;
}

gboolean GrabFocus(AtkComponent* c) { return Node(c)->acc->accSelect(SELFLAG_TAKEFOCUS, Self()) == S_OK; }

void ComponentInit(AtkComponentIface* iface) {
  iface->get_extents = GetExtents;
  iface->ref_accessible_at_point = RefAccessibleAtPoint;
  iface->grab_focus = GrabFocus;
}

// ---- action -----------------------------------------------------------------------------

// The actions an object offers: its default action when it has one (an
// object whose default action does nothing offers none), then toggle when
// it toggles. Index i names: 0 the default action, 1 toggle, -1 none.
gint ActionAt(JxAtkNode* n, gint i) {
  const bool primary = !Text(n->acc, &IAccessible::get_accDefaultAction).empty();
  if (primary && i == 0) return 0;
  if (i == (primary ? 1 : 0) && HasToggle(n->acc)) return 1;
  return -1;
}

gint ActionCount(AtkAction* a) {
  JxAtkNode* n = Node(a);
  return (Text(n->acc, &IAccessible::get_accDefaultAction).empty() ? 0 : 1) + (HasToggle(n->acc) ? 1 : 0);
}

const gchar* ActionName(AtkAction* a, gint i) {
  JxAtkNode* n = Node(a);
  const gint action = ActionAt(n, i);
  if (action == 0) *n->scratch = Text(n->acc, &IAccessible::get_accDefaultAction);
  else if (action == 1) *n->scratch = "toggle";
  else return nullptr;
  return n->scratch->c_str();
}

const gchar* ActionKeyBinding(AtkAction* a, gint i) {
  JxAtkNode* n = Node(a);
  if (ActionAt(n, i) != 0) return nullptr;
  *n->scratch = Text(n->acc, &IAccessible::get_accKeyboardShortcut);
  return n->scratch->c_str();
}

gboolean DoAction(AtkAction* a, gint i) {
  JxAtkNode* n = Node(a);
  const gint action = ActionAt(n, i);
  if (action == 0) return n->acc->accDoDefaultAction(Self()) == S_OK;
  if (action != 1) return FALSE;
  IRawElementProviderSimple* raw = nullptr;
  if (n->acc->QueryInterface(IID_IRawElementProviderSimple, reinterpret_cast<void**>(&raw)) != S_OK) return FALSE;
  IUnknown* unknown = nullptr;
  raw->GetPatternProvider(UIA_TogglePatternId, &unknown);
  raw->Release();
  IToggleProvider* toggle = nullptr;
  if (unknown && unknown->QueryInterface(IID_IToggleProvider, reinterpret_cast<void**>(&toggle)) == S_OK) {
    toggle->Toggle();
    toggle->Release();
  }
  if (unknown) unknown->Release();
  return toggle != nullptr;
}

void ActionInit(AtkActionIface* iface) {
  iface->get_n_actions = ActionCount;
  iface->get_name = ActionName;
  iface->get_keybinding = ActionKeyBinding;
  iface->do_action = DoAction;
}

}  // namespace jx_portatk
