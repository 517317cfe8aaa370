/*
 * Runs each script request on a virtual file as a command object: take the file's operation lock,
 * call one method of the file, and turn its return value and `ok` into a result record. The lock
 * is released before Finish delivers the record and deletes the command. A null record means the
 * operation waits for the user's answer. RequestReply then queues a second command, which carries
 * out the allowed operation or reports the refusal.
 */
#include "devices/jx_virtualfilecommands.h"

#include "basic/jx_base64.h"

// The kind routes the record to the file's OnVirtualFileCallback, and status 1 makes that handler
// expect this record type. Callers add the payload and its has-flags, since a value whose flag is
// unset reaches script as undefined.
Jx_VirtualFileEventInfo* Jx_VirtualFileCommand::NewSuccess(int reason) const {
  auto* record = new Jx_VirtualFileEventInfo;
  record->m_pTarget = m_pTarget.Get();
  record->m_nKind = JX_DEVRESULT_VIRTUALFILE;
  record->m_nStatus = 1;
  record->m_nReason = reason;
  return record;
}

// With code 0 the error last recorded on the file is used, so call it under the operation lock,
// before another operation can replace that error. Any other code gets its table text and leaves
// the file's recorded error as it was.
Jx_TextEventInfo* Jx_VirtualFileCommand::NewFailure(int code) const {
  auto* record = new Jx_TextEventInfo;
  record->m_pTarget = m_pTarget.Get();
  record->m_nKind = JX_DEVRESULT_VIRTUALFILE;
  record->m_nStatus = 2;
  if (code) {
    record->m_nCode = code;
    record->m_strText = Jx_VirtualFile::ErrorText(code);
  } else {
    File()->GetError(record->m_nCode, record->m_strText);
  }
  record->m_bHasText = true;
  return record;
}

// Pending is tested first because a waiting operation also counts as not successful: Open
// returning 2 gives success false and pending true, and would otherwise be reported as a failure
// with an old error.
Jx_DeveiceAPIEventInfo* Jx_VirtualFileCommand::Outcome(bool success, bool pending, int reason) const {
  if (pending) return nullptr;
  if (success) return NewSuccess(reason);
  return NewFailure();
}

// Destroys the command, so callers return at once and touch no member afterwards. They close the
// lock's block first, so this command no longer holds the file's lock while the result is
// delivered.
int Jx_VirtualFileCommand::Finish(int sync, Jx_DeveiceAPIEventInfo* record) {
  Deliver(sync, record);
  delete this;
  return 0;
}

int Jx_DCMD_VirtualFile_Open::Execute(int sync) {
  Jx_DeveiceAPIEventInfo* record;
  {
    Jx_AutoLock lock(File()->OperationLock());
    int ok = 0;
    const int r = File()->Open(m_strPath, m_nOptions, ok, sync);
    // Both parts of the test are needed, as Open can finish with 0 and still leave `ok` at 0.
    record = Outcome(r == 0 && ok, r == JX_VF_PENDING, JX_VFR_OPEN);
  }
  return Finish(sync, record);
}

int Jx_DCMD_VirtualFile_Close::Execute(int sync) {
  Jx_DeveiceAPIEventInfo* record;
  {
    Jx_AutoLock lock(File()->OperationLock());
    int ok = 0;
    const int r = File()->Close(ok);
    record = Outcome(r == 0 && ok, false, JX_VFR_CLOSE);
  }
  return Finish(sync, record);
}

int Jx_DCMD_VirtualFile_Read::Execute(int sync) {
  Jx_DeveiceAPIEventInfo* record;
  {
    Jx_AutoLock lock(File()->OperationLock());
    Jx_Buffer bytes;
    Jx_XString text;
    int hasText = 0;
    const int r = File()->Read(m_nLength, m_strCharset, bytes, text, hasText);
    if (r != 0) {
      record = NewFailure();
    } else {
      Jx_VirtualFileEventInfo* success = NewSuccess(JX_VFR_READ);
      // The mode is asked under the same lock as the read, so it is the mode the bytes were read
      // in.
      if (File()->IsBinary()) {
        // Binary bytes reach script as their Base64 text; the text is "".
        success->m_bHasText = true;
        // Three bytes 00 01 02 become "AAEC". Base64 is plain ASCII, so the callback's UTF-8
        // decoding leaves it unchanged. With no bytes the data argument is undefined.
        if (bytes.GetLength() > 0) {
          Jx_AStrHeap* encoded = Jx_Base64::Encode(bytes.GetData(), bytes.GetLength());
          if (encoded) {
            success->m_Data = Jx_Buffer(encoded->GetData(), encoded->m_nLength);
            Jx_AStrHeap::Release(encoded);
            success->m_bHasData = true;
          }
        }
      } else {
        success->m_strText = text;
        success->m_bHasText = hasText != 0;
      }
      record = success;
    }
  }
  return Finish(sync, record);
}

int Jx_DCMD_VirtualFile_ReadLine::Execute(int sync) {
  Jx_DeveiceAPIEventInfo* record;
  {
    Jx_AutoLock lock(File()->OperationLock());
    Jx_XString line;
    int hasLine = 0;
    // Reading "a", an empty line and "b" gives "a", "" and "b" with hasLine 1, then hasLine 0; all
    // four calls return 0 and count as success.
    const int r = File()->ReadLine(m_strSeparator, m_strCharset, line, hasLine);
    if (r != 0) {
      record = NewFailure();
    } else {
      Jx_VirtualFileEventInfo* success = NewSuccess(JX_VFR_READLINE);
      success->m_strText = line;
      success->m_bHasText = hasLine != 0;  // the end of the file: no text
      record = success;
    }
  }
  return Finish(sync, record);
}

int Jx_DCMD_VirtualFile_Seek::Execute(int sync) {
  Jx_DeveiceAPIEventInfo* record;
  {
    Jx_AutoLock lock(File()->OperationLock());
    int ok = 0;
    const int r = File()->Seek(m_nOffset, m_nOrigin, ok);
    record = Outcome(r == 0 && ok, false, JX_VFR_SEEK);
  }
  return Finish(sync, record);
}

int Jx_DCMD_VirtualFile_Write::Execute(int sync) {
  Jx_DeveiceAPIEventInfo* record;
  {
    Jx_AutoLock lock(File()->OperationLock());
    // Data marked bad fails with code 1 before the file is touched, so its position and recorded
    // error do not change.
    if (m_bBadData) {
      record = NewFailure(JX_VF_EPARAM);
    } else {
      int ok = 0;
      const int r = File()->Write(m_Data, m_strCharset, ok);
      record = Outcome(r == 0 && ok, false, JX_VFR_WRITE);
    }
  }
  return Finish(sync, record);
}

int Jx_DCMD_VirtualFile_Remove::Execute(int sync) {
  Jx_DeveiceAPIEventInfo* record;
  {
    Jx_AutoLock lock(File()->OperationLock());
    int ok = 0;
    const int r = File()->Remove(m_strPath, ok, sync);
    // A refused removal returns 0 with `ok` 0, so testing `r` alone would report it as done.
    record = Outcome(r == 0 && ok, r == JX_VF_PENDING, JX_VFR_REMOVE);
  }
  return Finish(sync, record);
}

int Jx_DCMD_VirtualFile_GetFileList::Execute(int sync) {
  Jx_DeveiceAPIEventInfo* record;
  {
    Jx_AutoLock lock(File()->OperationLock());
    Jx_XString list;
    const int r = File()->GetFileList(m_strPath, m_strPattern, m_nOption, list);
    if (r != 0) {
      record = NewFailure();
    } else {
      Jx_VirtualFileEventInfo* success = NewSuccess(JX_VFR_FILELIST);
      // The listing travels as the second text, the callback's fourth argument, and not where Read
      // and ReadLine put theirs.
      success->m_strText2 = list;
      success->m_bHasText2 = true;
      record = success;
    }
  }
  return Finish(sync, record);
}

int Jx_DCMD_VirtualFile_GetFileSize::Execute(int sync) {
  Jx_DeveiceAPIEventInfo* record;
  {
    Jx_AutoLock lock(File()->OperationLock());
    int64_t size = -1;
    if (File()->GetFileSize(size) != 0) {
      record = NewFailure();
    } else {
      Jx_VirtualFileEventInfo* success = NewSuccess(JX_VFR_FILESIZE);
      success->m_nValue = size;
      record = success;
    }
  }
  return Finish(sync, record);
}

int Jx_DCMD_VirtualFile_IsExist::Execute(int sync) {
  Jx_DeveiceAPIEventInfo* record = nullptr;
  {
    Jx_AutoLock lock(File()->OperationLock());
    int exists = 0;
    // There is no failure record here: an unresolvable path or refused access also returns 0, with
    // `exists` 0. The one other return is pending, which leaves the record null.
    if (File()->IsExist(m_strPath, exists, sync) == 0) {
      Jx_VirtualFileEventInfo* success = NewSuccess(JX_VFR_ISEXIST);
      success->m_nExists = exists;
      record = success;
    }
  }
  return Finish(sync, record);
}

int Jx_DCMD_VirtualFile_CreateDirectory::Execute(int sync) {
  Jx_DeveiceAPIEventInfo* record;
  {
    Jx_AutoLock lock(File()->OperationLock());
    int ok = 0;
    const int r = File()->CreateDirectoryW(m_strPath, m_nOption, ok, sync);
    record = Outcome(r == 0 && ok, r == JX_VF_PENDING, JX_VFR_MKDIR);
  }
  return Finish(sync, record);
}

int Jx_DCMD_VirtualFile_DeleteDirectory::Execute(int sync) {
  Jx_DeveiceAPIEventInfo* record;
  {
    Jx_AutoLock lock(File()->OperationLock());
    int ok = 0;
    // Only option 1 removes sub-folders. With any other value just the files directly inside are
    // deleted, and the removal fails while a sub-folder remains.
    const int r = File()->DeleteDirectory(m_strPath, m_nOption, ok, sync);
    record = Outcome(r == 0 && ok, r == JX_VF_PENDING, JX_VFR_RMDIR);
  }
  return Finish(sync, record);
}

int Jx_DCMD_VirtualFile_RenameDirectory::Execute(int sync) {
  Jx_DeveiceAPIEventInfo* record;
  {
    Jx_AutoLock lock(File()->OperationLock());
    int ok = 0;
    // The second value is used as a name beside the old folder: "/d/a" with "b" becomes "/d/b".
    const int r = File()->RenameDirectory(m_strOldPath, m_strNewPath, ok, sync);
    record = Outcome(r == 0 && ok, r == JX_VF_PENDING, JX_VFR_RENAMEDIR);
  }
  return Finish(sync, record);
}

namespace {

// Copy and move report their code directly: the file's last error stays.
Jx_DeveiceAPIEventInfo* CopyOrMoveOutcome(Jx_VirtualFile* file, const Jx_XString& source, const Jx_XString& target,
                                          int move, int sync, Jx_VirtualFileEventInfo* success,
                                          Jx_TextEventInfo* failure) {
  // Takes ownership of both prepared records: one is returned and the other deleted, or both are
  // deleted when the operation waits for the user.
  int code = 0;
  const int r = file->CopyOrMove(source, target, move, code, sync);
  if (r == 0) {
    delete failure;
    return success;
  }
  delete success;
  if (r == JX_VF_PENDING) {
    delete failure;
    return nullptr;
  }
  failure->m_nCode = code;
  failure->m_strText = Jx_VirtualFile::ErrorText(code);
  return failure;
}

}  // namespace

int Jx_DCMD_VirtualFile_Copy::Execute(int sync) {
  Jx_DeveiceAPIEventInfo* record;
  {
    Jx_AutoLock lock(File()->OperationLock());
    // The 1 only keeps NewFailure from reading the file's recorded error; the real code and text
    // replace it if the copy fails.
    record = CopyOrMoveOutcome(File(), m_strSource, m_strTarget, 0, sync, NewSuccess(JX_VFR_COPY), NewFailure(1));
  }
  return Finish(sync, record);
}

int Jx_DCMD_VirtualFile_Rename::Execute(int sync) {
  Jx_DeveiceAPIEventInfo* record;
  {
    Jx_AutoLock lock(File()->OperationLock());
    record = CopyOrMoveOutcome(File(), m_strSource, m_strTarget, 1, sync, NewSuccess(JX_VFR_MOVE), NewFailure(1));
  }
  return Finish(sync, record);
}

int Jx_DCMD_VirtualFile_CallbackUserConfirm::Execute(int sync) {
  Jx_DeveiceAPIEventInfo* record;
  {
    Jx_AutoLock lock(File()->OperationLock());
    // Any answer but 1 is a refusal. Its code is recorded first because NewFailure reads it back
    // from the file.
    if (m_nAnswer != 1) {
      File()->SetError(m_nRefusalCode);
      record = NewFailure();
    } else {
      int reason = 0, exists = 1;
      // The flags select the operation and its reason: 0x20000 removes and gives 7, while 0x214000
      // (open, move, rename) is a move and gives 15. The path is used as it stands, so it must be
      // the canonical text of the request.
      if (File()->FinishConfirmed(m_nFlags, m_strPath, reason, exists) != 0) {
        record = NewFailure();
      } else {
        Jx_VirtualFileEventInfo* success = NewSuccess(reason);
        success->m_nExists = exists;
        record = success;
      }
    }
  }
  return Finish(sync, record);
}

// A requester that is not a virtual file, or has no platform window, gets no reply command.
// Otherwise the flags and text must come back unchanged from the request, since they are all that
// describes the waiting operation.
void Jx_DCMD_VirtualFile_CallbackUserConfirm::RequestReply(Jx_Object* requester, int answer, int flags,
                                                           const Jx_XString& text, int sync) {
  auto* file = dynamic_cast<Jx_VirtualFile*>(requester);
  if (!file) return;
  Jx_Window* window = file->GetPlatformWindow();
  if (!window) return;
  auto* reply = new Jx_DCMD_VirtualFile_CallbackUserConfirm(window, file);
  reply->m_nAnswer = answer;
  reply->m_nRefusalCode = JX_VF_EPERM;
  reply->m_nFlags = flags;
  reply->m_strPath = text;
  // The command is handed over here and deletes itself in Finish, so `reply` must not be used
  // after this call.
  Jx_DeviceServices::RequestDeviceCommand(reply, sync);
}
