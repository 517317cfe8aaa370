/*
 * Lets script set what assistive tools read from an element: role, label, description, value, hot
 * key and state bits. Most functions resolve argument 0 to a node through Control, convert
 * argument 1, store the result on the node and then, for most properties, raise the matching
 * accessibility event. The store comes before the event, so whoever answers the event by reading
 * the node finds the new data. In the other direction, JxLinkAccessibilityEvents installs Forward
 * as the window layer's accessibility link, which passes notifications on to the scene graph by
 * handle.
 */
#include "bindings/elements/jx_elementaccessibility.h"

#include "bindings/elements/jx_elementsetter.h"
#include "port/jx_port_oleacc.h"
#include "scenegraph/jx_accessible.h"
#include "scenegraph/jx_sgnode.h"
#include "window/jx_window.h"
#include "window/jx_windowmessagelinks.h"

namespace {

// The control or input an accessibility function acts on: argument 0
// resolved (the second argument is converted by the caller whether or not
// one is found). An input is an object of its own for assistive tools (its
// text, caret and focus are told from it), so script names it and gives it
// its role as it does a control's.
Jx_SGNode* Control(const Jx_NativeCall& info) {
  Jx_ElementTarget t;
  if (!JxElementTarget(info, t, false)) return nullptr;
  const int32_t type = t.node->GetNodeType();
  // Any type with its lowest bit set passes, and the input type is admitted by name; every other
  // element gives null, which callers treat as nothing to do.
  return (type & 1) || type == JX_NODETYPE_INPUT ? t.node : nullptr;
}

// A text setter: argument 1 as text, then the setter and its event (0:
// none). A conversion that throws ends the call with no effect.
template <int (Jx_SGNode::*Setter)(const Jx_XString&), unsigned long Event>
void TextSetter(const Jx_NativeCall& info) {
  v8::HandleScope scope(info.GetIsolate());
  Jx_SGNode* node = Control(info);
  Jx_XString text;
  // Converted before the null check, so a conversion that throws does so even when argument 0
  // names no usable element.
  if (!JxArgText(info, 1, text)) return;
  if (!node) return;
  (node->*Setter)(text);
  // Event is a template constant; the hot key setter passes 0 and so stores its text silently.
  if (Event) node->NotifyEvent(Event, 0, 1);
}

// The integer counterpart of TextSetter; it raises no event, so role and description level change
// without a notification.
template <int (Jx_SGNode::*Setter)(int)>
void NodeIntSetter(const Jx_NativeCall& info) {
  v8::HandleScope scope(info.GetIsolate());
  Jx_SGNode* node = Control(info);
  int32_t value = 0;
  if (!JxArgInt32(info, 1, value)) return;
  if (node) (node->*Setter)(value);
}

// The link's signature carries the handle as a pointer; going through uintptr_t keeps its low 32
// bits, the width the scene graph call takes.
void Forward(Jx_Window* window, void* handle, int event, int child) {
  JxSGProcessNotifyByHandle(window, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(handle)), event, child);
}

}  // namespace

void JxSetAccessibilityRole(const Jx_NativeCall& info) { NodeIntSetter<&Jx_SGNode::SetAccessibileRole>(info); }
void JxSetAccessibilityDescLevel(const Jx_NativeCall& info) { NodeIntSetter<&Jx_SGNode::SetAccessibileDescLevel>(info); }

void JxSetAccessibilityEnable(const Jx_NativeCall& info) {
  v8::HandleScope scope(info.GetIsolate());
  Jx_SGNode* node = Control(info);
  const bool enable = JxArgBool(info, 1);
  if (node) node->SetAccessibileEnable(enable ? 1 : 0);
}

void JxSetAccessibilityHotKey(const Jx_NativeCall& info) {
  TextSetter<&Jx_SGNode::SetAccessibileHotKey, 0>(info);
}
void JxSetAccessibilityLabel(const Jx_NativeCall& info) {
  TextSetter<&Jx_SGNode::SetAccessibileLabel, EVENT_OBJECT_NAMECHANGE>(info);
}
void JxSetAccessibilityDescription(const Jx_NativeCall& info) {
  TextSetter<&Jx_SGNode::SetAccessibileDescription, EVENT_OBJECT_DESCRIPTIONCHANGE>(info);
}
void JxSetAccessibilityValue(const Jx_NativeCall& info) {
  TextSetter<&Jx_SGNode::SetAccessibileValue, EVENT_OBJECT_VALUECHANGE>(info);
}

// Stores the level as decimal text through the setter JxSetAccessibilityValue also uses, so level
// 3 becomes the value "3".
void JxSetAccessibilityInfoLevel(const Jx_NativeCall& info) {
  v8::HandleScope scope(info.GetIsolate());
  Jx_SGNode* node = Control(info);
  int32_t level = 0;
  if (!JxArgInt32(info, 1, level) || !node) return;
  node->SetAccessibileValue(Jx_XString::Format(u"%d", level));
  node->NotifyEvent(EVENT_OBJECT_VALUECHANGE, 0, 1);
}

// Bits is the state mask to switch. It is passed on as an int, so a mask must stay below
// 0x80000000 to remain positive.
template <uint32_t Bits>
void JxSetAccessibilityStat(const Jx_NativeCall& info) {
  v8::HandleScope scope(info.GetIsolate());
  Jx_SGNode* node = Control(info);
  const bool on = JxArgBool(info, 1);
  if (!node) return;
  node->SetAccessibileState(static_cast<int>(Bits), on ? 1 : 0);
  node->NotifyEvent(EVENT_OBJECT_STATECHANGE, 0, 1);
}
// The template's body is in this source, so other sources can link only to masks instantiated
// here; a new mask needs its own line.
template void JxSetAccessibilityStat<0>(const Jx_NativeCall&);
template void JxSetAccessibilityStat<0x1>(const Jx_NativeCall&);
template void JxSetAccessibilityStat<0x2>(const Jx_NativeCall&);
template void JxSetAccessibilityStat<0x8>(const Jx_NativeCall&);
template void JxSetAccessibilityStat<0x10>(const Jx_NativeCall&);
template void JxSetAccessibilityStat<0x40>(const Jx_NativeCall&);
template void JxSetAccessibilityStat<0x100>(const Jx_NativeCall&);
template void JxSetAccessibilityStat<0x400>(const Jx_NativeCall&);
template void JxSetAccessibilityStat<0x8000>(const Jx_NativeCall&);
template void JxSetAccessibilityStat<0x100000>(const Jx_NativeCall&);
template void JxSetAccessibilityStat<0x200000>(const Jx_NativeCall&);
template void JxSetAccessibilityStat<0x1000000>(const Jx_NativeCall&);
template void JxSetAccessibilityStat<0x20000000>(const Jx_NativeCall&);
template void JxSetAccessibilityStat<0x40000000>(const Jx_NativeCall&);

void JxSetAccessibilityStatExpanded(const Jx_NativeCall& info) {
  v8::HandleScope scope(info.GetIsolate());
  Jx_SGNode* node = Control(info);
  const bool on = JxArgBool(info, 1);
  if (!node) return;
  // The two states are kept opposite: true sets expanded and clears collapsed, false does the
  // reverse. One event follows once both are written.
  node->SetAccessibileState(STATE_SYSTEM_EXPANDED, on ? 1 : 0);
  node->SetAccessibileState(STATE_SYSTEM_COLLAPSED, on ? 0 : 1);
  node->NotifyEvent(EVENT_OBJECT_STATECHANGE, 0, 1);
}

void JxNotifyAccessibility(const Jx_NativeCall& info) {
  v8::HandleScope scope(info.GetIsolate());
  Jx_ElementTarget t;
  // Stricter than Control: the type must equal the control type exactly, so inputs are turned
  // away, and before any text is converted.
  if (!JxElementTarget(info, t, false) || t.node->GetNodeType() != JX_NODETYPE_CONTROL) return;
  Jx_XString label, kind;
  if (!JxArgText(info, 1, label) || !JxArgText(info, 2, kind)) return;
  Jx_SGNode* node = t.node;
  if (kind == u"focus") {
    node->SetAccessibileState(STATE_SYSTEM_FOCUSED, 1);
    node->NotifyEvent(EVENT_OBJECT_FOCUS, 0, 1);
  } else if (kind == u"killfocus") {
    // Clears the state without an event, while "notify" below raises the focus event without
    // touching the state. An unlisted kind does nothing.
    node->SetAccessibileState(STATE_SYSTEM_FOCUSED, 0);
  } else if (kind == u"notify") {
    node->NotifyEvent(EVENT_OBJECT_FOCUS, 0, 1);
  } else if (kind == u"wholeread") {
    // The label goes in before the focus event, so a reader reacting to that event gets the new
    // text. Only this kind uses the label argument.
    node->SetAccessibileLabel(label);
    node->SetAccessibileState(STATE_SYSTEM_FOCUSED, 1);
    node->NotifyEvent(EVENT_OBJECT_FOCUS, 0, 1);
  }
}

void JxLinkAccessibilityEvents() {
  // Works on a copy of the current links and writes it back whole, so links set earlier by others
  // are kept.
  Jx_WindowMessageLinks links = Jx_WindowLinks::GetMessageLinks();
  links.accessibilityNotify = Forward;
  Jx_WindowLinks::SetMessageLinks(links);
}
