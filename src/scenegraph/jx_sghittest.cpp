// Hit tests: which node lies under a window point, which controls lie in a
// window rectangle, and the non-client, tooltip and common-parent walks.
#include <v8.h>

#include "scenegraph/jx_scenegraph.h"
#include "scenegraph/jx_sgcontrolnode.h"
#include "scenegraph/jx_sgtextnode.h"

namespace {

// A missing node, or one without a script element, becomes undefined. Escape may run only once per
// scope, so each path here uses it up and the caller must not escape again.
v8::Local<v8::Value> ElementOf(v8::EscapableHandleScope& scope, v8::Isolate* isolate, Jx_SGNode* node) {
  if (!node || !node->m_pScriptElement) return scope.Escape(v8::Undefined(isolate).As<v8::Value>());
  return scope.Escape(v8::Local<v8::Object>::New(isolate, *node->m_pScriptElement).As<v8::Value>());
}

// Pre-order: every control with an element whose real rectangle meets q;
// a node that misses q is not descended into.
void CollectControls(Jx_SGNode* n, const Jx_Rect& q, Jx_ArrayT<Jx_SGNode*>& out) {
  Jx_Rect r;
  n->GetRealBoundRect(r, 0);
  // The comparisons are strict, so rectangles that merely share an edge miss: with q.right at 10
  // and r.left at 10, 10 < 10 fails.
  if (!(r.left < q.right && q.left < r.right && r.top < q.bottom && q.top < r.bottom)) return;
  // The element test here lets the rectangle HitTest dereference m_pScriptElement without checking
  // it.
  if ((n->GetNodeType() & 1) && n->HasScriptElement()) out.Add(n);
  if (!n->IsContainer()) return;
  if (Jx_SGNodeArray* children = n->GetChildren())
    for (int i = 0; i < children->GetSize(); ++i) CollectControls((*children)[i], q, out);
}

// Edges are inclusive here: with q spanning 0 to 10, a rectangle from 0 to 10 is inside and one
// from 5 to 11 is not.
bool Within(const Jx_Rect& q, const Jx_Rect& r) {
  return q.left <= r.left && r.left <= q.right && q.left <= r.right && r.right <= q.right && q.top <= r.top &&
         r.top <= q.bottom && q.top <= r.bottom && r.bottom <= q.bottom;
}

}  // namespace

// Goes through the children last to first, so the later of two overlapping siblings wins. `skip`
// is how many containing children to pass over before one may be returned.
Jx_SGNode* Jx_SGContainerBaseNode::HitTestChild(const Jx_Point& p, int skip) {
  if (!IsVisible()) return nullptr;
  for (int i = m_Children.GetSize() - 1; i >= 0; --i) {
    Jx_SGNode* child = m_Children[i];
    // Passing over a child also rules out its subtree, since the walks descend only through
    // returned children.
    if (!child->IsVisible() || !child->HasScriptElement()) continue;
    Jx_Rect r;
    child->GetRealBoundRect(r, 0);
    if (!r.Contains(p.x, p.y)) continue;
    // A skip is spent before the pointer event type is looked at. With A, B and C all under the
    // point and skip 1, C uses it up and B is the next candidate.
    if (skip > 0) {
      --skip;
      continue;
    }
    int type = child->m_nPointerEventType;
    // Type 3 takes the type applied to this container. A resulting 1 lets the point fall through
    // to the sibling tried next.
    if (type == 3) type = GetAppliedPointerEvnetType();
    if (type != 1) return child;
  }
  return nullptr;
}

// Rectangles and texts pair by index, and the first containing rectangle that has a text wins.
// `out` is untouched when 0 is returned.
int Jx_SGTextNode::HitTestByDecorateText(const Jx_Point& p, Jx_XString& out) {
  for (int i = 0; i < m_DecorateHitRects.GetSize(); ++i) {
    if (m_DecorateHitRects[i].Contains(p.x, p.y) && i < m_DecorateHitTexts.GetSize()) {
      out = m_DecorateHitTexts[i];
      return 1;
    }
  }
  return 0;
}

// Descends to the deepest hit, climbs out of overflowing nodes, then descends again from where the
// climb stopped, not from `start`. The box of `start` is never tested before descending, so a
// start other than the root can itself be the answer. Callers hold m_Lock.
Jx_SGNode* Jx_SceneGraph::WalkPoint(Jx_SGNode* start, const Jx_Point& p) {
  Jx_SGNode* n = start;
  if (!n) return nullptr;
  // Each restart skips one more hit per level, so the walk ends once the
  // skip count passes the widest child array.
  for (int skip = 0;; ++skip) {
    while (Jx_SGNode* child = n->HitTestChild(p, skip)) n = child;
    bool moved = false;
    // Out of a node whose children overflow it, unless the point is on the
    // node's own box.
    while (n->m_bOverflow) {
      // The overflow flag is cleared just for this query and then set again. That briefly changes
      // shared node state, which is one reason the lock must be held.
      Jx_Rect own;
      n->m_bOverflow = 0;
      n->GetRealBoundRect(own, 0);
      n->m_bOverflow = 1;
      if (n->HasScriptElement() && own.Contains(p.x, p.y)) break;
      if (!n->GetParent()) break;
      n = n->GetParent();
      moved = true;
    }
    if (!moved) break;
  }
  return n == m_pRoot ? nullptr : n;
}

Jx_SGNode* Jx_SceneGraph::HitTest2(Jx_SGNode* start, const Jx_Point& p) {
  Jx_AutoLock lock(m_Lock);
  return WalkPoint(start, p);
}

v8::Local<v8::Value> Jx_SceneGraph::HitTest(Jx_SGNode* start, const Jx_Point& p) {
  Jx_AutoLock lock(m_Lock);
  v8::Isolate* isolate = v8::Isolate::GetCurrent();
  v8::EscapableHandleScope scope(isolate);
  return ElementOf(scope, isolate, WalkPoint(start, p));
}

Jx_SGNode* Jx_SceneGraph::HitTestByControl2(Jx_SGNode* start, const Jx_Point& p) {
  Jx_AutoLock lock(m_Lock);
  Jx_SGNode* n = WalkPoint(start, p);
  if (!n) return nullptr;
  return n->IsContainer() ? n->GetParent() : n;
}

v8::Local<v8::Value> Jx_SceneGraph::HitTestByControl(Jx_SGNode* start, const Jx_Point& p) {
  Jx_AutoLock lock(m_Lock);
  v8::Isolate* isolate = v8::Isolate::GetCurrent();
  v8::EscapableHandleScope scope(isolate);
  Jx_SGNode* n = WalkPoint(start, p);
  // A control is kept even if it is a container. Another kind of container gives way to its direct
  // parent, one step only.
  if (n && n->GetNodeType() != JX_NODETYPE_CONTROL && n->IsContainer()) n = n->GetParent();
  return ElementOf(scope, isolate, n);
}

// A null start gives undefined, whereas a search that finds nothing gives an empty array.
v8::Local<v8::Value> Jx_SceneGraph::HitTest(Jx_SGNode* start, const Jx_Rect& q, int partial) {
  Jx_AutoLock lock(m_Lock);
  v8::Isolate* isolate = v8::Isolate::GetCurrent();
  v8::EscapableHandleScope scope(isolate);
  if (!start) return scope.Escape(v8::Undefined(isolate).As<v8::Value>());
  Jx_ArrayT<Jx_SGNode*> found;
  CollectControls(start, q, found);
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  v8::Local<v8::Array> array = v8::Array::New(isolate, 0);
  uint32_t index = 0;
  for (int i = 0; i < found.GetSize(); ++i) {
    Jx_SGNode* n = found[i];
    // Collection accepted any overlap, so full containment is checked here. With q spanning 0 to
    // 100, a control from 90 to 110 is listed only when `partial` is nonzero.
    if (!partial) {
      Jx_Rect r;
      n->GetRealBoundRect(r, 0);
      if (!Within(q, r)) continue;
    }
    array->Set(context, index++, v8::Local<v8::Object>::New(isolate, *n->m_pScriptElement)).Check();
  }
  return scope.Escape(array.As<v8::Value>());
}

// Follows the first hit at each level without the overflow retries of WalkPoint. It can return the
// root itself, which both callers treat as a miss.
Jx_SGNode* Jx_SceneGraph::DeepestFromRoot(const Jx_Point& p) {
  Jx_SGNode* n = m_pRoot;
  if (!n) return nullptr;
  while (Jx_SGNode* child = n->HitTestChild(p, 0)) n = child;
  return n;
}

Jx_SGNode* Jx_SceneGraph::NCHitTest(const Jx_Point& p) {
  Jx_AutoLock lock(m_Lock);
  Jx_SGNode* deepest = DeepestFromRoot(p);
  if (!deepest || deepest == m_pRoot) return nullptr;
  for (Jx_SGNode* n = deepest; n; n = n->GetParent())
    if (n->m_nNCHitTestType != 0) return n;
  return nullptr;
}

Jx_SGNode* Jx_SceneGraph::TooltipHitTest(const Jx_Point& p) {
  Jx_AutoLock lock(m_Lock);
  Jx_SGNode* deepest = DeepestFromRoot(p);
  if (!deepest || deepest == m_pRoot) return nullptr;
  for (Jx_SGNode* n = deepest; n; n = n->GetParent()) {
    if (n->GetNodeType() != JX_NODETYPE_CONTROL) continue;
    // A tooltip type without text also ends the search.
    if (!n->GetTooltipText().IsEmpty() || n->GetTooltipType() != -1) return n;
  }
  return nullptr;
}

// Climbs from b and looks for each node in a's chain, so the first match is the deepest common
// one. Either node may be the answer: if a is an ancestor of b, a is returned.
Jx_SGNode* Jx_SceneGraph::FindCommonParent(Jx_SGNode* a, Jx_SGNode* b) {
  if (!a) return nullptr;
  for (Jx_SGNode* c = b; c; c = c->GetParent())
    for (Jx_SGNode* x = a; x; x = x->GetParent())
      if (x == c) return c;
  return nullptr;
}
