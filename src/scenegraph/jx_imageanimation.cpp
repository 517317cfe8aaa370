/*
 * Times the frames of multi-frame images on one background thread and hands each new frame to the
 * scene graph as a command. Start fills the record and registers an entry, and AddAnimation
 * signals the event that wakes ThreadProc. Each round there measures the time since the last pass,
 * lets RunPassLocked advance the due entries and post their commands, then sleeps until the next
 * one is due. ExecuteCommand later applies the index under the graph's lock, or removes the entry
 * of a node that is not shown. Records, entry list and stopwatch mark share the thread's mutex.
 */
#include "scenegraph/jx_imageanimation.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>

#include "memalloc/jx_memalloc.h"
#include "render/jx_imageloadinfo.h"
#include "render/jx_imageloadinfolist.h"
#include "scenegraph/jx_scenegraph.h"
#include "scenegraph/jx_sgcommands.h"
#include "scenegraph/jx_sgimagenode.h"
#include "scenegraph/jx_sgwindowlink.h"

namespace {

class SystemClock final : public Jx_AnimationClock {
 public:
  int64_t NowMs() override {
    // The steady clock does not jump when the system time is changed, so frame delays keep their
    // length.
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
  void Wait(Jx_SingleEvent& event, uint32_t milliseconds) override { event.Wait(milliseconds); }
};

SystemClock g_SystemClock;
std::atomic<Jx_AnimationClock*> g_pClock{nullptr};

// The delay a frame is shown: its own, 100 ms when that is 0 (or less).
int FrameDelay(const Jx_ImageLoadInfoList* frames, int index) {
  const Jx_ImageLoadInfo* frame = frames ? frames->GetImageLoadInfo(index) : nullptr;
  const int delay = frame ? frame->GetFrameDelay() : 0;
  return delay > 0 ? delay : 100;
}

const Jx_ImageLoadInfoList* FramesOf(const Jx_ObjectPtrT<Jx_ImageObject>& image) {
  return image ? image->GetImageList() : nullptr;
}

}  // namespace

// ------------------------------------------------------------ ImageAnimation

void* ImageAnimation::operator new(size_t n) noexcept { return _JxMemAlloc(n); }
void ImageAnimation::operator delete(void* p) noexcept { _JxMemFree(p); }

ImageAnimation::~ImageAnimation() { RemovePending(); }

int ImageAnimation::Start(Jx_SGImageNode* node, Jx_ImageObject* image, int loopCount) {
  ImageAnimationThread& thread = ImageAnimationThread::Get();
  {
    // The scope closes before RemovePending and Register are called, because both take this same
    // lock themselves.
    Jx_MutexLock lock(thread.GetLock());
    m_pNode = node;
    m_pImage = image;
    m_pWindow = node ? node->GetWindow() : nullptr;
    m_hElement = node ? static_cast<int32_t>(node->GetElementHandle()) : 0;
  }
  // With a null node an entry that is still listed stays there; the pass that finds it due sees
  // the null node and drops it.
  if (!node) return 1;
  RemovePending();
  const Jx_ImageLoadInfoList* frames = FramesOf(m_pImage);
  if (frames && frames->Count() > 1) Register(loopCount, FrameDelay(frames, 0));
  return 1;
}

int ImageAnimation::Register(int loopCount, int delay) {
  return ImageAnimationThread::Get().AddAnimation(this, loopCount, delay);
}

int ImageAnimation::IsPending() {
  ImageAnimationThread& thread = ImageAnimationThread::Get();
  {
    Jx_MutexLock lock(thread.GetLock());
    if (!m_pNode || !m_pImage) return 0;
  }
  return thread.HasAnimation(this);
}

int ImageAnimation::RemovePending() { return ImageAnimationThread::Get().RemoveAnimation(this); }

void ImageAnimation::ReleaseImage() {
  // Declared outside the locked scope so that, if this is the last reference, the image is
  // destroyed after the lock has been released.
  Jx_ObjectPtrT<Jx_ImageObject> old;
  {
    Jx_MutexLock lock(ImageAnimationThread::Get().GetLock());
    old = m_pImage;
    m_pImage = nullptr;
  }
}

int ImageAnimation::GetFrameIndex() {
  Jx_MutexLock lock(ImageAnimationThread::Get().GetLock());
  return m_nFrameIdx;
}

// ------------------------------------------------------------ the thread

ImageAnimationThread::ImageAnimationThread() : m_Thread(u"dv-agif") { m_Event.Create(false, false); }

ImageAnimationThread& ImageAnimationThread::Get() {
  // Never destroyed: a process forked from this one must not wait at exit
  // for a thread it lacks, and the records of nodes still alive at exit
  // may reach it.
  static ImageAnimationThread* thread = new ImageAnimationThread;
  return *thread;
}

void ImageAnimationThread::SetClock(Jx_AnimationClock* clock) { g_pClock.store(clock); }

Jx_AnimationClock& ImageAnimationThread::Clock() {
  Jx_AnimationClock* clock = g_pClock.load();
  return clock ? *clock : g_SystemClock;
}

int32_t ImageAnimationThread::StartElapsedLocked() {
  // While the thread runs passes, the time since its last pass is not a
  // new entry's, yet the next pass adds it to every entry.
  if (!m_bActive) return 0;
  // The negative start cancels the time that the next pass adds too much. With the last pass at
  // 1000 ms and an entry added at 1030, elapsed starts at -30; a pass at 1050 adds 50 and leaves
  // 20, the entry's true age.
  return -static_cast<int32_t>(std::clamp<int64_t>(Clock().NowMs() - m_nMark, 0, 1000));
}

int ImageAnimationThread::AddAnimation(ImageAnimation* animation, int loopCount, int delay) {
  {
    Jx_MutexLock lock(m_Lock);
    // An animation has at most one entry, so registering it again rewrites that entry and restarts
    // its loop count.
    auto it = std::find_if(m_List.begin(), m_List.end(), [animation](const Entry& e) { return e.animation == animation; });
    if (it != m_List.end()) {
      it->loopCount = loopCount;
      it->delay = delay;
      it->loopsDone = 0;
      it->elapsed = StartElapsedLocked();
    } else {
      m_List.push_back({animation, loopCount, 0, delay, StartElapsedLocked()});
    }
    m_bRunning = 1;
  }
  m_Event.Set();
  return 1;
}

int ImageAnimationThread::RemoveLocked(ImageAnimation* animation) {
  auto it = std::find_if(m_List.begin(), m_List.end(), [animation](const Entry& e) { return e.animation == animation; });
  if (it == m_List.end()) return 0;
  m_List.erase(it);
  // Clearing the flag ends the pass loop in ThreadProc, which then goes back to its unlimited
  // wait.
  if (m_List.empty()) m_bRunning = 0;
  return 1;
}

int ImageAnimationThread::RemoveAnimation(ImageAnimation* animation) {
  Jx_MutexLock lock(m_Lock);
  return RemoveLocked(animation);
}

int ImageAnimationThread::HasAnimation(ImageAnimation* animation) {
  Jx_MutexLock lock(m_Lock);
  return std::any_of(m_List.begin(), m_List.end(), [animation](const Entry& e) { return e.animation == animation; })
             ? 1
             : 0;
}

int ImageAnimationThread::GetCount() {
  Jx_MutexLock lock(m_Lock);
  return static_cast<int>(m_List.size());
}

bool ImageAnimationThread::Advance(Entry& entry) {
  ImageAnimation* a = entry.animation;
  const Jx_ImageLoadInfoList* frames = FramesOf(a->m_pImage);
  const int count = frames ? frames->Count() : 0;
  if (count < 2) {
    // Frames that vanished: due on every pass, the index unchanged.
    entry.delay = -1;
    return false;
  }
  bool passedLast = false;
  int index = a->m_nFrameIdx + 1;
  // A loop counts as done on reaching the last frame, not on wrapping to the first. With 3 frames,
  // 0 to 1 gives false, 1 to 2 true, and 2 to 0 false, so a finite animation ends with its last
  // frame showing.
  if (index == count - 1) passedLast = true;
  if (index >= count) index = 0;
  a->m_nFrameIdx = index;
  entry.delay = FrameDelay(frames, index);
  return passedLast;
}

int ImageAnimationThread::RunPassLocked(int a) {
  int next = -1;
  auto keep = [&next](int value) { next = next < 0 ? value : std::min(next, value); };
  for (size_t i = 0; i < m_List.size();) {
    Entry& e = m_List[i];
    // An entry that is not due just ages: with delay 100, elapsed 30 and a pass of 40 ms, it moves
    // to 70 and asks for a wake-up in 30 ms.
    if (e.elapsed + a < e.delay) {
      e.elapsed += a;
      keep(e.delay - e.elapsed);
      ++i;
      continue;
    }
    ImageAnimation* anim = e.animation;
    // A loop count of 0 drops the entry when it falls due, without advancing the frame.
    bool remove = e.loopCount == 0 || !anim->m_pNode;
    if (!remove) {
      const bool passedLast = Advance(e);
      if (Jx_SGWindowLink* window = anim->m_pWindow) {
        Jx_SGCommand::Post(new Jx_SGCMD_AnimateImageFrame(window, anim->m_hElement, anim->m_nFrameIdx));
        // The flag was stored by an earlier run of the frame command, since the one just posted
        // may not have run yet.
        const int direct = anim->m_bTopLayer.load();
        window->SetRefreshPending();
        Jx_SGCommand::Post(new Jx_SGCMD_RefreshDirtyRect2(window, 0, direct));
      }
      if (passedLast) {
        ++e.loopsDone;
        // The final frame has already been posted at this point. With 3 frames, a loop count of 2
        // and a start at frame 0, the entry goes after five advances: 1, 2, 0, 1, 2.
        if (e.loopCount != -1 && e.loopsDone >= e.loopCount) remove = true;
      }
    }
    if (remove) {
      m_List.erase(m_List.begin() + static_cast<std::ptrdiff_t>(i));
      // The index stays put because the erase moved the next entry into this slot; e must not be
      // used after it.
      continue;
    }
    // Overshoot is discarded, so a late pass advances an entry by one frame instead of skipping
    // ahead to catch up.
    e.elapsed = 0;
    // An entry whose frames vanished (delay -1) is due on every pass and
    // leaves the others' wake-up time alone.
    if (e.delay >= 0) keep(e.delay);
    ++i;
  }
  return next;
}

unsigned ImageAnimationThread::ThreadProc(void* param) {
  auto* self = static_cast<ImageAnimationThread*>(param);
  // The clock is fetched once per thread run, which is why it may be replaced only while the
  // thread is stopped.
  Jx_AnimationClock& clock = Clock();
  while (!self->m_bStop.load()) {
    clock.Wait(self->m_Event, JX_INFINITE);
    {
      // Time spent idle counts for no entry.
      Jx_MutexLock lock(self->m_Lock);
      self->m_nMark = clock.NowMs();
      self->m_bActive = true;
    }
    while (self->m_bRunning.load() && !self->m_bStop.load()) {
      int next;
      int64_t passStart;
      {
        Jx_MutexLock lock(self->m_Lock);
        passStart = clock.NowMs();
        const int a = static_cast<int>(std::clamp<int64_t>(passStart - self->m_nMark, 0, INT32_MAX));
        self->m_nMark = passStart;
        // The running flag starts at 1, so a wake-up can arrive here with nothing listed; leaving
        // the loop returns the thread to its unlimited wait.
        if (self->m_List.empty()) break;
        next = self->RunPassLocked(a);
      }
      // The time spent in the pass is taken off the sleep: next 80 and a pass of 5 ms give 75.
      // Results outside 1 to 999, such as 1500 or the -1 for nothing pending, become a 100 ms
      // wait, after which another pass measures again.
      const int64_t s = next - (clock.NowMs() - passStart);
      // A new animation or the stop signals the event and ends the wait.
      clock.Wait(self->m_Event, (s >= 1 && s <= 999) ? static_cast<uint32_t>(s) : 100u);
    }
    Jx_MutexLock lock(self->m_Lock);
    // From here new entries start with elapsed 0, as the mark is set afresh when the thread wakes.
    self->m_bActive = false;
  }
  return 0;
}

int ImageAnimationThread::StartThread() {
  // Cleared before the thread is created, so that a start after StopThread does not end at once.
  m_bStop = false;
  m_nOwnerPid = getpid();
  return m_Thread.IsRunning() ? 0 : m_Thread.CreateThread(ThreadProc, this);
}

void ImageAnimationThread::StopThread() {
  // A forked child has no copy of the thread to wait for.
  if (getpid() != m_nOwnerPid) return;
  // Set before the event, so the thread sees the stop when it wakes from either of its waits.
  m_bStop = true;
  m_Event.Set();
  m_Thread.Join();
}

// ------------------------------------------------------------ frame command

int Jx_SGCMD_AnimateImageFrame::ExecuteCommand(Jx_SGWindowLink* window, int32_t handle, int32_t index) {
  Jx_SceneGraph* graph = window ? window->GetSceneGraph() : nullptr;
  if (!graph) return -1;
  Jx_AutoLock lock(graph->GetLock());
  Jx_SGNode* node = JxSGNodeOf(handle);
  // The command carries a handle, not a pointer, because the node may have gone while it was
  // queued. The kind is tested before the cast, and the graph must be the one whose lock is held.
  if (!node || !(node->GetNodeType() & JX_NODETYPE_IMAGE) || node->GetSceneGraph() != graph) return -1;
  auto* image = static_cast<Jx_SGImageNode*>(node);
  ImageAnimation* animation = image->m_pAnimation;
  if (!node->IsVisibleInTree() || node->IsUnLinked()) {
    // Hidden, or waiting unlinked where nothing paints it: painting the
    // node again, once shown or linked, starts it at once.
    if (animation) animation->RemovePending();
    return 0;
  }
  graph->SetCurrentImageFrameIdx(node, index);
  Jx_SGNode* parent = node->GetParent();
  const bool top = parent && parent->GetZIndex() == JX_SG_TOPLAYER_ZINDEX;
  if (top) {
    Jx_Rect real;
    node->GetRealBoundRect(real, 0);
    graph->SetDirectRepaintRect(real);
  }
  // The next pass that advances this animation reads the flag for its refresh command.
  if (animation) animation->SetTopLayer(top ? 1 : 0);
  return 0;
}

int Jx_SGCMD_AnimateImageFrame::Execute() {
  // The result is saved first because the command then deletes itself; it must come from new, and
  // the caller must not touch it afterwards.
  const int result = ExecuteCommand(m_pReceiver, m_nNodeHandle, m_nIndex);
  delete this;
  return result;
}
