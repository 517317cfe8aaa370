// A 10,000-line decorated text, every line with a colour range, a larger
// size range and a bold range, laid out in a 600-pixel box and drawn into a
// 600 x 1000 off-screen surface: ours through a text context and the text
// node's decorated-text painter (once with a new context every round, once
// laying out only), and Pango laying out and drawing the same lines given as
// Pango markup, paragraph by paragraph, in the same font. Both draw every
// line at its place; what falls below the surface is clipped alike.
#include <benchmark/benchmark.h>
#include <pango/pangocairo.h>

#include <string>

#include "basic/jx_vgfontinfo.h"
#include "basic/jx_xstring.h"
#include "render/jx_rendercanvas.h"
#include "render/jx_rendersurface.h"
#include "scenegraph/jx_sgdecoratedtextpainter.h"
#include "text/jx_textcontext.h"

namespace {

constexpr int kLines = 10000;
constexpr int kWidth = 600;
constexpr int kHeight = 1000;
constexpr int kPixels = 16;
// 18 points at 96 dots per inch: 24 pixels, on both sides.
constexpr int kBigPoints = 18;

std::string Lines(bool pango) {
  std::string out;
  for (int i = 0; i < kLines; ++i) {
    out += "Line " + std::to_string(i) + ": plain words ";
    out += pango ? "<span foreground=\"#c00000\">coloured words</span>" : "<fc v='#c00000'>coloured words</fc>";
    out += " and ";
    out += pango ? "<span size=\"" + std::to_string(kBigPoints * 1024) + "\">bigger</span>"
                 : "<fs v='" + std::to_string(kBigPoints) + "'>bigger</fs>";
    out += " then ";
    out += pango ? "<b>bold text</b>" : "<b v='1'>bold text</b>";
    out += " end\n";
  }
  return out;
}

const Jx_XString& Markup() {
  static const Jx_XString text = Jx_XString::FromUtf8(Lines(false));
  return text;
}

Jx_SGDecoratedTextPainter::Args PainterArgs() {
  Jx_SGDecoratedTextPainter::Args a;
  a.font = Jx_VGFontInfo(Jx_XString(u"DejaVu Sans"), -kPixels, 0);
  a.colour = 0xff000000;
  a.rect = {0, 0, kWidth, 1 << 28};
  return a;
}

void BM_OursLayoutAndDraw(benchmark::State& state) {
  Jx_RenderSurface surface = Jx_RenderSurface::MakeImage(kWidth, kHeight);
  Jx_RenderCanvas canvas(surface);
  const Jx_SGDecoratedTextPainter::Args args = PainterArgs();
  int lines = 0;
  for (auto _ : state) {
    canvas.Clear(0);
    Jx_TextContext context;
    Jx_SGDecoratedTextPainter(canvas, context, false, nullptr, nullptr).DrawDecoratedText(args, Markup());
    lines = context.GetLineCount();
  }
  state.counters["lines"] = lines;
}

void BM_OursLayoutOnly(benchmark::State& state) {
  const Jx_SGDecoratedTextPainter::Args args = PainterArgs();
  double height = 0;
  for (auto _ : state) {
    Jx_TextContext context;
    context.m_BaseFont = args.font;
    context.m_rcLayout = {0, 0, double(kWidth), double(1 << 28)};
    context.SetString(Markup(), 1, 1);
    height = context.GetSubLineHeightSum(0, -1);
  }
  state.counters["height"] = height;
}

// Pango lays the text out paragraph by paragraph (one layout of all 10,000
// lines is far slower) and draws each below the one before.
void PangoRun(benchmark::State& state, bool draw) {
  static const std::string text = Lines(true);
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
  cairo_t* cr = cairo_create(surface);
  PangoContext* context = pango_cairo_create_context(cr);
  PangoFontDescription* desc = pango_font_description_from_string("DejaVu Sans");
  pango_font_description_set_absolute_size(desc, kPixels * PANGO_SCALE);
  double height = 0;
  for (auto _ : state) {
    cairo_save(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_paint(cr);
    cairo_restore(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    PangoLayout* layout = pango_layout_new(context);
    pango_layout_set_font_description(layout, desc);
    pango_layout_set_width(layout, kWidth * PANGO_SCALE);
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD);
    int y = 0;
    for (size_t start = 0; start < text.size();) {
      size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      pango_layout_set_markup(layout, text.data() + start, int(end - start));
      int w = 0, h = 0;
      pango_layout_get_pixel_size(layout, &w, &h);
      if (draw) {
        cairo_move_to(cr, 0, y);
        pango_cairo_show_layout(cr, layout);
      }
      y += h;
      start = end + 1;
    }
    g_object_unref(layout);
    height = y;
  }
  state.counters["height"] = height;
  pango_font_description_free(desc);
  g_object_unref(context);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
}

void BM_PangoLayoutAndDraw(benchmark::State& state) { PangoRun(state, true); }
void BM_PangoLayoutOnly(benchmark::State& state) { PangoRun(state, false); }

}  // namespace

BENCHMARK(BM_OursLayoutAndDraw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PangoLayoutAndDraw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OursLayoutOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PangoLayoutOnly)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
