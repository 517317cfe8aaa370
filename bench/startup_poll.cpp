// Start-up poller: starts a program, watches the X display until a block of a
// known colour shows, and prints the time since the program was started and
// the resident memory of the program's processes at that moment. Then it
// closes the program: a window-manager close request to its windows, and
// signals to whatever is left.
//
//   startup_poll [--color RRGGBB] [--block N] [--timeout SECONDS] [--interval MS]
//                [--shot FILE.ppm] -- PROGRAM ARGS...
//
// Prints one line: "ms=<elapsed> rss_kb=<sum of VmRSS> pss_kb=<sum of Pss> procs=<count>"
// and exits 0, or exits 2 when the colour did not show before the timeout.
//
// The poller runs in its own process and only reads the display, so the
// measured program pays nothing for it but a share of the X server's time:
// every few milliseconds it lists the viewable top-level windows and reads
// back only their areas (through shared memory where the X server offers
// it). The time is taken from just before the program is started, so the
// poller's own start is not counted.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

double NowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) * 1000.0 + static_cast<double>(ts.tv_nsec) / 1.0e6;
}

void SleepMs(int ms) {
  timespec ts{};
  ts.tv_sec = ms / 1000;
  ts.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
  nanosleep(&ts, nullptr);
}

struct Rect {
  Window window = 0;
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

// The viewable top-level windows, clipped to the screen.
std::vector<Rect> ViewableWindows(Display* display, Window root, int screenW, int screenH) {
  std::vector<Rect> rects;
  Window rootReturn = 0;
  Window parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(display, root, &rootReturn, &parent, &children, &count)) return rects;
  for (unsigned int i = 0; i < count; ++i) {
    XWindowAttributes attr{};
    if (!XGetWindowAttributes(display, children[i], &attr)) continue;
    if (attr.map_state != IsViewable) continue;
    const int x0 = std::max(attr.x, 0);
    const int y0 = std::max(attr.y, 0);
    const int x1 = std::min(attr.x + attr.width, screenW);
    const int y1 = std::min(attr.y + attr.height, screenH);
    if (x1 - x0 <= 0 || y1 - y0 <= 0) continue;
    Rect r;
    r.window = children[i];
    r.x = x0;
    r.y = y0;
    r.width = x1 - x0;
    r.height = y1 - y0;
    rects.push_back(r);
  }
  if (children) XFree(children);
  return rects;
}

unsigned long Pixel(XImage* image, int x, int y) {
  // The usual 32-bit little-endian layout is read straight from the data.
  if (image->bits_per_pixel == 32 && image->byte_order == LSBFirst) {
    const auto* row = reinterpret_cast<const unsigned char*>(image->data) +
                      static_cast<size_t>(y) * static_cast<size_t>(image->bytes_per_line);
    const unsigned char* px = row + static_cast<size_t>(x) * 4;
    return static_cast<unsigned long>(px[0]) | (static_cast<unsigned long>(px[1]) << 8) |
           (static_cast<unsigned long>(px[2]) << 16);
  }
  return XGetPixel(image, x, y) & 0xffffffUL;
}

// Whether the image holds a block x block square of exactly `rgb`.
bool HasBlock(XImage* image, unsigned long rgb, int block) {
  const int w = image->width;
  const int h = image->height;
  if (w < block || h < block) return false;
  // runs[x]: how many rows in a row, ending at this one, have `block`
  // matching pixels ending at column x.
  std::vector<int> runs(static_cast<size_t>(w), 0);
  for (int y = 0; y < h; ++y) {
    int left = 0;
    for (int x = 0; x < w; ++x) {
      const unsigned long p = Pixel(image, x, y);
      left = (p == rgb) ? left + 1 : 0;
      int& run = runs[static_cast<size_t>(x)];
      run = (left >= block) ? run + 1 : 0;
      if (run >= block) return true;
    }
  }
  return false;
}

// X errors seen so far (the handler below counts them and goes on).
int g_xErrors = 0;

// Reads areas of the root window through shared memory, so that a look at a
// large window costs the X server one copy instead of a transfer over the
// socket: on two busy cores reading a 640x720 window through the socket took
// 20-30 ms, which the poller then counted against the program it watched.
class ShmReader {
 public:
  explicit ShmReader(Display* display) : m_Display(display) {
    int major = 0, minor = 0;
    Bool pixmaps = False;
    m_Usable = XShmQueryVersion(display, &major, &minor, &pixmaps) == True;
  }
  ~ShmReader() { Clear(); }
  // Gives every segment back; the display must still be open.
  void Clear() {
    for (auto& [size, slot] : m_Slots) Release(slot);
    m_Slots.clear();
  }
  bool Usable() const { return m_Usable; }
  // The area's image, owned by the reader; null when it cannot be read.
  XImage* Read(Window root, int x, int y, int width, int height) {
    Slot& slot = m_Slots[{width, height}];
    if (!slot.image && !Make(slot, width, height)) {
      m_Slots.erase({width, height});
      return nullptr;
    }
    if (!XShmGetImage(m_Display, root, slot.image, x, y, AllPlanes)) return nullptr;
    return slot.image;
  }

 private:
  struct Slot {
    XShmSegmentInfo info{};
    XImage* image = nullptr;
  };
  bool Make(Slot& slot, int width, int height) {
    const int screen = DefaultScreen(m_Display);
    slot.image = XShmCreateImage(m_Display, DefaultVisual(m_Display, screen), DefaultDepth(m_Display, screen), ZPixmap,
                                 nullptr, &slot.info, static_cast<unsigned>(width), static_cast<unsigned>(height));
    if (!slot.image) return false;
    slot.info.shmid = shmget(IPC_PRIVATE, static_cast<size_t>(slot.image->bytes_per_line) * static_cast<size_t>(height),
                             IPC_CREAT | 0600);
    if (slot.info.shmid < 0) {
      XDestroyImage(slot.image);
      slot.image = nullptr;
      return false;
    }
    slot.info.shmaddr = slot.image->data = static_cast<char*>(shmat(slot.info.shmid, nullptr, 0));
    // Removed at once: the segment goes when both sides have detached.
    shmctl(slot.info.shmid, IPC_RMID, nullptr);
    slot.info.readOnly = False;
    if (slot.info.shmaddr == reinterpret_cast<char*>(-1)) {
      slot.image->data = nullptr;
      XDestroyImage(slot.image);
      slot.image = nullptr;
      return false;
    }
    // A server that cannot reach the segment (another machine's) refuses
    // the attach only in an error: then the socket is used from now on.
    const int errors = g_xErrors;
    const bool attached = XShmAttach(m_Display, &slot.info);
    XSync(m_Display, False);
    if (!attached || g_xErrors != errors) {
      m_Usable = false;
      shmdt(slot.info.shmaddr);
      slot.image->data = nullptr;
      XDestroyImage(slot.image);
      slot.image = nullptr;
      return false;
    }
    return true;
  }
  void Release(Slot& slot) {
    if (!slot.image) return;
    XShmDetach(m_Display, &slot.info);
    XSync(m_Display, False);
    shmdt(slot.info.shmaddr);
    slot.image->data = nullptr;
    XDestroyImage(slot.image);
    slot.image = nullptr;
  }

  Display* m_Display;
  bool m_Usable = false;
  std::map<std::pair<int, int>, Slot> m_Slots;
};

// Process id -> (parent id, session id), from /proc.
std::map<pid_t, std::pair<pid_t, pid_t>> ProcessTable() {
  std::map<pid_t, std::pair<pid_t, pid_t>> table;
  DIR* dir = opendir("/proc");
  if (!dir) return table;
  while (dirent* entry = readdir(dir)) {
    char* end = nullptr;
    const long pid = strtol(entry->d_name, &end, 10);
    if (pid <= 0 || *end != '\0') continue;
    std::ifstream in(std::string("/proc/") + entry->d_name + "/stat");
    std::string line;
    if (!std::getline(in, line)) continue;
    // The command name may hold spaces; the fields go on after its ')'.
    const size_t close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream fields(line.substr(close + 2));
    std::string state;
    long ppid = 0;
    long pgrp = 0;
    long session = 0;
    fields >> state >> ppid >> pgrp >> session;
    if (state == "Z") continue;
    table[static_cast<pid_t>(pid)] = {static_cast<pid_t>(ppid), static_cast<pid_t>(session)};
  }
  closedir(dir);
  return table;
}

// The program's processes: its descendants, and whatever still runs in the
// session it was started in (helpers that were handed over to init).
std::vector<pid_t> ProcessTree(pid_t root) {
  const auto table = ProcessTable();
  std::set<pid_t> tree;
  if (table.count(root)) tree.insert(root);
  for (const auto& [pid, ids] : table) {
    if (ids.second == root) tree.insert(pid);
  }
  bool grew = true;
  while (grew) {
    grew = false;
    for (const auto& [pid, ids] : table) {
      if (!tree.count(pid) && tree.count(ids.first)) {
        tree.insert(pid);
        grew = true;
      }
    }
  }
  return {tree.begin(), tree.end()};
}

long StatusField(pid_t pid, const char* file, const char* key) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/" + file);
  std::string line;
  const size_t keyLen = strlen(key);
  while (std::getline(in, line)) {
    if (line.compare(0, keyLen, key) == 0) return strtol(line.c_str() + keyLen, nullptr, 10);
  }
  return 0;
}

// Asks each viewable top-level window that takes it to close, as a window
// manager does when the user clicks the close box.
void RequestClose(Display* display, const std::vector<Rect>& windows) {
  const Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
  const Atom deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
  for (const Rect& r : windows) {
    Atom* list = nullptr;
    int count = 0;
    bool takesDelete = false;
    if (XGetWMProtocols(display, r.window, &list, &count)) {
      for (int i = 0; i < count; ++i) takesDelete = takesDelete || list[i] == deleteWindow;
      XFree(list);
    }
    if (!takesDelete) continue;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = r.window;
    event.xclient.message_type = protocols;
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(deleteWindow);
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, r.window, False, NoEventMask, &event);
  }
  XFlush(display);
}

// Waits up to `ms` for the started program to end; true when it did.
bool WaitChild(pid_t child, int ms, int* status) {
  const double until = NowMs() + ms;
  while (NowMs() < until) {
    const pid_t r = waitpid(child, status, WNOHANG);
    if (r == child || (r < 0 && errno == ECHILD)) return true;
    SleepMs(10);
  }
  return false;
}

void SignalAll(const std::vector<pid_t>& pids, int sig) {
  for (pid_t p : pids) kill(p, sig);
}

// Windows come and go while the poller looks at them; a request about one
// that just went is no reason to stop.
int IgnoreXError(Display*, XErrorEvent*) {
  ++g_xErrors;
  return 0;
}

// Saves the screen area of the first window as a binary PPM picture, so that
// the forms of the sides can be compared by eye.
void SaveShot(Display* display, Window root, const std::vector<Rect>& windows, const char* path) {
  if (windows.empty()) return;
  const Rect& r = windows.front();
  XImage* image = XGetImage(display, root, r.x, r.y, static_cast<unsigned>(r.width),
                            static_cast<unsigned>(r.height), AllPlanes, ZPixmap);
  if (!image) return;
  if (FILE* f = fopen(path, "wb")) {
    fprintf(f, "P6\n%d %d\n255\n", image->width, image->height);
    for (int y = 0; y < image->height; ++y) {
      for (int x = 0; x < image->width; ++x) {
        const unsigned long p = Pixel(image, x, y);
        const unsigned char rgb[3] = {static_cast<unsigned char>(p >> 16), static_cast<unsigned char>(p >> 8),
                                      static_cast<unsigned char>(p)};
        fwrite(rgb, 1, 3, f);
      }
    }
    fclose(f);
  }
  XDestroyImage(image);
}

int Usage() {
  fprintf(stderr,
          "usage: startup_poll [--color RRGGBB] [--block N] [--timeout SECONDS] [--interval MS]\n"
          "                    [--shot FILE.ppm] -- PROGRAM ARGS...\n");
  return 64;
}

}  // namespace

int main(int argc, char** argv) {
  unsigned long rgb = 0x2457a6;
  int block = 16;
  double timeoutMs = 30000;
  const char* shotPath = nullptr;
  // Each look costs the X server a read-back of the windows, which the
  // measured program waits behind; 5 ms keeps that small beside starts of
  // hundreds of milliseconds.
  int intervalMs = 5;
  int i = 1;
  for (; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--") {
      ++i;
      break;
    }
    if (i + 1 >= argc) return Usage();
    if (arg == "--color") {
      rgb = strtoul(argv[++i], nullptr, 16) & 0xffffffUL;
    } else if (arg == "--block") {
      block = std::max(1, atoi(argv[++i]));
    } else if (arg == "--interval") {
      intervalMs = std::max(1, atoi(argv[++i]));
    } else if (arg == "--shot") {
      shotPath = argv[++i];
    } else if (arg == "--timeout") {
      timeoutMs = atof(argv[++i]) * 1000.0;
    } else {
      return Usage();
    }
  }
  if (i >= argc) return Usage();

  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    fprintf(stderr, "startup_poll: cannot open the display\n");
    return 3;
  }
  XSetErrorHandler(IgnoreXError);
  ShmReader shm(display);
  const int screen = DefaultScreen(display);
  const Window root = RootWindow(display, screen);
  const int screenW = DisplayWidth(display, screen);
  const int screenH = DisplayHeight(display, screen);
  if (DefaultDepth(display, screen) < 24) {
    fprintf(stderr, "startup_poll: the display needs a depth of 24 bits\n");
    return 3;
  }

  const double start = NowMs();
  const pid_t child = fork();
  if (child < 0) {
    perror("startup_poll: fork");
    return 3;
  }
  if (child == 0) {
    // A session of its own, so that the program's helpers can be found and
    // ended with it.
    setsid();
    // Its output goes with the poller's messages, not into the result line.
    dup2(STDERR_FILENO, STDOUT_FILENO);
    execvp(argv[i], argv + i);
    perror("startup_poll: exec");
    _exit(127);
  }

  double elapsed = -1;
  std::vector<Rect> windows;
  int status = 0;
  bool ended = false;
  while (NowMs() - start < timeoutMs) {
    windows = ViewableWindows(display, root, screenW, screenH);
    bool found = false;
    for (const Rect& r : windows) {
      XImage* image = shm.Usable() ? shm.Read(root, r.x, r.y, r.width, r.height) : nullptr;
      const bool shared = image != nullptr;
      if (!shared)
        image = XGetImage(display, root, r.x, r.y, static_cast<unsigned>(r.width), static_cast<unsigned>(r.height),
                          AllPlanes, ZPixmap);
      if (!image) continue;
      found = HasBlock(image, rgb, block);
      if (!shared) XDestroyImage(image);
      if (found) break;
    }
    if (found) {
      elapsed = NowMs() - start;
      break;
    }
    if (waitpid(child, &status, WNOHANG) == child) {
      ended = true;
      break;
    }
    SleepMs(intervalMs);
  }

  long rssKb = 0;
  long pssKb = 0;
  std::vector<pid_t> tree = ProcessTree(child);
  const size_t procCount = tree.size();
  if (elapsed >= 0) {
    for (pid_t p : tree) {
      rssKb += StatusField(p, "status", "VmRSS:");
      pssKb += StatusField(p, "smaps_rollup", "Pss:");
    }
  }

  if (shotPath && elapsed >= 0) {
    // The rest of the form may follow the header by a little.
    SleepMs(1000);
    SaveShot(display, root, ViewableWindows(display, root, screenW, screenH), shotPath);
  }

  if (!ended) {
    RequestClose(display, windows);
    ended = WaitChild(child, 5000, &status);
    tree = ProcessTree(child);
    SignalAll(tree, SIGTERM);
    if (!ended) ended = WaitChild(child, 3000, &status);
    tree = ProcessTree(child);
    SignalAll(tree, SIGKILL);
    if (!ended) waitpid(child, &status, 0);
  }
  // Helpers that outlived the program.
  for (int round = 0; round < 50; ++round) {
    tree = ProcessTree(child);
    if (tree.empty()) break;
    SignalAll(tree, SIGKILL);
    SleepMs(20);
  }
  shm.Clear();
  XCloseDisplay(display);

  if (elapsed < 0) {
    fprintf(stderr, "startup_poll: the colour %06lx did not show%s\n", rgb,
            ended ? " before the program ended" : " before the timeout");
    return 2;
  }
  printf("ms=%.1f rss_kb=%ld pss_kb=%ld procs=%zu\n", elapsed, rssKb, pssKb, procCount);
  return 0;
}
