/*
 * Checks the installer's helpers for command lines, version comparison, error texts and processes.
 * The parsing and version tests are tables of inputs and expected results. The process tests copy
 * a system program into temporary folders, start it for real, and wait until /proc shows the copy
 * running before they search for it or end it. Each started child is waited for, which yields its
 * exit code and removes it from the process table.
 */
#include "installer/jx_installproc.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "port/jx_port_error.h"
#include "port/jx_port_process.h"
#include "port/port_test_env.h"

namespace {

namespace fs = std::filesystem;

std::string U8(const Jx_XString& s) { return s.ToUtf8(); }
Jx_XString X(const std::string& s) { return Jx_XString::FromUtf8(s); }
// For the switch map, whose keys and values are not Jx_XString.
std::string U8(const std::u16string& s) { return Jx_XString(std::u16string_view(s)).ToUtf8(); }

// Turns the map into UTF-8, so rows can be written as plain strings and a failed comparison prints
// readably. Parsing is expected to return 1 even when it finds no switch.
std::map<std::string, std::string> Parse(const std::string& line) {
  Jx_InstallSwitchMap map;
  EXPECT_EQ(ParseCommandLine(X(line), map), 1);
  std::map<std::string, std::string> out;
  for (const auto& [k, v] : map) out[U8(k)] = U8(v);
  return out;
}

TEST(InstallCommandLine, Switches) {
  typedef std::map<std::string, std::string> M;
  // The rows fix these rules: slash switches are stored in upper case, dash switches keep their
  // case; an unknown switch such as -X and a final -K without a value are dropped; the last of two
  // equal switches wins; an unclosed quote runs to the end of the line; a tab does not separate
  // words.
  struct Row {
    std::string line;
    M expected;
  } rows[] = {
      {"setup.exe /s -k app1 -S start.json", M{{"/S", "FALSE"}, {"-k", "app1"}, {"-S", "start.json"}}},
      {"/QUIET", M{{"/QUIET", "TRUE"}}},
      {"-X 1 -K a", M{{"-K", "a"}}},
      {"-S b -K", M{{"-S", "b"}}},
      {"-S \"/opt/my apps/s.json\" -k 'a b'", M{{"-S", "/opt/my apps/s.json"}, {"-k", "a b"}}},
      {"/vISSCRIPTCMDLINE=run -K a", M{{"-K", "a"}}},
      {"/VISSCRIPTCMDLINE=run -K a", M{}},
      {"-k a   -k b", M{{"-k", "b"}}},
      {"-S \"unbalanced -K x", M{{"-S", "unbalanced -K x"}}},
      {"-k\ta b", M{}},
      {"", M{}},
  };
  for (const Row& r : rows) EXPECT_EQ(Parse(r.line), r.expected) << r.line;

  // Huge texts are cut, never a crash.
  std::string many;
  // The same switch 5000 times still gives one entry. The next text is 3 MiB of quotes and gives
  // none.
  for (int i = 0; i < 5000; ++i) many += "-K v" + std::to_string(i) + " ";
  EXPECT_EQ(Parse(many).size(), 1u);
  EXPECT_EQ(Parse(std::string(3 << 20, '"')).size(), 0u);

  Jx_InstallSwitchMap fromArgs;
  // Here the words are already split, so a path with a space needs no quotes. The slash rule is
  // the same: /quiet is stored as /QUIET with the value TRUE.
  ParseCommandLineArgs({u"-S", u"/opt/a b/s.json", u"/quiet", u"-us", u"true"}, fromArgs);
  EXPECT_EQ(U8(fromArgs[u"-S"]), "/opt/a b/s.json");
  EXPECT_EQ(U8(fromArgs[u"/QUIET"]), "TRUE");
  EXPECT_EQ(U8(fromArgs[u"-us"]), "true");
}

// A text starts a new line, and an empty text continues with what is left of the last one, so the
// order of these calls matters. With two spaces after "a", the first ends that token and the
// second ends an empty one. The result is 0 only when nothing is left.
TEST(InstallCommandLine, Tokenizer) {
  Jx_XString token;
  EXPECT_EQ(NextCommandLineToken(u"a  'b c'", token), 1);
  EXPECT_EQ(U8(token), "a");
  token.Empty();
  EXPECT_EQ(NextCommandLineToken(u"", token), 1) << "an empty token ended by a space";
  EXPECT_EQ(U8(token), "");
  EXPECT_EQ(NextCommandLineToken(u"", token), 1);
  EXPECT_EQ(U8(token), "b c");
  token.Empty();
  EXPECT_EQ(NextCommandLineToken(u"", token), 0);
}

// Parts compare as numbers, so 1.2 is below 1.10. Dots and commas are equal, and a version with an
// extra part is higher even if that part is 0. Text after a part's digits is ignored, and a part
// without digits counts as 0.
TEST(InstallVersions, Compare) {
  struct Row {
    const char16_t *a, *b;
    int expected;
  } rows[] = {
      {u"1.2", u"1.10", -1},  {u"", u"", 0},          {u"1", u"", 1},        {u"", u"0", -1},
      {u"21.0.0.1800", u"21,0,0,1800", 0},            {u"21,0", u"21,0,0", -1}, {u"21,0,0", u"21,0", 1},
      {u" 3x.1", u"3.1", 0},  {u"99999999999999999999", u"1", 1}, {u"a", u"0", 0},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(CompareVersions(r.a, r.b), r.expected) << U8(Jx_XString(r.a)) << " vs " << U8(Jx_XString(r.b));
    // Swapping the sides must flip the sign, which tests each row in both directions.
    EXPECT_EQ(CompareVersions(r.b, r.a), -r.expected);
  }
}

TEST(InstallVersions, FileVersionsAndErrorTexts) {
  // Starts with a value, so the check that it is empty shows that the call cleared it. An empty
  // file name counts as success with no version, while a missing file returns 0.
  Jx_XString version = u"old";
  EXPECT_EQ(GetFileVersionString(u"", u"/tmp", version), 1);
  EXPECT_TRUE(version.IsEmpty());
  EXPECT_EQ(GetFileVersionString(u"missing", X(g_jxTestHome.root), version), 0);
  EXPECT_TRUE(version.IsEmpty());
  fs::copy_file("/bin/true", g_jxTestHome.Path("plain"));
  EXPECT_EQ(GetFileVersionString(u"plain", X(g_jxTestHome.root + "\\"), version), 0) << "no version";
  EXPECT_TRUE(version.IsEmpty());

  // 0x80070002 is the HRESULT form of Windows error 2, with the code in its low 16 bits, so both
  // must give the same text.
  EXPECT_EQ(U8(GetErrorText(2)), U8(GetErrorText(0x80070002u)));
  EXPECT_FALSE(U8(GetErrorText(2)).empty());
  EXPECT_EQ(U8(GetErrorText(0x7FFF)), "Unknown error.");
  // A full disk (or a spent quota) has its own text.
  for (int err : {ENOSPC, EDQUOT}) EXPECT_EQ(U8(GetErrorText(JxPortErrorFromErrno(err))), "The disk is full.");
}

// A copy of a real program in a temporary install folder.
std::string InstallProgram(const std::string& folder, const std::string& name) {
  fs::create_directories(folder);
  std::string path = folder + "/" + name;
  // A copy is needed because a process is told apart by the path of its program file, which /proc
  // reports as the copy's own path.
  fs::copy_file("/bin/sleep", path, fs::copy_options::overwrite_existing);
  return path;
}

// Waits until the started process runs its program (and no longer the
// copy of the test that started it).
bool RunsProgram(uint32_t pid, const std::string& program) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  const std::string link = "/proc/" + std::to_string(pid) + "/exe";
  std::error_code ec;
  // A link that cannot be read gives an empty path, which never matches, so the loop keeps polling
  // until the 30 seconds are over.
  while (fs::read_symlink(link, ec) != program) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));  // leaves the core to the process awaited
  }
  return true;
}

TEST(InstallProcesses, FindAndEndProgramsUsingTheRuntime) {
  const std::string folder = g_jxTestHome.Path("opt/Kwendorf/Drovana N/21");
  const std::string program = InstallProgram(folder, "drovana");
  const std::string elsewhere = InstallProgram(g_jxTestHome.Path("other"), "drovana");
  // A folder whose path holds the install folder's as its beginning.
  const std::string alike = InstallProgram(folder + " old", "drovana");
  uint32_t inFolder = 0, outside = 0, alikeFolder = 0;
  // The copies are of sleep, so 1000 seconds keeps them running well past the checks.
  const char16_t* args[] = {u"1000"};
  ASSERT_EQ(JxPortCreateProcess(X(program).GetData(), args, 1, false, &inFolder), 0u);
  ASSERT_EQ(JxPortCreateProcess(X(elsewhere).GetData(), args, 1, false, &outside), 0u);
  ASSERT_EQ(JxPortCreateProcess(X(alike).GetData(), args, 1, false, &alikeFolder), 0u);
  for (const auto& [pid, path] : {std::pair{inFolder, program}, {outside, elsewhere}, {alikeFolder, alike}})
    ASSERT_TRUE(RunsProgram(pid, path)) << path;

  Jx_InstallProcessMap found;
  // The name is given in upper case while the program is called drovana, so the match must ignore
  // case.
  FindProcessesUsingEngine({{u"DROVANA", X(folder).GetData()}}, found);
  EXPECT_EQ(found.count(inFolder), 1u);
  EXPECT_EQ(found.count(outside), 0u) << "same name, another folder";
  EXPECT_EQ(found.count(alikeFolder), 0u) << "a folder named alike";
  EXPECT_EQ(U8(found[inFolder]), "drovana");
  // A folder that names no place finds nothing, not every program of the
  // name.
  for (const char16_t* nowhere : {u"", u"Kwendorf/Drovana N/21"}) {
    // The map still holds the earlier hit, so finding it empty also shows that the search clears
    // it first.
    FindProcessesUsingEngine({{u"drovana", nowhere}}, found);
    EXPECT_TRUE(found.empty()) << U8(Jx_XString(nowhere));
  }
  EXPECT_EQ(EndProcessRemotely(alikeFolder), 1);
  int ended = 0;
  JxPortWaitProcess(alikeFolder, -1, &ended);

  EXPECT_EQ(EndProcessRemotely(inFolder), 1);
  int code = 0;
  EXPECT_EQ(JxPortWaitProcess(inFolder, -1, &code), 0u);
  // SIGTERM is 15, so the code is 143. A forced end would give 137.
  EXPECT_EQ(code, 128 + SIGTERM) << "the polite request ended it";
  EXPECT_EQ(EndProcessRemotely(outside), 1);
  JxPortWaitProcess(outside, -1, &code);
  EXPECT_EQ(EndProcessRemotely(inFolder), 1) << "no such process any more";
}

TEST(InstallProcesses, AProgramIgnoringTheRequestIsEnded) {
  const std::string folder = g_jxTestHome.Path("opt2");
  const std::string program = InstallProgram(folder, "drovana");
  const std::string fifo = folder + "/ready";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // An ignored signal stays ignored across exec, so the program that replaces the shell ignores
  // SIGTERM too. The line is written to the pipe only after the trap is set, so reading it means
  // the request can be sent.
  const std::string script = "trap '' TERM; echo ready > '" + fifo + "'; exec '" + program + "' 1000";
  Jx_XString scriptText = X(script);
  const char16_t* args[] = {u"-c", scriptText.GetData()};
  uint32_t pid = 0;
  ASSERT_EQ(JxPortCreateProcess(u"/bin/sh", args, 2, false, &pid), 0u);
  {
    std::ifstream ready(fifo);  // opens when the shell has ignored the signal
    std::string line;
    std::getline(ready, line);
    EXPECT_EQ(line, "ready");
  }
  // The short limit of 200 keeps the wait for the ignored request brief. SIGKILL cannot be
  // ignored, so the exit code is 128 + 9 = 137.
  EXPECT_EQ(EndProcessRemotely(pid, 200), 1);
  int code = 0;
  EXPECT_EQ(JxPortWaitProcess(pid, -1, &code), 0u);
  EXPECT_EQ(code, 128 + SIGKILL);
}

TEST(InstallProcesses, RunProcessAndWait) {
  // Waiting returns the program's own exit code, 7, and not waiting returns 0. A program that
  // cannot be started, or an empty word list, gives 1.
  EXPECT_EQ(RunProcessAndWait({u"/bin/sh", u"-c", u"exit 7"}, true), 7);
  EXPECT_EQ(RunProcessAndWait({u"/bin/sh", u"-c", u"exit 7"}, false), 0);
  EXPECT_EQ(RunProcessAndWait({u"/no/such/program"}, true), 1);
  EXPECT_EQ(RunProcessAndWait({}, true), 1);
  // The arguments reach the program as they are: no shell sees them.
  const std::string marker = g_jxTestHome.Path("m; touch injected $(touch injected2)");
  EXPECT_EQ(RunProcessAndWait({u"touch", X(marker)}, true), 0);
  EXPECT_TRUE(fs::exists(marker));
  EXPECT_FALSE(fs::exists("injected"));
  EXPECT_FALSE(fs::exists("injected2"));
}

}  // namespace
