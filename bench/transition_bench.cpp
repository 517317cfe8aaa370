// A full-window transition, 1280 x 720, frame by frame:
// - BM_Transition/<kind>: the runtime's frame drawing of the two
//   snapshots into a back buffer at a progress that moves every frame;
// - BM_CairoFloor/<kind>: the floor, the same two snapshots composed by
//   direct Cairo calls (a fade as a paint with alpha, a slide as two
//   offset paints, a wipe as two clipped paints) and, for flip and cube,
//   by pixman with a bilinear projective transform onto the same quads;
// - BM_Present: the full frame handed to a window on the X server
//   (DISPLAY must be set; skipped otherwise) and the display's queue run,
//   the cost both sides add to every frame they show.
// Frames per second of a kind = 1 / (its frame time + the present time).
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <pixman.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "render/jx_rendercanvas.h"
#include "render/jx_rendersurface.h"
#include "render/jx_transitionframe.h"
#include "port/jx_port_present.h"
#include "port/jx_port_window.h"

namespace {

constexpr int kW = 1280, kH = 720, kFrames = 60;

// A snapshot with some structure: bands of colour over a gradient.
Jx_RenderSurface Snapshot(uint32_t tint) {
  Jx_RenderSurface image = Jx_RenderSurface::MakeImage(kW, kH);
  uint8_t* pixels = image.LockPixels();
  for (int y = 0; y < kH; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(pixels + y * image.Stride());
    for (int x = 0; x < kW; ++x) row[x] = 0xFF000000u | (tint ^ ((x * 255 / kW) << 8) ^ ((y / 40) % 2 ? 0x30 : 0));
  }
  image.UnlockPixels();
  return image;
}

struct Snapshots {
  Jx_RenderSurface before = Snapshot(0xC02020), after = Snapshot(0x2040C0);
};
const Snapshots& Shots() {
  static const Snapshots* s = new Snapshots;
  return *s;
}

double Progress(int64_t frame) { return static_cast<double>(frame % kFrames) / kFrames; }

void BM_Transition(benchmark::State& state) {
  const int kind = static_cast<int>(state.range(0));
  Jx_RenderSurface surface = Jx_RenderSurface::MakeImage(kW, kH);
  Jx_RenderCanvas canvas(surface);
  Jx_ArrayT<uint8_t> opacity;
  const Jx_Rect rect{0, 0, kW, kH};
  int64_t frame = 0;
  for (auto _ : state)
    Jx_TransitionFrame::Draw(canvas, rect, kind, 0, Progress(frame++), &Shots().before, &Shots().after,
                             &opacity);
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

cairo_surface_t* CairoOf(const Jx_RenderSurface& image) { return cairo_surface_reference(image.Native()); }

// The snapshot onto the quad with pixman: the destination-to-source
// transform is the inverse of the rectangle-to-quad mapping.
void DrawQuad(pixman_image_t* target, pixman_image_t* source, const Jx_Quad& quad) {
  double m[9];
  Jx_TransitionFrame::RectToQuad(kW, kH, quad, m);
  pixman_f_transform forward;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) forward.m[r][c] = m[r * 3 + c];
  pixman_f_transform inverse;
  if (!pixman_f_transform_invert(&inverse, &forward)) return;
  pixman_transform fixed;
  if (!pixman_transform_from_pixman_f_transform(&fixed, &inverse)) return;
  pixman_image_set_transform(source, &fixed);
  pixman_image_composite32(PIXMAN_OP_OVER, source, nullptr, target, 0, 0, 0, 0, 0, 0, kW, kH);
}

void BM_CairoFloor(benchmark::State& state) {
  const int kind = static_cast<int>(state.range(0));
  cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kW, kH);
  cairo_surface_t* before = CairoOf(Shots().before);
  cairo_surface_t* after = CairoOf(Shots().after);
  pixman_image_t* pixTarget = pixman_image_create_bits(
      PIXMAN_a8r8g8b8, kW, kH, reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(target)),
      cairo_image_surface_get_stride(target));
  auto pixOf = [](const Jx_RenderSurface& image) {
    pixman_image_t* p = pixman_image_create_bits(PIXMAN_a8r8g8b8, kW, kH,
                                                 reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(image.Native())),
                                                 image.Stride());
    pixman_image_set_filter(p, PIXMAN_FILTER_BILINEAR, nullptr, 0);
    return p;
  };
  pixman_image_t* pixBefore = pixOf(Shots().before);
  pixman_image_t* pixAfter = pixOf(Shots().after);
  int64_t frame = 0;
  for (auto _ : state) {
    const double p = Progress(frame++);
    cairo_surface_flush(target);
    if (kind == Jx_TransitionFrame::kFlip || kind == Jx_TransitionFrame::kCube) {
      std::memset(cairo_image_surface_get_data(target), 0, static_cast<size_t>(cairo_image_surface_get_stride(target)) * kH);
      if (kind == Jx_TransitionFrame::kFlip) {
        const double angle = p * 180;
        DrawQuad(pixTarget, angle <= 90 ? pixBefore : pixAfter, Jx_TransitionFrame::FlipQuad(angle, kW, kH, 0));
      } else {
        const double angle = p * 90;
        DrawQuad(pixTarget, pixBefore, Jx_TransitionFrame::CubeQuad(1, angle, kW, kH, 0));
        DrawQuad(pixTarget, pixAfter, Jx_TransitionFrame::CubeQuad(0, angle, kW, kH, 0));
      }
      cairo_surface_mark_dirty(target);
      continue;
    }
    cairo_t* cr = cairo_create(target);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    if (kind == Jx_TransitionFrame::kFade) {
      cairo_set_source_surface(cr, before, 0, 0);
      cairo_paint(cr);
      cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
      cairo_set_source_surface(cr, after, 0, 0);
      cairo_paint_with_alpha(cr, p);
    } else if (kind == Jx_TransitionFrame::kSlide) {
      const double shift = std::round(p * kW);
      cairo_set_source_surface(cr, before, -shift, 0);
      cairo_rectangle(cr, 0, 0, kW - shift, kH);
      cairo_fill(cr);
      cairo_set_source_surface(cr, after, kW - shift, 0);
      cairo_rectangle(cr, kW - shift, 0, shift, kH);
      cairo_fill(cr);
    } else {
      const double edge = std::round((1 - p) * kW);
      cairo_set_source_surface(cr, before, 0, 0);
      cairo_rectangle(cr, 0, 0, edge, kH);
      cairo_fill(cr);
      cairo_set_source_surface(cr, after, 0, 0);
      cairo_rectangle(cr, edge, 0, kW - edge, kH);
      cairo_fill(cr);
    }
    cairo_destroy(cr);
  }
  pixman_image_unref(pixBefore);
  pixman_image_unref(pixAfter);
  pixman_image_unref(pixTarget);
  cairo_surface_destroy(before);
  cairo_surface_destroy(after);
  cairo_surface_destroy(target);
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

int64_t BenchProc(JX_HWND hwnd, uint32_t msg, uint64_t wParam, int64_t lParam) {
  return JxPortDefWindowProc(hwnd, msg, wParam, lParam);
}

void BM_Present(benchmark::State& state) {
  if (!std::getenv("DISPLAY") || !JxPortWndSetBackend(JX_PORT_WND_GTK)) return state.SkipWithError("no display");
  Jx_PortWndClass cls;
  cls.name = u"JxTransitionBenchWindow";
  cls.proc = BenchProc;
  JxPortRegisterClass(cls);
  JX_HWND hwnd = JxPortCreateWindow(0, cls.name, u"", JX_WS_VISIBLE, 0, 0, kW, kH, nullptr);
  if (!hwnd) return state.SkipWithError("no window");
  Jx_RenderSurface shot = Shots().after;
  Jx_PortPixels pixels{shot.LockPixels(), kW, kH, shot.Stride()};
  Jx_PortMsg msg;
  for (auto _ : state) {
    JxPortPresentWindow(hwnd, pixels, {0, 0, kW, kH});
    JxPortFlushWindows();
    while (JxPortPeekMessage(&msg, nullptr, 0, 0, 1)) JxPortDispatchMessage(&msg);
  }
  JxPortDestroyWindow(hwnd);
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void Kinds(benchmark::internal::Benchmark* b) {
  for (int kind : {0, 1, 2, 4, 8}) b->Arg(kind);
}

BENCHMARK(BM_Transition)->Apply(Kinds)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CairoFloor)->Apply(Kinds)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Present)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
