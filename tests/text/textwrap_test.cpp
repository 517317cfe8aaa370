// A text measured for a box is drawn in exactly the lines it was measured
// in: line by line, read from the glyphs the painter hands to Cairo.
#include <cairo.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unicode/ubrk.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "basic/jx_vgfontinfo.h"
#include "render/jx_rendercanvas.h"
#include "render/jx_renderglyphrun.h"
#include "render/jx_renderpicture.h"
#include "text/jx_shapedruncache.h"
#include "text/jx_skiafontface.h"
#include "text/jx_sktextutil.h"
#include "text/jx_textwrap.h"
#include "text_test_util.h"

namespace {

// The glyphs shown while a tap is open.
std::vector<cairo_glyph_t>* g_shown = nullptr;

}  // namespace

// Every glyph the canvas shows goes through here on its way to Cairo.
extern "C" void cairo_show_glyphs(cairo_t* cr, const cairo_glyph_t* glyphs, int count) {
  using Show = void (*)(cairo_t*, const cairo_glyph_t*, int);
  static const Show real = reinterpret_cast<Show>(dlsym(RTLD_NEXT, "cairo_show_glyphs"));
  if (g_shown && glyphs && count > 0) g_shown->insert(g_shown->end(), glyphs, glyphs + count);
  real(cr, glyphs, count);
}

namespace {

Jx_VGFontInfo Font(int height, int flags = 0) { return Jx_VGFontInfo(Jx_XString(u"DejaVu Sans"), height, flags); }

struct Metrics {
  int ascent = 0, height = 0;
};

Metrics MetricsOf(const Jx_VGFontInfo& font) {
  Metrics m;
  int descent = 0;
  Jx_SkTextUtil::GetTextMetrics(font, &m.height, &m.ascent, &descent, nullptr);
  return m;
}

using Lines = std::map<int, std::vector<uint32_t>>;  // line index -> glyph ids in drawing order

// The glyphs each line of the text should show, as the painter shapes a
// line of its own.
Lines Expected(const Jx_VGFontInfo& font, const Jx_MeasuredText& m, bool rtl) {
  Lines lines;
  for (size_t k = 0; k < m.lines.size(); ++k) {
    const Jx_MeasuredLine& l = m.lines[k];
    const Jx_XString text = m.paragraphs[l.paragraph].text.GetMid(l.line.start, l.line.end - l.line.start);
    if (text.IsEmpty()) continue;
    const auto runs = ShapedRunCache::GetRuns(text, font, 0, 0, 8, 0, rtl);
    for (int i = 0; i < runs->GetSize(); ++i)
      if ((*runs)[i].blob)
        for (const Jx_RenderGlyph& g : (*runs)[i].blob->glyphs) lines[static_cast<int>(k)].push_back(g.id);
  }
  return lines;
}

// The glyphs the text shows drawn bottom-aligned in the rectangle, by
// line: a baseline `ascent` below a line's top, lines `height` apart. A
// drawing that takes more or fewer lines than the rectangle holds moves
// every line off its place.
Lines Drawn(const Jx_VGFontInfo& font, const Jx_XString& text, const Jx_Rect& rect, unsigned option, bool rtl) {
  const Metrics m = MetricsOf(font);
  std::vector<cairo_glyph_t> shown;
  {
    Jx_RenderPicture picture = Jx_RenderPicture::Record(Jx_RectF{-4000, -4000, 8000, 40000});
    Jx_RenderCanvas canvas(picture);
    g_shown = &shown;
    if (rtl)
      Jx_SkTextUtil::DrawTextRectRTL(canvas, font, 0xFF000000, rect, 0, -1, text, 2, static_cast<int>(option), 0, 0, 0,
                                     8, 255, 1, nullptr);
    else
      Jx_SkTextUtil::DrawTextRect(canvas, font, 0xFF000000, rect, text, 2, static_cast<int>(option), -1, 0, 0, 8, 255);
    g_shown = nullptr;
  }
  Lines lines;
  for (const cairo_glyph_t& g : shown)
    lines[static_cast<int>(std::lround((g.y - rect.top - m.ascent) / m.height))].push_back(
        static_cast<uint32_t>(g.index));
  return lines;
}

std::string Describe(const Jx_MeasuredText& m) {
  std::string out;
  for (const Jx_MeasuredLine& l : m.lines)
    out += " [" + std::to_string(l.paragraph) + ":" + std::to_string(l.line.start) + "-" +
           std::to_string(l.line.end) + "]";
  return out;
}

TEST(TextWrapTest, MeasuredLinesAreTheDrawnLines) {
  const Jx_VGFontInfo regular = Font(-16), small = Font(-12), large = Font(-24), bold = Font(-16, JX_FONT_BOLD);
  struct Case {
    const char* name;
    Jx_VGFontInfo font;
    const char16_t* text;
    std::vector<int> widths;
  } cases[] = {
      {"english", regular, u"The quick brown fox jumps over the lazy dog again and again.", {60, 100, 110, 200}},
      {"english small", small, u"The quick brown fox jumps over the lazy dog again and again.", {50, 90, 150}},
      {"english large", large, u"The quick brown fox jumps over the lazy dog again and again.", {80, 160, 300}},
      {"english bold", bold, u"The quick brown fox jumps over the lazy dog again and again.", {70, 110, 190}},
      {"a long word", regular, u"Pneumonoultramicroscopicsilicovolcanoconiosis is long", {60, 100, 150}},
      {"runs of spaces", regular, u"aa     bb   cc        dd e     f", {30, 50, 80}},
      {"trailing spaces", regular, u"one two three     ", {30, 45, 60, 100}},
      {"hard breaks", regular, u"one two\nthree four five\r\nsix\n\nseven eight\n", {40, 70, 120}},
      {"CJK without spaces", regular, u"日本語の文章には空白がありません。これはとても長い一つの文です。", {50, 100, 160}},
      {"Latin mixed with CJK", regular, u"Hello世界, this is 混合テキスト with English中文字 words.", {60, 100, 150}},
      {"Hebrew", regular, u"שלום עולם זה טקסט ארוך מאוד בעברית עם מילים", {60, 110, 170}},
      {"Arabic", regular, u"مرحبا بالعالم هذا نص عربي طويل جدا للاختبار", {60, 110, 170}},
      {"combining marks", regular, u"cafe\u0301 nai\u0308ve re\u0301sume\u0301 e\u0301e\u0301e\u0301e\u0301", {40, 70, 120}},
      {"emoji", regular, u"I \u2764\uFE0F cats \U0001F600\U0001F44D\U0001F3FD and \U0001F468\u200D\U0001F469\u200D\U0001F467 too", {40, 80, 130}},
      {"soft hyphens and no-break spaces", regular,
       u"super\u00ADcali\u00ADfragilistic non\u00A0breaking\u00A0space stays", {50, 90, 140}},
      {"tabs", regular, u"ab\tcd", {64, 100}},
      {"several tabs", regular, u"a\tbb\tccc\td", {50, 90, 140}},
      {"lone carriage return", regular, u"left\rright side", {40, 200}},
  };
  // Widths of one to three characters of each text too.
  for (Case& c : cases) {
    Jx_Rect m;
    MeasureLineInt(FaceCache::GetFace(c.font), Jx_XString(u"M"), m, 0, 0, 8, 0);
    for (int k = 1; k <= 3; ++k) c.widths.push_back(k * m.Width());
  }
  int measuredWider = 0, total = 0;
  for (const Case& c : cases) {
    const Jx_XString text(c.text);
    const Metrics metrics = MetricsOf(c.font);
    for (int width : c.widths)
      for (unsigned option : {JX_DT_WRAP_LINE, JX_DT_WRAP_CHAR, JX_DT_WRAP_ENGLISH, JX_DT_WRAP_BOTH})
        for (bool rtl : {false, true}) {
          const std::string what = std::string(c.name) + " at " + std::to_string(width) + " option " +
                                   std::to_string(option) + (rtl ? " right to left" : " left to right");
          const Jx_Rect box{0, 0, width, 0};
          const Jx_MeasuredText lines = JxMeasureTextLines(c.font, &box, text, option, 0, 0, 8, 0, rtl, rtl);
          // "__getTextSize"'s measurement.
          Jx_Rect size;
          if (rtl)
            Jx_SkTextUtil::GetTextExtentRTL(c.font, &box, &size, text, option, 0, 0, 0, 8, 1);
          else
            Jx_SkTextUtil::GetTextExtent(c.font, &box, &size, text, option, -1, 0, 0, 8, 0);
          double widest = 0;
          for (const Jx_MeasuredLine& l : lines.lines) widest = std::max(widest, l.line.width);
          ASSERT_EQ(size.Height(), static_cast<int>(lines.lines.size()) * metrics.height) << what;
          ASSERT_EQ(size.Width(), static_cast<int>(std::ceil(widest))) << what;

          const Lines expected = Expected(c.font, lines, rtl);
          EXPECT_EQ(Drawn(c.font, text, Jx_Rect{0, 0, width, size.Height()}, option, rtl), expected)
              << what << Describe(lines);
          // An element sized from the measurement shows every line. A
          // cluster wider than the width asked for widens the size, and
          // more fits on the other lines of a wrapping text then.
          if (option != JX_DT_WRAP_LINE) {
            ++total;
            if (size.Width() > width) {
              ++measuredWider;
              continue;
            }
          }
          EXPECT_EQ(Drawn(c.font, text, Jx_Rect{0, 0, size.Width(), size.Height()}, option, rtl), expected)
              << what << " in the measured size" << Describe(lines);
        }
  }
  EXPECT_LT(measuredWider * 5, total);
}

// ICU's line-break opportunities of a text: flag i, a line may start at i.
std::vector<bool> IcuBreaks(const std::u16string& text) {
  std::vector<bool> out(text.size() + 1, false);
  UErrorCode status = U_ZERO_ERROR;
  UBreakIterator* it = ubrk_open(UBRK_LINE, "", reinterpret_cast<const UChar*>(text.data()),
                                 static_cast<int32_t>(text.size()), &status);
  EXPECT_TRUE(U_SUCCESS(status));
  for (int32_t b = ubrk_first(it); b != UBRK_DONE; b = ubrk_next(it)) out[static_cast<size_t>(b)] = true;
  ubrk_close(it);
  return out;
}

TEST(TextWrapTest, BreaksFollowTheLineBreakingRules) {
  const Jx_VGFontInfo font = Font(-16);
  struct Case {
    const char* name;
    std::u16string text;
    std::vector<int> widths;
    // Latin keeps its own rules: these lines at the first width.
    std::vector<std::pair<int, int>> lines;
  } cases[] = {
      // "Thai has no spaces between the words of a line, so a dictionary
      // is needed"; its words ("line" among them) never break.
      {"Thai",
       u"\u0E02\u0E49\u0E2D\u0E04\u0E27\u0E32\u0E21\u0E20\u0E32\u0E29\u0E32\u0E44\u0E17\u0E22\u0E44\u0E21\u0E48\u0E21"
       u"\u0E35\u0E0A\u0E48\u0E2D\u0E07\u0E27\u0E48\u0E32\u0E07\u0E23\u0E30\u0E2B\u0E27\u0E48\u0E32\u0E07\u0E04\u0E33"
       u"\u0E43\u0E19\u0E1A\u0E23\u0E23\u0E17\u0E31\u0E14\u0E40\u0E14\u0E35\u0E22\u0E27\u0E01\u0E31\u0E19\u0E08\u0E36"
       u"\u0E07\u0E15\u0E49\u0E2D\u0E07\u0E43\u0E0A\u0E49\u0E1E\u0E08\u0E19\u0E32\u0E19\u0E38\u0E01\u0E23\u0E21",
       {120, 160, 200, 240, 300},
       {}},
      // Punctuation that closes never starts a line: the character
      // before it goes down with it.
      {"CJK", u"\u65E5\u672C\u8A9E\u306E\u6587\u7AE0\u3067\u306F\u3001\u53E5\u8AAD\u70B9\u304C\u884C\u982D\u306B"
              u"\u6765\u306A\u3044\u3088\u3046\u306B\u3001\u524D\u306E\u6587\u5B57\u3068\u4E00\u7DD2\u306B\u9001"
              u"\u308A\u307E\u3059\u3002\u300C\u5F15\u7528\u300D\uFF0C\u7D42\u308F\u308A\u3002",
       {}, {}},
      {"Latin", u"The quick brown fox jumps over the lazy dog", {100}, {{0, 10}, {10, 20}, {20, 31}, {31, 43}}},
  };
  // Every width from 3 to 14 ideographs for the CJK text, so that each
  // punctuation mark meets the edge.
  for (int k = 48; k <= 14 * 16 + 15; ++k) cases[1].widths.push_back(k);
  for (const Case& c : cases) {
    const Jx_XString text(c.text);
    const std::vector<bool> icu = IcuBreaks(c.text);
    for (unsigned option : {JX_DT_WRAP_CHAR, JX_DT_WRAP_ENGLISH, JX_DT_WRAP_BOTH}) {
      if (std::string(c.name) == "Latin" && option == JX_DT_WRAP_CHAR) continue;
      for (int width : c.widths) {
        const std::string what = std::string(c.name) + " at " + std::to_string(width) + " option " + std::to_string(option);
        const Jx_Rect box{0, 0, width, 0};
        const Jx_MeasuredText m = JxMeasureTextLines(font, &box, text, option, 0, 0, 8, 0, false, false);
        ASSERT_GT(m.lines.size(), 1u) << what;
        std::vector<std::pair<int, int>> lines;
        for (const Jx_MeasuredLine& l : m.lines) {
          lines.emplace_back(l.line.start, l.line.end);
          if (l.line.start > 0) {
            EXPECT_TRUE(icu[static_cast<size_t>(l.line.start)]) << what << Describe(m);
          }
          const char16_t first = c.text[static_cast<size_t>(l.line.start)];
          EXPECT_TRUE(first != u'\u3001' && first != u'\u3002' && first != u'\uFF0C' && first != u'\u300D')
              << what << Describe(m);
        }
        if (!c.lines.empty()) {
          EXPECT_EQ(lines, c.lines) << what;
        }
      }
    }
  }
}

}  // namespace
