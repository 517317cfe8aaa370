#include "scenegraph/jx_prerendermanager.h"

#include <sched.h>

#include <chrono>
#include <thread>

#include "scenegraph/jx_scenegraph.h"
#include "scenegraph/jx_sgwindowlink.h"

namespace {
bool IsCounted(int kind) { return kind == JX_SGCMD_DELAY_REFRESH || kind == JX_SGCMD_DELAY_RESIZE; }

// Someone waits for these to run: they wake the thread even in a batch.
bool IsWaitedFor(int kind) { return kind == JX_SGCMD_DELAY_FLUSH || kind == JX_SGCMD_DELAY_DESTROY; }

// The longest a pass waits for an open batch to end.
constexpr uint32_t kBatchWaitMs = 8;

// Drops a command without running it. A flush with an event and a destroy
// command belong to a creator that waits for them: it is woken and deletes
// the command itself.
void DropUnrun(Jx_SGCommand* command) JX_REQUIRES(g_PreRenderThread) {
  const int kind = command->DelayType();
  if (kind == JX_SGCMD_DELAY_FLUSH && static_cast<Jx_SGCMD_Flush*>(command)->IsOpenedEvent()) command->Execute();
  else if (kind == JX_SGCMD_DELAY_DESTROY) static_cast<Jx_SGCMD_DestroyWindow*>(command)->GetDestroyEvent()->Set();
  else delete command;
}

void DropAll(Jx_SGCommandList& list) JX_REQUIRES(g_PreRenderThread) {
  list.RemoveIf([](Jx_SGCommand*) { return true; }, DropUnrun);
}
}  // namespace

Jx_PreRenderManager* Jx_PreRenderManager::GetManager() {
  static Jx_PreRenderManager manager;
  return &manager;
}

Jx_PreRenderManager::Jx_PreRenderManager() : m_Thread(u"dv-prerender") {}

Jx_PreRenderManager::~Jx_PreRenderManager() { Stop(); }

int Jx_PreRenderManager::Init() {
  m_bInit = 1;
  return 0;
}

int Jx_PreRenderManager::Start() {
  {
    Jx_AutoLock lock(m_QueueLock);
    m_WakeEvent.Create(false, false);
    m_PauseEnd.Create(false, false);
  }
  m_bStop.store(0);
  if (m_bPumpMode) {
    m_nPumpOwner.store(Jx_Thread::GetCurrentThreadId());
    g_PreRenderThread.Bind();
    return 0;
  }
  return m_Thread.CreateThread(&Jx_PreRenderManager::PreRenderThreadProc, this) == 0 ? 0 : -1;
}

int Jx_PreRenderManager::CanWaitForPasses() {
  if (m_Thread.IsRunning()) return Jx_Thread::GetCurrent() != &m_Thread ? 1 : 0;
  const int owner = m_nPumpOwner.load();
  return owner != 0 && owner != Jx_Thread::GetCurrentThreadId() ? 1 : 0;
}

int Jx_PreRenderManager::Stop() {
  m_bStop.store(1);
  if (m_nPumpOwner.exchange(0) != 0) g_PreRenderThread.Unbind();
  {
    Jx_AutoLock lock(m_QueueLock);
    if (m_WakeEvent.IsValid()) m_WakeEvent.Set();
  }
  m_Thread.StopThread(0);
  // No thread runs passes any more: what they left is the caller's.
  g_PreRenderThread.AssertCurrent();
  {
    Jx_AutoLock lock(m_QueueLock);
    m_WakeEvent.Close();
    m_PauseEnd.Close();
    // The windows may be gone by now: the commands are only dropped.
    DropAll(m_Incoming);
  }
  DropAll(m_Working);
  DropAll(m_Carried);
  return 0;
}

int Jx_PreRenderManager::Request(Jx_SGCommand* command) {
  if (!command || !command->IsExistReceiver()) return -1;
  Jx_AutoLock lock(m_QueueLock);
  if (m_Incoming.Push(command) != 0) return -1;
  const int kind = command->DelayType();
  if (IsCounted(kind))
    if (Jx_SceneGraph* graph = JxGraphOf(command->GetReceiver())) graph->IncDelayCnt(kind, &m_QueueLock);
  if (!m_WakeEvent.IsValid()) return 0;
  if (kind == JX_SGCMD_DELAY_RESIZE && m_PauseEnd.IsValid()) m_PauseEnd.Set();
  if (m_nHeld > 0 && !IsWaitedFor(kind)) {
    // The thread is woken once in a batch: it then waits for the batch's
    // end, a moment at most.
    if (m_bWakeHeld) return 0;
    m_bWakeHeld = true;
  }
  m_WakeEvent.Set();
  return 0;
}

void Jx_PreRenderManager::HoldWakes() {
  Jx_AutoLock lock(m_QueueLock);
  ++m_nHeld;
}

void Jx_PreRenderManager::ReleaseWakes() {
  Jx_AutoLock lock(m_QueueLock);
  if (m_nHeld > 0 && --m_nHeld == 0 && m_bWakeHeld) {
    m_bWakeHeld = false;
    if (m_WakeEvent.IsValid()) m_WakeEvent.Set();
  }
}

bool Jx_PreRenderManager::InBatch() {
  Jx_AutoLock lock(m_QueueLock);
  return m_nHeld > 0;
}

int Jx_PreRenderManager::GetIncomingCount() {
  Jx_AutoLock lock(m_QueueLock);
  return m_Incoming.Count();
}

bool Jx_PreRenderManager::IsResizeQueued(Jx_SGWindowLink* window) {
  Jx_SceneGraph* graph = JxGraphOf(window);
  return graph && graph->GetDelayCnt(JX_SGCMD_DELAY_RESIZE, &m_QueueLock) > 0;
}

int Jx_PreRenderManager::RemoveWindowCommands(Jx_SGWindowLink* window) {
  if (!window) return -1;
  auto ofWindow = [window](Jx_SGCommand* c) { return c->GetReceiver() == window; };
  Jx_AutoLock lock(m_QueueLock);
  m_Incoming.RemoveIf(ofWindow, DropUnrun);
  m_Working.RemoveIf(ofWindow, DropUnrun);
  m_Carried.RemoveIf(ofWindow, DropUnrun);
  // None of the window's commands is queued any more, in either list.
  if (Jx_SceneGraph* graph = JxGraphOf(window)) {
    graph->ResetDelayCnt(JX_SGCMD_DELAY_REFRESH, &m_QueueLock);
    graph->ResetDelayCnt(JX_SGCMD_DELAY_RESIZE, &m_QueueLock);
  }
  return 0;
}

int Jx_PreRenderManager::DestroyWindowCommands(Jx_SGWindowLink* window) {
  if (!window) return -1;
  if (!m_Thread.IsRunning() || Jx_Thread::GetCurrent() == &m_Thread) {
    // No thread runs the passes, or this is it.
    g_PreRenderThread.AssertCurrent();
    return RemoveWindowCommands(window);
  }
  auto* command = new Jx_SGCMD_DestroyWindow(window);
  if (!command) return -1;
  // Refused only when memory ran out. The running thread's working list
  // may hold the window's commands and is its alone: the hand-shake is
  // asked for again until it is queued or the thread has ended.
  while (Request(command) != 0) {
    if (!m_Thread.IsRunning()) {
      delete command;
      g_PreRenderThread.AssertCurrent();
      return RemoveWindowCommands(window);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Set by the thread when it reached the command, or by a Stop that
  // dropped it; the command stays ours either way. A thread that ended
  // before it took the command leaves it to us.
  while (command->GetDestroyEvent()->Wait(200) == JX_WAIT_TIMEOUT)
    if (!m_Thread.IsRunning()) {
      g_PreRenderThread.AssertCurrent();
      RemoveWindowCommands(window);
    }
  delete command;
  return 0;
}

void Jx_PreRenderManager::FinishCarried(Jx_SGWindowLink* window, int kind, bool run) {
  if (m_Carried.Count() == 0) return;
  m_Carried.RemoveIf([window, kind](Jx_SGCommand* c) { return c->GetReceiver() == window && c->DelayType() == kind; },
                     [run](Jx_SGCommand* c) {
                       // The analysis does not carry the role into the lambda.
                       g_PreRenderThread.AssertCurrent();
                       if (run) c->RunCallback();
                       delete c;
                     });
}

void Jx_PreRenderManager::RunCommand(Jx_SGCommand* command, bool* rendered) {
  Jx_SGWindowLink* window = command->GetReceiver();
  const int kind = command->DelayType();
  const bool destroying = !window || window->IsDestroying();
  switch (kind) {
    case JX_SGCMD_DELAY_NONE:
      if (destroying) delete command;
      else command->Execute();
      return;
    case JX_SGCMD_DELAY_REFRESH:
    case JX_SGCMD_DELAY_RESIZE: {
      Jx_SceneGraph* graph = JxGraphOf(window);
      const int left = graph ? graph->DecDelayCnt(kind, &m_QueueLock) : 0;
      // A later one of the same kind is queued, or a resize that renders
      // all this refresh would (a new size laid out by script refreshes
      // at the old size first): that one runs instead, and does this
      // one's follow-up work after it.
      if (left != 0 || (kind == JX_SGCMD_DELAY_REFRESH && command->CoveredByResize() && graph &&
                        graph->GetDelayCnt(JX_SGCMD_DELAY_RESIZE, &m_QueueLock) > 0)) {
        if (command->HasCallback() && !destroying) m_Carried.Push(command);
        else delete command;
        return;
      }
      if (destroying) {
        delete command;
        FinishCarried(window, kind, false);
        return;
      }
      command->Execute();
      FinishCarried(window, kind, true);
      // What was pending is rendered: refreshes carried into this resize
      // are done too.
      if (kind == JX_SGCMD_DELAY_RESIZE) FinishCarried(window, JX_SGCMD_DELAY_REFRESH, true);
      *rendered = true;
      if (!window->IsDestroying()) window->PostWindowMessage(JX_WM_FRAME_RENDERED, Jx_WndMsgParam(), Jx_WndMsgParam());
      return;
    }
    case JX_SGCMD_DELAY_DESTROY:
      RemoveWindowCommands(window);
      // The creator waits on the event and deletes the command.
      static_cast<Jx_SGCMD_DestroyWindow*>(command)->GetDestroyEvent()->Set();
      return;
    case JX_SGCMD_DELAY_FLUSH:
      command->Execute();
      return;
    default:
      DropUnrun(command);
      return;
  }
}

bool Jx_PreRenderManager::RunPass(int* taken) {
  bool rendered = false;
  {
    Jx_AutoLock lock(m_QueueLock);
    if (m_Incoming.Count() < 1) return false;
    *taken = m_Incoming.Count();
    m_Incoming.MoveTo(m_Working);
  }
  Jx_SGCommand* command = nullptr;
  while (m_Working.Pop(&command) == 0) RunCommand(command, &rendered);
  return rendered;
}

int Jx_PreRenderManager::Pump() {
  g_PreRenderThread.AssertCurrent();
  int taken = 0;
  RunPass(&taken);
  return taken;
}

int Jx_PreRenderManager::WaitAndPump(uint32_t waitMs) {
  if (m_WakeEvent.IsValid()) m_WakeEvent.Wait(waitMs);
  return Pump();
}

unsigned Jx_PreRenderManager::PreRenderThreadProc(void* param) {
  auto* manager = static_cast<Jx_PreRenderManager*>(param);
  if (!manager) return 0;
  g_PreRenderThread.Bind();
  g_PreRenderThread.AssertCurrent();
  while (!manager->m_bStop.load()) {
    manager->m_WakeEvent.Wait();
    if (manager->m_bStop.load()) break;
    // Woken by a batch still being queued: its end wakes the thread again.
    if (manager->InBatch()) manager->m_WakeEvent.Wait(kBatchWaitMs);
    if (manager->m_bStop.load()) break;
    int taken = 0;
    // After a pass that painted, give the window threads a moment before
    // the next burst is taken, unless a new size comes meanwhile: a size
    // is rendered as soon as it is asked for.
    if (manager->RunPass(&taken)) manager->m_PauseEnd.Wait(1);
    else sched_yield();
  }
  g_PreRenderThread.Unbind();
  return 0;
}
