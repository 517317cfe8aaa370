// The DevTools server from end to end: the program on the small application
// of tests/launcher/devtools/, started with break on start on the test's X
// display, and on the sample application as a user runs it, with a real
// DevTools protocol client (chrome-remote-interface, run with the machine's
// node from the folder scripts/install-deps.sh fills).
// The client prints one "PASS <check>" or "FAIL <check>: <detail>" line per
// check; this test expects every check of the table to pass.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <fstream>

#include "../common/test_home.h"
#include "../common/test_shell.h"
#include "program_display.h"

namespace {

const std::string kDir = DROVANA_DEVTOOLS_DIR;
const std::string kModules = DROVANA_DEVTOOLS_MODULES;


// The program with break on start and the DevTools server on `port`; it is
// killed when the test ends, whatever the client did.
class Program {
 public:
  Program(int port, const std::string& log) {
    m_Pid = fork();
    if (m_Pid == 0) {
      if (!freopen(log.c_str(), "w", stdout) || !freopen(log.c_str(), "a", stderr)) _exit(126);
      const std::string portText = std::to_string(port);
      const std::string bootstrap = kDir + "/bootstrap.json";
      execl(DROVANA_PROGRAM, DROVANA_PROGRAM, "-k", "devtools", "-s", bootstrap.c_str(), "-RPP", portText.c_str(),
            "-brk", "1", static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~Program() {
    if (m_Pid > 0) {
      kill(m_Pid, SIGKILL);
      waitpid(m_Pid, nullptr, 0);
    }
  }

 private:
  pid_t m_Pid = -1;
};

// Runs the client script `client` of the devtools folder, with the modules
// folder, the port and `arguments`, against a fresh program; its output.
std::string RunClient(const std::string& client, const std::string& arguments) {
  const std::string home = JxTestUseTempHome("devtools-e2e-", JxTestXdg::kUnset);
  const int port = FreePort();
  Program program(port, home + "/program.out");
  return JxTestShellOutput("node '" + kDir + "/" + client + "' '" + kModules + "' " + std::to_string(port) + " " +
                           arguments + " 2>&1");
}

std::string RunClient(const std::string& phase) {
  return RunClient("devtools_client.js", "'file://" + kDir + "/app.vadl.js' " + phase);
}

void ExpectPassed(const std::string& out, const std::vector<const char*>& checks) {
  for (const char* check : checks)
    EXPECT_NE(out.find(std::string("PASS ") + check + "\n"), std::string::npos) << check << " in\n" << out;
  EXPECT_EQ(out.find("FAIL "), std::string::npos) << out;
}

class DevToolsEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::system("command -v node >/dev/null 2>&1") != 0) GTEST_SKIP() << "node is not installed: no DevTools client";
    ASSERT_EQ(std::system(("test -f '" + kModules + "/chrome-remote-interface/package.json'").c_str()), 0)
        << "chrome-remote-interface is missing from " << kModules << ": run scripts/install-deps.sh";
  }
};

// While break on start holds the load: the target list, the refused
// upgrades (foreign origin, foreign host, unlisted paths) beside an accepted
// one from the front end's origin, the attach, evaluation, and console
// messages with the framework's trace frames stripped.
TEST_F(DevToolsEndToEnd, AttachesWhileTheLoadIsHeld) {
  ExpectPassed(RunClient("held"),
               {"targets listed", "refused: foreign origin", "refused: foreign host",
                "refused: path naming no listed target", "refused: target id of another program",
                "accepted: front end origin", "attached", "break on start holds the load", "Runtime.evaluate",
                "console message with the trace frames stripped", "console message with its arguments"});
}

// Once the client says run: the held load pauses at its first statement and
// runs once resumed, evaluation reaches the application, a breakpoint is hit
// and resumed (the pause loop runs inside the dispatch of the evaluation),
// an uncaught exception is reported.
TEST_F(DevToolsEndToEnd, DebugsTheRunningApplication) {
  ExpectPassed(RunClient("all"),
               {"attached", "break on start holds the load", "paused at the first statement",
                "runs once the client says run", "Runtime.evaluate on the application", "breakpoint hit", "resumed",
                "uncaught exception reported"});
}

// The promises of evaluations in the running application: an awaited chain
// answers, a queued callback runs though nothing else happens, and a client
// that closes while an evaluation awaits a promise that never settles
// leaves a runtime that answers the next client.
TEST_F(DevToolsEndToEnd, PromisesOfEvaluationsSettleAndACloseDuringAnAwaitIsSurvived) {
  ExpectPassed(RunClient("promise_client.js", ""),
               {"the application runs", "an awaited promise chain answers",
                "a queued promise callback runs in the idle application",
                "a client closed during an await leaves a runtime that answers the next"});
}

// The sample as a developer debugs it: the program runs with the DevTools
// server on, the client sets a breakpoint in the guest book's handler, the
// user types a name and a password and clicks "Sign" (XTEST), the run stops there, the
// client reads the typed name from the paused frame and resumes, and the
// handler finishes: the name is kept.
TEST_F(DevToolsEndToEnd, ABreakpointInTheSamplesHandlerStopsTheUsersClick) {
  const std::string home = JxTestUseTempHome("devtools-sample-", JxTestXdg::kUnset);
  ASSERT_EQ(std::system(("mkdir -p '" + home + "/Documents'").c_str()), 0);
  const std::string sample = DROVANA_SAMPLE_DIR;
  const std::string bootstrap = home + "/bootstrap.json";
  std::ofstream(bootstrap) << "{\"version\": \"1.0\", \"runtime\": {\"screen\": [{\"type\": \"desktop\", \"id\": "
                              "\"desktop\"}], \"vadl\": [{\"launch\": \"file://"
                           << sample << "/sample.vadl.js\", \"enableinspector\": \"true\"}], \"framework\": [\"file://"
                           << sample << "/framework/framework.js\"]}}";
  XSetErrorHandler(IgnoreXErrors);
  g_display = XOpenDisplay(nullptr);
  ASSERT_NE(g_display, nullptr);
  const int port = FreePort();
  Process program({DROVANA_PROGRAM, "-k", "sample", "-s", "file://" + bootstrap, "-RPP", std::to_string(port)},
                  home + "/program.out");
  const Window main = WaitWindow(program.Pid(), "Drovana sample");
  ASSERT_NE(main, 0u) << ReadFile(home + "/program.out");
  const std::string clientOut = home + "/client.out";
  Process client({"node", kDir + "/sample_client.js", kModules, std::to_string(port), sample + "/forms/main.vfdl"},
                 clientOut);
  ASSERT_TRUE(WaitUntil([&] { return ReadFile(clientOut).find("READY\n") != std::string::npos; }, 120))
      << ReadFile(clientOut);
  const std::string window = std::to_string(main);
  EXPECT_EQ(std::system(("xdotool mousemove --window " + window + " 295 404 click 1 type --delay 20 Grace").c_str()), 0);
  EXPECT_EQ(std::system(("xdotool mousemove --window " + window + " 295 446 click 1 type --delay 20 pw").c_str()), 0);
  EXPECT_EQ(std::system(("xdotool mousemove --window " + window + " 529 404 click 1").c_str()), 0);
  EXPECT_EQ(client.WaitExit(120), 0);
  ExpectPassed(ReadFile(clientOut), {"sample listed", "Runtime.evaluate on the running sample",
                                     "the click stops in the handler", "the paused frame reads the form's value"});
  EXPECT_TRUE(WaitUntil(
      [&] {
        return JxTestShellOutput("sqlite3 '" + home + "/Documents/guestbook.db' 'SELECT name FROM entries'") ==
               "Grace\n";
      },
      30));
  CloseWindow(main);
  EXPECT_EQ(program.WaitExit(60), 0);
  XCloseDisplay(g_display);
  g_display = nullptr;
}

}  // namespace
