#include "host/jx_profilexml.h"

#include <fcntl.h>
#include <libxml/tree.h>
#include <pthread.h>
#include <stdio.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "basic/jx_array.h"
#include "basic/jx_dir.h"
#include "basic/jx_file.h"
#include "basic/jx_lock.h"
#include "basic/jx_path.h"
#include "basic/jx_utf16.h"
#include "host/jx_settingtext.h"
#include "host/jx_xmllib.h"
#include "host/jx_xmllimits.h"
#include "host/jx_xmlnode.h"
#include "sysutil/jx_systemutil_path.h"

namespace {

// Splits a value path at '\' and '/' into element names (blank pieces and
// surrounding quotes dropped, as for every list the host splits).
int SplitValuePath(const Jx_XString& path, Jx_XStrArray& names) {
  names.Parse(path.GetData(), u"\\/", 0, 1, 1, 1, 1, 0);
  return names.GetSize();
}

// Whether the file can hold the text: XML has no place for most control
// characters, U+FFFE and U+FFFF, and a lone surrogate has no UTF-8 form.
// One such character, once saved, makes the whole profile unreadable.
bool IsXmlText(const Jx_XString& text) {
  const std::u16string_view units = text.View();
  for (char16_t c : units) {
    if (c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r') return false;
    if (c == 0xFFFE || c == 0xFFFF) return false;
  }
  return JxIsWellFormedUtf16(units);
}

// Profiles written by a worker (SaveInBackground): a load or save of the
// same file waits for its write first, so this process never reads or
// writes over a file whose write is still under way.
Jx_Mutex g_writesLock;
std::condition_variable g_writesDone;
std::vector<Jx_XString> g_writesUnderWay JX_GUARDED_BY(g_writesLock);
// A background write failed since WaitForBackgroundSaves last said so.
std::atomic<bool> g_writeFailed{false};

bool IsBeingWritten(const Jx_XString& path) JX_REQUIRES(g_writesLock) {
  return std::find(g_writesUnderWay.begin(), g_writesUnderWay.end(), path) != g_writesUnderWay.end();
}

void WaitForWriteOf(const Jx_XString& path) {
  Jx_MutexLock hold(g_writesLock);
  while (IsBeingWritten(path)) hold.Wait(g_writesDone);
}

// Waits for a write of the same file under way, then marks this one.
void BeginWriteOf(const Jx_XString& path) {
  Jx_MutexLock hold(g_writesLock);
  while (IsBeingWritten(path)) hold.Wait(g_writesDone);
  g_writesUnderWay.push_back(path);
}

void EndWriteOf(const Jx_XString& path) {
  // Woken under the lock: a waiter that sees the write ended (the program
  // at its end, in WaitForBackgroundSaves) goes on only once this thread
  // has let go of the condition, which the program's end then destroys.
  Jx_MutexLock hold(g_writesLock);
  auto it = std::find(g_writesUnderWay.begin(), g_writesUnderWay.end(), path);
  if (it != g_writesUnderWay.end()) g_writesUnderWay.erase(it);
  g_writesDone.notify_all();
}

// Profiles were kept in the cache folder once, where clearing caches lost
// them: one found there, and not yet at `path`, moves to `path` once. An
// existing file at `path` is never replaced.
void MoveFromCacheFolder(const Jx_XString& path, const Jx_XString& file) {
  if (Jx_Dir::IsExist(path)) return;
  Jx_XString cacheFolder;
  Jx_SystemUtil::GetSettingXmlPath(cacheFolder);
  const Jx_XString old = Jx_Path::Join(cacheFolder, file);
  if (old == path || !Jx_Dir::IsExist(old)) return;
  const std::string from = Jx_Path::ToSystemPath(old), to = Jx_Path::ToSystemPath(path);
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return;
  // Another file system (or one without that rename): copied, then removed.
  if (errno != EXDEV && errno != EINVAL) return;
  if (Jx_File::Copy(old, path, true, JX_WRITE_ATOMIC | JX_WRITE_PRIVATE)) Jx_File::Delete(old);
}

}  // namespace

Jx_ProfileXml::~Jx_ProfileXml() { Close(); }

int Jx_ProfileXml::Close() {
  m_pKeyNode = nullptr;
  m_pSettingsNode = nullptr;
  m_pCommonNode = nullptr;
  FreeDoc();
  m_strFilePath.Empty();
  return 0;
}

int Jx_ProfileXml::Load(const Jx_XString& key, const Jx_XString& bootstrap, const Jx_XString& name) {
  Close();
  const Jx_XString file = Jx_Path::ToSlashes(name);
  Jx_XString folder;
  if (Jx_SystemUtil::GetProfileFolderPath(folder) != 0) Jx_SystemUtil::GetSettingXmlPath(folder);
  const Jx_XString path = Jx_Path::Join(folder, file);
  MoveFromCacheFolder(path, file);
  if (!IsXmlText(key) || !IsXmlText(bootstrap)) {
    JxReportUnusableSettingFile(path, u"the key or bootstrap address holds characters it cannot store");
    return -1;
  }
  m_strFilePath = path;
  WaitForWriteOf(m_strFilePath);

  // The new file holds an empty document, which the next load makes again
  // if a system crash loses it: not worth a flush to the disk on a first
  // start.
  if (!Jx_Dir::IsExist(m_strFilePath) && SaveWith(JX_WRITE_ATOMIC | JX_WRITE_NO_SYNC) != 0) return -1;

  Jx_Buffer bytes;
  // A profile that exists but cannot be read (held by another copy, not a
  // file, too large) is left exactly as it is: the run goes on without it.
  if (Jx_File::ReadFile(m_strFilePath, bytes) != 0) {
    JxReportUnusableSettingFile(m_strFilePath, u"it cannot be read");
    FreeDoc();
    return -1;
  }
  if (bytes.IsEmpty()) {
    // Nothing to lose in an empty file: a fresh document is written for the
    // next load; this one has nothing to read.
    FreeDoc();
    Save();
    FreeDoc();
    return -1;
  }
  xmlNode* root = LoadXML(bytes) ? GetRootNode() : nullptr;
  if (!root) {
    JxReportUnusableSettingFile(m_strFilePath, u"it is not well-formed XML");
    return -1;
  }

  Jx_XmlNode rootCursor(root);
  if (rootCursor.CompareTag(u"drovana") == 0 || rootCursor.CompareTag(u"brisquell") == 0) {
    for (xmlNode* child = rootCursor.GetFirstChild(); child; child = Jx_XmlNode(child).GetNext()) {
      Jx_XmlNode cursor(child);
      if (cursor.CompareTag(u"key") != 0) continue;
      Jx_XString id, vadl;
      cursor.GetAttrStr(u"id", id);
      cursor.GetAttrStr(u"vadl", vadl);
      if (jx_wcsicmp(id.GetData(), key.GetData()) == 0 && jx_wcsicmp(vadl.GetData(), bootstrap.GetData()) == 0) {
        m_pKeyNode = child;
        break;
      }
    }
  }
  if (!m_pKeyNode) {
    m_pKeyNode = rootCursor.AppendChild(u"key");
    if (!m_pKeyNode) return -1;
    Jx_XmlNode(m_pKeyNode).SetAttrStr(u"id", key.GetData());
    Jx_XmlNode(m_pKeyNode).SetAttrStr(u"vadl", bootstrap.GetData());
  }
  m_pSettingsNode = rootCursor.GetChild(u"settings", 0);
  if (!m_pSettingsNode) m_pSettingsNode = rootCursor.AppendChild(u"settings");
  m_pCommonNode = rootCursor.GetChild(u"common", 0);
  if (!m_pCommonNode) m_pCommonNode = rootCursor.AppendChild(u"common");
  return (m_pSettingsNode && m_pCommonNode) ? 0 : -1;
}

int Jx_ProfileXml::Save() { return SaveWith(JX_WRITE_ATOMIC); }

// The profile holds the application's private values: the user's alone,
// whichever writer saves it.
int Jx_ProfileXml::SaveWith(int writeFlags) {
  Jx_Buffer bytes;
  if (Serialize(bytes) != 0) return -1;
  WaitForWriteOf(m_strFilePath);
  if (Jx_File::WriteFile(m_strFilePath, bytes.GetData(), bytes.GetLength(), writeFlags | JX_WRITE_PRIVATE) >=
      bytes.GetLength())
    return 0;
  JxReportUnsavedSettingFile(m_strFilePath);
  return -1;
}

int Jx_ProfileXml::Serialize(Jx_Buffer& bytes) {
  if (m_strFilePath.IsEmpty()) return -1;
  if (!m_pDoc) {
    // Writing an empty document over a profile that could not be loaded
    // would lose every setting in it.
    if (Jx_File::GetFileSize(m_strFilePath) > 0) return -1;
    if (!CreateLibXml2()) return -1;
  }
  xmlNode* root = GetRootNode();
  if (!root) return -1;
  Jx_XmlNode(root).SetName(u"drovana");
  return SaveXML(bytes, "utf-8", 1) ? 0 : -1;
}

int Jx_ProfileXml::SaveInBackground() {
  Jx_Buffer bytes;
  if (Serialize(bytes) != 0) return -1;
  const Jx_XString path = m_strFilePath;
  BeginWriteOf(path);
  try {
    std::thread([path, bytes = std::move(bytes)] {
      pthread_setname_np(pthread_self(), "dv-profile");
      if (Jx_File::WriteFile(path, bytes.GetData(), bytes.GetLength(), JX_WRITE_ATOMIC | JX_WRITE_PRIVATE) <
          bytes.GetLength()) {
        // The file keeps its old content, which is what the next load reads.
        g_writeFailed = true;
        JxReportUnsavedSettingFile(path);
      }
      EndWriteOf(path);
    }).detach();
  } catch (const std::system_error&) {
    EndWriteOf(path);
    return SaveWith(JX_WRITE_ATOMIC);
  }
  return 0;
}

int Jx_ProfileXml::WaitForBackgroundSaves() {
  Jx_MutexLock hold(g_writesLock);
  while (!g_writesUnderWay.empty()) hold.Wait(g_writesDone);
  return g_writeFailed.exchange(false) ? -1 : 0;
}

// ------------------------------------------------------------- attributes

int Jx_ProfileXml::GetAttr(xmlNode* node, const char16_t* name, Jx_XString& value) {
  Jx_XmlNode cursor(node);
  if (!node || !name || !cursor.IsHaveAttr(name)) return -1;
  cursor.GetAttrStr(name, value);
  return 0;
}

int Jx_ProfileXml::SetAttr(xmlNode* node, const char16_t* name, const Jx_XString& value) {
  if (!node || !name || !IsXmlText(value)) return -1;
  return Jx_XmlNode(node).SetAttrStr(name, value.GetData()) ? 0 : -1;
}

int Jx_ProfileXml::GetPrivateSettingValue(const char16_t* name, Jx_XString& value) const {
  return GetAttr(m_pKeyNode, name, value);
}
int Jx_ProfileXml::GetPublicSettingValue(const char16_t* name, Jx_XString& value) const {
  return GetAttr(m_pSettingsNode, name, value);
}
int Jx_ProfileXml::SetPrivateSettingValue(const char16_t* name, const Jx_XString& value) {
  return SetAttr(m_pKeyNode, name, value);
}
int Jx_ProfileXml::SetPublicSettingValue(const char16_t* name, const Jx_XString& value) {
  return SetAttr(m_pSettingsNode, name, value);
}

// ----------------------------------------------------------------- values

int Jx_ProfileXml::GetValue(xmlNode* base, const Jx_XString& path, Jx_XString& value) {
  Jx_XStrArray names;
  if (!base || SplitValuePath(path, names) <= 0) return -1;
  xmlNode* node = base;
  for (int i = 0; i < names.GetSize() && node; ++i) node = Jx_XmlNode(node).GetChild(names[i].GetData(), 0);
  if (!node) return -1;
  const char* text = Jx_XmlNode(node).GetValue();
  value = text ? Jx_XString::FromUtf8(text) : Jx_XString();
  return 0;
}

int Jx_ProfileXml::SetValue(xmlNode* base, const Jx_XString& path, const Jx_XString& value) {
  Jx_XStrArray names;
  if (!base || SplitValuePath(path, names) <= 0 || !IsXmlText(value)) return -1;
  // So is a path nested deeper than the XML reader follows (the profile's
  // own elements stand above the path).
  if (names.GetSize() > kJxXmlMaxDepth - 8) return -1;
  // A name the file format cannot hold would make the whole profile
  // unreadable on the next load.
  for (int i = 0; i < names.GetSize(); ++i) {
    Jx_AString utf8 = JxXmlUtf8(names[i].GetData(), names[i].GetLength());
    if (xmlValidateName(reinterpret_cast<const xmlChar*>(utf8.GetData()), 0) != 0) return -1;
  }
  xmlNode* node = base;
  for (int i = 0; i < names.GetSize() && node; ++i) {
    Jx_XmlNode cursor(node);
    xmlNode* child = cursor.GetChild(names[i].GetData(), 0);
    node = child ? child : cursor.AppendChild(names[i].GetData());
  }
  if (!node) return -1;
  return Jx_XmlNode(node).SetValue(value.GetData(), 1) ? 0 : -1;
}

int Jx_ProfileXml::RemoveValue(xmlNode* base, const Jx_XString& path) {
  Jx_XStrArray names;
  if (!base || SplitValuePath(path, names) <= 0) return -1;
  xmlNode* parent = nullptr;
  xmlNode* node = base;
  for (int i = 0; i < names.GetSize() && node; ++i) {
    parent = node;
    node = Jx_XmlNode(node).GetChild(names[i].GetData(), 0);
  }
  if (!node) return -1;
  return Jx_XmlNode(parent).RemoveChild(node) ? 0 : -1;
}

int Jx_ProfileXml::GetPrivateProfileValue(const Jx_XString& path, Jx_XString& value) const {
  return GetValue(m_pKeyNode, path, value);
}
int Jx_ProfileXml::GetPublicProfileValue(const Jx_XString& path, Jx_XString& value) const {
  return GetValue(m_pCommonNode, path, value);
}
int Jx_ProfileXml::SetPrivateProfileValue(const Jx_XString& path, const Jx_XString& value) {
  return SetValue(m_pKeyNode, path, value);
}
int Jx_ProfileXml::SetPublicProfileValue(const Jx_XString& path, const Jx_XString& value) {
  return SetValue(m_pCommonNode, path, value);
}
int Jx_ProfileXml::RemovePrivateProfileValue(const Jx_XString& path) { return RemoveValue(m_pKeyNode, path); }
int Jx_ProfileXml::RemovePublicProfileValue(const Jx_XString& path) { return RemoveValue(m_pCommonNode, path); }
