/*
 * Turns script calls on a virtual file object into device commands. A request first resolves the
 * wrapped file in argument 0 and the platform window, then fills a command from the remaining
 * arguments and submits it; the file's async setting decides whether it is queued or run at once.
 * The answer starts as false and becomes true on submission, so true says that the command was
 * handed over, not that the file operation succeeded. Creating the object and setting its async
 * member need no command and bypass this path.
 */
#include "bindings/services/jx_virtualfilefunctions.h"

#include "basic/jx_base64.h"
#include "devices/jx_virtualfilecommands.h"
#include "host/jx_platformglobal.h"

namespace {

// What every request needs: the file object behind argument 0 and the
// platform window of the current script context's host.
struct FileRequest {
  Jx_VirtualFile* file = nullptr;
  Jx_Window* window = nullptr;
};

// Sets the answer to false before any check, so a caller that returns early, here or while reading
// its arguments, needs no answer of its own. A value that wraps another native class fails the
// cast and is refused like a missing one.
bool FindRequest(const Jx_NativeCall& info, FileRequest& r) {
  info.GetReturnValue().Set(false);
  r.file = dynamic_cast<Jx_VirtualFile*>(Jx_V8WrapObject::FromValue(info[0]));
  if (!r.file) return false;
  r.window = Jx_DeviceServiceObject::PlatformWindowOf(Jx_PlatformGlobal::GetPlatformGlobalFromCurrentContext());
  return r.window != nullptr;
}

// Queues the command (async 1) or runs it at once; the answer is true.
void SubmitFileCommand(const Jx_NativeCall& info, const FileRequest& r, Jx_DeviceAPICommand* command) {
  Jx_DeviceServices::RequestDeviceCommand(command, r.file->get_async() == 1 ? 0 : 1);
  info.GetReturnValue().Set(true);
}

// The type of the command's member picks the overload, which lets one field list mix texts and
// numbers.
bool ReadArg(const Jx_NativeCall& info, int index, Jx_XString& out) { return JxArgText(info, index, out); }
bool ReadArg(const Jx_NativeCall& info, int index, int& out) {
  int32_t value = 0;
  const bool read = JxArgInt32(info, index, value);
  out = value;
  return read;
}

// A command whose fields come from arguments 1, 2, ... in order (texts by
// the text conversion, numbers signed).
template <class Command, auto... Fields>
void SubmitFields(const Jx_NativeCall& info) {
  v8::HandleScope scope(info.GetIsolate());
  FileRequest r;
  if (!FindRequest(info, r)) return;
  auto* command = new Command(r.window, r.file);
  int index = 1;
  // The fold runs left to right and stops at the first argument that fails, so the order of Fields
  // is the script's argument order. For the open command, m_strPath takes argument 1 and
  // m_nOptions argument 2.
  if (!(ReadArg(info, index++, command->*Fields) && ...)) {
    // The command has not been submitted yet, so it is still owned here.
    delete command;
    return;
  }
  SubmitFileCommand(info, r, command);
}

// A command with a path and a flag (argument 2, truth conversion).
template <class Command>
void SubmitWithPathAndFlag(const Jx_NativeCall& info) {
  v8::HandleScope scope(info.GetIsolate());
  FileRequest r;
  Jx_XString path;
  // The path is read before the command is allocated, so a refusal leaves nothing to delete.
  if (!FindRequest(info, r) || !JxArgText(info, 1, path)) return;
  auto* command = new Command(r.window, r.file);
  command->m_strPath = path;
  command->m_nOption = JxArgBool(info, 2) ? 1 : 0;
  SubmitFileCommand(info, r, command);
}

}  // namespace

void JxCreateVirtualFileObject(const Jx_NativeCall& info) {
  v8::Isolate* isolate = info.GetIsolate();
  v8::HandleScope scope(isolate);
  info.GetReturnValue().SetNull();
  auto* file = new Jx_VirtualFile();
  if (!file) return;
  file->SetPlatformGlobal(Jx_PlatformGlobal::GetPlatformGlobalFromCurrentContext());
  v8::Local<v8::Object> wrapper = Jx_DeviceServiceObject::Wrap(isolate, file, info[0], info[1], info[2]);
  if (!wrapper.IsEmpty()) info.GetReturnValue().Set(wrapper);
}

// Takes effect at once and needs no platform window. The stored 1 or 0 is what SubmitFileCommand
// tests, so a change applies to commands submitted afterwards. The answer tells whether argument 0
// was a file, not which mode was set.
void JxSetVirtualFileHandleAsync(const Jx_NativeCall& info) {
  v8::HandleScope scope(info.GetIsolate());
  auto* file = dynamic_cast<Jx_VirtualFile*>(Jx_V8WrapObject::FromValue(info[0]));
  info.GetReturnValue().Set(file != nullptr);
  if (file) file->set_async(JxArgBool(info, 1) ? 1 : 0);
}

void JxOpenVirtualFileHandle(const Jx_NativeCall& info) {
  SubmitFields<Jx_DCMD_VirtualFile_Open, &Jx_DCMD_VirtualFile_Open::m_strPath, &Jx_DCMD_VirtualFile_Open::m_nOptions>(info);
}

void JxCloseVirtualFileHandle(const Jx_NativeCall& info) {
  v8::HandleScope scope(info.GetIsolate());
  FileRequest r;
  if (FindRequest(info, r)) SubmitFileCommand(info, r, new Jx_DCMD_VirtualFile_Close(r.window, r.file));
}

void JxReadVirtualFileHandle(const Jx_NativeCall& info) {
  SubmitFields<Jx_DCMD_VirtualFile_Read, &Jx_DCMD_VirtualFile_Read::m_nLength, &Jx_DCMD_VirtualFile_Read::m_strCharset>(info);
}

void JxReadlineVirtualFileHandle(const Jx_NativeCall& info) {
  SubmitFields<Jx_DCMD_VirtualFile_ReadLine, &Jx_DCMD_VirtualFile_ReadLine::m_strSeparator, &Jx_DCMD_VirtualFile_ReadLine::m_strCharset>(info);
}

// Argument 1 is the offset and argument 2 the origin; neither is range-checked here.
void JxSeekVirtualFileHandle(const Jx_NativeCall& info) {
  SubmitFields<Jx_DCMD_VirtualFile_Seek, &Jx_DCMD_VirtualFile_Seek::m_nOffset, &Jx_DCMD_VirtualFile_Seek::m_nOrigin>(info);
}

void JxWriteVirtualFileHandle(const Jx_NativeCall& info) {
  v8::HandleScope scope(info.GetIsolate());
  FileRequest r;
  Jx_XString data, charset;
  if (!FindRequest(info, r) || !JxArgText(info, 1, data) || !JxArgText(info, 2, charset)) return;
  auto* command = new Jx_DCMD_VirtualFile_Write(r.window, r.file);
  // The mode as it is now, not when the command runs.
  if (r.file->IsBinary()) {
    // Binary data arrives as Base64: "QUJD" becomes the three bytes of "ABC". Empty text is a
    // valid write of no bytes, while non-empty text that does not decode sets m_bBadData; that
    // command is still submitted and answers true.
    Jx_BuffHeap* bytes = data.IsEmpty() ? nullptr : Jx_Base64::Decode(data.GetData(), data.GetLength());
    if (bytes) command->m_Data = Jx_Buffer::Adopt(bytes);
    command->m_bBadData = !data.IsEmpty() && !bytes;
  } else {
    // Text is passed on as UTF-8 whatever the charset argument says; the charset travels beside it
    // in m_strCharset. The length counts bytes, so "é" gives 2.
    const std::string utf8 = data.ToUtf8();
    command->m_Data = Jx_Buffer(utf8.data(), static_cast<int>(utf8.size()));
  }
  command->m_strCharset = charset;
  SubmitFileCommand(info, r, command);
}

// Argument 0 must still be a file object, although the path in argument 1 names the target.
void JxRemoveVirtualFileHandle(const Jx_NativeCall& info) {
  SubmitFields<Jx_DCMD_VirtualFile_Remove, &Jx_DCMD_VirtualFile_Remove::m_strPath>(info);
}

void JxGetFileListVirtualFileHandle(const Jx_NativeCall& info) {
  SubmitFields<Jx_DCMD_VirtualFile_GetFileList, &Jx_DCMD_VirtualFile_GetFileList::m_strPath, &Jx_DCMD_VirtualFile_GetFileList::m_strPattern, &Jx_DCMD_VirtualFile_GetFileList::m_nOption>(info);
}

void JxGetFileSizeVirtualFileHandle(const Jx_NativeCall& info) {
  // The path argument is read but the size is always the open file's.
  v8::HandleScope scope(info.GetIsolate());
  FileRequest r;
  Jx_XString path;
  // A path that cannot be read as text still refuses the request.
  if (FindRequest(info, r) && JxArgText(info, 1, path))
    SubmitFileCommand(info, r, new Jx_DCMD_VirtualFile_GetFileSize(r.window, r.file));
}

void JxIsExistVirtualFileHandle(const Jx_NativeCall& info) {
  SubmitFields<Jx_DCMD_VirtualFile_IsExist, &Jx_DCMD_VirtualFile_IsExist::m_strPath>(info);
}

void JxCopyVirtualFileHandle(const Jx_NativeCall& info) {
  SubmitFields<Jx_DCMD_VirtualFile_Copy, &Jx_DCMD_VirtualFile_Copy::m_strSource, &Jx_DCMD_VirtualFile_Copy::m_strTarget>(info);
}

void JxRenameVirtualFileHandle(const Jx_NativeCall& info) {
  SubmitFields<Jx_DCMD_VirtualFile_Rename, &Jx_DCMD_VirtualFile_Rename::m_strSource, &Jx_DCMD_VirtualFile_Rename::m_strTarget>(info);
}

void JxCreateDirectoryVirtualFileHandle(const Jx_NativeCall& info) {
  SubmitWithPathAndFlag<Jx_DCMD_VirtualFile_CreateDirectory>(info);
}

void JxDeleteDirectoryVirtualFileHandle(const Jx_NativeCall& info) {
  SubmitWithPathAndFlag<Jx_DCMD_VirtualFile_DeleteDirectory>(info);
}

void JxRenameDirectoryVirtualFileHandle(const Jx_NativeCall& info) {
  SubmitFields<Jx_DCMD_VirtualFile_RenameDirectory, &Jx_DCMD_VirtualFile_RenameDirectory::m_strOldPath, &Jx_DCMD_VirtualFile_RenameDirectory::m_strNewPath>(info);
}
