// The scene-graph operations that render commands run on the pre-render
// thread: tree structure, z-order, geometry, state flags, scrolling,
// content, control type and script style values.
//
// Each one dirties what it changed visibly: the real rectangle with
// effects unless it says "plain" (without effects), before a change that
// may move or hide the node and after one that may show or grow it.
#include <algorithm>
#include <new>
#include <utility>

#include "basic/jx_saturate.h"
#include "css/jx_cssbackground.h"
#include "css/jx_cssdata.h"
#include "css/jx_cssfont.h"
#include "css/jx_cssimage.h"
#include "memalloc/jx_memalloc.h"
#include "port/jx_port_oleacc.h"
#include "render/jx_gradient.h"
#include "render/jx_imageloadinfolist.h"
#include "scenegraph/jx_scenegraph.h"
#include "scenegraph/jx_sgcontrolnode.h"
#include "scenegraph/jx_sgicontextnode.h"
#include "scenegraph/jx_sgimagenode.h"
#include "scenegraph/jx_sginputnode.h"
#include "scenegraph/jx_sgtextnode.h"
#include "scenegraph/jx_sgwindowlink.h"
#include "text/jx_textcontext.h"

namespace {

Jx_SGControlNode* AsControl(Jx_SGNode* node) {
  return node && (node->GetNodeType() & JX_NODETYPE_CONTROL) == JX_NODETYPE_CONTROL
             ? dynamic_cast<Jx_SGControlNode*>(node)
             : nullptr;
}

// In design mode a control in step mode paints its steps to its right.
Jx_SGControlNode* SteppingControl(Jx_SGNode* node) {
  Jx_SGControlNode* control = AsControl(node);
  return control && control->m_bStepMode && control->IsDesignMode() ? control : nullptr;
}

void StepWiden(Jx_SGNode* node, Jx_Rect& r) {
  Jx_SGControlNode* control = SteppingControl(node);
  if (control && control->m_nStepCount > 1) r.right += (control->m_nStepCount - 1) * control->m_nStepWidth;
}

// The widening SetPosition uses: over the step clones rather than the step
// count, and from the first clone with a rectangle when the node has none.
void CloneWiden(Jx_SGNode* node, Jx_Rect& r) {
  Jx_SGControlNode* control = SteppingControl(node);
  if (!control) return;
  const int k = control->m_StepClones.GetSize();
  if (k < 1) return;
  const int32_t step = control->m_nStepWidth;
  if (!r.IsEmpty()) {
    r.right += k * step;
    return;
  }
  int empty = 0;
  for (int i = 0; i < k; ++i) {
    const Jx_Rect c = JxRealBoundRect(control->m_StepClones[i]);
    if (c.IsEmpty()) {
      ++empty;
      continue;
    }
    r = c;
    r.right += (k - empty - 1) * step;
    return;
  }
  r = JxRealBoundRect(control->m_StepClones[k - 1]);
}

// The rectangle with its edges in order where a size was negative.
Jx_Rect Normalised(int32_t l, int32_t t, int32_t r, int32_t b) {
  if (r < l) std::swap(l, r);
  if (b < t) std::swap(t, b);
  return Jx_Rect{l, t, r, b};
}

// The layout a script style record of the property has (the script-only
// forms share the layout of the sheet property holding the same record).
int32_t RecordLayout(int32_t property) {
  switch (property) {
    case JX_SG_PROP_ICON: return JX_CSS_PROP_ICON_IMAGE;
    case JX_SG_PROP_TEXT_PADDING: return JX_CSS_PROP_PADDING;
    default: return property;
  }
}

}  // namespace

void Jx_SceneGraph::FreeStyleRecord(int32_t property, JX_CSS_DECL* record) {
  if (!record) return;
  void* value = reinterpret_cast<uint8_t*>(record) + JxSGDeclValueOffset(property);
  switch (RecordLayout(property)) {
    case JX_CSS_PROP_FONT: static_cast<JX_CSS_FONT_INFO*>(value)->~JX_CSS_FONT_INFO(); break;
    case JX_CSS_PROP_BACKGROUND: static_cast<JX_CSS_BACKGROUND_INFO*>(value)->~JX_CSS_BACKGROUND_INFO(); break;
    case JX_CSS_PROP_EDGE: static_cast<JX_CSS_BGEDGE_INFO*>(value)->~JX_CSS_BGEDGE_INFO(); break;
    case JX_CSS_PROP_ICON_IMAGE: static_cast<JX_CSS_IMAGE_INFO*>(value)->~JX_CSS_IMAGE_INFO(); break;
    default: break;
  }
  _JxMemFree(record);
}

// ---- structure

namespace {
// Desktop accessibility clients hear of tree changes once per burst.
void NoteTreeChange(Jx_SceneGraph* graph) {
  if (Jx_SGWindowLink* window = graph->GetOwnerWindow())
    if (Jx_PortWnd* hwnd = window->GetAccessibleHwnd()) JxPortNoteAccessibleTreeChange(hwnd);
}

// Appends (before null) or inserts the node under the parent.
int Place(Jx_SceneGraph* graph, Jx_SGNode* parent, Jx_SGNode* node, Jx_SGNode* before) {
  Jx_AutoLock lock(graph->GetLock());
  Jx_SGNode* target = parent ? parent : graph->GetRootNode();
  Jx_SGNode* holding = graph->GetHoldingNode();
  if (!target || !target->IsContainer()) return -1;
  // A node still under another parent would sit in two child arrays: it
  // stays where it is.
  Jx_SGNode* from = node->GetParent();
  if (from && from != holding) return 0;
  if (from) holding->UnlinkChildNode(node);
  const int placed = before ? target->InsertChildNode(node, before) : target->AddChildNode(node);
  if (placed != 0 && from) {
    // Refused (a sibling that is not a child): the node waits again in the
    // holding container rather than hang in no tree.
    holding->AddChildNode(node);
    return 0;
  }
  node->UpdateRealBoundRect(1);
  graph->ExpendDirtyRect(JxRealBoundRect(node));
  NoteTreeChange(graph);
  return 0;
}
}  // namespace

int Jx_SceneGraph::AddNode(Jx_SGNode* parent, Jx_SGNode* node) { return node ? Place(this, parent, node, nullptr) : -1; }

// A missing sibling (a handle that names nothing any more) is refused
// rather than taken for "at the end".
int Jx_SceneGraph::InsertNode(Jx_SGNode* parent, Jx_SGNode* node, Jx_SGNode* before) {
  return node && before ? Place(this, parent, node, before) : -1;
}

int Jx_SceneGraph::UnlinkNode(Jx_SGNode* parent, Jx_SGNode* node) {
  if (!node) return -1;
  Jx_AutoLock lock(m_Lock);
  ExpendDirtyRect(JxRealBoundRect(node));
  Jx_SGNode* target = parent ? parent : m_pRoot;
  if (!target || !target->IsContainer()) return -1;
  if (target->UnlinkChildNode(node) == 0 && target != m_pHolding) m_pHolding->AddChildNode(node);
  NoteTreeChange(this);
  return 0;
}

// The node goes from the parent it actually hangs under, whatever parent
// the caller named: its handle is gone by now, so a node left behind could
// never be reached again. One that hangs nowhere is destroyed directly.
int Jx_SceneGraph::DelNode(Jx_SGNode*, Jx_SGNode* node) {
  if (!node) return -1;
  Jx_AutoLock lock(m_Lock);
  ExpendDirtyRect(JxRealBoundRect(node));
  // The changes kept for the next frame may name the node or one below it.
  m_Pending.lost = true;
  // Step clones go with their control rather than outlive it.
  if (node->GetNodeType() == JX_NODETYPE_CONTROL) DeleteStepClones(static_cast<Jx_SGControlNode*>(node));
  NoteTreeChange(this);
  if (Jx_SGNode* from = node->GetParent()) return from->DelChildNode(node) == 0 ? 0 : -1;
  return node->Destroy();
}

// ---- z-order

namespace {
template <class Move>
int Reorder(Jx_SceneGraph* graph, Jx_SGNode* parent, Jx_SGNode* child, Move move) {
  if (!child) return -1;
  Jx_AutoLock lock(graph->GetLock());
  Jx_SGNode* target = parent ? parent : graph->GetRootNode();
  if (target && move(target) != 0) graph->ExpendDirtyRect(JxRealBoundRect(child));
  return 0;
}
}  // namespace

int Jx_SceneGraph::BringToFront(Jx_SGNode* parent, Jx_SGNode* child) {
  return Reorder(this, parent, child, [child](Jx_SGNode* p) { return p->BringToFront(child); });
}
int Jx_SceneGraph::BringToPrev(Jx_SGNode* parent, Jx_SGNode* child) {
  return Reorder(this, parent, child, [child](Jx_SGNode* p) { return p->BringToPrev(child); });
}
int Jx_SceneGraph::SendToBack(Jx_SGNode* parent, Jx_SGNode* child) {
  return Reorder(this, parent, child, [child](Jx_SGNode* p) { return p->SendToBack(child); });
}
int Jx_SceneGraph::SendToNext(Jx_SGNode* parent, Jx_SGNode* child) {
  return Reorder(this, parent, child, [child](Jx_SGNode* p) { return p->SendToNext(child); });
}
int Jx_SceneGraph::MoveToNext(Jx_SGNode* parent, Jx_SGNode* child, Jx_SGNode* ref) {
  if (!ref) return -1;
  return Reorder(this, parent, child, [child, ref](Jx_SGNode* p) { return p->MoveToNext(child, ref); });
}
int Jx_SceneGraph::MoveToPrev(Jx_SGNode* parent, Jx_SGNode* child, Jx_SGNode* ref) {
  if (!ref) return -1;
  return Reorder(this, parent, child, [child, ref](Jx_SGNode* p) { return p->MoveToPrev(child, ref); });
}
int Jx_SceneGraph::SetZIndex(Jx_SGNode* parent, Jx_SGNode* child, int32_t z) {
  return Reorder(this, parent, child, [child, z](Jx_SGNode* p) { return p->SetChildZIndex(child, z); });
}

// ---- geometry

int Jx_SceneGraph::SetPosition(Jx_SGNode* node, int32_t x, int32_t y) {
  if (!node) return -1;
  Jx_AutoLock lock(m_Lock);
  const Jx_Rect b = node->GetBoundRect();
  if (b.left == x && b.top == y) return 0;
  const bool shows = !PaintsNothing(node);
  Jx_Rect before = JxRealBoundRect(node);
  CloneWiden(node, before);
  const int64_t w = int64_t{b.right} - b.left, h = int64_t{b.bottom} - b.top;
  node->SetBoundRect(Normalised(x, y, static_cast<int32_t>(x + w), static_cast<int32_t>(y + h)));
  node->UpdateRealBoundRect(1);
  Jx_Rect after = JxRealBoundRect(node);
  CloneWiden(node, after);
  // Both places are repainted; the frame may take the node's own pixels
  // along rather than paint it again (jx_sgmovedpixels.cpp).
  const Jx_Rect moved = node->GetBoundRect();
  const Jx_Point by{JxClampToInt32(int64_t{moved.left} - b.left), JxClampToInt32(int64_t{moved.top} - b.top)};
  if (shows) NoteGeometry(node, before, after, &by);
  return 0;
}

int Jx_SceneGraph::ClearPosition(Jx_SGNode* node) {
  if (!node) return -1;
  Jx_AutoLock lock(m_Lock);
  return SetPosition(node, 0, 0);
}

int Jx_SceneGraph::SetSize(Jx_SGNode* node, int32_t width, int32_t height) {
  if (!node) return -1;
  Jx_AutoLock lock(m_Lock);
  const bool shows = !PaintsNothing(node);
  // A box of one colour changes its pixels only where it grew or shrank:
  // what it covers in both sizes tells nothing new about what lies there.
  const bool plain = shows && IsPlainBox(node);
  const Jx_Rect before = JxRealBoundRect(node);
  if (shows && !plain) ExpendDirtyRect(before);
  const Jx_Rect b = node->GetBoundRect();
  node->SetBoundRect(Normalised(b.left, b.top, static_cast<int32_t>(int64_t{b.left} + width),
                                static_cast<int32_t>(int64_t{b.top} + height)));
  node->UpdateRealBoundRect(1);
  Jx_Rect after = JxRealBoundRect(node);
  StepWiden(node, after);
  if (plain) NoteGeometry(node, before, after, nullptr);
  else if (shows) ExpendDirtyRect(after);
  return 0;
}

int Jx_SceneGraph::ClearSize(Jx_SGNode* node) {
  if (!node) return -1;
  Jx_AutoLock lock(m_Lock);
  Jx_SGNode* parent = node->GetParent();
  if (!parent) return -1;
  Jx_Rect client;
  parent->GetClientRect(client);
  return SetSize(node, client.right - client.left, client.bottom - client.top);
}

// ---- state flags

int Jx_SceneGraph::SetVisible(Jx_SGNode* node, int32_t visible) {
  if (!node) return -1;
  Jx_AutoLock lock(m_Lock);
  // A hidden node may have no real rectangle: the area it covered is read
  // before the change, the area it covers after it.
  Jx_SGNode* area = node->GetNodeType() == JX_NODETYPE_TEXT && node->GetParent() ? node->GetParent() : node;
  const Jx_Rect before = JxRealBoundRect(area);
  if (!node->SetVisible(visible)) return 0;
  node->UpdateRealBoundRect(1);
  if (PaintsNothing(node)) return 0;
  ExpendDirtyRect(before);
  ExpendDirtyRect(JxRealBoundRect(area));
  return 0;
}

int Jx_SceneGraph::SetEnable(Jx_SGNode* node, int32_t enable) {
  if (!node) return -1;
  Jx_AutoLock lock(m_Lock);
  if (node->SetEnable(enable)) ExpendDirtyRect(JxRealBoundRect(node));
  return 0;
}

int Jx_SceneGraph::SetFocus(Jx_SGNode* node, int32_t focus) {
  if (!node) return -1;
  Jx_AutoLock lock(m_Lock);
  if (node->SetFocus(focus)) ExpendDirtyRect(JxRealBoundRect(node));
  return 0;
}

int Jx_SceneGraph::SetOverflowClip(Jx_SGNode* node, int32_t overflow) {
  if (!node) return -1;
  if (!node->IsContainer()) return -1;
  Jx_AutoLock lock(m_Lock);
  Jx_Rect before = JxRealBoundRect(node);
  if (!node->SetOverflowClip(overflow)) return 0;
  StepWiden(node, before);
  ExpendDirtyRect(before);
  node->UpdateRealBoundRect(1);
  ExpendDirtyRect(JxRealBoundRect(node));
  return 0;
}

int Jx_SceneGraph::SetScale(Jx_SGNode* node, int32_t percent) {
  if (!node) return -1;
  if (!node->IsContainer()) return -1;
  Jx_AutoLock lock(m_Lock);
  const Jx_Rect before = JxRealBoundRect(node);
  if (!node->SetScale(percent < 0 ? 0 : percent)) return 0;
  node->UpdateRealBoundRect(1);
  ExpendDirtyRect(before);
  ExpendDirtyRect(JxRealBoundRect(node));
  return 0;
}

int Jx_SceneGraph::SetOpacity(Jx_SGNode* node, int32_t percent) {
  if (!node) return -1;
  Jx_SGControlNode* control = AsControl(node);
  if (!control) return -1;
  Jx_AutoLock lock(m_Lock);
  if (control->m_nOpacity == percent) return 0;
  control->m_nOpacity = percent;
  control->ResetSkPicture();
  ExpendDirtyRect(JxRealBoundRect(node));
  return 0;
}

int Jx_SceneGraph::SetReadOnly(Jx_SGNode* node, int32_t readOnly) {
  if (!node) return -1;
  if (node->GetNodeType() != JX_NODETYPE_INPUT) return -1;
  Jx_AutoLock lock(m_Lock);
  auto* input = static_cast<Jx_SGInputNode*>(node);
  if (input->ReadOnly() == readOnly) return 0;
  input->m_nReadOnlyWord = static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(readOnly)) << 32) |
                                                (static_cast<uint64_t>(input->m_nReadOnlyWord) & 0xFFFFFFFFu));
  ExpendDirtyRect(JxRealBoundRect(node));
  return 0;
}

int Jx_SceneGraph::SetImageMirror(Jx_SGNode* node, int32_t mirror) {
  if (!node) return -1;
  Jx_AutoLock lock(m_Lock);
  node->SetImageMirror(mirror);
  ExpendDirtyRect(JxRealBoundRect(node, 0));
  return 0;
}

int Jx_SceneGraph::SetRtlDirection(Jx_SGNode* node, int32_t direction) {
  if (!node) return -1;
  const int32_t type = node->GetNodeType();
  if (type != JX_NODETYPE_TEXT && type != JX_NODETYPE_ICONTEXT) return -1;
  Jx_AutoLock lock(m_Lock);
  // Both text and icon-text nodes keep the direction and a layout flag.
  const auto store = [&](auto* text) {
    if (text->m_nTextRtl == direction) return;
    text->m_nTextRtl = direction;
    text->m_bLayoutValid = 0;
    ExpendDirtyRect(JxRealBoundRect(node, 0));
  };
  if (type == JX_NODETYPE_TEXT)
    store(static_cast<Jx_SGTextNode*>(node));
  else
    store(static_cast<Jx_SGIconTextNode*>(node));
  return 0;
}

// ---- scrolling

namespace {
int Scroll(Jx_SceneGraph* graph, Jx_SGNode* node, const int32_t* x, const int32_t* y) {
  if (!node) return -1;
  if (!(node->GetNodeType() & 0x10)) return -1;
  Jx_AutoLock lock(graph->GetLock());
  Jx_Point old;
  node->GetScrollOffset(old);
  const Jx_Point now{x ? *x : old.x, y ? *y : old.y};
  if (now.x == old.x && now.y == old.y) return 0;
  node->SetScrollOffset(now);
  node->UpdateRealBoundRect(1);
  graph->ExpendDirtyRect(JxRealBoundRect(node));
  NoteTreeChange(graph);
  return 0;
}
}  // namespace

int Jx_SceneGraph::SetHScrollPos(Jx_SGNode* node, int32_t x) { return Scroll(this, node, &x, nullptr); }
int Jx_SceneGraph::SetVScrollPos(Jx_SGNode* node, int32_t y) { return Scroll(this, node, nullptr, &y); }
int Jx_SceneGraph::SetScrollableOffset(Jx_SGNode* node, int32_t x, int32_t y) { return Scroll(this, node, &x, &y); }

// ---- content

int Jx_SceneGraph::StoreText(Jx_SGNode* node, const Jx_XString& text, int32_t decorate) {
  if (!node) return -1;
  const int32_t type = node->GetNodeType();
  Jx_XString* stored;
  int32_t* storedDecorate;
  int32_t* layoutValid;
  Jx_TextContext** context;
  if (type == JX_NODETYPE_TEXT) {
    auto* t = static_cast<Jx_SGTextNode*>(node);
    stored = &t->m_strText, storedDecorate = &t->m_bDecorate, layoutValid = &t->m_bLayoutValid;
    context = &t->m_pTextContext;
  } else if (type == JX_NODETYPE_ICONTEXT) {
    auto* t = static_cast<Jx_SGIconTextNode*>(node);
    stored = &t->m_strText, storedDecorate = &t->m_bDecorate, layoutValid = &t->m_bLayoutValid;
    context = &t->m_pTextContext;
  } else {
    return -1;
  }
  // Only the very string block held already counts as unchanged.
  if (stored->GetHeap() == text.GetHeap() && *storedDecorate == decorate) return 0;
  *stored = text;
  *storedDecorate = decorate;
  // Kept once made, until the node goes.
  if (decorate && !*context) *context = new (std::nothrow) Jx_TextContext();
  *layoutValid = 0;
  return 1;
}

int Jx_SceneGraph::SetText(Jx_SGNode* node, const Jx_XString& text, int32_t decorate) {
  if (!node) return -1;
  const int32_t type = node->GetNodeType();
  if (type != JX_NODETYPE_TEXT && type != JX_NODETYPE_ICONTEXT) return -1;
  Jx_AutoLock lock(m_Lock);
  if (StoreText(node, text, decorate) <= 0) return 0;
  node->ResetSkPicture();
  ExpendDirtyRect(JxRealBoundRect(node, 0));
  return 0;
}

int Jx_SceneGraph::SetAlign(Jx_SGNode* node, uint32_t align) {
  if (!node) return -1;
  Jx_AutoLock lock(m_Lock);
  const auto value = static_cast<int32_t>(align);
  int32_t* stored = nullptr;
  int32_t* layoutValid = nullptr;
  switch (node->GetNodeType()) {
    case JX_NODETYPE_TEXT:
      stored = &static_cast<Jx_SGTextNode*>(node)->m_nAlign;
      layoutValid = &static_cast<Jx_SGTextNode*>(node)->m_bLayoutValid;
      break;
    case JX_NODETYPE_IMAGE:
      stored = &static_cast<Jx_SGImageNode*>(node)->m_nAlign;
      break;
    case JX_NODETYPE_ICONTEXT:
      stored = &static_cast<Jx_SGIconTextNode*>(node)->m_nAlign;
      layoutValid = &static_cast<Jx_SGIconTextNode*>(node)->m_bLayoutValid;
      break;
    default:
      return 0;
  }
  if (*stored == value) return 0;
  *stored = value;
  if (layoutValid) *layoutValid = 0;
  node->ResetSkPicture();
  ExpendDirtyRect(JxRealBoundRect(node));
  return 0;
}

int Jx_SceneGraph::SetIconPos(Jx_SGNode* node, uint32_t position, const JX_CSS_DECL* value) {
  if (!node) return -1;
  if (node->GetNodeType() != JX_NODETYPE_ICONTEXT) return 0;
  Jx_AutoLock lock(m_Lock);
  auto* icon = static_cast<Jx_SGIconTextNode*>(node);
  if (node->AlterStyle(JX_CSS_PROP_ICON_POSITION, value)) {
    node->UpdateRealBoundRect(1);
    ExpendDirtyRect(JxRealBoundRect(node));
  }
  icon->m_nResolvedIconPosition = -1;
  if (icon->m_nIconPosition != static_cast<int32_t>(position)) {
    icon->m_nIconPosition = static_cast<int32_t>(position);
    icon->m_bLayoutValid = 0;
    ExpendDirtyRect(JxRealBoundRect(node));
  }
  return 0;
}

int Jx_SceneGraph::SetTextWidth(Jx_SGNode* node, int32_t width) {
  if (!node) return -1;
  if (node->GetNodeType() != JX_NODETYPE_ICONTEXT) return -1;
  Jx_AutoLock lock(m_Lock);
  auto* icon = static_cast<Jx_SGIconTextNode*>(node);
  if (icon->m_nTextWidth == width) return 0;
  icon->m_nDrawOptions |= 1;
  icon->m_nTextWidth = width;
  icon->m_bLayoutValid = 0;
  ExpendDirtyRect(JxRealBoundRect(node));
  return 0;
}

int Jx_SceneGraph::SetImage(Jx_SGNode* node, Jx_ImageObject* image, const JX_CSS_DECL* value) {
  if (!node) return -1;
  const int32_t type = node->GetNodeType();
  if (!(type & JX_NODETYPE_IMAGE) && !(type & JX_NODETYPE_ICONTEXT)) return -1;
  Jx_AutoLock lock(m_Lock);
  if (type & JX_NODETYPE_IMAGE) {
    auto* img = static_cast<Jx_SGImageNode*>(node);
    if (img->m_pImage.Get() == image) return 0;
    // The thread's entry goes before the image it reads.
    img->StopAnimation();
    img->m_pImage = image;
    img->m_nCurrentFrame = 0;
    ExpendDirtyRect(JxRealBoundRect(node));
    return 0;
  }
  auto* icon = static_cast<Jx_SGIconTextNode*>(node);
  if (node->AlterStyle(JX_SG_PROP_ICON, value)) {
    node->UpdateRealBoundRect(1);
    ExpendDirtyRect(JxRealBoundRect(node));
  }
  if (icon->m_pIconImage.Get() == image) return 0;
  icon->m_pIconImage = image;
  icon->m_bLayoutValid = 0;
  icon->m_nIconFrame = 0;
  if (icon->m_nIconSize >= 0 && image && image->GetImageList()) {
    const int count = image->GetImageList()->Count();
    for (int i = 0; i < count; ++i) {
      const int h = image->GetHeight(i);
      if (h > 0 && h <= icon->m_nIconSize) {
        icon->m_nIconFrame = i;
        break;
      }
    }
  }
  icon->ResetSkPicture();
  ExpendDirtyRect(JxRealBoundRect(node));
  return 0;
}

int Jx_SceneGraph::SetCurrentImageFrameIdx(Jx_SGNode* node, int32_t index) {
  if (!node) return -1;
  if (!(node->GetNodeType() & JX_NODETYPE_IMAGE)) return -1;
  Jx_AutoLock lock(m_Lock);
  auto* img = static_cast<Jx_SGImageNode*>(node);
  if (img->m_nCurrentFrame == index) return 0;
  img->m_nCurrentFrame = index;
  ExpendDirtyRect(JxRealBoundRect(node));
  return 0;
}

int Jx_SceneGraph::SetBackGroundColor(Jx_SGNode* node, Jx_Colorref color) {
  if (!node) return -1;
  Jx_SGControlNode* control = AsControl(node);
  if (!control) return -1;
  Jx_AutoLock lock(m_Lock);
  if (!control->m_pBackground) control->m_pBackground = JxSGNewRecord<JX_SG_BACKGROUND_INFO>();
  JX_SG_BACKGROUND_INFO* bg = control->m_pBackground;
  if (bg) {
    const int32_t present = color != 0 ? 1 : 0;
    if (color == 0 && bg->bColorPresent == 1) {
      // Taking the colour away keeps a gradient, not an image.
      bg->bColorPresent = 0;
      bg->color = 0;
      JxSGClearBackgroundImage(*bg);
      bg->brushStyle = bg->pGradient ? JX_SG_BRUSH_GRADIENT : JX_SG_BRUSH_NONE;
    } else if (bg->bColorPresent != present || bg->color != color) {
      // A new colour is the whole background.
      delete bg->pGradient;
      bg->pGradient = nullptr;
      JxSGClearBackgroundImage(*bg);
      bg->bColorPresent = present;
      bg->color = color;
      bg->brushStyle = present ? JX_SG_BRUSH_SOLID : JX_SG_BRUSH_NONE;
    }
    control->ResetSkPicture();
  }
  ExpendDirtyRect(JxRealBoundRect(node));
  return 0;
}

int Jx_SceneGraph::SetToolTip(Jx_SGNode* node, const Jx_XString& text, int32_t type) {
  if (!node) return -1;
  if (node->GetNodeType() != JX_NODETYPE_CONTROL) return -1;
  Jx_AutoLock lock(m_Lock);
  node->SetTooltip(text, type);
  return 0;
}

// ---- type

int Jx_SceneGraph::SetControlType(Jx_SGNode* node, uint32_t type) {
  if (!node) return -1;
  if (node->GetNodeType() != JX_NODETYPE_CONTROL) return -1;
  Jx_AutoLock lock(m_Lock);
  node->SetCssNodeControlType(type);
  return 0;
}

int Jx_SceneGraph::UpdateTransitionEffect(Jx_SGNode* node) {
  if (!node) return -1;
  if (node->GetNodeType() != JX_NODETYPE_CONTROL) return -1;
  Jx_AutoLock lock(m_Lock);
  // Flip and cube turn out of the control's rectangle.
  Jx_Rect r = JxRealBoundRect(node);
  static_cast<Jx_SGControlNode*>(node)->InflateRectForTransitionEffect(r);
  ExpendDirtyRect(r);
  return 0;
}

// ---- style

bool Jx_SceneGraph::IsStyleKind(const Jx_SGNode* node) {
  switch (node->GetNodeType()) {
    case JX_NODETYPE_IMAGE:
    case JX_NODETYPE_INPUT:
    case JX_NODETYPE_TEXT:
    case JX_NODETYPE_CANVAS:
    case JX_NODETYPE_WRAPPER:
    case JX_NODETYPE_ICONTEXT:
    case JX_NODETYPE_CONTROL: return true;
    default: return false;
  }
}

int Jx_SceneGraph::SetStyle(Jx_SGNode* node, int32_t property, JX_CSS_DECL* value) {
  if (!node) {
    FreeStyleRecord(property, value);
    return -1;
  }
  {
    Jx_AutoLock lock(m_Lock);
    const Jx_Rect before = JxRealBoundRect(node);
    if (IsStyleKind(node) && node->AlterStyle(property, value)) {
      node->UpdateRealBoundRect(1);
      if (property != JX_CSS_PROP_CURSOR) {
        if (property == JX_CSS_PROP_BOX_SHADOW) ExpendDirtyRect(before);
        ExpendDirtyRect(JxRealBoundRect(node));
      }
    }
  }
  FreeStyleRecord(property, value);
  return 0;
}
