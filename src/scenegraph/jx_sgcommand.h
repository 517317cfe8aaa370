// Render commands: small heap objects that carry one scene-graph operation
// for a window to the pre-render thread, which runs them in arrival order
// and deletes each through its own virtual destructor.
//
// Commands live in this folder because they run scene-graph operations and
// reach their window through the graph's window link; the command classes
// of the catalogue (jx_sgcommands.h) derive from Jx_SGCommand.
//
// Delay kinds: 0 runs unless the window is being destroyed; 1 (refreshes)
// and 2 (back-buffer resizes) are coalesced per window, only the last one
// queued runs; 10 is the window-destruction hand-shake; 20 (flush) always
// runs; any other kind is deleted unrun.
#ifndef JX_SGCOMMAND_H
#define JX_SGCOMMAND_H

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "basic/jx_event.h"
#include "basic/jx_threadrole.h"
#include "render/jx_rect.h"
#include "scenegraph/jx_sgforward.h"

enum : int {
  JX_SGCMD_DELAY_NONE = 0,
  JX_SGCMD_DELAY_REFRESH = 1,
  JX_SGCMD_DELAY_RESIZE = 2,
  JX_SGCMD_DELAY_DESTROY = 10,
  JX_SGCMD_DELAY_FLUSH = 20,
};

// The window message posted after a coalesced refresh ran.
constexpr unsigned JX_WM_FRAME_RENDERED = 3074;
// The plain message that tells design tools the design image is current.
constexpr unsigned JX_WM_DESIGN_IMAGE_UPDATED = 2305;
// The answer of a queued style read: the text, then the callback number.
constexpr unsigned JX_WM_STYLE_VALUE = 2307;

class Jx_SGCommand {
 public:
  Jx_SGCommand(Jx_SGWindowLink* receiver, int32_t nodeHandle) : m_pReceiver(receiver), m_nNodeHandle(nodeHandle) {}
  Jx_SGCommand(const Jx_SGCommand&) = delete;
  Jx_SGCommand& operator=(const Jx_SGCommand&) = delete;

  // Commands come from the library's allocator.
  static void* operator new(size_t n) noexcept;
  static void operator delete(void* p) noexcept;

  // Hands the command to the pre-render manager. 0; -1 for a command
  // without receiver, which stays its creator's.
  static int RequestToPreRander(Jx_SGCommand* command);
  // RequestToPreRander, and deletes a command the manager refused (null
  // is refused too). The same result.
  static int Post(Jx_SGCommand* command);

  virtual ~Jx_SGCommand();
  // Runs the operation on the receiver's scene graph, then deletes the
  // command (on the pre-render thread). The operation's result.
  virtual int Execute() JX_REQUIRES(g_PreRenderThread);
  virtual int DelayType() { return JX_SGCMD_DELAY_NONE; }
  virtual Jx_SGWindowLink* GetReceiver() { return m_pReceiver; }
  virtual int IsExistReceiver() { return m_pReceiver ? 1 : 0; }
  // An image the command asked for was decoded (image commands override).
  virtual void SetImageCallback(const Jx_ImageObject*) {}
  // Work that a superseded refresh hands to the one that runs: non-zero
  // when the command carries such work, which RunCallback then does once.
  virtual int HasCallback() { return 0; }
  virtual void RunCallback() JX_REQUIRES(g_PreRenderThread) {}
  // Whether a resize of the window queued after it does all this refresh
  // would do: it renders what is pending and presents the whole frame.
  virtual bool CoveredByResize() { return false; }

  int32_t GetNodeHandle() const { return m_nNodeHandle; }
  void SetClearCommand() { m_bClearCommand = 1; }
  int IsClearCommand() const { return m_bClearCommand; }

 protected:
  Jx_SGWindowLink* m_pReceiver;
  int32_t m_nNodeHandle;
  int32_t m_bClearCommand = 0;
};

// A marker the creator may wait for: it runs after every command queued
// before it, for every window.
class Jx_SGCMD_Flush : public Jx_SGCommand {
 public:
  // With `withEvent` the flush carries an auto-reset event: the thread
  // sets it instead of deleting the flush, and the creator deletes it.
  Jx_SGCMD_Flush(Jx_SGWindowLink* receiver, int withEvent);
  int Execute() JX_REQUIRES(g_PreRenderThread) override;
  int DelayType() override { return JX_SGCMD_DELAY_FLUSH; }
  int IsOpenedEvent() { return m_Event.IsValid() ? 1 : 0; }
  void Wait() {
    if (m_Event.IsValid()) m_Event.Wait();
  }
  static void SetUseLock(int on) { m_bUseLock.store(on); }
  static int ExecuteCommand(Jx_SGWindowLink*) { return 0; }

  // While 1, a flush carries an event and its creator waits, where a pass
  // can reach it (Jx_PreRenderManager::CanWaitForPasses).
  static std::atomic<int> m_bUseLock;

 private:
  Jx_SingleEvent m_Event;
};

// Queues a flush for the window and, when flushes carry events, waits until
// the pre-render thread reached it. The request's result.
int FlushRenderCommands(Jx_SGWindowLink* window);

// The window-destruction hand-shake: the thread removes every queued
// command of the window and sets the event; the creator waits on it and
// deletes the command.
class Jx_SGCMD_DestroyWindow : public Jx_SGCommand {
 public:
  explicit Jx_SGCMD_DestroyWindow(Jx_SGWindowLink* receiver);
  int DelayType() override { return JX_SGCMD_DELAY_DESTROY; }
  Jx_SingleEvent* GetDestroyEvent() { return &m_DestroyEvent; }
  static int ExecuteCommand(Jx_SGWindowLink*) { return 0; }

 private:
  Jx_SingleEvent m_DestroyEvent;
};

// Repaints a rectangle of the window at once (paint requests).
class Jx_SGCMD_Refresh : public Jx_SGCommand {
 public:
  Jx_SGCMD_Refresh(Jx_SGWindowLink* receiver, const Jx_Rect& rect) : Jx_SGCommand(receiver, 0), m_Rect(rect) {}
  int Execute() JX_REQUIRES(g_PreRenderThread) override;
  static int ExecuteCommand(Jx_SGWindowLink* window, const Jx_Rect& rect) JX_REQUIRES(g_PreRenderThread);

 private:
  Jx_Rect m_Rect;
};

// Repaints the pending dirty rectangle (or the direct one); coalesced.
class Jx_SGCMD_RefreshDirtyRect : public Jx_SGCommand {
 public:
  Jx_SGCMD_RefreshDirtyRect(Jx_SGWindowLink* receiver, uint8_t present, int32_t direct)
      : Jx_SGCommand(receiver, 0), m_nPresent(present), m_nDirect(direct) {}
  int Execute() JX_REQUIRES(g_PreRenderThread) override;
  int DelayType() override { return JX_SGCMD_DELAY_REFRESH; }
  bool CoveredByResize() override { return m_nDirect == 0; }
  static int ExecuteCommand(Jx_SGWindowLink* window, uint8_t present, int32_t direct) JX_REQUIRES(g_PreRenderThread);

 private:
  uint8_t m_nPresent;
  int32_t m_nDirect;
};

// The same, queued by the system's own threads.
class Jx_SGCMD_RefreshDirtyRect2 : public Jx_SGCMD_RefreshDirtyRect {
 public:
  using Jx_SGCMD_RefreshDirtyRect::Jx_SGCMD_RefreshDirtyRect;
};

// Repaints the pending rectangle without presenting, then copies the back
// buffer into the design image and tells the window. When a later refresh
// supersedes it, that refresh does the copy and the telling after it ran.
class Jx_SGCMD_RefreshDirtyRectWithCallBack : public Jx_SGCommand {
 public:
  explicit Jx_SGCMD_RefreshDirtyRectWithCallBack(Jx_SGWindowLink* receiver) : Jx_SGCommand(receiver, 0) {}
  int Execute() JX_REQUIRES(g_PreRenderThread) override;
  int DelayType() override { return JX_SGCMD_DELAY_REFRESH; }
  int HasCallback() override { return 1; }
  void RunCallback() JX_REQUIRES(g_PreRenderThread) override;
  static int ExecuteCommand(Jx_SGWindowLink* window) JX_REQUIRES(g_PreRenderThread);
};

#endif  // JX_SGCOMMAND_H
