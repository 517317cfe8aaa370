#include "port/jx_port_atk.h"

#include <atk/atk.h>
#include <gtk/gtk-a11y.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "basic/jx_utf16.h"
#include "basic/jx_xstring.h"
#include "port/jx_port_window.h"

namespace {

constexpr uint32_t kWmGetObject = 0x003D;
const char kHwndKey[] = "jx-hwnd";

// ---- helpers over the object interface ------------------------------------------------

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

// A text answer as valid UTF-8 (lone surrogates replaced; a NUL ends it).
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

// A text shown masked: one bullet per character.
std::string Masked(const std::string& text) {
  std::string out;
  for (unsigned char c : text)
    if ((c & 0xC0) != 0x80) out += "\xE2\x80\xA2";
  return out;
}

// ---- the node object ------------------------------------------------------------------

struct JxAtkNode {
  AtkObject parent;
  IAccessible* acc;
  JX_HWND hwnd;
  uint32_t lastState;  // the state bits last reported
  // The children as last reported (each held), or null before a client
  // asked for them: tree changes are told against it.
  std::vector<IAccessible*>* children;
  std::string* name;   // the texts handed out last (owned)
  std::string* description;
  std::string* scratch;
  // An edit's text, caret and selection as last told (characters): its
  // changes are told against them.
  std::string* text;
  gint caret, selStart, selEnd;
};
struct JxAtkNodeClass {
  AtkObjectClass parent_class;
};

std::unordered_map<IAccessible*, JxAtkNode*>& Cache() {
  static auto* cache = new std::unordered_map<IAccessible*, JxAtkNode*>();  // window thread
  return *cache;
}

void ComponentInit(AtkComponentIface* iface);
void ActionInit(AtkActionIface* iface);
void TextInit(AtkTextIface* iface);
void EditableInit(AtkEditableTextIface* iface);
void ValueInit(AtkValueIface* iface);

GType jx_atk_node_get_type();
G_DEFINE_TYPE_WITH_CODE(JxAtkNode, jx_atk_node, ATK_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_COMPONENT, ComponentInit)
                            G_IMPLEMENT_INTERFACE(ATK_TYPE_ACTION, ActionInit)
                                G_IMPLEMENT_INTERFACE(ATK_TYPE_TEXT, TextInit)
                                    G_IMPLEMENT_INTERFACE(ATK_TYPE_EDITABLE_TEXT, EditableInit)
                                        G_IMPLEMENT_INTERFACE(ATK_TYPE_VALUE, ValueInit))

JxAtkNode* Node(gpointer p) { return reinterpret_cast<JxAtkNode*>(p); }

// The edit side of an object (a reference the caller releases), or null.
IJxAccessibleText* Edit(JxAtkNode* n) {
  IJxAccessibleText* edit = nullptr;
  n->acc->QueryInterface(IID_IJxAccessibleText, reinterpret_cast<void**>(&edit));
  return edit;
}

void RememberText(JxAtkNode* n);

// The object that had the focus last (held), or null before any focus
// event: only it reports itself focused, as only one object of a desktop
// has the keyboard.
JxAtkNode* g_focus = nullptr;

// The bridge object of an accessible object (made on demand, one per
// object while it lives), with a reference the caller owns.
AtkObject* Wrap(IAccessible* acc, JX_HWND hwnd, AtkObject* parent) {
  if (!acc) return nullptr;
  auto it = Cache().find(acc);
  if (it != Cache().end()) {
    if (parent && !ATK_OBJECT(it->second)->accessible_parent) atk_object_set_parent(ATK_OBJECT(it->second), parent);
    return ATK_OBJECT(g_object_ref(it->second));
  }
  JxAtkNode* node = Node(g_object_new(jx_atk_node_get_type(), nullptr));
  acc->AddRef();
  node->acc = acc;
  node->hwnd = hwnd;
  Cache()[acc] = node;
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

// The current children (each with a reference the caller owns).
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

void GetExtents(AtkComponent* c, gint* x, gint* y, gint* w, gint* h, AtkCoordType coords) {
  JxAtkNode* n = Node(c);
  int32_t l = 0, t = 0, width = 0, height = 0;
  n->acc->accLocation(&l, &t, &width, &height, Self());
  if (coords != ATK_XY_SCREEN && n->hwnd) {
    int ox, oy;
    WindowOrigin(n->hwnd, &ox, &oy);
    l -= ox, t -= oy;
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

// ---- text, editable text, value ---------------------------------------------------------

// An edit's shown text in UTF-16 units (a password's mask characters), or
// empty when the object is no edit.
Jx_XString EditUnits(JxAtkNode* n, bool* isEdit = nullptr) {
  IJxAccessibleText* edit = Edit(n);
  if (isEdit) *isEdit = edit != nullptr;
  if (!edit) return Jx_XString();
  BSTR b = nullptr;
  Jx_XString out;
  if (edit->GetText(&b) == S_OK && b) out = Jx_XString(b, static_cast<int>(SysStringLen(b)));
  SysFreeString(b);
  edit->Release();
  return out;
}

// The text of an edit is what it shows, of a static text its name, of
// another entry role its value; a protected object's text leaves masked.
std::string ShownText(JxAtkNode* n) {
  bool isEdit = false;
  const Jx_XString units = EditUnits(n, &isEdit);
  std::string text;
  if (isEdit) {
    text = units.ToUtf8();
    text.resize(std::char_traits<char>::length(text.c_str()));
  } else {
    int32_t role = 0;
    Number(n->acc, &IAccessible::get_accRole, &role);
    text = Text(n->acc, role == 42 ? &IAccessible::get_accValue : &IAccessible::get_accName);
  }
  return IsProtected(n) ? Masked(text) : text;
}

// Offsets of the shown text are characters; the edit side counts UTF-16
// units of the value (a lone surrogate is one character, as it is shown).
gint CharOfUnit(const Jx_XString& value, int32_t unit) {
  gint chars = 0;
  const std::u16string_view units = value.View();
  const int32_t length = static_cast<int32_t>(units.size());
  for (int32_t i = 0; i < length && i < unit; ++i, ++chars)
    if (i + 1 < unit && JxIsSurrogatePairAt(units, static_cast<size_t>(i))) ++i;
  return chars;
}

int32_t UnitOfChar(const Jx_XString& value, gint ch) {
  int32_t i = 0;
  const std::u16string_view units = value.View();
  const int32_t length = static_cast<int32_t>(units.size());
  for (gint chars = 0; i < length && chars < ch; ++i, ++chars)
    if (JxIsSurrogatePairAt(units, static_cast<size_t>(i))) ++i;
  return i;
}

// The units the edit side's offsets count.
Jx_XString ValueUnits(JxAtkNode* n) { return EditUnits(n); }

gchar* Slice(const std::string& text, glong from, glong to) {
  const gchar* a = g_utf8_offset_to_pointer(text.c_str(), from);
  const gchar* b = g_utf8_offset_to_pointer(text.c_str(), to);
  return g_strndup(a, static_cast<gsize>(b - a));
}

gchar* GetText(AtkText* t, gint start, gint end) {
  const std::string text = ShownText(Node(t));
  const glong length = g_utf8_strlen(text.c_str(), -1);
  if (start < 0) start = 0;
  if (end < 0 || end > length) end = static_cast<gint>(length);
  if (start > end) start = end;
  return Slice(text, start, end);
}

gint CharacterCount(AtkText* t) { return static_cast<gint>(g_utf8_strlen(ShownText(Node(t)).c_str(), -1)); }

gunichar CharacterAtOffset(AtkText* t, gint offset) {
  const std::string text = ShownText(Node(t));
  if (offset < 0 || offset >= g_utf8_strlen(text.c_str(), -1)) return 0;
  return g_utf8_get_char(g_utf8_offset_to_pointer(text.c_str(), offset));
}

// The piece of the shown text around an offset: a character, the word or
// sentence the offset is in (or that follows it), or the line (texts here
// break lines only at line feeds). Null for an offset outside the text.
gchar* StringAtOffset(AtkText* t, gint offset, AtkTextGranularity granularity, gint* startOut, gint* endOut) {
  const std::string text = ShownText(Node(t));
  const glong length = g_utf8_strlen(text.c_str(), -1);
  if (startOut) *startOut = -1;
  if (endOut) *endOut = -1;
  if (offset < 0 || offset > length) return nullptr;
  glong start = offset, end = offset;
  switch (granularity) {
    case ATK_TEXT_GRANULARITY_CHAR: end = std::min<glong>(offset + 1, length); break;
    case ATK_TEXT_GRANULARITY_WORD:
    case ATK_TEXT_GRANULARITY_SENTENCE: {
      std::vector<PangoLogAttr> attrs(static_cast<size_t>(length) + 1);
      pango_get_log_attrs(text.c_str(), static_cast<int>(text.size()), -1, pango_language_get_default(), attrs.data(),
                          static_cast<int>(attrs.size()));
      const bool word = granularity == ATK_TEXT_GRANULARITY_WORD;
      const auto isStart = [&](glong i) { return word ? attrs[i].is_word_start : attrs[i].is_sentence_start; };
      const auto isEnd = [&](glong i) { return word ? attrs[i].is_word_end : attrs[i].is_sentence_end; };
      start = offset;
      while (start > 0 && !isStart(start)) --start;
      end = start + 1;
      while (end < length && !isEnd(end)) ++end;
      end = std::min(end, length);
      break;
    }
    case ATK_TEXT_GRANULARITY_LINE:
    case ATK_TEXT_GRANULARITY_PARAGRAPH: {
      const gchar* base = text.c_str();
      while (start > 0 && g_utf8_get_char(g_utf8_offset_to_pointer(base, start - 1)) != '\n') --start;
      while (end < length && g_utf8_get_char(g_utf8_offset_to_pointer(base, end)) != '\n') ++end;
      break;
    }
  }
  if (startOut) *startOut = static_cast<gint>(start);
  if (endOut) *endOut = static_cast<gint>(end);
  return Slice(text, start, end);
}

gchar* TextAtOffset(AtkText* t, gint offset, AtkTextBoundary boundary, gint* start, gint* end) {
  AtkTextGranularity granularity = ATK_TEXT_GRANULARITY_CHAR;
  switch (boundary) {
    case ATK_TEXT_BOUNDARY_CHAR: break;
    case ATK_TEXT_BOUNDARY_WORD_START:
    case ATK_TEXT_BOUNDARY_WORD_END: granularity = ATK_TEXT_GRANULARITY_WORD; break;
    case ATK_TEXT_BOUNDARY_SENTENCE_START:
    case ATK_TEXT_BOUNDARY_SENTENCE_END: granularity = ATK_TEXT_GRANULARITY_SENTENCE; break;
    default: granularity = ATK_TEXT_GRANULARITY_LINE; break;
  }
  return StringAtOffset(t, offset, granularity, start, end);
}

// The caret and selection of an edit, in characters (0 and none for
// other objects).
gint CaretOffset(AtkText* t) {
  JxAtkNode* n = Node(t);
  IJxAccessibleText* edit = Edit(n);
  if (!edit) return 0;
  int32_t caret = 0;
  const HRESULT hr = edit->GetCaret(&caret);
  edit->Release();
  return hr == S_OK ? CharOfUnit(ValueUnits(n), caret) : 0;
}

bool Selection(JxAtkNode* n, gint* start, gint* end) {
  IJxAccessibleText* edit = Edit(n);
  if (!edit) return false;
  int32_t from = 0, to = 0;
  const HRESULT hr = edit->GetSelection(&from, &to);
  edit->Release();
  if (hr != S_OK || from == to) return false;
  const Jx_XString value = ValueUnits(n);
  *start = CharOfUnit(value, from);
  *end = CharOfUnit(value, to);
  return true;
}

// ---- an edit's changes, told as the desktop's entries tell them -------------------------

void RememberText(JxAtkNode* n) {
  IJxAccessibleText* edit = Edit(n);
  if (!edit) return;
  edit->Release();
  *n->text = ShownText(n);
  n->caret = CaretOffset(ATK_TEXT(n));
  if (!Selection(n, &n->selStart, &n->selEnd)) n->selStart = n->selEnd = n->caret;
}

std::vector<gunichar> Chars(const std::string& text) {
  std::vector<gunichar> out;
  for (const gchar* p = text.c_str(); *p; p = g_utf8_next_char(p)) out.push_back(g_utf8_get_char(p));
  return out;
}

std::string CharsText(const std::vector<gunichar>& chars, size_t from, size_t to) {
  std::string out;
  for (size_t i = from; i < to; ++i) {
    gchar buffer[6];
    out.append(buffer, static_cast<size_t>(g_unichar_to_utf8(chars[i], buffer)));
  }
  return out;
}

// What changed in an edit since it was last told: the removed text, then
// the inserted text (each with its offset and length in characters), then
// the caret and the selection. A password's texts are its mask characters.
void TellTextChanges(JxAtkNode* n) {
  IJxAccessibleText* edit = Edit(n);
  if (!edit) return;
  edit->Release();
  AtkObject* obj = ATK_OBJECT(n);
  const std::string now = ShownText(n);
  if (now != *n->text) {
    const std::vector<gunichar> before = Chars(*n->text), after = Chars(now);
    size_t head = 0;
    while (head < before.size() && head < after.size() && before[head] == after[head]) ++head;
    size_t tail = 0;
    while (tail < before.size() - head && tail < after.size() - head &&
           before[before.size() - 1 - tail] == after[after.size() - 1 - tail])
      ++tail;
    const size_t removed = before.size() - head - tail, inserted = after.size() - head - tail;
    *n->text = now;
    if (removed)
      g_signal_emit_by_name(obj, "text-remove", static_cast<gint>(head), static_cast<gint>(removed),
                            CharsText(before, head, head + removed).c_str());
    if (inserted)
      g_signal_emit_by_name(obj, "text-insert", static_cast<gint>(head), static_cast<gint>(inserted),
                            CharsText(after, head, head + inserted).c_str());
  }
  const gint caret = CaretOffset(ATK_TEXT(n));
  gint from = caret, to = caret;
  if (!Selection(n, &from, &to)) from = to = caret;
  if (caret != n->caret) {
    n->caret = caret;
    g_signal_emit_by_name(obj, "text-caret-moved", caret);
  }
  if (from != n->selStart || to != n->selEnd) {
    const bool had = n->selStart != n->selEnd;
    n->selStart = from;
    n->selEnd = to;
    if (had || from != to) g_signal_emit_by_name(obj, "text-selection-changed");
  }
}

bool Select(JxAtkNode* n, gint start, gint end) {
  IJxAccessibleText* edit = Edit(n);
  if (!edit) return false;
  const Jx_XString value = ValueUnits(n);
  const HRESULT hr = edit->SetSelection(UnitOfChar(value, std::max(start, 0)), UnitOfChar(value, std::max(end, 0)));
  edit->Release();
  return hr == S_OK;
}

gint SelectionCount(AtkText* t) {
  gint a, b;
  return Selection(Node(t), &a, &b) ? 1 : 0;
}

gchar* GetSelection(AtkText* t, gint i, gint* start, gint* end) {
  gint a = 0, b = 0;
  if (i != 0 || !Selection(Node(t), &a, &b)) {
    if (start) *start = 0;
    if (end) *end = 0;
    return nullptr;
  }
  if (start) *start = a;
  if (end) *end = b;
  return GetText(t, a, b);
}

gboolean AddSelection(AtkText* t, gint start, gint end) { return Select(Node(t), start, end); }
gboolean SetSelection(AtkText* t, gint i, gint start, gint end) { return i == 0 && Select(Node(t), start, end); }
gboolean RemoveSelection(AtkText* t, gint i) {
  const gint caret = CaretOffset(t);
  return i == 0 && Select(Node(t), caret, caret);
}
gboolean SetCaretOffset(AtkText* t, gint offset) { return Select(Node(t), offset, offset); }

void TextInit(AtkTextIface* iface) {
  iface->get_text = GetText;
  iface->get_character_count = CharacterCount;
  iface->get_character_at_offset = CharacterAtOffset;
  iface->get_string_at_offset = StringAtOffset;
  iface->get_text_at_offset = TextAtOffset;
  iface->get_caret_offset = CaretOffset;
  iface->set_caret_offset = SetCaretOffset;
  iface->get_n_selections = SelectionCount;
  iface->get_selection = GetSelection;
  iface->add_selection = AddSelection;
  iface->set_selection = SetSelection;
  iface->remove_selection = RemoveSelection;
}

void SetTextContents(AtkEditableText* e, const gchar* text) {
  const Jx_XString value = Jx_XString::FromUtf8(text ? text : "");
  BSTR b = SysAllocStringLen(value.GetData(), static_cast<uint32_t>(value.GetLength()));
  Node(e)->acc->put_accValue(Self(), b);
  SysFreeString(b);
}

void EditableInit(AtkEditableTextIface* iface) { iface->set_text_contents = SetTextContents; }

// The value is a text; a number when the whole text reads as one. The
// objects give no bounds: there is no range.
void GetValueAndText(AtkValue* v, gdouble* value, gchar** text) {
  JxAtkNode* n = Node(v);
  const std::string shown = IsProtected(n) ? std::string() : Text(n->acc, &IAccessible::get_accValue);
  if (value) {
    gchar* rest = nullptr;
    const gdouble number = g_ascii_strtod(shown.c_str(), &rest);
    *value = !shown.empty() && rest && *rest == 0 ? number : 0;
  }
  if (text) *text = g_strdup(shown.c_str());
}

AtkRange* GetRange(AtkValue*) { return nullptr; }
gdouble GetIncrement(AtkValue*) { return 0; }

void SetValue(AtkValue* v, gdouble value) {
  gchar buffer[G_ASCII_DTOSTR_BUF_SIZE];
  const Jx_XString text = Jx_XString::FromUtf8(g_ascii_dtostr(buffer, sizeof buffer, value));
  BSTR b = SysAllocStringLen(text.GetData(), static_cast<uint32_t>(text.GetLength()));
  Node(v)->acc->put_accValue(Self(), b);
  SysFreeString(b);
}

void ValueInit(AtkValueIface* iface) {
  iface->get_value_and_text = GetValueAndText;
  iface->get_range = GetRange;
  iface->get_increment = GetIncrement;
  iface->set_value = SetValue;
}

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

void JxPortNoteAccessibleTreeChange(Jx_PortWnd* hwnd) {
  if (g_treeNoticePending.exchange(true)) return;
  if (!JxPortPostMessage(hwnd, JX_WM_ACCESSIBLE_TREE, 0, 0)) g_treeNoticePending = false;
}

void JxPortAccessibleTreeChanged() {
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
  static const bool kSink = (JxPortSetWinEventSink(OnWinEvent, nullptr), true);
  (void)kSink;
  return GTK_WIDGET(
      g_object_new(jx_gtk_window_get_type(), "type", popup ? GTK_WINDOW_POPUP : GTK_WINDOW_TOPLEVEL, nullptr));
}
