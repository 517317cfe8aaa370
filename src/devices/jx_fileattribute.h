// One listed entry of a folder listing: name, attribute bits, three times,
// size in kilobytes and two owner texts (always empty).
#ifndef JX_FILEATTRIBUTE_H
#define JX_FILEATTRIBUTE_H

#include <cstdint>
#include <string>

#include "basic/jx_object.h"
#include "basic/jx_xstring.h"

enum : int {
  JX_FILEATTR_READONLY = 0x01,
  JX_FILEATTR_HIDDEN = 0x02,
  JX_FILEATTR_DIRECTORY = 0x10,
  JX_FILEATTR_NORMAL = 0x80,
};

class Jx_FileAttribute : public Jx_Object {
 public:
  Jx_FileAttribute() = default;
  // Reads the entry's status without following a link (a link is listed
  // as an entry of its own, neither folder nor ordinary file). 1, or 0
  // when the status cannot be read.
  int GetStat(const Jx_XString& folder, const Jx_XString& name);
  // The same for the entry `entry` (the system's bytes) of the open folder
  // `folderFd`.
  int GetStatAt(int folderFd, const char* entry);
  int GetFileName(Jx_XString& out) const;
  int GetUserId(Jx_XString& out) const;
  int GetGroupId(Jx_XString& out) const;
  int GetAccessTime(int64_t& out) const;
  int GetModifyTime(int64_t& out) const;
  int GetCreateTime(int64_t& out) const;
  int GetFileSize(double& out) const;
  int IsDirectory() const { return (m_nAttributes & JX_FILEATTR_DIRECTORY) ? 1 : 0; }
  int IsHidden() const { return (m_nAttributes & JX_FILEATTR_HIDDEN) ? 1 : 0; }
  int IsReadOnly() const { return (m_nAttributes & JX_FILEATTR_READONLY) ? 1 : 0; }
  int IsLink() const { return 0; }
  int Set(const Jx_FileAttribute& other);

  // Appends the entry as one object of the "fileattrlist" JSON text.
  void AppendJson(std::string& out) const;

 private:
  Jx_XString m_strName;
  int m_nAttributes = JX_FILEATTR_NORMAL;
  int64_t m_nAccessTime = 0;
  int64_t m_nModifyTime = 0;
  int64_t m_nCreateTime = 0;
  double m_dSize = 0;
  Jx_XString m_strUserId;
  Jx_XString m_strGroupId;
};

// Appends `text` as a JSON string (quotes, backslashes and control
// characters escaped).
void JxAppendJsonString(std::string& out, const Jx_XString& text);

#endif  // JX_FILEATTRIBUTE_H
