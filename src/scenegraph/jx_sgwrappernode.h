// The wrapper node: the place of a hosted native plug-in window in the
// tree. Its own lock guards the image list between the window thread,
// which captures component pictures, and the render thread.
#ifndef JX_SGWRAPPERNODE_H
#define JX_SGWRAPPERNODE_H

#include "basic/jx_lock.h"
#include "scenegraph/jx_sgnode.h"
#include "scenegraph/jx_wrapperobject.h"

class Jx_SGWrapperNode : public Jx_SGNode {
 public:
  explicit Jx_SGWrapperNode(int32_t type = JX_NODETYPE_WRAPPER) : Jx_SGNode(type), m_WrapperObject(this) {}
  ~Jx_SGWrapperNode() override;

  int Destroy() override;
  // Under the node's own lock: empties the image list, marks the wrapper
  // destroyed and destroys the component owner, then as every node.
  int OnDestroy(int selfOnly) override;
  // Visible only with both the visible and the parent-visible flag.
  int IsVisible() override { return m_bVisible && m_bParentVisible; }
  int SetEnable(int enable) override;
  int SetFocus(int focus) override;
  // Slot 67: 0 when unchanged; else the parent-visible flag is brought up
  // to date, and the component shown only when both flags are set.
  int SetVisible(int visible) override;
  // Slot 140: the component is shown only when both flags are set.
  virtual void SetParentVisible(int visible);
  // The parent-visible flag becomes whether every ancestor is visible.
  void UpdateWrapperVisible();
  // Whether a later visible control covers the wrapper: a modal overlay
  // (attached id "modal_overlay", any case, above the wrapper's z-index,
  // compared signed) or a top layer (z-index 2000000). 0 without a control
  // ancestor, else 1.
  int UpdateOverlapState();
  // Messages pass to the component.
  int PreTranslateMessage(const Jx_PortMsg& msg) override { return m_WrapperObject.PreTranslateMessage(msg); }
  int TranslateAcceleratorW(const Jx_PortMsg& msg) { return m_WrapperObject.TranslateAcceleratorW(msg); }
  // Non-zero when the component captured its picture.
  int CreateDeactivateBitmap() { return m_WrapperObject.CreateDeactivateBitmap(); }
  // Appends the component's picture buffer, when it has one.
  void InitImageBuffer();
  void SetRestoreWindowFocus(int restore) { m_bRestoreWindowFocus = restore; }
  // Painting (jx_sgpaint.cpp): a windowed component's captured picture.
  int MakeRenderRequest(Jx_RenderCanvas* canvas) override;

  Jx_WrapperObject m_WrapperObject;
  int32_t m_bRepaintToggle = 0;
  int32_t m_bParentVisible = 1;
  int32_t m_bWrapperDestroyed = 0;
  int32_t m_bRestoreWindowFocus = 0;
  Jx_ArrayT<void*> m_ImageList;
  // Serialises the picture list, the destroyed flag and the wrapper
  // object's component; the plug-ins take it through a node pointer that
  // may be null, which the analysis cannot follow, so nothing is annotated.
  Jx_ThreadMutex m_Lock;
  int32_t m_bPictureRequest = 0;
  int32_t m_bCoveredByModalOverlay = 0;
  int32_t m_bCoveredByTopLayer = 0;
  // Set by script's wrapper-bitmap call: a held node keeps its picture and
  // is skipped by the capture, show and hide modes (UI thread).
  int32_t m_bScriptHold = 0;
  // A picture capture was asked for and its repaint is queued.
  int32_t m_bCapturePending = 0;

 private:
  // Empties the image list and sets the destroyed flag (under the lock).
  void ReleaseImages();
};

#endif  // JX_SGWRAPPERNODE_H
