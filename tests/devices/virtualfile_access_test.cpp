// Which paths a virtual file may use: the documents folder, folders the
// user always allows, and otherwise the user's answer; refusals without a
// platform object or with private-only file access; ".." and links that
// lead out; copy and move checked at both ends.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "device_fixture.h"

namespace {

using device_fixture::Fixture;
using device_fixture::Result;
using device_fixture::Request;
using device_fixture::TestFile;
using device_fixture::X;

// Sends open, copy, rename and existence commands for virtual files through one shared
// environment, then checks the status and reason each reports and, in most tests, how many
// questions the user was asked. SetUp puts back the answer queue, the question log, the trust
// store, the secure level and the source files before every test. Inside a test the table rows run
// in order on the same disk, so a later row can depend on what an earlier one wrote. A row queues
// its answers first, then creates the file object and issues the command.
class VirtualFileAccessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    env = &Fixture();
    device_fixture::Answers().clear();
    device_fixture::Questions().clear();
    env->store.paths.clear();
    env->platform->m_nFileSecureLevel = 0;
    device_fixture::WriteBytes(env->docs + "/mine.txt", "mine");
    device_fixture::WriteBytes(env->outside + "/secret.txt", "secret");
    device_fixture::WriteBytes(env->outside + "/trusted/t.txt", "trusted");
    std::error_code ec;
    // Removing the path deletes the link itself, not the folder it points to. The error code
    // overload keeps the first run, when no link exists yet, from throwing.
    std::filesystem::remove(env->docs + "/escape", ec);
    std::filesystem::create_directory_symlink(env->outside, env->docs + "/escape", ec);
  }
  // The command is a raw pointer handed to Request and not deleted here. Passing false for sync
  // takes the queued route instead of the immediate one.
  Result Open(TestFile* file, const std::string& path, bool sync = true) {
    auto* command = new Jx_DCMD_VirtualFile_Open(device_fixture::Window(), file);
    command->m_strPath = X(path);
    return Request(file, command, sync);
  }
  device_fixture::Env* env = nullptr;
};

// Relative paths start in the documents folder, but "../outside/secret.txt" and
// "escape/secret.txt" end outside it. Both must raise a question, so the decision has to rest on
// where a path leads, not on how it begins. Secure level 1 and a missing platform object refuse
// with 1102 without asking, while an absent file in documents gives 1105.
TEST_F(VirtualFileAccessTest, OpenDecidesByFolderTrustAndAnswer) {
  const struct {
    const char* name;
    std::string path;
    bool withPlatform;
    int secureLevel;
    bool trustOutside;
    int answer;  // -1: not asked, 0 no, 1 yes
    int expected;  // reason 1, or the failure code
  } cases[] = {
      {"relative in documents", "mine.txt", true, 0, false, -1, 1},
      {"alias of documents", "%MYDOCUMENT%mine.txt", true, 0, false, -1, 1},
      {"always-allowed folder", env->outside + "/trusted/t.txt", true, 0, true, -1, 1},
      {"untrusted, user says yes", env->outside + "/secret.txt", true, 0, false, 1, 1},
      {"untrusted, user says no", env->outside + "/secret.txt", true, 0, false, 0, 1102},
      {"dot-dot out of documents", "../outside/secret.txt", true, 0, false, 0, 1102},
      {"link out of documents", "escape/secret.txt", true, 0, false, 0, 1102},
      {"private-only file access", env->outside + "/secret.txt", true, 1, false, -1, 1102},
      {"no platform object", env->outside + "/secret.txt", false, 0, false, -1, 1102},
      {"missing file in documents", "absent.txt", true, 0, false, -1, 1105},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    device_fixture::Questions().clear();
    // Trust granted for one row must not carry over to the next.
    env->store.paths.clear();
    // Only the "trusted" subfolder is added, so secret.txt in its parent folder still needs an
    // answer.
    if (c.trustOutside) env->store.AddTrustPath(Jx_PlatformGlobal::GetTrustUserName(), X(env->outside + "/trusted"));
    env->platform->m_nFileSecureLevel = c.secureLevel;
    // With -1 nothing is queued and no question is expected; with 0 or 1 one answer is queued and
    // exactly one question must follow.
    if (c.answer >= 0) device_fixture::Answers().push_back(c.answer == 1);
    auto file = device_fixture::NewFile(c.withPlatform);
    const Result r = Open(file.Get(), c.path);
    EXPECT_EQ(device_fixture::Questions().size(), c.answer >= 0 ? 1u : 0u);
    EXPECT_EQ(r.status, c.expected == 1 ? 1 : 2);
    EXPECT_EQ(r.reason, c.expected);
    if (c.expected == 1102) {
      EXPECT_EQ(r.text, u"Permission denied");
    }
  }
}

// Runs the open with sync false and still expects the final outcome, status 1 and reason 1, once
// the user has agreed.
TEST_F(VirtualFileAccessTest, AQueuedOpenWaitsForTheAnswerAndThenReports) {
  device_fixture::Answers().push_back(true);
  auto file = device_fixture::NewFile();
  const Result r = Open(file.Get(), env->outside + "/secret.txt", false);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.reason, 1);
  ASSERT_EQ(file->results.size(), 1u);  // the open itself reported nothing
  // Reading through the same object proves that the file really was opened, not just reported as
  // open.
  auto* read = new Jx_DCMD_VirtualFile_Read(device_fixture::Window(), file.Get());
  EXPECT_EQ(Request(file.Get(), read, false).text, u"secret");
}

// The row order matters. The first row creates copy.txt, which the move onto an existing file
// needs as its obstacle, and the last row takes mine.txt away, which earlier rows still read.
TEST_F(VirtualFileAccessTest, CopyAndMoveCheckBothEnds) {
  const std::string copyTarget = "%MYDOCUMENT%copy.txt";
  const struct {
    const char* name;
    bool move;
    std::string source, target;
    std::vector<bool> answers;
    // A refusal ends the command after one question. The allowed copy expects two, although only
    // its source lies outside documents.
    size_t questions;
    int expected;
  } cases[] = {
      {"copy within documents", false, "mine.txt", copyTarget, {}, 0, 14},
      {"copy from outside refused", false, env->outside + "/secret.txt", copyTarget, {false}, 1, 1102},
      {"copy from outside allowed", false, env->outside + "/secret.txt", copyTarget, {true, true}, 2, 14},
      {"copy of a missing file", false, "absent.txt", copyTarget, {}, 0, 1105},
      {"copy to a relative target", false, "mine.txt", "relative.txt", {}, 0, 1101},
      {"move away from outside refused", true, env->outside + "/secret.txt", "%MYDOCUMENT%moved.txt", {false}, 1, 1102},
      {"move onto an existing file", true, "mine.txt", copyTarget, {}, 0, 1101},
      {"a path holding the pair separator", false, env->outside + "/a|b.txt", copyTarget, {}, 0, 1102},
      {"move within documents", true, "mine.txt", "%MYDOCUMENT%moved.txt", {}, 0, 15},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    device_fixture::Questions().clear();
    // Each row lists as many answers as it expects questions, so none is left over to answer for
    // the next row.
    for (bool a : c.answers) device_fixture::Answers().push_back(a);
    auto file = device_fixture::NewFile();
    Result r;
    if (c.move) {
      auto* command = new Jx_DCMD_VirtualFile_Rename(device_fixture::Window(), file.Get());
      command->m_strSource = X(c.source);
      command->m_strTarget = X(c.target);
      r = Request(file.Get(), command);
    } else {
      auto* command = new Jx_DCMD_VirtualFile_Copy(device_fixture::Window(), file.Get());
      command->m_strSource = X(c.source);
      command->m_strTarget = X(c.target);
      r = Request(file.Get(), command);
    }
    EXPECT_EQ(device_fixture::Questions().size(), c.questions);
    // Reasons below 100 are successes, 14 for a copy and 15 for a move; the failure codes start at
    // 1101 and come with status 2.
    EXPECT_EQ(r.status, c.expected < 100 ? 1 : 2);
    EXPECT_EQ(r.reason, c.expected);
  }
  // The first copy wrote "mine" here and the allowed copy from outside replaced it, so "secret"
  // shows that a copy overwrites its target, whereas the move onto the same file was refused.
  EXPECT_EQ(device_fixture::ReadBytes(env->docs + "/copy.txt"), "secret");
  EXPECT_EQ(device_fixture::ReadBytes(env->docs + "/moved.txt"), "mine");
  // The refused move must leave its source in place.
  EXPECT_EQ(device_fixture::ReadBytes(env->outside + "/secret.txt"), "secret");
}

// The two kinds of refusal differ. When the user says no, the command fails with 1102; under
// secure level 1 it succeeds and answers 0, although secret.txt is on disk. The documents folder
// still answers 1 at that level.
TEST_F(VirtualFileAccessTest, ExistenceTestsAnswerFalseWhenAccessIsRefused) {
  const struct {
    const char* name;
    std::string path;
    int secureLevel;
    int answer;
    // 1 and 0 are answers of a successful command; -1 means the command itself must fail.
    int exists;
  } cases[] = {
      {"documents", "mine.txt", 1, -1, 1},
      {"untrusted, allowed", env->outside + "/secret.txt", 0, 1, 1},
      {"untrusted, refused", env->outside + "/secret.txt", 0, 0, -1},
      {"private only", env->outside + "/secret.txt", 1, -1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    env->platform->m_nFileSecureLevel = c.secureLevel;
    if (c.answer >= 0) device_fixture::Answers().push_back(c.answer == 1);
    auto file = device_fixture::NewFile();
    auto* command = new Jx_DCMD_VirtualFile_IsExist(device_fixture::Window(), file.Get());
    command->m_strPath = X(c.path);
    const Result r = Request(file.Get(), command);
    if (c.exists < 0) {
      EXPECT_EQ(r.status, 2);
      EXPECT_EQ(r.reason, 1102);
    } else {
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.reason, 10);
      EXPECT_EQ(r.exists, c.exists);
    }
  }
}

}  // namespace
