// Container kinds: the base that owns an ordered child array, the plain
// container and the scrollable container (the kind of the graph's root).
//
// Child order is painting order: index 0 is painted first and hit last.
// The tree operations here take no lock and dirty nothing: the scene-graph
// operations call them under the graph's lock and dirty what changed.
#ifndef JX_SGCONTAINERNODE_H
#define JX_SGCONTAINERNODE_H

#include "render/jx_scaledimagecache.h"
#include "scenegraph/jx_sgnode.h"

class Jx_SGContainerBaseNode : public Jx_SGNode {
 public:
  ~Jx_SGContainerBaseNode() override;

  int Destroy() override;
  int OnDestroy(int selfOnly) override;
  void UnLinked() override;
  void Linked() override;
  void DeleteElementHandle() override;
  Jx_SGNode* FindFromKeyElement(v8::Local<v8::Object> object) override;

  // Appends the child (painted last). 0; -1, with nothing changed, for a
  // child that cannot be taken: null, this container or one of its
  // ancestors (the tree would loop), a node of another window, or a node
  // already in this array.
  int AddChildNode(Jx_SGNode* child) override;
  // Inserts the child before `before`. 0; -1 when `before` is not a child
  // or the child cannot be taken as above.
  int InsertChildNode(Jx_SGNode* child, Jx_SGNode* before) override;
  // Takes the child out of the array; nothing is destroyed. 0 or -1.
  int UnlinkChildNode(Jx_SGNode* child) override;
  // Takes the child out, detaches its CSS info and destroys its subtree.
  int DelChildNode(Jx_SGNode* child) override;
  // Reordering: 1 when the move was made, 0 otherwise; the moved child
  // takes the z-index of the neighbour it passes, so a sorted array stays
  // sorted.
  int BringToFront(Jx_SGNode* child) override;
  int BringToPrev(Jx_SGNode* child) override;
  int SendToBack(Jx_SGNode* child) override;
  int SendToNext(Jx_SGNode* child) override;
  // Puts the child directly in front of (MoveToPrev) or behind
  // (MoveToNext) `ref`. 1 when both are children.
  int MoveToPrev(Jx_SGNode* child, Jx_SGNode* ref) override;
  int MoveToNext(Jx_SGNode* child, Jx_SGNode* ref) override;
  // Sets the child's z-index and sorts the array by it (stable). 1; 0 for
  // a null child.
  int SetChildZIndex(Jx_SGNode* child, int32_t z) override;
  // 1 when the node is anywhere below this container.
  int IsChild(Jx_SGNode* node) override;
  Jx_SGNodeArray* GetChildren() override { return &m_Children; }
  int SetScale(int32_t percent) override;
  void UpdateRealBoundRect(int children) override;
  // The bound rectangle widened by overflowing children.
  void GetUpdateBoundRect(Jx_Rect& out, int withEffects, int visibleOnly) override;
  int ConvFromChildBoundRect(Jx_Rect& r) override;
  // The last visible child with a script element under the point (after
  // `skip` such children), honouring pointer events.
  Jx_SGNode* HitTestChild(const Jx_Point& p, int skip) override;
  int FetchInherit() override;
  int ResetInherit() override;
  // Painting (jx_sgpaint.cpp): the children clipped to the bound rectangle
  // (unless overflow is allowed), moved by the position less the scroll
  // offset and scaled.
  int MakeRenderRequest(Jx_RenderCanvas* canvas) override;
  // The scroll offset.
  void WriteJSONKeys(Jx_SGJsonWriter& out) override;
  void ResetChildSkPicture() override;
  void PrepareMakeImage() override;
  // Slot 140: the child at the index, or null outside 0 .. count - 1.
  virtual Jx_SGNode* GetChild(int index);

  int GetChildCount() const { return m_Children.GetSize(); }

  Jx_SGNodeArray m_Children;
  int32_t m_bInheritRefresh = 0;
  // The axis along which the children's boxes follow their order (1 down,
  // 2 across, 0 neither), as worked out at layout serial
  // m_nChildOrderSerial (0: never).
  int32_t m_nChildOrderAxis = 0;
  uint64_t m_nChildOrderSerial = 0;
  // The children [first, last) the last culling walk looked at, and the
  // layout serial it ran at: while the serial holds, painting looks at no
  // other child.
  int32_t m_nCullFirst = 0;
  int32_t m_nCullLast = 0;
  uint64_t m_nCullSerial = 0;

 protected:
  explicit Jx_SGContainerBaseNode(int32_t type) : Jx_SGNode(type) {}
  // The move step: element `from` to index `to`, the ones between shift by
  // one. 1, or 0 when either index is out of range.
  int MoveChild(int from, int to);
  // Whether the child can go under this container at all.
  bool CanTakeChild(Jx_SGNode* child);
  // The child's index in the array, or -1; searched outward from the
  // child's index hint, which it then updates.
  int IndexOf(Jx_SGNode* child);
  // Parent link, index hint and CSS attach of a child just placed in the
  // array at `index`.
  void AdoptChild(Jx_SGNode* child, int index);
  // Widens `out` by the update rectangles of the children, moved by dx, dy.
  void UniteChildren(Jx_Rect& out, int32_t dx, int32_t dy, int visibleOnly);
};

class Jx_SGContainerNode : public Jx_SGContainerBaseNode {
 public:
  explicit Jx_SGContainerNode(int32_t type = JX_NODETYPE_CONTAINER) : Jx_SGContainerBaseNode(type) {}
  // Never changed by any operation; read by painting and the dump.
  Jx_Point m_ptScrollOffset;
};

class Jx_SGScrollableContainerNode : public Jx_SGContainerBaseNode {
 public:
  explicit Jx_SGScrollableContainerNode(int32_t type = JX_NODETYPE_SCROLLABLE) : Jx_SGContainerBaseNode(type) {}
  // None while the window paints at a device pixel ratio other than 1:
  // its pictures are scaled for CSS pixels, and the images themselves give
  // the device pixels their full resolution.
  ScaledImageCache* GetScaledImageCache() override;
  void GetScrollOffset(Jx_Point& out) override { out = m_ptScrollOffset; }
  void SetScrollOffset(const Jx_Point& offset) override { m_ptScrollOffset = offset; }

  Jx_Point m_ptScrollOffset;
  // The scaled-image cache of everything below this node.
  ScaledImageCache m_ImageCache;
};

#endif  // JX_SGCONTAINERNODE_H
