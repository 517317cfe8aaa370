// The window's drawing side: its back buffer (made once with the native
// window), the drawing surface the scene graph paints into (sized with the
// back buffer), the frame-ready mark, the design image, and the three
// render commands that size and present them.
//
// Sizes and rectangles given here are CSS pixels, as the scene's are; the
// back buffer and the drawing surface are made of the window's device
// pixels (port/jx_port_window.h), GetScale() of them to a CSS pixel, and
// whoever paints on the scene canvas paints at that scale.
//
// Threads: MakeBackendContext and the request calls run on the UI thread
// and only queue commands; CopyToDesignImage runs on the pre-render thread
// or on the script's thread; everything else runs on the pre-render thread.
// The window deletes the surface after the destroy hand-shake, when no
// command of the window is left in the queue.
#ifndef JX_WINDOWSURFACE_H
#define JX_WINDOWSURFACE_H

#include <atomic>
#include <cstdint>

#include "basic/jx_lock.h"
#include "basic/jx_threadrole.h"
#include "render/jx_rect.h"
#include "render/jx_rendersurface.h"
#include "render/jx_windowcontext.h"
#include "scenegraph/jx_sgcommand.h"

class Jx_RenderCanvas;

class Jx_WindowSurface {
 public:
  Jx_WindowSurface() = default;
  ~Jx_WindowSurface();
  Jx_WindowSurface(const Jx_WindowSurface&) = delete;
  Jx_WindowSurface& operator=(const Jx_WindowSurface&) = delete;

  // UI thread: makes the back buffer for the native window once (none
  // without a handle), queues its first size for `window` and, with
  // `resize`, a back-buffer resize (which repaints). 1 when a back buffer
  // exists.
  int MakeBackendContext(Jx_SGWindowLink* window, JX_HWND hwnd, int layered, int width, int height, int resize);
  // UI thread: queues a back-buffer resize; of a burst only the last runs.
  // Once no new size came for kSettleMs, the settle command follows it
  // (Settle).
  void ResizeWindowDrawBuffer(Jx_SGWindowLink* window, int width, int height);
  // How long the size rests before the buffers keep only what it needs: a
  // drag of the border that pauses a moment goes on with the room it had.
  static constexpr uint32_t kSettleMs = 400;
  // UI thread, on a paint: the rectangle is rendered again and presented.
  void OnPaint(Jx_SGWindowLink* window, const Jx_Rect& rect) JX_REQUIRES(g_UiThread);

  // Pre-render thread.
  // Gives the back buffer the device pixels of the CSS size at the
  // window's ratio now (Jx_RasterWindowContext::Resize).
  void SizeBackBuffer(int width, int height) JX_REQUIRES(g_PreRenderThread);
  // Device pixels per CSS pixel of the back buffer as last sized.
  double GetScale() const { return m_dScale.load(std::memory_order_relaxed); }
  // The device pixels that cover a CSS rectangle.
  Jx_Rect ToDevice(const Jx_Rect& css) const JX_REQUIRES(g_PreRenderThread);
  // (Re)makes the drawing surface at the back buffer's size; none while
  // the back buffer has no surface. With `keep`, what the old and the new
  // size cover is carried over from the old surface.
  void MakeSurface(bool keep) JX_REQUIRES(g_PreRenderThread);
  // Whether the drawing surface holds the whole scene as last rendered
  // (cleared by a new surface that kept nothing).
  bool IsSceneWhole() const JX_REQUIRES(g_PreRenderThread) { return m_bSceneWhole; }
  void SetSceneWhole() JX_REQUIRES(g_PreRenderThread) { m_bSceneWhole = true; }
  // While held, DrawWindowImageBitmap neither copies nor presents;
  // PresentWhole brings the whole back buffer up to the drawing surface
  // and presents all of it.
  void HoldPresents(bool hold) JX_REQUIRES(g_PreRenderThread) { m_bHoldPresents = hold; }
  void PresentWhole() JX_REQUIRES(g_PreRenderThread);
  // The size rests: the back buffer keeps only what its size needs
  // (Jx_RasterWindowContext::Settle), the drawing surface is copied into
  // pixels of its own size when the ones it lies in are larger. (The
  // settle timer also has the toolkit's picture of the window keep only
  // what its size needs.) A resize after it makes room to grow again.
  void Settle() JX_REQUIRES(g_PreRenderThread);
  // The bytes of pixels behind the drawing surface (its store's), and the
  // stores made so far.
  size_t GetSceneStoreBytes() const JX_REQUIRES(g_PreRenderThread);
  int GetSceneStoresMade() const JX_REQUIRES(g_PreRenderThread) { return m_nStoresMade; }
  // The canvas on the drawing surface, made on first use; null without a
  // surface. Sets the frame-ready mark.
  Jx_RenderCanvas* GetSceneCanvas() JX_REQUIRES(g_PreRenderThread);
  // Brings the back buffer up to the drawing surface (over white, or
  // over transparent for a layered window) where it is presented and
  // presents the rectangle, once per rendered frame (the mark is then
  // cleared). 0.
  int DrawWindowImageBitmap(const Jx_Rect& rect) JX_REQUIRES(g_PreRenderThread);
  // Presents after the scene rendered a rectangle: a layered window its
  // whole window rectangle. Nothing for a window being destroyed.
  void RepaintInThread(Jx_SGWindowLink* window, const Jx_Rect& rect) JX_REQUIRES(g_PreRenderThread);
  // Copies the back buffer into the design image; from any thread, since
  // the script asks for the image after a flush that may not wait (or
  // while another thread's commands are already being drawn).
  void CopyToDesignImage();

  Jx_RasterWindowContext* GetContext() const { return m_pContext; }
  const Jx_RenderSurface& GetSceneSurface() const { return m_SceneSurface; }
  int IsFrameReady() const { return m_bFrameReady.load(); }
  int IsLayered() const { return m_bLayered; }
  Jx_WindowImageBitmap& GetDesignImage() { return m_DesignImage; }

 private:
  // Brings the back buffer up to the drawing surface over the device
  // rectangle and presents it; m_BackLock held.
  void CopyAndPresent(const Jx_Rect& device) JX_REQUIRES(g_PreRenderThread);

  // UI thread: the settle timer of the native window came.
  static void OnSettleTimer(JX_HWND hwnd, uint32_t msg, uint64_t id, uint32_t time);

  Jx_RasterWindowContext* m_pContext = nullptr;
  JX_HWND m_hWnd = nullptr;
  // UI thread: the window the last resize was queued for, which the
  // settle command is queued for.
  Jx_SGWindowLink* m_pSettleWindow = nullptr;
  // Written by SizeBackBuffer; read by painting on any thread.
  std::atomic<double> m_dScale{1.0};
  // The drawing surface: a view of the pixels of m_SceneStore, which may
  // be larger (kept from a larger size).
  Jx_RenderSurface m_SceneSurface;
  Jx_RenderSurface m_SceneStore;
  int m_nStoresMade = 0;
  Jx_RenderCanvas* m_pSceneCanvas = nullptr;
  std::atomic<int> m_bFrameReady{0};
  // Set once a frame was presented.
  std::atomic<int> m_bPresented{0};
  bool m_bSceneWhole = false;
  bool m_bHoldPresents = false;
  int m_bLayered = 0;
  Jx_WindowImageBitmap m_DesignImage;
  // Held while the back buffer's pixels are drawn, resized or copied, so
  // that a copy sees one whole frame and never a freed block. The pixels
  // belong to the context behind m_pContext, which the pre-render thread
  // also reads without it (it alone writes them): nothing to annotate.
  Jx_LightMutex m_BackLock;
};

// Gives the back buffer its size and makes the drawing surface.
class Jx_SGCMD_InitBackend : public Jx_SGCommand {
 public:
  Jx_SGCMD_InitBackend(Jx_SGWindowLink* receiver, Jx_WindowSurface* surface, int width, int height)
      : Jx_SGCommand(receiver, 0), m_pSurface(surface), m_nWidth(width), m_nHeight(height) {}
  int Execute() JX_REQUIRES(g_PreRenderThread) override;
  static int ExecuteCommand(Jx_WindowSurface* surface, int width, int height) JX_REQUIRES(g_PreRenderThread);

 private:
  Jx_WindowSurface* m_pSurface;
  int32_t m_nWidth, m_nHeight;
};

// Resizes the back buffer and the drawing surface and sizes the scene;
// repaints it whole, or, when the new size moves nothing of the scene,
// only what the new size uncovers. Coalesced: of a burst only the last
// one runs.
class Jx_SGCMD_ResizeWindowImageBitmap : public Jx_SGCommand {
 public:
  Jx_SGCMD_ResizeWindowImageBitmap(Jx_SGWindowLink* receiver, Jx_WindowSurface* surface, int width, int height)
      : Jx_SGCommand(receiver, 0), m_pSurface(surface), m_nWidth(width), m_nHeight(height) {}
  int Execute() JX_REQUIRES(g_PreRenderThread) override;
  int DelayType() override { return JX_SGCMD_DELAY_RESIZE; }
  // 0; also 0 without a back buffer.
  static int ExecuteCommand(Jx_SGWindowLink* window, Jx_WindowSurface* surface, int width, int height) JX_REQUIRES(g_PreRenderThread);

 protected:
  Jx_WindowSurface* m_pSurface;
  int32_t m_nWidth, m_nHeight;
};

// The same for design tools: the repaint is not presented; the back
// buffer goes into the design image and the window is told (message 2305).
class Jx_SGCMD_ResizeWindowImageBitmapWithCallback : public Jx_SGCMD_ResizeWindowImageBitmap {
 public:
  using Jx_SGCMD_ResizeWindowImageBitmap::Jx_SGCMD_ResizeWindowImageBitmap;
  int Execute() JX_REQUIRES(g_PreRenderThread) override;
  // 0; -1 without a back buffer.
  static int ExecuteCommand(Jx_SGWindowLink* window, Jx_WindowSurface* surface, int width, int height) JX_REQUIRES(g_PreRenderThread);
};

// The window's size rested after a resize (see Jx_WindowSurface::Settle).
class Jx_SGCMD_SettleWindowImageBitmap : public Jx_SGCommand {
 public:
  Jx_SGCMD_SettleWindowImageBitmap(Jx_SGWindowLink* receiver, Jx_WindowSurface* surface)
      : Jx_SGCommand(receiver, 0), m_pSurface(surface) {}
  int Execute() JX_REQUIRES(g_PreRenderThread) override;

 private:
  Jx_WindowSurface* m_pSurface;
};

// Presents a rectangle of the drawing surface (see DrawWindowImageBitmap).
class Jx_SGCMD_DrawWindowImageBitmap : public Jx_SGCommand {
 public:
  Jx_SGCMD_DrawWindowImageBitmap(Jx_SGWindowLink* receiver, Jx_WindowSurface* surface, const Jx_Rect& rect)
      : Jx_SGCommand(receiver, 0), m_pSurface(surface), m_Rect(rect) {}
  int Execute() JX_REQUIRES(g_PreRenderThread) override;
  static int ExecuteCommand(Jx_WindowSurface* surface, const Jx_Rect& rect) JX_REQUIRES(g_PreRenderThread);

 private:
  Jx_WindowSurface* m_pSurface;
  Jx_Rect m_Rect;
};

#endif  // JX_WINDOWSURFACE_H
