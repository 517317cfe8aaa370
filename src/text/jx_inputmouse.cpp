// The engine's side of the window's messages: which message goes to which
// handler, the mouse (caret placement, drag and word selection, the
// context menu) and the focus (caret, input method, focus events).
#include <algorithm>

#include "port/jx_port_ime.h"
#include "port/jx_port_keys.h"
#include "port/jx_port_window.h"
#include "text/jx_inputcontext.h"
#include "text/jx_inputhost.h"

namespace {

enum : uint32_t {
  kWmCommand = 0x0111,
  kWmImeNotify = 0x0282,
  kWmImeChar = 0x0286,
  kWmKeepEnglish = 1554,
};
// Bits of the host's input block mask. They are tested separately, so a mask of 3 stops key and
// input method messages alike.
enum : int { kBlockKeys = 1, kBlockIme = 2 };
constexpr int kArrowCursor = 32512;

bool IsKeyMessage(uint32_t m) { return m == JX_WM_KEYDOWN || m == JX_WM_KEYUP || m == JX_WM_CHAR; }
// kWmImeNotify is not in this set, so it still reaches the input method controller while the input
// method block is on.
bool IsImeMessage(uint32_t m) {
  return m == kWmImeChar || m == JX_WM_IME_STARTCOMPOSITION || m == JX_WM_IME_ENDCOMPOSITION ||
         m == JX_WM_IME_COMPOSITION;
}

// Word breaks of a double click: before the word none of these may stand;
// the word itself runs over anything but these.
bool BreaksBefore(char16_t c) {
  return c == u'\t' || c == u'\n' || c == u'\r' || c == u' ' || c == u',' || c == u'-' || c == u'.';
}
// Space is missing here, unlike in BreaksBefore, because OnLButtonUp handles it itself to decide
// whether the word takes it along.
bool BreaksAfter(char16_t c) {
  return c == u'\t' || c == u'\n' || c == u'\r' || c == u',' || c == u'-' || c == u'.';
}

}  // namespace

void* Jx_InputContext::NativeWindow() const { return m_pHost ? m_pHost->GetNativeWindow() : nullptr; }

// Each packed coordinate is a signed 16-bit value, as a drag can leave the window to the left or
// top: an lParam of 0x0010FFFF gives x = -1, y = 16. Without a host the client point is taken as
// the node point.
Jx_Point Jx_InputContext::LayoutPoint(int64_t lParam) const {
  const Jx_Point client{static_cast<int16_t>(lParam & 0xffff), static_cast<int16_t>((lParam >> 16) & 0xffff)};
  Jx_Point p = m_pHost ? m_pHost->WindowToNode(client) : client;
  // Lines are laid out inside the padded client area.
  p.x -= m_rcClient.left + m_nPaddingLeft;
  p.y -= m_rcClient.top + m_nPaddingTop;
  return p;
}

// The inverse of LayoutPoint: padding and client origin are added back before the host maps the
// point. Without a host the result is (0, 0), not the point passed in.
Jx_Point Jx_InputContext::SGNode2Window(const Jx_Point& point) const {
  if (!m_pHost) return Jx_Point{};
  const Jx_Point inNode{point.x + m_rcClient.left + m_nPaddingLeft, point.y + m_rcClient.top + m_nPaddingTop};
  return m_pHost->NodeToWindow(inNode);
}

// ------------------------------------------------------------ routing

int Jx_InputContext::PreTranslateMessage(const Jx_PortMsg& msg) {
  // The handler runs first, so the comparison in TellAccessibleText sees the state it left.
  // Several changes made by one message are told once.
  const int result = DispatchMessage(msg);
  TellAccessibleText();
  return result;
}

void Jx_InputContext::TellAccessibleText() {
  // A handler that destroyed the element leaves nothing to tell.
  if (!m_pHost || !m_pHost->IsElementAlive()) return;
  const int textChanged = m_nDisplayVersion != m_nToldDisplayVersion ? 1 : 0;
  const int caretMoved = m_nCaret != m_nToldCaret || m_nAnchor != m_nToldAnchor ? 1 : 0;
  if (!textChanged && !caretMoved) return;
  // Recorded before the host is called, so a message dispatched from within that call does not
  // announce the same change again.
  m_nToldDisplayVersion = m_nDisplayVersion;
  m_nToldCaret = m_nCaret;
  m_nToldAnchor = m_nAnchor;
  m_pHost->AccessibleTextChanged(textChanged, caretMoved);
}

int Jx_InputContext::DispatchMessage(const Jx_PortMsg& msg) {
  const uint32_t m = msg.message;
  const int blocked = m_pHost ? m_pHost->GetInputBlockBits() : 0;
  // This comes before the enabled test, so a blocked message returns 1 for a disabled engine too
  // and reaches no handler.
  if ((blocked & kBlockKeys) && IsKeyMessage(m)) return 1;
  if ((blocked & kBlockIme) && IsImeMessage(m)) return 1;
  const uint64_t w = msg.wParam;
  const int64_t l = msg.lParam;
  if (!m_bEnabled) {
    // A disabled engine still follows the pointer, and an accessible one
    // still navigates and announces (OnKeyDown edits nothing then).
    if (m == JX_WM_MOUSEMOVE) return OnMouseMove(w, l);
    if (m_pHost && m_pHost->GetAccessibleEnable()) {
      if (m == JX_WM_KEYDOWN) return OnKeyDown(static_cast<int>(w), l);
      if (m == JX_WM_KEYUP) return OnKeyUp(static_cast<int>(w), l);
    }
    return 0;
  }
  switch (m) {
    case JX_WM_KEYDOWN:
    case JX_WM_SYSKEYDOWN: return OnKeyDown(static_cast<int>(w), l);
    case JX_WM_KEYUP:
    case JX_WM_SYSKEYUP: return OnKeyUp(static_cast<int>(w), l);
    case JX_WM_CHAR: return OnChar(static_cast<uint32_t>(w), l);
    case JX_WM_IME_STARTCOMPOSITION: return OnImeStartComposition(w, l);
    case JX_WM_IME_ENDCOMPOSITION: return OnImeEndComposition(w, l);
    case JX_WM_IME_COMPOSITION: return OnImeComposition(w, l);
    case kWmImeNotify: return m_ImeController.ImeNotify(w, l);
    case kWmKeepEnglish: return m_ImeController.ImeKeepEnglish(w, l);
    case kWmCommand: return OnCommand(w, l);
    case JX_WM_MOUSEMOVE: return OnMouseMove(w, l);
    case JX_WM_LBUTTONDOWN: return OnLButtonDown(w, l);
    case JX_WM_LBUTTONUP: return OnLButtonUp(w, l);
    case JX_WM_LBUTTONDBLCLK: return OnLButtonDblClk(w, l);
    case JX_WM_RBUTTONDOWN: return OnRButtonDown(w, l);
    case JX_WM_RBUTTONUP: return OnRButtonUp(w, l);
    default: return 0;
  }
}

// ------------------------------------------------------------ mouse

int Jx_InputContext::OnLButtonDown(uint64_t, int64_t lParam) {
  Jx_Point p = LayoutPoint(lParam);
  const Jx_Rect client = GetClientPaddingRect();
  // Only x is clamped, so a press in the padding counts as one at the nearer edge: with a padded
  // width of 200, -5 becomes 0 and 230 becomes 200.
  p.x = std::clamp(p.x, 0, std::max(0, client.right - client.left));
  const int index = HitTest(p);
  CompleteCompositeChar();
  m_nMouseState = 1;
  m_nCaret = index;
  SetCaretRect(m_nCaret);
  if (Held(JX_VK_SHIFT)) {
    // Shift extends the selection from the existing anchor. The anchor is saved because
    // OnLButtonUp looks at it when Shift is still held at the release.
    m_nSavedAnchor = m_nAnchor;
    SetSelect(m_nAnchor, index, 0, 1, 0);
    m_bSelectAllToggle = 0;
  } else if (Held(JX_VK_CONTROL)) {
    // Ctrl+click alternates: the first selects everything, the next collapses the selection to the
    // clicked index. A click with Shift or without either key restarts the cycle.
    if (m_bSelectAllToggle) {
      m_bSelectAllToggle = 0;
      SetSelect(index, index, 0, 1, 0);
    } else {
      SetSelect(0, -1, 0, 1, 0);
      m_bSelectAllToggle = 1;
    }
  } else {
    m_bSelectAllToggle = 0;
    SetSelect(index, index, 0, 1, 0);
  }
  RequestRepaint();
  m_ptLastMouse = m_ptPress = p;
  // The press index is the fixed end of the selection while OnMouseMove drags and when OnLButtonUp
  // finishes. The length stored with it tells the release whether the text changed in between.
  m_nPressIndex = index;
  m_nLengthAtPress = m_strValue.GetLength();
  return 0;
}

int Jx_InputContext::OnMouseMove(uint64_t wParam, int64_t lParam) {
  const Jx_Point p = LayoutPoint(lParam);
  if (m_pHost) {
    const Jx_Rect& b = m_rcSelectedBlock;
    // Right and bottom edges are exclusive, and a block without width never matches, so the arrow
    // shows only over a real selection.
    const bool inBlock = b.right > b.left && p.x >= b.left && p.x < b.right && p.y >= b.top && p.y < b.bottom;
    m_pHost->SetCursor(inBlock ? kArrowCursor : m_nCursor);
  }
  const bool down = (wParam & 0x0001) || (m_pHost && m_pHost->IsPrimaryButtonDown());
  // State 1 comes from a single press only. After a double click the state is 2, so moving the
  // pointer before the release does not start a drag.
  const bool dragging = m_nMouseState == 1 && down;
  // A move message without an actual change of position is ignored, so it cannot replace the
  // selection made by the press.
  if (dragging && (p.x != m_ptLastMouse.x || p.y != m_ptLastMouse.y) && !m_bKeepSelection) {
    const int index = HitTest(p);
    SetSelect(m_nPressIndex, index, 0, 1, 0);
    FitScrollPos(0, 0);
    UpdateDrawInfo(JX_IDI_CARET);
    RequestRepaint();
  }
  m_ptLastMouse = p;
  return 0;
}

int Jx_InputContext::OnLButtonDblClk(uint64_t wParam, int64_t lParam) {
  const int result = m_pHost ? m_pHost->FireMouseEvent("onlbuttondown", wParam, lParam) : 0;
  // Only marks the double click; the word is selected in OnLButtonUp. Set after the event, so
  // whatever state its handlers leave is replaced.
  m_nMouseState = 2;
  return result;
}

int Jx_InputContext::OnLButtonUp(uint64_t, int64_t lParam) {
  const Jx_Point p = LayoutPoint(lParam);
  const int state = m_nMouseState;
  const int keep = m_bKeepSelection;
  // Both flags are copied and cleared up front, so every return below ends the press.
  m_bKeepSelection = 0;
  m_nMouseState = 0;
  if (state == 2) {
    const int h = HitTest(p);
    const char16_t* v = m_strDisplay.GetData();
    const int length = m_strDisplay.GetLength();
    // In "foo bar,baz" a hit at 5 walks back to 4, after the space, and forward to 7, the comma,
    // selecting "bar". A hit at 1 gives 0 to 4, "foo" with its single space; with two spaces the
    // end would stay at 3.
    int start = std::clamp(h, 0, length), end = start;
    while (start > 0 && !BreaksBefore(v[start - 1])) --start;
    while (end < length && !BreaksAfter(v[end])) {
      if (v[end] == u' ') {
        // A space ends the word and goes with it when a single one.
        if (end + 1 >= length || v[end + 1] != u' ') ++end;
        break;
      }
      ++end;
    }
    SetSelect(start, end, 0, 1, 0);
    return 0;
  }
  // The release belongs to no press seen here, so the selection stays.
  if (state == 0) return 0;
  if (!Held(JX_VK_SHIFT)) {
    if (keep) return 0;
    const int h = HitTest(p);
    if (m_bSelectAllToggle) return 0;
    // With another text length the press index may point at different text or past the end, so the
    // selection collapses to the release point.
    if (m_strValue.GetLength() != m_nLengthAtPress) m_nPressIndex = h;
    SetSelect(m_nPressIndex, h, 0, 1, 0);
  } else if (m_nSavedAnchor == 0) {
    SetSelect(0, HitTest(p), 0, 1, 0);
  }
  return 0;
}

int Jx_InputContext::OnRButtonDown(uint64_t wParam, int64_t lParam) {
  const int result = m_pHost ? m_pHost->FireMouseEvent("onrbuttondown", wParam, lParam) : 0;
  // The event handler may have destroyed the element; the composition must not be touched then.
  if (m_pHost && !m_pHost->IsElementAlive()) return result;
  CompleteCompositeChar();
  return result;
}

int Jx_InputContext::OnRButtonUp(uint64_t wParam, int64_t lParam) {
  if (!m_pHost) return 0;
  const int result = m_pHost->FireMouseEvent("onrbuttonup", wParam, lParam);
  if (!m_pHost->IsElementAlive()) return result;
  // The edit menu appears only if the oncontextmenu event returns nonzero, and that event fires
  // only if the element survived onrbuttonup.
  if (m_pHost->FireMouseEvent("oncontextmenu", wParam, lParam))
    m_pHost->ShowEditContextMenu(m_pHost->IsClipboardRestricted() || m_bPassword ? 3u : 0u);
  return result;
}

// ------------------------------------------------------------ focus

void Jx_InputContext::SetFocus() {
  if (m_bFocused || !m_bEnabled) return;
  SetFocused(1);
  // A read-only engine gets no blinking caret, though it still takes the focus and the input
  // method context.
  if (!m_bReadOnly) m_Caret.CreateCaret(&Jx_InputContext::CaretBlinkThread, this);
  InitIMEController();
  m_ImeController.LoadImeContext();
  ReportCaretToIme();
  if (m_pHost) m_pHost->FocusWindow();
  // No touch keyboard is offered here: the system test answers no.
  RequestRepaint();
  // Fired last, so its handlers find the caret, the input method and the window focus already set
  // up.
  if (m_pHost) m_pHost->FirePlainEvent("onfocus");
}

int Jx_InputContext::OnSetFocus() {
  SetCaretRect(m_nCaret);
  return 0;
}

void Jx_InputContext::KillFocus() {
  if (!m_bFocused) return;
  SetFocused(0);
  if (!m_pHost || !m_pHost->IsElementAlive()) return;
  // No edit lock is held here: stopping the caret waits for a blink step,
  // which takes the edit lock itself.
  auto* window = static_cast<Jx_ImeWindow>(NativeWindow());
  // Without a native window there is no input method to finish: only the caret stops, and onblur
  // is not fired.
  if (!window) {
    m_Caret.DestroyCaret(this);
    return;
  }
  if (m_bComposing) {
    Jx_XString result;
    // The result string is read while the composition still exists, since completing it ends the
    // composition. The state is then reset before oncompositionend, so its handlers see no
    // composition in progress.
    Jx_ImeController::GetResultStr(window, result);
    Jx_ImeController::CompleteCompositeChar(window);
    ResetComposition();
    m_rcClause = m_rcComposition = Jx_Rect{};
    m_pHost->FireTextEvent("oncompositionend", result);
    if (!result.IsEmpty()) OnInput(0, 0);
    // Both events above can run handlers that destroy the element, so it is checked again before
    // the context is saved.
    if (!m_pHost->IsElementAlive()) return;
  } else {
    Jx_ImeController::CompleteCompositeChar(window);
  }
  m_ImeController.SaveImeContext();
  if (m_pHost->HasParent()) {
    m_Caret.DestroyCaret(this);
    // The selection collapses to the caret before onblur, so its handlers find nothing selected.
    m_nAnchor = m_nSelEnd = m_nCaret;
    SetSelect(m_nCaret, m_nCaret, 1, 0, 0);
    UpdateDrawInfo(JX_IDI_SELECTION | JX_IDI_CARETVISIBLE);
    RequestRepaint();
    m_pHost->FirePlainEvent("onblur");
  }
}
