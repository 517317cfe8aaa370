// The device commands of virtual files: one class per operation script can
// ask of a file, and the reply command that finishes an operation after the
// user's answer. Each Execute runs the operation under the file's
// operation lock, reports a success (Jx_VirtualFileEventInfo with its
// reason) or a failure (Jx_TextEventInfo with the file's error) in message
// 1794 (nothing while the operation waits for the user) and deletes the
// command.
#ifndef JX_VIRTUALFILECOMMANDS_H
#define JX_VIRTUALFILECOMMANDS_H

#include "basic/jx_buffer.h"
#include "devices/jx_deviceapicommand.h"
#include "devices/jx_virtualfile.h"

class Jx_VirtualFileCommand : public Jx_DeviceAPICommand {
 public:
  Jx_VirtualFileCommand(Jx_Window* window, Jx_VirtualFile* file) : Jx_DeviceAPICommand(window, file) {}
  ~Jx_VirtualFileCommand() override {}

 protected:
  Jx_VirtualFile* File() const { return static_cast<Jx_VirtualFile*>(m_pTarget.Get()); }
  // A success record of the reason (empty texts, no data, value 0).
  Jx_VirtualFileEventInfo* NewSuccess(int reason) const;
  // A failure record with the file's recorded error, or with `code` and its
  // text when given.
  Jx_TextEventInfo* NewFailure(int code = 0) const;
  // The common end: 0 success, JX_VF_PENDING nothing, else the failure.
  Jx_DeveiceAPIEventInfo* Outcome(bool success, bool pending, int reason) const;
  // Delivers and deletes the command.
  int Finish(int sync, Jx_DeveiceAPIEventInfo* record);
};

#define JX_VF_COMMAND_BEGIN(Name)                                                       \
  class Name : public Jx_VirtualFileCommand {                                           \
   public:                                                                              \
    Name(Jx_Window* window, Jx_VirtualFile* file) : Jx_VirtualFileCommand(window, file) {} \
    ~Name() override {}                                                                 \
    int Execute(int sync) override;
#define JX_VF_COMMAND_END \
  }                       \
  ;

JX_VF_COMMAND_BEGIN(Jx_DCMD_VirtualFile_Open)
Jx_XString m_strPath;
int m_nOptions = 0;
JX_VF_COMMAND_END

JX_VF_COMMAND_BEGIN(Jx_DCMD_VirtualFile_Close)
JX_VF_COMMAND_END

JX_VF_COMMAND_BEGIN(Jx_DCMD_VirtualFile_Read)
int m_nLength = 0;
Jx_XString m_strCharset;
JX_VF_COMMAND_END

JX_VF_COMMAND_BEGIN(Jx_DCMD_VirtualFile_ReadLine)
Jx_XString m_strSeparator;
Jx_XString m_strCharset;
JX_VF_COMMAND_END

JX_VF_COMMAND_BEGIN(Jx_DCMD_VirtualFile_Seek)
int m_nOffset = 0;
int m_nOrigin = 0;
JX_VF_COMMAND_END

JX_VF_COMMAND_BEGIN(Jx_DCMD_VirtualFile_Write)
Jx_Buffer m_Data;
Jx_XString m_strCharset;
// The script's data could not be decoded (binary mode, not Base64): the
// write fails with 1 "Parameter error" and writes nothing.
bool m_bBadData = false;
JX_VF_COMMAND_END

JX_VF_COMMAND_BEGIN(Jx_DCMD_VirtualFile_Remove)
Jx_XString m_strPath;
JX_VF_COMMAND_END

JX_VF_COMMAND_BEGIN(Jx_DCMD_VirtualFile_GetFileList)
Jx_XString m_strPath;
Jx_XString m_strPattern;
int m_nOption = 0;
JX_VF_COMMAND_END

JX_VF_COMMAND_BEGIN(Jx_DCMD_VirtualFile_GetFileSize)
JX_VF_COMMAND_END

JX_VF_COMMAND_BEGIN(Jx_DCMD_VirtualFile_IsExist)
Jx_XString m_strPath;
JX_VF_COMMAND_END

JX_VF_COMMAND_BEGIN(Jx_DCMD_VirtualFile_CreateDirectory)
Jx_XString m_strPath;
int m_nOption = 0;
JX_VF_COMMAND_END

JX_VF_COMMAND_BEGIN(Jx_DCMD_VirtualFile_DeleteDirectory)
Jx_XString m_strPath;
int m_nOption = 0;
JX_VF_COMMAND_END

JX_VF_COMMAND_BEGIN(Jx_DCMD_VirtualFile_RenameDirectory)
Jx_XString m_strOldPath;
Jx_XString m_strNewPath;
JX_VF_COMMAND_END

JX_VF_COMMAND_BEGIN(Jx_DCMD_VirtualFile_Copy)
Jx_XString m_strSource;
Jx_XString m_strTarget;
JX_VF_COMMAND_END

JX_VF_COMMAND_BEGIN(Jx_DCMD_VirtualFile_Rename)
Jx_XString m_strSource;
Jx_XString m_strTarget;
JX_VF_COMMAND_END

// The host's reply to a file confirmation (message 2048).
JX_VF_COMMAND_BEGIN(Jx_DCMD_VirtualFile_CallbackUserConfirm)
int m_nAnswer = 0;
int m_nRefusalCode = JX_VF_EPERM;
int m_nFlags = 0;
Jx_XString m_strPath;
// Builds the reply for `requester` (a Jx_VirtualFile) and requests it,
// synchronously when `sync`.
static void RequestReply(Jx_Object* requester, int answer, int flags, const Jx_XString& text, int sync);
JX_VF_COMMAND_END

#undef JX_VF_COMMAND_BEGIN
#undef JX_VF_COMMAND_END

#endif  // JX_VIRTUALFILECOMMANDS_H
