/*
 * Carries commands to the pre-render manager and settles who deletes them. A request answered with
 * 0 hands the command over, and its Execute then ends in `delete this`; any other answer leaves it
 * with its creator. A flush that carries an event is the exception: Execute only signals it, and
 * the waiting creator deletes it. Each refresh pairs a static ExecuteCommand, which works on the
 * window's graph directly and answers -1 without one, with an Execute that feeds it the stored
 * fields.
 */
#include "scenegraph/jx_sgcommand.h"

#include "memalloc/jx_memalloc.h"
#include "scenegraph/jx_prerendermanager.h"
#include "scenegraph/jx_scenegraph.h"
#include "scenegraph/jx_sgwindowlink.h"

void* Jx_SGCommand::operator new(size_t n) noexcept { return _JxMemAlloc(n); }
void Jx_SGCommand::operator delete(void* p) noexcept { _JxMemFree(p); }

Jx_SGCommand::~Jx_SGCommand() = default;

int Jx_SGCommand::RequestToPreRander(Jx_SGCommand* command) {
  return command ? Jx_PreRenderManager::GetManager()->Request(command) : -1;
}

int Jx_SGCommand::Post(Jx_SGCommand* command) {
  const int result = RequestToPreRander(command);
  // After a 0 the pre-render thread may already have run and freed the command, so it is touched
  // only on refusal.
  if (result != 0) delete command;
  return result;
}

int Jx_SGCommand::Execute() {
  delete this;
  return 0;
}

// ---- flush

std::atomic<int> Jx_SGCMD_Flush::m_bUseLock{1};

Jx_SGCMD_Flush::Jx_SGCMD_Flush(Jx_SGWindowLink* receiver, int withEvent) : Jx_SGCommand(receiver, 0) {
  if (withEvent) m_Event.Create(false, false);
}

int Jx_SGCMD_Flush::Execute() {
  // With an event the creator waits and deletes the flush.
  if (m_Event.IsValid()) m_Event.Set();
  else delete this;
  // No member may be read here: after Set the creator may already have deleted the flush.
  return 0;
}

int FlushRenderCommands(Jx_SGWindowLink* window) {
  // Waiting where no pass will ever reach the flush would hang the caller:
  // the flush then runs with the next pass, unwaited.
  const int wait = Jx_SGCMD_Flush::m_bUseLock.load() && Jx_PreRenderManager::GetManager()->CanWaitForPasses();
  auto* flush = new Jx_SGCMD_Flush(window, wait);
  if (!flush) return -1;
  // Read before the request, because a flush without an event may be run and deleted before the
  // request even returns.
  const int withEvent = flush->IsOpenedEvent();
  const int result = Jx_SGCommand::RequestToPreRander(flush);
  if (result != 0) {
    // Refused: still the creator's.
    delete flush;
    return result;
  }
  if (withEvent) {
    flush->Wait();
    delete flush;
  }
  return result;
}

// ---- destroy

Jx_SGCMD_DestroyWindow::Jx_SGCMD_DestroyWindow(Jx_SGWindowLink* receiver) : Jx_SGCommand(receiver, 0) {
  m_DestroyEvent.Create(false, false);
}

// ---- refreshes

int Jx_SGCMD_Refresh::ExecuteCommand(Jx_SGWindowLink* window, const Jx_Rect& rect) {
  Jx_SceneGraph* graph = JxGraphOf(window);
  return graph ? graph->RenderRect(rect, true) : -1;
}

int Jx_SGCMD_Refresh::Execute() {
  const int result = ExecuteCommand(m_pReceiver, m_Rect);
  delete this;
  return result;
}

int Jx_SGCMD_RefreshDirtyRect::ExecuteCommand(Jx_SGWindowLink* window, uint8_t present, int32_t direct) {
  Jx_SceneGraph* graph = JxGraphOf(window);
  return graph ? graph->PreRenderDirtyRect(0, present != 0, direct) : -1;
}

int Jx_SGCMD_RefreshDirtyRect::Execute() {
  const int result = ExecuteCommand(m_pReceiver, m_nPresent, m_nDirect);
  delete this;
  return result;
}

int Jx_SGCMD_RefreshDirtyRectWithCallBack::ExecuteCommand(Jx_SGWindowLink* window) {
  Jx_SceneGraph* graph = JxGraphOf(window);
  if (!graph) return -1;
  const int result = graph->PreRenderDirtyRect(1, false, 0);
  // The copy and the message follow whatever the repaint answered; its result is only passed on.
  window->Copy2DesignWindowImageBitmap();
  window->PostNativeMessage(JX_WM_DESIGN_IMAGE_UPDATED, 0, 0);
  return result;
}

int Jx_SGCMD_RefreshDirtyRectWithCallBack::Execute() {
  const int result = ExecuteCommand(m_pReceiver);
  delete this;
  return result;
}

// Repeats the copy and then the message of ExecuteCommand, without a repaint, since the
// superseding refresh has painted by then.
void Jx_SGCMD_RefreshDirtyRectWithCallBack::RunCallback() {
  if (!m_pReceiver) return;
  m_pReceiver->Copy2DesignWindowImageBitmap();
  m_pReceiver->PostNativeMessage(JX_WM_DESIGN_IMAGE_UPDATED, 0, 0);
}
