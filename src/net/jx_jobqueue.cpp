#include "net/jx_jobqueue.h"

#include <cerrno>
#include <chrono>
#include <new>

#include "basic/jx_debugmsg.h"

// ---------------------------------------------------------------------------
// Jx_QueueObject

Jx_QueueObject::~Jx_QueueObject() = default;

Jx_XString Jx_QueueObject::GetName() const { return m_Name; }
void Jx_QueueObject::SetName(const Jx_XString& name) { m_Name = name; }

int Jx_QueueObject::ShouldCancelWith(Jx_QueueObject*) { return 0; }
int Jx_QueueObject::IsSerialResponse() { return 0; }
int Jx_QueueObject::OnStart() { return 0; }
int Jx_QueueObject::OnData(Jx_QueueDataItem*) { return 0; }
int Jx_QueueObject::OnComplete(Jx_QueueDataItem*) { return 0; }
int Jx_QueueObject::OnAbort() { return 0; }
int Jx_QueueObject::OnCancel() { return 0; }
int Jx_QueueObject::OnError(Jx_QueueDataItem*) { return 0; }
int Jx_QueueObject::OnStateNine() { return 0; }

void Jx_QueueObject::AddData(Jx_QueueDataItem* item) {
  if (!item) return;
  Jx_AutoLock lock(m_DataLock);
  m_DataList.Add(Jx_ObjectPtrT<Jx_QueueDataItem>(item));
}

int Jx_QueueObject::GetDataCount() {
  Jx_AutoLock lock(m_DataLock);
  return m_DataList.GetSize();
}

void Jx_QueueObject::ClearData() {
  Jx_AutoLock lock(m_DataLock);
  m_DataList.RemoveAll();
}

Jx_ObjectPtrT<Jx_QueueDataItem> Jx_QueueObject::GetDataAt(int index) {
  Jx_AutoLock lock(m_DataLock);
  if (index < 0 || index >= m_DataList.GetSize()) return {};
  return m_DataList[index];
}

void Jx_QueueObject::SetBusy(int busy) {
  Jx_AutoLock lock(m_StateLock);
  m_bBusy = busy;
}

int Jx_QueueObject::IsBusy() {
  Jx_AutoLock lock(m_StateLock);
  return m_bBusy;
}

int Jx_QueueObject::SetState(int state, Jx_QueueDataItem* item) {
  if (item) item->m_nState = state;
  const int current = m_nState.load();
  const bool active = current == JX_QUEUEOBJ_STAT_START || current == JX_QUEUEOBJ_STAT_DATA;
  int result = 0;
  bool ended = false;
  switch (state) {
    case JX_QUEUEOBJ_STAT_START:
      if (current == JX_QUEUEOBJ_STAT_NEW) result = OnStart();
      break;
    case JX_QUEUEOBJ_STAT_DATA:
      if (active) {
        AddData(item);
        result = OnData(item);
      }
      break;
    case JX_QUEUEOBJ_STAT_NINE:
      if (active) result = OnStateNine();
      break;
    case JX_QUEUEOBJ_STAT_DONE:
      if (active) {
        AddData(item);
        result = OnComplete(item);
        ended = true;
      }
      break;
    case JX_QUEUEOBJ_STAT_ABORT:
      if (active) {
        result = OnAbort();
        ended = true;
      }
      break;
    case JX_QUEUEOBJ_STAT_CANCELED:
      if (active || current == JX_QUEUEOBJ_STAT_CANCELED) {
        result = OnCancel();
        ended = true;
      }
      break;
    case JX_QUEUEOBJ_STAT_ERROR:
      if (active) {
        AddData(item);
        result = OnError(item);
        ended = true;
      }
      break;
    default:
      break;
  }
  if (ended && m_pOwner) m_pOwner->OnJobEnded(this);
  m_nState.store(state);
  return result;
}

// ---------------------------------------------------------------------------
// Jx_JobWorker, Jx_JobHandler

Jx_JobWorker::~Jx_JobWorker() {
  // The thread reads the record until it ends.
  m_Thread.Join(0);
  if (m_CurrentJob && m_pManager) {
    Jx_AutoLock lock(m_pManager->GetLock());
    m_CurrentJob.Release();
  }
}

int Jx_JobHandler::RunRequest(Jx_QueueObject*, int) { return 0; }
int Jx_JobHandler::RunResponse(Jx_QueueObject*, int) { return 0; }
int Jx_JobHandler::OnJobEnded(Jx_QueueObject*) { return 0; }
Jx_JobWorker* Jx_JobHandler::CreateWorker() { return new Jx_JobWorker; }

// ---------------------------------------------------------------------------
// JobManager

JobManager::JobManager(const char16_t* name) : m_Name(name) {}

JobManager::~JobManager() {
  Stop(-1);
  for (int i = 0; i < m_Lingering.GetSize(); ++i) m_Lingering[i]->m_Thread.Join(0);
  m_Lingering.RemoveAll();
  m_Jobs.RemoveAll();
}

JobManager* GetLoadJobManager() {
  static JobManager pool(u"dv-loadq");
  return &pool;
}

JobManager* GetCommJobManager() {
  // Set once, while the pool is made: every thread that asks for the pool
  // would otherwise write the flag again, workers and the stopping thread
  // alike.
  static JobManager* const pool = [] {
    static JobManager made(u"dv-commq");
    made.SetAbortsWorkersOnStop(true);
    return &made;
  }();
  return pool;
}

JobManager* GetPushJobManager() {
  static JobManager pool(u"dv-pushq");
  return &pool;
}

int JobManager::AddJob(const Jx_XString& name, int type, Jx_QueueObject* target, int value) {
  const uint32_t hash = m_Jobs.Hash(name);
  if (auto* e = m_Jobs.Find(hash, name); e && e->m_Value) return -1;
  Jx_ObjectPtrT<Jx_JobItem> job(new Jx_JobItem);
  // A job that cannot be made is refused: a caller told "queued" would wait
  // for a result that never comes.
  if (!job) return -1;
  job->m_Name = name;
  job->m_nType = type;
  job->m_nValue = value;
  job->m_Target = target;
  if (m_Jobs.Find(hash, name)) return -1;
  return m_Jobs.Add(name, job) >= 0 ? 0 : -1;
}

int JobManager::QueueJob(const Jx_XString& name, int type, Jx_QueueObject* target, int value) {
  Jx_AutoLock lock(m_Lock);
  const int r = AddJob(name, type, target, value);
  if (r == 0) m_WakeEvent.Set();
  return r;
}

int JobManager::GetLiveCount() {
  Jx_AutoLock lock(m_Lock);
  return m_nLive;
}

int JobManager::GetQueuedCount() {
  Jx_AutoLock lock(m_Lock);
  return m_Jobs.GetCount();
}

int JobManager::Start(int threadCount) {
  Jx_AutoLock lock(m_Lock);
  if (m_nRequested > 0) return m_nRequested;
  // Records of an earlier run whose threads have ended since can go now.
  for (int i = m_Lingering.GetSize() - 1; i >= 0; --i)
    if (!m_Lingering[i]->m_Thread.IsRunning()) m_Lingering.Delete(i);
  m_WakeEvent.Create(false, false);
  m_nRequested = threadCount;
  m_nRunState.store(1);
  CreateWorkers(threadCount);
  // Jobs queued before the start found no event to set.
  if (m_Jobs.GetCount() > 0) m_WakeEvent.Set();
  return m_nRequested;
}

void JobManager::CreateWorkers(int count) {
  if (m_nStackSize == 0) m_nStackSize = 4096;
  for (int i = 0; i < count; ++i) {
    Jx_ObjectPtrT<Jx_JobWorker> worker(m_pHandler ? m_pHandler->CreateWorker() : CreateWorker());
    if (!worker) continue;
    worker->m_pManager = this;
    ++m_nLive;
    worker->m_nIndex = m_Workers.Add(worker);
    // The stored stack size is far below what a thread here needs; the
    // library's default stack is used. The threads carry no name.
    if (worker->m_Thread.CreateThread(&JobManager::WorkerThread, worker.Get()) == 0) worker->m_bHasThread = 1;
  }
}

Jx_JobWorker* JobManager::CreateWorker() { return new Jx_JobWorker; }

Jx_JobWorker* JobManager::CreateMarkedWorker() {
  Jx_JobWorker* worker = CreateWorker();
  if (worker) worker->m_nFlag = 1;
  return worker;
}

unsigned JobManager::WorkerThread(void* param) {
  auto* worker = static_cast<Jx_JobWorker*>(param);
  if (!worker || !worker->m_pManager || worker->m_nIndex < 0) return 0;
  JobManager* manager = worker->m_pManager;
  if (manager->m_nRunState.load() == -1) return 0;
  while (manager->m_nRunState.load() != -1) {
    int r = manager->WaitJob(worker);
    if (r == 999) continue;
    if (r < 0) break;
    const int r2 = r <= 1 ? manager->RunJob(manager, worker) : manager->RunOther(manager, worker);
    if (r2 < 0 && r2 != -1) break;
  }
  if (manager->m_nRunState.load() != -1) manager->RemoveWorker(worker);
  return 0;
}

int JobManager::WaitJob(Jx_JobWorker* worker) {
  const uint32_t w = m_WakeEvent.IsValid() ? m_WakeEvent.Wait(JX_INFINITE) : JX_WAIT_FAILED;
  if (m_nRunState.load() == -1) {
    // One wake-up reaches one worker: pass it on so every worker leaves.
    m_WakeEvent.Set();
    return -1;
  }
  Jx_AutoLock lock(m_Lock);
  if (w != JX_WAIT_OBJECT_0) {
    JxDebugMsg("[WAIT_FAILED][%d] \n", errno);
    return -1;
  }
  if (m_Jobs.GetCount() == 0) return 999;
  worker->m_CurrentJob = m_Jobs.GetValueAt(0);
  m_Jobs.Delete(0);
  if (m_Jobs.GetCount() > 0) m_WakeEvent.Set();
  return 0;
}

int JobManager::RunJob(JobManager* owner, Jx_JobWorker* worker) {
  Jx_ObjectPtrT<Jx_JobItem> job;
  {
    Jx_AutoLock lock(owner->m_Lock);
    job = worker->m_CurrentJob;
  }
  if (!job) return 0;
  Jx_ObjectPtrT<Jx_QueueObject> target = job->m_Target;
  const int type = job->m_nType;
  const int value = job->m_nValue;
  int result = 0;
  Jx_JobHandler* handler = target ? target->m_pOwner : nullptr;
  if (type == JOB_LOADREQUEST || type == JOB_COMMREQUEST || type == JOB_PUSHREQUEST) {
    if (target) target->m_pWorker.store(worker);
    if (handler) result = handler->RunRequest(target, JX_JOB_NOVALUE);
  } else if (target && target->IsSerialResponse()) {
    if (target->IsBusy()) {
      // Another worker runs a response of this target: go behind the others.
      Jx_AutoLock lock(owner->m_Lock);
      const bool readded = !owner->m_Jobs.Find(owner->m_Jobs.Hash(job->m_Name), job->m_Name) &&
                           owner->m_Jobs.Add(job->m_Name, job) >= 0;
      worker->m_CurrentJob.Release();
      if (readded) owner->m_WakeEvent.Set();
      return -1;
    }
    target->SetBusy(1);
    if (handler) result = handler->RunResponse(target, value);
    target->SetBusy(0);
  } else if (handler && target) {
    result = handler->RunResponse(target, value);
  }
  Jx_AutoLock lock(owner->m_Lock);
  worker->m_CurrentJob.Release();
  return result;
}

namespace {

// The cancel notifications of targets taken out of the queue. They run
// without the pool's lock: a target's cancel reports to the window and may
// wait there for room, while the window's thread may need the pool.
void NotifyCanceled(const Jx_ArrayT<Jx_ObjectPtrT<Jx_QueueObject>>& targets) {
  for (int i = 0; i < targets.GetSize(); ++i) {
    Jx_QueueObject* target = targets[i];
    target->OnCancel();
    if (target->m_pOwner) target->m_pOwner->OnJobEnded(target);
  }
}

}  // namespace

int JobManager::CancelRelatedJobs(Jx_JobWorker* worker) {
  Jx_ArrayT<Jx_ObjectPtrT<Jx_QueueObject>> canceled;
  {
    Jx_AutoLock lock(m_Lock);
    Jx_QueueObject* running = worker->m_CurrentJob ? worker->m_CurrentJob->m_Target.Get() : nullptr;
    if (!running) return 0;
    for (int i = m_Jobs.GetCount() - 1; i >= 0; --i) {
      Jx_ObjectPtrT<Jx_JobItem> job = m_Jobs.GetValueAt(i);
      Jx_QueueObject* target = job ? job->m_Target.Get() : nullptr;
      if (!target || !target->ShouldCancelWith(running)) continue;
      const int state = target->GetState();
      if (state == JX_QUEUEOBJ_STAT_CANCELED || state == JX_QUEUEOBJ_STAT_START || state == JX_QUEUEOBJ_STAT_DATA)
        canceled.Add(Jx_ObjectPtrT<Jx_QueueObject>(target));
      target->MarkCanceled();
      m_Jobs.Delete(i);
    }
  }
  NotifyCanceled(canceled);
  return 0;
}

int JobManager::Stop(int waitMs) {
  m_nRunState.store(-1);
  Jx_ArrayT<Jx_ObjectPtrT<Jx_JobWorker>> workers;
  {
    Jx_AutoLock lock(m_Lock);
    for (int i = 0; i < m_Workers.GetSize(); ++i) {
      Jx_JobWorker* worker = m_Workers[i];
      if (!worker->m_bHasThread) continue;
      if (m_bAbortOnStop) worker->Abort();
      workers.Add(m_Workers[i]);
      m_WakeEvent.Set();
    }
  }
  for (int i = 0; i < workers.GetSize(); ++i) CancelRelatedJobs(workers[i]);
  // Cooperative stop: each worker leaves at its next wait; a running job is
  // told through its thread's stop flag and finishes on its own.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs < 0 ? 0 : waitMs);
  for (int i = 0; i < workers.GetSize(); ++i) {
    Jx_JobWorker* worker = workers[i];
    int left = 0;
    if (waitMs >= 0) {
      const auto remaining =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
      left = remaining < 1 ? 1 : static_cast<int>(remaining);
    }
    if (worker->m_Thread.StopThread(left) != 0) {
      Jx_AutoLock lock(m_Lock);
      m_Lingering.Add(workers[i]);
    }
  }
  // A stop ends the run: what is still queued belongs to it and goes now,
  // unrun, while its owners still exist. A later start would otherwise run
  // it against loads and windows that are gone by then. The jobs are let go
  // outside the lock, since their targets may end with them.
  Jx_ArrayT<Jx_ObjectPtrT<Jx_JobItem>> dropped;
  {
    Jx_AutoLock lock(m_Lock);
    m_Workers.RemoveAll();
    for (int i = 0; i < m_Jobs.GetCount(); ++i) dropped.Add(m_Jobs.GetValueAt(i));
    m_Jobs.RemoveAll();
    m_nRequested = 0;
    m_nLive = 0;
  }
  return 0;
}

int JobManager::WorkerPosition(const Jx_JobWorker* worker) {
  for (int i = 0; i < m_Workers.GetSize(); ++i)
    if (m_Workers[i].Get() == worker && worker->m_bHasThread) return i;
  return -1;
}

void JobManager::RemoveWorker(Jx_JobWorker* worker) {
  bool listed;
  {
    Jx_AutoLock lock(m_Lock);
    listed = WorkerPosition(worker) >= 0;
  }
  if (listed) CancelRelatedJobs(worker);
  // As with cancels, the abort is told after the lock.
  Jx_ObjectPtrT<Jx_QueueObject> aborted;
  {
    Jx_AutoLock lock(m_Lock);
    if (worker->m_CurrentJob && worker->m_CurrentJob->m_Target) {
      Jx_QueueObject* target = worker->m_CurrentJob->m_Target;
      const int state = target->GetState();
      if (state == JX_QUEUEOBJ_STAT_START || state == JX_QUEUEOBJ_STAT_DATA) aborted = target;
      target->StoreState(JX_QUEUEOBJ_STAT_ABORT);
      worker->m_CurrentJob->m_Target.Release();
    }
    const int at = WorkerPosition(worker);
    if (at >= 0) {
      // The record stays alive until its thread has ended.
      m_Lingering.Add(m_Workers[at]);
      m_Workers.Delete(at);
    }
    --m_nLive;
  }
  if (aborted) {
    aborted->OnAbort();
    if (aborted->m_pOwner) aborted->m_pOwner->OnJobEnded(aborted);
  }
}
