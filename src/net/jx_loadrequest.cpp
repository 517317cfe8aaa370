#include "net/jx_loadrequest.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <string>

#include "basic/jx_file.h"
#include "basic/jx_path.h"
#include "net/jx_httptransaction.h"
#include "net/jx_cachemanager.h"

Jx_XString JxLoadCacheKey(const Jx_XString& url) {
  const char16_t* tag = u"?drovversion=";
  int last = -1;
  for (int at = url.Find(tag); at >= 0; at = url.Find(tag, at + 1)) last = at;
  return last < 0 ? url : url.GetLeft(last);
}

void JxParseRequestHeaders(const Jx_XString& text, Jx_StringMapT<Jx_XString>& headers) {
  // The last line may come without its CR LF.
  const int length = text.GetLength();
  for (int start = 0; start < length;) {
    int end = text.Find(u"\r\n", start);
    if (end < 0) end = length;
    if (end == start) break;  // an empty line ends the headers
    const Jx_XString line = text.GetMid(start, end - start);
    const int colon = line.Find(u':');
    const Jx_XString name = colon < 0 ? line : line.GetLeft(colon);
    const Jx_XString value = colon < 0 ? Jx_XString() : line.GetMid(colon + 1);
    if (!headers.Lookup(name)) headers.Add(name, value);
    start = end + 2;
  }
}

Jx_XString JxScriptHeaderName(const Jx_XString& name) {
  Jx_XString made;
  for (int start = 0; start <= name.GetLength();) {
    int end = name.Find(u'-', start);
    if (end < 0) end = name.GetLength();
    const Jx_XString piece = name.GetMid(start, end - start);
    if (piece.CompareNoCase(u"content") == 0)
      made.Append(u"Content-");
    else if (piece.CompareNoCase(u"type") == 0)
      made.Append(u"Type");
    start = end + 1;
  }
  return made;
}

// ---------------------------------------------------------------------------

namespace {

// The loads that others of the same address may join, by their key: the
// cache they fill, their size limit and the address.
struct SharedLoads {
  Jx_ThreadMutex lock;
  std::map<std::u16string, Jx_ObjectPtrT<Jx_LoadRequest>> byKey JX_GUARDED_BY(lock);
};

SharedLoads& Shared() {
  static SharedLoads* const shared = new SharedLoads;
  return *shared;
}

bool IsHttpAddress(const Jx_XString& url) {
  return url.GetLeft(7).CompareNoCase(u"http://") == 0 || url.GetLeft(8).CompareNoCase(u"https://") == 0;
}

// A plain read, whose answer serves any load of its address: nothing
// posted, no method or headers of the caller's.
bool Shareable(int kind, const Jx_LoadParams& p, const Jx_XString& url) {
  kind &= 0xFF;
  if (kind != JX_RESKIND_IMAGE && kind != JX_RESKIND_STRING && kind != JX_RESKIND_BUFFER) return false;
  if (!p.postData.IsEmpty() || !p.textBody.IsEmpty() || !p.headers.IsEmpty() || !p.method.IsEmpty() ||
      !p.fileIds.IsEmpty())
    return false;
  return IsHttpAddress(url);
}

std::u16string SharedKey(const void* cache, int64_t maxBody, const Jx_XString& url) {
  std::string head = std::to_string(reinterpret_cast<uintptr_t>(cache)) + " " + std::to_string(maxBody) + " ";
  std::u16string key(head.begin(), head.end());
  key.append(url.GetData(), static_cast<size_t>(url.GetLength()));
  return key;
}

}  // namespace

void Jx_LoadRequest::EndFollowers(int state, const Jx_Buffer* body) {
  std::vector<Jx_ObjectPtrT<Jx_LoadRequest>> followers;
  std::u16string key;
  SharedLoads& shared = Shared();
  {
    Jx_AutoLock lock(shared.lock);
    if (m_SharedKey.empty()) return;
    auto at = shared.byKey.find(m_SharedKey);
    // The table's reference goes; the job running this load holds another.
    if (at != shared.byKey.end() && at->second.Get() == this) shared.byKey.erase(at);
    key.swap(m_SharedKey);
    followers.swap(m_Followers);
  }
  Jx_LoadRequest* leader = nullptr;  // the follower that goes out for the others
  for (Jx_ObjectPtrT<Jx_LoadRequest>& f : followers) {
    // A follower canceled on its own has reported its cancel.
    if (f->GetState() == JX_QUEUEOBJ_STAT_CANCELED) continue;
    if (state == JX_QUEUEOBJ_STAT_DONE) {
      f->m_nStatusCode = m_nStatusCode;
      f->m_StatusText = m_StatusText;
      f->m_bCompressed = m_bCompressed;
      f->m_bPrivateCert = m_bPrivateCert;
      f->m_CertThumbprint = m_CertThumbprint;
      f->m_CertText = m_CertText;
      f->m_CertProblem = m_CertProblem;
      f->m_nCertCode = m_nCertCode;
      f->m_nCertResult = m_nCertResult;
      f->m_Link.privateCert = m_Link.privateCert;
      f->m_Link.thumbprint = m_Link.thumbprint;
      // The first load kept the cache current: the follower only delivers.
      f->m_nCacheState = JX_CACHEINFO_FRESH;
      f->m_CachedCopy.Empty();
      Jx_ObjectPtrT<Jx_QueueDataItem> data(new Jx_QueueDataItem);
      if (body) data->m_Data = *body;
      f->OnComplete(data);
    } else if (state == JX_QUEUEOBJ_STAT_ERROR) {
      f->m_nStatusCode = m_nStatusCode;
      f->m_StatusText = m_StatusText;
      f->m_bBodyTooLarge = m_bBodyTooLarge;
      f->m_bServerAnswered = m_bServerAnswered;
      f->OnError(nullptr);
    } else if (f->m_nCacheState == JX_CACHEINFO_FRESH) {
      // The first load was canceled: what the cache gave the follower
      // serves it.
      Jx_ObjectPtrT<Jx_QueueDataItem> data(new Jx_QueueDataItem);
      data->m_Data = f->m_CachedCopy;
      f->m_CachedCopy.Empty();
      f->OnComplete(data);
    } else if (leader) {
      Jx_AutoLock lock(shared.lock);
      leader->m_Followers.push_back(f);
    } else {
      // The first follower goes out in its own name, and the others (and
      // loads still to come) join it.
      {
        Jx_AutoLock lock(shared.lock);
        auto at = shared.byKey.find(key);
        if (at != shared.byKey.end()) {
          // A load of the address went out since: it serves this one too.
          at->second->m_Followers.push_back(f);
          continue;
        }
        shared.byKey[key] = f;
        f->m_SharedKey = key;
        leader = f.Get();
      }
      if (EnqueueLoadJob(static_cast<Jx_LoadManager*>(f->m_pOwner), f->m_Url, 0, f) != 0) {
        f->m_nStatusCode = JX_LOAD_STATUS_FAILED;
        f->m_StatusText = Jx_XString::Format(u"(%u) %s\n", JX_LOAD_STATUS_FAILED, u"the load could not be queued");
        f->OnError(nullptr);
        leader = nullptr;
      }
    }
  }
}

Jx_LoadRequest::Jx_LoadRequest() { m_Completion.Create(false, false); }

bool Jx_LoadRequest::RecordAnswer(const std::function<void()>& write) {
  Jx_AutoLock lock(m_PendingLock);
  if (GetState() == JX_QUEUEOBJ_STAT_CANCELED) return false;
  write();
  return true;
}

void Jx_LoadRequest::AddPending(Jx_QueueDataItem* item) {
  Jx_AutoLock lock(m_PendingLock);
  m_Pending.Add(Jx_ObjectPtrT<Jx_QueueDataItem>(item));
}

void Jx_LoadRequest::DrainPending(int state) {
  // Each chunk is taken under the lock and handed on after it: the item may
  // wait for room in the window's queue, and the communication side must
  // meanwhile still be able to add what it receives. The response jobs of
  // one request run one at a time, so chunks keep their order.
  for (;;) {
    Jx_ObjectPtrT<Jx_QueueDataItem> chunk;
    {
      Jx_AutoLock lock(m_PendingLock);
      if (m_Pending.GetSize() == 0) return;
      chunk = m_Pending[0];
      m_Pending.Delete(0);
    }
    SetState(state, chunk);
  }
}

Jx_XString Jx_LoadRequest::GetCacheKey() const { return JxLoadCacheKey(m_Url); }

int Jx_LoadRequest::CollectData(Jx_Buffer& body) {
  Jx_AutoLock lock(m_PendingLock);
  body.Empty();
  int result = 0;
  if ((m_nCacheState == JX_CACHEINFO_REVALIDATE || m_nCacheState == JX_CACHEINFO_OTHERLEVEL) &&
      m_nStatusCode == 304) {
    if (!m_CachedCopy.IsEmpty()) {
      body = m_CachedCopy;
      m_CachedCopy.Empty();
    } else {
      Jx_CacheManager* cache = m_pHost ? m_pHost->GetCacheManager() : nullptr;
      if (!cache || cache->GetCacheData(GetCacheKey(), body) != 0) {
        body.Empty();
        result = -1;
      }
    }
    if (m_nCacheLevel != JX_CACHELEVEL_STATIC) m_nCacheState = JX_CACHEINFO_FRESH;
    return result;
  }
  for (int i = 0, n = GetDataCount(); i < n; ++i) {
    Jx_ObjectPtrT<Jx_QueueDataItem> chunk = GetDataAt(i);
    if (chunk) body.Append(chunk->m_Data.GetData(), chunk->m_Data.GetLength());
  }
  return 0;
}

int Jx_LoadRequest::OnData(Jx_QueueDataItem* item) {
  if (!m_Item || !m_bAsync) return 0;
  const int kind = m_nKind & 0xFF;
  if (kind == JX_RESKIND_DATASET) {
    if (++m_nPartialCount < m_nPartialThreshold) return 0;
    m_nPartialCount = 0;
    if (m_nPartialThreshold < 8) m_nPartialThreshold = ((m_nPartialThreshold + 1) & ~1) + 2;
    Jx_Buffer body;
    CollectData(body);
    return m_Item->OnPartial(&m_Link, body);
  }
  // An upload's progress goes on at once; the server's answer waits for the
  // completion.
  if (kind == JX_RESKIND_UPLOAD && item && !item->m_Text.IsEmpty()) return m_Item->OnPartial(&m_Link, item->m_Text);
  return 0;
}

int Jx_LoadRequest::OnComplete(Jx_QueueDataItem* item) {
  m_nPartialThreshold = 1;
  m_Link.gzip = m_bCompressed != 0;
  const bool revalidated = m_nCacheState == JX_CACHEINFO_REVALIDATE && m_nStatusCode == 304;
  Jx_Buffer body;
  const int collected = CollectData(body);
  if (body.IsEmpty() && item) body = item->m_Data;
  // The copy is stored before the item hears of it, so that what the UI
  // thread does next (another load of the address) finds it.
  Jx_CacheManager* cache = m_pHost ? m_pHost->GetCacheManager() : nullptr;
  // A load ahead of need left its session's copy unconfirmed until the
  // server confirmed it.
  if (cache && revalidated && m_bKeepCacheOnFailure && m_nCacheLevel == JX_CACHELEVEL_SESSION)
    cache->ConfirmCacheSession(GetCacheKey());
  const int state = m_nCacheState;
  if (cache && (state == JX_CACHEINFO_NOENTRY || state == JX_CACHEINFO_REVALIDATE || state == JX_CACHEINFO_OTHERLEVEL)) {
    if (m_nStatusCode != 304) {
      Jx_Buffer stored = body;
      if (m_bCompressed && Jx_Compress::Decode(body, stored) < 0) stored.Empty();
      // A body that cannot be decoded is not cached.
      if (!m_bCompressed || !stored.IsEmpty()) {
        if (state == JX_CACHEINFO_NOENTRY)
          cache->AddCacheData(GetCacheKey(), m_Version, m_ETag, m_CacheDate, m_nCacheLevel, stored);
        else
          cache->SetCacheData(GetCacheKey(), m_Version, m_ETag, m_CacheDate, m_nCacheLevel, stored);
      }
    } else {
      if (state == JX_CACHEINFO_OTHERLEVEL) cache->SetCacheDataLevel(GetCacheKey(), m_nCacheLevel);
      m_nCacheState = JX_CACHEINFO_FRESH;
    }
  }
  EndFollowers(JX_QUEUEOBJ_STAT_DONE, &body);
  if (m_Item) m_Item->OnComplete(&m_Link, body);
  m_Completion.Set();
  return collected;
}

int Jx_LoadRequest::OnAbort() {
  EndFollowers(JX_QUEUEOBJ_STAT_CANCELED, nullptr);
  m_Completion.Set();
  return 0;
}

int Jx_LoadRequest::OnError(Jx_QueueDataItem*) {
  // The copy is dropped before the item hears of the failure: once the
  // failure is posted the UI thread may go on, and end, without waiting for
  // this worker, so nothing of the host is touched after the item. Only a
  // server's own answer says the copy is bad: a load that never got one
  // (no server, no answer, a refused certificate, a canceled wait) keeps
  // the last good copy for the next start.
  if (m_pHost && !m_pHost->IsStartupDone() && m_bServerAnswered && !m_bKeepCacheOnFailure)
    if (Jx_CacheManager* cache = m_pHost->GetCacheManager()) cache->DeleteCacheData(GetCacheKey());
  EndFollowers(JX_QUEUEOBJ_STAT_ERROR, nullptr);
  if (m_Item) m_Item->OnError(&m_Link, m_nStatusCode, m_StatusText);
  return 0;
}

void Jx_LoadRequest::MarkCanceled() {
  {
    Jx_AutoLock lock(m_PendingLock);
    Jx_QueueObject::MarkCanceled();
  }
  Jx_ObjectPtrT<Jx_QueueObject> comm;
  {
    Jx_AutoLock lock(m_CommLock);
    comm = m_CommRequest;
  }
  if (comm) comm->MarkCanceled();
}

void Jx_LoadRequest::SetCommRequest(Jx_QueueObject* comm) {
  Jx_ObjectPtrT<Jx_QueueObject> old;
  Jx_AutoLock lock(m_CommLock);
  old = m_CommRequest;
  m_CommRequest = comm;
}

int Jx_LoadRequest::OnCancel() {
  EndFollowers(JX_QUEUEOBJ_STAT_CANCELED, nullptr);
  if (m_bCancelReported.exchange(true)) return 0;
  int code = 0;
  Jx_XString text;
  {
    Jx_AutoLock lock(m_PendingLock);
    code = m_nStatusCode;
    text = m_StatusText;
  }
  if (m_Item) m_Item->OnCancel(&m_Link, code, text);
  m_Completion.Set();
  return 0;
}

// ---------------------------------------------------------------------------

int EnqueueLoadJob(Jx_LoadManager* manager, const Jx_XString& url, int flag, Jx_LoadRequest* request) {
  if (flag != 0 || !manager || !request) return -1;
  const Jx_XString name = Jx_XString::Format(u"LREQ%d%s", request->m_nId, url.GetData());
  return manager->GetPool()->QueueJob(name, JOB_LOADREQUEST, request);
}

int Jx_LoadManager::RunRequest(Jx_QueueObject* target, int) {
  auto* request = static_cast<Jx_LoadRequest*>(target);
  if (request->GetState() == JX_QUEUEOBJ_STAT_CANCELED) {
    request->SetState(JX_QUEUEOBJ_STAT_CANCELED, nullptr);
    return 0;
  }
  if (request->m_nCacheState == JX_CACHEINFO_FRESH && request->m_nCacheLevel == JX_CACHELEVEL_SESSION) {
    Jx_ObjectPtrT<Jx_QueueDataItem> empty(new Jx_QueueDataItem);
    request->OnComplete(empty);
    return 0;
  }
  request->SetState(JX_QUEUEOBJ_STAT_START, nullptr);
  const int kind = request->m_nKind & 0xFF;
  if ((kind == JX_RESKIND_DATASET || kind == JX_RESKIND_HTTPREQUEST) && request->m_pHost) {
    // A scheme served by a protocol adaptor reaches the communication side
    // with its body encoded, the adaptor's headers and the wire address.
    Jx_ProtocolRequest& protocol = request->m_Protocol;
    protocol.body = request->m_PostData;
    Jx_XString url = request->m_Url;
    request->m_pHost->EncodeRequest(url, &protocol);
    if (protocol.bound) {
      request->m_PostData = protocol.body;
      for (int i = 0; i < protocol.headers.GetCount(); ++i)
        if (request->m_Headers.FindPosition(protocol.headers.GetKeyAt(i)) < 0)
          request->m_Headers.Add(protocol.headers.GetKeyAt(i), protocol.headers.GetValueAt(i));
      request->m_WireUrl = url;
    }
  }
  if (!m_pComm || m_pComm->SubmitCommRequest(request) != 0) {
    request->m_nStatusCode = JX_LOAD_STATUS_FAILED;
    request->m_StatusText = Jx_XString::Format(u"(%u) %s\n", JX_LOAD_STATUS_FAILED, u"no communication side");
    request->SetState(JX_QUEUEOBJ_STAT_ERROR, nullptr);
  }
  return 0;
}

int Jx_LoadManager::RunResponse(Jx_QueueObject* target, int value) {
  auto* request = static_cast<Jx_LoadRequest*>(target);
  if (request->GetState() == JX_QUEUEOBJ_STAT_CANCELED) {
    request->SetState(JX_QUEUEOBJ_STAT_CANCELED, nullptr);
    return 0;
  }
  if (value == JX_QUEUEOBJ_STAT_CANCELED) {
    request->StoreState(JX_QUEUEOBJ_STAT_CANCELED);
    request->SetState(JX_QUEUEOBJ_STAT_CANCELED, nullptr);
  } else if (value == JX_QUEUEOBJ_STAT_DATA) {
    request->DrainPending(JX_QUEUEOBJ_STAT_DATA);
  } else if (value == JX_QUEUEOBJ_STAT_DONE || value == JX_QUEUEOBJ_STAT_ERROR) {
    // Only a script request's failed answer leaves data pending with an
    // error: its item delivers that body.
    request->DrainPending(JX_QUEUEOBJ_STAT_DATA);
    request->SetState(value, nullptr);
  }
  return 0;
}

int Jx_LoadManager::CancelLoad(Jx_LoadRequest* request) {
  if (!request) return 0;
  const int state = request->GetState();
  if (state == JX_QUEUEOBJ_STAT_DONE || state == JX_QUEUEOBJ_STAT_CANCELED) return 0;
  request->MarkCanceled();
  EnqueueLoadJob(this, request->GetName(), 0, request);
  return 0;
}

// ---------------------------------------------------------------------------

namespace {

// A local file of a "file://" address: only a regular file, and no more
// than a server's answer may hold. A device, a FIFO or a socket is refused
// without reading it: it may never end or never answer. 0, -1 (missing,
// unreadable or not a regular file), -2 (too large).
int ReadLocalFile(const Jx_XString& path, int64_t maxBody, Jx_Buffer& out) {
  const std::string sys = Jx_Path::ToSystemPath(path);
  const int fd = ::open(sys.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st;
  const int64_t limit = maxBody > 0 ? maxBody : static_cast<int64_t>(Jx_HttpLoad().maxBodyBytes);
  int rc = ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ? -1 : st.st_size > limit ? -2 : 0;
  if (rc == 0 && st.st_size > 0) {
    Jx_Buffer data;
    uint8_t* p = data.GetBuffer(static_cast<int>(st.st_size));
    int64_t have = 0;
    while (p && have < st.st_size) {
      const ssize_t n = ::read(fd, p + have, static_cast<size_t>(st.st_size - have));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;  // a file that shrank while read ends where it ends
      have += n;
    }
    if (!p) {
      rc = -1;
    } else if (have > 0) {
      data.GetBuffer(static_cast<int>(have));
      out = std::move(data);
    }
  }
  ::close(fd);
  return rc;
}

// The sandbox: a load outside the application's own domains goes on only
// when the user or the settings allow it.
bool SandboxAllows(Jx_LoadHost* host, const Jx_XString& url, int kind) {
  if (!host || host->GetAppDefinitionAddress().Findi(u"localhost") >= 0) return true;
  if (!host->IsSandboxActive() || (kind & 0xFF) == JX_RESKIND_IMAGE) return true;
  if (host->CheckValidDomain(url) != 0 || host->IsPreviewMode()) return true;
  return host->CanAccessNonPrivate(1) != 0 && (host->IsTrustDomain(url) != 0 || host->CallUserConfirm(url) != 0);
}

}  // namespace

int SubmitLoadRequest(Jx_LoadManager* manager, const Jx_LoadParams& p, Jx_ResourceItem* item,
                      Jx_ResourceManager* resources, Jx_LoadHost* host, Jx_ObjectPtrT<Jx_LoadRequest>& out) {
  out = new Jx_LoadRequest;
  Jx_LoadRequest* r = out;
  if (!r) return -1;
  r->m_Item = item;
  r->m_pHost = host;
  r->m_bAsync = p.async;
  r->m_Link.manager = resources;
  r->m_Link.synchronous = !p.async;
  r->m_Link.completion = &r->m_Completion;
  r->m_Link.request = r;
  r->m_Link.protocol = &r->m_Protocol;
  r->m_nKind = item ? item->GetKind() : 0;
  if (!p.postData.IsEmpty() && (r->m_nKind & 0xFF) == JX_RESKIND_DOWNLOAD)
    r->m_Link.postData = Jx_XString::FromAStr(reinterpret_cast<const char*>(p.postData.GetData()), p.postData.GetLength(), JX_CP_UTF8);
  r->SetName(p.url);
  r->m_Version = p.version;
  r->m_nTimeout = p.timeout;
  r->m_nRetry = p.retry;
  r->m_nMaxBody = p.maxBody;
  r->m_bKeepAlive = p.keepAlive;
  r->m_nErrorReport = p.errorReport;
  r->m_pOwner = manager;
  r->m_Method = p.method;
  r->m_nCacheLevel = p.cacheLevel == JX_CACHELEVEL_DEFAULT ? JX_CACHELEVEL_SESSION : p.cacheLevel;
  r->m_bKeepCacheOnFailure = p.keepCacheOnFailure;
  if ((r->m_nKind & 0xFF) == JX_RESKIND_HTTPREQUEST) {
    // Script writes the content type in any case; it must replace the
    // default one, which goes out as "Content-Type".
    Jx_StringMapT<Jx_XString> given;
    JxParseRequestHeaders(p.headers, given);
    for (int i = 0, n = given.GetCount(); i < n; ++i) {
      Jx_XString name = given.GetKeyAt(i);
      if (name.CompareNoCase(u"Content-Type") == 0) name = JxScriptHeaderName(name);
      if (!r->m_Headers.Lookup(name)) r->m_Headers.Add(name, given.GetValueAt(i));
    }
  } else {
    JxParseRequestHeaders(p.headers, r->m_Headers);
  }
  if (!p.textBody.IsEmpty()) {
    const Jx_AString utf8 = Jx_AString::FromXStr(p.textBody);
    r->m_AddPostData.Append(utf8.GetData(), utf8.GetLength());
  }
  r->m_FileIds = p.fileIds;
  Jx_XString url = p.url;
  url.TrimLeft();
  r->m_Url = url;

  if (!SandboxAllows(host, url, r->m_nKind)) {
    // Refused: the load fails before anything is sent.
    r->m_nStatusCode = JX_LOAD_STATUS_FAILED;
    r->m_StatusText = Jx_XString::Format(u"Try to Access Unsafe Domain.\nPlease note.\n\n%s", url.GetData());
    if (host) host->ShowSandboxRefusal(r->m_StatusText);
    r->OnError(nullptr);
    return -1;
  }

  Jx_Buffer body;
  if (url.GetLeft(7).CompareNoCase(u"file://") == 0) {
    r->OnStart();
    // The address's path, without its query or fragment, decoded (a raw
    // path written by an earlier setup reads the same).
    const int rc = ReadLocalFile(Jx_Path::FromFileUrl(url), r->m_nMaxBody, body);
    if (rc != 0) {
      r->m_nStatusCode = rc;
      r->m_bBodyTooLarge = rc == -2 ? 1 : 0;
      r->m_StatusText = url;
      Jx_ObjectPtrT<Jx_QueueDataItem> failed(new Jx_QueueDataItem);
      r->OnError(failed);
      return -1;
    }
    r->m_nCacheState = JX_CACHEINFO_FRESH;
  } else {
    Jx_CacheManager* cache = host ? host->GetCacheManager() : nullptr;
    int length = 0;
    r->m_nCacheState = cache ? cache->GetCacheInfo(r->GetCacheKey(), r->m_nCacheLevel, r->m_Version, r->m_ETag,
                                                   r->m_CacheDate, body, length, !r->m_bKeepCacheOnFailure)
                             : JX_CACHEINFO_NOCACHE;
  }
  if (Shareable(r->m_nKind, p, url)) {
    // A load of the address on its way answers this one too, whatever the
    // cache said: a copy it is revalidating may be replaced by its answer.
    const std::u16string key = SharedKey(host ? host->GetCacheManager() : nullptr, p.maxBody, url);
    SharedLoads& shared = Shared();
    Jx_AutoLock lock(shared.lock);
    auto at = shared.byKey.find(key);
    if (at != shared.byKey.end()) {
      r->m_nId = manager ? manager->m_nNextId++ : 0;
      r->m_Referer = p.referer;
      if (!body.IsEmpty()) r->m_CachedCopy = body;
      at->second->m_Followers.push_back(Jx_ObjectPtrT<Jx_LoadRequest>(r));
      return 0;
    }
    if (r->m_nCacheState != JX_CACHEINFO_FRESH) {
      shared.byKey[key] = Jx_ObjectPtrT<Jx_LoadRequest>(r);
      r->m_SharedKey = key;
    }
  }
  if (r->m_nCacheState == JX_CACHEINFO_FRESH && p.cacheLevel != JX_CACHELEVEL_DEFAULT) {
    Jx_ObjectPtrT<Jx_QueueDataItem> data(new Jx_QueueDataItem);
    data->m_Data = body;
    r->OnComplete(data);
    return 0;
  }
  r->m_nId = manager ? manager->m_nNextId++ : 0;
  r->m_bCompressPost = p.compress;
  r->m_Referer = p.referer;
  if (r->m_nCacheState != JX_CACHEINFO_FRESH) {
    r->m_PostData = p.postData;
    if (!body.IsEmpty()) r->m_CachedCopy = body;
  }
  const int queued = EnqueueLoadJob(manager, url, 0, r);
  // Loads that joined this one meanwhile go their own way.
  if (queued != 0) r->EndFollowers(JX_QUEUEOBJ_STAT_CANCELED, nullptr);
  return queued;
}
