// Animated pictures: the animation record an image node owns, and the one
// process-wide thread "dv-agif" that times every running animation.
//
// The thread keeps a list of entries (animation, loop count, loops done,
// delay, elapsed). When an entry's delay has passed it advances the
// animation's frame index and queues a frame command and a repaint for the
// node's window. It never reads the scene graph: the window and element
// handle are copied into the record when the animation starts, and the
// frame command, which runs on the pre-render thread under the graph's
// lock, tests the node's visibility, drops the animation of a hidden node
// and gives a top layer its direct repaint rectangle.
//
// Locks and threads: the entry list, the running flag and the records'
// node, image and frame index are guarded by the thread's lock. The image
// node calls Start, Register, IsPending and RemovePending on the pre-render
// thread while it holds the graph's lock; the frame command calls
// RemovePending there too. Lock order: the graph's lock, then the
// animation lock, then the pre-render queue's lock; the thread never takes
// the graph's lock.
//
// The owner removes the entry (RemovePending) before it releases the image
// or deletes the record, so the thread never reaches a freed record.
#ifndef JX_IMAGEANIMATION_H
#define JX_IMAGEANIMATION_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "basic/jx_event.h"
#include "basic/jx_lock.h"
#include "basic/jx_objectptr.h"
#include "basic/jx_thread.h"
#include "render/jx_imageobject.h"
#include "scenegraph/jx_sgcommand.h"
#include "scenegraph/jx_sgforward.h"

class Jx_SGImageNode;

// The thread's stopwatch and sleeps. Tests replace it to run the thread on
// a clock they move by hand.
class Jx_AnimationClock {
 public:
  virtual ~Jx_AnimationClock() = default;
  // Milliseconds of a monotonic clock.
  virtual int64_t NowMs() = 0;
  // Waits until the event is signalled or `milliseconds` passed
  // (JX_INFINITE: no limit).
  virtual void Wait(Jx_SingleEvent& event, uint32_t milliseconds) = 0;
};

class ImageAnimation {
 public:
  ImageAnimation() = default;
  // Removes a pending entry first.
  ~ImageAnimation();
  ImageAnimation(const ImageAnimation&) = delete;
  ImageAnimation& operator=(const ImageAnimation&) = delete;
  // From the library's allocator (null when memory ran out).
  static void* operator new(size_t n) noexcept;
  static void operator delete(void* p) noexcept;

  // Stores the node (with its window and element handle) and shares the
  // image; removes a pending entry; a list of more than one frame is
  // registered with the loop count and frame 0's delay (100 for 0). 1.
  int Start(Jx_SGImageNode* node, Jx_ImageObject* image, int loopCount);
  // Registers (or re-arms) the entry: due after `delay` milliseconds. 1.
  int Register(int loopCount, int delay);
  // 1 while the thread holds an entry for the animation; 0 also without a
  // node or image.
  int IsPending();
  // Removes the entry; 1 when one was removed. The list emptied by it
  // clears the running flag.
  int RemovePending();
  // Drops the image reference (call RemovePending first).
  void ReleaseImage();

  int GetFrameIndex();
  // Set by the frame command while the node sits in a top layer: its
  // repaints then go through the direct rectangle.
  void SetTopLayer(int on) { m_bTopLayer.store(on); }

 private:
  friend class ImageAnimationThread;
  // These five are guarded by the thread's lock (ImageAnimationThread::
  // GetLock), another object's, which the analysis cannot name here.
  int32_t m_nFrameIdx = 0;
  Jx_ObjectPtrT<Jx_ImageObject> m_pImage;
  Jx_SGImageNode* m_pNode = nullptr;
  Jx_SGWindowLink* m_pWindow = nullptr;
  int32_t m_hElement = 0;
  std::atomic<int> m_bTopLayer{0};
};

class ImageAnimationThread {
 public:
  // The one instance (never destroyed: StopThread ends the thread when the
  // library unloads).
  static ImageAnimationThread& Get();

  // Starts "dv-agif" (the library's load) and stops it (its unload). 0.
  int StartThread();
  void StopThread();
  bool IsThreadRunning() const { return m_Thread.IsRunning(); }

  // Adds the animation, or re-arms its entry (loops done and elapsed 0);
  // sets the running flag and wakes the thread. 1.
  int AddAnimation(ImageAnimation* animation, int loopCount, int delay);
  int RemoveAnimation(ImageAnimation* animation);
  int HasAnimation(ImageAnimation* animation);
  int GetCount();
  int IsRunning() { return m_bRunning.load(); }
  // Wakes the thread out of its wait (tests' clocks).
  void Wake() { m_Event.Set(); }

  // The clock of the stopwatch and the sleeps; null restores the system's.
  // Set only while the thread is stopped.
  static void SetClock(Jx_AnimationClock* clock);
  static Jx_AnimationClock& Clock();

  // Lock of the entry list and the records (see the top of this file).
  Jx_Mutex& GetLock() JX_RETURN_CAPABILITY(m_Lock) { return m_Lock; }

 private:
  // Every field is read and written under the lock.
  struct Entry {
    ImageAnimation* animation;
    int32_t loopCount;  // -1 for ever, 0 stop when due, n passes
    int32_t loopsDone;
    int32_t delay;  // due this long after the last reset
    int32_t elapsed;
  };
  ImageAnimationThread();
  static unsigned ThreadProc(void* param);
  // One pass over the list, `a` milliseconds after the previous one: the
  // milliseconds until the earliest due entry, -1 when none is pending.
  // Under the lock.
  int RunPassLocked(int a) JX_REQUIRES(m_Lock);
  // Advances a due entry's frame; true when it passed the last frame.
  static bool Advance(Entry& entry);
  int RemoveLocked(ImageAnimation* animation) JX_REQUIRES(m_Lock);
  // The elapsed time a new or re-armed entry starts with.
  int32_t StartElapsedLocked() JX_REQUIRES(m_Lock);

  Jx_Mutex m_Lock;
  Jx_SingleEvent m_Event;
  std::atomic<int> m_bRunning{1};
  std::atomic<bool> m_bStop{false};
  std::vector<Entry> m_List JX_GUARDED_BY(m_Lock);
  // When the last pass ran, and whether the thread is between passes (not
  // idle on its event).
  int64_t m_nMark JX_GUARDED_BY(m_Lock) = 0;
  bool m_bActive JX_GUARDED_BY(m_Lock) = false;
  Jx_Thread m_Thread;
  int m_nOwnerPid = 0;
};

// The frame command of an animation: on the pre-render thread, sets the
// shown frame of a visible image node (and a top layer's direct repaint
// rectangle), or removes the animation of a node that is hidden.
class Jx_SGCMD_AnimateImageFrame final : public Jx_SGCommand {
 public:
  Jx_SGCMD_AnimateImageFrame(Jx_SGWindowLink* receiver, int32_t node, int32_t index)
      : Jx_SGCommand(receiver, node), m_nIndex(index) {}
  int Execute() override;
  static int ExecuteCommand(Jx_SGWindowLink* window, int32_t node, int32_t index);

 private:
  int32_t m_nIndex;
};

#endif  // JX_IMAGEANIMATION_H
