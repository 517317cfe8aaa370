// 10,000 distinct right-to-left paragraphs (Hebrew and Arabic with Latin
// words and digits), each laid out once per round:
// - ours, new layouts in a face whose glyph images are warm (the layouts of
//   the round before are removed, untimed);
// - ours, cold: every face, font and glyph image freed before the round;
// - Pango laying out the same paragraphs in the same font and size,
//   right to left (text set, extents taken).
#include <benchmark/benchmark.h>
#include <pango/pangocairo.h>

#include <string>
#include <vector>

#include "basic/jx_vgfontinfo.h"
#include "basic/jx_xstring.h"
#include "text/jx_vgfontface.h"

namespace {

constexpr int kParagraphs = 10000;
constexpr int kPixels = 16;
constexpr char kFamily[] = "DejaVu Sans";

// Builds the texts once, on the first call, and returns the same vector afterwards. Each paragraph
// joins four of the five pieces, starting one piece further on each time, with its index in the
// middle. For i = 7 the pieces are 2 and 3, then " 7 ", then 4 and 0.
const std::vector<std::string>& ParagraphsUtf8() {
  static const std::vector<std::string> paragraphs = [] {
    static const char* const pieces[] = {
        "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xD7\xA2\xD7\x95\xD7\x9C\xD7\x9D",          // Hebrew
        "\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7 \xD8\xA8\xD8\xA7\xD9\x84\xD8\xB9\xD8\xA7\xD9\x84\xD9\x85",  // Arabic
        "hello world",
        "\xD7\x94\xD7\xA1\xD7\xA4\xD7\xA8 \xD7\x94\xD7\x97\xD7\x93\xD7\xA9",        // Hebrew
        "\xD9\x83\xD8\xAA\xD8\xA7\xD8\xA8 \xD8\xAC\xD8\xAF\xD9\x8A\xD8\xAF",        // Arabic
    };
    std::vector<std::string> out;
    for (int i = 0; i < kParagraphs; ++i) {
      std::string p = pieces[i % 5];
      p += ' ';
      p += pieces[(i + 1) % 5];
      // The index keeps the paragraphs distinct: the pieces alone repeat after five paragraphs,
      // and a repeated text might be answered by a layout already made.
      p += ' ' + std::to_string(i) + ' ';
      p += pieces[(i + 2) % 5];
      p += ' ';
      p += pieces[(i + 3) % 5];
      out.push_back(std::move(p));
    }
    return out;
  }();
  return paragraphs;
}

const std::vector<Jx_XString>& Paragraphs() {
  static const std::vector<Jx_XString> paragraphs = [] {
    std::vector<Jx_XString> out;
    for (const std::string& p : ParagraphsUtf8()) out.push_back(Jx_XString::FromUtf8(p));
    return out;
  }();
  return paragraphs;
}

Jx_VGFontInfo Font() { return Jx_VGFontInfo(Jx_XString::FromUtf8(kFamily), -kPixels, 0); }

// Asks the face for a layout of each paragraph and sums the widths of the glyph items, so the
// result depends on every layout. The owner is passed along as a tag, by which the caller can
// later remove these layouts.
int64_t LayOutAll(Jx_VGFontFace* face, const void* owner) {
  int64_t width = 0;
  for (const Jx_XString& p : Paragraphs()) {
    Jx_TextLayoutPtr layout = face->GetTextLayoutItems(p, 0, 0, 8, 1, owner);
    // A null layout adds nothing to the sum.
    if (layout)
      for (const Jx_GlyphItem& item : layout->m_Items.m_aItems) width += item.m_Rect.right - item.m_Rect.left;
  }
  return width;
}

void BM_OursWarmImages(benchmark::State& state) {
  const Jx_VGFontInfo font = Font();
  Jx_VGFontFace* face = Jx_VGFontFace::GetFontFace(font);
  // Only the address of this variable matters, as the owner tag; its value is not read here.
  int owner = 0;
  // An untimed round, so that the glyph images exist before the first timed one.
  LayOutAll(face, &owner);
  int64_t width = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // Without this removal a round would ask for the same texts under the same owner again and
    // could get the old layouts back.
    face->RemoveOwnerTextLayouts(&owner);
    state.ResumeTiming();
    width = LayOutAll(face, &owner);
    benchmark::DoNotOptimize(width);
  }
  // The tag is the address of a local, so its layouts go before the function returns.
  face->RemoveOwnerTextLayouts(&owner);
  state.counters["width"] = static_cast<double>(width);
}

void BM_OursCold(benchmark::State& state) {
  const Jx_VGFontInfo font = Font();
  int owner = 0;
  int64_t width = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Jx_VGFontFace::FreeFontManager();
    state.ResumeTiming();
    // The face is fetched anew in each round, since the one before was freed with the font
    // manager. Making it is part of the timed cost.
    width = LayOutAll(Jx_VGFontFace::GetFontFace(font), &owner);
    benchmark::DoNotOptimize(width);
  }
  Jx_VGFontFace::FreeFontManager();
  state.counters["width"] = static_cast<double>(width);
}

void BM_Pango(benchmark::State& state) {
  PangoFontMap* map = pango_cairo_font_map_get_default();
  PangoContext* context = pango_font_map_create_context(map);
  pango_context_set_base_dir(context, PANGO_DIRECTION_RTL);
  PangoFontDescription* desc = pango_font_description_from_string(kFamily);
  pango_font_description_set_absolute_size(desc, kPixels * PANGO_SCALE);
  PangoLayout* layout = pango_layout_new(context);
  // With automatic direction off, the context's right-to-left base holds even for a paragraph that
  // begins in Latin, such as i = 2 with "hello world".
  pango_layout_set_auto_dir(layout, FALSE);
  pango_layout_set_font_description(layout, desc);
  int64_t width = 0;
  for (auto _ : state) {
    width = 0;
    for (const std::string& p : ParagraphsUtf8()) {
      pango_layout_set_text(layout, p.data(), static_cast<int>(p.size()));
      PangoRectangle ink, logical;
      // Setting the text does not lay it out; asking for the extents does.
      pango_layout_get_pixel_extents(layout, &ink, &logical);
      width += logical.width;
    }
    benchmark::DoNotOptimize(width);
  }
  state.counters["width"] = static_cast<double>(width);
  // The font map is not released here, because Pango owns the default one.
  g_object_unref(layout);
  pango_font_description_free(desc);
  g_object_unref(context);
}

BENCHMARK(BM_OursWarmImages)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OursCold)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pango)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
