/*
 * Writes an archive entry by walking down from the destination through open folder descriptors
 * instead of one long path. SafeRelativeName reduces the stored name to a relative path,
 * Components splits it, and OpenChildFolder enters each part relative to the folder before it.
 * Write then pulls the data through the caller's read function into a temporary file in the last
 * folder, counting and checksumming as it goes. Only after those checks does a rename give the
 * file its real name.
 */
#include "basic/jx_archiveentry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "basic/jx_path.h"

namespace {

// Splits "a/b/c" into its components.
std::vector<std::string> Components(const std::string& path) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start < path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    // Empty pieces are dropped, so "a//b/" gives "a" and "b".
    if (end > start) parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// Owns one descriptor and closes it at the end of its scope; -1 means none. Copying is barred
// because two owners would close the same number twice.
class Fd {
 public:
  explicit Fd(int fd = -1) : m_Fd(fd) {}
  ~Fd() {
    if (m_Fd >= 0) close(m_Fd);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  void Reset(int fd) {
    if (m_Fd >= 0) close(m_Fd);
    m_Fd = fd;
  }
  int Get() const { return m_Fd; }

 private:
  int m_Fd;
};

// Opens (making when missing) the folder `name` inside `parent`, never
// through a link.
int OpenChildFolder(int parent, const std::string& name, int& error) {
  // An existing entry is fine at this point; the open below decides whether it is a real folder.
  if (mkdirat(parent, name.c_str(), 0777) != 0 && errno != EEXIST) {
    error = JX_ENTRY_IO;
    return -1;
  }
  int fd = openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) error = (errno == ELOOP || errno == ENOTDIR) ? JX_ENTRY_LINK : JX_ENTRY_IO;
  return fd;
}

}  // namespace

Jx_XString Jx_ArchiveEntry::SafeRelativeName(const Jx_XString& name) {
  // A zero character would cut the name short once it is passed to the system as a C string.
  if (name.IsEmpty() || name.View().find(u'\0') != std::u16string_view::npos) return Jx_XString();
  Jx_XString slashed = Jx_Path::ToSlashes(name);
  if (slashed.GetAt(0) == u'/') return Jx_XString();
  // Drive-letter names ("C:x") are absolute where such archives come from.
  if (slashed.GetLength() >= 2 && slashed.GetAt(1) == u':') return Jx_XString();
  Jx_XString normal = Jx_Path::NormalizePath(slashed);
  if (normal.IsEmpty() || normal == u"." || normal == u"./" || normal.GetAt(0) == u'/') return Jx_XString();
  // Checked after normalizing, when a ".." that climbs out stands at the front. A name such as
  // "..notes" does not match and is kept.
  if (normal == u".." || normal.Find(u"../") == 0) return Jx_XString();
  return normal;
}

int Jx_ArchiveEntry::Write(const Jx_XString& folder, const Jx_ArchiveEntryInfo& entry, Jx_ArchiveEntryRead read,
                           void* context) {
  Jx_XString relative = SafeRelativeName(entry.name);
  if (relative.IsEmpty()) return JX_ENTRY_BAD_NAME;
  const bool isFolder = relative.GetAt(relative.GetLength() - 1) == u'/';
  std::vector<std::string> parts = Components(relative.ToUtf8());
  if (parts.empty()) return JX_ENTRY_BAD_NAME;
  std::string base = Jx_Path::ToSystemPath(folder);
  if (base.empty()) return JX_ENTRY_IO;
  Fd dir(open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.Get() < 0) return JX_ENTRY_IO;
  // For a file the last part is the file's own name and is not entered.
  const size_t folders = isFolder ? parts.size() : parts.size() - 1;
  for (size_t i = 0; i < folders; ++i) {
    int error = JX_ENTRY_OK;
    int child = OpenChildFolder(dir.Get(), parts[i], error);
    if (child < 0) return error;
    // The child was opened relative to the old folder, so that one can be closed only now.
    dir.Reset(child);
  }
  if (isFolder) return JX_ENTRY_OK;

  const std::string& name = parts.back();
  // A folder (or a link to one) in the file's place is not replaced.
  struct stat existing;
  if (fstatat(dir.Get(), name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(existing.st_mode))
    return JX_ENTRY_IO;
  std::random_device random;
  std::string temp;
  int out = -1;
  for (int attempt = 0; attempt < 16 && out < 0; ++attempt) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "%08x", static_cast<unsigned>(random()));
    // Appended piece by piece: gcc 12 at -O3 warns falsely (-Wrestrict) on
    // a chain of string concatenations starting from a literal.
    temp.assign(1, '.');
    // The cut at 200 bytes keeps the temporary name at 215 at most (1 + 200 + 1 + 8 + 5), below
    // the usual limit of 255.
    temp.append(name, 0, 200);
    temp.append(1, '.');
    temp.append(suffix);
    temp.append(".part");
    // O_EXCL makes sure the file is new; a name already taken leads to another attempt, up to 16.
    // Only permission bits pass, so a mode of 0100755 becomes 0755, and 0 falls back to 0644.
    out = openat(dir.Get(), temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                 (entry.mode & 0777) ? (entry.mode & 0777) : 0644);
    if (out < 0 && errno != EEXIST) return JX_ENTRY_IO;
  }
  if (out < 0) return JX_ENTRY_IO;
  Fd file(out);
  // Every failure from here on must leave through this, or the temporary file stays behind.
  auto fail = [&](int error) {
    unlinkat(dir.Get(), temp.c_str(), 0);
    return error;
  };
  uint64_t total = 0;
  uLong crc = crc32(0, nullptr, 0);
  std::vector<unsigned char> buffer(64 * 1024);
  for (;;) {
    // A null reader counts as empty data, which passes only when the declared size and CRC-32 are
    // both 0.
    int n = read ? read(context, buffer.data(), static_cast<int>(buffer.size())) : 0;
    if (n < 0) return fail(JX_ENTRY_READ);
    if (n == 0) break;
    total += static_cast<uint64_t>(n);
    // More than declared: stop before the disk fills with what the
    // archive lied about.
    if (total > entry.size) return fail(JX_ENTRY_SIZE);
    crc = crc32(crc, buffer.data(), static_cast<uInt>(n));
    // A write may take only part of the buffer, so it continues from done.
    for (int done = 0; done < n;) {
      ssize_t w = ::write(file.Get(), buffer.data() + done, static_cast<size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) return fail(JX_ENTRY_IO);
      done += static_cast<int>(w);
    }
  }
  if (total != entry.size) return fail(JX_ENTRY_SIZE);
  if (static_cast<uint32_t>(crc) != entry.crc32) return fail(JX_ENTRY_CRC);
  // Set after the last write, which would otherwise move the time again. A failure here does not
  // fail the entry.
  if (entry.modified >= 0) {
    timespec times[2] = {{entry.modified, 0}, {entry.modified, 0}};
    futimens(file.Get(), times);
  }
  // Flushed before the rename, so that the final name does not point to data that has yet to reach
  // the disk.
  if (fsync(file.Get()) != 0) return fail(JX_ENTRY_IO);
  // The rename replaces a file or a link of that name itself; it never
  // writes through a link.
  if (renameat(dir.Get(), temp.c_str(), dir.Get(), name.c_str()) != 0) return fail(JX_ENTRY_IO);
  return JX_ENTRY_OK;
}
