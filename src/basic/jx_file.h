// Files. Paths are UTF-16 inside and UTF-8 at the system call; '\' separators
// are turned into '/' where a path enters.
//
// The object is one open file (or none). It is used by one thread at a time.
// The static operations are safe from any thread; each records the cause of
// its last failure for the calling thread (GetLastError), in the system's
// error numbers: 2 no such file, 3 no such folder, 5 access denied,
// 32 in use, 80 exists, 112 disk full, 206 name too long, 1117 other I/O.
#ifndef JX_FILE_H
#define JX_FILE_H

#include <cstddef>
#include <cstdint>

#include "basic/jx_xstring.h"

// The modes of what the runtime keeps for itself (settings, caches, logs,
// traces, locks, the web view's data): the user's alone, whatever the umask.
// Documents and installed files are made as the umask says instead.
inline constexpr unsigned JX_PRIVATE_FILE_MODE = 0600;
inline constexpr unsigned JX_PRIVATE_FOLDER_MODE = 0700;

// Open flags. Without READ or WRITE the file is opened for reading.
enum : int {
  JX_FILE_READ = 0x01,
  JX_FILE_WRITE = 0x02,    // made when missing; kept as it is otherwise
  JX_FILE_APPEND = 0x04,   // with WRITE: the position starts at the end
  JX_FILE_TRUNCATE = 0x08, // with WRITE: an existing file is emptied
  JX_FILE_BINARY = 0x200,  // no meaning here: the file layer never translates
  // A symbolic link as the last component is refused (JX_FILE_EFAIL), so a
  // path checked before the open is the file opened.
  JX_FILE_NOFOLLOW = 0x1000,
  // With WRITE: a file this open makes is JX_PRIVATE_FILE_MODE; an existing
  // file keeps its mode.
  JX_FILE_PRIVATE = 0x2000,
};

// Flags of the whole-file writers.
enum : int {
  JX_WRITE_ATOMIC = 0x01,  // a reader sees the old or the new file, never a part
  // With JX_WRITE_ATOMIC: a symbolic link at the path is replaced by the new
  // file instead of being written through, so a planted link cannot redirect
  // the write.
  JX_WRITE_REPLACE_LINK = 0x02,
  // With JX_WRITE_ATOMIC: the new file replaces the old one without being
  // flushed to the disk first. Readers still see the old or the new file,
  // but after a system crash the path may name an empty file: only for
  // contents that are made again when found empty or missing.
  JX_WRITE_NO_SYNC = 0x04,
  // The file is JX_PRIVATE_FILE_MODE. An atomic write keeps of the file it
  // replaces only the owner's bits (an executable stays one); a write in
  // place leaves an existing file's mode.
  JX_WRITE_PRIVATE = 0x08,
};

// Open results.
enum : int {
  JX_FILE_OK = 0,
  JX_FILE_EFAIL = -1,
  JX_FILE_EACCESS = -2,
  JX_FILE_ENOTFOUND = -3,
};

class Jx_File {
 public:
  Jx_File() = default;
  ~Jx_File();
  Jx_File(const Jx_File&) = delete;
  Jx_File& operator=(const Jx_File&) = delete;

  // 0, or JX_FILE_EACCESS / JX_FILE_ENOTFOUND / JX_FILE_EFAIL. An open file
  // is closed first. Folders are refused (JX_FILE_EFAIL).
  int Open(const Jx_XString& path, int flags);
  // 1 when an open file was closed cleanly, 0 otherwise (also when none was open).
  int Close();
  bool IsOpen() const { return m_Fd >= 0; }
  // The path the file was opened with ('/' form); kept after Close.
  const Jx_XString& GetPath() const { return m_Path; }

  // Bytes read (0 at the end), -1 on failure or a negative length.
  int Read(void* data, int length);
  // Bytes written, always all of them, or -1.
  int Write(const void* data, int length);
  // origin 0 start, 1 current, 2 end. The new position, or -1 (a position
  // before the start is refused and leaves the position where it was).
  int64_t SeekPos(int64_t offset, int origin);
  int64_t TellPos() const;
  int64_t GetSize64() const;
  // Data and size reach the disk: 0 or -1.
  int Flush();

  // Size of a file, -1 when it cannot be read or is not a regular file.
  static int64_t GetFileSize(const Jx_XString& path);
  // 1 when a file (or link) of that path was deleted, 0 otherwise. Folders
  // are not deleted here (Jx_Dir::DeleteDir).
  static int Delete(const Jx_XString& path);
  // 1 on success, 0 on failure. Copy replaces an existing target unless
  // failIfExists; the target appears whole (written aside, then renamed).
  // `flags` as for WriteFile (JX_WRITE_ATOMIC is always on).
  static int Copy(const Jx_XString& from, const Jx_XString& to, bool failIfExists = false,
                  int flags = JX_WRITE_ATOMIC);
  // Rename, or copy and delete across file systems. Replaces an existing file.
  static int Move(const Jx_XString& from, const Jx_XString& to);

  // Whole file into `out`. 0, -1 (cannot read; GetLastError says why),
  // -2 larger than maxSize bytes (maxSize <= 0: up to 2 GiB - 64).
  static int ReadFile(const Jx_XString& path, Jx_Buffer& out, int maxSize = 0);
  // Whole file as text: a byte-order mark (UTF-8 or UTF-16LE) chooses the
  // code page, else `codePage` (65001 UTF-8 by default). Results as above.
  static int ReadFile(const Jx_XString& path, Jx_XString& text, unsigned codePage = JX_CP_UTF8, int maxSize = 0);
  // Replaces the file's content. Bytes written, or -1 (a failed write leaves
  // an atomic target as it was). Text goes out in the code page (65001
  // UTF-8, 1200 UTF-16LE, others through the string conversion), without a
  // byte-order mark. A code page that cannot be converted gives -1 on both
  // sides, and the file (or the text) stays as it was.
  static int WriteFile(const Jx_XString& path, const void* data, int length, int flags = JX_WRITE_ATOMIC);
  static int WriteFile(const Jx_XString& path, const Jx_XString& text, unsigned codePage = JX_CP_UTF8,
                       int flags = JX_WRITE_ATOMIC);

  // Writes every byte to a descriptor, going on after interruptions and
  // short writes: 0, or -1 with errno set.
  static int WriteToDescriptor(int fd, const void* data, size_t length);

  // The calling thread's last failure (numbers above); 0 after success.
  static int GetLastError();
  // Records errno `err` as the calling thread's last failure (0 clears it).
  static void SetLastErrorFromErrno(int err);

 private:
  int m_Fd = -1;
  Jx_XString m_Path;
};

#endif  // JX_FILE_H
