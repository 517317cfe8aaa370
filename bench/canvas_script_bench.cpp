// The chart-like frame of canvas_bench.cpp driven from script: the same
// calls made through the script object's canvas functions (about 1,200 a
// frame), each frame ending in the point test, which flushes the window
// (waiting until the pre-render thread has drawn the frame), then a
// one-pixel read-back. Frames per second. The picture is a BMP data
// address, decoded at its first draw and kept by the canvas functions. The
// frame's parts can be left out with the bits of frame(): 1 bars, 2 curved
// paths, 4 arcs, 8 texts, 16 pictures (31 all).
#include <benchmark/benchmark.h>

#include <string>

#include "bindings/elements/jx_elementhandles.h"
#include "bindings/framework_fixture.h"
#include "common/test_prerender.h"
#include "scenegraph/jx_elementhandlemanager.h"
#include "scenegraph/jx_prerendermanager.h"
#include "scenegraph/jx_sgcanvasnode.h"
#include "scenegraph/recording_window.h"
#include "window/jx_window.h"

namespace {

RecordingWindow* g_link;
Jx_Window* g_window;
// Tells the canvas functions which scene-graph window belongs to a script window. It knows the one
// window made in Canvas() and answers null for any other.
Jx_SGWindowLink* LinkOf(Jx_Window* window) { return window == g_window ? g_link : nullptr; }

// Run once, this builds the canvas, the picture's address and the colour objects, so a frame does
// not create them again. The 83 is the window handle that Canvas() registers. Numeric colours here
// are RGBA, unlike the ARGB of the C++ frames: 0xFF0000FF is opaque red. Rectangles take a width
// and height, and arcs take radians from -PI / 2, which gives the same sweep of 90 + i * 5
// degrees. The closing expression makes the canvas handle the script's result.
constexpr char16_t kSetUp[] =
    u"var d = drovana;"
    u"var cvs = d.__createCanvasElementHandle({}, 83, 0, 0, 800, 600, '', '', 0, false);"
    u"d.__appendElementHandle(0, cvs);"
    u"var pic = d.__createCanvasElementHandle({}, 83, 0, 0, 64, 64, '', '', 0, false);"
    u"d.__setCanvasFillGradation(pic, {type: 'linear', x0: 0, y0: 0, x1: 64, y1: 0,"
    u"  colors: [{color: 0x2040C0FF, offset: 0}, {color: 0xC04020FF, offset: 100}]});"
    u"d.__fillCanvasElementHandleRect(pic, 0, 0, 64, 64);"
    u"var url = d.__toDataURLCanvasElementHandle(pic, 'image/bmp');"
    u"d.__setCanvasElementHandleFontObject(cvs, {_sysvalue: '13px DejaVu Sans'});"
    u"function colour(i) { return '#' + (0x204060 + (i * 0x0a0b0c) % 0xc0c0c0).toString(16).padStart(6, '0'); }"
    u"var colours = []; for (var i = 0; i < 300; ++i) colours.push({value: colour(i)});"
    u"var half = []; for (var i = 0; i < 300; ++i) half.push({value: 'rgba(' + (i * 10 % 256) + ',' + (i * 7 % 256) + ',' + (i * 3 % 256) + ',0.5)'});"
    u"var white = {value: '#ffffff'}, ink = {value: '#202020'}, green = {value: '#40a040'};"
    u"var gradient = {type: 'linear', x0: 600, y0: 0, x1: 780, y1: 0,"
    u"  colors: [{color: 0xFF0000FF, offset: 0}, {color: 0x0000FFFF, offset: 100}]};"
    u"function frame(mask) {"
    u"  d.__setCanvasElementHandleFillColor(cvs, white); d.__fillCanvasElementHandleRect(cvs, 0, 0, 800, 600);"
    u"  if (mask & 1) for (var i = 0; i < 100; ++i) {"
    u"    d.__saveCanvasElementHandle(cvs);"
    u"    d.__translateCanvasElementHandle(cvs, 20 + (i % 20) * 38, 40 + Math.floor(i / 20) * 110);"
    u"    d.__rotateCanvasElementHandle(cvs, (i % 7) * 3);"
    u"    d.__setCanvasElementHandleFillColor(cvs, colours[i]);"
    u"    d.__fillCanvasElementHandleRect(cvs, 0, 0, 24, 40 + i % 50);"
    u"    d.__restoreCanvasElementHandle(cvs);"
    u"  }"
    u"  d.__setCanvasElementHandleLineWidth(cvs, 2);"
    u"  if (mask & 2) for (var i = 0; i < 30; ++i) {"
    u"    d.__plotCanvasElementHandleBeginPath(cvs);"
    u"    d.__plotCanvasElementHandleMoveToPath(cvs, 10 + i * 25, 500);"
    u"    d.__plotCanvasElementHandleBezierCurveToPath(cvs, 30 + i * 25, 420, 60 + i * 25, 580, 90 + i * 25, 500);"
    u"    d.__plotCanvasElementHandleQuadraticCurveToPath(cvs, 70 + i * 25, 560, 10 + i * 25, 540);"
    u"    d.__plotCanvasElementHandleClosePath(cvs);"
    u"    d.__setCanvasElementHandleFillColor(cvs, half[i * 3]);"
    u"    d.__fillCanvasElementHandlePath(cvs);"
    u"    d.__setCanvasElementHandleStrokeColor(cvs, colours[i * 5]);"
    u"    d.__strokeCanvasElementHandlePath(cvs);"
    u"  }"
    u"  if (mask & 4) for (var i = 0; i < 50; ++i) {"
    u"    d.__plotCanvasElementHandleBeginPath(cvs);"
    u"    d.__plotCanvasElementHandleArcPath(cvs, 40 + (i % 10) * 75, 300 + Math.floor(i / 10) * 20, 8 + i % 9,"
    u"      -Math.PI / 2, (i * 5) * Math.PI / 180, false);"
    u"    d.__fillCanvasElementHandlePath(cvs);"
    u"  }"
    u"  d.__setCanvasElementHandleFillColor(cvs, ink);"
    u"  if (mask & 8) for (var i = 0; i < 200; ++i)"
    u"    d.__fillCanvasElementHandleText(cvs, 'Label 123', 5 + (i % 10) * 80, 20 + Math.floor(i / 10) * 29);"
    u"  if (mask & 16) for (var i = 0; i < 100; ++i)"
    u"    d.__drawCanvasElementHandleImage(cvs, url, (i % 20) * 40, 200 + Math.floor(i / 20) * 70);"
    u"  d.__setCanvasFillGradation(cvs, gradient); d.__fillCanvasElementHandleRect(cvs, 600, 20, 180, 100);"
    u"  d.__setCanvasElementHandleShadowColor(cvs, 0x00000080); d.__setCanvasElementHandleShadowBlur(cvs, 8);"
    u"  d.__setCanvasElementHandleShadowOffsetx(cvs, 4); d.__setCanvasElementHandleShadowOffsety(cvs, 4);"
    u"  d.__setCanvasElementHandleFillColor(cvs, green); d.__fillCanvasElementHandleRect(cvs, 600, 140, 160, 80);"
    u"  d.__setCanvasElementHandleShadowColor(cvs, 0);"
    u"  return d.__isPointInCanvasElementHandlePath(cvs, 0, 0);"
    u"}"
    u"cvs";

// The engine, the window and the canvas, made once for the program; null
// when the framework plug-ins cannot be bound.
Jx_SGCanvasNode* Canvas() {
  // The static runs the set-up at the first call and keeps the result, null included, so a failed
  // set-up is not tried again. The window objects are never deleted, since the canvas is used
  // until the program ends.
  static Jx_SGCanvasNode* const canvas = []() -> Jx_SGCanvasNode* {
    if (framework_fixture::Framework() != 1) return nullptr;
    g_link = new RecordingWindow;
    g_link->m_pPlatform = engine_fixture::Platform();
    g_window = new Jx_Window;
    // The handle, the resolver and the pre-render thread must all be in place before the script
    // below runs, because it creates and draws on canvases of window 83.
    Jx_Window::WindowHandleMap().SetHandle(83, g_window);
    JxSetWindowLinkResolver(LinkOf);
    if (JxTestStartPreRender(false) != 0) return nullptr;
    // The result is the canvas handle as decimal text. std::stoul throws when the text does not
    // start with a number, and the cast to a canvas node is not checked.
    const std::string handle = framework_fixture::Script(kSetUp);
    return static_cast<Jx_SGCanvasNode*>(Jx_ElementHandleManager::FromHandle(std::stoul(handle)));
  }();
  return canvas;
}

void BM_CanvasFromScript(benchmark::State& state) {
  // The first call does the whole set-up, so it is made before the timed loop.
  Jx_SGCanvasNode* canvas = Canvas();
  if (!canvas) {
    state.SkipWithError("the framework plug-ins could not be bound");
    return;
  }
  // Builds the call once, such as frame(31), so the loop does not time it. The temporary
  // Jx_XString lives to the end of the statement, by which time its characters are copied into the
  // u16string.
  const std::u16string call =
      u"frame(" + std::u16string(Jx_XString::FromUtf8(std::to_string(state.range(0))).View()) + u")";
  uint32_t sink = 0;
  for (auto _ : state) {
    // The frame function ends in the point test, so when this returns the picture is drawn and the
    // pixel below belongs to this frame. Compiling the short call is part of the time.
    framework_fixture::Script(call);
    // Guards the read against the pre-render thread and is released before the next frame starts.
    Jx_SGNodeLock lock(canvas);
    // The centre of the 800 x 600 canvas, the same pixel that canvas_bench.cpp reads.
    sink += canvas->GetSurface().PixelAt(400, 300);
  }
  benchmark::DoNotOptimize(sink);
  state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
// 31: the whole frame; 15: without the pictures.
BENCHMARK(BM_CanvasFromScript)->Arg(31)->Arg(15)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

// Written out in place of BENCHMARK_MAIN because the pre-render thread has to be stopped after the
// last benchmark.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  // Ends the thread started in Canvas() before main returns, so it does not run on while static
  // objects are destroyed. This line is also reached when a filter left out the benchmark and
  // Canvas() was never called.
  Jx_PreRenderManager::GetManager()->Stop();
  return 0;
}
