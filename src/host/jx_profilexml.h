// One profile file of the profile folder (below $XDG_DATA_HOME, so that
// clearing caches keeps it): "drovana.xml" (per-application settings,
// private values, shared values, runtime-wide settings) or
// "drovana_dev.xml" (developer switches, only read).
//
// Layout: root "drovana"; one "key" element per application (attributes
// "id" and "vadl", then its private settings; its child elements are its
// private values); "settings" (runtime-wide settings as attributes);
// "common" (values shared by all applications). A value is named by a
// path of element names separated by '\' or '/'.
//
// Results are 0 for success and -1 for failure. A profile that exists but
// cannot be read or parsed is never written over. Not thread-safe,
// except that a load or save waits for a background save of the same file.
#ifndef JX_PROFILEXML_H
#define JX_PROFILEXML_H

#include "basic/jx_xstring.h"
#include "host/jx_xmldoc.h"

class Jx_ProfileXml : public Jx_XmlDoc {
 public:
  Jx_ProfileXml() = default;
  ~Jx_ProfileXml() override;

  // Opens `name` in the profile folder and finds (or adds) the key element
  // of the key and bootstrap address, "settings" and "common". A file of
  // that name that earlier runs kept in the settings folder below the cache
  // folder is moved over first, unless the profile folder has one. A
  // missing file is made first; an empty one is made anew, and this load
  // fails.
  int Load(const Jx_XString& key, const Jx_XString& bootstrap, const Jx_XString& name);
  // Writes the document (root renamed "drovana") as indented UTF-8: 0, or
  // -1 when the file could not take it (it then keeps its old content). With
  // no document loaded, a new empty one is written, but only where no
  // non-empty file stands.
  int Save();
  // The same document written by a worker thread, so that the caller does
  // not wait for the disk: 0 when the write was handed over (or done here
  // when no thread could start), -1 when there is nothing to write. The
  // file is replaced whole once its bytes are on the disk, as Save does; a
  // later Load or Save of the same file in this process waits for it.
  int SaveInBackground();
  // Waits until every write SaveInBackground handed over has ended. -1 when
  // one of them (since the last call) could not be written, else 0; each
  // such failure is also reported as it happens.
  static int WaitForBackgroundSaves();
  // Forgets the elements and the document and clears the path; 0.
  int Close();
  Jx_XString GetFilePath() const { return m_strFilePath; }

  // Attributes of the key element (private) or of "settings" (public).
  int GetPrivateSettingValue(const char16_t* name, Jx_XString& value) const;
  int GetPublicSettingValue(const char16_t* name, Jx_XString& value) const;
  int SetPrivateSettingValue(const char16_t* name, const Jx_XString& value);
  int SetPublicSettingValue(const char16_t* name, const Jx_XString& value);

  // Values by path below the key element (private) or "common" (public).
  // Reading gives the text of the last element ("" when it holds none).
  int GetPrivateProfileValue(const Jx_XString& path, Jx_XString& value) const;
  int GetPublicProfileValue(const Jx_XString& path, Jx_XString& value) const;
  // Writing adds missing elements and replaces everything below the last
  // one by the text. A component that is not a valid element name, or a
  // text with characters the file cannot hold, is refused (-1) before
  // anything changes; the setting setters refuse such texts too.
  int SetPrivateProfileValue(const Jx_XString& path, const Jx_XString& value);
  int SetPublicProfileValue(const Jx_XString& path, const Jx_XString& value);
  // Removes the last element of the path with everything below it.
  int RemovePrivateProfileValue(const Jx_XString& path);
  int RemovePublicProfileValue(const Jx_XString& path);

  bool HasKeyNode() const { return m_pKeyNode != nullptr; }
  bool HasSettingsNode() const { return m_pSettingsNode != nullptr; }

 private:
  int SaveWith(int writeFlags);
  // The document as the file's bytes; -1 when there is none to write.
  int Serialize(Jx_Buffer& bytes);
  static int GetAttr(xmlNode* node, const char16_t* name, Jx_XString& value);
  static int SetAttr(xmlNode* node, const char16_t* name, const Jx_XString& value);
  static int GetValue(xmlNode* base, const Jx_XString& path, Jx_XString& value);
  static int SetValue(xmlNode* base, const Jx_XString& path, const Jx_XString& value);
  static int RemoveValue(xmlNode* base, const Jx_XString& path);

  Jx_XString m_strFilePath;
  xmlNode* m_pKeyNode = nullptr;
  xmlNode* m_pSettingsNode = nullptr;
  xmlNode* m_pCommonNode = nullptr;
};

#endif  // JX_PROFILEXML_H
