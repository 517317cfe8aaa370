// Styling a 1000-node form against the application theme of the CSS tests:
// the scene graph searches, merges and converts the styles of every node;
// beside it GTK resolves the same rules for 1000 style contexts and reads
// the same properties (background, colour, font, border, padding, opacity).
// Both resolve from scratch each round: the graph clears its matches first,
// GTK gets its paths set again, which drops its cached styles.
#include <benchmark/benchmark.h>
#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "bench_theme.h"
#include "bench_window.h"
#include "host/jx_platformglobal.h"
#include "scenegraph/jx_scenegraph.h"
#include "scenegraph/jx_sgcontainernode.h"
#include "scenegraph/jx_sgcontrolnode.h"
#include "scenegraph/jx_sgtextnode.h"
#include "scenegraph/jx_sgwindowlink.h"

namespace {

// The form: 40 panels of 12 controls, each control with a text child.
constexpr int kPanels = 40;
constexpr int kControls = 12;
const char* const kTypes[] = {"Button", "Edit", "Label", "Radio", "Spin", "Slider", "Tab", "ToolButton"};
const char* const kClasses[] = {"", "primary", "compact"};

std::string ControlClass(int i) {
  std::string cls = kTypes[i % 8];
  const char* extra = kClasses[i % 3];
  if (*extra) cls += std::string(" ") + extra;
  return cls;
}


struct Form {
  Form() {
    platform = new Jx_PlatformGlobal;
    Jx_Object::AddRef(platform);
    window.m_pPlatform = platform;
    platform->AddCss(Jx_XString(u"theme.css"), Jx_XString::FromUtf8(BenchTheme().c_str()), 10);
    root.SetWindow(&window);
    for (int p = 0; p < kPanels; ++p) {
      auto* panel = new Jx_SGControlNode;
      panel->SetWindow(&window);
      panel->SetCssNodeControlType(0);
      panel->SetCssNodeInfoClass(Jx_XString(p % 2 ? u"Panel" : u"Dialog"));
      root.AddChildNode(panel);
      panels.push_back(panel);
      for (int c = 0; c < kControls; ++c) {
        auto* control = new Jx_SGControlNode;
        control->SetWindow(&window);
        control->SetCssNodeControlType(0);
        control->SetCssNodeInfoClass(Jx_XString::FromUtf8(ControlClass(p * kControls + c).c_str()));
        panel->AddChildNode(control);
        auto* text = new Jx_SGTextNode;
        text->SetWindow(&window);
        text->SetCssNodeInfoClass(Jx_XString(u"drovtextitem"));
        control->AddChildNode(text);
        leaves.push_back(control);
        leaves.push_back(text);
      }
    }
  }
  ~Form() {
    for (size_t i = 0; i < leaves.size(); i += 2) {
      leaves[i]->UnlinkChildNode(leaves[i + 1]);
      leaves[i]->GetParent()->UnlinkChildNode(leaves[i]);
      delete leaves[i + 1];
      delete leaves[i];
    }
    for (Jx_SGNode* panel : panels) {
      root.UnlinkChildNode(panel);
      delete panel;
    }
    window.m_pPlatform = nullptr;
    Jx_Object::Release(platform);
  }
  int NodeCount() const { return static_cast<int>(panels.size() + leaves.size()); }

  Jx_PlatformGlobal* platform = nullptr;
  BenchWindow window;
  Jx_SGContainerNode root;
  std::vector<Jx_SGNode*> panels;
  std::vector<Jx_SGNode*> leaves;
};

void BM_DrovanaFetchAndConvert(benchmark::State& state) {
  Form form;
  // The theme must reach the form: a Button control gets sheet values.
  form.root.ResetCssAll();
  auto* first = static_cast<Jx_SGControlNode*>(form.leaves[0]);
  if (!first->m_Style.Effective(JX_CSS_PROP_COLOR)) state.SkipWithError("the theme styled nothing");
  for (auto _ : state) {
    form.root.ResetCssAll();
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * form.NodeCount());
}
BENCHMARK(BM_DrovanaFetchAndConvert)->Unit(benchmark::kMicrosecond);

// A script changes the class of the form's root, which restyles the whole
// 1000-node subtree below it (the root itself has no style of its own, so
// the restyle is asked for here whatever the class call answers).
void BM_DrovanaClassChange(benchmark::State& state) {
  Form form;
  form.root.ResetCssAll();
  const Jx_XString classes[2] = {Jx_XString(u"Form"), Jx_XString(u"Form compact")};
  int round = 0;
  for (auto _ : state) {
    form.root.SetCssNodeInfoClass(classes[++round & 1]);
    form.root.ResetCssAll();
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * form.NodeCount());
}
BENCHMARK(BM_DrovanaClassChange)->Unit(benchmark::kMicrosecond);

void IgnoreError(GtkCssProvider*, GtkCssSection*, GError*, gpointer) {}

// One GTK style context per node of the same form.
struct GtkForm {
  GtkForm() {
    provider = gtk_css_provider_new();
    g_signal_connect(provider, "parsing-error", G_CALLBACK(IgnoreError), nullptr);
    gtk_css_provider_load_from_data(provider, BenchTheme().data(), static_cast<gssize>(BenchTheme().size()), nullptr);
    for (int p = 0; p < kPanels; ++p) {
      GtkWidgetPath* panel = gtk_widget_path_new();
      gtk_widget_path_iter_set_object_name(panel, gtk_widget_path_append_type(panel, GTK_TYPE_BOX),
                                           p % 2 ? "Panel" : "Dialog");
      Add(panel);
      for (int c = 0; c < kControls; ++c) {
        const int i = p * kControls + c;
        GtkWidgetPath* control = gtk_widget_path_copy(panel);
        const gint at = gtk_widget_path_append_type(control, GTK_TYPE_BUTTON);
        gtk_widget_path_iter_set_object_name(control, at, kTypes[i % 8]);
        if (*kClasses[i % 3]) gtk_widget_path_iter_add_class(control, at, kClasses[i % 3]);
        GtkWidgetPath* text = gtk_widget_path_copy(control);
        const gint t = gtk_widget_path_append_type(text, GTK_TYPE_LABEL);
        gtk_widget_path_iter_add_class(text, t, "drovtextitem");
        Add(control);
        Add(text);
      }
      gtk_widget_path_unref(panel);
    }
  }
  ~GtkForm() {
    for (GtkStyleContext* c : contexts) g_object_unref(c);
    for (GtkWidgetPath* p : paths) gtk_widget_path_unref(p);
    g_object_unref(provider);
  }
  void Add(GtkWidgetPath* path) {
    GtkStyleContext* context = gtk_style_context_new();
    gtk_style_context_add_provider(context, GTK_STYLE_PROVIDER(provider), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    paths.push_back(gtk_widget_path_copy(path));
    contexts.push_back(context);
  }
  GtkCssProvider* provider = nullptr;
  std::vector<GtkWidgetPath*> paths;
  std::vector<GtkStyleContext*> contexts;
};

void BM_GtkStyleContexts(benchmark::State& state) {
  GtkForm form;
  for (auto _ : state) {
    for (size_t i = 0; i < form.contexts.size(); ++i) {
      GtkStyleContext* context = form.contexts[i];
      gtk_style_context_set_path(context, form.paths[i]);
      GdkRGBA* background = nullptr;
      GdkRGBA colour;
      PangoFontDescription* font = nullptr;
      GtkBorder border, padding;
      gint radius = 0;
      gdouble opacity = 1;
      gtk_style_context_get(context, GTK_STATE_FLAG_NORMAL, "background-color", &background, "font", &font,
                            "border-radius", &radius, "opacity", &opacity, nullptr);
      gtk_style_context_get_color(context, GTK_STATE_FLAG_NORMAL, &colour);
      gtk_style_context_get_border(context, GTK_STATE_FLAG_NORMAL, &border);
      gtk_style_context_get_padding(context, GTK_STATE_FLAG_NORMAL, &padding);
      benchmark::DoNotOptimize(colour);
      gdk_rgba_free(background);
      pango_font_description_free(font);
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(form.contexts.size()));
}
BENCHMARK(BM_GtkStyleContexts)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  if (!gtk_init_check(&argc, &argv)) {
    fprintf(stderr, "no display: run under xvfb-run\n");
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
