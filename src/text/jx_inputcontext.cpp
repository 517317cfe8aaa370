// The engine's model, creation, publication, plain properties and
// measuring; the blink routine of the caret thread.
#include "text/jx_inputcontext.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "sysutil/jx_systemutil_sysinfo.h"
#include "text/jx_inputhost.h"
#include "text/jx_sktextutil.h"
#include "text/jx_vgfontface.h"

namespace {

Jx_EventHandler* (*g_createHandlers)() = nullptr;
void (*g_destroyHandlers)(Jx_EventHandler*) = nullptr;

}  // namespace

void Jx_InputContext::SetHandlerTableHooks(Jx_EventHandler* (*create)(), void (*destroy)(Jx_EventHandler*)) {
  g_createHandlers = create;
  g_destroyHandlers = destroy;
}

Jx_InputContext::Jx_InputContext() {
  m_SelectionBrush = Jx_Brush::Solid(0xff3399ff);
  m_CaretBrush = Jx_Brush::Solid(0xff000000);
  if (g_createHandlers) m_pHandlers = g_createHandlers();
}

Jx_InputContext::~Jx_InputContext() {
  m_Caret.DestroyCaret(this);
  if (m_pHost) m_pHost->LinkInputContext(this, 0);
  if (m_pHandlers && g_destroyHandlers) g_destroyHandlers(m_pHandlers);
  m_pHandlers = nullptr;
  if (m_bRtl)
    if (Jx_VGFontFace* face = Jx_VGFontFace::GetFontFace(m_Font)) face->RemoveOwnerTextLayouts(this);
}

void Jx_InputContext::Create(Jx_InputHost* host) {
  m_pHost = host;
  m_bTouchKeyboardSystem = Jx_SystemUtil::IsWin10();
  if (m_bRtl)
    LayoutLinesRTL(JX_IDI_ALL | 0x10000, 1);
  else
    LayoutLines();
  UpdateDrawInfo(JX_IDI_ALL);
}

void Jx_InputContext::LinkWindow() {
  if (m_pHost) m_pHost->LinkInputContext(this, 1);
  InitIMEController();
}

void Jx_InputContext::RequestRepaint() {
  if (m_pHost) m_pHost->RequestRepaint();
}

int Jx_InputContext::UpdateDrawInfo(unsigned flags) {
  Jx_AutoLock lock(m_Lock);
  if (!m_pHost || !m_pHost->CanPublish()) return 0;
  Jx_InputDrawInfo& d = m_DrawInfo;
  if (flags & JX_IDI_TEXT) {
    d.m_RemovedBreaks = Jx_SharedTable<int32_t>();
    if (m_strDisplay.IsEmpty()) {
      d.m_strText = Jx_SharedText();
    } else if (m_bMultiline || (m_strDisplay.Find(u'\r') < 0 && m_strDisplay.Find(u'\n') < 0)) {
      // Published as pieces that edits renew one at a time, so that the
      // record holds no block the engine edits.
      if (!m_bPiecesValid) {
        m_DisplayPieces = Jx_SharedText(m_strDisplay);
        m_bPiecesValid = true;
      }
      d.m_strText = m_DisplayPieces;
    } else {
      // One pass: the text without its CR and LF units, and where they were.
      const char16_t* t = m_strDisplay.GetData();
      const int length = m_strDisplay.GetLength();
      std::u16string kept;
      kept.reserve(length);
      std::vector<int32_t> removed;
      for (int i = 0; i < length; ++i) {
        if (t[i] == u'\r' || t[i] == u'\n')
          removed.push_back(i);
        else
          kept.push_back(t[i]);
      }
      std::reverse(removed.begin(), removed.end());
      d.m_strText = Jx_SharedText(Jx_XString(kept.data(), static_cast<int>(kept.size())));
      d.m_RemovedBreaks = std::move(removed);
    }
  }
  if (flags & JX_IDI_TEXTCOLOR) d.m_clrText = m_clrText;
  d.m_rcText = m_rcText;
  d.m_rcClient = m_rcClient;
  if (flags & JX_IDI_FONT) d.m_Font = m_Font;
  if (flags & JX_IDI_ALIGN) d.m_nTextAlign = m_nTextAlign;
  if (flags & JX_IDI_SELBRUSH) d.m_SelectionBrush = m_SelectionBrush;
  if (flags & JX_IDI_SELECTION) {
    d.m_rcSelectedBlock = m_rcSelectedBlock;
    int start = std::min(m_nAnchor, m_nSelEnd), end = std::max(m_nAnchor, m_nSelEnd);
    if (!m_bMultiline) {
      // Both index the published text, which lacks the removed breaks.
      const auto below = [&](int index) JX_REQUIRES(m_Lock) {
        return static_cast<int>(std::count_if(d.m_RemovedBreaks.begin(), d.m_RemovedBreaks.end(),
                                              [index](int32_t b) { return b < index; }));
      };
      start -= below(start);
      end -= below(end);
    }
    d.m_nSelStart = start;
    d.m_nSelEnd = end;
  }
  if (flags & JX_IDI_SELTEXTCOLOR) d.m_clrSelectedText = m_clrSelectedText;
  if (flags & JX_IDI_CARETBRUSH) d.m_CaretBrush = m_CaretBrush;
  if (flags & JX_IDI_CARET) {
    d.m_rcCaret = m_rcCaret;
    if (m_bComposing) {
      d.m_rcClause = m_rcClause;
      d.m_rcComposition = m_rcComposition;
    }
  }
  if (flags & JX_IDI_CARETVISIBLE) d.m_bCaretVisible = m_Caret.IsVisible();
  if (flags & JX_IDI_SCROLL) {
    d.m_nFirstVisibleLine = m_nFirstVisibleLine;
    d.m_nLastVisibleLine = m_nLastVisibleLine;
    d.m_rcCaret = m_rcCaret;
  }
  if (flags & JX_IDI_MULTILINE) d.m_bMultiline = m_bMultiline;
  if (flags & JX_IDI_COMPOSITION) {
    d.m_bComposing = m_bComposing;
    d.m_nCompStart = m_nCompStart;
    d.m_nCompEnd = m_nCompEnd;
    d.m_clrCompositionText = m_clrCompositionText;
    d.m_rcClause = m_rcClause;
    d.m_rcComposition = m_rcComposition;
  }
  // The tables are copied once per layout (the rectangles also once per
  // scroll move); publications in between share them.
  const bool scrolled = m_nHScroll != m_nPublishedHScroll || m_nVScroll != m_nPublishedVScroll;
  if (m_bLinesChanged || scrolled || d.m_LineRects.size() != m_LineRects.size()) {
    if (m_bLinesChanged || d.m_LineStarts.size() != m_LineStarts.size()) {
      d.m_LineStarts = m_LineStarts;
      d.m_Paragraphs = m_Paragraphs;
    }
    std::vector<Jx_Rect> rects = m_LineRects;
    for (Jx_Rect& r : rects) {
      r.left -= m_nHScroll;
      r.right -= m_nHScroll;
      r.top -= m_nVScroll;
      r.bottom -= m_nVScroll;
    }
    d.m_LineRects = std::move(rects);
    m_nPublishedHScroll = m_nHScroll;
    m_nPublishedVScroll = m_nVScroll;
    m_bLinesChanged = false;
  }
  // The render thread reads these from the record, never from the engine.
  d.m_nLetterSpacing = m_nLetterSpacing;
  d.m_nWordSpacing = m_nWordSpacing;
  d.m_nTabSize = m_nTabSize;
  d.m_nLineHeight = m_nLineHeight;
  GetPadding(d.m_rcPadding);
  d.m_bRtl = m_bRtl;
  return m_pHost->Publish(new Jx_InputDrawInfo(d)) ? 1 : 0;
}

// ------------------------------------------------------------ text

void Jx_InputContext::SetText(const Jx_XString& text, int start, int end) {
  Jx_AutoLock lock(m_Lock);
  const TextEdit edit = std::exchange(m_PendingEdit, TextEdit{});
  const bool masked = m_bPassword && !m_bShowAsIs;
  // Only the right-to-left path reads the previous display text; left to
  // right, the display counts tell the layout what it was made from.
  m_strPrevDisplay = m_bRtl ? m_strDisplay : Jx_XString();
  const uint64_t prevVersion = m_nDisplayVersion;
  const Jx_XStrHeap* prevBlock = m_strDisplay.GetHeap();
  const int prevLength = m_strDisplay.GetLength();
  const bool crlf = !masked && edit.valid && edit.crlf && SameBlock(text, m_strValue) &&
                    edit.dispAt + edit.dispRemoved <= m_strDisplay.GetLength();
  // A new display text drops the index mark of the one before.
  m_CrLfMark = CrLfMark{};
  if (masked) {
    m_strDisplay = Jx_XString::Adopt(Jx_XStrHeap::CreateXStrHeap(u'*', text.GetLength()));
  } else if (SameBlock(text, m_strValue) &&
             ((edit.valid && edit.plain) || (!edit.valid && SameBlock(m_strDisplay, m_strValue)))) {
    // The edit made no CR LF pair, or there was none and the display text
    // is this very value: the display text is (still) the value.
    m_strDisplay = text;
  } else if (crlf) {
    // Only the units around the edit changed in the display text.
    ReplaceUnits(m_strDisplay, m_SpareDisplays, edit.dispAt, edit.dispRemoved, m_PendingDisplay.data(),
                 static_cast<int>(m_PendingDisplay.size()));
    m_CrLfMark = CrLfMark{true, edit.dispAt + edit.pairsAt, edit.pairsAt};
  } else {
    Jx_XString display = text;
    if (display.Find(u"\r\n") >= 0) display.Replace(u"\r\n", u"\n");
    m_strDisplay = display;
  }
  m_DisplayOf = masked ? Jx_XString() : text;
  // The display text changed when an edit was made or it is another block.
  if (edit.valid || m_strDisplay.GetHeap() != prevBlock || m_strDisplay.GetLength() != prevLength) {
    ++m_nDisplayVersion;
    // The published pieces follow the edit, or are made again when next
    // published.
    int at = -1, removed = 0, inserted = 0;
    if (edit.valid && (masked || edit.plain) && SameBlock(text, m_strValue)) {
      at = edit.at;
      removed = edit.removed;
      inserted = edit.inserted;
    } else if (crlf) {
      at = edit.dispAt;
      removed = edit.dispRemoved;
      inserted = static_cast<int>(m_PendingDisplay.size());
    }
    if (m_bPiecesValid && at >= 0)
      m_DisplayPieces = m_DisplayPieces.Edited(m_strDisplay, at, removed, inserted);
    else
      m_bPiecesValid = false;
  }
  // Masked or plain, display indexes are value indexes: the layout takes
  // the changed paragraphs from the edit when it laid out the text before
  // (with CR LF pairs, in display indexes).
  const bool sameIndexes = masked || (edit.plain && SameBlock(text, m_strValue));
  TextEdit layoutEdit = edit;
  if (crlf) {
    layoutEdit.at = edit.dispAt;
    layoutEdit.removed = edit.dispRemoved;
    layoutEdit.inserted = static_cast<int>(m_PendingDisplay.size());
  }
  m_LayoutEdit = edit.valid && (sameIndexes || crlf) && !m_bRtl && m_nLaidOutVersion == prevVersion
                     ? layoutEdit
                     : TextEdit{};
  if (!m_bRtl) {
    RecalcLineInfo(JX_IDI_TEXT, 0);
    return;
  }
  m_nChangedStart = start;
  m_nChangedEnd = end;
  // Only the cached layouts of the paragraphs the change touched go.
  int dropAll = 1;
  Jx_VGFontFace* face = Jx_VGFontFace::GetFontFace(m_Font);
  if (m_bMultiline && face) {
    for (const Jx_InputParagraph& p : m_Paragraphs) {
      if (p.start > end) break;
      if (start >= p.start) dropAll = p.end < start ? 1 : 0;
      if (!dropAll)
        face->RemoveTextLayout(m_strPrevDisplay.GetMid(p.start, p.end - p.start), m_nLetterSpacing, m_nWordSpacing,
                               m_nTabSize, 1, this);
    }
  }
  RecalcLineInfo(JX_IDI_TEXT, dropAll);
}

void Jx_InputContext::SetValue(const Jx_XString& text, int showAsIs) {
  {
    Jx_AutoLock lock(m_Lock);
    ReplaceValue(text, showAsIs);
  }
  // Whichever way the value was replaced, assistive tools hear of it, once
  // the edit lock is left.
  TellAccessibleText();
}

void Jx_InputContext::ReplaceValue(const Jx_XString& text, int showAsIs) {
  const bool maskedBefore = m_bPassword && !m_bShowAsIs;
  m_bShowAsIs = showAsIs;
  void* window = NativeWindow();
  if (window && m_bComposing) {
    // A composition in progress ends with what the input method
    // committed; the value goes back to what it was before the edit.
    Jx_XString result;
    Jx_ImeController::GetResultStr(static_cast<Jx_ImeWindow>(window), result);
    Jx_ImeController::CompleteCompositeChar(static_cast<Jx_ImeWindow>(window));
    ResetComposition();
    m_rcClause = m_rcComposition = Jx_Rect{};
    const Jx_XString saved = m_SavedValue.Get(m_strValue);
    NoteValueReplaced();
    m_strValue = saved;
    m_nCaret = std::clamp(m_nCaret, 0, m_strValue.GetLength());
    SetText(m_strValue, -1, -1);
    if (m_pHost) {
      m_pHost->FireTextEvent("oncompositionend", result);
      if (!result.IsEmpty()) OnInput(0, 0);
    }
    return;
  }
  m_SavedValue.Take();
  const int oldLength = m_strValue.GetLength(), newLength = text.GetLength();
  if (oldLength >= kReuseFrom && newLength >= kReuseFrom && !SameBlock(text, m_strValue) &&
      maskedBefore == (m_bPassword && !m_bShowAsIs)) {
    // A long value that differs from the one held in a few units (a script
    // changing a character) is that edit of the value held; a display that
    // turns masked or unmasked is made again whole.
    const char16_t* o = m_strValue.GetData();
    const char16_t* n = text.GetData();
    const int shorter = std::min(oldLength, newLength);
    int head = 0;
    for (constexpr int kStep = 256; head + kStep <= shorter && !std::memcmp(o + head, n + head, sizeof(char16_t) * kStep);)
      head += kStep;
    while (head < shorter && o[head] == n[head]) ++head;
    int tail = 0;
    for (constexpr int kStep = 256; tail + kStep <= shorter - head &&
                                    !std::memcmp(o + oldLength - tail - kStep, n + newLength - tail - kStep,
                                                 sizeof(char16_t) * kStep);)
      tail += kStep;
    while (tail < shorter - head && o[oldLength - 1 - tail] == n[newLength - 1 - tail]) ++tail;
    const int removed = oldLength - head - tail, inserted = newLength - head - tail;
    if (removed + inserted < kReuseFrom) {
      EditValue(head, removed, n + head, inserted);
      m_nCaret = std::clamp(m_nCaret, 0, newLength);
      SetText(m_strValue, -1, -1);
      return;
    }
  }
  NoteValueReplaced();
  m_strValue = text;
  m_SpareValues.clear();
  const int length = m_strValue.GetLength();
  if (length >= kReuseFrom) {
    // A long value gets a block of its own with room to grow now, while
    // it is laid out whole anyway, so that its first edits change it in
    // place instead of copying it.
    char16_t* data = nullptr;
    Jx_XString own = RoomyBlock(length, data);
    if (data) {
      std::memcpy(data, text.GetData(), static_cast<size_t>(length) * sizeof(char16_t));
      m_strValue = std::move(own);
    }
  }
  m_nCaret = std::clamp(m_nCaret, 0, length);
  SetText(m_strValue, -1, -1);
}

void Jx_InputContext::SetPassword(int on) {
  m_bPassword = on;
  if (on == 1)
    m_ImeController.ChangeImeContext(3, 0);
  else
    m_ImeController.ChangeImeContext(static_cast<uint32_t>(m_nImeUse), static_cast<uint32_t>(m_nImeMode));
  SetText(m_strValue, -1, -1);
}

void Jx_InputContext::SetEnable(int on) {
  if (m_bEnabled == on) return;
  m_bEnabled = on;
  if (!on) KillFocus();
}

void Jx_InputContext::SetReadOnly(int on) {
  m_bReadOnly = on;
  m_ImeController.m_bTypingAllowed = on ? 0 : 1;
  m_ImeController.ChangeImeContext(static_cast<uint32_t>(m_bPassword == 1 ? 3 : m_nImeUse),
                                   static_cast<uint32_t>(m_bPassword == 1 ? 0 : m_nImeMode));
}

// ------------------------------------------------------------ properties

void Jx_InputContext::SetTextColor(Jx_Colorref colour) {
  m_clrText = colour;
  UpdateDrawInfo(JX_IDI_TEXTCOLOR);
}

void Jx_InputContext::SetSelectedTextcolor(Jx_Colorref colour) {
  m_clrSelectedText = colour;
  UpdateDrawInfo(JX_IDI_SELTEXTCOLOR);
}

void Jx_InputContext::SetSelectedBrush(const Jx_Brush& brush) {
  m_SelectionBrush = brush;
  UpdateDrawInfo(JX_IDI_SELBRUSH);
}

void Jx_InputContext::SetSelectedBackgroundColor(Jx_Colorref colour) {
  m_clrSelectionBackground = colour;
  UpdateDrawInfo(JX_IDI_SELBRUSH);
}

void Jx_InputContext::SetCaretColor(const Jx_Brush& brush) {
  m_CaretBrush = brush;
  UpdateDrawInfo(JX_IDI_CARETBRUSH);
}

void Jx_InputContext::SetPadding(int top, int right, int bottom, int left) {
  m_nPaddingTop = top;
  m_nPaddingRight = right;
  m_nPaddingBottom = bottom;
  m_nPaddingLeft = left;
  RecalcLineInfo(JX_IDI_ALL, 0);
}

void Jx_InputContext::GetPadding(Jx_Rect& out) const {
  out = Jx_Rect{m_nPaddingLeft, m_nPaddingTop, m_nPaddingRight, m_nPaddingBottom};
}

Jx_Rect Jx_InputContext::GetClientPaddingRect() const {
  return Jx_Rect{m_rcClient.left + m_nPaddingLeft, m_rcClient.top + m_nPaddingTop, m_rcClient.right - m_nPaddingRight,
                 m_rcClient.bottom - m_nPaddingBottom};
}

void Jx_InputContext::SetClientRect(const Jx_Rect& rect) {
  m_rcClient = rect;
  RecalcLineInfo(JX_IDI_ALL, 0);
}

void Jx_InputContext::SetClientRect(int width, int height) { SetClientRect(Jx_Rect{0, 0, width, height}); }

// ------------------------------------------------------------ measuring

double Jx_InputContext::GetTextWidth(const char16_t* text, int length) {
  Jx_RectF r;
  return MeasureText(text, length, r) ? r.Width() : 0;
}

double Jx_InputContext::GetTextWidth(const Jx_XString& text) {
  Jx_RectF r;
  return MeasureText(text, r) ? r.Width() : 0;
}

int Jx_InputContext::MeasureText(const char16_t* text, int length, Jx_RectF& out) {
  if (!text) return 0;
  return MeasureText(length < 0 ? Jx_XString(text) : Jx_XString(text, length), out);
}

int Jx_InputContext::MeasureText(const Jx_XString& text, Jx_RectF& out) {
  if (text.IsEmpty()) return 0;
  MeasureString(text, out);
  return 1;
}

void Jx_InputContext::MeasureString(const Jx_XString& text, Jx_RectF& out) {
  const Jx_VGFontInfo font = m_Font;
  if (m_bRtl)
    Jx_SkTextUtil::GetTextExtentRTLF(font, out, text, m_nLetterSpacing, m_nWordSpacing, m_nTabSize, 1);
  else
    Jx_SkTextUtil::GetTextExtentF(font, out, text, m_nLetterSpacing, m_nWordSpacing, m_nTabSize, 0);
}

// ------------------------------------------------------------ caret

void Jx_InputContext::SetFocused(int focused) {
  // The caret thread reads the focus of the caret's owner under the step
  // lock (BlinkStep): a step never blinks a caret in a field that lost it.
  Jx_AutoLock step(Jx_Caret::StepLock());
  m_bFocused = focused;
}

void Jx_InputContext::TakeCaret() {
  SetFocused(1);
  m_Caret.CreateCaret(&Jx_InputContext::CaretBlinkThread, this);
}

int Jx_InputContext::BlinkStep() {
  Jx_AutoLock step(Jx_Caret::StepLock());
  auto* owner = static_cast<Jx_InputContext*>(Jx_Caret::GetOwner());
  if (!owner || !owner->m_bFocused) return 0;
  owner->m_Caret.ChangeVisible();
  owner->UpdateDrawInfo(JX_IDI_CARETVISIBLE);
  owner->RequestRepaint();
  return 1;
}

unsigned Jx_InputContext::CaretBlinkThread(void*) {
  for (;;) {
    while (Jx_Caret::IsBlinking()) {
      int rate = 0;
      {
        Jx_AutoLock step(Jx_Caret::StepLock());
        auto* owner = static_cast<Jx_InputContext*>(Jx_Caret::GetOwner());
        if (!owner || !owner->m_bFocused || !BlinkStep()) break;
        rate = owner->m_Caret.GetBlinkRate();
      }
      if (!Jx_Caret::WaitBlink(rate)) return JX_WAIT_FAILED;
    }
    if (!Jx_Caret::WaitResume()) return JX_WAIT_FAILED;
  }
}
