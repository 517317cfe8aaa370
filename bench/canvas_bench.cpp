// A chart-like frame on an 800 x 600 canvas, in frames per second:
// - BM_CanvasNode: the canvas node's operations, as the render thread runs
//   the queued script commands (about 1,200 calls a frame);
// - BM_CanvasCommands: the same frame queued as render commands (what the
//   script functions queue) for the pre-render thread, with a flush per
//   frame that waits until the thread has drawn it;
// - BM_CairoPango: the floor, the same frame drawn by direct Cairo calls,
//   texts through Pango, shadows as the same Gaussian on an alpha mask.
// Each frame ends in a one-pixel read-back, so deferred drawing counts.
// The frame: a background, 100 bars under save, translate, rotate and
// restore, 30 filled and stroked curved paths, 50 arcs, 200 texts, 100
// draws of a 64 x 64 picture, a gradient fill and a shadowed fill.
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "basic/jx_vgfontinfo.h"
#include "render/jx_gradient.h"
#include "render/jx_imageloadinfolist.h"
#include "render/jx_imageobject.h"
#include "render/jx_renderblur.h"
#include "render/jx_rendersurface.h"
#include "bench_window.h"
#include "scenegraph/jx_elementhandlemanager.h"
#include "scenegraph/jx_prerendermanager.h"
#include "scenegraph/jx_sgcanvasnode.h"
#include "scenegraph/jx_sgcommands.h"

namespace {

constexpr int kW = 800, kH = 600;
constexpr double kPi = 3.14159265358979323846;

// Opaque ARGB that varies with i. The remainder stays below 0xc0c0c0, so the sum is at most
// 0xE1011F and does not carry into the alpha byte. Colour(1) is 0x204060 + 0x0a0b0c with full
// alpha, 0xFF2A4B6C.
uint32_t Colour(int i) { return 0xFF000000u | uint32_t(0x204060 + (i * 0x0a0b0c) % 0xc0c0c0); }

// A 64 x 64 gradient of four bytes per pixel. The fourth byte is 0xFF throughout; with full alpha,
// premultiplied and plain colours are equal, so BM_CairoPango can use the same bytes as a
// CAIRO_FORMAT_ARGB32 surface, which expects premultiplied ones.
std::vector<uint8_t> PicturePixels() {
  std::vector<uint8_t> px(64 * 64 * 4);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      uint8_t* p = &px[(y * 64 + x) * 4];
      p[0] = uint8_t(x * 4), p[1] = uint8_t(y * 4), p[2] = 0x80, p[3] = 0xFF;
    }
  return px;
}

// Draws one frame by direct calls on the node. QueueFrame and the loop of BM_CairoPango repeat the
// same shapes with the same numbers, so a change here has to be made in both, or the benchmarks no
// longer draw the same frame.
void CanvasFrame(Jx_SGCanvasNode& c, const Jx_ImageLoadInfoList* picture) {
  c.SetFillColor(0xFFFFFFFFu);
  c.FillRect({0, 0, kW, kH});
  for (int i = 0; i < 100; ++i) {
    c.Save();
    // Bars stand in rows of 20. For i = 47 the origin is 20 + 7 * 38 = 286 and 40 + 2 * 110 = 260,
    // the angle (47 % 7) * 3 = 15 degrees and the height 40 + 47 = 87. The move comes before the
    // turn, so each bar turns about its own corner; Save and Restore keep one bar's transform from
    // adding to the next.
    c.Translate(20 + (i % 20) * 38, 40 + (i / 20) * 110);
    c.Rotate((i % 7) * 3.0);
    c.SetFillColor(Colour(i));
    c.FillRect({0, 0, 24, 40 + i % 50});
    c.Restore();
  }
  c.SetLineWidth(2);
  for (int i = 0; i < 30; ++i) {
    // Drops the outline of the previous round; without this the path would grow and earlier curves
    // would be painted again.
    c.ClearPaths();
    c.MoveTo(10 + i * 25, 500);
    c.BezierCurveTo(30 + i * 25, 420, 60 + i * 25, 580, 90 + i * 25, 500);
    c.QuadraticCurveTo(70 + i * 25, 560, 10 + i * 25, 540);
    c.ClosePath();
    // The mask keeps the colour and just the top bit of alpha, so 0xFF becomes 0x80, about half
    // opaque.
    c.SetFillColor(Colour(i * 3) & 0x80FFFFFFu);
    c.FillPath();
    // The stroke uses the path that was just filled, so the path must not be cleared between the
    // two calls.
    c.SetStrokeColor(Colour(i * 5));
    c.StrokePath();
  }
  for (int i = 0; i < 50; ++i) {
    c.ClearPaths();
    // Angles are in degrees here. The end angle runs from 90 for i = 0 to 335 for i = 49.
    c.Arc(40 + (i % 10) * 75, 300 + (i / 10) * 20, 8 + i % 9, 0, 90 + i * 5, 0);
    c.FillPath();
  }
  c.SetFillColor(0xFF202020u);
  for (int i = 0; i < 200; ++i) c.FillText(Jx_XString(u"Label 123"), 5 + (i % 10) * 80, 20 + (i / 10) * 29);
  for (int i = 0; i < 100; ++i) c.DrawImage(picture, (i % 20) * 40, 200 + (i / 20) * 70, 0, 0);
  // A new gradient is made for each frame and handed over; this function neither keeps nor frees
  // it.
  auto* g = new Jx_Gradient();
  g->m_clrStart = 0xFFFF0000u;
  g->m_clrEnd = 0xFF0000FFu;
  g->m_ptStart = {600, 0};
  g->m_ptEnd = {780, 0};
  c.SetFillGradation(g);
  // The rectangle is given by its edges, not by its size: 600 to 780 and 20 to 120 is 180 x 100.
  // The gradient runs between the same x values, so red and blue fall on the left and right edges.
  c.FillRect({600, 20, 780, 120});
  c.SetShadowColor(0x80000000u);
  c.SetShadowBlur(8);
  c.SetShadowOffsetX(4);
  c.SetShadowOffsetY(4);
  c.SetFillColor(0xFF40A040u);
  c.FillRect({600, 140, 760, 220});
  // The canvas is kept from frame to frame, so the shadow colour goes back to fully transparent.
  // Otherwise the next frame's background and bars would be drawn with a shadow too.
  c.SetShadowColor(0);
}

// Draws on the calling thread, with no window, scene graph or command queue, so the gap to
// BM_CanvasCommands shows what queueing and the thread change cost.
void BM_CanvasNode(benchmark::State& state) {
  Jx_ObjectPtrT<Jx_ImageObject> image = new Jx_ImageObject();
  const std::vector<uint8_t> px = PicturePixels();
  image->LoadRawBitmap(px.data(), 64, 64, 1);
  const Jx_VGFontInfo font(Jx_XString(u"DejaVu Sans"), -13, 0);
  Jx_SGCanvasNode canvas;
  canvas.Init(kW, kH);
  canvas.SetFont(font);
  uint32_t sink = 0;
  for (auto _ : state) {
    CanvasFrame(canvas, image->GetImageList());
    // The read is inside the loop, so its cost is part of each frame. The sum is unsigned and may
    // wrap; it exists just to keep the reads from being optimised away.
    sink += canvas.GetSurface().PixelAt(kW / 2, kH / 2);
  }
  benchmark::DoNotOptimize(sink);
  // kIsRate divides the count by the elapsed time, and with UseRealTime that is wall time, so the
  // counter shows frames per second.
  state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CanvasNode)->Unit(benchmark::kMillisecond)->UseRealTime();

// The frame of CanvasFrame as the commands script queues for it.
void QueueFrame(Jx_SGWindowLink* w, int32_t h, const Jx_ObjectPtrT<Jx_ImageObject>& picture) {
  // Each command is created with new and passed on; nothing in this function deletes it. Commands
  // carry the window and the canvas's handle, not a pointer to the node.
  auto q = [](Jx_SGCommand* c) { Jx_SGCommand::RequestToPreRander(c); };
  q(new Jx_SGCMD_SetCanvasFillColor(w, h, 0xFFFFFFFFu));
  q(new Jx_SGCMD_FillCanvasRect(w, h, Jx_Rect{0, 0, kW, kH}));
  for (int i = 0; i < 100; ++i) {
    q(new Jx_SGCMD_SaveCanvas(w, h));
    q(new Jx_SGCMD_TranslateCanvas(w, h, 20 + (i % 20) * 38, 40 + (i / 20) * 110));
    q(new Jx_SGCMD_RotateCanvas(w, h, (i % 7) * 3.0));
    q(new Jx_SGCMD_SetCanvasFillColor(w, h, Colour(i)));
    q(new Jx_SGCMD_FillCanvasRect(w, h, Jx_Rect{0, 0, 24, 40 + i % 50}));
    q(new Jx_SGCMD_RestoreCanvas(w, h));
  }
  q(new Jx_SGCMD_SetCanvasLineWidth(w, h, 2));
  for (int i = 0; i < 30; ++i) {
    q(new Jx_SGCMD_ClearCanvasPaths(w, h));
    q(new Jx_SGCMD_CanvasMoveTo(w, h, 10 + i * 25, 500));
    q(new Jx_SGCMD_CanvasBezierCurveTo(w, h, 30 + i * 25, 420, 60 + i * 25, 580, 90 + i * 25, 500));
    q(new Jx_SGCMD_CanvasQuadraticCurveTo(w, h, 70 + i * 25, 560, 10 + i * 25, 540));
    q(new Jx_SGCMD_CloseCanvasPath(w, h));
    q(new Jx_SGCMD_SetCanvasFillColor(w, h, Colour(i * 3) & 0x80FFFFFFu));
    q(new Jx_SGCMD_FillCanvasPath(w, h));
    q(new Jx_SGCMD_SetCanvasStrokeColor(w, h, Colour(i * 5)));
    q(new Jx_SGCMD_StrokeCanvasPath(w, h));
  }
  for (int i = 0; i < 50; ++i) {
    q(new Jx_SGCMD_ClearCanvasPaths(w, h));
    q(new Jx_SGCMD_CanvasArc(w, h, 40 + (i % 10) * 75, 300 + (i / 10) * 20, 8 + i % 9, 0, 90 + i * 5, 0));
    q(new Jx_SGCMD_FillCanvasPath(w, h));
  }
  q(new Jx_SGCMD_SetCanvasFillColor(w, h, 0xFF202020u));
  // One string is built and passed to all 200 text commands, so the loop does not construct a new
  // one from the literal each time.
  const Jx_XString label(u"Label 123");
  for (int i = 0; i < 200; ++i) q(new Jx_SGCMD_FillCanvasText(w, h, label, 5 + (i % 10) * 80, 20 + (i / 10) * 29));
  for (int i = 0; i < 100; ++i)
    q(new Jx_SGCMD_DrawCanvasImage(w, h, picture, (i % 20) * 40, 200 + (i / 20) * 70, -1, -1));
  // The command can run after this function has returned, so the gradient has to be on the heap
  // and not a local variable.
  auto* g = new Jx_Gradient();
  g->m_clrStart = 0xFFFF0000u;
  g->m_clrEnd = 0xFF0000FFu;
  g->m_ptStart = {600, 0};
  g->m_ptEnd = {780, 0};
  q(new Jx_SGCMD_SetCanvasFillGradation(w, h, Jx_SGOwnedArg<Jx_Gradient>(g)));
  q(new Jx_SGCMD_FillCanvasRect(w, h, Jx_Rect{600, 20, 780, 120}));
  q(new Jx_SGCMD_SetCanvasShadowColor(w, h, 0x80000000u));
  q(new Jx_SGCMD_SetCanvasShadowBlur(w, h, 8u));
  q(new Jx_SGCMD_SetCanvasShadowOffsetX(w, h, 4));
  q(new Jx_SGCMD_SetCanvasShadowOffsetY(w, h, 4));
  q(new Jx_SGCMD_SetCanvasFillColor(w, h, 0xFF40A040u));
  q(new Jx_SGCMD_FillCanvasRect(w, h, Jx_Rect{600, 140, 760, 220}));
  q(new Jx_SGCMD_SetCanvasShadowColor(w, h, 0u));
  // The one command with no counterpart in CanvasFrame, queued last, after all the drawing.
  q(new Jx_SGCMD_UpdateCanvas(w, h, Jx_Rect{}));
}

void BM_CanvasCommands(benchmark::State& state) {
  Jx_ObjectPtrT<Jx_ImageObject> image = new Jx_ImageObject();
  const std::vector<uint8_t> px = PicturePixels();
  image->LoadRawBitmap(px.data(), 64, 64, 1);
  BenchWindow window;
  window.m_Graph.SetOwnerWindow(&window);
  auto* canvas = new Jx_SGCanvasNode();
  canvas->SetWindow(&window);
  canvas->SetBoundRect({0, 0, kW, kH});
  window.m_Graph.AddNode(window.m_Graph.GetRootNode(), canvas);
  // The queued commands name the canvas by this handle, so it must be registered before the first
  // frame is queued and stay so until the thread has stopped.
  const uint32_t handle = Jx_ElementHandleManager::CreateHandle(canvas);
  canvas->SetElementHandle(handle);
  canvas->SetFont(Jx_VGFontInfo(Jx_XString(u"DejaVu Sans"), -13, 0));
  // Font and surface are set while the pre-render thread is not yet started here, so this part
  // takes no node lock.
  canvas->Init(kW, kH);
  Jx_PreRenderManager* manager = Jx_PreRenderManager::GetManager();
  manager->SetPumpMode(0);
  manager->Init();
  manager->Start();
  uint32_t sink = 0;
  for (auto _ : state) {
    QueueFrame(&window, static_cast<int32_t>(handle), image);
    FlushRenderCommands(&window);
    // Taken after the flush, when the frame is drawn, and held for the pixel read. It is released
    // at the end of the loop body, before the next frame is queued.
    Jx_SGNodeLock lock(canvas);
    sink += canvas->GetSurface().PixelAt(kW / 2, kH / 2);
  }
  // The thread is stopped first, so that no command can still be looking up the handle or drawing
  // on the node while both are taken away. The node itself goes with the graph.
  manager->Stop();
  Jx_ElementHandleManager::RemoveHandle(handle);
  window.m_Graph.Destroy();
  benchmark::DoNotOptimize(sink);
  state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
// Drawing happens on another thread, so this thread's CPU time would miss most of the work; wall
// time includes the wait for it.
BENCHMARK(BM_CanvasCommands)->Unit(benchmark::kMillisecond)->UseRealTime();

// Splits ARGB into the 0 to 1 components Cairo takes, with colour not premultiplied. An alpha byte
// of 0x80 becomes 128 / 255, about 0.502.
void CairoColour(cairo_t* cr, uint32_t c) {
  cairo_set_source_rgba(cr, ((c >> 16) & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, (c & 0xFF) / 255.0,
                        (c >> 24) / 255.0);
}

void CairoShadowedRect(cairo_t* cr, double x, double y, double w, double h, uint32_t fill) {
  // The shadow: the shape's alpha mask blurred with sigma 4, tinted.
  const int margin = 14;
  // The margin on each side gives the blur room to spread: 14 px is 3.5 times the sigma of 4. A
  // 160 x 80 shape gets a mask of 188 x 108.
  const int mw = int(w) + 2 * margin, mh = int(h) + 2 * margin;
  cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, mw, mh);
  cairo_t* m = cairo_create(mask);
  cairo_rectangle(m, margin, margin, w, h);
  cairo_fill(m);
  cairo_destroy(m);
  // Cairo must finish its drawing before the bytes are changed directly, and must be told of the
  // change afterwards with cairo_surface_mark_dirty.
  cairo_surface_flush(mask);
  JxRenderBlurAlpha(cairo_image_surface_get_data(mask), mw, mh, cairo_image_surface_get_stride(mask), 4.0);
  cairo_surface_mark_dirty(mask);
  cairo_set_source_rgba(cr, 0, 0, 0, 0.5);
  // The shadow lies 4 px right and down, and the margin is subtracted because the shape starts
  // that far inside the mask. For the rectangle at 600, 140 the mask goes to 590, 130. The shape
  // is filled afterwards, so it covers the shadow beneath it.
  cairo_mask_surface(cr, mask, x + 4 - margin, y + 4 - margin);
  cairo_surface_destroy(mask);
  CairoColour(cr, fill);
  cairo_rectangle(cr, x, y, w, h);
  cairo_fill(cr);
}

void BM_CairoPango(benchmark::State& state) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kW, kH);
  cairo_t* cr = cairo_create(surface);
  std::vector<uint8_t> px = PicturePixels();
  // The surface uses the vector's memory without copying it, so px must not be resized and must
  // outlive the surface.
  cairo_surface_t* picture =
      cairo_image_surface_create_for_data(px.data(), CAIRO_FORMAT_ARGB32, 64, 64, 64 * 4);
  PangoLayout* layout = pango_cairo_create_layout(cr);
  PangoFontDescription* desc = pango_font_description_from_string("DejaVu Sans 10");
  // Replaces the 10 points of the description by 13 device units, independent of the font
  // resolution, to match the -13 given to the canvas font.
  pango_font_description_set_absolute_size(desc, 13 * PANGO_SCALE);
  pango_layout_set_font_description(layout, desc);
  uint32_t sink = 0;
  for (auto _ : state) {
    CairoColour(cr, 0xFFFFFFFFu);
    cairo_rectangle(cr, 0, 0, kW, kH);
    cairo_fill(cr);
    for (int i = 0; i < 100; ++i) {
      cairo_save(cr);
      cairo_translate(cr, 20 + (i % 20) * 38, 40 + (i / 20) * 110);
      // Cairo takes radians, so the degrees used by the canvas are converted.
      cairo_rotate(cr, (i % 7) * 3.0 * kPi / 180);
      CairoColour(cr, Colour(i));
      cairo_rectangle(cr, 0, 0, 24, 40 + i % 50);
      cairo_fill(cr);
      cairo_restore(cr);
    }
    cairo_set_line_width(cr, 2);
    for (int i = 0; i < 30; ++i) {
      cairo_new_path(cr);
      const double x = i * 25;
      cairo_move_to(cr, 10 + x, 500);
      cairo_curve_to(cr, 30 + x, 420, 60 + x, 580, 90 + x, 500);
      // Cairo has no quadratic curve, so the one in CanvasFrame is raised to a cubic: each control
      // point lies two thirds of the way from an end point to the quadratic's control point. For i
      // = 0, from (90, 500) by (70, 560) to (10, 540), they are (76.67, 540) and (50, 553.33).
      cairo_curve_to(cr, 90 + x + 2.0 / 3 * (-20), 500 + 2.0 / 3 * 60, 10 + x + 2.0 / 3 * 60, 540 + 2.0 / 3 * 20,
                     10 + x, 540);
      cairo_close_path(cr);
      CairoColour(cr, Colour(i * 3) & 0x80FFFFFFu);
      // A plain cairo_fill would clear the path and leave nothing for the stroke.
      cairo_fill_preserve(cr);
      CairoColour(cr, Colour(i * 5));
      cairo_stroke(cr);
    }
    for (int i = 0; i < 50; ++i) {
      cairo_new_path(cr);
      cairo_new_sub_path(cr);
      cairo_arc(cr, 40 + (i % 10) * 75, 300 + (i / 10) * 20, 8 + i % 9, 0, (90 + i * 5) * kPi / 180);
      cairo_fill(cr);
    }
    CairoColour(cr, 0xFF202020u);
    for (int i = 0; i < 200; ++i) {
      // Setting the text makes Pango discard its layout, so all 200 draws include laying the text
      // out, not just painting it.
      pango_layout_set_text(layout, "Label 123", -1);
      // Pango draws from the layout's top left corner, so y is 12 px above the value given to
      // FillText.
      cairo_move_to(cr, 5 + (i % 10) * 80, 20 + (i / 10) * 29 - 12);
      pango_cairo_show_layout(cr, layout);
    }
    for (int i = 0; i < 100; ++i) {
      // The offset places the picture's corner. cairo_paint covers the whole clip, but outside the
      // picture the source is transparent, so only its 64 x 64 area changes.
      cairo_set_source_surface(cr, picture, (i % 20) * 40, 200 + (i / 20) * 70);
      cairo_paint(cr);
    }
    cairo_pattern_t* g = cairo_pattern_create_linear(600, 0, 780, 0);
    cairo_pattern_add_color_stop_rgb(g, 0, 1, 0, 0);
    cairo_pattern_add_color_stop_rgb(g, 1, 0, 0, 1);
    cairo_set_source(cr, g);
    cairo_rectangle(cr, 600, 20, 180, 100);
    cairo_fill(cr);
    // The context holds its own reference to the pattern until another source is set, so this one
    // can be dropped.
    cairo_pattern_destroy(g);
    CairoShadowedRect(cr, 600, 140, 160, 80, 0xFF40A040u);
    cairo_surface_flush(surface);
    // Byte offset of the centre pixel: with a stride of 3200, row 300 and column 400 give 960000 +
    // 1600 = 961600. The flush before it completes any pending drawing.
    sink += *reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(surface) +
                                         (kH / 2) * cairo_image_surface_get_stride(surface) + (kW / 2) * 4);
  }
  benchmark::DoNotOptimize(sink);
  pango_font_description_free(desc);
  g_object_unref(layout);
  cairo_surface_destroy(picture);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CairoPango)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
