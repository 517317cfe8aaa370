// The sample started across a slow link: its loopback server behind a
// forwarder that holds each direction half a round trip and makes every new
// connection pay one more (scripts/delay_forwarder.py). The forwarder's log
// of connections, requests and answers tells what the start asked for, on
// how many connections, and in which order. Counts and orders only: the
// round trip is small, and no time is measured.
#include <gtest/gtest.h>
#include <jansson.h>

#include <cctype>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "../common/test_home.h"
#include "program_display.h"

namespace {

constexpr const char* kTitle = "Drovana sample";
constexpr const char* kAboutTitle = "About the sample";

std::string g_home;

// One line of the forwarder's log.
struct Event {
  std::string event;  // "connect", "request", "response" or "close"
  int conn = 0;
  std::string path;           // requests and responses
  std::string connection;     // the request's "Connection" header in lower case, when sent
  bool conditional = false;   // the request named a copy it holds
  int status = 0;             // responses
};

std::vector<Event> ReadEvents(const std::string& log) {
  std::vector<Event> events;
  std::istringstream lines(ReadFile(log));
  std::string line;
  while (std::getline(lines, line)) {
    json_error_t error;
    json_t* o = json_loads(line.c_str(), 0, &error);
    if (!o) continue;
    auto text = [o](const char* key) {
      const char* v = json_string_value(json_object_get(o, key));
      return std::string(v ? v : "");
    };
    Event e;
    e.event = text("event");
    e.conn = static_cast<int>(json_integer_value(json_object_get(o, "conn")));
    e.path = text("path");
    e.path = e.path.substr(0, e.path.find('?'));
    e.connection = text("connection");
    for (char& c : e.connection) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    e.conditional = json_is_string(json_object_get(o, "if_none_match")) ||
                    json_is_string(json_object_get(o, "if_modified_since"));
    e.status = static_cast<int>(json_integer_value(json_object_get(o, "status")));
    events.push_back(e);
    json_decref(o);
  }
  return events;
}

// "conditional" counts the requests that named a copy they hold.
int Count(const std::vector<Event>& events, const std::string& kind, const std::string& path = "") {
  int n = 0;
  for (const Event& e : events) {
    const bool matches = kind == "conditional" ? e.event == "request" && e.conditional : e.event == kind;
    if (matches && (path.empty() || e.path == path)) ++n;
  }
  return n;
}

// The position of the first event of the kind for the path; -1 for none.
int IndexOf(const std::vector<Event>& events, const std::string& kind, const std::string& path) {
  for (size_t i = 0; i < events.size(); ++i)
    if (events[i].event == kind && events[i].path == path) return static_cast<int>(i);
  return -1;
}

std::string Describe(const std::vector<Event>& events) {
  std::string out;
  for (const Event& e : events)
    out += e.event + " " + std::to_string(e.conn) + " " + e.path + (e.conditional ? " (conditional)" : "") +
           (e.connection.empty() ? "" : " Connection: " + e.connection) +
           (e.status ? " " + std::to_string(e.status) : "") + "\n";
  return out;
}

class SampleLinkEndToEnd : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    g_home = JxTestUseTempHome("sample-link-e2e-", JxTestXdg::kUnset);
    XSetErrorHandler(IgnoreXErrors);
    g_display = XOpenDisplay(nullptr);
    ASSERT_NE(g_display, nullptr);
    s_server.Start(DROVANA_SAMPLE_DIR, g_home + "/server.log");
    ASSERT_GT(s_server.Port(), 0) << s_server.Log();
    const std::string out = g_home + "/forwarder.out";
    s_forwarder = std::make_unique<Process>(
        // The bootstrap's answer is a second late: what a start sends
        // without waiting for it reaches the server first even on a
        // machine too busy to send it within the link's round trip.
        std::vector<std::string>{JxTestPython(), "-u", DROVANA_FORWARDER, "--upstream",
                                 "127.0.0.1:" + std::to_string(s_server.Port()), "--rtt", "0.02", "--late",
                                 "bootstrap.json=1", "--log", Log()},
        out);
    WaitUntil(
        [&] {
          s_port = std::atoi(ReadFile(out).c_str());
          return s_port > 0;
        },
        30);
    ASSERT_GT(s_port, 0) << ReadFile(out);
  }
  static void TearDownTestSuite() {
    s_forwarder.reset();
    s_server.Stop();
    if (g_display) XCloseDisplay(g_display);
    JxTestRemoveScratch(g_home);
  }

  static std::string Log() { return g_home + "/forwarder.log"; }
  static std::string Bootstrap() { return "http://127.0.0.1:" + std::to_string(s_port) + "/bootstrap.json"; }
  static std::unique_ptr<Process> Start() {
    static int runs = 0;
    return std::make_unique<Process>(std::vector<std::string>{DROVANA_PROGRAM, "-k", "sample", "-s", Bootstrap()},
                                     g_home + "/program-" + std::to_string(++runs) + ".out");
  }
  // Starts the sample, waits for its first form with its picture, and
  // closes it: the forwarder's events of that start.
  static std::vector<Event> StartAndClose() {
    const size_t before = ReadEvents(Log()).size();
    auto program = Start();
    const Window main = WaitWindow(program->Pid(), kTitle);
    EXPECT_NE(main, 0u);
    if (main) {
      EXPECT_TRUE(WaitPixel(main, 600, 32, 0x2457a6)) << "header";
      EXPECT_TRUE(WaitPixel(main, 96, 160, 0xe4572e)) << "picture";
      CloseWindow(main);
    }
    EXPECT_EQ(program->WaitExit(60), 0);
    std::vector<Event> events = ReadEvents(Log());
    events.erase(events.begin(), events.begin() + static_cast<long>(before));
    return events;
  }

  static Server s_server;
  static std::unique_ptr<Process> s_forwarder;
  static int s_port;
};

Server SampleLinkEndToEnd::s_server;
std::unique_ptr<Process> SampleLinkEndToEnd::s_forwarder;
int SampleLinkEndToEnd::s_port = 0;

// Cold, then warm. Cold: every file once, on fewer connections than
// requests, and only the bootstrap's own request may ask to close (the
// keep-alive switch is read from it). Warm: the bootstrap and the modules
// it named last time are revalidated at once (they go out before the
// bootstrap's answer is back), and nothing else is asked for.
TEST_F(SampleLinkEndToEnd, AStartAsksForEachFileOnceOnKeptConnections) {
  const std::vector<Event> cold = StartAndClose();
  const std::string told = Describe(cold);
  for (const char* path : {"/bootstrap.json", "/framework/framework.js", "/sample.vadl.js", "/styles/sample.css",
                           "/forms/main.vfdl", "/images/logo.png"}) {
    const int fetched = Count(cold, "request", path) - Count(cold, "conditional", path);
    EXPECT_EQ(fetched, 1) << path << " in\n" << told;
    // The window icon loads the picture at the dynamic level: when the
    // form's load of it ended before the window was made, the icon asks
    // whether the copy just fetched still holds (answered 304), not for a
    // second copy.
    const bool icon = std::string(path) == "/images/logo.png";
    EXPECT_LE(Count(cold, "conditional", path), icon ? 1 : 0) << path << " in\n" << told;
  }
  EXPECT_LT(Count(cold, "connect"), Count(cold, "request")) << told;
  for (const Event& e : cold)
    if (e.event == "request" && e.path != "/bootstrap.json") {
      EXPECT_NE(e.connection, "close") << e.path << "\n" << told;
    }

  const std::vector<Event> warm = StartAndClose();
  const std::string warmTold = Describe(warm);
  EXPECT_EQ(Count(warm, "request"), 3) << warmTold;
  const int answer = IndexOf(warm, "response", "/bootstrap.json");
  ASSERT_GE(answer, 0) << warmTold;
  for (const char* path : {"/bootstrap.json", "/framework/framework.js", "/sample.vadl.js"}) {
    const int asked = IndexOf(warm, "request", path);
    ASSERT_GE(asked, 0) << path << " in\n" << warmTold;
    EXPECT_LT(asked, answer) << path << " in\n" << warmTold;
    EXPECT_TRUE(warm[static_cast<size_t>(asked)].conditional) << path << " in\n" << warmTold;
  }
  for (const Event& e : warm)
    if (e.event == "response") {
      EXPECT_EQ(e.status, 304) << e.path << " in\n" << warmTold;
    }
}

// A form the cache holds opens while the server is away: the About box,
// opened once with the server, opens again after it stopped.
TEST_F(SampleLinkEndToEnd, AFormTheCacheHoldsOpensWithoutTheServer) {
  auto program = Start();
  const Window main = WaitWindow(program->Pid(), kTitle);
  ASSERT_NE(main, 0u);
  ASSERT_TRUE(WaitPixel(main, 600, 32, 0x2457a6));
  for (int round = 0; round < 2; ++round) {
    if (round == 1) s_server.Stop();
    Click(main, 374, 218);
    const Window about = WaitWindow(program->Pid(), kAboutTitle, 60);
    ASSERT_NE(about, 0u) << "round " << round;
    EXPECT_TRUE(WaitPixel(about, 116, 104, 0x2e8b57)) << "OK button, round " << round;
    Click(about, 160, 118);
    EXPECT_TRUE(WaitUntil([&] { return !Viewable(about); }, 30));
  }
  CloseWindow(main);
  EXPECT_EQ(program->WaitExit(60), 0);
}

}  // namespace
