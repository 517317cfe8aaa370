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
  char pattern[] = "/tmp/libraryglobals_XXXXXX";
  const int fd = mkstemp(pattern);
  ASSERT_GE(fd, 0);
  close(fd);
  const std::string path = pattern;
  EXPECT_EXIT(
      {
        g_fd = open(path.c_str(), O_WRONLY | O_TRUNC);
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
