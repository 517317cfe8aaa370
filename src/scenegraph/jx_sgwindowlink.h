// What the scene graph and its nodes ask of the framework window that owns
// them. The window (`Jx_Window`, in the window folder above this one)
// implements this interface; the graph and the nodes call nothing else of
// it, so a test can stand in a recording window.
//
// Threads: the pre-render thread calls the rectangle, layered flag, back
// buffer, invalidate and repaint calls while it paints; any thread may post
// a message; counting is atomic in the window.
// Lock order: the graph's lock, then the window's own locks. The window
// takes the graph's lock before it reads node rectangles in its wrapper
// walks, and never calls into the graph while holding its list lock.
#ifndef JX_SGWINDOWLINK_H
#define JX_SGWINDOWLINK_H

#include <cstdint>

#include "basic/jx_threadrole.h"
#include "basic/jx_wndmsgparam.h"
#include "render/jx_rect.h"
#include "scenegraph/jx_sgforward.h"

struct Jx_PortWnd;

// 1795: an accessibility notification of a node (made with new; the
// window frees it after the handler ran).
struct Jx_NotifyEventRecord {
  int32_t event = 0, child = 0;
};

class Jx_SGWindowLink {
 public:
  // Counting of the window object: the element-window map holds one
  // reference per entry; the last release may delete the window.
  virtual void AddRefWindow() = 0;
  virtual void ReleaseWindow() = 0;

  // The scene graph the window owns (never null while the window lives).
  virtual Jx_SceneGraph* GetSceneGraph() = 0;
  // The platform object of the window, or null.
  virtual Jx_PlatformGlobal* GetPlatformGlobal() = 0;
  // The window rectangle as the window keeps it (screen position and size
  // for a layered window, else (0, 0, width, height)).
  virtual Jx_Rect GetWindowRect() = 0;
  // Non-zero when the window is layered (clears use transparent black).
  virtual int IsLayeredWindow() = 0;
  // Non-zero once the window began to be destroyed.
  virtual int IsDestroying() = 0;

  // The canvas of the window's raster back buffer, made on first use; null
  // when the window has no back buffer or no canvas. Marks the back buffer
  // as painted when it answers a canvas (on the pre-render thread).
  virtual Jx_RenderCanvas* GetBackBufferCanvas() JX_REQUIRES(g_PreRenderThread) = 0;
  // Device pixels of the back buffer per pixel of the scene (which stays
  // in CSS pixels): the graph paints at this scale. Any thread.
  virtual double GetDevicePixelRatio() { return 1.0; }
  // Non-zero while the back buffer's canvas holds the whole last frame as
  // it was painted (on the pre-render thread): moved content may take its
  // pixels from there.
  virtual int HoldsLastFrame() JX_REQUIRES(g_PreRenderThread) { return 0; }
  // Presents a repainted rectangle of the back buffer (on the pre-render
  // thread).
  virtual void RepaintWindow_InThread(const Jx_Rect& rect, bool present) JX_REQUIRES(g_PreRenderThread) = 0;
  // Marks a rectangle of the native window for repainting, without erasing.
  virtual void InvalidateRect(const Jx_Rect& rect) = 0;
  // Brings the covered state of the window's plug-in windows up to date;
  // called with the graph's lock held.
  virtual void UpdateWrapperListVisible() = 0;
  // Tells every plug-in window of the window whether its parents show
  // (off-screen captures hide them while a node is away from its place).
  virtual void UpdateWrapperListParentVisible(int) {}
  // Takes a wrapper node out of the window's wrapper list.
  virtual void RemoveWrapperNode(Jx_SGWrapperNode* node) = 0;
  // Posts a framework message to the window's UI thread; 0 when posted.
  virtual int PostWindowMessage(unsigned id, const Jx_WndMsgParam& p1, const Jx_WndMsgParam& p2) = 0;
  // Posts as PostWindowMessage, but the message takes the parameters'
  // references instead of copies: once it is on its way the caller holds
  // none (the parameters are empty, 0), so what they carry is let go of on
  // the window's thread only, whichever thread posted. Refused (-1), they
  // stay with the caller.
  virtual int HandOverWindowMessage(unsigned id, Jx_WndMsgParam&& p1, Jx_WndMsgParam&& p2) {
    const int posted = PostWindowMessage(id, p1, p2);
    if (posted == 0) {
      p1.Clear();
      p2.Clear();
    }
    return posted;
  }
  // Posts a plain window message (no framework record) to the window.
  virtual int PostNativeMessage(unsigned id, uint64_t wParam, int64_t lParam) = 0;
  // Copies the back buffer into the design image (design tools read it).
  virtual void Copy2DesignWindowImageBitmap() = 0;
  // The scale percent by which the window divides mouse coordinates, as a
  // scale command sets it (on the pre-render thread).
  virtual void SetInputScalePercent(int) {}
  // Non-zero while the user moves or sizes the window, or drags with the
  // left button held: painting then skips caches that would fill with
  // sizes used only once.
  virtual int IsSizeMoveOrDragging() { return 0; }
  // The largest size the window may take (the work area of its monitor):
  // 1 with the size in out, 0 when the window does not know it.
  // Marks the window's refresh as pending (any thread; the editing
  // engine's repaint requests and caret blinks).
  virtual void SetRefreshPending() {}
  // The pending dirty rectangle was widened and is not empty (any thread,
  // under the graph's lock).
  virtual void OnDirtyRectWidened() {}
  // Adds an editing engine to (link 1) or removes it from (link 0) the
  // window's input-context list, through which the window checks that the
  // engine of a scroll message still exists (UI thread).
  virtual void LinkInputContext(void* /*context*/, int /*link*/) {}
  virtual int GetMaxTrackSize(Jx_Point& out) {
    out = Jx_Point{};
    return 0;
  }

  // Accessibility (window thread). The native window, null before it
  // exists.
  virtual Jx_PortWnd* GetAccessibleHwnd() { return nullptr; }
  // Client point to screen and back (unchanged without a native window).
  virtual void AccessibleClientToScreen(Jx_Point&) {}
  virtual void AccessibleScreenToClient(Jx_Point&) {}
  // A system command (1 restore, 2 minimise, 3 maximise), closing the
  // window, and its show command (3 maximised, 6 minimised, 9 restored;
  // 0 unknown).
  virtual void AccessibleSysCommand(int) {}
  virtual void AccessibleCloseWindow() {}
  virtual int AccessibleShowCommand() { return 0; }

 protected:
  ~Jx_SGWindowLink() = default;
};

// The scene graph of a window; null for no window.
inline Jx_SceneGraph* JxGraphOf(Jx_SGWindowLink* window) { return window ? window->GetSceneGraph() : nullptr; }

#endif  // JX_SGWINDOWLINK_H
