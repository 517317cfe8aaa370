// The script-visible file object: opens, reads (by length or by line),
// writes, seeks and closes one file with its code page, and carries out
// the path operations of file system requests (remove, existence, copy,
// move, folders, listings).
//
// Paths from script are resolved (aliases between percent signs, relative
// paths under the documents folder, normalisation) and made canonical; the
// canonical path is both what the access check decides on and what the
// operation uses. A path outside the documents folder needs the
// application's non-private file access and a trusted folder or the user's
// answer (message 2048 to the platform object; the operation then waits
// and its reply command finishes it). Without a platform object or its
// window nothing outside the documents folder is allowed, except for an
// object marked for internal use (the update engine's folder deletion).
//
// Threads: the operations run on "dv-dapi" or on the script thread, each
// under the object's operation lock (the commands take it); results and
// callbacks on the script thread.
#ifndef JX_VIRTUALFILE_H
#define JX_VIRTUALFILE_H

#include <cstdint>
#include <string>

#include "basic/jx_buffer.h"
#include "basic/jx_file.h"
#include "devices/jx_deviceserviceobject.h"

// Error codes and texts (SetError, GetError).
enum : int {
  JX_VF_EPARAM = 1,
  JX_VF_EIO = 1101,
  JX_VF_EPERM = 1102,
  JX_VF_EPATTERN = 1103,
  JX_VF_EREMOVE = 1104,
  JX_VF_ENOTFOUND = 1105,
  JX_VF_EEXIST = 1106,
  JX_VF_EBIG = 1108,
};

// Operation flags of a confirmation (the request's first value).
enum : int {
  JX_VFOP_COPY = 0x2000,  // with OPEN: copy
  JX_VFOP_MOVE = 0x4000,  // with OPEN: move
  JX_VFOP_OPEN = 0x10000,
  JX_VFOP_REMOVE = 0x20000,
  JX_VFOP_EXIST = 0x40000,
  JX_VFOP_MKDIR = 0x80000,
  JX_VFOP_RMDIR = 0x100000,
  JX_VFOP_RENAMEDIR = 0x200000,  // the text holds two paths joined by "|"
};

// Result of an operation that may wait for the user.
enum : int { JX_VF_PENDING = 2 };

// Success reasons.
enum : int {
  JX_VFR_OPEN = 1, JX_VFR_CLOSE, JX_VFR_READ, JX_VFR_READLINE, JX_VFR_SEEK, JX_VFR_WRITE, JX_VFR_REMOVE,
  JX_VFR_FILELIST, JX_VFR_FILESIZE, JX_VFR_ISEXIST, JX_VFR_MKDIR, JX_VFR_RMDIR, JX_VFR_RENAMEDIR, JX_VFR_COPY,
  JX_VFR_MOVE,
};

class Jx_VirtualFile : public Jx_DeviceServiceObject {
 public:
  Jx_VirtualFile();
  explicit Jx_VirtualFile(const Jx_XString& name);
  ~Jx_VirtualFile() override;

  Jx_XString GetName() const override { return m_strName; }
  void SetName(const Jx_XString& name) override { m_strName = name; }
  virtual void SetName(const char16_t* name) { m_strName = Jx_XString(name ? name : u""); }

  // Allows paths outside the documents folder without a platform object:
  // for the system's own folder deletion, never for script's objects.
  void SetInternalAccess(int on) { m_bInternalAccess = on; }

  // ---- the file (reasons 1 to 6 and 9)
  // 0 finished (ok 1 or 0), JX_VF_PENDING waiting for the user.
  int Open(const Jx_XString& path, int flags, int& ok, int sync);
  // 0; ok is the file layer's close result.
  int Close(int& ok);
  // Reads `length` bytes (0 or less: to the end of the file). Binary mode:
  // the bytes in `bytes`. Text mode: the decoded text, hasText 0 when no
  // byte was read. 0, -1 not open, -2 too large (1108).
  int Read(int length, const Jx_XString& charset, Jx_Buffer& bytes, Jx_XString& text, int& hasText);
  // The next line without its separator; hasLine 0 at the end of the file
  // (an empty line is an empty text with hasLine 1). 0, -1 binary or not
  // open, -2 too long (1108).
  int ReadLine(const Jx_XString& separator, const Jx_XString& charset, Jx_XString& line, int& hasLine);
  // Text mode: `data` is UTF-8 text written in the file's code page.
  // 0 (ok 1), -1 (ok 0).
  int Write(const Jx_Buffer& data, const Jx_XString& charset, int& ok);
  // origin 0 start, 1 current position, 2 end. 0 (ok 1 or 0), -1 not open.
  int Seek(int32_t offset, int origin, int& ok);
  // 0 with the open file's size, -1 (size -1) when not open.
  int GetFileSize(int64_t& size);
  // The open file's path, else the stored path; its folder part (with the
  // last '/'); its name.
  int GetFullPath(Jx_XString& out) const;
  int GetPath(Jx_XString& out) const;
  int GetFileName(Jx_XString& out) const;

  int IsBinary() const { return m_nBinary; }
  int GetCodePage() const { return m_nCodePage; }
  void SetStoredPath(const Jx_XString& path) { m_strStoredPath = path; }
  const Jx_XString& GetStoredPath() const { return m_strStoredPath; }
  void SetDialogMark(int mark) { m_nDialogMark = mark; }

  // ---- errors
  // Records the code and its text: the row index, or -1 (nothing changes)
  // for a code the table does not hold.
  int SetError(int code);
  void GetError(int& code, Jx_XString& text) const;
  static Jx_XString ErrorText(int code);

  // ---- path operations (reasons 7, 8, 10 to 15)
  int Remove(const Jx_XString& path, int& ok, int sync);
  int IsExist(const Jx_XString& path, int& exists, int sync);
  int CreateDirectoryW(const Jx_XString& path, int all, int& ok, int sync);
  int DeleteDirectory(const Jx_XString& path, int all, int& ok, int sync);
  int RenameDirectory(const Jx_XString& path, const Jx_XString& name, int& ok, int sync);
  // Appends the "fileattrlist" JSON text of the folder. 0, -1.
  int GetFileList(const Jx_XString& path, const Jx_XString& pattern, int option, Jx_XString& out);
  // Copy (move 0) or move (move 1) of a file. 0 done, -1 failed (`code`
  // holds the error), JX_VF_PENDING waiting for the user.
  int CopyOrMove(const Jx_XString& source, const Jx_XString& target, int move, int& code, int sync);
  // Finishes an operation the user allowed: `flags` the operation flags,
  // `path` the checked path of the request. 0 with the success reason (and
  // `exists` for an existence test), or the error code (recorded).
  int FinishConfirmed(int flags, const Jx_XString& path, int& reason, int& exists);

  // ---- results
  int OnDeviceResult(Jx_DeveiceAPIEventInfo* record) override;
  int OnVirtualFileCallback(Jx_DeveiceAPIEventInfo* record);

  // The longest text (UTF-16 code units) handed to script; longer reads
  // fail with 1108. Lowered by tests.
  static int s_nMaxScriptText;

 protected:
  void CloseForEnd() override {
    Jx_AutoLock lock(OperationLock());
    if (m_File.IsOpen()) m_File.Close();
    DropReadAhead();
  }

 private:
  enum class Access { kGranted, kRefused, kPending };
  // Alias resolution, documents folder, normalisation, canonical form. 0,
  // or -1 when the path cannot be made canonical.
  int ResolvePath(const Jx_XString& path, Jx_XString& full) const;
  bool IsPersonal(const Jx_XString& full) const;
  // The access decision on a canonical path; refused records 1102, pending
  // has asked the user with `askText` (the path when empty).
  Access CheckAccess(const Jx_XString& full, int flags, int sync, const Jx_XString& askText = Jx_XString());
  int OpenResolved(const Jx_XString& full, int flags);
  void DropReadAhead();
  // Puts the file position back where script sees it (before the bytes the
  // read-ahead holds) and drops them.
  void RewindReadAhead();
  int RemoveFolder(const Jx_XString& full, int all);
  int DetectCodePage(const uint8_t* data, size_t length, size_t& skip) const;

  Jx_File m_File;
  int m_nBinary = 0;
  int m_nCodePage = -1;
  std::string m_ReadAhead;
  size_t m_nReadAheadOff = 0;
  // The last separator coded for line reads, and its code page.
  Jx_XString m_strSeparator;
  int m_nSeparatorCodePage = -1;
  std::string m_SeparatorBytes;
  int m_nDialogMark = 0;
  Jx_XString m_strStoredPath;
  int m_nErrorCode = 0;
  Jx_XString m_strErrorText;
  Jx_XString m_strName;
  int m_bInternalAccess = 0;
};

#endif  // JX_VIRTUALFILE_H
