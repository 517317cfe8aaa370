/*
 * Runs the HTTP transactions of load requests on the comm pool's workers and hands their outcomes
 * to the load pool. AddRequestJob wraps a load request in a comm request and queues it; a worker
 * then enters ProcessRequestHandler, which builds the HTTP request, runs it and passes the result
 * to Report. Report stores the answer in the load request first and queues the state changes after
 * that, so a response job finds the fields filled in. AddJob is the common way into both pools.
 * Cancellation comes from the other side: a worker's Abort marks its registered requests and waits
 * until the last has unregistered.
 */
#include "net/jx_commmanager.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "basic/jx_compress.h"
#include "basic/jx_debugmsg.h"
#include "basic/jx_lock.h"
#include "host/jx_logmanager.h"
#include "host/jx_platformglobal.h"
#include "net/jx_commrequestbuild.h"
#include "net/jx_cookiemanager.h"
#include "net/jx_httpstatus.h"
#include "port/jx_port_http.h"

const char kJxHttpUserAgent[] = "vuvovovovezuzez17/2017 (compatible; Mozilla/4.0; MSIE 7.0; Device=WIN32)";

namespace {

constexpr const char* kCommLogCategory = "CommManager";
// Received bodies reach the load request in pieces of this size, so that
// datasets can be shown while the rest is taken in.
constexpr int kChunkBytes = 64 * 1024;

// One pending chunk of the answer's body.
void AddBody(Jx_LoadRequest* request, std::string_view bytes) {
  // An empty piece adds no chunk, so a failed answer without a body reports its error state alone.
  if (bytes.empty()) return;
  Jx_ObjectPtrT<Jx_QueueDataItem> chunk(new Jx_QueueDataItem);
  chunk->m_Data.SetData(bytes.data(), static_cast<int>(bytes.size()));
  request->AddPending(chunk);
}

// The length is passed along, so zero bytes inside binary post data survive the conversion.
std::string BufferText(const Jx_Buffer& b) {
  return b.IsEmpty() ? std::string() : std::string(reinterpret_cast<const char*>(b.GetData()), b.GetLength());
}

}  // namespace

// Works at two stages: the state is what ProcessRequestHandler tests before it sends, and the
// cancel slot reaches a transaction already running, since the runner was given its address.
void Jx_CommRequest::MarkCanceled() {
  Jx_QueueObject::MarkCanceled();
  m_Cancel.Cancel();
}

// ---------------------------------------------------------------------------

Jx_CommWorker::Jx_CommWorker() { m_Idle.Create(false, false); }

// Register and unregister both compute the key afresh, so the id and name must not change in
// between. Id 12 gives "CREQ12" followed by the URL.
Jx_XString Jx_CommWorker::KeyOf(Jx_CommRequest* request) {
  return Jx_XString::FromUtf8(Jx_CommRequestKey(request->m_nId, request->GetName().ToUtf8()));
}

int Jx_CommWorker::RegisterRequest(Jx_CommRequest* request) {
  if (!request) return -1;
  const Jx_XString key = KeyOf(request);
  // The same lock covers Abort's marking and its stopping flag. A request is therefore either in
  // the map when Abort walks it, or finds m_bStopping set here and is marked at once.
  Jx_AutoLock lock(m_Lock);
  if (m_Active.Lookup(key)) return -1;
  const int at = m_Active.Add(key, Jx_ObjectPtrT<Jx_CommRequest>(request));
  // Abort has run: the transaction ends before it sends anything.
  if (m_bStopping) request->MarkCanceled();
  return at;
}

int Jx_CommWorker::UnregisterRequest(Jx_CommRequest* request) {
  if (!request) return 0;
  const Jx_XString key = KeyOf(request);
  Jx_AutoLock lock(m_Lock);
  if (m_Active.Remove(key) < 0) return 0;
  // The event is set just for a stopping worker whose map has become empty; at other times nobody
  // waits for it.
  if (m_bStopping && m_Active.GetCount() == 0) m_Idle.Set();
  return 1;
}

int Jx_CommWorker::GetActiveCount() {
  Jx_AutoLock lock(m_Lock);
  return m_Active.GetCount();
}

void Jx_CommWorker::Abort() {
  int count = 0;
  {
    Jx_AutoLock lock(m_Lock);
    // The count is taken in the same hold of the lock that sets m_bStopping. With 0 there is no
    // later unregister to set the event, so the wait is skipped. The wait itself runs without the
    // lock, which UnregisterRequest needs to remove its entry.
    count = m_Active.GetCount();
    for (int i = 0; i < count; ++i) {
      Jx_ObjectPtrT<Jx_CommRequest> request = m_Active.GetValueAt(i);
      if (request) request->MarkCanceled();
    }
    m_bStopping = 1;
  }
  // Each canceled transaction unregisters once it has reported; the last
  // one wakes this wait.
  if (count > 0) m_Idle.Wait(JX_INFINITE);
}

// ---------------------------------------------------------------------------

int Jx_CommManager::AddRequestJob(const Jx_XString& url, Jx_LoadRequest* request) {
  Jx_ObjectPtrT<Jx_CommRequest> comm(new Jx_CommRequest);
  if (!comm) return -1;
  // The id keeps two simultaneous loads of one URL apart in a worker's map, where the URL alone
  // would collide.
  comm->m_nId = m_nNextId.fetch_add(1);
  comm->SetName(url);
  comm->m_pOwner = this;
  comm->m_Request = request;
  (void)AddJob(url, JOB_COMMREQUEST, comm, JX_JOB_NOVALUE);
  return 0;
}

// The type selects the pool, the name's prefix and the target. The two comm types discard the
// given value; a load response keeps it, as it carries the load request's new state.
int Jx_CommManager::AddJob(const Jx_XString& url, int type, Jx_CommRequest* request, int value) {
  const char16_t* format = nullptr;
  JobManager* pool = nullptr;
  Jx_QueueObject* target = request;
  switch (type) {
    case JOB_COMMREQUEST:
      format = u"CREQ%d%s";
      pool = CommPool();
      value = JX_JOB_NOVALUE;
      break;
    case JOB_COMMRESPONSE:
      format = u"CREP%d%s";
      pool = CommPool();
      value = JX_JOB_NOVALUE;
      break;
    case JOB_LOADRESPONSE:
      format = u"LREP%d%s";
      pool = LoadPool();
      // Callers pass the comm request, but the load pool's job is aimed at the load request inside
      // it. A null one is refused below with -1.
      target = request ? static_cast<Jx_QueueObject*>(request->m_Request.Get()) : nullptr;
      break;
    default:
      return -1;
  }
  // The number is drawn under the pool's lock, so jobs queued here enter a pool in the order of
  // their numbers. The number also makes names differ for one URL: 7 gives "LREP7" plus the URL,
  // and the next one "LREP8".
  Jx_AutoLock lock(pool->GetLock());
  const Jx_XString name = Jx_XString::Format(format, m_nNextId.fetch_add(1), url.GetData());
  if (type == JOB_LOADRESPONSE && !target) return -1;
  const int result = pool->AddJob(name, type, target, value);
  if (result == 0) {
    // Woken once the job is in the queue, so a worker that looks finds it.
    pool->Wake();
  } else if (type != JOB_COMMREQUEST) {
    const Jx_XString line = Jx_XString::Format(
        type == JOB_LOADRESPONSE ? u"FAIL Jx_CommManager::AddJob JOB_LOADRESPONSE [%s]\n"
                                 : u"FAIL Jx_CommManager::AddJob JOB_COMMRESPONSE [%s]\n",
        url.GetData());
    Jx_LogManager::LogMessage(50000, kCommLogCategory, u"(AddJob) %s", line.GetData());
    JxDebugMsg(u"%s", line.GetData());
  }
  return result;
}

// A session given through SetSession wins and is read without the lock, so it has to be set before
// workers run. Otherwise the first caller makes the session under the lock and later ones share
// it. A requested worker count of 0 still yields a limit of one connection.
JxPortHttpSession* Jx_CommManager::Session() {
  if (m_pSession) return m_pSession;
  Jx_MutexLock hold(m_SessionLock);
  if (!m_OwnSession) {
    m_OwnSession = std::make_unique<JxPortHttpSession>(kJxHttpUserAgent);
    // The connection limit is the number of comm workers.
    m_OwnSession->SetMaxConnsPerServer(std::max(1, CommPool()->GetRequestedCount()));
    m_OwnSession->SetSecureProtocolsTls12();
  }
  return m_OwnSession.get();
}

Jx_HttpLoad Jx_CommBuildLoad(Jx_LoadRequest& r, const Jx_XString& url) {
  Jx_HttpLoad load;
  load.url = url;
  // The kind is in the lowest byte and the sub-kind in the next: 0x0208 gives kind 8 and sub-kind
  // 2.
  load.kind = r.m_nKind & 0xFF;
  const int subKind = (r.m_nKind >> 8) & 0xFF;
  bool hasBody = false;
  if (load.kind == JX_RESKIND_DOWNLOAD) {
    // The post data of a download names its target file.
    load.downloadPath = Jx_XString::FromUtf8(BufferText(r.m_PostData));
    if (!r.m_AddPostData.IsEmpty()) {
      load.body = BufferText(r.m_AddPostData);
      hasBody = true;
    }
  } else if (load.kind == JX_RESKIND_UPLOAD) {
    // The post data lists the files (and the form command); the body is
    // their multipart form, streamed by the transaction.
    load.multipart = true;
    load.uploadItems = BufferText(r.m_PostData);
    load.uploadFieldNames = BufferText(r.m_FileIds);
    load.uploadFields = BufferText(r.m_AddPostData);
    hasBody = true;
  } else if (!r.m_PostData.IsEmpty()) {
    // Packing works on a copy, so the load request keeps its post data as it was. If the encoding
    // fails, the plain bytes are sent.
    Jx_Buffer body = r.m_PostData;
    if (r.m_bCompressPost) {
      Jx_Buffer packed;
      if (Jx_Compress::Encode(r.m_PostData, packed, -1) >= 0) body = packed;
    }
    // The additional data is appended after packing and is itself not compressed.
    load.body = BufferText(body) + BufferText(r.m_AddPostData);
    hasBody = true;
  } else if (load.kind == JX_HTTP_KIND_SCRIPT_REQUEST && !r.m_AddPostData.IsEmpty()) {
    // Without main post data, a script request still sends its additional data. Other kinds that
    // reach this point leave it out and go without a body.
    load.body = BufferText(r.m_AddPostData);
    hasBody = true;
  }
  load.hasBody = hasBody;
  // Has to follow the body decisions above, as hasBody turns GET into POST for kinds that do not
  // bring their own verb.
  load.method = Jx_CommChooseMethod(load.kind, r.m_Method.ToUtf8(), hasBody);
  // The correction is written back into the load request, not just into the result.
  if (r.m_nRetry < 0) r.m_nRetry = 0;
  load.retries = r.m_nRetry;
  load.timeoutSeconds = r.m_nTimeout;
  // Zero or a negative limit leaves the default of Jx_HttpLoad in place.
  if (r.m_nMaxBody > 0) load.maxBodyBytes = static_cast<size_t>(r.m_nMaxBody);

  Jx_CommHeaderInput in;
  in.kind = load.kind;
  in.subKind = subKind;
  in.keepAlive = r.m_bKeepAlive != 0;
  in.referer = r.m_Referer.ToUtf8();
  in.etag = r.m_ETag.ToUtf8();
  in.cacheDate = r.m_CacheDate.ToUtf8();
  for (int i = 0, n = r.m_Headers.GetCount(); i < n; ++i)
    in.callerHeaders.emplace_back(r.m_Headers.GetKeyAt(i).ToUtf8(), r.m_Headers.GetValueAt(i).ToUtf8());
  load.headers = Jx_CommBuildRequestHeaders(in);
  return load;
}

// Returns -1 when there is no load request or no comm worker, and queues no response in those
// cases. Once the transaction has run, the return is 0 whatever its outcome, which travels through
// Report instead.
int Jx_CommManager::ProcessRequestHandler(Jx_CommRequest* comm, int) {
  if (!comm) return 0;
  Jx_ObjectPtrT<Jx_CommRequest> holdComm(comm);
  Jx_ObjectPtrT<Jx_LoadRequest> request = comm->m_Request;
  if (!request) return -1;
  request->SetCommRequest(comm);
  // The load request and its comm request hold each other while the
  // transaction may still be canceled; the tie goes when this job ends.
  struct Untie {
    // A plain pointer is enough: untie is declared after the two references and so is destroyed
    // before they let go.
    Jx_LoadRequest* request;
    ~Untie() { request->SetCommRequest(nullptr); }
  } untie{request};
  // Tested after the two have been tied, so a cancel that came before the tie is noticed here.
  // Nothing is sent and no response is queued.
  if (request->GetState() == JX_QUEUEOBJ_STAT_CANCELED || comm->GetState() == JX_QUEUEOBJ_STAT_CANCELED) return 0;
  auto* worker = dynamic_cast<Jx_CommWorker*>(comm->m_pWorker.load());
  if (!worker) {
    Jx_LogManager::LogMessage(50000, kCommLogCategory, u"(ProcessRequestHandler) RequestObject(%p) CommRequestObject is NULL",
                              static_cast<void*>(comm));
    return -1;
  }
  // A stopping worker marks the request canceled here. The code still runs on to Report, so the
  // cancellation is reported and the request unregistered, which Abort waits for.
  worker->RegisterRequest(comm);
  const Jx_XString url = comm->GetName();
  Jx_HttpLoad load = Jx_CommBuildLoad(*request, url);
  load.dnsPreQuery = m_bDnsPreQuery;
  load.traceMode = request->m_nErrorReport;
  if (load.multipart) {
    // Each piece sent becomes a progress text "sent,total" for the load.
    load.progress = [this, comm, request = request.Get(), &url](uint64_t sent, uint64_t total) {
      const std::string text = std::to_string(sent) + "," + std::to_string(total);
      Jx_ObjectPtrT<Jx_QueueDataItem> chunk(new Jx_QueueDataItem);
      chunk->m_Text.SetData(text.data(), static_cast<int>(text.size()));
      request->AddPending(chunk);
      AddJob(url, JOB_LOADRESPONSE, comm, JX_QUEUEOBJ_STAT_DATA);
    };
  }
  Jx_HttpTransactionRunner runner(Session(), m_pCookies, m_Allowed);
  const Jx_HttpLoadResult result = runner.Run(load, &comm->m_Cancel);
  // Code -9 is a cancellation, which Report handles as its own state, so it is not logged as a
  // send error.
  if (result.closeCode != 0 && result.closeCode != -9)
    Jx_LogManager::LogMessage(50000, kCommLogCategory, u"(ProcessRequestHandler) Http send error : url = %s", url.GetData());
  // Reporting comes before unregistering. In the other order Abort could return while the final
  // response was still to be queued.
  Report(comm, request, result);
  worker->UnregisterRequest(comm);
  return 0;
}


// Ends with one final state for the load request: canceled, error or done, with data states
// possibly before done.
void Jx_CommManager::Report(Jx_CommRequest* comm, Jx_LoadRequest* request, const Jx_HttpLoadResult& r) {
  const Jx_XString url = comm->GetName();
  const bool script = (request->m_nKind & 0xFF) == JX_RESKIND_HTTPREQUEST;
  // A script request that got an answer keeps its body on failure: script
  // reads the failed answer.
  const bool failedAnswer = r.closeCode != 0 && script && r.httpStatus != 0;
  // The tests run from left to right, so a canceled transaction never reaches RecordAnswer. When
  // RecordAnswer itself returns false, the outcome is reported as canceled too.
  const bool recorded = r.closeCode != -9 && comm->GetState() != JX_QUEUEOBJ_STAT_CANCELED &&
                        request->RecordAnswer([&] {
                          request->m_nStatusCode = r.statusCode;
                          request->m_StatusText = r.statusText;
                          request->m_bServerAnswered = r.httpStatus != 0;
                          request->m_bBodyTooLarge = r.error == JX_ERROR_WINHTTP_RESPONSE_TOO_LARGE ? 1 : 0;
                          // A result of 0 leaves the request's certificate fields as they were.
                          if (r.cert.result != 0) {
                            request->m_nCertResult = r.cert.result;
                            request->m_nCertCode = r.cert.code;
                            request->m_CertText = r.cert.text;
                            request->m_bPrivateCert = r.cert.privateCert;
                            request->m_CertThumbprint = r.cert.thumbprint;
                            // With privateCert at 1 the problem text is cleared, even if the
                            // transaction supplied one.
                            request->m_CertProblem = r.cert.privateCert == 1 ? Jx_XString() : r.cert.problem;
                            request->m_Link.privateCert = r.cert.privateCert;
                            request->m_Link.thumbprint = r.cert.thumbprint;
                          }
                          if (script) request->m_ResponseHeaders = Jx_XString::FromUtf8(r.rawHeaders);
                          if (failedAnswer) request->m_bFailedAnswer = 1;
                          // The validators change only with a successful, cacheable answer. After
                          // a failure the request keeps its earlier values, which Jx_CommBuildLoad
                          // sends as conditions.
                          if (r.closeCode == 0 && r.cacheable) {
                            request->m_ETag = Jx_XString::FromUtf8(r.etag);
                            request->m_CacheDate = Jx_XString::FromUtf8(r.lastModified);
                          }
                          // The platform layer has undone any content encoding already.
                          if (r.closeCode == 0) request->m_bCompressed = 0;
                        });
  if (!recorded) {
    AddJob(url, JOB_LOADRESPONSE, comm, JX_QUEUEOBJ_STAT_CANCELED);
    return;
  }
  if (r.closeCode != 0) {
    // The body of a failed script answer goes in as one chunk, without data states. For other
    // failures the body is dropped.
    if (failedAnswer) AddBody(request, r.body);
    AddJob(url, JOB_LOADRESPONSE, comm, JX_QUEUEOBJ_STAT_ERROR);
    return;
  }
  // The done response takes in what is still pending as data first, so the
  // last piece needs no data response of its own.
  for (size_t at = 0; at < r.body.size(); at += kChunkBytes) {
    const size_t n = std::min<size_t>(kChunkBytes, r.body.size() - at);
    AddBody(request, std::string_view(r.body).substr(at, n));
    // A body of 150000 bytes makes pieces of 65536, 65536 and 18928; the first two queue a data
    // state and the third is left to the done state. An empty body skips the loop and queues done
    // alone.
    if (at + n < r.body.size()) AddJob(url, JOB_LOADRESPONSE, comm, JX_QUEUEOBJ_STAT_DATA);
  }
  AddJob(url, JOB_LOADRESPONSE, comm, JX_QUEUEOBJ_STAT_DONE);
}

namespace {

Jx_Mutex g_CommManagerLock;
Jx_CommManager* g_pCommManager JX_GUARDED_BY(g_CommManagerLock) = nullptr;

}  // namespace

// Created and wired up under the lock, so no caller gets a manager that still lacks its cookie
// store.
Jx_CommManager* GetCommManager() {
  Jx_MutexLock guard(g_CommManagerLock);
  if (!g_pCommManager) {
    g_pCommManager = new Jx_CommManager;
    // Cookies set by servers go back to them, and script cookies with them.
    g_pCommManager->SetCookieManager(Jx_CookieManager::ProcessStore());
    GetCommJobManager()->SetHandler(g_pCommManager);
  }
  return g_pCommManager;
}

void ReleaseCommManager() {
  Jx_CommManager* manager = nullptr;
  {
    Jx_MutexLock guard(g_CommManagerLock);
    // The swap lets one caller take the manager; a second release finds null and returns. The lock
    // is not held while the pool stops.
    std::swap(manager, g_pCommManager);
  }
  if (!manager) return;
  // Its queue's workers call it: they end before it goes.
  JobManager* queue = GetCommJobManager();
  queue->Stop(-1);
  // Cleared before the delete, so the queue keeps no pointer to a destroyed handler.
  queue->SetHandler(nullptr);
  delete manager;
}

Jx_AllowedCertQuery Jx_MakeAllowedCertQuery(Jx_PlatformGlobal* host) {
  if (!host) return nullptr;
  // The query keeps the plain host pointer, so the platform object has to outlive it. The port is
  // always written into the URL, 443 included.
  return [host](const std::string& name, int port, const Jx_XString& thumbprint) {
    const Jx_XString url = Jx_XString::FromUtf8("https://" + name + ":" + std::to_string(port) + "/");
    return host->IsTrustPrivateCert(url, thumbprint) != 0;
  };
}
