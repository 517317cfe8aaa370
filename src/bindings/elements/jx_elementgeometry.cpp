/*
 * Turns script calls on an element into changes of its node. A typical setter resolves argument 0
 * to an Jx_ElementTarget, converts the remaining arguments, and posts a render command that
 * carries the window and handles instead of the node pointer; a failed check or conversion returns
 * before that command is posted. The templates at the top hold this pattern for integers, flags,
 * texts, stacking order and design mode. Some setters also act at once on the script thread, on an
 * input engine, a plug-in component or the node itself, and do so before the command is queued.
 */
#include "bindings/elements/jx_elementgeometry.h"

#include "basic/jx_lock.h"
#include "bindings/elements/jx_elementkeywords.h"
#include "bindings/elements/jx_elementsetter.h"
#include "text/jx_inputcontext.h"
#include "port/jx_port_display.h"
#include "port/jx_port_oleacc.h"
#include "scenegraph/jx_elementhandlemanager.h"
#include "scenegraph/jx_scenegraph.h"
#include "scenegraph/jx_sgcommands.h"
#include "scenegraph/jx_sgwrappernode.h"
#include "scenegraph/jx_sgcontrolnode.h"
#include "scenegraph/jx_sgnode.h"
#include "window/jx_window.h"

namespace {

using namespace jx_keywords;

// A node command with integer values read from arguments 1, 2, ...
template <class Command, int Count, class Adjust>
void IntCommand(const Jx_NativeCall& info, Adjust adjust) {
  // Values are converted in argument order, and the first failure ends the call, so no command
  // goes out with half its values. The adjust callback then clamps them in place. Count may be 1
  // or 2 only: the second branch passes exactly v[0] and v[1], so a third value would be read and
  // dropped.
  Jx_ElementTarget t;
  if (!JxElementTarget(info, t)) return;
  int32_t v[Count];
  for (int i = 0; i < Count; ++i)
    if (!JxArgInt32(info, i + 1, v[i])) return;
  adjust(v);
  // Decided at compile time, because with Count 1 there is no v[1] and the command's constructor
  // takes one value.
  if constexpr (Count == 1)
    JxPostElementCommand(new Command(t.window, t.SignedHandle(), v[0]));
  else
    JxPostElementCommand(new Command(t.window, t.SignedHandle(), v[0], v[1]));
}

template <class Command>
void FlagCommand(const Jx_NativeCall& info) {
  // The script value is reduced to 1 or 0, so commands do not see other numbers.
  Jx_ElementTarget t;
  if (!JxElementTarget(info, t)) return;
  JxPostElementCommand(new Command(t.window, t.SignedHandle(), JxArgBool(info, 1) ? 1 : 0));
}

template <class Command>
void TextCommand(const Jx_NativeCall& info) {
  Jx_ElementTarget t;
  if (!JxElementTarget(info, t)) return;
  // An argument that cannot be converted to text ends the call without a command.
  Jx_XString text;
  if (!JxArgText(info, 1, text)) return;
  JxPostElementCommand(new Command(t.window, t.SignedHandle(), text));
}

// The parent handle an order command carries: the node's parent now, 0
// without one (the render thread then takes the parent it has there).
int32_t ParentHandle(Jx_SGNode* node) {
  Jx_SGNode* parent = node->GetParent();
  return parent ? static_cast<int32_t>(parent->GetElementHandle()) : 0;
}

template <class Command>
void OrderCommand(const Jx_NativeCall& info) {
  Jx_ElementTarget t;
  if (!JxElementTarget(info, t)) return;
  // Order commands take the parent handle first and the node second, unlike the value commands,
  // whose first handle is the node itself.
  JxPostElementCommand(new Command(t.window, ParentHandle(t.node), t.SignedHandle()));
}

template <class Command>
void MoveCommand(const Jx_NativeCall& info) {
  Jx_ElementTarget t;
  uint32_t reference = 0;
  if (!JxElementTarget(info, t) || !JxArgUint32(info, 1, reference)) return;
  // A reference handle that names no element is dropped here, before a command is built. Whether
  // it is a sibling of the node is not checked at this point.
  if (!Jx_ElementHandleManager::FromHandle(reference)) return;
  JxPostElementCommand(
      new Command(t.window, ParentHandle(t.node), t.SignedHandle(), Jx_SGHandleArg(static_cast<int32_t>(reference))));
}

// The design-mode setters: a control, at least two arguments; the window
// is not asked for (a node without one gives a command the queue refuses).
template <class Body>
void DesignCommand(const Jx_NativeCall& info, Body body) {
  Jx_ElementTarget t;
  // The target is resolved before its node type is read; the order of these tests matters. The
  // body runs before this function returns, so lambdas may capture info by reference.
  if (info.Length() < 2 || !JxElementTarget(info, t, false) || t.node->GetNodeType() != JX_NODETYPE_CONTROL) return;
  body(t);
}

// Null when the link is not itself a Jx_Window, as can happen when the graph is kept beside the
// window; callers must test the result.
Jx_Window* WindowOf(Jx_SGWindowLink* link) { return dynamic_cast<Jx_Window*>(link); }

}  // namespace

void JxSetElementHandlePosition(const Jx_NativeCall& info) {
  // A wrapper node's plug-in component moves first, then the node.
  Jx_ElementTarget t;
  // This first pass concerns wrapper nodes only. If one of its tests fails, control still falls
  // through to the command below.
  int32_t x = 0, y = 0;
  if (JxElementTarget(info, t) && t.node->GetNodeType() == JX_NODETYPE_WRAPPER && JxArgInt32(info, 1, x) &&
      JxArgInt32(info, 2, y))
    static_cast<Jx_SGWrapperNode*>(t.node)->m_WrapperObject.SetPosition(x, y);
  // Resolves the target and reads both arguments again by itself, so nodes of other types get the
  // command too.
  IntCommand<Jx_SGCMD_SetPosition, 2>(info, [](int32_t*) {});
}

void JxSetElementHandleSize(const Jx_NativeCall& info) {
  Jx_ElementTarget t;
  int32_t width = 0, height = 0;
  if (!JxElementTarget(info, t) || !JxArgInt32(info, 1, width) || !JxArgInt32(info, 2, height)) return;
  // The clamped pair goes to the input engine and to SetSize; the canvas command gets the numbers
  // as passed. A width of -5 reaches SetSize as 0 and ResizeCanvas as -5.
  const int32_t w = width < 0 ? 0 : width, h = height < 0 ? 0 : height;
  switch (t.node->GetNodeType()) {
    case JX_NODETYPE_INPUT:
      // The engine is resized directly on this thread, ahead of the queued node size.
      JxInputEngine(t.node)->SetClientRect(w, h);
      break;
    case JX_NODETYPE_CANVAS:
      JxPostElementCommand(new Jx_SGCMD_ResizeCanvas(t.window, t.SignedHandle(), width, height));
      break;
    default:
      break;
  }
  // Posted for each node type, after the type's own step. The wrapper update has to follow it,
  // since it places the component by the node's new size.
  JxPostElementCommand(new Jx_SGCMD_SetSize(t.window, t.SignedHandle(), w, h));
  // A wrapper node's component follows its node.
  if (t.node->GetNodeType() == JX_NODETYPE_WRAPPER)
    JxPostElementCommand(new Jx_SGCMD_UpdateWrapperPosition(t.window, t.SignedHandle()));
}

void JxSetElementHandleOffset(const Jx_NativeCall& info) {
  // Both offsets are raised to 0 at least, so (-3, 40) is sent as (0, 40). No upper limit is
  // applied here.
  IntCommand<Jx_SGCMD_SetScrollableOffset, 2>(info, [](int32_t* v) {
    if (v[0] < 0) v[0] = 0;
    if (v[1] < 0) v[1] = 0;
  });
}

void JxSetElementHandleHScrollPos(const Jx_NativeCall& info) {
  // Negative positions pass through unchanged, unlike the vertical position, which is raised to 0.
  IntCommand<Jx_SGCMD_SetHScrollPos, 1>(info, [](int32_t*) {});
}

void JxSetElementHandleVScrollPos(const Jx_NativeCall& info) {
  IntCommand<Jx_SGCMD_SetVScrollPos, 1>(info, [](int32_t* v) {
    if (v[0] < 0) v[0] = 0;
  });
}

void JxSetElementHandleInitPosSize(const Jx_NativeCall& info) {
  // Argument 0 is the element and 1 to 4 are the numbers, so fewer than five arguments cannot fill
  // the rectangle.
  if (info.Length() < 5) return;
  DesignCommand(info, [&info](const Jx_ElementTarget& t) {
    int32_t left = 0, top = 0, width = 0, height = 0;
    if (!JxArgInt32(info, 1, left) || !JxArgInt32(info, 2, top) || !JxArgInt32(info, 3, width) ||
        !JxArgInt32(info, 4, height))
      return;
    // Position and size become corners: 10, 20, 100, 50 gives {10, 20, 110, 70}.
    JxPostElementCommand(
        new Jx_SGCMD_SetDotMatrixPosition(t.window, t.SignedHandle(), Jx_Rect{left, top, left + width, top + height}));
  });
}

void JxSetElementHandleScale(const Jx_NativeCall& info) {
  IntCommand<Jx_SGCMD_SetScale, 1>(info, [](int32_t*) {});
}

// These four need only the element; its parent is looked up at the time of the call.
void JxSetElementHandleBringToFront(const Jx_NativeCall& info) { OrderCommand<Jx_SGCMD_BringToFront>(info); }
void JxSetElementHandleBringToPrev(const Jx_NativeCall& info) { OrderCommand<Jx_SGCMD_BringToPrev>(info); }
void JxSetElementHandleSendToBack(const Jx_NativeCall& info) { OrderCommand<Jx_SGCMD_SendToBack>(info); }
void JxSetElementHandleSendToNext(const Jx_NativeCall& info) { OrderCommand<Jx_SGCMD_SendToNext>(info); }
// The two moves also need a reference element in argument 1.
void JxSetElementHandleMoveToNext(const Jx_NativeCall& info) { MoveCommand<Jx_SGCMD_MoveToNext>(info); }
void JxSetElementHandleMoveToPrev(const Jx_NativeCall& info) { MoveCommand<Jx_SGCMD_MoveToPrev>(info); }

void JxSetElementHandleZindex(const Jx_NativeCall& info) {
  Jx_ElementTarget t;
  int32_t z = 0;
  if (!JxElementTarget(info, t) || !JxArgInt32(info, 1, z)) return;
  // The z index belongs to the order commands: it carries the parent handle ahead of the node's.
  JxPostElementCommand(new Jx_SGCMD_SetZIndex(t.window, ParentHandle(t.node), t.SignedHandle(), z));
}

void JxUnlinkElementHandle(const Jx_NativeCall& info) {
  Jx_ElementTarget t;
  uint32_t parent = 0;
  // Here argument 0 is the parent and argument 1 the node, hence the last index. An unresolved
  // node answers false, while a parent handle that fails to convert leaves the return value unset.
  if (!JxElementTarget(info, t, false, false, 1)) {
    info.GetReturnValue().Set(false);
    return;
  }
  if (!JxArgUint32(info, 0, parent)) return;
  // The node is told at once on the script thread, before the command that takes it out is queued.
  t.node->UnLinked();
  JxPostElementCommand(new Jx_SGCMD_UnlinkNode(t.window, static_cast<int32_t>(parent), t.SignedHandle()));
  // True means the request was made; the unlinking itself comes later, when the command runs.
  info.GetReturnValue().Set(true);
}

void JxSetElementHandleVisible(const Jx_NativeCall& info) {
  Jx_ElementTarget t;
  if (!JxElementTarget(info, t)) return;
  JxPostElementCommand(new Jx_SGCMD_SetVisible(t.window, t.SignedHandle(), JxArgBool(info, 1) ? 1 : 0));
  // Other nodes need only the command; the pointer message is for the top layer.
  if (t.node->GetZIndex() != JX_SG_TOPLAYER_ZINDEX) return;
  // A top-layer node that appears or goes changes what lies under the
  // pointer: the window handles a mouse move where the pointer is.
  int x = 0, y = 0;
  JxPortGetCursorPos(&x, &y);
  Jx_WndMsgParam p1, p2;
  p1.SetValue(x);
  p2.SetValue(y);
  // Posted after the visibility command, with the cursor position as the port layer reports it, x
  // first and then y.
  t.window->PostWindowMessage(1792, p1, p2);
}

void JxSetElementHandleEnable(const Jx_NativeCall& info) {
  Jx_ElementTarget t;
  if (!JxElementTarget(info, t)) return;
  // An input's engine changes state immediately; FlagCommand then resolves the target and reads
  // the flag again for the node's own state. Elements without an engine get just the command.
  if (Jx_InputContext* engine = JxInputEngine(t.node)) engine->SetEnable(JxArgBool(info, 1) ? 1 : 0);
  FlagCommand<Jx_SGCMD_SetEnable>(info);
}

void JxSetElementHandleFocus(const Jx_NativeCall& info) {
  Jx_ElementTarget t;
  if (!JxElementTarget(info, t)) return;
  // The old input focus loses its caret first ("onblur"), then the new one
  // takes it ("onfocus"); the same element may be both.
  Jx_Window* window = WindowOf(t.window);
  // Must be read before SetLastFocusedElement below overwrites it. 0 stands for no earlier focus,
  // or for a link that is no Jx_Window.
  const int32_t previous = window ? window->GetLastFocusedElementHandle() : 0;
  Jx_SGNode* old = previous ? Jx_ElementHandleManager::FromHandle(static_cast<uint32_t>(previous)) : nullptr;
  // The engine test comes first, so old is dereferenced only when it yielded an engine. An old
  // input that no longer hangs under a parent is not told.
  if (Jx_InputContext* engine = JxInputEngine(old); engine && old->GetParent()) engine->KillFocus();
  if (Jx_InputContext* engine = JxInputEngine(t.node)) engine->SetFocus();
  if (window) window->SetLastFocusedElement(t.SignedHandle());
  // With handle 7 focused and 7 asked for again, the caret steps and the focus command with 1
  // still run, but nothing is sent to clear the old element and no accessibility event is raised.
  const bool moved = previous != t.SignedHandle();
  // The element the focus leaves draws and reports itself without it.
  if (moved && old && old->GetWindow())
    JxPostElementCommand(new Jx_SGCMD_SetFocus(old->GetWindow(), previous, 0));
  JxPostElementCommand(new Jx_SGCMD_SetFocus(t.window, t.SignedHandle(), 1));
  // Assistive tools hear where the focus went, once for each move.
  if (moved) t.node->NotifyEvent(EVENT_OBJECT_FOCUS, 0, 1);
}

void JxSetElementHandleReadOnly(const Jx_NativeCall& info) {
  Jx_ElementTarget t;
  if (!JxElementTarget(info, t)) return;
  // As with the enable flag, the engine follows at once and the node by command.
  if (Jx_InputContext* engine = JxInputEngine(t.node)) engine->SetReadOnly(JxArgBool(info, 1) ? 1 : 0);
  FlagCommand<Jx_SGCMD_SetReadOnly>(info);
}
void JxSetElementHandleStatus(const Jx_NativeCall& info) { TextCommand<Jx_SGCMD_SetStatus>(info); }
void JxSetElementHandleUserStatus(const Jx_NativeCall& info) { TextCommand<Jx_SGCMD_SetUserStatus>(info); }
void JxSetElementHandleMirror(const Jx_NativeCall& info) { FlagCommand<Jx_SGCMD_SetImageMirror>(info); }

void JxSetElementHandleRtlDirection(const Jx_NativeCall& info) {
  Jx_ElementTarget t;
  // Null, undefined or an omitted argument leaves the direction as it is, instead of counting as
  // false.
  if (!JxElementTarget(info, t, false) || info[1]->IsNullOrUndefined()) return;
  // Set directly on the node, not through a render command.
  t.node->SetRtlDirection(JxArgBool(info, 1) ? 1 : 0, 0);
}

void JxSetElementHandleOverflowClip(const Jx_NativeCall& info) {
  Jx_ElementTarget t;
  // Nodes that are not containers are left alone.
  if (info.Length() < 2 || !JxElementTarget(info, t, false) || !t.node->IsContainer()) return;
  const int32_t flag = JxArgBool(info, 1) ? 1 : 0;
  JxPostElementCommand(new Jx_SGCMD_SetOverflowClip(t.window, t.SignedHandle(), flag));
  Jx_SGNodeArray* children = t.node->GetChildren();
  if (!children || children->GetSize() < 1) return;
  // The flag also goes to the first child when that is a container, under the child's own window
  // and handle. Further children are not touched.
  Jx_SGNode* first = (*children)[0];
  if (first && first->IsContainer())
    JxPostElementCommand(
        new Jx_SGCMD_SetOverflowClip(first->GetWindow(), static_cast<int32_t>(first->GetElementHandle()), flag));
}

void JxSetElementHandlePointerEvents(const Jx_NativeCall& info) {
  Jx_ElementTarget t;
  Jx_XString text;
  if (!JxElementTarget(info, t) || !JxArgText(info, 1, text)) return;
  // Words are compared without regard to case, so "NONE" gives 1. Text that matches none of the
  // three gives 0, which also replaces an earlier setting.
  int32_t type = 0;
  if (text.CompareNoCase(kwNone) == 0)
    type = 1;
  else if (text.CompareNoCase(kwInitial) == 0)
    type = 2;
  else if (text.CompareNoCase(kwInherit) == 0)
    type = 3;
  t.node->m_nPointerEventType = type;
}

void JxSetElementHittestValue(const Jx_NativeCall& info) {
  // Corner values are the sums of their two sides: left is 8 and top 32, so top left is 40; right
  // is 16 and bottom 64, so bottom right is 80. A changed side value must be carried into its
  // corners. Rows point at the shared keyword strings and do not copy them.
  static const struct {
    const Jx_XString* word;
    int32_t type;
  } kTypes[] = {
      {&kwCaption, 2},
      {&kwFixedborder, 4},
      {&kwResizingborderLeft, 8},
      {&kwResizingborderRight, 16},
      {&kwResizingborderTop, 32},
      {&kwResizingborderTopleft, 40},
      {&kwResizingborderTopright, 48},
      {&kwResizingborderBottom, 64},
      {&kwResizingborderBottomleft, 72},
      {&kwResizingborderBottomright, 80},
  };
  Jx_ElementTarget t;
  Jx_XString text;
  if (!JxElementTarget(info, t) || !JxArgText(info, 1, text)) return;
  // Stays 1 for an empty text or a word not in the table; this is how an earlier hit-test type is
  // replaced.
  int32_t type = 1;
  for (const auto& row : kTypes)
    if (!text.IsEmpty() && text.CompareNoCase(*row.word) == 0) type = row.type;
  t.node->m_nNCHitTestType = type;
}

void JxSetElementHandleIsControl(const Jx_NativeCall& info) {
  Jx_ElementTarget t;
  int32_t type = 0;
  if (!JxElementTarget(info, t) || !JxArgInt32(info, 1, type)) return;
  // The number is sent as unsigned with its bits kept, so -1 becomes 4294967295.
  JxPostElementCommand(new Jx_SGCMD_SetControlType(t.window, t.SignedHandle(), static_cast<uint32_t>(type)));
}

void JxSetAttachedControlUniqueID(const Jx_NativeCall& info) {
  Jx_ElementTarget t;
  if (info.Length() < 2 || !JxElementTarget(info, t, false)) return;
  Jx_XString text;
  // Converted before the node type is checked, so a failed conversion returns with no value even
  // for an element that is not a control. False is answered only for a resolved element of another
  // type.
  if (!JxArgText(info, 1, text)) return;
  if (t.node->GetNodeType() != JX_NODETYPE_CONTROL) {
    info.GetReturnValue().Set(false);
    return;
  }
  t.node->SetAttachedControlUniqueID(text);
  info.GetReturnValue().Set(true);
}

void JxSetElementHandleFixedStepNode(const Jx_NativeCall& info) {
  DesignCommand(info, [&info](const Jx_ElementTarget& t) {
    JxPostElementCommand(new Jx_SGCMD_SetFixedStepNode(t.window, t.SignedHandle(), JxArgBool(info, 1) ? 1 : 0));
  });
}

void JxSetElementHandleStepCount(const Jx_NativeCall& info) {
  DesignCommand(info, [&info](const Jx_ElementTarget& t) {
    int32_t count = 0;
    // A failed conversion posts nothing; the count is passed on without a range check.
    if (JxArgInt32(info, 1, count)) JxPostElementCommand(new Jx_SGCMD_SetStepCount(t.window, t.SignedHandle(), count));
  });
}

void JxSetElementHandleStepWidth(const Jx_NativeCall& info) {
  DesignCommand(info, [&info](const Jx_ElementTarget& t) {
    int32_t width = 0;
    if (JxArgInt32(info, 1, width)) JxPostElementCommand(new Jx_SGCMD_SetStepWidth(t.window, t.SignedHandle(), width));
  });
}

void JxSetElementHandleDotSize(const Jx_NativeCall& info) {
  DesignCommand(info, [&info](const Jx_ElementTarget& t) {
    int32_t x = 0, y = 0;
    if (!JxArgInt32(info, 1, x) || !JxArgInt32(info, 2, y)) return;
    // Each axis is at least 2 on its own: (1, 5) is sent as (2, 5).
    JxPostElementCommand(new Jx_SGCMD_SetDotSize(t.window, t.SignedHandle(), x < 2 ? 2 : x, y < 2 ? 2 : y));
  });
}

void JxSetElementHandleDotStyle(const Jx_NativeCall& info) {
  DesignCommand(info, [&info](const Jx_ElementTarget& t) {
    int32_t style = 0;
    if (!JxArgInt32(info, 1, style)) return;
    // Styles run from 0 to 3; anything else, such as 4 or -1, falls back to 0.
    JxPostElementCommand(new Jx_SGCMD_SetDotStyle(t.window, t.SignedHandle(), style >= 0 && style <= 3 ? style : 0));
  });
}

void JxSetElementHandleDotVisible(const Jx_NativeCall& info) {
  DesignCommand(info, [&info](const Jx_ElementTarget& t) {
    JxPostElementCommand(new Jx_SGCMD_SetDotVisible(t.window, t.SignedHandle(), JxArgBool(info, 1) ? 1 : 0));
  });
}
