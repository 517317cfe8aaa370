/*
 * Runs the registry functions against store files below the test home, one file for a root, and
 * checks both the returned codes and what is left on disk. The fixture removes the store before a
 * test, so keys and values come from the test itself. Where a call must be refused, the file's
 * bytes are taken before it and compared after it. Two tests fork: one to have a writer die in the
 * middle of a commit, one to get the id of a process that has ended.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "basic/jx_asidefile.h"
#include "port/jx_port_error.h"
#include "port/jx_port_registry.h"
#include "port/port_test_env.h"

namespace {

// The file is named after its root key; without an argument it is the current user's store.
std::string StoreFile(const char* root = "HKEY_CURRENT_USER.reg") {
  return g_jxTestHome.Path("config/Kwendorf/Registry/") + root;
}

// A file that does not exist reads as an empty string, so a comparison of before and after also
// works when there is no store yet.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The new files a writer made beside the store and left there.
std::vector<std::string> NewFiles() {
  // The iterator throws when the folder is missing, so a caller needs a store folder on disk.
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::directory_iterator(g_jxTestHome.Path("config/Kwendorf/Registry"))) {
    pid_t pid = 0;
    if (JxIsAsideFileName(entry.path().filename().string(), pid)) found.push_back(entry.path());
  }
  return found;
}

// A process id that no process has any more.
pid_t DeadProcess() {
  // The wait matters: until it is reaped, an ended child is a zombie and still holds its id.
  const pid_t child = fork();
  if (child == 0) _exit(0);
  waitpid(child, nullptr, 0);
  return child;
}

// The size is in bytes and counts the closing zero: "1.2.3" has 5 characters, so (5 + 1) * 2 = 12
// bytes are stored, the size the query reports later.
uint32_t SetString(JX_HKEY key, const char16_t* name, const char16_t* text) {
  uint32_t bytes = static_cast<uint32_t>((std::char_traits<char16_t>::length(text) + 1) * 2);
  return JxRegSetValueEx(key, name, JX_REG_SZ, reinterpret_cast<const uint8_t*>(text), bytes);
}

class RegistryTest : public ::testing::Test {
 protected:
  // Removes the parent of the Registry folder too, so a test also covers the making of the
  // folders. A missing path is no error for remove_all.
  void SetUp() override { std::filesystem::remove_all(g_jxTestHome.Path("config/Kwendorf")); }
};

TEST_F(RegistryTest, ValuesSurviveAReopenWithTheirTypesAndSizes) {
  JX_HKEY key = nullptr;
  uint32_t disposition = 0;
  ASSERT_EQ(JxRegCreateKeyEx(JX_HKEY_CURRENT_USER, u"Software\\Kwendorf\\Test", JX_KEY_ALL_ACCESS, &key,
                             &disposition), 0u);
  EXPECT_EQ(disposition, JX_REG_CREATED_NEW_KEY);
  uint32_t dword = 0x12345678;
  // Zero, 0xFF, a percent sign, a blank and a line feed would break a line-based text file if they
  // were stored as they are.
  const uint8_t binary[] = {0, 1, 0xFF, '%', ' ', '\n'};
  EXPECT_EQ(SetString(key, u"Version", u"1.2.3"), 0u);
  // Names with blanks, escapes and non-ASCII characters, and the default value.
  EXPECT_EQ(SetString(key, u"na me %41 \u00e9\u4e2d", u"x"), 0u);
  // A null name writes the key's default value; the query further down reads it back with an empty
  // name.
  EXPECT_EQ(SetString(key, nullptr, u"default"), 0u);
  EXPECT_EQ(JxRegSetValueEx(key, u"Count", JX_REG_DWORD, reinterpret_cast<uint8_t*>(&dword), 4), 0u);
  EXPECT_EQ(JxRegSetValueEx(key, u"Blob", JX_REG_BINARY, binary, sizeof(binary)), 0u);
  EXPECT_EQ(JxRegCloseKey(key), 0u);

  // Key paths and value names compare without case; empty names collapse.
  ASSERT_EQ(JxRegOpenKeyEx(JX_HKEY_CURRENT_USER, u"software\\\\KWENDORF\\test\\", 0, JX_KEY_READ, &key), 0u);
  uint32_t type = 0, size = 0;
  // Without a data buffer the query still succeeds and reports type and size, so a caller can ask
  // first and allocate afterwards.
  EXPECT_EQ(JxRegQueryValueEx(key, u"VERSION", &type, nullptr, &size), 0u);
  EXPECT_EQ(type, JX_REG_SZ);
  EXPECT_EQ(size, 12u);
  char16_t text[16] = {};
  // Four bytes are too few for the 12 stored. The call reports the size needed and leaves the
  // buffer alone, which is why the first character is still zero.
  size = 4;
  EXPECT_EQ(JxRegQueryValueEx(key, u"Version", &type, reinterpret_cast<uint8_t*>(text), &size), JX_ERROR_MORE_DATA);
  EXPECT_EQ(size, 12u);
  EXPECT_EQ(text[0], 0);
  // The size is both input and output, so it has to be set to the buffer's size again before the
  // next call.
  size = sizeof(text);
  EXPECT_EQ(JxRegQueryValueEx(key, u"Version", &type, reinterpret_cast<uint8_t*>(text), &size), 0u);
  EXPECT_EQ(std::u16string(text), u"1.2.3");
  EXPECT_EQ(JxRegQueryValueEx(key, u"NA ME %41 \u00e9\u4e2d", &type, nullptr, &size), 0u);
  EXPECT_EQ(JxRegQueryValueEx(key, u"na me %41 \u00c9\u4e2d", &type, nullptr, &size), JX_ERROR_FILE_NOT_FOUND)
      << "only ASCII letters fold";
  size = sizeof(text);
  EXPECT_EQ(JxRegQueryValueEx(key, u"", &type, reinterpret_cast<uint8_t*>(text), &size), 0u);
  EXPECT_EQ(std::u16string(text), u"default");
  uint32_t readDword = 0;
  size = 4;
  EXPECT_EQ(JxRegQueryValueEx(key, u"count", &type, reinterpret_cast<uint8_t*>(&readDword), &size), 0u);
  EXPECT_EQ(readDword, dword);
  uint8_t blob[16];
  size = sizeof(blob);
  EXPECT_EQ(JxRegQueryValueEx(key, u"Blob", &type, blob, &size), 0u);
  // A fatal check, because the comparison below uses this size for both arrays.
  ASSERT_EQ(size, sizeof(binary));
  EXPECT_EQ(memcmp(blob, binary, size), 0);
  EXPECT_EQ(JxRegQueryValueEx(key, u"Missing", &type, nullptr, &size), JX_ERROR_FILE_NOT_FOUND);
  // A key opened for reading cannot write.
  EXPECT_EQ(SetString(key, u"Version", u"2"), JX_ERROR_ACCESS_DENIED);
  EXPECT_EQ(JxRegCloseKey(key), 0u);
}

TEST_F(RegistryTest, KeysAreCreatedWithTheirParentsAndDeletedLeafFirst) {
  JX_HKEY key = nullptr;
  ASSERT_EQ(JxRegCreateKeyEx(JX_HKEY_LOCAL_MACHINE, u"A\\B\\C", JX_KEY_ALL_ACCESS, &key, nullptr), 0u);
  JX_HKEY parent = nullptr;
  EXPECT_EQ(JxRegOpenKeyEx(JX_HKEY_LOCAL_MACHINE, u"A\\B", 0, JX_KEY_READ, &parent), 0u);
  EXPECT_EQ(JxRegCloseKey(parent), 0u);
  // Roots are separate stores.
  EXPECT_EQ(JxRegOpenKeyEx(JX_HKEY_CURRENT_USER, u"A", 0, JX_KEY_READ, &parent), JX_ERROR_FILE_NOT_FOUND);
  // The variable still held the handle closed above, so null here shows that a failed open clears
  // its output.
  EXPECT_EQ(parent, nullptr);

  EXPECT_EQ(JxRegDeleteKey(JX_HKEY_LOCAL_MACHINE, u"A\\B"), JX_ERROR_ACCESS_DENIED) << "has a sub key";
  EXPECT_EQ(JxRegDeleteKey(JX_HKEY_LOCAL_MACHINE, u"A\\B\\C"), 0u);
  uint32_t size = 0;
  // The handle outlives its key: calls through it report the deletion, and it still has to be
  // closed, which succeeds below.
  EXPECT_EQ(JxRegQueryValueEx(key, u"x", nullptr, nullptr, &size), JX_ERROR_KEY_DELETED);
  EXPECT_EQ(JxRegDeleteKey(JX_HKEY_LOCAL_MACHINE, u"A\\B"), 0u);
  EXPECT_EQ(JxRegCloseKey(key), 0u);
  // Closing a root reports success although no open call returned it, while a null handle is an
  // error.
  EXPECT_EQ(JxRegCloseKey(JX_HKEY_LOCAL_MACHINE), 0u);
  EXPECT_EQ(JxRegCloseKey(nullptr), JX_ERROR_INVALID_HANDLE);
}

// Removing what was written leaves nothing: empty keys go up to the first
// one in use, and an empty store takes its file, lock and folder with it.
TEST_F(RegistryTest, EmptyKeysAndAnEmptyStoreLeaveNothing) {
  JX_HKEY key = nullptr;
  ASSERT_EQ(JxRegCreateKeyEx(JX_HKEY_LOCAL_MACHINE, u"A\\B\\C", JX_KEY_ALL_ACCESS, &key, nullptr), 0u);
  ASSERT_EQ(SetString(key, u"v", u"1"), 0u);
  JxRegCloseKey(key);
  ASSERT_EQ(JxRegCreateKeyEx(JX_HKEY_LOCAL_MACHINE, u"A\\D", JX_KEY_ALL_ACCESS, &key, nullptr), 0u);
  JxRegCloseKey(key);
  // Closes what it opens, so that asking leaves no handle on a key that is about to be deleted.
  auto exists = [](const char16_t* path) {
    JX_HKEY k = nullptr;
    const bool there = JxRegOpenKeyEx(JX_HKEY_LOCAL_MACHINE, path, 0, JX_KEY_READ, &k) == 0;
    if (there) JxRegCloseKey(k);
    return there;
  };
  // Finding nothing to remove is a success too, so the return value does not tell whether a key
  // went away.
  EXPECT_EQ(JxRegDeleteEmptyKeys(JX_HKEY_LOCAL_MACHINE, u"A\\B\\C"), 0u);
  EXPECT_TRUE(exists(u"A\\B\\C")) << "it holds a value";
  ASSERT_EQ(JxRegOpenKeyEx(JX_HKEY_LOCAL_MACHINE, u"A\\B\\C", 0, JX_KEY_ALL_ACCESS, &key), 0u);
  ASSERT_EQ(JxRegDeleteValue(key, u"v"), 0u);
  JxRegCloseKey(key);
  // With its value gone, C is empty; removing it empties B, which goes as well. The climb stops at
  // A because of D.
  EXPECT_EQ(JxRegDeleteEmptyKeys(JX_HKEY_LOCAL_MACHINE, u"A\\B\\C"), 0u);
  EXPECT_FALSE(exists(u"A\\B"));
  EXPECT_TRUE(exists(u"A")) << "A\\D is still below it";
  EXPECT_TRUE(std::filesystem::exists(StoreFile("HKEY_LOCAL_MACHINE.reg")));
  // D was the last key below A, so both go, the store is empty, and the whole folder disappears.
  EXPECT_EQ(JxRegDeleteEmptyKeys(JX_HKEY_LOCAL_MACHINE, u"A\\D"), 0u);
  EXPECT_FALSE(exists(u"A"));
  EXPECT_FALSE(std::filesystem::exists(g_jxTestHome.Path("config/Kwendorf")));
}

TEST_F(RegistryTest, SubKeysAreEnumeratedInTheOrderTheyWereMade) {
  JX_HKEY key = nullptr;
  // Made as b, a, c so that creation order differs from alphabetical order. The key "deeper" lies
  // one level further down and must not turn up in the list.
  for (const char16_t* path : {u"Software\\Plugins\\b", u"Software\\Plugins\\a\\deeper", u"Software\\Plugins\\c"}) {
    ASSERT_EQ(JxRegCreateKeyEx(JX_HKEY_CURRENT_USER, path, JX_KEY_ALL_ACCESS, &key, nullptr), 0u);
    JxRegCloseKey(key);
  }
  ASSERT_EQ(JxRegOpenKeyEx(JX_HKEY_CURRENT_USER, u"Software\\Plugins", 0, JX_KEY_READ, &key), 0u);
  std::vector<std::u16string> names;
  char16_t name[8];
  uint32_t chars = 8;
  // The count goes in as the room in the buffer and comes out as the length of the name, so the
  // loop sets it back to 8 before each call.
  for (uint32_t i = 0; (chars = 8, JxRegEnumKeyEx(key, i, name, &chars)) == JX_ERROR_SUCCESS; ++i) {
    names.emplace_back(name);
    EXPECT_EQ(chars, names.back().size());
  }
  EXPECT_EQ(names, (std::vector<std::u16string>{u"b", u"a", u"c"}));
  char16_t small[1];
  chars = 1;
  // One character has no room for "b" and its closing zero. On this failure the count is the room
  // needed, 2 with the zero, whereas on success it leaves the zero out.
  EXPECT_EQ(JxRegEnumKeyEx(key, 0, small, &chars), JX_ERROR_MORE_DATA);
  EXPECT_EQ(chars, 2u);
  JxRegCloseKey(key);
}

TEST_F(RegistryTest, DeletedValuesAreGone) {
  JX_HKEY key = nullptr;
  ASSERT_EQ(JxRegCreateKeyEx(JX_HKEY_CURRENT_USER, u"K", JX_KEY_ALL_ACCESS, &key, nullptr), 0u);
  ASSERT_EQ(SetString(key, u"v", u"1"), 0u);
  // Deleting by "V" removes "v", since value names fold case here as well; the second delete then
  // finds nothing.
  EXPECT_EQ(JxRegDeleteValue(key, u"V"), 0u);
  EXPECT_EQ(JxRegDeleteValue(key, u"v"), JX_ERROR_FILE_NOT_FOUND);
  uint32_t size = 0;
  EXPECT_EQ(JxRegQueryValueEx(key, u"v", nullptr, nullptr, &size), JX_ERROR_FILE_NOT_FOUND);
  JxRegCloseKey(key);
}

// A name with a surrogate that has no partner cannot be stored as given: it
// is refused before anything is written. A whole pair is an ordinary name.
TEST_F(RegistryTest, NamesThatCannotRoundTripAreRefused) {
  JX_HKEY key = nullptr;
  ASSERT_EQ(JxRegCreateKeyEx(JX_HKEY_CURRENT_USER, u"Names", JX_KEY_ALL_ACCESS, &key, nullptr), 0u);
  const std::string before = ReadAll(StoreFile());
  // In order: a high surrogate at the end, a low one at the start, two high ones in a row, and a
  // pair the wrong way round. The second literal is split because "b" is a hex digit and would
  // otherwise be read as part of the escape.
  const std::u16string bad[] = {u"a\xD800", u"\xDC00" u"b", u"x\xDBFF\xDBFFy", u"\xDFFF\xD800"};
  for (const std::u16string& name : bad) {
    JX_HKEY sub = nullptr;
    // The bad name stands in the middle of the path, so a check of the last part alone would not
    // refuse it.
    const std::u16string path = u"Names\\" + name + u"\\Leaf";
    EXPECT_EQ(JxRegCreateKeyEx(JX_HKEY_CURRENT_USER, path.c_str(), JX_KEY_ALL_ACCESS, &sub, nullptr),
              JX_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(sub, nullptr);
    EXPECT_EQ(JxRegOpenKeyEx(JX_HKEY_CURRENT_USER, path.c_str(), 0, JX_KEY_READ, &sub), JX_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(SetString(key, name.c_str(), u"v"), JX_ERROR_INVALID_PARAMETER);
    uint32_t size = 0;
    EXPECT_EQ(JxRegQueryValueEx(key, name.c_str(), nullptr, nullptr, &size), JX_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(JxRegDeleteValue(key, name.c_str()), JX_ERROR_INVALID_PARAMETER);
  }
  EXPECT_EQ(ReadAll(StoreFile()), before);

  const char16_t* pair = u"clef \xD834\xDD1E";
  EXPECT_EQ(SetString(key, pair, u"v"), 0u);
  // The second write has to replace the first. Had the pair been stored as two different names,
  // the delete below would leave one of them and the file would differ from its earlier bytes.
  EXPECT_EQ(SetString(key, pair, u"w"), 0u);
  char16_t text[4] = {};
  uint32_t size = sizeof(text), type = 0;
  EXPECT_EQ(JxRegQueryValueEx(key, pair, &type, reinterpret_cast<uint8_t*>(text), &size), 0u);
  EXPECT_EQ(std::u16string(text), u"w");
  EXPECT_EQ(JxRegDeleteValue(key, pair), 0u);
  EXPECT_EQ(ReadAll(StoreFile()), before);
  JxRegCloseKey(key);
}

// Names and paths past the limits are refused and the store is left as it
// was; names and paths just within them work.
TEST_F(RegistryTest, NamesAndPathsPastTheLimitsAreRefused) {
  // Joins copies with backslashes: "d" three times gives d\d\d, which is three levels.
  auto repeat = [](const std::u16string& part, size_t times) {
    std::u16string path;
    for (size_t i = 0; i < times; ++i) path += (i ? u"\\" : u"") + part;
    return path;
  };
  JX_HKEY deep = nullptr;
  // This handle lies 500 levels down, so that cases can show the depth is counted from the root
  // and not from the parent handle: 500 + 12 = 512 is accepted, 500 + 13 = 513 is not.
  ASSERT_EQ(JxRegCreateKeyEx(JX_HKEY_CURRENT_USER, repeat(u"d", 500).c_str(), JX_KEY_ALL_ACCESS, &deep, nullptr),
            0u);
  // Names may have 255 characters and paths 512 levels. The last case keeps within both, with 164
  // names of 200 characters, and is refused for its total length: 32800 characters and 163
  // separators.
  struct Case {
    JX_HKEY parent;
    std::u16string subKey;
    uint32_t expected;
  } cases[] = {
      {JX_HKEY_CURRENT_USER, std::u16string(255, u'n'), 0},
      {JX_HKEY_CURRENT_USER, u"a\\" + std::u16string(256, u'n'), JX_ERROR_INVALID_PARAMETER},
      {JX_HKEY_CURRENT_USER, repeat(u"e", 512), 0},
      {JX_HKEY_CURRENT_USER, repeat(u"f", 513), JX_ERROR_INVALID_PARAMETER},
      {JX_HKEY_CURRENT_USER, repeat(u"g", 10000), JX_ERROR_INVALID_PARAMETER},
      {deep, repeat(u"h", 12), 0},
      {deep, repeat(u"i", 13), JX_ERROR_INVALID_PARAMETER},  // 513 below the root
      {JX_HKEY_CURRENT_USER, repeat(std::u16string(200, u'k'), 164), JX_ERROR_INVALID_PARAMETER},  // 32964
  };
  for (const Case& c : cases) {
    const std::string before = ReadAll(StoreFile());
    JX_HKEY key = nullptr;
    // Opening comes before creating, so an acceptable path is simply not found yet, while one past
    // a limit is refused by both calls with the same code.
    EXPECT_EQ(JxRegOpenKeyEx(c.parent, c.subKey.c_str(), 0, JX_KEY_READ, &key),
              c.expected ? c.expected : JX_ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(JxRegCreateKeyEx(c.parent, c.subKey.c_str(), JX_KEY_ALL_ACCESS, &key, nullptr), c.expected)
        << c.subKey.size();
    if (c.expected) {
      EXPECT_EQ(ReadAll(StoreFile()), before);
    }
    JxRegCloseKey(key);
  }
  // Value names have a limit of their own, far above that of key names: 16383 characters pass and
  // 16384 do not.
  const std::u16string longest(16383, u'v'), tooLong(16384, u'v');
  const std::string before = ReadAll(StoreFile());
  EXPECT_EQ(SetString(deep, tooLong.c_str(), u"x"), JX_ERROR_INVALID_PARAMETER);
  uint32_t size = 0;
  EXPECT_EQ(JxRegQueryValueEx(deep, tooLong.c_str(), nullptr, nullptr, &size), JX_ERROR_INVALID_PARAMETER);
  EXPECT_EQ(ReadAll(StoreFile()), before);
  EXPECT_EQ(SetString(deep, longest.c_str(), u"x"), 0u);
  EXPECT_EQ(JxRegDeleteValue(deep, longest.c_str()), 0u);
  JxRegCloseKey(deep);
}

TEST_F(RegistryTest, AFileThatCannotBeParsedIsNeverOverwritten) {
  // The fixture has removed the folder, and the stream below would not create it.
  std::filesystem::create_directories(g_jxTestHome.Path("config/Kwendorf/Registry"));
  const std::string damaged = "DROVANA-REGISTRY 1\nK :Software\nV :x 1 4";  // cut short
  std::ofstream(StoreFile(), std::ios::binary) << damaged;
  JX_HKEY key = nullptr;
  EXPECT_EQ(JxRegOpenKeyEx(JX_HKEY_CURRENT_USER, u"Software", 0, JX_KEY_READ, &key), JX_ERROR_BADDB);
  // Creating an unrelated key must fail too: saving it would replace the whole file and lose
  // whatever could still be rescued from the damaged one.
  EXPECT_EQ(JxRegCreateKeyEx(JX_HKEY_CURRENT_USER, u"Other", JX_KEY_ALL_ACCESS, &key, nullptr), JX_ERROR_BADDB);
  EXPECT_EQ(ReadAll(StoreFile()), damaged);
}

// A crash after the new file is written but before it is renamed into place
// leaves the old content readable and the store writable.
TEST_F(RegistryTest, ACrashBetweenWriteAndRenameKeepsTheOldContent) {
  JX_HKEY key = nullptr;
  ASSERT_EQ(JxRegCreateKeyEx(JX_HKEY_CURRENT_USER, u"Crash", JX_KEY_ALL_ACCESS, &key, nullptr), 0u);
  ASSERT_EQ(SetString(key, u"v", u"old"), 0u);
  const std::string before = ReadAll(StoreFile());

  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Set after the fork, so the hook exists in the child alone and the parent's later writes
    // commit normally. Code 42 tells a stop in the hook from the plain exit 0 below, which would
    // mean that it never ran.
    JxRegSetCommitHookForTesting([](const char*) { _exit(42); });
    SetString(key, u"v", u"new");
    _exit(0);  // not reached when the hook ran
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 42) << "the child must die between write and rename";
  EXPECT_EQ(NewFiles().size(), 1u) << "the new file was written";
  EXPECT_EQ(ReadAll(StoreFile()), before);

  char16_t text[8] = {};
  uint32_t size = sizeof(text), type = 0;
  // The parent uses the handle it opened before the fork; the child's unfinished write must not
  // show through it.
  EXPECT_EQ(JxRegQueryValueEx(key, u"v", &type, reinterpret_cast<uint8_t*>(text), &size), 0u);
  EXPECT_EQ(std::u16string(text), u"old");
  // The leftover file does not stand in the way of the next write.
  EXPECT_EQ(SetString(key, u"v", u"newer"), 0u);
  size = sizeof(text);
  EXPECT_EQ(JxRegQueryValueEx(key, u"v", &type, reinterpret_cast<uint8_t*>(text), &size), 0u);
  EXPECT_EQ(std::u16string(text), u"newer");
  // The name of such a file carries its writer's process id. This writer has ended and been
  // reaped, so the next write can clear the file away.
  EXPECT_TRUE(NewFiles().empty()) << "the leftover is removed";
  JxRegCloseKey(key);
}

// Entries another user could plant are never followed: a link where the
// new file used to be made, a store folder that is a link, belongs to
// someone else or that others may write.
TEST_F(RegistryTest, WritesFollowNoLinkAndNeedAFolderOfTheUsersOwn) {
  const std::string folder = g_jxTestHome.Path("config/Kwendorf/Registry");
  const std::string victim = g_jxTestHome.Path("victim.txt");
  std::ofstream(victim) << "keep";
  std::filesystem::create_directories(folder);
  // A link in the place of a dead writer's new file.
  const std::string planted =
      g_jxTestHome.Path("config/Kwendorf/Registry/.HKEY_CURRENT_USER.reg.~") + std::to_string(DeadProcess()) +
      "-0123456789abcdef";
  // The link has the name of a new file whose writer is dead, so the write below clears it away.
  // It must remove the link itself and leave the file it points to as it was.
  ASSERT_EQ(symlink(victim.c_str(), planted.c_str()), 0);
  JX_HKEY key = nullptr;
  ASSERT_EQ(JxRegCreateKeyEx(JX_HKEY_CURRENT_USER, u"Safe", JX_KEY_ALL_ACCESS, &key, nullptr), 0u);
  EXPECT_EQ(SetString(key, u"v", u"1"), 0u);
  EXPECT_EQ(ReadAll(victim), "keep");
  EXPECT_TRUE(NewFiles().empty());
  struct stat st;
  ASSERT_EQ(stat(folder.c_str(), &st), 0);
  // The folder was made above with default rights; opening the store for writing has narrowed it
  // to its owner.
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // Reading by others is tolerated and ended by the next write. Write access for others, a foreign
  // owner or a link in the folder's place makes reads fail as well as writes.
  struct Case {
    const char* what;
    mode_t mode;
    uid_t owner;
    bool link;
    uint32_t expected;
  } cases[] = {
      {"readable by others", 0755, geteuid(), false, 0},
      {"writable by the group", 0770, geteuid(), false, JX_ERROR_ACCESS_DENIED},
      {"writable by all", 0777, geteuid(), false, JX_ERROR_ACCESS_DENIED},
      {"another user's", 0700, 65534, false, JX_ERROR_ACCESS_DENIED},
      {"a link to the user's own folder", 0700, geteuid(), true, JX_ERROR_ACCESS_DENIED},
  };
  const std::string real = g_jxTestHome.Path("elsewhere");
  for (const Case& c : cases) {
    if (c.owner != geteuid() && geteuid() != 0) continue;  // only root can give a folder away
    std::filesystem::remove_all(real);
    if (c.link) {
      // The real folder moves away with its content and a link takes its place, so the link is the
      // one thing that differs from a good store.
      std::filesystem::rename(folder, real);
      ASSERT_EQ(symlink(real.c_str(), folder.c_str()), 0);
    }
    // Both chmod and chown follow a link, so in the link case they act on the real folder, which
    // stays the user's own with mode 0700.
    ASSERT_EQ(chmod(folder.c_str(), c.mode), 0);
    ASSERT_EQ(chown(folder.c_str(), c.owner, static_cast<gid_t>(-1)), 0);
    const std::string before = ReadAll(StoreFile());
    uint32_t size = 0;
    // The key was opened while the folder was in order, so a refusal here shows that the folder is
    // checked again on later calls and not just on open.
    EXPECT_EQ(SetString(key, u"v", u"2"), c.expected) << c.what;
    EXPECT_EQ(JxRegQueryValueEx(key, u"v", nullptr, nullptr, &size), c.expected) << c.what;
    if (c.expected) {
      EXPECT_EQ(ReadAll(StoreFile()), before) << c.what;
    } else {
      ASSERT_EQ(stat(folder.c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 0777, 0700u) << c.what << ": narrowed by the write";
    }
    if (c.link) {
      // Removes the link and not its target, then moves the real folder back.
      std::filesystem::remove(folder);
      std::filesystem::rename(real, folder);
    }
    // Owner and mode are put back, so that the next case starts from a good folder and fails for
    // its own reason alone.
    ASSERT_EQ(chown(folder.c_str(), geteuid(), static_cast<gid_t>(-1)), 0);
    ASSERT_EQ(chmod(folder.c_str(), 0700), 0);
  }
  JxRegCloseKey(key);
}

}  // namespace
