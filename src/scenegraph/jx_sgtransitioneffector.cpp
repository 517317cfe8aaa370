/*
 * Carries a control from a captured before-picture to a captured after-picture. Begin makes the
 * control's effector and takes the first picture, Apply needs that effector, takes the second
 * picture and puts it on the timer's list, and End frees it. While it is listed, timer passes only
 * post commands to its window; MakeRenderRequest works out the progress from the clock when it
 * paints, so a late pass costs frames but does not shift the motion. The list and its flags are
 * changed under the timer's lock, and the graph-level calls hold the graph's lock around the
 * node-level ones.
 */
#include "scenegraph/jx_sgtransitioneffector.h"

#include <chrono>
#include <cmath>
#include <thread>

#include <unistd.h>

#include "basic/jx_ascii.h"
#include "render/jx_easing.h"
#include "render/jx_rawimage.h"
#include "render/jx_transitionframe.h"
#include "scenegraph/jx_scenegraph.h"
#include "scenegraph/jx_sgcommands.h"
#include "scenegraph/jx_sgcontrolnode.h"
#include "scenegraph/jx_sgwindowlink.h"

namespace {

std::atomic<Jx_TransitionTimer::Clock> g_Clock{nullptr};

// A steady clock never steps back, so changing the system time cannot stretch or cut short a
// running transition.
uint64_t MonotonicMs() {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
}

template <size_t N>
int Lookup(std::string_view name, const std::pair<const char*, int> (&table)[N], int otherwise) {
  for (const auto& row : table)
    if (JxEqualsNoCaseAscii(name, row.first)) return row.second;
  return otherwise;
}

// The node type is tested first because static_cast does no check of its own; null and other node
// types give null, which the graph calls turn into -1.
Jx_SGControlNode* AsTransitionControl(Jx_SGNode* node) {
  if (!node || node->GetNodeType() != JX_NODETYPE_CONTROL) return nullptr;
  return static_cast<Jx_SGControlNode*>(node);
}

Jx_Rect RealRectOf(Jx_SGNode* node) {
  Jx_Rect r;
  node->GetRealBoundRect(r, 1);
  return r;
}

// Moves each edge outwards by the effector's margin; without an effector the rectangle stays as it
// is. For a flip, left 10 and right 110 become -90 and 210.
void Widen(Jx_Rect& r, const Jx_SGTransitionEffector* effector) {
  if (!effector) return;
  int dx = 0, dy = 0;
  effector->GetInflateSize(dx, dy);
  r.left -= dx;
  r.right += dx;
  r.top -= dy;
  r.bottom += dy;
}

}  // namespace

// ---- converters

int Jx_SGTransitionEffector::ConvertStringToTypeIdx(std::string_view name) {
  static const std::pair<const char*, int> kTypes[] = {
      {"fade", 0}, {"slide", 1}, {"flip", 2}, {"cubic", 4}, {"wipe", 8}};
  return Lookup(name, kTypes, kDefaultKind);
}

int Jx_SGTransitionEffector::ConvertStringToDirectionIdx(std::string_view name) {
  static const std::pair<const char*, int> kDirections[] = {
      {"toleft", 0}, {"totop", 2}, {"toright", 1}, {"tobottom", 4}};
  return Lookup(name, kDirections, 0);
}

int Jx_SGTransitionEffector::ConvertStringToEasingIdx(std::string_view name) {
  return EasingTable::IndexOfName(name);
}

// ---- effector

Jx_SGTransitionEffector::Jx_SGTransitionEffector(Jx_SGControlNode* node)
    : m_pNode(node), m_pBefore(new Jx_RawImage), m_pAfter(new Jx_RawImage) {
  // GetSceneScale goes through m_pNode, which the initializer list has already set.
  m_nScale = GetSceneScale();
}

Jx_SGTransitionEffector::~Jx_SGTransitionEffector() {
  // Removal waits for the timer's lock, so a pass that is using this effector finishes before the
  // members go.
  Stop();
  // Null after a cancel, where delete does nothing.
  delete m_pBefore;
  delete m_pAfter;
}

void Jx_SGTransitionEffector::Start() {
  // A second start keeps the first start time and adds no second list entry, which Remove relies
  // on, as it erases just one.
  if (m_bRunning) return;
  m_bRunning = 1;
  m_nStartMs = Jx_TransitionTimer::Now();
  Jx_TransitionTimer::Get().Add(this);
}

void Jx_SGTransitionEffector::Stop() {
  if (!m_bRunning) return;
  m_bRunning = 0;
  Jx_TransitionTimer::Get().Remove(this);
}

void Jx_SGTransitionEffector::GetInflateSize(int& dx, int& dy) const {
  // Every direction draws as one of the four, so the margin holds for all.
  const bool turns = m_nKind == Jx_TransitionFrame::kFlip || m_nKind == Jx_TransitionFrame::kCube;
  dx = dy = turns ? 100 : 0;
}

int Jx_SGTransitionEffector::GetSceneScale() const {
  Jx_SGWindowLink* window = m_pNode ? m_pNode->GetWindow() : nullptr;
  Jx_SceneGraph* graph = window ? window->GetSceneGraph() : nullptr;
  Jx_SGNode* root = graph ? static_cast<Jx_SGNode*>(graph->GetRootNode()) : nullptr;
  return root ? root->m_nScale : 0;
}

double Jx_SGTransitionEffector::GetProgress() const {
  // A duration of 0 or less has already ended: no division by zero.
  if (m_nDuration <= 0) return EasingTable::Ease(m_nEasing, 1.0);
  // The elapsed time is a double, so the division keeps its fraction: 350 ms of 700 hands 0.5 to
  // the easing.
  const double elapsed = static_cast<double>(Jx_TransitionTimer::Now() - m_nStartMs);
  return EasingTable::Ease(m_nEasing, elapsed / m_nDuration);
}

void Jx_SGTransitionEffector::MakeRenderRequest(Jx_RenderCanvas* canvas, const Jx_Rect& rect) {
  if (!canvas) return;
  Jx_SGWindowLink* window = m_pNode ? m_pNode->GetWindow() : nullptr;
  Jx_SceneGraph* graph = window ? window->GetSceneGraph() : nullptr;
  Jx_ArrayT<uint8_t>* opacity = graph ? &graph->GetOpacityStack() : nullptr;
  // Covers the time between begin and apply, and also a cancelled effector, whose before-shot is
  // then an empty surface.
  if (!m_bRunning) {
    Jx_TransitionFrame::DrawFrozen(*canvas, rect, &m_BeforeShot, opacity);
    return;
  }
  Jx_TransitionFrame::Draw(*canvas, rect, m_nKind, m_nDirection, GetProgress(), &m_BeforeShot, &m_AfterShot,
                           opacity);
}

// ---- timer

Jx_TransitionTimer& Jx_TransitionTimer::Get() {
  // Never destroyed: StopThread ends the thread at unload, and a process
  // forked from this one must not wait at exit for a thread it lacks.
  static Jx_TransitionTimer* timer = new Jx_TransitionTimer;
  return *timer;
}

uint64_t Jx_TransitionTimer::Now() {
  // Loaded once into a local, so a SetClock(nullptr) between the test and the call cannot lead to
  // calling null.
  const Clock clock = g_Clock.load();
  return clock ? clock() : MonotonicMs();
}

void Jx_TransitionTimer::SetClock(Clock clock) { g_Clock.store(clock); }

void Jx_TransitionTimer::Add(Jx_SGTransitionEffector* effector) {
  {
    Jx_MutexLock lock(m_Lock);
    // The entry has its own start time, read just after the effector's: this one decides when the
    // end is posted, the effector's decides what is drawn.
    m_List.push_back({effector, Now()});
    m_bRunning = 1;
    // Kept as a flag because a notify sent while the thread is not waiting would be lost; the
    // thread tests the flag before it sleeps.
    m_bSignalled = true;
  }
  m_Wake.notify_one();
}

void Jx_TransitionTimer::Remove(Jx_SGTransitionEffector* effector) {
  Jx_MutexLock lock(m_Lock);
  for (auto it = m_List.begin(); it != m_List.end(); ++it) {
    if (it->effector == effector) {
      m_List.erase(it);
      break;
    }
  }
  // Ends the thread's polling loop; the next Add sets it again under the same lock.
  if (m_List.empty()) m_bRunning = 0;
}

int Jx_TransitionTimer::GetRunningCount() {
  Jx_MutexLock lock(m_Lock);
  return static_cast<int>(m_List.size());
}

int Jx_TransitionTimer::RunPass() {
  // Held for the whole pass, so no listed effector can be removed and freed while its fields are
  // read.
  Jx_MutexLock lock(m_Lock);
  if (m_List.empty()) return 0;
  // One reading serves all entries, so they are judged at the same moment.
  const uint64_t now = Now();
  for (const Entry& e : m_List) {
    Jx_SGTransitionEffector* effector = e.effector;
    Jx_SGControlNode* node = effector->m_pNode;
    // An entry whose node has no window is passed over but stays listed, and is looked at again on
    // the next pass.
    if (!node || !node->GetWindow()) continue;
    Jx_SGWindowLink* window = node->GetWindow();
    const int32_t handle = static_cast<int32_t>(node->GetElementHandle());
    // Signed: a duration of 0 or less ends on the first pass.
    const int64_t elapsed = static_cast<int64_t>(now - e.startMs);
    // The comparison is strict: with a duration of 700, an elapsed 700 still posts an update and
    // 701 posts the end. The entry stays until the effector is stopped, so further passes may post
    // the end again.
    if (effector->m_nDuration <= 0 || elapsed > effector->m_nDuration) {
      Jx_SGCommand::Post(new Jx_SGCMD_EndTransitionEffect(window, handle));
    } else {
      Jx_SGCommand::Post(new Jx_SGCMD_UpdateTransitionEffect(window, handle));
    }
    Jx_SGCommand::Post(new Jx_SGCMD_RefreshDirtyRect2(window, 0, 0));
    // The window presents what the refresh painted on its next pass.
    window->SetRefreshPending();
  }
  return 1;
}

unsigned Jx_TransitionTimer::ThreadProc(void* param) {
  auto* timer = static_cast<Jx_TransitionTimer*>(param);
  for (;;) {
    {
      Jx_MutexLock lock(timer->m_Lock);
      while (!timer->m_bSignalled && !timer->m_bStop) lock.Wait(timer->m_Wake);
      // Cleared under the lock before polling starts, so an Add from here on sets it anew and the
      // next wait returns at once.
      timer->m_bSignalled = false;
      if (timer->m_bStop) return 0;
    }
    while (timer->m_bRunning.load()) {
      // Zero means an empty list and sends the thread back to the wait. The sleep below runs
      // without the lock, which lets Start and Stop in between passes.
      if (!timer->RunPass()) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      Jx_MutexLock lock(timer->m_Lock);
      if (timer->m_bStop) return 0;
    }
  }
}

int Jx_TransitionTimer::StartThread() {
  {
    Jx_MutexLock lock(m_Lock);
    // Cleared before the thread is made; left over from an earlier stop, it would end the new
    // thread at once.
    m_bStop = false;
  }
  m_nOwnerPid = getpid();
  return m_Thread.IsRunning() ? 0 : m_Thread.CreateThread(ThreadProc, this);
}

void Jx_TransitionTimer::StopThread() {
  // A forked child has no copy of the thread to wait for.
  if (getpid() != m_nOwnerPid) return;
  {
    Jx_MutexLock lock(m_Lock);
    m_bStop = true;
  }
  m_Wake.notify_one();
  // Joined after the lock is released, since the thread needs that lock to see the stop flag and
  // would otherwise never finish.
  m_Thread.Join();
}

// ---- control node operations

namespace {

// The control's look now, kept as the picture every frame draws; the
// capture's own pixels are not needed after that.
int TakeShot(Jx_SGControlNode* control, Jx_RawImage* capture, Jx_RenderSurface& shot) {
  // When the capture fails, the earlier shot is left in place.
  const int made = control->MakeImage(capture);
  if (made) {
    capture->MakeSkImage(shot);
    capture->FreeBuffer();
  }
  return made;
}

}  // namespace

int Jx_SGControlNode::BeginTransitionEffect(int32_t kind, int32_t duration, int32_t easing, int32_t direction) {
  // The parameters count only when the effector is made; a repeated begin keeps the old ones and
  // just retakes the before-picture.
  if (!m_pTransition) {
    m_pTransition = new Jx_SGTransitionEffector(this);
    m_pTransition->m_nKind = kind;
    m_pTransition->m_nDuration = duration;
    m_pTransition->m_nEasing = easing;
    m_pTransition->m_nDirection = Jx_TransitionFrame::NormalizeDirection(direction);
  }
  return TakeShot(this, m_pTransition->m_pBefore, m_pTransition->m_BeforeShot);
}

int Jx_SGControlNode::ApplyTransitionEffect() {
  if (!m_pTransition) return 0;
  const int made = TakeShot(this, m_pTransition->m_pAfter, m_pTransition->m_AfterShot);
  // Without an after-picture the effector does not start, and goes on drawing the frozen
  // before-picture.
  if (made) m_pTransition->Start();
  return made;
}

int Jx_SGControlNode::EndTransitionEffect() {
  if (!m_pTransition) return 0;
  Jx_SGTransitionEffector* effector = m_pTransition;
  // Cleared before the delete, so the node never points at a half-destroyed effector; a repeated
  // end finds null and returns 0.
  m_pTransition = nullptr;
  delete effector;  // stops first
  return 1;
}

int Jx_SGControlNode::CancelTransitionEffect() {
  if (!m_pTransition) return 0;
  // Stops the effector but keeps it on the control; the pointer is nulled below so that the
  // destructor does not free the capture twice.
  m_pTransition->Stop();
  delete m_pTransition->m_pBefore;
  m_pTransition->m_pBefore = nullptr;
  m_pTransition->m_BeforeShot = Jx_RenderSurface();
  return 1;
}

void Jx_SGControlNode::InflateRectForTransitionEffect(Jx_Rect& rect) { Widen(rect, m_pTransition); }

// ---- scene-graph operations

int Jx_SceneGraph::BeginTransitionEffect(Jx_SGNode* node, int32_t kind, int32_t duration, int32_t easing,
                                         int32_t direction) {
  Jx_SGControlNode* control = AsTransitionControl(node);
  if (!control) return -1;
  Jx_AutoLock lock(m_Lock);
  // A failed capture adds no dirty rectangle, yet the call still returns 0; -1 is kept for nodes
  // that are not controls.
  if (control->BeginTransitionEffect(kind, duration, easing, direction)) ExpendDirtyRect(RealRectOf(control));
  return 0;
}

int Jx_SceneGraph::ApplyTransitionEffect(Jx_SGNode* node) {
  Jx_SGControlNode* control = AsTransitionControl(node);
  if (!control) return -1;
  Jx_AutoLock lock(m_Lock);
  if (control->ApplyTransitionEffect()) ExpendDirtyRect(RealRectOf(control));
  return 0;
}

int Jx_SceneGraph::EndTransitionEffect(Jx_SGNode* node) {
  Jx_SGControlNode* control = AsTransitionControl(node);
  if (!control) return -1;
  Jx_AutoLock lock(m_Lock);
  // Measured and widened while the effector still exists: once it is freed the margin is gone, and
  // what a flip or cube drew up to 100 outside the control would not be repainted.
  Jx_Rect r = RealRectOf(control);
  control->InflateRectForTransitionEffect(r);
  control->EndTransitionEffect();
  ExpendDirtyRect(r);
  return 0;
}
