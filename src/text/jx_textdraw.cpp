// Text drawing: runs at a point, ranges, and text laid out in a rectangle.
#include <algorithm>
#include <cmath>
#include <vector>

#include "render/jx_rendercanvas.h"
#include "render/jx_renderglyphrun.h"
#include "render/jx_renderpaint.h"
#include "render/jx_skcanvasutil.h"
#include "text/jx_shapedrun.h"
#include "text/jx_shapedruncache.h"
#include "text/jx_skiafontface.h"
#include "text/jx_sktextutil.h"
#include "text/jx_textdecoration.h"
#include "text/jx_textdraw_internal.h"

using namespace jx_textdraw;

namespace {

// Draws text with its decoration lines, as a run at a point, a range of a text, or a text fitted
// into a rectangle. DrawTextRect places a single line and picks plain, shortened or clipped
// output; a text with line feeds goes to DrawTextBlock, which stacks paragraphs whose wrapped
// lines come back to DrawTextRect one at a time. The single-line and range paths end in DrawRuns,
// which takes shaped runs from the cache, draws their glyphs and then the decorations. During a
// block, a thread-local rectangle tells KeepInkInside to hold ink inside the whole block instead
// of one line.
constexpr uint32_t kDecorations = JX_FONT_UNDERLINE | JX_FONT_OVERLINE | JX_FONT_STRIKEOUT;

}  // namespace

// The lines are filled rectangles, as thick as the larger of a pixel-based minimum and a share of
// the glyph size. When end is not above 0 the size 12 stands in for the run's own.
void DrawDecorations(Jx_RenderCanvas& canvas, const Jx_RenderPaint& textPaint, uint32_t flags, float size, int x,
                     int y, float start, float end) {
  const double m = end > 0 ? size : 12;
  double sy = std::fabs(canvas.GetTotalMatrix().yy);
  // The negated test also catches NaN. A zero or non-finite scale falls back to 1, because sy is a
  // divisor below.
  if (!(sy > 0) || !std::isfinite(sy)) sy = 1;
  // One device pixel, in the canvas's units.
  const double t = (std::trunc(sy - 0.5) + 1) / sy;
  // At scale 1 the minimum t is 1, so this share wins only from size 19 up: 18 * 0.05555 is just
  // under 1, 19 * 0.05555 is about 1.06.
  const double u = static_cast<float>(m * 0.05555f);
  const double thickness = t > u ? t : u;
  Jx_RenderPaint paint = textPaint;
  paint.style = Jx_RenderPaint::kFill;
  // A thickness taken from the font is rarely a whole number of pixels, so its edges need
  // smoothing. In the remaining cases the caller's antiAlias setting stays as it was.
  if (thickness == u || (t >= 1.5 && t != 2)) paint.antiAlias = true;
  // Each row pairs a flag with the y of the line's centre, y growing downwards. For size 20 and
  // baseline 100 the centres are about 102.2, 82.2 and 94.8. The flags are held as doubles, which
  // is exact for 32-bit values, and are cast back for the test.
  const double centres[3][2] = {{JX_FONT_UNDERLINE, y + m * 0.11111f},
                                {JX_FONT_OVERLINE, y - m * 0.88888f},
                                {JX_FONT_STRIKEOUT, y - m * 0.25793f}};
  for (const auto& line : centres) {
    if (!(flags & static_cast<uint32_t>(line[0]))) continue;
    Jx_RectF r;
    r.left = x + start;
    r.right = x + end;
    r.top = line[1] - thickness / 2;
    r.bottom = line[1] + thickness / 2;
    canvas.DrawRect(r, paint);
  }
}

namespace {

// The paint's own colour is replaced by colour scaled with opacity; its other settings are kept.
// Decorations use the same paint and are drawn after the glyphs, so they lie on top of them.
void DrawRuns(Jx_RenderCanvas& canvas, const Jx_VGFontInfo& font, Jx_Colorref colour, int x, int y,
              const Jx_XString& text, int letterSpacing, int wordSpacing, int tabSize, uint8_t opacity, bool rtl,
              const Jx_RenderPaint& paint) {
  if (!text.HasBlock()) return;
  Jx_RenderPaint p = paint;
  p.colour = Jx_SkCanvasUtil::ScaleAlpha(colour, opacity);
  const auto runs = ShapedRunCache::GetRuns(text, font, letterSpacing, wordSpacing, tabSize, 0, rtl);
  if (runs->GetSize() == 0) return;
  std::vector<const Jx_RenderGlyphRun*> blobs;
  blobs.reserve(static_cast<size_t>(runs->GetSize()));
  // The stretch to decorate begins at the first run, even one without a blob, and ends at the last
  // run that has one. If no run has a blob, end stays equal to start.
  const float start = (*runs)[0].startX;
  float end = start;
  for (int i = 0; i < runs->GetSize(); ++i) {
    const ShapedRun& run = (*runs)[i];
    if (!run.blob) continue;
    blobs.push_back(run.blob);
    end = run.endX;
  }
  // Glyph edges are always smooth, whatever the paint says of shapes.
  if (!blobs.empty()) canvas.DrawGlyphRuns(blobs.data(), static_cast<int>(blobs.size()), x, y, p);
  if (font.m_nFlags & kDecorations) DrawDecorations(canvas, p, font.m_nFlags, (*runs)[0].size, x, y, start, end);
}

struct LineMetrics {
  int A = 0, D = 0, H = 0, G = 0;
};

LineMetrics LineMetricsOf(const Jx_VGFontInfo& font) {
  LineMetrics m;
  Jx_SkTextUtil::GetTextMetrics(font, &m.H, &m.A, &m.D, &m.G);
  return m;
}

}  // namespace

// Keeps the fractional width, unlike PlaceBoxLine, which measures in whole units. DrawTextRect
// passes it to the ellipsis fitting as its measure.
double jx_textdraw::LineWidth(const Jx_VGFontInfo& font, const Jx_XString& text, int letterSpacing, int wordSpacing,
                              int tabSize) {
  Jx_RectF r;
  MeasureLine(FaceCache::GetFace(font), text, r, letterSpacing, wordSpacing, tabSize, 0);
  return r.Width();
}

BoxLine jx_textdraw::PlaceBoxLine(const Jx_VGFontInfo& font, const Jx_Rect& rect, const Jx_XString& text, int align,
                                  int letterSpacing, int wordSpacing, int tabSize) {
  Jx_Rect measured;
  MeasureLineInt(FaceCache::GetFace(font), text, measured, letterSpacing, wordSpacing, tabSize, 0);
  BoxLine line;
  line.width = measured.Width();
  line.height = measured.Height();
  line.align = align;
  // A line wider than the rectangle loses its horizontal bits and starts at the left edge, so its
  // beginning stays in view. A line too tall likewise loses its vertical bits.
  if (rect.Width() < line.width) line.align &= 3;
  if (rect.Height() < line.height) line.align &= 0xC;
  line.x = rect.left;
  if (line.align & 4) line.x = rect.left + (rect.Width() - line.width) * 0.5;
  // Tested last, so right wins when both horizontal bits are set.
  if (line.align & 8) line.x = rect.right - line.width;
  return line;
}

// Both extents are rounded up to whole pixels, so 7.2 above the baseline counts as 8. Empty text
// or a font without a face gives the default ink.
LineInk jx_textdraw::InkOfLine(const Jx_VGFontInfo& font, const Jx_XString& text, int letterSpacing,
                               int wordSpacing, int tabSize, bool rtl) {
  LineInk ink;
  if (!text.HasBlock() || !FaceCache::GetFace(font)) return ink;
  const auto runs = ShapedRunCache::GetRuns(text, font, letterSpacing, wordSpacing, tabSize, 0, rtl);
  float above = 0, below = 0;
  JxShapedRunsInk(*runs, &above, &below);
  ink.above = static_cast<int>(std::ceil(above));
  ink.below = static_cast<int>(std::ceil(below));
  return ink;
}

namespace {
// Points at the rectangle of the innermost live InkBlock on this thread, or is null outside any
// block. It must not outlive that object, which the destructor ensures by putting the outer
// pointer back.
thread_local const Jx_Rect* t_pInkBlock = nullptr;
}  // namespace

// The initialiser saves the outer pointer before the body overwrites it, so blocks can nest as
// long as they are destroyed in reverse order, as stack objects are.
jx_textdraw::InkBlock::InkBlock(const Jx_Rect& rect) : m_Rect(rect), m_pOuter(t_pInkBlock) { t_pInkBlock = &m_Rect; }

jx_textdraw::InkBlock::~InkBlock() { t_pInkBlock = m_pOuter; }

const Jx_Rect* jx_textdraw::InkBlock::Current() { return t_pInkBlock; }

// Returns the baseline y, moved only as far as needed to keep the ink in the rectangle. With a
// rectangle from 0 to 20 and ink of 14 above and 4 below, the margins become 15 and 5: y = 12 is
// moved down to 15, and y = 17 is moved up to 15.
double jx_textdraw::KeepInkInside(const Jx_Rect& line, const LineInk& ink, double y) {
  const Jx_Rect& rect = InkBlock::Current() ? *InkBlock::Current() : line;
  // A block taller than its rectangle starts above it on purpose.
  if (line.top < rect.top) return y;
  // A pixel more each way for the edges that smoothing and hinting add
  // to the outlines.
  const int above = ink.above + 1, below = ink.below + 1;
  // Ink that cannot fit is left where it is. Past this test, a shift to satisfy one edge cannot
  // push the ink over the other.
  if (above + below > rect.Height()) return y;
  // Lines are drawn on the rounded baseline.
  const int baseline = JxRoundHalfAway(y);
  if (baseline - above < rect.top) return rect.top + above;
  if (baseline + below > rect.bottom) return rect.bottom - below;
  return y;
}

// The base direction is always left-to-right here, and the unnamed int is ignored. DrawTextRange
// is the way to ask for right-to-left.
void Jx_SkTextUtil::JxDrawText(Jx_RenderCanvas& canvas, const Jx_VGFontInfo& font, Jx_Colorref colour, int x, int y,
                               const Jx_XString& text, int letterSpacing, int wordSpacing, int tabSize, int,
                               uint8_t opacity, const Jx_RenderPaint& paint) {
  DrawRuns(canvas, font, colour, x, y, text, letterSpacing, wordSpacing, tabSize, opacity, false, paint);
}

void Jx_SkTextUtil::DrawTextAt(Jx_RenderCanvas& canvas, const Jx_VGFontInfo& font, Jx_Colorref colour, float x, float y,
                               const Jx_XString& text, int letterSpacing, int wordSpacing, int tabSize,
                               uint8_t opacity) {
  JxDrawText(canvas, font, colour, JxRoundHalfAway(x), JxRoundHalfAway(y), text, letterSpacing, wordSpacing, tabSize,
             0, opacity, Jx_RenderPaint());
}

// Draws the characters from first up to, not including, end, with a negative end meaning the rest
// of the text. The part is shaped on its own and begins at x, not at its offset within the whole
// text.
void Jx_SkTextUtil::DrawTextRange(Jx_RenderCanvas& canvas, const Jx_VGFontInfo& font, Jx_Colorref colour, int x, int y,
                                  int first, int end, const Jx_XString& text, int letterSpacing, int wordSpacing,
                                  int tabSize, uint8_t opacity, int rtl, void*, const Jx_RenderPaint& paint) {
  if (!text.HasBlock()) return;
  const int length = text.GetLength();
  Jx_XString part = text;
  if (!(first == 0 && (end == -1 || end == length - 1))) {
    const int from = std::clamp(first, 0, length);
    // With 10 characters, first 3 and end 7 give 4 characters, and end 20 gives 7. An end before
    // first gives 0. As from never exceeds length, the upper bound passed to the second clamp
    // cannot be negative.
    const int count = std::clamp(end < 0 ? length - from : end - from, 0, length - from);
    part = text.GetMid(from, count);
  }
  DrawRuns(canvas, font, colour, x, y, part, letterSpacing, wordSpacing, tabSize, opacity, rtl != 0, paint);
}

void Jx_SkTextUtil::DrawTextRangeAt(Jx_RenderCanvas& canvas, const Jx_VGFontInfo& font, Jx_Colorref colour, float x,
                                    float y, int first, int end, const Jx_XString& text, int letterSpacing,
                                    int wordSpacing, int tabSize, uint8_t opacity, int rtl, void* owner) {
  DrawTextRange(canvas, font, colour, JxRoundHalfAway(x), JxRoundHalfAway(y), first, end, text, letterSpacing,
                wordSpacing, tabSize, opacity, rtl, owner, Jx_RenderPaint());
}

// A negative lineHeight means the font's own. The baseline is worked out first, then nudged by
// KeepInkInside, and only then is the way of handling overflow chosen, with kEllipsisEnd before
// kEllipsisWord before kClip.
void Jx_SkTextUtil::DrawTextRect(Jx_RenderCanvas& canvas, const Jx_VGFontInfo& font, Jx_Colorref colour,
                                 const Jx_Rect& rect, const Jx_XString& text, int align, int option, int lineHeight,
                                 int letterSpacing, int wordSpacing, int tabSize, uint8_t opacity) {
  if (text.IsEmpty()) return;
  const unsigned opt = static_cast<unsigned>(option);
  const int T = JxTabSizeOf(opt, tabSize);
  if (DrawAsBlock(canvas, rect, opt, [&] {
        DrawTextBlock(canvas, font, colour, rect, text, align, option, lineHeight, letterSpacing, wordSpacing, T,
                      opacity);
      }))
    return;
  if (text.Find(u'\n') >= 0) {
    DrawTextBlock(canvas, font, colour, rect, text, align, option, lineHeight, letterSpacing, wordSpacing, tabSize,
                  opacity);
    return;
  }

  const LineMetrics m = LineMetricsOf(font);
  const BoxLine placed = PlaceBoxLine(font, rect, text, align, letterSpacing, wordSpacing, T);
  const int TW = placed.width, TH = placed.height, a = placed.align;
  const int L = lineHeight < 0 ? m.H : lineHeight;
  const int width = rect.Width(), height = rect.Height();
  const double x = placed.x;
  double y;
  if (JxTextHasRtl(text.GetData(), text.GetLength())) {
    // A line with right-to-left text sits where a right-to-left paragraph
    // puts it: the font's ascent and descent centred in the line's height,
    // that box at the top, middle or bottom of the rectangle, also when
    // the line is taller than the rectangle (both vertical bits: bottom).
    // Its marks and letters keep one place whatever the base direction.
    const double halfLeading = (L - m.H) * 0.5;
    if (align & 2)
      y = rect.bottom - halfLeading - m.D;
    else if (align & 1)
      y = rect.top + (height - m.H) * 0.5 + m.A;
    else
      y = rect.top + halfLeading + m.A;
  } else if (a & 1) {
    // The larger term wins, so a line height above the rectangle's height cannot pull the line up
    // past the top. With top 0, L 30, height 20 and m.A - m.G = 10, the terms are 20 and 15, and y
    // is 20. With both vertical bits set this branch centres, while the right-to-left one goes to
    // the bottom.
    y = std::max(rect.top + (L + m.A - m.G) * 0.5, rect.top + height * 0.5 + (m.A - m.G) * 0.5);
  } else if (a & 2) {
    y = rect.bottom - L * 0.5 + (m.A - m.G) * 0.5;
  } else {
    // Also reached by a line too tall for the rectangle, since its vertical bits were dropped in
    // a. Half of the extra line height goes above the text: L 30 and m.H 20 move it down by 5.
    y = rect.top + m.A + (L - m.H) * 0.5;
  }
  y = KeepInkInside(rect, InkOfLine(font, text, letterSpacing, wordSpacing, T, false), y);

  const auto plain = [&](const Jx_XString& s) {
    DrawTextAt(canvas, font, colour, static_cast<float>(x), static_cast<float>(y), s, letterSpacing, wordSpacing, T,
               opacity);
  };
  // Only a line too wide gets an ellipsis.
  if ((TW <= width && TH <= height) || ((opt & (kEllipsisEnd | kEllipsisWord)) && TW <= width)) {
    // With an ellipsis option only the width counts, so a line that is merely too tall is drawn
    // whole and unclipped. Without one, it goes on to the clip test.
    plain(text);
    return;
  }
  const auto measure = [&](int tab) {
    // The inner lambda copies tab, because the parameter is gone by the time the fitting code
    // calls it.
    return [&font, letterSpacing, wordSpacing, tab](const Jx_XString& s) {
      return LineWidth(font, s, letterSpacing, wordSpacing, tab);
    };
  };
  if (opt & kEllipsisEnd) {
    plain(FitEllipsisEnd(text, width, measure(T)));
    return;
  }
  if (opt & kEllipsisWord) {
    Jx_XString lone;
    const Jx_XString result = FitEllipsisWords(text, 0, text.GetLength(), width, measure(8), lone);
    if (lone.HasBlock()) {
      // The lone text is drawn by a second call with kEllipsisWord removed, so that this branch is
      // not entered again, and with kClip added to cut what still overflows.
      DrawTextRect(canvas, font, colour, rect, lone, a, static_cast<int>((opt & ~kEllipsisWord) | kClip), -1,
                   letterSpacing, wordSpacing, 8, opacity);
      return;
    }
    if (!result.HasBlock()) return;
    // The line is wider than the rectangle here, so its horizontal alignment was already dropped
    // and the left edge is its place.
    DrawTextAt(canvas, font, colour, static_cast<float>(rect.left), static_cast<float>(y), result, letterSpacing,
               wordSpacing, 8, opacity);
    return;
  }
  if (opt & kClip) {
    // Save and Restore must stay paired around the drawing, or the clip would apply to whatever is
    // drawn next on the canvas.
    Jx_SkCanvasUtil::Save(canvas);
    Jx_SkCanvasUtil::ClipRect(canvas, rect);
    plain(text);
    Jx_SkCanvasUtil::Restore(canvas);
    return;
  }
  // With neither an ellipsis option nor kClip, the text simply runs over the rectangle's edges.
  plain(text);
}

// Works through two callbacks, one that only measures a paragraph and one that draws it at a given
// offset. Both pass the same line height and wrap settings, and must keep doing so, or the drawn
// lines would not match the measured ones.
void Jx_SkTextUtil::DrawTextBlock(Jx_RenderCanvas& canvas, const Jx_VGFontInfo& font, Jx_Colorref colour,
                                  const Jx_Rect& rect, const Jx_XString& text, int align, int option, int lineHeight,
                                  int letterSpacing, int wordSpacing, int tabSize, uint8_t opacity) {
  const std::vector<Jx_Paragraph> paragraphs = JxSplitAtLineFeeds(text);
  // Has to live until StackParagraphs returns, because the lines drawn inside it read the
  // rectangle through InkBlock::Current.
  const InkBlock block(rect);
  int L = lineHeight;
  if (L < 0) {
    const LineMetrics m = LineMetricsOf(font);
    // Resolved once here, so the paragraphs and the lines below them share one height instead of
    // each falling back to the font's.
    L = m.A + m.D;
  }
  StackParagraphs(
      paragraphs.size(), align, rect.Height(), L, 0,
      [&](size_t i) {
        return DrawWrappedParagraph(canvas, font, colour, paragraphs[i].text, rect, 0, 1, option, align, L,
                                    letterSpacing, wordSpacing, tabSize, opacity);
      },
      [&](size_t i, double offset) {
        // An empty paragraph has nothing to draw, but the measuring callback does not skip it.
        if (!paragraphs[i].text.IsEmpty())
          DrawWrappedParagraph(canvas, font, colour, paragraphs[i].text, rect, static_cast<float>(offset), 0, option,
                               align, L, letterSpacing, wordSpacing, tabSize, opacity);
      });
}

int Jx_SkTextUtil::DrawWrappedParagraph(Jx_RenderCanvas& canvas, const Jx_VGFontInfo& font, Jx_Colorref colour,
                                        const Jx_XString& text, const Jx_Rect& rect, float yOffset, int measureOnly,
                                        int option, int align, int lineHeight, int letterSpacing, int wordSpacing,
                                        int tabSize, uint8_t opacity) {
  Jx_Rect line = rect;
  // A paragraph with right-to-left text takes its offset as a right-to-
  // left paragraph does (rounded, not cut), so that it sits alike on
  // either base.
  line.top = rect.top + (JxTextHasRtl(text.GetData(), text.GetLength()) ? JxRoundHalfAway(yOffset)
                                                                        : static_cast<int>(yOffset));
  const Jx_WrapSettings wrap = JxWrapSettings(font, 0, static_cast<unsigned>(option), letterSpacing, wordSpacing,
                                              tabSize, false, false);
  return WrapParagraph(text.GetData(), text.GetLength(), line, measureOnly, lineHeight, wrap,
                       [&](const Jx_Rect& at, int from, int to) {
                         // Vertical alignment was settled when the paragraphs were stacked, so
                         // only the horizontal bits are passed on and each line sits at the top of
                         // its own rectangle.
                         DrawTextRect(canvas, font, colour, at, text.GetMid(from, to - from), align & 0xC,
                                      option & 0xF, lineHeight, letterSpacing, wordSpacing, tabSize, opacity);
                       });
}
