#include "net/jx_platformloads.h"

#include <v8.h>

#include <algorithm>
#include <chrono>

#include "basic/jx_base64.h"
#include "basic/jx_debugmsg.h"
#include "basic/jx_dir.h"
#include "basic/jx_file.h"
#include "render/jx_imageloadinfolist.h"
#include "basic/jx_path.h"
#include "basic/jx_scriptcontext.h"
#include "basic/jx_scriptutil.h"
#include "host/jx_bootstrap.h"
#include "host/jx_error.h"
#include "host/jx_logmanager.h"
#include "host/jx_platformglobal.h"
#include "net/jx_bootstraploads.h"
#include "net/jx_cachemanager.h"
#include "net/jx_commmanager.h"
#include "net/jx_downloadfolder.h"
#include "net/jx_httpcertcheck.h"
#include "net/jx_httpstatus.h"
#include "port/jx_port_http.h"
#include "sysutil/jx_systemutil_path.h"
#include "sysutil/jx_systemutil_resource.h"
#include "sysutil/jx_systemutil_version.h"

Jx_PlatformLoads::RenderCommandHook Jx_PlatformLoads::s_pRenderCommandHook = nullptr;
Jx_PlatformLoads::RenderCommandDropHook Jx_PlatformLoads::s_pRenderCommandDropHook = nullptr;
Jx_PlatformLoads::FrameworkMessageFilter Jx_PlatformLoads::s_pFrameworkFilter = nullptr;

namespace {

// The process's load manager hands its HTTP requests to the process's
// communication manager.
Jx_LoadManager& StaticLoadManager() {
  static Jx_LoadManager* const manager = [] {
    auto* made = new Jx_LoadManager;
    made->SetCommSubmitter(GetCommManager());
    return made;
  }();
  return *manager;
}

Jx_LoadRequest* RequestOf(Jx_ResourceItem* item) { return static_cast<Jx_LoadRequest*>(item->GetLoadRequest()); }

v8::Local<v8::Value> Undefined() { return v8::Undefined(v8::Isolate::GetCurrent()); }
// An empty text is passed as undefined.
v8::Local<v8::Value> Text(const Jx_XString& text) {
  if (text.IsEmpty()) return Undefined();
  return text.ToV8String(v8::Isolate::GetCurrent());
}
v8::Local<v8::Value> Number(double n) { return v8::Number::New(v8::Isolate::GetCurrent(), n); }

// The four failure arguments: message id, status code, undefined, status text.
void FailureArgs(bool failed, Jx_ResourceItem* item, v8::Local<v8::Value>* out) {
  out[0] = failed ? Text(JxCommFailMessageId(item->m_nStatusCode)) : Undefined();
  out[1] = failed ? Number(item->m_nStatusCode) : Undefined();
  out[2] = Undefined();
  out[3] = failed ? Text(item->m_StatusText) : Undefined();
}

}  // namespace

Jx_PlatformLoads::Jx_PlatformLoads(Jx_PlatformGlobal& platform) : m_Platform(platform) {}

Jx_PlatformLoads::~Jx_PlatformLoads() {
  // Loads still on their way can no longer reach anyone; the commands that
  // waited for them will never run.
  m_pWindowSink.store(nullptr);
  {
    Jx_AutoLock lock(m_RequestLock);
    for (ImageRequest& r : m_ImageRequests) DropCommand(r.command);
    m_ImageRequests.clear();
  }
  m_Pending.ForEach([](uint64_t, Jx_ResourceItem* item) {
    if (auto* image = dynamic_cast<Jx_ImageResourceItem*>(item)) {
      Jx_ArrayT<void*>& commands = image->GetPendingCommands();
      for (int i = 0; i < commands.GetSize(); ++i) DropCommand(commands[i]);
      commands.RemoveAll();
    }
  });
  m_Pending.RemoveAll();
  for (int i = 0; i < m_HandedDownloads.GetSize(); ++i) Jx_File::Delete(m_HandedDownloads[i]);
  if (m_pBootstrapLink) {
    if (m_Platform.GetBootstrapLink() == m_pBootstrapLink) m_Platform.SetBootstrapLink(nullptr);
    delete m_pBootstrapLink;
  }
}

void Jx_PlatformLoads::DropCommand(void* command) {
  if (command && s_pRenderCommandDropHook) s_pRenderCommandDropHook(command);
}

Jx_PlatformLoads* Jx_PlatformLoads::InstallOn(Jx_PlatformGlobal& platform) {
  auto* loads = new (std::nothrow) Jx_PlatformLoads(platform);
  if (!loads) return nullptr;
  platform.SetLoadLink(loads);
  if (!platform.GetBootstrapLink()) {
    loads->m_pBootstrapLink = new (std::nothrow) Jx_LoadsBootstrapLink(*loads);
    platform.SetBootstrapLink(loads->m_pBootstrapLink);
  }
  return loads;
}

Jx_PlatformLoads* Jx_PlatformLoads::Of(Jx_PlatformGlobal* platform) {
  return platform ? dynamic_cast<Jx_PlatformLoads*>(platform->GetLoadLink()) : nullptr;
}

// --- the host as loads see it ------------------------------------------------

bool Jx_PlatformLoads::IsAlive() {
  Jx_LoadMessageSink* sink = m_pWindowSink.load();
  return sink && sink->IsAlive();
}

int Jx_PlatformLoads::PostLoadMessage(unsigned message, intptr_t value, Jx_ResourceItem* item) {
  Jx_LoadMessageSink* sink = m_pWindowSink.load();
  return sink ? sink->PostLoadMessage(message, value, item) : 0;
}

int Jx_PlatformLoads::SendLoadMessage(unsigned message, intptr_t value, Jx_ResourceItem* item) {
  Jx_LoadMessageSink* sink = m_pWindowSink.load();
  return sink ? sink->SendLoadMessage(message, value, item) : 0;
}

int Jx_PlatformLoads::IsTrustPrivateCert(const Jx_XString& url, const Jx_XString& thumbprint) {
  return m_Platform.IsTrustPrivateCert(url, thumbprint);
}

void Jx_PlatformLoads::SetModuleData(const Jx_XString& url, const Jx_XString& text, int flag,
                                     const Jx_ItemLoadLink* link) {
  Jx_Bootstrap* bootstrap = m_Platform.GetBootstrap();
  if (!bootstrap) return;
  Jx_BootstrapLoadResult result;
  result.status = flag ? 0 : -1;
  // A module from a server whose private certificate is not trusted keeps
  // that finding; the module is refused later unless the user allows it.
  if (link && link->privateCert == 1 && !m_Platform.IsTrustPrivateCert(url, link->thumbprint)) {
    result.certFlag = 1;
    result.certUrl = url;
    result.certText = link->request ? link->request->m_CertText : link->thumbprint;
  }
  bootstrap->OnModuleLoaded(url, flag ? &text : nullptr, result);
}

Jx_XString Jx_PlatformLoads::GetAppDefinitionAddress() { return m_Platform.m_strBootstrapUrl; }
bool Jx_PlatformLoads::IsSandboxActive() { return m_bBootstrapPrepared && (m_Platform.GetPluginFlag() & 0x40) == 0; }
int Jx_PlatformLoads::CheckValidDomain(const Jx_XString& url) { return m_Platform.CheckValidDomain(url); }
bool Jx_PlatformLoads::IsPreviewMode() { return Jx_PlatformGlobal::GetPreviewMode() != 0; }
int Jx_PlatformLoads::CanAccessNonPrivate(int ask) { return m_Platform.CanAccessNonPrivate(ask); }
int Jx_PlatformLoads::IsTrustDomain(const Jx_XString& url) { return m_Platform.IsTrustDomain(url); }
int Jx_PlatformLoads::CallUserConfirm(const Jx_XString& url) { return m_Platform.CallUserConfirm(url, 1, 0, {}); }
void Jx_PlatformLoads::EncodeRequest(Jx_XString& url, Jx_ProtocolRequest* request) {
  EncodeByProtocolAdaptor(&m_Platform, url, request);
}

Jx_CacheManager* Jx_PlatformLoads::GetCacheManager() {
  return m_Platform.m_nCacheDisabled ? nullptr : m_Platform.GetCacheManager();
}

// --- pending loads -------------------------------------------------------------

int Jx_PlatformLoads::RegisterPendingLoad(uint32_t id, Jx_ResourceItem* item) {
  if (!id || !item || m_Pending.FromHandle(id)) return 0;
  return m_Pending.SetHandle(id, item);
}

void Jx_PlatformLoads::RemovePendingLoad(uint32_t id) { m_Pending.RemoveHandle(id); }

Jx_ResourceItem* Jx_PlatformLoads::FindPendingLoad(uint32_t id) const { return m_Pending.FromHandle(id); }

void Jx_PlatformLoads::Forget(Jx_ResourceItem* item) {
  Jx_ObjectPtrT<Jx_ResourceItem> keep(item);  // the table's reference may be the last
  item->ReleaseScriptCallback();
  RemovePendingLoad(static_cast<uint32_t>(item->m_nRequestId));
}

int Jx_PlatformLoads::CancelLoad(uint32_t id) {
  Jx_ResourceItem* item = FindPendingLoad(id);
  if (!item) return -1;
  auto* request = RequestOf(item);
  if (!request) return -1;
  Jx_ResourceManager* manager = request->m_Link.manager;
  Jx_AutoLock lock(manager ? &manager->GetLock() : nullptr);
  auto* loads = static_cast<Jx_LoadManager*>(request->m_pOwner);
  return (loads ? loads : &StaticLoadManager())->CancelLoad(request);
}

// --- the common road -----------------------------------------------------------

struct Jx_PlatformLoads::Submit {
  Jx_ResourceManager* items = nullptr;
  int kind = 0;
  Jx_LoadParams params;
  v8::Local<v8::Value> target, callback;
  int resultForm = 0;
  Jx_ObjectPtrT<Jx_BufferObject>* out = nullptr;
  Jx_ObjectPtrT<Jx_LoadRequest>* request = nullptr;  // the submitted request, when asked for
  Jx_HttpRequestObject* object = nullptr;            // a script request's object
};

Jx_LoadParams Jx_PlatformLoads::Params(const Jx_XString& url, int cacheLevel, int async, const Jx_XString& referer,
                                        const Jx_XString& version, int retry, const Jx_XString& headers) {
  Jx_LoadParams p;
  p.url = url;
  p.cacheLevel = cacheLevel;
  p.async = async ? 1 : 0;
  p.referer = referer;
  p.version = version;
  p.timeout = m_Platform.m_nHttpTimeout;
  p.retry = retry < 0 ? m_Platform.m_nHttpRetry : retry;
  p.keepAlive = m_Platform.m_nKeepAlive;
  p.errorReport = m_Platform.m_hToolWindow ? 1 : 2;
  p.headers = headers;
  return p;
}

intptr_t Jx_PlatformLoads::Load(Submit& s) {
  Jx_ObjectPtrT<Jx_ResourceItem> item;
  if (s.items->MakeItem(s.params.url, item) != 0 || !item) return 0;
  const uint32_t id = static_cast<uint32_t>(m_Pending.CreateHandleValue());
  RegisterPendingLoad(id, item);
  item->SetScriptCallback(s.kind, this, s.target, s.callback, id);
  item->m_nResultForm = s.resultForm;
  if (auto* scripted = dynamic_cast<Jx_HttpRequestResourceItem*>(item.Get())) scripted->SetHttpRequestObject(s.object);
  Jx_ObjectPtrT<Jx_LoadRequest> request;
  Jx_LoadManager* manager = m_pLoadManager ? m_pLoadManager : &StaticLoadManager();
  const int rc = SubmitLoadRequest(manager, s.params, item, &m_BaseManager, this, request);
  if (request) item->SetLoadRequest(request);
  if (s.request) *s.request = request;
  const bool async = s.params.async != 0;
  const bool script = (s.kind & 0xFF) == JX_RESKIND_HTTPREQUEST;
  if (rc == 0 && async) return id;
  if (rc == 0) WaitForRequest(request, (s.kind & 0xFF) == JX_RESKIND_DATASET);
  if (rc == 0) RecordCertificateCheck(request);
  if (!async || rc != 0) {
    // A failed asynchronous submission has posted its failure already.
    if (async) return 0;
    switch (s.kind & 0xFF) {
      case JX_RESKIND_STRING: OnLoadStringResource(rc, item); break;
      case JX_RESKIND_BUFFER: OnLoadBufferResource(rc, item, s.out); break;
      case JX_RESKIND_DATASET: OnLoadDatasetResource(rc, item); break;
      case JX_RESKIND_HTTPREQUEST: OnLoadHttpRequestResource(rc, item); break;
      default: OnLoadFileResource(rc, item); break;
    }
  }
  // A script request answers its id also when it ran synchronously.
  return script && rc == 0 ? id : 0;
}

intptr_t Jx_PlatformLoads::LoadFileUpDownload(const Jx_XString& url, int cacheLevel, int async,
                                              const Jx_XString& referer, const Jx_Buffer& body, int requestType,
                                              v8::Local<v8::Value> target, v8::Local<v8::Value> callback,
                                              const Jx_Buffer* extra, const Jx_XString* headerLines,
                                              const Jx_XString* textBody, const Jx_Buffer* fileIds) {
  const int kind = requestType & 0xFF;
  if (kind != JX_RESKIND_UPLOAD && kind != JX_RESKIND_DOWNLOAD) return 0;
  Submit s;
  s.items = &m_BaseManager;
  s.kind = requestType;
  // A transfer is never a cached copy: level 0 keeps the cache out of it.
  (void)cacheLevel;
  s.params = Params(url, JX_CACHELEVEL_NONE, async, referer, Jx_XString(), -1,
                    headerLines ? *headerLines : Jx_XString());
  s.params.postData = body;
  if (kind == JX_RESKIND_UPLOAD && extra && !extra->IsEmpty())
    s.params.postData.Append(extra->GetData(), extra->GetLength());
  if (textBody) s.params.textBody = *textBody;
  if (fileIds) s.params.fileIds = *fileIds;
  s.target = target;
  s.callback = callback;
  return Load(s);
}

void Jx_PlatformLoads::RecordCertificateCheck(const Jx_LoadRequest* request) {
  if (!request || request->m_nCertResult == 0) return;
  m_Platform.m_nSSLState = request->m_nCertResult;
  if (request->m_nCertResult == -5) m_Platform.m_strCertDescription = request->m_CertThumbprint;
}

void Jx_PlatformLoads::WaitForRequest(Jx_LoadRequest* request, bool pump) {
  if (!request) return;
  // Every attempt ends by its own time-out; the wait is bounded above that
  // (one attempt more) so that a load that never reports cannot hold the UI
  // thread for ever. It then ends as a time-out.
  const int64_t seconds =
      int64_t{request->m_nTimeout > 0 ? request->m_nTimeout : 30} * ((request->m_nRetry > 0 ? request->m_nRetry : 0) + 2);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  if (!pump) {
    if (request->m_Completion.Wait(static_cast<uint32_t>(std::min<int64_t>(seconds * 1000, 0x7FFFFFFF))) ==
        JX_WAIT_TIMEOUT)
      GiveUpRequest(request);
    return;
  }
  // Paint and cursor messages, and the framework messages the filter
  // passes, keep running while the load blocks; input stays queued. The
  // event is waited for in slices so that a paint never waits long.
  static const uint32_t ids[] = {1793, 1796, 2817, 2819};
  auto pass = [](bool withLoadIds) {
    Jx_PortMsg msg;
    if (!JxPortPeekMessage(&msg, nullptr, 0, 0, 0)) return;
    const bool allowed = msg.message == JX_WM_PAINT || msg.message == JX_WM_SETCURSOR ||
                         (s_pFrameworkFilter && s_pFrameworkFilter(msg, ids, withLoadIds ? 4 : 2));
    if (!allowed || !JxPortPeekMessage(&msg, msg.hwnd, msg.message, msg.message, JX_PM_REMOVE)) return;
    JxPortTranslateMessage(&msg);
    JxPortDispatchMessage(&msg);
  };
  pass(false);
  while (request->m_Completion.Wait(10) == JX_WAIT_TIMEOUT) {
    if (std::chrono::steady_clock::now() >= deadline) {
      GiveUpRequest(request);
      return;
    }
    pass(true);
  }
  pass(true);
}

void Jx_PlatformLoads::GiveUpRequest(Jx_LoadRequest* request) {
  Jx_LoadManager* manager = m_pLoadManager ? m_pLoadManager : &StaticLoadManager();
  manager->CancelLoad(request);
  // The cancel runs on a load worker and reports the item canceled there:
  // the time-out is written after that report, so it is what the caller
  // reads.
  request->m_Completion.Wait(5000);
  Jx_ResourceItem* item = request->m_Item;
  if (!item) return;
  Jx_AutoLock lock(request->m_Link.manager ? &request->m_Link.manager->GetLock() : nullptr);
  item->SetState(JX_RESITEM_FAILED);
  item->m_nStatusCode = Jx_HttpMapStatus(JX_ERROR_WINHTTP_TIMEOUT, false);
  item->m_StatusText = JxHttpErrorText(JX_ERROR_WINHTTP_TIMEOUT, "WaitForRequest", 0);
}

intptr_t Jx_PlatformLoads::LoadStringData(const Jx_XString& url, int cacheLevel, int async, const Jx_XString& referer,
                                          const Jx_XString& version, v8::Local<v8::Value> target,
                                          v8::Local<v8::Value> callback, int retry, const Jx_XString& headers) {
  Submit s;
  s.items = &m_BaseManager;
  s.kind = JX_RESKIND_STRING;
  s.params = Params(url, cacheLevel, async, referer, version, retry, headers);
  s.target = target;
  s.callback = callback;
  return Load(s);
}

intptr_t Jx_PlatformLoads::LoadBufferData(const Jx_XString& url, int cacheLevel, int async, const Jx_XString& referer,
                                          const Jx_XString& version, v8::Local<v8::Value> target,
                                          v8::Local<v8::Value> callback, Jx_ObjectPtrT<Jx_BufferObject>* out,
                                          int retry, const Jx_XString& headers) {
  Submit s;
  s.items = &m_BufferManager;
  s.kind = JX_RESKIND_BUFFER;
  s.params = Params(url, cacheLevel, async, referer, version, retry, headers);
  s.target = target;
  s.callback = callback;
  s.out = out;
  return Load(s);
}

intptr_t Jx_PlatformLoads::LoadNativeData(const Jx_XString& url, int cacheLevel, int64_t maxBytes, int timeout,
                                          bool sandboxChecked, Jx_LoadCompletion* completion) {
  // Without a window nothing would ever deliver the end.
  if (!completion || !IsAlive()) return 0;
  Jx_ObjectPtrT<Jx_ResourceItem> item;
  if (m_BufferManager.MakeItem(url, item) != 0 || !item) return 0;
  auto* buffer = dynamic_cast<Jx_BufferResourceItem*>(item.Get());
  if (!buffer) return 0;
  const uint32_t id = static_cast<uint32_t>(m_Pending.CreateHandleValue());
  RegisterPendingLoad(id, item);
  item->SetRenderCallback(JX_RESKIND_BUFFER, this, id);  // no script handles
  buffer->SetCompletion(completion);
  Jx_LoadParams params = Params(url, cacheLevel, 1, Jx_XString(), Jx_XString(), -1, Jx_XString());
  params.maxBody = maxBytes;
  if (timeout > 0 && (params.timeout <= 0 || params.timeout > timeout)) params.timeout = timeout;
  Jx_ObjectPtrT<Jx_LoadRequest> request;
  Jx_LoadManager* manager = m_pLoadManager ? m_pLoadManager : &StaticLoadManager();
  // A refused or failed submission has posted its failure: the completion
  // hears of it like any other end.
  SubmitLoadRequest(manager, params, item, &m_BaseManager,
                    sandboxChecked ? static_cast<Jx_LoadHost*>(&m_CheckedHost) : this, request);
  if (request) item->SetLoadRequest(request);
  return id;
}

bool Jx_PlatformLoads::OnLoadNativeResource(int code, Jx_ResourceItem* item) {
  auto* buffer = dynamic_cast<Jx_BufferResourceItem*>(item);
  Jx_ObjectPtrT<Jx_LoadCompletion> completion = buffer ? buffer->TakeCompletion() : nullptr;
  if (!completion) return false;
  int status = 0;
  Jx_Buffer bytes;
  if (item->GetState() == JX_RESITEM_CANCELED) {
    status = -9;
  } else if (code != 0 || item->m_nStatusCode != 0) {
    status = item->m_nStatusCode ? item->m_nStatusCode : JX_LOAD_STATUS_FAILED;
  } else if (buffer->GetHolder()) {
    bytes = buffer->GetHolder()->m_Buffer;
    buffer->GetHolder() = new Jx_BufferObject;
  }
  const Jx_XString text = status ? item->m_StatusText : Jx_XString();
  Forget(item);
  completion->OnLoadEnded(status, text, bytes);
  return true;
}

int Jx_PlatformLoads::LoadBootstrapData(const Jx_XString& url, Jx_Buffer& data, Jx_BootstrapLoadResult& result) {
  Jx_ObjectPtrT<Jx_BufferObject> body;
  Jx_ObjectPtrT<Jx_LoadRequest> request;
  Submit s;
  s.items = &m_BufferManager;
  s.kind = JX_RESKIND_BUFFER;
  s.params = Params(url, JX_CACHELEVEL_DYNAMIC, 0, Jx_XString(), Jx_XString(), 3, Jx_XString());
  // A bootstrap past its limit is refused anyway: the transfer stops there.
  s.params.maxBody = m_Platform.m_nMaxBootstrapBytes;
  s.out = &body;
  s.request = &request;
  Load(s);
  if (request && request->m_bPrivateCert == 1) {
    result.certFlag = 1;
    result.certUrl = url;
    result.certText = request->m_CertThumbprint;
  }
  // The item's status names a failure; the request's is the HTTP status.
  const int itemStatus = request && request->m_Item ? request->m_Item->m_nStatusCode : 0;
  result.status = itemStatus ? itemStatus : request ? request->m_nStatusCode : -1;
  if (!body || body->m_Buffer.IsEmpty()) {
    m_Platform.m_nLastLoadError = itemStatus ? itemStatus : JX_LOAD_STATUS_FAILED;
    return 0;
  }
  data = body->m_Buffer;
  return 1;
}

intptr_t Jx_PlatformLoads::LoadCssData(const Jx_XString& url, int type, const Jx_XString& version,
                                       v8::Local<v8::Value> target, v8::Local<v8::Value> callback,
                                       const Jx_XString& headers) {
  Jx_ObjectPtrT<Jx_BufferObject> sheet;
  LoadBufferData(url, JX_CACHELEVEL_DYNAMIC, 0, m_Platform.m_strBootstrapUrl, version, target, callback, &sheet, -1,
                 headers);
  if (sheet && !sheet->m_Buffer.IsEmpty()) m_Platform.AddCss(url, sheet->m_Buffer, type);
  return 0;
}

intptr_t Jx_PlatformLoads::LoadDataset(const Jx_XString& url, int cacheLevel, int async, const Jx_XString& referer,
                                       const Jx_XString& postText, int postFormat, int compress,
                                       const Jx_XString& version, v8::Local<v8::Value> target,
                                       v8::Local<v8::Value> callback, const Jx_XString& headers,
                                       const Jx_Buffer& postBuffer, int resultForm) {
  static const int kSubKind[] = {1, 2, 4, 5};
  const int sub = postFormat >= 0 && postFormat <= 3 ? kSubKind[postFormat] : 0;
  Submit s;
  s.items = &m_BaseManager;
  s.kind = JX_RESKIND_DATASET | (sub << 8);
  s.params = Params(url, cacheLevel, async, referer, version, -1, headers);
  s.params.compress = compress;
  if (!postText.IsEmpty()) {
    if (postFormat == 1) {
      s.params.postData = Jx_Buffer::Adopt(Jx_Base64::Decode(postText.GetData(), postText.GetLength()));
    } else {
      const Jx_AString utf8 = Jx_AString::FromXStr(postText);
      s.params.postData.SetData(utf8.GetData(), utf8.GetLength());
    }
  } else {
    s.params.postData = postBuffer;
  }
  s.target = target;
  s.callback = callback;
  s.resultForm = resultForm;
  return Load(s);
}

intptr_t Jx_PlatformLoads::LoadHttpRequestData(const Jx_XString& url, int cacheLevel, int async,
                                              const Jx_XString& referer, const Jx_XString& version,
                                              v8::Local<v8::Value> target, v8::Local<v8::Value> callback,
                                              Jx_HttpRequestObject* object, const Jx_XString& headers,
                                              const Jx_XString& textBody) {
  if (!object) return 0;
  Submit s;
  s.items = &m_HttpRequestManager;
  s.kind = JX_RESKIND_HTTPREQUEST;
  s.params = Params(url, cacheLevel, async, referer, version, -1, headers);
  s.params.method = object->GetMethod();
  s.params.textBody = textBody;
  s.target = target;
  s.callback = callback;
  s.object = object;
  return Load(s);
}

// --- images --------------------------------------------------------------------

Jx_XString Jx_PlatformLoads::MakeImageViewKey(const Jx_XString& url, int width, int height, const Jx_XString& mode) {
  return Jx_XString::Format(u"%s?size=%dx%d:%s", url.GetData(), width, height,
                            mode.IsEmpty() ? u"none" : mode.GetData());
}

namespace {

bool IsViewMode(const Jx_XString& mode) {
  return mode.CompareNoCase(u"fit") == 0 || mode.CompareNoCase(u"fixaspectratio") == 0;
}

// The "data:" forms of images: prefix, payload Base64 or SVG text.
struct DataPrefix {
  const char16_t* prefix;
  bool base64;
  bool svg;
};
const DataPrefix kDataPrefixes[] = {
    {u"data:image/svg+xml;base64", true, true}, {u"data:image/svg+xml;utf8", false, true},
    {u"data:image/svg+xml", false, true},       {u"data:image;base64", true, false},
    {u"data:image/bmp;base64", true, false},    {u"data:image/png;base64", true, false},
    {u"data:image/jpg;base64", true, false},    {u"data:image/gif;base64", true, false},
    {u"data:image/jpeg;base64", true, false},   {u"data:image/tiff;base64", true, false},
};

// The five predefined XML entities and numeric references, for SVG text.
Jx_XString XmlEntityDecode(const Jx_XString& in) {
  static const struct {
    const char16_t* name;
    const char16_t* text;
  } kEntities[] = {{u"&lt;", u"<"}, {u"&gt;", u">"}, {u"&quot;", u"\""}, {u"&apos;", u"'"}, {u"&amp;", u"&"}};
  Jx_XString out = in;
  for (const auto& e : kEntities) out.Replace(e.name, e.text);
  return out;
}

}  // namespace

namespace {

// The image of a "data:" image address. 0 when the address is none, 1 when
// it is one (`image` null when its payload is no image).
int DecodeDataImage(const Jx_XString& url, Jx_ObjectPtrT<Jx_ImageObject>& image) {
  image = nullptr;
  if (!(url.GetLeft(5) == u"data:")) return 0;
  const DataPrefix* form = nullptr;
  for (const DataPrefix& p : kDataPrefixes) {
    const int n = static_cast<int>(std::char_traits<char16_t>::length(p.prefix));
    if (url.GetLeft(n) == p.prefix) {
      form = &p;
      break;
    }
  }
  const int comma = url.Find(u',');
  if (!form || comma < 0) return 1;
  const Jx_XString payload = url.GetMid(comma + 1);
  Jx_Buffer bytes;
  if (form->base64) {
    bytes = Jx_Buffer::Adopt(Jx_Base64::Decode(payload.GetData(), payload.GetLength()));
  } else {
    const Jx_AString utf8 = Jx_AString::FromXStr(XmlEntityDecode(payload));
    bytes.SetData(utf8.GetData(), utf8.GetLength());
  }
  image = Jx_PlatformLoads::GetImageObject(bytes, form->svg ? u"svg" : u"");
  return 1;
}

}  // namespace

int Jx_PlatformLoads::ServeDataImage(const Jx_XString& url, Jx_ImageResourceItem* item) {
  Jx_ObjectPtrT<Jx_ImageObject> image;
  if (!DecodeDataImage(url, image)) return 0;
  const bool ok = image != nullptr;
  // A payload that is not an image fails the load the way a broken file
  // does: the callback gets the failure arguments.
  if (!ok) {
    item->m_nStatusCode = JX_LOAD_STATUS_FAILED;
    item->m_StatusText = Jx_XString::Format(u"(%u) %s\n", JX_LOAD_STATUS_FAILED, u"the data address holds no image");
    item->SetState(JX_RESITEM_FAILED);
  } else {
    image->SetName(url.GetLeft(64));
    item->SetImage(image);
    item->SetState(JX_RESITEM_LOADED);
  }
  OnLoadImageResource(ok ? 0 : -1, item);
  return 1;
}

Jx_XString Jx_PlatformLoads::LocalImageUrl(const Jx_XString& url) const {
  if (!m_Platform.m_nLocalCopyMode) return url;
  const Jx_XString local = m_Platform.TransCloseLocalPath(url);
  if (local.IsEmpty()) return url;
  const Jx_XString path = local.GetLeft(7).CompareNoCase(u"file://") == 0 ? local.GetMid(7) : local;
  return Jx_Dir::IsExist(path) ? local : url;
}

Jx_ObjectPtrT<Jx_ImageObject> Jx_PlatformLoads::GetImageObject(const Jx_Buffer& bytes, const Jx_XString& type) {
  Jx_ObjectPtrT<Jx_ImageObject> image(new Jx_ImageObject);
  if (!image || bytes.IsEmpty()) return nullptr;
  if (type.CompareNoCase(u"svg") == 0) {
    Jx_ObjectPtrT<Jx_SvgDocument> svg(Jx_SvgDocument::Create(bytes.GetData(), static_cast<size_t>(bytes.GetLength())));
    if (!svg) return nullptr;
    image->SetSvgDocument(svg);
    return image;
  }
  return image->LoadImage(bytes, 0, 0, 0) == 0 ? image : nullptr;
}

Jx_ObjectPtrT<Jx_ImageObject> Jx_PlatformLoads::GetImageObject(const Jx_XString& urlIn, int width, int height,
                                                              const Jx_XString& mode, int flag) {
  if (urlIn.GetLeft(11) == u"data:image/" || urlIn.GetLeft(11) == u"data:image;") {
    Jx_ObjectPtrT<Jx_ImageObject> image;
    DecodeDataImage(urlIn, image);
    return image;
  }
  const Jx_XString url = (flag & 0x40) ? LocalImageUrl(urlIn) : urlIn;
  const Jx_XString key = flag && IsViewMode(mode) ? MakeImageViewKey(url, width, height, mode) : url;
  // The manager's lock keeps the item (and so its image) alive until the
  // image is counted here; a loader thread finishes its image before it
  // marks the item loaded.
  Jx_AutoLock lock(m_ImageManager.GetLock());
  auto* item = static_cast<Jx_ImageResourceItem*>(m_ImageManager.Jx_ResourceManager::GetItem(key));
  if (!item || item->GetState() != JX_RESITEM_LOADED) return nullptr;
  Jx_ObjectPtrT<Jx_ImageObject> image = item->GetImage();
  const bool pixels = image && image->GetImageList() && image->GetImageList()->Count() > 0;
  return pixels || (image && image->GetSvgDocument()) ? image : nullptr;
}

void Jx_PlatformLoads::LoadImageDataAsyncCallback(const Jx_XString& url, void* command) {
  if (!command) return;
  if (url.IsEmpty()) {
    DropCommand(command);
    return;
  }
  {
    Jx_AutoLock lock(m_RequestLock);
    m_ImageRequests.push_back(ImageRequest{url, command});
  }
  if (PostLoadMessage(JX_WM_IMAGE_REQUEST, 0, nullptr)) return;
  // No window takes the message: the request is taken back (unless the UI
  // thread has run it meanwhile) and its command freed.
  bool taken = false;
  {
    Jx_AutoLock lock(m_RequestLock);
    for (auto it = m_ImageRequests.begin(); it != m_ImageRequests.end(); ++it) {
      if (it->command == command) {
        m_ImageRequests.erase(it);
        taken = true;
        break;
      }
    }
  }
  if (taken) DropCommand(command);
}

int Jx_PlatformLoads::GetQueuedImageRequestCount() {
  Jx_AutoLock lock(m_RequestLock);
  return static_cast<int>(m_ImageRequests.size());
}

void Jx_PlatformLoads::RunImageRequests() {
  std::vector<ImageRequest> batch;
  {
    Jx_AutoLock lock(m_RequestLock);
    batch.swap(m_ImageRequests);
  }
  for (ImageRequest& r : batch) {
    // A cached image is given to the command at once unless it is marked
    // to be loaded again.
    Jx_ObjectPtrT<Jx_ImageObject> ready = GetImageObject(r.url, 0, 0, Jx_XString(), 0);
    if (ready && !ready->GetNoCache()) {
      if (s_pRenderCommandHook)
        s_pRenderCommandHook(r.command, ready.Get(), m_Platform.m_nDesignMode);
      else
        DropCommand(r.command);
      continue;
    }
    LoadImageData(r.url, JX_CACHELEVEL_DYNAMIC, 1, Jx_XString(), {}, {}, r.command);
  }
}

intptr_t Jx_PlatformLoads::LoadImageData(const Jx_XString& url, int cacheLevel, int async, const Jx_XString& referer,
                                         v8::Local<v8::Value> target, v8::Local<v8::Value> callback, void* command) {
  return LoadImageViewData(url, cacheLevel, async, referer, target, callback, command, 0, 0, Jx_XString());
}

intptr_t Jx_PlatformLoads::LoadImageViewData(const Jx_XString& urlIn, int cacheLevel, int async,
                                             const Jx_XString& referer, v8::Local<v8::Value> target,
                                             v8::Local<v8::Value> callback, void* command, int width, int height,
                                             const Jx_XString& mode) {
  const Jx_XString url = LocalImageUrl(urlIn);
  const bool view = IsViewMode(mode);
  const Jx_XString key = view ? MakeImageViewKey(url, width, height, mode) : url;
  Jx_ObjectPtrT<Jx_ResourceItem> earlier(m_ImageManager.GetItem(key));
  Jx_ObjectPtrT<Jx_ResourceItem> made;
  const bool shared = cacheLevel != JX_CACHELEVEL_NONE && cacheLevel != JX_CACHELEVEL_DYNAMIC;
  const int rc = view ? m_ImageManager.MakeSizedImageItem(key, made, shared ? 1 : 0, width, height, mode)
                      : m_ImageManager.MakeImageItem(key, made, shared ? 1 : 0);
  if (rc != 0 || !made) {
    Jx_LogManager::LogMessage(40000, "PlatformGlobal", u"(LoadImageData) url(%s), cachelevel(%d), async(%d) : MakeItem() Failed",
                              url.GetData(), cacheLevel, async);
    JxDebugMsg(u"LoadImageData: url:%s cachelevel=%d async=%d MakeItem FAIL ~~\n", url.GetData(), cacheLevel, async);
    DropCommand(command);
    return 0;
  }
  auto* item = static_cast<Jx_ImageResourceItem*>(made.Get());
  const uint32_t id = static_cast<uint32_t>(m_Pending.CreateHandleValue());
  RegisterPendingLoad(id, item);
  if (!target.IsEmpty() || !callback.IsEmpty())
    item->SetScriptCallback(JX_RESKIND_IMAGE, this, target, callback, id);
  else
    item->SetRenderCallback(JX_RESKIND_IMAGE, this, id);
  if (command) item->GetPendingCommands().Add(command);
  // A load that ends here without a request: its waiting commands are
  // freed and the load forgotten.
  auto abandon = [this, item]() {
    Jx_ArrayT<void*>& commands = item->GetPendingCommands();
    for (int i = 0; i < commands.GetSize(); ++i) DropCommand(commands[i]);
    commands.RemoveAll();
    Forget(item);
    return 0;
  };
  if (ServeDataImage(url, item)) return 0;
  if (shared) {
    if (m_ImageManager.Request(key, item) != 0) m_ImageManager.AddItem(item);
  } else {
    m_ImageManager.AddItem(item);
  }
  if (item->GetState() == JX_RESITEM_LOADED) {
    if (!async) {
      OnLoadImageResource(0, item);
      return 0;
    }
    Jx_LogManager::LogMessage(40000, "PlatformGlobal",
                              u"(LoadImageData) url(%s), cachelevel(%d), async(%d), state(%d) : resource-item exist",
                              url.GetData(), cacheLevel, async, item->GetState());
    JxDebugMsg(u"LoadImageData: url:%s cachelevel=%d async=%d ResourceItem Exist(%d) ~~\n", url.GetData(), cacheLevel,
               async, item->GetState());
    return id;
  }
  if (view && earlier && width > 0 && height > 0) {
    // The view was loaded before: the new item takes its image.
    Jx_ObjectPtrT<Jx_ImageObject> cut = GetImageObject(url, width, height, mode, 1);
    if (cut) {
      item->SetImage(cut);
      item->SetState(JX_RESITEM_LOADED);
      OnLoadImageResource(0, item);
      return 0;
    }
  }
  if (async && earlier && earlier.Get() != item) {
    if (item->GetState() != JX_RESITEM_NEW) return abandon();
    auto* first = static_cast<Jx_ImageResourceItem*>(earlier.Get());
    const int state = first->GetState();
    if ((state == JX_RESITEM_NEW || state == 2 || state == JX_RESITEM_PARTIAL) && command &&
        first->GetPendingCommands().GetSize() > 0) {
      // One download serves both: the command waits on the first item.
      first->GetPendingCommands().Add(command);
      item->GetPendingCommands().RemoveAll();
      Forget(item);
      return 0;
    }
  }
  if (item->GetState() != JX_RESITEM_NEW) return abandon();
  Jx_LoadParams p = Params(url, cacheLevel, async, referer, Jx_XString(), -1, Jx_XString());
  Jx_ObjectPtrT<Jx_LoadRequest> request;
  Jx_LoadManager* manager = m_pLoadManager ? m_pLoadManager : &StaticLoadManager();
  const int submitted = SubmitLoadRequest(manager, p, item, &m_ImageManager, this, request);
  if (request) item->SetLoadRequest(request);
  if (submitted == 0 && async) return id;
  // A failed asynchronous submission has posted its failure, which hands
  // the commands on.
  if (async) return 0;
  if (submitted == 0) WaitForRequest(request, false);
  OnLoadImageResource(submitted, item);
  return 0;
}

int Jx_PlatformLoads::ReleaseImageData(const Jx_XString& url) {
  Jx_ResourceItem* item = m_ImageManager.GetItem(url);
  if (!item || item->IsRetained()) return -1;
  return m_ImageManager.ReleaseItem(url);
}

int Jx_PlatformLoads::ReleaseImageDataAndObject(const Jx_XString& url) {
  Jx_ResourceItem* item = m_ImageManager.GetItem(url);
  if (!item) return -1;
  item->Release(1);
  if (item->IsRetained()) return -1;
  return m_ImageManager.ReleaseItem(url);
}

int Jx_PlatformLoads::ReleaseImageViewDataAndObject(const Jx_XString& url, int width, int height,
                                                    const Jx_XString& mode) {
  return ReleaseImageDataAndObject(IsViewMode(mode) ? MakeImageViewKey(url, width, height, mode) : url);
}

void Jx_PlatformLoads::MakeZombieImageData(const Jx_XString& url) {
  auto* item = static_cast<Jx_ImageResourceItem*>(m_ImageManager.GetItem(url));
  if (item && !item->IsRetained()) m_ImageManager.MakeZombieImage(item);
}

// --- completion handlers ----------------------------------------------------------

int Jx_PlatformLoads::CallBack(Jx_ResourceItem* item, int argc, v8::Local<v8::Value>* argv) {
  v8::Isolate* isolate = v8::Isolate::GetCurrent();
  v8::Local<v8::Value> callback = item->GetScriptCallback();
  if (callback.IsEmpty()) return -1;
  if (!callback->IsFunction()) {
    Jx_LogManager::LogMessage(40000, "PlatformGlobal", u"(LoadCallback) url(%s) : the callback is not a function",
                              item->GetName().GetData());
    return -1;
  }
  v8::Local<v8::Context> context = m_Platform.GetScriptContext().GetLocalContext();
  const bool enter = !context.IsEmpty() && isolate->GetEnteredOrMicrotaskContext() != context;
  if (enter) context->Enter();
  v8::Local<v8::Value> result;
  const int rc = Jx_ScriptUtil::CallFunction(callback, item->GetScriptTarget(), argc, argv, &result);
  if (enter) context->Exit();
  if (rc != JX_SCRIPT_OK) return -1;
  return result.IsEmpty() || !result->IsNumber() ? 0 : static_cast<int>(result.As<v8::Number>()->Value());
}

void Jx_PlatformLoads::ReportFailure(const char* handler, Jx_ResourceItem* item, int level, const char* category,
                                     bool logLine) {
  const Jx_XString url = item->GetName();
  if (!IsStartupDone() && item->GetScriptCallback().IsEmpty()) {
    // The bootstrap's own loads: the resource archive of an update may be
    // missing without harm.
    if (url.GetLength() >= 17 && url.GetRight(17) == u"SetupResource.zip") return;
    m_Platform.m_nStartErrorFlag = 1;
    if ((item->GetKind() & 0xFF) == JX_RESKIND_BUFFER) m_Platform.m_nLastLoadError = item->m_nStatusCode;
    m_Platform.InitializeErrorLog(u"[Bootstrap:FAIL:ErrorCode = %d] URL:%s Return Script Msg=%s\n", item->m_nStatusCode,
                                  url.GetData(), item->m_StatusText.GetData());
  } else if (logLine) {
    const Jx_XString handlerName = Jx_XString::FromAStr(handler, -1, JX_CP_UTF8);
    Jx_LogManager::LogMessage(level, category, u"(%s) error-code(%d), url(%s), return-script(%s)",
                              handlerName.GetData(), item->m_nStatusCode, url.GetData(), item->m_StatusText.GetData());
  }
  Jx_XString trace = Jx_XString::Format(u"[FAIL:ErrorCode = %d] URL:%s Return Script Msg=%s\n", item->m_nStatusCode,
                                        url.GetData(), item->m_StatusText.GetData());
  // Every failing load shows on the debugger output, whatever the trace
  // level; the tool's window is told as well.
  Jx_Error::TraceToDebugger(trace, 0, 4);
  m_Platform.TraceMessage(trace, 1, 2);
}

void Jx_PlatformLoads::ShowFailureOnSplash(int kind) {
  // The splash lives only while the run starts.
  Jx_BootstrapLink* link = m_Platform.GetBootstrapLink();
  if (IsStartupDone() || !link) return;
  Jx_Bootstrap* bootstrap = m_Platform.GetBootstrap();
  if (kind != JX_RESKIND_STRING || !bootstrap) {
    link->ShowStartupText(&m_Platform, Jx_Bootstrap::GetStartupText(210), 1);
  } else if (m_Platform.m_strSplashImage.CompareNoCase(u"none") == 0) {
    bootstrap->DestroySplashWnd();
  } else {
    bootstrap->HoldSplashWnd();
  }
}

int Jx_PlatformLoads::OnSSLCheckFail(int* code, Jx_ResourceItem* item) {
  if (!code || !item || (item->GetKind() & 0xFF) == JX_RESKIND_IMAGE) return -1;
  Jx_LoadRequest* request = RequestOf(item);
  if (!request) return -1;
  if (m_Platform.CallUserConfirm(item->GetName(), 2, 1, request->m_CertThumbprint) != 0) return -1;
  if (*code == 0 && item->m_nStatusCode == 0) {
    item->m_nStatusCode = request->m_nCertCode;
    item->m_StatusText = request->m_CertText;
    item->SetState(JX_RESITEM_FAILED);
    *code = -1;
    Jx_XString trace = Jx_XString::Format(u"[@@ SSL Check FAIL:ErrorCode = %d] URL:%s Return Script Msg=%s\n",
                                          request->m_nCertCode, item->GetName().GetData(), request->m_CertText.GetData());
    m_Platform.TraceMessage(trace, 1, 2);
  }
  return -1;
}

namespace {

// A synchronous load from a server whose private certificate is not
// trusted asks the user before anything is delivered.
bool NeedsCertQuestion(Jx_PlatformGlobal& platform, Jx_ResourceItem* item) {
  auto* request = static_cast<Jx_LoadRequest*>(item->GetLoadRequest());
  return request && !request->m_bAsync && request->m_bPrivateCert == 1 &&
         !platform.IsTrustPrivateCert(item->GetName(), request->m_CertThumbprint);
}

}  // namespace

int Jx_PlatformLoads::OnLoadStringResource(int code, Jx_ResourceItem* item) {
  if (!item) return -1;
  v8::HandleScope scope(v8::Isolate::GetCurrent());
  if (NeedsCertQuestion(m_Platform, item)) OnSSLCheckFail(&code, item);
  const bool failed = code != 0 || item->m_nStatusCode != 0;
  Jx_XString text;
  if (failed) {
    ReportFailure("OnLoadStringResource", item, 50000, "PG", true);
    ShowFailureOnSplash(JX_RESKIND_STRING);
  } else {
    item->GetResultText(text, 1);
    // With break on start the application definition's text waits here,
    // before it runs, until the DevTools front end says run (once).
    m_Platform.WaitForDebugger();
  }
  v8::Local<v8::Value> argv[6];
  argv[0] = Number(failed ? -1 : 0);
  argv[1] = failed ? Undefined() : Text(text);
  FailureArgs(failed, item, argv + 2);
  const int rc = CallBack(item, 6, argv);
  Forget(item);
  return rc;
}

int Jx_PlatformLoads::OnLoadBufferResource(int code, Jx_ResourceItem* item, Jx_ObjectPtrT<Jx_BufferObject>* out) {
  if (!item) return -1;
  v8::HandleScope scope(v8::Isolate::GetCurrent());
  const bool failed = code != 0 || item->m_nStatusCode != 0;
  if (failed) ReportFailure("OnLoadBufferResource", item, 40000, "PlatformGlobal", true);
  v8::Local<v8::Value> argv[6];
  argv[0] = Number(failed ? -1 : 0);
  argv[1] = Undefined();
  FailureArgs(failed, item, argv + 2);
  auto* buffer = dynamic_cast<Jx_BufferResourceItem*>(item);
  int rc = -1;
  if (!failed && buffer && buffer->GetHolder() && !buffer->GetHolder()->m_Buffer.IsEmpty()) {
    if (out) *out = buffer->GetHolder();
    buffer->GetHolder() = new Jx_BufferObject;
    rc = 0;
  }
  const int called = CallBack(item, 6, argv);
  Forget(item);
  return rc == 0 ? 0 : called;
}

int Jx_PlatformLoads::OnLoadDatasetResource(int code, Jx_ResourceItem* item) {
  if (!item) return -1;
  v8::Isolate* isolate = v8::Isolate::GetCurrent();
  v8::HandleScope scope(isolate);
  if (item->GetState() == JX_RESITEM_CANCELED) return 0;
  if (NeedsCertQuestion(m_Platform, item)) OnSSLCheckFail(&code, item);
  const bool failed = code != 0 || item->m_nStatusCode != 0;
  if (failed) code = -1;
  if (code < 0) code = item->GetState() < 0 ? item->GetState() : code;
  v8::Local<v8::Value> result = Undefined();
  if (!failed) {
    if (item->m_nResultForm == 2) {
      Jx_Buffer bytes;
      item->GetResultBuffer(bytes, 1);
      if (!bytes.IsEmpty()) {
        v8::Local<v8::ArrayBuffer> array = v8::ArrayBuffer::New(isolate, static_cast<size_t>(bytes.GetLength()));
        memcpy(array->GetBackingStore()->Data(), bytes.GetData(), static_cast<size_t>(bytes.GetLength()));
        result = array;
      }
    } else {
      Jx_XString text;
      item->GetResultText(text, 1);
      result = Text(text);
    }
  } else {
    ReportFailure("OnLoadDatasetResource", item, 40000, "PlatformGlobal", false);
  }
  v8::Local<v8::Value> argv[7];
  argv[0] = Number(code);
  argv[1] = result;
  argv[2] = Undefined();
  FailureArgs(failed, item, argv + 3);
  const int rc = CallBack(item, 7, argv);
  if (code <= 0) Forget(item);
  return rc;
}

int Jx_PlatformLoads::OnProcessDatasetResource(int code, Jx_ResourceItem* item) {
  if (!item) return -1;
  v8::HandleScope scope(v8::Isolate::GetCurrent());
  Jx_AutoLock lock(item->GetData().GetLock());
  if (item->GetState() == JX_RESITEM_CANCELED) return 0;
  const bool failed = code != 0 || item->m_nStatusCode != 0;
  Jx_XString text;
  if (!failed) {
    item->GetResultText(text, 1);
    if (text.IsEmpty()) return 0;
  } else {
    ReportFailure("OnProcessDatasetResource", item, 40000, "PlatformGlobal", true);
  }
  code = failed ? -1 : 4;
  v8::Local<v8::Value> argv[7];
  argv[0] = Number(code);
  if (!failed && item->m_nResultForm == 2) {
    const Jx_AString utf8 = Jx_AString::FromXStr(text);
    v8::Local<v8::ArrayBuffer> array =
        v8::ArrayBuffer::New(v8::Isolate::GetCurrent(), static_cast<size_t>(utf8.GetLength()));
    memcpy(array->GetBackingStore()->Data(), utf8.GetData(), static_cast<size_t>(utf8.GetLength()));
    argv[1] = array;
  } else {
    argv[1] = failed ? Undefined() : Text(text);
  }
  argv[2] = Undefined();
  FailureArgs(failed, item, argv + 3);
  lock.Unlock();
  const int rc = CallBack(item, 7, argv);
  if (code <= 0) Forget(item);
  return rc;
}

int Jx_PlatformLoads::OnLoadFileResource(int code, Jx_ResourceItem* item) {
  if (!item) return -1;
  v8::HandleScope scope(v8::Isolate::GetCurrent());
  const bool failed = code != 0 || item->m_nStatusCode != 0;
  Jx_XString text;
  if (failed) {
    ReportFailure("OnLoadFileResource", item, 40000, "PlatformGlobal", true);
    ShowFailureOnSplash(JX_RESKIND_DOWNLOAD);
  } else {
    // An upload's progress texts give way to the server's answer.
    if ((item->GetKind() & 0xFF) == JX_RESKIND_UPLOAD) item->GetData().SetUploadResult();
    item->GetResultText(text, 1);
  }
  v8::Local<v8::Value> argv[7];
  argv[0] = Number(failed ? -1 : 0);
  argv[1] = failed ? Undefined() : Text(text);
  argv[2] = failed ? Undefined() : Text(item->GetName());
  FailureArgs(failed, item, argv + 3);
  const int rc = CallBack(item, 7, argv);
  Forget(item);
  return rc;
}

int Jx_PlatformLoads::OnLoadFileProgress(int code, Jx_ResourceItem* item) {
  if (!item || code != 4) return -1;
  v8::HandleScope scope(v8::Isolate::GetCurrent());
  Jx_AutoLock lock(item->GetData().GetLock());
  if (item->GetState() != JX_RESITEM_PARTIAL) return 0;
  Jx_XString text;
  item->GetResultText(text, 1);
  Jx_XStrArray parts;
  parts.Parse(text.GetData(), u",");
  const int n = parts.GetSize();
  if (n < 2 || n % 2 != 0) return 0;
  v8::Local<v8::Value> argv[6] = {Number(4), Undefined(), Undefined(), Undefined(),
                                  Number(static_cast<double>(StrToLongEx(parts[n - 2].GetData()))),
                                  Number(static_cast<double>(StrToLongEx(parts[n - 1].GetData())))};
  lock.Unlock();
  return CallBack(item, 6, argv);
}

int Jx_PlatformLoads::OnLoadImageResource(int code, Jx_ResourceItem* item) {
  if (!item) return -1;
  v8::HandleScope scope(v8::Isolate::GetCurrent());
  const bool failed = code != 0 || item->m_nStatusCode != 0;
  if (failed) ReportFailure("OnLoadImageResource", item, 40000, "PlatformGlobal", true);
  auto* image = dynamic_cast<Jx_ImageResourceItem*>(item);
  if (image && !failed && image->GetState() != JX_RESITEM_LOADED) {
    // A synchronous load leaves the state to its caller: the image is there
    // for later requests too.
    Jx_AutoLock lock(m_ImageManager.GetLock());
    image->SetState(JX_RESITEM_LOADED);
  }
  int rc = failed ? -1 : 0;
  if (image && image->GetPendingCommands().GetSize() > 0) {
    // Each waiting command gets the image and goes to the render thread
    // with a repaint of its window; no script is called.
    Jx_ArrayT<void*>& commands = image->GetPendingCommands();
    while (commands.GetSize() > 0) {
      void* command = commands[0];
      commands.Delete(0);
      if (s_pRenderCommandHook)
        s_pRenderCommandHook(command, failed ? nullptr : image->GetImage().Get(), m_Platform.m_nDesignMode);
      else
        DropCommand(command);
    }
  } else {
    Jx_ImageObject* object = image && !failed ? image->GetImage().Get() : nullptr;
    v8::Local<v8::Value> argv[7];
    argv[0] = Number(failed ? -1 : 0);
    argv[1] = Number(object ? object->GetWidth(0) : 0);
    argv[2] = Number(object ? object->GetHeight(0) : 0);
    FailureArgs(failed, item, argv + 3);
    const int called = CallBack(item, 7, argv);
    if (!failed) rc = called;
  }
  Forget(item);
  return rc;
}

int Jx_PlatformLoads::OnCancelLoadResource(int code, Jx_ResourceItem* item) {
  if (!item) return -1;
  v8::HandleScope scope(v8::Isolate::GetCurrent());
  {
    Jx_AutoLock lock(item->GetData().GetLock());
    item->SetState(JX_RESITEM_CANCELED);
  }
  v8::Local<v8::Value> argv[7] = {Number(-9), Undefined(), Undefined(), Undefined(),
                                  Undefined(),  Undefined(), Undefined()};
  const int rc = CallBack(item, 7, argv);
  if (code <= 0) Forget(item);
  return rc;
}

int Jx_PlatformLoads::OnLoadHttpRequestResource(int code, Jx_ResourceItem* item) {
  if (!item) return -1;
  v8::HandleScope scope(v8::Isolate::GetCurrent());
  auto* scripted = dynamic_cast<Jx_HttpRequestResourceItem*>(item);
  Jx_ObjectPtrT<Jx_HttpRequestObject> object(scripted ? scripted->GetHttpRequestObject() : nullptr);
  if (object) object->LoadEnded(static_cast<uint32_t>(item->m_nRequestId));
  const bool failed = code != 0 || item->m_nStatusCode != 0;
  Jx_XString text;
  if (failed) {
    ReportFailure("OnLoadHttpRequestResource", item, 40000, "PlatformGlobal", true);
    // The failed answer's own body when the server sent one.
    if (object && object->TakeFailureMark()) item->GetResultText(text, 1);
    if (text.IsEmpty()) text = u"Fail";
  } else {
    item->GetResultText(text, 1);
  }
  if (object && object->GetAsync() && object->SetReadyState(4) == -1) return -1;
  const Jx_LoadRequest* request = RequestOf(item);
  v8::Local<v8::Value> argv[6];
  argv[0] = failed ? Text(JxCommFailMessageId(item->m_nStatusCode)) : Undefined();
  argv[1] = failed ? Number(item->m_nStatusCode) : request ? Number(request->m_nStatusCode) : Undefined();
  argv[2] = failed ? Text(item->m_StatusText) : Undefined();
  argv[3] = Undefined();
  argv[4] = Text(text);
  argv[5] = Text(item->GetName());
  const int rc = CallBack(item, 6, argv);
  Forget(item);
  return rc;
}

int Jx_PlatformLoads::HandleLoadMessage(unsigned message, intptr_t value, Jx_Object* object) {
  if (message == JX_WM_IMAGE_REQUEST) {
    RunImageRequests();
    return 0;
  }
  auto* item = dynamic_cast<Jx_ResourceItem*>(object);
  if (!item) return -1;
  Jx_ObjectPtrT<Jx_ResourceItem> keep(item);
  const int code = static_cast<int>(value);
  switch (message) {
    case JX_WM_LOAD_COMPLETE:
    case JX_WM_LOAD_ERROR: {
      RecordCertificateCheck(RequestOf(item));
      int rc = -1;
      switch (item->GetKind() & 0xFF) {
        case JX_RESKIND_IMAGE: rc = OnLoadImageResource(code, item); break;
        case JX_RESKIND_STRING: rc = OnLoadStringResource(code, item); break;
        case JX_RESKIND_DATASET: rc = OnLoadDatasetResource(code, item); break;
        case JX_RESKIND_UPLOAD:
          rc = code == 4 ? OnLoadFileProgress(code, item) : OnLoadFileResource(code, item);
          break;
        case JX_RESKIND_DOWNLOAD: rc = OnLoadFileResource(code, item); break;
        case JX_RESKIND_HTTPREQUEST: rc = OnLoadHttpRequestResource(code, item); break;
        case JX_RESKIND_BUFFER:
          // A native load hears it; script's buffers: the item holds the bytes.
          rc = OnLoadNativeResource(code, item) ? 0 : -1;
          break;
        default: break;
      }
      const int kind = item->GetKind() & 0xFF;
      if (kind != JX_RESKIND_DATASET && kind != JX_RESKIND_UPLOAD) {
        // A load nobody else ends (a buffer) is forgotten here too.
        item->ReleaseScriptCallback();
        RemovePendingLoad(static_cast<uint32_t>(item->m_nRequestId));
      }
      return rc;
    }
    case JX_WM_LOAD_PARTIAL: return OnProcessDatasetResource(0, item);
    case JX_WM_LOAD_CANCELED:
      if (OnLoadNativeResource(0, item)) return 0;
      return OnCancelLoadResource(0, item);
    case JX_WM_UNTRUSTED_PRIVATE_CERT: {
      int copy = code;
      return OnSSLCheckFail(&copy, item);
    }
    default: return -1;
  }
}

// --- update files ----------------------------------------------------------------

namespace {

int CountOf(const Jx_XString& text, char16_t ch) {
  int n = 0;
  for (int at = text.Find(ch); at >= 0; at = text.Find(ch, at + 1)) ++n;
  return n;
}

int LastOf(const Jx_XString& text, char16_t ch) {
  int last = -1;
  for (int at = text.Find(ch); at >= 0; at = text.Find(ch, at + 1)) last = at;
  return last;
}

Jx_XString Resolve(const Jx_XString& path) {
  Jx_XString out;
  Jx_SystemUtil::ConvertRealPath(path, Jx_XString(), out, Jx_XString(), 0);
  return out;
}

}  // namespace

int Jx_PlatformLoads::GetUpdateTargetPath(const Jx_XString& urlIn, const Jx_XString& hint, const Jx_XString& type,
                                          Jx_XString& fileName, Jx_XString& tempFolder, Jx_XString& targetFolder) {
  Jx_XString url = urlIn;
  url.Replace(u"\\", u"/");
  fileName = url.GetMid(LastOf(url, u'/') + 1);
  if (!JxIsDownloadFileName(fileName)) return 0;
  const bool object = type.CompareNoCase(u"OBJECT") == 0;
  if (fileName.Find(u'.') < 0 && object) fileName.Append(u".dll");
  targetFolder.Empty();
  if (!hint.IsEmpty() && hint.Find(u'.') < 0) {
    // A folder: aliases resolved where the hint allows it.
    const char16_t last = hint.GetData()[hint.GetLength() - 1];
    const bool noSlash = hint.Find(u'/') < 0 && hint.Find(u'\\') < 0;
    const bool loneInnerPercent = CountOf(hint, u'%') == 1 && hint.GetData()[0] != u'%';
    targetFolder = !loneInnerPercent && (last == u'/' || last == u':' || last == u'\\' || noSlash) ? Resolve(hint) : hint;
    // Paths use "/" here; the trailing separator is added when missing.
    targetFolder.Replace(u"\\", u"/");
    if (!targetFolder.IsEmpty() && targetFolder.GetData()[targetFolder.GetLength() - 1] != u'/')
      targetFolder.Append(u"/");
  } else if (!hint.IsEmpty()) {
    // A file: its folder is the target; its own name is not used.
    if (CountOf(hint, u'%') >= 2) {
      const int first = hint.Find(u'%'), second = hint.Find(u'%', first + 1);
      targetFolder = Resolve(hint.GetMid(first, second - first + 1));
      const Jx_XString rest = hint.GetMid(second + 1);
      const int sep = LastOf(rest, u'\\') >= 0 ? LastOf(rest, u'\\') : LastOf(rest, u'/');
      if (sep >= 0) targetFolder.Append(rest.GetLeft(sep + 1));
    } else {
      const int sep = LastOf(hint, u'/') >= 0 ? LastOf(hint, u'/') : LastOf(hint, u'\\');
      if (sep >= 0) targetFolder = Resolve(hint.GetLeft(sep + 1));
    }
  }
  if (targetFolder.IsEmpty()) {
    if (object)
      Jx_SystemUtil::GetExecuteFolderPath(targetFolder);
    else
      Jx_SystemUtil::GetMyDocumentPath(targetFolder);
  }
  // Never the shared temporary folder: anyone may plant a link there under
  // the name the server chose.
  if (JxPrivateDownloadFolder(tempFolder) != 0) return 0;
  return 1;
}

bool Jx_PlatformLoads::IsUpdateTargetAllowed(const Jx_XString& folderIn) {
  Jx_XString folder = folderIn;
  if (folder.GetLeft(7).CompareNoCase(u"file://") == 0) folder = folder.GetMid(7);
  Jx_XString canonical;
  if (folder.IsEmpty() || Jx_Path::GetCanonicalPath(folder, canonical) != 0) return false;
  Jx_XString base;
  int (*const folders[])(Jx_XString&) = {&Jx_SystemUtil::GetAppFolderPath, &Jx_SystemUtil::GetAppLocalFolderPath,
                                         &Jx_SystemUtil::GetExecuteFolderPath, &Jx_SystemUtil::GetMyDocumentPath};
  for (auto get : folders) {
    base.Empty();
    if (get(base) == 0 && !base.IsEmpty() && Jx_Path::IsPathUnder(base, canonical)) return true;
  }
  return m_Platform.IsTrustPath(canonical) != 0;
}

intptr_t Jx_PlatformLoads::LoadUpdateData(const Jx_XString& url, const Jx_XString& type, const Jx_XString& version,
                                          int cacheLevel, int async, const Jx_XString& referer,
                                          const Jx_XString& targetHint, v8::Local<v8::Value> target,
                                          v8::Local<v8::Value> callback, const Jx_XString& headers) {
  Jx_ObjectPtrT<Jx_ResourceItem> item;
  if (m_BaseManager.MakeItem(url, item) != 0 || !item) return 0;
  const uint32_t id = static_cast<uint32_t>(m_Pending.CreateHandleValue());
  RegisterPendingLoad(id, item);
  Jx_XString fileName, tempFolder, targetFolder, installed;
  if (!GetUpdateTargetPath(url, targetHint, type, fileName, tempFolder, targetFolder)) {
    RemovePendingLoad(id);
    return 0;
  }
  // A library downloaded here is later put into the target folder: a
  // folder script may name freely is refused before anything is loaded.
  if (!IsUpdateTargetAllowed(targetFolder)) {
    Jx_LogManager::LogMessage(40000, "PlatformGlobal", u"(LoadUpdateData) url(%s) : target folder refused (%s)",
                              url.GetData(), targetFolder.GetData());
    RemovePendingLoad(id);
    return 0;
  }
  Jx_XString folder = targetFolder;
  if (folder.GetLeft(7).CompareNoCase(u"file://") == 0) folder = folder.GetMid(7);
  Jx_SystemUtil::LoadResourceVersion(fileName, folder, installed);
  if (Jx_SystemUtil::VersionCompare(version, installed) <= 0) {
    RemovePendingLoad(id);
    return 0;
  }
  if (Jx_BootstrapLink* link = m_Platform.GetBootstrapLink()) {
    if (m_Platform.m_strSplashImage.CompareNoCase(u"none") != 0)
      link->SetLoadMessage(&m_Platform,
                           Jx_XString::Format(u"Updating resource files (name of the current file:%s)", fileName.GetData()));
  }
  Submit s;
  s.items = &m_BaseManager;
  s.kind = JX_RESKIND_DOWNLOAD | (3 << 8);
  s.params = Params(url, cacheLevel, async, referer, version, -1, headers);
  Jx_XString tempPath = tempFolder;
  tempPath.Append(fileName);
  const Jx_AString utf8 = Jx_AString::FromXStr(tempPath);
  s.params.postData.SetData(utf8.GetData(), utf8.GetLength());
  item->SetScriptCallback(s.kind, this, target, callback, id);
  Jx_ObjectPtrT<Jx_LoadRequest> request;
  Jx_LoadManager* manager = m_pLoadManager ? m_pLoadManager : &StaticLoadManager();
  const int rc = SubmitLoadRequest(manager, s.params, item, &m_BaseManager, this, request);
  if (request) item->SetLoadRequest(request);
  // The download is handed to the callback; what is left of it in the
  // private folder goes with the run.
  if (rc == 0) m_HandedDownloads.Add(tempPath);
  if (async) return 0;
  if (rc == 0) WaitForRequest(request, false);
  OnLoadFileResource(rc, item);
  return 0;
}
