#include "net/jx_platformloads.h"

#include <v8.h>

#include <algorithm>
#include <chrono>

#include "basic/jx_base64.h"
#include "basic/jx_file.h"
#include "host/jx_bootstrap.h"
#include "host/jx_logmanager.h"
#include "host/jx_platformglobal.h"
#include "net/jx_bootstraploads.h"
#include "net/jx_cachemanager.h"
#include "net/jx_commmanager.h"
#include "net/jx_downloadfolder.h"
#include "net/jx_httpcertcheck.h"
#include "net/jx_httpstatus.h"
#include "port/jx_port_http.h"
#include "port/jx_port_systemwait.h"
#include "sysutil/jx_systemutil_path.h"
#include "sysutil/jx_systemutil_resource.h"
#include "sysutil/jx_systemutil_version.h"

Jx_PlatformLoads::RenderCommandHook Jx_PlatformLoads::s_pRenderCommandHook = nullptr;
Jx_PlatformLoads::RenderCommandDropHook Jx_PlatformLoads::s_pRenderCommandDropHook = nullptr;
Jx_PlatformLoads::FrameworkMessageFilter Jx_PlatformLoads::s_pFrameworkFilter = nullptr;

namespace {

// How long a load may keep the user waiting before the splash says what
// for (and how to stop).
constexpr std::chrono::seconds kLateAfter{3};

}  // namespace

// The process's load manager hands its HTTP requests to the process's
// communication manager.
Jx_LoadManager& Jx_PlatformLoads::StaticLoadManager() {
  static Jx_LoadManager* const manager = [] {
    auto* made = new Jx_LoadManager;
    made->SetCommSubmitter(GetCommManager());
    return made;
  }();
  return *manager;
}

Jx_LoadRequest* Jx_PlatformLoads::RequestOf(Jx_ResourceItem* item) {
  return static_cast<Jx_LoadRequest*>(item->GetLoadRequest());
}

Jx_PlatformLoads::Jx_PlatformLoads(Jx_PlatformGlobal& platform) : m_Platform(platform) {}

Jx_PlatformLoads::~Jx_PlatformLoads() {
  // Loads still on their way can no longer reach anyone; the commands that
  // waited for them will never run.
  m_pWindowSink.store(nullptr);
  m_Posts.Close();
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

uint64_t Jx_PlatformLoads::QueueLoadMessage(unsigned message, intptr_t value, Jx_ResourceItem* item) {
  return m_pWindowSink.load() ? m_Posts.Add(message, value, item) : 0;
}

int Jx_PlatformLoads::DeliverLoadMessages(uint64_t ticket) { return m_Posts.Deliver(ticket); }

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
    // The description is what the trust table keys on: the thumbprint.
    result.certText = link->thumbprint;
  }
  if (link && link->request && link->request->m_nCertResult == -5 && link->privateCert != 1) {
    result.certUrl = url;
    result.certProblem = link->request->m_CertProblem;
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
  bool responsive = false;  // a synchronous load waited for as Wait::kResponsive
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
  Jx_LoadManager* manager = LoadManager();
  const int rc = SubmitLoadRequest(manager, s.params, item, &m_BaseManager, this, request);
  if (request) item->SetLoadRequest(request);
  if (s.request) *s.request = request;
  const bool async = s.params.async != 0;
  const bool script = (s.kind & 0xFF) == JX_RESKIND_HTTPREQUEST;
  if (rc == 0 && async) return id;
  if (rc == 0)
    WaitForRequest(request, s.responsive ? Wait::kResponsive
                            : (s.kind & 0xFF) == JX_RESKIND_DATASET ? Wait::kPump
                                                                    : Wait::kBlock);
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
  if (request->m_nCertResult == -5 && request->m_bPrivateCert != 1) {
    // Refused without a question (another name, a date): nothing to ask.
    // A secure channel that failed before any certificate was judged
    // leaves the state as it was.
    if (request->m_CertProblem.IsEmpty()) return;
    m_Platform.m_nSSLState = -1;
    m_Platform.m_strCertProblem = request->m_CertProblem;
    return;
  }
  m_Platform.m_nSSLState = request->m_nCertResult;
  if (request->m_nCertResult == -5) m_Platform.m_strCertDescription = request->m_CertThumbprint;
}

void Jx_PlatformLoads::WaitForRequest(Jx_LoadRequest* request, Wait wait) {
  if (!request) return;
  // The request needs a load worker, which must not be held up waiting for
  // room in this thread's queue meanwhile.
  Jx_LoadWaitScope waiting(this);
  // Every attempt ends by its own time-out; the wait is bounded above that
  // (one attempt more) so that a load that never reports cannot hold the UI
  // thread for ever. It then ends as a time-out.
  const int64_t seconds =
      int64_t{request->m_nTimeout > 0 ? request->m_nTimeout : 30} * ((request->m_nRetry > 0 ? request->m_nRetry : 0) + 2);
  // The windows stay alive and the application waits (input stays queued);
  // the framework's refresh and cursor messages pass too, and for a
  // dataset its load error and cancel messages. The user may leave at any
  // time (the session's end, a close box): the wait ends at once, and
  // what asked for it is left for the thread's loop.
  class LoadWait final : public Jx_PortSystemWait {
   public:
    LoadWait(Jx_LoadRequest* request, Wait wait) : m_pRequest(request), m_Wait(wait) {}
    bool Ready(uint32_t ms) override {
      if (m_pRequest->m_Completion.Wait(ms) != JX_WAIT_TIMEOUT) return true;
      m_bEnding = JxPortLeaveAsked();
      if (!m_bEnding && !m_bLate && std::chrono::steady_clock::now() >= m_LateAt) m_bLate = true;
      return m_bEnding || (m_bLate && !m_bLateShown);
    }
    bool Passes(const Jx_PortMsg& msg) override {
      static const uint32_t ids[] = {1793, 1796, 2817, 2819};
      return s_pFrameworkFilter && s_pFrameworkFilter(msg, ids, m_Wait == Wait::kPump ? 4 : 2);
    }
    bool m_bEnding = false;
    bool m_bLate = false;       // the load has kept the user waiting a while
    bool m_bLateShown = false;  // and the splash says so

   private:
    Jx_LoadRequest* m_pRequest;
    Wait m_Wait;
    const std::chrono::steady_clock::time_point m_LateAt = std::chrono::steady_clock::now() + kLateAfter;
  };
  LoadWait loadWait(request, wait);
  const auto timeout = std::chrono::milliseconds(std::min<int64_t>(seconds * 1000, 0x7FFFFFFF));
  const auto end = std::chrono::steady_clock::now() + timeout;
  bool ended = false;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    ended = JxPortWaitKeepingWindows(loadWait, static_cast<uint32_t>(std::max<int64_t>(left.count(), 0)));
    if (!ended || loadWait.m_bEnding || !loadWait.m_bLate || loadWait.m_bLateShown) break;
    // Said once, on the splash while the start waits; the wait goes on.
    loadWait.m_bLateShown = true;
    if (Jx_BootstrapLink* link = m_Platform.GetBootstrapLink()) link->ShowLateLoad(&m_Platform, request->m_Url);
  }
  if (loadWait.m_bLateShown && !loadWait.m_bEnding)
    if (Jx_BootstrapLink* link = m_Platform.GetBootstrapLink()) link->EndLateLoad(&m_Platform);
  if (loadWait.m_bEnding) {
    // The user leaves (a quit or a close, left for the thread's loop):
    // nothing waits for this load any more.
    LoadManager()->CancelLoad(request);
    request->m_Completion.Wait(5000);
    return;
  }
  if (!ended) GiveUpRequest(request);
}

void Jx_PlatformLoads::GiveUpRequest(Jx_LoadRequest* request) {
  Jx_LoadManager* manager = LoadManager();
  manager->CancelLoad(request);
  // The cancel runs on a load worker and reports the item canceled there:
  // the time-out is written after that report, so it is what the caller
  // reads, and a report that comes later still loses to it.
  request->m_Completion.Wait(5000);
  Jx_ResourceItem* item = request->m_Item;
  if (!item) return;
  item->FailOnCaller(request->m_Link.manager, Jx_HttpMapStatus(JX_ERROR_WINHTTP_TIMEOUT, false),
                     JxHttpErrorText(JX_ERROR_WINHTTP_TIMEOUT, "WaitForRequest", 0));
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

intptr_t Jx_PlatformLoads::LoadModuleText(const Jx_XString& url, const Jx_XString& referer, int retry, int keepAlive,
                                          bool ahead) {
  Submit s;
  s.items = &m_BaseManager;
  s.kind = JX_RESKIND_STRING;
  s.params = Params(url, JX_CACHELEVEL_SESSION, 1, referer, Jx_XString(), retry, Jx_XString());
  if (keepAlive >= 0) s.params.keepAlive = keepAlive;
  s.params.keepCacheOnFailure = ahead;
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
  Jx_LoadManager* manager = LoadManager();
  // A refused or failed submission has posted its failure: the completion
  // hears of it like any other end.
  SubmitLoadRequest(manager, params, item, &m_BaseManager,
                    sandboxChecked ? static_cast<Jx_LoadHost*>(&m_CheckedHost) : this, request);
  if (request) item->SetLoadRequest(request);
  return id;
}

int Jx_PlatformLoads::LoadBootstrapData(const Jx_XString& url, Jx_Buffer& data, Jx_BootstrapLoadResult& result) {
  Jx_ObjectPtrT<Jx_BufferObject> body;
  Jx_ObjectPtrT<Jx_LoadRequest> request;
  Submit s;
  s.items = &m_BufferManager;
  s.kind = JX_RESKIND_BUFFER;
  s.params = Params(url, JX_CACHELEVEL_DYNAMIC, 0, Jx_XString(), Jx_XString(), 3, Jx_XString());
  // A bootstrap past its limit is refused anyway: the transfer stops there,
  // and the refusal says why.
  s.params.maxBody = m_Platform.m_nMaxBootstrapBytes;
  // The start waits for it with its splash on screen: the window stays
  // responsive and the session's end signal ends the wait.
  s.responsive = true;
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
  result.tooLarge = request && request->m_bBodyTooLarge ? 1 : 0;
  result.answered = request && request->m_bServerAnswered ? 1 : 0;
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
  if (!m_Platform.IsUpdateTargetAllowed(targetFolder)) {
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
  Jx_LoadManager* manager = LoadManager();
  const int rc = SubmitLoadRequest(manager, s.params, item, &m_BaseManager, this, request);
  if (request) item->SetLoadRequest(request);
  // The download is handed to the callback; what is left of it in the
  // private folder goes with the run.
  if (rc == 0) m_HandedDownloads.Add(tempPath);
  if (async) return 0;
  if (rc == 0) WaitForRequest(request, Wait::kBlock);
  OnLoadFileResource(rc, item);
  return 0;
}
