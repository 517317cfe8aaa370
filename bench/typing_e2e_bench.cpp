// Typing to the screen: the time from an XTEST key press to the first
// changed pixel of the edited text on the X server, for keys typed at the
// start of a 100 KB multi-line text. One side is the runtime on a form of
// the sample's framework (bench/typing_app/); the other a GTK 3 program, this
// one started with --gtk-peer, showing a GtkTextView of the same size with
// the same text and font. Both run on the same display, one after the
// other, and take the same keys.
//
//   xvfb-run -a typing_e2e_bench <drovana> <source folder> [keys]
//
// The bootstrap is written to a temporary folder, naming the application
// and the framework by their absolute addresses in the source folder.
//
// A key's figure ends at the first change of the text area that is wider
// than a caret: a caret's blink alone changes a strip one or two pixels
// wide. Between keys the screen settles for a moment, so each key is typed
// into an idle program.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "bench_gtktextview.h"
#include "bench_xprogram.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kPeerTitle = "Typing peer";
constexpr const char* kRuntimeTitle = "Typing bench";
// The text area inside either window: the form's input (14, 20, 612 x 400)
// less its border and padding.
constexpr int kAreaX = 22, kAreaY = 22, kAreaW = 596, kAreaH = 392;

std::string Text() {
  const std::string line = "the quick brown fox jumps over the lazy dog while typing goes on at the start of it\n";
  std::string text;
  while (text.size() < 100000) text += line;
  return text;
}

int RunPeer() {
  gtk_init(nullptr, nullptr);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), kPeerTitle);
  gtk_window_set_default_size(GTK_WINDOW(window), 640, 440);
  gtk_window_move(GTK_WINDOW(window), 80, 60);
  GtkWidget* fixed = gtk_fixed_new();
  GtkWidget* scrolled = gtk_scrolled_window_new(nullptr, nullptr);
  gtk_widget_set_size_request(scrolled, 612, 400);
  GtkWidget* view = gtk_text_view_new();
  gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(view), GTK_WRAP_WORD);
  BenchTextViewFont(view);
  const std::string text = Text();
  GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(view));
  gtk_text_buffer_set_text(buffer, text.c_str(), static_cast<int>(text.size()));
  GtkTextIter start;
  gtk_text_buffer_get_start_iter(buffer, &start);
  gtk_text_buffer_place_cursor(buffer, &start);
  gtk_container_add(GTK_CONTAINER(scrolled), view);
  gtk_fixed_put(GTK_FIXED(fixed), scrolled, 14, 20);
  gtk_container_add(GTK_CONTAINER(window), fixed);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_widget_show_all(window);
  gtk_widget_grab_focus(view);
  gtk_main();
  return 0;
}

// The area's pixels as the server gives them (32 bits each at depth 24).
std::vector<uint32_t> Area(Display* d, Window w) {
  std::vector<uint32_t> out;
  XImage* image = XGetImage(d, w, kAreaX, kAreaY, kAreaW, kAreaH, AllPlanes, ZPixmap);
  if (!image) return out;
  out.resize(static_cast<size_t>(kAreaW) * kAreaH);
  if (image->bits_per_pixel == 32) {
    for (int y = 0; y < kAreaH; ++y)
      std::memcpy(&out[static_cast<size_t>(y) * kAreaW], image->data + static_cast<size_t>(y) * image->bytes_per_line,
                  static_cast<size_t>(kAreaW) * 4);
  } else {
    for (int y = 0; y < kAreaH; ++y)
      for (int x = 0; x < kAreaW; ++x)
        out[static_cast<size_t>(y) * kAreaW + x] = static_cast<uint32_t>(XGetPixel(image, x, y));
  }
  XDestroyImage(image);
  return out;
}

// The width of the box around the pixels that differ; 0 when none does.
int ChangedWidth(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  if (a.size() != b.size()) return kAreaW;
  int left = kAreaW, right = -1;
  for (size_t i = 0; i < a.size(); ++i)
    if ((a[i] ^ b[i]) & 0xFFFFFF) {
      const int x = static_cast<int>(i % kAreaW);
      left = std::min(left, x);
      right = std::max(right, x);
    }
  return right < 0 ? 0 : right - left + 1;
}

// Waits until the area has not changed for `quiet` milliseconds (bounded).
void Settle(Display* d, Window w, int quiet) {
  std::vector<uint32_t> last = Area(d, w);
  auto since = Clock::now();
  const auto end = since + std::chrono::seconds(5);
  while (Clock::now() < end && Clock::now() - since < std::chrono::milliseconds(quiet)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::vector<uint32_t> now = Area(d, w);
    if (ChangedWidth(now, last) > 3) {
      last.swap(now);
      since = Clock::now();
    }
  }
}

struct Figures {
  double median = 0, mean = 0, p90 = 0;
  int missed = 0;
};

// Types `keys` letters into the window, each timed to its first visible
// change; `warm` more before that, untimed.
Figures Type(Display* d, Window w, int keys, int warm) {
  XSetInputFocus(d, w, RevertToParent, CurrentTime);
  XSync(d, False);
  Settle(d, w, 300);
  std::vector<double> ms;
  Figures f;
  for (int i = 0; i < warm + keys; ++i) {
    const char letter[2] = {static_cast<char>('a' + i % 26), 0};
    const KeyCode code = XKeysymToKeycode(d, XStringToKeysym(letter));
    const std::vector<uint32_t> before = Area(d, w);
    const auto start = Clock::now();
    XTestFakeKeyEvent(d, code, True, 0);
    XTestFakeKeyEvent(d, code, False, 0);
    XFlush(d);
    bool seen = false;
    while (Clock::now() - start < std::chrono::seconds(2)) {
      if (ChangedWidth(before, Area(d, w)) > 3) {
        seen = true;
        break;
      }
    }
    const double elapsed = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    if (i >= warm) {
      if (seen)
        ms.push_back(elapsed);
      else
        ++f.missed;
    }
    Settle(d, w, 40);
  }
  if (ms.empty()) return f;
  std::sort(ms.begin(), ms.end());
  f.median = ms[ms.size() / 2];
  f.p90 = ms[ms.size() * 9 / 10];
  for (double v : ms) f.mean += v;
  f.mean /= static_cast<double>(ms.size());
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "--gtk-peer") == 0) return RunPeer();
  if (argc < 3) {
    std::fprintf(stderr, "usage: xvfb-run -a %s <drovana> <source folder> [keys]\n", argv[0]);
    return 2;
  }
  const int keys = argc > 3 ? std::max(1, std::atoi(argv[3])) : 200;
  char folder[] = "/tmp/typing-bench-XXXXXX";
  if (!mkdtemp(folder)) return 1;
  const std::string source = argv[2];
  const std::string bootstrap = std::string(folder) + "/bootstrap.json";
  if (FILE* f = std::fopen(bootstrap.c_str(), "w")) {
    std::fprintf(f,
                 "{\"version\": \"1.0\", \"runtime\": {\"screen\": [{\"type\": \"desktop\", \"id\": \"desktop\"}],"
                 " \"vadl\": [{\"launch\": \"file://%s/bench/typing_app/typing.vadl.js\"}],"
                 " \"framework\": [\"file://%s/examples/sample/framework/framework.js\"]}}\n",
                 source.c_str(), source.c_str());
    std::fclose(f);
  }
  Display* d = XOpenDisplay(nullptr);
  if (!d) {
    std::fprintf(stderr, "no display: run under xvfb-run -a\n");
    return 1;
  }
  struct Side {
    const char* name;
    std::vector<std::string> args;
    const char* title;
    Figures figures;
  } sides[] = {
      {"runtime", {argv[1], "-k", "typingbench", "-s", "file://" + bootstrap}, kRuntimeTitle, {}},
      {"GtkTextView", {"/proc/self/exe", "--gtk-peer"}, kPeerTitle, {}},
  };
  // /proc/self/exe names this program in the child too.
  char self[4096] = {0};
  if (readlink("/proc/self/exe", self, sizeof self - 1) > 0) sides[1].args[0] = self;
  for (Side& side : sides) {
    const pid_t pid = BenchStart(side.args);
    const Window w = BenchWaitTitled(d, side.title);
    if (!w) {
      std::fprintf(stderr, "%s: no window titled \"%s\"\n", side.name, side.title);
      BenchStop(pid);
      return 1;
    }
    side.figures = Type(d, w, keys, 10);
    BenchStop(pid);
  }
  std::printf("%d keys typed at the start of a 100 KB multi-line text; milliseconds from the key press to the "
              "first changed pixel\n",
              keys);
  std::printf("%-12s %8s %8s %8s %7s\n", "side", "median", "mean", "p90", "missed");
  for (const Side& side : sides)
    std::printf("%-12s %8.2f %8.2f %8.2f %7d\n", side.name, side.figures.median, side.figures.mean, side.figures.p90,
                side.figures.missed);
  if (sides[1].figures.median > 0)
    std::printf("ratio runtime / GtkTextView (median): %.2f\n", sides[0].figures.median / sides[1].figures.median);
  XCloseDisplay(d);
  std::remove(bootstrap.c_str());
  rmdir(folder);
  return 0;
}
