// The program asked to end by its session: a small application served by a
// loopback server gets a real signal. The first signal ends the run as
// closing its window would, and the cache database keeps the run's rows
// (read with the sqlite3 program); started with the IDE debugger port and
// waiting for the tool, the program also ends so and removes its key file.
// Modal boxes open over the window (one opened from another) close first,
// innermost first, and the run then ends as without them. A window whose
// "onclose" never returns holds that end up: a second signal ends the
// program at once, and without one the time limit ends it. The sample, with
// its About box open or not, ends alike and leaves none of its run's files.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <glob.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "../common/test_home.h"
#include "../common/test_shell.h"
#include "port/http_test_server.h"
#include "program_display.h"

namespace {

const char kBootstrap[] = R"({
  "version": "1.0",
  "runtime": {
    "screen": [{ "type": "desktop", "id": "desktop" }],
    "vadl": [{ "launch": "./app.vadl.js" }],
    "framework": ["./framework.js"]
  }
})";

// Loads and runs the application definition, opens the main window and, as
// many as the application asks for, modal boxes each opened from the one
// before, then asks for "/ready"; the main window's "onclose" asks for
// "/closing" (with the boxes closed before it, in their order) and waits
// for the answer, then does what the application says.
const char kFramework[] = R"((function () {
  var d = drovana, vadlUrl = '';
  d._writeTraceLog = function () {};
  d._trace = function () {};
  d._initEnvironment = function (screen) { vadlUrl = screen && screen.vadl ? String(screen.vadl) : ''; };
  d._loadADL = function () {
    d.__startLoad(vadlUrl, function (code, text) {
      var app = d.__executeScript(vadlUrl, text), closed = [];
      var ask = function (path, waited) {
        d.__startLoad(vadlUrl.replace('app.vadl.js', path), function () {}, 'string', 'dynamic', !waited);
      };
      var openBox = function (owner, n) {
        if (n > (app.boxes || 0)) return ask('ready');
        d.__createModalWindowHandle(owner, {}, 0, 60 + 10 * n, 60, 160, 80, 0, false, 0, function (o, box) {
          d.__observeSysEvent(box, '', 'onclose', function () { closed.push('box' + n); });
          openBox(box, n + 1);
        }, false);
      };
      var w = d.__createWindowHandle(0, {}, 0, 40, 40, 240, 120, 0, false, true, true, function (o, main) {
        d.__initApplication();
        openBox(main, 1);
      }, null);
      d.__observeSysEvent(w, '', 'onclose', function () {
        ask('closing' + (closed.length ? '?after=' + closed.join(',') : ''), true);
        app.onclose();
      });
    }, 'string', 'dynamic', true);
  };
})();)";

const char kApp[] = "({ onclose: function () {} })";
const char kHangingApp[] = "({ onclose: function () { for (;;) {} } })";
const char kBoxesApp[] = "({ boxes: 2, onclose: function () {} })";


// The paths the server was asked for, in any order.
class Asked {
 public:
  void Add(const std::string& path) {
    std::lock_guard<std::mutex> hold(m_Mu);
    m_Paths.insert(path);
  }
  bool Has(const std::string& path) {
    std::lock_guard<std::mutex> hold(m_Mu);
    return m_Paths.count(path) != 0;
  }
  std::string All() {
    std::lock_guard<std::mutex> hold(m_Mu);
    std::string all;
    for (const std::string& p : m_Paths) all += p + " ";
    return all;
  }

 private:
  std::mutex m_Mu;
  std::set<std::string> m_Paths;
};

TEST(EndSignal, TheFirstSignalEndsTheRunAsClosingItsWindowAndASecondEndsItAtOnce) {
  const std::string home = JxTestUseTempHome("end-signal-", JxTestXdg::kUnset);
  const std::string runtime = home + "/run";
  ASSERT_EQ(mkdir(runtime.c_str(), 0700), 0);
  setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  const std::string settings = home + "/.cache/Kwendorf/Drovana N/21/";
  constexpr int kKilled = -1000;  // Process's code for an end by a signal, less its number
  const struct {
    const char* key;
    bool debug;  // with the IDE debugger port: the start waits for the tool
    bool hangs;  // the window's "onclose" never returns
    bool boxes;  // a modal box open over the window, and another over it
    int first, second;  // the signals sent (second 0: none)
    int exitCode;
  } kRuns[] = {
      {"endterm", false, false, false, SIGTERM, 0, 0},
      {"endkey", true, false, false, SIGHUP, 0, 0},
      {"endboxes", false, false, true, SIGINT, 0, 0},
      {"endtwice", false, true, false, SIGINT, SIGTERM, kKilled - SIGTERM},
      {"endlimit", false, true, false, SIGHUP, 0, static_cast<signed char>(128 + SIGHUP)},
  };
  for (const auto& run : kRuns) {
    SCOPED_TRACE(run.key);
    Asked asked;
    JxTestHttpServer server([&](const std::string& request) -> JxTestReply {
      const size_t start = request.find(' ') + 1;
      const std::string path = request.substr(start, request.find(' ', start) - start);
      asked.Add(path);
      const std::string body = path == "/bootstrap.json" ? kBootstrap
                               : path == "/framework.js" ? kFramework
                               : path == "/app.vadl.js"  ? (run.hangs ? kHangingApp : run.boxes ? kBoxesApp : kApp)
                                                         : "";
      return {JxTestAnswer("200 OK", "Last-Modified: Tue, 15 Dec 2026 10:00:00 GMT\r\n", body)};
    });
    std::vector<std::string> args{DROVANA_PROGRAM, "-k", run.key, "-s", server.Url("/bootstrap.json")};
    std::string keyFile;
    if (run.debug) {
      const int port = FreePort();
      ASSERT_GT(port, 0);
      keyFile = runtime + "/drovana-debug-" + std::to_string(port) + ".key";
      args.insert(args.end(), {"-D", std::to_string(port)});
    }
    const std::string output = home + "/" + run.key + ".out";
    Process program(args, output);
    const bool started = run.debug ? WaitUntil([&] { return access(keyFile.c_str(), F_OK) == 0; }, 60)
                                   : WaitUntil([&] { return asked.Has("/ready"); }, 60);
    ASSERT_TRUE(started) << asked.All() << ReadFile(output);

    kill(program.Pid(), run.first);
    if (run.hangs) {
      // The window's closing has begun (its load went out from a worker)
      // and holds the UI thread.
      EXPECT_TRUE(WaitUntil([&] { return asked.Has("/closing"); }, 60)) << ReadFile(output);
      EXPECT_TRUE(program.Running());
      if (run.second) kill(program.Pid(), run.second);
    }
    // Bounded well beyond the program's own limit.
    EXPECT_EQ(program.WaitExit(60), run.exitCode) << ReadFile(output);
    if (run.exitCode != 0) continue;
    // The boxes closed innermost first, and then the window as without them
    // (which asked the server before its "onclose" returned).
    if (!run.debug) {
      EXPECT_TRUE(asked.Has(run.boxes ? "/closing?after=box2,box1" : "/closing")) << asked.All();
    }
    if (run.debug) {
      EXPECT_EQ(access(keyFile.c_str(), F_OK), -1) << "the key file stayed";
    }
    const std::string rows = JxTestShellOutput("sqlite3 '" + settings + "Cache/_" + run.key +
                                               ".db' 'SELECT id FROM tbl_cache ORDER BY id'");
    for (const char* file : {"/app.vadl.js", "/bootstrap.json", "/framework.js"})
      EXPECT_NE(rows.find(server.Url(file) + "\n"), std::string::npos) << file << " in\n" << rows;
    const std::string text = ReadFile(output);
    EXPECT_EQ(text.find("Sanitizer"), std::string::npos) << text;
    EXPECT_EQ(text.find("runtime error"), std::string::npos) << text;
  }
  JxTestRemoveScratch(home);
}

// A logout while the sample shows its About box: the box closes, then the
// window as at a logout without it, and the run ends with the same code and
// leaves none of its files.
TEST(EndSignal, WithTheAboutBoxOpenTheRunEndsAsWithoutIt) {
  const std::string home = JxTestUseTempHome("end-signal-about-", JxTestXdg::kUnset);
  const std::string runtime = home + "/run", documents = home + "/Documents";
  ASSERT_EQ(mkdir(runtime.c_str(), 0700), 0);
  ASSERT_EQ(mkdir(documents.c_str(), 0700), 0);
  setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  XSetErrorHandler(IgnoreXErrors);
  g_display = XOpenDisplay(nullptr);
  ASSERT_NE(g_display, nullptr);
  const std::string bootstrap = home + "/bootstrap.json";
  ASSERT_TRUE(WriteDiskBootstrap(bootstrap, DROVANA_SAMPLE_DIR));
  const struct {
    int signal;
    bool about;
  } kRuns[] = {{SIGTERM, false}, {SIGTERM, true}, {SIGHUP, true}};
  int run = 0;
  for (const auto& r : kRuns) {
    SCOPED_TRACE(std::string(strsignal(r.signal)) + (r.about ? ", About box open" : ""));
    const std::string output = home + "/program-" + std::to_string(++run) + ".out";
    Process program({DROVANA_PROGRAM, "-k", "sample", "-s", "file://" + bootstrap, "-oo", "1"}, output);
    const Window main = WaitWindow(program.Pid(), "Drovana sample");
    ASSERT_NE(main, 0u) << ReadFile(output);
    // The guest book's database is open and the copy holds its name.
    ASSERT_TRUE(WaitUntil([&] { return RunFiles(runtime, documents).size() == 4; }, 60)) << ReadFile(output);
    if (r.about) {
      ASSERT_TRUE(WaitPixel(main, 330, 204, 0xe0e6ee)) << "button About";
      Click(main, 374, 218);
      ASSERT_NE(WaitWindow(program.Pid(), "About the sample", 60), 0u) << ReadFile(output);
    }
    kill(program.Pid(), r.signal);
    // Bounded well beyond the program's own limit.
    EXPECT_EQ(program.WaitExit(60), 0) << ReadFile(output);
    EXPECT_TRUE(WindowsOf(program.Pid()).empty());
    for (const std::string& left : RunFiles(runtime, documents)) ADD_FAILURE() << left << " stayed";
    EXPECT_EQ(JxTestShellOutput("sqlite3 '" + documents + "/guestbook.db' 'PRAGMA integrity_check'"), "ok\n");
  }
  XCloseDisplay(g_display);
  g_display = nullptr;
  JxTestRemoveScratch(home);
}

}  // namespace
