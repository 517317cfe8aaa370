// Long lists in one container, at sizes ten times apart (the argument is
// the number of children); what matters is the ratio between the rows of
// one run, not the times themselves:
// - BM_AppendChildren: making N text nodes and appending each to one
//   scrollable container through the graph's add operation as it is made,
//   as a framework builds a dataset's rows;
// - BM_InsertBeforeLast: the same, inserting before the list's last child
//   (a list that keeps a footer at its end);
// - BM_ScrollStep: one step (a row's height) of a scrolled list of N rows
//   and the repaint of its viewport;
// - BM_RepaintOneChange: a form of N fields in rows of 20, one field
//   hidden or shown again and the repaint of its rectangle.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bench_window.h"
#include "render/jx_rendercanvas.h"
#include "render/jx_rendersurface.h"
#include "scenegraph/jx_scenegraph.h"
#include "scenegraph/jx_sgcontainernode.h"
#include "scenegraph/jx_sgtextnode.h"

namespace {

constexpr int kWidth = 800, kHeight = 600, kRowH = 20;

struct ListWindow : BenchWindow {
  ListWindow() {
    m_Rect = {0, 0, kWidth, kHeight};
    m_Graph.SetOwnerWindow(this);
    m_Graph.SetSceneSize(kWidth, kHeight);
  }
  ~ListWindow() { m_Graph.Destroy(); }
};

int Children(const benchmark::State& state) { return static_cast<int>(state.range(0)); }

Jx_SGNode* Row(ListWindow& w, int i) {
  auto* row = new Jx_SGTextNode();
  row->SetWindow(&w);
  row->SetBoundRect({0, i * kRowH, kWidth, (i + 1) * kRowH});
  return row;
}

Jx_SGScrollableContainerNode* List(ListWindow& w) {
  auto* list = new Jx_SGScrollableContainerNode();
  list->SetWindow(&w);
  list->SetBoundRect({0, 0, kWidth, kHeight});
  w.m_Graph.AddNode(nullptr, list);
  return list;
}

// Each row is made and appended at once, as a framework does.
void BM_AppendChildren(benchmark::State& state) {
  const int n = Children(state);
  for (auto _ : state) {
    state.PauseTiming();
    auto w = std::make_unique<ListWindow>();
    Jx_SGScrollableContainerNode* list = List(*w);
    state.ResumeTiming();
    for (int i = 0; i < n; ++i) w->m_Graph.AddNode(list, Row(*w, i));
    state.PauseTiming();
    benchmark::DoNotOptimize(list->GetChildCount());
    w.reset();
    state.ResumeTiming();
  }
  state.counters["us_per_child"] =
      benchmark::Counter(double(state.iterations()) * n, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_InsertBeforeLast(benchmark::State& state) {
  const int n = Children(state);
  for (auto _ : state) {
    state.PauseTiming();
    auto w = std::make_unique<ListWindow>();
    Jx_SGScrollableContainerNode* list = List(*w);
    Jx_SGNode* footer = Row(*w, n);
    w->m_Graph.AddNode(list, footer);
    state.ResumeTiming();
    for (int i = 0; i < n; ++i) w->m_Graph.InsertNode(list, Row(*w, i), footer);
    state.PauseTiming();
    benchmark::DoNotOptimize(list->GetChildCount());
    w.reset();
    state.ResumeTiming();
  }
}

// A window with a back buffer, so that repaints run the whole road.
struct PaintedWindow : ListWindow {
  Jx_RenderSurface surface = Jx_RenderSurface::MakeImage(kWidth, kHeight);
  Jx_RenderCanvas canvas{surface};
  PaintedWindow() { m_pCanvas = &canvas; }
  void Repaint() { m_Graph.PreRenderDirtyRect(0, true, 0); }
};

void BM_ScrollStep(benchmark::State& state) {
  const int n = Children(state);
  PaintedWindow w;
  Jx_SGNode* list = List(w);
  for (int i = 0; i < n; ++i) w.m_Graph.AddNode(list, Row(w, i));
  // Somewhere in the middle, then back and forth by one row.
  int y = n / 2 * kRowH;
  w.m_Graph.SetVScrollPos(list, y);
  w.Repaint();
  int step = kRowH;
  for (auto _ : state) {
    y += step;
    step = -step;
    w.m_Graph.SetVScrollPos(list, y);
    w.Repaint();
  }
}

void BM_RepaintOneChange(benchmark::State& state) {
  const int n = Children(state);
  constexpr int kCols = 20, kCellW = 40, kCellH = 24;
  PaintedWindow w;
  Jx_SGNode* form = w.m_Graph.GetRootNode();
  std::vector<Jx_SGNode*> fields(n);
  for (int i = 0; i < n; ++i) {
    auto* field = new Jx_SGTextNode();
    field->SetWindow(&w);
    const int x = (i % kCols) * kCellW, top = (i / kCols) * kCellH;
    field->SetBoundRect({x, top, x + kCellW - 4, top + kCellH - 4});
    w.m_Graph.AddNode(form, field);
    fields[i] = field;
  }
  w.Repaint();
  // A field in the first rows, inside the window whatever the size.
  Jx_SGNode* changed = fields[kCols + 3];
  int visible = 1;
  for (auto _ : state) {
    visible = !visible;
    w.m_Graph.SetVisible(changed, visible);
    w.Repaint();
  }
}

}  // namespace

BENCHMARK(BM_AppendChildren)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_InsertBeforeLast)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ScrollStep)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RepaintOneChange)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
