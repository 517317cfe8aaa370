// A form's 400 ms slide between two pages (800 x 448, as the tools
// sample's) as the display shows it, frame by frame, in three cases:
// - alone: nothing else on the window's thread;
// - view_during: a web view made on the window's thread right after the
//   slide began, as a page that shows a web view makes it (the browser
//   engine's library loads, its processes start);
// - view_after: the same web view made once the slide has ended.
// The frames are the window's draws that show a new position of the
// slide's edge: "frames" counts them, "longest_gap_ms" is the longest time
// from the slide's start to its first frame or between two frames, and the
// iteration time runs from the slide's start to the draw of its last frame.
// Each web-view case runs once a process, so that the view starts cold:
//   xvfb-run -a build-release/bin/slide_webview_bench --benchmark_filter=view_during
// bench/slide_webview_bench.sh repeats the cases on two busy cores.
#include <benchmark/benchmark.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "common/test_prerender.h"
#include "host/jx_platformglobal.h"
#include "lib/drovanawinrtlib/jx_webview.h"
#include "plugins/jx_pluginhosting.h"
#include "plugins/jx_webviewcomponent.h"
#include "port/http_test_server.h"
#include "port/jx_port_webview.h"
#include "port/jx_port_window.h"
#include "port/jx_port_window_backend.h"
#include "scenegraph/jx_elementhandlemanager.h"
#include "scenegraph/jx_scenegraph.h"
#include "scenegraph/jx_sgcommands.h"
#include "scenegraph/jx_sgcontrolnode.h"
#include "scenegraph/jx_sgtransitioneffector.h"
#include "scenegraph/jx_sgwrappernode.h"
#include "window/jx_window.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kWidth = 800, kHeight = 600, kPageHeight = 448, kDuration = 400;
constexpr uint32_t kFirst = 0xffffffffu, kSecond = 0xfff7f3e8u;
const char kPage[] = "<html><body style='margin:0;background:#fdfaf2'>orders</body></html>";

struct Setting {
  std::unique_ptr<JxTestHttpServer> server;
  Jx_PlatformGlobal* platform = nullptr;
  Jx_Window* form = nullptr;
  Jx_SGControlNode* pages = nullptr;
  uint32_t handle = 0;
  std::string page;
};

// What the display showed: the time of each draw that showed a new edge.
struct Shown {
  int edge = -1;
  std::vector<Clock::time_point> frames;
};
Shown g_shown;

// The slide's edge in the presented picture: how far the second page has
// come in from the right along the middle row.
int Edge(JX_HWND hwnd) {
  std::shared_ptr<Jx_PortPresented> shown = JxPortWndPresented(hwnd);
  if (!shown) return -1;
  std::lock_guard<std::mutex> g(shown->mu);
  if (shown->width < kWidth || shown->height < kPageHeight) return -1;
  const uint32_t* row = &shown->pixels[static_cast<size_t>(kPageHeight / 2) * shown->width];
  int second = 0;
  for (int x = 0; x < kWidth; ++x) second += (row[x] | 0xff000000u) == kSecond ? 1 : 0;
  return second;
}

// Runs after each frame the toolkit painted into the window: the frame
// showed the presented picture as it is now. (The window's own draw
// handler ends the draw signal, so nothing can follow it there.)
void OnFramePainted(GdkFrameClock*, gpointer data) {
  const int edge = Edge(static_cast<JX_HWND>(data));
  if (edge != g_shown.edge) {
    g_shown.edge = edge;
    g_shown.frames.push_back(Clock::now());
  }
}

Setting& Shared() {
  static Setting s = [] {
    Setting made;
    setenv("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS", "1", 0);
    JxPortWndSetBackend(JX_PORT_WND_GTK);
    JxTestStartPreRender(false);
    Jx_TransitionTimer::Get().StartThread();
    Jx_PluginHosting::Install();
    made.server = std::make_unique<JxTestHttpServer>([](const std::string&) {
      JxTestReply r;
      r.bytes = JxTestAnswer("200 OK", "Content-Type: text/html\r\n", kPage);
      return r;
    });
    made.page = made.server->Url("/orders.html");
    made.platform = new Jx_PlatformGlobal;
    made.platform->m_strBootstrapUrl = Jx_XString::FromUtf8(made.server->Url("/app/boot.json"));
    made.form = new Jx_Window;
    Jx_Object::AddRef(made.form);
    made.form->Create(0x1, 40, 40, kWidth, kHeight, nullptr, 1);
    made.form->SetPlatformGlobal(made.platform);
    made.form->SetVisible(1);
    {
      Jx_AutoLock lock(made.form->GetSceneGraph()->GetLock());
      auto* control = new Jx_SGControlNode();
      control->SetWindow(made.form);
      control->SetBoundRect({0, 0, kWidth, kPageHeight});
      control->m_pBackground = JxSGNewRecord<JX_SG_BACKGROUND_INFO>();
      control->m_pBackground->color = kFirst;
      control->m_pBackground->bColorPresent = 1;
      made.form->GetSceneGraph()->GetRootNode()->AddChildNode(control);
      made.pages = control;
      made.handle = Jx_ElementHandleManager::CreateHandle(control);
      control->SetElementHandle(made.handle);
    }
    GtkWidget* holder = static_cast<GtkWidget*>(JxPortWndToolkitHolder(made.form->m_hWnd));
    GtkWidget* top = gtk_widget_get_toplevel(holder);
    gtk_widget_realize(top);
    g_signal_connect(gdk_window_get_frame_clock(gtk_widget_get_window(top)), "after-paint",
                     G_CALLBACK(OnFramePainted), made.form->m_hWnd);
    return made;
  }();
  return s;
}

template <class Done>
void Pump(Done done) {
  Jx_PortMsg m;
  JxPortSetTimer(Shared().form->m_hWnd, 0xBE7C, 5, nullptr);
  while (!done() && JxPortGetMessage(&m, nullptr, 0, 0) > 0) {
    JxPortTranslateMessage(&m);
    JxPortDispatchMessage(&m);
  }
  JxPortKillTimer(Shared().form->m_hWnd, 0xBE7C);
}

bool Queue(Jx_SGCommand* command) { return Jx_SGCommand::RequestToPreRander(command) == 0; }

void Colour(uint32_t colour) {
  Setting& s = Shared();
  Jx_AutoLock lock(s.form->GetSceneGraph()->GetLock());
  s.pages->m_pBackground->color = colour;
  s.pages->ResetSkPicture();
}

// Shows the first page whole, as the display has it.
void ShowFirstPage() {
  Setting& s = Shared();
  Colour(kFirst);
  s.form->GetSceneGraph()->ExpendDirtyRect(Jx_Rect{0, 0, kWidth, kHeight});
  Queue(new Jx_SGCMD_RefreshDirtyRect(s.form, 1, 0));
  Pump([] { return g_shown.edge == 0; });
}

// The web view of the second page, made as the page's element makes it.
struct View {
  Jx_SGWrapperNode* node = nullptr;
  Jx_WebView* control = nullptr;
  void Make() {
    Setting& s = Shared();
    node = new Jx_SGWrapperNode();
    node->SetWindow(s.form);
    node->m_rcBound = {408, 8, 776, 260};
    node->m_WrapperObject.SetHostWnd(s.form->m_hWnd);
    node->m_WrapperObject.SetWindowed(1);
    s.form->AddWrapperNode(node);
    control = static_cast<Jx_WebView*>(CreateWebViewControl());
    node->m_WrapperObject.CreateWrapperComponent(control);
    static_cast<Jx_WebViewComponent*>(node->m_WrapperObject.GetComponent())->UpdatePosition();
    VARIANT address;
    VariantInit(&address);
    const Jx_XString text = Jx_XString::FromUtf8(s.page);
    address.vt = VT_BSTR;
    address.bstrVal = SysAllocStringLen(text.GetData(), static_cast<uint32_t>(text.GetLength()));
    control->CallMethod(u"Navigate", 1, &address, nullptr);
    VariantClear(&address);
  }
  void Drop() {
    if (!node) return;
    node->OnDestroy(0);
    node->Destroy();
    int turns = 0;
    Pump([&] { return ++turns > 3; });
    delete control;
  }
};

enum class ViewMade { kNever, kDuring, kAfter };

void BM_Slide(benchmark::State& state, ViewMade made) {
  Setting& s = Shared();
  double frames = 0, longestGaps = 0;
  for (auto _ : state) {
    ShowFirstPage();
    Queue(new Jx_SGCMD_BeginTransitionEffect(s.form, static_cast<int32_t>(s.handle),
                                             Jx_SGTransitionEffector::ConvertStringToTypeIdx("slide"), kDuration,
                                             Jx_SGTransitionEffector::ConvertStringToEasingIdx("easeInOutQuad"),
                                             Jx_SGTransitionEffector::ConvertStringToDirectionIdx("toleft")));
    Pump([&] {
      Jx_AutoLock lock(s.form->GetSceneGraph()->GetLock());
      return s.pages->GetTransitionEffector() != nullptr;
    });
    Colour(kSecond);
    g_shown.frames.clear();
    const Clock::time_point start = Clock::now();
    Queue(new Jx_SGCMD_ApplyTransitionEffect(s.form, static_cast<int32_t>(s.handle)));
    View view;
    if (made == ViewMade::kDuring) view.Make();
    Pump([] { return g_shown.edge == kWidth; });
    const Clock::time_point end = g_shown.frames.empty() ? Clock::now() : g_shown.frames.back();
    if (made == ViewMade::kAfter) view.Make();
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    double longest = 0;
    Clock::time_point last = start;
    for (const Clock::time_point& t : g_shown.frames) {
      longest = std::max(longest, std::chrono::duration<double, std::milli>(t - last).count());
      last = t;
    }
    frames += static_cast<double>(g_shown.frames.size());
    longestGaps += longest;
    state.PauseTiming();
    view.Drop();
    state.ResumeTiming();
  }
  // Means over the iterations.
  state.counters["frames"] = benchmark::Counter(frames, benchmark::Counter::kAvgIterations);
  state.counters["longest_gap_ms"] = benchmark::Counter(longestGaps, benchmark::Counter::kAvgIterations);
}

BENCHMARK_CAPTURE(BM_Slide, alone, ViewMade::kNever)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Slide, view_during, ViewMade::kDuring)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Slide, view_after, ViewMade::kAfter)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
