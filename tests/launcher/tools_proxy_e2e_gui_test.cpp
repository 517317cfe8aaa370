// The tools sample started from a server that only a proxy knows by its
// name, as a company's proxy serves its own servers: the test's proxy
// (name_proxy.py) takes the name to its loopback server and logs each
// connection and request. The sample's bootstrap asks for the update checks,
// whose addresses are the application's own server: no box may ask about
// them. Each file is asked for once a start, everything goes through the
// proxy (the program itself cannot resolve the name), and the connections
// to the proxy are kept. Counts only; no time is measured.
#include <gtest/gtest.h>
#include <jansson.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "../common/test_files.h"
#include "../common/test_home.h"
#include "program_display.h"

namespace {

constexpr const char* kTitle = "Drovana tools";
constexpr const char* kBoxTitle = "drovana - SandBox";
constexpr const char* kName = "tools.example.test";

// What one start sent through the proxy.
struct Traffic {
  int connections = 0;
  std::map<std::string, int> asked;  // path (with its query) -> requests
  int foreign = 0;                   // requests for another host
  std::vector<std::string> closing;  // paths whose requests asked to close their connection
  int requests = 0;
};

// The proxy log's events from line `from` on; `from` moves past them.
Traffic ReadTraffic(const std::string& log, size_t& from) {
  Traffic t;
  std::istringstream lines(ReadFile(log));
  std::string line;
  for (size_t n = 0; std::getline(lines, line); ++n) {
    if (n < from) continue;
    from = n + 1;
    json_t* o = json_loads(line.c_str(), 0, nullptr);
    if (!o) continue;
    auto text = [o](const char* key) {
      const char* v = json_string_value(json_object_get(o, key));
      return std::string(v ? v : "");
    };
    if (text("event") == "connect") ++t.connections;
    if (text("event") == "request") {
      ++t.requests;
      ++t.asked[text("path")];
      if (text("host") != kName) ++t.foreign;
      std::string connection = text("connection");
      for (char& c : connection) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (connection.find("close") != std::string::npos) t.closing.push_back(text("path"));
    }
    json_decref(o);
  }
  return t;
}

std::string Describe(const Traffic& t) {
  std::string out = std::to_string(t.connections) + " connections;";
  for (const auto& [path, count] : t.asked) out += " " + path + " x" + std::to_string(count);
  for (const std::string& path : t.closing) out += "; " + path + " asked to close";
  return out;
}

TEST(ToolsThroughAProxy, TheOwnServerByNameOpensNoBoxAndEachFileIsAskedForOnce) {
  const std::string home = JxTestUseTempHome("tools-proxy-", JxTestXdg::kUnset);
  const std::string runtime = home + "/.cache/Kwendorf/Drovana N/21/";
  ASSERT_TRUE(WriteLogSettings(runtime + "Config/tools"));
  XSetErrorHandler(IgnoreXErrors);
  g_display = XOpenDisplay(nullptr);
  ASSERT_NE(g_display, nullptr);

  Server server;
  server.Start(DROVANA_TOOLS_DIR, home + "/server.log");
  ASSERT_GT(server.Port(), 0) << server.Log();
  const std::string log = home + "/proxy.log";
  Process proxy({JxTestPython(), "-u", DROVANA_NAME_PROXY, "--name", kName, "--upstream",
                 std::to_string(server.Port()), "--log", log},
                home + "/proxy.out");
  int proxyPort = 0;
  ASSERT_TRUE(WaitUntil([&] { return (proxyPort = std::atoi(ReadFile(home + "/proxy.out").c_str())) > 0; }, 30));
  // The session's proxy, as the environment gives it; nothing is exempt.
  setenv("http_proxy", ("http://127.0.0.1:" + std::to_string(proxyPort)).c_str(), 1);
  unsetenv("no_proxy");
  unsetenv("NO_PROXY");
  const std::string address = "http://" + std::string(kName) + ":" + std::to_string(server.Port()) + "/bootstrap.json";
  const std::vector<std::string> command = {DROVANA_PROGRAM, "-k", "tools", "-s", address};
  const std::string trace = runtime + "drovana_*.log";

  size_t seen = 0;
  for (const char* start : {"cold", "warm"}) {
    SCOPED_TRACE(start);
    ASSERT_EQ(std::system(("rm -f '" + runtime + "'drovana_*.log").c_str()), 0);
    Process program(command, home + "/" + start + ".out");
    // A box about the application's own server would stop the start before
    // its window: whichever comes first is looked at.
    Window main = 0, box = 0;
    ASSERT_TRUE(WaitUntil(
        [&] {
          main = FindWindow(program.Pid(), kTitle);
          box = FindWindow(program.Pid(), kBoxTitle);
          return main != 0 || box != 0;
        },
        120))
        << ReadFile(home + "/" + start + ".out");
    EXPECT_EQ(box, 0u) << "a box asked about " << address;
    ASSERT_NE(main, 0u);
    // The form, its release line and its chart (April's bar), all from the
    // named server.
    EXPECT_TRUE(WaitUntil([&] { return FilesText(trace).find("status: Ready. Version 1.0.") != std::string::npos; },
                          60))
        << FilesText(trace);
    EXPECT_TRUE(WaitPixel(main, 475, 300, 0xe67e22));
    CloseWindow(main);
    EXPECT_EQ(program.WaitExit(60), 0);

    const Traffic t = ReadTraffic(log, seen);
    EXPECT_EQ(t.foreign, 0) << Describe(t);
    // Keep-alive is the bootstrap's to allow: only the bootstrap's own
    // request, sent before it is read, asks to close its connection.
    EXPECT_EQ(t.closing, std::vector<std::string>{"/bootstrap.json"}) << Describe(t);
    EXPECT_LT(t.connections, t.requests) << Describe(t);
    for (const auto& [path, count] : t.asked) EXPECT_EQ(count, 1) << path << ": " << Describe(t);
    if (std::string(start) == "cold") {
      for (const char* path : {"/bootstrap.json", "/framework/framework.js", "/tools.vadl.js",
                               "/forms/main.vfdl?drovversion=1", "/data/orders.json", "/data/release.json",
                               "/update/tools-modules.zip"})
        EXPECT_EQ(t.asked.count(path), 1u) << path << ": " << Describe(t);
    } else {
      // The form is kept for the definition's version.
      EXPECT_EQ(t.asked.count("/forms/main.vfdl?drovversion=1"), 0u) << Describe(t);
    }
  }
  // The server heard nothing but what came through the proxy.
  size_t direct = 0;
  const std::string served = server.Log();
  for (size_t at = served.find("\"GET "); at != std::string::npos; at = served.find("\"GET ", at + 1)) ++direct;
  std::istringstream lines(ReadFile(log));
  size_t requests = 0;
  for (std::string line; std::getline(lines, line);) requests += line.find("\"request\"") != std::string::npos;
  EXPECT_EQ(direct, requests) << served;

  server.Stop();
  proxy.Stop();
  XCloseDisplay(g_display);
  if (!::testing::Test::HasFailure()) std::filesystem::remove_all(home);
}

}  // namespace
