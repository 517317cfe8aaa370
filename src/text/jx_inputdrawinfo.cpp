/*
 * Builds and reads the shared text of a draw record, and resets and copies the record itself. A
 * text is an immutable list of pieces with their start offsets: Cut fills the list, PieceOf finds
 * the piece for an index, and the readers work through it. Edited builds a new list that reuses
 * the pieces outside the changed span, so copies held elsewhere keep their content. A null list
 * stands for the empty text, so code must check the length or the pointer before it looks up a
 * piece.
 */
#include "text/jx_inputdrawinfo.h"

#include <algorithm>

namespace {

// Drops only this record's reference; the array itself goes when its last holder lets go.
template <class T>
void Free(Jx_SharedTable<T>& v) {
  v = Jx_SharedTable<T>();
}

}  // namespace

// ------------------------------------------------------------ shared text

Jx_SharedText::Jx_SharedText(const Jx_XString& text) {
  const int length = text.GetLength();
  if (length == 0) return;
  auto p = std::make_shared<Pieces>();
  if (length <= 2 * kPieceLength) {
    p->pieces.push_back(text);
    p->starts.push_back(0);
    p->length = length;
  } else {
    Cut(text.GetData(), length, *p);
  }
  // The list is filled while still private to this constructor; from here on it is reached only as
  // const.
  m_pPieces = std::move(p);
}

void Jx_SharedText::Cut(const char16_t* text, int count, Pieces& out) {
  // Pieces of kPieceLength, the last one taking a remainder shorter than
  // that along, so that no piece is short.
  while (count > 0) {
    // For example, 10000 units give pieces of 4096 and 5904, and 8192 give two of 4096.
    const int n = count < 2 * kPieceLength ? count : kPieceLength;
    out.starts.push_back(out.length);
    out.pieces.emplace_back(text, n);
    out.length += n;
    text += n;
    count -= n;
  }
}

size_t Jx_SharedText::PieceOf(int index) const {
  const std::vector<int32_t>& starts = m_pPieces->starts;
  // Finds the first start beyond index and steps back one: with starts 0 and 4096, index 4095
  // gives piece 0 and index 4096 gives piece 1.
  const auto after = std::upper_bound(starts.begin(), starts.end(), index);
  return after == starts.begin() ? 0 : static_cast<size_t>(after - starts.begin()) - 1;
}

char16_t Jx_SharedText::GetAt(int index) const {
  if (index < 0 || index >= GetLength()) return 0;
  const size_t i = PieceOf(index);
  return m_pPieces->pieces[i].GetData()[index - m_pPieces->starts[i]];
}

Jx_XString Jx_SharedText::GetMid(int start, int count) const {
  const int length = GetLength();
  start = std::clamp(start, 0, length);
  // Comparing with what remains, not adding start and count, keeps a huge count from overflowing;
  // a negative count means up to the end.
  if (count < 0 || count > length - start) count = length - start;
  // Also covers the null list, which the lines below would dereference.
  if (count == 0) return Jx_XString();
  size_t i = PieceOf(start);
  const Pieces& p = *m_pPieces;
  const int offset = start - p.starts[i];
  if (offset + count <= p.pieces[i].GetLength()) return p.pieces[i].GetMid(offset, count);
  std::u16string out;
  out.reserve(static_cast<size_t>(count));
  // Only the first piece can be entered midway; for later ones from is 0.
  for (int at = start; static_cast<int>(out.size()) < count; ++i) {
    const Jx_XString& piece = p.pieces[i];
    const int from = at - p.starts[i];
    const int n = std::min(piece.GetLength() - from, count - static_cast<int>(out.size()));
    out.append(piece.GetData() + from, static_cast<size_t>(n));
    at += n;
  }
  return Jx_XString(out.data(), count);
}

Jx_XString Jx_SharedText::Flat() const {
  if (!m_pPieces) return Jx_XString();
  if (m_pPieces->pieces.size() == 1) return m_pPieces->pieces[0];
  return GetMid(0, GetLength());
}

Jx_SharedText Jx_SharedText::Edited(const Jx_XString& now, int at, int removed, int inserted) const {
  const int length = GetLength();
  if (!m_pPieces || at < 0 || removed < 0 || inserted < 0 || at + removed > length ||
      now.GetLength() != length - removed + inserted || now.GetLength() <= 2 * kPieceLength)
    return Jx_SharedText(now);
  const Pieces& old = *m_pPieces;
  const size_t count = old.pieces.size();
  // The pieces the edit touches, and the one after them when what they
  // become would be short.
  size_t first = PieceOf(at);
  // With nothing removed, at + removed - 1 would name the unit before the edit, perhaps in the
  // previous piece.
  size_t last = removed ? PieceOf(at + removed - 1) : first;
  const auto endOf = [&old](size_t i) { return old.starts[i] + old.pieces[i].GetLength(); };
  const int delta = inserted - removed;
  int spanStart = old.starts[first];
  int spanEnd = endOf(last) + delta;
  // With three pieces of 4096, removing 3000 units at 4096 leaves 1096 in the middle one, so the
  // third joins it and the span becomes one piece of 5192.
  if (spanEnd - spanStart < kPieceLength / 2) {
    if (last + 1 < count) {
      ++last;
      spanEnd = endOf(last) + delta;
    } else if (first > 0) {
      --first;
      spanStart = old.starts[first];
    }
  }
  auto p = std::make_shared<Pieces>();
  p->pieces.reserve(count + 2);
  p->starts.reserve(count + 2);
  p->pieces.assign(old.pieces.begin(), old.pieces.begin() + static_cast<std::ptrdiff_t>(first));
  p->starts.assign(old.starts.begin(), old.starts.begin() + static_cast<std::ptrdiff_t>(first));
  // Cut numbers its pieces from the current length, so it must hold the span's start first.
  p->length = spanStart;
  Cut(now.GetData() + spanStart, spanEnd - spanStart, *p);
  for (size_t i = last + 1; i < count; ++i) {
    p->pieces.push_back(old.pieces[i]);
    p->starts.push_back(old.starts[i] + delta);
  }
  // Cut left the length at the end of the span; the pieces shared after it count too.
  p->length = now.GetLength();
  Jx_SharedText out;
  out.m_pPieces = std::move(p);
  return out;
}

bool operator==(const Jx_SharedText& a, const Jx_XString& b) {
  if (a.GetLength() != b.GetLength()) return false;
  const char16_t* t = b.GetData();
  for (size_t i = 0; i < a.GetPieceCount(); ++i) {
    const Jx_XString& piece = a.GetPiece(i);
    // The equal lengths checked above keep this view inside b.
    if (piece.View() != std::u16string_view(t, static_cast<size_t>(piece.GetLength()))) return false;
    t += piece.GetLength();
  }
  return true;
}

bool operator==(const Jx_SharedText& a, const Jx_SharedText& b) { return a.SharesWith(b) || a == b.Flat(); }

// ------------------------------------------------------------ record

void Jx_InputDrawInfo::Reset() {
  m_strText = Jx_SharedText();
  m_clrText = 0xff000000;
  m_Font = Jx_VGFontInfo();
  m_nTextAlign = -1;
  m_nDrawOption = 4096;
  m_rcText = m_rcClient = Jx_Rect{};
  m_nFirstVisibleLine = m_nLastVisibleLine = 0;
  Free(m_LineStarts);
  Free(m_LineRects);
  m_rcClause = m_rcComposition = m_rcSelectedBlock = Jx_Rect{};
  // The brushes have no initialiser in the class, so their starting colour comes from here,
  // through the constructor.
  m_SelectionBrush = Jx_Brush::Solid(0xff000000);
  m_rcCaret = Jx_Rect{};
  m_CaretBrush = Jx_Brush::Solid(0xff000000);
  m_bCaretVisible = 0;
  m_nSelStart = m_nSelEnd = 0;
  m_clrSelectedText = 0xffffffff;
  m_bMultiline = 0;
  m_bComposing = 0;
  m_nCompStart = m_nCompEnd = -1;
  m_clrCompositionText = 0xff000000;
  Free(m_RemovedBreaks);
  m_nLetterSpacing = m_nWordSpacing = 0;
  m_nTabSize = 8;
  m_nLineHeight = -1;
  m_rcPadding = Jx_Rect{};
  m_bRtl = 0;
  Free(m_Paragraphs);
}

// The copy constructor and assignment both rely on this list: a field left out would keep its
// default in a new copy and its old value in an assigned one.
void Jx_InputDrawInfo::Set(const Jx_InputDrawInfo& o) {
  if (this == &o) return;
  m_strText = o.m_strText;
  m_clrText = o.m_clrText;
  m_Font = o.m_Font;
  m_nTextAlign = o.m_nTextAlign;
  m_nDrawOption = o.m_nDrawOption;
  m_rcText = o.m_rcText;
  m_rcClient = o.m_rcClient;
  m_nFirstVisibleLine = o.m_nFirstVisibleLine;
  m_nLastVisibleLine = o.m_nLastVisibleLine;
  m_LineStarts = o.m_LineStarts;
  m_LineRects = o.m_LineRects;
  m_rcClause = o.m_rcClause;
  m_rcComposition = o.m_rcComposition;
  m_rcSelectedBlock = o.m_rcSelectedBlock;
  m_SelectionBrush = o.m_SelectionBrush;
  m_rcCaret = o.m_rcCaret;
  m_CaretBrush = o.m_CaretBrush;
  m_bCaretVisible = o.m_bCaretVisible;
  m_nSelStart = o.m_nSelStart;
  m_nSelEnd = o.m_nSelEnd;
  m_clrSelectedText = o.m_clrSelectedText;
  m_bMultiline = o.m_bMultiline;
  m_bComposing = o.m_bComposing;
  m_nCompStart = o.m_nCompStart;
  m_nCompEnd = o.m_nCompEnd;
  m_clrCompositionText = o.m_clrCompositionText;
  m_RemovedBreaks = o.m_RemovedBreaks;
  m_nLetterSpacing = o.m_nLetterSpacing;
  m_nWordSpacing = o.m_nWordSpacing;
  m_nTabSize = o.m_nTabSize;
  m_nLineHeight = o.m_nLineHeight;
  m_rcPadding = o.m_rcPadding;
  m_bRtl = o.m_bRtl;
  m_Paragraphs = o.m_Paragraphs;
}
