// Right-to-left box text: a range of text reordered for display, placed in
// a rectangle (single line, ellipsis, clip), as a block of paragraphs and as
// wrapped paragraphs.
#include <algorithm>
#include <vector>

#include "render/jx_rendercanvas.h"
#include "render/jx_skcanvasutil.h"
#include "text/jx_shapedruncache.h"
#include "text/jx_skiafontface.h"
#include "text/jx_sktextutil.h"
#include "text/jx_textdraw_internal.h"
#include "text/jx_textwrap.h"

using namespace jx_textdraw;

namespace {

// Font height F and descent D, as right-to-left lines place them.
struct RtlMetrics {
  // F is the full line height, descent included, so the ascent is F - D wherever a baseline is
  // worked out from the top of a line.
  int F = 0, D = 0;
};

// F is built from ascent plus descent; the separate height that GetTextMetrics fills in is not
// used for placing lines.
RtlMetrics RtlMetricsOf(const Jx_VGFontInfo& font) {
  int height = 0, ascent = 0, descent = 0;
  Jx_SkTextUtil::GetTextMetrics(font, &height, &ascent, &descent, nullptr);
  return RtlMetrics{ascent + descent, descent};
}

// Goes through the same MeasureLineRTLInt call as the callers' own TW, so widths of prefixes, dots
// and shortened text can be compared directly with TW and the rectangle's width. The tab argument
// must be the one the text is later drawn with, or the measured width no longer fits the drawing.
int LineWidth(const Jx_VGFontInfo& font, const Jx_XString& text, int ls, int ws, int tab, int rtl) {
  Jx_Rect r;
  MeasureLineRTLInt(FaceCache::GetFace(font), text, r, ls, ws, tab, rtl != 0);
  return r.Width();
}

// The pen of a one-line right-to-left text TW wide: right (8) tested
// first, then centre (4); the baseline from the top, middle (1) or bottom
// (2, tested after middle so that both bits mean bottom).
void PlaceLine(const Jx_Rect& rect, int align, int TW, const RtlMetrics& m, double& x, double& y) {
  const int width = rect.Width(), height = rect.Height();
  x = rect.left;
  // A text wider than the rectangle gives a start left of it: with left 0, right 100 and TW 130,
  // right alignment starts at -30 and centring at -15.
  if (align & 8)
    x = rect.right - TW;
  else if (align & 4)
    x = rect.left + (width - TW) * 0.5;
  // y is the baseline, not the top of the line. With top 0, height 40, F 20 and D 4, the top case
  // gives 16, the middle case 30 - 4 = 26 and the bottom case 36.
  y = rect.top + m.F - m.D;
  if (align & 1) y = (height + m.F) * 0.5 + rect.top - m.D;
  if (align & 2) y = rect.bottom - m.D;
}

// The units [first, end) of the text (end -1: to its end), cut to it.
Jx_XString RangeOf(const Jx_XString& text, int first, int end) {
  const int length = text.GetLength();
  // The start is clamped first and then serves as the lower bound for the end, so a reversed range
  // comes out empty instead of with a negative count: length 10, first 4, end 2 gives from 4, to
  // 4.
  const int from = std::clamp(first, 0, length);
  const int to = end < 0 ? length : std::clamp(end, from, length);
  return from == 0 && to == length ? text : text.GetMid(from, to - from);
}

// The paragraphs of the range [first, end) (end -1 or past the text: its
// end), stacked as a right-to-left block: lines one font height plus the
// line spacing apart. paragraph(p, offset, measureOnly, F) draws or counts.
template <class Draw>
void StackBlockRTL(const Jx_VGFontInfo& font, const Jx_Rect& rect, int first, int end, const Jx_XString& text,
                   int align, int lineSpacing, Draw paragraph) {
  const int length = text.GetLength();
  const int stop = end < 0 || end >= length ? length : end;
  // The start is held to stop, not to the text's length, so a start beyond the end yields an empty
  // range.
  const auto paragraphs = JxSplitAtLineBreaks(text, std::clamp(first, 0, stop), stop);
  // A named local, so that it lives until the function returns and spans the whole StackParagraphs
  // call.
  const InkBlock block(rect);
  const int F = RtlMetricsOf(font).F;
  // The first callback runs a paragraph with measureOnly 1 and hands back its line count, the
  // second draws it at the offset it is given. The step F + lineSpacing has to match the one
  // WrapParagraphRTL uses within a paragraph, or paragraphs would overlap or drift apart.
  StackParagraphs(
      paragraphs.size(), align, rect.Height(), F + lineSpacing, lineSpacing,
      [&](size_t i) { return text.IsEmpty() ? 1 : paragraph(paragraphs[i], 0.0f, 1, F); },
      [&](size_t i, double offset) {
        // An empty paragraph is skipped only when drawing. The counting callback makes no such
        // exception for it, so a blank line can still take up height.
        if (!paragraphs[i].text.IsEmpty()) paragraph(paragraphs[i], static_cast<float>(offset), 0, F);
      });
}

// Wraps one right-to-left paragraph (reordered with the rtl flag when it
// does not wrap); lines are lineHeight + lineSpacing apart.
template <class DrawLine>
int WrapParagraphRTL(const Jx_VGFontInfo& font, const Jx_XString& text, const Jx_Rect& rect, float yOffset,
                     int measureOnly, int option, int lineHeight, int lineSpacing, int letterSpacing, int wordSpacing,
                     int tabSize, int rtl, DrawLine drawLine) {
  Jx_Rect line = rect;
  // Only the top moves. Left and right stay those of the block, so each paragraph wraps to the
  // same width, and the rounding keeps the first line on a whole pixel.
  line.top = rect.top + JxRoundHalfAway(yOffset);
  const Jx_WrapSettings wrap = JxWrapSettings(font, 0, static_cast<unsigned>(option), letterSpacing, wordSpacing,
                                              tabSize, true, rtl != 0);
  return WrapParagraph(text.GetData(), text.GetLength(), line, measureOnly, lineHeight + lineSpacing, wrap, drawLine);
}

}  // namespace

// The cases are tried in a fixed order and the first that applies draws the text: block, line
// breaks, a line that fits, ellipsis at the end, ellipsis at a word, clip, and last a plain line
// that may spill out of the rectangle. Each later case relies on the earlier ones having returned.
void Jx_SkTextUtil::DrawTextRectRTL(Jx_RenderCanvas& canvas, const Jx_VGFontInfo& font, Jx_Colorref colour,
                                    const Jx_Rect& rect, int first, int end, const Jx_XString& text, int align,
                                    int option, int lineSpacing, int letterSpacing, int wordSpacing, int tabSize,
                                    uint8_t opacity, int rtl, const void* owner) {
  if (text.IsEmpty()) return;
  const unsigned opt = static_cast<unsigned>(option);
  const int T = JxTabSizeOf(opt, tabSize);
  if (DrawAsBlock(canvas, rect, opt, [&] {
        DrawTextBlockRTL(canvas, font, colour, rect, first, end, text, align, option, lineSpacing, letterSpacing,
                         wordSpacing, T, opacity, rtl, owner);
      }))
    return;
  // The whole text is searched, not just [first, end), so a line break outside the range also
  // sends the call to the block path.
  if (text.FindOneOf(u"\r\n") >= 0) {
    DrawTextBlockRTL(canvas, font, colour, rect, first, end, text, align, option, lineSpacing, letterSpacing,
                     wordSpacing, tabSize, opacity, rtl, owner);
    return;
  }
  const RtlMetrics m = RtlMetricsOf(font);
  // Ranges are cut out and drawn whole, so that a range always means its
  // own characters (first inclusive, end exclusive, -1 the text's end).
  const int length = text.GetLength();
  // Pieces are cut from the original text in logical order and reordered only when measured or
  // drawn, so from and to are logical positions here, never display positions.
  const auto sub = [&](int from, int to) {
    from = std::clamp(from, 0, length);
    to = to < 0 ? length : std::clamp(to, from, length);
    return text.GetMid(from, to - from);
  };
  Jx_Rect measured;
  MeasureLineRTLInt(FaceCache::GetFace(font), sub(first, end), measured, letterSpacing, wordSpacing, T, rtl != 0);
  const int TW = measured.Width(), TH = measured.Height();
  const int width = rect.Width(), height = rect.Height();
  double x = 0, y = 0;
  PlaceLine(rect, align, TW, m, x, y);
  // Only the baseline is adjusted, using the ink of exactly the range that is drawn; x stays as
  // PlaceLine set it.
  y = KeepInkInside(rect, InkOfLine(font, sub(first, end), letterSpacing, wordSpacing, T, rtl != 0), y);
  void* drawOwner = const_cast<void*>(owner);
  const auto range = [&](int from, int to, float atX) {
    DrawTextRangeAt(canvas, font, colour, atX, static_cast<float>(y), 0, -1, sub(from, to), letterSpacing,
                    wordSpacing, T, opacity, rtl, drawOwner);
  };
  // A line that is narrow enough but too tall does not stop here. Both ellipsis cases also ask for
  // TW > width, so such a line falls through to the clip or the plain drawing.
  if (TW <= width && TH <= height) {
    range(first, end, static_cast<float>(x));
    return;
  }
  // The kept text is set flush with the right edge and the dots go to its left, where a
  // right-to-left line ends; the alignment plays no part in this.
  if ((opt & kEllipsisEnd) && TW > width) {
    const Jx_XString dots(u"...");
    const int E = LineWidth(font, dots, letterSpacing, wordSpacing, T, rtl);
    const int last = end >= 0 && end < length ? end : length - 1;
    int C = width;
    for (int i = first; i <= last; ++i) {
      // A range never ends inside a surrogate pair.
      if (i > first && JxIsHighSurrogate(text.GetAt(i - 1))) continue;
      const int M = LineWidth(font, sub(first, i), letterSpacing, wordSpacing, T, rtl);
      // Example with one-unit characters 10 wide, dots 6 and width 50: the prefix of 4 gives 40 +
      // 6 and fits, the prefix of 5 gives 56 and does not. So [0, 4) is drawn at right - 40 and
      // the dots at right - 46.
      if (M + E > width) {
        if (i - 1 > first) range(first, i - 1, static_cast<float>(rect.right - C));
        DrawTextRangeAt(canvas, font, colour, static_cast<float>(rect.right - C - E), static_cast<float>(y), 0, -1,
                        dots, letterSpacing, wordSpacing, T, opacity, rtl, drawOwner);
        return;
      }
      // C trails M by one step: when the test above fails, it still holds the width of the last
      // prefix that left room for the dots.
      C = M;
    }
    range(first, end, static_cast<float>(x));
    return;
  }
  if ((opt & kEllipsisWord) && TW > width) {
    const int stop = end < 0 || end >= length ? length : end + 1;
    Jx_XString lone;
    // Candidates are measured with a tab size of 8, not T. Every later measurement and drawing in
    // this branch uses 8 as well, so that the drawn width is the one that was fitted.
    const Jx_XString result = FitEllipsisWords(
        text, first, stop, width,
        [&](const Jx_XString& c) { return LineWidth(font, c, letterSpacing, wordSpacing, 8, rtl); }, lone);
    if (lone.HasBlock()) {
      // The call drops kEllipsisWord, so it cannot come back to this branch, and adds kClip, so
      // that a text still too wide is cut at the rectangle. The range is 0 to -1 because lone is
      // already a cut-out string.
      DrawTextRectRTL(canvas, font, colour, rect, 0, -1, lone, align, static_cast<int>((opt & ~kEllipsisWord) | kClip),
                      0, letterSpacing, wordSpacing, 8, opacity, rtl, owner);
      return;
    }
    if (!result.HasBlock()) return;
    // The x found earlier belongs to the full width TW, so the shortened text is measured and
    // aligned again. The baseline y is kept.
    const int RW = LineWidth(font, result, letterSpacing, wordSpacing, 8, rtl);
    double rx = rect.left;
    if (align & 8)
      rx = rect.right - RW;
    else if (align & 4)
      rx = rect.left + (width - RW) * 0.5;
    DrawTextRangeAt(canvas, font, colour, static_cast<float>(rx), static_cast<float>(y), 0, -1, result, letterSpacing,
                    wordSpacing, 8, opacity, rtl, drawOwner);
    return;
  }
  if (opt & kClip) {
    // Save and Restore must stay paired around the drawing, otherwise the clip would remain in
    // force for whatever is drawn on the canvas next.
    Jx_SkCanvasUtil::Save(canvas);
    Jx_SkCanvasUtil::ClipRect(canvas, rect);
    range(first, end, static_cast<float>(x));
    Jx_SkCanvasUtil::Restore(canvas);
    return;
  }
  range(first, end, static_cast<float>(x));
}

void Jx_SkTextUtil::DrawTextBlockRTL(Jx_RenderCanvas& canvas, const Jx_VGFontInfo& font, Jx_Colorref colour,
                                     const Jx_Rect& rect, int first, int end, const Jx_XString& text, int align,
                                     int option, int lineSpacing, int letterSpacing, int wordSpacing, int tabSize,
                                     uint8_t opacity, int rtl, const void* owner) {
  StackBlockRTL(font, rect, first, end, text, align, lineSpacing,
                [&](const Jx_Paragraph& p, float offset, int measureOnly, int F) {
                  // Each paragraph gets the same rect and is moved only by its offset. F is passed
                  // on as the line height, so counting and drawing use the same steps, and the
                  // returned value is what StackBlockRTL reads in its counting pass.
                  return DrawWrappedParagraphRTL(canvas, font, colour, p.text, rect, offset, measureOnly, option,
                                                 align, F, lineSpacing, letterSpacing, wordSpacing, tabSize, opacity,
                                                 rtl, owner);
                });
}

int Jx_SkTextUtil::DrawWrappedParagraphRTL(Jx_RenderCanvas& canvas, const Jx_VGFontInfo& font, Jx_Colorref colour,
                                           const Jx_XString& text, const Jx_Rect& rect, float yOffset, int measureOnly,
                                           int option, int align, int lineHeight, int lineSpacing, int letterSpacing,
                                           int wordSpacing, int tabSize, uint8_t opacity, int rtl, const void* owner) {
  // The full option still goes to WrapParagraphRTL, which needs it for the wrap settings; the
  // single lines get just the low four bits.
  const int opt = static_cast<int>(static_cast<unsigned>(option) & 0xF);
  return WrapParagraphRTL(font, text, rect, yOffset, measureOnly, option, lineHeight, lineSpacing, letterSpacing,
                          wordSpacing, tabSize, rtl, [&](const Jx_Rect& line, int from, int to) {
                            // from and to count from the paragraph's start, and RangeOf turns them
                            // into a string of its own. The mask 0xC keeps right (8) and centre
                            // (4) and drops the vertical bits, because the line's rectangle is
                            // already at its height: align 10 becomes 8, with the baseline
                            // measured from the line's top.
                            DrawTextRectRTL(canvas, font, colour, line, 0, -1, RangeOf(text, from, to), align & 0xC,
                                            opt, lineSpacing, letterSpacing, wordSpacing, tabSize, opacity, rtl,
                                            owner);
                          });
}

// ------------------------------------------------------------ input lines

void Jx_SkTextUtil::DrawInputTextRTL(Jx_RenderCanvas& canvas, const Jx_VGFontInfo& font, Jx_Colorref colour,
                                     const Jx_Rect& rect, int first, int end, const Jx_XString& text, int align,
                                     int selStart, int selEnd, Jx_Colorref selectedColour,
                                     Jx_Colorref selectionBackground, int option, int lineSpacing, int letterSpacing,
                                     int wordSpacing, int tabSize, uint8_t opacity, int rtl, const void* owner) {
  if (text.IsEmpty()) return;
  const unsigned opt = static_cast<unsigned>(option);
  const int T = JxTabSizeOf(opt, tabSize);
  // The block path gets the selection unshifted, since it receives the uncut text and subtracts
  // each paragraph's start itself.
  if (DrawAsBlock(canvas, rect, opt, [&] {
        DrawInputBlockRTL(canvas, font, colour, rect, first, end, text, align, selStart, selEnd, selectedColour,
                          selectionBackground, option, lineSpacing, letterSpacing, wordSpacing, T, opacity, rtl,
                          owner);
      }))
    return;
  // Line breaks are not looked for: the range is one line. The selection
  // follows the range's start.
  const Jx_XString part = RangeOf(text, first, end);
  // Uses the same clamp as RangeOf does for its start, so selection and cut text share one origin:
  // with first 3, a selection of 5 to 8 becomes 2 to 5. The results are not clamped and can be
  // negative when the selection begins before the range.
  const int shift = std::clamp(first, 0, text.GetLength());
  const int s0 = selStart - shift, s1 = selEnd - shift;
  const auto width = [&](const Jx_XString& s, int tab) { return LineWidth(font, s, letterSpacing, wordSpacing, tab, rtl); };
  Jx_Rect measured;
  MeasureLineRTLInt(FaceCache::GetFace(font), part, measured, letterSpacing, wordSpacing, T, rtl != 0);
  const int TW = measured.Width(), TH = measured.Height();
  const int W = rect.Width();
  const RtlMetrics m = RtlMetricsOf(font);
  double x = 0, y = 0;
  PlaceLine(rect, align, TW, m, x, y);
  // Both coordinates are rounded to whole pixels, unlike in DrawTextRectRTL. Whatever string is
  // passed, s0 and s1 still count from the start of part, so a shortened string has to begin where
  // part begins for the selection to cover the right characters.
  const auto line = [&](const Jx_XString& s, double atX, int tab) {
    DrawInputLineRTL(canvas, font, colour, JxRoundHalfAway(atX), JxRoundHalfAway(y), 0, -1, s, s0, s1,
                     selectedColour, selectionBackground, letterSpacing, wordSpacing, tab, opacity, rtl, owner);
  };
  if (TW <= W && TH <= rect.Height()) {
    line(part, x, T);
    return;
  }
  if ((opt & kEllipsisEnd) && TW > W) {
    // Drawn whole, so that reordering puts the dots where the direction
    // of the text places them.
    line(FitEllipsisEnd(part, W, [&](const Jx_XString& c) { return width(c, T); }), x, T);
    return;
  }
  if ((opt & kEllipsisWord) && TW > W) {
    Jx_XString lone;
    const Jx_XString result =
        FitEllipsisWords(part, 0, part.GetLength(), W, [&](const Jx_XString& c) { return width(c, 8); }, lone);
    if (lone.HasBlock()) {
      // s0 and s1 go in already shifted. As first is 0 in this call, the shift there is 0 and they
      // are not moved a second time.
      DrawInputTextRTL(canvas, font, colour, rect, 0, -1, lone, align, s0, s1, selectedColour, selectionBackground,
                       static_cast<int>((opt & ~kEllipsisWord) | kClip), 0, letterSpacing, wordSpacing, 8, opacity,
                       rtl, owner);
      return;
    }
    if (!result.HasBlock()) return;
    // Only rx is used. The vertical position does not depend on the width, and the line helper
    // draws at y.
    double rx = 0, ry = 0;
    PlaceLine(rect, align, width(result, 8), m, rx, ry);
    line(result, rx, 8);
    return;
  }
  if (opt & kClip) {
    Jx_SkCanvasUtil::Save(canvas);
    Jx_SkCanvasUtil::ClipRect(canvas, rect);
    line(part, x, T);
    Jx_SkCanvasUtil::Restore(canvas);
    return;
  }
  line(part, x, T);
}

void Jx_SkTextUtil::DrawInputBlockRTL(Jx_RenderCanvas& canvas, const Jx_VGFontInfo& font, Jx_Colorref colour,
                                      const Jx_Rect& rect, int first, int end, const Jx_XString& text, int align,
                                      int selStart, int selEnd, Jx_Colorref selectedColour,
                                      Jx_Colorref selectionBackground, int option, int lineSpacing, int letterSpacing,
                                      int wordSpacing, int tabSize, uint8_t opacity, int rtl, const void* owner) {
  StackBlockRTL(font, rect, first, end, text, align, lineSpacing,
                [&](const Jx_Paragraph& p, float offset, int measureOnly, int F) {
                  // The selection is rebased in two steps, here to the paragraph and in
                  // DrawInputParagraphRTL to the wrapped line. For a paragraph starting at 10, a
                  // selection of 12 to 15 becomes 2 to 5; on a line whose from is 2 it becomes 0
                  // to 3.
                  return DrawInputParagraphRTL(canvas, font, colour, p.text, rect, offset, selStart - p.start,
                                               selEnd - p.start, selectedColour, selectionBackground, measureOnly,
                                               option, align, F, lineSpacing, letterSpacing, wordSpacing, tabSize,
                                               opacity, rtl, owner);
                });
}

int Jx_SkTextUtil::DrawInputParagraphRTL(Jx_RenderCanvas& canvas, const Jx_VGFontInfo& font, Jx_Colorref colour,
                                         const Jx_XString& text, const Jx_Rect& rect, float yOffset, int selStart,
                                         int selEnd, Jx_Colorref selectedColour, Jx_Colorref selectionBackground,
                                         int measureOnly, int option, int align, int lineHeight, int lineSpacing,
                                         int letterSpacing, int wordSpacing, int tabSize, uint8_t opacity, int rtl,
                                         const void* owner) {
  const int opt = static_cast<int>(static_cast<unsigned>(option) & 0xF);
  // Each line is given the whole selection minus its own from, without cutting it to the line. A
  // selection over several lines therefore reaches past the ends of some of them, and
  // DrawInputLineRTL has to cope with such bounds.
  return WrapParagraphRTL(font, text, rect, yOffset, measureOnly, option, lineHeight, lineSpacing, letterSpacing,
                          wordSpacing, tabSize, rtl, [&](const Jx_Rect& line, int from, int to) {
                            DrawInputTextRTL(canvas, font, colour, line, 0, -1, RangeOf(text, from, to), align & 0xC,
                                             selStart - from, selEnd - from, selectedColour, selectionBackground, opt,
                                             lineSpacing, letterSpacing, wordSpacing, tabSize, opacity, rtl, owner);
                          });
}
