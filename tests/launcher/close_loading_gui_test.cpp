// The program closed while it still loads: the sample application served
// by a loopback server whose picture never finishes (its header promises
// more than it ever sends, a byte every half second). The main window is
// closed while the picture is on its way; the program must end at once and
// cleanly, which the sanitizer build checks for every worker still holding
// the load. The window's icon, loaded before the window is made, is served
// whole under a name of its own, so that the window shows at once.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "../common/test_home.h"
#include "port/http_test_server.h"
#include "program_display.h"

namespace {

std::string g_home;

JxTestReply Serve(const std::string& request, std::atomic<bool>& pictureAsked) {
  const size_t start = request.find(' ') + 1;
  std::string path = request.substr(start, request.find(' ', start) - start);
  path = path.substr(0, path.find('?'));
  if (path == "/images/logo.png") {
    pictureAsked = true;
    return {"HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: 1000000\r\n\r\n", false, 500};
  }
  if (path == "/images/icon.png") return {JxTestAnswer("200 OK", "", ReadFile(DROVANA_SAMPLE_DIR "/images/logo.png"))};
  std::string body = path.find("..") == std::string::npos ? ReadFile(DROVANA_SAMPLE_DIR + path) : "";
  if (path == "/bootstrap.json") {
    const std::string icon = "./images/logo.png";
    const size_t at = body.find(icon);
    if (at != std::string::npos) body.replace(at, icon.size(), "./images/icon.png");
  }
  if (body.empty()) return {JxTestAnswer("404 Not Found", "", "")};
  return {JxTestAnswer("200 OK", "", body)};
}

TEST(CloseWhileLoading, ClosingTheMainWindowWhileAPictureLoadsEndsCleanly) {
  g_home = JxTestUseTempHome("close-loading-", JxTestXdg::kUnset);
  XSetErrorHandler(IgnoreXErrors);
  g_display = XOpenDisplay(nullptr);
  ASSERT_NE(g_display, nullptr);
  std::atomic<bool> pictureAsked{false};
  {
    JxTestHttpServer server([&](const std::string& request) { return Serve(request, pictureAsked); });
    const std::string output = g_home + "/program.out";
    Process program({DROVANA_PROGRAM, "-k", "sample", "-s", server.Url("/bootstrap.json")}, output);
    const Window main = WaitWindow(program.Pid(), "Drovana sample");
    ASSERT_NE(main, 0u) << ReadFile(output);
    ASSERT_TRUE(WaitUntil([&] { return pictureAsked.load(); }, 60));
    CloseWindow(main);
    EXPECT_EQ(program.WaitExit(60), 0) << ReadFile(output);
    EXPECT_TRUE(WindowsOf(program.Pid()).empty());
    const std::string text = ReadFile(output);
    EXPECT_EQ(text.find("Sanitizer"), std::string::npos) << text;
    EXPECT_EQ(text.find("runtime error"), std::string::npos) << text;
  }
  XCloseDisplay(g_display);
  g_display = nullptr;
  if (!::testing::Test::HasFailure()) {
    const int removed = std::system(("rm -rf '" + g_home + "'").c_str());
    (void)removed;
  }
}

}  // namespace
