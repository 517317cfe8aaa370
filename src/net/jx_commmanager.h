// The communication side of loading: the handler of the comm pool. A load
// request that needs the network is wrapped in a comm request and queued as
// a "CREQ" job; a comm worker runs its HTTP transaction to the end and every
// outcome (data, done, error, canceled) goes back to the load pool as an
// "LREP" job whose value is the load request's new state.
//
// Comm workers remember the transactions they run, so that stopping the comm
// pool cancels them and waits until each has reported its cancellation.
#ifndef JX_COMMMANAGER_H
#define JX_COMMMANAGER_H

#include <atomic>
#include <cstdint>
#include <memory>

#include "basic/jx_event.h"
#include "basic/jx_lock.h"
#include "basic/jx_objectptr.h"
#include "basic/jx_stringmap.h"
#include "basic/jx_xstring.h"
#include "net/jx_httpcertcheck.h"
#include "net/jx_httptransaction.h"
#include "net/jx_jobqueue.h"
#include "net/jx_loadrequest.h"

class Jx_CookieManager;
class Jx_PlatformGlobal;
class JxPortHttpSession;

// The process's own user agent, sent with every request.
extern const char kJxHttpUserAgent[];

class Jx_CommRequest : public Jx_QueueObject {
 public:
  int ShouldCancelWith(Jx_QueueObject*) override { return 1; }
  int IsSerialResponse() override { return 0; }
  int OnStart() override { return 0; }
  int OnData(Jx_QueueDataItem*) override { return 0; }
  int OnComplete(Jx_QueueDataItem*) override { return 0; }
  int OnAbort() override { return 0; }
  int OnCancel() override { return 0; }
  int OnError(Jx_QueueDataItem*) override { return 0; }
  int OnStateNine() override { return 0; }
  // State -9; a transaction in flight ends at once.
  void MarkCanceled() override;

  Jx_ObjectPtrT<Jx_LoadRequest> m_Request;
  Jx_HttpCancelSlot m_Cancel;
};

class Jx_CommWorker : public Jx_JobWorker {
 public:
  Jx_CommWorker();
  // Position in the map, or -1 when the key is there already. A worker that
  // is stopping takes the request but marks it canceled.
  int RegisterRequest(Jx_CommRequest* request);
  // 1 removed, 0 not found.
  int UnregisterRequest(Jx_CommRequest* request);
  // Cancels every transaction of this worker and waits until each is gone.
  void Abort() override;
  int GetActiveCount();

 private:
  static Jx_XString KeyOf(Jx_CommRequest* request);

  Jx_ThreadMutex m_Lock;
  Jx_StringMapT<Jx_ObjectPtrT<Jx_CommRequest>> m_Active JX_GUARDED_BY(m_Lock);
  Jx_SingleEvent m_Idle;
  int32_t m_bStopping JX_GUARDED_BY(m_Lock) = 0;
};

class Jx_CommManager : public Jx_JobHandler, public Jx_CommSubmitter {
 public:
  Jx_CommManager() = default;

  // The pools it queues on (the process's own ones when not set).
  void SetPools(JobManager* comm, JobManager* load) {
    m_pCommPool = comm;
    m_pLoadPool = load;
  }
  // The session every transaction uses; one with the process's user agent
  // is made at the first request when none is given.
  void SetSession(JxPortHttpSession* session) { m_pSession = session; }
  void SetCookieManager(Jx_CookieManager* cookies) { m_pCookies = cookies; }
  // What other connections of the process share: the session (made as for
  // the first request) and the cookie store (null when none is set).
  JxPortHttpSession* GetSession() { return Session(); }
  Jx_CookieManager* GetCookieManager() const { return m_pCookies; }
  // Which private certificates the user allowed (none when not set).
  void SetAllowedCerts(Jx_AllowedCertQuery allowed) { m_Allowed = std::move(allowed); }
  // Look host names up afresh before connecting.
  void SetDnsPreQuery(bool on) { m_bDnsPreQuery = on; }

  int SubmitCommRequest(Jx_LoadRequest* request) override {
    return AddRequestJob(request->m_WireUrl.IsEmpty() ? request->GetName() : request->m_WireUrl, request);
  }
  // 0 (also when the job name was refused); -1 when nothing could be made.
  int AddRequestJob(const Jx_XString& url, Jx_LoadRequest* request);
  // 0 queued; -1 refused or another type. Types JOB_COMMREQUEST,
  // JOB_COMMRESPONSE and JOB_LOADRESPONSE.
  int AddJob(const Jx_XString& url, int type, Jx_CommRequest* request, int value);
  int ProcessRequestHandler(Jx_CommRequest* request, int value);

  int RunRequest(Jx_QueueObject* target, int value) override {
    return ProcessRequestHandler(static_cast<Jx_CommRequest*>(target), value);
  }
  int RunResponse(Jx_QueueObject*, int) override { return 0; }
  Jx_JobWorker* CreateWorker() override { return new Jx_CommWorker; }

  JobManager* CommPool() { return m_pCommPool ? m_pCommPool : GetCommJobManager(); }
  JobManager* LoadPool() { return m_pLoadPool ? m_pLoadPool : GetLoadJobManager(); }

 private:
  JxPortHttpSession* Session();
  // The transaction's outcome as load responses.
  void Report(Jx_CommRequest* comm, Jx_LoadRequest* request, const Jx_HttpLoadResult& result);

  JobManager* m_pCommPool = nullptr;
  JobManager* m_pLoadPool = nullptr;
  JxPortHttpSession* m_pSession = nullptr;
  Jx_Mutex m_SessionLock;
  std::unique_ptr<JxPortHttpSession> m_OwnSession JX_GUARDED_BY(m_SessionLock);
  Jx_CookieManager* m_pCookies = nullptr;
  Jx_AllowedCertQuery m_Allowed;
  bool m_bDnsPreQuery = false;
};

// The process's comm manager, made the handler of the process's comm pool
// ("dv-commq") at its first use (the library's load), which comes before
// the pools start. It lives until the library unloads.
Jx_CommManager* GetCommManager();
// The library's unload: the comm pool's workers end, then the manager goes.
void ReleaseCommManager();

// The allowed-certificate question asked of the host's trust store: the
// private certificates the user accepted, by host and thumbprint.
Jx_AllowedCertQuery Jx_MakeAllowedCertQuery(Jx_PlatformGlobal* host);

// The HTTP request a load request makes: method, headers and body by its
// kind (a download's target file from its post data).
Jx_HttpLoad Jx_CommBuildLoad(Jx_LoadRequest& request, const Jx_XString& url);

#endif  // JX_COMMMANAGER_H
