/*
 * Starts real child processes to check how locations, browsers and programs are launched, how
 * argument texts are split, and how running processes are found and ended. ShellTest puts scripts
 * first on PATH that write their arguments to files under the test home; its tests choose a
 * browser through the browser-id file, launch, and poll for the record with WaitForFile. SetUp
 * deletes old records, so a test cannot read the one before it.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "port/port_test_env.h"
#include "sysutil/jx_systemutil_process.h"

namespace {

using namespace Jx_SystemUtil;

std::string U8(const Jx_XString& s) { return s.ToUtf8(); }

void WriteScript(const std::string& path, const std::string& body) {
  std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
  chmod(path.c_str(), 0755);
}

// Waits for a file that a detached program writes.
std::string WaitForFile(const std::string& path) {
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < end) {
    std::ifstream in(path);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A missing file reads as empty, and a text without its final newline may still be half
    // written, so both mean another try.
    if (!text.empty() && text.back() == '\n') return text;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Matches no expected record, so a timeout shows up in the caller's comparison.
  return "<timed out>";
}

// Fake desktop programs on PATH: xdg-open and xdg-settings record what they
// were given; the default browser is a desktop entry whose program records
// its arguments, one per line.
class ShellTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const std::string bin = g_jxTestHome.Path("bin");
    std::filesystem::create_directories(bin);
    std::filesystem::create_directories(g_jxTestHome.Path("data/applications"));
    // The record is written under another name and then renamed, so a reader finds it complete or
    // not at all. The quoted "$@" keeps an argument with spaces on one line.
    WriteScript(bin + "/xdg-open", "for a in \"$@\"; do echo \"$a\"; done > \"$HOME/opened.tmp\"; "
                                   "mv \"$HOME/opened.tmp\" \"$HOME/opened\"");
    WriteScript(bin + "/xdg-settings", "cat \"$HOME/browser-id\"");
    WriteScript(bin + "/fakebrowser", "for a in \"$@\"; do echo \"$a\"; done > \"$HOME/browsed.tmp\"; "
                                      "mv \"$HOME/browsed.tmp\" \"$HOME/browsed\"");
    // The entries share one program, so a difference in the recorded arguments comes from the
    // browser's id alone.
    for (const char* id : {"firefox", "google-chrome", "other"})
      std::ofstream(g_jxTestHome.Path("data/applications/") + id + ".desktop")
          << "[Desktop Entry]\nType=Application\nName=" << id << "\nExec=" << bin << "/fakebrowser %u\n";
    // The old PATH stays behind the new folder because the scripts themselves need cat and mv from
    // it.
    setenv("PATH", (bin + ":" + getenv("PATH")).c_str(), 1);
  }
  void SetUp() override {
    std::filesystem::remove(g_jxTestHome.Path("opened"));
    std::filesystem::remove(g_jxTestHome.Path("browsed"));
  }
  static void UseBrowser(const char* id) { std::ofstream(g_jxTestHome.Path("browser-id")) << id << ".desktop\n"; }
};

TEST_F(ShellTest, ShellOpenHandsTheTextOverAsOneArgument) {
  EXPECT_EQ(ExecShell(u"HTTP://example.com/a b;$(touch x)"), 0);
  EXPECT_EQ(WaitForFile(g_jxTestHome.Path("opened")), "HTTP://example.com/a b;$(touch x)\n");
  EXPECT_EQ(ExecShell(u"--help"), static_cast<int>(0x80070057)) << "a text that reads as an option is refused";
  EXPECT_EQ(ExecShell(u""), static_cast<int>(0x80070057));
}

TEST_F(ShellTest, BrowsersGetTheirNewWindowArguments) {
  UseBrowser("firefox");
  EXPECT_EQ(ExecShell(u"http://h/x", 1), 0);
  EXPECT_EQ(WaitForFile(g_jxTestHome.Path("browsed")), "-new-window\nhttp://h/x\n");
  // Without this, WaitForFile would return the first browser's record at once.
  std::filesystem::remove(g_jxTestHome.Path("browsed"));
  UseBrowser("google-chrome");
  EXPECT_EQ(ExecShell(u"http://h/y", 1), 0);
  EXPECT_EQ(WaitForFile(g_jxTestHome.Path("browsed")), "http://h/y\n--new-window\n");
  std::filesystem::remove(g_jxTestHome.Path("browsed"));
  EXPECT_EQ(ExecDefaultBrowser(u"http://h/z"), 0);
  EXPECT_EQ(WaitForFile(g_jxTestHome.Path("browsed")), "http://h/z\n");
}

TEST_F(ShellTest, WithoutADefaultBrowserTheShellOpensTheLocation) {
  // No desktop entry of this name is written by the suite, so the location has to turn up in
  // xdg-open's record.
  UseBrowser("missing");
  EXPECT_EQ(ExecShell(u"http://h/w", 1), 0);
  EXPECT_EQ(WaitForFile(g_jxTestHome.Path("opened")), "http://h/w\n");
}

TEST(BrowserArgumentsTest, ByBrowserName) {
  struct Row {
    const char16_t* name;
    const char* first;
    const char* second;
  } rows[] = {{u"firefox", "-new-window", "L"},  {u"firefox-esr", "-new-window", "L"},
              {u"Chrome", "L", "--new-window"}, {u"chromium", "L", "--new-window"},
              {u"microsoft-edge", "L", "--new-window"}, {u"naver-whale", "L", "--new-window"},
              {u"epiphany", "L", ""}};
  for (const Row& r : rows) {
    Jx_XString args[2];
    int n = BrowserArguments(r.name, u"L", args);
    EXPECT_EQ(U8(args[0]), r.first) << U8(r.name);
    EXPECT_EQ(n == 2 ? U8(args[1]) : "", r.second) << U8(r.name);
  }
}

TEST(ExecProcTest, ArgumentTexts) {
  // Without a quote the whole text is one word; with one, spaces outside quotes separate words.
  // Quotes inside a word are dropped and join their content to it, so --x="1 2" gives --x=1 2. An
  // empty pair of quotes is an empty word, but an empty text has none.
  struct Row {
    const char16_t* text;
    std::vector<std::string> words;
  } rows[] = {
      {u"a b c", {"a b c"}},
      {u"a \"b c\" 'd e'", {"a", "b c", "d e"}},
      {u"--x=\"1 2\"  y", {"--x=1 2", "y"}},
      {u"\"\"", {""}},
      {u"", {}},
  };
  for (const Row& r : rows) {
    Jx_XStrArray words;
    SplitArguments(r.text, words);
    ASSERT_EQ(words.GetSize(), static_cast<int>(r.words.size())) << U8(r.text);
    for (int i = 0; i < words.GetSize(); ++i) EXPECT_EQ(U8(words[i]), r.words[i]);
  }
  const std::string count = g_jxTestHome.Path("tmp/count.sh");
  WriteScript(count, "exit $#");
  const Jx_XString program = Jx_XString::FromUtf8(count);
  EXPECT_EQ(ExecProc(program, u"a b c", 1), 1) << "a text without quotes is one argument";
  EXPECT_EQ(ExecProc(program, u"a \"b c\" 'd'", 1), 3);
  EXPECT_EQ(ExecProc(program, u"", 1), 0);
  // The script would exit with 1 here; the 0 shows that the call reports the start and not the
  // exit code.
  EXPECT_EQ(ExecProc(program, u"x", 0), 0);
  EXPECT_EQ(ExecProc(u"/nonexistent/program", u"", 1), static_cast<int>(0x80070002));
}

TEST(RunningProcessTest, FoundByProgramNameOrByALoadedFile) {
  Jx_ArrayT<_PROCESSINFO> found;
  // Only the last part of the path is compared, without regard to case. The test therefore relies
  // on its own program being named systemutil_process_test.
  ASSERT_EQ(CheckRunningProcess(u"/somewhere/SYSTEMUTIL_process_test", found, 0), 1);
  bool self = false;
  // Other processes may match too, so the test looks for its own id and not for a count.
  for (int i = 0; i < found.GetSize(); ++i)
    if (found[i].m_dwProcessId == static_cast<uint32_t>(getpid())) {
      self = true;
      EXPECT_EQ(U8(found[i].m_strName), "SYSTEMUTIL_PROCESS_TEST");
    }
  EXPECT_TRUE(self);
  for (int direct : {0, 1}) {
    Jx_ArrayT<_PROCESSINFO> users;
    ASSERT_EQ(CheckRunningProcess(u"libc.so.6", users, direct), 1);
    bool mine = false;
    for (int i = 0; i < users.GetSize(); ++i) mine |= users[i].m_dwProcessId == static_cast<uint32_t>(getpid());
    EXPECT_TRUE(mine) << "direct " << direct;
  }
}

TEST(RunningProcessTest, FoundProcessesCanBeEnded) {
  // A program of a name no other process has.
  const std::string name = "jxsleep" + std::to_string(getpid());
  const std::string path = g_jxTestHome.Path("tmp/") + name;
  // A copy under a unique name keeps KillProcesses below from ending an unrelated sleep on the
  // machine.
  std::filesystem::copy_file("/bin/sleep", path);
  chmod(path.c_str(), 0755);
  ASSERT_EQ(ExecProc(Jx_XString::FromUtf8(path), u"30", 0), 0);
  Jx_ArrayT<_PROCESSINFO> found;
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (found.GetSize() == 0 && std::chrono::steady_clock::now() < end) {
    CheckRunningProcess(Jx_XString::FromUtf8(name), found, 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Stops the test before the element is read or anything is killed if the search found none or
  // several.
  ASSERT_EQ(found.GetSize(), 1);
  uint32_t pid = found[0].m_dwProcessId;
  EXPECT_EQ(KillProcesses(found), 1);
  // The kill is delivered at once but the process leaves the table a moment
  // later: wait for that, with a limit far beyond any loaded machine's delay.
  auto listed = [&] {
    Jx_ArrayT<_PROCESSINFO> after;
    CheckRunningProcess(Jx_XString::FromUtf8(name), after, 1);
    for (int i = 0; i < after.GetSize(); ++i)
      if (after[i].m_dwProcessId == pid) return true;
    return false;
  };
  // The waits add up to about 25 seconds at most, less than the 30 the program sleeps, so its
  // ending by itself is not mistaken for a successful kill.
  end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (listed() && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_FALSE(listed()) << "still running";
}

}  // namespace
