// The sample when its server fails it: the user can always leave a start,
// or a running form, that waits for a server that does not answer (a close
// box or the session's end ends the program within two seconds, with the
// code it gives without the wait, and leaves none of its run's files), and
// a start that cannot reach its server keeps the copies that the last start
// cached, which the next start with the server back only revalidates.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../common/test_home.h"
#include "../common/test_shell.h"
#include "port/http_test_server.h"
#include "program_display.h"

namespace {

constexpr int kStartFailed = -2;  // the program's code for a start that failed (254 as a shell shows it)

// The path asked for in a request.
std::string PathOf(const std::string& request) {
  const size_t start = request.find(' ') + 1;
  const std::string path = request.substr(start, request.find(' ', start) - start);
  return path.substr(0, path.find('?'));
}

// A private home, runtime folder and documents folder, and the display.
class FailedStart : public ::testing::Test {
 protected:
  void SetUp() override {
    m_Home = JxTestUseTempHome("failed-start-", JxTestXdg::kUnset);
    m_Runtime = m_Home + "/run";
    m_Documents = m_Home + "/Documents";
    ASSERT_EQ(mkdir(m_Runtime.c_str(), 0700), 0);
    ASSERT_EQ(mkdir(m_Documents.c_str(), 0700), 0);
    setenv("XDG_RUNTIME_DIR", m_Runtime.c_str(), 1);
    XSetErrorHandler(IgnoreXErrors);
    g_display = XOpenDisplay(nullptr);
    ASSERT_NE(g_display, nullptr);
  }
  void TearDown() override {
    if (g_display) XCloseDisplay(g_display);
    g_display = nullptr;
    if (!HasFailure()) JxTestRemoveScratch(m_Home);
  }
  std::vector<std::string> Program(const std::string& bootstrap) const {
    return {DROVANA_PROGRAM, "-k", "sample", "-s", bootstrap, "-oo", "1"};
  }
  // The cache's bodies by file name (the database's own files left out).
  std::map<std::string, std::string> CachedBodies() const {
    std::map<std::string, std::string> bodies;
    const std::filesystem::path cache = m_Home + "/.cache/Kwendorf/Drovana N/21/Cache";
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(cache, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
      const std::string name = it->path().filename().string();
      if (!it->is_regular_file() || name.find(".db") != std::string::npos || name.find(".lock") != std::string::npos)
        continue;
      bodies[it->path().string()] = ReadFile(it->path().string());
    }
    return bodies;
  }
  std::string CacheRows() const {
    return JxTestShellOutput("sqlite3 '" + m_Home + "/.cache/Kwendorf/Drovana N/21/Cache/_sample.db' " +
                             "'SELECT id, contentpath FROM tbl_cache ORDER BY id'");
  }

  std::string m_Home, m_Runtime, m_Documents;
};

// A silent bootstrap or framework module (the splash waits), and a stalled
// synchronous load of the About form (the main form waits): ended by the
// user's close box, by the session's end signal, or by a click on the
// splash once it says the start is late.
TEST_F(FailedStart, TheUserLeavesAWaitingStartOrFormAtOnce) {
  enum class Leave { kClose, kSignal, kClick };
  const struct {
    const char* what;
    const char* stalled;  // the path the server never answers
    Leave leave;          // the waiting window's close box, SIGTERM, or a click on the late splash
  } kRows[] = {
      {"bootstrap, splash closed", "/bootstrap.json", Leave::kClose},
      {"bootstrap, SIGTERM", "/bootstrap.json", Leave::kSignal},
      {"bootstrap, late splash clicked", "/bootstrap.json", Leave::kClick},
      {"framework module, splash closed", "/framework/framework.js", Leave::kClose},
      {"About form, main form closed", "/forms/about.vfdl", Leave::kClose},
      {"About form, SIGTERM", "/forms/about.vfdl", Leave::kSignal},
  };
  int run = 0;
  for (const auto& r : kRows) {
    SCOPED_TRACE(r.what);
    std::atomic<bool> stalledAsked{false};
    JxTestHttpServer server([&](const std::string& request) -> JxTestReply {
      const std::string path = PathOf(request);
      if (path == r.stalled) {
        stalledAsked = true;
        return {"", true};
      }
      const std::string body = path.find("..") == std::string::npos ? ReadFile(DROVANA_SAMPLE_DIR + path) : "";
      return {body.empty() ? JxTestAnswer("404 Not Found", "", "") : JxTestAnswer("200 OK", "", body)};
    });
    const std::string output = m_Home + "/program-" + std::to_string(++run) + ".out";
    Process program(Program(server.Url("/bootstrap.json")), output);
    Window waiting = 0;
    const bool starting = std::string(r.stalled) != "/forms/about.vfdl";  // the splash waits
    if (starting) {
      ASSERT_TRUE(WaitUntil([&] { return stalledAsked.load(); }, 60)) << ReadFile(output);
      std::vector<Window> shown;
      ASSERT_TRUE(WaitUntil([&] { return !(shown = WindowsOf(program.Pid())).empty(); }, 60)) << ReadFile(output);
      waiting = shown[0];  // the splash
    } else {
      waiting = WaitWindow(program.Pid(), "Drovana sample");
      ASSERT_NE(waiting, 0u) << ReadFile(output);
      // The guest book's database is open and the copy holds its name.
      ASSERT_TRUE(WaitUntil([&] { return RunFiles(m_Runtime, m_Documents).size() == 4; }, 60)) << ReadFile(output);
      ASSERT_TRUE(WaitPixel(waiting, 330, 204, 0xe0e6ee)) << "button About";
      Click(waiting, 374, 218);
      ASSERT_TRUE(WaitUntil([&] { return stalledAsked.load(); }, 60)) << ReadFile(output);
    }
    const auto asked = Clock::now();
    if (r.leave == Leave::kClick) {
      // A click ends the start once the splash says the load is late (a
      // few seconds in); until then it does nothing. The last click may
      // find the splash gone.
      const std::string click = "xdotool mousemove --window " + std::to_string(waiting) + " 100 100 click 1";
      EXPECT_TRUE(WaitUntil(
          [&] {
            const int clicked = std::system(click.c_str());
            (void)clicked;
            return !program.Running();
          },
          60));
    } else if (r.leave == Leave::kSignal) {
      kill(program.Pid(), SIGTERM);
    } else {
      CloseWindow(waiting);
    }
    EXPECT_EQ(program.WaitExit(60), 0) << ReadFile(output);
    if (r.leave != Leave::kClick) {
      EXPECT_LT(Clock::now() - asked, std::chrono::seconds(2));
    }
    EXPECT_TRUE(WindowsOf(program.Pid()).empty());
    for (const std::string& left : RunFiles(m_Runtime, m_Documents)) ADD_FAILURE() << left << " stayed";
    if (!starting) {
      EXPECT_EQ(JxTestShellOutput("sqlite3 '" + m_Documents + "/guestbook.db' 'PRAGMA integrity_check'"), "ok\n");
    }
  }
}

// A file server of the folder on 127.0.0.1 at `port` (HTTP/1.1, a thread
// for each connection), over TLS with the certificate and key when given;
// its request log, with the statuses it answered, is its output.
const char kFileServer[] = R"PY(
import http.server, ssl, sys
folder, port = sys.argv[1], int(sys.argv[2])
class H(http.server.SimpleHTTPRequestHandler):
    protocol_version = 'HTTP/1.1'
    def __init__(self, *a, **k):
        super().__init__(*a, directory=folder, **k)
s = http.server.ThreadingHTTPServer(('127.0.0.1', port), H)
if len(sys.argv) > 4:
    c = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    c.load_cert_chain(sys.argv[3], sys.argv[4])
    s.socket = c.wrap_socket(s.socket, server_side=True)
print('serving on port', port, flush=True)
s.serve_forever()
)PY";

// A warm start whose server cannot be reached (nothing listens at its
// address, or its certificate is refused) fails, and leaves every cached
// body and row as the last start left them; with the server back at the
// address the next start revalidates its copies.
TEST_F(FailedStart, AStartThatCannotReachItsServerKeepsTheCachedCopies) {
  bool made = false;
  const std::string certs = JxTestTrustCertificates("failed-start-certs-", made);
  ASSERT_TRUE(made);
  const struct {
    const char* what;
    bool tls;  // the failing start meets a certificate for another host, else no server
  } kRows[] = {{"nothing listens", false}, {"certificate refused", true}};
  for (const auto& r : kRows) {
    SCOPED_TRACE(r.what);
    ASSERT_EQ(std::system(("rm -rf '" + m_Home + "/.cache'").c_str()), 0);
    const int port = FreePort();
    ASSERT_GT(port, 0);
    // Each server writes a log of its own.
    int servers = 0;
    std::string log;
    auto serve = [&](const char* cert) {
      log = m_Home + "/server-" + std::to_string(++servers) + ".log";
      std::vector<std::string> args{JxTestPython(), "-u", "-c", kFileServer, DROVANA_SAMPLE_DIR, std::to_string(port)};
      if (cert) args.insert(args.end(), {certs + "/" + cert + ".pem", certs + "/" + cert + ".key"});
      auto server = std::make_unique<Process>(args, log);
      EXPECT_TRUE(WaitUntil([&] { return ReadFile(log).find("serving on port") != std::string::npos; }, 30));
      return server;
    };
    const std::string bootstrap =
        std::string(r.tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(port) + "/bootstrap.json";
    auto startAndClose = [&](const std::string& output) {
      Process program(Program(bootstrap), output);
      const Window main = WaitWindow(program.Pid(), "Drovana sample");
      ASSERT_NE(main, 0u) << ReadFile(output);
      CloseWindow(main);
      EXPECT_EQ(program.WaitExit(60), 0) << ReadFile(output);
    };
    auto server = serve(r.tls ? "good" : nullptr);
    startAndClose(m_Home + "/first.out");
    const std::map<std::string, std::string> before = CachedBodies();
    const std::string rowsBefore = CacheRows();
    for (const char* file : {"/bootstrap.json", "/framework/framework.js", "/sample.vadl.js"})
      ASSERT_NE(rowsBefore.find(file), std::string::npos) << file << " in\n" << rowsBefore;
    ASSERT_GE(before.size(), 3u);
    server.reset();
    if (r.tls) server = serve("wronghost");

    {
      const std::string output = m_Home + "/failing.out";
      Process program(Program(bootstrap), output);
      // The failure is written to the start's error log and held on the
      // splash; the session's end ends the run.
      const std::string errors = m_Home + "/.cache/Kwendorf/Drovana N/21/drovana_startError.log";
      ASSERT_TRUE(WaitUntil([&] { return ReadFile(errors).find("[Bootstrap:FAIL") != std::string::npos; }, 60))
          << ReadFile(output);
      ASSERT_FALSE(WindowsOf(program.Pid()).empty());
      kill(program.Pid(), SIGTERM);
      // The log line comes just before the failure is held (and a refused
      // certificate may still be asking the user): an end before that is
      // the user's (0), not the failure's.
      const int code = program.WaitExit(60);
      EXPECT_TRUE(code == kStartFailed || code == 0) << code << "\n" << ReadFile(output);
    }
    EXPECT_EQ(CachedBodies(), before);
    EXPECT_EQ(CacheRows(), rowsBefore);

    server.reset();
    server = serve(r.tls ? "good" : nullptr);
    startAndClose(m_Home + "/back.out");
    const std::string asked = ReadFile(log);
    for (const char* file : {"/bootstrap.json", "/framework/framework.js"}) {
      EXPECT_NE(asked.find(std::string("GET ") + file + " HTTP/1.1\" 304"), std::string::npos) << file << "\n" << asked;
      EXPECT_EQ(asked.find(std::string("GET ") + file + " HTTP/1.1\" 200"), std::string::npos) << file << "\n" << asked;
    }
  }
  JxTestForgetCertificates(certs);
}

}  // namespace
