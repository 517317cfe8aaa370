// Moved content keeps its pixels. A node that only moved since the last
// frame (a form laid out again for a new window size centres its cards)
// would be painted again whole at its new place, its text laid out and its
// shadow drawn anew; when what lies under it, over it and around it shows
// that its pixels there are the ones it left at its old place, the frame
// copies them instead. The frame still paints everything else its
// rectangle meets, so the area the node left and whatever covers it now
// come out as a full repaint draws them.
//
// The copy is sound only where painting at the new place differs from
// painting at the old one by the move alone, so a node keeps its pixels
// only when:
// - the back buffer holds the last frame whole, the window's scale maps
//   the move to whole device pixels, and no scale, round clip, opacity or
//   effect of an ancestor treats the two places apart;
// - its parent is an opaque control of one colour whose client area holds
//   both places (under the node, at either place, is that colour alone);
// - nothing painted before it meets either place, and nothing painted
//   after it meets the old one (no sibling, as it is now, and no change
//   that widened the pending rectangle there, as it was then);
// - nothing inside it changed or moved, no ancestor moved, and its
//   rectangle now is the one its move gave it.
// Where any of this is not known, the node is painted as before.
#include <algorithm>
#include <cmath>

#include "basic/jx_saturate.h"
#include "render/jx_pixelsurface.h"
#include "render/jx_rendercanvas.h"
#include "scenegraph/jx_scenegraph.h"
#include "scenegraph/jx_sgcontrolnode.h"
#include "scenegraph/jx_sgpaint.h"
#include "scenegraph/jx_sgrecords.h"
#include "scenegraph/jx_sgwindowlink.h"

namespace {

thread_local const std::vector<Jx_SceneGraph::KeptMove>* t_pKeptMoves = nullptr;

// Past this many nodes under a moved node, or children beside it, the
// checks would cost more than the painting they spare.
constexpr int kLargestKeptSubtree = 4096;
// The tallest image there is.
constexpr int64_t kLargestImageSide = 32767;
constexpr int kLargestSiblingCount = 1024;

bool Meets(const Jx_Rect& a, const Jx_Rect& b) {
  return !(a.left >= b.right || b.left >= a.right || a.top >= b.bottom || b.top >= a.bottom);
}

bool Holds(const Jx_Rect& outer, const Jx_Rect& r) {
  return outer.left <= r.left && outer.top <= r.top && r.right <= outer.right && r.bottom <= outer.bottom;
}

Jx_SGControlNode* ControlOf(Jx_SGNode* node) {
  return node && node->GetNodeType() == JX_NODETYPE_CONTROL ? static_cast<Jx_SGControlNode*>(node) : nullptr;
}

// One colour over the whole box, or nothing: no image, no gradient.
bool PlainBackground(const JX_SG_BACKGROUND_INFO* bg) {
  return !bg || (!bg->image.Get() && !bg->pGradient && bg->brushStyle != JX_SG_BRUSH_GRADIENT);
}

// Nothing the control paints of its own depends on where it is or how
// large, beyond its box.
bool PaintsOnlyItsBox(Jx_SGControlNode* control) {
  return !control->m_pEdgeImage && !control->m_bDotVisible && !control->m_pTransition && !control->m_bStepMode &&
         control->m_StepClones.GetSize() == 0 && PlainBackground(control->m_pBackground);
}

bool IsAmong(const Jx_SGNode* node, const std::vector<const Jx_SGNode*>& nodes) {
  for (const Jx_SGNode* n : nodes)
    if (n == node) return true;
  return false;
}

// The subtree paints alike at any whole-pixel place (no plug-in window, no
// effect, no step clone) and holds none of `changed`; `count` counts its
// nodes against the bound.
bool PaintsAlikeMoved(Jx_SGNode* node, const std::vector<const Jx_SGNode*>& changed, int& count) {
  if (++count > kLargestKeptSubtree || IsAmong(node, changed)) return false;
  if (node->GetNodeType() == JX_NODETYPE_WRAPPER) return false;
  if (Jx_SGControlNode* control = ControlOf(node))
    if (control->m_pTransition || control->m_bStepMode || control->m_StepClones.GetSize()) return false;
  if (Jx_SGNodeArray* children = node->GetChildren())
    for (int i = 0; i < children->GetSize(); ++i)
      if (!PaintsAlikeMoved((*children)[i], changed, count)) return false;
  return true;
}

// The parent's client area in window coordinates (within what clips it).
Jx_Rect ClientInWindow(Jx_SGNode* parent) {
  const Jx_Rect real = JxRealBoundRect(parent, 0), bound = parent->GetBoundRect();
  Jx_Rect client;
  parent->GetClientRectForParent(client);
  return Jx_Rect{real.left + (client.left - bound.left), real.top + (client.top - bound.top),
                 real.right - (bound.right - client.right), real.bottom - (bound.bottom - client.bottom)};
}

Jx_Rect Scaled(const Jx_Rect& r, int k) { return Jx_Rect{r.left * k, r.top * k, r.right * k, r.bottom * k}; }

}  // namespace

Jx_SGKeptMovesScope::Jx_SGKeptMovesScope(const std::vector<Jx_SceneGraph::KeptMove>* kept)
    : m_pOuter(t_pKeptMoves) {
  t_pKeptMoves = kept;
}

Jx_SGKeptMovesScope::~Jx_SGKeptMovesScope() { t_pKeptMoves = m_pOuter; }

bool JxSGPutKeptPixels(Jx_SGNode* node, Jx_RenderCanvas* canvas) {
  if (!t_pKeptMoves) return false;
  for (const Jx_SceneGraph::KeptMove& kept : *t_pKeptMoves)
    if (kept.node == node) return canvas->PutPixels(kept.pixels, kept.x, kept.y);
  return false;
}

bool Jx_SceneGraph::PaintsNothing(Jx_SGNode* node) {
  if (!node) return false;
  const int32_t type = node->GetNodeType();
  if (type == JX_NODETYPE_NODE) return true;
  if (type != JX_NODETYPE_CONTAINER && type != JX_NODETYPE_SCROLLABLE) return false;
  Jx_SGNodeArray* children = node->GetChildren();
  return !children || children->GetSize() == 0;
}

bool Jx_SceneGraph::IsPlainBox(Jx_SGNode* node) {
  Jx_SGControlNode* control = ControlOf(node);
  return control && !control->m_pBorder && !control->m_pBoxShadow && PaintsOnlyItsBox(control) &&
         !control->IsDesignMode();
}

void Jx_SceneGraph::NoteGeometry(Jx_SGNode* node, const Jx_Rect& before, const Jx_Rect& after, const Jx_Point* moved) {
  Widen(before, true, 2);
  Widen(after, true, 2);
  if (moved) {
    // A node moved twice in one frame left its pixels where it was first.
    for (Geometry& g : m_Pending.geometry)
      if (g.moved && g.node == node) {
        g.after = after;
        g.dx = JxClampToInt32(int64_t{g.dx} + moved->x);
        g.dy = JxClampToInt32(int64_t{g.dy} + moved->y);
        return;
      }
  }
  if (m_Pending.geometry.size() >= kKeptChanges) {
    m_Pending.lost = true;
    return;
  }
  Geometry g;
  g.node = node;
  g.before = before;
  g.after = after;
  g.scene = m_pRoot ? JxRealBoundRect(m_pRoot, 0) : Jx_Rect{};
  g.moved = moved != nullptr;
  if (moved) g.dx = moved->x, g.dy = moved->y;
  m_Pending.geometry.push_back(g);
}

bool Jx_SceneGraph::CanKeepPixels(const Pending& pending, const Geometry& move, Jx_Rect& to) {
  Jx_SGNode* node = move.node;
  const Jx_Rect& from = move.before;
  // Where the move took it, whole: the scene may have grown since.
  to = JxRealBoundRect(node);
  const Jx_Rect moved{from.left + move.dx, from.top + move.dy, from.right + move.dx, from.bottom + move.dy};
  if (from.IsEmpty() || to != moved || !node->IsVisibleInTree()) return false;
  // Both places lie in the scene, the old one as it was and as it is.
  const Jx_Rect scene = JxRealBoundRect(m_pRoot, 0);
  if (!Holds(move.scene, from) || !Holds(scene, from) || !Holds(scene, to)) return false;

  Jx_SGNode* parent = node->GetParent();
  Jx_SGControlNode* backdrop = ControlOf(parent);
  if (!backdrop || !CheckOpaqueNode(backdrop) || !PaintsOnlyItsBox(backdrop)) return false;
  const Jx_Rect client = ClientInWindow(backdrop);
  if (!Holds(client, from) || !Holds(client, to)) return false;
  for (Jx_SGNode* up = parent; up; up = up->GetParent()) {
    if (up->m_nScale != 100) return false;
    if (Jx_SGControlNode* control = ControlOf(up)) {
      if (control->m_nOpacity < 100 || control->m_pTransition) return false;
      if (control->m_pBorder && control->m_pBorder->bRounded) return false;
    }
  }

  // Changes that widened the pending rectangle on their own may have
  // changed what either place shows.
  for (const Jx_Rect& d : pending.damage)
    if (Meets(d, from) || Meets(d, to)) return false;
  std::vector<const Jx_SGNode*> changed;
  for (const Geometry& g : pending.geometry) {
    if (&g == &move) continue;
    if (!g.node) {
      // Nothing of the last frame lay where the window uncovered.
      if (Meets(g.after, from)) return false;
      continue;
    }
    changed.push_back(g.node);
    if (g.node == parent) {
      // The backdrop held the old place before it changed size too.
      if (g.moved || !Holds(g.before, from)) return false;
      continue;
    }
    if (g.moved)
      for (Jx_SGNode* up = parent; up; up = up->GetParent())
        if (up == g.node) return false;
    // What lay at the old place before it moved or changed size.
    if (Meets(g.before, from)) return false;
  }
  int count = 0;
  if (!PaintsAlikeMoved(node, changed, count)) return false;

  // Painted before the node, nothing may meet the new place; before or
  // after it, nothing may have lain on the old one. A sibling lies where
  // it lay unless it moved or changed size, whose old place was looked at
  // above.
  Jx_SGNodeArray* siblings = parent->GetChildren();
  if (!siblings || siblings->GetSize() > kLargestSiblingCount) return false;
  bool before = true;
  for (int i = 0; i < siblings->GetSize(); ++i) {
    Jx_SGNode* sibling = (*siblings)[i];
    if (sibling == node) {
      before = false;
      continue;
    }
    if (!sibling->IsVisible() || PaintsNothing(sibling)) continue;
    const Jx_Rect r = JxRealBoundRect(sibling);
    if ((before && Meets(r, to)) || (!IsAmong(sibling, changed) && Meets(r, from))) return false;
  }
  return true;
}

std::vector<Jx_SceneGraph::KeptMove> Jx_SceneGraph::KeepMovedPixels(const Pending& pending, Jx_RenderCanvas* canvas,
                                                                    double ratio) {
  std::vector<KeptMove> kept;
  if (pending.lost || !m_pRoot || !m_pWindow || !m_pWindow->HoldsLastFrame()) return kept;
  // A move of whole CSS pixels is one of whole device pixels.
  if (!(ratio >= 1 && ratio <= 8 && std::floor(ratio) == ratio)) return kept;
  const int k = int(ratio);
  struct Taken {
    const Geometry* move;
    Jx_Rect from, to;
  };
  std::vector<Taken> taken;
  int width = 0;
  int64_t height = 0;
  for (const Geometry& g : pending.geometry) {
    Jx_Rect to;
    if (!g.moved || !g.node || !CanKeepPixels(pending, g, to)) continue;
    const Jx_Rect from = Scaled(g.before, k);
    if (from.IsEmpty()) continue;
    taken.push_back({&g, from, to});
    width = std::max(width, from.Width());
    height += from.Height();
  }
  if (taken.empty() || height > kLargestImageSide) return kept;
  // One store holds them all, one under the other.
  if (m_KeptStore.Width() < width || m_KeptStore.Height() < height)
    m_KeptStore = Jx_RenderSurface::MakeWholeImageWithRoom(std::max(width, m_KeptStore.Width()),
                                                           int(std::max(height, int64_t{m_KeptStore.Height()})));
  uint8_t* store = m_KeptStore.LockPixels();
  m_KeptStore.UnlockPixels();
  if (!store) return kept;
  int top = 0;
  for (const Taken& t : taken) {
    Jx_PixelSurface view;
    view.width = t.from.Width();
    view.height = t.from.Height();
    view.stride = m_KeptStore.Stride();
    view.pixels = store + int64_t{top} * view.stride;
    Jx_RenderSurface pixels = Jx_RenderSurface::WrapPixels(view);
    if (pixels.IsEmpty() || !canvas->CopyPixels(t.from, pixels)) continue;
    top += view.height;
    kept.push_back({t.move->node, std::move(pixels), t.to.left * k, t.to.top * k});
  }
  return kept;
}
