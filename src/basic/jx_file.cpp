/*
 * Reads, writes, copies and moves files by path or through an open descriptor, and keeps the cause
 * of the last failure per thread as a system error number. Whole-file writes and copies meet in
 * WriteWholeFile, which takes a producer callback and either writes in place or fills a file aside
 * and puts it under the final name. WriteToDescriptor is the shared write loop; it reports through
 * errno, which its callers turn into the stored error with Fail. Since errno is easily
 * overwritten, it is saved before any clean-up call.
 */
#include "basic/jx_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>

#include "basic/jx_asidefile.h"
#include "basic/jx_path.h"

namespace {

// Each thread has its own value, so the cause must be asked for on the thread whose call failed.
thread_local int t_lastError = 0;

// Lengths are ints here, so whole-file reads are capped below INT_MAX; a maxSize of zero or less
// also means this limit.
constexpr int kMaxWhole = INT_MAX - 64;

// Several errno values share one number, so the errno cannot be recovered from the result; those
// not listed give 1117.
int ErrnoToSystemError(int err) {
  switch (err) {
    case 0: return 0;
    case ENOENT: return 2;
    case ENOTDIR: return 3;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS: return 5;
    case EBUSY:
    case ETXTBSY: return 32;
    case EEXIST: return 80;
    case ENOSPC:
    case EDQUOT: return 112;
    case ENAMETOOLONG: return 206;
    case EINVAL: return 87;
    case ENOMEM: return 8;
    default: return 1117;
  }
}

// The default argument reads errno at the moment of the call, so no other system call may come
// between the failure and Fail(). Functions that report failure as 0 discard the -1 with a comma
// expression.
int Fail(int err = errno) {
  Jx_File::SetLastErrorFromErrno(err);
  return -1;
}

// The file a path names after its links, so that an atomic replace renews
// the linked file and keeps the link.
std::string ResolveTarget(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    char buf[PATH_MAX];
    // A dangling link cannot be resolved; the path itself is then returned, and an atomic replace
    // takes the place of the link.
    if (::realpath(path.c_str(), buf)) return buf;
  }
  return path;
}

// Writes a whole file from a producer: aside and renamed when atomic,
// in place otherwise. `produce` writes to the descriptor, 0 or -1 (errno).
template <class Producer>
int WriteWholeFile(const std::string& path, int flags, bool failIfExists, Producer produce) {
  if (path.empty()) return Fail(EINVAL);
  const bool priv = (flags & JX_WRITE_PRIVATE) != 0;
  const mode_t made = priv ? JX_PRIVATE_FILE_MODE : 0666;
  if (!(flags & JX_WRITE_ATOMIC)) {
    // Without the atomic flag the old content is gone as soon as the file opens, so a failing
    // producer leaves a partial file.
    int oflags = O_WRONLY | O_CREAT | O_CLOEXEC | (failIfExists ? O_EXCL : O_TRUNC);
    int fd = ::open(path.c_str(), oflags, made);
    if (fd < 0) return Fail();
    int rc = produce(fd);
    int err = errno;
    // A failed close counts as a failed write, but an earlier error from the producer is kept.
    if (::close(fd) != 0 && rc == 0) {
      rc = -1;
      err = errno;
    }
    return rc == 0 ? 0 : Fail(err);
  }
  const bool replaceLink = (flags & JX_WRITE_REPLACE_LINK) != 0;
  std::string target = replaceLink ? path : ResolveTarget(path);
  struct stat old;
  bool existed = (replaceLink ? ::lstat(target.c_str(), &old) : ::stat(target.c_str(), &old)) == 0;
  // A link that is replaced lends the new file nothing, not even its mode.
  if (existed && S_ISLNK(old.st_mode)) existed = failIfExists;
  // An early answer that spares writing the content; the linkat below settles the case where the
  // target appears later.
  if (existed && failIfExists) return Fail(EEXIST);
  if (existed && S_ISDIR(old.st_mode)) return Fail(EISDIR);
  // The new content is written aside in the same folder (so that the
  // rename stays on one file system), under a hidden name that carries this
  // process's id; what killed writers left there goes now and then.
  const size_t slash = target.rfind('/');
  // "a.txt" gives folder ".", "/a.txt" gives "/", and "/x/a.txt" gives "/x".
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
  const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  // A path ending in '/' has no file name to put the content under.
  if (name.empty()) return Fail(EISDIR);
  // The file aside and the final name are both reached through this descriptor, so they stay in
  // one folder even if its path is renamed meanwhile.
  const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) return Fail();
  JxRemoveDeadAsideFilesNowAndThen(dirFd, folder);
  std::string tmp;
  int fd = JxOpenAsideFile(dirFd, name, made, tmp);
  if (fd < 0) {
    const int err = errno;
    ::close(dirFd);
    return Fail(err);
  }
  int rc = produce(fd);
  // The new file takes over the old one's permissions, which would otherwise be lost with the
  // replaced file. A private write keeps only the owner's bits: 0644 becomes 0600.
  if (rc == 0 && existed) ::fchmod(fd, old.st_mode & (priv ? 0700 : 07777));
  // The content reaches the disk before the name does, so a crash after the rename does not leave
  // an empty or partial file under the final name.
  if (rc == 0 && !(flags & JX_WRITE_NO_SYNC)) rc = ::fsync(fd);
  int err = errno;
  if (::close(fd) != 0 && rc == 0) {
    rc = -1;
    err = errno;
  }
  if (rc == 0) {
    // link() refuses an existing target, which keeps failIfExists honest
    // against a file that appeared meanwhile.
    rc = failIfExists ? ::linkat(dirFd, tmp.c_str(), dirFd, name.c_str(), 0)
                      : ::renameat(dirFd, tmp.c_str(), dirFd, name.c_str());
    err = errno;
    // A link leaves the name aside in place beside the new one, so it is removed even on success;
    // a successful rename has already used it up.
    if (failIfExists || rc != 0) ::unlinkat(dirFd, tmp.c_str(), 0);
  } else {
    ::unlinkat(dirFd, tmp.c_str(), 0);
  }
  ::close(dirFd);
  return rc == 0 ? 0 : Fail(err);
}

}  // namespace

Jx_File::~Jx_File() {
  if (m_Fd >= 0) ::close(m_Fd);
}

// Closes a file already held first. m_Path is set even when opening fails, while m_Fd is set only
// after all checks pass.
int Jx_File::Open(const Jx_XString& path, int flags) {
  if (m_Fd >= 0) Close();
  m_Path = Jx_Path::ToSlashes(path);
  std::string sys = Jx_Path::ToSystemPath(path);
  if (sys.empty()) {
    Fail(EINVAL);
    return JX_FILE_EFAIL;
  }
  int oflags = O_CLOEXEC;
  if (flags & JX_FILE_NOFOLLOW) oflags |= O_NOFOLLOW;
  const bool write = flags & JX_FILE_WRITE;
  if (write) {
    oflags |= ((flags & JX_FILE_READ) ? O_RDWR : O_WRONLY) | O_CREAT;
    if (flags & JX_FILE_TRUNCATE) oflags |= O_TRUNC;
  } else {
    oflags |= O_RDONLY;
  }
  // The mode matters only when the file is created, and the umask still applies to it.
  int fd = ::open(sys.c_str(), oflags, (flags & JX_FILE_PRIVATE) ? JX_PRIVATE_FILE_MODE : 0666);
  if (fd < 0) {
    int err = errno;
    Fail(err);
    if (err == EACCES || err == EPERM || err == EROFS) return JX_FILE_EACCESS;
    if (err == ENOENT || err == ENOTDIR) return JX_FILE_ENOTFOUND;
    return JX_FILE_EFAIL;
  }
  struct stat st;
  // A folder can be opened for reading, so it is turned away here and not by open().
  int statErr = ::fstat(fd, &st) != 0 ? errno : S_ISDIR(st.st_mode) ? EISDIR : 0;
  if (statErr) {
    Fail(statErr);
    ::close(fd);
    return JX_FILE_EFAIL;
  }
  // The position moves to the end once, at opening; a later SeekPos can make writes land
  // elsewhere.
  if (write && (flags & JX_FILE_APPEND)) ::lseek(fd, 0, SEEK_END);
  m_Fd = fd;
  t_lastError = 0;
  return JX_FILE_OK;
}

int Jx_File::Close() {
  if (m_Fd < 0) return 0;
  int rc = ::close(m_Fd);
  // Forgotten even when close fails: the descriptor may already be released, and a second close
  // could hit one opened since by another thread.
  m_Fd = -1;
  if (rc != 0) {
    Fail();
    return 0;
  }
  return 1;
}

// May return fewer bytes than asked for; 0 means the end of the file when length is above zero.
int Jx_File::Read(void* data, int length) {
  if (m_Fd < 0 || length < 0 || (!data && length > 0)) return Fail(EBADF);
  for (;;) {
    ssize_t n = ::read(m_Fd, data, static_cast<size_t>(length));
    if (n < 0 && errno == EINTR) continue;
    return n < 0 ? Fail() : static_cast<int>(n);
  }
}

// All or -1: short writes are continued, but after a failure some of the bytes may already be in
// the file.
int Jx_File::Write(const void* data, int length) {
  if (m_Fd < 0 || length < 0 || (!data && length > 0)) return Fail(EBADF);
  if (Jx_File::WriteToDescriptor(m_Fd, data, static_cast<size_t>(length)) != 0) return Fail();
  return length;
}

int64_t Jx_File::SeekPos(int64_t offset, int origin) {
  if (m_Fd < 0) return Fail(EBADF);
  // Origins 0, 1 and 2 mean start, current position and end; any other is refused before lseek.
  int whence = origin == 0 ? SEEK_SET : origin == 1 ? SEEK_CUR : origin == 2 ? SEEK_END : -1;
  if (whence < 0) return Fail(EINVAL);
  off_t pos = ::lseek(m_Fd, static_cast<off_t>(offset), whence);
  return pos < 0 ? Fail() : static_cast<int64_t>(pos);
}

// Unlike SeekPos, a failure here leaves the stored error as it was.
int64_t Jx_File::TellPos() const {
  if (m_Fd < 0) return -1;
  off_t pos = ::lseek(m_Fd, 0, SEEK_CUR);
  return pos < 0 ? -1 : static_cast<int64_t>(pos);
}

int64_t Jx_File::GetSize64() const {
  struct stat st;
  if (m_Fd < 0 || ::fstat(m_Fd, &st) != 0) return -1;
  return static_cast<int64_t>(st.st_size);
}

int Jx_File::Flush() {
  if (m_Fd < 0) return Fail(EBADF);
  return ::fsync(m_Fd) == 0 ? 0 : Fail();
}

int64_t Jx_File::GetFileSize(const Jx_XString& path) {
  std::string sys = Jx_Path::ToSystemPath(path);
  struct stat st;
  if (sys.empty() || ::stat(sys.c_str(), &st) != 0) return Fail(sys.empty() ? EINVAL : errno);
  // Anything but a regular file is refused, devices and pipes as well as folders.
  if (!S_ISREG(st.st_mode)) return Fail(EISDIR);
  t_lastError = 0;
  return static_cast<int64_t>(st.st_size);
}

int Jx_File::Delete(const Jx_XString& path) {
  std::string sys = Jx_Path::ToSystemPath(path);
  if (sys.empty() || ::unlink(sys.c_str()) != 0) {
    Fail(sys.empty() ? EINVAL : errno);
    return 0;
  }
  t_lastError = 0;
  return 1;
}

int Jx_File::Copy(const Jx_XString& from, const Jx_XString& to, bool failIfExists, int flags) {
  std::string src = Jx_Path::ToSystemPath(from), dst = Jx_Path::ToSystemPath(to);
  if (src.empty() || dst.empty()) return Fail(EINVAL), 0;
  int in = ::open(src.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return Fail(), 0;
  struct stat st;
  int err = ::fstat(in, &st) != 0 ? errno : !S_ISREG(st.st_mode) ? EISDIR : 0;
  if (err) {
    ::close(in);
    return Fail(err), 0;
  }
  // The atomic flag is forced, so a read error halfway leaves an existing destination untouched.
  // The source's permissions are not carried over.
  int rc = WriteWholeFile(dst, flags | JX_WRITE_ATOMIC, failIfExists, [in](int out) {
    char buf[65536];
    for (;;) {
      ssize_t n = ::read(in, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return -1;
      if (n == 0) return 0;
      if (Jx_File::WriteToDescriptor(out, buf, static_cast<size_t>(n)) != 0) return -1;
    }
  });
  ::close(in);
  if (rc != 0) return 0;
  t_lastError = 0;
  return 1;
}

int Jx_File::Move(const Jx_XString& from, const Jx_XString& to) {
  std::string src = Jx_Path::ToSystemPath(from), dst = Jx_Path::ToSystemPath(to);
  if (src.empty() || dst.empty()) return Fail(EINVAL), 0;
  // rename replaces an existing destination file in one step.
  if (::rename(src.c_str(), dst.c_str()) == 0) {
    t_lastError = 0;
    return 1;
  }
  // Only a move between file systems falls back to copying; other failures are final.
  if (errno != EXDEV) return Fail(), 0;
  if (!Copy(from, to)) return 0;
  // The source goes only after a complete copy. If deleting it fails, the result is 0 and both
  // files remain.
  return Delete(from);
}

int Jx_File::ReadFile(const Jx_XString& path, Jx_Buffer& out, int maxSize) {
  if (maxSize <= 0 || maxSize > kMaxWhole) maxSize = kMaxWhole;
  Jx_File file;
  if (file.Open(path, JX_FILE_READ) != JX_FILE_OK) return -1;
  int64_t size = file.GetSize64();
  if (size < 0) return -1;
  // Too large is -2 and stores no error, so callers must tell it from -1 by the return value.
  if (size > maxSize) return -2;
  // The size is a hint: a file that grows while read is cut at maxSize.
  Jx_Buffer data;
  int have = 0;
  int cap = static_cast<int>(size);
  for (;;) {
    // A full buffer does not prove the end of the file, so it grows and reads again: a 100-byte
    // file gets room for 4196 and ends when the next read returns 0. A file that reports size 0
    // but has content is read this way too.
    if (have == cap) {
      if (cap >= maxSize) {
        // At the limit one more byte is tried: none means the file fits exactly, one means it is
        // too large.
        char probe;
        int n = file.Read(&probe, 1);
        if (n < 0) return -1;
        if (n > 0) return -2;
        break;
      }
      int grow = cap < 4096 ? 4096 : cap;
      // Comparing with the room left, not with the sum, keeps cap + grow from overflowing an int.
      cap = grow > maxSize - cap ? maxSize : cap + grow;
    }
    uint8_t* p = data.GetBuffer(cap);
    if (!p) return Fail(ENOMEM);
    int n = file.Read(p + have, cap - have);
    if (n < 0) return -1;
    if (n == 0) break;
    have += n;
  }
  if (have == 0) {
    out = Jx_Buffer();
  } else {
    // Sets the length down to the bytes actually read, since the buffer may have grown past them.
    data.GetBuffer(have);
    out = std::move(data);
  }
  t_lastError = 0;
  return 0;
}

int Jx_File::ReadFile(const Jx_XString& path, Jx_XString& text, unsigned codePage, int maxSize) {
  Jx_Buffer bytes;
  int rc = ReadFile(path, bytes, maxSize);
  if (rc != 0) return rc;
  const char* p = reinterpret_cast<const char*>(bytes.GetData());
  int n = bytes.GetLength();
  // A byte order mark overrides the caller's codePage and is left out of the text.
  if (n >= 3 && std::memcmp(p, "\xEF\xBB\xBF", 3) == 0) {
    p += 3, n -= 3, codePage = JX_CP_UTF8;
  } else if (n >= 2 && std::memcmp(p, "\xFF\xFE", 2) == 0) {
    p += 2, n -= 2, codePage = JX_CP_UTF16LE;
  }
  if (codePage == JX_CP_UTF16LE) {
    Jx_XString s;
    // Two bytes make one unit, so an odd last byte is ignored: 5 bytes give 2 units.
    char16_t* d = s.GetBuffer(n / 2);
    if (!d && n / 2 > 0) return Fail(ENOMEM);
    for (int i = 0; i < n / 2; ++i)
      d[i] = static_cast<char16_t>(static_cast<uint8_t>(p[2 * i]) | (static_cast<uint8_t>(p[2 * i + 1]) << 8));
    text = std::move(s);
  } else if (codePage == JX_CP_UTF8) {
    text = Jx_XString::FromUtf8(std::string_view(p, static_cast<size_t>(n)));
  } else {
    // A code page that cannot be converted is a failure, not an empty text.
    Jx_XString converted = Jx_XString::FromAStr(p, n, codePage);
    if (!converted.HasBlock()) return Fail(EINVAL);
    text = std::move(converted);
  }
  return 0;
}

int Jx_File::WriteFile(const Jx_XString& path, const void* data, int length, int flags) {
  // Null data is accepted with length 0, which writes an empty file.
  if (length < 0 || (!data && length > 0)) return Fail(EINVAL);
  std::string sys = Jx_Path::ToSystemPath(path);
  int rc = WriteWholeFile(sys, flags, false, [data, length](int fd) {
    return Jx_File::WriteToDescriptor(fd, data, static_cast<size_t>(length));
  });
  if (rc != 0) return -1;
  t_lastError = 0;
  return length;
}

int Jx_File::WriteFile(const Jx_XString& path, const Jx_XString& text, unsigned codePage, int flags) {
  if (codePage == JX_CP_UTF16LE) {
    std::string bytes;
    bytes.reserve(static_cast<size_t>(text.GetLength()) * 2);
    // The low byte goes first on any machine: U+20AC is written as AC 20. No byte order mark is
    // added, so reading the text back needs the same codePage.
    for (char16_t c : text.View()) {
      bytes.push_back(static_cast<char>(c & 0xFF));
      bytes.push_back(static_cast<char>(c >> 8));
    }
    // The result counts bytes, not characters: three UTF-16 units return 6.
    return WriteFile(path, bytes.data(), static_cast<int>(bytes.size()), flags);
  }
  if (codePage == JX_CP_UTF8) {
    std::string utf8 = text.ToUtf8();
    return WriteFile(path, utf8.data(), static_cast<int>(utf8.size()), flags);
  }
  // A failed conversion must not replace the file with nothing.
  Jx_AString a = Jx_AString::FromXStr(text, codePage);
  if (!a.GetHeap()) return Fail(EINVAL);
  return WriteFile(path, a.GetData(), a.GetLength(), flags);
}

// Goes on after short writes and interruptions until every byte is out. It sets errno only,
// leaving the stored error to the caller.
int Jx_File::WriteToDescriptor(int fd, const void* data, size_t length) {
  const char* p = static_cast<const char*>(data);
  while (length > 0) {
    ssize_t n = ::write(fd, p, length);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    // Without this a write that accepts nothing would repeat forever; it is reported as a full
    // disk.
    if (n == 0) {
      errno = ENOSPC;
      return -1;
    }
    p += n;
    length -= static_cast<size_t>(n);
  }
  return 0;
}

int Jx_File::GetLastError() { return t_lastError; }

// Passing 0 clears the stored error.
void Jx_File::SetLastErrorFromErrno(int err) { t_lastError = ErrnoToSystemError(err); }
