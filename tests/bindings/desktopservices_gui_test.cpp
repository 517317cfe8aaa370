// The desktop services of the object "drovana" on a real X server: the
// clipboard both ways with xclip, a real message box answered by a key,
// the urgency hint as xprop sees it, and opening addresses and documents
// through xdg-open with a recording handler registered for them.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "common/test_hang_limit.h"
#include "common/test_prerender.h"
#include "common/test_shell.h"
#include "framework_gui_fixture.h"
#include "host/jx_platformglobal.h"
#include "port/jx_port_confirm.h"
#include "port/jx_port_window.h"
#include "scenegraph/jx_prerendermanager.h"
#include "window/jx_window.h"

extern char** environ;

namespace {

using framework_fixture::Script;

std::u16string U16(const std::string& s) { return std::u16string(s.begin(), s.end()); }


// Runs the command while the UI thread serves the toolkit (the clipboard's
// owner answers from the main loop); its output.
std::string OutputWhilePumping(const char* const argv[]) {
  int fds[2];
  if (pipe(fds) != 0) return "";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  pid_t pid = 0;
  posix_spawnp(&pid, argv[0], &actions, nullptr, const_cast<char* const*>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  std::string out;
  for (const JxTestHangLimit limit;;) {
    if (limit.Passed()) {
      ADD_FAILURE() << argv[0] << " never ended";
      kill(pid, SIGKILL);
      break;
    }
    Jx_PortMsg msg;
    while (JxPortPeekMessage(&msg, nullptr, 0, 0, JX_PM_REMOVE)) JxPortDispatchMessage(&msg);
    pollfd p{fds[0], POLLIN, 0};
    if (poll(&p, 1, 20) <= 0) continue;
    char buf[65536];
    const ssize_t n = read(fds[0], buf, sizeof buf);
    if (n <= 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return out;
}

using DesktopServicesGui = JxFrameworkGuiTest;

TEST_F(DesktopServicesGui, ClipboardBothWaysWithAnotherProgram) {
  const char* const readClipboard[] = {"xclip", "-o", "-selection", "clipboard", nullptr};
  EXPECT_EQ(Script(u"drovana.__setClipboard('CF_UNICODETEXT', 'caf\\u00e9 \\u4e2d')"), "0");
  EXPECT_EQ(OutputWhilePumping(readClipboard), "caf\xc3\xa9 \xe4\xb8\xad");
  // Megabytes go whole.
  EXPECT_EQ(Script(u"drovana.__setClipboard('CF_TEXT', 'ab'.repeat(1500000))"), "0");
  EXPECT_EQ(OutputWhilePumping(readClipboard).size(), 3000000u);
  // An unknown keyword sets nothing and answers 0.
  EXPECT_EQ(Script(u"drovana.__setClipboard('cf_text', 'lost')"), "0");
  EXPECT_EQ(Script(u"String(drovana.__getClipboard('cf_text'))"), "undefined");
  EXPECT_EQ(OutputWhilePumping(readClipboard).size(), 3000000u);

  // The other way: a text another program owns. xclip takes the
  // selection in a child of its own after the command returns, so the
  // answer is awaited; it serves until another owner comes.
  const auto awaited = [](const char16_t* expression, const std::string& expected) {
    std::string got;
    for (const JxTestHangLimit limit; !limit.Passed() && got != expected;) {
      Jx_PortMsg msg;
      while (JxPortPeekMessage(&msg, nullptr, 0, 0, JX_PM_REMOVE)) JxPortDispatchMessage(&msg);
      got = Script(expression);
      if (got != expected) poll(nullptr, 0, 20);
    }
    return got;
  };
  ASSERT_EQ(system("printf 'from xclip' | xclip -i -selection clipboard"), 0);
  EXPECT_EQ(awaited(u"drovana.__getClipboard('CF_UNICODETEXT')", "from xclip"), "from xclip");
  ASSERT_EQ(system("printf 'a,b\\n1,2' | xclip -i -selection clipboard"), 0);
  EXPECT_EQ(awaited(u"JSON.stringify(drovana.__getClipboard('CF_CSV'))", "\"a,b\\n1,2\""), "\"a,b\\n1,2\"");
  // Cleared: the text keyword finds nothing and gives an empty text.
  EXPECT_EQ(Script(u"drovana.__clearClipboard()"), "0");
  EXPECT_EQ(Script(u"JSON.stringify(drovana.__getClipboard('CF_TEXT'))"), "\"\"");
}

// Answers the box titled `title` with `key` once it shows, as a user would,
// until the box is gone or the test has its answer (the box's window then
// goes only with the next messages the test runs). A key sent right after
// the focus was given can still be lost on a busy machine (the box then
// waited forever): while the box stays, the focus is given again and, once
// the box holds it, the key sent again.
class BoxAnswerer {
 public:
  BoxAnswerer(const std::string& title, const std::string& key)
      : m_Thread([this, title, key] {
          const std::string id = JxTestAwaitWindow(title);
          ASSERT_FALSE(id.empty()) << "no box " << title;
          // Asking for the box itself fails only once it is gone.
          while (!m_Answered && std::system(("xdotool getwindowname " + id + " >/dev/null 2>&1").c_str()) == 0) {
            std::system(("timeout 2 xdotool windowfocus --sync " + id + " 2>/dev/null").c_str());
            if (JxTestCommandOutput("xdotool getwindowfocus 2>/dev/null") == id)
              std::system(("xdotool key " + key).c_str());
            poll(nullptr, 0, 500);
          }
        }) {}
  ~BoxAnswerer() {
    m_Answered = true;
    m_Thread.join();
  }

 private:
  std::atomic<bool> m_Answered{false};
  std::thread m_Thread;
};

TEST_F(DesktopServicesGui, RealMessageBoxAnsweredByAKey) {
  {
    const BoxAnswerer answer("BoxProbe", "Return");
    EXPECT_EQ(Script(u"String(drovana.__confirm(0, 'Go on?', 'BoxProbe', 'question'))"), "true");
  }
  const BoxAnswerer answer("BoxProbe2", "Escape");
  EXPECT_EQ(Script(u"String(drovana.__confirm(0, 'Go on?', 'BoxProbe2'))"), "false");
}

TEST_F(DesktopServicesGui, FlashingShowsAsTheUrgencyHint) {
  Script(u"var d = drovana, h = d.__createWindowHandle(0, {}, 0, 40, 30, 200, 100, 0, false, true);");
  Jx_Window* window = Jx_Window::WindowHandleMap().FromHandle(std::stoul(Script(u"h")));
  ASSERT_NE(window, nullptr);
  window->SetText(u"FlashProbe");
  JxPortFlushWindows();
  const std::string hints = "xprop -id " + JxTestAwaitWindow("FlashProbe") + " WM_HINTS";
  Script(u"d.__flashWindow(h, 'timer', 0, 600000)");
  JxPortFlushWindows();
  EXPECT_NE(JxTestCommandOutput(hints).find("urgen"), std::string::npos) << JxTestCommandOutput(hints);
  Script(u"d.__flashWindow(h, 'Stop', 0, 0)");
  JxPortFlushWindows();
  EXPECT_EQ(JxTestCommandOutput(hints).find("urgen"), std::string::npos) << JxTestCommandOutput(hints);
  JxTestCloseWindow(u"h");
}

// The handler xdg-open finds for texts and web addresses records what it
// is given; every refused target answers -9 before anything starts.
class ShellOpen : public DesktopServicesGui {
 protected:
  void SetUp() override {
    namespace fs = std::filesystem;
    // The engine's private home holds the documents folder and the desktop's
    // associations; the recorder writes each target it is handed to
    // opened.log, one line each.
    const std::string home = engine_fixture::HomeFolder();
    setenv("BROWSER", (home + "/rec.sh").c_str(), 1);
    docs = home + "/Documents";
    outside = home + "/outside";
    log = home + "/opened.log";
    fs::create_directories(docs);
    fs::create_directories(outside);
    fs::create_directories(home + "/applications");
    std::ofstream(home + "/rec.sh") << "#!/bin/sh\necho \"$@\" >> '" << log << "'\n";
    chmod((home + "/rec.sh").c_str(), 0755);
    std::ofstream(home + "/applications/jxrecorder.desktop")
        << "[Desktop Entry]\nType=Application\nName=Recorder\nExec=" << home
        << "/rec.sh %u\nMimeType=text/plain;x-scheme-handler/http;x-scheme-handler/https;\nNoDisplay=true\n";
    ASSERT_EQ(system("xdg-mime default jxrecorder.desktop text/plain x-scheme-handler/http x-scheme-handler/https"),
              0);
    watch = inotify_init1(IN_CLOEXEC);
    ASSERT_GE(inotify_add_watch(watch, home.c_str(), IN_CLOSE_WRITE), 0);
    ASSERT_EQ(Script(u"drovana.__convertRealPath('%MYDOCUMENT%')"), docs + "/");
  }
  void TearDown() override { close(watch); }
  void Write(const std::string& path, const std::string& text, mode_t mode = 0644) {
    std::ofstream(path) << text;
    chmod(path.c_str(), mode);
  }
  // The recorded lines once there are n of them (waiting for the recorder
  // to close the log; a bound keeps a broken opener from hanging the test).
  std::vector<std::string> Opened(size_t n) {
    for (;;) {
      std::vector<std::string> lines;
      std::ifstream in(log);
      for (std::string line; std::getline(in, line);) lines.push_back(line);
      if (lines.size() >= n) return lines;
      pollfd p{watch, POLLIN, 0};
      if (poll(&p, 1, 30000) <= 0) return lines;
      char buf[4096];
      if (read(watch, buf, sizeof buf) < 0) return lines;
    }
  }

  std::string docs, outside, log;
  int watch = -1;
};

TEST_F(ShellOpen, AddressesAndDocumentsOpenAndEveryRefusedFormStaysShut) {
  Write(docs + "/letter.txt", "dear");
  Write(docs + "/noext", "x");
  Write(docs + "/tool.exe", "x");
  Write(docs + "/data.json", "{}");
  Write(docs + "/run.txt", "#!/bin/sh\necho hi\n", 0755);  // an execute bit
  Write(docs + "/setup.sh", "#!/bin/sh\necho hi\n");        // a script by type
  Write(docs + "/app.desktop", "[Desktop Entry]\nType=Application\nExec=true\n");
  Write(outside + "/away.txt", "x");
  std::filesystem::create_symlink(outside + "/away.txt", docs + "/link.txt");
  JxPortSetConfirmBackEnd([](const Jx_ConfirmRequest&, int& checked) {
    checked = 0;
    return static_cast<int>(JX_CONFIRM_NO);
  });
  engine_fixture::Platform()->m_nFileSecureLevel = 0;
  Script(U16("var D = '" + docs + "/', O = '" + outside + "/';"));
  const struct {
    std::u16string call;
    const char* result;
  } refused[] = {
      {u"__execShell()", "-9"},
      {u"__execShell(D + 'noext')", "-9"},
      {u"__execShell(D + 'tool.exe')", "-9"},
      {u"__execShell(D + 'data.json')", "-9"},
      {u"__execShell(D + 'missing.txt')", "-9"},
      {u"__execShell(D + 'run.txt')", "-9"},
      {u"__execShell(D + 'setup.sh')", "-9"},
      {u"__execShell(D + 'app.desktop')", "-9"},
      {u"__execShell(O + 'away.txt')", "-9"},              // the user said no
      {u"__execShell(D + 'link.txt')", "-9"},              // leads outside
      {u"__execShell(D + '../outside/away.txt')", "-9"},   // climbs outside
      {u"__execDefaultBrowser(D + 'x.JS')", "-9"},
      {u"__execBrowser('')", "0"},
      {u"__execBrowser('UNDEFINED')", "0"},
  };
  for (const auto& row : refused)
    EXPECT_EQ(Script(u"String(drovana." + row.call + u")"), row.result);
  // Addresses open as they are; a document in the documents folder opens
  // without a question; an address with blanks and quotes is one argument.
  EXPECT_EQ(Script(u"drovana.__execShell('HTTPS://127.0.0.1/a')"), "0");
  ASSERT_EQ(Opened(1).size(), 1u);
  EXPECT_EQ(Script(u"drovana.__execShell(D + 'letter.txt', true)"), "0");
  ASSERT_EQ(Opened(2).size(), 2u);
  EXPECT_EQ(Script(u"drovana.__execShell(\"http://127.0.0.1/a b'c;$(x)\")"), "0");
  const std::vector<std::string> lines = Opened(3);
  ASSERT_EQ(lines.size(), 3u);
  std::multiset<std::string> got(lines.begin(), lines.end());
  EXPECT_EQ(got.count("HTTPS://127.0.0.1/a"), 1u) << lines[0];
  EXPECT_EQ(got.count(docs + "/letter.txt"), 1u);
  EXPECT_EQ(got.count("http://127.0.0.1/a b'c;$(x)"), 1u);
  // The runtime starts again as its own program.
  EXPECT_EQ(Script(u"String(drovana.__execDrovana('--gtest_filter=None.None'))"), "true");
  engine_fixture::Platform()->m_nFileSecureLevel = 1;
  JxPortSetConfirmBackEnd(nullptr);
}

}  // namespace
