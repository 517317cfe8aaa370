// What the text-drawing families (box text, input lines, right to left)
// share: the option bits, the ellipsis searches and the block layout of
// paragraphs. Internal to this folder.
#ifndef JX_TEXTDRAW_INTERNAL_H
#define JX_TEXTDRAW_INTERNAL_H

#include <algorithm>
#include <cstddef>
#include <vector>

#include "basic/jx_utf16.h"
#include "basic/jx_vgfontinfo.h"
#include "basic/jx_xstring.h"
#include "render/jx_skcanvasutil.h"
#include "text/jx_textwrap.h"

namespace jx_textdraw {

constexpr unsigned kClip = 1;
constexpr unsigned kEllipsisEnd = 2;
constexpr unsigned kEllipsisWord = 4;

// The width of one line of the text (0 when the font has no face).
double LineWidth(const Jx_VGFontInfo& font, const Jx_XString& text, int letterSpacing, int wordSpacing, int tabSize);

// One line of text measured and placed in a box: its size, the alignment
// bits that still apply (a line wider than the box loses centring and right
// alignment, a taller one middle and bottom) and the left edge they give.
struct BoxLine {
  int width = 0, height = 0;
  int align = 0;
  double x = 0;
};
BoxLine PlaceBoxLine(const Jx_VGFontInfo& font, const Jx_Rect& rect, const Jx_XString& text, int align,
                     int letterSpacing, int wordSpacing, int tabSize);

// How far one line's ink reaches above and below its baseline, in whole
// pixels rounded out.
struct LineInk {
  int above = 0, below = 0;
};
LineInk InkOfLine(const Jx_VGFontInfo& font, const Jx_XString& text, int letterSpacing, int wordSpacing, int tabSize,
                  bool rtl);

// The baseline y of a line in its rectangle, moved just as far as keeps all
// of the line's ink inside when the rectangle is tall enough to hold it:
// marks stacked over a letter rise beyond the font's ascent, for which the
// box of the line makes no room. In a rectangle too low for the ink the
// line stays where it was placed. While a block is drawn (InkBlock), the
// block's rectangle bounds the ink instead of the line's own, which starts
// at the line's top.
double KeepInkInside(const Jx_Rect& line, const LineInk& ink, double y);

// Marks the rectangle of a block of lines on this thread for as long as it
// lives (blocks nest: the innermost counts).
class InkBlock {
 public:
  explicit InkBlock(const Jx_Rect& rect);
  ~InkBlock();
  InkBlock(const InkBlock&) = delete;
  InkBlock& operator=(const InkBlock&) = delete;
  static const Jx_Rect* Current();

 private:
  Jx_Rect m_Rect;
  const Jx_Rect* m_pOuter;
};

// The first `count` units and "...", never ending in half a surrogate pair.
inline Jx_XString EllipsisCandidate(const Jx_XString& text, int count) {
  count = std::clamp(count, 0, text.GetLength());
  if (count > 0 && JxIsHighSurrogate(text.GetAt(count - 1))) --count;
  Jx_XString candidate = text.GetLeft(count);
  candidate.Append(u"...");
  return candidate;
}

// The "ellipsis_end" line: the first k units and "..." for the largest k
// whose candidate still fits (k - 1 at the first that overflows); when
// none overflows, the last candidate.
template <class Width>
Jx_XString FitEllipsisEnd(const Jx_XString& text, double width, Width measure) {
  const int length = text.GetLength();
  for (int k = 0; k < length; ++k)
    if (measure(EllipsisCandidate(text, k)) > width) return EllipsisCandidate(text, k - 1);
  return EllipsisCandidate(text, length - 1);
}

// The "ellipsis_word" line over the units [from, stop): as many whole words
// (split at spaces) and "..." as fit. When not even the first word fits,
// the result has no block and `lone` holds that word.
template <class Width>
Jx_XString FitEllipsisWords(const Jx_XString& text, int from, int stop, double width, Width measure,
                            Jx_XString& lone) {
  const char16_t* t = text.GetData();
  Jx_XString accepted(u"");
  Jx_XString result;
  for (int i = std::max(0, from); i < stop;) {
    if (t[i] == u' ') {
      ++i;
      continue;
    }
    int j = i;
    while (j < stop && t[j] != u' ') ++j;
    const Jx_XString word = text.GetMid(i, j - i);
    i = j;
    Jx_XString candidate = accepted;
    candidate.Append(word);
    candidate.Append(u"...");
    if (measure(candidate) <= width) {
      accepted.Append(word);
      accepted.Append(u" ");
      result = candidate;
      continue;
    }
    if (!result.HasBlock()) {
      lone = word;
      return Jx_XString();
    }
    result = accepted;
    result.Append(u"...");
    break;
  }
  return result;
}

// Stacks paragraphs in a block of the given height: count(i) is paragraph
// i's number of lines (the measuring pass), draw(i, offset) draws it at a
// vertical offset. Each line takes `pitch`; the block's height loses one
// `gap` (the space after its last line). Bottom (2) is tested before
// middle (1).
template <class Count, class Draw>
void StackParagraphs(size_t count, int align, int height, int pitch, int gap, Count lines, Draw draw) {
  std::vector<int> n(count, 1);
  long long total = 0;
  for (size_t i = 0; i < count; ++i) {
    n[i] = lines(i);
    total += static_cast<long long>(n[i]) * pitch;
  }
  if (count > 0) total -= gap;
  double offset = 0;
  if (align & 2)
    offset = static_cast<double>(height - total);
  else if (align & 1)
    offset = (height - total) * 0.5;
  for (size_t i = 0; i < count; ++i) {
    draw(i, offset);
    offset += static_cast<double>(n[i]) * pitch;
  }
}

// Every wrap bit makes the text a block: draw() draws it, clipped to the
// rectangle with "clip". False (nothing drawn) without a wrap bit.
template <class Draw>
bool DrawAsBlock(Jx_RenderCanvas& canvas, const Jx_Rect& rect, unsigned option, Draw draw) {
  if (!(option & JX_DT_BLOCK)) return false;
  if (option & kClip) {
    Jx_SkCanvasUtil::Save(canvas);
    Jx_SkCanvasUtil::ClipRect(canvas, rect);
  }
  draw();
  if (option & kClip) Jx_SkCanvasUtil::Restore(canvas);
  return true;
}

// Lays one paragraph of `length` units out in the line's width as the
// option says (see JxWrapLines; the whole paragraph is one line when it
// does not wrap); drawLine(lineRect, from, to) draws each line unless
// measuring, lines `pitch` apart. The number of lines, at least 1.
template <class DrawLine>
int WrapParagraph(const char16_t* text, int length, Jx_Rect line, int measureOnly, int pitch, Jx_WrapSettings wrap,
                  DrawLine drawLine) {
  wrap.width = line.Width();
  return JxWrapLines(text, length, JxWraps(wrap.option, line.left), wrap, [&](const Jx_WrappedLine& l) {
    if (measureOnly) return;
    drawLine(line, l.start, l.end);
    line.top += pitch;
  });
}

}  // namespace jx_textdraw

#endif  // JX_TEXTDRAW_INTERNAL_H
