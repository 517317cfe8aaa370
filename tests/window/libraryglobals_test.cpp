// The library's process-wide objects: all made at load, each once; at exit
// each entry's turn comes once, in the reverse order of the list, and
// releases what the run left in its object.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "common/test_scratch.h"
#include "host/jx_error.h"
#include "window/jx_libraryglobals.h"

namespace {

int g_fd = -1;

// At each turn: the name, and for the error tables whether the message the
// run registered is gone.
void WriteTurn(const char* name) {
  std::string line = name;
  if (std::strcmp(name, JxLibraryGlobalAt(0).name) == 0) {
    Jx_XString text;
    line += Jx_Error::GetFindMsg(text, u"test.id") == 0 ? ":kept" : ":empty";
  }
  line += "\n";
  (void)!write(g_fd, line.data(), line.size());
}

TEST(LibraryGlobals, AllMadeAtLoadNoneReleased) {
  ASSERT_GT(JxLibraryGlobalCount(), 0);
  EXPECT_EQ(JxLibraryGlobalsMade(), JxLibraryGlobalCount());
  EXPECT_EQ(JxLibraryGlobalsReleased(), 0);
  std::set<std::string> names;
  for (int i = 0; i < JxLibraryGlobalCount(); ++i) names.insert(JxLibraryGlobalAt(i).name);
  EXPECT_EQ(names.size(), static_cast<size_t>(JxLibraryGlobalCount()));
}

TEST(LibraryGlobalsDeathTest, ReleasedAtExitInReverseOrderEachOnce) {
  // The child starts afresh rather than forked from a process whose threads
  // (the library's own among them) may hold the allocator's locks, which
  // the leak check at exit would wait for.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child runs this test again from its start, so both sides name the
  // file after the parent's process id.
  const std::string path = JxTestTempRoot() + "/libraryglobals_" + std::to_string(getpid());
  std::remove(path.c_str());
  EXPECT_EXIT(
      {
        const std::string named = JxTestTempRoot() + "/libraryglobals_" + std::to_string(getppid());
        g_fd = open(named.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        JxSetLibraryGlobalsReleaseObserver(WriteTurn);
        Jx_Error::SetMsg(u"test.id", u"text");
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
  std::ifstream in(path);
  std::vector<std::string> turns;
  for (std::string line; std::getline(in, line);) turns.push_back(line);
  std::remove(path.c_str());
  std::vector<std::string> expected;
  for (int i = JxLibraryGlobalCount() - 1; i >= 0; --i) expected.push_back(JxLibraryGlobalAt(i).name);
  expected.back() += ":empty";
  EXPECT_EQ(turns, expected);
}

}  // namespace
