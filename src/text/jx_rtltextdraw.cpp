// Right-to-left box text: a range of text reordered for display, placed in
// a rectangle (single line, ellipsis, clip), as a block of paragraphs and as
// wrapped paragraphs.
#include <algorithm>
#include <vector>

#include "render/jx_rendercanvas.h"
#include "render/jx_skcanvasutil.h"
#include "text/jx_shapedruncache.h"
#include "text/jx_skiafontface.h"
#include "text/jx_textwrap.h"

namespace {

constexpr unsigned kClip = 1;
constexpr unsigned kEllipsisEnd = 2;
constexpr unsigned kEllipsisWord = 4;
constexpr unsigned kBlockBits = 0x1F0;
constexpr unsigned kWrapLine = 0x10;
constexpr unsigned kTabIndent = 0x1000;

// Font height F and descent D, as right-to-left lines place them.
struct Metrics {
  int F = 0, D = 0;
};

Metrics MetricsOf(const Jx_VGFontInfo& font) {
  int height = 0, ascent = 0, descent = 0;
  Jx_SkCanvasUtil::GetTextMetrics(font, &height, &ascent, &descent, nullptr);
  return Metrics{ascent + descent, descent};
}

int LineWidth(const Jx_VGFontInfo& font, const Jx_XString& text, int ls, int ws, int tab, int rtl) {
  Jx_Rect r;
  MeasureLineRTLInt(FaceCache::GetFace(font), text, r, ls, ws, tab, rtl != 0);
  return r.Width();
}

bool IsHighSurrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }

}  // namespace

void Jx_SkCanvasUtil::DrawTextRectRTL(Jx_RenderCanvas& canvas, const Jx_VGFontInfo& font, Jx_Colorref colour,
                                      const Jx_Rect& rect, int first, int end, const Jx_XString& text, int align,
                                      int option, int lineSpacing, int letterSpacing, int wordSpacing, int tabSize,
                                      uint8_t opacity, int rtl, const void* owner) {
  if (text.IsEmpty()) return;
  const unsigned opt = static_cast<unsigned>(option);
  const int T = (opt & kTabIndent) ? tabSize : 8;
  if (opt & kBlockBits) {
    if (opt & kClip) {
      Save(canvas);
      ClipRect(canvas, rect);
    }
    DrawTextBlockRTL(canvas, font, colour, rect, first, end, text, align, option, lineSpacing, letterSpacing,
                     wordSpacing, T, opacity, rtl, owner);
    if (opt & kClip) Restore(canvas);
    return;
  }
  if (text.FindOneOf(u"\r\n") >= 0) {
    DrawTextBlockRTL(canvas, font, colour, rect, first, end, text, align, option, lineSpacing, letterSpacing,
                     wordSpacing, tabSize, opacity, rtl, owner);
    return;
  }
  const Metrics m = MetricsOf(font);
  // Ranges are cut out and drawn whole, so that a range always means its
  // own characters (first inclusive, end exclusive, -1 the text's end).
  const int length = text.GetLength();
  const auto sub = [&](int from, int to) {
    from = std::clamp(from, 0, length);
    to = to < 0 ? length : std::clamp(to, from, length);
    return text.GetMid(from, to - from);
  };
  Jx_Rect measured;
  MeasureLineRTLInt(FaceCache::GetFace(font), sub(first, end), measured, letterSpacing, wordSpacing, T, rtl != 0);
  const int TW = measured.Width(), TH = measured.Height();
  const int width = rect.Width(), height = rect.Height();
  double x = rect.left;
  if (align & 8)
    x = rect.right - TW;
  else if (align & 4)
    x = rect.left + (width - TW) * 0.5;
  double y = rect.top + m.F - m.D;
  if (align & 1) y = (height + m.F) * 0.5 + rect.top - m.D;
  if (align & 2) y = rect.bottom - m.D;
  void* drawOwner = const_cast<void*>(owner);
  const auto range = [&](int from, int to, float atX) {
    DrawTextRangeAt(canvas, font, colour, atX, static_cast<float>(y), 0, -1, sub(from, to), letterSpacing,
                    wordSpacing, T, opacity, rtl, drawOwner);
  };
  if (TW <= width && TH <= height) {
    range(first, end, static_cast<float>(x));
    return;
  }
  if ((opt & kEllipsisEnd) && TW > width) {
    const Jx_XString dots(u"...");
    const int E = LineWidth(font, dots, letterSpacing, wordSpacing, T, rtl);
    const int last = end >= 0 && end < length ? end : length - 1;
    int C = width;
    for (int i = first; i <= last; ++i) {
      // A range never ends inside a surrogate pair.
      if (i > first && IsHighSurrogate(text.GetAt(i - 1))) continue;
      const int M = LineWidth(font, sub(first, i), letterSpacing, wordSpacing, T, rtl);
      if (M + E > width) {
        if (i - 1 > first) range(first, i - 1, static_cast<float>(rect.right - C));
        DrawTextRangeAt(canvas, font, colour, static_cast<float>(rect.right - C - E), static_cast<float>(y), 0, -1,
                        dots, letterSpacing, wordSpacing, T, opacity, rtl, drawOwner);
        return;
      }
      C = M;
    }
    range(first, end, static_cast<float>(x));
    return;
  }
  if ((opt & kEllipsisWord) && TW > width) {
    const int stop = end < 0 || end >= length ? length : end + 1;
    const char16_t* t = text.GetData();
    Jx_XString accepted(u"");
    Jx_XString result;
    for (int i = std::max(0, first); i < stop;) {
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
      if (LineWidth(font, candidate, letterSpacing, wordSpacing, 8, rtl) <= width) {
        accepted.Append(word);
        accepted.Append(u" ");
        result = candidate;
        continue;
      }
      if (!result.HasBlock()) {
        DrawTextRectRTL(canvas, font, colour, rect, 0, -1, word, align, static_cast<int>((opt & ~kEllipsisWord) | kClip),
                        0, letterSpacing, wordSpacing, 8, opacity, rtl, owner);
        return;
      }
      result = accepted;
      result.Append(u"...");
      break;
    }
    if (!result.HasBlock()) return;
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
    Save(canvas);
    ClipRect(canvas, rect);
    range(first, end, static_cast<float>(x));
    Restore(canvas);
    return;
  }
  range(first, end, static_cast<float>(x));
}

void Jx_SkCanvasUtil::DrawTextBlockRTL(Jx_RenderCanvas& canvas, const Jx_VGFontInfo& font, Jx_Colorref colour,
                                       const Jx_Rect& rect, int first, int end, const Jx_XString& text, int align,
                                       int option, int lineSpacing, int letterSpacing, int wordSpacing, int tabSize,
                                       uint8_t opacity, int rtl, const void* owner) {
  const int length = text.GetLength();
  const int stop = end < 0 || end >= length ? length : end;
  const char16_t* t = text.GetData();
  // Paragraphs split at every break; CR LF and LF CR count as one.
  std::vector<Jx_XString> paragraphs;
  int start = std::clamp(first, 0, stop);
  for (int i = start; i < stop; ++i) {
    if (t[i] != u'\r' && t[i] != u'\n') continue;
    paragraphs.push_back(text.GetMid(start, i - start));
    if (i + 1 < stop && (t[i + 1] == u'\r' || t[i + 1] == u'\n') && t[i + 1] != t[i]) ++i;
    start = i + 1;
  }
  paragraphs.push_back(text.GetMid(start, stop - start));
  const int F = MetricsOf(font).F;
  std::vector<int> lines(paragraphs.size(), 1);
  long long sum = 0;
  for (size_t i = 0; i < paragraphs.size(); ++i) {
    if (!text.IsEmpty())
      lines[i] = DrawWrappedParagraphRTL(canvas, font, colour, paragraphs[i], rect, 0, 1, option, align, F, lineSpacing,
                                         letterSpacing, wordSpacing, tabSize, opacity, rtl, owner);
    sum += static_cast<long long>(lines[i]) * (F + lineSpacing);
  }
  const long long total = paragraphs.empty() ? sum : sum - lineSpacing;
  double offset = 0;
  if (align & 2)
    offset = static_cast<double>(rect.Height() - total);
  else if (align & 1)
    offset = (rect.Height() - total) * 0.5;
  for (size_t i = 0; i < paragraphs.size(); ++i) {
    if (!paragraphs[i].IsEmpty())
      DrawWrappedParagraphRTL(canvas, font, colour, paragraphs[i], rect, static_cast<float>(offset), 0, option, align,
                              F, lineSpacing, letterSpacing, wordSpacing, tabSize, opacity, rtl, owner);
    offset += static_cast<double>(lines[i]) * (F + lineSpacing);
  }
}

int Jx_SkCanvasUtil::DrawWrappedParagraphRTL(Jx_RenderCanvas& canvas, const Jx_VGFontInfo& font, Jx_Colorref colour,
                                             const Jx_XString& text, const Jx_Rect& rect, float yOffset,
                                             int measureOnly, int option, int align, int lineHeight, int lineSpacing,
                                             int letterSpacing, int wordSpacing, int tabSize, uint8_t opacity, int rtl,
                                             const void* owner) {
  const unsigned opt = static_cast<unsigned>(option);
  Jx_Rect line = rect;
  line.top = rect.top + JxRoundHalfAway(yOffset);
  if ((opt & kWrapLine) || opt == 0 || rect.left == -1) {
    if (!measureOnly)
      DrawTextRectRTL(canvas, font, colour, line, 0, -1, text, align & 0xC, static_cast<int>(opt & 0xF), lineSpacing,
                      letterSpacing, wordSpacing, tabSize, opacity, rtl, owner);
    return 1;
  }
  Jx_WrapSettings wrap;
  wrap.face = FaceCache::GetFace(font);
  wrap.width = rect.Width();
  wrap.option = opt;
  wrap.letterSpacing = letterSpacing, wrap.wordSpacing = wordSpacing, wrap.tabSize = tabSize;
  wrap.spaceWidth = LineWidth(font, Jx_XString(u" "), letterSpacing, wordSpacing, tabSize, 0);
  const int count = JxWrapLines(text.GetData(), text.GetLength(), wrap, [&](int from, int to) {
    if (measureOnly) return;
    DrawTextRectRTL(canvas, font, colour, line, 0, -1, text.GetMid(from, to - from), align & 0xC, static_cast<int>(opt & 0xF), lineSpacing,
                    letterSpacing, wordSpacing, tabSize, opacity, rtl, owner);
    line.top += lineHeight + lineSpacing;
  });
  return std::max(1, count);
}
