#ifndef JX_LOADREQUEST_H
#define JX_LOADREQUEST_H

// One load from submission to its ending notification: the sandbox check,
// "file://" addresses read at once, cache answers, and the load jobs that
// carry everything else to the communication side and back.

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "basic/jx_event.h"
#include "basic/jx_lock.h"
#include "basic/jx_stringmap.h"
#include "basic/jx_xstring.h"
#include "host/jx_protocoladaptor.h"
#include "net/jx_jobqueue.h"
#include "net/jx_resourceitem.h"

class Jx_CacheManager;
class Jx_LoadRequest;

// The host as a load sees it (the platform object implements it).
class Jx_LoadHost {
 public:
  virtual ~Jx_LoadHost() = default;
  virtual Jx_XString GetAppDefinitionAddress() { return {}; }
  // The bootstrap is prepared and the host is not in local-path mode.
  virtual bool IsSandboxActive() { return false; }
  virtual int CheckValidDomain(const Jx_XString& url) {
    (void)url;
    return 1;
  }
  virtual bool IsPreviewMode() { return false; }
  virtual int CanAccessNonPrivate(int ask) {
    (void)ask;
    return 0;
  }
  virtual int IsTrustDomain(const Jx_XString& url) {
    (void)url;
    return 0;
  }
  virtual int CallUserConfirm(const Jx_XString& url) {
    (void)url;
    return 0;
  }
  // Tells the user that an unsafe domain was refused.
  virtual void ShowSandboxRefusal(const Jx_XString& text) { (void)text; }
  virtual Jx_CacheManager* GetCacheManager() { return nullptr; }
  virtual bool IsStartupDone() { return true; }
  // Lets the protocol adaptor of the address's scheme prepare a dataset or
  // script request: `request` takes its body and headers, `url` becomes the
  // address that goes on the wire. Nothing for the built-in schemes.
  virtual void EncodeRequest(Jx_XString& url, Jx_ProtocolRequest* request) {
    (void)url;
    (void)request;
  }
};

// The communication side: wraps a request into a comm request, queues its
// "CREQ" job and answers with "LREP" jobs on the load pool.
class Jx_CommSubmitter {
 public:
  virtual ~Jx_CommSubmitter() = default;
  virtual int SubmitCommRequest(Jx_LoadRequest* request) = 0;
};

constexpr int JX_LOAD_STATUS_FAILED = 10499;

class Jx_LoadRequest : public Jx_QueueObject {
 public:
  Jx_LoadRequest();

  int ShouldCancelWith(Jx_QueueObject*) override { return 1; }
  int IsSerialResponse() override { return 1; }
  int OnData(Jx_QueueDataItem* item) override;
  int OnComplete(Jx_QueueDataItem* item) override;
  int OnAbort() override;
  int OnCancel() override;
  int OnError(Jx_QueueDataItem* item) override;
  int OnStateNine() override { return OnAbort(); }
  // State -9, passed on to the comm request that serves this load, so a
  // transaction in flight ends at once.
  void MarkCanceled() override;
  // The comm request now serving this load (an earlier one is released).
  void SetCommRequest(Jx_QueueObject* comm);

  // The communication side's worker records the answer (status, texts,
  // certificate findings) through `write`, run under the pending lock
  // unless the load is canceled (false, nothing written). MarkCanceled takes
  // the same lock, so a cancel either comes first and nothing of the answer
  // is written, or comes after and the canceling thread (a synchronous
  // caller that gave up) and the cancel job see all of it.
  bool RecordAnswer(const std::function<void()>& write);

  void AddPending(Jx_QueueDataItem* item);
  void DrainPending(int state);
  // Every chunk of the data list joined, or the cached copy after a 304.
  int CollectData(Jx_Buffer& body);
  Jx_XString GetCacheKey() const;

  Jx_SingleEvent m_Completion;
  Jx_ItemLoadLink m_Link;
  Jx_ObjectPtrT<Jx_ResourceItem> m_Item;
  Jx_LoadHost* m_pHost = nullptr;
  Jx_Buffer m_PostData, m_CachedCopy, m_AddPostData, m_FileIds;
  int32_t m_bAsync = 1, m_bCompressPost = 0, m_nCacheLevel = 4, m_nKind = 0, m_nTimeout = 30, m_nRetry = 0;
  int32_t m_bKeepAlive = 1, m_nErrorReport = 2, m_nPartialCount = 0, m_nPartialThreshold = 1;
  int32_t m_bCompressed = 0, m_nCacheState = 0;
  int64_t m_nMaxBody = 0;
  // 1 when the answer (a file, or a server's body) was longer than
  // m_nMaxBody and the load failed for it.
  int32_t m_bBodyTooLarge = 0;
  Jx_XString m_Method, m_Referer, m_Version, m_ETag, m_CacheDate, m_Url;
  Jx_StringMapT<Jx_XString> m_Headers;
  // What a protocol adaptor made of the request; its answer goes back
  // through the same adaptor.
  Jx_ProtocolRequest m_Protocol;
  Jx_XString m_WireUrl;  // the address an adaptor sends to, when it is not the request's own
  // A script request (kind 8): the answer's raw header block, and 1 when the
  // server answered with a failure whose body is kept as the request's data.
  Jx_XString m_ResponseHeaders;
  int32_t m_bFailedAnswer = 0;
  // Whether a server answered at all (any status line); a load refused,
  // left unanswered or whose certificate was refused never did.
  bool m_bServerAnswered = false;
  // A failure of this load keeps the cached copy (Jx_LoadParams).
  bool m_bKeepCacheOnFailure = false;

  // Two loads of one address at the same time share one request: the
  // first goes out, and the others join it and end as it ends (its answer,
  // its failure). A canceled first load lets the others go on their own.
  // Only plain reads share (an image, a text, a buffer over HTTP(S), with
  // nothing posted and no headers of the caller's).
  void EndFollowers(int state, const Jx_Buffer* body);
  // Set while this load is the one others join, and the loads that joined
  // it; both under the lock of the table of shared loads.
  std::u16string m_SharedKey;
  std::vector<Jx_ObjectPtrT<Jx_LoadRequest>> m_Followers;

 private:
  Jx_ThreadMutex m_PendingLock;
  Jx_ArrayT<Jx_ObjectPtrT<Jx_QueueDataItem>> m_Pending JX_GUARDED_BY(m_PendingLock);
  Jx_ThreadMutex m_CommLock;
  Jx_ObjectPtrT<Jx_QueueObject> m_CommRequest JX_GUARDED_BY(m_CommLock);
  // The cancel job and the transaction's -9 answer both end the load: the
  // item hears of it once.
  std::atomic<bool> m_bCancelReported{false};
};

class Jx_LoadManager : public Jx_JobHandler {
 public:
  int RunRequest(Jx_QueueObject* target, int value) override;
  int RunResponse(Jx_QueueObject* target, int value) override;
  int CancelLoad(Jx_LoadRequest* request);
  void SetCommSubmitter(Jx_CommSubmitter* comm) { m_pComm = comm; }
  void SetPool(JobManager* pool) { m_pPool = pool; }
  JobManager* GetPool() { return m_pPool ? m_pPool : GetLoadJobManager(); }

 private:
  Jx_CommSubmitter* m_pComm = nullptr;
  JobManager* m_pPool = nullptr;
};

struct Jx_LoadParams {
  Jx_XString url;
  int cacheLevel = 4;
  Jx_XString version;
  int async = 1;
  int compress = 0;
  int timeout = 30;
  int retry = 0;
  int64_t maxBody = 0;  // bytes a server's answer may hold; 0: the transfer's default
  int keepAlive = 1;
  int errorReport = 2;
  Jx_Buffer postData;
  Jx_XString referer;
  Jx_XString method;
  Jx_XString headers;
  Jx_XString textBody;
  Jx_Buffer fileIds;
  // A load made ahead of need (the last start's modules checked again
  // before the bootstrap arrives): its failure leaves the cache as it was.
  bool keepCacheOnFailure = false;
};

// 0 queued or delivered, -1 failed (the request is returned in every case).
int SubmitLoadRequest(Jx_LoadManager* manager, const Jx_LoadParams& params, Jx_ResourceItem* item,
                      Jx_ResourceManager* resources, Jx_LoadHost* host, Jx_ObjectPtrT<Jx_LoadRequest>& out);
int EnqueueLoadJob(Jx_LoadManager* manager, const Jx_XString& url, int flag, Jx_LoadRequest* request);
// The cache key: the address without its last "?drovversion=" and what follows.
Jx_XString JxLoadCacheKey(const Jx_XString& url);
// The caller's header text: "name:value" lines separated by CR LF (the last
// may lack it); an empty line ends them.
void JxParseRequestHeaders(const Jx_XString& text, Jx_StringMapT<Jx_XString>& headers);
// A script request's header name rebuilt from its pieces between '-': a
// piece "content" (any case) gives "Content-", a piece "type" gives "Type",
// any other nothing. "CONTENT-TYPE" gives "Content-Type", "X-Type" "Type",
// "Accept" an empty text.
Jx_XString JxScriptHeaderName(const Jx_XString& name);

#endif  // JX_LOADREQUEST_H
