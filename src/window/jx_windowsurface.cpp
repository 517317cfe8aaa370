#include "window/jx_windowsurface.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <vector>

#include "port/jx_port_present.h"
#include "port/jx_port_window.h"

#include "render/jx_rendercanvas.h"
#include "render/jx_renderpaint.h"
#include "render/jx_skcanvasutil.h"
#include "render/jx_skiautil.h"
#include "scenegraph/jx_prerendermanager.h"
#include "scenegraph/jx_scenegraph.h"
#include "scenegraph/jx_sgcontrolnode.h"
#include "scenegraph/jx_sgwindowlink.h"

namespace {

// The colour of an ordinary window where its scene paints nothing.
constexpr uint32_t kSceneClear = 0xFFFFFFFFu;

// What the window's form shows behind its content: the plain background
// of the frontmost opaque control at the top of the scene that holds the
// window's first pixel, else what the render clears to.
uint32_t FormBackground(Jx_SGWindowLink* window) {
  Jx_SceneGraph* graph = window->GetSceneGraph();
  Jx_SGNode* root = graph ? graph->GetRootNode() : nullptr;
  if (!root) return kSceneClear;
  Jx_AutoLock lock(graph->GetLock());
  Jx_SGNodeArray* children = root->GetChildren();
  for (int i = children ? children->GetSize() - 1 : -1; i >= 0; --i) {
    Jx_SGNode* child = (*children)[i];
    const Jx_Rect& r = child->GetBoundRect();
    if (r.left > 0 || r.top > 0 || r.right <= 0 || r.bottom <= 0) continue;
    if (graph->CheckOpaqueNode(child)) return static_cast<Jx_SGControlNode*>(child)->m_pBackground->color;
  }
  return kSceneClear;
}

// The timer of the native window that waits for its size to rest.
constexpr uint64_t kSettleTimerId = 65601;

// The surfaces whose native window has a settle timer running.
Jx_Mutex g_SettleLock;
std::map<JX_HWND, Jx_WindowSurface*> g_Settling JX_GUARDED_BY(g_SettleLock);

}  // namespace

Jx_WindowSurface::~Jx_WindowSurface() {
  if (m_hWnd) {
    Jx_MutexLock lock(g_SettleLock);
    const auto it = g_Settling.find(m_hWnd);
    if (it != g_Settling.end() && it->second == this) {
      g_Settling.erase(it);
      JxPortKillTimer(m_hWnd, kSettleTimerId);
    }
  }
  delete m_pSceneCanvas;
  delete m_pContext;
}

int Jx_WindowSurface::MakeBackendContext(Jx_SGWindowLink* window, JX_HWND hwnd, int layered, int width, int height,
                                         int resize) {
  m_bLayered = layered ? 1 : 0;
  if (!m_pContext) {
    m_hWnd = hwnd;
    Jx_DisplayParams params;
    params.layered = static_cast<uint8_t>(m_bLayered);
    m_pContext = Jx_RasterWindowContext::Make(hwnd, params);
  }
  Jx_SGCommand::Post(new Jx_SGCMD_InitBackend(window, this, width, height));
  if (resize) ResizeWindowDrawBuffer(window, width, height);
  return m_pContext ? 1 : 0;
}

void Jx_WindowSurface::ResizeWindowDrawBuffer(Jx_SGWindowLink* window, int width, int height) {
  Jx_SGCommand::Post(new Jx_SGCMD_ResizeWindowImageBitmap(window, this, width, height));
  if (!m_hWnd || !window) return;
  // Each new size starts the wait again.
  Jx_MutexLock lock(g_SettleLock);
  m_pSettleWindow = window;
  if (JxPortSetTimer(m_hWnd, kSettleTimerId, kSettleMs, &Jx_WindowSurface::OnSettleTimer))
    g_Settling[m_hWnd] = this;
}

void Jx_WindowSurface::OnSettleTimer(JX_HWND hwnd, uint32_t, uint64_t, uint32_t) {
  Jx_WindowSurface* surface = nullptr;
  Jx_SGWindowLink* window = nullptr;
  {
    Jx_MutexLock lock(g_SettleLock);
    JxPortKillTimer(hwnd, kSettleTimerId);
    const auto it = g_Settling.find(hwnd);
    if (it == g_Settling.end()) return;
    surface = it->second;
    window = surface->m_pSettleWindow;
    g_Settling.erase(it);
  }
  if (!window || window->IsDestroying()) return;
  Jx_SGCommand::Post(new Jx_SGCMD_SettleWindowImageBitmap(window, surface));
  JxPortWndSettlePicture(hwnd);
}

void Jx_WindowSurface::OnPaint(Jx_SGWindowLink* window, const Jx_Rect& rect) {
  if (!window || window->IsDestroying()) return;
  // Until its first frame the window shows its form's background rather
  // than pixels nobody painted. (The scene is read only then: later the
  // pre-render thread may hold it for a whole render.)
  if (m_hWnd && !m_bLayered && !m_bPresented.load()) JxPortPresentBackdrop(m_hWnd, FormBackground(window));
  // The refresh renders and presents; the draw that follows finds the
  // frame presented already (the mark cleared) and does nothing.
  Jx_SGCommand::Post(new Jx_SGCMD_Refresh(window, rect));
  const Jx_Rect shown = m_bLayered ? window->GetWindowRect() : rect;
  Jx_SGCommand::Post(new Jx_SGCMD_DrawWindowImageBitmap(window, this, shown));
}

void Jx_WindowSurface::MakeSurface(bool keep) {
  delete m_pSceneCanvas;
  m_pSceneCanvas = nullptr;
  // The old view reads its store's pixels: both stay until the copy.
  const Jx_RenderSurface old = keep ? m_SceneSurface : Jx_RenderSurface();
  const Jx_RenderSurface oldStore = keep ? m_SceneStore : Jx_RenderSurface();
  m_SceneSurface = Jx_RenderSurface();
  m_bSceneWhole = false;
  if (!m_pContext || m_pContext->GetBackbufferSurface().IsEmpty()) {
    m_SceneStore = Jx_RenderSurface();
    return;
  }
  const int width = m_pContext->Width(), height = m_pContext->Height();
  // The pixels stay while the size fits them and uses a quarter of them at
  // least; the surface is a view of them, its rows as long as theirs, so
  // what both sizes cover is where it was.
  const int64_t area = int64_t{width} * height;
  const bool fits = !m_SceneStore.IsEmpty() && width <= m_SceneStore.Width() && height <= m_SceneStore.Height() &&
                    area * 4 >= int64_t{m_SceneStore.Width()} * m_SceneStore.Height();
  if (!fits) {
    // A store made for a new size has room to grow: the sizes of a drag
    // of the border each take one of their own otherwise.
    const bool resizing = !m_SceneStore.IsEmpty();
    const auto room = [resizing](int side) {
      return resizing ? std::min(side + side / 8, JX_WINDOW_BITMAP_MAX_SIDE) : side;
    };
    m_SceneStore = resizing ? Jx_RenderSurface::MakeWholeImageWithRoom(room(width), room(height))
                            : Jx_RenderSurface::MakeWholeImage(width, height);
    ++m_nStoresMade;
  }
  if (m_SceneStore.IsEmpty()) return;
  Jx_PixelSurface view;
  view.width = width;
  view.height = height;
  view.stride = m_SceneStore.Stride();
  view.pixels = m_SceneStore.LockPixels();
  m_SceneStore.UnlockPixels();
  m_SceneSurface = Jx_RenderSurface::WrapPixels(view);
  if (m_SceneSurface.IsEmpty()) return;
  if (fits && keep && !old.IsEmpty()) {
    m_bSceneWhole = true;
    return;
  }
  Jx_RenderCanvas canvas(m_SceneSurface);
  if (fits) Jx_SkCanvasUtil::Clear(canvas, 1);
  if (old.IsEmpty()) return;
  // What both sizes cover is drawn already.
  const Jx_RectF shared{0, 0, double(std::min(old.Width(), width)), double(std::min(old.Height(), height))};
  Jx_RenderPaint paint;
  paint.blendMode = Jx_RenderPaint::kBlendSource;
  canvas.DrawImageRect(old, shared, shared, Jx_RenderFilter{}, paint);
  m_bSceneWhole = true;
}

void Jx_WindowSurface::Settle() {
  if (!m_pContext) return;
  {
    Jx_LightLock lock(m_BackLock);
    m_pContext->Settle();
  }
  if (m_SceneSurface.IsEmpty() || m_SceneStore.IsEmpty()) return;
  const int width = m_SceneSurface.Width(), height = m_SceneSurface.Height();
  if (m_SceneStore.Width() == width && m_SceneStore.Height() == height) return;
  Jx_RenderSurface store;
  Jx_SkiaUtil::MakeRasterSurface(store, width, height);
  if (store.IsEmpty()) return;
  ++m_nStoresMade;
  // Row by row: the drawing surface keeps what it holds.
  const uint8_t* from = m_SceneSurface.LockPixels();
  uint8_t* to = store.LockPixels();
  const int fromStride = m_SceneSurface.Stride(), toStride = store.Stride();
  for (int y = 0; from && to && y < height; ++y)
    std::memcpy(to + int64_t{y} * toStride, from + int64_t{y} * fromStride, size_t(width) * 4);
  store.UnlockPixels();
  m_SceneSurface.UnlockPixels();
  delete m_pSceneCanvas;
  m_pSceneCanvas = nullptr;
  m_SceneSurface = store;
  m_SceneStore = store;
}

size_t Jx_WindowSurface::GetSceneStoreBytes() const {
  return m_SceneStore.IsEmpty() ? 0 : size_t(m_SceneStore.Stride()) * size_t(m_SceneStore.Height());
}

void Jx_WindowSurface::PresentWhole() {
  if (!m_pContext || m_SceneSurface.IsEmpty()) return;
  Jx_LightLock lock(m_BackLock);
  CopyAndPresent(Jx_Rect{0, 0, m_pContext->Width(), m_pContext->Height()});
}

Jx_RenderCanvas* Jx_WindowSurface::GetSceneCanvas() {
  if (m_SceneSurface.IsEmpty()) return nullptr;
  if (!m_pSceneCanvas) m_pSceneCanvas = new Jx_RenderCanvas(m_SceneSurface);
  m_bFrameReady = 1;
  return m_pSceneCanvas;
}

int Jx_WindowSurface::DrawWindowImageBitmap(const Jx_Rect& rect) {
  if (!m_pContext || !m_bFrameReady || m_SceneSurface.IsEmpty()) return 0;
  // Held: the caller brings the whole frame over at once.
  if (m_bHoldPresents) {
    m_bFrameReady = 0;
    return 0;
  }
  Jx_LightLock lock(m_BackLock);
  CopyAndPresent(ToDevice(rect));
  return 0;
}

void Jx_WindowSurface::CopyAndPresent(const Jx_Rect& device) {
  Jx_RenderSurface back = m_pContext->GetBackbufferSurface();
  if (back.IsEmpty()) return;
  {
    // The window shows these pixels: it waits until the frame is whole.
    Jx_MutexLock shown(m_pContext->PresentedLock());
    Jx_RenderCanvas canvas(back);
    const Jx_RectF whole{0, 0, double(m_SceneSurface.Width()), double(m_SceneSurface.Height())};
    Jx_RenderPaint paint;
    const bool sameSize = back.Width() == m_SceneSurface.Width() && back.Height() == m_SceneSurface.Height();
    // Only the rectangle is presented: the rest of the back buffer is not
    // read (a design image, which copies all of it, keeps it whole), so a
    // small repaint no longer clears and copies the whole window.
    if (!m_bLayered && m_DesignImage.Width() <= 0)
      canvas.ClipRect(Jx_RectF{double(device.left), double(device.top), double(device.right), double(device.bottom)},
                      false);
    // Where the drawing surface covers the whole back buffer its pixels are
    // copied, which a clear and a draw over it come to; otherwise the
    // buffer is cleared first.
    if (sameSize) paint.blendMode = Jx_RenderPaint::kBlendSource;
    else Jx_SkCanvasUtil::Clear(canvas, m_bLayered ? 1 : 0);
    canvas.DrawImageRect(m_SceneSurface, whole, whole, Jx_RenderFilter{}, paint);
  }
  m_bFrameReady = 0;
  m_pContext->SwapBuffers(device.left, device.top, device.Width(), device.Height());
  m_bPresented = 1;
}

void Jx_WindowSurface::RepaintInThread(Jx_SGWindowLink* window, const Jx_Rect& rect) {
  if (!window || window->IsDestroying()) return;
  DrawWindowImageBitmap(m_bLayered ? window->GetWindowRect() : rect);
}

void Jx_WindowSurface::SizeBackBuffer(int width, int height) {
  if (!m_pContext) return;
  Jx_LightLock lock(m_BackLock);
  double scale = m_hWnd ? JxPortWndDevicePixelRatio(m_hWnd) : 1.0;
  if (!(scale > 0) || !std::isfinite(scale)) scale = 1.0;
  m_dScale.store(scale, std::memory_order_relaxed);
  // Each side as the native window has it, so that a device pixel of the
  // picture is a pixel of the display.
  if (scale != 1.0 && width > 0 && height > 0) {
    width = JxPortWndDeviceLength(m_hWnd, width);
    height = JxPortWndDeviceLength(m_hWnd, height);
  }
  m_pContext->Resize(width, height);
}

Jx_Rect Jx_WindowSurface::ToDevice(const Jx_Rect& css) const {
  const double scale = GetScale();
  return scale == 1.0 ? css : JxScaleRectOut(css, scale);
}

void Jx_WindowSurface::CopyToDesignImage() {
  if (!m_pContext) return;
  Jx_LightLock lock(m_BackLock);
  Jx_RenderSurface back = m_pContext->GetBackbufferSurface();
  if (back.IsEmpty()) return;
  if (m_DesignImage.Width() != back.Width() || m_DesignImage.Height() != back.Height())
    m_DesignImage.Resize(back.Width(), back.Height());
  Jx_SkiaUtil::Convert_SkImage2JxWindowImageBitmap(back.Copy(), m_DesignImage.GetPixelSurface());
}

// ------------------------------------------------------------ commands

int Jx_SGCMD_InitBackend::ExecuteCommand(Jx_WindowSurface* surface, int width, int height) {
  if (!surface || !surface->GetContext()) return 0;
  surface->SizeBackBuffer(width, height);
  surface->MakeSurface(false);
  return 0;
}

int Jx_SGCMD_InitBackend::Execute() {
  ExecuteCommand(m_pSurface, m_nWidth, m_nHeight);
  delete this;
  return 0;
}

namespace {

// The boxes of the nodes right below the root: when a new size leaves
// them where they were, nothing below them moved either.
std::vector<Jx_Rect> TopRects(Jx_SceneGraph* graph) {
  std::vector<Jx_Rect> rects;
  Jx_SGNodeArray* children = graph->GetRootNode() ? graph->GetRootNode()->GetChildren() : nullptr;
  for (int i = 0; children && i < children->GetSize(); ++i) rects.push_back((*children)[i]->GetBoundRect());
  return rects;
}

enum class Sized { kNone, kWhole, kStrips, kSame };

// Sizes the back buffer and the scene and widens the pending rectangle
// over the whole new area (kWhole); kNone without a back buffer. With
// `strips`, a new size that moves nothing of the scene (and keeps the
// scale) keeps what both sizes cover and leaves the pending rectangle
// alone: `strips` then holds the areas the new size uncovers (kStrips),
// none when the size is the one the back buffer had (kSame: a change of
// the window's state reports its size again, and both the drawing
// surface and the back buffer hold the last frame as they were).
Sized ResizeAndDirty(Jx_SGWindowLink* window, Jx_WindowSurface* surface, int width, int height,
                    std::vector<Jx_Rect>* strips) JX_REQUIRES(g_PreRenderThread) {
  if (!surface || !surface->GetContext()) return Sized::kNone;
  Jx_SceneGraph* graph = window ? window->GetSceneGraph() : nullptr;
  const double scale = surface->GetScale();
  const bool whole = surface->IsSceneWhole();
  const Jx_RenderSurface& scene = surface->GetSceneSurface();
  const int oldWidth = scene.Width(), oldHeight = scene.Height();
  surface->SizeBackBuffer(width, height);
  const bool keep = strips && graph && graph->GetRootNode() && whole && !surface->IsLayered() &&
                    surface->GetScale() == scale && !scene.IsEmpty();
  // The same size again (a state change reports it): the surface stays.
  const Jx_RasterWindowContext* back = surface->GetContext();
  const bool same = keep && back->Width() == oldWidth && back->Height() == oldHeight;
  if (!same) surface->MakeSurface(keep);
  // A tooltip window paints itself with a command of its own, queued after
  // the resize (jx_tooltipwindow.cpp).
  if (!graph) return Sized::kWhole;
  Jx_AutoLock lock(graph->GetLock());
  const Jx_Rect old = graph->GetRootNode() ? graph->GetRootNode()->GetBoundRect() : Jx_Rect{};
  const std::vector<Jx_Rect> before = keep ? TopRects(graph) : std::vector<Jx_Rect>();
  graph->SetSceneSize(width, height);
  if (keep && surface->IsSceneWhole() && old.left == 0 && old.top == 0 && TopRects(graph) == before) {
    if (same && width == old.right && height == old.bottom) return Sized::kSame;
    if (width > old.right) strips->push_back(Jx_Rect{old.right, 0, width, height});
    if (height > old.bottom) strips->push_back(Jx_Rect{0, old.bottom, std::min(width, old.right), height});
    return Sized::kStrips;
  }
  graph->ExpendDirtyRect(Jx_Rect{std::min(width, 0), std::min(height, 0), std::max(width, 0), std::max(height, 0)});
  return Sized::kWhole;
}

}  // namespace

int Jx_SGCMD_ResizeWindowImageBitmap::ExecuteCommand(Jx_SGWindowLink* window, Jx_WindowSurface* surface, int width,
                                                     int height) {
  std::vector<Jx_Rect> strips;
  const Sized sized = ResizeAndDirty(window, surface, width, height, &strips);
  Jx_SceneGraph* graph = window ? window->GetSceneGraph() : nullptr;
  if (sized == Sized::kNone || !graph) return 0;
  // Only what was pending, presented as any change is.
  if (sized == Sized::kSame) {
    graph->PreRenderDirtyRect(0, false, 0);
    return 0;
  }
  // What was pending and what the new size uncovered (all of it, when it
  // moved the scene), then the whole frame at once: the back buffer of a
  // new size holds nothing yet, and a window that showed part of the
  // frame would show the rest of the new area undrawn.
  surface->HoldPresents(true);
  // With something pending (the layout "onresize" made for the size), one
  // walk of the scene draws it and the strips: each walk draws every node
  // it meets whole, so the box around them all costs less than the pieces
  // one by one. The strips count as uncovered, not changed, so that a node
  // that only moved into them keeps its pixels.
  if (!strips.empty() && !graph->GetDirtyRect().IsEmpty()) {
    for (const Jx_Rect& r : strips) graph->ExpendUncoveredRect(r);
    strips.clear();
  }
  graph->PreRenderDirtyRect(0, false, 0);
  for (const Jx_Rect& r : strips) graph->RenderRect(r, false);
  surface->HoldPresents(false);
  if (sized == Sized::kWhole) surface->SetSceneWhole();
  surface->PresentWhole();
  return 0;
}

int Jx_SGCMD_ResizeWindowImageBitmap::Execute() {
  ExecuteCommand(m_pReceiver, m_pSurface, m_nWidth, m_nHeight);
  delete this;
  return 0;
}

int Jx_SGCMD_ResizeWindowImageBitmapWithCallback::ExecuteCommand(Jx_SGWindowLink* window, Jx_WindowSurface* surface,
                                                                 int width, int height) {
  if (ResizeAndDirty(window, surface, width, height, nullptr) == Sized::kNone) return -1;
  if (Jx_SceneGraph* graph = window ? window->GetSceneGraph() : nullptr) {
    graph->PreRenderDirtyRect(1, false, 0);
    window->Copy2DesignWindowImageBitmap();
    window->PostNativeMessage(JX_WM_DESIGN_IMAGE_UPDATED, 1, 0);
  }
  return 0;
}

int Jx_SGCMD_ResizeWindowImageBitmapWithCallback::Execute() {
  ExecuteCommand(m_pReceiver, m_pSurface, m_nWidth, m_nHeight);
  delete this;
  return 0;
}

int Jx_SGCMD_SettleWindowImageBitmap::Execute() {
  // A new size queued meanwhile is not held back: its own wait follows it.
  if (m_pSurface && !Jx_PreRenderManager::GetManager()->IsResizeQueued(m_pReceiver)) {
    m_pSurface->Settle();
    if (Jx_SceneGraph* graph = m_pReceiver ? m_pReceiver->GetSceneGraph() : nullptr) graph->DropKeptStore();
  }
  delete this;
  return 0;
}

int Jx_SGCMD_DrawWindowImageBitmap::ExecuteCommand(Jx_WindowSurface* surface, const Jx_Rect& rect) {
  return surface ? surface->DrawWindowImageBitmap(rect) : 0;
}

int Jx_SGCMD_DrawWindowImageBitmap::Execute() {
  ExecuteCommand(m_pSurface, m_Rect);
  delete this;
  return 0;
}
