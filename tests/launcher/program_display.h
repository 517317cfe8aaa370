// The program as a user starts it on the test's X display: a started
// process with its output in a file, and its top-level windows found, waited
// for and closed as the close box closes them. Every wait polls with a bound.
#ifndef TESTS_LAUNCHER_PROGRAM_DISPLAY_H
#define TESTS_LAUNCHER_PROGRAM_DISPLAY_H

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <glob.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "../common/test_files.h"

using Clock = std::chrono::steady_clock;

// The display the tests read; they open it once.
inline Display* g_display = nullptr;

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A loopback port nobody listens on at the moment.
inline int FreePort() {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t n = sizeof(a);
  if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0) {
    close(s);
    return 0;
  }
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
  close(s);
  return ntohs(a.sin_port);
}

// Polls the condition until it holds or the bound runs out.
inline bool WaitUntil(const std::function<bool()>& condition, int boundSeconds) {
  const auto end = Clock::now() + std::chrono::seconds(boundSeconds);
  for (;;) {
    if (condition()) return true;
    if (Clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

// A started program with its output in a file.
class Process {
 public:
  Process(const std::vector<std::string>& args, const std::string& outputFile) {
    m_Pid = fork();
    if (m_Pid == 0) {
      const int fd = open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (fd >= 0) {
        dup2(fd, 1);
        dup2(fd, 2);
      }
      std::vector<char*> argv;
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execvp(argv[0], argv.data());
      _exit(127);
    }
  }
  ~Process() {
    if (Running()) {
      kill(m_Pid, SIGKILL);
      waitpid(m_Pid, nullptr, 0);
    }
  }
  pid_t Pid() const { return m_Pid; }
  bool Running() {
    if (m_Ended || m_Pid <= 0) return false;
    int status = 0;
    if (waitpid(m_Pid, &status, WNOHANG) != m_Pid) return true;
    m_Ended = true;
    m_Code = WIFEXITED(status) ? static_cast<signed char>(WEXITSTATUS(status)) : -1000 - WTERMSIG(status);
    return false;
  }
  // The exit code once it ended within the bound; -2000 when it did not.
  int WaitExit(int boundSeconds) {
    if (!WaitUntil([this] { return !Running(); }, boundSeconds)) return -2000;
    return m_Code;
  }
  void Stop() {
    if (Running()) kill(m_Pid, SIGTERM);
    WaitExit(30);
  }

 private:
  pid_t m_Pid = -1;
  bool m_Ended = false;
  int m_Code = 0;
};

inline int IgnoreXErrors(Display*, XErrorEvent*) { return 0; }

inline bool Viewable(Window w) {
  XWindowAttributes a;
  return XGetWindowAttributes(g_display, w, &a) && a.map_state == IsViewable;
}

inline std::vector<Window> TopLevels() {
  Window root = 0, parent = 0, *kids = nullptr;
  unsigned count = 0;
  std::vector<Window> out;
  if (XQueryTree(g_display, DefaultRootWindow(g_display), &root, &parent, &kids, &count)) {
    out.assign(kids, kids + count);
    XFree(kids);
  }
  return out;
}

inline std::string Title(Window w) {
  char* name = nullptr;
  std::string title;
  if (XFetchName(g_display, w, &name) && name) {
    title = name;
    XFree(name);
  }
  return title;
}

inline long PidOf(Window w) {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  long pid = -1;
  if (XGetWindowProperty(g_display, w, XInternAtom(g_display, "_NET_WM_PID", False), 0, 1, False, XA_CARDINAL, &type,
                         &format, &count, &after, &data) == Success &&
      data && count == 1)
    pid = *reinterpret_cast<long*>(data);
  if (data) XFree(data);
  return pid;
}

// The shown top-level window of the process with the title; 0 when none.
inline Window FindWindow(pid_t pid, const std::string& title) {
  for (Window w : TopLevels())
    if (Viewable(w) && PidOf(w) == pid && Title(w) == title) return w;
  return 0;
}

// The shown top-level windows of the process.
inline std::vector<Window> WindowsOf(pid_t pid) {
  std::vector<Window> out;
  for (Window w : TopLevels())
    if (Viewable(w) && PidOf(w) == pid) out.push_back(w);
  return out;
}

inline Window WaitWindow(pid_t pid, const std::string& title, int boundSeconds = 120) {
  Window found = 0;
  WaitUntil([&] { return (found = FindWindow(pid, title)) != 0; }, boundSeconds);
  return found;
}

// What the window's close box does.
inline void CloseWindow(Window w) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = w;
  event.xclient.message_type = XInternAtom(g_display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(g_display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(g_display, w, False, NoEventMask, &event);
  XSync(g_display, False);
}

// An X server started with -noreset: the resources given to it stay while
// programs come and go.
class OwnXServer {
 public:
  // The size of its one screen, "WxHxD".
  bool Start(const char* screen = "3000x2400x24") {
    int fds[2];
    if (pipe(fds) != 0) return false;
    m_Pid = fork();
    if (m_Pid == 0) {
      close(fds[0]);
      const std::string fd = std::to_string(fds[1]);
      const int quiet = open("/dev/null", O_WRONLY);
      if (quiet >= 0) dup2(quiet, 2);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-noreset", "-nolisten", "tcp", "-screen", "0",
             screen, static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (number.empty()) return false;
    m_Name = ":" + number;
    return true;
  }
  ~OwnXServer() {
    if (m_Pid > 0) {
      kill(m_Pid, SIGTERM);
      waitpid(m_Pid, nullptr, 0);
    }
  }
  const std::string& Name() const { return m_Name; }

 private:
  pid_t m_Pid = -1;
  std::string m_Name;
};

// A loopback HTTP server of a folder, speaking HTTP/1.1 (connections are
// kept); its request log is the server's output, in the file `log`.
class Server {
 public:
  void Start(const std::string& folder, const std::string& log) {
    m_Log = log;
    m_Process = std::make_unique<Process>(
        std::vector<std::string>{JxTestPython(), "-u", "-m", "http.server", "0", "--bind", "127.0.0.1", "--protocol",
                                 "HTTP/1.1", "--directory", folder},
        m_Log);
    WaitUntil(
        [this] {
          const std::string text = ReadFile(m_Log);
          const size_t at = text.find(" port ");
          if (at == std::string::npos) return false;
          m_Port = std::atoi(text.c_str() + at + 6);
          return m_Port > 0;
        },
        30);
  }
  void Stop() {
    if (m_Process) m_Process->Stop();
  }
  std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(m_Port) + "/" + path;
  }
  std::string Log() const { return ReadFile(m_Log); }
  int Port() const { return m_Port; }

 private:
  std::unique_ptr<Process> m_Process;
  std::string m_Log;
  int m_Port = 0;
};

// The window's pixels in the rectangle, 0xRRGGBB each, row by row; empty
// when the window cannot be read.
inline std::vector<unsigned> Pixels(Window w, int x, int y, int width, int height) {
  std::vector<unsigned> out;
  XImage* image = XGetImage(g_display, w, x, y, width, height, AllPlanes, ZPixmap);
  if (!image) return out;
  for (int j = 0; j < height; ++j)
    for (int i = 0; i < width; ++i) out.push_back(static_cast<unsigned>(XGetPixel(image, i, j) & 0xFFFFFF));
  XDestroyImage(image);
  return out;
}

inline bool Near(unsigned a, unsigned b, int tolerance = 3) {
  for (int shift : {0, 8, 16}) {
    const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
    if (d > tolerance || d < -tolerance) return false;
  }
  return true;
}

inline bool WaitPixel(Window w, int x, int y, unsigned colour, int boundSeconds = 60) {
  return WaitUntil(
      [&] {
        const std::vector<unsigned> p = Pixels(w, x, y, 1, 1);
        return p.size() == 1 && Near(p[0], colour);
      },
      boundSeconds);
}

// How many pixels of the rectangle are far from its background colour: the
// strokes of a text drawn there.
inline int InkIn(Window w, int x, int y, int width, int height, unsigned background) {
  int ink = 0;
  for (unsigned p : Pixels(w, x, y, width, height))
    if (!Near(p, background, 60)) ++ink;
  return ink;
}

inline void Click(Window w, int x, int y) {
  const std::string command = "xdotool mousemove --window " + std::to_string(w) + " " + std::to_string(x) + " " +
                              std::to_string(y) + " click 1";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// A bootstrap file that loads the application of the folder `dir` (its
// sample.vadl.js and framework/framework.js) from disk, the files it
// writes allowed anywhere. False when it could not be written.
inline bool WriteDiskBootstrap(const std::string& path, const std::string& dir) {
  const std::string app = "file://" + dir;
  std::ofstream out(path);
  out << "{\"version\": \"1.0\", \"runtime\": {\"screen\": [{\"type\": \"desktop\", \"id\": \"desktop\", "
         "\"filesecurelevel\": \"all\"}], \"vadl\": [{\"launch\": \""
      << app << "/sample.vadl.js\"}], \"framework\": [\"" << app << "/framework/framework.js\"]}}";
  return static_cast<bool>(out.flush());
}

// A colour the form shows at a client point.
struct PixelCheck {
  const char* what;
  int x, y;
  unsigned colour;
};

// The texts of the files that match a glob pattern, joined.
inline std::string FilesText(const std::string& pattern) {
  std::string all;
  glob_t found{};
  if (glob(pattern.c_str(), 0, nullptr, &found) == 0)
    for (size_t i = 0; i < found.gl_pathc; ++i) all += ReadFile(found.gl_pathv[i]);
  globfree(&found);
  return all;
}

// The user's logging settings for an application (its settings folder
// given): information lines, and its trace file, in the runtime's folder.
inline bool WriteLogSettings(const std::string& folder) {
  if (std::system(("mkdir -p '" + folder + "'").c_str()) != 0) return false;
  std::ofstream(folder + "/drovana_config.xml")
      << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
         "<drovana-config os=\"Windows\">\n"
         "  <application file-logging=\"true\" loglevel=\"4\" tracemode=\"new\" traceduration=\"1\"/>\n"
         "  <log filepath=\"logs/\" filesize=\"1048576\" backupfilecount=\"2\"/>\n"
         "</drovana-config>\n";
  return true;
}

// The files of the run that a clean end removes: the single-copy lock and
// socket, and the guest book's write-ahead log and its index.
inline std::vector<std::string> RunFiles(const std::string& runtime, const std::string& documents) {
  std::vector<std::string> found;
  for (const std::string& pattern : {runtime + "/Kwendorf/Locks/*.lock", runtime + "/Kwendorf/Locks/*.sock",
                                     documents + "/guestbook.db-wal", documents + "/guestbook.db-shm"}) {
    glob_t g{};
    if (glob(pattern.c_str(), 0, nullptr, &g) == 0)
      for (size_t i = 0; i < g.gl_pathc; ++i) found.push_back(g.gl_pathv[i]);
    globfree(&g);
  }
  return found;
}

#endif  // TESTS_LAUNCHER_PROGRAM_DISPLAY_H
