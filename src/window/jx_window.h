// The framework window: one native window of the class "JxDrovanaWClass17"
// with its named script handlers, its cross-thread message records and the
// state of its life cycle.
//
// Threads: everything runs on the thread that created the window (the UI
// thread, which also runs script), except PostWindowMessage,
// SendWindowMessage, GetWindowObject and the reference counting, which any
// thread may call.
#ifndef JX_WINDOW_H
#define JX_WINDOW_H

#include <atomic>
#include <cstdint>
#include <vector>

#include "basic/jx_array.h"
#include "basic/jx_handlemap.h"
#include "basic/jx_object.h"
#include "basic/jx_wndmsgparam.h"
#include "basic/jx_lock.h"
#include "basic/jx_threadrole.h"
#include "port/jx_port_window.h"
#include "scenegraph/jx_sgwindowlink.h"
#include "window/jx_timermanager.h"

class Jx_EventHandler;
class Jx_PlatformGlobal;
class Jx_SGNode;
class Jx_SGInputNode;
class Jx_TooltipWindow;
class Jx_Tray;
class Jx_TouchManager;
class Jx_TouchGestureTarget;
struct Jx_FlingState;
struct Jx_IconRecord;
struct JX_SG_BORDER_ROUND_INFO;
class Jx_WindowSurface;
struct Jx_WindowScript;
struct Jx_WindowPointerState;

namespace v8 {
class Object;
class Function;
class Value;
template <class T>
class Local;
}  // namespace v8

// Results of SendWindowMessage besides 0 (handled) and -1 (not queued).
enum : int {
  // The record was queued but purged unhandled (its window went first):
  // the sender still owns whatever its parameters point to.
  JX_WNDMSG_PURGED = -2,
};

// Private message ids the window itself posts or handles.
// The system command message and its commands.
enum : uint32_t { JX_WM_SYSCOMMAND = 0x0112, JX_SC_MINIMIZE = 0xF020, JX_SC_MAXIMIZE = 0xF030, JX_SC_RESTORE = 0xF120 };

enum : uint32_t {
  JX_WINMSG_CREATED = 3072,
  JX_WINMSG_CLOSE = 3073,
  JX_WINMSG_DESTROY = 3329,
  JX_WINMSG_POSTSPLASHWND_CLOSE = 3331,
  JX_WINMSG_POSTMESSAGE = 3345,
  JX_WINMSG_TOUCH = 3392,
  // A rectangle to invalidate, from a thread that may not touch the native
  // window: p1 packs left and top, p2 right and bottom (32 bits each).
  JX_WINMSG_INVALIDATE = 3076,
  // Another thread dirtied the scene while the repaint tick was stopped:
  // the window's thread starts it again.
  JX_WINMSG_REPAINT_TICK = 3077,
};

// Native message the display's next frame brings (asked for after a render
// pass while animation frames wait, JxPortWndRequestFrame).
enum : uint32_t { JX_WM_DISPLAY_FRAME = JX_WM_USER + 0x0C05 };

// Timer ids every framework window keeps for itself.
enum : uint64_t {
  JX_TIMER_HOVER = 65537,
  JX_TIMER_HIDE_TOOLTIP = 65538,
  JX_TIMER_DEACTIVATE_END = 65539,
  JX_TIMER_FLING = 65540,
  JX_TIMER_FLING_END = 65541,
  JX_TIMER_REPAINT = 65542,
  // The loads' purge of released images, on the platform window
  // (JX_TIMER_ZOMBIE_IMAGES).
  JX_TIMER_IMAGE_PURGE = 65543,
  JX_TIMER_USER1 = 65544,
  JX_TIMER_USER2 = 65545,
  JX_TIMER_TOOLTIP_LEAVE = 65546,
  // The loads' image requests that met a full queue, on the platform
  // window (kJxImageRequestTimer).
  JX_TIMER_IMAGE_REQUESTS = 65547,
};

// One enter, leave or drag event's pointer as script hears it: the button
// name, the modifier keys, the client point (already scaled for script),
// the screen point and two further numbers.
struct Jx_DragInfo {
  Jx_XString button;
  int alt = 0, ctrl = 0, shift = 0;
  int win = 0, reserved1 = 0, reserved2 = 0;
  int clientX = 0, clientY = 0;
  int screenX = 0, screenY = 0;
  int extra1 = 0, extra2 = 0;
};
class Jx_WindowDropTarget;

// The window owns its scene graph from construction to destruction and is
// the graph's window link: the pre-render thread reaches it through the
// link's calls (rectangle, layered flag, back buffer, repaint, invalidate,
// messages), which are safe on that thread.
class Jx_Window : public Jx_Object, public Jx_SGWindowLink {
 public:
  static constexpr const char16_t* kClassName = u"JxDrovanaWClass17";
  static constexpr const char16_t* kMessageName = u"WM_BRISQUELLV16_CONTROL_MESSAGE";
  // The tag at extra offset 0 and the object at offset 16 link a native
  // window to its object.
  static constexpr int64_t kWindowTag = 0x20140903;
  static constexpr int kTagOffset = 0;
  static constexpr int kObjectOffset = 16;
  static constexpr int kExtraBytes = 24;

  // The registered message that carries a record handle in lParam.
  static uint32_t WM_WINDOW_MESSAGE;

  Jx_Window();
  ~Jx_Window() override;

  // style: bit 0 the overlapped frame, bit 3 show without activation,
  // 0x800 never activated, 0x1000 layered; WS_POPUP, WS_CHILD, WS_VISIBLE,
  // WS_DISABLED, WS_SYSMENU and WS_THICKFRAME pass through. 1 on success,
  // 0 when the native window could not be made.
  int Create(uint32_t style, int x, int y, int width, int height, JX_HWND parent, int makeSurface);
  // The framework window of a native handle of this process, or null.
  static Jx_Window* GetWindowObject(JX_HWND hwnd);
  // The taskbar record (jx_window_taskbar.cpp): edge 0 left, 1 top, 2
  // right, 3 bottom, -1 without a panel; its rectangle; auto-hide.
  struct Jx_TaskbarInfo {
    int32_t edge = -1;
    Jx_PortWndRect rect{};
    int32_t autoHide = 0;
  };
  static void UpdateTaskbarInfo();
  static Jx_TaskbarInfo GetTaskbarInfo();
  // The first window up the parent chain whose show-without-activation
  // flag is clear.
  Jx_Window* GetRootWindow();

  void Destroy();
  void OnDestroy() override;
  // Runs "onclose", drops the script side and posts the destroy to itself.
  virtual void CloseWindow();
  // The same, but a handler result that is false (not undefined) keeps the
  // window open.
  void CloseWindowCallback();

  // Native window operations; 0 or false without a native window.
  int MoveWindow(int x, int y);
  int MoveWindow(int x, int y, int width, int height);
  int ResizeWindow(int width, int height);
  int SetWindowPos(JX_HWND insertAfter, int x, int y, int width, int height, uint32_t flags);
  void GetWindowRect(Jx_PortWndRect* rect);
  static void GetWindowRect(JX_HWND hwnd, Jx_PortWndRect* rect);
  virtual void GetClientRect(Jx_PortWndRect* rect);
  int ShowWindow(int cmd);
  virtual int SetVisible(int visible);
  int IsVisible();
  int IsActive();
  int SetEnable(int enable);
  int GetEnable();
  void SetFocus(int focus);
  void SetActivate();
  void InvalidateRect(const Jx_PortWndRect& rect);
  void UpdateWindow();
  int SetText(const Jx_XString& text);
  // A system cursor by id (IDC_*). Ids 100 to 200 name the core library's
  // own cursors, shown as the desktop's named cursors where one matches
  // (the arrow otherwise). The previous cursor id.
  uint32_t SetCursor(uint32_t cursorType);
  // A modal box owned by the window; the button chosen.
  int MessageBoxW(const Jx_XString& text, const Jx_XString& caption, uint32_t type);
  // Asks for the user through the native window's urgency hint: kind 0
  // flashes `count` times `interval` ms apart, 1 until stopped, 2 until
  // the window comes to the front, 3 stops and clears the hint; a flash
  // that ends holds the hint until the window comes to the front or is
  // stopped. 0; -1 for another kind, which changes nothing.
  static int FlashWindow(JX_HWND hwnd, int kind, int count, int interval);

  // Zoom and viewport. A zoom percent or viewport scale that is not a
  // positive number is refused and the old values stay (later code divides
  // by them): 0, else 1.
  void ZoomSceneGraph(int percent);
  int SetViewportScale(int enabled, double scale, double minimum, double maximum);
  int GetZoomPercent() const { return m_nZoomPercent; }
  double GetViewportScale() const { return m_dViewportScale; }

  void SetPlatformGlobal(Jx_PlatformGlobal* pg) { m_pPG = pg; }
  Jx_PlatformGlobal* GetPlatformGlobal() const { return m_pPG; }
  void SetBlockWindowMessage(int bits) { m_nBlockBits = bits; }
  int GetBlockWindowMessage() const { return m_nBlockBits; }
  void SetLastFocusedElement(int32_t handle) { m_nLastFocusedElement = handle; }
  int32_t GetLastFocusedElementHandle() const { return m_nLastFocusedElement; }
  // The focused element's input node, or null; a message for it goes to
  // its engine (the engine's answer, 0 without one).
  Jx_SGInputNode* FocusedInputNode() const;
  int ToFocusedInput(uint32_t message, uint64_t wParam, int64_t lParam);
  // Whether the primary button is down, as this process saw it.
  static void TrackPrimaryButton(int down);
  int IsSizeMove() const { return m_bSizeMove; }
  Jx_EventHandler* GetEventHandler() const { return m_pEventHandler; }
  // The back buffer and drawing surface, made by Create when asked; null
  // before, without one, and once the window was destroyed.
  Jx_WindowSurface* GetSurface() const { return m_pSurface; }

  // ---- the scene graph's window link (any thread unless noted)
  void AddRefWindow() override { Jx_Object::AddRef(this); }
  void ReleaseWindow() override { Jx_Object::Release(this); }
  Jx_SceneGraph* GetSceneGraph() override { return m_pSceneGraph; }
  Jx_PlatformGlobal* GetPlatformGlobal() override { return m_pPG; }
  Jx_Rect GetWindowRect() override;
  int IsLayeredWindow() override { return m_bLayered; }
  int IsDestroying() override { return m_bDestroying.load(); }
  // The canvas on the window surface's drawing surface; null for a window
  // made without a surface (the graph's repaints then answer -1).
  Jx_RenderCanvas* GetBackBufferCanvas() JX_REQUIRES(g_PreRenderThread) override;
  int HoldsLastFrame() JX_REQUIRES(g_PreRenderThread) override;
  // The ratio the window surface's back buffer was made at.
  double GetDevicePixelRatio() override;
  // Presents a repainted rectangle from the window surface on the
  // pre-render thread (the whole window for a layered one), after a walk of
  // the plug-in nodes. Every repaint that reached the back buffer is
  // presented, whatever the flag says. A pass that is no plug-in pass marks
  // each visible plug-in node it meets (not under a modal overlay) as
  // showing its picture for one pass, widens the pending rectangle by it
  // and queues one plug-in pass for those not under a top-layer control; a
  // node found marked is unmarked and passed over. The plug-in pass
  // unmarks every node and queues one ordinary refresh when there is any.
  // Nothing once the window is being destroyed or without a surface.
  void RepaintWindow_InThread(const Jx_Rect& rect, bool pluginPass) JX_REQUIRES(g_PreRenderThread) override;
  // Invalidates at once on the window's thread, else posts the rectangle
  // there (JX_WINMSG_INVALIDATE). Nothing without a native window.
  void InvalidateRect(const Jx_Rect& rect) override;
  void UpdateWrapperListVisible() override;
  void UpdateWrapperListParentVisible(int visible) override;
  // The editing engines of the window's input nodes
  // (jx_window_inputcontext.cpp).
  void SetRefreshPending() override;
  void LinkInputContext(void* context, int link) override;
  // Accessibility (jx_window_accessibility.cpp, window thread).
  Jx_PortWnd* GetAccessibleHwnd() override { return m_hWnd; }
  void AccessibleClientToScreen(Jx_Point& p) override;
  void AccessibleScreenToClient(Jx_Point& p) override;
  void AccessibleSysCommand(int command) override { ProcSysCommand(command); }
  void AccessibleCloseWindow() override { CloseWindow(); }
  int AccessibleShowCommand() override;
  int IsInputContextLinked(void* context);
  // 1555: an engine's new scroll offsets, for an engine still linked: its
  // "onscroll" handler (vertical, then horizontal).
  void OnInputContextScrolled(void* context, int x, int y) JX_REQUIRES(g_UiThread);
  void RemoveWrapperNode(Jx_SGWrapperNode* node) override;
  int PostWindowMessage(unsigned id, const Jx_WndMsgParam& p1, const Jx_WndMsgParam& p2) override {
    return PostWindowMessage(id, p1, p2, nullptr);
  }
  int HandOverWindowMessage(unsigned id, Jx_WndMsgParam&& p1, Jx_WndMsgParam&& p2) override;
  // 0 when posted to the native window, else -1.
  int PostNativeMessage(unsigned id, uint64_t wParam, int64_t lParam) override;
  // Copies the back buffer into the surface's design image.
  void Copy2DesignWindowImageBitmap() override;
  // Client coordinates are divided by it: a percent that is not positive
  // is refused and the old one stays.
  void SetInputScalePercent(int percent) override {
    if (percent > 0) m_nScalePercent.store(percent);
  }
  // While the user moves or sizes the window, or drags with the left button
  // held. Read from the flags the window's thread keeps.
  int IsSizeMoveOrDragging() override { return m_bSizeMove.load() || m_nLeftButtonSeq.load() == 2 ? 1 : 0; }
  // The work area of the window's monitor as the window's thread last
  // recorded it (at creation and at every resize): the pre-render thread
  // may ask, and the toolkit may be called only on the window's thread.
  int GetMaxTrackSize(Jx_Point& out) override;
  int GetInputScalePercent() const { return m_nScalePercent.load(); }
  // Adds a wrapper node to the list the window keeps of its plug-in
  // windows (once).
  void AddWrapperNode(Jx_SGWrapperNode* node);
  // Calls f(node, index) for each wrapper node under the list's lock
  // (window thread; f must not change the list).
  template <class F>
  void ForEachWrapperNode(F f) {
    Jx_AutoLock lock(m_ListLock);
    for (int i = 0; i < m_WrapperNodes.GetSize(); ++i) f(m_WrapperNodes[i], i);
  }

  // The script side: the window's script object and the creation callback
  // of the creating script function (both held until close or destroy).
  void SetWindowScriptObject(v8::Local<v8::Object> object);
  v8::Local<v8::Object> GetWindowScriptObject();
  // The window's script object as the receiver of a call: undefined
  // before there is one.
  v8::Local<v8::Value> GetScriptReceiver(v8::Isolate* isolate);
  void SetCreationCallback(v8::Local<v8::Function> callback);
  // The creation callback, which the window then no longer holds.
  v8::Local<v8::Function> TakeCreationCallback();
  bool HasCreationCallback() const;
  // The event table holds at least one handler.
  bool HasHandlers() const;

  // Cross-thread messages. Both copy the parameters (the caller keeps its
  // own) and hand the window's thread only a handle into the table of
  // live records. Post: 0 queued (or taken by the purge of the window's
  // records meanwhile, as if queued and dropped), -1 refused (destroying, no
  // native window, queue gone): the caller still owns what it handed over.
  // Send: 0 handled (on the window's thread at once),
  // -1 not queued, JX_WNDMSG_PURGED queued but purged unhandled.
  int PostWindowMessage(uint32_t id, const Jx_WndMsgParam& p1, const Jx_WndMsgParam& p2, Jx_WndMsgTarget* target);
  // Post for a producer on another thread whose every message counts (one
  // per item it receives): a full queue makes the caller wait for room
  // instead of refusing the message, so the window's thread sets the pace.
  // -1 as Post, and when `cancel` (may be null) is canceled while waiting.
  // On the window's own thread it never waits and a full queue still takes
  // the message. The caller must hold no lock that the window's thread may
  // take.
  int PostWindowMessageWaiting(uint32_t id, const Jx_WndMsgParam& p1, const Jx_WndMsgParam& p2,
                               const Jx_PortPostCancel* cancel, Jx_WndMsgTarget* target = nullptr);
  int SendWindowMessage(uint32_t id, const Jx_WndMsgParam& p1, const Jx_WndMsgParam& p2,
                        Jx_WndMsgTarget* target = nullptr);
  // A plain message: sent on the window's thread, posted from others.
  int64_t SendSystemMessage(uint32_t msg, uint64_t wParam, int64_t lParam);
  // Delivery of WM_WINDOW_MESSAGE; an unknown handle is dropped.
  int64_t ProcessWindowMessage(JX_HWND hwnd, uint64_t wParam, int64_t handle);
  // Drops every record of this window without running it.
  void ClearWindowQueueMessage();
  // A posted private message dropped unrun: the heap records that its
  // handler would have freed are freed, and the parameters no longer point
  // at them.
  static void FreeUnrunMessage(uint32_t id, Jx_WndMsgParam& p1, Jx_WndMsgParam& p2);
  // Drains the window's queue: count > 0 pairs [low, high] of ids to drop
  // (WM_PAINT always runs), -1 runs all, 0 runs only WM_PAINT.
  void PeekMessageQueuePassing(int count, const uint32_t* ranges);

  // The private message table. Clears both parameters.
  virtual int WindowMessageProc(uint32_t id, Jx_WndMsgParam p1, Jx_WndMsgParam p2);

  // The window procedure of the class and the message body.
  static int64_t _JxWndProc(JX_HWND hwnd, uint32_t msg, uint64_t wParam, int64_t lParam);
  static int64_t WindowProc(Jx_Window* window, JX_HWND hwnd, uint32_t msg, uint64_t wParam, int64_t lParam) JX_REQUIRES(g_UiThread);

  // Overridden by derived windows (splash, tooltip); these bodies do what
  // the plain framework window does.
  virtual int64_t OnPaintWnd() JX_REQUIRES(g_UiThread);
  virtual int64_t OnLButtonDown(uint64_t wParam, int64_t lParam) JX_REQUIRES(g_UiThread);
  virtual int64_t OnLButtonUp(uint64_t wParam, int64_t lParam) JX_REQUIRES(g_UiThread);
  virtual int64_t OnKeyDown(uint64_t wParam, int64_t lParam) JX_REQUIRES(g_UiThread);
  virtual int64_t OnKeyUp(uint64_t wParam, int64_t lParam) JX_REQUIRES(g_UiThread);
  virtual int64_t OnTimer(uint64_t id) JX_REQUIRES(g_UiThread);

  // ---- state asked for by the script's window functions (UI thread)
  // WM_SYSCOMMAND minimise, maximise or restore (also by a double click on
  // the caption): "onsyscommand" with the element at the client point in
  // lParam and the command's name; the state changes only when script
  // answers with ProcSysCommand. Other commands do nothing.
  void OnSysCommand(uint64_t command, int64_t lParam = 0);
  // Records the command and sets the system-command flag, which the next
  // WM_SIZE clears; 1 restores, 2 minimises, 3 maximises.
  void ProcSysCommand(int command);
  int GetLastSysCommand() const { return m_nLastSysCommand; }
  int IsSysCommandPending() const { return m_bSysCommand; }
  // WM_NCHITTEST: the answer of the non-client type of the node under the
  // screen point in lParam (HTCLIENT without one), whose sizing cursor is
  // set. 0 while destroying.
  virtual int64_t OnNCHitTest(JX_HWND hwnd, uint64_t wParam, int64_t lParam) JX_REQUIRES(g_UiThread);
  // The sizing cursor of a hit-test answer; other answers leave it alone.
  void SetNcHittestCursor(int code);
  // WM_SETCURSOR over the client area: the cursor of the nearest enabled
  // control or edit node under the pointer that names one (the arrow when
  // none does); nothing without a hovered element. 1.
  int64_t OnSetClientCursor() JX_REQUIRES(g_UiThread);
  // Whether the pointer rests on an element (jx_window_input.cpp).
  bool HasHoveredElement() const;
  // WM_CONTEXTMENU (screen point in lParam): "oncontextmenu" as a mouse
  // event at the client point. 0.
  int64_t OnContextMenu(uint64_t wParam, int64_t lParam) JX_REQUIRES(g_UiThread);
  // WM_COMMAND of the core library's menus: 40001 "onreload", 40002
  // "onviewsource", 40003 toggles always-on-top and its check mark. 0.
  int64_t OnMenuCommand(uint64_t wParam, int64_t lParam) JX_REQUIRES(g_UiThread);
  // "onreload" or "onviewsource" with the element at the last mouse
  // position.
  void FireMenuCommandEvent(const char16_t* name);
  int IsIconic() { return m_hWnd && JxPortIsIconic(m_hWnd) ? 1 : 0; }
  // Activates the window and gives it the focus.
  void SetForground();
  void SetTopmost(int topmost);
  // The size a maximised window takes: the work area of its monitor (of
  // the first monitor when it is on none). False without a monitor.
  bool GetMaxSize(int& width, int& height);

  // Script-visible windows by handle (made by the window-creating script
  // functions; OnDestroy removes the entry).
  static Jx_ObjectHandleMapT<Jx_Window>& WindowHandleMap();
  void SetWindowHandle(uint64_t handle) { m_nWindowHandle = handle; }
  uint64_t GetWindowHandle() const { return m_nWindowHandle; }

  // ---- nested message loops, enabling and pre-translation
  // The blocking loop of script: runs until this window's stop count is 0,
  // the virtual window `vw` was told to stop, or WM_QUIT (posted again for
  // the outer loop). The virtual window is removed when it ends. 1.
  int DoModalLoop(int64_t vw);
  // vw 0 stops this window; otherwise the virtual window of vw (nothing
  // when there is none). The loop notices after its next message.
  void StopModalLoop(int64_t vw);
  // Runs while this modal window exists, keeping input away from the
  // disabled framework windows it covers. A WM_QUIT taken meanwhile is
  // posted again when the window is gone; one that comes from the
  // session's end signal closes the window first. 1.
  int RunModalWindow();
  static Jx_Window* GetRunBaseWnd() { return s_pRunBaseWnd; }
  static Jx_Window* GetLastModalWnd() { return s_pLastModalWnd; }
  // Reference-counted disabling: the window is disabled while its lock
  // count or its disable count is positive. `except` is left alone.
  void SetEnableByRef(int enable, Jx_Window* except, int unused, int useLockCount);
  void LockWindows(int lock, Jx_Window* except, int useLockCount);
  // Non-zero when the focused element (or the element under a click)
  // consumed the message, which must then not be dispatched.
  int WalkPreTranslateTree(const Jx_PortMsg& msg);
  // 1 consumed, 0 not consumed, -1 no windowed plug-in of the message's
  // window took it.
  int TranslateAcceleratorW(const Jx_PortMsg& msg);
  // The element handle the mouse button went down on; 0 without one (the
  // window's mouse handling sets it).
  int32_t m_nPressedElement = 0;
  int32_t m_bStop = 0;
  int32_t m_nStopCnt = 0;
  static Jx_Window* s_pLastModalWnd;

  JX_HWND m_hWnd = nullptr;
  JX_HWND m_hParentWnd = nullptr;
  int m_bMainFrame = 0;
  int m_bTooltip = 0;
  // Read by the pre-render thread.
  std::atomic<int> m_bDestroying{0};
  int m_bPainted = 1;
  // 1 after a left press, 2 while the mouse moves with it held (a drag),
  // 3 after the release, 4 on a move without it. Read by the pre-render
  // thread.
  std::atomic<int> m_nLeftButtonSeq{0};
  int m_bDoubleClick = 0;
  // Set by the caret thread too (through SetRefreshPending).
  std::atomic<int> m_bRefreshPending{0};
  // Queues a dirty-rectangle refresh (not repeated, no callback) and marks
  // it pending; a plug-in pass when asked (any thread).
  void QueueDirtyRefresh(bool pluginPass = false);
  // The repaint tick runs only while it has something to do: a tick that
  // finds nothing to draw and no animation frame waiting stops it, and
  // the first thing that gives it work again starts it (any thread; a
  // post to the window's thread from others), its ticks falling where the
  // stopped ones would have.
  void WakeRepaintTick();
  void OnDirtyRectWidened() override { WakeRepaintTick(); }
  static constexpr uint32_t kRepaintTickMs = 66;
  enum : int { kTickRunning = 0, kTickStopped = 1, kTickDead = 2 };
  std::atomic<int> m_nRepaintTick{kTickRunning};
  int m_bLayered = 0;
  int m_bShowNoActivate = 0;
  int m_bActivatable = 1;
  int m_nModalDepth = 0;
  int16_t m_nDisableCount = 0;
  int16_t m_nLockCount = 0;
  int m_nInputKind = -1;
  int m_bTouchMove = 0;
  uint32_t m_nExStyle = 0;
  // What the desktop is told the window is (JX_WNDROLE_*), given by its
  // creator before Create.
  int m_nDesktopRole = JX_WNDROLE_NORMAL;
  // Written on the window's thread by SetRecordedRect only, under the scene
  // graph's lock, under which the pre-render thread reads it
  // (GetWindowRect); the window's own thread may read it without.
  Jx_PortWndRect m_rcWindow;
  void SetRecordedRect(const Jx_PortWndRect& rect);
  Jx_ArrayT<Jx_Window*> m_ChildWindows;  // not owning

  // ---- script timers and animation frames (jx_window_timer.cpp)
  // A script timer on this window: its id, 0 on failure. KillTimer: 1.
  virtual uint32_t SetTimer(uint32_t interval, v8::Local<v8::Value> function);
  virtual int KillTimer(uint32_t id);
  // Every script timer set on the native window goes.
  static void KillAllTimers(JX_HWND hwnd);
  // Run after each finished render pass (message 3074), at the display's
  // next frame: a script that asks a frame in every frame callback gets
  // one per frame of the display, not one per render pass.
  Jx_RequestAnimationFrameManager m_AnimationFrames;
  // Set while the display's next frame is awaited for them (kFrameHeld:
  // the window is minimised, and the display shows none of its frames).
  enum : int { kFrameAwaited = 1, kFrameHeld = 2 };
  int m_bFrameAwaited = 0;
  // 3074: the frames wait for the display's next frame, or run at once
  // where the back end has no display frames; a minimised window's wait
  // until it is shown again.
  void OnRenderPassDone() JX_REQUIRES(g_UiThread);
  // Frames held while the window was minimised wait for the display
  // again once it is not (after a size message or a show of its own).
  void ResumeHeldFrames() JX_REQUIRES(g_UiThread);
  // The display's frame came: the waiting frames run.
  void RunDueAnimationFrames() JX_REQUIRES(g_UiThread);
  // A frame for the function: its id, 0 on failure. The repaint tick
  // queues the render pass after which it runs.
  uint32_t RequestAnimationFrame(v8::Local<v8::Value> function);

  // ---- mouse and keyboard events to script (jx_window_input.cpp)
  // The element concerned travels as an argument of the window's own
  // handlers; client coordinates given to script are divided by the scale
  // percent (and, for moves, by the device scale). A destroying window
  // delivers nothing.
  int64_t OnRButtonDown(uint64_t wParam, int64_t lParam) JX_REQUIRES(g_UiThread);
  int64_t OnRButtonUp(uint64_t wParam, int64_t lParam) JX_REQUIRES(g_UiThread);
  // The middle button (kind 4) and the X buttons (5 and 6).
  int64_t OnMXButtonDown(uint32_t msg, uint64_t wParam, int64_t lParam) JX_REQUIRES(g_UiThread);
  int64_t OnMXButtonUp(uint64_t wParam, int64_t lParam) JX_REQUIRES(g_UiThread);
  // A button's press: `handler` to the element under the pointer (the
  // pending double click is dropped when that is not the element of the
  // last pointer place), which then becomes the last pointer place.
  // A release: `handler`, then the click or double click that follows over
  // the element the button went down on. `needElement`: with no element
  // under the pointer, nothing more happens (and the last place stays).
  void FireButtonDown(uint64_t wParam, int64_t lParam, const char16_t* handler, bool needElement);
  void FireButtonUp(uint64_t wParam, int64_t lParam, const char16_t* handler, bool needElement);
  int64_t OnMouseLeave(uint64_t wParam) JX_REQUIRES(g_UiThread);
  // The hover timer ran out: "onmousehover" at the last position.
  void OnMouseHover() JX_REQUIRES(g_UiThread);
  // true when an element under the point got the event.
  bool FireMouseEvent(uint64_t wParam, int64_t lParam, const char16_t* handler);
  bool FireMouseMoveEvent(uint64_t wParam, int64_t lParam, const char16_t* handler, v8::Local<v8::Value> element);
  bool FireWheelEvent(uint64_t wParam, int64_t lParam, const char16_t* handler);
  int FireKeyEvent(uint64_t key, int64_t lParam, const char16_t* handler);
  bool ProcessMouseMove(uint64_t wParam, int64_t lParam, int skip) JX_REQUIRES(g_UiThread);
  Jx_XString GetMouseButtonState() const;
  // A device scale that is not a positive number is refused: 0, else 1.
  int SetDeviceScale(double scale);
  double GetDeviceScale() const { return m_dDeviceScale; }
  // Forced modifier state of synthesized keys (0 or 1).
  static int m_bPressedAlt, m_bPressedCtrl, m_bPressedShift;
  // Non-zero while the key (VK_MENU, VK_CONTROL, VK_SHIFT, VK_LWIN) is down
  // as the key messages of this process tell, or forced above.
  static int GetAsyncKeyState(int vk);
  // Drops the pressed and hovered elements (destruction).
  void DisposePointerState();
  Jx_WindowPointerState* m_pPointer = nullptr;
  // The enter or leave chain walk of mouse and drag events: `name` for each
  // control node of `nodes` in their order (the others are passed over),
  // with the window script object, the node's element, the related
  // element and the info's button, keys and points (11 arguments). The
  // first node also gets the info's two extra numbers (and then the files
  // text when given), the later nodes get them when `extraForAll`. Stops
  // when a handler closes the window.
  void FireEventChain(const char16_t* name, const std::vector<Jx_SGNode*>& nodes, v8::Local<v8::Value> related,
                      const Jx_DragInfo& info, bool extraForFirst, bool extraForAll, const Jx_XString* files);
  // The live node behind an element's "handle" property, or null.
  static Jx_SGNode* NodeOfScriptElement(v8::Local<v8::Value> element);
  // Files dropped from the desktop (jx_windowdroptarget.cpp); null while
  // the window takes none.
  Jx_WindowDropTarget* m_pDropTarget = nullptr;
  int m_nLastMouseX = 0, m_nLastMouseY = 0;
  double m_dDeviceScale = 1.0;

  // ---- window state events (jx_window_state.cpp)
  int64_t OnActivate(JX_HWND lost) JX_REQUIRES(g_UiThread);
  int64_t OnDeactivate(JX_HWND gets) JX_REQUIRES(g_UiThread);
  bool TakesFocusBackFromPlugin(JX_HWND gets);
  int64_t OnMove(int64_t lParam) JX_REQUIRES(g_UiThread);
  int64_t OnSizeEvent(uint64_t type, int64_t lParam) JX_REQUIRES(g_UiThread);
  // 0 goes on closing, -1 cancels ("onbeforeclose" answered false).
  int64_t OnBeforeClose();
  // The size a maximised window takes on the monitor nearest to it (its
  // work area) and where (ptMaxPosition, relative to the monitor's corner:
  // the panels' room at the left and top); the track sizes are left as
  // they are. Nothing for null; a size of 0 without a monitor.
  void GetMinMaxInfo(Jx_PortMinMaxInfo* info);
  // WM_GETMINMAXINFO: the limits above (outside a user's size-move loop)
  // and the minimum size that "ongetminmaxinfo" answers as [width, height].
  int64_t OnGetMinMaxInfo(Jx_PortMinMaxInfo* info) JX_REQUIRES(g_UiThread);
  // A second launch asked the main frame to come forward: an iconic window
  // is restored, and "onduplicateexecution" gets the global value the
  // launch handed over.
  int64_t OnDuplicateExecutionMessage() JX_REQUIRES(g_UiThread);
  int64_t OnDuplicateExecution();

  static Jx_Window* s_pRunBaseWnd;
  static uint32_t s_nRunBaseMessage;

  // ---- icon, system menu, popup menus, tooltip, region
  // (jx_window_menus.cpp, jx_tooltipwindow.cpp; UI thread)
  // The window's large and small icon; nothing for a null icon.
  void SetIcon(const Jx_IconRecord* icon);
  // Counts the requests for an icon from an address (UI thread): a load
  // that ends after a newer request sets nothing.
  uint64_t m_nIconRequest = 0;
  // Resizable: the sizing and min/max style bits are added (the desktop
  // may then size the window), else removed; the frame is not recomputed.
  void SetSystemMenuResizable(int resizable);
  // The core library's menus at a screen point; the chosen command comes
  // back later as WM_COMMAND. Disabled bits: 1 cut, 2 copy, 4 paste,
  // 8 delete, 16 select all. Non-zero when the menu was shown; 0 without a
  // platform object (and, for the quick-view menu, outside quick-view mode).
  int ShowEditContextMenu(int x, int y, uint32_t disabledBits);
  int ShowQuickviewMenu(int x, int y);
  // The tooltip of the nearest node up from `node` that has one (x and y
  // are not used: the node or the last mouse position places it). The
  // tooltip window's answer, 0 when nothing is shown.
  int ShowTooltipWnd(Jx_SGNode* node, int x, int y);
  // Stops the hover timer of `hwnd` and hides the tooltip. 1.
  int HideTooltipWnd(JX_HWND hwnd);
  // Cuts the window to its rectangle with rounded corners (kind 1 and a
  // record with corner flags), else gives the whole rectangle back; w1 and
  // w4 are the least horizontal and vertical radii.
  void RecalcWindowRegion(uint32_t w1, uint32_t w2, uint32_t w3, uint32_t w4, uint32_t kind,
                          const JX_SG_BORDER_ROUND_INFO* info);
  Jx_TooltipWindow* m_pTooltipWnd = nullptr;  // one reference
  Jx_SGNode* m_pTooltipNode = nullptr;        // compared only
  Jx_PortWndRect m_rcTooltip;

  // ---- keyboards plugged in (jx_window_rawinput.cpp; UI thread)
  struct Jx_KeyboardRecord {
    uint64_t device = 0;  // 0 once removed
    Jx_XString name;
    int32_t changed = 0, attached = 0, external = 0;
  };
  // Lists the keyboards of more than 100 keys and hears arrivals and
  // removals: 1, or 0 when that cannot be heard (the list stays).
  int RegisterInputDevice();
  void UnRegisterInputDevice();
  // 1: a keyboard came or stays attached; 0: an external one is attached;
  // -1: none.
  int CheckInputDeviceInfo();
  int64_t OnInputDeviceChange(uint64_t kind, uint64_t device) JX_REQUIRES(g_UiThread);
  std::vector<Jx_KeyboardRecord> m_Keyboards;

  // ---- tray icons (jx_window_tray.cpp; UI thread)
  // The tray callback message, and the menu commands that reach "ontray".
  static constexpr uint32_t kTrayMessage = 1799;
  static constexpr uint64_t kTrayCommandFirst = 50000, kTrayCommandLast = 51000;
  // "ontray" for a tray callback (wParam the icon id, lParam the event) or
  // a menu command (wParam the menu id, lParam 0). 0.
  int64_t OnTray(uint64_t wParam, int64_t lParam) JX_REQUIRES(g_UiThread);
  // The window's trays in the order they were added (not owned: the
  // tray functions delete them); destroying the window only empties it.
  Jx_ArrayT<Jx_Tray*> m_Trays;

  // ---- touch gestures (jx_window_touch.cpp; window thread)
  // The window's touch manager (made on first use, owned by the window).
  Jx_TouchManager* GetTouchManager();
  // Pans the content by the move from `from` to `to` (content follows the
  // finger), clamped to the zoomed content. 0.
  int OnSlide(Jx_Point from, Jx_Point to);
  // Zooms by current / previous keeping the content under the centre in
  // place; -1 for a distance below 1. The zoom stays within the viewport's
  // minimum and maximum and never goes below 1 percent.
  int OnPinch(Jx_Point centre, double previousDistance, double currentDistance);
  // A fling replaces the running one: steps every 10 ms (timer 65540)
  // for `duration` ms (timer 65541). 0.
  int OnFlingStart(double distanceX, double distanceY, double velocityX, double velocityY, int duration);
  // One step; -1 without a fling.
  int OnFling();
  int OnFlingEnd();
  // The base scroll position, passed to the root node.
  void SetBaseScrollOffset(int x, int y);
  int GetBaseScrollPositionX() const { return m_ptBaseScroll.x; }
  int GetBaseScrollPositionY() const { return m_ptBaseScroll.y; }
  double GetSlideX() const { return m_dSlideX; }
  double GetSlideY() const { return m_dSlideY; }
  void DisposeTouch();
  // A smaller window shows more of the zoomed content: a slide position
  // beyond the new farthest one comes back to it (and is repainted).
  void ClampSlideToSize(int width, int height);
  // 3392: the touch points of a touch input handle become "ontouchstart",
  // "ontouchmove" and "ontouchend"; a window whose viewport is enabled
  // also feeds them to its touch manager. The handle is closed after.
  void OnTouchInput(uint64_t count, int64_t handle) JX_REQUIRES(g_UiThread);
  int m_bTouchRegistered = 0;
  Jx_TouchManager* m_pTouchManager = nullptr;
  Jx_TouchGestureTarget* m_pGestures = nullptr;
  Jx_FlingState* m_pFling = nullptr;
  double m_dSlideX = 0, m_dSlideY = 0;
  Jx_Point m_ptBaseScroll;

 private:
  int64_t HandleClose() JX_REQUIRES(g_UiThread);
  int64_t HandleTimer(uint64_t id) JX_REQUIRES(g_UiThread);
  // The repaint tick's work: a refresh for a visible window with something
  // to draw; stops the tick when there is nothing.
  void OnRepaintTick() JX_REQUIRES(g_UiThread);
  // Arms the stopped repaint tick again (window thread).
  void RestartRepaintTick() JX_REQUIRES(g_UiThread);
  uint32_t m_nRepaintStopMs = 0;  // tick count of the tick that stopped it
  // The pointer's screen position; (0, 0) when it is not available.
  static Jx_PortPoint CursorOrOrigin();
  // Hides the tooltip and forgets its node.
  void DropTooltip();
  int64_t HandleChar(uint64_t wParam) JX_REQUIRES(g_UiThread);
  // Steps of the window procedure, one family of messages each.
  int64_t HandleSetCursor(JX_HWND hwnd, uint32_t msg, uint64_t wParam, int64_t lParam) JX_REQUIRES(g_UiThread);
  // Key and character messages; none while keys are blocked.
  int64_t HandleKeyMessage(uint32_t msg, uint64_t wParam, int64_t lParam) JX_REQUIRES(g_UiThread);
  // Composition messages (none while the input method is blocked) and the
  // input method's notifications.
  int64_t HandleImeMessage(uint32_t msg, uint64_t wParam, int64_t lParam) JX_REQUIRES(g_UiThread);
  int64_t HandleMouseWheel(JX_HWND hwnd, uint32_t msg, uint64_t wParam, int64_t lParam) JX_REQUIRES(g_UiThread);
  int64_t HandleMouseButton(JX_HWND hwnd, uint32_t msg, uint64_t wParam, int64_t lParam) JX_REQUIRES(g_UiThread);
  int64_t HandleSysCommandMessage(JX_HWND hwnd, uint32_t msg, uint64_t wParam, int64_t lParam) JX_REQUIRES(g_UiThread);
  // Entering and leaving a move or resize: the wrapped plug-ins hear it.
  void HandleSizeMove(uint32_t msg) JX_REQUIRES(g_UiThread);
  // Touch input goes on to script as a window message.
  void HandleTouchMessage(uint64_t wParam, int64_t lParam) JX_REQUIRES(g_UiThread);
  // The body of WindowMessageProc: each private message id to its handler
  // (jx_window_private.cpp).
  int DispatchPrivateMessage(uint32_t id, const Jx_WndMsgParam& p1, const Jx_WndMsgParam& p2)
      JX_REQUIRES(g_UiThread);
  // A new client size: the back buffer follows (the resize repaints).
  void OnSize() JX_REQUIRES(g_UiThread);
  void DisposeScript();
  // False (posts refused) while destroying or without a native window.
  bool AcceptsPosts(uint32_t id) const;

  Jx_SceneGraph* m_pSceneGraph = nullptr;
  // Deleted only after the destroy hand-shake with the pre-render thread,
  // which reads it while it runs the window's commands.
  Jx_WindowSurface* m_pSurface = nullptr;
  // The wrapper nodes of the window, under the list lock.
  Jx_ThreadMutex m_ListLock;
  Jx_ArrayT<Jx_SGWrapperNode*> m_WrapperNodes JX_GUARDED_BY(m_ListLock);
  // The linked editing engines (not owned) and their lock.
  Jx_ThreadMutex m_InputContextLock;
  Jx_ArrayT<void*> m_InputContexts JX_GUARDED_BY(m_InputContextLock);
  Jx_EventHandler* m_pEventHandler = nullptr;
  Jx_WindowScript* m_pScript = nullptr;
  Jx_PlatformGlobal* m_pPG = nullptr;
  uint64_t m_nWindowHandle = 0;
  int32_t m_nLastFocusedElement = 0;
  int m_nBlockBits = 0;
  // Read by the pre-render thread.
  std::atomic<int> m_bSizeMove{0};
  // The largest size recorded on the window's thread: width in the high
  // 32 bits, height in the low; 0 while unknown.
  std::atomic<uint64_t> m_nMaxTrackSize{0};
  void RecordMaxTrackSize();
  int m_nZoomPercent = 100;
  double m_dZoomPercent = 100.0;
  int m_bViewportEnabled = 0;
  double m_dViewportScale = 1.0, m_dViewportMin = 1.0, m_dViewportMax = 1.0;
  std::atomic<int> m_nScalePercent{100};
  int m_nHoverTime = 500;
  int m_nLastSysCommand = 0;
  int m_bSysCommand = 0;
};

#endif  // JX_WINDOW_H
