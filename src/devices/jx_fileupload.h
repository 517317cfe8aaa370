// File upload and download for script.
//
// Jx_FileUpload keeps named upload items, each holding the files the user
// last chose for it with an open dialog (FindClick); the upload binding
// sends them as a multipart form through the host's load road.
// Jx_FileDownload decides where a download goes (a folder or file script
// names, after the access check, or the user's choice in a save dialog)
// and starts the download on the load road, which writes the answer into
// that file only when the transfer succeeded (the file there before stays
// whole otherwise).
//
// Threads: the script thread only. The dialogs run modally on it.
#ifndef JX_FILEUPLOAD_H
#define JX_FILEUPLOAD_H

#include <cstdint>
#include <vector>

#include "basic/jx_objectptr.h"
#include "devices/jx_deviceserviceobject.h"
#include "devices/jx_virtualfile.h"
#include "port/jx_port_window.h"

class Jx_FileUploadItem : public Jx_Object {
 public:
  Jx_FileUploadItem() = default;
  explicit Jx_FileUploadItem(const Jx_XString& name) : m_strName(name) {}
  Jx_XString GetName() const override { return m_strName; }
  void SetName(const Jx_XString& name) override { m_strName = name; }
  void SetName(const char16_t* name) { m_strName = Jx_XString(name ? name : u""); }

  // The files last chosen, in the dialog's order.
  std::vector<Jx_ObjectPtrT<Jx_VirtualFile>> m_Files;

 private:
  Jx_XString m_strName;
};

class Jx_FileUpload : public Jx_DeviceServiceObject {
 public:
  Jx_FileUpload() = default;
  explicit Jx_FileUpload(const Jx_XString& name) : m_strName(name) {}
  Jx_XString GetName() const override { return m_strName; }
  void SetName(const Jx_XString& name) override { m_strName = name; }

  void SetOwnerWnd(JX_HWND owner) { m_hOwner = owner; }
  JX_HWND GetOwnerWnd() const { return m_hOwner; }

  // The items in the order they were appended.
  std::vector<Jx_ObjectPtrT<Jx_FileUploadItem>>& Items() { return m_Items; }
  // The first item of that name (exact comparison), or null.
  Jx_FileUploadItem* FindItem(const Jx_XString& name) const;

  // Lets the user choose the item's files (several: more than one); they
  // replace the item's files as a whole. 0 when files were chosen, -1 when
  // the user chose nothing (the item keeps its files).
  int FindClick(Jx_FileUploadItem* item, int several, const Jx_XString& filter, int filterIndex);

  // Whether script may send the local file: one the user chose through
  // this upload's dialogs, or a path that passes the file access rules
  // (the documents folder; elsewhere only with the host's non-private file
  // access and a trusted folder or the user's answer).
  bool MayUpload(const Jx_XString& path);

 private:
  Jx_XString m_strName;
  JX_HWND m_hOwner = nullptr;
  std::vector<Jx_ObjectPtrT<Jx_FileUploadItem>> m_Items;
  // Every path the user chose, also those since replaced.
  std::vector<Jx_XString> m_Chosen;
};

class Jx_FileDownload : public Jx_DeviceServiceObject {
 public:
  void SetOwnerWnd(JX_HWND owner) { m_hOwner = owner; }
  JX_HWND GetOwnerWnd() const { return m_hOwner; }

  // Chooses the target and starts the download; the load's id, or 0 when
  // nothing was started (refused, cancelled, not writable, no request).
  // `startFolder` (may be null) is the save dialog's first folder and
  // receives the chosen path, or is cleared for a given target. `spare` is
  // not used.
  intptr_t Download(Jx_PlatformGlobal* host, const Jx_XString& url, const Jx_XString& fileName,
                    const Jx_XString& targetPath, const Jx_XString* headerLines,
                    const Jx_XString* additionalPostData, const Jx_XString* spare, Jx_XString* startFolder,
                    Jx_XString filter, int filterIndex, Jx_XString mode);

  // ---- the rules Download follows, open for tests
  // The save dialog's filter for the file name, mode, filter and index.
  static void ChooseFilter(const Jx_XString& fileName, const Jx_XString& mode, const Jx_XString& filter,
                           int filterIndex, Jx_XString& outFilter, int& outIndex);
  // The file a given target names: the target (aliases resolved) with the
  // file name appended, normalised and made canonical. False for a file
  // name that is not a plain name (a separator, "." or ".."), or a path
  // that cannot be made canonical.
  static bool TargetFile(const Jx_XString& targetPath, const Jx_XString& fileName, Jx_XString& out);
  // 0 when a finished download can be put at the path (a file that may be
  // replaced, or none, in a folder that takes new files), else the errno
  // that tells why not.
  static int CheckWritable(const Jx_XString& path);

 private:
  JX_HWND m_hOwner = nullptr;
};

#endif  // JX_FILEUPLOAD_H
