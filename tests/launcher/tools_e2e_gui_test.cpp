// The program from end to end on the second sample, examples/tools/, served
// by a loopback HTTP server the test starts, on the test's X display and a
// private session bus with mock desktop services (the notification area's
// watcher and the notification daemon). One copy of the program runs for
// the whole suite; the cases drive it in order as a user would: the chart,
// the picture and the PDF of the form, the tray's menu and notification,
// the transition to the second page, a file dropped on its list, the
// accessible tree, the plug-in element and the web view. What the program says it did is read from its trace
// file, where the sample writes each status line. Last, with the program ended, the modes of what it wrote
// under the umask most users have.
#include <gtest/gtest.h>

#include <glob.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "../common/test_home.h"
#include "../common/test_sessionbus.h"
#include "../common/test_shell.h"
#include "program_display.h"

namespace {

constexpr const char* kTitle = "Drovana tools";
constexpr int kWidth = 800, kHeight = 600, kMargin = 24;
constexpr char kWatcher[] = "org.kde.StatusNotifierWatcher";
constexpr char kNotify[] = "org.freedesktop.Notifications";
constexpr char kNotifyPath[] = "/org/freedesktop/Notifications";

std::string g_home;
std::string g_runtime;  // the runtime's settings folder, with a final '/'
std::set<std::string> g_madeByTest;  // what stood in HOME before the program's first start

// Buttons of the tool bar (client points).
struct Point {
  int x, y;
};
constexpr Point kSave{94, 81}, kPdf{246, 81}, kPage{706, 81};

// The chart as the sample draws it from data/orders.json: bars of the
// months (the best one, April, in its own colour) on white.
const PixelCheck kChart[] = {
    {"header", 760, 28, 0x1f4e79},       {"January's bar", 136, 400, 0x2e86de},
    {"above January", 136, 250, 0xffffff}, {"April's bar", 475, 300, 0xe67e22},
    {"March's bar", 362, 400, 0x2e86de},  {"above March", 362, 290, 0xffffff},
    {"tool bar", 560, 81, 0xeef2f6},      {"status line", 700, 578, 0x1d2733},
};

// The application's trace file, which holds each status line.
std::string Trace() { return FilesText(g_runtime + "drovana_*.log"); }

// Waits for a traced element's text in the trace file.
bool WaitStatusOf(const std::string& id, const std::string& text, int boundSeconds = 60) {
  return WaitUntil([&] { return Trace().find(id + ": " + text) != std::string::npos; }, boundSeconds);
}

bool WaitStatus(const std::string& text, int boundSeconds = 60) { return WaitStatusOf("status", text, boundSeconds); }

// The colours of a PNG file at the points, as Debian's own python3 imaging
// library reads them ("rrggbb" each, after the size "w h"); empty on failure.
std::vector<std::string> PngAt(const std::string& file, const std::vector<Point>& points) {
  std::string command =
      "/usr/bin/python3 -c \"import sys; from PIL import Image; im = Image.open(sys.argv[1]).convert('RGB'); "
      "print(im.size[0], im.size[1]); "
      "[print('%02x%02x%02x' % im.getpixel((int(sys.argv[i]), int(sys.argv[i + 1])))) "
      "for i in range(2, len(sys.argv), 2)]\" '" +
      file + "'";
  for (const Point& p : points) command += " " + std::to_string(p.x) + " " + std::to_string(p.y);
  std::vector<std::string> out;
  std::istringstream lines(JxTestShellOutput(command + " 2>/dev/null"));
  for (std::string line; std::getline(lines, line);) out.push_back(line);
  return out;
}

// The names of the processes below the program (the browser engine's web
// and network processes are started by a web view), one a line.
std::string ProcessesBelow(int pid) {
  std::vector<std::pair<int, std::pair<int, std::string>>> rows;  // pid, parent, name
  std::istringstream lines(JxTestShellOutput("ps -eo pid=,ppid=,comm="));
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    int p = 0, parent = 0;
    std::string name;
    if (fields >> p >> parent >> name) rows.push_back({p, {parent, name}});
  }
  std::string names;
  std::vector<int> todo{pid};
  while (!todo.empty()) {
    const int parent = todo.back();
    todo.pop_back();
    for (const auto& row : rows) {
      if (row.second.first != parent) continue;
      names += row.second.second + "\n";
      todo.push_back(row.first);
    }
  }
  return names;
}

class ToolsEndToEnd : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The umask of most systems: group and others may read what is not
    // made private.
    umask(022);
    g_home = JxTestUseTempHome("tools-e2e-", JxTestXdg::kUnset);
    g_runtime = g_home + "/.cache/Kwendorf/Drovana N/21/";
    ASSERT_EQ(std::system(("mkdir -p '" + g_home + "/Documents'").c_str()), 0);
    // The application's trace file, which the sample's status lines go to.
    ASSERT_TRUE(WriteLogSettings(g_runtime + "Config/tools"));
    for (const auto& entry : std::filesystem::recursive_directory_iterator(g_home))
      g_madeByTest.insert(entry.path().string());
    XSetErrorHandler(IgnoreXErrors);
    g_display = XOpenDisplay(nullptr);
    ASSERT_NE(g_display, nullptr);
    // The bus first: the program finds the desktop's services on it.
    s_bus = new TestSessionBus;
    ASSERT_TRUE(s_bus->ok());
    unsetenv("NO_AT_BRIDGE");
    ASSERT_NE(s_bus->StartMock({"-t", TestSessionBus::SourceFile("port/sni_watcher_template.py")}, kWatcher), 0);
    ASSERT_NE(s_bus->StartMock({"-t", "notification_daemon"}, kNotify), 0);
    // The sample's component registered for the test's user, as the run
    // command registers it.
    ASSERT_EQ(std::system((std::string(DROVANA_TOOLS_REGISTER) + " >/dev/null").c_str()), 0);
    s_server.Start(DROVANA_TOOLS_DIR, g_home + "/server.log");
    ASSERT_GT(s_server.Port(), 0) << s_server.Log();
    s_program = new Process({DROVANA_PROGRAM, "-k", "tools", "-s", s_server.Url("bootstrap.json")},
                            g_home + "/program.out");
    s_main = WaitWindow(s_program->Pid(), kTitle);
    ASSERT_NE(s_main, 0u) << ReadFile(g_home + "/program.out");
  }
  static void TearDownTestSuite() {
    // Closed as its close box closes it: the program ends with 0.
    if (s_main) {
      CloseWindow(s_main);
      EXPECT_EQ(s_program->WaitExit(60), 0);
    }
    delete s_program;
    s_server.Stop();
    delete s_bus;
    if (g_display) XCloseDisplay(g_display);
    JxTestRemoveScratch(g_home);
  }
  void SetUp() override { ASSERT_NE(s_main, 0u); }

  static std::vector<unsigned> Area(int x, int y, int w, int h) { return Pixels(s_main, x, y, w, h); }

  static TestSessionBus* s_bus;
  static Server s_server;
  static Process* s_program;
  static Window s_main;
};

TestSessionBus* ToolsEndToEnd::s_bus = nullptr;
Server ToolsEndToEnd::s_server;
Process* ToolsEndToEnd::s_program = nullptr;
Window ToolsEndToEnd::s_main = 0;

TEST_F(ToolsEndToEnd, TheScreenPlacesTheWindowAndTheDatasetDrawsTheChart) {
  for (const PixelCheck& c : kChart) EXPECT_TRUE(WaitPixel(s_main, c.x, c.y, c.colour, 60)) << c.what;
  // The top right corner of the work area (the screen: it has no panels),
  // the form's margin in.
  int x = 0, y = 0;
  Window child = 0;
  XTranslateCoordinates(g_display, s_main, DefaultRootWindow(g_display), 0, 0, &x, &y, &child);
  EXPECT_EQ(x, DisplayWidth(g_display, DefaultScreen(g_display)) - kWidth - kMargin);
  EXPECT_EQ(y, kMargin);
  // The months' names under the bars, in the chart's own text.
  EXPECT_GT(InkIn(s_main, 108, 462, 40, 20, 0xffffff), 20) << "month names";
}

TEST_F(ToolsEndToEnd, SaveAsImageAndExportToPdfWriteTheForm) {
  Click(s_main, kSave.x, kSave.y);
  ASSERT_TRUE(WaitStatus("Saved tools-form.png in your documents.")) << Trace();
  std::vector<Point> points;
  for (const PixelCheck& c : kChart) points.push_back({c.x, c.y});
  const std::vector<std::string> png = PngAt(g_home + "/Documents/tools-form.png", points);
  ASSERT_EQ(png.size(), points.size() + 1);
  EXPECT_EQ(png[0], std::to_string(kWidth) + " " + std::to_string(kHeight));
  for (size_t i = 0; i < points.size(); ++i) {
    const std::vector<unsigned> shown = Pixels(s_main, points[i].x, points[i].y, 1, 1);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(Near(static_cast<unsigned>(std::stoul(png[i + 1], nullptr, 16)), shown[0]))
        << kChart[i].what << ": " << png[i + 1];
  }

  Click(s_main, kPdf.x, kPdf.y);
  ASSERT_TRUE(WaitStatus("Exported tools-form.pdf to your documents.")) << Trace();
  const std::string pdf = g_home + "/Documents/tools-form.pdf";
  EXPECT_EQ(std::system(("qpdf --check '" + pdf + "' >/dev/null 2>&1").c_str()), 0);
  const std::string words = JxTestShellOutput("pdftotext '" + pdf + "' -");
  for (const char* text : {"Drovana tools: orders", "Export to PDF", "Orders per month, January to June"})
    EXPECT_NE(words.find(text), std::string::npos) << text << " in\n" << words;
  EXPECT_NE(JxTestShellOutput("pdfinfo '" + pdf + "'").find("Drovana tools: orders"), std::string::npos);
}

// The tray item as the desktop sees it: registered with the watcher; its
// menu's first item ("Run report") clicked through the desktop's copy of
// the menu starts the long job, whose end comes as a notification.
TEST_F(ToolsEndToEnd, TheTrayMenuRunsTheReportAndANotificationTellsItsEnd) {
  std::string item;
  ASSERT_TRUE(WaitUntil(
      [&] {
        for (GVariant* call : s_bus->MockCalls(kWatcher, "/StatusNotifierWatcher", "RegisterStatusNotifierItem")) {
          GVariant* first = g_variant_get_child_value(call, 0);
          GVariant* name = g_variant_get_variant(first);
          item = g_variant_get_string(name, nullptr);
          g_variant_unref(name);
          g_variant_unref(first);
          g_variant_unref(call);
        }
        return !item.empty();
      },
      30));
  GVariant* tip = s_bus->Property(item, "/StatusNotifierItem", "org.kde.StatusNotifierItem", "ToolTip");
  ASSERT_NE(tip, nullptr);
  const gchar* title = nullptr;
  g_variant_get(tip, "(&s@a(iiay)&s&s)", nullptr, nullptr, &title, nullptr);
  EXPECT_STREQ(title, "Drovana tools");
  g_variant_unref(tip);

  GVariant* r = s_bus->Call(item, "/MenuBar", "com.canonical.dbusmenu", "Event",
                            g_variant_new("(isvu)", 1, "clicked", g_variant_new_int32(0), 0u));
  ASSERT_NE(r, nullptr);
  g_variant_unref(r);
  EXPECT_TRUE(WaitStatus("Running the report: 100%")) << Trace();
  EXPECT_TRUE(WaitStatus("Report ready: 860 orders in 6 months.")) << Trace();
  std::string summary, body;
  EXPECT_TRUE(WaitUntil(
      [&] {
        for (GVariant* call : s_bus->MockCalls(kNotify, kNotifyPath, "Notify")) {
          // (app name, replaced id, icon, summary, body, actions, hints, timeout)
          for (auto [index, out] : {std::pair{3, &summary}, std::pair{4, &body}}) {
            GVariant* boxed = g_variant_get_child_value(call, index);
            GVariant* text = g_variant_get_variant(boxed);
            *out = g_variant_get_string(text, nullptr);
            g_variant_unref(text);
            g_variant_unref(boxed);
          }
          g_variant_unref(call);
        }
        return !summary.empty();
      },
      30));
  EXPECT_EQ(summary, "Report ready");
  EXPECT_EQ(body, "860 orders in 6 months.");
}

// The button swaps the pages with a 400 ms slide, which ends on the second
// page: its colour in the middle of the form, the list's frame, the page's
// corner, and no chart left. The second page's web view, and the browser
// engine's processes with it, start only once that page shows.
TEST_F(ToolsEndToEnd, TheTransitionEndsOnTheSecondPage) {
  constexpr unsigned kSecondPage = 0xf7f3e8;
  constexpr Point kMiddle{396, 300};  // between the list and the right column
  ASSERT_TRUE(WaitPixel(s_main, kMiddle.x, kMiddle.y, 0xffffff)) << "the chart shows first";
  const std::string below = ProcessesBelow(s_program->Pid());
  EXPECT_EQ(below.find("WebKit"), std::string::npos) << "the browser engine runs before its page shows:\n" << below;
  Click(s_main, kPage.x, kPage.y);
  ASSERT_TRUE(WaitPixel(s_main, kMiddle.x, kMiddle.y, kSecondPage));
  EXPECT_TRUE(WaitPixel(s_main, 24, 200, 0x8a99ad)) << "the list's border";
  EXPECT_TRUE(WaitPixel(s_main, 790, 540, kSecondPage));
  EXPECT_EQ(InkIn(s_main, 388, 120, 16, 420, kSecondPage), 0) << "chart left over";
}

// A file dragged with the pointer from a small window of another program
// onto the list: its name joins the list.
TEST_F(ToolsEndToEnd, AFileDroppedOnTheListJoinsIt) {
  ASSERT_TRUE(WaitPixel(s_main, 396, 300, 0xf7f3e8)) << "the second page shows";
  const std::string file = g_home + "/quarterly-orders.csv";
  std::ofstream(file) << "month,orders\n";
  const std::string done = g_home + "/drag.action";
  const std::string source = std::string(getenv("DROVANA_SOURCE_DIR")) + "/tests/window/tools/drag_source.py";
  Process drag({"/usr/bin/python3", source, done, "files", "100", "300", "file://" + file}, g_home + "/drag.out");
  ASSERT_TRUE(WaitUntil([&] { return access((done + ".ready").c_str(), F_OK) == 0; }, 60)) << ReadFile(g_home + "/drag.out");
  const std::vector<unsigned> before = Area(40, 150, 300, 40);
  // Picked up, carried over the list in steps (the toolkit follows the
  // pointer's motion), let go.
  int x = 0, y = 0;
  Window child = 0;
  XTranslateCoordinates(g_display, s_main, DefaultRootWindow(g_display), 200, 250, &x, &y, &child);
  const std::string command = "xdotool mousemove 140 340 mousedown 1 mousemove 160 360 sleep 0.3 mousemove " +
                              std::to_string(x - 40) + " " + std::to_string(y) + " sleep 0.3 mousemove " +
                              std::to_string(x) + " " + std::to_string(y) + " sleep 0.3 mouseup 1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  EXPECT_TRUE(WaitStatus("Dropped: 1 files.")) << Trace();
  EXPECT_TRUE(WaitUntil([&] { return Area(40, 150, 300, 40) != before; }, 30)) << "the list";
  EXPECT_TRUE(WaitUntil([&] { return !ReadFile(done).empty(); }, 30)) << "the drag never ended";
}

// The accessible tree as an assistive tool reads it over the accessibility
// bus (python3-pyatspi): the controls' roles and names, and which show; the
// status line's name follows its text; the focus that Tab moves.
TEST_F(ToolsEndToEnd, AnAssistiveToolReadsTheControls) {
  const std::string reader = std::string(getenv("DROVANA_SOURCE_DIR")) + "/tests/launcher/tools_a11y_reader.py";
  const std::string tree = JxTestShellOutput("/usr/bin/python3 '" + reader + "' " + std::to_string(s_program->Pid()));
  for (const char* line : {"node|1|frame|Drovana tools|", "node|3|push button|Save as image|enabled,focusable,showing,visible",
                           "node|3|push button|Export to PDF|", "node|3|push button|Run report|",
                           "node|3|push button|Chart|", "node|5|list|Dropped files|enabled,showing,visible",
                           "node|5|label|Orders per month, January to June|enabled\n",
                           "node|3|label|Dropped: 1 files.|enabled,showing,visible"}) {
    EXPECT_NE(tree.find(line), std::string::npos) << line << " in\n" << tree;
  }

  // Tab moves the focus from button to button (shift+Tab back), and the
  // tool hears where it is; Enter presses the focused button.
  Click(s_main, 300, 28);
  const auto focusAfter = [&](const char* keys) {
    EXPECT_EQ(std::system((std::string("xdotool key --delay 50 ") + keys).c_str()), 0);
    std::string focus;
    WaitUntil(
        [&] {
          const std::string now = JxTestShellOutput("/usr/bin/python3 '" + reader + "' " + std::to_string(s_program->Pid()));
          const size_t at = now.find("focus|");
          focus = at == std::string::npos ? "" : now.substr(at, now.find('\n', at) - at);
          return !focus.empty();
        },
        30);
    return focus;
  };
  EXPECT_EQ(focusAfter("Tab"), "focus|push button|Save as image");
  EXPECT_EQ(focusAfter("Tab Tab"), "focus|push button|Run report");
  EXPECT_EQ(focusAfter("shift+Tab"), "focus|push button|Export to PDF");
  const auto exports = [] {
    const std::string trace = Trace();
    size_t n = 0;
    for (size_t at = trace.find("status: Exported"); at != std::string::npos; at = trace.find("status: Exported", at + 1)) ++n;
    return n;
  };
  const size_t before = exports();
  EXPECT_EQ(std::system("xdotool key Return"), 0);
  EXPECT_TRUE(WaitUntil([&] { return exports() == before + 1; }, 30)) << Trace();
}

// The sample's component of the object model in a plug-in element of the
// second page (made when that page first shows): the form's call is
// answered (the total of the orders), the component's event came back to
// script before the call returned (the best month), and the component draws
// its card with the best month's share.
TEST_F(ToolsEndToEnd, ThePlugInElementAnswersACallAndFiresAnEventBack) {
  if (!WaitPixel(s_main, 396, 300, 0xf7f3e8, 1)) Click(s_main, kPage.x, kPage.y);
  EXPECT_TRUE(WaitUntil(
      [] { return Trace().find("summaryNote: 860 orders in all. Best month: Apr, 200 orders.") != std::string::npos; },
      30))
      << Trace();
  EXPECT_TRUE(WaitPixel(s_main, 770, 450, 0x1a6b5a)) << "the card";
  EXPECT_TRUE(WaitPixel(s_main, 420, 496, 0xe67e22)) << "the best month's share";
  EXPECT_TRUE(WaitPixel(s_main, 560, 496, 0x1a6b5a)) << "beyond the share";
  EXPECT_GT(InkIn(s_main, 420, 456, 200, 24, 0x1a6b5a), 20) << "the total's text";
}

// The application's own page in the web view of the second page: the page
// shows inside the view (its header's colour, the best month's bar), the
// form's call into the page came back with the page's answer, and the
// page's message reached the form.
TEST_F(ToolsEndToEnd, TheWebViewShowsTheApplicationsPageAndResultsTravelBothWays) {
  if (!WaitPixel(s_main, 396, 300, 0xf7f3e8, 1)) Click(s_main, kPage.x, kPage.y);
  EXPECT_TRUE(WaitStatusOf("webAnswer", "The page lists 6 months, 860 orders.")) << Trace();
  EXPECT_TRUE(WaitStatusOf("webMessage", "The page says: best month Apr with 200 orders.")) << Trace();
  EXPECT_TRUE(WaitPixel(s_main, 740, 130, 0x6c3483, 30)) << "the page's header";
  EXPECT_TRUE(WaitPixel(s_main, 760, 340, 0xfdfaf2)) << "the page's background";
  // The page's rows: 22 pixels each below its header, a bar as long as
  // the month's share of the best.
  EXPECT_TRUE(WaitPixel(s_main, 600, 249, 0xe67e22)) << "April's bar";
  EXPECT_TRUE(WaitPixel(s_main, 520, 227, 0x2e86de)) << "March's bar";
  EXPECT_TRUE(WaitPixel(s_main, 650, 227, 0xfdfaf2)) << "beyond March's bar";
  EXPECT_TRUE(WaitPixel(s_main, 396, 300, 0xf7f3e8)) << "the form around the view";
}

// The modes of the paths that match a pattern below HOME ("path mode" a
// line), or the pattern alone when nothing matches.
std::string ModesOf(const std::string& pattern) {
  glob_t found{};
  std::ostringstream out;
  if (glob((g_home + "/" + pattern).c_str(), 0, nullptr, &found) == 0) {
    for (size_t i = 0; i < found.gl_pathc; ++i) {
      struct stat st {};
      lstat(found.gl_pathv[i], &st);
      out << found.gl_pathv[i] + g_home.size() + 1 << " " << std::oct << (st.st_mode & 07777) << "\n";
    }
  }
  globfree(&found);
  const std::string text = out.str();
  return text.empty() ? pattern + " missing\n" : text;
}

// Last: with the program ended, what the runtime made for itself below the
// user's data, cache and settings folders (its settings, cache, logs, trace,
// registry and the web view's store) is the user's alone under umask 022;
// what it wrote for the user in the documents folder, and the folders the
// test had made, keep the umask's modes.
TEST_F(ToolsEndToEnd, WhatTheRuntimeKeepsForItselfIsTheUsersAlone) {
  // The form saved and exported as documents and the web view shown, also
  // when this case runs alone.
  for (const auto& [button, name] : {std::pair{kSave, "tools-form.png"}, std::pair{kPdf, "tools-form.pdf"}}) {
    const std::string document = g_home + "/Documents/" + name;
    if (access(document.c_str(), F_OK) == 0) continue;
    Click(s_main, button.x, button.y);
    ASSERT_TRUE(WaitUntil([&] { return access(document.c_str(), F_OK) == 0; }, 60)) << name;
  }
  if (!WaitPixel(s_main, 396, 300, 0xf7f3e8, 1)) Click(s_main, kPage.x, kPage.y);
  ASSERT_TRUE(WaitStatusOf("webAnswer", "The page lists 6 months, 860 orders.")) << Trace();
  CloseWindow(s_main);
  ASSERT_EQ(s_program->WaitExit(60), 0);
  s_main = 0;

  const std::string runtime = ".cache/Kwendorf/Drovana N/21/";
  // Where the file system keeps no access lists, what the browser engine
  // makes inside its private folders follows its own umask: only those
  // folders shut others out, and the rest inside them is not checked.
  const bool lists =
      getxattr((g_home + "/.cache/Kwendorf/drovana.WebView").c_str(), "system.posix_acl_default", nullptr, 0) > 0;
  const auto engine = [](const std::string& path) { return path.find("drovana.WebView/") != std::string::npos; };
  const struct {
    std::string pattern;  // below HOME
    unsigned mode;
  } kRows[] = {
      // Base folders that were missing, made as the base-directory rules ask.
      {".local", 0700},
      {".local/share", 0700},
      {".config", 0700},
      {".config/Kwendorf/Registry", 0700},
      {".local/share/Kwendorf/Drovana N/21", 0700},
      {".local/share/Kwendorf/Drovana N/21/drovana*.xml", 0600},
      {runtime + "Cache", 0700},
      {runtime + "Cache/*.db", 0600},
      {runtime + "Cache/tools/DV*", 0600},
      {runtime + "*.log", 0600},  // the log and the application's trace file
      {runtime + "drovana_http*.log", 0600},
      {".local/share/Kwendorf/drovana.WebView", 0700},
      {".cache/Kwendorf/drovana.WebView", 0700},
      // What the browser engine made in them.
      {".cache/Kwendorf/drovana.WebView/hsts-storage.sqlite", 0600},
      {".cache/Kwendorf/drovana.WebView/WebKitCache", 0700},
      {".local/share/Kwendorf/drovana.WebView/User Data/storage", 0700},
      // Folders the user (here the test) made keep their mode.
      {".cache", 0755},
      {runtime + "Config/tools", 0755},
      // Documents follow the umask, as every desktop program's do.
      {"Documents/tools-form.png", 0644},
      {"Documents/tools-form.pdf", 0644},
  };
  for (const auto& row : kRows) {
    if (!lists && engine(row.pattern)) continue;
    std::ostringstream want;
    want << std::oct << row.mode;
    const std::string modes = ModesOf(row.pattern);
    std::istringstream lines(modes);
    for (std::string line; std::getline(lines, line);)
      EXPECT_EQ(line.substr(line.rfind(' ') + 1), want.str()) << line;
  }

  // And nothing else the program made in the runtime's folders lets group
  // or others in.
  std::string open;
  for (const char* base : {".cache/Kwendorf", ".local/share/Kwendorf", ".config/Kwendorf"}) {
    std::error_code error;
    for (std::filesystem::recursive_directory_iterator it(g_home + "/" + base, error), end; !error && it != end;
         it.increment(error)) {
      struct stat st {};
      if (g_madeByTest.count(it->path().string()) || lstat(it->path().c_str(), &st) != 0 || S_ISLNK(st.st_mode))
        continue;
      std::ostringstream line;
      line << it->path().string().substr(g_home.size() + 1) << " " << std::oct << (st.st_mode & 07777) << "\n";
      if ((st.st_mode & 077) && (lists || !engine(it->path().string()))) open += line.str();
    }
  }
  EXPECT_EQ(open, "");
}

}  // namespace
