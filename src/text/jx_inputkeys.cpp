// Keys, characters and the clipboard commands of the engine: caret moves,
// deletions, typing and the edit shortcuts, with the element's handlers
// deciding first.
#include <algorithm>

#include "basic/jx_utf16.h"
#include "port/jx_port_keys.h"
#include "sysutil/jx_systemutil_clipboard.h"
#include "text/jx_inputcontext.h"
#include "text/jx_inputhost.h"
#include "text/jx_textcluster.h"
#include "text/jx_textvisual.h"

namespace {

// Relayout after a key: caret moves refresh the caret, the selection and
// the scroll; Backspace the text and the caret.
constexpr unsigned kMoveFlags = JX_IDI_SCROLL | JX_IDI_CARET | JX_IDI_SELECTION;

}  // namespace

int Jx_InputContext::Held(int virtualKey) const { return m_pHost && m_pHost->IsModifierHeld(virtualKey) ? 1 : 0; }

// ------------------------------------------------------------ caret moves

bool Jx_InputContext::MoveCaretVisually(int direction, int shift) {
  Jx_VisualLine visual;
  int start = 0;
  if (!LineVisual(GetLineOfIndex(m_nCaret), visual, start)) return false;
  const int to = JxVisualMove(visual, m_nCaret - start, direction);
  if (to < 0) return false;
  const int caret = start + to;
  SetSelect(shift ? m_nAnchor : caret, caret, 0, 1, 0);
  return true;
}

void Jx_InputContext::MoveCaretLeft(int shift) {
  // Lines with right-to-left text step in their visual order; other lines
  // step back in the text (forward when the engine runs right to left).
  if (MoveCaretVisually(-1, shift)) return;
  MoveCaretLogically(m_bRtl ? 1 : -1, shift);
}

void Jx_InputContext::MoveCaretRight(int shift) {
  if (MoveCaretVisually(1, shift)) return;
  MoveCaretLogically(m_bRtl ? -1 : 1, shift);
}

void Jx_InputContext::MoveCaretLogically(int direction, int shift) {
  const char16_t* t = m_strDisplay.GetData();
  const int length = m_strDisplay.GetLength();
  int caret = std::min(m_nCaret, length);
  if (direction < 0) {
    while (caret > 0) {
      caret = std::max(0, caret - (PrevClusterLength(t, caret - 1) + 1));
      // A single line hides its breaks: the caret never stops beside one.
      if (m_bMultiline || t[caret] != u'\n') break;
    }
  } else {
    while (caret < length) {
      caret = std::min(length, caret + std::max(1, NextClusterLength(t, caret, length)));
      if (m_bMultiline || t[caret - 1] != u'\n') break;
    }
  }
  SetSelect(shift ? m_nAnchor : caret, caret, 0, 1, 0);
}

void Jx_InputContext::MoveCaretUp(int shift) { MoveCaretLine(-1, shift); }
void Jx_InputContext::MoveCaretDown(int shift) { MoveCaretLine(1, shift); }

void Jx_InputContext::MoveCaretLine(int direction, int shift) {
  const int old = m_nCaret;
  const int line = m_nCaretLine + direction;
  if (line >= 0 && line < GetLineCount()) {
    const double x = (m_bRtl ? GetIndexXRTL(m_nCaret) : GetIndexX(m_nCaret)) - m_nHScroll;
    m_nCaretLine = line;
    m_nCaret = m_bRtl ? HitTestLineRTL(static_cast<int>(x), line) : HitTestLine(x, line);
    if (m_bRtl && direction < 0 && m_nCaret == old) m_nCaret = m_LineStarts[line];
  }
  const int length = m_strDisplay.GetLength();
  if (shift) {
    const int at = direction > 0 ? m_nCaret - 1 : m_nCaret;
    if (at >= 0 && at < length) {
      bool unselect = direction > 0 ? m_nAnchor >= m_nCaret : m_nAnchor <= m_nCaret;
      if (m_bRtl) unselect = !unselect;
      m_strAnnouncement = m_strDisplay.GetMid(at, 1);
      m_strAnnouncement.Append(unselect ? u" unselect" : u" select");
    }
  } else {
    const int start = m_LineStarts.empty() ? 0 : m_LineStarts[std::min<size_t>(m_nCaretLine, m_LineStarts.size() - 1)];
    int end = start;
    while (end < length && m_strDisplay.GetAt(end) != u'\r' && m_strDisplay.GetAt(end) != u'\n') ++end;
    m_strAnnouncement = m_strDisplay.GetMid(start, end - start);
    m_nAnchor = m_nCaret;
  }
  SetSelect(m_nAnchor, m_nCaret, 0, 1, 0);
}

void Jx_InputContext::MoveCaretJump(int where, int shift, int ctrl) {
  if (where == -1 || where == 1) {
    const int lines = GetLineCount();
    const int page = m_nLastVisibleLine - m_nFirstVisibleLine;
    int line = m_nCaretLine;
    if (where < 0 && line >= 1) line = std::max(line - page, 0);
    if (where > 0 && line + 1 < lines) line = std::min(line + page, lines - 1);
    if (line != m_nCaretLine) {
      m_nCaret = HitTestLine(GetIndexX(m_nCaret) - m_nHScroll, line);
      m_nCaretLine = line;
    }
  } else {
    if (ctrl) m_nCaret = where < 0 ? 0 : m_strDisplay.GetLength();
    const int line = GetLineOfIndex(m_nCaret);
    const int start = line < static_cast<int>(m_LineStarts.size()) ? m_LineStarts[line] : 0;
    m_nCaret = where < 0 ? start : start + GetLineByteLength(line);
    // A single line has one entry and no length: End is the text's end.
    if (where > 0 && GetLineCount() <= 1) m_nCaret = m_strDisplay.GetLength();
    m_nCaretLine = line;
  }
  if (!shift) m_nAnchor = m_nCaret;
  SetSelect(m_nAnchor, m_nCaret, 0, 1, 0);
}

// ------------------------------------------------------------ keys

int Jx_InputContext::OnKeyDown(int key, int64_t lParam) {
  const int ctrl = Held(JX_VK_CONTROL), shift = Held(JX_VK_SHIFT), alt = Held(JX_VK_MENU);
  // A press whose release went elsewhere leaves no drag behind.
  if (m_nMouseState != 0 && !(m_pHost && m_pHost->IsPrimaryButtonDown())) m_nMouseState = 0;
  if (!m_bReadOnly) m_Caret.HoldCaret(this);
  UpdateDrawInfo(JX_IDI_CARETVISIBLE);
  int result = m_pHost ? m_pHost->FireKeyEvent("onkeydown", key, -1, lParam) : 0;
  if (m_pHost && !m_pHost->IsElementAlive()) return result;
  m_strAnnouncement = Jx_XString();
  if (!result) {
    m_SavedValue.Take();
    // A disabled engine moves and announces, never edits.
    unsigned flags = 0;
    switch (key) {
      case JX_VK_BACK:
        if (m_bEnabled) DeleteText(1);
        flags = JX_IDI_TEXT | JX_IDI_CARET;
        break;
      case JX_VK_HANJA:
        if (!alt) Jx_ImeController::SetHanjaWindow(static_cast<Jx_ImeWindow>(NativeWindow()), this);
        break;
      case JX_VK_PRIOR: case JX_VK_NEXT:
        MoveCaretJump(key == JX_VK_PRIOR ? -1 : 1, shift, ctrl);
        flags = kMoveFlags;
        break;
      case JX_VK_HOME: case JX_VK_END:
        MoveCaretJump(key == JX_VK_HOME ? -2 : 2, shift, ctrl);
        flags = kMoveFlags;
        break;
      case JX_VK_LEFT: MoveCaretLeft(shift); flags = kMoveFlags; break;
      case JX_VK_RIGHT: MoveCaretRight(shift); flags = kMoveFlags; break;
      case JX_VK_UP: MoveCaretUp(shift); flags = kMoveFlags; break;
      case JX_VK_DOWN: MoveCaretDown(shift); flags = kMoveFlags; break;
      case JX_VK_SELECT: flags = kMoveFlags; break;
      case JX_VK_INSERT:
        if (!m_bReadOnly) {
          m_bInsertMode = !m_bInsertMode;
          SetCaretRect(m_nCaret);
        }
        flags = JX_IDI_CARET;
        break;
      case JX_VK_DELETE:
        if (m_bEnabled) DeleteText(0);
        break;
      case 'A':
        if (ctrl && !alt) {
          SetSelect(0, -1, 0, 1, 0);
          FitScrollPos(0, 0);
          result = 1;
        }
        break;
      case 'C':
      case 'X':
        if (ctrl && !m_bPassword && !(m_pHost && m_pHost->IsClipboardRestricted())) {
          if (m_bEnabled) {
            if (m_pHost) m_pHost->FirePlainEvent(key == 'C' ? "oncopy" : "oncut");
            if (key == 'C')
              OnCopy();
            else
              OnCut();
          }
          result = 1;
        }
        break;
      case 'V':
        if (ctrl) {
          if (m_bEnabled) {
            if (m_pHost) m_pHost->FirePlainEvent("onpaste");
            OnPaste();
          }
          result = 1;
        }
        break;
      default: break;
    }
    if (m_SavedValue.Differs(m_strValue)) OnInput(key, lParam);
    RecalcLineInfo(flags, 0);
  }
  m_Caret.ReleaseCaret(this);
  // Tab, Enter and the arrows announce what they pass (with Ctrl and
  // nothing passed, the whole text). Other keys announce nothing: a typed
  // or removed character reaches assistive tools as a change of the text,
  // and renaming the field after it would hide the field's own name.
  const bool announcingKey = key == JX_VK_TAB || key == JX_VK_RETURN || (key >= JX_VK_LEFT && key <= JX_VK_DOWN);
  if (announcingKey && m_pHost && m_pHost->GetAccessibleEnable()) {
    Jx_XString label = m_strAnnouncement;
    if (label.IsEmpty() && ctrl) label = m_strDisplay;
    if (!label.IsEmpty()) m_pHost->Announce(label);
  }
  return result;
}

int Jx_InputContext::OnKeyUp(int key, int64_t lParam) {
  if (m_pHost) m_pHost->FireKeyEvent("onkeyup", key, -1, lParam);
  return 0;
}

int Jx_InputContext::OnInput(int character, int64_t lParam) {
  return m_pHost ? m_pHost->FireKeyEvent("oninput", character, character, lParam) : 0;
}

int Jx_InputContext::OnChar(uint32_t character, int64_t lParam) {
  if (Held(JX_VK_CONTROL) && !Held(JX_VK_MENU)) return 0;
  if (character == 1 || character == 3 || character == 22) return 1;
  if (character == 8 || character == 9 || character == 27) return 0;
  // Of the other control characters only the line breaks are text; the
  // rest (a DEL among them) would be stored unseen in the value.
  if ((character < 0x20 && character != JX_VK_RETURN && character != u'\n') || character == 0x7f) return 0;
  if (!m_bEnabled) return 0;
  // A character beyond the first plane arrives whole or as two halves;
  // a half alone is never stored.
  char16_t units[2] = {0, 0};
  int count = 0;
  if (character > 0xffff && character <= 0x10ffff) {
    units[0] = JxHighSurrogateOf(character);
    units[1] = JxLowSurrogateOf(character);
    count = 2;
  } else if (JxIsHighSurrogate(character)) {
    m_chPendingHigh = static_cast<char16_t>(character);
    return 0;
  } else if (JxIsLowSurrogate(character) && m_chPendingHigh) {
    units[0] = m_chPendingHigh;
    units[1] = static_cast<char16_t>(character);
    count = 2;
  } else if (character != 0 && character <= 0xffff) {
    units[0] = static_cast<char16_t>(character == JX_VK_RETURN ? u'\n' : character);
    count = 1;
  }
  m_chPendingHigh = 0;
  // Only this character's own insertion counts as input: a key down that
  // already edited has fired its own.
  m_CharBefore.Take();
  const int result = m_pHost ? m_pHost->FireKeyEvent("onkeypress", static_cast<int>(character),
                                                     static_cast<int>(character), lParam)
                             : 0;
  if (m_bReadOnly) return 0;
  const bool lineBreak = character == JX_VK_RETURN || character == u'\n';
  if (!result && count && (!lineBreak || m_bMultiline)) {
    InsertText(Jx_XString(units, count), m_bInsertMode);
    if (!m_bInsertMode) SetSelect(m_nCaret + count, m_nCaret + count, 1, 1, 0);
  }
  const bool changed = m_CharBefore.Differs(m_strValue);
  m_CharBefore.Drop();
  if (changed) OnInput(static_cast<int>(character), lParam);
  if (!m_pHost || !m_pHost->CanPublish()) return 0;
  RecalcLineInfo(JX_IDI_ALL, 0);
  RequestRepaint();
  return result;
}

// ------------------------------------------------------------ commands

int Jx_InputContext::OnCommand(uint64_t wParam, int64_t lParam) {
  if (!m_bReadOnly) m_Caret.HoldCaret(this);
  m_SavedValue.Take();
  int result = 0;
  switch (wParam & 0xffff) {
    case 40004:
      if (OnCut() == 1) {
        if (m_pHost) m_pHost->FirePlainEvent("oncut");
        result = 1;
      }
      break;
    case 40005:
      if (OnCopy() == 1) {
        if (m_pHost) m_pHost->FirePlainEvent("oncopy");
        result = 1;
      }
      break;
    case 40006:
      if (m_pHost) m_pHost->FirePlainEvent("onpaste");
      OnPaste();
      result = 1;
      break;
    case 40007: OnDelete(); break;
    case 40008: SetSelect(0, -1, 0, 1, 0); break;
    default:
      if (m_bRtl && (wParam & 0xffff) >= 40101 && (wParam & 0xffff) <= 40107)
        InsertControlChar(static_cast<int>(wParam & 0xffff));
      break;
  }
  if (m_SavedValue.Differs(m_strValue)) OnInput(static_cast<int>(wParam & 0xffff), lParam);
  RecalcLineInfo(0, 0);
  m_Caret.ReleaseCaret(this);
  return result;
}

// A masked password and a forbidden clipboard never reach the clipboard,
// whichever way the command came.
int Jx_InputContext::OnCopy() {
  if (m_nAnchor == m_nSelEnd || !m_bEnabled || m_bPassword) return 0;
  if (m_pHost && m_pHost->IsClipboardRestricted()) return 0;
  Jx_SystemUtil::SetClipboard(1, GetSelectedString());
  return 1;
}

int Jx_InputContext::OnCut() {
  if (!m_bEnabled || OnCopy() != 1) return 0;
  return OnDelete();
}

int Jx_InputContext::OnDelete() {
  if (m_bReadOnly || !m_bEnabled || m_nAnchor == m_nSelEnd) return 0;
  m_Caret.HoldCaret(this);
  DeleteText(0);
  RecalcLineInfo(JX_IDI_ALL, 0);
  m_Caret.ReleaseCaret(this);
  return 1;
}

int Jx_InputContext::OnPaste() {
  if (m_bReadOnly || !m_bEnabled) return 0;
  m_Caret.HoldCaret(this);
  // A clipboard without text (a picture, or nothing) pastes nothing: the
  // selection it would replace stays.
  Jx_XString text;
  bool available = false;
  if (Jx_SystemUtil::GetClipboard(1, text, &available) != 0 || !available) {
    m_Caret.ReleaseCaret(this);
    return 0;
  }
  if (m_bMultiline) {
    text.Replace(u"\r\n", u"\n");
    text.Replace(u"\r", u"\n");
  } else {
    text.Replace(u"\r\n", u"");
    text.Replace(u"\r", u"");
    text.Replace(u"\n", u"");
  }
  CompleteCompositeChar();
  InsertText(text, 1);
  m_Caret.ReleaseCaret(this);
  return 1;
}
