// Moving pictures: 100 animated GIFs (48 x 48, 10 frames of 20 ms each,
// looping) on one form, shown for 10 seconds on the display. One side is the
// runtime on a form of the sample's framework, the other a GTK 3 program,
// this one started with --gtk-peer, showing the same files as animations in
// a grid of image widgets. Both run on the same display, one after the
// other.
//
//   xvfb-run -a gif_anim_bench <drovana> <source folder> [seconds]
//
// For each side: the CPU time the process used in the measured seconds,
// and how the first picture's frames reach the screen: its pixel is read
// about once a millisecond, and each change of colour is one frame shown.
// A frame is late by what its interval exceeds the 20 ms delay; the aim is
// no frame later than one delay.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench_xprogram.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kPictures = 100, kColumns = 10, kSize = 48, kGap = 8, kFrames = 10, kDelayMs = 20;
constexpr const char* kRuntimeTitle = "GIF bench";
constexpr const char* kPeerTitle = "GIF peer";

// ---------------------------------------------------------------- the files

// LZW codes of 9 bits, packed from the low bit, in sub-blocks.
class CodeWriter {
 public:
  void Put(int code) {
    m_Bits |= static_cast<uint32_t>(code) << m_Count;
    m_Count += 9;
    while (m_Count >= 8) {
      m_Bytes.push_back(static_cast<uint8_t>(m_Bits & 0xFF));
      m_Bits >>= 8;
      m_Count -= 8;
    }
  }
  std::vector<uint8_t> Finish() {
    if (m_Count > 0) m_Bytes.push_back(static_cast<uint8_t>(m_Bits & 0xFF));
    std::vector<uint8_t> out;
    for (size_t at = 0; at < m_Bytes.size(); at += 255) {
      const size_t n = std::min<size_t>(255, m_Bytes.size() - at);
      out.push_back(static_cast<uint8_t>(n));
      out.insert(out.end(), m_Bytes.begin() + static_cast<long>(at), m_Bytes.begin() + static_cast<long>(at + n));
    }
    out.push_back(0);
    return out;
  }

 private:
  std::vector<uint8_t> m_Bytes;
  uint32_t m_Bits = 0;
  int m_Count = 0;
};

void Put16(std::vector<uint8_t>& out, int v) {
  out.push_back(static_cast<uint8_t>(v & 0xFF));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

// An animated GIF whose frames are solid colours (a different one each
// frame), written with literal codes only: a clear code before the table
// would need a tenth bit keeps every code at nine bits.
std::vector<uint8_t> Gif(int picture) {
  std::vector<uint8_t> out = {'G', 'I', 'F', '8', '9', 'a'};
  Put16(out, kSize);
  Put16(out, kSize);
  out.insert(out.end(), {0xF7, 0, 0});
  for (int i = 0; i < 256; ++i)
    out.insert(out.end(), {static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i * 37)});
  const char* loop = "NETSCAPE2.0";
  out.insert(out.end(), {0x21, 0xFF, 11});
  out.insert(out.end(), loop, loop + 11);
  out.insert(out.end(), {3, 1, 0, 0, 0});
  for (int f = 0; f < kFrames; ++f) {
    out.insert(out.end(), {0x21, 0xF9, 4, 0x04});
    Put16(out, kDelayMs / 10);
    out.insert(out.end(), {0, 0, 0x2C});
    Put16(out, 0);
    Put16(out, 0);
    Put16(out, kSize);
    Put16(out, kSize);
    out.insert(out.end(), {0, 8});
    CodeWriter codes;
    const int colour = (picture * 7 + f * 25) % 256;
    for (int i = 0; i < kSize * kSize; ++i) {
      if (i % 250 == 0) codes.Put(256);
      codes.Put(colour);
    }
    codes.Put(257);
    const std::vector<uint8_t> data = codes.Finish();
    out.insert(out.end(), data.begin(), data.end());
  }
  out.push_back(0x3B);
  return out;
}

std::string GifPath(const std::string& folder, int i) { return folder + "/gifs/" + std::to_string(i) + ".gif"; }

// The pictures and the runtime's application: a bootstrap, a definition
// and a form of the sample's framework with the grid of image elements.
void WriteFiles(const std::string& folder, const std::string& source) {
  mkdir((folder + "/gifs").c_str(), 0700);
  for (int i = 0; i < kPictures; ++i) {
    const std::vector<uint8_t> gif = Gif(i);
    std::ofstream(GifPath(folder, i), std::ios::binary).write(reinterpret_cast<const char*>(gif.data()),
                                                             static_cast<std::streamsize>(gif.size()));
  }
  std::ofstream(folder + "/bootstrap.json")
      << "{\"version\": \"1.0\", \"runtime\": {\"screen\": [{\"type\": \"desktop\", \"id\": \"desktop\"}],"
         " \"vadl\": [{\"launch\": \"file://" << folder << "/gif.vadl.js\"}],"
         " \"framework\": [\"file://" << source << "/examples/sample/framework/framework.js\"]}}\n";
  std::ofstream(folder + "/gif.vadl.js")
      << "({ name: 'gifbench', styles: ['file://" << source << "/examples/sample/styles/sample.css'],"
         " forms: { main: './form.vfdl' }, start: 'main' })\n";
  std::ofstream form(folder + "/form.vfdl");
  const int side = kColumns * (kSize + kGap) + kGap;
  form << "({ title: '" << kRuntimeTitle << "', main: true, width: " << side << ", height: " << side
       << ", className: 'form', elements: [\n";
  for (int i = 0; i < kPictures; ++i)
    form << "  { kind: 'image', id: 'g" << i << "', rect: [" << kGap + (i % kColumns) * (kSize + kGap) << ", "
         << kGap + (i / kColumns) * (kSize + kGap) << ", " << kSize << ", " << kSize << "], src: './gifs/" << i
         << ".gif' },\n";
  form << "] })\n";
}

// ---------------------------------------------------------------- the peer

int RunPeer(const char* folder) {
  gtk_init(nullptr, nullptr);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), kPeerTitle);
  gtk_window_move(GTK_WINDOW(window), 80, 60);
  GtkWidget* grid = gtk_grid_new();
  gtk_grid_set_row_spacing(GTK_GRID(grid), kGap);
  gtk_grid_set_column_spacing(GTK_GRID(grid), kGap);
  gtk_container_set_border_width(GTK_CONTAINER(grid), kGap);
  for (int i = 0; i < kPictures; ++i) {
    GdkPixbufAnimation* animation = gdk_pixbuf_animation_new_from_file(GifPath(folder, i).c_str(), nullptr);
    GtkWidget* image = animation ? gtk_image_new_from_animation(animation) : gtk_image_new();
    if (animation) g_object_unref(animation);
    gtk_widget_set_size_request(image, kSize, kSize);
    gtk_grid_attach(GTK_GRID(grid), image, i % kColumns, i / kColumns, 1, 1);
  }
  gtk_container_add(GTK_CONTAINER(window), grid);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}

// ---------------------------------------------------------------- measuring

// User and system time of the process, in seconds.
double CpuSeconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t close = text.rfind(')');
  if (close == std::string::npos) return 0;
  std::vector<std::string> fields;
  size_t at = close + 2;
  while (at < text.size()) {
    const size_t space = text.find(' ', at);
    fields.push_back(text.substr(at, space - at));
    if (space == std::string::npos) break;
    at = space + 1;
  }
  // Fields 14 and 15 of the line (utime, stime): 12 and 13 after the name.
  if (fields.size() < 13) return 0;
  return (std::atof(fields[11].c_str()) + std::atof(fields[12].c_str())) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

unsigned PixelAt(Display* d, Window w, int x, int y) {
  XImage* image = XGetImage(d, w, x, y, 1, 1, AllPlanes, ZPixmap);
  if (!image) return 0;
  const unsigned p = static_cast<unsigned>(XGetPixel(image, 0, 0) & 0xFFFFFF);
  XDestroyImage(image);
  return p;
}

struct Figures {
  double cpu = 0;           // seconds of CPU in the measured time
  int frames = 0;           // frames of the first picture seen
  double meanInterval = 0;  // milliseconds
  double worstLate = 0;     // milliseconds beyond the delay
  int late = 0;             // frames later than one delay
};

Figures Measure(Display* d, pid_t pid, const char* title, int seconds) {
  Figures f;
  const Window w = BenchWaitTitled(d, title);
  if (!w) return f;
  // Loads and first paints settle.
  std::this_thread::sleep_for(std::chrono::seconds(2));
  const int x = kGap + kSize / 2, y = kGap + kSize / 2;
  const double cpu0 = CpuSeconds(pid);
  const auto start = Clock::now(), end = start + std::chrono::seconds(seconds);
  unsigned last = PixelAt(d, w, x, y);
  auto lastChange = Clock::time_point{};
  std::vector<double> intervals;
  while (Clock::now() < end) {
    const unsigned now = PixelAt(d, w, x, y);
    if (now != last) {
      const auto t = Clock::now();
      if (lastChange != Clock::time_point{})
        intervals.push_back(std::chrono::duration<double, std::milli>(t - lastChange).count());
      lastChange = t;
      last = now;
      ++f.frames;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  f.cpu = CpuSeconds(pid) - cpu0;
  for (double v : intervals) {
    f.meanInterval += v;
    f.worstLate = std::max(f.worstLate, v - kDelayMs);
    if (v - kDelayMs > kDelayMs) ++f.late;
  }
  if (!intervals.empty()) f.meanInterval /= static_cast<double>(intervals.size());
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && std::strcmp(argv[1], "--gtk-peer") == 0) return RunPeer(argv[2]);
  if (argc < 3) {
    std::fprintf(stderr, "usage: xvfb-run -a %s <drovana> <source folder> [seconds]\n", argv[0]);
    return 2;
  }
  const int seconds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 10;
  Display* d = XOpenDisplay(nullptr);
  if (!d) {
    std::fprintf(stderr, "no display: run under xvfb-run -a\n");
    return 1;
  }
  char folder[] = "/tmp/gif-bench-XXXXXX";
  if (!mkdtemp(folder)) return 1;
  WriteFiles(folder, argv[2]);
  const std::string home = std::string(folder) + "/home";
  mkdir(home.c_str(), 0700);
  char self[4096] = {0};
  if (readlink("/proc/self/exe", self, sizeof self - 1) <= 0) return 1;
  struct Side {
    const char* name;
    std::vector<std::string> args;
    const char* title;
    Figures figures;
  } sides[] = {
      {"runtime", {argv[1], "-k", "gifbench", "-s", std::string("file://") + folder + "/bootstrap.json"}, kRuntimeTitle,
       {}},
      {"GTK", {self, "--gtk-peer", folder}, kPeerTitle, {}},
  };
  for (Side& side : sides) {
    const pid_t pid = BenchStart(side.args, home);
    side.figures = Measure(d, pid, side.title, seconds);
    BenchStop(pid);
  }
  std::printf("%d animated GIFs (%d frames of %d ms) shown for %d s\n", kPictures, kFrames, kDelayMs, seconds);
  std::printf("%-8s %9s %8s %14s %12s %6s\n", "side", "cpu s", "frames", "mean interval", "worst late", "late");
  for (const Side& s : sides)
    std::printf("%-8s %9.2f %8d %11.1f ms %9.1f ms %6d\n", s.name, s.figures.cpu, s.figures.frames,
                s.figures.meanInterval, s.figures.worstLate, s.figures.late);
  if (sides[1].figures.cpu > 0) std::printf("ratio runtime / GTK (CPU): %.2f\n", sides[0].figures.cpu / sides[1].figures.cpu);
  XCloseDisplay(d);
  const std::string clean = std::string("rm -rf '") + folder + "'";
  return std::system(clean.c_str()) == 0 ? 0 : 1;
}
