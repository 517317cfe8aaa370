// A full repaint of a styled form into an off-screen surface 1600 pixels
// wide, in frames per second, for forms of about 250, 1000 and 4000
// elements (the argument is the number of controls):
// - BM_SceneGraphRepaint: the scene graph with its recorded pictures kept
//   (every later repaint of an unchanged form);
// - BM_SceneGraphRepaintTallTarget: the same with the surface held at the
//   height of the largest form for every size, which parts what follows
//   the number of elements from what follows the size of the surface;
// - BM_SceneGraphRecord: the pictures dropped before every frame (outside
//   the timing), so every box and text is drawn from its records again, as
//   on a form's first paint;
// - BM_SceneGraphSecondPaint: the paint after a first one (timed alone),
//   which records the pictures and keeps their pixels;
// - BM_CairoPango: the floor, the same boxes, borders, texts and images
//   drawn by direct Cairo and Pango calls (shadows as a plain offset fill,
//   no blur);
// - BM_CairoPangoBlurred: the same floor with the shadows blurred as the
//   scene graph blurs them (the same Gaussian on an alpha mask per shadow).
// The form: controls of 64 x 24 in rows of 20, each with a background, a
// one-pixel border (every other one rounded by 4), every fifth with a box
// shadow, a text node in each and an image node in every tenth.
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "basic/jx_vgfontinfo.h"
#include "bench_window.h"
#include "render/jx_imageobject.h"
#include "render/jx_renderblur.h"
#include "render/jx_rendercanvas.h"
#include "render/jx_rendersurface.h"
#include "scenegraph/jx_scenegraph.h"
#include "scenegraph/jx_sgcontrolnode.h"
#include "scenegraph/jx_sgimagenode.h"
#include "scenegraph/jx_sgtextnode.h"

namespace {

constexpr int kWidth = 1600;
constexpr int kCols = 20, kCellW = 80, kCellH = 40, kBoxW = 64, kBoxH = 24;

// Controls, each with a text (and every tenth an image): about twice as
// many elements.
int Controls(const benchmark::State& state) { return static_cast<int>(state.range(0)); }
// The surface holds every row, and never less than 1000 pixels.
int HeightFor(int controls) { return std::max(1000, (controls + kCols - 1) / kCols * kCellH + 8); }

Jx_Rect BoxRect(int i) {
  const int x = (i % kCols) * kCellW + 8, y = (i / kCols) * kCellH + 8;
  return {x, y, x + kBoxW, y + kBoxH};
}
uint32_t Colour(int i) { return 0xff000000u | uint32_t(0x303030 + (i * 0x0a0b0c) % 0xc0c0c0); }

// The graph of the window, sized to the surface.
struct FormWindow : BenchWindow {
  explicit FormWindow(int height) {
    m_Rect = {0, 0, kWidth, height};
    m_Graph.SetOwnerWindow(this);
    m_Graph.SetSceneSize(kWidth, height);
  }
  ~FormWindow() { m_Graph.Destroy(); }
};

Jx_ObjectPtrT<Jx_ImageObject> Icon() {
  std::vector<uint8_t> px(16 * 16 * 4, 0x80);
  Jx_ObjectPtrT<Jx_ImageObject> image = new Jx_ImageObject();
  image->LoadRawBitmap(px.data(), 16, 16, 1);
  return image;
}

JX_SG_BORDER_LINE* Line(uint32_t colour) {
  auto* line = JxSGNewRecord<JX_SG_BORDER_LINE>();
  line->style = line->pen.m_nStyle = JX_SG_LINE_SOLID;
  line->width = line->innerWidth = line->pen.m_nWidth = 1;
  line->color = line->pen.m_clrColor = colour;
  return line;
}

void BuildForm(FormWindow& w, const Jx_ObjectPtrT<Jx_ImageObject>& icon, int controls) {
  for (int i = 0; i < controls; ++i) {
    auto* c = new Jx_SGControlNode();
    c->SetWindow(&w);
    c->SetBoundRect(BoxRect(i));
    w.m_Graph.AddNode(w.m_Graph.GetRootNode(), c);
    c->m_pBackground = JxSGNewRecord<JX_SG_BACKGROUND_INFO>();
    c->m_pBackground->color = Colour(i);
    c->m_pBackground->bColorPresent = 1;
    c->m_pBackground->brushStyle = JX_SG_BRUSH_SOLID;
    c->m_pBorder = JxSGNewRecord<tagJX_SG_BORDER_INFO>();
    c->m_pBorder->bSingle = 1;
    c->m_pBorder->pMain = Line(0xff202020u);
    if (i % 2) {
      c->m_pBorder->bRounded = 1;
      c->m_pBorder->pRound = JxSGNewRecord<JX_SG_BORDER_ROUND_INFO>();
      c->m_pBorder->pRound->corners = 15;
      for (int k = 0; k < 4; ++k) c->m_pBorder->pRound->rx[k] = c->m_pBorder->pRound->ry[k] = 4;
    }
    if (i % 5 == 0) {
      c->m_pBoxShadow = JxSGNewRecord<JX_SG_BOXSHADOW_INFO>();
      c->m_pBoxShadow->offsetX = c->m_pBoxShadow->offsetY = 2;
      c->m_pBoxShadow->blur = 4;
      c->m_pBoxShadow->color = 0x80000000u;
    }
    auto* t = new Jx_SGTextNode();
    t->SetWindow(&w);
    t->SetBoundRect({2, 2, kBoxW - 2, kBoxH - 2});
    w.m_Graph.AddNode(c, t);
    t->m_strText = Jx_XString(u"Label");
    t->m_nAlign = 4 | 1;
    if (i % 10 == 0) {
      auto* im = new Jx_SGImageNode();
      im->SetWindow(&w);
      im->SetBoundRect({kBoxW - 20, 4, kBoxW - 4, 20});
      w.m_Graph.AddNode(c, im);
      im->m_pImage = icon;
    }
  }
}

enum class Frame { kSteady, kFirst, kSecond };

constexpr int kMostControls = 2000;

void SceneGraphBench(benchmark::State& state, Frame frame, bool tall = false) {
  const int height = HeightFor(tall ? kMostControls : Controls(state));
  Jx_RenderSurface surface = Jx_RenderSurface::MakeImage(kWidth, height);
  Jx_RenderCanvas canvas(surface);
  FormWindow w(height);
  w.m_pCanvas = &canvas;
  const Jx_ObjectPtrT<Jx_ImageObject> icon = Icon();
  BuildForm(w, icon, Controls(state));
  const Jx_Rect all{0, 0, kWidth, height};
  // Steady repaint starts once every picture is recorded and keeps its
  // pixels (the third paint).
  for (int paint = 0; paint < (frame == Frame::kSteady ? 3 : 1); ++paint) w.m_Graph.RenderRect(all, true);
  for (auto _ : state) {
    if (frame != Frame::kSteady) {
      // Freeing the last frame's pictures is no part of a first paint, nor
      // the first paint of a second.
      state.PauseTiming();
      w.m_Graph.GetRootNode()->ResetChildSkPicture();
      if (frame == Frame::kSecond) w.m_Graph.RenderRect(all, true);
      state.ResumeTiming();
    }
    // The graph clears the rectangle itself, as the floor paints it white.
    w.m_Graph.RenderRect(all, true);
    benchmark::DoNotOptimize(surface.PixelAt(10, 10));
  }
  state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_SceneGraphRepaint(benchmark::State& state) { SceneGraphBench(state, Frame::kSteady); }
void BM_SceneGraphRepaintTallTarget(benchmark::State& state) { SceneGraphBench(state, Frame::kSteady, true); }
void BM_SceneGraphRecord(benchmark::State& state) { SceneGraphBench(state, Frame::kFirst); }
void BM_SceneGraphSecondPaint(benchmark::State& state) { SceneGraphBench(state, Frame::kSecond); }

void RoundRect(cairo_t* cr, double x, double y, double w, double h, double r) {
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -G_PI / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, G_PI / 2);
  cairo_arc(cr, x + r, y + h - r, r, G_PI / 2, G_PI);
  cairo_arc(cr, x + r, y + r, r, G_PI, 3 * G_PI / 2);
  cairo_close_path(cr);
}

// The shadow of a box as the graph draws it: the box filled into an alpha
// mask with room for the blur, blurred, then painted through the mask.
void BlurredShadow(cairo_t* cr, double x, double y, double w, double h, double sigma) {
  const int margin = static_cast<int>(std::ceil(3 * sigma)) + 1;
  const int mw = static_cast<int>(w) + 2 * margin, mh = static_cast<int>(h) + 2 * margin;
  cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, mw, mh);
  cairo_t* mcr = cairo_create(mask);
  cairo_rectangle(mcr, margin, margin, w, h);
  cairo_fill(mcr);
  cairo_destroy(mcr);
  cairo_surface_flush(mask);
  JxRenderBlurAlpha(cairo_image_surface_get_data(mask), mw, mh, cairo_image_surface_get_stride(mask), sigma);
  cairo_surface_mark_dirty(mask);
  cairo_set_source_rgba(cr, 0, 0, 0, 0.5);
  cairo_mask_surface(cr, mask, x - margin, y - margin);
  cairo_surface_destroy(mask);
}

void CairoPangoBench(benchmark::State& state, bool blur) {
  const int controls = Controls(state), height = HeightFor(controls);
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, height);
  cairo_t* cr = cairo_create(surface);
  PangoLayout* layout = pango_cairo_create_layout(cr);
  PangoFontDescription* desc = pango_font_description_from_string("Verdana 12");
  pango_layout_set_font_description(layout, desc);
  pango_layout_set_text(layout, "Label", -1);
  std::vector<uint8_t> px(16 * 16 * 4, 0x80);
  cairo_surface_t* icon =
      cairo_image_surface_create_for_data(px.data(), CAIRO_FORMAT_ARGB32, 16, 16, 16 * 4);
  for (auto _ : state) {
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    for (int i = 0; i < controls; ++i) {
      const Jx_Rect r = BoxRect(i);
      const double x = r.left, y = r.top, w = kBoxW, h = kBoxH, rad = i % 2 ? 4 : 0;
      if (i % 5 == 0) {
        if (blur) {
          // A blur of 4 pixels is a Gaussian of sigma 2.
          BlurredShadow(cr, x + 2, y + 2, w, h, 2);
        } else {
          cairo_set_source_rgba(cr, 0, 0, 0, 0.5);
          cairo_rectangle(cr, x + 2, y + 2, w, h);
          cairo_fill(cr);
        }
      }
      const uint32_t c = Colour(i);
      cairo_set_source_rgb(cr, ((c >> 16) & 0xff) / 255.0, ((c >> 8) & 0xff) / 255.0, (c & 0xff) / 255.0);
      if (rad) RoundRect(cr, x, y, w, h, rad); else cairo_rectangle(cr, x, y, w, h);
      cairo_fill(cr);
      cairo_set_source_rgb(cr, 0.125, 0.125, 0.125);
      cairo_set_line_width(cr, 1);
      if (rad) RoundRect(cr, x + 0.5, y + 0.5, w - 1, h - 1, rad - 0.5); else cairo_rectangle(cr, x + 0.5, y + 0.5, w - 1, h - 1);
      cairo_stroke(cr);
      int tw, th;
      pango_layout_get_pixel_size(layout, &tw, &th);
      cairo_set_source_rgb(cr, 0, 0, 0);
      cairo_move_to(cr, x + (w - tw) / 2, y + (h - th) / 2);
      pango_cairo_show_layout(cr, layout);
      if (i % 10 == 0) {
        cairo_set_source_surface(cr, icon, x + w - 20, y + 4);
        cairo_paint(cr);
      }
    }
    cairo_surface_flush(surface);
    benchmark::DoNotOptimize(cairo_image_surface_get_data(surface));
  }
  state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  cairo_surface_destroy(icon);
  pango_font_description_free(desc);
  g_object_unref(layout);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
}

void BM_CairoPango(benchmark::State& state) { CairoPangoBench(state, false); }
void BM_CairoPangoBlurred(benchmark::State& state) { CairoPangoBench(state, true); }

}  // namespace

BENCHMARK(BM_SceneGraphRepaint)->Arg(125)->Arg(500)->Arg(kMostControls)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SceneGraphRepaintTallTarget)->Arg(125)->Arg(500)->Arg(kMostControls)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SceneGraphRecord)->Arg(125)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SceneGraphSecondPaint)->Arg(125)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CairoPango)->Arg(125)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CairoPangoBlurred)->Arg(125)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
