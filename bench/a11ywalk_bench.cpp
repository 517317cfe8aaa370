// One assistive-tool walk (role, name, states and extents of every object)
// over a form of 1,000 elements in the runtime's window, beside the same
// walk over a GTK 3 window of 1,000 equivalent widgets (buttons, labels and
// entries in boxes), in one run on one private accessibility bus. Each
// iteration's time is the walk as the tool measures it (its start-up not
// counted). Runs under a display (xvfb-run -a).
#include <benchmark/benchmark.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench_window.h"
#include "host/jx_platformglobal.h"
#include "port/jx_port_window.h"
#include "scenegraph/jx_sgcontainernode.h"
#include "scenegraph/jx_sgcontrolnode.h"
#include "scenegraph/jx_sginputnode.h"
#include "scenegraph/jx_sgtextnode.h"
#include "scenegraph/jx_winaccessible.h"

extern char** environ;

namespace {

constexpr int kElements = 1000;

// The form: a frame with 1,000 elements, a third each buttons, labels and
// edits, with their accessible names.
class Form {
 public:
  Form() {
    m_pPlatform = new Jx_PlatformGlobal;
    Jx_Object::AddRef(m_pPlatform);
    m_pPlatform->m_nAccessibilityEnabled = 1;
    m_Window.m_pPlatform = m_pPlatform;
    m_Window.m_Graph.SetSceneSize(800, 600);
    auto* frame = new Jx_SGContainerNode();
    Add(m_Window.m_Graph.GetRootNode(), frame, {0, 0, 800, 600});
    for (int i = 0; i < kElements; ++i) {
      const Jx_Rect r{(i % 10) * 80, (i / 10) * 6, (i % 10) * 80 + 70, (i / 10) * 6 + 5};
      Jx_SGNode* node;
      switch (i % 3) {
        case 0: {
          auto* c = new Jx_SGControlNode();
          c->SetAccessibileRole(43);
          node = c;
          break;
        }
        case 1: node = new Jx_SGTextNode(); break;
        default: node = new Jx_SGInputNode(); break;
      }
      node->SetAccessibileLabel(Jx_XString::FromUtf8("element " + std::to_string(i)));
      Add(frame, node, r);
    }
  }
  ~Form() {
    m_Window.m_Graph.Destroy();
    Jx_Object::Release(m_pPlatform);
  }
  BenchWindow* Window() { return &m_Window; }

 private:
  void Add(Jx_SGNode* parent, Jx_SGNode* node, const Jx_Rect& r) {
    node->SetWindow(&m_Window);
    node->SetBoundRect(r);
    parent->AddChildNode(node);
  }
  BenchWindow m_Window;
  Jx_PlatformGlobal* m_pPlatform = nullptr;
};

Form* g_form = nullptr;
pid_t g_gtk = 0;
JX_HWND g_hwnd = nullptr;

int64_t FormProc(JX_HWND hwnd, uint32_t msg, uint64_t wParam, int64_t lParam) {
  if (msg == 0x003D && g_form) {
    bool useDefault = false;
    const int64_t answer = JxSGAnswerGetObject(g_form->Window(), hwnd, wParam, lParam, &useDefault);
    if (!useDefault) return answer;
  }
  return JxPortDefWindowProc(hwnd, msg, wParam, lParam);
}

// The GTK peer, in a process of its own: 1,000 widgets in boxes.
[[noreturn]] void ServeGtk() {
  gtk_init(nullptr, nullptr);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWidget* rows = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  GtkWidget* row = nullptr;
  for (int i = 0; i < kElements; ++i) {
    if (i % 10 == 0) {
      row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
      gtk_container_add(GTK_CONTAINER(rows), row);
    }
    const std::string name = "element " + std::to_string(i);
    GtkWidget* w = i % 3 == 0 ? gtk_button_new_with_label(name.c_str())
                   : i % 3 == 1 ? gtk_label_new(name.c_str())
                                : gtk_entry_new();
    gtk_container_add(GTK_CONTAINER(row), w);
  }
  gtk_container_add(GTK_CONTAINER(window), rows);
  gtk_widget_show_all(window);
  gtk_main();
  _exit(0);
}

// Runs the walker on the process; pumps this thread's messages meanwhile
// when it serves the form. The walk's seconds, or a negative value; the
// objects walked in *objects.
double Walk(pid_t target, bool pump, int* objects) {
  const std::string out = "/tmp/a11ywalk_" + std::to_string(getpid()) + ".txt";
  const std::string script = std::string(JX_BENCH_SOURCE_DIR) + "/a11y_walk.py";
  const std::string pid = std::to_string(target);
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const char* argv[] = {"/usr/bin/python3", script.c_str(), pid.c_str(), nullptr};
  pid_t child = 0;
  if (posix_spawn(&child, argv[0], &files, nullptr, const_cast<char**>(argv), environ) != 0) return -1;
  posix_spawn_file_actions_destroy(&files);
  int status = 0;
  if (pump) {
    // A timer wakes the loop, so the walker's end is seen between requests.
    JxPortSetTimer(g_hwnd, 1, 20, nullptr);
    Jx_PortMsg m;
    while (waitpid(child, &status, WNOHANG) != child && JxPortGetMessage(&m, nullptr, 0, 0) > 0) {
      JxPortTranslateMessage(&m);
      JxPortDispatchMessage(&m);
    }
    JxPortKillTimer(g_hwnd, 1);
  } else {
    waitpid(child, &status, 0);
  }
  double seconds = -1;
  int count = 0;
  if (FILE* f = std::fopen(out.c_str(), "r")) {
    if (std::fscanf(f, "%lf %d", &seconds, &count) != 2) seconds = -1;
    std::fclose(f);
  }
  std::remove(out.c_str());
  *objects = count;
  return seconds;
}


void BM_WalkRuntimeForm(benchmark::State& state) {
  int objects = 0;
  for (auto _ : state) {
    const double s = Walk(getpid(), true, &objects);
    if (s < 0) {
      state.SkipWithError("the walk failed");
      return;
    }
    state.SetIterationTime(s);
  }
  state.counters["objects"] = objects;
}

void BM_WalkGtkWindow(benchmark::State& state) {
  int objects = 0;
  for (auto _ : state) {
    const double s = Walk(g_gtk, false, &objects);
    if (s < 0) {
      state.SkipWithError("the walk failed");
      return;
    }
    state.SetIterationTime(s);
  }
  state.counters["objects"] = objects;
}

BENCHMARK(BM_WalkRuntimeForm)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_WalkGtkWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  // A private session bus, so the accessibility bus is the run's own.
  FILE* bus = popen("dbus-daemon --session --fork --print-address=1 --print-pid=1", "r");
  char address[512] = {}, busPid[32] = {};
  if (!bus || !fgets(address, sizeof address, bus) || !fgets(busPid, sizeof busPid, bus)) return 1;
  pclose(bus);
  address[std::strcspn(address, "\n")] = 0;
  setenv("DBUS_SESSION_BUS_ADDRESS", address, 1);
  unsetenv("NO_AT_BRIDGE");
  g_gtk = fork();
  if (g_gtk == 0) ServeGtk();

  if (!JxPortWndSetBackend(JX_PORT_WND_GTK)) return 1;
  Jx_PortWndClass cls;
  cls.name = u"JxA11yWalkBench";
  cls.proc = FormProc;
  JxPortRegisterClass(cls);
  g_form = new Form;
  g_hwnd = JxPortCreateWindow(0, cls.name, u"form", JX_WS_VISIBLE, 0, 0, 800, 600, nullptr);

  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  JxPortDestroyWindow(g_hwnd);
  delete g_form;
  kill(g_gtk, SIGTERM);
  waitpid(g_gtk, nullptr, 0);
  kill(static_cast<pid_t>(std::atoi(busPid)), SIGTERM);
  return 0;
}
