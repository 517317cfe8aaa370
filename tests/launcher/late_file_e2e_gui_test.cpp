// The sample started from a server that holds back one file: while the
// start waits for it (a module pass, or a form the framework loads at once),
// the splash answers every ping of the window manager, and the start goes
// on in its order only once the file is released: nothing that needs the
// held file is asked for or shown before.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "../common/test_home.h"
#include "../common/test_wmping.h"
#include "port/http_test_server.h"
#include "program_display.h"

namespace {

// Serves the sample, each connection on a thread of its own, and holds the
// answer for one path until the test releases it. The connections' threads
// share the state, which outlives the server when one still runs.
class HoldingServer {
 public:
  explicit HoldingServer(const std::string& held) : m_State(std::make_shared<State>()) {
    m_State->held = held;
    m_Port = JxTestServeEach(16, [state = m_State](int c) { Serve(*state, c); });
  }
  ~HoldingServer() { Release(); }
  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(m_Port) + path; }
  bool HeldAsked() {
    std::lock_guard<std::mutex> g(m_State->lock);
    return m_State->heldAsked;
  }
  void Release() {
    std::lock_guard<std::mutex> g(m_State->lock);
    m_State->released = true;
    m_State->changed.notify_all();
  }
  // The paths asked for while the held file was held back.
  std::vector<std::string> AskedWhileHeld() {
    std::lock_guard<std::mutex> g(m_State->lock);
    return m_State->whileHeld;
  }

 private:
  struct State {
    std::string held;
    std::mutex lock;
    std::condition_variable changed;
    bool heldAsked = false;
    bool released = false;
    std::vector<std::string> whileHeld;
  };

  static void Serve(State& state, int c) {
    std::string request;
    char buf[4096];
    while (request.find("\r\n\r\n") == std::string::npos) {
      const ssize_t n = recv(c, buf, sizeof buf, 0);
      if (n <= 0) break;
      request.append(buf, static_cast<size_t>(n));
    }
    const size_t start = request.find(' ') + 1;
    std::string path = request.substr(start, request.find(' ', start) - start);
    path = path.substr(0, path.find('?'));
    {
      std::unique_lock<std::mutex> g(state.lock);
      if (path == state.held) {
        state.heldAsked = true;
        state.changed.wait(g, [&state] { return state.released; });
      } else if (!state.released) {
        state.whileHeld.push_back(path);
      }
    }
    const std::string body = path.find("..") == std::string::npos ? ReadFile(DROVANA_SAMPLE_DIR + path) : "";
    const std::string answer =
        body.empty() ? JxTestAnswer("404 Not Found", "", "") : JxTestAnswer("200 OK", "", body);
    size_t off = 0;
    while (off < answer.size()) {
      const ssize_t n = send(c, answer.data() + off, answer.size() - off, MSG_NOSIGNAL);
      if (n <= 0) break;
      off += static_cast<size_t>(n);
    }
    close(c);
  }

  std::shared_ptr<State> m_State;
  int m_Port = 0;
};

TEST(LateFile, TheSplashAnswersEveryPingWhileAFileIsLateAndTheStartKeepsItsOrder) {
  const struct {
    const char* held;
    // Files that only the held file's script asks for.
    std::vector<std::string> needTheHeld;
  } rows[] = {
      {"/framework/framework.js", {"/styles/sample.css", "/forms/main.vfdl"}},
      {"/forms/main.vfdl", {}},
  };
  constexpr int kPings = 5;
  const std::string home = JxTestUseTempHome("late-file-", JxTestXdg::kUnset);
  XSetErrorHandler(IgnoreXErrors);
  g_display = XOpenDisplay(nullptr);
  ASSERT_NE(g_display, nullptr);
  for (const auto& r : rows) {
    SCOPED_TRACE(r.held);
    // Each start is a cold one.
    ASSERT_EQ(std::system(("rm -rf '" + home + "/.cache' '" + home + "/.local'").c_str()), 0);
    HoldingServer server(r.held);
    const std::string output = home + "/program.out";
    Process program({DROVANA_PROGRAM, "-k", "sample", "-s", server.Url("/bootstrap.json")}, output);
    ASSERT_TRUE(WaitUntil([&] { return server.HeldAsked(); }, 120)) << ReadFile(output);
    std::vector<Window> shown;
    ASSERT_TRUE(WaitUntil([&] { return !(shown = WindowsOf(program.Pid())).empty(); }, 60)) << ReadFile(output);
    ASSERT_EQ(shown.size(), 1u);  // the splash
    // One after another, each answered before the next is sent; the first
    // left unanswered ends the count.
    int answered = 0;
    while (answered < kPings && JxTestPingAnswered(shown[0], answered + 1, 30)) ++answered;
    EXPECT_EQ(answered, kPings);
    EXPECT_EQ(FindWindow(program.Pid(), "Drovana sample"), 0u);
    server.Release();
    const Window main = WaitWindow(program.Pid(), "Drovana sample");
    ASSERT_NE(main, 0u) << ReadFile(output);
    EXPECT_TRUE(WaitUntil([&] { return WindowsOf(program.Pid()) == std::vector<Window>{main}; }, 60));
    for (const std::string& path : r.needTheHeld) {
      const std::vector<std::string> early = server.AskedWhileHeld();
      EXPECT_EQ(std::count(early.begin(), early.end(), path), 0) << path;
    }
    CloseWindow(main);
    EXPECT_EQ(program.WaitExit(60), 0) << ReadFile(output);
  }
  XCloseDisplay(g_display);
  g_display = nullptr;
  if (!::testing::Test::HasFailure()) {
    const int removed = std::system(("rm -rf '" + home + "'").c_str());
    (void)removed;
  }
}

}  // namespace
