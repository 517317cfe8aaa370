/*
 * Carries an edit field's data between the embedded editing engine, the window layer and the
 * drawing side. The engine asks through the host methods, which hand script events, cursor and
 * button state to the one installed Jx_InputNodeEvents, or answer a default when there is none.
 * Drawing data travels as a record: Publish queues it in a command, the command finds the node by
 * handle, stores the record and dirties the node, and MakeRenderRequest later paints from that
 * copy. Style flows the other way, from the node into the engine through ApplyStyleToEngine.
 */
#include "scenegraph/jx_sginputnode.h"

#include <algorithm>

#include "port/jx_port_oleacc.h"
#include "port/jx_port_window.h"
#include "render/jx_skcanvasutil.h"
#include "text/jx_caret.h"
#include "scenegraph/jx_elementhandlemanager.h"
#include "scenegraph/jx_scenegraph.h"
#include "scenegraph/jx_sgcommand.h"
#include "scenegraph/jx_sgpaint.h"
#include "scenegraph/jx_sgwindowlink.h"
#include "text/jx_sktextutil.h"

namespace {

// Shared by all input nodes and not owned here: the interface's destructor is protected, so it
// cannot be deleted through this pointer. While it is null the forwarding methods below do nothing
// or answer their defaults.
Jx_InputNodeEvents* g_events = nullptr;

}  // namespace

// Create runs in the body, after the bases and all members are built, so a host call made from
// inside it finds a complete node. Such a call would reach this class's overrides, not those of a
// class derived from it.
Jx_SGInputNode::Jx_SGInputNode(int32_t type) : Jx_SGNode(type) { m_InputContext.Create(this); }

void Jx_SGInputNode::SetEvents(Jx_InputNodeEvents* events) { g_events = events; }

// The engine is a member, so it is destroyed before the Jx_SGNode and Jx_InputHost bases, whose
// fields are therefore still there while it goes.
Jx_SGInputNode::~Jx_SGInputNode() = default;

void Jx_SGInputNode::SetWindow(Jx_SGWindowLink* window) {
  {
    // The lock covers the store alone and is released before the engine and the handle manager are
    // called. The store comes first because LinkInputContext and the other host methods read
    // m_pWindow.
    Jx_AutoLock step(Jx_Caret::StepLock());
    m_pWindow = window;
  }
  if (window) m_InputContext.LinkWindow();
  if (m_hElement && window) Jx_ElementHandleManager::SetWindowHandle(m_hElement, window);
}

void Jx_SGInputNode::SetParent(Jx_SGNode* parent) {
  Jx_AutoLock step(Jx_Caret::StepLock());
  Jx_SGNode::SetParent(parent);
}

int Jx_SGInputNode::SetFocus(int focus) {
  const int changed = m_bFocus != focus ? 1 : 0;
  m_bFocus = focus;
  if (m_bAccessibleEnable) m_nAccessibleRole = focus ? 41 : 10;
  return changed;
}

void Jx_SGInputNode::CssDetach() {
  CssDetachContents();
}

int Jx_SGInputNode::PreTranslateMessage(const Jx_PortMsg& msg) {
  // Keys reach the engine through the window's own key handling.
  if (msg.message >= 0x100 && msg.message <= 0x105 && msg.message != 0x103) return 0;
  // The input method's messages are queued here: taken once, they are
  // done, whatever the engine answered (the window procedure would hand
  // them over again).
  if (msg.message >= JX_WM_IME_STARTCOMPOSITION && msg.message <= JX_WM_IME_COMPOSITION) {
    m_InputContext.PreTranslateMessage(msg);
    return 1;
  }
  return m_InputContext.PreTranslateMessage(msg);
}

// ---- host of the engine

int Jx_SGInputNode::CanPublish() { return m_pParent && m_pWindow ? 1 : 0; }

// Takes ownership of the record on every path, so the caller must not touch it afterwards. The
// command carries the element's handle, not the node's address, because it runs later, when the
// node may be gone.
int Jx_SGInputNode::Publish(Jx_InputDrawInfo* record) {
  auto* command = new Jx_SGCMD_SetInputDrawInfo(m_pWindow, static_cast<int32_t>(m_hElement), record);
  if (!command) {
    delete record;
    return 0;
  }
  if (Jx_SGCommand::RequestToPreRander(command) != 0) {
    // A non-zero answer means the command was not queued; its destructor frees the record too, so
    // the record needs no delete of its own here.
    delete command;
    return 0;
  }
  return 1;
}

void Jx_SGInputNode::RequestRepaint() {
  Jx_SGWindowLink* window = m_pWindow;
  if (!window) return;
  window->SetRefreshPending();
  auto* refresh = new Jx_SGCMD_RefreshDirtyRect2(window, 0, 0);
  if (refresh && Jx_SGCommand::RequestToPreRander(refresh) != 0) delete refresh;
}

void Jx_SGInputNode::LinkInputContext(Jx_InputContext* context, int link) {
  if (m_pWindow) m_pWindow->LinkInputContext(context, link);
}

int Jx_SGInputNode::PostScrollMessage(Jx_InputContext* context, int horizontal, int vertical) {
  if (!m_pWindow) return 0;
  Jx_WndMsgParam p1, p2;
  p1.m_nKind = JX_WMP_VALUE;
  p1.m_pValue = context;
  // The position goes by pointer, so it must outlive this call: once the message is posted it
  // belongs to the receiver, and it is freed here only when posting fails.
  auto* pos = new Jx_ScrollPosRecord{horizontal, vertical};
  p2.m_nKind = JX_WMP_VALUE;
  p2.m_pValue = pos;
  if (m_pWindow->PostWindowMessage(1555, p1, p2) != 0) {
    delete pos;
    return 0;
  }
  return 1;
}

// ---- script events and window state, through the window layer

void Jx_SGInputNode::FireRangeEvent(const char* event, int start, int end) {
  if (g_events) g_events->FireRangeEvent(this, event, start, end);
}

int Jx_SGInputNode::IsModifierHeld(int virtualKey) { return g_events ? g_events->IsModifierHeld(virtualKey) : 0; }

int Jx_SGInputNode::FireKeyEvent(const char* event, int keyCode, int charCode, int64_t lParam) {
  return g_events ? g_events->FireKeyEvent(this, event, keyCode, charCode, lParam) : 0;
}

void Jx_SGInputNode::FirePlainEvent(const char* event) {
  if (g_events) g_events->FirePlainEvent(this, event);
}

int Jx_SGInputNode::IsElementAlive() {
  // The handle must also lead back to this very node: one that was dropped, or that now names
  // another node, counts as dead.
  return !IsDestroyed() && m_hElement && Jx_ElementHandleManager::FromHandle(m_hElement) == this ? 1 : 0;
}

int Jx_SGInputNode::IsClipboardRestricted() { return g_events ? g_events->IsClipboardRestricted(this) : 0; }

void Jx_SGInputNode::Announce(const Jx_XString& label) {
  SetAccessibileLabel(label);
  NotifyEvent(EVENT_OBJECT_FOCUS, 0, 1);  // clients read the new label
}

void Jx_SGInputNode::AccessibleTextChanged(int textChanged, int caretMoved) {
  // Clients read the text and the caret back through the edit side of the
  // accessible object.
  if (textChanged) NotifyEvent(EVENT_OBJECT_VALUECHANGE, 0, 1);
  if (caretMoved) NotifyEvent(EVENT_OBJECT_TEXTSELECTIONCHANGED, 0, 1);
}

int Jx_SGInputNode::FireMouseEvent(const char* event, uint64_t wParam, int64_t lParam) {
  return g_events ? g_events->FireMouseEvent(this, event, wParam, lParam) : 0;
}

int Jx_SGInputNode::FireTextEvent(const char* event, const Jx_XString& text) {
  // Answers 1 with no events installed, where the key and mouse events answer 0; in both cases the
  // engine carries on as if nothing had been blocked.
  return g_events ? g_events->FireTextEvent(this, event, text) : 1;
}

int Jx_SGInputNode::GetInputBlockBits() { return g_events ? g_events->GetInputBlockBits(this) : 0; }

Jx_Point Jx_SGInputNode::WindowToNode(const Jx_Point& point) {
  Jx_Point out;
  Window2SGNode(point, out);
  return out;
}

Jx_Point Jx_SGInputNode::NodeToWindow(const Jx_Point& point) {
  Jx_Point out;
  SGNode2Window(point, out);
  return out;
}

int Jx_SGInputNode::IsPrimaryButtonDown() { return g_events ? g_events->IsPrimaryButtonDown() : 0; }

void Jx_SGInputNode::SetCursor(int cursorId) {
  if (g_events) g_events->SetCursor(this, cursorId);
}

void Jx_SGInputNode::ShowEditContextMenu(uint32_t disabledBits) {
  if (g_events) g_events->ShowEditContextMenu(this, disabledBits);
}

void Jx_SGInputNode::FocusWindow() {
  if (g_events) g_events->FocusWindow(this);
}

void* Jx_SGInputNode::GetNativeWindow() { return g_events && m_pWindow ? g_events->GetNativeWindow(this) : nullptr; }

// ---- painting from the published record

int Jx_SGInputNode::MakeRenderRequest(Jx_RenderCanvas* canvas) {
  if (!canvas) return 0;
  const Jx_InputDrawInfo& d = m_DrawInfo;
  Jx_Rect bound;
  GetClientRectForParent(bound);
  // Line rectangles and the caret are relative to the padded client area.
  const int ox = bound.left + d.m_rcClient.left + d.m_rcPadding.left;
  const int oy = bound.top + d.m_rcClient.top + d.m_rcPadding.top;
  // Works on a copy, leaving the record as published. With bound.left 100, client left 2 and
  // padding left 5, ox is 107, so a rectangle from 0 to 80 is painted from 107 to 187.
  const auto moved = [ox, oy](Jx_Rect r) {
    r.left += ox, r.right += ox, r.top += oy, r.bottom += oy;
    return r;
  };
  const uint8_t opacity = JxSGCurrentOpacity(GetSceneGraph());
  Jx_SkCanvasUtil::Save(*canvas);
  // Text scrolled partly out of the node has rectangles reaching past its bounds; the clip cuts
  // them off. Any return added below must restore the canvas first.
  Jx_SkCanvasUtil::ClipRect(*canvas, bound);
  // 0xffffffff marks that no separate colour was set for selected text, which then keeps the
  // normal text colour.
  const Jx_Colorref selected = d.m_clrSelectedText == 0xffffffff ? d.m_clrText : d.m_clrSelectedText;
  // Line i needs its rectangle and the starts i and i + 1. Three rectangles with four starts give
  // 3 lines, three with only two starts give 1, and no starts give -1, so the loop does not run.
  const int lines = static_cast<int>(std::min(d.m_LineRects.size() + 1, d.m_LineStarts.size())) - 1;
  const int length = d.m_strText.GetLength();
  for (int i = 0; i < lines && !d.m_strText.IsEmpty(); ++i) {
    // A single line holds the whole published text (its breaks removed).
    int from = lines == 1 ? 0 : std::clamp(d.m_LineStarts[i], 0, length);
    // Clamping keeps GetAt and GetMid inside the text when the starts and the text disagree: with
    // starts 0, 6, 11 and a length of 9, the second line is 6 to 9.
    int to = lines == 1 ? length : std::clamp(d.m_LineStarts[i + 1], from, length);
    while (to > from && (d.m_strText.GetAt(to - 1) == u'\n' || d.m_strText.GetAt(to - 1) == u'\r')) --to;
    const Jx_Rect r = moved(d.m_LineRects[i]);
    if (to <= from || r.bottom < bound.top || r.top > bound.bottom) continue;
    Jx_Rect line = r;
    line.right = std::max(line.right, line.left + 1);
    if (d.m_bRtl) {
      // Reordered for display; the selection cells come from the engine's
      // own layouts in the face (the engine is their owner, not read).
      int height = 0, ascent = 0, descent = 0;
      Jx_SkTextUtil::GetTextMetrics(d.m_Font, &height, &ascent, &descent, nullptr);
      // The baseline of text centred in the line. With top 10, line height 30, font height 20 and
      // descent 4, the text spans 15 to 35 and y is 10 + 25 - 4 = 31.
      const int y = r.top + (r.Height() + height) / 2 - descent;
      // Selection ends are rebased to the line and not clamped: for a line starting at 6, a
      // selection from 3 to 8 is passed as -3 to 2.
      Jx_SkTextUtil::DrawInputLineRTL(*canvas, d.m_Font, d.m_clrText, r.left, y, 0, -1,
                                      d.m_strText.GetMid(from, to - from), d.m_nSelStart - from, d.m_nSelEnd - from,
                                      selected, d.m_SelectionBrush.m_clrColor, d.m_nLetterSpacing, d.m_nWordSpacing,
                                      d.m_nTabSize, opacity, 1, &m_InputContext);
      continue;
    }
    Jx_SkTextUtil::DrawInputText(*canvas, d.m_Font, d.m_clrText, line, d.m_strText.GetMid(from, to - from), 1,
                                 d.m_nSelStart - from, d.m_nSelEnd - from, selected, d.m_SelectionBrush.m_clrColor,
                                 d.m_nDrawOption, -1, d.m_nLetterSpacing, d.m_nWordSpacing, d.m_nTabSize, opacity);
  }
  // Outside the loop, so an empty field still shows its caret, and after it, so the caret lies
  // over the text.
  if (d.m_bCaretVisible) Jx_SkCanvasUtil::FillRect(*canvas, d.m_CaretBrush, moved(d.m_rcCaret), opacity);
  Jx_SkCanvasUtil::Restore(*canvas);
  return 0;
}

// ---- style to the engine

void Jx_SGInputNode::ApplyStyleToEngine() {
  Jx_InputContext& e = m_InputContext;
  // The drawing side applies the style while the window's thread may be
  // laying the same engine out (script setting its value or its mask): the
  // engine's lock over all of it, taken after the graph's (the lock order
  // of jx_scenegraph.h).
  Jx_AutoLock engineLock(e.m_Lock);
  // For each property the node's own cached value wins over the ancestors'. Both may be null, so
  // every use below tests the pointer.
  const Jx_VGFontInfo* font = m_Inherited.pFont ? m_Inherited.pFont : GetInheritFontInfo();
  const Jx_Colorref* colour = m_Inherited.pColor ? m_Inherited.pColor : GetInheritColor();
  const int32_t* lineHeight = m_Inherited.pLineHeight ? m_Inherited.pLineHeight : GetInheritLineHeight();
  const int32_t* letter = m_Inherited.pLetterSpacing ? m_Inherited.pLetterSpacing : GetInheritLetterSpacing();
  const int32_t* word = m_Inherited.pWordSpacing ? m_Inherited.pWordSpacing : GetInheritWordSpacing();
  const int32_t* wrap = m_Inherited.pWordWrap ? m_Inherited.pWordWrap : GetInheritWordWrap();
  e.SetLetterSpacing(letter ? *letter : 0);
  e.SetWordSpacing(word ? *word : 0);
  if (colour) e.SetTextColor(*colour);
  // The element's word-wrap setting arrives as 0x20, 0x40 or 0x80.
  const int32_t w = m_nWordWrap >= 0 ? m_nWordWrap : wrap ? *wrap : 0;
  // With none of the three bits set, the engine keeps the wrap mode it had. Other bits are masked
  // off: 0x22 is handed over as 0x20.
  if (w & 0xE0) e.SetWordWrap(static_cast<unsigned>(w & 0xE0));
  e.m_nLineHeight = lineHeight ? *lineHeight : -1;
  e.m_nPaddingLeft = m_nPadding[0], e.m_nPaddingTop = m_nPadding[1];
  e.m_nPaddingRight = m_nPadding[2], e.m_nPaddingBottom = m_nPadding[3];
  e.m_nTextAlign = m_nAlign;
  if (font) {
    // The font may belong to an ancestor, so the decoration is changed on a copy; editing it in
    // place would decorate other nodes as well. A zero m_nTextDecoration leaves the font's own
    // bits alone.
    Jx_VGFontInfo decorated = *font;
    if (m_nTextDecoration)
      decorated.m_nFlags = (decorated.m_nFlags & ~JX_FONT_DECORATION_BITS) | (uint32_t(m_nTextDecoration) & JX_FONT_DECORATION_BITS);
    e.SetFontInfo(decorated);
  }
  // Comes last because the fields above are plain stores that lay nothing out themselves.
  e.RecalcLineInfo(JX_IDI_ALL, 0);
}

// ---- the publication command

int Jx_SceneGraph::SetInputDrawInfo(Jx_SGNode* node, const Jx_InputDrawInfo& record) {
  if (!node) return -1;
  // The node was looked up by handle and could be of another kind, so the type is tested before
  // the cast.
  if (node->GetNodeType() != JX_NODETYPE_INPUT) return -1;
  static_cast<Jx_SGInputNode*>(node)->SetInputDrawInfo(record);
  Jx_Rect r;
  node->GetRealBoundRect(r, 1);
  ExpendDirtyRect(r);
  return 0;
}

int Jx_SGCMD_SetInputDrawInfo::ExecuteCommand(Jx_SGWindowLink* window, int32_t nodeHandle,
                                              const Jx_InputDrawInfo* record) {
  // Only borrows the record; the command that calls it still owns and frees it.
  if (!window || !record) return -1;
  Jx_SceneGraph* graph = window->GetSceneGraph();
  Jx_SGNode* node = Jx_ElementHandleManager::FromHandle(static_cast<uint32_t>(nodeHandle));
  return graph ? graph->SetInputDrawInfo(node, *record) : -1;
}

int Jx_SGCMD_SetInputDrawInfo::Execute() {
  // The result is saved first because the command then deletes itself, and the record with it. It
  // must therefore live on the heap and not be used after Execute.
  const int result = ExecuteCommand(m_pReceiver, m_nNodeHandle, m_pRecord);
  delete this;
  return result;
}
