// The accessibility answers of every node kind: script-set properties,
// answers composed from the element object and its linked control, the
// control type, and the accessibility events.
#include <v8.h>

#include <atomic>

#include "basic/jx_ascii.h"
#include "basic/jx_scriptutil.h"
#include "host/jx_platformglobal.h"
#include "port/jx_port_window.h"
#include "scenegraph/jx_accessible.h"
#include "scenegraph/jx_elementhandlemanager.h"
#include "scenegraph/jx_scenegraph.h"
#include "scenegraph/jx_sgaccessibleview.h"
#include "scenegraph/jx_sgcontrolnode.h"
#include "scenegraph/jx_sginputnode.h"
#include "scenegraph/jx_sgnode.h"
#include "scenegraph/jx_sgwindowlink.h"
#include "scenegraph/jx_winaccessible.h"

namespace {

// The gate of the readers below. They call GetCurrentContext, so an isolate alone is not enough:
// it must also have entered a context. A null result makes the caller answer with its empty value.
v8::Isolate* ScriptIsolate(v8::Local<v8::Object> element) {
  if (element.IsEmpty()) return nullptr;
  v8::Isolate* isolate = Jx_ScriptUtil::CurrentIsolate();
  return isolate && isolate->InContext() ? isolate : nullptr;
}

// A property of an object; empty when reading throws.
v8::Local<v8::Value> Read(v8::Isolate* isolate, v8::Local<v8::Object> object, const char* name) {
  // A getter may run script and throw. The catch block ends the exception here, so the caller sees
  // only an empty handle.
  v8::TryCatch tc(isolate);
  v8::Local<v8::Value> value;
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  v8::Local<v8::String> key = v8::String::NewFromUtf8(isolate, name).ToLocalChecked();
  if (!object->Get(context, key).ToLocal(&value)) return {};
  return value;
}

// Looks at the object itself, not its prototype chain, so an inherited property counts as absent.
// A lookup that throws also answers false.
bool HasOwn(v8::Isolate* isolate, v8::Local<v8::Object> object, const char* name) {
  v8::TryCatch tc(isolate);
  v8::Local<v8::String> key = v8::String::NewFromUtf8(isolate, name).ToLocalChecked();
  return object->HasOwnProperty(isolate->GetCurrentContext(), key).FromMaybe(false);
}

// Turns a script value into a string. An empty handle, as Read returns after a throw, is never
// passed to Set and gives an empty string.
Jx_XString Convert(v8::Local<v8::Value> value) {
  Jx_XString out;
  if (!value.IsEmpty()) out.Set(value);
  return out;
}

// Accepts primitive strings and String objects. Numbers, null and undefined are not text, so a
// caller can pass over them to its next source.
bool IsText(v8::Local<v8::Value> value) { return !value.IsEmpty() && (value->IsString() || value->IsStringObject()); }

// The element's "linkedcontrol" when it is an object, else empty.
v8::Local<v8::Object> Linked(v8::Isolate* isolate, v8::Local<v8::Object> element) {
  v8::Local<v8::Value> linked = Read(isolate, element, "linkedcontrol");
  return !linked.IsEmpty() && linked->IsObject() ? linked.As<v8::Object>() : v8::Local<v8::Object>();
}

// How one state bit is read from a linked control. The property is asked first, and the status
// field is compared with the property's name when the property holds no usable value. The inverted
// flag serves bits that mean the opposite of their property: bit 1 is set when "enable" is false.
struct StatRow {
  int bit;
  const char* property;
  bool inverted;
  const char* status;
};
// ControlStat finds a row by its exact bit, so a bit needs a row here and also a place in the list
// in ControlStatus to be reported by both.
constexpr StatRow kStatRows[] = {
    {0x1, "enable", true, "_status"},        {0x2, "selected", false, "_userstatus"},
    {0x4, "focused", false, "_status"},      {0x10, "checked", false, "_userstatus"},
    {0x40, "readonly", false, "_userstatus"}, {0x8000, "visible", true, "_status"},
};

struct Prefix {
  const char16_t* text;
  long type;
};
// Prefixes that share a first letter, tried from left to right. The first match wins, so a longer
// name must stand before its own prefix: with "Grid" ahead of "GridCell", a grid cell would get
// 50028 instead of 50029.
struct PrefixGroup {
  char16_t first;
  std::initializer_list<Prefix> tests;
};
// Keep one group for each first letter. ControlUIAType stops after the group whose letter matches
// and would not reach a second one.
const PrefixGroup kPrefixGroups[] = {
    {u'B', {{u"Button", 50000}}},
    {u'C',
     {{u"Calendar", 50001}, {u"Check", 50002}, {u"Combo", 50003}, {u"Container", 50026}, {u"ChildFrame", 50032}}},
    {u'D', {{u"Div", 50033}}},
    {u'E', {{u"Edit", 50004}}},
    {u'F', {{u"Form", 50033}, {u"Frame", 50032}}},
    {u'G',
     {{u"GridCell", 50029}, {u"GridBand", 50026}, {u"GridRow", 50026}, {u"Grid", 50028}, {u"GroupBox", 50026}}},
    {u'H', {{u"HFrame", 50032}}},
    {u'I', {{u"ImageViewer", 50006}}},
    {u'L', {{u"ListBoxItem", 50007}, {u"ListBox", 50008}, {u"ListViewCell", 50007}, {u"ListView", 50008}}},
    {u'M', {{u"MaskEdit", 50004}, {u"MenuItem", 50011}, {u"Menu", 50010}, {u"MainFrame", 50032}}},
    {u'P',
     {{u"ProgressBar", 50012}, {u"PopupMenu", 50009}, {u"PopupDiv", 50033}, {u"PlugIn", 50032}, {u"Pane", 50033}}},
    {u'R', {{u"Radio", 50013}}},
    {u'S', {{u"Static", 50020}, {u"Spin", 50016}, {u"ScrollBar", 50014}, {u"StatusBar", 50017}, {u"Sketch", 50006}}},
    {u'T',
     {{u"TextArea", 50004},
      {u"Tabpage", 50033},
      {u"TabButton", 50019},
      {u"Tab", 50018},
      {u"TitleBar", 50037},
      {u"TileFrame", 50032}}},
    {u'V', {{u"VFrame", 50032}, {u"Video", 50032}}},
    {u'W', {{u"Web", 50032}}},
};

// Kinds whose value lies on the element object itself. For a control it is read from the linked
// control instead.
bool IsTextKind(int32_t type) {
  return type == JX_NODETYPE_INPUT || type == JX_NODETYPE_TEXT || type == JX_NODETYPE_ICONTEXT;
}

// A node without a window has no platform object. Callers take the null as accessibility being
// off.
Jx_PlatformGlobal* Platform(const Jx_SGNode* node) {
  return node->GetWindow() ? node->GetWindow()->GetPlatformGlobal() : nullptr;
}

}  // namespace

// ---- script readers ----------------------------------------------------------------

Jx_XString JxSGScript::ElementType(v8::Local<v8::Object> element) {
  // The linked control's type name takes precedence. The element's own is read only when there is
  // no linked control.
  v8::Isolate* isolate = ScriptIsolate(element);
  if (!isolate) return Jx_XString();
  v8::Local<v8::Object> linked = Linked(isolate, element);
  return Convert(Read(isolate, linked.IsEmpty() ? element : linked, "_type_name"));
}

// A container is told apart from its owner by a suffix: the name "div0" becomes "div0:container".
// The suffix is added even when the name is empty.
Jx_XString JxSGScript::ElementName(v8::Local<v8::Object> element, int32_t type) {
  v8::Isolate* isolate = ScriptIsolate(element);
  if (!isolate) return Jx_XString();
  Jx_XString name = Convert(Read(isolate, element, "name"));
  if (type == JX_NODETYPE_CONTAINER) name.Append(u":container");
  return name;
}

Jx_XString JxSGScript::ElementText(v8::Local<v8::Object> element, int mask) {
  v8::Isolate* isolate = ScriptIsolate(element);
  if (!isolate || !(mask & 2)) return Jx_XString();
  return Convert(Read(isolate, element, "text"));
}

// Bit 0x10 asks for "value" and bit 2 for "text", in that order. The test is for existence, so an
// own "value" that holds an empty string still wins over "text".
Jx_XString JxSGScript::ElementValue(v8::Local<v8::Object> element, int mask) {
  v8::Isolate* isolate = ScriptIsolate(element);
  if (!isolate) return Jx_XString();
  if ((mask & 0x10) && HasOwn(isolate, element, "value")) return Convert(Read(isolate, element, "value"));
  if ((mask & 2) && HasOwn(isolate, element, "text")) return Convert(Read(isolate, element, "text"));
  return Jx_XString();
}

// Tries text, titletext and id in the order of the array, not of the bits, and returns the first
// that is a string. An empty string is a string too, so an empty "text" ends the search, while an
// undefined one lets it go on to "titletext".
Jx_XString JxSGScript::ControlText(v8::Local<v8::Object> element, int32_t type, int mask) {
  v8::Isolate* isolate = ScriptIsolate(element);
  if (!isolate || type != JX_NODETYPE_CONTROL) return Jx_XString();
  v8::Local<v8::Object> linked = Linked(isolate, element);
  if (linked.IsEmpty()) return Jx_XString();
  const std::pair<int, const char*> order[] = {{2, "text"}, {4, "titletext"}, {1, "id"}};
  for (const auto& [bit, name] : order) {
    if (!(mask & bit)) continue;
    v8::Local<v8::Value> value = Read(isolate, linked, name);
    if (IsText(value)) return Convert(value);
  }
  return Jx_XString();
}

// Unlike ControlText, this asks whether the linked control has the property of its own, not what
// type it holds. The first existing one whose bit is in the mask decides, with the displayed text
// ahead of the raw value.
Jx_XString JxSGScript::ControlValue(v8::Local<v8::Object> element, int mask) {
  v8::Isolate* isolate = ScriptIsolate(element);
  if (!isolate) return Jx_XString();
  v8::Local<v8::Object> linked = Linked(isolate, element);
  if (linked.IsEmpty()) return Jx_XString();
  const std::pair<int, const char*> order[] = {{8, "_displaytext"}, {2, "text"}, {4, "titletext"}, {0x10, "value"}};
  for (const auto& [bit, name] : order)
    if ((mask & bit) && HasOwn(isolate, linked, name)) return Convert(Read(isolate, linked, name));
  return Jx_XString();
}

// Sets through the control's own set_value, called with the control as its receiver, and answers
// with the value read back. The caller so learns what the control kept, which may differ from what
// was passed.
Jx_XString JxSGScript::SetControlValue(v8::Local<v8::Object> element, const Jx_XString& value) {
  v8::Isolate* isolate = ScriptIsolate(element);
  if (!isolate) return Jx_XString();
  v8::Local<v8::Object> linked = Linked(isolate, element);
  if (linked.IsEmpty()) return Jx_XString();
  v8::Local<v8::Value> setter = Read(isolate, linked, "set_value");
  if (setter.IsEmpty() || !setter->IsFunction()) return Jx_XString();
  {
    Jx_ScriptUtil::ScriptEntry entry(isolate);
    // This catch block closes before "value" is read below, so an exception from the setter cannot
    // disturb that read.
    v8::TryCatch tc(isolate);
    v8::Local<v8::Value> argv[1] = {value.ToV8String(isolate)};
    v8::Local<v8::Value> ignored;
    if (!setter.As<v8::Function>()->Call(isolate->GetCurrentContext(), linked, 1, argv).ToLocal(&ignored)) {
      // A throwing setter changes nothing here; the value is read all the same.
    }
  }
  return Convert(Read(isolate, linked, "value"));
}

// Answers 0 or 1 for a single bit. A combination such as 5 matches no row and gives 0;
// ControlStatus is the call for masks.
int JxSGScript::ControlStat(v8::Local<v8::Object> element, int stateBit) {
  v8::Isolate* isolate = ScriptIsolate(element);
  if (!isolate) return 0;
  const StatRow* row = nullptr;
  for (const StatRow& r : kStatRows)
    if (r.bit == stateBit) row = &r;
  if (!row) return 0;
  v8::Local<v8::Object> linked = Linked(isolate, element);
  if (linked.IsEmpty()) return 0;
  v8::Local<v8::Value> value = Read(isolate, linked, row->property);
  if (!value.IsEmpty() && (value->IsString() || value->IsNumber() || value->IsBoolean() || value->IsStringObject() ||
                           value->IsNumberObject() || value->IsBooleanObject())) {
    // The answer is set when truth and inversion differ. For bit 1, "enable" false against
    // inverted true gives 1; for bit 2, "selected" true against inverted false gives 1 as well.
    const bool truth = value->BooleanValue(isolate);
    return (truth != row->inverted) ? 1 : 0;
  }
  // Reached when the property is missing or is no plain value. The status text must then equal the
  // property's name: a "_userstatus" of "selected" sets bit 2.
  v8::Local<v8::Value> status = Read(isolate, linked, row->status);
  if (!IsText(status)) return 0;
  const bool equal = Convert(status).View() == Jx_XString::FromUtf8(row->property).View();
  return (equal != row->inverted) ? 1 : 0;
}

// Asks bit by bit and collects those that are set. Mask 0x8005 on a hidden, enabled, focused
// control gives 0x8004. Mask bits outside the list are ignored.
int JxSGScript::ControlStatus(v8::Local<v8::Object> element, int mask) {
  int out = 0;
  for (int bit : {0x8000, 1, 4, 0x40, 2, 0x10})
    if ((mask & bit) && ControlStat(element, bit)) out |= bit;
  return out;
}

// Finds the control type by the start of the type name. Whatever is missing on the way leads to
// 50033 and never to 0, because callers use 0 to mean that the type has not been asked for yet.
long JxSGScript::ControlUIAType(v8::Local<v8::Object> element) {
  v8::Isolate* isolate = ScriptIsolate(element);
  if (!isolate) return 50033;
  v8::Local<v8::Object> linked = Linked(isolate, element);
  if (linked.IsEmpty()) return 50033;
  v8::Local<v8::Value> name = Read(isolate, linked, "_type_name");
  if (!IsText(name)) return 50033;
  const Jx_XString text = Convert(name);
  if (text.IsEmpty()) return 50033;
  for (const PrefixGroup& group : kPrefixGroups) {
    // The first letter is compared exactly, before the prefix test that ignores case. A name
    // starting with a small letter finds no group and gets 50033.
    if (group.first != text.GetAt(0)) continue;
    for (const Prefix& p : group.tests)
      if (JxStartsWithNoCaseAscii(text.View(), p.text)) return p.type;
    break;
  }
  return 50033;
}

// Types outside the table get role 10. That includes 50025, the answer of GetNodeUIAType for node
// kinds it does not list.
int JxSGRoleFromUIAType(long type) {
  static const std::pair<long, int> kRoles[] = {
      {50000, 43}, {50001, 61}, {50002, 44}, {50003, 46}, {50004, 42}, {50006, 40}, {50007, 34},
      {50008, 33}, {50009, 11}, {50010, 2},  {50011, 12}, {50012, 48}, {50013, 45}, {50014, 3},
      {50016, 52}, {50017, 23}, {50018, 60}, {50019, 37}, {50020, 41}, {50026, 20}, {50028, 24},
      {50029, 29}, {50030, 15}, {50032, 9},  {50033, 16}, {50036, 24}, {50037, 1},
  };
  for (const auto& [uia, role] : kRoles)
    if (uia == type) return role;
  return 10;
}

// ---- views ------------------------------------------------------------------------------

void JxSGFillAccessibleView(Jx_SGNode* node, int child, Jx_SGAccessibleView& v) {
  // Copies everything the answers need, so that they can be composed later without touching the
  // node. The node must stay valid and unchanged for the length of this call only.
  v.type = node->GetNodeType();
  v.switchOn = node->IsAccessibleEnable();
  v.disable = node->IsAccessibleDisable();
  v.accEnable = node->GetAccessibleEnable();
  v.role = node->m_nAccessibleRole;
  v.state = node->GetAccessibleState(child);
  // For a control the stored field is read directly, since GetNodeUIAType could run script here. A
  // 0 is passed on, and JxSGAccessibleUIAType resolves it later.
  v.uiaType = v.type == JX_NODETYPE_CONTROL ? static_cast<Jx_SGControlNode*>(node)->m_nNodeUIAType
                                            : node->GetNodeUIAType();
  v.name = node->GetAccessibleName(child);
  v.description = node->GetAccessibleDescription(child);
  v.value = node->GetAccessibleValue(child);
  v.hotKey = node->GetAccessibleHotKey(child);
  v.element = node->GetScriptElementLocal();
  // The edit's own thread may switch password mode at any time: a relaxed
  // read of the one word is enough for a flag that only masks answers.
  if (v.type == JX_NODETYPE_INPUT) {
    Jx_InputContext* context = static_cast<Jx_SGInputNode*>(node)->m_pInputContext;
    if (context && std::atomic_ref<int32_t>(context->m_bPassword).load(std::memory_order_relaxed))
      v.password = 1;
  }
  // The protected bit set from script marks the view too, so nodes other than inputs can also have
  // their value withheld.
  if (static_cast<uint32_t>(v.state) & 0x20000000u) v.password = 1;
}

// Resolves a missing type on first use and keeps it in the view, so further questions to the same
// view do not run script again. The node's own stored type is not updated.
long JxSGAccessibleUIAType(Jx_SGAccessibleView& v) {
  if (v.uiaType == 0) v.uiaType = JxSGScript::ControlUIAType(v.element);
  return v.uiaType;
}

// With the switch on the role set from script counts. With it off the role follows from the
// control type.
int JxSGAccessibleRole(Jx_SGAccessibleView& v) {
  return v.switchOn ? v.role : JxSGRoleFromUIAType(JxSGAccessibleUIAType(v));
}

namespace {

// Mask 0x12 is "value" (0x10) plus "text" (2). Mask 0x1E adds the display text (8) and the title
// text (4), so a control is asked for all four sources.
Jx_XString ValueEx(Jx_SGAccessibleView& v) {
  if (IsTextKind(v.type)) return JxSGScript::ElementValue(v.element, 0x12);
  if (v.type == JX_NODETYPE_CONTROL) return JxSGScript::ControlValue(v.element, 0x1E);
  return Jx_XString();
}

// Mask 0x8005 asks for hidden (0x8000), focused (4) and disabled (1).
int StatusEx(Jx_SGAccessibleView& v) {
  return v.type == JX_NODETYPE_CONTROL ? JxSGScript::ControlStatus(v.element, 0x8005) : 0;
}

}  // namespace

// Text kinds answer 0 for any bit and controls are asked through script. The -1 for other kinds
// means no answer, as distinct from a bit that is not set.
int JxSGAccessibleStateEx(Jx_SGAccessibleView& v, int stateBit) {
  if (IsTextKind(v.type)) return 0;
  if (v.type == JX_NODETYPE_CONTROL) return JxSGScript::ControlStat(v.element, stateBit);
  return -1;
}

// A protected object says so (0x20000000) whatever the switch.
int JxSGAccessibleClientState(Jx_SGAccessibleView& v) {
  const int state = v.disable ? StatusEx(v) : v.state;
  return v.password ? static_cast<int>(static_cast<uint32_t>(state) | 0x20000000u) : state;
}

Jx_XString JxSGAccessibleInfo(Jx_SGAccessibleView& v, int kind) {
  // The node's own enable flag counts only while the switch is on. With it off, answers are
  // composed whatever that flag says.
  if (v.switchOn && !v.accEnable) return Jx_XString();
  switch (kind) {
    // A password never leaves through accessibility: its value is empty.
    case 1: return v.password ? Jx_XString() : v.switchOn ? v.value : ValueEx(v);
    case 2: return v.description;
    // Mask 7 allows text, titletext and id. ControlText answers only for controls, so other kinds
    // have an empty name here while the switch is off.
    case 3: return v.switchOn ? v.name : JxSGScript::ControlText(v.element, v.type, 7);
    case 6: return v.hotKey;
    default: return Jx_XString();
  }
}

// ---- node members ---------------------------------------------------------------------

v8::Local<v8::Object> Jx_SGNode::GetScriptElementLocal() const {
  // The returned handle is local, so the caller must have a handle scope open when both an isolate
  // and a script element exist.
  v8::Isolate* isolate = Jx_ScriptUtil::CurrentIsolate();
  if (!m_pScriptElement || !isolate) return {};
  return m_pScriptElement->Get(isolate);
}

// A node without a script object reads nothing (and needs no engine).
#define JX_SG_SCRIPT_READ(expr)                                            \
  if (!m_pScriptElement) return {};                                        \
  v8::Isolate* isolate = Jx_ScriptUtil::CurrentIsolate();                 \
  if (!isolate) return {};                                                 \
  v8::HandleScope scope(isolate);                                          \
  return expr

// The macro opens its handle scope before the local handle of the element is made. The results are
// plain strings or integers, so nothing bound to that scope leaves the function. Without an
// element or isolate they are empty or 0.
Jx_XString Jx_SGNode::GetElementType() { JX_SG_SCRIPT_READ(JxSGScript::ElementType(GetScriptElementLocal())); }
Jx_XString Jx_SGNode::GetElementName() {
  JX_SG_SCRIPT_READ(JxSGScript::ElementName(GetScriptElementLocal(), m_nNodeType));
}
Jx_XString Jx_SGNode::GetElementText(int mask) {
  JX_SG_SCRIPT_READ(JxSGScript::ElementText(GetScriptElementLocal(), mask));
}
Jx_XString Jx_SGNode::GetElementValue(int mask) {
  JX_SG_SCRIPT_READ(JxSGScript::ElementValue(GetScriptElementLocal(), mask));
}
Jx_XString Jx_SGNode::GetControlText(int mask) {
  JX_SG_SCRIPT_READ(JxSGScript::ControlText(GetScriptElementLocal(), m_nNodeType, mask));
}
Jx_XString Jx_SGNode::GetControlValue(int mask) {
  JX_SG_SCRIPT_READ(JxSGScript::ControlValue(GetScriptElementLocal(), mask));
}
Jx_XString Jx_SGNode::SetControlValue(const Jx_XString& value) {
  JX_SG_SCRIPT_READ(JxSGScript::SetControlValue(GetScriptElementLocal(), value));
}
int Jx_SGNode::GetControlStat(int stateBit) {
  JX_SG_SCRIPT_READ(JxSGScript::ControlStat(GetScriptElementLocal(), stateBit));
}
int Jx_SGNode::GetControlStatus(int mask) {
  JX_SG_SCRIPT_READ(JxSGScript::ControlStatus(GetScriptElementLocal(), mask));
}
#undef JX_SG_SCRIPT_READ

int Jx_SGNode::GetAccessibleRole(int child) {
  return IsAccessibleEnable() ? m_nAccessibleRole : GetAccessibleRoleEx(child);
}

// Adds the live flags to the bits set from script: 4 for focus, 1 for disabled, 0x8000 for hidden.
// They are not stored, so a disabled, hidden node reports 0x8001 even with a stored state of 0.
int Jx_SGNode::GetAccessibleState(int) {
  uint32_t state = m_nAccessibleState;
  if (m_bFocus == 1) state |= 4;
  if (m_bEnable == 0) state |= 1;
  if (m_bVisible == 0) state |= 0x8000;
  return static_cast<int>(state);
}

int Jx_SGNode::GetAccessibleInfo(int kind, int child, Jx_XString& out) {
  // The scope is declared before the view so that it outlives the element handle the view holds.
  // The other functions that fill a view keep the same order.
  Jx_SGOptionalScope scope;
  Jx_SGAccessibleView v;
  JxSGFillAccessibleView(this, child, v);
  out = JxSGAccessibleInfo(v, kind);
  return 0;
}

int Jx_SGNode::GetAccessibleChildCount() {
  // Level 1 answers -1, which differs from a node that merely has no children and answers 0.
  if (m_nAccessibleDescLevel == 1) return -1;
  Jx_SGNodeArray* children = GetChildren();
  return children ? children->GetSize() : 0;
}

Jx_Accessible* Jx_SGNode::GetAccessibleChild(int index) {
  Jx_SGNodeArray* children = GetChildren();
  // The index counts from 0 here, while FindAccessibleChild returns positions from 1.
  if (!children || index < 0 || index >= children->GetSize()) return nullptr;
  return (*children)[index]->GetAccessible();
}

Jx_SGNode* Jx_SGNode::GetAccessibleParent() {
  if (!m_pAccessible) return nullptr;
  Jx_Accessible* parent = m_pAccessible->GetAccessibleParent();
  if (!parent) return nullptr;
  Jx_SGNode* node = parent->GetNode();
  // The parent accessible came with a reference, which is given back here. The node pointer
  // returned carries no reference of its own.
  parent->ReleaseAccessible();
  return node;
}

int Jx_SGNode::FindAccessibleChild(Jx_SGNode* child) {
  Jx_SGNodeArray* children = GetChildren();
  if (!children) return -1;
  // The count may be -1, in which case the loop does not run and the child is reported as not
  // found. The second bound keeps the index inside the list.
  const int count = GetAccessibleChildCount();
  for (int i = 0; i < count && i < children->GetSize(); ++i)
    if ((*children)[i] == child) return i + 1;
  return -1;
}

namespace {

// The roles whose action (press, check, switch) a click does.
bool Pressable(Jx_SGNode* node, int child) {
  // Roles 37, 43, 44 and 45 are what the table above gives for tab buttons, buttons, check boxes
  // and radio buttons. GetAccessibleRole is asked, so a role set from script counts while the
  // switch is on.
  if (node->GetNodeType() != JX_NODETYPE_CONTROL) return false;
  const int role = node->GetAccessibleRole(child);
  return role == 37 || role == 43 || role == 44 || role == 45;
}

}  // namespace

int Jx_SGNode::GetAccessibleDefaultAction(int child, Jx_XString& out) {
  if (Pressable(this, child)) return -2;
  out = Jx_XString();
  return 0;
}

int Jx_SGNode::AccessibleDoDefaultAction(int child) {
  // Presses the control by posting a mouse click at its centre, so the call returns before the
  // click is handled. It answers -2 when there is nothing to press and -1 without a window or when
  // posting fails.
  if (!Pressable(this, child)) return -2;
  if (!m_pWindow) return -1;
  Jx_Rect r;
  GetRealBoundRect(r, 0);
  const int x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
  // Packs y into the high and x into the low 16 bits. A rectangle from (10, 40) to (30, 60) gives
  // x 20 and y 50, hence 50 * 65536 + 20 = 3276820. The masks keep a negative x from spilling into
  // y.
  const int64_t point = static_cast<int64_t>((static_cast<uint32_t>(y) & 0xffff) << 16 | (static_cast<uint32_t>(x) & 0xffff));
  // The button-up message is posted only if the button-down message was accepted.
  if (m_pWindow->PostNativeMessage(JX_WM_LBUTTONDOWN, JX_MK_LBUTTON, point) != 0) return -1;
  return m_pWindow->PostNativeMessage(JX_WM_LBUTTONUP, 0, point) != 0 ? -1 : 0;
}

int Jx_SGNode::AccessibleLocation(int, Jx_Rect& out) {
  GetRealBoundRect(out, 0);
  return 0;
}

int Jx_SGNode::NotifyEvent(unsigned long event, int child, int immediate) {
  Jx_PlatformGlobal* platform = Platform(this);
  if (!platform || !platform->m_nAccessibilityEnabled) return 0;
  // An immediate event runs on the calling thread. Otherwise it is posted to the window.
  if (immediate == 1) return ProcessNotifyEvent(event, child);
  // The message names the node by its element handle: the window thread
  // looks it up again, so a node that died meanwhile is never touched.
  if (!m_hElement) return 0;
  auto* pair = new (std::nothrow) Jx_NotifyEventRecord{static_cast<int32_t>(event), child};
  if (!pair) return 0;
  Jx_WndMsgParam p1, p2;
  p1.m_nKind = JX_WMP_VALUE;
  p1.m_nValue = static_cast<int64_t>(m_hElement);
  p2.m_nKind = JX_WMP_VALUE;
  p2.m_pValue = pair;
  // Once posted, the record belongs to the message and its receiver. If posting fails nobody will
  // receive it, so it is freed here.
  if (m_pWindow->PostWindowMessage(1795, p1, p2) != 0) delete pair;
  return 0;
}

int Jx_SGNode::ProcessNotifyEvent(unsigned long event, int child) {
  if (Jx_Accessible* acc = GetAccessible()) acc->NotifyEvent(event, child);
  return 0;
}

Jx_XString Jx_SGNode::GetAccessibleValueEx(int) {
  Jx_SGOptionalScope scope;
  // The child argument is not used: the view is filled for child 0, the node itself. The next two
  // functions do the same.
  Jx_SGAccessibleView v;
  JxSGFillAccessibleView(this, 0, v);
  return ValueEx(v);
}

int Jx_SGNode::GetAccessibleStateEx(int, int stateBit) {
  Jx_SGOptionalScope scope;
  Jx_SGAccessibleView v;
  JxSGFillAccessibleView(this, 0, v);
  return JxSGAccessibleStateEx(v, stateBit);
}

int Jx_SGNode::GetAccessibleStatusEx(int) {
  Jx_SGOptionalScope scope;
  Jx_SGAccessibleView v;
  JxSGFillAccessibleView(this, 0, v);
  return StatusEx(v);
}

int Jx_SGNode::GetAccessibleRoleEx(int) { return JxSGRoleFromUIAType(GetNodeUIAType()); }

int Jx_SGNode::GetAccessibleType() {
  Jx_PlatformGlobal* platform = Platform(this);
  return platform ? platform->m_nAccessibilityType : 0;
}

int Jx_SGNode::IsAccessibleEnable() {
  Jx_PlatformGlobal* platform = Platform(this);
  return platform ? platform->m_nAccessibilityEnabled : 0;
}

int Jx_SGNode::IsAccessibleDisable() {
  Jx_PlatformGlobal* platform = Platform(this);
  // The exact opposite of IsAccessibleEnable, also without a platform object, where that answers 0
  // and this 1.
  return !platform || !platform->m_nAccessibilityEnabled ? 1 : 0;
}

long Jx_SGNode::GetNodeUIAType() {
  switch (m_nNodeType) {
    case JX_NODETYPE_TEXT:
    case JX_NODETYPE_ICONTEXT: return 50020;
    case JX_NODETYPE_IMAGE: return 50006;
    case JX_NODETYPE_INPUT: return 50004;
    case JX_NODETYPE_CONTAINER:
    case JX_NODETYPE_SCROLLABLE: return 50026;
    default: return 50025;
  }
}

long Jx_SGControlNode::GetNodeUIAType() {
  // The first answer is stored, so script is asked once per node and a type name changed later is
  // not noticed.
  if (m_nNodeUIAType == 0) m_nNodeUIAType = static_cast<int32_t>(GetControlNodeUIAType());
  return m_nNodeUIAType;
}

long Jx_SGControlNode::GetControlNodeUIAType() {
  v8::Isolate* isolate = Jx_ScriptUtil::CurrentIsolate();
  if (!isolate) return 50033;
  v8::HandleScope scope(isolate);
  return JxSGScript::ControlUIAType(GetScriptElementLocal());
}

int Jx_SGNode::SetAccessibileState(int bits, int on) {
  // Only the value 1 sets the bits; any other value clears them. State 5 with bits 4 and on 0
  // becomes 1.
  if (on == 1) m_nAccessibleState |= static_cast<uint32_t>(bits);
  else m_nAccessibleState &= ~static_cast<uint32_t>(bits);
  return 0;
}

Jx_Accessible* Jx_SGNode::GetAccessible() {
  // Created on first demand and kept in the node, so later calls return the same object.
  if (!m_pAccessible) m_pAccessible = Jx_AccessibleAgent::CreateAccessible(this);
  return m_pAccessible;
}

void JxSGProcessNotifyByHandle(Jx_SGWindowLink* window, uint32_t handle, int event, int child) {
  Jx_Accessible* acc = nullptr;
  {
    Jx_AutoLock lock(window->GetSceneGraph()->GetLock());
    Jx_SGNode* node = Jx_ElementHandleManager::FromHandle(handle);
    // The handle may have outlived its node, or may name a node that is now in another window.
    // Either way the event is dropped.
    if (!node || node->GetWindow() != window) return;
    Jx_PlatformGlobal* platform = Platform(node);
    if (!platform || !platform->m_nAccessibilityEnabled) return;
    acc = node->GetAccessible();
    // This reference keeps the accessible object alive once the lock is released, when the node
    // itself may go away.
    if (acc) acc->AddRefAccessible();
  }
  if (!acc) return;
  // Sent with the graph lock released, so a client that asks for details in response does not run
  // into a lock held here. The reference taken above is given back afterwards.
  acc->NotifyEvent(static_cast<unsigned long>(event), child);
  acc->ReleaseAccessible();
}
