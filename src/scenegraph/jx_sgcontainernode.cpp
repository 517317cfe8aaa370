/*
 * Keeps a container's ordered child array and carries destruction, link state, handle removal and
 * searches down the tree. Adding and inserting pass CanTakeChild first, then place the pointer and
 * finish in AdoptChild, which sets the parent, the index hint and the CSS link. Reordering finds
 * positions with IndexOf, copies a neighbour's z-index and shifts entries with MoveChild. The
 * index hint stored in each child only speeds up the search, so it may be stale. Changes of order,
 * membership or scale are reported through JxSGLayoutChanged.
 */
#include "scenegraph/jx_sgcontainernode.h"

#include <v8.h>

#include <algorithm>
#include <cstring>

#include "scenegraph/jx_elementhandlemanager.h"
#include "scenegraph/jx_sgwindowlink.h"

Jx_SGContainerBaseNode::~Jx_SGContainerBaseNode() = default;

int Jx_SGContainerBaseNode::Destroy() {
  for (int i = 0; i < m_Children.GetSize(); ++i) {
    Jx_SGNode* child = m_Children[i];
    // The parent link goes first, so the child's own teardown cannot reach back into this
    // half-destroyed container.
    child->SetParent(nullptr);
    child->Destroy();
  }
  m_Children.RemoveAll();
  DestroySelf();
  return 0;
}

int Jx_SGContainerBaseNode::OnDestroy(int selfOnly) {
  if (!selfOnly)
    for (int i = 0; i < m_Children.GetSize(); ++i) m_Children[i]->OnDestroy(0);
  return Jx_SGNode::OnDestroy(selfOnly);
}

void Jx_SGContainerBaseNode::UnLinked() {
  Jx_SGNodeLock lock(this);
  // The lock is held during the recursion, so a nested container takes its own while its parent's
  // is still held.
  for (int i = 0; i < m_Children.GetSize(); ++i) m_Children[i]->UnLinked();
  m_bUnLinked = 1;
}

void Jx_SGContainerBaseNode::Linked() {
  Jx_SGNodeLock lock(this);
  for (int i = 0; i < m_Children.GetSize(); ++i) m_Children[i]->Linked();
  m_bUnLinked = 0;
}

void Jx_SGContainerBaseNode::DeleteElementHandle() {
  for (int i = 0; i < m_Children.GetSize(); ++i) m_Children[i]->DeleteElementHandle();
  Jx_SGNode::DeleteElementHandle();
}

Jx_SGNode* Jx_SGContainerBaseNode::FindFromKeyElement(v8::Local<v8::Object> object) {
  // Depth first: the container itself is tested before its children, and the first match in array
  // order wins.
  if (IsKeyElement(object)) return this;
  for (int i = 0; i < m_Children.GetSize(); ++i)
    if (Jx_SGNode* found = m_Children[i]->FindFromKeyElement(object)) return found;
  return nullptr;
}

bool Jx_SGContainerBaseNode::CanTakeChild(Jx_SGNode* child) {
  if (!child || child == this) return false;
  // A node with a parent sits in that parent's array already (or, while an
  // export paints it, under a temporary holder): a second array would
  // destroy it twice. Every removal from an array clears the parent link,
  // so this also refuses a node already among this container's children.
  if (child->m_pParent) return false;
  // Taking an ancestor would make the tree a loop.
  for (Jx_SGNode* up = m_pParent; up; up = up->m_pParent)
    if (up == child) return false;
  // Windows conflict only when both are set and differ; a subtree that has no window yet can join
  // any container, and the reverse.
  return !(child->m_pWindow && m_pWindow && child->m_pWindow != m_pWindow);
}

int Jx_SGContainerBaseNode::IndexOf(Jx_SGNode* child) {
  const int n = m_Children.GetSize();
  // The empty case must leave here, because std::clamp needs its upper bound, n - 1, to be no less
  // than 0.
  if (!child || n <= 0) return -1;
  Jx_SGNode** data = m_Children.GetData();
  // Deletions can leave the hint past the end, hence the clamp. With n = 5 and hint 3 the probes
  // run 3, then 2 and 4, then 1, then 0; the loop ends once both sides are outside the array.
  const int hint = std::clamp(child->m_nChildIndexHint, 0, n - 1);
  // Outward from the hint, so a child near where it was last seen is found
  // in a few steps however long the array is.
  for (int d = 0; hint - d >= 0 || hint + d < n; ++d) {
    for (const int at : {hint - d, hint + d}) {
      if (at >= 0 && at < n && data[at] == child) {
        child->m_nChildIndexHint = at;
        return at;
      }
    }
  }
  return -1;
}

void Jx_SGContainerBaseNode::AdoptChild(Jx_SGNode* child, int index) {
  child->SetParent(this);
  child->m_nChildIndexHint = index;
  JxSGLayoutChanged();
  child->AttachCssParent(this, 1);
}

int Jx_SGContainerBaseNode::AddChildNode(Jx_SGNode* child) {
  // The order of the tests matters: a refused child never reaches Add, so the array stays as it
  // was.
  if (!CanTakeChild(child) || m_Children.Add(child) < 0) return -1;
  // A disabled or read-only container passes its states on.
  const uint32_t pseudo = m_CssNodeInfo.m_nPseudo;
  // The child's whole state word is replaced, not just the two bits tested here.
  if (pseudo & 0x11000000u) child->m_CssNodeInfo.m_nPseudo = pseudo;
  AdoptChild(child, m_Children.GetSize() - 1);
  return 0;
}

int Jx_SGContainerBaseNode::InsertChildNode(Jx_SGNode* child, Jx_SGNode* before) {
  const int index = IndexOf(before);
  if (index < 0 || !CanTakeChild(child) || m_Children.Add(child) < 0) return -1;
  // The child was appended, so it is now moved down to its place. Inserting X before B in [A, B,
  // C] gives index 1, then [A, B, C, X], then [A, X, B, C], and B's hint becomes 2.
  MoveChild(m_Children.GetSize() - 1, index);
  // The sibling moved up one place.
  before->m_nChildIndexHint = index + 1;
  AdoptChild(child, index);
  return 0;
}

int Jx_SGContainerBaseNode::UnlinkChildNode(Jx_SGNode* child) {
  const int index = IndexOf(child);
  if (index < 0) return -1;
  // Later siblings slide down one place while their hints stay one too high; IndexOf finds them at
  // its next step outward.
  m_Children.Delete(index);
  child->SetParent(nullptr);
  JxSGLayoutChanged();
  return 0;
}

int Jx_SGContainerBaseNode::DelChildNode(Jx_SGNode* child) {
  const int index = IndexOf(child);
  if (index < 0) return -1;
  // The entry leaves the array before the child is destroyed, so no walk over the children can
  // meet a dead pointer.
  m_Children.Delete(index);
  JxSGLayoutChanged();
  child->AttachCssParent(nullptr, 0);
  child->Destroy();
  return 0;
}

int Jx_SGContainerBaseNode::MoveChild(int from, int to) {
  const int n = m_Children.GetSize();
  if (from < 0 || from >= n || to < 0 || to >= n) return 0;
  Jx_SGNode** data = m_Children.GetData();
  Jx_SGNode* moved = data[from];
  // The ranges overlap, so memmove is required. Moving 0 to 2 in [A, B, C, D] shifts B and C down
  // and gives [B, C, A, D]. Equal indices shift nothing but still count as a layout change and
  // return 1.
  if (from < to)
    std::memmove(data + from, data + from + 1, sizeof(Jx_SGNode*) * static_cast<size_t>(to - from));
  else if (from > to)
    std::memmove(data + to + 1, data + to, sizeof(Jx_SGNode*) * static_cast<size_t>(from - to));
  data[to] = moved;
  moved->m_nChildIndexHint = to;
  JxSGLayoutChanged();
  return 1;
}

int Jx_SGContainerBaseNode::BringToFront(Jx_SGNode* child) {
  const int i = IndexOf(child);
  if (i < 0) return 0;
  const int last = m_Children.GetSize() - 1;
  // Read before the move, while the last slot still holds the sibling to match. A child that is
  // already last keeps its value, and the call still returns 1.
  child->m_nZIndex = m_Children[last]->m_nZIndex;
  MoveChild(i, last);
  return 1;
}

int Jx_SGContainerBaseNode::BringToPrev(Jx_SGNode* child) {
  const int i = IndexOf(child);
  if (i < 0 || i == m_Children.GetSize() - 1) return 0;
  child->m_nZIndex = m_Children[i + 1]->m_nZIndex;
  MoveChild(i, i + 1);
  return 1;
}

int Jx_SGContainerBaseNode::SendToBack(Jx_SGNode* child) {
  const int i = IndexOf(child);
  // Covers both a node that is not a child (-1) and one already at the bottom (0).
  if (i <= 0) return 0;
  child->m_nZIndex = m_Children[0]->m_nZIndex;
  MoveChild(i, 0);
  return 1;
}

int Jx_SGContainerBaseNode::SendToNext(Jx_SGNode* child) {
  const int i = IndexOf(child);
  if (i <= 0) return 0;
  child->m_nZIndex = m_Children[i - 1]->m_nZIndex;
  MoveChild(i, i - 1);
  return 1;
}

int Jx_SGContainerBaseNode::MoveToNext(Jx_SGNode* child, Jx_SGNode* ref) {
  const int i = IndexOf(child);
  const int j = IndexOf(ref);
  if (i < 0 || j < 0) return 0;
  // Taking the child out from below shifts the entries up to j - 1 down by one, so j - 1 is the
  // slot just under `ref`: in [C, A, R, B], moving C under R gives [A, C, R, B]. From above, the
  // child takes slot j and pushes `ref` up. When both arguments are the same node nothing moves
  // and the answer is 1.
  if (i < j) {
    child->m_nZIndex = m_Children[j - 1]->m_nZIndex;
    MoveChild(i, j - 1);
  } else if (i > j) {
    child->m_nZIndex = ref->m_nZIndex;
    MoveChild(i, j);
  }
  return 1;
}

int Jx_SGContainerBaseNode::MoveToPrev(Jx_SGNode* child, Jx_SGNode* ref) {
  const int i = IndexOf(child);
  const int j = IndexOf(ref);
  if (i < 0 || j < 0) return 0;
  if (i < j) {
    child->m_nZIndex = ref->m_nZIndex;
    MoveChild(i, j);
  } else if (i > j) {
    // The mirror case: `ref` stays at j and the child lands just above it. Since i > j, index j +
    // 1 always exists; it may be the child itself, which then keeps its z-index.
    child->m_nZIndex = m_Children[j + 1]->m_nZIndex;
    MoveChild(i, j + 1);
  }
  return 1;
}

int Jx_SGContainerBaseNode::SetChildZIndex(Jx_SGNode* child, int32_t z) {
  if (!child) return 0;
  child->m_nZIndex = z;
  const int n = m_Children.GetSize();
  Jx_SGNode** data = m_Children.GetData();
  // Stable insertion sort: an element never passes one of equal z-index.
  for (int p = 1; p < n; ++p) {
    Jx_SGNode* moving = data[p];
    int q = p;
    for (; q > 0 && data[q - 1]->m_nZIndex > moving->m_nZIndex; --q) data[q] = data[q - 1];
    data[q] = moving;
  }
  // The sort can shift many entries, so every hint is rewritten rather than only the child's.
  for (int p = 0; p < n; ++p) data[p]->m_nChildIndexHint = p;
  JxSGLayoutChanged();
  return 1;
}

int Jx_SGContainerBaseNode::IsChild(Jx_SGNode* node) {
  for (int i = 0; i < m_Children.GetSize(); ++i) {
    Jx_SGNode* child = m_Children[i];
    if (child == node || child->IsChild(node)) return 1;
  }
  return 0;
}

ScaledImageCache* Jx_SGScrollableContainerNode::GetScaledImageCache() {
  // A node without a window also gets the cache, as there is no pixel ratio to rule it out.
  return m_pWindow && m_pWindow->GetDevicePixelRatio() != 1.0 ? nullptr : &m_ImageCache;
}

int Jx_SGContainerBaseNode::SetScale(int32_t percent) {
  // Clamped before the comparison, so -5 on a container already at 0 reports no change.
  if (percent < 0) percent = 0;
  if (percent == m_nScale) return 0;
  m_nScale = percent;
  JxSGLayoutChanged();
  return 1;
}

void Jx_SGContainerBaseNode::UpdateRealBoundRect(int children) {
  // Or-ed in, so a later call with 0 cannot cancel a pending request for the children.
  m_bChildrenInvalid |= children;
  m_bRealRectInvalid = 1;
  if (children)
    for (int i = 0; i < m_Children.GetSize(); ++i) m_Children[i]->UpdateRealBoundRect(children);
}

int Jx_SGContainerBaseNode::FetchInherit() {
  // Reading clears the flag: one ResetInherit gives a single nonzero answer, and later calls
  // return 0 until the next reset.
  const int refresh = m_bInheritRefresh;
  m_bInheritRefresh = 0;
  return refresh;
}

int Jx_SGContainerBaseNode::ResetInherit() {
  m_bInheritRefresh = 1;
  return 0;
}

Jx_SGNode* Jx_SGContainerBaseNode::GetChild(int index) {
  return index >= 0 && index < m_Children.GetSize() ? m_Children[index] : nullptr;
}
