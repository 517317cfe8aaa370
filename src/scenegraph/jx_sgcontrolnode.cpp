/*
 * Holds a control's style records, inherited text values, tooltip and bound rectangle, along with
 * its fixed-step clones: further controls placed at multiples of the step width to its right.
 * Owner and clones point at each other, so whichever goes first must cut the link: the owner
 * through ForgetStepClones, a clone in its destructor. Changing the bound rectangle drops the
 * recorded pictures and, in design mode, moves the clones along.
 */
#include "scenegraph/jx_sgcontrolnode.h"

#include "scenegraph/jx_sgtransitioneffector.h"

#include "render/jx_rawimage.h"

Jx_SGControlNode::Jx_SGControlNode(int32_t type) : Jx_SGContainerBaseNode(type) {}

Jx_SGControlNode::~Jx_SGControlNode() {
  ForgetStepClones();
  FreeRecords();
  JxSGFreeRecord(m_pInheritFont);
}

// Destroy and the destructor both call this, so it must bear running twice; that is why the two
// deleted pointers are set to null. The inherited font is left to the destructor.
void Jx_SGControlNode::FreeRecords() {
  JxSGFreeBackground(m_pBackground);
  JxSGFreeRecord(m_pBoxShadow);
  JxSGFreeBorder(m_pBorder);
  JxSGFreeRecord(m_pEdgeImage);
  JxSGFreeRecord(m_pInheritColor);
  JxSGFreeRecord(m_pInheritLineHeight);
  JxSGFreeRecord(m_pInheritLetterSpacing);
  JxSGFreeRecord(m_pInheritWordSpacing);
  JxSGFreeRecord(m_pInheritWordWrap);
  JxSGFreeBorder(m_pBorderInfo2);
  ResetSkPicture();
  ResetEdgeSkPicture();
  delete m_pScaledBackground;
  m_pScaledBackground = nullptr;
  delete m_pStretchedEdge;
  m_pStretchedEdge = nullptr;
  // A running transition ends with its control (stopped before it is freed).
  EndTransitionEffect();
}

int Jx_SGControlNode::Destroy() {
  FreeRecords();
  // The clones are children of this control's parent, which destroys them.
  ForgetStepClones();
  return Jx_SGContainerBaseNode::Destroy();
}

void Jx_SGControlNode::ForgetStepClones() {
  // Without this a clone that outlives the control would, in its destructor, look for itself in
  // the array of a freed owner.
  for (int i = 0; i < m_StepClones.GetSize(); ++i) static_cast<Jx_SGFixedStepControlNode*>(m_StepClones[i])->m_pOwner = nullptr;
  m_StepClones.RemoveAll();
}

int Jx_SGControlNode::SetAttachedControlUniqueID(const Jx_XString& id) {
  if (id.GetHeap() == m_strAttachedControlId.GetHeap()) return 0;
  m_strAttachedControlId = id;
  return 1;
}

void Jx_SGControlNode::SetBoundRect(const Jx_Rect& rect) {
  ResetSkPicture();
  ResetEdgeSkPicture();
  m_rcBound = rect;
  JxSGLayoutChanged();
  if (m_StepClones.GetSize() == 0 || !IsDesignMode()) return;
  for (int i = 0; i < m_StepClones.GetSize(); ++i) {
    Jx_Rect moved = rect;
    // Clone i sits i + 1 steps away: with left 10 and a step width of 50, the first two clones
    // start at 60 and 110. Both edges move by the same amount, so the width is kept.
    const int32_t dx = (i + 1) * m_nStepWidth;
    moved.left += dx;
    moved.right += dx;
    m_StepClones[i]->SetBoundRect(moved);
  }
}

int Jx_SGControlNode::SetImageMirror(int mirror) {
  m_bImageMirror = mirror;
  return 1;
}

int Jx_SGControlNode::SetInheritFontInfo(const Jx_VGFontInfo& font) {
  if (!m_pInheritFont) m_pInheritFont = JxSGNewRecord<Jx_VGFontInfo>();
  if (m_pInheritFont) *m_pInheritFont = font;
  return 1;
}

int Jx_SGControlNode::SetInheritColor(const Jx_Colorref* color) {
  // A null colour still creates a missing record, holding 0, but leaves an existing one as it was.
  if (!m_pInheritColor) m_pInheritColor = JxSGNewRecord<Jx_Colorref>(0u);
  if (m_pInheritColor && color) *m_pInheritColor = *color;
  return 1;
}

uint32_t Jx_SGControlNode::CssAttachTypeWord() { return 0x2001; }

void Jx_SGControlNode::CssDetach() {
  m_CssNodeInfo.Clear();
  m_Style.m_List.RemoveAll();
  m_Style.m_Sheet.ClearSlots();
}

Jx_SGFixedStepControlNode::Jx_SGFixedStepControlNode(Jx_SGNode* owner, int32_t)
    : Jx_SGControlNode(JX_NODETYPE_CONTROL), m_pOwner(owner) {
  if (!owner) return;
  SetBoundRect(owner->GetBoundRect());
  Jx_SGContainerBaseNode::UpdateRealBoundRect(1);
  // Only a control has a clone array, so with another kind of owner the clone keeps the owner's
  // rectangle and is not registered.
  if (owner->GetNodeType() != JX_NODETYPE_CONTROL) return;
  auto* control = static_cast<Jx_SGControlNode*>(owner);
  control->m_StepClones.Add(this);
  Jx_Rect rect = owner->GetBoundRect();
  // The clone has already been added, so the count includes it: the first is offset by one step,
  // which matches SetBoundRect.
  const int32_t dx = control->m_nStepWidth * control->m_StepClones.GetSize();
  rect.left += dx;
  rect.right += dx;
  SetBoundRect(rect);
  Jx_SGContainerBaseNode::UpdateRealBoundRect(1);
}

Jx_SGFixedStepControlNode::~Jx_SGFixedStepControlNode() {
  // The owner is null once it has let its clones go; the type test mirrors the constructor, which
  // registers with controls only.
  if (!m_pOwner || m_pOwner->GetNodeType() != JX_NODETYPE_CONTROL) return;
  Jx_SGNodeArray& clones = static_cast<Jx_SGControlNode*>(m_pOwner)->m_StepClones;
  clones.Delete(clones.Find(this));
}

int Jx_SGControlNode::SetTooltip(const Jx_XString& text, int type) {
  if (type == m_nTooltipType && text.GetData() == m_strTooltip.GetData()) return 0;
  m_strTooltip = text;
  m_nTooltipType = type;
  return 1;
}
