// A page in a form's web view beside a minimal WebKitGTK program showing the
// same page from a loopback server, in one run:
// - first paint: from making the element (the minimal program: its window
//   and web view) to the page's colour on the display;
// - script round trip: a waiting "InjectScript" of a small expression
//   beside webkit_web_view_evaluate_javascript and its callback.
// Runs under a display: xvfb-run -a build/bin/webview_bench
#include <benchmark/benchmark.h>
#include <gdk/gdk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

#include "host/jx_platformglobal.h"
#include "lib/drovanawinrtlib/jx_webview.h"
#include "plugins/jx_pluginhosting.h"
#include "plugins/jx_webviewcomponent.h"
#include "port/http_test_server.h"
#include "port/jx_port_window.h"
#include "scenegraph/jx_sgwrappernode.h"
#include "window/jx_window.h"

namespace {

const char kPage[] = "<html><body style='margin:0;background:#30a050'>page</body></html>";
// The page's background #30a050 with full alpha; it must change together with kPage, or the paint
// waits never end.
constexpr uint32_t kGreen = 0xff30a050u;
using Clock = std::chrono::steady_clock;

struct Setting {
  std::unique_ptr<JxTestHttpServer> server;
  Jx_PlatformGlobal* platform = nullptr;
  Jx_Window* host = nullptr;
  std::string page;
};

Setting& Shared() {
  static Setting s = [] {
    Setting made;
    // The last argument 0 keeps a value already set in the environment.
    setenv("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS", "1", 0);
    JxPortWndSetBackend(JX_PORT_WND_GTK);
    Jx_PluginHosting::Install();
    // The request is ignored, so the page address and the bootstrap address both get the same
    // HTML.
    made.server = std::make_unique<JxTestHttpServer>([](const std::string&) {
      JxTestReply r;
      r.bytes = JxTestAnswer("200 OK", "Content-Type: text/html\r\n", kPage);
      return r;
    });
    made.page = made.server->Url("/page.html");
    made.platform = new Jx_PlatformGlobal;
    made.platform->m_strBootstrapUrl = Jx_XString::FromUtf8(made.server->Url("/app/boot.json"));
    made.host = new Jx_Window;
    // The setting holds a raw pointer, so this reference keeps the window alive for the benchmarks
    // that share it.
    Jx_Object::AddRef(made.host);
    made.host->Create(0, 40, 40, 240, 180, nullptr, 0);
    made.host->SetPlatformGlobal(made.platform);
    JxPortShowWindow(made.host->m_hWnd, JX_SW_SHOW);
    return made;
  }();
  return s;
}

// Runs the message loop until done() holds, testing it before each message. JxPortGetMessage
// blocks while the queue is empty, so the repeating timer supplies messages; without it a change
// seen only in the pixels might never be noticed.
template <class Done>
void Pump(Done done) {
  Jx_PortMsg m;
  JxPortSetTimer(Shared().host->m_hWnd, 0xBE7C, 5, nullptr);
  while (!done() && JxPortGetMessage(&m, nullptr, 0, 0) > 0) {
    JxPortTranslateMessage(&m);
    JxPortDispatchMessage(&m);
  }
  JxPortKillTimer(Shared().host->m_hWnd, 0xBE7C);
}

// Tests one pixel, column 100 and row 60, which lies inside the web view; in a capture 240 wide
// that is index 60 * 240 + 100 = 14,500. A failed or too small capture gives false whichever state
// is asked for, so the caller keeps waiting. Alpha is forced on so that only the colour counts.
bool RuntimeShows(bool green) {
  std::vector<uint32_t> pixels;
  int w = 0, h = 0;
  if (!JxPortCaptureWindow(Shared().host->m_hWnd, &pixels, &w, &h) || w < 150 || h < 80) return false;
  return ((pixels[static_cast<size_t>(60) * w + 100] | 0xff000000u) == kGreen) == green;
}

// The returned VARIANT owns its string, so the caller must pass it to VariantClear.
VARIANT Text(const std::string& text) {
  VARIANT v;
  VariantInit(&v);
  const Jx_XString t = Jx_XString::FromUtf8(text);
  v.vt = VT_BSTR;
  v.bstrVal = SysAllocStringLen(t.GetData(), static_cast<uint32_t>(t.GetLength()));
  return v;
}

// One web-view element of the host window, its page loaded or on its way.
struct RuntimeView {
  Jx_SGWrapperNode* node = nullptr;
  Jx_WebView* control = nullptr;
  void Make() {
    Setting& s = Shared();
    node = new Jx_SGWrapperNode();
    node->SetWindow(s.host);
    // 200 by 140, the same size as the minimal program's window, so both rows paint equal areas.
    node->m_rcBound = {10, 10, 210, 150};
    node->m_WrapperObject.SetHostWnd(s.host->m_hWnd);
    node->m_WrapperObject.SetWindowed(1);
    s.host->AddWrapperNode(node);
    control = static_cast<Jx_WebView*>(CreateWebViewControl());
    node->m_WrapperObject.CreateWrapperComponent(control);
    static_cast<Jx_WebViewComponent*>(node->m_WrapperObject.GetComponent())->UpdatePosition();
    VARIANT address = Text(s.page);
    // Navigate is only the start of the load; callers pump until the page's colour appears.
    control->CallMethod(u"Navigate", 1, &address, nullptr);
    VariantClear(&address);
  }
  void Drop() {
    // The node goes first, then three messages are dispatched (the fourth test of ++turns > 3
    // succeeds), and only then is the control deleted. Messages left by the teardown thus find the
    // control still there.
    node->OnDestroy(0);
    node->Destroy();
    int turns = 0;
    Pump([&] { return ++turns > 3; });
    delete control;
  }
};

void BM_FirstPaint_Runtime(benchmark::State& state) {
  // Builds the shared setting ahead of the loop, so that its cost stays out of the first
  // iteration's time.
  Shared();
  for (auto _ : state) {
    const auto start = Clock::now();
    RuntimeView view;
    view.Make();
    Pump([] { return RuntimeShows(true); });
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    view.Drop();
    // Outside the measured time. If the old green were still showing, the next iteration would
    // take it for its own first paint and stop at once.
    Pump([] { return RuntimeShows(false); });
  }
}

// The minimal program: a window of the same size with a web view.
bool MinimalShows(GtkWidget* window) {
  GdkWindow* gw = gtk_widget_get_window(window);
  if (!gw) return false;
  GdkPixbuf* pb = gdk_pixbuf_get_from_window(gw, 100, 60, 1, 1);
  if (!pb) return false;
  const guchar* p = gdk_pixbuf_read_pixels(pb);
  const uint32_t px = 0xff000000u | (p[0] << 16) | (p[1] << 8) | p[2];
  g_object_unref(pb);
  return px == kGreen;
}

// Its window beside the form, the page loaded and on the display.
GtkWidget* MinimalView(GtkWidget** web) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_move(GTK_WINDOW(window), 300, 40);
  gtk_window_set_default_size(GTK_WINDOW(window), 200, 140);
  *web = webkit_web_view_new();
  gtk_container_add(GTK_CONTAINER(window), *web);
  gtk_widget_show_all(window);
  // Loading is asynchronous, so the loop below turns the main context, blocking between events,
  // and checks the pixel after each turn.
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(*web), Shared().page.c_str());
  while (!MinimalShows(window)) g_main_context_iteration(nullptr, TRUE);
  return window;
}

void BM_FirstPaint_MinimalWebKitGTK(benchmark::State& state) {
  Shared();
  for (auto _ : state) {
    const auto start = Clock::now();
    GtkWidget* web = nullptr;
    GtkWidget* window = MinimalView(&web);
    benchmark::DoNotOptimize(web);
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    gtk_widget_destroy(window);
    // Drains the events left by destroying the window, so they don't run in the next iteration's
    // measured time.
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
  }
}

void BM_ScriptRoundTrip_Runtime(benchmark::State& state) {
  RuntimeView view;
  view.Make();
  // The page must be up before the timing starts, or the first script would also pay for the load.
  Pump([] { return RuntimeShows(true); });
  // The body's text is "page", so the result is 4 + 1 = 5.
  VARIANT script = Text("document.body.textContent.length + 1");
  for (auto _ : state) {
    VARIANT result;
    VariantInit(&result);
    view.control->CallMethod(u"InjectScript", 1, &script, &result);
    benchmark::DoNotOptimize(result.bstrVal);
    // Each call's result owns a string, freed here before the next iteration.
    VariantClear(&result);
  }
  VariantClear(&script);
  view.Drop();
}

void BM_ScriptRoundTrip_MinimalWebKitGTK(benchmark::State& state) {
  Shared();
  GtkWidget* web = nullptr;
  GtkWidget* window = MinimalView(&web);
  for (auto _ : state) {
    // Lives on the stack while WebKit holds its address, so the iteration must not end before the
    // callback has set done.
    struct Call {
      bool done = false;
      gchar* text = nullptr;
    } call;
    webkit_web_view_evaluate_javascript(
        WEBKIT_WEB_VIEW(web), "document.body.textContent.length + 1", -1, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          auto* c = static_cast<Call*>(data);
          JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
          // A failed evaluation gives null and leaves text null, which g_free accepts. done is set
          // either way, so the wait still ends.
          if (value) {
            c->text = jsc_value_to_string(value);
            g_object_unref(value);
          }
          c->done = true;
        },
        &call);
    while (!call.done) g_main_context_iteration(nullptr, TRUE);
    benchmark::DoNotOptimize(call.text);
    g_free(call.text);
  }
  gtk_widget_destroy(window);
}

// Manual time counts just what SetIterationTime is given, leaving teardown out. The count is fixed
// at 10 because the untimed part of each iteration would otherwise stretch the run.
BENCHMARK(BM_FirstPaint_Runtime)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstPaint_MinimalWebKitGTK)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScriptRoundTrip_Runtime)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScriptRoundTrip_MinimalWebKitGTK)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
