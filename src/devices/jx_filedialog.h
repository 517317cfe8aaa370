// The script's file dialogs: open one file, save one file, open several
// files, choose a folder. The object keeps what script set (filter list,
// filter index, default-extension switch, owner) and fills a result record
// with the chosen files as virtual file objects.
//
// Two roads lead to a dialog: script's command (Jx_DCMD_FileDialog_Open)
// runs Open on "dv-dapi" and its result reaches OnFileDialogCallback on the
// script thread; the upload chooser and the save-as download call Open on
// the script thread themselves. Either way the desktop's dialog runs on the
// toolkit's thread (jx_port_filedialog.h), one at a time, each with its own
// state.
//
// Threads: the setters run on the script thread, Open on either; the
// settings are guarded by their own lock, never held while a dialog is open.
#ifndef JX_FILEDIALOG_H
#define JX_FILEDIALOG_H

#include <vector>

#include "basic/jx_lock.h"
#include "basic/jx_objectptr.h"
#include "devices/jx_deviceserviceobject.h"
#include "devices/jx_virtualfile.h"
#include "port/jx_port_filedialog.h"
#include "window/jx_windowmessagelinks.h"

// Dialog kinds (_EN_FILE_DLG_USAGE_KIND).
enum _EN_FILE_DLG_USAGE_KIND : int {
  JX_FILE_DLG_OPEN = 1,
  JX_FILE_DLG_SAVE = 2,
  JX_FILE_DLG_OPENMULTI = 3,
  JX_FILE_DLG_FOLDER = 4,
};

// What Open fills: the result kind (the dialog kind when the user chose
// something, else unchanged), the file (kinds 1 and 2), the files (kind 3)
// or the folder (kind 4). The caller owns what it holds.
struct _FILEDIALOG_RETURN_VALUE {
  int nKind = -1;
  Jx_ObjectPtrT<Jx_VirtualFile> pFile;
  std::vector<Jx_ObjectPtrT<Jx_VirtualFile>> files;
  Jx_XString folderPath;
};

class Jx_FileDialog : public Jx_DeviceServiceObject {
 public:
  static constexpr const char16_t* kDefaultFilter = u"All(*.*)|*.*|";

  Jx_FileDialog();
  ~Jx_FileDialog() override;

  int SetFilter(const Jx_XString& filter);
  int GetFilter(Jx_XString& filter) const;
  int SetFilterIndex(const int& index);
  int GetFilterIndex(int& index) const;
  int SetDefaultExtension(const int& on);
  int GetDefaultExtension(int& on) const;
  int SetOwnerWnd(JX_HWND owner);
  JX_HWND GetOwnerWnd() const;

  // Shows the dialog of `kind` and fills `result`; width and height -1 when
  // no size is asked for. Blocks until the user closed the dialog. Always 0.
  int Open(const Jx_XString& title, int kind, const Jx_XString& initialFolder, const Jx_XString& fileName,
           _FILEDIALOG_RETURN_VALUE& result, const int& width, const int& height);

  // Script thread: the result record of the dialog command; calls the
  // script function with (reason, folder or undefined, [{filename, path,
  // fullpath}, ...]) and answers its result.
  int OnFileDialogCallback(Jx_DeveiceAPIEventInfo* record);
  int OnDeviceResult(Jx_DeveiceAPIEventInfo* record) override { return OnFileDialogCallback(record); }

  // ---- the rules Open follows, open for tests
  // The filter text as pairs of name and pattern list, each followed by
  // "|"; patterns inside a pair are separated by ";". A name without its
  // pattern at the end is dropped.
  static std::vector<Jx_PortFileFilter> ParseFilter(const Jx_XString& filter);
  // The saved path with the extension of the selected filter (or, for a
  // filter that allows every file, of the next one) appended when the name
  // does not end with it already.
  static Jx_XString CompleteExtension(const Jx_XString& filter, int index, const Jx_XString& path);
  // The dialog's screen rectangle for the asked size: each side at least
  // the kind's minimum and at most the screen's, centred on the screen.
  // False when neither side was asked for (both negative).
  static bool PlaceDialog(int kind, int width, int height, int screenWidth, int screenHeight, int& x, int& y, int& w,
                          int& h);
  // The folder a dialog starts in: a text starting with "./" (or ".\") has
  // each of those replaced by the documents folder; one starting with "%"
  // has its aliases resolved; any other is used only when the folder
  // exists. Empty: the desktop chooses.
  static Jx_XString StartFolder(const Jx_XString& folder);
  // The text with every '\' turned into '/'.
  static Jx_XString ToSlashes(const Jx_XString& text);

 private:
  mutable Jx_Mutex m_SettingsLock;
  Jx_XString m_strFilter JX_GUARDED_BY(m_SettingsLock);
  int m_nFilterIndex JX_GUARDED_BY(m_SettingsLock) = 0;
  int m_nDefaultExtension JX_GUARDED_BY(m_SettingsLock) = 1;
  JX_HWND m_hOwner JX_GUARDED_BY(m_SettingsLock) = nullptr;
};

// The result record of a file dialog (kind 3).
class Jx_FileDialogEventInfo : public Jx_DeveiceAPIEventInfo {
 public:
  int m_nReason = 0;
  Jx_XString m_strFolderPath;
  bool m_bHasFolderPath = false;
  std::vector<Jx_ObjectPtrT<Jx_VirtualFile>> m_Files;
};

#endif  // JX_FILEDIALOG_H
