/*
 * Starts a script's HTTP request through the platform's load link and keeps the answer for the
 * script to read. The request object holds the script's handles, the body and the headers; the
 * resource item receives the load's completion or error, decodes the body and hands the result to
 * the object. An abort and an answer compete for one outcome field under the object's m_Lock, and
 * the first to set it wins. The item guards its pointer to the object with m_ObjectLock, which is
 * taken before m_Lock when both are needed.
 */
#include "net/jx_httprequestobject.h"

#include "basic/jx_compress.h"
#include "basic/jx_scriptutil.h"
#include "host/jx_platformglobal.h"
#include "host/jx_protocoladaptor.h"
#include "net/jx_loadrequest.h"
#include "net/jx_platformloads.h"

namespace {

// An empty value clears the slot; any other replaces what it held and needs a current isolate.
void Keep(v8::Global<v8::Value>& slot, v8::Local<v8::Value> value) {
  if (value.IsEmpty())
    slot.Reset();
  else
    slot.Reset(v8::Isolate::GetCurrent(), value);
}

}  // namespace

Jx_HttpRequestObject::~Jx_HttpRequestObject() {
  // Without an entered isolate (the engine is gone) the handles are left to
  // the engine's end.
  if (v8::Isolate::GetCurrent()) {
    m_Target.Reset();
    m_Completion.Reset();
    m_ReadyState.Reset();
  }
}

void Jx_HttpRequestObject::SetTarget(v8::Local<v8::Value> target) { Keep(m_Target, target); }
void Jx_HttpRequestObject::SetCompletionCallback(v8::Local<v8::Value> callback) { Keep(m_Completion, callback); }
void Jx_HttpRequestObject::SetReadyStateCallback(v8::Local<v8::Value> callback) { Keep(m_ReadyState, callback); }

v8::Local<v8::Value> Jx_HttpRequestObject::GetTarget() const {
  v8::Isolate* isolate = v8::Isolate::GetCurrent();
  if (!isolate || m_Target.IsEmpty()) return {};
  return m_Target.Get(isolate);
}

uint32_t Jx_HttpRequestObject::method_request(const Jx_XString& method, const Jx_XString& url, int async,
                                              const Jx_XString& body, v8::Local<v8::Value> target,
                                              v8::Local<v8::Value> callback, const Jx_XString& headers) {
  if (!m_pPlatform) return 0;
  auto* loads = dynamic_cast<Jx_PlatformLoads*>(m_pPlatform->GetLoadLink());
  if (!loads) return 0;
  // A body whose text is exactly "null" is sent as an empty one.
  const Jx_XString sent = body == u"null" ? Jx_XString() : body;
  m_Method = method;
  m_bAsync = async;
  {
    // Reopened before the load starts: an outcome left at kAborted by an earlier request would
    // make ClaimAnswer turn this answer away.
    Jx_AutoLock lock(m_Lock);
    m_Outcome = kOpen;
  }
  const uint32_t id = static_cast<uint32_t>(loads->LoadHttpRequestData(
      url, 0, async, Jx_XString(), u"0", target, callback, this, headers, sent));
  // A synchronous load has ended already: nothing is left to abort.
  if (id != 0 && async) m_nPendingLoad = id;
  return id;
}

int Jx_HttpRequestObject::method_abort(int& cancelled) {
  cancelled = 0;
  const uint32_t id = m_nPendingLoad;
  if (id == 0 || !m_pPlatform) return 0;
  {
    // The transfer has ended and its completion is on its way: too late.
    Jx_AutoLock lock(m_Lock);
    if (m_Outcome == kAnswered) return 0;
    // Set before CancelLoad, so a completion arriving in between fails its claim and ends as a
    // cancel.
    m_Outcome = kAborted;
  }
  if (m_pPlatform->CancelLoad(id) == 0) {
    cancelled = 1;
    m_nPendingLoad = 0;
  } else {
    // The load was not cancelled, so the outcome opens again and a later completion can still
    // claim it; `cancelled` stays 0.
    Jx_AutoLock lock(m_Lock);
    m_Outcome = kOpen;
  }
  return 0;
}

// Claiming twice is fine: once kAnswered is set, further calls still return true. OnComplete
// relies on this when decoding fails and it passes on to OnError, which claims again.
bool Jx_HttpRequestObject::ClaimAnswer() {
  Jx_AutoLock lock(m_Lock);
  if (m_Outcome == kAborted) return false;
  m_Outcome = kAnswered;
  return true;
}

// Without a body `text` is left untouched and only `flag` = 0 tells the caller; the return value
// is 0 either way.
int Jx_HttpRequestObject::method_getResponseData(Jx_XString& text, int& flag) {
  Jx_AutoLock lock(m_Lock);
  flag = 0;
  if (!m_bHasBody) return 0;
  text = Jx_XString::FromAStr(reinterpret_cast<const char*>(m_Body.GetData()), m_Body.GetLength(), JX_CP_UTF8);
  flag = 1;
  return 0;
}

int Jx_HttpRequestObject::method_getResponseHeader(Jx_XString& text, int& flag) {
  Jx_AutoLock lock(m_Lock);
  flag = 0;
  if (!m_bHasHeaders) return 0;
  text = m_Headers;
  flag = 1;
  return 0;
}

// Returns -1 without an isolate, without a stored handle or when the call fails. Otherwise it is
// the callback's number cut to an int (2.9 gives 2), or 0 for any other result.
int Jx_HttpRequestObject::SetReadyState(int state) {
  v8::Isolate* isolate = v8::Isolate::GetCurrent();
  if (!isolate || m_ReadyState.IsEmpty()) return -1;
  v8::HandleScope scope(isolate);
  v8::Local<v8::Value> callback = m_ReadyState.Get(isolate);
  // A missing callback was given as undefined: nothing to call, and the
  // completion still runs.
  if (!callback->IsFunction()) return 0;
  v8::Local<v8::Value> argv[2] = {v8::Number::New(isolate, state), v8::Undefined(isolate)};
  v8::Local<v8::Value> result;
  if (Jx_ScriptUtil::CallFunction(callback, GetTarget(), 2, argv, &result) != JX_SCRIPT_OK) return -1;
  return result.IsEmpty() || !result->IsNumber() ? 0 : static_cast<int>(result.As<v8::Number>()->Value());
}

Jx_XString Jx_HttpRequestObject::GetParseHeaderID(const Jx_XString& name) { return JxScriptHeaderName(name); }

// With `setBody` false the stored body and its flag stay as they were and only the headers are
// replaced.
void Jx_HttpRequestObject::SetResponse(const Jx_Buffer& body, const Jx_XString& headers, bool setBody) {
  Jx_AutoLock lock(m_Lock);
  if (setBody) {
    m_Body = body;
    m_bHasBody = !body.IsEmpty();
  }
  m_Headers = headers;
  m_bHasHeaders = !headers.IsEmpty();
}

// Reads and clears under one lock, so one failure is reported to one caller only.
int Jx_HttpRequestObject::TakeFailureMark() {
  Jx_AutoLock lock(m_Lock);
  const int mark = m_bFailed;
  m_bFailed = 0;
  return mark;
}

// ---------------------------------------------------------------------------

void Jx_HttpRequestResourceItem::SetHttpRequestObject(Jx_HttpRequestObject* object) {
  Jx_AutoLock lock(m_ObjectLock);
  m_pObject = object;
}

Jx_HttpRequestObject* Jx_HttpRequestResourceItem::GetHttpRequestObject() {
  Jx_AutoLock lock(m_ObjectLock);
  return m_pObject;
}

void Jx_HttpRequestResourceItem::ReleaseScriptCallback() {
  // Declared outside the locked block, so the reference it takes over is dropped after
  // m_ObjectLock is released.
  Jx_ObjectPtrT<Jx_HttpRequestObject> gone;
  {
    Jx_AutoLock lock(m_ObjectLock);
    gone = m_pObject;
    m_pObject = nullptr;
  }
  Jx_ResourceItem::ReleaseScriptCallback();
}

// Takes over only the kind and the result text; an empty text appends nothing.
int Jx_HttpRequestResourceItem::CopyFrom(const Jx_ResourceItem* other) {
  if (!other) return -1;
  SetKind(other->GetKind());
  Jx_XString text;
  const_cast<Jx_ResourceItem*>(other)->GetResultText(text, 0);
  if (!text.IsEmpty()) GetData().AppendResultText(text);
  return 0;
}

namespace {

// The header block the answer came with.
Jx_XString AnswerHeaders(Jx_ItemLoadLink* link) {
  auto* request = link ? static_cast<Jx_LoadRequest*>(link->request) : nullptr;
  return request ? request->m_ResponseHeaders : Jx_XString();
}

}  // namespace

// An item without a request object has nothing to claim and completes normally.
bool Jx_HttpRequestResourceItem::AbortedFirst() {
  Jx_AutoLock lock(m_ObjectLock);
  return m_pObject && !m_pObject->ClaimAnswer();
}

int Jx_HttpRequestResourceItem::OnComplete(Jx_ItemLoadLink* link, const Jx_Buffer& body) {
  if (AbortedFirst()) return OnCancel(link, 0, Jx_XString());
  Jx_Buffer data = body;
  bool decoded = false;
  if (!body.IsEmpty()) {
    const bool gzip = link && link->gzip;
    bool failed = false;
    if (gzip) {
      Jx_Buffer plain;
      failed = Jx_Compress::Decode(body, plain) < 0;
      data = plain;
    }
    // Tested on the output of the gzip step, so a body packed both ways is unpacked twice, gzip
    // first.
    if (!failed && data.GetLength() >= 2 && data.GetData()[0] == 0xFF && data.GetData()[1] == 0xAC) {
      Jx_Buffer plain;
      failed = Jx_Compress::DecodeLzss(data, plain) < 0;
      data = plain;
    }
    if (failed && link && link->manager)
      return OnError(link, JX_LOAD_STATUS_FAILED,
                     Jx_XString::Format(u"(%u) %s\n", JX_LOAD_STATUS_FAILED, u"the body cannot be decoded"));
    if (link && link->protocol && link->protocol->bound) DecodeByProtocolAdaptor(&data, link->protocol);
    if (!data.IsEmpty()) GetData().AppendResultBuffer(data);
    // A change made by the protocol adaptor alone does not count as decoded: the script object
    // then gets the bytes as received, while the item keeps the adapted ones.
    decoded = gzip || (body.GetLength() >= 2 && body.GetData()[0] == 0xFF && body.GetData()[1] == 0xAC);
  }
  {
    Jx_AutoLock lock(m_ObjectLock);
    if (m_pObject) m_pObject->SetResponse(decoded ? data : body, AnswerHeaders(link), true);
  }
  // The result is in the item already: the base only reports.
  return Jx_ResourceItem::OnComplete(link, Jx_Buffer());
}

int Jx_HttpRequestResourceItem::OnError(Jx_ItemLoadLink* link, int code, const Jx_XString& text) {
  if (AbortedFirst()) return OnCancel(link, 0, Jx_XString());
  auto* request = link ? static_cast<Jx_LoadRequest*>(link->request) : nullptr;
  if (request) {
    // Bytes that arrived before the failure go to the item's result; the script object gets just
    // the headers.
    Jx_Buffer received;
    request->CollectData(received);
    if (!received.IsEmpty()) GetData().AppendResultBuffer(received);
    Jx_AutoLock lock(m_ObjectLock);
    if (m_pObject) {
      m_pObject->SetResponse(Jx_Buffer(), request->m_ResponseHeaders, false);
      // The mark stays on the object until TakeFailureMark collects it.
      if (request->m_bFailedAnswer) m_pObject->MarkFailed();
    }
  }
  return Jx_ResourceItem::OnError(link, code, text);
}
