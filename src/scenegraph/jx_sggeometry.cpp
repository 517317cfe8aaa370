// Node geometry: client areas, update and real rectangles, conversions
// between a child's space and its parent's, and points between node and
// window space. Nothing here locks: callers hold the graph's lock.
#include <algorithm>
#include <cstdint>

#include "scenegraph/jx_sgcontainernode.h"
#include "scenegraph/jx_sgcontrolnode.h"
#include "scenegraph/jx_sgicontextnode.h"
#include "scenegraph/jx_sginputnode.h"
#include "scenegraph/jx_sgtextnode.h"

namespace {

// Swaps crossed edges, which arise when insets exceed the size, so that left never lies beyond
// right nor top beyond bottom.
void Normalize(Jx_Rect& r) {
  if (r.right < r.left) std::swap(r.left, r.right);
  if (r.bottom < r.top) std::swap(r.top, r.bottom);
}

// (v x percent + 50) / 100 in 64 bits, truncated toward zero.
int32_t ScaleValue(int32_t v, int32_t percent) {
  // The added 50 rounds positive values to the nearest but pulls negative ones toward zero: at 100
  // percent, -1 gives -50 / 100 = 0. The callers' tests for a scale of 100 are therefore more than
  // a shortcut.
  return static_cast<int32_t>((static_cast<int64_t>(v) * percent + 50) / 100);
}

// Each edge is rounded by itself, so a width can differ from the scaled width: at 50 percent the
// edges 1 and 2 both become 1.
void ScaleRect(Jx_Rect& r, int32_t percent) {
  r.left = ScaleValue(r.left, percent);
  r.top = ScaleValue(r.top, percent);
  r.right = ScaleValue(r.right, percent);
  r.bottom = ScaleValue(r.bottom, percent);
}

// Scales about the point (x, y).
void ScaleRectAbout(Jx_Rect& r, int32_t percent, int32_t x, int32_t y) {
  // Shifting the fixed point to the origin and back keeps it in place: 10 to 30 about 10 at 150
  // percent becomes 10 to 40.
  Jx_Rect moved{r.left - x, r.top - y, r.right - x, r.bottom - y};
  ScaleRect(moved, percent);
  r = {moved.left + x, moved.top + y, moved.right + x, moved.bottom + y};
}

void Offset(Jx_Rect& r, int32_t dx, int32_t dy) {
  r.left += dx;
  r.right += dx;
  r.top += dy;
  r.bottom += dy;
}

// An empty rectangle gets no special treatment: its coordinates still stretch the result.
void Unite(Jx_Rect& out, const Jx_Rect& r) {
  out.left = std::min(out.left, r.left);
  out.top = std::min(out.top, r.top);
  out.right = std::max(out.right, r.right);
  out.bottom = std::max(out.bottom, r.bottom);
}

// Moves r by c's origin and, without overflow, cuts it to c. 1, or 0 with
// r emptied when nothing is left.
int PlaceInParent(Jx_Rect& r, const Jx_Rect& c, int overflow) {
  // With c from 10 to 60, a child from 40 to 80 moves to 50 to 90 and is cut to 50 to 60. With
  // overflow the result is 1 even for an empty rectangle.
  Offset(r, c.left, c.top);
  if (overflow) return 1;
  r.right = std::min(r.right, c.right);
  r.bottom = std::min(r.bottom, c.bottom);
  r.left = std::max(r.left, c.left);
  r.top = std::max(r.top, c.top);
  if (r.right <= r.left || r.bottom <= r.top) {
    r = Jx_Rect{};
    return 0;
  }
  return 1;
}

void SizeRect(const Jx_Rect& bound, Jx_Rect& out) {
  out = {0, 0, bound.right - bound.left, bound.bottom - bound.top};
  Normalize(out);
}

// Padded client area: its right and bottom are the padded size.
void PaddedClientRect(const Jx_Rect& bound, int32_t l, int32_t t, int32_t r, int32_t b, Jx_Rect& out) {
  // A 100 wide bound with paddings 10 and 5 gives left 10 and right 85. The client width is right
  // itself, not right minus left.
  out = {l, t, bound.right - bound.left - l - r, bound.bottom - bound.top - t - b};
  Normalize(out);
}

void PaddedParentRect(const Jx_Rect& bound, int32_t l, int32_t t, int32_t r, int32_t b, Jx_Rect& out) {
  out = {bound.left + l, bound.top + t, bound.right - r, bound.bottom - b};
  Normalize(out);
}

int32_t LineWidth(const JX_SG_BORDER_LINE* line) { return line ? line->width : 0; }

}  // namespace

// ---- node

void Jx_SGNode::GetClientRect(Jx_Rect& out) { SizeRect(m_rcBound, out); }

bool Jx_SGNode::ConvToWindow(Jx_Rect& r) {
  // Each ancestor converts r in place from its child's space into its own parent's. The climb ends
  // at the first one that reports nothing left.
  for (Jx_SGNode* up = m_pParent; up; up = up->m_pParent)
    if (!up->ConvFromChildBoundRect(r)) return false;
  return true;
}

void Jx_SGNode::_UpdateRealBoundRect(int) {
  Jx_Rect r;
  GetUpdateBoundRect(r, 1, 0);
  // The result can be ignored, since a rectangle that is clipped away comes back emptied.
  ConvToWindow(r);
  m_rcReal = r;
}

void Jx_SGNode::GetRealBoundRect(Jx_Rect& out, int) {
  // The rectangle is cached: until m_bRealRectInvalid is set, the stored value is returned even if
  // the bound or an ancestor has changed.
  if (m_bRealRectInvalid) {
    _UpdateRealBoundRect(0);
    m_bRealRectInvalid = 0;
    m_bChildrenInvalid = 0;
  }
  out = m_rcReal;
}

int Jx_SGNode::ConvFromChildBoundRect(Jx_Rect& r) {
  Jx_Rect c;
  GetClientRectForParent(c);
  return PlaceInParent(r, c, m_bOverflow);
}

double Jx_SGNode::GetChainScale() {
  // The node's own scale counts too: 50 percent inside a parent of 200 gives 1.0.
  double s = m_nScale / 100.0;
  for (Jx_SGNode* up = m_pParent; up; up = up->m_pParent)
    if (up->m_nScale != 100) s *= up->m_nScale / 100.0;
  return s;
}

void Jx_SGNode::SGNode2Window(const Jx_Point& p, Jx_Point& out) {
  const double s = GetChainScale();
  Jx_Rect real;
  GetRealBoundRect(real, 0);
  out.x = static_cast<int32_t>((static_cast<double>(p.x) + real.left) * s);
  out.y = static_cast<int32_t>((static_cast<double>(p.y) + real.top) * s);
}

void Jx_SGNode::Window2SGNode(const Jx_Point& p, Jx_Point& out) {
  const double s = GetChainScale();
  // A scale of 0 anywhere in the chain would make the divisions below divide by zero.
  if (s == 0) {
    out = Jx_Point{};
    return;
  }
  Jx_Rect u;
  GetUpdateBoundRect(u, 0, 0);
  // Carried upward as if no ancestor clipped.
  for (Jx_SGNode* up = m_pParent; up; up = up->m_pParent) {
    // Clipping would shift the left and top edges that serve as the origin, so overflow is
    // switched on for one conversion and then restored. The callers' lock matters here, because
    // the ancestor is changed for a moment.
    const int32_t overflow = up->m_bOverflow;
    up->m_bOverflow = 1;
    up->ConvFromChildBoundRect(u);
    up->m_bOverflow = overflow;
  }
  out.x = static_cast<int32_t>((p.x - static_cast<double>(u.left)) / s);
  out.y = static_cast<int32_t>((p.y - static_cast<double>(u.top)) / s);
}

int Jx_SGNode::GetClipRect(Jx_Rect& out) {
  GetRealBoundRect(out, 0);
  for (Jx_SGNode* up = m_pParent; up; up = up->m_pParent) {
    // Only ancestors with a bit of 0x11 narrow the result. It is not checked for emptiness:
    // disjoint rectangles leave right below left or bottom below top, and the return value is
    // still 1.
    if (!(up->m_nNodeType & 0x11)) continue;
    Jx_Rect r;
    up->GetRealBoundRect(r, 0);
    out.left = std::max(out.left, r.left);
    out.top = std::max(out.top, r.top);
    out.right = std::min(out.right, r.right);
    out.bottom = std::min(out.bottom, r.bottom);
  }
  return 1;
}

// Climbs to the nearest ancestor with type bit 1, then collects at each level above it the visible
// later siblings that overlap this node. Without such an ancestor it returns 0 and an empty list.
int Jx_SGNode::GetSiblingCoverRects(Jx_ArrayT<Jx_Rect>& out) {
  out.RemoveAll();
  Jx_Rect own;
  GetRealBoundRect(own, 0);
  Jx_SGNode* current = m_pParent;
  while (current && !(current->m_nNodeType & 1)) current = current->m_pParent;
  if (!current) return 0;
  // The step also runs after a continue, so current stays the direct child of container.
  for (Jx_SGNode* container = current->m_pParent; container; current = container, container = container->m_pParent) {
    Jx_SGNodeArray* children = container->IsContainer() ? container->GetChildren() : nullptr;
    if (!children || children->GetSize() < 2) continue;
    const int at = children->Find(current);
    // Without the test of at, a child that was not found (-1) would make the loop start at the
    // first sibling.
    for (int i = at + 1; at >= 0 && i < children->GetSize(); ++i) {
      Jx_SGNode* sibling = (*children)[i];
      if (!sibling->IsVisible()) continue;
      if (sibling->m_nNodeType == JX_NODETYPE_CONTROL && sibling->m_nZIndex == JX_SG_TOPLAYER_ZINDEX) continue;
      Jx_Rect r;
      sibling->GetRealBoundRect(r, 0);
      // Strict comparisons: rectangles that merely share an edge do not overlap.
      if (r.left < own.right && own.left < r.right && r.top < own.bottom && own.top < r.bottom) out.Add(r);
    }
  }
  return 1;
}

int Jx_SGNode::GetAppliedPointerEvnetType() {
  // The value 3 defers to the parent. The nearest other value wins, and a chain of nothing but 3
  // gives 0.
  for (Jx_SGNode* n = this; n; n = n->m_pParent)
    if (n->m_nPointerEventType != 3) return n->m_nPointerEventType;
  return 0;
}

// ---- containers

void Jx_SGContainerBaseNode::UniteChildren(Jx_Rect& out, int32_t dx, int32_t dy, int visibleOnly) {
  for (int i = 0; i < m_Children.GetSize(); ++i) {
    Jx_SGNode* child = m_Children[i];
    if (visibleOnly && !child->IsVisible()) continue;
    Jx_Rect r;
    // Effects are asked for here whatever the caller wanted, so a child's shadow counts toward its
    // parent's rectangle.
    child->GetUpdateBoundRect(r, 1, visibleOnly);
    Offset(r, dx, dy);
    Unite(out, r);
  }
}

void Jx_SGContainerBaseNode::GetUpdateBoundRect(Jx_Rect& out, int, int visibleOnly) {
  out = m_rcBound;
  if (m_bOverflow) UniteChildren(out, m_rcBound.left, m_rcBound.top, visibleOnly);
}

int Jx_SGContainerBaseNode::ConvFromChildBoundRect(Jx_Rect& r) {
  Jx_Point scroll;
  GetScrollOffset(scroll);
  // Scroll is taken off before scaling, so it counts in unscaled units: left 50 with scroll 20 at
  // 200 percent becomes 60, and the container's own left is added last.
  Offset(r, -scroll.x, -scroll.y);
  if (m_nScale != 100) ScaleRect(r, m_nScale);
  return PlaceInParent(r, m_rcBound, m_bOverflow);
}

// ---- control

void Jx_SGControlNode::GetBorderInsets(Jx_Rect& out) const {
  out = Jx_Rect{};
  const tagJX_SG_BORDER_INFO* b = m_pBorder;
  if (!b) return;
  if (b->bSingle) {
    const int32_t w = LineWidth(b->pMain);
    out = {w, w, w, w};
    return;
  }
  // Rounded corners need one width for all sides: that of the first line with a style other than
  // 0, tried as top, right, left, bottom. If none has one, the bottom line's width is used, or 0
  // without that line.
  if (b->bRounded && b->pRound && b->pRound->corners) {
    int32_t w = b->pBottom ? b->pBottom->width : 0;
    for (const JX_SG_BORDER_LINE* line : {b->pTop, b->pRight, b->pLeft, b->pBottom}) {
      if (line && line->style != 0) {
        w = line->width;
        break;
      }
    }
    out = {w, w, w, w};
    return;
  }
  out = {LineWidth(b->pLeft), LineWidth(b->pTop), LineWidth(b->pRight), LineWidth(b->pBottom)};
}

void Jx_SGControlNode::GetClientRect(Jx_Rect& out) {
  Jx_Rect in;
  GetBorderInsets(in);
  out = {0, 0, m_rcBound.right - m_rcBound.left - in.left - in.right,
         m_rcBound.bottom - m_rcBound.top - in.top - in.bottom};
  Normalize(out);
}

void Jx_SGControlNode::GetClientOffset(Jx_Point& out) {
  Jx_Rect in;
  GetBorderInsets(in);
  out = {in.left, in.top};
}

void Jx_SGControlNode::GetClientRectForParent(Jx_Rect& out) {
  Jx_Rect in;
  GetBorderInsets(in);
  PaddedParentRect(m_rcBound, in.left, in.top, in.right, in.bottom, out);
}

void Jx_SGControlNode::GetUpdateBoundRect(Jx_Rect& out, int withEffects, int visibleOnly) {
  out = m_rcBound;
  if (withEffects && m_pBoxShadow) {
    const JX_SG_BOXSHADOW_INFO& s = *m_pBoxShadow;
    // The offset stretches only the side it points to, the blur all four: offsetX -4 with blur 6
    // moves left by -10 and right by 6.
    if (s.offsetX < 0) out.left += s.offsetX;
    else out.right += s.offsetX;
    if (s.offsetY < 0) out.top += s.offsetY;
    else out.bottom += s.offsetY;
    out.left -= s.blur;
    out.top -= s.blur;
    out.right += s.blur;
    out.bottom += s.blur;
  }
  // Without overflow, ConvFromChildBoundRect cuts children to the client area, so they cannot
  // enlarge the rectangle.
  if (!m_bOverflow) return;
  int32_t left = 0, top = 0;
  if (const tagJX_SG_BORDER_INFO* b = m_pBorder) {
    left = b->bSingle ? LineWidth(b->pMain) : LineWidth(b->pLeft);
    top = b->bSingle ? LineWidth(b->pMain) : LineWidth(b->pTop);
  }
  UniteChildren(out, m_rcBound.left + left, m_rcBound.top + top, visibleOnly);
}

int Jx_SGControlNode::ConvFromChildBoundRect(Jx_Rect& r) {
  Jx_Rect c;
  GetClientRectForParent(c);
  if (m_nScale != 100) {
    // The client area scales in size but keeps its top left corner. At 50 percent, a client from
    // 10 to 110 ends at 60, and a child's left of 40 becomes 20, then 30 in the parent.
    ScaleRect(r, m_nScale);
    c.right = c.left + ScaleValue(c.right - c.left, m_nScale);
    c.bottom = c.top + ScaleValue(c.bottom - c.top, m_nScale);
  }
  return PlaceInParent(r, c, m_bOverflow);
}

void Jx_SGControlNode::_UpdateRealBoundRect(int) {
  Jx_Rect real;
  GetUpdateBoundRect(real, 0, 0);
  // Without a shadow both rectangles are the same, so one climb serves for the two.
  if (!m_pBoxShadow) {
    if (m_nScale != 100) ScaleRectAbout(real, m_nScale, real.left, real.top);
    ConvToWindow(real);
    m_rcReal = real;
    m_rcRealWithEffects = real;
    return;
  }
  Jx_Rect effects;
  GetUpdateBoundRect(effects, 1, 0);
  if (m_nScale != 100) {
    // Both scale about the corner of real, which keeps the shadow attached: at 200 percent, real
    // from 100 to 200 ends at 300 and effects ending at 210 end at 320.
    ScaleRectAbout(effects, m_nScale, real.left, real.top);
    ScaleRectAbout(real, m_nScale, real.left, real.top);
  }
  for (Jx_SGNode* up = m_pParent; up; up = up->m_pParent) {
    // The two climb in step rather than through ConvToWindow, so that losing either one at an
    // ancestor empties both.
    if (!up->ConvFromChildBoundRect(real) || !up->ConvFromChildBoundRect(effects)) {
      // Clipped away: neither rectangle shows anything.
      real = Jx_Rect{};
      effects = Jx_Rect{};
      break;
    }
  }
  m_rcReal = real;
  m_rcRealWithEffects = effects;
}

void Jx_SGControlNode::GetRealBoundRect(Jx_Rect& out, int withEffects) {
  // Has to come first, because this call refreshes both stored rectangles when they are invalid.
  Jx_SGNode::GetRealBoundRect(out, 0);
  if (withEffects) out = m_rcRealWithEffects;
}

// ---- text kinds and input

void Jx_SGTextNode::GetClientRect(Jx_Rect& out) {
  PaddedClientRect(m_rcBound, m_nTextPaddingLeft, m_nTextPaddingTop, m_nTextPaddingRight, m_nTextPaddingBottom, out);
}
void Jx_SGTextNode::GetClientOffset(Jx_Point& out) { out = {m_nTextPaddingLeft, m_nTextPaddingTop}; }
void Jx_SGTextNode::GetClientRectForParent(Jx_Rect& out) {
  // This is the area that the base class's ConvFromChildBoundRect places and cuts children in.
  PaddedParentRect(m_rcBound, m_nTextPaddingLeft, m_nTextPaddingTop, m_nTextPaddingRight, m_nTextPaddingBottom, out);
}

void Jx_SGIconTextNode::GetClientRect(Jx_Rect& out) {
  PaddedClientRect(m_rcBound, m_nPaddingLeft, m_nPaddingTop, m_nPaddingRight, m_nPaddingBottom, out);
}
void Jx_SGIconTextNode::GetClientOffset(Jx_Point& out) { out = {m_nPaddingLeft, m_nPaddingTop}; }
void Jx_SGIconTextNode::GetClientRectForParent(Jx_Rect& out) {
  PaddedParentRect(m_rcBound, m_nPaddingLeft, m_nPaddingTop, m_nPaddingRight, m_nPaddingBottom, out);
}

void Jx_SGInputNode::GetClientRectForParent(Jx_Rect& out) {
  // No padding is taken off here: the whole bound serves as the client area.
  out = m_rcBound;
  Normalize(out);
}
