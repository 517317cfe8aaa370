// The program from end to end on the sample application of examples/sample/,
// started as a user starts it on the test's X display: against the sample
// served by a loopback HTTP server the test starts, from disk, and against
// bootstrap addresses that fail. What the display shows is read back from
// the X server, input goes through XTEST (xdotool), and what the program
// writes is read from its log, its start-error log and, with the sqlite3
// program, its cache database. Every wait polls with a bound.
#include <gtest/gtest.h>
#include <jansson.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <glob.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <netinet/in.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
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
#include "program_display.h"

namespace {

constexpr const char* kTitle = "Drovana sample";
constexpr const char* kAboutTitle = "About the sample";

std::string g_home;
std::string g_runtime;  // the runtime's settings folder, with a final '/'

// ---------------------------------------------------------------- the program

std::unique_ptr<Process> StartProgram(const std::string& bootstrap, const std::vector<std::string>& more = {}) {
  static int runs = 0;
  std::vector<std::string> args{DROVANA_PROGRAM, "-k", "sample", "-s", bootstrap};
  args.insert(args.end(), more.begin(), more.end());
  return std::make_unique<Process>(args, g_home + "/program-" + std::to_string(++runs) + ".out");
}

// The first form as the sample draws it: solid colours at known points of
// the window's client area.
const PixelCheck kFirstForm[] = {
    {"header", 600, 32, 0x2457a6},     {"window background", 632, 380, 0xf4f6f8},
    {"card", 560, 280, 0xffffff},      {"picture, middle", 96, 160, 0xe4572e},
    {"picture, corner", 52, 116, 0xffd166}, {"button Press me", 174, 204, 0x2e8b57},
    {"button About", 330, 204, 0xe0e6ee},
};

// Waits for the whole first form; the failures name the points.
void ExpectFirstForm(Window w) {
  for (const PixelCheck& c : kFirstForm) EXPECT_TRUE(WaitPixel(w, c.x, c.y, c.colour)) << c.what;
}

// The runtime's log files, their texts joined.
std::string Logs(const std::string& pattern) { return FilesText(g_runtime + pattern); }

// Descriptors of the process open on files whose path begins with `prefix`.
int OpenFilesOf(pid_t pid, const std::string& prefix) {
  int n = 0;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
    const std::filesystem::path target = std::filesystem::read_symlink(entry.path(), error);
    if (!error && target.string().rfind(prefix, 0) == 0) ++n;
  }
  return n;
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
    ASSERT_TRUE(WriteLogSettings(g_runtime + "Config/sample"));
    XSetErrorHandler(IgnoreXErrors);
    g_display = XOpenDisplay(nullptr);
    ASSERT_NE(g_display, nullptr);
    s_server.Start(DROVANA_SAMPLE_DIR, g_home + "/server.log");
    ASSERT_GT(s_server.Port(), 0) << s_server.Log();
  }
  static void TearDownTestSuite() {
    s_server.Stop();
    if (g_display) XCloseDisplay(g_display);
    JxTestRemoveScratch(g_home);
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
  // The client area (640 x 720) is centred on the screen, which has no panels.
  int x = 0, y = 0;
  Window child = 0;
  XTranslateCoordinates(g_display, main, DefaultRootWindow(g_display), 0, 0, &x, &y, &child);
  EXPECT_EQ(x, (DisplayWidth(g_display, DefaultScreen(g_display)) - 640) / 2);
  EXPECT_EQ(y, (DisplayHeight(g_display, DefaultScreen(g_display)) - 720) / 2);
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
  // The application's trace file: the start line, the framework's line
  // (also in the general log) and the end line, both naming one window.
  const std::string trace = Logs("drovana_http*.log");
  const size_t start = trace.find(" start drovana:"), end = trace.find(" end drovana:");
  ASSERT_NE(start, std::string::npos) << trace;
  ASSERT_NE(end, std::string::npos) << trace;
  const size_t shown = trace.find("main form shown: ");
  EXPECT_TRUE(shown > start && shown < end) << trace;
  const auto handle = [&](size_t at) {
    const size_t colon = trace.find("drovana:", at) + 8;
    return trace.substr(colon, trace.find('\r', colon) - colon);
  };
  EXPECT_EQ(handle(start), handle(end)) << trace;
  EXPECT_NE(handle(start), "0") << trace;
  EXPECT_NE(Logs("*.log").find("[trace] main form shown: "), std::string::npos) << Logs("*.log");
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
  // Warm: the server confirms the bootstrap and its modules ("not
  // modified"); the form, the style sheet and the picture, kept for the
  // definition's version, come from the cache without a request.
  const size_t seen = s_server.Log().size();
  auto warm = StartProgram(s_server.Url("bootstrap.json"));
  const Window main = WaitWindow(warm->Pid(), kTitle);
  ASSERT_NE(main, 0u);
  ExpectFirstForm(main);
  CloseWindow(main);
  EXPECT_EQ(warm->WaitExit(60), 0);
  const std::string requests = s_server.Log().substr(seen);
  for (const std::string file : {"/bootstrap.json", "/framework/framework.js", "/sample.vadl.js"})
    EXPECT_NE(requests.find("\"GET " + file + " HTTP/1.1\" 304"), std::string::npos) << requests;
  EXPECT_EQ(requests.find("/forms/main.vfdl"), std::string::npos) << requests;
  EXPECT_EQ(requests.find("\" 200 "), std::string::npos) << requests;
}

// Each failing address shows the failure on the splash, which stays until
// it is clicked; then the program ends with the failure exit code. Last:
// one case stops the server.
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
    // Dismissed, the failed start still ends as one.
    EXPECT_EQ(program->WaitExit(60), -2) << c.what;
    EXPECT_TRUE(WindowsOf(program->Pid()).empty()) << c.what;
  }
}

// The first form as its scene graph holds it: a later copy asks the first
// for a dump ("-V dump:<name>"), written to <name>.json in the first copy's
// current folder (this test's); the kinds, rectangles and texts of the
// elements whose pixels ExpectFirstForm checks.
// The scene graph of the running copy's window, as a later copy that hands
// it "dump:<name>" has it written; null when none came.
json_t* DumpOfRunningCopy(const std::string& bootstrap) {
  const std::string name = "sample-dump-" + std::to_string(getpid());
  const std::string file = name + ".json";
  auto copy = StartProgram(bootstrap, {"-oo", "1", "-V", "dump:" + name});
  EXPECT_EQ(copy->WaitExit(60), -2);
  EXPECT_TRUE(WaitUntil([&] { return access(file.c_str(), F_OK) == 0; }, 60)) << file;
  json_error_t error;
  json_t* dump = json_load_file(file.c_str(), 0, &error);
  std::remove(file.c_str());
  EXPECT_NE(dump, nullptr) << error.text;
  return dump;
}

void ExpectFirstFormDump(const std::string& bootstrap) {
  json_t* dump = DumpOfRunningCopy(bootstrap);
  ASSERT_NE(dump, nullptr);
  // root > the form's box > header, card.
  auto child = [](json_t* node, size_t i) { return json_array_get(json_object_get(node, "Child"), i); };
  auto text = [](json_t* node, const char* key) {
    json_t* v = json_object_get(node, key);
    return std::string(json_is_string(v) ? json_string_value(v) : "<none>");
  };
  auto rect = [](json_t* node) {
    json_t* r = json_object_get(node, "WindowRect");
    std::string out;
    for (const char* k : {"Left", "Top", "Right", "Bottom"})
      out += std::to_string(json_integer_value(json_object_get(r, k))) + " ";
    return out;
  };
  json_t* form = child(dump, 0);
  json_t* header = child(form, 0);
  json_t* card = child(form, 1);
  const struct {
    json_t* node;
    const char* type;
    const char* windowRect;
    const char* text;
  } rows[] = {
      {dump, "SGScrollableContainerNode", nullptr, nullptr},
      {form, "SGControlNode", "0 0 640 720 ", nullptr},
      {header, "SGControlNode", "0 0 640 64 ", nullptr},
      {child(child(header, 0), 0), "SGTextNode", nullptr, "Drovana sample"},
      {card, "SGControlNode", "24 88 616 308 ", nullptr},
      // Inside the card's 1-pixel border.
      {child(card, 0), "SGImageNode", "49 113 145 209 ", nullptr},
      {child(child(card, 1), 0), "SGTextNode", nullptr, "Hello from the sample application"},
      {child(child(card, 2), 0), "SGTextNode", nullptr, "Pressed 0 times"},
      {child(card, 3), "SGContainerNode", "169 201 425 237 ", nullptr},
      {child(child(child(card, 3), 0), 0), "SGTextNode", nullptr, "Press me"},
  };
  for (const auto& r : rows) {
    ASSERT_NE(r.node, nullptr) << r.type;
    EXPECT_EQ(text(r.node, "Type"), r.type);
    if (r.windowRect) {
      EXPECT_EQ(rect(r.node), r.windowRect) << r.type;
    }
    if (r.text) {
      EXPECT_EQ(text(r.node, "Text"), r.text);
    }
  }
  json_decref(dump);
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
  ExpectFirstFormDump(bootstrap);
  CloseWindow(main);
  EXPECT_EQ(first->WaitExit(60), 0);
}

// ---------------------------------------------------------------- the guest book

// The sample's live status server (scripts/live_status.py): every line the
// test writes to it goes to the program's connection as a message, and with
// `tick` the time of day goes once a second; its log tells each connection
// it holds.
class LiveServer {
 public:
  explicit LiveServer(bool tick = false) {
    int in[2];
    if (pipe(in) != 0) return;
    static int servers = 0;
    m_Log = g_home + "/live-" + std::to_string(++servers) + ".log";
    const char* python = JxTestPython();
    m_Pid = fork();
    if (m_Pid == 0) {
      dup2(in[0], 0);
      const int fd = open(m_Log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (fd >= 0) dup2(fd, 1), dup2(fd, 2);
      close(in[1]);
      execlp(python, python, "-u", DROVANA_LIVE_SERVER, tick ? "--tick" : static_cast<char*>(nullptr),
             static_cast<char*>(nullptr));
      _exit(127);
    }
    close(in[0]);
    m_To = in[1];
    WaitUntil([this] { return std::sscanf(ReadFile(m_Log).c_str(), "port %d", &m_Port) == 1; }, 30);
  }
  ~LiveServer() {
    if (m_To >= 0) close(m_To);
    if (m_Pid > 0) kill(m_Pid, SIGTERM), waitpid(m_Pid, nullptr, 0);
  }
  int Port() const { return m_Port; }
  // Whether the server held its first connection within the bound.
  bool WaitClient() const {
    return WaitUntil([this] { return ReadFile(m_Log).find("\nclient 1\n") != std::string::npos; }, 60);
  }
  void Say(const std::string& line) {
    const std::string text = line + "\n";
    ASSERT_EQ(write(m_To, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }
  // The connections that finished their handshake so far.
  int Clients() const {
    int n = 0;
    std::istringstream lines(ReadFile(m_Log));
    for (std::string line; std::getline(lines, line);) n += line.rfind("client ", 0) == 0 ? 1 : 0;
    return n;
  }

 private:
  pid_t m_Pid = -1;
  int m_To = -1;
  int m_Port = 0;
  std::string m_Log;
};

// Where the guest book's parts lie in the window's client area (the card's
// children sit inside its 1-pixel border).
struct Area {
  int x, y, width, height;
};
constexpr Area kNameField{145, 389, 300, 30};
constexpr Area kSecretField{145, 431, 300, 30};
constexpr Area kNote{49, 475, 544, 20};
constexpr Area kList{49, 505, 544, 140};
constexpr Area kStatus{49, 657, 544, 24};

std::vector<unsigned> PixelsOf(Window w, const Area& a) { return Pixels(w, a.x, a.y, a.width, a.height); }

int CountNear(const std::vector<unsigned>& pixels, unsigned colour, int tolerance) {
  int n = 0;
  for (unsigned p : pixels) n += Near(p, colour, tolerance) ? 1 : 0;
  return n;
}

// The rightmost column of the field's interior that holds ink (text or
// caret); -1 when none.
int RightmostInk(Window w, const Area& a) {
  const std::vector<unsigned> p = Pixels(w, a.x + 2, a.y + 2, a.width - 4, a.height - 4);
  int right = -1;
  for (size_t i = 0; i < p.size(); ++i)
    if (!Near(p[i], 0xffffff, 60)) right = std::max(right, static_cast<int>(i % (a.width - 4)));
  return right;
}

void XdoTool(const std::string& args) {
  const std::string command = "xdotool " + args;
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

TEST_F(SampleEndToEnd, TheGuestBookTakesTypingKeepsEntriesAndFollowsTheLiveServer) {
  ASSERT_EQ(std::system(("mkdir -p '" + g_home + "/Documents'").c_str()), 0);
  auto live = std::make_unique<LiveServer>();
  ASSERT_GT(live->Port(), 0);
  const std::string sample = "file://" + std::string(DROVANA_SAMPLE_DIR);
  const std::string bootstrap = g_home + "/live-bootstrap.json";
  std::ofstream(bootstrap) << "{\"version\": \"1.0\", \"runtime\": {\"screen\": [{\"type\": \"desktop\", \"id\": "
                              "\"desktop\", \"filesecurelevel\": \"all\", \"live\": \"ws://127.0.0.1:"
                           << live->Port() << "/\"}], \"vadl\": [{\"launch\": \"" << sample
                           << "/sample.vadl.js\"}], \"framework\": [\"" << sample << "/framework/framework.js\"]}}";
  auto program = StartProgram("file://" + bootstrap);
  const Window main = WaitWindow(program->Pid(), kTitle);
  ASSERT_NE(main, 0u);
  ExpectFirstForm(main);

  // The status line follows the server: connected first, then each line it
  // sends once the server holds the connection.
  ASSERT_TRUE(WaitUntil([&] { return InkIn(main, kStatus.x, kStatus.y, 200, kStatus.height, 0x1d2733) > 40; }, 60));
  ASSERT_TRUE(live->WaitClient());
  live->Say("build 42 is green, and a much longer line than the first");
  EXPECT_TRUE(WaitUntil([&] { return InkIn(main, kStatus.x + 260, kStatus.y, 250, kStatus.height, 0x1d2733) > 40; },
                        30))
      << "the server's line on the status";
  // The server goes: the line says once that the feed is not live and
  // holds still while the sample tries again, so that the guest book's
  // words below are the line's only changes.
  live.reset();
  EXPECT_TRUE(WaitUntil([&] {
    const std::vector<unsigned> before = PixelsOf(main, kStatus);
    std::this_thread::sleep_for(std::chrono::milliseconds(2000));
    return PixelsOf(main, kStatus) == before;
  }, 60));

  // The marked-up note: its two file names in their own colours.
  const std::vector<unsigned> note = PixelsOf(main, kNote);
  EXPECT_GT(CountNear(note, 0xc0392b, 40), 20) << "red file name";
  EXPECT_GT(CountNear(note, 0x2e8b57, 40), 20) << "green file name";

  // Typing into the name: the text shows and the caret moves right with
  // each key; a selection copied and pasted doubles it.
  Click(main, kNameField.x + 150, kNameField.y + 15);
  int right = RightmostInk(main, kNameField);
  for (const char* key : {"A", "d", "a"}) {
    XdoTool(std::string("type --delay 20 ") + key);
    EXPECT_TRUE(WaitUntil([&] { return RightmostInk(main, kNameField) > right; }, 30)) << "after " << key;
    right = RightmostInk(main, kNameField);
  }
  XdoTool("key --delay 20 shift+Home ctrl+c End ctrl+v");
  EXPECT_TRUE(WaitUntil([&] { return RightmostInk(main, kNameField) > right + 20; }, 30)) << "pasted";

  // The password shows masked: two different texts of one length look
  // alike (but for the caret's blink), and not like an empty field.
  Click(main, kSecretField.x + 150, kSecretField.y + 15);
  const std::vector<unsigned> empty = PixelsOf(main, kSecretField);
  XdoTool("type --delay 20 hunter2");
  std::vector<unsigned> first;
  ASSERT_TRUE(WaitUntil([&] { return CountNear(first = PixelsOf(main, kSecretField), 0xffffff, 60) <
                                     CountNear(empty, 0xffffff, 60) - 40; },
                        30));
  const auto differ = [](const std::vector<unsigned>& a, const std::vector<unsigned>& b) {
    int n = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) n += Near(a[i], b[i], 30) ? 0 : 1;
    return n;
  };
  // The keys show as fast as the program takes them: on a busy machine the
  // first masks appear well before the last, so the field is taken once it
  // holds still but for the caret.
  ASSERT_TRUE(WaitUntil([&] {
    const std::vector<unsigned> before = PixelsOf(main, kSecretField);
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    first = PixelsOf(main, kSecretField);
    return differ(before, first) <= 2 * kSecretField.height;
  }, 30));
  XdoTool("key --delay 20 BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace");
  XdoTool("type --delay 20 MWMWMWM");
  const auto differing = [&] { return differ(PixelsOf(main, kSecretField), first); };
  EXPECT_TRUE(WaitUntil([&] { return differing() <= 2 * kSecretField.height; }, 30)) << differing();

  // "Sign" keeps the entry: a row the sqlite3 program reads, a line of the
  // documents file, the list filled back; the password kept nowhere.
  const std::vector<unsigned> list = PixelsOf(main, kList);
  Click(main, 529, 404);
  const std::string db = g_home + "/Documents/guestbook.db";
  EXPECT_TRUE(WaitUntil([&] { return JxTestShellOutput("sqlite3 '" + db + "' 'SELECT name FROM entries'") == "AdaAda\n"; },
                        30))
      << JxTestShellOutput("sqlite3 '" + db + "' 'SELECT * FROM entries'");
  const std::string lines = ReadFile(g_home + "/Documents/guestbook.txt");
  EXPECT_NE(lines.find(" AdaAda\n"), std::string::npos) << lines;
  EXPECT_TRUE(WaitUntil([&] { return PixelsOf(main, kList) != list; }, 30)) << "list";
  for (const std::string& file : {db, db + "-wal", g_home + "/Documents/guestbook.txt"})
    EXPECT_EQ(ReadFile(file).find("MWMWMWM"), std::string::npos) << file;

  // One back-up: the click, the question with "Backing up..." on the
  // status behind it, the key that answers, and the status it ends with.
  // That status differs from "Backing up...", which stays after the
  // question has gone until the copy is written and closed, so the checks
  // after it never see a back-up still under way.
  auto backUp = [&](const char* key) {
    const std::vector<unsigned> before = PixelsOf(main, kStatus);
    std::vector<unsigned> asking, after;
    Click(main, 529, 446);
    Window question = 0;
    EXPECT_TRUE(WaitUntil([&] { return (question = FindWindow(program->Pid(), "Confirm")) != 0; }, 60));
    if (!question) return after;
    EXPECT_TRUE(WaitUntil([&] { return (asking = PixelsOf(main, kStatus)) != before; }, 30)) << "Backing up...";
    XdoTool("mousemove --window " + std::to_string(question) + " 10 10 key " + key);
    EXPECT_TRUE(WaitUntil([&] { return !Viewable(question) && (after = PixelsOf(main, kStatus)) != asking; }, 30))
        << "answered with " << key;
    return after;
  };

  // "Back up" writes beside the documents folder: the runtime asks first,
  // and the user's "no" (Escape on the question) leaves nothing on disk.
  backUp("Escape");
  EXPECT_NE(access((g_home + "/Documents").c_str(), F_OK), -1);
  EXPECT_EQ(access((g_home + "/guestbook-backup.db").c_str(), F_OK), -1) << "made in spite of the no";

  // A "yes" (Return) writes the copy, and the back-up ends with its files
  // closed.
  const std::vector<unsigned> backedUp = backUp("Return");
  const std::string copy = g_home + "/guestbook-backup.db";
  EXPECT_EQ(JxTestShellOutput("sqlite3 '" + copy + "' 'SELECT name FROM entries'"), "AdaAda\n");
  EXPECT_EQ(OpenFilesOf(program->Pid(), copy), 0);

  // A second back-up replaces the copy's rows instead of adding them again,
  // and ends with the same words as the first.
  EXPECT_TRUE(backUp("Return") == backedUp) << "the second back-up's status";
  EXPECT_EQ(OpenFilesOf(program->Pid(), copy), 0);
  EXPECT_EQ(JxTestShellOutput("sqlite3 '" + copy + "' 'SELECT name FROM entries'"), "AdaAda\n");

  CloseWindow(main);
  EXPECT_EQ(program->WaitExit(60), 0);
}

// The documents folder on a small file system of its own (1 MB), mounted
// in a mount namespace of this test's thread (and so of the programs it
// starts): the test needs root for it. A small one has room until Fill()
// takes its last free byte; a read-only one takes no writing at all. Mend()
// gives the room, or the writing, back.
class OwnDocuments {
 public:
  enum Kind { kSmall, kReadOnly };
  OwnDocuments(const std::string& folder, Kind kind) : m_Folder(folder), m_Kind(kind) {
    if (unshare(CLONE_NEWNS) != 0 || mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return;
    m_Mounted = mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=1m") == 0 &&
                (kind == kSmall || mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, "size=1m") == 0);
  }
  ~OwnDocuments() {
    if (m_Mounted) umount2(m_Folder.c_str(), MNT_DETACH);
  }
  bool Mounted() const { return m_Mounted; }
  bool Fill() const {
    const int fd = open((m_Folder + "/filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) return false;
    const std::vector<char> zeros(65536);
    for (size_t chunk : {zeros.size(), size_t{4096}, size_t{1}})
      while (write(fd, zeros.data(), chunk) > 0) {
      }
    const bool full = errno == ENOSPC;
    close(fd);
    return full;
  }
  bool Mend() const {
    if (m_Kind == kSmall) return std::remove((m_Folder + "/filler").c_str()) == 0;
    return mount(nullptr, m_Folder.c_str(), nullptr, MS_REMOUNT, "size=1m") == 0;
  }

 private:
  std::string m_Folder;
  Kind m_Kind;
  bool m_Mounted = false;
};

// Every text of a dumped scene graph, depth first.
void TextsOf(json_t* node, std::vector<std::string>& texts) {
  json_t* text = json_object_get(node, "Text");
  if (json_is_string(text)) texts.emplace_back(json_string_value(text));
  json_t* children = json_object_get(node, "Child");
  for (size_t i = 0; i < json_array_size(children); ++i) TextsOf(json_array_get(children, i), texts);
}

// Types a name and a password into the guest book, each taken before the
// next click; false when one did not show.
bool TypeNameAndPassword(Window main, const std::string& name, const std::string& password) {
  Click(main, kNameField.x + 150, kNameField.y + 15);
  const int nameInk = RightmostInk(main, kNameField);
  XdoTool("type --delay 20 " + name);
  if (!WaitUntil([&] { return RightmostInk(main, kNameField) > nameInk + 10; }, 30)) return false;
  Click(main, kSecretField.x + 150, kSecretField.y + 15);
  const int secretInk = std::max(RightmostInk(main, kSecretField), 0);
  XdoTool("type --delay 20 " + password);
  return WaitUntil([&] { return RightmostInk(main, kSecretField) > secretInk + 10; }, 30);
}

// The guest book of the single copy (so that a later copy asking for the
// dump reaches it whatever the tests before left in the profile) on a
// documents folder that cannot take a signature: the database refuses it,
// the text file is not written either, and the status says why and what to
// do. Once that is done, "Sign" again keeps the same typing in both files.
class GuestBookTrouble {
 public:
  GuestBookTrouble() : m_Docs(g_home + "/Documents"), m_Db(m_Docs + "/guestbook.db") {
    std::filesystem::create_directories(m_Docs);
  }
  const std::string& Docs() const { return m_Docs; }
  const std::string& Db() const { return m_Db; }
  std::string Text() const { return ReadFile(m_Docs + "/guestbook.txt"); }
  // The names the database holds, one a line.
  std::string Names() const { return JxTestShellOutput("sqlite3 '" + m_Db + "' 'SELECT name FROM entries ORDER BY id'"); }

  Window Start() {
    m_Program = StartProgram(m_Bootstrap, {"-oo", "1"});
    m_Main = WaitWindow(m_Program->Pid(), kTitle);
    if (m_Main) ExpectFirstForm(m_Main);
    return m_Main;
  }
  // The texts the program shows.
  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    json_t* dump = DumpOfRunningCopy(m_Bootstrap);
    if (!dump) return texts;
    TextsOf(dump, texts);
    json_decref(dump);
    return texts;
  }
  bool Shows(const std::string& text) const {
    const std::vector<std::string> texts = Texts();
    return std::find(texts.begin(), texts.end(), text) != texts.end();
  }
  // A name and a password, each taken before the next click.
  void Type() const { EXPECT_TRUE(TypeNameAndPassword(m_Main, "Bea", "pw")); }
  // "Sign", and the status line's change.
  void Sign() const {
    const std::vector<unsigned> status = PixelsOf(m_Main, kStatus);
    Click(m_Main, 529, 404);
    EXPECT_TRUE(WaitUntil([&] { return PixelsOf(m_Main, kStatus) != status; }, 30));
  }
  void Close() {
    CloseWindow(m_Main);
    EXPECT_EQ(m_Program->WaitExit(60), 0);
  }

 private:
  std::string m_Docs, m_Db;
  std::string m_Bootstrap = "file://" + std::string(DROVANA_SAMPLE_DIR) + "/bootstrap.json";
  std::unique_ptr<Process> m_Program;
  Window m_Main = 0;
};

// The disk fills once the guest book was read (SQLite may tell a full disk
// as an I/O error, which the words must not show).
TEST_F(SampleEndToEnd, ASignOnAFullDiskChangesNeitherFileAndSaysWhy) {
  GuestBookTrouble book;
  const OwnDocuments small(book.Docs(), OwnDocuments::kSmall);
  if (!small.Mounted()) GTEST_SKIP() << "a file system of its own needs root";
  // The guest book as an earlier run left it.
  const std::string earlier = "2024-05-01 09:30:00 Ada\n";
  ASSERT_EQ(JxTestShellOutput("sqlite3 '" + book.Db() + "' \"CREATE TABLE entries(id INTEGER PRIMARY KEY, name TEXT, "
                              "signed TEXT); INSERT INTO entries(name, signed) VALUES('Ada', '2024-05-01 09:30:00')\""),
            "");
  std::ofstream(book.Docs() + "/guestbook.txt") << earlier;

  const Window main = book.Start();
  ASSERT_NE(main, 0u);
  // The earlier entry read back: the database is open. Then the disk fills.
  ASSERT_TRUE(WaitUntil([&] { return InkIn(main, kList.x, kList.y, kList.width, kList.height, 0xf4f6f8) > 40; }, 60));
  ASSERT_TRUE(small.Fill());
  book.Type();
  book.Sign();
  EXPECT_TRUE(book.Shows("Not kept: the disk is full. Free some space and sign again."));
  EXPECT_EQ(book.Names(), "Ada\n");
  EXPECT_EQ(book.Text(), earlier);

  ASSERT_TRUE(small.Mend());
  book.Sign();
  EXPECT_TRUE(book.Shows("Signed by Bea."));
  EXPECT_EQ(book.Names(), "Ada\nBea\n");
  EXPECT_EQ(book.Text().rfind(earlier + "20", 0), 0u) << book.Text();
  EXPECT_NE(book.Text().find(" Bea\n"), std::string::npos);
  book.Close();
}

// A fresh home whose documents folder cannot be written: the guest book
// does not open, and its list and a signature say so.
TEST_F(SampleEndToEnd, ASignInAReadOnlyFolderMakesNoFileAndSaysWhy) {
  GuestBookTrouble book;
  const OwnDocuments locked(book.Docs(), OwnDocuments::kReadOnly);
  if (!locked.Mounted()) GTEST_SKIP() << "a file system of its own needs root";
  const Window main = book.Start();
  ASSERT_NE(main, 0u);
  const std::string words = "the documents folder cannot be written. Allow it and sign again";
  EXPECT_TRUE(book.Shows("The guest book cannot be opened:\n" + words + "."));
  book.Type();
  book.Sign();
  EXPECT_TRUE(book.Shows("Not kept: " + words + "."));
  EXPECT_TRUE(std::filesystem::is_empty(book.Docs()));

  ASSERT_TRUE(locked.Mend());
  book.Sign();
  EXPECT_TRUE(book.Shows("Signed by Bea."));
  EXPECT_EQ(book.Names(), "Bea\n");
  EXPECT_NE(book.Text().find(" Bea\n"), std::string::npos);
  book.Close();
}

// A forwarder between the program and its live server, as a home router
// is: it passes each connection on to the server's port of the moment; cut,
// it drops every connection and refuses new ones; told to forget, it passes
// nothing more on the connections it holds, nor tells either side, while
// new connections pass. It counts the connections it took and holds.
class LinkForwarder {
 public:
  LinkForwarder() {
    m_Listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof at;
    if (bind(m_Listener, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 || listen(m_Listener, 16) != 0 ||
        getsockname(m_Listener, reinterpret_cast<sockaddr*>(&at), &size) != 0)
      return;
    m_Port = ntohs(at.sin_port);
    m_Acceptor = std::thread([this] { AcceptLoop(); });
  }
  ~LinkForwarder() {
    m_End = true;
    if (m_Acceptor.joinable()) m_Acceptor.join();
    for (std::thread& t : m_Pumps) t.join();
    close(m_Listener);
  }
  int Port() const { return m_Port; }
  void SetUpstream(int port) { m_Upstream = port; }
  void Cut(bool cut) {
    m_Cut = cut;
    if (cut) ++m_Generation;  // every pump of an older generation drops its connection
  }
  void Forget() {
    m_Forgotten = m_Generation.load();
    ++m_Generation;
  }
  int Accepted() const { return m_Accepted.load(); }
  int Held() const { return m_Held.load(); }

 private:
  void AcceptLoop() {
    while (!m_End) {
      pollfd wait{m_Listener, POLLIN, 0};
      if (poll(&wait, 1, 50) <= 0) continue;
      const int in = accept4(m_Listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (in < 0) continue;
      ++m_Accepted;
      const int out = m_Cut ? -1 : socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_in to{};
      to.sin_family = AF_INET;
      to.sin_port = htons(static_cast<uint16_t>(m_Upstream.load()));
      to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      if (out < 0 || connect(out, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        if (out >= 0) close(out);
        close(in);
        continue;
      }
      ++m_Held;
      const int generation = m_Generation;
      m_Pumps.emplace_back([this, in, out, generation] {
        Pump(in, out, generation);
        close(in);
        close(out);
        --m_Held;
      });
    }
  }
  // Passes bytes until either side ends, the link is cut or the test ends.
  // A forgotten connection passes nothing; only the program's end of it is
  // watched, to count it as gone once the program closes it.
  void Pump(int in, int out, int generation) {
    pollfd fds[2] = {{in, POLLIN, 0}, {out, POLLIN, 0}};
    char chunk[65536];
    while (!m_End && m_Generation == generation) {
      if (poll(fds, 2, 50) <= 0) continue;
      for (int i = 0; i < 2; ++i) {
        if (!fds[i].revents) continue;
        const ssize_t got = recv(fds[i].fd, chunk, sizeof chunk, 0);
        if (got <= 0 || send(fds[1 - i].fd, chunk, static_cast<size_t>(got), MSG_NOSIGNAL) != got) return;
      }
    }
    // A forgotten connection stays until the program closes its end.
    while (!m_End && m_Forgotten >= generation) {
      pollfd own{in, POLLIN, 0};
      if (poll(&own, 1, 50) > 0 && recv(in, chunk, sizeof chunk, 0) <= 0) return;
    }
  }

  int m_Listener = -1;
  int m_Port = 0;
  std::atomic<int> m_Upstream{0}, m_Generation{0}, m_Forgotten{-1}, m_Accepted{0}, m_Held{0};
  std::atomic<bool> m_Cut{false}, m_End{false};
  std::thread m_Acceptor;
  std::vector<std::thread> m_Pumps;  // the acceptor's own until it has ended
};

// The status line's text as a dump of the running copy shows it.
std::string StatusOfRunningCopy(const std::string& bootstrap) {
  json_t* dump = DumpOfRunningCopy(bootstrap);
  std::vector<std::string> texts;
  if (dump) TextsOf(dump, texts);
  json_decref(dump);
  for (const std::string& t : texts)
    if (t.rfind("Live: ", 0) == 0 || t.rfind("Not live: ", 0) == 0 || t.rfind("Connecting ", 0) == 0) return t;
  return std::string();
}

// Seconds since midnight, local time.
int TimeOfDay() {
  const time_t now = time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  return local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
}

// A status read at `asked` (TimeOfDay before the dump was asked for) is
// never stale: connecting, not live, or a server time at most 3 s (the sample's
// limit) and the second's rounding older than the moment it was read.
bool NotStale(const std::string& status, int asked) {
  int h = 0, m = 0, sec = 0;
  if (status.rfind("Not live: ", 0) == 0 || status.rfind("Connecting ", 0) == 0) return true;
  if (std::sscanf(status.c_str(), "Live: server time %d:%d:%d", &h, &m, &sec) != 3) return false;
  const int age = (asked - (h * 3600 + m * 60 + sec) + 86400) % 86400;
  return age <= 4 || age > 86000;  // a time after `asked` reads as a day old
}

// A working day of the live status: its server restarts, the link is cut
// for a while, and the route forgets the connection without a word. Each
// time the line says the feed is not live (never a time seconds old as
// current), the sample tries again at most once a second and quietly, and
// comes back live within 10 s of the server's return over one connection.
// At the end a guest book signed meanwhile is whole in its file, with the
// form still holding its WebSocket object: no -wal or -shm is left.
TEST_F(SampleEndToEnd, TheLiveStatusComesBackAfterEveryLossAndTheEndClosesWhatScriptHeld) {
  const std::string docs = g_home + "/Documents";
  ASSERT_EQ(std::system(("mkdir -p '" + docs + "'").c_str()), 0);
  LinkForwarder link;
  ASSERT_GT(link.Port(), 0);
  auto live = std::make_unique<LiveServer>(true);
  ASSERT_GT(live->Port(), 0);
  link.SetUpstream(live->Port());
  const std::string sample = "file://" + std::string(DROVANA_SAMPLE_DIR);
  const std::string bootstrap = "file://" + g_home + "/day-bootstrap.json";
  std::ofstream(g_home + "/day-bootstrap.json")
      << "{\"version\": \"1.0\", \"runtime\": {\"screen\": [{\"type\": \"desktop\", \"id\": \"desktop\", "
         "\"filesecurelevel\": \"all\", \"live\": \"ws://127.0.0.1:"
      << link.Port() << "/\"}], \"vadl\": [{\"launch\": \"" << sample << "/sample.vadl.js\"}], \"framework\": [\""
      << sample << "/framework/framework.js\"]}}";
  auto program = StartProgram(bootstrap, {"-oo", "1"});
  const Window main = WaitWindow(program->Pid(), kTitle);
  ASSERT_NE(main, 0u);
  ASSERT_TRUE(live->WaitClient());
  const auto isLive = [&] {
    const int asked = TimeOfDay();
    const std::string status = StatusOfRunningCopy(bootstrap);
    EXPECT_TRUE(NotStale(status, asked)) << status;
    return status.rfind("Live: server time ", 0) == 0;
  };
  EXPECT_TRUE(WaitUntil(isLive, 60));

  // The server restarts on another port behind the same address.
  live.reset();
  EXPECT_TRUE(WaitUntil([&] { return StatusOfRunningCopy(bootstrap).rfind("Not live: ", 0) == 0; }, 30));
  live = std::make_unique<LiveServer>(true);
  ASSERT_GT(live->Port(), 0);
  link.SetUpstream(live->Port());
  EXPECT_TRUE(WaitUntil([&] { return live->Clients() >= 1; }, 10)) << "live again within 10 s";
  EXPECT_TRUE(WaitUntil(isLive, 30));

  // The link is cut for 12 s: not live, and at most one attempt a second.
  link.Cut(true);
  const int before = link.Accepted();
  const auto cutAt = std::chrono::steady_clock::now();
  EXPECT_TRUE(WaitUntil([&] { return StatusOfRunningCopy(bootstrap).rfind("Not live: ", 0) == 0; }, 30));
  std::this_thread::sleep_until(cutAt + std::chrono::seconds(12));
  const int attempts = link.Accepted() - before;
  const int cutSeconds = static_cast<int>(
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - cutAt).count());
  EXPECT_GE(attempts, 2) << "tries again";
  EXPECT_LE(attempts, cutSeconds + 1) << "at most one attempt a second";
  link.Cut(false);
  EXPECT_TRUE(WaitUntil([&] { return live->Clients() >= 2; }, 10)) << "live again within 10 s";
  EXPECT_TRUE(WaitUntil(isLive, 30));

  // The route forgets the connection: the sample gives it up after 10 s
  // without a tick and comes back over a new one, and the forgotten one is
  // closed on the program's side.
  link.Forget();
  EXPECT_TRUE(WaitUntil([&] { return StatusOfRunningCopy(bootstrap).rfind("Not live: ", 0) == 0; }, 30));
  EXPECT_TRUE(WaitUntil([&] { return live->Clients() >= 3; }, 10 + 5)) << "10 s of silence, then the back-off";
  EXPECT_TRUE(WaitUntil(isLive, 30));
  EXPECT_TRUE(WaitUntil([&] { return link.Held() == 1; }, 30)) << link.Held() << " connections";
  EXPECT_EQ(live->Clients(), 3);

  // A signature, then the window closes with the connection open.
  ASSERT_TRUE(TypeNameAndPassword(main, "Eve", "pw"));
  Click(main, 529, 404);
  const std::string db = docs + "/guestbook.db";
  const auto signedRows = [&] {
    return JxTestShellOutput("sqlite3 '" + db + "' \"SELECT count(*) FROM entries WHERE name = 'Eve'\"");
  };
  EXPECT_TRUE(WaitUntil([&] { return signedRows() == "1\n"; }, 30));
  CloseWindow(main);
  EXPECT_EQ(program->WaitExit(60), 0);
  EXPECT_EQ(access((db + "-wal").c_str(), F_OK), -1) << "the log was folded back";
  EXPECT_EQ(access((db + "-shm").c_str(), F_OK), -1);
  EXPECT_EQ(signedRows(), "1\n");
}

// The interior of a field and the columns of it that hold ink.
struct FieldInk {
  std::vector<unsigned> pixels;
  int width = 0, height = 0;
  int left = -1, right = -1;
  bool InkAt(int x, int y) const { return !Near(pixels[static_cast<size_t>(y * width + x)], 0xffffff, 60); }
};

FieldInk InkOfField(Window w, const Area& a) {
  FieldInk f;
  f.width = a.width - 4;
  f.height = a.height - 4;
  f.pixels = Pixels(w, a.x + 2, a.y + 2, f.width, f.height);
  if (f.pixels.size() != static_cast<size_t>(f.width * f.height)) return f;
  for (int x = 0; x < f.width; ++x)
    for (int y = 0; y < f.height; ++y)
      if (f.InkAt(x, y)) {
        if (f.left < 0) f.left = x;
        f.right = x;
      }
  return f;
}

// How far the ink of `columns` columns of b from `from` on is from all of
// a's ink: the share of the inked pixels of either that the other lacks.
double InkMismatchAt(const FieldInk& a, const FieldInk& b, int from) {
  int differ = 0, inked = 0;
  const int columns = a.right - a.left + 1;
  for (int x = 0; x < columns; ++x)
    for (int y = 0; y < a.height; ++y) {
      const bool p = a.InkAt(a.left + x, y);
      const bool q = from + x >= 0 && from + x < b.width && b.InkAt(from + x, y);
      inked += p || q ? 1 : 0;
      differ += p != q ? 1 : 0;
    }
  return inked ? static_cast<double>(differ) / inked : 1;
}

// The same, a pixel either way allowed: a letter's edges shade by where
// within a pixel it starts.
double InkMismatch(const FieldInk& a, const FieldInk& b, int from) {
  return std::min({InkMismatchAt(a, b, from - 1), InkMismatchAt(a, b, from), InkMismatchAt(a, b, from + 1)});
}

// The field once its ink holds still (the other field has the focus, so no
// caret blinks in it).
FieldInk SettledInk(Window w, const Area& a, const std::function<bool(const FieldInk&)>& ready) {
  FieldInk last, now;
  WaitUntil([&] {
    now = InkOfField(w, a);
    const bool settled = ready(now) && now.pixels == last.pixels;
    last = now;
    return settled;
  }, 30);
  return now;
}

// xdotool types a character that the keyboard map lacks by binding it to a
// spare key for the moment of its press and unbinding it at once: a program
// that takes the press later, as on a loaded machine, finds the key bound
// to nothing and the character is lost. These characters are bound to
// spare keys while the object lives, so that xdotool finds them bound.
class BoundCharacters {
 public:
  explicit BoundCharacters(const std::string& utf8) {
    std::vector<KeySym> syms;
    for (size_t i = 0; i < utf8.size();) {
      const unsigned char c = static_cast<unsigned char>(utf8[i]);
      const int length = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
      unsigned cp = length == 1 ? c : c & (0xFF >> (length + 1));
      for (int k = 1; k < length && i + k < utf8.size(); ++k) cp = (cp << 6) | (utf8[i + k] & 0x3F);
      if (cp >= 0x80) syms.push_back(0x01000000 | cp);  // the Unicode keysym
      i += length;
    }
    int min = 0, max = 0, per = 0;
    XDisplayKeycodes(g_display, &min, &max);
    KeySym* map = XGetKeyboardMapping(g_display, static_cast<KeyCode>(min), max - min + 1, &per);
    for (int code = max; map && code >= min && m_Codes.size() < syms.size(); --code) {
      bool spare = true;
      for (int k = 0; k < per; ++k) spare = spare && map[(code - min) * per + k] == NoSymbol;
      if (!spare) continue;
      XChangeKeyboardMapping(g_display, code, 1, &syms[m_Codes.size()], 1);
      m_Codes.push_back(code);
    }
    if (map) XFree(map);
    XSync(g_display, False);
  }
  ~BoundCharacters() {
    for (int code : m_Codes) {
      KeySym none = NoSymbol;
      XChangeKeyboardMapping(g_display, code, 1, &none, 1);
    }
    XSync(g_display, False);
  }
  BoundCharacters(const BoundCharacters&) = delete;
  BoundCharacters& operator=(const BoundCharacters&) = delete;

 private:
  std::vector<int> m_Codes;
};

// Moves the focus from the password field into the name field, whose ink
// held still as `settled`, and waits until the program has taken the click:
// the name field changes (its caret shows) and the password field shows no
// caret. The caret blinks, so only both together tell it.
void FocusName(Window w, const FieldInk& settled) {
  Click(w, kNameField.x + 150, kNameField.y + 15);
  EXPECT_TRUE(WaitUntil([&] {
    return InkOfField(w, kNameField).pixels != settled.pixels && InkOfField(w, kSecretField).left < 0;
  }, 30)) << "the name field takes the focus";
}

// Moves the focus into the empty password field and waits until the
// program has taken the click, and so every key before it: its caret shows.
void FocusSecret(Window w) {
  Click(w, kSecretField.x + 150, kSecretField.y + 15);
  EXPECT_TRUE(WaitUntil([&] { return InkOfField(w, kSecretField).left >= 0; }, 30))
      << "the password field takes the focus";
}

TEST_F(SampleEndToEnd, ARightToLeftNameInTheGuestBookReadsFromTheRight) {
  const std::string bootstrap = "file://" + std::string(DROVANA_SAMPLE_DIR) + "/bootstrap.json";
  auto program = StartProgram(bootstrap);
  const Window main = WaitWindow(program->Pid(), kTitle);
  ASSERT_NE(main, 0u);
  ExpectFirstForm(main);
  const struct {
    const char* name;
    const char* first;  // a letter that looks alike alone and first in the name
    const char* rest;
  } names[] = {
      {"Hebrew", "\xD7\xA9", "\xD7\x9C\xD7\x95\xD7\x9D"},  // "shalom"
      {"Arabic", "\xD8\xB1", "\xD8\xA7\xD9\x85\xD9\x8A"},  // "rami"
  };
  // Each field is read once the program has taken the click that left it,
  // and with it every key typed before.
  FieldInk before = SettledInk(main, kNameField, [](const FieldInk&) { return true; });
  for (const auto& n : names) {
    const BoundCharacters bound(std::string(n.first) + n.rest);
    FocusName(main, before);
    XdoTool("key --delay 20 End shift+Home BackSpace");
    XdoTool(std::string("type --delay 20 '") + n.first + "'");
    FocusSecret(main);
    const FieldInk alone = SettledInk(main, kNameField, [](const FieldInk& f) { return f.left >= 0; });
    ASSERT_GE(alone.left, 0) << n.name << ": the letter shows";
    const int letter = alone.right - alone.left + 1;
    FocusName(main, alone);
    XdoTool(std::string("key --delay 20 End type --delay 20 '") + n.rest + "'");
    FocusSecret(main);
    const FieldInk whole =
        SettledInk(main, kNameField, [&](const FieldInk& f) { return f.right - f.left + 1 > 2 * letter + 10; });
    ASSERT_GT(whole.right - whole.left + 1, 2 * letter + 10) << n.name << ": the name shows";
    // Read from the right, the name begins with the letter typed first;
    // in stored order it would stand at the left.
    const double atRight = InkMismatch(alone, whole, whole.right - letter + 1);
    const double atLeft = InkMismatch(alone, whole, whole.left);
    EXPECT_LT(atRight, 0.3) << n.name;
    EXPECT_GT(atLeft, atRight + 0.2) << n.name;
    before = whole;
  }
  CloseWindow(main);
  EXPECT_EQ(program->WaitExit(60), 0);
}

}  // namespace
