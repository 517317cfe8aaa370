#include "bindings/services/jx_virtualfilefunctions.h"

#include "basic/jx_base64.h"
#include "devices/jx_virtualfilecommands.h"
#include "host/jx_platformglobal.h"

namespace {

// What every request needs: the file object behind argument 0 and the
// platform window of the current script context's host.
struct Request {
  Jx_VirtualFile* file = nullptr;
  Jx_Window* window = nullptr;
};

bool FindRequest(const Jx_NativeCall& info, Request& r) {
  info.GetReturnValue().Set(false);
  r.file = dynamic_cast<Jx_VirtualFile*>(Jx_V8WrapObject::FromValue(info[0]));
  if (!r.file) return false;
  r.window = Jx_DeviceServiceObject::PlatformWindowOf(Jx_PlatformGlobal::GetPlatformGlobalFromCurrentContext());
  return r.window != nullptr;
}

// Queues the command (async 1) or runs it at once; the answer is true.
void Submit(const Jx_NativeCall& info, const Request& r, Jx_DeviceAPICommand* command) {
  Jx_DeviceServices::RequestDeviceCommand(command, r.file->get_async() == 1 ? 0 : 1);
  info.GetReturnValue().Set(true);
}

// A command that carries one path (argument 1).
template <class Command>
void SubmitWithPath(const Jx_NativeCall& info) {
  v8::HandleScope scope(info.GetIsolate());
  Request r;
  Jx_XString path;
  if (!FindRequest(info, r) || !JxArgText(info, 1, path)) return;
  auto* command = new Command(r.window, r.file);
  command->m_strPath = path;
  Submit(info, r, command);
}

// A command that carries two texts (arguments 1 and 2).
template <class Command, Jx_XString Command::*first, Jx_XString Command::*second>
void SubmitWithTwoTexts(const Jx_NativeCall& info) {
  v8::HandleScope scope(info.GetIsolate());
  Request r;
  Jx_XString a, b;
  if (!FindRequest(info, r) || !JxArgText(info, 1, a) || !JxArgText(info, 2, b)) return;
  auto* command = new Command(r.window, r.file);
  command->*first = a;
  command->*second = b;
  Submit(info, r, command);
}

// A command with a path and a flag (argument 2, truth conversion).
template <class Command>
void SubmitWithPathAndFlag(const Jx_NativeCall& info) {
  v8::HandleScope scope(info.GetIsolate());
  Request r;
  Jx_XString path;
  if (!FindRequest(info, r) || !JxArgText(info, 1, path)) return;
  auto* command = new Command(r.window, r.file);
  command->m_strPath = path;
  command->m_nOption = JxArgBool(info, 2) ? 1 : 0;
  Submit(info, r, command);
}

}  // namespace

void JxCreateVirtualFileObject(const Jx_NativeCall& info) {
  v8::Isolate* isolate = info.GetIsolate();
  v8::HandleScope scope(isolate);
  info.GetReturnValue().SetNull();
  auto* file = new Jx_VirtualFile();
  if (!file) return;
  file->SetPlatformGlobal(Jx_PlatformGlobal::GetPlatformGlobalFromCurrentContext());
  file->SetCallbacks(isolate, info[0], info[1], info[2]);
  v8::Local<v8::Object> wrapper = Jx_V8WrapObject::MakeWrapObject(isolate, file);
  if (!wrapper.IsEmpty()) info.GetReturnValue().Set(wrapper);
}

void JxSetVirtualFileHandleAsync(const Jx_NativeCall& info) {
  v8::HandleScope scope(info.GetIsolate());
  auto* file = dynamic_cast<Jx_VirtualFile*>(Jx_V8WrapObject::FromValue(info[0]));
  info.GetReturnValue().Set(file != nullptr);
  if (file) file->set_async(JxArgBool(info, 1) ? 1 : 0);
}

void JxOpenVirtualFileHandle(const Jx_NativeCall& info) {
  v8::HandleScope scope(info.GetIsolate());
  Request r;
  Jx_XString path;
  int32_t flags = 0;
  if (!FindRequest(info, r) || !JxArgText(info, 1, path) || !JxArgInt32(info, 2, flags)) return;
  auto* command = new Jx_DCMD_VirtualFile_Open(r.window, r.file);
  command->m_strPath = path;
  command->m_nOptions = flags;
  Submit(info, r, command);
}

void JxCloseVirtualFileHandle(const Jx_NativeCall& info) {
  v8::HandleScope scope(info.GetIsolate());
  Request r;
  if (FindRequest(info, r)) Submit(info, r, new Jx_DCMD_VirtualFile_Close(r.window, r.file));
}

void JxReadVirtualFileHandle(const Jx_NativeCall& info) {
  v8::HandleScope scope(info.GetIsolate());
  Request r;
  int32_t length = 0;
  Jx_XString charset;
  if (!FindRequest(info, r) || !JxArgInt32(info, 1, length) || !JxArgText(info, 2, charset)) return;
  auto* command = new Jx_DCMD_VirtualFile_Read(r.window, r.file);
  command->m_nLength = length;
  command->m_strCharset = charset;
  Submit(info, r, command);
}

void JxReadlineVirtualFileHandle(const Jx_NativeCall& info) {
  SubmitWithTwoTexts<Jx_DCMD_VirtualFile_ReadLine, &Jx_DCMD_VirtualFile_ReadLine::m_strSeparator,
                     &Jx_DCMD_VirtualFile_ReadLine::m_strCharset>(info);
}

void JxSeekVirtualFileHandle(const Jx_NativeCall& info) {
  v8::HandleScope scope(info.GetIsolate());
  Request r;
  int32_t offset = 0, origin = 0;
  if (!FindRequest(info, r) || !JxArgInt32(info, 1, offset) || !JxArgInt32(info, 2, origin)) return;
  auto* command = new Jx_DCMD_VirtualFile_Seek(r.window, r.file);
  command->m_nOffset = offset;
  command->m_nOrigin = origin;
  Submit(info, r, command);
}

void JxWriteVirtualFileHandle(const Jx_NativeCall& info) {
  v8::HandleScope scope(info.GetIsolate());
  Request r;
  Jx_XString data, charset;
  if (!FindRequest(info, r) || !JxArgText(info, 1, data) || !JxArgText(info, 2, charset)) return;
  auto* command = new Jx_DCMD_VirtualFile_Write(r.window, r.file);
  // The mode as it is now, not when the command runs.
  if (r.file->IsBinary()) {
    Jx_BuffHeap* bytes = data.IsEmpty() ? nullptr : Jx_Base64::Decode(data.GetData(), data.GetLength());
    if (bytes) command->m_Data = Jx_Buffer::Adopt(bytes);
    command->m_bBadData = !data.IsEmpty() && !bytes;
  } else {
    const std::string utf8 = data.ToUtf8();
    command->m_Data = Jx_Buffer(utf8.data(), static_cast<int>(utf8.size()));
  }
  command->m_strCharset = charset;
  Submit(info, r, command);
}

void JxRemoveVirtualFileHandle(const Jx_NativeCall& info) { SubmitWithPath<Jx_DCMD_VirtualFile_Remove>(info); }

void JxGetFileListVirtualFileHandle(const Jx_NativeCall& info) {
  v8::HandleScope scope(info.GetIsolate());
  Request r;
  Jx_XString path, pattern;
  int32_t option = 0;
  if (!FindRequest(info, r) || !JxArgText(info, 1, path) || !JxArgText(info, 2, pattern) ||
      !JxArgInt32(info, 3, option))
    return;
  auto* command = new Jx_DCMD_VirtualFile_GetFileList(r.window, r.file);
  command->m_strPath = path;
  command->m_strPattern = pattern;
  command->m_nOption = option;
  Submit(info, r, command);
}

void JxGetFileSizeVirtualFileHandle(const Jx_NativeCall& info) {
  // The path argument is read but the size is always the open file's.
  v8::HandleScope scope(info.GetIsolate());
  Request r;
  Jx_XString path;
  if (FindRequest(info, r) && JxArgText(info, 1, path))
    Submit(info, r, new Jx_DCMD_VirtualFile_GetFileSize(r.window, r.file));
}

void JxIsExistVirtualFileHandle(const Jx_NativeCall& info) { SubmitWithPath<Jx_DCMD_VirtualFile_IsExist>(info); }

void JxCopyVirtualFileHandle(const Jx_NativeCall& info) {
  SubmitWithTwoTexts<Jx_DCMD_VirtualFile_Copy, &Jx_DCMD_VirtualFile_Copy::m_strSource,
                     &Jx_DCMD_VirtualFile_Copy::m_strTarget>(info);
}

void JxRenameVirtualFileHandle(const Jx_NativeCall& info) {
  SubmitWithTwoTexts<Jx_DCMD_VirtualFile_Rename, &Jx_DCMD_VirtualFile_Rename::m_strSource,
                     &Jx_DCMD_VirtualFile_Rename::m_strTarget>(info);
}

void JxCreateDirectoryVirtualFileHandle(const Jx_NativeCall& info) {
  SubmitWithPathAndFlag<Jx_DCMD_VirtualFile_CreateDirectory>(info);
}

void JxDeleteDirectoryVirtualFileHandle(const Jx_NativeCall& info) {
  SubmitWithPathAndFlag<Jx_DCMD_VirtualFile_DeleteDirectory>(info);
}

void JxRenameDirectoryVirtualFileHandle(const Jx_NativeCall& info) {
  SubmitWithTwoTexts<Jx_DCMD_VirtualFile_RenameDirectory, &Jx_DCMD_VirtualFile_RenameDirectory::m_strOldPath,
                     &Jx_DCMD_VirtualFile_RenameDirectory::m_strNewPath>(info);
}
