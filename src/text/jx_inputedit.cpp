// The engine's text model: inserting and deleting at the caret, the
// selection and its block, the caret index, and the conversion between
// value indexes (with CR LF pairs) and display indexes (one LF each).
#include <algorithm>
#include <cstring>
#include <string>

#include "basic/jx_utf16.h"
#include "text/jx_inputcontext.h"
#include "text/jx_inputhost.h"
#include "text/jx_shapedruncache.h"
#include "text/jx_textcluster.h"

namespace {

// A typed or pasted lone surrogate would leave invalid UTF-16 in the value;
// it becomes U+FFFD.
Jx_XString WithoutLoneSurrogates(const Jx_XString& text) {
  std::u16string out(text.View());
  const size_t length = out.size();
  bool changed = false;
  for (size_t i = 0; i < length; ++i) {
    if (JxIsHighSurrogate(out[i]) && i + 1 < length && JxIsLowSurrogate(out[i + 1])) {
      ++i;
    } else if (JxIsHighSurrogate(out[i]) || JxIsLowSurrogate(out[i])) {
      out[i] = u'\uFFFD';
      changed = true;
    }
  }
  return changed ? Jx_XString(std::u16string_view(out)) : text;
}

// The longest prefix of at most limit units that ends on a cluster
// boundary, so that no surrogate pair, CR LF or combining sequence is cut.
int ClusterPrefix(const Jx_XString& text, int limit) {
  const int length = text.GetLength();
  if (limit >= length) return length;
  int i = 0;
  while (i < limit) {
    const int n = NextClusterLength(text.GetData(), i, length);
    if (i + n > limit) break;
    i += n;
  }
  return i;
}

int CountCrLf(const char16_t* text, int length) {
  int pairs = 0;
  for (int i = 0; i + 1 < length; ++i)
    if (text[i] == u'\r' && text[i + 1] == u'\n') ++pairs, ++i;
  return pairs;
}

const char16_t kControlChars[] = {0x200e, 0x200f, 0x202a, 0x202b, 0x202d, 0x202e, 0x202c};

}  // namespace

// ------------------------------------------------------------ indexes

int Jx_InputContext::PairsBefore(int valueIndex) const {
  const int length = m_strValue.GetLength();
  const char16_t* v = m_strValue.GetData();
  valueIndex = std::clamp(valueIndex, 0, length);
  // A pair is an LF right after a CR: count those before the index, from
  // the mark when it belongs to this value, else from the start.
  const bool marked = SameBlock(m_DisplayOf, m_strValue);
  int at = 0, pairs = 0;
  if (marked && m_CrLfMark.valid) {
    at = m_CrLfMark.at;
    pairs = m_CrLfMark.pairs;
  }
  for (; at < valueIndex; ++at)
    if (at > 0 && v[at] == u'\n' && v[at - 1] == u'\r') ++pairs;
  for (; at > valueIndex; --at)
    if (at - 1 > 0 && v[at - 1] == u'\n' && v[at - 2] == u'\r') --pairs;
  if (marked) m_CrLfMark = CrLfMark{true, valueIndex, pairs};
  return pairs;
}

int Jx_InputContext::ValueIndex(int displayIndex) const {
  const int length = m_strValue.GetLength();
  if (length == m_strDisplay.GetLength() || displayIndex <= 0) return displayIndex;
  const char16_t* v = m_strValue.GetData();
  // From a value index that is no LF of a pair and the display index it
  // has, step over display units to the one asked for.
  int i = 0, pairs = 0;
  if (SameBlock(m_DisplayOf, m_strValue) && m_CrLfMark.valid) {
    i = m_CrLfMark.at;
    pairs = m_CrLfMark.pairs;
    if (i > 0 && i < length && v[i] == u'\n' && v[i - 1] == u'\r') --i;
  }
  int d = i - pairs;
  for (; i + 1 < length && d < displayIndex; ++i, ++d)
    if (v[i] == u'\r' && v[i + 1] == u'\n') ++pairs, ++i;
  for (; d > displayIndex; --d) {
    if (i >= 2 && v[i - 1] == u'\n' && v[i - 2] == u'\r') {
      i -= 2;
      --pairs;
    } else {
      --i;
    }
  }
  if (SameBlock(m_DisplayOf, m_strValue)) m_CrLfMark = CrLfMark{true, i, pairs};
  return displayIndex + pairs;
}

int Jx_InputContext::DisplayIndex(int valueIndex) const {
  const int length = m_strValue.GetLength();
  if (length == m_strDisplay.GetLength()) return valueIndex;
  return valueIndex - PairsBefore(valueIndex);
}

// ------------------------------------------------------------ snapshots

void Jx_InputContext::ValueSnapshot::Take() {
  *this = ValueSnapshot();
  m_bActive = true;
}

void Jx_InputContext::ValueSnapshot::Replace(const Jx_XString& before) {
  if (!m_bActive || m_bWhole) return;
  m_strWhole = Get(before);
  m_bWhole = true;
  m_Old = std::u16string();
}

void Jx_InputContext::ValueSnapshot::Edit(const Jx_XString& before, int at, int removed, int inserted) {
  if (!m_bActive || m_bWhole) return;
  // The changed span grows to hold this edit: the units it takes in are
  // still as they were at the snapshot.
  const int from = m_bEdited ? std::min(m_nFrom, at) : at;
  const int to = m_bEdited ? std::max(m_nTo, at + removed) : at + removed;
  const size_t grow = m_bEdited ? static_cast<size_t>((m_nFrom - from) + (to - m_nTo)) : static_cast<size_t>(removed);
  if (m_Old.size() + grow > kMaxOld) {
    Replace(before);
    return;
  }
  const char16_t* v = before.GetData();
  if (!m_bEdited) {
    m_Old.assign(v + at, static_cast<size_t>(removed));
  } else {
    m_Old.insert(0, v + from, static_cast<size_t>(m_nFrom - from));
    m_Old.append(v + m_nTo, static_cast<size_t>(to - m_nTo));
  }
  m_bEdited = true;
  m_nFrom = from;
  m_nTo = to + inserted - removed;
}

Jx_XString Jx_InputContext::ValueSnapshot::Get(const Jx_XString& now) const {
  if (m_bWhole) return m_strWhole;
  if (!m_bEdited) return now;
  const int length = now.GetLength();
  const int from = std::clamp(m_nFrom, 0, length), to = std::clamp(m_nTo, from, length);
  std::u16string out;
  out.reserve(static_cast<size_t>(length - (to - from)) + m_Old.size());
  out.append(now.GetData(), static_cast<size_t>(from));
  out += m_Old;
  out.append(now.GetData() + to, static_cast<size_t>(length - to));
  return Jx_XString(std::u16string_view(out));
}

bool Jx_InputContext::ValueSnapshot::Differs(const Jx_XString& now) const {
  if (m_bWhole) return !SameText(m_strWhole, now);
  if (!m_bEdited) return false;
  if (m_nFrom < 0 || m_nTo < m_nFrom || m_nTo > now.GetLength()) return true;
  return now.View().substr(static_cast<size_t>(m_nFrom), static_cast<size_t>(m_nTo - m_nFrom)) != m_Old;
}

void Jx_InputContext::NoteValueEdit(int at, int removed, int inserted) {
  m_SavedValue.Edit(m_strValue, at, removed, inserted);
  m_CharBefore.Edit(m_strValue, at, removed, inserted);
}

void Jx_InputContext::NoteValueReplaced() {
  m_SavedValue.Replace(m_strValue);
  m_CharBefore.Replace(m_strValue);
}

// ------------------------------------------------------------ editing

void Jx_InputContext::ReleaseOwnHolds() {
  // Right to left, the previous display text is read after the edit (the
  // cached layouts of its changed paragraphs go), so the blocks stay
  // shared and an edit copies them.
  if (m_bRtl) return;
  m_DisplayOf = Jx_XString();
  m_strPrevDisplay = Jx_XString();
  // The layout keeps its text for comparing a value set whole; an edit
  // tells the layout what it changed instead.
  m_strLaidOut = Jx_XString();
}

void Jx_InputContext::ReplaceUnits(Jx_XString& s, std::vector<Jx_XString>& spares, int at, int removed,
                                   const char16_t* text, int inserted) {
  const int length = s.GetLength();
  const int newLength = length - removed + inserted;
  const Jx_XStrHeap* held = s.GetHeap();
  if (newLength < kReuseFrom || (!removed && !inserted) || (held && held->GetRefCount() == 1)) {
    // A short text, or one held here alone: edited as it is.
    if (newLength < kReuseFrom) spares.clear();
    if (removed) s.Delete(at, removed);
    if (inserted) s.Insert(at, text, inserted);
    return;
  }
  // The old text stays shared (display text, layout, published records):
  // the new one is written whole into a block of an earlier text that
  // nothing holds any more, else into a new one with room to grow, so that
  // typing into a long text does not take a new block from the system for
  // every key.
  Jx_XString target;
  for (Jx_XString& spare : spares) {
    const Jx_XStrHeap* h = spare.GetHeap();
    if (h && h->GetRefCount() == 1 && h->m_nAlloc >= newLength) {
      target = std::move(spare);
      break;
    }
  }
  char16_t* d = nullptr;
  if (target.HasBlock())
    d = target.GetBuffer(newLength);
  else
    target = RoomyBlock(newLength, d);
  if (!d) {
    if (removed) s.Delete(at, removed);
    if (inserted) s.Insert(at, text, inserted);
    return;
  }
  const char16_t* v = s.GetData();
  std::memcpy(d, v, static_cast<size_t>(at) * sizeof(char16_t));
  if (inserted) std::memcpy(d + at, text, static_cast<size_t>(inserted) * sizeof(char16_t));
  std::memcpy(d + at + inserted, v + at + removed, static_cast<size_t>(length - at - removed) * sizeof(char16_t));
  std::erase_if(spares, [](const Jx_XString& spare) { return !spare.HasBlock(); });
  spares.push_back(std::move(s));
  if (spares.size() > kSpareValues) spares.erase(spares.begin());
  s = std::move(target);
}

Jx_XString Jx_InputContext::RoomyBlock(int length, char16_t*& data) {
  Jx_XString block = Jx_XString::Adopt(Jx_XStrHeap::GetSafeXStr(nullptr, 0, length + length / 8));
  data = block.HasBlock() ? block.GetBuffer(length) : nullptr;
  return block;
}

void Jx_InputContext::EditValue(int at, int removed, const char16_t* text, int inserted) {
  const int valueLength = m_strValue.GetLength();
  at = std::clamp(at, 0, valueLength);
  removed = std::clamp(removed, 0, valueLength - at);
  inserted = text ? std::max(0, inserted) : 0;
  TextEdit e;
  e.valid = true;
  e.at = at;
  e.removed = removed;
  e.inserted = inserted;
  const bool masked = m_bPassword && !m_bShowAsIs;
  const char16_t* v = m_strValue.GetData();
  // The display text is the value itself while the value holds no CR LF
  // pair; the edit keeps it so unless it brings a CR or joins a CR before
  // it to an LF after it.
  e.plain = !masked && SameBlock(m_strDisplay, m_strValue);
  if (e.plain) {
    for (int i = 0; i < inserted && e.plain; ++i) e.plain = text[i] != u'\r';
    const char16_t next = inserted ? text[0] : at + removed < valueLength ? v[at + removed] : 0;
    if (at > 0 && v[at - 1] == u'\r' && next == u'\n') e.plain = false;
  }
  // Else, with a display text made from this value, only the pairs near
  // the edit change: the units from a CR just before it to an LF just after
  // it hold every pair the edit can make, split or remove.
  int from = at, to = at + removed;
  e.crlf = !e.plain && !masked && SameBlock(m_DisplayOf, m_strValue);
  if (e.crlf) {
    if (from > 0 && v[from - 1] == u'\r') --from;
    if (to < valueLength && v[to] == u'\n') ++to;
    e.pairsAt = PairsBefore(from);
    int oldPairs = 0;
    for (int i = from + 1; i < to; ++i)
      if (v[i] == u'\n' && v[i - 1] == u'\r') ++oldPairs;
    e.dispAt = from - e.pairsAt;
    e.dispRemoved = to - from - oldPairs;
  }
  m_PendingEdit = e;
  NoteValueEdit(at, removed, inserted);
  // The display text follows in SetText: a plain one is this very value
  // again (so it lets go of it here), any other is made from the edit.
  ReleaseOwnHolds();
  if (e.plain && !m_bRtl) m_strDisplay = Jx_XString();
  m_CrLfMark = CrLfMark{};
  ReplaceUnits(m_strValue, m_SpareValues, at, removed, text, inserted);
  if (e.crlf) {
    const char16_t* n = m_strValue.GetData();
    const int end = to - removed + inserted;
    m_PendingDisplay.clear();
    for (int i = from; i < end; ++i)
      if (!(n[i] == u'\r' && i + 1 < end && n[i + 1] == u'\n')) m_PendingDisplay.push_back(n[i]);
  }
}

int Jx_InputContext::InsertText(const Jx_XString& text, int insertMode) {
  if (!insertMode || m_nAnchor != m_nSelEnd) DeleteText(0);
  const int valueLength = m_strValue.GetLength();
  if (m_nMaxLength > 0 && m_nMaxLength < valueLength) return UpdateDrawInfo(JX_IDI_TEXT);
  if (m_bComposing && insertMode == 1) DeleteText(1);

  const Jx_XString clean = WithoutLoneSurrogates(text);
  const int room = m_nMaxLength > 0 ? m_nMaxLength - m_strValue.GetLength() : clean.GetLength();
  int n = ClusterPrefix(clean, std::max(0, std::min(room, clean.GetLength())));
  const int at = ValueIndex(m_nCaret);
  EditValue(at, 0, clean.GetData(), n);
  // A masked display keeps one unit per value unit, CR LF included.
  if (!m_bPassword || m_bShowAsIs) n -= CountCrLf(clean.GetData(), n);
  if (insertMode) m_nCaret += n;

  SetText(m_strValue, -1, -1);
  m_nAnchor = m_nSelEnd = m_nCaret;
  SetSelect(m_nAnchor, m_nCaret, 1, 1, 0);
  return UpdateDrawInfo(JX_IDI_TEXT);
}

int Jx_InputContext::DeleteText(int backward) {
  if (m_bReadOnly) return 0;
  const bool announce = m_pHost && m_pHost->GetAccessibleEnable();
  const bool selected = m_nAnchor != m_nSelEnd;
  const int displayLength = m_strDisplay.GetLength();
  int from = -1, to = -1, caret = m_nCaret;
  if (selected) {
    GetSelect(from, to);
    caret = std::min(m_nAnchor, m_nSelEnd);
  } else if (backward && m_nCaret > 0) {
    if (m_bComposing) {
      from = ValueIndex(m_nCompStart);
      to = from + (m_nCompEnd - m_nCompStart);
      caret = m_nCompStart;
    } else {
      const int start = m_nCaret - (PrevClusterLength(m_strDisplay.GetData(), m_nCaret - 1) + 1);
      caret = std::max(0, start);
      from = ValueIndex(caret);
      to = ValueIndex(m_nCaret);
    }
  } else if (!backward && m_nCaret < displayLength) {
    if (m_bComposing) {
      from = m_nCompStart;
      to = m_nCompEnd;
    } else {
      from = ValueIndex(m_nCaret);
      to = ValueIndex(m_nCaret + NextClusterLength(m_strDisplay.GetData(), m_nCaret, displayLength));
    }
  }
  if (from >= 0 && from <= to && to <= m_strValue.GetLength()) {
    // A masked password announces its asterisks, never its characters.
    if (announce)
      m_strAnnouncement = m_bPassword && !m_bShowAsIs ? Jx_XString(m_strDisplay.GetMid(DisplayIndex(from), to - from))
                                                      : m_strValue.GetMid(from, to - from);
    EditValue(from, to - from, nullptr, 0);
  }
  SetText(m_strValue, -1, -1);
  m_nCaret = m_nAnchor = m_nSelEnd = std::min(caret, m_strDisplay.GetLength());
  SetSelect(m_nAnchor, m_nCaret, 1, 1, 0);
  return UpdateDrawInfo(JX_IDI_TEXT);
}

int Jx_InputContext::PasteTab() {
  if (m_bReadOnly || !m_bEnabled) return 0;
  m_Caret.HoldCaret(this);
  if (m_nAnchor != m_nSelEnd) DeleteText(0);
  InsertText(Jx_XString(u"\t"), 1);
  m_Caret.ReleaseCaret(this);
  return 1;
}

void Jx_InputContext::InsertControlChar(int command) {
  m_SavedValue.Take();
  if (command >= 40101 && command <= 40107) {
    const int at = std::clamp(m_nCaret, 0, m_strValue.GetLength());
    NoteValueEdit(at, 0, 1);
    m_strValue.Insert(at, &kControlChars[command - 40101], 1);
    m_nCaret = at + 1;
  }
  SetText(m_strValue, -1, -1);
}

// ------------------------------------------------------------ selection

void Jx_InputContext::SetSelect(const int& start, const int& end, int skipCaretRect, int fire, int keep) {
  int low = 0, high = 0;
  {
    Jx_AutoLock lock(m_Lock);
    const int length = m_strDisplay.GetLength();
    const auto clamp = [length](int v) { return v == -1 || v >= length ? length : std::max(v, 0); };
    const int anchor = clamp(start), selEnd = clamp(end);
    m_nAnchor = anchor;
    m_nSelEnd = selEnd;
    m_bKeepSelection = keep;
    m_nCaret = m_nSelEnd;
    low = std::min(anchor, selEnd);
    high = std::max(anchor, selEnd);

    const int line = GetLineOfIndex(m_nCaret);
    const Jx_Rect r = line < static_cast<int>(m_LineRects.size()) ? m_LineRects[line] : Jx_Rect{};
    Jx_RectF block;
    if (!m_bRtl) {
      const double x = GetIndexX(low);
      RefreshMetrics();
      Jx_RectF measured;
      if (high > low) MeasureString(m_strDisplay.GetMid(low, high - low), measured);
      block = Jx_RectF{x + r.left, static_cast<double>(r.top), x + r.left + measured.Width(), r.top + measured.Height()};
    } else {
      const double x = GetIndexXRTL(low);
      block = Jx_RectF{x + r.left, static_cast<double>(r.top), x + r.left, static_cast<double>(r.top)};
    }
    SetSelectedBlock(block);
    if (!skipCaretRect) SetCaretRect(m_nCaret);
    m_nCaretLine = GetLineOfIndex(m_nCaret);
  }
  // Outside the lock: the handler may call back into the engine.
  if (high > low && fire == 1 && m_pHost) m_pHost->FireRangeEvent("onselect", low, high);
}

void Jx_InputContext::SetSelectedBlock(const Jx_RectF& block) {
  Jx_Rect r{JxRoundHalfAway(block.left), JxRoundHalfAway(block.top), JxRoundHalfAway(block.right),
            JxRoundHalfAway(block.bottom)};
  if (r.left > r.right) std::swap(r.left, r.right);
  if (r.top > r.bottom) std::swap(r.top, r.bottom);
  m_rcSelectedBlock = r;
  UpdateDrawInfo(JX_IDI_SELECTION);
}

void Jx_InputContext::GetSelect(int& start, int& end) const {
  start = ValueIndex(std::min(m_nAnchor, m_nSelEnd));
  end = ValueIndex(std::max(m_nAnchor, m_nSelEnd));
}

int Jx_InputContext::GetSelectSize() const {
  int start = 0, end = 0;
  GetSelect(start, end);
  return end - start;
}

int Jx_InputContext::GetSelectedString(Jx_XString& out) const {
  int start = 0, end = 0;
  GetSelect(start, end);
  end = std::min(end, m_strValue.GetLength());
  out = start < end ? m_strValue.GetMid(start, end - start) : Jx_XString();
  return out.GetLength();
}

Jx_XString Jx_InputContext::GetSelectedString() const {
  Jx_XString out;
  GetSelectedString(out);
  return out;
}

// ------------------------------------------------------------ caret index

void Jx_InputContext::SetCaretPos(const int& index) {
  m_nCaret = std::clamp(index, 0, m_strDisplay.GetLength());
  SetCaretRect(m_nCaret);
}

int Jx_InputContext::GetCaretPos(int& x, int& y) {
  x = JxRoundHalfAway(GetIndexX(m_nCaret));
  y = m_nCaretLine * GetLineHeight();
  return 0;
}
