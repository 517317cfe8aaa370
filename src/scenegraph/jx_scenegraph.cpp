#include "scenegraph/jx_scenegraph.h"

#include <v8.h>

#include <algorithm>
#include <climits>
#include <utility>

#include "basic/jx_saturate.h"
#include "host/jx_platformglobal.h"
#include "render/jx_rendercanvas.h"
#include "render/jx_skcanvasutil.h"
#include "scenegraph/jx_sgcontrolnode.h"
#include "scenegraph/jx_sgpaint.h"
#include "scenegraph/jx_sgwindowlink.h"

namespace {

// Edges included.
bool ContainsRect(const Jx_Rect& outer, const Jx_Rect& r) {
  return outer.left <= r.left && r.left <= outer.right && outer.top <= r.top && r.top <= outer.bottom &&
         outer.left <= r.right && r.right <= outer.right && outer.top <= r.bottom && r.bottom <= outer.bottom;
}

bool Misses(const Jx_Rect& r, const Jx_Rect& n) {
  return r.left >= n.right || n.left >= r.right || r.top >= n.bottom || n.top >= r.bottom;
}

// Below this many children a scan costs less than a search.
constexpr int kSearchedChildren = 32;

constexpr int kDown = 1, kAcross = 2;

// The start and end of a box along the axis, in order.
void Span(const Jx_Rect& r, int axis, int32_t& start, int32_t& end) {
  const int32_t a = axis == kDown ? r.top : r.left, b = axis == kDown ? r.bottom : r.right;
  start = std::min(a, b);
  end = std::max(a, b);
}

// Whether a node's real rectangle comes from its own box alone: not from
// overflowing children and not enlarged by its own scale. Conversions and
// clips only ever move its edges inward or map them in order.
bool StaysInBox(Jx_SGNode* n) {
  if (n->m_nScale > 100) return false;
  if (!n->m_bOverflow) return true;
  const Jx_SGNodeArray* children = n->GetChildren();
  return !children || children->GetSize() == 0;
}

// Whether the boxes' starts and ends both never go back from one child to
// the next along the axis.
bool Ordered(const Jx_SGNodeArray& children, int axis) {
  int32_t start = INT32_MIN, end = INT32_MIN;
  for (int i = 0; i < children.GetSize(); ++i) {
    int32_t s, e;
    Span(children[i]->GetBoundRect(), axis, s, e);
    if (s < start || e < end) return false;
    start = s;
    end = e;
  }
  return true;
}

// The axis along which every child stays in its box and the boxes follow
// the children's order; of two (a single row, a single column), the one
// the boxes spread along; 0 when none.
int OrderAxis(const Jx_SGNodeArray& children) {
  for (int i = 0; i < children.GetSize(); ++i)
    if (!StaysInBox(children[i])) return 0;
  const bool down = Ordered(children, kDown), across = Ordered(children, kAcross);
  if (!down || !across) return down ? kDown : across ? kAcross : 0;
  auto spread = [&](int axis) {
    int32_t s0, e0, s1, e1;
    Span(children[0]->GetBoundRect(), axis, s0, e0);
    Span(children[children.GetSize() - 1]->GetBoundRect(), axis, s1, e1);
    return int64_t{s1} - s0;
  };
  return spread(kAcross) > spread(kDown) ? kAcross : kDown;
}

// A child's box carried to window space through the parent's conversions
// without any clip.
Jx_Rect Unclipped(Jx_SGNode* parent, const Jx_Rect& box) {
  Jx_Rect r;
  Span(box, kAcross, r.left, r.right);
  Span(box, kDown, r.top, r.bottom);
  for (Jx_SGNode* up = parent; up; up = up->GetParent()) {
    const int32_t overflow = up->m_bOverflow;
    up->m_bOverflow = 1;
    up->ConvFromChildBoundRect(r);
    up->m_bOverflow = overflow;
  }
  return r;
}

}  // namespace

// Every conversion to window space keeps the order of coordinates and a
// clip only moves edges inward, so a child whose box, carried to the window
// unclipped, ends before the rectangle starts (or starts after it ends)
// misses it, and so does a clipped-away child (its real rectangle is empty
// at the origin) unless the rectangle holds the origin. When the boxes
// follow the children's order, the children that can meet the rectangle
// are one run, found by two binary searches.
void Jx_SceneGraph::MeetingChildren(Jx_SGNode* node, const Jx_Rect& rect, int& first, int& last) {
  Jx_SGNodeArray* children = node->GetChildren();
  first = 0;
  last = children ? children->GetSize() : 0;
  if (!node->IsContainer()) return;
  auto* container = static_cast<Jx_SGContainerBaseNode*>(node);
  const uint64_t serial = JxSGLayoutSerial();
  const bool aroundOrigin = rect.left < 0 && rect.right > 0 && rect.top < 0 && rect.bottom > 0;
  if (last < kSearchedChildren || rect.IsEmpty() || aroundOrigin) return;
  if (container->m_nChildOrderSerial != serial) {
    container->m_nChildOrderAxis = OrderAxis(*children);
    container->m_nChildOrderSerial = serial;
  }
  const int axis = container->m_nChildOrderAxis;
  if (!axis) return;
  int32_t from, to;
  Span(rect, axis, from, to);
  auto mapped = [&](int i, int32_t& start, int32_t& end) {
    Span(Unclipped(node, (*children)[i]->GetBoundRect()), axis, start, end);
  };
  // The first child that does not end before the rectangle starts.
  int lo = 0, hi = last;
  while (lo < hi) {
    const int mid = lo + (hi - lo) / 2;
    int32_t start, end;
    mapped(mid, start, end);
    if (end <= from) lo = mid + 1;
    else hi = mid;
  }
  first = lo;
  // The first child from there that starts after the rectangle ends.
  hi = last;
  while (lo < hi) {
    const int mid = lo + (hi - lo) / 2;
    int32_t start, end;
    mapped(mid, start, end);
    if (start >= to) hi = mid;
    else lo = mid + 1;
  }
  last = lo;
}

Jx_SceneGraph::Jx_SceneGraph()
    : m_pRoot(new Jx_SGScrollableContainerNode(JX_NODETYPE_SCROLLABLE)),
      m_pHolding(new Jx_SGContainerNode(JX_NODETYPE_CONTAINER)) {}

Jx_SceneGraph::Jx_SceneGraph(int width, int height) : Jx_SceneGraph() { SetSceneSize(width, height); }

Jx_SceneGraph::~Jx_SceneGraph() { Destroy(); }

int Jx_SceneGraph::Destroy() {
  Jx_AutoLock lock(m_Lock);
  if (m_pRoot) {
    m_pRoot->DeleteElementHandle();
    m_pRoot->Destroy();
    m_pRoot = nullptr;
  }
  if (m_pHolding) {
    m_pHolding->DeleteElementHandle();
    m_pHolding->Destroy();
    m_pHolding = nullptr;
  }
  m_OpacityStack.RemoveAll();
  m_Pending = Pending();
  return 0;
}

void Jx_SceneGraph::SetOwnerWindow(Jx_SGWindowLink* window) {
  m_pWindow = window;
  if (m_pRoot) m_pRoot->m_pWindow = window;
  if (m_pHolding) m_pHolding->m_pWindow = window;
}

// ---- delay counters

int* Jx_SceneGraph::DelayCounter(int kind) {
  if (kind == 1) return &m_nDelayCnt1;
  if (kind == 2) return &m_nDelayCnt2;
  return nullptr;
}

int Jx_SceneGraph::IncDelayCnt(int kind, Jx_ThreadMutex* mutex) {
  Jx_AutoLock lock(mutex);
  int* counter = DelayCounter(kind);
  return counter ? ++*counter : 0;
}

int Jx_SceneGraph::DecDelayCnt(int kind, Jx_ThreadMutex* mutex) {
  Jx_AutoLock lock(mutex);
  int* counter = DelayCounter(kind);
  return counter ? --*counter : 0;
}

int Jx_SceneGraph::GetDelayCnt(int kind, Jx_ThreadMutex* mutex) {
  Jx_AutoLock lock(mutex);
  int* counter = DelayCounter(kind);
  return counter ? *counter : 0;
}

void Jx_SceneGraph::ResetDelayCnt(int kind, Jx_ThreadMutex* mutex) {
  Jx_AutoLock lock(mutex);
  if (int* counter = DelayCounter(kind)) *counter = 0;
}

// ---- dirty rectangles

int Jx_SceneGraph::Widen(const Jx_Rect& rect, bool clip, int kind) {
  Jx_AutoLock lock(m_Lock);
  if (static_cast<int64_t>(rect.right) - rect.left < 1 && static_cast<int64_t>(rect.bottom) - rect.top < 1) return -1;
  const Jx_Rect r{JxClampToInt32(int64_t{rect.left} - 1), JxClampToInt32(int64_t{rect.top} - 1),
                  JxClampToInt32(int64_t{rect.right} + 1), JxClampToInt32(int64_t{rect.bottom} + 1)};
  if (kind == 0 && m_Pending.damage.size() < kKeptChanges) {
    m_Pending.damage.push_back(r);
  } else if (kind == 1 && m_Pending.geometry.size() < kKeptChanges) {
    Geometry uncovered;
    uncovered.after = r;
    m_Pending.geometry.push_back(uncovered);
  } else if (kind != 2) {
    m_Pending.lost = true;
  }
  Jx_Rect& d = m_rcDirty;
  if (d.IsEmpty()) {
    d = r;
  } else {
    d = {std::min(d.left, r.left), std::min(d.top, r.top), std::max(d.right, r.right), std::max(d.bottom, r.bottom)};
  }
  if (clip && m_pWindow) {
    const Jx_Rect w = m_pWindow->GetWindowRect();
    const int32_t width = w.right - w.left;
    const int32_t height = w.bottom - w.top;
    d.right = std::min(d.right, std::max(width, 0));
    d.bottom = std::min(d.bottom, std::max(height, 0));
    d.left = std::max(d.left, std::min(width, 0));
    d.top = std::max(d.top, std::min(height, 0));
  }
  if (m_pWindow && !d.IsEmpty()) m_pWindow->OnDirtyRectWidened();
  return 0;
}

int Jx_SceneGraph::ExpendDirtyRect(const Jx_Rect& rect) { return Widen(rect, true); }
int Jx_SceneGraph::ExpendUncoveredRect(const Jx_Rect& rect) { return Widen(rect, true, 1); }
int Jx_SceneGraph::ExpendDirtyRectNotClippingWindow(const Jx_Rect& rect) { return Widen(rect, false); }

int Jx_SceneGraph::RefreshNode(Jx_SGNode* node) {
  if (!node) return -1;
  Jx_AutoLock lock(m_Lock);
  Jx_Rect r;
  node->GetRealBoundRect(r, 1);
  ExpendDirtyRect(r);
  return 0;
}

Jx_Rect Jx_SceneGraph::GetDirtyRect() {
  Jx_AutoLock lock(m_Lock);
  return m_rcDirty;
}

void Jx_SceneGraph::SetDirectRepaintRect(const Jx_Rect& rect) {
  Jx_AutoLock lock(m_Lock);
  m_rcDirect = rect;
}

Jx_Rect Jx_SceneGraph::GetDirectRepaintRect() {
  Jx_AutoLock lock(m_Lock);
  return m_rcDirect;
}

int Jx_SceneGraph::PreRenderDirtyRect(int, bool present, int direct) {
  Jx_Rect r;
  Pending pending;
  {
    // Taken and cleared under the lock, so a widening on another thread
    // lands either in this repaint or in the next.
    Jx_AutoLock lock(m_Lock);
    if (direct) {
      r = m_rcDirect;
    } else {
      if (m_rcDirty.IsEmpty()) {
        m_Pending = Pending();
        return 0;
      }
      m_rcDirect = Jx_Rect{};
      r = m_rcDirty;
      m_rcDirty = Jx_Rect{};
      std::swap(pending, m_Pending);
    }
  }
  if (direct) {
    RenderRect(r, present);
    return 0;
  }
  return Render(r, present, &pending);
}

// ---- the repaint road

int Jx_SceneGraph::RenderRect(const Jx_Rect& rect, bool present) {
  {
    // What this paints over is no longer the last frame a pending move
    // could take its pixels from.
    Jx_AutoLock lock(m_Lock);
    for (const Geometry& g : m_Pending.geometry)
      if (g.moved && !(rect.left >= g.before.right || g.before.left >= rect.right || rect.top >= g.before.bottom ||
                       g.before.top >= rect.bottom))
        m_Pending.lost = true;
  }
  return Render(rect, present, nullptr);
}

int Jx_SceneGraph::Render(const Jx_Rect& rect, bool present, const Pending* pending) {
  Jx_SGWindowLink* window = m_pWindow;
  if (!window) return 0;
  Jx_RenderCanvas* canvas = window->GetBackBufferCanvas();
  if (!canvas) return -1;
  Jx_Rect r = rect;
  bool invalidate = false;
  const double ratio = window->GetDevicePixelRatio();
  {
    // The walk reads real rectangles, which hit tests on other threads
    // recompute under the same lock.
    Jx_AutoLock lock(m_Lock);
    Jx_SGNode* drawRoot = FindDrawRootNode(r);
    const int design = drawRoot ? drawRoot->IsDesignMode() : Jx_PlatformGlobal::GetDesignModeDefault();
    if (design) ExpandRectForSteps(drawRoot, r);
    // Taken before anything is painted over the last frame.
    std::vector<KeptMove> kept;
    if (pending && !design) kept = KeepMovedPixels(*pending, canvas, ratio);
    Jx_SGKeptMovesScope keptScope(kept.empty() ? nullptr : &kept);
    Jx_SkCanvasUtil::Save(*canvas);
    if (ratio != 1.0) {
      // The scene is in CSS pixels, the back buffer in device pixels: the
      // clip takes whole device pixels (a repaint leaves no half-drawn
      // pixel at its edges), and the walk covers every one of them.
      const Jx_Rect device = JxScaleRectOut(r, ratio);
      canvas->ClipRect(Jx_RectF{double(device.left), double(device.top), double(device.right), double(device.bottom)},
                       false);
      canvas->ScaleToDevice(ratio);
      r = JxScaleRectOut(device, 1 / ratio);
    } else {
      Jx_SkCanvasUtil::ClipRect(*canvas, r);
    }
    CullNodes(m_pRoot, r);
    // Below the root an opaque control covers the rectangle: no clear.
    if (design || drawRoot == m_pRoot) canvas->ClearAhead(window->IsLayeredWindow() ? 0x00000000u : 0xFFFFFFFFu);
    if (!design) window->UpdateWrapperListVisible();
    MakeRenderRequest(canvas, m_pRoot);
    Jx_SkCanvasUtil::Restore(*canvas);
    invalidate = design || m_nRenderingType != 0;
  }
  if (invalidate) window->InvalidateRect(r);
  else window->RepaintWindow_InThread(r, present);
  return 0;
}

Jx_SGNode* Jx_SceneGraph::FindDrawRootNode(const Jx_Rect& rect) {
  Jx_AutoLock lock(m_Lock);
  Jx_SGNode* n = m_pRoot;
  if (!n) return nullptr;
  for (;;) {
    Jx_SGNodeArray* children = n->GetChildren();
    if (!children) break;
    int count = 0;
    Jx_SGNode* last = nullptr;
    int from, to;
    MeetingChildren(n, rect, from, to);
    for (int i = from; i < to; ++i) {
      Jx_SGNode* child = (*children)[i];
      Jx_Rect cr;
      child->GetRealBoundRect(cr, 0);
      if (ContainsRect(cr, rect)) {
        ++count;
        last = child;
      }
    }
    if (count != 1) break;
    n = last;
  }
  // A leaf paints only part of its box, so it climbs like every other node.
  while (!CheckOpaqueNode(n) && n->GetParent()) n = n->GetParent();
  return n;
}

int Jx_SceneGraph::CheckOpaqueNode(Jx_SGNode* node) {
  if (!node || node->GetNodeType() != JX_NODETYPE_CONTROL) return 0;
  auto* control = static_cast<Jx_SGControlNode*>(node);
  const JX_SG_BACKGROUND_INFO* bg = control->m_pBackground;
  if (!bg || !bg->bColorPresent || (bg->color >> 24) != 0xff) return 0;
  if (const tagJX_SG_BORDER_INFO* b = control->m_pBorder) {
    if (b->bRounded == 1) return 0;
    for (const JX_SG_BORDER_LINE* line : {b->pMain, b->pLeft, b->pTop, b->pRight, b->pBottom})
      if (line && line->style >= JX_SG_LINE_DOTTED) return 0;
  }
  if (control->m_nOpacity < 100) return 0;
  Jx_Rect n;
  control->GetRealBoundRect(n, 0);
  for (Jx_SGNode* up = node->GetParent(); up; up = up->GetParent()) {
    if (up->GetNodeType() != JX_NODETYPE_CONTROL) continue;
    const tagJX_SG_BORDER_INFO* b = static_cast<Jx_SGControlNode*>(up)->m_pBorder;
    if (!b || b->bRounded != 1 || !b->pRound) continue;
    Jx_Rect a;
    up->GetRealBoundRect(a, 0);
    const JX_SG_BORDER_ROUND_INFO& round = *b->pRound;
    // Corner boxes: top-left, top-right, bottom-right, bottom-left.
    const int32_t cx[4] = {a.left, a.right, a.right, a.left};
    const int32_t cy[4] = {a.top, a.top, a.bottom, a.bottom};
    const int32_t sx[4] = {1, -1, -1, 1};
    const int32_t sy[4] = {1, 1, -1, -1};
    for (int i = 0; i < 4; ++i) {
      if (!(round.corners & (1u << i))) continue;
      const int32_t x2 = cx[i] + sx[i] * round.rx[i];
      const int32_t y2 = cy[i] + sy[i] * round.ry[i];
      const Jx_Rect box{std::min(cx[i], x2), std::min(cy[i], y2), std::max(cx[i], x2), std::max(cy[i], y2)};
      if (n.left < box.right && n.right > box.left && n.top < box.bottom && n.bottom > box.top) return 0;
    }
  }
  return 1;
}

void Jx_SceneGraph::CullNodes(Jx_SGNode* node, const Jx_Rect& rect) {
  if (!node) return;
  if (node->GetParent()) {
    Jx_Rect nr;
    node->GetRealBoundRect(nr, 0);
    if (Misses(rect, nr)) {
      node->m_bCulled = 1;
      return;
    }
    node->m_bCulled = 0;
  }
  Jx_SGNodeArray* children = node->GetChildren();
  if (!children) return;
  // Read before the search: a change meanwhile makes painting look at
  // every child again.
  const uint64_t serial = JxSGLayoutSerial();
  int first, last;
  MeetingChildren(node, rect, first, last);
  if (node->IsContainer()) {
    auto* container = static_cast<Jx_SGContainerBaseNode*>(node);
    container->m_nCullFirst = first;
    container->m_nCullLast = last;
    container->m_nCullSerial = serial;
  }
  for (int i = first; i < last; ++i) CullNodes((*children)[i], rect);
}

void Jx_SceneGraph::ResetCulling(Jx_SGNode* node) {
  Jx_AutoLock lock(m_Lock);
  if (!node) node = m_pRoot;
  if (!node) return;
  Jx_Rect r;
  node->GetRealBoundRect(r, 1);
  CullNodes(node, r);
}

void Jx_SceneGraph::ExpandRectForSteps(Jx_SGNode* node, Jx_Rect& rect) {
  if (!node) return;
  if (node->GetNodeType() == JX_NODETYPE_CONTROL) {
    auto* control = static_cast<Jx_SGControlNode*>(node);
    if (control->GetStepCount() > 1) {
      Jx_Rect cr;
      control->GetRealBoundRect(cr, 1);
      rect.left = std::min(rect.left, cr.left);
      rect.top = std::min(rect.top, cr.top);
      const int64_t reach = int64_t{cr.right} + int64_t{control->GetStepCount() - 1} * control->GetStepWidth();
      rect.right = std::max(rect.right, JxClampToInt32(reach));
      rect.bottom = std::max(rect.bottom, cr.bottom);
    }
  }
  if (Jx_SGNodeArray* children = node->GetChildren())
    for (int i = 0; i < children->GetSize(); ++i) ExpandRectForSteps((*children)[i], rect);
}

int Jx_SceneGraph::MakeRenderRequest(Jx_RenderCanvas* canvas, Jx_SGNode* node) {
  if (node && !node->m_bCulled && node->IsVisible()) node->MakeRenderRequest(canvas);
  return 0;
}

// ---- size and zoom

void Jx_SceneGraph::SetSceneSize(int width, int height) {
  if (!m_pRoot) return;
  m_pRoot->SetBoundRect({width < 0 ? width : 0, height < 0 ? height : 0, width < 0 ? 0 : width, height < 0 ? 0 : height});
  m_pRoot->UpdateRealBoundRect(1);
}

void Jx_SceneGraph::SetSceneZoom(int percent) {
  if (!m_pRoot || !m_pRoot->SetScale(percent)) return;
  // Every real rectangle below the root moves with the zoom.
  m_pRoot->UpdateRealBoundRect(1);
  Jx_Rect r;
  m_pRoot->GetUpdateBoundRect(r, 1, 0);
  ExpendDirtyRect(r);
}

// ---- locked queries

Jx_SGNode* Jx_SceneGraph::GetNodeFromElement(v8::Local<v8::Object> object) {
  Jx_AutoLock lock(m_Lock);
  return m_pRoot ? m_pRoot->FindFromKeyElement(object) : nullptr;
}

int Jx_SceneGraph::GetClientRect(Jx_SGNode* node, Jx_Rect& out) {
  Jx_AutoLock lock(m_Lock);
  node->GetClientRect(out);
  return 0;
}

int Jx_SceneGraph::GetClientRectForParent(Jx_SGNode* node, Jx_Rect& out) {
  Jx_AutoLock lock(m_Lock);
  node->GetClientRectForParent(out);
  return 0;
}

int Jx_SceneGraph::GetElementBoundRect(Jx_SGNode* node, Jx_Rect& out) {
  Jx_AutoLock lock(m_Lock);
  node->GetUpdateBoundRect(out, 0, 0);
  return 0;
}

int Jx_SceneGraph::GetElementRect(Jx_SGNode* node, Jx_Rect& out) {
  Jx_AutoLock lock(m_Lock);
  node->GetRealBoundRect(out, 0);
  return 0;
}
