/*
 * Tests Jx_File, Jx_Dir and the aside-file helpers on real files below a temporary folder. P and S
 * give a path in that folder as the library's string and as a std::string, and most results are
 * checked with streams and system calls, so the library is not its own only witness. Within a test
 * the steps build on each other, and many checks need the files that earlier lines left. Two tests
 * go further: one forks writers and kills them in the middle of a write, the other runs a table of
 * actions under three umasks and compares the modes left on disk.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "basic/jx_array.h"
#include "basic/jx_asidefile.h"
#include "basic/jx_dir.h"
#include "basic/jx_file.h"
#include "basic/jx_logapi.h"
#include "tempdir.h"

namespace {

// A file that cannot be opened reads as an empty string, so a test that must tell missing from
// empty has to check existence separately.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The temporary stream is destroyed at the end of the statement, so the bytes are flushed and the
// file closed before the caller goes on. An existing file is emptied first but keeps its mode.
void WriteRaw(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

using JxFile = TempDirTest;

TEST_F(JxFile, OpenModesTable) {
  WriteRaw(S("/f"), "hello");
  struct Case {
    int flags;
    const char* write;   // written after opening
    const char* result;  // file afterwards
  } cases[] = {
      {JX_FILE_READ, "", "hello"},
      {JX_FILE_WRITE, "J", "Jello"},
      {JX_FILE_WRITE | JX_FILE_APPEND, "!", "Jello!"},
      {JX_FILE_WRITE | JX_FILE_TRUNCATE, "new", "new"},
      {JX_FILE_READ | JX_FILE_WRITE | JX_FILE_BINARY, "N", "New"},
  };
  // The rows share one file and depend on their order: "hello" becomes "Jello", "Jello!", "new"
  // and at last "New". Writing without truncation or append replaces bytes from the start and
  // keeps the rest.
  for (const auto& c : cases) {
    Jx_File f;
    ASSERT_EQ(f.Open(P("/f"), c.flags), JX_FILE_OK) << c.flags;
    int n = static_cast<int>(strlen(c.write));
    if (n) {
      EXPECT_EQ(f.Write(c.write, n), n);
    }
    EXPECT_EQ(f.Close(), 1);
    EXPECT_EQ(ReadAll(S("/f")), c.result) << c.flags;
  }
  // A read-only open cannot write.
  Jx_File r;
  ASSERT_EQ(r.Open(P("/f"), 0), JX_FILE_OK);
  EXPECT_EQ(r.Write("x", 1), -1);
}

TEST_F(JxFile, OpenFailuresAreTold) {
  Jx_File f;
  EXPECT_EQ(f.Open(P("/missing"), JX_FILE_READ), JX_FILE_ENOTFOUND);
  EXPECT_EQ(Jx_File::GetLastError(), 2);
  EXPECT_EQ(f.Open(P("/no/such/folder/x"), JX_FILE_WRITE), JX_FILE_ENOTFOUND);
  EXPECT_EQ(f.Open(P(""), JX_FILE_READ), JX_FILE_EFAIL);  // the folder itself
  WriteRaw(S("/ro"), "x");
  chmod(S("/ro").c_str(), 0400);
  // Root may write whatever the mode bits say, so the refusal can be expected for other users
  // only.
  if (geteuid() != 0) {
    EXPECT_EQ(f.Open(P("/ro"), JX_FILE_WRITE), JX_FILE_EACCESS);
  }
  EXPECT_FALSE(f.IsOpen());
  EXPECT_EQ(f.Close(), 0);
  EXPECT_EQ(f.Read(nullptr, 0), -1);
}

TEST_F(JxFile, ReadSeekTellSize) {
  WriteRaw(S("/f"), "0123456789");
  Jx_File f;
  ASSERT_EQ(f.Open(Jx_XString::FromUtf8(m_Root + "\\f"), JX_FILE_READ), JX_FILE_OK);  // '\' enters as '/'
  EXPECT_EQ(f.GetPath().ToUtf8(), S("/f"));
  EXPECT_EQ(f.GetSize64(), 10);
  char buf[4];
  EXPECT_EQ(f.Read(buf, 4), 4);
  EXPECT_EQ(std::string(buf, 4), "0123");
  EXPECT_EQ(f.TellPos(), 4);
  // Origin 2 counts from the end: 10 - 2 = 8. Two bytes are left there, so the read of 4 returns 2
  // and the next one 0, which means end of file and not an error.
  EXPECT_EQ(f.SeekPos(-2, 2), 8);
  EXPECT_EQ(f.Read(buf, 4), 2);
  EXPECT_EQ(f.Read(buf, 4), 0);
  EXPECT_EQ(f.SeekPos(-1, 0), -1);  // before the start: refused, position kept
  EXPECT_EQ(f.TellPos(), 10);
  EXPECT_EQ(f.SeekPos(0, 7), -1);
  EXPECT_EQ(Jx_File::GetFileSize(P("/f")), 10);
  EXPECT_EQ(Jx_File::GetFileSize(P("/missing")), -1);
  EXPECT_EQ(Jx_File::GetFileSize(P("")), -1);  // a folder has no file size
}

TEST_F(JxFile, WholeFileReadAndWrite) {
  // In UTF-8 the text takes 5 single bytes, 2 for the accented letter and 4 for the emoji, 11 in
  // all. In UTF-16 the emoji is a surrogate pair, so there are 8 units or 16 bytes, which also
  // shows that no byte-order mark is written.
  Jx_XString text(u"h\u00e9llo \U0001F600");
  EXPECT_EQ(Jx_File::WriteFile(P("/t.txt"), text), 11);  // UTF-8 bytes, not characters
  EXPECT_EQ(ReadAll(S("/t.txt")), "h\xC3\xA9llo \xF0\x9F\x98\x80");
  Jx_XString back;
  ASSERT_EQ(Jx_File::ReadFile(P("/t.txt"), back), 0);
  EXPECT_TRUE(back == text);

  EXPECT_EQ(Jx_File::WriteFile(P("/t16.txt"), text, JX_CP_UTF16LE, 0), 16);
  ASSERT_EQ(Jx_File::ReadFile(P("/t16.txt"), back, JX_CP_UTF16LE), 0);
  EXPECT_TRUE(back == text);

  // Byte-order marks choose the code page and are not part of the text.
  WriteRaw(S("/bom8"), "\xEF\xBB\xBFok");
  WriteRaw(S("/bom16"), std::string("\xFF\xFEo\0k\0", 6));
  ASSERT_EQ(Jx_File::ReadFile(P("/bom8"), back), 0);
  EXPECT_TRUE(back == u"ok");
  ASSERT_EQ(Jx_File::ReadFile(P("/bom16"), back), 0);
  EXPECT_TRUE(back == u"ok");

  Jx_Buffer bytes;
  WriteRaw(S("/big"), std::string(5000, 'x'));
  ASSERT_EQ(Jx_File::ReadFile(P("/big"), bytes), 0);
  EXPECT_EQ(bytes.GetLength(), 5000);
  // The limit is one byte below the size. Its result of -2 lets a caller tell a file that is too
  // large from one that cannot be read, which gives -1.
  EXPECT_EQ(Jx_File::ReadFile(P("/big"), bytes, 4999), -2);
  EXPECT_EQ(bytes.GetLength(), 5000);  // a refused read leaves `out` alone
  WriteRaw(S("/empty"), "");
  ASSERT_EQ(Jx_File::ReadFile(P("/empty"), bytes), 0);
  EXPECT_EQ(bytes.GetLength(), 0);
  EXPECT_EQ(Jx_File::ReadFile(P("/missing"), bytes), -1);
  EXPECT_EQ(Jx_File::WriteFile(P("/no/folder/x"), "x", 1), -1);

  // A code page that cannot be converted fails and leaves file and text alone.
  WriteRaw(S("/keep"), "kept");
  EXPECT_EQ(Jx_File::WriteFile(P("/keep"), text, 54321u), -1);
  // An empty text has nothing to convert, so the code page must be checked on its own account;
  // otherwise this call would succeed and empty the file.
  EXPECT_EQ(Jx_File::WriteFile(P("/keep"), Jx_XString(u""), 54321u), -1);
  EXPECT_EQ(ReadAll(S("/keep")), "kept");
  back = u"before";
  EXPECT_EQ(Jx_File::ReadFile(P("/keep"), back, 54321u), -1);
  EXPECT_TRUE(back == u"before");
  EXPECT_EQ(Jx_File::WriteFile(P("/cp949"), Jx_XString(u"\uD55C"), JX_CP_CP949), 2);
  ASSERT_EQ(Jx_File::ReadFile(P("/cp949"), back, JX_CP_CP949), 0);
  EXPECT_TRUE(back == u"\uD55C");
}

TEST_F(JxFile, AtomicWriteReplacesWholeAndKeepsLinksAndModes) {
  WriteRaw(S("/target"), "old content");
  chmod(S("/target").c_str(), 0640);
  ASSERT_EQ(symlink(S("/target").c_str(), S("/link").c_str()), 0);
  // Renaming a new file over the path given would replace the link itself and leave the old target
  // behind. The write therefore has to land on the target and carry over its mode; lstat below
  // looks at the link, stat at the file.
  EXPECT_EQ(Jx_File::WriteFile(P("/link"), "new", 3), 3);
  EXPECT_EQ(ReadAll(S("/target")), "new");
  struct stat st;
  ASSERT_EQ(lstat(S("/link").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_EQ(stat(S("/target").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  // No temporary file is left behind.
  Jx_XStrArray names;
  EXPECT_EQ(Jx_Dir::GetList(P(""), names), 2);
  // A folder in the way is refused and left as it is.
  ASSERT_EQ(mkdir(S("/dir").c_str(), 0700), 0);
  EXPECT_EQ(Jx_File::WriteFile(P("/dir"), "x", 1), -1);
  EXPECT_EQ(Jx_Dir::IsDir(P("/dir")), 1);
}

TEST_F(JxFile, AsideFileNamesCarryTheWritersProcess) {
  // An aside name is a dot, the target's name, ".~", a process number, "-" and 16 lowercase hex
  // digits. The target may itself contain ".~", as in ".a.b.~c.~42-...", so the tail has to be
  // recognised from the end of the name. Process numbers of 0 or beyond the range of pid_t are
  // refused. The rule must be strict, because files that match it may be deleted.
  const struct {
    const char* name;
    bool aside;
    pid_t pid;
  } rows[] = {
      {".profile.xml.~1234-0123456789abcdef", true, 1234},
      {"..hidden.~7-ffffffffffffffff", true, 7},
      {".a.b.~c.~42-0000000000000000", true, 42},
      {"profile.xml.~1234-0123456789abcdef", false, 0},    // not hidden
      {".profile.xml.~0123456789abcdef", false, 0},         // no process
      {".profile.xml.~1234-0123456789ABCDEF", false, 0},    // not our digits
      {".profile.xml.~1234-0123456789abcde", false, 0},     // one digit short
      {".profile.xml.~12a4-0123456789abcdef", false, 0},
      {".profile.xml.~99999999999-0123456789abcdef", false, 0},
      {".~1234-0123456789abcdef", false, 0},                // no target
      {".x.~0-0123456789abcdef", false, 0},
      {".bashrc", false, 0},
  };
  for (const auto& row : rows) {
    pid_t pid = 0;
    EXPECT_EQ(JxIsAsideFileName(row.name, pid), row.aside) << row.name;
    if (row.aside) {
      EXPECT_EQ(pid, row.pid) << row.name;
    }
  }
  // A made name is one; a target too long for it is cut, not refused.
  const int dir = open(m_Root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(dir, 0);
  // Linux file systems commonly allow 255 bytes in a name. The dot, ".~", the process number, "-"
  // and 16 digits add at least 21, so a target of 250 cannot be kept whole.
  for (const std::string& target : {std::string("t.txt"), std::string(250, 'n')}) {
    std::string name;
    const int fd = JxOpenAsideFile(dir, target, 0600, name);
    ASSERT_GE(fd, 0) << target.size();
    close(fd);
    pid_t pid = 0;
    EXPECT_TRUE(JxIsAsideFileName(name, pid)) << name;
    EXPECT_EQ(pid, getpid());
    EXPECT_EQ(unlinkat(dir, name.c_str(), 0), 0);
  }
  close(dir);
}

// A writer killed at a random moment of a loop of atomic writes leaves its
// hidden aside file and a whole target; the next write to the folder
// removes what it left, but never the aside file of a writer that runs.
TEST_F(JxFile, KilledWritersLeaveNothingForTheNextWrite) {
  const auto asideFiles = [&](const std::string& folder) {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(S(folder))) {
      pid_t pid = 0;
      if (JxIsAsideFileName(entry.path().filename().string(), pid)) found.push_back(entry.path().filename());
    }
    return found;
  };
  // A megabyte makes each write last long enough for a kill to land inside it.
  const std::string big(1 << 20, 'x');
  std::mt19937 random{std::random_device{}()};
  bool leftSome = false;
  for (int round = 0; round < 6; ++round) {
    const std::string folder = "/round" + std::to_string(round);
    ASSERT_EQ(mkdir(S(folder).c_str(), 0700), 0);
    const pid_t writer = fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
      // The child never leaves this loop by itself. Its sizes alternate between 1048576 and
      // 1048575, so a target of another size would show a write that was cut short.
      for (int i = 0;; ++i) Jx_File::WriteFile(P(folder + "/target"), big.data(), static_cast<int>(big.size()) - i % 2);
    }
    // The kill must not come before the first complete target exists. The wait gives up after
    // about 30 seconds (3000 times 10 ms).
    for (int i = 0; i < 3000 && !std::filesystem::exists(S(folder + "/target")); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 20000));
    ASSERT_EQ(kill(writer, SIGKILL), 0);
    // A killed child keeps its process number until it is waited for, so this has to come before
    // the write that is expected to clean up.
    ASSERT_EQ(waitpid(writer, nullptr, 0), writer);
    leftSome = leftSome || !asideFiles(folder).empty();
    const auto size = std::filesystem::file_size(S(folder + "/target"));
    EXPECT_TRUE(size == big.size() || size == big.size() - 1) << size;

    // The write goes to another name in the folder, which shows that the cleanup covers the folder
    // and not just leftovers of the same target.
    EXPECT_EQ(Jx_File::WriteFile(P(folder + "/next"), "n", 1), 1);
    EXPECT_EQ(asideFiles(folder), std::vector<std::string>()) << "round " << round;
  }
  // Without at least one leftover in the six rounds, the checks above would have passed with
  // nothing to remove.
  EXPECT_TRUE(leftSome) << "no kill came inside a write";

  // A writer that still runs keeps its file; once it is gone, the file goes.
  ASSERT_EQ(mkdir(S("/live").c_str(), 0700), 0);
  // This name matches up to the process number but lacks the 16 hex digits. It belongs to someone
  // else and has to outlive both cleanups.
  WriteRaw(S("/live/.kept.~1-not-ours"), "x");
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t live = fork();
  ASSERT_GE(live, 0);
  // The child holds its aside file open and reports over the pipe before it pauses, so the parent
  // does not look too early. It ends through _exit, which skips the exit handlers and the test
  // framework's state copied by fork.
  if (live == 0) {
    const int dir = open(S("/live").c_str(), O_RDONLY | O_DIRECTORY);
    std::string name;
    const bool made = dir >= 0 && JxOpenAsideFile(dir, "target", 0600, name) >= 0;
    if (write(ready[1], made ? "y" : "n", 1) != 1) _exit(1);
    pause();
    _exit(0);
  }
  char made = 0;
  ASSERT_EQ(read(ready[0], &made, 1), 1);
  close(ready[0]);
  close(ready[1]);
  ASSERT_EQ(made, 'y');
  const int dir = open(S("/live").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(dir, 0);
  JxRemoveDeadAsideFiles(dir);
  EXPECT_EQ(asideFiles("/live").size(), 1u);
  ASSERT_EQ(kill(live, SIGKILL), 0);
  ASSERT_EQ(waitpid(live, nullptr, 0), live);
  JxRemoveDeadAsideFiles(dir);
  EXPECT_TRUE(asideFiles("/live").empty());
  EXPECT_TRUE(std::filesystem::exists(S("/live/.kept.~1-not-ours")));
  close(dir);
}

TEST_F(JxFile, DeleteCopyMove) {
  WriteRaw(S("/a"), "A");
  WriteRaw(S("/b"), "B");
  // Refusal gives 0 and sets error 80, while a missing source gives error 2, so callers can tell
  // the two apart. The same copy without the flag overwrites.
  EXPECT_EQ(Jx_File::Copy(P("/a"), P("/b"), true), 0);  // fail if exists
  EXPECT_EQ(Jx_File::GetLastError(), 80);
  EXPECT_EQ(ReadAll(S("/b")), "B");
  EXPECT_EQ(Jx_File::Copy(P("/a"), P("/b")), 1);
  EXPECT_EQ(ReadAll(S("/b")), "A");
  EXPECT_EQ(Jx_File::Copy(P("/missing"), P("/c")), 0);
  EXPECT_EQ(Jx_File::GetLastError(), 2);
  EXPECT_EQ(Jx_File::Move(P("/b"), P("/c")), 1);
  EXPECT_EQ(ReadAll(S("/c")), "A");
  EXPECT_EQ(Jx_Dir::IsExist(P("/b")), 0);
  EXPECT_EQ(Jx_File::Delete(P("/c")), 1);
  EXPECT_EQ(Jx_File::Delete(P("/c")), 0);
  EXPECT_EQ(Jx_File::GetLastError(), 2);
  ASSERT_EQ(mkdir(S("/d").c_str(), 0700), 0);
  EXPECT_EQ(Jx_File::Delete(P("/d")), 0);  // folders are not files
  EXPECT_EQ(Jx_Dir::IsDir(P("/d")), 1);
}

// What the runtime keeps for itself is the user's alone whatever the umask;
// what it makes for the user (documents) follows the umask; what exists keeps
// its mode, but a private store written anew keeps only the owner's bits.
TEST_F(JxFile, PrivateStoresAreTheUsersAloneWhateverTheUmask) {
  struct Row {
    const char* what;
    const char* path;  // checked after the action
    std::function<void()> act;
    unsigned shared;   // the mode before the umask: 0 for a private row
    unsigned mode;     // a private row's mode
  };
  const auto write = [this](const char* rel, int flags) {
    return Jx_File::WriteFile(P(rel), "x", 1, flags);
  };
  // The mode given at creation is reduced by the umask, but chmod is not, so the starting mode is
  // exact under each mask.
  const auto existing = [this](const char* rel, mode_t mode) {
    WriteRaw(S(rel), "old");
    chmod(S(rel).c_str(), mode);
  };
  // The order matters: a row with an empty action checks something that an earlier row made, such
  // as a parent folder or a rolled log.
  const Row rows[] = {
      {"document folder and its new parent", "/docs/sub",
       [this] { Jx_Dir::MakeDir(P("/docs/sub")); }, 0777, 0},
      {"the parent it made", "/docs", [] {}, 0777, 0},
      {"private folder", "/store/sub", [this] { Jx_Dir::MakeDir(P("/store/sub"), JX_DIR_PRIVATE); },
       0, 0700},
      {"the missing parent it made", "/store", [] {}, 0, 0700},
      {"an existing parent keeps its mode", "/kept",
       [this] {
         mkdir(S("/kept").c_str(), 0755);
         chmod(S("/kept").c_str(), 0755);
         Jx_Dir::MakeDir(P("/kept/in"), JX_DIR_PRIVATE);
       },
       0, 0755},
      {"below it, private", "/kept/in", [] {}, 0, 0700},
      {"a store another engine fills", "/engine",
       [this] {
         Jx_Dir::MakeDir(P("/engine"), JX_DIR_PRIVATE_STORE);
         // Plain system calls stand for code that knows nothing of the library's private flags. A
         // default access list on the folder replaces the umask and limits the mode asked for, so
         // 0666 ends as 0600 and, for the folder below, 0777 as 0700.
         close(open(S("/engine/file").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666));
         mkdir(S("/engine/sub").c_str(), 0777);
         close(open(S("/engine/sub/file").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
       },
       0, 0700},
      {"what the engine made in it", "/engine/file", [] {}, 0, 0600},
      {"its folders pass that on", "/engine/sub", [] {}, 0, 0700},
      {"to what is made in them", "/engine/sub/file", [] {}, 0, 0600},
      {"document written whole", "/doc.txt", [&] { write("/doc.txt", JX_WRITE_ATOMIC); }, 0666, 0},
      {"document written in place", "/doc2.txt", [&] { write("/doc2.txt", 0); }, 0666, 0},
      {"new store, atomic", "/new.db",
       [&] { write("/new.db", JX_WRITE_ATOMIC | JX_WRITE_PRIVATE); }, 0, 0600},
      {"new store, in place", "/new2.db", [&] { write("/new2.db", JX_WRITE_PRIVATE); }, 0, 0600},
      {"readable store written anew", "/old.db",
       [&] {
         // Writing anew keeps the owner's bits alone: 0644 & 0700 is 0600, and for the executable
         // below 0755 & 0700 is 0700.
         existing("/old.db", 0644);
         write("/old.db", JX_WRITE_ATOMIC | JX_WRITE_PRIVATE);
       },
       0, 0600},
      {"an executable stays one", "/tool",
       [&] {
         existing("/tool", 0755);
         write("/tool", JX_WRITE_ATOMIC | JX_WRITE_PRIVATE);
       },
       0, 0700},
      {"a store written in place keeps its mode", "/inplace.db",
       [&] {
         existing("/inplace.db", 0644);
         write("/inplace.db", JX_WRITE_PRIVATE);
       },
       0, 0644},
      {"copied into a store", "/copy.db",
       [this] {
         WriteRaw(S("/from"), "f");
         Jx_File::Copy(P("/from"), P("/copy.db"), false, JX_WRITE_ATOMIC | JX_WRITE_PRIVATE);
       },
       0, 0600},
      {"record opened to append", "/trace.log",
       [this] {
         Jx_File file;
         file.Open(P("/trace.log"), JX_FILE_WRITE | JX_FILE_APPEND | JX_FILE_PRIVATE);
       },
       0, 0600},
      {"an existing record keeps its mode", "/kept.log",
       [&] {
         existing("/kept.log", 0640);
         Jx_File file;
         file.Open(P("/kept.log"), JX_FILE_WRITE | JX_FILE_APPEND | JX_FILE_PRIVATE);
       },
       0, 0640},
      {"log in a folder it made", "/logs",
       [this] {
         Jx_LogAPI* api = Jx_LogAPI::CreateAPI(0, false, nullptr);
         ASSERT_EQ(api->Initialize(P("/logs/r.log").GetData(), 4096, 1, false, true), 0);
         const std::string line(1000, 'a');
         // Eight lines of 1000 characters exceed the size of 4096 given above, so the log has to
         // roll and the backup row finds its file.
         for (int i = 0; i < 8; ++i) api->LogInfo("R", line.c_str());
         Jx_LogAPI::DestroyAPI(api);
       },
       0, 0700},
      {"the log", "/logs/r.log", [] {}, 0, 0600},
      {"its rolled backup", "/logs/r.log.1", [] {}, 0, 0600},
  };
  // Without access lists in the file system only the store's own folder is
  // private: what is made inside it is left unchecked.
  Jx_Dir::MakeDir(P("/probe"), JX_DIR_PRIVATE_STORE);
  // A positive size means that the probe folder really carries a default access list; a file
  // system without them makes the call fail.
  const bool lists = getxattr(S("/probe").c_str(), "system.posix_acl_default", nullptr, 0) > 0;
  rmdir(S("/probe").c_str());
  for (const mode_t mask : {mode_t{022}, mode_t{0}, mode_t{077}}) {
    // The umask belongs to the whole process, so it is changed just around the actions and put
    // back before the checks.
    const mode_t before = umask(mask);
    for (const Row& row : rows) row.act();
    umask(before);
    for (const Row& row : rows) {
      if (!lists && std::string(row.path).rfind("/engine/", 0) == 0) continue;
      struct stat st;
      ASSERT_EQ(lstat(S(row.path).c_str(), &st), 0) << row.what;
      // A document's mode follows the mask: 0777 under 022 becomes 0755, and 0666 under 077
      // becomes 0600. A private row expects the same mode under all three.
      const unsigned want = row.shared ? row.shared & ~mask : row.mode;
      EXPECT_EQ(st.st_mode & 07777, want) << row.what << ", umask " << std::oct << mask;
    }
    // Existing files and folders keep their modes, so leftovers would spoil the next mask. The
    // root goes too and is made again for the next round.
    std::filesystem::remove_all(m_Root);
    ASSERT_EQ(mkdir(m_Root.c_str(), 0700), 0);
  }
}

using JxDir = TempDirTest;

TEST_F(JxDir, MakeExistDelete) {
  EXPECT_EQ(Jx_Dir::MakeDir(Jx_XString::FromUtf8(m_Root + "\\x\\y\\z\\")), 1);
  EXPECT_EQ(Jx_Dir::IsDir(P("/x/y/z")), 1);
  EXPECT_EQ(Jx_Dir::MakeDir(P("/x/y")), 1);  // existing: fine
  WriteRaw(S("/x/file"), "f");
  EXPECT_EQ(Jx_Dir::MakeDir(P("/x/file")), 0);  // a file in the way
  EXPECT_EQ(Jx_Dir::MakeDir(P("/x/file/sub")), 0);
  EXPECT_EQ(Jx_Dir::IsExist(P("/x/file")), 1);
  EXPECT_EQ(Jx_Dir::IsDir(P("/x/file")), 0);
  EXPECT_EQ(Jx_Dir::IsExist(P("/nothing")), 0);
  EXPECT_EQ(Jx_Dir::IsAbsolutePath(P("")), 1);
  EXPECT_EQ(Jx_Dir::IsAbsolutePath(Jx_XString(u"rel/x")), 0);

  EXPECT_EQ(Jx_Dir::DeleteDir(P("/x")), 0);  // not empty
  EXPECT_EQ(Jx_Dir::DeleteDir(P("/x/y/z")), 1);
  // A recursive delete removes a link to a folder, never what it points to.
  ASSERT_EQ(mkdir(S("/keep").c_str(), 0700), 0);
  WriteRaw(S("/keep/precious"), "p");
  ASSERT_EQ(symlink(S("/keep").c_str(), S("/x/y/link").c_str()), 0);
  // The link has to be removed as a link. Following it would empty /keep, which lies outside the
  // deleted tree.
  EXPECT_EQ(Jx_Dir::DeleteDir(P("/x"), true), 1);
  EXPECT_EQ(Jx_Dir::IsExist(P("/x")), 0);
  EXPECT_EQ(ReadAll(S("/keep/precious")), "p");
  EXPECT_EQ(Jx_Dir::DeleteDir(P("/x"), true), 0);
  EXPECT_EQ(Jx_Dir::DeleteDir(P("/keep/precious"), true), 0);  // not a folder
}

TEST_F(JxDir, Listings) {
  for (const char* name : {"/a.log", "/b.txt", "/noext", "/.hidden"}) WriteRaw(S(name), "x");
  ASSERT_EQ(mkdir(S("/sub.log").c_str(), 0700), 0);
  // Directories are read in no promised order, so the names are sorted before they are compared.
  auto sorted = [](const Jx_XStrArray& a) {
    std::vector<std::string> v;
    for (int i = 0; i < a.GetSize(); ++i) v.push_back(a[i].ToUtf8());
    std::sort(v.begin(), v.end());
    return v;
  };
  Jx_XStrArray all;
  EXPECT_EQ(Jx_Dir::GetList(P(""), all), 5);
  EXPECT_EQ(sorted(all), (std::vector<std::string>{".hidden", "a.log", "b.txt", "noext", "sub.log"}));
  Jx_XStrArray files;
  // The pattern "*.*" also takes "noext", which has no dot, and the hidden file. That leaves four
  // of the five entries, since sub.log is a folder.
  EXPECT_EQ(Jx_Dir::GetFileList(P(""), u"*.*", files), 4);  // every file, folders left out
  Jx_XStrArray logs;
  EXPECT_EQ(Jx_Dir::GetFileList(P(""), u"*.log", logs), 1);
  EXPECT_EQ(sorted(logs), (std::vector<std::string>{"a.log"}));
  Jx_XStrArray none;
  EXPECT_EQ(Jx_Dir::GetList(P("/missing"), none), -1);
  EXPECT_EQ(Jx_Dir::GetFileList(P("/a.log"), nullptr, none), -1);
  EXPECT_EQ(none.GetSize(), 0);
  // A listing stops when the callback asks.
  int seen = 0;
  // The lambda captures nothing and gets its counter through ctx. A result of 1 ends the listing
  // at the second of five entries.
  auto stopAtTwo = [](void* ctx, const Jx_XString&, bool) { return ++*static_cast<int*>(ctx) == 2 ? 1 : 0; };
  Jx_Dir::EnumEntries(P(""), nullptr, stopAtTwo, &seen);
  EXPECT_EQ(seen, 2);
}

}  // namespace
