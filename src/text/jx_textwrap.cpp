/*
 * Breaks paragraphs into lines that fit a width and derives the size of a text from those lines.
 * JxMeasureTextLines splits the text, settles wrapping and tab size, and hands each paragraph to
 * JxWrapLines, which reports its lines through a callback. The extent functions turn the result
 * into a height from the number of lines and a width from the widest one, while the two
 * MeasureWrappedLine functions send a single paragraph straight to the same walk. The start and
 * end of a line count within the paragraph passed in, not within the whole text.
 */
#include "text/jx_textwrap.h"

#include <algorithm>
#include <cmath>

#include "text/jx_linebreak.h"
#include "text/jx_shapedrun.h"
#include "text/jx_shapedruncache.h"
#include "text/jx_skiafontface.h"
#include "text/jx_sktextutil.h"
#include "text/jx_textcluster.h"
#include "text/jx_textvisual.h"

// JX_DT_WRAP_LINE wins over the other wrap bits. Any other non-zero option wraps, even one without
// a wrap bit, such as JX_DT_TAB_INDENT alone.
bool JxWraps(unsigned option, int boxLeft) { return !(option & JX_DT_WRAP_LINE) && option != 0 && boxLeft != -1; }

// Leaves tabOrigin at 0; a caller whose tab stops start elsewhere sets it on the result before
// wrapping.
Jx_WrapSettings JxWrapSettings(const Jx_VGFontInfo& font, double width, unsigned option, int letterSpacing,
                               int wordSpacing, int tabSize, bool rightToLeft, bool reorder) {
  Jx_WrapSettings s;
  s.face = FaceCache::GetFace(font);
  s.width = width;
  s.option = option;
  s.letterSpacing = letterSpacing;
  s.wordSpacing = wordSpacing;
  s.tabSize = tabSize;
  s.rightToLeft = rightToLeft;
  s.reorder = reorder;
  return s;
}

// For clusters 10 wide and a width of 50, "ab cde" under JX_DT_WRAP_ENGLISH records a word start
// at 3 with 30 before it. The "e" would reach 60, so the lines are [0,3) and [3,6), both 30 wide.
// Under JX_DT_WRAP_CHAR they are [0,5) and [5,6).
int JxWrapLines(const char16_t* t, int length, bool wrap, const Jx_WrapSettings& s,
                const std::function<void(const Jx_WrappedLine&)>& line) {
  if (length <= 0) {
    line(Jx_WrappedLine{});
    return 1;
  }
  if (!wrap) {
    Jx_RectF r;
    const Jx_XString whole(t, length);
    if (s.rightToLeft)
      MeasureLineRTL(s.face, whole, r, s.letterSpacing, s.wordSpacing, s.tabSize, s.reorder);
    else
      MeasureLine(s.face, whole, r, s.letterSpacing, s.wordSpacing, s.tabSize, s.tabOrigin);
    line(Jx_WrappedLine{0, length, r.Width()});
    return 1;
  }
  // A negative value means that spaces are measured like other clusters.
  double space = -1;
  if (s.rightToLeft) {
    Jx_Rect r;
    MeasureLineRTLInt(s.face, Jx_XString(u" "), r, s.letterSpacing, s.wordSpacing, s.tabSize, false);
    space = r.Width();
  }
  // A paragraph that the bidirectional pass reorders is measured from its
  // shaping as a whole, where letters join: a cluster alone would take the
  // width of its isolated form.
  const bool rtlBase = s.rightToLeft && s.reorder;
  Jx_VisualLine visual;
  // The face is required because its font info is what the shaping is asked for.
  const bool shapedWhole = s.face && JxTextHasRtl(t, length);
  if (shapedWhole)
    visual = JxVisualLineOf(s.face->GetFontInfo(), Jx_XString(t, length), s.letterSpacing, s.wordSpacing,
                            s.tabSize, s.tabOrigin, rtlBase);
  // Thai, Lao, Khmer, Burmese and CJK text breaks where the line-breaking
  // rules and the word dictionary allow: at the edges of those characters
  // these opportunities replace the option's own.
  const std::vector<uint8_t> breaks = JxLineBreakOpportunities(t, length);
  // An empty list means that no position is ruled, and then breaks must not be indexed.
  const auto governed = [&](int at) { return !breaks.empty() && JxLineBreakRuledAt(t, length, at); };
  const bool words = (s.option & JX_DT_WRAP_WORDS) != 0;
  // Whether the previous cluster was non-ASCII. A line's first cluster
  // never starts a word that counts, so what the flag says there does not
  // matter.
  bool nonAscii = false;
  int count = 0;
  int pos = 0;
  while (pos < length) {
    const int lineStart = pos;
    double width = 0;
    // The last word start of the line and the width before it; the line's
    // own start means none.
    int word = lineStart;
    double wordWidth = 0;
    int end = length;
    double endWidth = 0;
    // Records a possible break together with the width before it, so that ending the line there
    // needs no second measuring. A word start that the line-breaking rules forbid is dropped.
    const auto wordAt = [&](int at, double before) {
      if (governed(at) && !breaks[static_cast<size_t>(at)]) return;
      word = at;
      wordWidth = before;
    };
    bool broke = false;
    while (pos < length) {
      const int n = NextClusterLength(t, pos, length);
      const char16_t c = t[pos];
      const bool ruled = governed(pos);
      // This runs before the width test, so an opportunity right before the cluster that does not
      // fit can still end the line.
      if (ruled && pos != lineStart && breaks[static_cast<size_t>(pos)]) wordAt(pos, width);
      if (c == u'\t') {
        nonAscii = false;
      } else if (c < 0x80) {
        if (nonAscii && c != u' ' && !ruled) wordAt(pos, width);
        nonAscii = false;
      } else {
        // JX_DT_WRAP_ENGLISH takes every non-ASCII cluster as a word start, JX_DT_WRAP_BOTH only
        // the first of a run. Where the rules govern the position, the test above has already
        // decided.
        if (!ruled &&
            ((s.option & JX_DT_WRAP_ENGLISH) || ((s.option & JX_DT_WRAP_BOTH) && pos != lineStart && !nonAscii)))
          wordAt(pos, width);
        nonAscii = true;
      }
      double w;
      // Tested before the shaped widths, so right-to-left layout gives every space the same width
      // even when the paragraph was shaped as a whole.
      if (c == u' ' && space >= 0) {
        w = space;
      } else if (shapedWhole && c != u'\t') {
        // Only the extent of the box is used, not its place, so widths add up in logical order
        // even where the clusters are drawn in another.
        w = visual.right[static_cast<size_t>(pos)] - visual.left[static_cast<size_t>(pos)];
      } else {
        // A tab reaches from the pen to its stop; other clusters do not
        // depend on where they stand.
        const float origin = c == u'\t' ? static_cast<float>(s.tabOrigin + width) : 0.0f;
        Jx_RectF r;
        MeasureLine(s.face, Jx_XString(t + pos, n), r, s.letterSpacing, s.wordSpacing, s.tabSize, origin);
        w = r.Width();
      }
      // The first cluster stays even when it is wider than the box. Without this exception the
      // line would be empty and the outer loop would never advance.
      if (width + w > s.width && pos != lineStart) {
        // Where the rules forbid a break here (inside a Thai word, before
        // closing punctuation), the line ends at its last opportunity.
        const bool forbidden = ruled && !breaks[static_cast<size_t>(pos)];
        if ((words || forbidden) && word > lineStart) {
          end = word;
          endWidth = wordWidth;
        } else {
          end = pos;
          endWidth = width;
        }
        broke = true;
        break;
      }
      width += w;
      pos += n;
      // Only the last space of a row starts a word, so the whole row stays with the line before
      // the break. The width already includes the spaces.
      if ((c == u' ' || c == u'\t') && pos < length && t[pos] != u' ') wordAt(pos, width);
    }
    if (!broke) {
      end = length;
      endWidth = width;
    }
    line(Jx_WrappedLine{lineStart, end, endWidth});
    ++count;
    // Goes back to the break: clusters after a word start are walked again as part of the next
    // line, where width, and with it the origin of a tab, starts from 0.
    pos = end;
  }
  return count;
}

// "a\r\n\nb" gives "a", an empty paragraph and "b": CR LF is skipped as a pair, while two equal
// characters count as two breaks. A break at the end leaves a last empty paragraph, and an empty
// range gives one empty paragraph.
std::vector<Jx_Paragraph> JxSplitAtLineBreaks(const Jx_XString& text, int from, int stop) {
  std::vector<Jx_Paragraph> out;
  const char16_t* t = text.GetData();
  int start = from;
  for (int i = from; i < stop; ++i) {
    if (t[i] != u'\r' && t[i] != u'\n') continue;
    out.push_back(Jx_Paragraph{start, text.GetMid(start, i - start)});
    // The bound at stop keeps a pair from being joined across the end of the range.
    if (i + 1 < stop && (t[i + 1] == u'\r' || t[i + 1] == u'\n') && t[i + 1] != t[i]) ++i;
    start = i + 1;
  }
  out.push_back(Jx_Paragraph{start, text.GetMid(start, stop - start)});
  return out;
}

// "a\r\nb" gives "a" at 0 and "b" at 3. A lone carriage return does not split: "a\rb" becomes the
// one paragraph "ab", whose offsets then no longer match those of the source text.
std::vector<Jx_Paragraph> JxSplitAtLineFeeds(const Jx_XString& text) {
  std::vector<Jx_Paragraph> out;
  const char16_t* t = text.GetData();
  const int length = text.GetLength();
  for (int start = 0;;) {
    int end = start;
    bool cr = false;
    for (; end < length && t[end] != u'\n'; ++end) cr = cr || t[end] == u'\r';
    Jx_Paragraph p{start, text.GetMid(start, end - start)};
    // The paragraph is rebuilt unit by unit only when it holds a carriage return.
    if (cr) {
      p.text = Jx_XString(u"");
      for (int i = start; i < end; ++i)
        if (t[i] != u'\r') p.text.Append(t + i, 1);
    }
    out.push_back(std::move(p));
    // Tested after the paragraph is stored, so an empty text or a final line feed still gives an
    // empty paragraph.
    if (end >= length) break;
    start = end + 1;
  }
  return out;
}

Jx_MeasuredText JxMeasureTextLines(const Jx_VGFontInfo& font, const Jx_Rect* box, const Jx_XString& text,
                                   unsigned option, int letterSpacing, int wordSpacing, int tabSize, float tabOrigin,
                                   bool rightToLeft, bool reorder) {
  Jx_MeasuredText out;
  // As the drawing decides: any wrap bit, or a line break in the text,
  // makes a block of paragraphs (with the tab size as given when only the
  // line break does); otherwise the text is one line, breaks and all.
  const bool breaks = rightToLeft ? text.FindOneOf(u"\r\n") >= 0 : text.Find(u'\n') >= 0;
  const bool block = (option & JX_DT_BLOCK) || breaks;
  // With option 0 and a tab size of 4, "a\nb" is laid out with 4, but "ab" with 8.
  const int tab = !(option & JX_DT_BLOCK) && breaks ? tabSize : JxTabSizeOf(option, tabSize);
  if (!block)
    out.paragraphs.push_back(Jx_Paragraph{0, text});
  else if (rightToLeft)
    out.paragraphs = JxSplitAtLineBreaks(text, 0, text.GetLength());
  else
    out.paragraphs = JxSplitAtLineFeeds(text);
  const bool wrap = block && box && JxWraps(option, box->left);
  Jx_WrapSettings s =
      JxWrapSettings(font, box ? box->Width() : 0, option, letterSpacing, wordSpacing, tab, rightToLeft, reorder);
  s.tabOrigin = tabOrigin;
  for (size_t i = 0; i < out.paragraphs.size(); ++i) {
    const Jx_XString& p = out.paragraphs[i].text;
    JxWrapLines(p.GetData(), p.GetLength(), wrap, s, [&](const Jx_WrappedLine& line) {
      out.lines.push_back(Jx_MeasuredLine{static_cast<int>(i), line});
    });
  }
  return out;
}

namespace {

// When wrapping, width is only raised, so the caller has to initialise it and can carry it over
// several paragraphs. Otherwise it is reset first and ends as this paragraph's width.
int WrappedLines(const Jx_XString& line, const Jx_Rect* box, float& width, const Jx_WrapSettings& s) {
  const bool wrap = box && JxWraps(s.option, box->left);
  if (!wrap) width = 0;
  return JxWrapLines(line.GetData(), line.GetLength(), wrap, s, [&](const Jx_WrappedLine& l) {
    width = std::max(width, static_cast<float>(l.width));
  });
}

// The font's line height; without a face the line-height argument, or 0
// when that is negative too.
int FontLineHeight(const Jx_VGFontInfo& font, int lineHeight) {
  const Jx_SkiaFontFace* face = FaceCache::GetFace(font);
  if (!face) return std::max(0, lineHeight);
  // The metrics give the ascent as a negative number, hence the sign. Ascent and descent are
  // rounded separately: 10.6 and 2.6 make 11 + 3 = 14, not 13.
  return JxRoundHalfAway(-face->m_Metrics.ascent) + JxRoundHalfAway(face->m_Metrics.descent);
}

double Widest(const Jx_MeasuredText& m) {
  double widest = 0;
  for (const Jx_MeasuredLine& l : m.lines) widest = std::max(widest, l.line.width);
  // Rounding up keeps the fraction of the widest line inside the reported width: 41.2 becomes 42.
  return std::ceil(widest);
}

// Serves both rectangle types, casting to the type of their fields. A lineHeight of 0 or more is
// used as given, so 0 yields no height; a negative one asks for the font's. Since out is cleared
// before box is read, the two must be different objects.
template <class Rect>
void MeasureExtent(const Jx_VGFontInfo& font, const Jx_Rect* box, Rect* out, const Jx_XString& text, unsigned option,
                   int lineHeight, int letterSpacing, int wordSpacing, int tabSize, float tabOrigin) {
  if (!out) return;
  *out = Rect();
  const int h = lineHeight >= 0 ? lineHeight : FontLineHeight(font, lineHeight);
  const Jx_MeasuredText m =
      JxMeasureTextLines(font, box, text, option, letterSpacing, wordSpacing, tabSize, tabOrigin, false, false);
  out->bottom = static_cast<decltype(out->bottom)>(static_cast<double>(h) * static_cast<double>(m.lines.size()));
  out->right = static_cast<decltype(out->right)>(Widest(m));
}

}  // namespace

// The tab size is used as given, without JxTabSizeOf, and JX_DT_BLOCK is not consulted: the option
// and the box's left edge alone decide whether the line wraps.
int MeasureWrappedLine(const Jx_VGFontInfo& font, const Jx_XString& line, const Jx_Rect* box, float& width,
                       unsigned option, int letterSpacing, int wordSpacing, int tabSize, float tabOrigin) {
  Jx_WrapSettings s =
      JxWrapSettings(font, box ? box->Width() : 0, option, letterSpacing, wordSpacing, tabSize, false, false);
  s.tabOrigin = tabOrigin;
  return WrappedLines(line, box, width, s);
}

int MeasureWrappedLineRTL(const Jx_VGFontInfo& font, const Jx_XString& line, const Jx_Rect* box, float& width,
                          unsigned option, int letterSpacing, int wordSpacing, int tabSize, bool rtl) {
  return WrappedLines(line, box, width,
                      JxWrapSettings(font, box ? box->Width() : 0, option, letterSpacing, wordSpacing, tabSize, true,
                                     rtl));
}

// The last argument is ignored here and tab stops are counted from 0; the overload for Jx_RectF
// passes it on.
void Jx_SkTextUtil::GetTextExtent(const Jx_VGFontInfo& font, const Jx_Rect* box, Jx_Rect* out, const Jx_XString& text,
                                  unsigned option, int lineHeight, int letterSpacing, int wordSpacing, int tabSize,
                                  float) {
  MeasureExtent(font, box, out, text, option, lineHeight, letterSpacing, wordSpacing, tabSize, 0);
}

void Jx_SkTextUtil::GetTextExtent(const Jx_VGFontInfo& font, const Jx_Rect* box, Jx_RectF* out, const Jx_XString& text,
                                  unsigned option, int lineHeight, int letterSpacing, int wordSpacing, int tabSize,
                                  float tabOrigin) {
  MeasureExtent(font, box, out, text, option, lineHeight, letterSpacing, wordSpacing, tabSize, tabOrigin);
}

// Unlike the left-to-right functions, this takes the gap between lines and not their height, and
// always uses the font's height. Here too, box and out must be different objects.
void Jx_SkTextUtil::GetTextExtentRTL(const Jx_VGFontInfo& font, const Jx_Rect* box, Jx_Rect* out,
                                     const Jx_XString& text, unsigned option, int lineSpacing, int letterSpacing,
                                     int wordSpacing, int tabSize, int rtl) {
  if (!out) return;
  *out = Jx_Rect();
  const int H = FontLineHeight(font, -1);
  const Jx_MeasuredText m =
      JxMeasureTextLines(font, box, text, option, letterSpacing, wordSpacing, tabSize, 0, true, rtl != 0);
  // The gap is taken off once because none follows the last line: 3 lines of height 20 with a
  // spacing of 4 give 3 * 24 - 4 = 68.
  out->bottom = static_cast<int32_t>(m.lines.size()) * (lineSpacing + H) - lineSpacing;
  out->right = static_cast<int32_t>(Widest(m));
}
