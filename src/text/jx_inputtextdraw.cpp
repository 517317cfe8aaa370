// Input lines: an input node's text drawn with its selection, in a
// rectangle (single line, ellipsis, clip), as a block of paragraphs and as
// wrapped paragraphs.
#include <algorithm>
#include <vector>

#include "render/jx_rendercanvas.h"
#include "render/jx_renderglyphrun.h"
#include "render/jx_renderpaint.h"
#include "render/jx_renderpath.h"
#include "render/jx_skcanvasutil.h"
#include "text/jx_shapedruncache.h"
#include "text/jx_skiafontface.h"
#include "text/jx_textcluster.h"
#include "text/jx_textdecoration.h"
#include "text/jx_textwrap.h"
#include "text/jx_vgfontface.h"

namespace {

constexpr unsigned kClip = 1;
constexpr unsigned kEllipsisEnd = 2;
constexpr unsigned kEllipsisWord = 4;
constexpr unsigned kBlockBits = 0x1F0;
constexpr unsigned kWrapLine = 0x10;
constexpr unsigned kTabIndent = 0x1000;

// Where a part's drawn runs start and end, relative to its pen origin.
struct Extent {
  bool any = false;
  float start = 0, end = 0, size = 0;
};

// The runs of one part at (x, y); tab stops count from tabOrigin.
Extent DrawPart(Jx_RenderCanvas& canvas, const Jx_VGFontInfo& font, Jx_Colorref colour, int x, int y,
                const Jx_XString& text, int letterSpacing, int wordSpacing, int tabSize, float tabOrigin) {
  Extent e;
  if (text.IsEmpty()) return e;
  const ShapedRunArray* runs = ShapedRunCache::GetRuns(text, font, letterSpacing, wordSpacing, tabSize, tabOrigin, false);
  if (runs->GetSize() == 0) return e;
  Jx_RenderPath path;
  e.any = true;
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
  if (!path.IsEmpty()) canvas.DrawPath(path, paint);
  return e;
}

struct Metrics {
  int H = 0, A = 0, D = 0;
};

Metrics MetricsOf(const Jx_VGFontInfo& font) {
  Metrics m;
  Jx_SkCanvasUtil::GetTextMetrics(font, &m.H, &m.A, &m.D, nullptr);
  return m;
}

bool IsHighSurrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }

// The first `count` units and "...", never ending in half a surrogate pair.
Jx_XString WithDots(const Jx_XString& text, int count) {
  count = std::clamp(count, 0, text.GetLength());
  if (count > 0 && IsHighSurrogate(text.GetAt(count - 1))) --count;
  Jx_XString candidate = text.GetLeft(count);
  candidate.Append(u"...");
  return candidate;
}

double WidthOf(const Jx_VGFontInfo& font, const Jx_XString& text, int letterSpacing, int wordSpacing, int tabSize) {
  Jx_RectF r;
  MeasureLine(FaceCache::GetFace(font), text, r, letterSpacing, wordSpacing, tabSize, 0);
  return r.Width();
}

// Paragraphs of a block: split at CR LF, LF CR, CR and LF; each with the
// index where it starts.
std::vector<std::pair<int, Jx_XString>> SplitParagraphs(const Jx_XString& text) {
  std::vector<std::pair<int, Jx_XString>> out;
  const char16_t* t = text.GetData();
  const int length = text.GetLength();
  int start = 0;
  for (int i = 0; i < length; ++i) {
    if (t[i] != u'\r' && t[i] != u'\n') continue;
    out.emplace_back(start, text.GetMid(start, i - start));
    const bool pair = i + 1 < length && (t[i + 1] == u'\r' || t[i + 1] == u'\n') && t[i + 1] != t[i];
    i += pair ? 1 : 0;
    start = i + 1;
  }
  out.emplace_back(start, text.GetMid(start, length - start));
  return out;
}

}  // namespace

void Jx_SkCanvasUtil::DrawInputLine(Jx_RenderCanvas& canvas, const Jx_VGFontInfo& font, Jx_Colorref colour, int x,
                                    int y, const Jx_XString& text, int selStart, int selEnd,
                                    Jx_Colorref selectedColour, Jx_Colorref selectionBackground, int letterSpacing,
                                    int wordSpacing, int tabSize, uint8_t opacity) {
  if (text.IsEmpty()) return;
  const int length = text.GetLength();
  const Jx_Colorref ink = ScaleAlpha(colour, opacity);
  Extent first, last;
  if (selStart >= 0 && selStart < length && selEnd <= length && selStart < selEnd) {
    const Extent before =
        DrawPart(canvas, font, ink, x, y, text.GetLeft(selStart), letterSpacing, wordSpacing, tabSize, 0);
    const int x1 = before.any ? x + static_cast<int>(before.end) : x;
    const Jx_XString selected = text.GetMid(selStart, selEnd - selStart);
    // Tab stops keep counting from the line's start, so a tab inside or
    // after the selection stands where it stands unselected.
    Jx_RectF box;
    GetTextExtent(font, nullptr, &box, selected, 0, -1, letterSpacing, wordSpacing, tabSize,
                  static_cast<float>(x1 - x));
    const int A = MetricsOf(font).A;
    FillRectF(canvas, selectionBackground, Jx_RectF{double(x1), double(y - A), x1 + box.Width(), y - A + box.Height()});
    const Extent mid = DrawPart(canvas, font, ScaleAlpha(selectedColour, opacity), x1, y, selected, letterSpacing,
                                wordSpacing, tabSize, static_cast<float>(x1 - x));
    const int x2 = mid.any ? x1 + static_cast<int>(mid.end) : x1;
    const Extent after = DrawPart(canvas, font, ink, x2, y, text.GetMid(selEnd, length - selEnd), letterSpacing,
                                  wordSpacing, tabSize, static_cast<float>(x2 - x));
    // Decorations span from the first drawn run to the end of the last.
    for (const auto& [e, origin] : {std::pair{before, x}, std::pair{mid, x1}, std::pair{after, x2}}) {
      if (!e.any) continue;
      if (!first.any) {
        first = e;
        first.start += static_cast<float>(origin - x);
      }
      last = e;
      last.end += static_cast<float>(origin - x);
    }
  } else {
    first = last = DrawPart(canvas, font, ink, x, y, text, letterSpacing, wordSpacing, tabSize, 0);
  }
  constexpr uint32_t kDecorations = JX_FONT_UNDERLINE | JX_FONT_OVERLINE | JX_FONT_STRIKEOUT;
  if (first.any && (font.m_nFlags & kDecorations)) {
    Jx_RenderPaint paint;
    paint.colour = ink;
    DrawDecorations(canvas, paint, font.m_nFlags, first.size, x, y, first.start, last.end);
  }
}

void Jx_SkCanvasUtil::DrawInputText(Jx_RenderCanvas& canvas, const Jx_VGFontInfo& font, Jx_Colorref colour,
                                    const Jx_Rect& rect, const Jx_XString& text, int align, int selStart, int selEnd,
                                    Jx_Colorref selectedColour, Jx_Colorref selectionBackground, int option,
                                    int lineHeight, int letterSpacing, int wordSpacing, int tabSize,
                                    uint8_t opacity) {
  if (text.IsEmpty()) return;
  const unsigned opt = static_cast<unsigned>(option);
  const int T = (opt & kTabIndent) ? tabSize : 8;
  if (opt & kBlockBits) {
    if (opt & kClip) {
      Save(canvas);
      ClipRect(canvas, rect);
    }
    DrawInputBlock(canvas, font, colour, rect, text, selStart, selEnd, selectedColour, selectionBackground, align,
                   option, lineHeight, letterSpacing, wordSpacing, T, opacity);
    if (opt & kClip) Restore(canvas);
    return;
  }

  const Metrics m = MetricsOf(font);
  Jx_Rect measured;
  MeasureLineInt(FaceCache::GetFace(font), text, measured, letterSpacing, wordSpacing, T, 0);
  const int TW = measured.Width(), TH = measured.Height();
  const int L = lineHeight < 0 ? m.H : lineHeight;
  const int width = rect.Width(), height = rect.Height();
  int a = align;
  if (width < TW) a &= 3;
  if (height < TH) a &= 0xC;
  double x = rect.left;
  if (a & 4) x = rect.left + (width - TW) * 0.5;
  if (a & 8) x = rect.right - TW;
  double y = rect.top + L - m.D;
  if (a & 1) y = (height + L) * 0.5 + rect.top - m.D;
  if (a & 2) y = rect.bottom - m.D;
  const int ix = JxRoundHalfAway(x), iy = JxRoundHalfAway(y);

  const auto line = [&](const Jx_XString& s, int atX) {
    DrawInputLine(canvas, font, colour, atX, iy, s, selStart, selEnd, selectedColour, selectionBackground,
                  letterSpacing, wordSpacing, T, opacity);
  };
  if ((TW <= width && TH <= height) || ((opt & (kEllipsisEnd | kEllipsisWord)) && TW <= width)) {
    line(text, ix);
    return;
  }
  if (opt & kEllipsisEnd) {
    const int length = text.GetLength();
    Jx_XString chosen;
    for (int k = 0; k < length; ++k) {
      if (WidthOf(font, WithDots(text, k), letterSpacing, wordSpacing, T) > width) {
        chosen = WithDots(text, k - 1);
        break;
      }
    }
    line(chosen.HasBlock() ? chosen : WithDots(text, length - 1), ix);
    return;
  }
  if (opt & kEllipsisWord) {
    Jx_XString accepted(u"");
    Jx_XString result;
    const char16_t* t = text.GetData();
    const int length = text.GetLength();
    for (int i = 0; i < length;) {
      if (t[i] == u' ') {
        ++i;
        continue;
      }
      int j = i;
      while (j < length && t[j] != u' ') ++j;
      const Jx_XString word = text.GetMid(i, j - i);
      i = j;
      Jx_XString candidate = accepted;
      candidate.Append(word);
      candidate.Append(u"...");
      if (WidthOf(font, candidate, letterSpacing, wordSpacing, 8) <= width) {
        accepted.Append(word);
        accepted.Append(u" ");
        result = candidate;
        continue;
      }
      if (!result.HasBlock()) {
        DrawInputText(canvas, font, colour, rect, word, a, selStart, selEnd, selectedColour, selectionBackground,
                      static_cast<int>((opt & ~kEllipsisWord) | kClip), -1, letterSpacing, wordSpacing, 8, opacity);
        return;
      }
      result = accepted;
      result.Append(u"...");
      break;
    }
    if (result.HasBlock())
      DrawInputLine(canvas, font, colour, rect.left, iy, result, selStart, selEnd, selectedColour,
                    selectionBackground, letterSpacing, wordSpacing, 8, opacity);
    return;
  }
  if (opt & kClip) {
    Save(canvas);
    ClipRect(canvas, rect);
    line(text, ix);
    Restore(canvas);
    return;
  }
  line(text, ix);
}

void Jx_SkCanvasUtil::DrawInputBlock(Jx_RenderCanvas& canvas, const Jx_VGFontInfo& font, Jx_Colorref colour,
                                     const Jx_Rect& rect, const Jx_XString& text, int selStart, int selEnd,
                                     Jx_Colorref selectedColour, Jx_Colorref selectionBackground, int align,
                                     int option, int lineHeight, int letterSpacing, int wordSpacing, int tabSize,
                                     uint8_t opacity) {
  const auto paragraphs = SplitParagraphs(text);
  int L = lineHeight;
  if (L < 0) {
    const Metrics m = MetricsOf(font);
    L = m.A + m.D;
  }
  std::vector<int> lines(paragraphs.size(), 1);
  long long total = 0;
  for (size_t i = 0; i < paragraphs.size(); ++i) {
    const auto& [start, p] = paragraphs[i];
    if (!text.IsEmpty())
      lines[i] = DrawInputParagraph(canvas, font, colour, p, rect, 0, selStart - start, selEnd - start,
                                    selectedColour, selectionBackground, 1, option, align, L, letterSpacing,
                                    wordSpacing, tabSize, opacity);
    total += static_cast<long long>(lines[i]) * L;
  }
  float offset = 0;
  if (align & 2)
    offset = static_cast<float>(rect.Height() - total);
  else if (align & 1)
    offset = static_cast<float>((rect.Height() - total) * 0.5);
  for (size_t i = 0; i < paragraphs.size(); ++i) {
    const auto& [start, p] = paragraphs[i];
    if (!p.IsEmpty())
      DrawInputParagraph(canvas, font, colour, p, rect, offset, selStart - start, selEnd - start, selectedColour,
                         selectionBackground, 0, option, align, L, letterSpacing, wordSpacing, tabSize, opacity);
    offset += static_cast<float>(lines[i] * L);
  }
}

int Jx_SkCanvasUtil::DrawInputParagraph(Jx_RenderCanvas& canvas, const Jx_VGFontInfo& font, Jx_Colorref colour,
                                        const Jx_XString& text, const Jx_Rect& rect, float yOffset, int selStart,
                                        int selEnd, Jx_Colorref selectedColour, Jx_Colorref selectionBackground,
                                        int measureOnly, int option, int align, int lineHeight, int letterSpacing,
                                        int wordSpacing, int tabSize, uint8_t opacity) {
  const unsigned opt = static_cast<unsigned>(option);
  Jx_Rect line = rect;
  line.top = rect.top + static_cast<int>(yOffset);
  const char16_t* t = text.GetData();
  // A NUL ends the paragraph: nothing after it is drawn.
  int length = text.GetLength();
  for (int i = 0; i < length; ++i)
    if (t[i] == 0) length = i;
  const auto draw = [&](int from, int to) {
    DrawInputText(canvas, font, colour, line, text.GetMid(from, to - from), align & 0xC, selStart - from,
                  selEnd - from, selectedColour, selectionBackground, static_cast<int>(opt & 0xF), lineHeight,
                  letterSpacing, wordSpacing, tabSize, opacity);
  };
  if ((opt & kWrapLine) || opt == 0 || rect.left == -1) {
    if (!measureOnly) draw(0, length);
    return 1;
  }
  Jx_WrapSettings wrap;
  wrap.face = FaceCache::GetFace(font);
  wrap.width = rect.Width();
  wrap.option = opt;
  wrap.letterSpacing = letterSpacing, wrap.wordSpacing = wordSpacing, wrap.tabSize = tabSize;
  const int count = JxWrapLines(t, length, wrap, [&](int from, int to) {
    if (measureOnly) return;
    draw(from, to);
    line.top += lineHeight;
  });
  return std::max(1, count);
}

void Jx_SkCanvasUtil::DrawInputLineRTL(Jx_RenderCanvas& canvas, const Jx_VGFontInfo& font, Jx_Colorref colour, int x,
                                       int y, int first, int end, const Jx_XString& text, int selStart, int selEnd,
                                       Jx_Colorref, Jx_Colorref selectionBackground, int letterSpacing,
                                       int wordSpacing, int tabSize, uint8_t opacity, int rtl, const void* owner) {
  if (text.IsEmpty()) return;
  const int length = text.GetLength();
  Jx_VGFontFace* face = Jx_VGFontFace::GetFontFace(font);
  if (selStart >= 0 && selStart < length && selEnd <= length && selStart < selEnd && face) {
    Jx_TextLayoutPtr layout = face->GetTextLayoutItems(text, letterSpacing, wordSpacing, tabSize, rtl, owner);
    if (layout.Get()) {
      const Jx_TextLayoutItems& items = layout->m_Items;
      const int from = std::clamp(first, 0, length);
      const int to = end < 0 || (first == 0 && end == length - 1) ? length : std::clamp(end, from, length);
      int low = -1, high = -1;
      for (int c = from; c < to && c < static_cast<int>(items.m_aCharItems.size()); ++c) {
        const int it = items.m_aCharItems[c];
        low = low < 0 ? it : std::min(low, it);
        high = std::max(high, it);
      }
      // Cells in visual order from the pen.
      double pen = x;
      const double top = y - std::abs(font.m_nHeight), bottom = y + face->m_nDescent;
      for (int it = low; it >= 0 && it <= high; ++it) {
        const auto at = std::find(items.m_aCharItems.begin(), items.m_aCharItems.end(), it);
        const int c = static_cast<int>(at - items.m_aCharItems.begin());
        const Jx_GlyphImage* image = layout->GetGlyphImage(it);
        if (at == items.m_aCharItems.end() || c < from || c >= to || !image) continue;
        int cells = image->m_nCellIncX;
        if (text.GetAt(c) == u'\t' && tabSize >= 1) cells *= tabSize;
        if (c >= selStart && c < selEnd) FillRectF(canvas, selectionBackground, Jx_RectF{pen, top, pen + cells, bottom});
        pen += cells;
      }
    }
  }
  DrawTextRange(canvas, font, colour, x, y, first, end, text, letterSpacing, wordSpacing, tabSize, opacity, rtl,
                nullptr, Jx_RenderPaint());
}
