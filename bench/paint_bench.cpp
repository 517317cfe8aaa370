// A full repaint of a styled form of 1000 elements into a 1600 x 1000
// off-screen surface, in frames per second:
// - BM_SceneGraphRepaint: the scene graph with its recorded pictures kept
//   (every later repaint of an unchanged form);
// - BM_SceneGraphRecord: the pictures dropped before every frame, so every
//   box and text is drawn from its records again;
// - BM_CairoPango: the floor, the same boxes, borders, texts and images
//   drawn by direct Cairo and Pango calls (shadows as a plain offset fill,
//   no blur).
// The form: 500 controls of 64 x 24 in rows, each with a background, a
// one-pixel border (every other one rounded by 4), every fifth with a box
// shadow, a text node in each and an image node in every tenth.
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <memory>
#include <vector>

#include "basic/jx_vgfontinfo.h"
#include "bench_window.h"
#include "render/jx_imageobject.h"
#include "render/jx_rendercanvas.h"
#include "render/jx_rendersurface.h"
#include "scenegraph/jx_scenegraph.h"
#include "scenegraph/jx_sgcontrolnode.h"
#include "scenegraph/jx_sgimagenode.h"
#include "scenegraph/jx_sgtextnode.h"

namespace {

constexpr int kWidth = 1600, kHeight = 1000;
constexpr int kControls = 500;  // each with a text (or image): 1000 elements and more
constexpr int kCols = 20, kCellW = 80, kCellH = 40, kBoxW = 64, kBoxH = 24;

Jx_Rect BoxRect(int i) {
  const int x = (i % kCols) * kCellW + 8, y = (i / kCols) * kCellH + 8;
  return {x, y, x + kBoxW, y + kBoxH};
}
uint32_t Colour(int i) { return 0xff000000u | uint32_t(0x303030 + (i * 0x0a0b0c) % 0xc0c0c0); }

// The graph of the window, sized to the surface.
struct FormWindow : BenchWindow {
  FormWindow() {
    m_Rect = {0, 0, kWidth, kHeight};
    m_Graph.SetOwnerWindow(this);
    m_Graph.SetSceneSize(kWidth, kHeight);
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

void BuildForm(FormWindow& w, const Jx_ObjectPtrT<Jx_ImageObject>& icon) {
  for (int i = 0; i < kControls; ++i) {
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

void SceneGraphBench(benchmark::State& state, bool record) {
  Jx_RenderSurface surface = Jx_RenderSurface::MakeImage(kWidth, kHeight);
  Jx_RenderCanvas canvas(surface);
  FormWindow w;
  w.m_pCanvas = &canvas;
  const Jx_ObjectPtrT<Jx_ImageObject> icon = Icon();
  BuildForm(w, icon);
  w.m_Graph.RenderRect({0, 0, kWidth, kHeight}, true);
  for (auto _ : state) {
    if (record) w.m_Graph.GetRootNode()->ResetChildSkPicture();
    canvas.Clear(0xffffffffu);
    w.m_Graph.RenderRect({0, 0, kWidth, kHeight}, true);
    benchmark::DoNotOptimize(surface.PixelAt(10, 10));
  }
  state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_SceneGraphRepaint(benchmark::State& state) { SceneGraphBench(state, false); }
void BM_SceneGraphRecord(benchmark::State& state) { SceneGraphBench(state, true); }

void RoundRect(cairo_t* cr, double x, double y, double w, double h, double r) {
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -G_PI / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, G_PI / 2);
  cairo_arc(cr, x + r, y + h - r, r, G_PI / 2, G_PI);
  cairo_arc(cr, x + r, y + r, r, G_PI, 3 * G_PI / 2);
  cairo_close_path(cr);
}

void BM_CairoPango(benchmark::State& state) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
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
    for (int i = 0; i < kControls; ++i) {
      const Jx_Rect r = BoxRect(i);
      const double x = r.left, y = r.top, w = kBoxW, h = kBoxH, rad = i % 2 ? 4 : 0;
      if (i % 5 == 0) {
        cairo_set_source_rgba(cr, 0, 0, 0, 0.5);
        cairo_rectangle(cr, x + 2, y + 2, w, h);
        cairo_fill(cr);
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

}  // namespace

BENCHMARK(BM_SceneGraphRepaint)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SceneGraphRecord)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CairoPango)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
