// The program from end to end on the sample application of examples/sample/,
// started as a user starts it on the test's X display: against the sample
// served by a loopback HTTP server the test starts, from disk, and against
// bootstrap addresses that fail. What the display shows is read back from
// the X server, input goes through XTEST (xdotool), and what the program
// writes is read from its log, its start-error log and, with the sqlite3
// program, its cache database. Every wait polls with a bound.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <glob.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <netinet/in.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../common/test_home.h"
#include "../common/test_shell.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kTitle = "Drovana sample";
constexpr const char* kAboutTitle = "About the sample";

std::string g_home;
std::string g_runtime;  // the runtime's settings folder, with a final '/'
Display* g_display = nullptr;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Polls the condition until it holds or the bound runs out.
bool WaitUntil(const std::function<bool()>& condition, int boundSeconds) {
  const auto end = Clock::now() + std::chrono::seconds(boundSeconds);
  for (;;) {
    if (condition()) return true;
    if (Clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

// ---------------------------------------------------------------- processes

// A started program with its output in a file.
class Process {
 public:
  Process(const std::vector<std::string>& args, const std::string& outputFile) {
    pid_ = fork();
    if (pid_ == 0) {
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
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  pid_t Pid() const { return pid_; }
  bool Running() {
    if (ended_ || pid_ <= 0) return false;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) != pid_) return true;
    ended_ = true;
    code_ = WIFEXITED(status) ? static_cast<signed char>(WEXITSTATUS(status)) : -1000 - WTERMSIG(status);
    return false;
  }
  // The exit code once it ended within the bound; -2000 when it did not.
  int WaitExit(int boundSeconds) {
    if (!WaitUntil([this] { return !Running(); }, boundSeconds)) return -2000;
    return code_;
  }
  void Stop() {
    if (Running()) kill(pid_, SIGTERM);
    WaitExit(30);
  }

 private:
  pid_t pid_ = -1;
  bool ended_ = false;
  int code_ = 0;
};

// The loopback server of the sample's folder; its request log is the
// server's output.
class Server {
 public:
  void Start() {
    log_ = g_home + "/server.log";
    process_ = std::make_unique<Process>(
        std::vector<std::string>{"python3", "-u", "-m", "http.server", "0", "--bind", "127.0.0.1", "--directory",
                                 DROVANA_SAMPLE_DIR},
        log_);
    WaitUntil(
        [this] {
          const std::string text = ReadFile(log_);
          const size_t at = text.find(" port ");
          if (at == std::string::npos) return false;
          port_ = std::atoi(text.c_str() + at + 6);
          return port_ > 0;
        },
        30);
  }
  void Stop() {
    if (process_) process_->Stop();
  }
  std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/" + path;
  }
  std::string Log() const { return ReadFile(log_); }
  int Port() const { return port_; }

 private:
  std::unique_ptr<Process> process_;
  std::string log_;
  int port_ = 0;
};

// ---------------------------------------------------------------- the display

int IgnoreXErrors(Display*, XErrorEvent*) { return 0; }

bool Viewable(Window w) {
  XWindowAttributes a;
  return XGetWindowAttributes(g_display, w, &a) && a.map_state == IsViewable;
}

std::vector<Window> TopLevels() {
  Window root = 0, parent = 0, *kids = nullptr;
  unsigned count = 0;
  std::vector<Window> out;
  if (XQueryTree(g_display, DefaultRootWindow(g_display), &root, &parent, &kids, &count)) {
    out.assign(kids, kids + count);
    XFree(kids);
  }
  return out;
}

std::string Title(Window w) {
  char* name = nullptr;
  std::string title;
  if (XFetchName(g_display, w, &name) && name) {
    title = name;
    XFree(name);
  }
  return title;
}

long PidOf(Window w) {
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
Window FindWindow(pid_t pid, const std::string& title) {
  for (Window w : TopLevels())
    if (Viewable(w) && PidOf(w) == pid && Title(w) == title) return w;
  return 0;
}

// The shown top-level windows of the process.
std::vector<Window> WindowsOf(pid_t pid) {
  std::vector<Window> out;
  for (Window w : TopLevels())
    if (Viewable(w) && PidOf(w) == pid) out.push_back(w);
  return out;
}

Window WaitWindow(pid_t pid, const std::string& title, int boundSeconds = 120) {
  Window found = 0;
  WaitUntil([&] { return (found = FindWindow(pid, title)) != 0; }, boundSeconds);
  return found;
}

// The window's pixels in the rectangle, 0xRRGGBB each, row by row; empty
// when the window cannot be read.
std::vector<unsigned> Pixels(Window w, int x, int y, int width, int height) {
  std::vector<unsigned> out;
  XImage* image = XGetImage(g_display, w, x, y, width, height, AllPlanes, ZPixmap);
  if (!image) return out;
  for (int j = 0; j < height; ++j)
    for (int i = 0; i < width; ++i) out.push_back(static_cast<unsigned>(XGetPixel(image, i, j) & 0xFFFFFF));
  XDestroyImage(image);
  return out;
}

bool Near(unsigned a, unsigned b, int tolerance = 3) {
  for (int shift : {0, 8, 16}) {
    const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
    if (d > tolerance || d < -tolerance) return false;
  }
  return true;
}

bool WaitPixel(Window w, int x, int y, unsigned colour, int boundSeconds = 60) {
  return WaitUntil(
      [&] {
        const std::vector<unsigned> p = Pixels(w, x, y, 1, 1);
        return p.size() == 1 && Near(p[0], colour);
      },
      boundSeconds);
}

// How many pixels of the rectangle are far from its background colour: the
// strokes of a text drawn there.
int InkIn(Window w, int x, int y, int width, int height, unsigned background) {
  int ink = 0;
  for (unsigned p : Pixels(w, x, y, width, height))
    if (!Near(p, background, 60)) ++ink;
  return ink;
}

void Click(Window w, int x, int y) {
  const std::string command = "xdotool mousemove --window " + std::to_string(w) + " " + std::to_string(x) + " " +
                              std::to_string(y) + " click 1";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// What the window's close box does.
void CloseWindow(Window w) {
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

// ---------------------------------------------------------------- the program

std::unique_ptr<Process> StartProgram(const std::string& bootstrap, const std::vector<std::string>& more = {}) {
  static int runs = 0;
  std::vector<std::string> args{DROVANA_PROGRAM, "-k", "sample", "-s", bootstrap};
  args.insert(args.end(), more.begin(), more.end());
  return std::make_unique<Process>(args, g_home + "/program-" + std::to_string(++runs) + ".out");
}

// The first form as the sample draws it: solid colours at known points of
// the window's client area.
struct PixelCheck {
  const char* what;
  int x, y;
  unsigned colour;
};
const PixelCheck kFirstForm[] = {
    {"header", 600, 32, 0x2457a6},     {"window background", 620, 380, 0xf4f6f8},
    {"card", 560, 280, 0xffffff},      {"picture, middle", 96, 160, 0xe4572e},
    {"picture, corner", 52, 116, 0xffd166}, {"button Press me", 174, 204, 0x2e8b57},
    {"button About", 330, 204, 0xe0e6ee},
};

// Waits for the whole first form; the failures name the points.
void ExpectFirstForm(Window w) {
  for (const PixelCheck& c : kFirstForm) EXPECT_TRUE(WaitPixel(w, c.x, c.y, c.colour)) << c.what;
}

// The runtime's log files, their texts joined.
std::string Logs(const std::string& pattern) {
  std::string all;
  glob_t found{};
  if (glob((g_runtime + pattern).c_str(), 0, nullptr, &found) == 0)
    for (size_t i = 0; i < found.gl_pathc; ++i) all += ReadFile(found.gl_pathv[i]);
  globfree(&found);
  return all;
}

std::string CacheRows(const std::string& query) {
  return JxTestShellOutput("sqlite3 '" + g_runtime + "Cache/_sample.db' \"" + query + "\"");
}

class SampleEndToEnd : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    g_home = JxTestUseTempHome("sample-e2e-", JxTestXdg::kUnset);
    g_runtime = g_home + "/.cache/Kwendorf/Drovana N/21/";
    // The user's logging settings for the application: information lines
    // into the runtime's folder.
    const std::string config = g_runtime + "Config/sample";
    ASSERT_EQ(std::system(("mkdir -p '" + config + "'").c_str()), 0);
    std::ofstream(config + "/drovana_config.xml")
        << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
           "<drovana-config os=\"Windows\">\n"
           "  <application file-logging=\"true\" loglevel=\"4\" tracemode=\"new\" traceduration=\"1\"/>\n"
           "  <log filepath=\"logs/\" filesize=\"1048576\" backupfilecount=\"2\"/>\n"
           "</drovana-config>\n";
    XSetErrorHandler(IgnoreXErrors);
    g_display = XOpenDisplay(nullptr);
    ASSERT_NE(g_display, nullptr);
    s_server.Start();
    ASSERT_GT(s_server.Port(), 0) << s_server.Log();
  }
  static void TearDownTestSuite() {
    s_server.Stop();
    if (g_display) XCloseDisplay(g_display);
    // The program's outputs and files stay for a look after a failure.
    if (!::testing::UnitTest::GetInstance()->Failed()) {
      const int removed = std::system(("rm -rf '" + g_home + "'").c_str());
      (void)removed;
    }
  }

  static Server s_server;
};

Server SampleEndToEnd::s_server;

// First: the cold start over HTTP fills the cache the later starts use.
TEST_F(SampleEndToEnd, OverHttpTheFormShowsAnswersClicksAndClosesCleanly) {
  auto program = StartProgram(s_server.Url("bootstrap.json"));
  const Window main = WaitWindow(program->Pid(), kTitle);
  ASSERT_NE(main, 0u) << ReadFile(g_home + "/program-1.out");
  ExpectFirstForm(main);
  // Texts: white strokes on the header, dark ones in the card.
  EXPECT_GT(InkIn(main, 24, 20, 180, 26, 0x2457a6), 100) << "title";
  EXPECT_GT(InkIn(main, 168, 116, 270, 22, 0xffffff), 100) << "greeting";

  // "Press me" runs the form's handler, which rewrites the counter.
  const auto counter = [&] { return Pixels(main, 168, 152, 200, 20); };
  for (int press = 1; press <= 2; ++press) {
    const std::vector<unsigned> before = counter();
    ASSERT_FALSE(before.empty());
    Click(main, 238, 218);
    EXPECT_TRUE(WaitUntil([&] { return counter() != before; }, 30)) << "press " << press;
  }
  EXPECT_GT(InkIn(main, 168, 152, 200, 20, 0xffffff), 50) << "counter";

  // "About" opens the second form as a modal window; its "OK" closes it.
  Click(main, 374, 218);
  const Window about = WaitWindow(program->Pid(), kAboutTitle, 60);
  ASSERT_NE(about, 0u);
  EXPECT_TRUE(WaitPixel(about, 116, 104, 0x2e8b57)) << "OK button";
  EXPECT_GT(InkIn(about, 24, 32, 272, 20, 0xffffff), 50) << "about text";
  Click(about, 160, 118);
  EXPECT_TRUE(WaitUntil([&] { return !Viewable(about); }, 30));

  // Closed as its close box closes it: the program ends with 0 and leaves
  // no window.
  CloseWindow(main);
  EXPECT_EQ(program->WaitExit(60), 0);
  EXPECT_TRUE(WindowsOf(program->Pid()).empty());

  // The log's start-up line, and every file of the sample in the cache
  // database with its content's length.
  EXPECT_NE(Logs("*.log").find("[START] (InitInstance) Start Drovana(" + s_server.Url("bootstrap.json") + ")"),
            std::string::npos)
      << Logs("*.log");
  const std::string rows = CacheRows("SELECT id, contentlen FROM tbl_cache ORDER BY id");
  for (const char* file : {"bootstrap.json", "framework/framework.js", "sample.vadl.js", "styles/sample.css",
                           "forms/main.vfdl", "forms/about.vfdl", "images/logo.png"}) {
    struct stat st {};
    ASSERT_EQ(stat((std::string(DROVANA_SAMPLE_DIR) + "/" + file).c_str(), &st), 0) << file;
    EXPECT_NE(rows.find(s_server.Url(file) + "|" + std::to_string(st.st_size) + "\n"), std::string::npos)
        << file << " in\n" << rows;
  }
}

TEST_F(SampleEndToEnd, WarmStartRevalidatesFromTheCacheAndNeedsTheServer) {
  // Warm: the server answers "not modified" and the cache gives the files.
  const size_t seen = s_server.Log().size();
  auto warm = StartProgram(s_server.Url("bootstrap.json"));
  const Window main = WaitWindow(warm->Pid(), kTitle);
  ASSERT_NE(main, 0u);
  ExpectFirstForm(main);
  CloseWindow(main);
  EXPECT_EQ(warm->WaitExit(60), 0);
  const std::string requests = s_server.Log().substr(seen);
  EXPECT_NE(requests.find("\"GET /forms/main.vfdl HTTP/1.1\" 304"), std::string::npos) << requests;
  EXPECT_EQ(requests.find("\" 200 "), std::string::npos) << requests;
}

// Each failing address shows the failure on the splash, which stays until
// it is clicked; then the program ends. Last: one case stops the server.
TEST_F(SampleEndToEnd, AFailedBootstrapHoldsTheSplashUntilItIsDismissed) {
  int closedPort = 0;
  {
    // A loopback port nobody listens on.
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof(a);
    ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&a), sizeof(a)), 0);
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
    closedPort = ntohs(a.sin_port);
    close(s);
  }
  const struct {
    const char* what;
    std::string address;
    bool stopServer;
  } kCases[] = {
      {"no such file on the server", s_server.Url("nosuch.json"), false},
      {"nobody listening", "http://127.0.0.1:" + std::to_string(closedPort) + "/bootstrap.json", false},
      // The bootstrap is revalidated on every start: a warm cache does not
      // start the sample without its server.
      {"the sample's server stopped", s_server.Url("bootstrap.json"), true},
  };
  for (const auto& c : kCases) {
    if (c.stopServer) s_server.Stop();
    const std::string errors = Logs("drovana_startError.log");
    auto program = StartProgram(c.address);
    // The failure is written, the splash stays and holds it; no form shows.
    EXPECT_TRUE(WaitUntil(
        [&] {
          const std::string now = Logs("drovana_startError.log");
          return now.size() > errors.size() && now.find("start drovana: " + c.address, errors.size()) != std::string::npos &&
                 !WindowsOf(program->Pid()).empty();
        },
        120))
        << c.what;
    std::vector<Window> shown = WindowsOf(program->Pid());
    ASSERT_EQ(shown.size(), 1u) << c.what;
    EXPECT_EQ(FindWindow(program->Pid(), kTitle), 0u) << c.what;
    EXPECT_TRUE(program->Running()) << c.what;
    // The failure text on the default splash's light message band (once
    // the splash has its size): the line is centred, and only the failure's
    // text (longer than the loading texts) reaches the band's left end.
    XWindowAttributes a{};
    EXPECT_TRUE(WaitUntil(
        [&] {
          if (!XGetWindowAttributes(g_display, shown[0], &a) || a.width < 200 || a.height < 130) return false;
          const std::vector<unsigned> band = Pixels(shown[0], 2, 100, 1, 1);
          return band.size() == 1 && InkIn(shown[0], 16, 92, 48, 32, band[0]) > 30;
        },
        60))
        << c.what;
    Click(shown[0], a.width / 2, a.height / 2);
    EXPECT_NE(program->WaitExit(60), -2000) << c.what;
    EXPECT_TRUE(WindowsOf(program->Pid()).empty()) << c.what;
  }
}

TEST_F(SampleEndToEnd, FromDiskALaterCopyWithOnlyOneEndsAndHandsItsValueToTheFirst) {
  const std::string bootstrap = "file://" + std::string(DROVANA_SAMPLE_DIR) + "/bootstrap.json";
  auto first = StartProgram(bootstrap, {"-oo", "1"});
  const Window main = WaitWindow(first->Pid(), kTitle);
  ASSERT_NE(main, 0u);
  ExpectFirstForm(main);
  auto second = StartProgram(bootstrap, {"-oo", "1"});
  EXPECT_EQ(second->WaitExit(60), -2);
  EXPECT_TRUE(first->Running());
  EXPECT_TRUE(Viewable(main));
  // A third copy hands its "-V" value over: the first copy's handler gets
  // it (the sample shows it in the title).
  auto third = StartProgram(bootstrap, {"-oo", "1", "-V", "handed-over"});
  EXPECT_EQ(third->WaitExit(60), -2);
  EXPECT_TRUE(WaitUntil([&] { return Title(main) == std::string(kTitle) + " - handed-over"; }, 60)) << Title(main);
  CloseWindow(main);
  EXPECT_EQ(first->WaitExit(60), 0);
}

}  // namespace
