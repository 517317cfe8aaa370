// Every road a script text takes here (the development tools, the
// debugger output, the start-error log, the general log, the trace file)
// carries it as data, never as a format: "%" reaches each of them as it
// stands.
#include "bindings/services/jx_tracefunctions.h"

#include <cstring>

#include "basic/jx_base64.h"
#include "basic/jx_buffer.h"
#include "host/jx_error.h"
#include "host/jx_platformglobal.h"
#include "net/jx_ssvconvert.h"
#include "net/jx_ssvseparator.h"
#include "sysutil/platform/jx_systemutil_tracelog.h"

namespace {

// The bytes of argument 0 read as Base64; empty when it does not decode.
Jx_Buffer Base64Argument(const Jx_NativeCall& info) {
  Jx_XString text;
  if (!JxArgText(info, 0, text) || text.IsEmpty()) return Jx_Buffer();
  return Jx_Buffer::Adopt(Jx_Base64::Decode(text.GetData(), text.GetLength()));
}

// A binary form to SSV text: the text, empty when nothing came out or the
// input was malformed (no half-converted text reaches script).
void BinaryToText(const Jx_NativeCall& info, int (*convert)(const Jx_Buffer&, Jx_XString&)) {
  v8::HandleScope scope(info.GetIsolate());
  const Jx_Buffer bytes = Base64Argument(info);
  Jx_XString out;
  if (bytes.GetLength() > 0 && convert(bytes, out) < 0) out = Jx_XString();
  JxReturnText(info, out);
}

void SetSeparator(const Jx_NativeCall& info, int (*set)(const char16_t*, int)) {
  v8::HandleScope scope(info.GetIsolate());
  Jx_XString text;
  if (!JxArgText(info, 0, text)) return;
  // A text that does not fit its setting (or an empty one) is refused:
  // the separator stays as it was.
  set(text.GetData(), text.GetLength());
}

}  // namespace

void JxTrace(const Jx_NativeCall& info) {
  v8::HandleScope scope(info.GetIsolate());
  Jx_PlatformGlobal* host = JxNativeHost();
  if (!host) return;
  Jx_XString message;
  int level = 4;
  if (info.Length() >= 2) {
    Jx_XString name;
    JxArgText(info, 0, name);
    level = Jx_Error::GetLogLevel(name);
    JxArgText(info, 1, message);
  } else {
    JxArgText(info, 0, message);
  }
  host->TraceMessage(message, level, 255);
}

void JxWriteTraceLog(const Jx_NativeCall& info) {
  v8::HandleScope scope(info.GetIsolate());
  Jx_PlatformGlobal* host = JxNativeHost();
  if (!host) return;
  const int n = info.Length();
  Jx_XString message, mode(u"init");
  int32_t level = 4, threshold = 4, unused = 0;
  JxArgText(info, 0, message);
  if (n >= 2) JxArgInt32(info, 1, level);
  if (n >= 3) JxArgText(info, 2, mode);
  if (n >= 4) JxArgInt32(info, 3, unused);
  if (n >= 5) JxArgInt32(info, 4, threshold);
  if (mode == u"init") {
    host->InitializeErrorLog(u"%s\n", message.GetData());
  } else if (mode != u"none" && level >= threshold) {
    Jx_SystemUtil::WriteLogTraceMessage(level, message);
    // The application's trace file, once start-up made it.
    if (!host->m_strTraceLogFile.IsEmpty())
      Jx_SystemUtil::WriteTraceLogFile(host->m_strTraceLogFile, message, host, host->m_strTraceMode,
                                       host->m_nTraceDuration);
  }
  host->TraceMessage(message, 4, threshold);
}

void JxSetLogLevel(const Jx_NativeCall& info) {
  v8::HandleScope scope(info.GetIsolate());
  int32_t level = 0;
  if (!JxArgInt32(info, 0, level)) return;
  if (Jx_PlatformGlobal* host = JxNativeHost()) host->SetLogLevel(level);
}

void JxSetTraceMode(const Jx_NativeCall& info) {
  v8::HandleScope scope(info.GetIsolate());
  Jx_XString mode;
  if (!JxArgText(info, 0, mode)) return;
  if (Jx_PlatformGlobal* host = JxNativeHost()) host->SetTraceMode(mode);
}

void JxSetTraceDuration(const Jx_NativeCall& info) {
  v8::HandleScope scope(info.GetIsolate());
  int32_t days = 0;
  if (!JxArgInt32(info, 0, days)) return;
  if (Jx_PlatformGlobal* host = JxNativeHost()) host->SetTraceDuration(days);
}

void JxDeleteTraceLogFile(const Jx_NativeCall& info) {
  v8::HandleScope scope(info.GetIsolate());
  Jx_PlatformGlobal* host = JxNativeHost();
  if (!host) return;
  if (!host->m_strTraceLogFile.IsEmpty()) host->m_strTraceLogFile = Jx_XString();
  Jx_SystemUtil::DeleteTraceLogFile(host, -1);
}

void JxGetLogFilePath(const Jx_NativeCall& info) {
  v8::HandleScope scope(info.GetIsolate());
  if (!JxNativeHost()) return;
  Jx_XString path;
  Jx_SystemUtil::GetTraceLogFilePath(path);
  if (!path.IsEmpty()) JxReturnText(info, path);
}

void JxConvertDatasetBINToSSV(const Jx_NativeCall& info) { BinaryToText(info, &ConvertDataset_BINtoSSV); }

void JxConvertStreamBINToSSV(const Jx_NativeCall& info) { BinaryToText(info, &ConvertStreamData_BINtoSSV); }

void JxConvertDatasetSSVToBIN(const Jx_NativeCall& info) {
  v8::HandleScope scope(info.GetIsolate());
  Jx_XString text;
  JxArgText(info, 0, text);
  Jx_Buffer bytes;
  Jx_XString out;
  if (ConvertDataset_SSVtoBIN(text, bytes) > 0 && bytes.GetLength() > 0)
    out = Jx_XString::Adopt(Jx_Base64::EncodeX(bytes.GetData(), bytes.GetLength()));
  JxReturnText(info, out);
}

void JxConvertStreamSSVToBIN(const Jx_NativeCall& info) {
  v8::Isolate* isolate = info.GetIsolate();
  v8::HandleScope scope(isolate);
  Jx_XString text;
  JxArgText(info, 0, text);
  Jx_Buffer bytes;
  // A text whose later dataset cannot be represented keeps the datasets
  // converted before it.
  const int length = ConvertStreamData_SSVtoBIN(text, bytes) != 0 ? bytes.GetLength() : 0;
  v8::Local<v8::ArrayBuffer> out = v8::ArrayBuffer::New(isolate, static_cast<size_t>(length));
  if (length > 0) std::memcpy(out->GetBackingStore()->Data(), bytes.GetData(), static_cast<size_t>(length));
  info.GetReturnValue().Set(out);
}

void JxSetSSVRecordTokenSeparator(const Jx_NativeCall& info) { SetSeparator(info, &SetSSVRecordTokenSeparator); }

void JxSetSSVUnitTokenSeparator(const Jx_NativeCall& info) { SetSeparator(info, &SetSSVUnitTokenSeparator); }
