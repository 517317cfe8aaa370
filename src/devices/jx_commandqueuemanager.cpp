#include "devices/jx_commandqueuemanager.h"

int Jx_QueuedCommand::CmdType() { return 0; }

Jx_CommandQueueManager::Jx_CommandQueueManager(const char16_t* threadName) : m_pThreadName(threadName) {}

Jx_CommandQueueManager::~Jx_CommandQueueManager() { Stop(); }

int Jx_CommandQueueManager::Init() {
  m_pProc = DeviceCommandThreadProc;
  return 0;
}

int Jx_CommandQueueManager::Start() {
  if (!m_pProc || m_Thread.IsRunning()) return 0;
  m_WakeEvent.Create(false, false);
  m_bStopping.store(false);
  m_bStopped.store(false);
  m_Thread.Start(m_pProc, this, m_pThreadName);
  return 0;
}

int Jx_CommandQueueManager::Stop() {
  m_bStopping.store(true);
  m_bStopped.store(true);
  // The worker may be waiting: wake it so that it sees the stop, and close
  // the event only once it has ended.
  m_WakeEvent.Set();
  m_Thread.StopThread(0);
  m_WakeEvent.Close();
  m_Queue.RemoveAll();
  return 0;
}

int Jx_CommandQueueManager::Request(Jx_QueuedCommand* command) {
  if (!command) return 0;
  if (m_nSync.load() != 0) {
    command->Execute(1);
    return 0;
  }
  if (m_bStopped.load()) {
    // Nothing will ever run it: it goes now instead of at process exit.
    delete command;
    return 0;
  }
  if (m_Queue.Push(command) != 0) {
    delete command;
    return 0;
  }
  m_WakeEvent.Set();
  return 0;
}

void Jx_CommandQueueManager::Drain() {
  Jx_QueuedCommand* command = nullptr;
  while (!m_bStopping.load() && m_Queue.Pop(&command) == 0) command->Execute(0);
}

unsigned Jx_CommandQueueManager::DeviceCommandThreadProc(void* param) {
  auto* self = static_cast<Jx_CommandQueueManager*>(param);
  if (!self) return 0;
  // Commands requested before the start run at once.
  self->Drain();
  while (!self->m_bStopping.load()) {
    self->m_WakeEvent.Wait(JX_INFINITE);
    self->Drain();
  }
  return 0;
}
