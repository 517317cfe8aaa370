#ifndef JX_JOBQUEUE_H
#define JX_JOBQUEUE_H

// The worker pools that carry every load, comm and push job. A pool keeps
// named jobs in arrival order (a name waits at most once), wakes one idle
// worker per job and hands the job's target to the target's owner.

#include <atomic>
#include <cstdint>

#include "basic/jx_array.h"
#include "basic/jx_event.h"
#include "basic/jx_lock.h"
#include "basic/jx_object.h"
#include "basic/jx_objectptr.h"
#include "basic/jx_stringmap.h"
#include "basic/jx_thread.h"
#include "basic/jx_xstring.h"

enum {
  JX_QUEUEOBJ_STAT_NEW = 0,
  JX_QUEUEOBJ_STAT_START = 2,
  JX_QUEUEOBJ_STAT_DATA = 4,
  JX_QUEUEOBJ_STAT_NINE = 9,
  JX_QUEUEOBJ_STAT_DONE = 1,
  JX_QUEUEOBJ_STAT_ERROR = -1,
  JX_QUEUEOBJ_STAT_CANCELED = -9,
  JX_QUEUEOBJ_STAT_ABORT = -999,
};

enum {
  JOB_LOADREQUEST = 0,
  JOB_LOADRESPONSE = 1,
  JOB_COMMREQUEST = 2,
  JOB_COMMRESPONSE = 3,
  JOB_PUSHREQUEST = 4,
  JOB_PUSHRESPONSE = 5,
};

constexpr int JX_JOB_NOVALUE = -9999;

class JobManager;
class Jx_JobHandler;
class Jx_JobWorker;

// One piece of data handed along with a state change (a received chunk, the
// completed body, a failure); its state word follows the change it came with.
class Jx_QueueDataItem : public Jx_Object {
 public:
  int32_t m_nState = 0;
  Jx_Buffer m_Data;
  // An upload's progress: the UTF-8 text "sent,total" (no data then).
  Jx_Buffer m_Text;
};

class Jx_QueueObject : public Jx_Object {
 public:
  Jx_QueueObject() = default;
  ~Jx_QueueObject() override;

  Jx_XString GetName() const override;
  void SetName(const Jx_XString& name) override;

  virtual int ShouldCancelWith(Jx_QueueObject* running);
  virtual int IsSerialResponse();
  virtual int OnStart();
  virtual int OnData(Jx_QueueDataItem* item);
  virtual int OnComplete(Jx_QueueDataItem* item);
  virtual int OnAbort();
  virtual int OnCancel();
  virtual int OnError(Jx_QueueDataItem* item);
  virtual int OnStateNine();
  virtual void MarkCanceled() { m_nState.store(JX_QUEUEOBJ_STAT_CANCELED); }

  // Runs the notification the change calls for and stores the new state.
  int SetState(int state, Jx_QueueDataItem* item);
  void AddData(Jx_QueueDataItem* item);
  void SetBusy(int busy);
  int IsBusy();
  int GetState() const { return m_nState.load(); }
  void StoreState(int state) { m_nState.store(state); }
  int GetDataCount();
  void ClearData();
  Jx_ObjectPtrT<Jx_QueueDataItem> GetDataAt(int index);

  int32_t m_nId = -1;
  Jx_JobHandler* m_pOwner = nullptr;
  Jx_XString m_StatusText;
  int32_t m_nStatusCode = -1;
  Jx_XString m_CertText;
  int32_t m_nCertCode = -1;
  int32_t m_bPrivateCert = 0;
  Jx_XString m_CertThumbprint;
  // For a certificate refused without a question: what is wrong, in words.
  Jx_XString m_CertProblem;
  // The server certificate check: 0 none made, 1 trusted, -5 refused.
  int32_t m_nCertResult = 0;
  std::atomic<Jx_JobWorker*> m_pWorker{nullptr};

 protected:
  std::atomic<int32_t> m_nState{JX_QUEUEOBJ_STAT_NEW};

 private:
  Jx_ThreadMutex m_DataLock;
  Jx_ArrayT<Jx_ObjectPtrT<Jx_QueueDataItem>> m_DataList JX_GUARDED_BY(m_DataLock);
  Jx_ThreadMutex m_StateLock;
  Jx_XString m_Name;
  int32_t m_bBusy JX_GUARDED_BY(m_StateLock) = 0;
};

class Jx_JobItem : public Jx_Object {
 public:
  Jx_XString GetName() const override { return m_Name; }
  void SetName(const Jx_XString& name) override { m_Name = name; }

  Jx_XString m_Name;
  int32_t m_nType = 0;
  int32_t m_nValue = JX_JOB_NOVALUE;
  Jx_ObjectPtrT<Jx_QueueObject> m_Target;
};

class Jx_JobWorker : public Jx_Object {
 public:
  ~Jx_JobWorker() override;
  virtual void Abort() {}

  JobManager* m_pManager = nullptr;
  int32_t m_nIndex = -1;
  int32_t m_nFlag = 0;
  int32_t m_bHasThread = 0;
  Jx_Thread m_Thread;
  Jx_ObjectPtrT<Jx_JobItem> m_CurrentJob;  // guarded by the pool's lock
};

class Jx_JobHandler {
 public:
  Jx_JobHandler() = default;
  virtual ~Jx_JobHandler() = default;
  Jx_JobHandler(const Jx_JobHandler&) = delete;
  Jx_JobHandler& operator=(const Jx_JobHandler&) = delete;

  virtual int RunRequest(Jx_QueueObject* target, int value);
  virtual int RunResponse(Jx_QueueObject* target, int value);
  virtual int ThirdSlot() { return 0; }
  virtual int OnJobEnded(Jx_QueueObject* target);
  virtual Jx_JobWorker* CreateWorker();

  std::atomic<int32_t> m_nNextId{0};
};

class JobManager {
 public:
  explicit JobManager(const char16_t* name);
  virtual ~JobManager();
  JobManager(const JobManager&) = delete;
  JobManager& operator=(const JobManager&) = delete;

  // 0 queued, -1 refused (the name still waits, or the job could not be
  // made). The caller holds the lock and sets the wake event after a 0.
  int AddJob(const Jx_XString& name, int type, Jx_QueueObject* target, int value = JX_JOB_NOVALUE)
      JX_REQUIRES(m_Lock);
  // Takes the lock, queues and wakes a worker: the usual way in.
  int QueueJob(const Jx_XString& name, int type, Jx_QueueObject* target, int value = JX_JOB_NOVALUE);
  int Start(int threadCount);

  virtual int RunJob(JobManager* owner, Jx_JobWorker* worker);
  virtual int RunOther(JobManager* owner, Jx_JobWorker* worker) {
    (void)owner;
    (void)worker;
    return 0;
  }
  virtual int WaitJob(Jx_JobWorker* worker);
  virtual int CancelRelatedJobs(Jx_JobWorker* worker);
  // Stops the pool; waitMs < 0 waits for every worker however long. A worker
  // still running at the time-out keeps its record until its thread ends.
  virtual int Stop(int waitMs);
  virtual Jx_JobWorker* CreateWorker();
  virtual Jx_JobWorker* CreateMarkedWorker();

  void RemoveWorker(Jx_JobWorker* worker);
  void SetHandler(Jx_JobHandler* handler) { m_pHandler = handler; }
  void SetAbortsWorkersOnStop(bool on) { m_bAbortOnStop = on; }
  Jx_ThreadMutex& GetLock() JX_RETURN_CAPABILITY(m_Lock) { return m_Lock; }
  void Wake() { m_WakeEvent.Set(); }
  int GetRunState() const { return m_nRunState.load(); }
  int GetRequestedCount() const { return m_nRequested; }
  int GetLiveCount();
  int GetQueuedCount();
  const Jx_XString& GetPoolName() const { return m_Name; }

 private:
  static unsigned WorkerThread(void* param);
  void CreateWorkers(int count) JX_REQUIRES(m_Lock);
  // The worker's place in m_Workers while its thread runs, else -1.
  int WorkerPosition(const Jx_JobWorker* worker) JX_REQUIRES(m_Lock);

  Jx_ThreadMutex m_Lock;
  Jx_StringMapT<Jx_ObjectPtrT<Jx_JobItem>> m_Jobs JX_GUARDED_BY(m_Lock);
  Jx_SingleEvent m_WakeEvent;
  std::atomic<int32_t> m_nRunState{0};
  // Written under m_Lock; GetRequestedCount reads it without.
  std::atomic<int32_t> m_nRequested{0};
  int32_t m_nLive JX_GUARDED_BY(m_Lock) = 0;
  int32_t m_nStackSize = 0;
  Jx_ArrayT<Jx_ObjectPtrT<Jx_JobWorker>> m_Workers JX_GUARDED_BY(m_Lock);
  // Records of workers that left the pool while their threads still ran; they
  // are joined by the next Stop or by the pool's destruction.
  Jx_ArrayT<Jx_ObjectPtrT<Jx_JobWorker>> m_Lingering JX_GUARDED_BY(m_Lock);
  Jx_XString m_Name;
  Jx_JobHandler* m_pHandler = nullptr;
  bool m_bAbortOnStop = false;
};

JobManager* GetLoadJobManager();
JobManager* GetCommJobManager();
JobManager* GetPushJobManager();

#endif  // JX_JOBQUEUE_H
