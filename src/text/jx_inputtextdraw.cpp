// Input lines: an input node's text drawn with its selection, in a
// rectangle (single line, ellipsis, clip), as a block of paragraphs and as
// wrapped paragraphs.
#include <algorithm>
#include <cmath>
#include <vector>

#include "render/jx_rendercanvas.h"
#include "render/jx_renderglyphrun.h"
#include "render/jx_renderpaint.h"
#include "render/jx_renderpath.h"
#include "render/jx_skcanvasutil.h"
#include "text/jx_shapedrun.h"
#include "text/jx_shapedruncache.h"
#include "text/jx_skiafontface.h"
#include "text/jx_sktextutil.h"
#include "text/jx_textcluster.h"
#include "text/jx_textdecoration.h"
#include "text/jx_textdraw_internal.h"
#include "text/jx_textvisual.h"
#include "text/jx_textwrap.h"
#include "text/jx_vgfontface.h"

using namespace jx_textdraw;

namespace {

// Where a part's drawn runs start and end, relative to its pen origin.
struct Extent {
  // Stays false when no runs were shaped; the other fields then mean nothing and callers keep the
  // pen where it was.
  bool any = false;
  float start = 0, end = 0, size = 0;
};

// The runs of one part at (x, y); tab stops count from tabOrigin.
Extent DrawPart(Jx_RenderCanvas& canvas, const Jx_VGFontInfo& font, Jx_Colorref colour, int x, int y,
                const Jx_XString& text, int letterSpacing, int wordSpacing, int tabSize, float tabOrigin) {
  Extent e;
  if (text.IsEmpty()) return e;
  const auto runs = ShapedRunCache::GetRuns(text, font, letterSpacing, wordSpacing, tabSize, tabOrigin, false);
  if (runs->GetSize() == 0) return e;
  Jx_RenderPath path;
  e.any = true;
  // Start and size come from the first run even if it has no blob; the end moves on with runs that
  // have one.
  e.start = e.end = (*runs)[0].startX;
  e.size = (*runs)[0].size;
  for (int i = 0; i < runs->GetSize(); ++i) {
    const ShapedRun& run = (*runs)[i];
    if (!run.blob) continue;
    path.AddGlyphRun(*run.blob, x, y);
    e.end = run.endX;
  }
  Jx_RenderPaint paint;
  paint.colour = colour;
  paint.antiAlias = true;
  // The glyph runs are gathered into one path, so the part is painted in a single call.
  if (!path.IsEmpty()) canvas.DrawPath(path, paint);
  return e;
}

// As used here, H is the default line height of a single line, A the distance from the baseline up
// to the top of the selection box, and D the distance the baseline is kept above the bottom of the
// line.
struct Metrics {
  int H = 0, A = 0, D = 0;
};

Metrics MetricsOf(const Jx_VGFontInfo& font) {
  Metrics m;
  Jx_SkTextUtil::GetTextMetrics(font, &m.H, &m.A, &m.D, nullptr);
  return m;
}

}  // namespace

// Draws one line with its baseline at y. Left-to-right text is cut into the parts before, inside
// and after the selection, and each part's pen follows from the end of the one before. Text with
// right-to-left characters cannot be cut that way, because its reordering depends on the whole
// line.
void Jx_SkTextUtil::DrawInputLine(Jx_RenderCanvas& canvas, const Jx_VGFontInfo& font, Jx_Colorref colour, int x, int y,
                                  const Jx_XString& text, int selStart, int selEnd, Jx_Colorref selectedColour,
                                  Jx_Colorref selectionBackground, int letterSpacing, int wordSpacing, int tabSize,
                                  uint8_t opacity) {
  if (text.IsEmpty()) return;
  const int length = text.GetLength();
  const Jx_Colorref ink = Jx_SkCanvasUtil::ScaleAlpha(colour, opacity);
  // An empty, reversed or out-of-range selection, such as selStart = -1, draws the line as
  // unselected.
  const bool selection = selStart >= 0 && selStart < length && selEnd <= length && selStart < selEnd;
  constexpr uint32_t kDecorations = JX_FONT_UNDERLINE | JX_FONT_OVERLINE | JX_FONT_STRIKEOUT;
  if (JxTextHasRtl(text.GetData(), length)) {
    // Right-to-left text is shaped and reordered whole; the selection
    // covers the glyphs of its characters wherever the reordering put
    // them, and those glyphs are drawn again in the selected colour.
    const Extent whole = DrawPart(canvas, font, ink, x, y, text, letterSpacing, wordSpacing, tabSize, 0);
    if (selection) {
      const Jx_VisualLine visual = JxVisualLineOf(font, text, letterSpacing, wordSpacing, tabSize, 0, false);
      double height = 0, ascent = 0;
      GetTextMetrics(font, &height, &ascent, nullptr, nullptr);
      const int A = MetricsOf(font).A;
      // One logical range can fall into several separate visual pieces, so each gets its own box
      // and its own redraw.
      for (const auto& [left, right] : JxVisualRanges(visual, selStart, selEnd)) {
        const Jx_RectF box{x + left, double(y - A), x + right, y - A + height};
        // The order matters: the background covers the glyphs already drawn in the normal colour,
        // and the redraw then puts them back in the selected colour, confined to the box by the
        // clip.
        Jx_SkCanvasUtil::FillRectF(canvas, selectionBackground, box);
        Jx_SkCanvasUtil::Save(canvas);
        // The clip grows outward to whole pixels, so a box from 10.3 to 20.6 clips at 10 and 21
        // and keeps the edges of its glyphs.
        Jx_SkCanvasUtil::ClipRect(canvas, Jx_Rect{static_cast<int32_t>(std::floor(box.left)),
                                                  static_cast<int32_t>(std::floor(box.top)),
                                                  static_cast<int32_t>(std::ceil(box.right)),
                                                  static_cast<int32_t>(std::ceil(box.bottom))});
        DrawPart(canvas, font, Jx_SkCanvasUtil::ScaleAlpha(selectedColour, opacity), x, y, text, letterSpacing,
                 wordSpacing, tabSize, 0);
        Jx_SkCanvasUtil::Restore(canvas);
      }
    }
    // Drawn last, so that the selection background does not cover the decorations.
    if (whole.any && (font.m_nFlags & kDecorations)) {
      Jx_RenderPaint paint;
      paint.colour = ink;
      DrawDecorations(canvas, paint, font.m_nFlags, whole.size, x, y, whole.start, whole.end);
    }
    return;
  }
  Extent first, last;
  if (selection) {
    const Extent before =
        DrawPart(canvas, font, ink, x, y, text.GetLeft(selStart), letterSpacing, wordSpacing, tabSize, 0);
    // The pen stays on whole pixels: a first part ending at 12.7 moves it by 12. A selection from
    // index 0 leaves the first part empty, and x1 is then x.
    const int x1 = before.any ? x + static_cast<int>(before.end) : x;
    const Jx_XString selected = text.GetMid(selStart, selEnd - selStart);
    // Tab stops keep counting from the line's start, so a tab inside or
    // after the selection stands where it stands unselected.
    Jx_RectF box;
    GetTextExtent(font, nullptr, &box, selected, 0, -1, letterSpacing, wordSpacing, tabSize,
                  static_cast<float>(x1 - x));
    const int A = MetricsOf(font).A;
    // The background goes down before the selected part is drawn over it.
    Jx_SkCanvasUtil::FillRectF(canvas, selectionBackground,
                               Jx_RectF{double(x1), double(y - A), x1 + box.Width(), y - A + box.Height()});
    const Extent mid = DrawPart(canvas, font, Jx_SkCanvasUtil::ScaleAlpha(selectedColour, opacity), x1, y, selected,
                                letterSpacing, wordSpacing, tabSize, static_cast<float>(x1 - x));
    const int x2 = mid.any ? x1 + static_cast<int>(mid.end) : x1;
    // The text after the selection starts where the selected part ended; if that part drew
    // nothing, x2 equals x1.
    const Extent after = DrawPart(canvas, font, ink, x2, y, text.GetMid(selEnd, length - selEnd), letterSpacing,
                                  wordSpacing, tabSize, static_cast<float>(x2 - x));
    // Decorations span from the first drawn run to the end of the last.
    for (const auto& [e, origin] : {std::pair{before, x}, std::pair{mid, x1}, std::pair{after, x2}}) {
      if (!e.any) continue;
      if (!first.any) {
        first = e;
        // Extents count from their own part's pen, so they are moved to count from x. With x = 100
        // and x1 = 140, a selected part ending at 30 ends at 70 from x.
        first.start += static_cast<float>(origin - x);
      }
      last = e;
      last.end += static_cast<float>(origin - x);
    }
  } else {
    first = last = DrawPart(canvas, font, ink, x, y, text, letterSpacing, wordSpacing, tabSize, 0);
  }
  if (first.any && (font.m_nFlags & kDecorations)) {
    Jx_RenderPaint paint;
    paint.colour = ink;
    DrawDecorations(canvas, paint, font.m_nFlags, first.size, x, y, first.start, last.end);
  }
}

// Places a single line in the rectangle and picks how to treat one that does not fit: end ellipsis
// first, then word ellipsis, then clipping. With none of these options the line runs past the
// rectangle.
void Jx_SkTextUtil::DrawInputText(Jx_RenderCanvas& canvas, const Jx_VGFontInfo& font, Jx_Colorref colour,
                                  const Jx_Rect& rect, const Jx_XString& text, int align, int selStart, int selEnd,
                                  Jx_Colorref selectedColour, Jx_Colorref selectionBackground, int option,
                                  int lineHeight, int letterSpacing, int wordSpacing, int tabSize, uint8_t opacity) {
  if (text.IsEmpty()) return;
  const unsigned opt = static_cast<unsigned>(option);
  const int T = JxTabSizeOf(opt, tabSize);
  // A true result means the text was handled as a block, so the single-line code below must not
  // run as well.
  if (DrawAsBlock(canvas, rect, opt, [&] {
        DrawInputBlock(canvas, font, colour, rect, text, selStart, selEnd, selectedColour, selectionBackground, align,
                       option, lineHeight, letterSpacing, wordSpacing, T, opacity);
      }))
    return;

  const Metrics m = MetricsOf(font);
  const BoxLine placed = PlaceBoxLine(font, rect, text, align, letterSpacing, wordSpacing, T);
  const int TW = placed.width, TH = placed.height, a = placed.align;
  // A negative line height selects the font's own.
  const int L = lineHeight < 0 ? m.H : lineHeight;
  const int width = rect.Width(), height = rect.Height();
  const double x = placed.x;
  // The baseline sits D above the bottom of the line. With top 10, height 40, L = 20 and D = 4 it
  // is 26 by default, (40 + 20) / 2 + 10 - 4 = 36 with bit 1, and 50 - 4 = 46 with bit 2. If both
  // bits are set, bit 2 wins because it is tested last.
  double y = rect.top + L - m.D;
  if (a & 1) y = (height + L) * 0.5 + rect.top - m.D;
  if (a & 2) y = rect.bottom - m.D;
  const int ix = JxRoundHalfAway(x), iy = JxRoundHalfAway(y);

  const auto line = [&](const Jx_XString& s, int atX) {
    DrawInputLine(canvas, font, colour, atX, iy, s, selStart, selEnd, selectedColour, selectionBackground,
                  letterSpacing, wordSpacing, T, opacity);
  };
  // An ellipsis shortens the width alone, so with either ellipsis option a line that is merely too
  // tall is drawn in full.
  if ((TW <= width && TH <= height) || ((opt & (kEllipsisEnd | kEllipsisWord)) && TW <= width)) {
    line(text, ix);
    return;
  }
  const auto measure = [&](int tab) {
    // The returned function refers to the caller's font, so it must not outlive this call.
    return [&font, letterSpacing, wordSpacing, tab](const Jx_XString& s) {
      return LineWidth(font, s, letterSpacing, wordSpacing, tab);
    };
  };
  if (opt & kEllipsisEnd) {
    line(FitEllipsisEnd(text, width, measure(T)), ix);
    return;
  }
  if (opt & kEllipsisWord) {
    Jx_XString lone;
    // Tabs are measured at 8 here instead of T, and both draws below pass 8 too; measuring and
    // drawing have to agree for the result to fit.
    const Jx_XString result = FitEllipsisWords(text, 0, text.GetLength(), width, measure(8), lone);
    if (lone.HasBlock()) {
      // Text returned in `lone` is drawn clipped instead. Removing the word option keeps the
      // nested call from coming back to this branch.
      DrawInputText(canvas, font, colour, rect, lone, a, selStart, selEnd, selectedColour, selectionBackground,
                    static_cast<int>((opt & ~kEllipsisWord) | kClip), -1, letterSpacing, wordSpacing, 8, opacity);
      return;
    }
    if (result.HasBlock())
      DrawInputLine(canvas, font, colour, rect.left, iy, result, selStart, selEnd, selectedColour,
                    selectionBackground, letterSpacing, wordSpacing, 8, opacity);
    return;
  }
  if (opt & kClip) {
    Jx_SkCanvasUtil::Save(canvas);
    // The clip sits between Save and Restore so that it does not affect later drawing on the
    // canvas.
    Jx_SkCanvasUtil::ClipRect(canvas, rect);
    line(text, ix);
    Jx_SkCanvasUtil::Restore(canvas);
    return;
  }
  line(text, ix);
}

void Jx_SkTextUtil::DrawInputBlock(Jx_RenderCanvas& canvas, const Jx_VGFontInfo& font, Jx_Colorref colour,
                                   const Jx_Rect& rect, const Jx_XString& text, int selStart, int selEnd,
                                   Jx_Colorref selectedColour, Jx_Colorref selectionBackground, int align, int option,
                                   int lineHeight, int letterSpacing, int wordSpacing, int tabSize, uint8_t opacity) {
  const auto paragraphs = JxSplitAtLineBreaks(text, 0, text.GetLength());
  int L = lineHeight;
  if (L < 0) {
    const Metrics m = MetricsOf(font);
    // The default differs from the single line's: a block uses A + D, not H. The value is settled
    // here and passed down, so its lines share it.
    L = m.A + m.D;
  }
  const auto paragraph = [&](size_t i, float offset, int measureOnly) {
    const Jx_Paragraph& p = paragraphs[i];
    // Selection indexes are shifted to count from the paragraph: 12 in a paragraph that starts at
    // 10 becomes 2.
    return DrawInputParagraph(canvas, font, colour, p.text, rect, offset, selStart - p.start, selEnd - p.start,
                              selectedColour, selectionBackground, measureOnly, option, align, L, letterSpacing,
                              wordSpacing, tabSize, opacity);
  };
  // Paragraphs are visited through two callbacks: the first measures with measureOnly set, the
  // second draws at the offset it is handed. An empty text measures as 1 without being wrapped.
  StackParagraphs(
      paragraphs.size(), align, rect.Height(), L, 0, [&](size_t i) { return text.IsEmpty() ? 1 : paragraph(i, 0, 1); },
      [&](size_t i, double offset) {
        // An empty paragraph is measured like the others but has nothing to draw.
        if (!paragraphs[i].text.IsEmpty()) paragraph(i, static_cast<float>(offset), 0);
      });
}

int Jx_SkTextUtil::DrawInputParagraph(Jx_RenderCanvas& canvas, const Jx_VGFontInfo& font, Jx_Colorref colour,
                                      const Jx_XString& text, const Jx_Rect& rect, float yOffset, int selStart,
                                      int selEnd, Jx_Colorref selectedColour, Jx_Colorref selectionBackground,
                                      int measureOnly, int option, int align, int lineHeight, int letterSpacing,
                                      int wordSpacing, int tabSize, uint8_t opacity) {
  const unsigned opt = static_cast<unsigned>(option);
  Jx_Rect line = rect;
  // The offset loses its fraction here, so the first line starts on a whole pixel; the other sides
  // of the rectangle stay.
  line.top = rect.top + static_cast<int>(yOffset);
  const char16_t* t = text.GetData();
  // A NUL ends the paragraph: nothing after it is drawn.
  int length = text.GetLength();
  // Shortening length also ends the loop, so the first NUL decides.
  for (int i = 0; i < length; ++i)
    if (t[i] == 0) length = i;
  const Jx_WrapSettings wrap = JxWrapSettings(font, 0, opt, letterSpacing, wordSpacing, tabSize, false, false);
  return WrapParagraph(t, length, line, measureOnly, lineHeight, wrap, [&](const Jx_Rect& at, int from, int to) {
    // Each wrapped line goes back through DrawInputText in its own rectangle. The mask 0xC drops
    // the alignment bits 1 and 2, which would move the baseline within that rectangle, and the
    // selection is shifted again to count from the line.
    DrawInputText(canvas, font, colour, at, text.GetMid(from, to - from), align & 0xC, selStart - from,
                  selEnd - from, selectedColour, selectionBackground, static_cast<int>(opt & 0xF), lineHeight,
                  letterSpacing, wordSpacing, tabSize, opacity);
  });
}

// Paints the selection background cell by cell and then the text over it. The text is drawn even
// when there is no selection, face or layout, since those just decide about the background.
void Jx_SkTextUtil::DrawInputLineRTL(Jx_RenderCanvas& canvas, const Jx_VGFontInfo& font, Jx_Colorref colour, int x,
                                     int y, int first, int end, const Jx_XString& text, int selStart, int selEnd,
                                     Jx_Colorref, Jx_Colorref selectionBackground, int letterSpacing, int wordSpacing,
                                     int tabSize, uint8_t opacity, int rtl, const void* owner) {
  if (text.IsEmpty()) return;
  const int length = text.GetLength();
  Jx_VGFontFace* face = Jx_VGFontFace::GetFontFace(font);
  if (selStart >= 0 && selStart < length && selEnd <= length && selStart < selEnd && face) {
    Jx_TextLayoutPtr layout = face->GetTextLayoutItems(text, letterSpacing, wordSpacing, tabSize, rtl, owner);
    if (layout.Get()) {
      const Jx_TextLayoutItems& items = layout->m_Items;
      const int from = std::clamp(first, 0, length);
      // A negative end means the whole text, and so does the range from 0 to length - 1: with
      // length 5, first 0 and end 4 give to = 5.
      const int to = end < 0 || (first == 0 && end == length - 1) ? length : std::clamp(end, from, length);
      int low = -1, high = -1;
      // Finds the lowest and highest item the range touches. If there is none, low stays -1 and
      // the cell loop does not run.
      for (int c = from; c < to && c < static_cast<int>(items.m_aCharItems.size()); ++c) {
        const int it = items.m_aCharItems[c];
        low = low < 0 ? it : std::min(low, it);
        high = std::max(high, it);
      }
      // Cells in visual order from the pen.
      double pen = x;
      // The font height may be negative, so its magnitude is used.
      const double top = y - std::abs(font.m_nHeight), bottom = y + face->m_nDescent;
      for (int it = low; it >= 0 && it <= high; ++it) {
        // Looks up the first character that maps to the item; that character alone decides whether
        // the item is in the range and in the selection.
        const auto at = std::find(items.m_aCharItems.begin(), items.m_aCharItems.end(), it);
        const int c = static_cast<int>(at - items.m_aCharItems.begin());
        const Jx_GlyphImage* image = layout->GetGlyphImage(it);
        // Reordering can place items from outside the range between low and high. They are skipped
        // without moving the pen, so the cells in range lie side by side from x. The test for a
        // missing entry must come before c is used to read the text.
        if (at == items.m_aCharItems.end() || c < from || c >= to || !image) continue;
        int cells = image->m_nCellIncX;
        // A tab takes tabSize cells: a width of 6 with tabSize 4 gives 24.
        if (text.GetAt(c) == u'\t' && tabSize >= 1) cells *= tabSize;
        if (c >= selStart && c < selEnd)
          Jx_SkCanvasUtil::FillRectF(canvas, selectionBackground, Jx_RectF{pen, top, pen + cells, bottom});
        // The pen moves past unselected cells too, so that later selected ones land in the right
        // place.
        pen += cells;
      }
    }
  }
  DrawTextRange(canvas, font, colour, x, y, first, end, text, letterSpacing, wordSpacing, tabSize, opacity, rtl,
                nullptr, Jx_RenderPaint());
}
