// The virtual file's result handler: the record of message 1794 becomes a
// call of the script's success or error callback.
#include "devices/jx_deviceapicommand.h"
#include "devices/jx_virtualfile.h"

namespace {

// The flag decides, not the length: an empty text with `has` set reaches script as "", while a
// cleared flag gives undefined. ReadLine needs this to tell an empty line from the end of the
// file. The conversion may yield an empty handle, which callers must replace.
v8::Local<v8::Value> TextOrUndefined(v8::Isolate* isolate, bool has, const Jx_XString& text) {
  if (!has) return v8::Undefined(isolate);
  return text.ToV8String(isolate);
}

}  // namespace

int Jx_VirtualFile::OnDeviceResult(Jx_DeveiceAPIEventInfo* record) {
  return record && record->m_nKind == JX_DEVRESULT_VIRTUALFILE ? OnVirtualFileCallback(record) : 0;
}

// Status 1 must come with a Jx_VirtualFileEventInfo and any other status with a Jx_TextEventInfo.
// A record of the wrong type returns 0 and no callback runs.
int Jx_VirtualFile::OnVirtualFileCallback(Jx_DeveiceAPIEventInfo* record) {
  v8::Isolate* isolate = v8::Isolate::TryGetCurrent();
  if (!isolate || !record) return 0;
  v8::HandleScope scope(isolate);
  if (record->m_nStatus == 1) {
    auto* info = dynamic_cast<Jx_VirtualFileEventInfo*>(record);
    if (!info) return 0;
    Jx_XString data;
    if (info->m_bHasData) data = Jx_XString::FromAStr(reinterpret_cast<const char*>(info->m_Data.GetData()),
                                                      info->m_Data.GetLength(), JX_CP_UTF8);
    // Script relies on these positions: a file size result has reason 9 and its size in the fifth
    // argument, exact as a double up to 2^53.
    v8::Local<v8::Value> argv[6] = {
        v8::Number::New(isolate, info->m_nReason),
        TextOrUndefined(isolate, info->m_bHasText, info->m_strText),
        TextOrUndefined(isolate, info->m_bHasData, data),
        TextOrUndefined(isolate, info->m_bHasText2, info->m_strText2),
        v8::Number::New(isolate, static_cast<double>(info->m_nValue)),
        info->m_nReason == JX_VFR_ISEXIST ? v8::Local<v8::Value>(v8::Boolean::New(isolate, info->m_nExists != 0))
                                          : v8::Local<v8::Value>(v8::Undefined(isolate)),
    };
    // An empty handle must not be passed to a V8 call, so a failed conversion becomes undefined.
    for (auto& v : argv)
      if (v.IsEmpty()) v = v8::Undefined(isolate);
    return CallCallback(true, 6, argv);
  }
  auto* failure = dynamic_cast<Jx_TextEventInfo*>(record);
  if (!failure) return 0;
  v8::Local<v8::Value> argv[2] = {v8::Number::New(isolate, failure->m_nCode),
                                  TextOrUndefined(isolate, failure->m_bHasText, failure->m_strText)};
  if (argv[1].IsEmpty()) argv[1] = v8::Undefined(isolate);
  return CallCallback(false, 2, argv);
}
