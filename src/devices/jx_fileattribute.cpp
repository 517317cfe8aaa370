/*
 * Takes a folder entry's status from statx into one record and writes that record as JSON. GetStat
 * builds a path and hands it to GetStatAt, which fills the fields; the getters, Set and AppendJson
 * only pass on what was stored. A failed read returns 0 and leaves the attribute bits, times and
 * size as they were, so the return value has to be looked at before the fields.
 */
#include "devices/jx_fileattribute.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>

#include <cstdio>
#include <string>

#include "basic/jx_path.h"

namespace {

// The times' text form: local time, "2026-12-14 08:46:27".
void AppendTime(std::string& out, int64_t seconds) {
  const time_t t = static_cast<time_t>(seconds);
  struct tm local;
  char text[32] = "";
  // localtime_r gives null when the year does not fit its field; text then stays empty and the
  // JSON gets "" as the time. With a four-digit year the text takes 19 characters of the 32.
  if (localtime_r(&t, &local)) strftime(text, sizeof(text), "%Y-%m-%d %H:%M:%S", &local);
  out += '"';
  out += text;
  out += '"';
}

}  // namespace

void JxAppendJsonString(std::string& out, const Jx_XString& text) {
  const std::string utf8 = text.ToUtf8();
  out += '"';
  for (const char c : utf8) {
    // Where char is signed, the bytes of a UTF-8 sequence are negative and would pass the test
    // below 0x20; as unsigned they go to the output unchanged.
    const auto u = static_cast<unsigned char>(c);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      default:
        if (u < 0x20 || u == 0x7F) {
          char escaped[8];
          snprintf(escaped, sizeof(escaped), "\\u%04x", u);
          out += escaped;
        } else {
          out += c;
        }
    }
  }
  out += '"';
}

int Jx_FileAttribute::GetStat(const Jx_XString& folder, const Jx_XString& name) {
  // The name is the system's own entry name: taken as it is (a '\\' in it
  // is part of the name, not a separator).
  std::string path = Jx_Path::ToSystemPath(folder);
  const std::string entry = name.ToUtf8();
  // A '/' would make the name reach into another folder, so it is refused before anything is
  // stored.
  if (path.empty() || entry.empty() || entry.find('/') != std::string::npos) return 0;
  if (path.back() != '/') path += '/';
  path += entry;
  const int read = GetStatAt(AT_FDCWD, path.c_str());
  // GetStatAt stored the whole path as the name; the entry's own name replaces it, also after a
  // failed read.
  m_strName = name;
  return read;
}

int Jx_FileAttribute::GetStatAt(int folderFd, const char* entry) {
  m_strName = Jx_XString::FromUtf8(entry);
  struct statx st;
  if (statx(folderFd, entry, AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &st) != 0) return 0;
  if (S_ISDIR(st.stx_mode))
    m_nAttributes = JX_FILEATTR_DIRECTORY;
  else if (S_ISREG(st.stx_mode))
    m_nAttributes = JX_FILEATTR_NORMAL;
  if (!(st.stx_mode & S_IWUSR)) m_nAttributes |= JX_FILEATTR_READONLY;
  m_nAccessTime = st.stx_atime.tv_sec;
  m_nModifyTime = st.stx_mtime.tv_sec;
  // Without a birth time the status change time stands in.
  m_nCreateTime = (st.stx_mask & STATX_BTIME) ? st.stx_btime.tv_sec : st.stx_ctime.tv_sec;
  const uint64_t size = st.stx_size;
  // Rounds up to whole kilobytes: 0 stays 0, 1 and 1024 give 1, 1025 gives 2.
  m_dSize = static_cast<double>(size / 1024 + (size % 1024 ? 1 : 0));
  m_strUserId = Jx_XString();
  m_strGroupId = Jx_XString();
  return 1;
}

int Jx_FileAttribute::GetFileName(Jx_XString& out) const {
  out = m_strName;
  return 0;
}
int Jx_FileAttribute::GetUserId(Jx_XString& out) const {
  out = m_strUserId;
  return 0;
}
int Jx_FileAttribute::GetGroupId(Jx_XString& out) const {
  out = m_strGroupId;
  return 0;
}
int Jx_FileAttribute::GetAccessTime(int64_t& out) const {
  out = m_nAccessTime;
  return 0;
}
int Jx_FileAttribute::GetModifyTime(int64_t& out) const {
  out = m_nModifyTime;
  return 0;
}
int Jx_FileAttribute::GetCreateTime(int64_t& out) const {
  out = m_nCreateTime;
  return 0;
}
int Jx_FileAttribute::GetFileSize(double& out) const {
  out = m_dSize;
  return 0;
}

// Copies field by field, so a new field has to be added here too.
int Jx_FileAttribute::Set(const Jx_FileAttribute& other) {
  m_strName = other.m_strName;
  m_nAttributes = other.m_nAttributes;
  m_nAccessTime = other.m_nAccessTime;
  m_nModifyTime = other.m_nModifyTime;
  m_nCreateTime = other.m_nCreateTime;
  m_dSize = other.m_dSize;
  m_strUserId = other.m_strUserId;
  m_strGroupId = other.m_strGroupId;
  return 0;
}

void Jx_FileAttribute::AppendJson(std::string& out) const {
  out += "{\"accesstime\":";
  AppendTime(out, m_nAccessTime);
  out += ",\"createtime\":";
  AppendTime(out, m_nCreateTime);
  out += ",\"filename\":";
  JxAppendJsonString(out, m_strName);
  out += ",\"groupid\":";
  JxAppendJsonString(out, m_strGroupId);
  out += ",\"modifytime\":";
  AppendTime(out, m_nModifyTime);
  // The size is a whole number of kilobytes: written with six decimals
  // whatever the locale's decimal mark is.
  char size[64];
  snprintf(size, sizeof(size), ",\"size\":%lld.000000", static_cast<long long>(m_dSize));
  out += size;
  out += ",\"userid\":";
  JxAppendJsonString(out, m_strUserId);
  out += IsDirectory() ? ",\"isdirectory\":true" : ",\"isdirectory\":false";
  out += IsReadOnly() ? ",\"isreadonly\":true}" : ",\"isreadonly\":false}";
}
