// An editing engine laying out a 1 MB multi-line text (Latin and Hangul,
// word wrap, 600 x 400) and publishing it, in full, after one character
// changed in the middle through a new value, and after one character typed,
// deleted or a short text pasted at a caret in the middle; GtkTextView
// laying out the same text in the same font and making the same edits
// (layout validated by its idle handlers).
#include <benchmark/benchmark.h>
#include <gtk/gtk.h>

#include <memory>
#include <string>

#include "bench_gtktextview.h"
#include "text/jx_inputcontext.h"
#include "text/jx_inputhost.h"

namespace {

struct NullHost : Jx_InputHost {
  int CanPublish() override { return 1; }
  int Publish(Jx_InputDrawInfo* record) override {
    delete record;
    return 1;
  }
  void RequestRepaint() override {}
  void LinkInputContext(Jx_InputContext*, int) override {}
  int PostScrollMessage(Jx_InputContext*, int, int) override { return 0; }
};

// About 1 MB of UTF-8: lines of Latin words and Hangul syllables.
const std::u16string& Text() {
  static const std::u16string text = [] {
    std::u16string t;
    size_t bytes = 0;
    for (int line = 0; bytes < 1000000; ++line) {
      for (int w = 0; w < 8; ++w) {
        t += u"lorem ipsum dolor ";
        bytes += 18;
      }
      for (int w = 0; w < 6; ++w) {
        t += u"\uD55C\uAD6D\uC5B4 ";
        bytes += 10;
      }
      t += u"\n";
      bytes += 1;
    }
    return t;
  }();
  return text;
}

std::unique_ptr<Jx_InputContext> Engine(NullHost& host) {
  auto engine = std::make_unique<Jx_InputContext>();
  engine->Create(&host);
  engine->SetFontInfo(Jx_VGFontInfo(Jx_XString(u"DejaVu Sans"), -16, 0));
  engine->SetClientRect(600, 400);
  engine->SetUseMultiline(1);
  engine->SetWordWrap(0x40);
  return engine;
}

void BM_OursFullLayout(benchmark::State& state) {
  NullHost host;
  const Jx_XString text(Text());
  int lines = 0;
  for (auto _ : state) {
    // A fresh engine each time: an unchanged text would not be laid out
    // again.
    state.PauseTiming();
    auto engine = Engine(host);
    state.ResumeTiming();
    engine->SetValue(text, 0);
    lines = engine->GetLineCount();
    state.PauseTiming();
    engine.reset();
    state.ResumeTiming();
  }
  state.counters["lines"] = lines;
}

void BM_OursOneCharacterChange(benchmark::State& state) {
  NullHost host;
  auto engine = Engine(host);
  std::u16string text = Text();
  engine->SetValue(Jx_XString(text), 0);
  const size_t middle = text.size() / 2;
  for (auto _ : state) {
    // Making the new 1 MB value is the caller's work, not the engine's.
    state.PauseTiming();
    text[middle] = text[middle] == u'x' ? u'y' : u'x';
    const Jx_XString value(text);
    state.ResumeTiming();
    engine->SetValue(value, 0);
  }
}

// A short paste: a few words across one line break.
const char16_t kPaste[] = u"pasted words\nand more ";

// One edit at the caret in the middle of the laid-out text, as typing,
// deleting or pasting does it.
template <typename Edit>
void OursEdit(benchmark::State& state, Edit edit) {
  NullHost host;
  auto engine = Engine(host);
  engine->SetValue(Jx_XString(Text()), 0);
  const int middle = static_cast<int>(Text().size() / 2);
  engine->SetSelect(middle, middle, 0, 0, 0);
  for (auto _ : state) edit(*engine);
}

void BM_OursTypeCharacter(benchmark::State& state) {
  const Jx_XString x(u"x");
  OursEdit(state, [&x](Jx_InputContext& e) { e.InsertText(x, 1); });
}

void BM_OursDeleteCharacter(benchmark::State& state) {
  OursEdit(state, [](Jx_InputContext& e) { e.DeleteText(1); });
}

void BM_OursPasteText(benchmark::State& state) {
  const Jx_XString paste(kPaste);
  OursEdit(state, [&paste](Jx_InputContext& e) { e.InsertText(paste, 1); });
}

struct GtkView : BenchGtkTextView {
  GtkView() : BenchGtkTextView(false) {}
};

std::string Utf8() {
  gchar* s = g_utf16_to_utf8(reinterpret_cast<const gunichar2*>(Text().data()), static_cast<glong>(Text().size()),
                             nullptr, nullptr, nullptr);
  std::string out(s);
  g_free(s);
  return out;
}

void BM_GtkTextViewFullLayout(benchmark::State& state) {
  GtkView v;
  const std::string text = Utf8();
  for (auto _ : state) {
    gtk_text_buffer_set_text(v.buffer, text.c_str(), static_cast<gint>(text.size()));
    GtkView::Settle();
  }
}

void BM_GtkTextViewOneCharacterChange(benchmark::State& state) {
  GtkView v;
  const std::string text = Utf8();
  gtk_text_buffer_set_text(v.buffer, text.c_str(), static_cast<gint>(text.size()));
  GtkView::Settle();
  const gint middle = gtk_text_buffer_get_char_count(v.buffer) / 2;
  bool x = false;
  for (auto _ : state) {
    GtkTextIter a, b;
    gtk_text_buffer_get_iter_at_offset(v.buffer, &a, middle);
    gtk_text_buffer_get_iter_at_offset(v.buffer, &b, middle + 1);
    gtk_text_buffer_delete(v.buffer, &a, &b);
    gtk_text_buffer_get_iter_at_offset(v.buffer, &a, middle);
    gtk_text_buffer_insert(v.buffer, &a, (x = !x) ? "x" : "y", 1);
    GtkView::Settle();
  }
}

// The same edits at the view's cursor in the middle.
template <typename Edit>
void GtkEdit(benchmark::State& state, Edit edit) {
  GtkView v;
  const std::string text = Utf8();
  gtk_text_buffer_set_text(v.buffer, text.c_str(), static_cast<gint>(text.size()));
  GtkTextIter middle;
  gtk_text_buffer_get_iter_at_offset(v.buffer, &middle, gtk_text_buffer_get_char_count(v.buffer) / 2);
  gtk_text_buffer_place_cursor(v.buffer, &middle);
  GtkView::Settle();
  for (auto _ : state) {
    edit(v.buffer);
    GtkView::Settle();
  }
}

void BM_GtkTextViewTypeCharacter(benchmark::State& state) {
  GtkEdit(state, [](GtkTextBuffer* b) { gtk_text_buffer_insert_at_cursor(b, "x", 1); });
}

void BM_GtkTextViewDeleteCharacter(benchmark::State& state) {
  GtkEdit(state, [](GtkTextBuffer* b) {
    GtkTextIter at;
    gtk_text_buffer_get_iter_at_mark(b, &at, gtk_text_buffer_get_insert(b));
    gtk_text_buffer_backspace(b, &at, TRUE, TRUE);
  });
}

void BM_GtkTextViewPasteText(benchmark::State& state) {
  gchar* paste = g_utf16_to_utf8(reinterpret_cast<const gunichar2*>(kPaste), -1, nullptr, nullptr, nullptr);
  GtkEdit(state, [paste](GtkTextBuffer* b) { gtk_text_buffer_insert_at_cursor(b, paste, -1); });
  g_free(paste);
}

}  // namespace

BENCHMARK(BM_OursFullLayout)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_OursOneCharacterChange)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_OursTypeCharacter)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_OursDeleteCharacter)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_OursPasteText)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_GtkTextViewFullLayout)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_GtkTextViewOneCharacterChange)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_GtkTextViewTypeCharacter)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_GtkTextViewDeleteCharacter)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_GtkTextViewPasteText)->Unit(benchmark::kMillisecond)->Iterations(30);

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
