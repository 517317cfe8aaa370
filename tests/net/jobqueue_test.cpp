// Worker pools: named jobs in arrival order, duplicates, state changes and
// their notifications, serial responses and a cooperative stop.
#include "net/jx_jobqueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Records what the pool ran, in order; a job may be made to wait on a gate.
class RecordingHandler : public Jx_JobHandler {
 public:
  int RunRequest(Jx_QueueObject* target, int value) override { return Record(target, value); }
  int RunResponse(Jx_QueueObject* target, int value) override { return Record(target, value); }
  int OnJobEnded(Jx_QueueObject*) override {
    ++ended;
    return 0;
  }

  // Requests and responses both end up here, on a worker's thread. The run is listed before any
  // waiting, so a job held at the gate already shows in runs, while done counts it only once it is
  // finished.
  int Record(Jx_QueueObject* target, int value) {
    const int now = ++running;
    if (now > maxRunning) maxRunning = now;
    {
      std::lock_guard<std::mutex> g(mutex);
      runs.push_back(target->GetName().ToUtf8() + ":" + std::to_string(value));
    }
    if (value == blockValue) {
      started.Set();
      gate.Wait();
    }
    if (value == stopAwareValue) {
      started.Set();
      while (!Jx_Thread::IsCurrentStopRequested()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      finishedAfterStop = true;
    }
    --running;
    // done counts up from 0, so the initial expected of -1 never matches, and allDone stays unset
    // unless a test names a number.
    if (++done == expected) allDone.Set();
    return 0;
  }

  std::mutex mutex;
  std::vector<std::string> runs;
  std::atomic<int> running{0}, maxRunning{0}, done{0}, ended{0};
  int expected = -1;
  // Compared with a job's value, not its name. The default is a number no test queues, so jobs
  // pass straight through until a test picks one.
  int blockValue = -12345;
  int stopAwareValue = -12345;
  std::atomic<bool> finishedAfterStop{false};
  Jx_SingleEvent started, gate, allDone;

  RecordingHandler() {
    started.Create(true, false);
    gate.Create(true, false);
    allDone.Create(true, false);
  }
};

class Target : public Jx_QueueObject {
 public:
  explicit Target(const char16_t* name, Jx_JobHandler* owner, bool serial = false) : m_bSerial(serial) {
    SetName(name);
    m_pOwner = owner;
  }
  // The count shows a test that the pool has looked at a response a second time, which leaves no
  // other visible trace.
  int IsSerialResponse() override {
    if (++serialAsks == 2) secondAsk.Set();
    return m_bSerial;
  }
  int OnStart() override { return Note("start"); }
  int OnData(Jx_QueueDataItem*) override { return Note("data"); }
  int OnComplete(Jx_QueueDataItem*) override { return Note("complete"); }
  int OnAbort() override { return Note("abort"); }
  int OnCancel() override { return Note("cancel"); }
  int OnError(Jx_QueueDataItem*) override { return Note("error"); }
  // Returns 7 rather than 0, so that a caller of SetState can tell a notification's result from a
  // skipped notification.
  int Note(const char* what) {
    notes += what;
    notes += ";";
    return 7;
  }

  std::string notes;
  bool m_bSerial;
  std::atomic<int> serialAsks{0};
  Jx_SingleEvent secondAsk;
};

TEST(JobQueueTest, TakesNamedJobsOnceInArrivalOrder) {
  RecordingHandler handler;
  JobManager pool(u"dv-test");
  Jx_ObjectPtrT<Target> a(new Target(u"a", &handler)), b(new Target(u"b", &handler));
  // Queued before any worker runs: both are taken, oldest first, although
  // the wake event resets after each wake-up.
  EXPECT_EQ(pool.QueueJob(u"LREQ1a", JOB_LOADREQUEST, a), 0);
  // The target differs from the first call's, so the name alone makes this a duplicate.
  EXPECT_EQ(pool.QueueJob(u"LREQ1a", JOB_LOADREQUEST, b), -1);  // the name still waits
  EXPECT_EQ(pool.QueueJob(u"LREP1a", JOB_LOADRESPONSE, a, JX_QUEUEOBJ_STAT_DONE), 0);
  EXPECT_EQ(pool.QueueJob(u"LREQ2b", JOB_LOADREQUEST, b), 0);
  EXPECT_EQ(pool.GetQueuedCount(), 3);
  // Set before Start, since the worker may finish all three jobs before Start even returns.
  handler.expected = 3;
  EXPECT_EQ(pool.Start(1), 1);
  EXPECT_EQ(pool.Start(3), 1);  // a pool starts once
  EXPECT_EQ(pool.GetLiveCount(), 1);
  ASSERT_EQ(handler.allDone.Wait(), JX_WAIT_OBJECT_0);
  // Once taken, the same name can be queued again.
  handler.allDone.Reset();
  // done is not reset between the two waits, so the next run is the fourth. The new number must be
  // in place before the job is queued, or the run could be compared with 3 and never set allDone.
  handler.expected = 4;
  ASSERT_EQ(pool.QueueJob(u"LREQ1a", JOB_LOADREQUEST, a), 0);
  ASSERT_EQ(handler.allDone.Wait(), JX_WAIT_OBJECT_0);
  // A job queued without a value reaches the handler as -9999. The refused job would have shown as
  // an extra "b:-9999" before "a:1".
  const std::vector<std::string> want = {"a:-9999", "a:1", "b:-9999", "a:-9999"};
  EXPECT_EQ(handler.runs, want);
  EXPECT_EQ(a->m_pWorker.load() != nullptr, true);
  pool.Stop(-1);
  EXPECT_EQ(pool.GetLiveCount(), 0);
  EXPECT_EQ(pool.GetRequestedCount(), 0);
}

TEST(JobQueueTest, StateChangesCallTheirNotifications) {
  struct Step {
    int from, to;
    const char* note;  // "" when the notification is skipped
    bool ends;
  };
  // The path 0, 2, 4, 1 is a load that starts, gets data and completes. Data and cancel notify
  // again when repeated, but a second start does not; leaving 0 for 1 or 4, leaving 1 for -1, and
  // the states 9 and 77 notify nobody.
  const Step steps[] = {
      {0, 2, "start;", false},    {2, 4, "data;", false},     {4, 4, "data;", false},
      {4, 1, "complete;", true},  {2, -1, "error;", true},    {4, -999, "abort;", true},
      {2, -9, "cancel;", true},   {-9, -9, "cancel;", true},  {0, 1, "", false},
      {0, 4, "", false},          {1, -1, "", false},         {2, 2, "", false},
      {2, 9, "", false},          {2, 77, "", false},
  };
  for (const Step& s : steps) {
    RecordingHandler handler;
    Jx_ObjectPtrT<Target> t(new Target(u"t", &handler));
    // Puts the target in its first state without a notification, so notes holds only what SetState
    // causes.
    t->StoreState(s.from);
    Jx_ObjectPtrT<Jx_QueueDataItem> item(new Jx_QueueDataItem);
    const int r = t->SetState(s.to, item);
    SCOPED_TRACE(std::to_string(s.from) + "->" + std::to_string(s.to));
    EXPECT_EQ(t->notes, s.note);
    EXPECT_EQ(r, *s.note ? 7 : 0);
    EXPECT_EQ(t->GetState(), s.to);  // the state changes even when skipped
    EXPECT_EQ(item->m_nState, s.to);
    EXPECT_EQ(handler.ended.load(), s.ends ? 1 : 0);
    // Only data, complete and error keep the item, and only if they were notified: 2 to 4 leaves
    // one item, while 0 to 4 and 0 to 2 leave none.
    const bool keepsItem = *s.note && (s.to == 4 || s.to == 1 || s.to == -1);
    EXPECT_EQ(t->GetDataCount(), keepsItem ? 1 : 0);
  }
}

TEST(JobQueueTest, ResponsesOfOneTargetRunOneAtATimeInOrder) {
  RecordingHandler handler;
  JobManager pool(u"dv-test");
  // Two workers, because with a single one the responses could not overlap and the test would
  // prove nothing.
  pool.Start(2);
  Jx_ObjectPtrT<Target> t(new Target(u"t", &handler, true));
  // Must exist before the first job is queued, as a worker sets it from IsSerialResponse.
  t->secondAsk.Create(true, false);
  handler.blockValue = 4;
  handler.expected = 2;
  ASSERT_EQ(pool.QueueJob(u"LREP0t", JOB_LOADRESPONSE, t, 4), 0);
  ASSERT_EQ(handler.started.Wait(), JX_WAIT_OBJECT_0);
  ASSERT_EQ(pool.QueueJob(u"LREP1t", JOB_LOADRESPONSE, t, 1), 0);
  // The second response was taken while the first ran: it went back.
  ASSERT_EQ(t->secondAsk.Wait(), JX_WAIT_OBJECT_0);
  // Opened only after the second ask, so the pool had its chance to run both at once. The value 1
  // does not block, so a response let through early would raise maxRunning to 2.
  handler.gate.Set();
  ASSERT_EQ(handler.allDone.Wait(), JX_WAIT_OBJECT_0);
  const std::vector<std::string> want = {"t:4", "t:1"};
  EXPECT_EQ(handler.runs, want);
  EXPECT_EQ(handler.maxRunning.load(), 1);
  pool.Stop(-1);
}

TEST(JobQueueTest, StopWithoutLimitWaitsForTheRunningJobToFinish) {
  RecordingHandler handler;
  JobManager pool(u"dv-test");
  pool.Start(2);
  Jx_ObjectPtrT<Target> t(new Target(u"t", &handler));
  // The job spins until its thread is asked to stop, so Stop has to make that request before it
  // waits; otherwise neither would end.
  handler.stopAwareValue = JX_JOB_NOVALUE;
  ASSERT_EQ(pool.QueueJob(u"LREQ0t", JOB_LOADREQUEST, t), 0);
  ASSERT_EQ(handler.started.Wait(), JX_WAIT_OBJECT_0);
  pool.Stop(-1);
  EXPECT_TRUE(handler.finishedAfterStop.load());
  EXPECT_EQ(pool.GetLiveCount(), 0);
}

TEST(JobQueueTest, TimedStopKeepsABusyWorkerUntilItsThreadEnds) {
  // Declared outside the block so that it outlives the pool, whose leftover thread still uses the
  // gate and the counters.
  RecordingHandler handler;
  {
    JobManager pool(u"dv-test");
    pool.Start(1);
    Jx_ObjectPtrT<Target> t(new Target(u"t", &handler));
    handler.blockValue = JX_JOB_NOVALUE;
    ASSERT_EQ(pool.QueueJob(u"LREQ0t", JOB_LOADREQUEST, t), 0);
    ASSERT_EQ(handler.started.Wait(), JX_WAIT_OBJECT_0);
    EXPECT_EQ(pool.Stop(1), 0);  // returns although the job still runs
    EXPECT_EQ(handler.done.load(), 0);
    // Has to come before the block ends, or the join would wait for a job that nobody releases.
    handler.gate.Set();
  }  // the pool's end joins the thread it left running; the sanitizer checks the record
  EXPECT_EQ(handler.done.load(), 1);
}

// Cancels a job queued behind the one it belongs to; its cancel looks
// whether another thread could take the pool's lock meanwhile, then lets the
// running job end.
class RelatedTarget : public Target {
 public:
  RelatedTarget(RecordingHandler* handler, JobManager& pool, Jx_QueueObject* partner)
      : Target(u"related", handler), m_Handler(*handler), m_Pool(pool), m_pPartner(partner) {}
  int ShouldCancelWith(Jx_QueueObject* running) override { return running == m_pPartner; }
  int OnCancel() override {
    // The try is made on another thread because a lock that admits its owner again would succeed
    // on this one. Joining first makes lockFree final before the running job is released.
    std::thread([this] {
      if (!m_Pool.GetLock().TryLock()) return;
      lockFree = true;
      m_Pool.GetLock().Unlock();
    }).join();
    // The running job waits on this gate, so without the cancel the unlimited Stop in the test
    // would not return.
    m_Handler.gate.Set();
    return Target::OnCancel();
  }
  std::atomic<bool> lockFree{false};

 private:
  RecordingHandler& m_Handler;
  JobManager& m_Pool;
  // Only compared by address, never dereferenced.
  Jx_QueueObject* m_pPartner;
};

TEST(JobQueueTest, RelatedJobsAreCanceledWithoutThePoolsLock) {
  RecordingHandler handler;
  JobManager pool(u"dv-test");
  // With one worker, held by the first job, the related job has to stay queued.
  pool.Start(1);
  Jx_ObjectPtrT<Target> running(new Target(u"running", &handler));
  handler.blockValue = JX_JOB_NOVALUE;
  ASSERT_EQ(pool.QueueJob(u"LREQ0running", JOB_LOADREQUEST, running), 0);
  ASSERT_EQ(handler.started.Wait(), JX_WAIT_OBJECT_0);
  Jx_ObjectPtrT<RelatedTarget> related(new RelatedTarget(&handler, pool, running));
  related->StoreState(JX_QUEUEOBJ_STAT_START);
  ASSERT_EQ(pool.QueueJob(u"LREQ1related", JOB_LOADREQUEST, related), 0);
  pool.Stop(-1);
  EXPECT_EQ(related->notes, "cancel;");
  EXPECT_TRUE(related->lockFree.load());
  EXPECT_EQ(related->GetState(), JX_QUEUEOBJ_STAT_CANCELED);
  // Only the canceled job counts: the handler never changes the state of the job it runs, so that
  // one reports no end.
  EXPECT_EQ(handler.ended.load(), 1);
}

}  // namespace
