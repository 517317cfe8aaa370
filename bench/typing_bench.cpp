// Typing into the middle of a 1 MB multi-line text (600 x 400, word wrap):
// the editing engine takes each key as the window hands it over (key down,
// character, key up) and publishes its draw record; GtkTextView takes the
// same key presses as toolkit events and validates its layout after each.
// Each iteration types the keys; the per-key figure is the counter.
#include <benchmark/benchmark.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "bench_gtktextview.h"
#include "port/jx_port_window.h"
#include "text/jx_inputcontext.h"
#include "text/jx_inputhost.h"

namespace {

// 1,000 keys; TYPING_BENCH_KEYS sets another count for a quick look.
int Keys() {
  static const int keys = [] {
    const char* v = std::getenv("TYPING_BENCH_KEYS");
    const int n = v ? std::atoi(v) : 0;
    // An unset, non-numeric, zero or negative value gives 1000, since atoi returns 0 for text such
    // as "abc".
    return n > 0 ? n : 1000;
  }();
  return keys;
}

// Stands in for the window: it accepts each draw record and counts it, but paints nothing, so no
// drawing enters the engine's figure.
struct CountingHost : Jx_InputHost {
  int CanPublish() override { return 1; }
  int Publish(Jx_InputDrawInfo* record) override {
    // The host owns the record it is handed and must free it, or every publish would leak one.
    delete record;
    ++published;
    return 1;
  }
  void RequestRepaint() override {}
  void LinkInputContext(Jx_InputContext*, int) override {}
  int PostScrollMessage(Jx_InputContext*, int, int) override { return 0; }
  long published = 0;
};

// About 1 MB: lines of words, about 90 characters each, ending in LF
// (TYPING_BENCH_CRLF=1: in CR LF, which the engine shows as one break).
const std::u16string& Text() {
  static const std::u16string text = [] {
    const char* crlf = std::getenv("TYPING_BENCH_CRLF");
    const std::u16string line = std::u16string(u"the quick brown fox jumps over the lazy dog while typing goes on in the "
                                               u"middle of it") +
                                (crlf && *crlf == '1' ? u"\r\n" : u"\n");
    // Whole lines are added until the size reaches 1,000,000 units. With LF a line is 84
    // characters and a break, 85 units, which gives 11,765 lines or 1,000,025 units.
    std::u16string t;
    while (t.size() < 1000000) t += line;
    return t;
  }();
  return text;
}

// Hands the message straight to the engine, with no window or message queue in between.
void Send(Jx_InputContext& engine, uint32_t message, uint64_t wParam) {
  Jx_PortMsg m;
  m.message = message;
  m.wParam = wParam;
  m.lParam = 0x001e0001;
  engine.PreTranslateMessage(m);
}

void BM_OursTyping(benchmark::State& state) {
  // Declared before the engine, which is given its address, so that it is destroyed after the
  // engine.
  CountingHost host;
  Jx_InputContext engine;
  engine.Create(&host);
  engine.SetFontInfo(Jx_VGFontInfo(Jx_XString(u"DejaVu Sans"), -16, 0));
  engine.SetClientRect(600, 400);
  engine.SetUseMultiline(1);
  engine.SetWordWrap(0x40);
  engine.SetValue(Jx_XString(Text()), 0);
  engine.RecalcLineInfo(JX_IDI_ALL, 0);
  const int middle = static_cast<int>(Text().size() / 2);
  for (auto _ : state) {
    // Equal ends make an empty selection, a caret. It is set again in each round because the text
    // was replaced after the last one.
    engine.SetSelect(middle, middle, 0, 0, 0);
    for (int i = 0; i < Keys(); ++i) {
      Send(engine, JX_WM_KEYDOWN, 'A');
      // The character message carries the lower-case letter, while key down and key up carry the
      // key's code, 'A'.
      Send(engine, JX_WM_CHAR, 'a');
      Send(engine, JX_WM_KEYUP, 'A');
    }
    state.PauseTiming();
    // Restores the text with the timer stopped, so that another round would not start with the
    // letters typed in this one.
    engine.SetValue(Jx_XString(Text()), 0);
    engine.RecalcLineInfo(JX_IDI_ALL, 0);
    state.ResumeTiming();
  }
  // The rate is keys per second, and inverting it gives seconds per key: 1,000 keys in 0.5 s are
  // 2,000 per second, shown as 0.0005 s.
  state.counters["per_key"] = benchmark::Counter(static_cast<double>(Keys()) * state.iterations(),
                                                 benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  // Counts from the host's creation, so it includes any records published while the text was set
  // up or restored.
  state.counters["published"] = static_cast<double>(host.published);
}

struct GtkView : BenchGtkTextView {
  GtkView() : BenchGtkTextView(true) {}
  void Key(GdkEventType type) {
    GdkEvent* e = gdk_event_new(type);
    // gdk_event_free drops a reference to the window and frees the string, so the event needs its
    // own reference here and its own copy of the string below.
    e->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(view)));
    e->key.send_event = TRUE;
    e->key.time = GDK_CURRENT_TIME;
    e->key.keyval = GDK_KEY_a;
    e->key.hardware_keycode = 38;
    e->key.string = g_strdup(type == GDK_KEY_PRESS ? "a" : "");
    e->key.length = type == GDK_KEY_PRESS ? 1 : 0;
    gdk_event_set_device(e, gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_display_get_default())));
    gtk_widget_event(view, e);
    gdk_event_free(e);
  }
};

void BM_GtkTextViewTyping(benchmark::State& state) {
  GtkView v;
  gchar* utf8 = g_utf16_to_utf8(reinterpret_cast<const gunichar2*>(Text().data()), static_cast<glong>(Text().size()),
                                nullptr, nullptr, nullptr);
  const std::string text(utf8);
  g_free(utf8);
  // GTK counts this offset in characters. The text is plain ASCII, so UTF-16 units and characters
  // agree and both sides type at the same place.
  const gint middle = static_cast<gint>(Text().size() / 2);
  for (auto _ : state) {
    state.PauseTiming();
    gtk_text_buffer_set_text(v.buffer, text.c_str(), static_cast<gint>(text.size()));
    GtkTextIter at;
    gtk_text_buffer_get_iter_at_offset(v.buffer, &at, middle);
    gtk_text_buffer_place_cursor(v.buffer, &at);
    // Called before the timer resumes, so that its work on the newly set text is not charged to
    // the keys.
    GtkView::Settle();
    state.ResumeTiming();
    for (int i = 0; i < Keys(); ++i) {
      v.Key(GDK_KEY_PRESS);
      v.Key(GDK_KEY_RELEASE);
      GtkView::Settle();
    }
  }
  state.counters["per_key"] = benchmark::Counter(static_cast<double>(Keys()) * state.iterations(),
                                                 benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  // A check that the keys arrived: with LF text and 1,000 keys, one letter per press makes
  // 1,001,025.
  state.counters["chars"] = gtk_text_buffer_get_char_count(v.buffer);
}

}  // namespace

// One iteration already types all the keys; each repetition calls the function again, with a new
// engine or view.
BENCHMARK(BM_OursTyping)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_GtkTextViewTyping)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

int main(int argc, char** argv) {
  // GTK must be initialised before a benchmark creates widgets. It also takes its own options out
  // of the arguments before the benchmark library parses them.
  gtk_init(&argc, &argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
