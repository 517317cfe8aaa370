// A 10,000-line text, every line mixing Latin, Hangul and Arabic, measured
// wrapped in a 300-pixel box ("wrap_english"): our extent with the shaped
// runs cached from earlier rounds, our extent with the cache emptied before
// every round, and Pango laying out the same text in the same font and box
// (word-or-character wrapping) and reporting its height.
//
// Then paragraphs by script, each of 400 paragraphs of 300 UTF-16 units in
// a 300-pixel box ("wrap_english"), runs cached as on a repaint: measured
// (our extent) and drawn (laid out and drawn onto an image), for Latin, for
// Arabic (which goes through the bidirectional pass and whole-paragraph
// shaping) and for Latin mixed with Arabic. The Latin rows compare with the
// same rows of the code before the bidirectional pass came; the others
// with the Latin rows of the same run.
#include <benchmark/benchmark.h>
#include <pango/pangocairo.h>

#include <string>

#include "basic/jx_vgfontinfo.h"
#include "basic/jx_xstring.h"
#include "render/jx_rect.h"
#include "render/jx_rendercanvas.h"
#include "render/jx_rendersurface.h"
#include "text/jx_sktextutil.h"

namespace {

constexpr int kLines = 10000;
constexpr int kBoxWidth = 300;
constexpr int kPixels = 16;

const std::string& TextUtf8() {
  static const std::string text = [] {
    static const char* const pieces[] = {
        "The quick brown fox jumps over the lazy dog",
        "\xEB\x8B\xA4\xEB\x9E\x8C\xEC\xA5\x90 \xED\x97\x8C \xEC\xB3\x87\xEB\xB0\x94\xED\x80\xB4\xEC\x97\x90 "
        "\xED\x83\x80\xEA\xB3\xA0\xED\x8C\x8C",
        "\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7 \xD8\xA8\xD8\xA7\xD9\x84\xD8\xB9\xD8\xA7\xD9\x84\xD9\x85",
    };
    std::string out;
    for (int i = 0; i < kLines; ++i) {
      out += "Line " + std::to_string(i) + ": ";
      out += pieces[i % 3];
      out += ' ';
      out += pieces[(i + 1) % 3];
      out += '\n';
    }
    return out;
  }();
  return text;
}

void MeasureOurs(benchmark::State& state, bool keepCache) {
  const Jx_XString text = Jx_XString::FromUtf8(TextUtf8());
  const Jx_VGFontInfo font(Jx_XString(u"DejaVu Sans"), -kPixels, 0);
  const Jx_Rect box{0, 0, kBoxWidth, 1 << 30};
  Jx_Rect out;
  if (keepCache) Jx_SkTextUtil::GetTextExtent(font, &box, &out, text, 0x40, -1, 0, 0, 8, 0);
  for (auto _ : state) {
    if (!keepCache) {
      state.PauseTiming();
      Jx_SkTextUtil::FreeRunManager();
      state.ResumeTiming();
    }
    Jx_SkTextUtil::GetTextExtent(font, &box, &out, text, 0x40, -1, 0, 0, 8, 0);
    benchmark::DoNotOptimize(out.bottom);
  }
  state.counters["height"] = out.bottom;
}

void BM_OursCachedRuns(benchmark::State& state) { MeasureOurs(state, true); }
void BM_OursEmptyCache(benchmark::State& state) { MeasureOurs(state, false); }

// Pango lays the text out paragraph by paragraph (one layout of all 10,000
// lines is far slower), summing the heights.
void BM_Pango(benchmark::State& state) {
  PangoFontMap* map = pango_cairo_font_map_get_default();
  PangoContext* context = pango_font_map_create_context(map);
  PangoFontDescription* desc = pango_font_description_from_string("DejaVu Sans");
  pango_font_description_set_absolute_size(desc, kPixels * PANGO_SCALE);
  const std::string& text = TextUtf8();
  long long total = 0;
  for (auto _ : state) {
    PangoLayout* layout = pango_layout_new(context);
    pango_layout_set_font_description(layout, desc);
    pango_layout_set_width(layout, kBoxWidth * PANGO_SCALE);
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    total = 0;
    for (size_t start = 0; start < text.size();) {
      size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      pango_layout_set_text(layout, text.data() + start, static_cast<int>(end - start));
      int width = 0, height = 0;
      pango_layout_get_pixel_size(layout, &width, &height);
      total += height;
      start = end + 1;
    }
    benchmark::DoNotOptimize(total);
    g_object_unref(layout);
  }
  state.counters["height"] = static_cast<double>(total);
  pango_font_description_free(desc);
  g_object_unref(context);
}

// 400 paragraphs of exactly 300 units, cut from a sentence repeated.
constexpr int kParagraphs = 400;
constexpr int kParagraphUnits = 300;

Jx_XString Paragraphs(const char16_t* sentence) {
  std::u16string one;
  while (one.size() < kParagraphUnits) one += sentence;
  one.resize(kParagraphUnits);
  // A paragraph never ends inside a word's surrogate pair or with a space
  // left over: the cut falls on a letter of these sentences.
  std::u16string all;
  for (int i = 0; i < kParagraphs; ++i) {
    all += one;
    all += u'\n';
  }
  return Jx_XString(all);
}

const char16_t* const kLatin = u"The quick brown fox jumps over the lazy dog and runs far away. ";
const char16_t* const kArabic =
    u"\u0645\u0631\u062D\u0628\u0627 \u0628\u0627\u0644\u0639\u0627\u0644\u0645 \u0647\u0630\u0627 "
    u"\u0646\u0635 \u0639\u0631\u0628\u064A \u0637\u0648\u064A\u0644 \u062C\u062F\u0627 "
    u"\u0644\u0644\u0627\u062E\u062A\u0628\u0627\u0631 ";
const char16_t* const kMixed =
    u"Order 42 for \u0645\u062D\u0645\u062F \u0639\u0644\u064A was sent to \u0627\u0644\u0642\u0627\u0647"
    u"\u0631\u0629 today. ";

void MeasureParagraphs(benchmark::State& state, const char16_t* sentence) {
  const Jx_XString text = Paragraphs(sentence);
  const Jx_VGFontInfo font(Jx_XString(u"DejaVu Sans"), -kPixels, 0);
  const Jx_Rect box{0, 0, kBoxWidth, 1 << 30};
  Jx_Rect out;
  Jx_SkTextUtil::GetTextExtent(font, &box, &out, text, 0x40, -1, 0, 0, 8, 0);
  for (auto _ : state) {
    Jx_SkTextUtil::GetTextExtent(font, &box, &out, text, 0x40, -1, 0, 0, 8, 0);
    benchmark::DoNotOptimize(out.bottom);
  }
  state.counters["height"] = out.bottom;
}

void DrawParagraphs(benchmark::State& state, const char16_t* sentence) {
  const Jx_XString text = Paragraphs(sentence);
  const Jx_VGFontInfo font(Jx_XString(u"DejaVu Sans"), -kPixels, 0);
  Jx_Rect measured;
  const Jx_Rect box{0, 0, kBoxWidth, 1 << 30};
  Jx_SkTextUtil::GetTextExtent(font, &box, &measured, text, 0x40, -1, 0, 0, 8, 0);
  const Jx_Rect rect{0, 0, kBoxWidth, measured.bottom};
  // An image as tall as one screen: the text below it is laid out and
  // clipped away, as in a scrolled view.
  Jx_RenderSurface surface = Jx_RenderSurface::MakeImage(kBoxWidth, 1200);
  Jx_RenderCanvas canvas(surface);
  Jx_SkTextUtil::DrawTextRect(canvas, font, 0xff000000, rect, text, 0, 0x40, -1, 0, 0, 8, 255);
  for (auto _ : state) {
    canvas.Clear(0);
    Jx_SkTextUtil::DrawTextRect(canvas, font, 0xff000000, rect, text, 0, 0x40, -1, 0, 0, 8, 255);
  }
  state.counters["height"] = measured.bottom;
}

void BM_LatinParagraphsMeasure(benchmark::State& state) { MeasureParagraphs(state, kLatin); }
void BM_ArabicParagraphsMeasure(benchmark::State& state) { MeasureParagraphs(state, kArabic); }
void BM_MixedParagraphsMeasure(benchmark::State& state) { MeasureParagraphs(state, kMixed); }
void BM_LatinParagraphsDraw(benchmark::State& state) { DrawParagraphs(state, kLatin); }
void BM_ArabicParagraphsDraw(benchmark::State& state) { DrawParagraphs(state, kArabic); }
void BM_MixedParagraphsDraw(benchmark::State& state) { DrawParagraphs(state, kMixed); }

BENCHMARK(BM_OursCachedRuns)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OursEmptyCache)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pango)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LatinParagraphsMeasure)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArabicParagraphsMeasure)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MixedParagraphsMeasure)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LatinParagraphsDraw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArabicParagraphsDraw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MixedParagraphsDraw)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
