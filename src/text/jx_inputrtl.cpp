// The engine's right-to-left side: lines broken per paragraph on the text
// layouts of the font's editing face (items in visual order), and the
// positions, cells and widths read from those layouts.
#include <algorithm>
#include <cctype>

#include "text/jx_inputcontext.h"
#include "text/jx_vgfontface.h"

namespace {

bool IsBreakUnit(char16_t c) { return c == u'\r' || c == u'\n'; }

// An index outside the item list, such as the -1 that ItemOf gives for a character without an
// item, has width 0, so results of ItemOf can be passed on unchecked.
int ItemWidth(const Jx_TextLayoutItems& items, int item) {
  return item >= 0 && item < static_cast<int>(items.m_aItems.size()) ? items.m_aItems[item].m_Rect.Width() : 0;
}

int ItemOf(const Jx_TextLayoutItems& items, int c) {
  return c >= 0 && c < static_cast<int>(items.m_aCharItems.size()) ? items.m_aCharItems[c] : -1;
}

// An index outside the list counts as left to right.
bool Rtl(const Jx_TextLayoutItems& items, int item) {
  return item >= 0 && item < static_cast<int>(items.m_aItems.size()) && items.m_aItems[item].m_bRtl;
}

bool IsAsciiLetter(uint32_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The visual edge of character c (paragraph-relative) over the characters
// from `from` to the paragraph's end: the width of the items visually
// before c's item, plus c's item when it goes left to right.
int VisualEdge(const Jx_TextLayoutItems& items, int from, int c) {
  const int it = ItemOf(items, c);
  if (it < 0) return 0;
  int edge = 0;
  int previous = -1;
  // Counting starts at `from`, so characters of earlier lines in the paragraph add nothing to the
  // edge.
  for (int k = std::max(0, from); k < static_cast<int>(items.m_aCharItems.size()); ++k) {
    const int other = items.m_aCharItems[k];
    // Neighbouring characters that share an item must add its width once.
    if (other == previous) continue;
    previous = other;
    if (other < it) edge += ItemWidth(items, other);
  }
  // The result is the edge where the character ends in its own direction. With three items of
  // width 10 and c in item 1, that is 20 when it goes left to right (10 + 10) and 10 when it goes
  // right to left.
  if (!Rtl(items, it)) edge += ItemWidth(items, it);
  return edge;
}

}  // namespace

// The paragraph holding a display index, or -1.
static int ParagraphOf(const std::vector<Jx_InputParagraph>& table, int index) {
  // The last paragraph also takes indexes at or past its end, so the position after the text has a
  // paragraph: with {0, 4} and {4, 9}, both 4 and 9 give 1. An empty table gives -1.
  for (int i = 0; i < static_cast<int>(table.size()); ++i)
    if (index >= table[i].start && (index < table[i].end || i + 1 == static_cast<int>(table.size()))) return i;
  return -1;
}

// Rebuilds the paragraph, line start and line rectangle tables from m_strDisplay, then has
// AlignLines place the lines. LineLayoutRTL asks for the paragraph layouts again with the same
// spacing and tab values; if the two requests differ, positions no longer match the lines broken
// here.
void Jx_InputContext::LayoutLinesRTL(unsigned flags, int dropAll) {
  Jx_VGFontFace* face = Jx_VGFontFace::GetFontFace(m_Font);
  // Without a face the previous line tables stay as they are.
  if (!face) return;
  if (dropAll) face->RemoveOwnerTextLayouts(this);
  const Jx_Rect padded = GetClientPaddingRect();
  const int W = padded.Width();
  const int h = GetLineHeight();
  int align = m_nTextAlign == -1 ? (m_bMultiline ? 0 : 1) : m_nTextAlign;
  // With none of these bits set the existing lines are kept and just aligned again.
  if (!(flags & 0x1c605)) {
    if (padded.Height() < m_rcText.Height()) align &= ~3;
    AlignLines(align);
    return;
  }
  // The left-to-right layout's tables are not these lines.
  m_LayoutKey.valid = false;
  m_bLinesChanged = true;
  // The table starts with 0 and finish() appends the start of the following line, so it holds one
  // entry more than m_LineRects, and entry line + 1 is where a line ends.
  m_LineStarts.assign(1, 0);
  m_LineRects.clear();
  m_rcText = Jx_Rect{};
  m_nFirstVisibleLine = m_nLastVisibleLine = 0;
  const char16_t* t = m_strDisplay.GetData();
  const int length = m_strDisplay.GetLength();
  int top = 0;
  const auto finish = [&](int next, int width) {
    m_LineRects.push_back(Jx_Rect{0, top, width, top + h});
    top += h;
    m_rcText.right = std::max(m_rcText.right, width);
    m_rcText.bottom += h;
    m_LineStarts.push_back(next);
  };
  m_Paragraphs.clear();
  if (length == 0) {
    finish(0, 0);
  } else if (m_nWrapMode == JX_WRAP_SINGLE) {
    // The whole text is one paragraph here, line breaks included, and its width is not compared
    // with W.
    m_Paragraphs.push_back(Jx_InputParagraph{0, length});
    finish(length, GetRangeWidthRTL(nullptr, m_strDisplay, 0, length));
  } else {
    int start = 0;
    for (int i = 0; i < length; ++i) {
      if (!IsBreakUnit(t[i])) continue;
      // A CR LF pair is one break and stays at the end of its paragraph: "ab\r\ncd" gives {0, 4}
      // and {4, 6}.
      if (t[i] == u'\r' && i + 1 < length && t[i + 1] == u'\n') ++i;
      m_Paragraphs.push_back(Jx_InputParagraph{start, i + 1});
      start = i + 1;
    }
    if (start < length) m_Paragraphs.push_back(Jx_InputParagraph{start, length});
    for (size_t p = 0; p < m_Paragraphs.size(); ++p) {
      const Jx_InputParagraph para = m_Paragraphs[p];
      const Jx_XString text = m_strDisplay.GetMid(para.start, para.end - para.start);
      Jx_TextLayoutPtr layout =
          face->GetTextLayoutItems(text, m_nLetterSpacing, m_nWordSpacing, m_nTabSize, 1, this);
      // A paragraph without a layout ends the layout there.
      if (!layout.Get()) break;
      const Jx_TextLayoutItems& items = layout->m_Items;
      const int plen = para.end - para.start;
      int width = 0, lineStart = 0;
      int previous = -1;
      // Right-to-left group (0x30) and word (0x50, 0x90) being carried.
      int groupStart = -1, groupWidth = 0, wordStart = -1, wordWidth = 0;
      bool sawLtr = false;
      bool wordCanStart = true;
      for (int c = 0; c < plen; ++c) {
        const int it = ItemOf(items, c);
        // Widths belong to items, so further characters of the same item are passed over and a
        // line cannot start inside one.
        if (it == previous) continue;
        previous = it;
        const int w = ItemWidth(items, it);
        const bool rtl = Rtl(items, it);
        const uint32_t ch = it >= 0 ? items.m_aItems[it].m_nCharacter : 0;
        if (m_nWrapMode == JX_WRAP_ANY) {
          if (rtl) {
            if (groupStart < 0) groupStart = c, groupWidth = 0;
          } else {
            sawLtr = true;
            groupStart = -1;
          }
          // The test c > lineStart keeps at least one item on a line, so an item wider than W gets
          // a line instead of causing an empty one.
          if (width + w > W && c > lineStart) {
            // A right-to-left group that began after left-to-right text moves down whole. With W =
            // 100, an item of 60 and then right-to-left items of 20, the third of these would
            // reach 120: the line ends before the group with width 100 - 40 = 60, and the next
            // line starts with the carried 40.
            if (rtl && groupStart > lineStart && sawLtr) {
              finish(para.start + groupStart, width - groupWidth);
              lineStart = groupStart;
              width = groupWidth;
            } else {
              finish(para.start + c, width);
              lineStart = c;
              width = 0;
              if (rtl) groupStart = c, groupWidth = 0;
            }
            sawLtr = false;
          }
          // Added after the overflow test, so groupWidth holds just the group's part already
          // counted in width.
          if (rtl) groupWidth += w;
          width += w;
        } else if (m_nWrapMode == JX_WRAP_WORDS_CJK || m_nWrapMode == JX_WRAP_WORDS) {
          if (IsAsciiLetter(ch)) {
            // A word is a run of ASCII letters that begins the paragraph or follows a space. In
            // "a1b" the digit ends the word and b does not start another, so a line may break
            // before b.
            if (wordStart < 0 && wordCanStart) wordStart = c, wordWidth = 0;
          } else {
            wordStart = -1;
          }
          if (width + w > W && c > lineStart) {
            // The word being read moves to the next line. With W = 50 and items of 10, "abc defg"
            // overflows at e: the line ends before d with width 50 - 10 = 40, and d is carried as
            // 10.
            if (wordStart > lineStart) {
              finish(para.start + wordStart, width - wordWidth);
              lineStart = wordStart;
              width = wordWidth;
            } else {
              finish(para.start + c, width);
              lineStart = c;
              width = 0;
              // A word that already fills the line from its start is cut at c, and its remainder
              // counts as a word beginning there.
              if (wordStart >= 0) wordStart = c, wordWidth = 0;
            }
          }
          if (wordStart >= 0) wordWidth += w;
          wordCanStart = ch == u' ';
          width += w;
        } else {
          // Other wrap modes do not break on width: a paragraph is one line.
          width += w;
        }
      }
      finish(para.end, width);
      // A break at the very end of the text opens one more, empty line: "ab\n" gives line starts
      // 0, 3, 3.
      if (p + 1 == m_Paragraphs.size() && IsBreakUnit(t[para.end - 1])) finish(length, 0);
    }
    // If the first paragraph got no layout there is still one empty line.
    if (m_LineRects.empty()) finish(0, 0);
  }
  if (padded.Height() < m_rcText.Height()) align &= ~3;
  AlignLines(align);
}

// Sums the items that lie wholly inside [start, end); an item that straddles a bound adds nothing.
// With a layout given, the range counts from that layout's first character. Without one, a
// non-empty text is laid out here, while an empty text means the display text from the start of
// the line holding `end`, and the passed start is replaced.
int Jx_InputContext::GetRangeWidthRTL(const Jx_TextLayout* layout, const Jx_XString& text, int start, int end) {
  // Holds the layout made here while the plain pointer below reads it.
  Jx_TextLayoutPtr own;
  Jx_VGFontFace* face = Jx_VGFontFace::GetFontFace(m_Font);
  if (!layout) {
    if (!face) return 0;
    if (!text.IsEmpty()) {
      own = face->GetTextLayoutItems(text, m_nLetterSpacing, m_nWordSpacing, m_nTabSize, 1, this);
    } else {
      const int p = ParagraphOf(m_Paragraphs, end);
      if (p < 0) return 0;
      const Jx_InputParagraph para = m_Paragraphs[p];
      const int line = GetLineOfIndex(end);
      // Both bounds become paragraph-relative: for paragraph {10, 30}, a line starting at 20 and
      // end 25, the range is 10 to 15.
      start = (line < static_cast<int>(m_LineStarts.size()) ? m_LineStarts[line] : 0) - para.start;
      end -= para.start;
      own = face->GetTextLayoutItems(m_strDisplay.GetMid(para.start, para.end - para.start), m_nLetterSpacing,
                                     m_nWordSpacing, m_nTabSize, 1, this);
    }
    layout = own.Get();
  }
  if (!layout) return 0;
  int width = 0;
  for (const Jx_GlyphItem& item : layout->m_Items.m_aItems)
    if (item.m_nFirstChar >= start && item.m_nLastChar < end) width += item.m_Rect.Width();
  return std::max(0, width);
}

// The paragraph and its layout for a line: false without one.
bool Jx_InputContext::LineLayoutRTL(int line, Jx_InputParagraph& para, Jx_TextLayoutPtr& layout) {
  if (line < 0 || line >= GetLineCount()) return false;
  const int p = ParagraphOf(m_Paragraphs, m_LineStarts[line]);
  Jx_VGFontFace* face = Jx_VGFontFace::GetFontFace(m_Font);
  if (p < 0 || !face) return false;
  para = m_Paragraphs[p];
  // The paragraph is laid out whole, not just the line, so character indexes minus para.start fit
  // the item table.
  layout = face->GetTextLayoutItems(m_strDisplay.GetMid(para.start, para.end - para.start), m_nLetterSpacing,
                                    m_nWordSpacing, m_nTabSize, 1, this);
  return layout.Get() != nullptr;
}

// The continuation width of a line whose paragraph goes on below it: the
// edge of the next line's first character (with its item when right to
// left); 0 when the paragraph ends on the line.
static int ContinuationWidth(const Jx_TextLayoutItems& items, int lineFrom, int nextLineStart, int paraLength) {
  if (nextLineStart <= 0 || nextLineStart >= paraLength) return 0;
  const int it = ItemOf(items, nextLineStart);
  // Example: four right-to-left characters of width 10 in items 3, 2, 1, 0, with two on a line.
  // The next line starts in item 1, so the result is 10 + 10 = 20, the space that the lower line's
  // items take to the left of this line's.
  return VisualEdge(items, lineFrom, nextLineStart) + (Rtl(items, it) ? ItemWidth(items, it) : 0);
}

int Jx_InputContext::GetIndexXRTL(int index) {
  const int line = GetLineOfIndex(index);
  const int L = line < static_cast<int>(m_LineRects.size()) ? m_LineRects[line].left : 0;
  Jx_InputParagraph para;
  Jx_TextLayoutPtr layout;
  if (!LineLayoutRTL(line, para, layout)) return L;
  const Jx_TextLayoutItems& items = layout->m_Items;
  const int from = m_LineStarts[line] - para.start;
  const int plen = para.end - para.start;
  // The position of an index is the end edge of the character before it, hence the - 1.
  const int c = index - 1 - para.start;
  if (c >= plen) return L;
  int edge;
  if (c < from) {
    // The leading edge of the line's first character.
    const int it = ItemOf(items, from);
    // Undoes or adds the item's width to get from its end edge to its opposite edge: the left one
    // for left to right, the right one for right to left.
    edge = VisualEdge(items, from, from) - (Rtl(items, it) ? -ItemWidth(items, it) : ItemWidth(items, it));
  } else {
    edge = VisualEdge(items, from, c);
  }
  const int next = line + 1 < static_cast<int>(m_LineStarts.size()) ? m_LineStarts[line + 1] - para.start : plen;
  const int cont = ContinuationWidth(items, from, next, plen);
  // Edges are measured over the rest of the paragraph, so what the lines below occupy on the left
  // is taken off. In the four-character example index 0 gives 40 - 20 = 20 and index 1 gives 30 -
  // 20 = 10. A smaller edge lies left of that part and stays.
  if (cont > 0 && edge >= cont) edge -= cont;
  return edge <= 0 ? L : L + edge;
}

int Jx_InputContext::HitTestLineRTL(int x, int line) {
  if (line < 0 || line >= GetLineCount()) return 0;
  const int lineStart = m_LineStarts[line];
  const int count = GetLineByteLength(line);
  Jx_InputParagraph para;
  Jx_TextLayoutPtr layout;
  if (count == 0 || !LineLayoutRTL(line, para, layout)) return lineStart;
  const Jx_TextLayoutItems& items = layout->m_Items;
  const Jx_Rect r = m_LineRects[line];
  // The line rectangles do not include the scroll offset, so it is added to x before comparing.
  const int L = r.left, xp = x + m_nHScroll;
  const int from = lineStart - para.start;
  const int plen = para.end - para.start;
  const int next = line + 1 < static_cast<int>(m_LineStarts.size()) ? m_LineStarts[line + 1] - para.start : plen;
  const int cont = ContinuationWidth(items, from, next, plen);
  int rightmost = -1, rightEdge = 0, leftmost = -1, leftEdge = 0;
  for (int k = 0; k < count; ++k) {
    const int c = from + k;
    const int it = ItemOf(items, c);
    const int w = ItemWidth(items, it);
    const bool rtl = Rtl(items, it);
    int edge = VisualEdge(items, from, c);
    if (cont > 0 && edge >= cont) edge -= cont;
    // VisualEdge gives the left side of a right-to-left cell but the right side of a left-to-right
    // one.
    const int cellLeft = rtl ? L + edge : L + edge - w;
    const int cellRight = cellLeft + w;
    if (cellLeft <= xp && xp < cellRight) {
      // A hit gives the character's own index whichever half of the cell was struck, except on a
      // left-to-right cell that closes the line on the right, which gives the index after it.
      if (!rtl && cellRight == r.right) return lineStart + k + 1;
      if (rtl && edge == 0 && xp == 0) return lineStart + k + 1;
      return lineStart + k;
    }
    if (rightmost < 0 || cellRight > rightEdge) rightmost = k, rightEdge = cellRight;
    if (leftmost < 0 || cellLeft < leftEdge) leftmost = k, leftEdge = cellLeft;
  }
  // No cell was hit. Past the right side, a left-to-right character is followed there by the index
  // after it, while a right-to-left one begins there and gives its own index.
  if (xp > L) return lineStart + rightmost + (Rtl(items, ItemOf(items, from + rightmost)) ? 0 : 1);
  const bool lastRtl = Rtl(items, ItemOf(items, from + leftmost)) && leftmost == count - 1;
  return lineStart + leftmost + (lastRtl ? 1 : 0);
}
