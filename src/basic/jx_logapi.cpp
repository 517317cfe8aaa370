/*
 * Writes log messages as single lines to one file, which is rolled into numbered backups as it
 * fills up. LogMessage picks a level name and RootMessage builds a prefix; both end in WriteLine,
 * which stamps, escapes, filters, echoes and writes the line. Initialize sets the path and limits
 * that WriteLine and RollOver work with; while m_Fd is -1, lines reach the echo at most. m_Lock is
 * not recursive, so OpenFile and RollOver expect the caller to hold it and do not take it
 * themselves.
 */
#include "basic/jx_logapi.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <new>
#include <string>

#include "basic/jx_debugmsg.h"
#include "basic/jx_dir.h"
#include "basic/jx_file.h"
#include "basic/jx_path.h"
#include "memalloc/jx_memalloc.h"

namespace {

constexpr int kMinFileSize = 4096;
constexpr int kMaxBackups = 99;

std::string Timestamp() {
  timeval tv;
  gettimeofday(&tv, nullptr);
  tm local;
  localtime_r(&tv.tv_sec, &local);
  char buf[40];
  // Microseconds are cut, not rounded: 123987 gives .123, so the field never needs a fourth digit.
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%03d", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(tv.tv_usec / 1000));
  return buf;
}

std::string Backup(const std::string& path, int n) { return path + "." + std::to_string(n); }

// Appends caller text so that it stays on its line: line breaks, tabs and
// the other control characters (C0, DEL, C1, and the Unicode line and
// paragraph separators) become visible escapes, so text from outside can
// never start a line of its own.
void AppendEscaped(std::string& line, const char* text) {
  if (!text) return;
  static const char kHex[] = "0123456789ABCDEF";
  // Read as unsigned: where char is signed, bytes from 0x80 up would be negative, pass the `<
  // 0x20` test and index kHex out of range.
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
    const unsigned char c = *p;
    if (c == '\n') {
      line += "\\n";
    } else if (c == '\r') {
      line += "\\r";
    } else if (c == '\t') {
      line += "\\t";
    } else if (c < 0x20 || c == 0x7F) {
      line += "\\x";
      line += kHex[c >> 4];
      line += kHex[c & 15];
    } else if (c == 0xC2 && p[1] >= 0x80 && p[1] <= 0x9F) {
      line += "\\u00";
      line += kHex[p[1] >> 4];
      line += kHex[p[1] & 15];
      ++p;
    } else if (c == 0xE2 && p[1] == 0x80 && (p[2] == 0xA8 || p[2] == 0xA9)) {
      line += p[2] == 0xA8 ? "\\u2028" : "\\u2029";
      // Skips two bytes and the loop a third. p[2] is read only when p[1] is 0x80, so a sequence
      // cut short by the terminator is not read past its end.
      p += 2;
    } else {
      line += static_cast<char>(c);
    }
  }
}

}  // namespace

Jx_LogAPI* Jx_LogAPI::CreateAPI(int threshold, bool echo, const char16_t* name) {
  void* memory = _JxMemAlloc(sizeof(Jx_LogAPI));
  if (!memory) return nullptr;
  // Placement new into _JxMemAlloc memory, so the object must go through DestroyAPI, which runs
  // the destructor and then _JxMemFree; a plain delete would not match.
  return new (memory) Jx_LogAPI(threshold, echo, name);
}

void Jx_LogAPI::DestroyAPI(Jx_LogAPI* api) {
  if (!api) return;
  api->~Jx_LogAPI();
  _JxMemFree(api);
}

Jx_LogAPI::Jx_LogAPI(int threshold, bool echo, const char16_t* name) : m_Threshold(threshold), m_Echo(echo) {
  SetLogName(name);
}

Jx_LogAPI::~Jx_LogAPI() { Shutdown(); }

int Jx_LogAPI::Initialize(const char16_t* path, int maxSize, int backups, bool append, bool makeFolder) {
  Jx_MutexLock guard(m_Lock);
  if (m_Fd >= 0) {
    ::close(m_Fd);
    // Any failure further down now leaves the writer without a file, not with a closed descriptor
    // number.
    m_Fd = -1;
  }
  m_Path = Jx_Path::ToSlashes(Jx_XString(path ? path : u""));
  m_FullPath.Empty();
  m_MaxSize = maxSize < kMinFileSize ? kMinFileSize : maxSize;
  m_Backups = backups < 0 ? 0 : backups > kMaxBackups ? kMaxBackups : backups;
  if (m_Path.IsEmpty()) return -1;
  Jx_XString folder = Jx_Path::GetPurePath(m_Path);
  // A log tells what the user did and where: it is the user's alone.
  if (makeFolder && !folder.IsEmpty() && !Jx_Dir::IsDir(folder)) Jx_Dir::MakeDir(folder, JX_DIR_PRIVATE);
  if (OpenFile(append) != 0) return -1;
  // Filled only after a successful open; since it was emptied above, a failed Initialize leaves
  // the full path empty while m_Path keeps the new value.
  Jx_Path::GetCanonicalPath(m_Path, m_FullPath);
  return 0;
}

int Jx_LogAPI::OpenFile(bool append) {
  std::string sys = Jx_Path::ToSystemPath(m_Path);
  if (sys.empty()) return -1;
  // O_APPEND puts each write at the current end of the file, and O_CLOEXEC keeps the descriptor
  // out of programs started with exec.
  int fd = ::open(sys.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | (append ? 0 : O_TRUNC),
                  JX_PRIVATE_FILE_MODE);
  if (fd < 0) return -1;
  struct stat st;
  // Lines kept by `append` count towards the limit; if fstat fails, counting starts at 0.
  m_Size = ::fstat(fd, &st) == 0 ? static_cast<int64_t>(st.st_size) : 0;
  m_Fd = fd;
  return 0;
}

void Jx_LogAPI::Shutdown() {
  Jx_MutexLock guard(m_Lock);
  if (m_Fd >= 0) ::close(m_Fd);
  // Makes a second Shutdown, such as the destructor's, do nothing.
  m_Fd = -1;
}

void Jx_LogAPI::RollOver() {
  std::string sys = Jx_Path::ToSystemPath(m_Path);
  ::close(m_Fd);
  // Stays -1 if OpenFile fails below, which WriteLine checks after the rollover.
  m_Fd = -1;
  if (m_Backups > 0) {
    ::unlink(Backup(sys, m_Backups).c_str());
    // Runs from the oldest down, since rename replaces its target. With 3 backups, .3 is removed,
    // .2 becomes .3, .1 becomes .2, and the current file then becomes .1. A missing number just
    // makes its rename fail, which is ignored.
    for (int n = m_Backups - 1; n >= 1; --n) ::rename(Backup(sys, n).c_str(), Backup(sys, n + 1).c_str());
    ::rename(sys.c_str(), Backup(sys, 1).c_str());
  }
  // Without backups (or when the rename failed) the file is begun anew.
  OpenFile(false);
}

void Jx_LogAPI::WriteLine(int level, const char* levelName, const char* category, const char* prefix,
                          const char* utf8) {
  std::string line = Timestamp();
  line += ' ';
  AppendEscaped(line, levelName);
  line += " [";
  AppendEscaped(line, category);
  line += "] ";
  // The parts above use no members. From here the lock spans the size check, the rollover and the
  // write, so no other thread can change m_Fd or m_Size between them.
  Jx_MutexLock guard(m_Lock);
  if (level < m_Threshold) return;
  if (!m_Name.IsEmpty()) {
    line += '(';
    AppendEscaped(line, m_Name.ToUtf8().c_str());
    line += ") ";
  }
  AppendEscaped(line, prefix);
  AppendEscaped(line, utf8);
  line += '\n';
  // Stands before the descriptor check, so the echo works with no file open. The "%s" keeps
  // percent signs in a message from being read as formats.
  if (m_Echo) JxDebugMsg("%s", line.c_str());
  if (m_Fd < 0) return;
  // With a limit of 4096 and 4000 bytes written, a line of 96 still fits and one of 97 rolls the
  // file. An empty file takes a line of whatever length, as rolling would gain no room.
  if (m_Size > 0 && m_Size + static_cast<int64_t>(line.size()) > m_MaxSize) {
    RollOver();
    if (m_Fd < 0) return;
  }
  // A failed write leaves the size as it was; the next line tries again.
  if (Jx_File::WriteToDescriptor(m_Fd, line.data(), line.size()) == 0) m_Size += static_cast<int64_t>(line.size());
}

void Jx_LogAPI::LogMessage(int level, const char* category, const char* utf8) {
  // The highest level reached gives the name: 25000 is INFO, anything below 10000 TRACE. Names are
  // padded to five characters so that the columns line up.
  const char* name = level >= LEVEL_FATAL   ? "FATAL"
                     : level >= LEVEL_ERROR ? "ERROR"
                     : level >= LEVEL_WARN  ? "WARN "
                     : level >= LEVEL_INFO  ? "INFO "
                     : level >= LEVEL_DEBUG ? "DEBUG"
                                            : "TRACE";
  WriteLine(level, name, category, "", utf8);
}

void Jx_LogAPI::LogTrace(const char* category, const char* utf8) { LogMessage(LEVEL_TRACE, category, utf8); }
void Jx_LogAPI::LogDebug(const char* category, const char* utf8) { LogMessage(LEVEL_DEBUG, category, utf8); }
void Jx_LogAPI::LogInfo(const char* category, const char* utf8) { LogMessage(LEVEL_INFO, category, utf8); }
void Jx_LogAPI::LogWarn(const char* category, const char* utf8) { LogMessage(LEVEL_WARN, category, utf8); }
void Jx_LogAPI::LogError(const char* category, const char* utf8) { LogMessage(LEVEL_ERROR, category, utf8); }
void Jx_LogAPI::LogFatal(const char* category, const char* utf8) { LogMessage(LEVEL_FATAL, category, utf8); }

void Jx_LogAPI::RootMessage(const char* levelName, const char* category, int level, int code, const char* source,
                            const char* utf8) {
  // Source "net" with code 7 gives "net#7: "; a null source gives "#7: ". WriteLine escapes the
  // prefix like the other fields.
  std::string prefix = source ? source : "";
  prefix += '#';
  prefix += std::to_string(code);
  prefix += ": ";
  WriteLine(level, levelName ? levelName : "", category, prefix.c_str(), utf8);
}

void Jx_LogAPI::SetLogLevel(int threshold) {
  Jx_MutexLock guard(m_Lock);
  m_Threshold = threshold;
}

int Jx_LogAPI::GetLogLevel() const {
  Jx_MutexLock guard(m_Lock);
  return m_Threshold;
}

void Jx_LogAPI::SetLogName(const char16_t* name) {
  Jx_MutexLock guard(m_Lock);
  m_Name = Jx_XString(name ? name : u"");
}

int Jx_LogAPI::SetProperties(const char16_t* text) {
  Jx_MutexLock guard(m_Lock);
  m_Properties = Jx_XString(text ? text : u"");
  return 0;
}

Jx_XString Jx_LogAPI::GetProperties() const {
  Jx_MutexLock guard(m_Lock);
  // The returned copy is made before `guard` is destroyed, so SetProperties cannot change the text
  // midway.
  return m_Properties;
}

Jx_XString Jx_LogAPI::GetLogFilePath() const {
  Jx_MutexLock guard(m_Lock);
  return m_Path;
}

Jx_XString Jx_LogAPI::GetLogFullPath() const {
  Jx_MutexLock guard(m_Lock);
  return m_FullPath;
}
