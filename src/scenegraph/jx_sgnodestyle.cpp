// The style life of the node kinds: class text, states, the search, the
// layers, the values handed down and the conversion into drawing fields.
#include <cstdlib>

#include "basic/jx_vgfontinfo.h"
#include "css/jx_cssbackground.h"
#include "css/jx_cssshadow.h"
#include "css/jx_cssborder.h"
#include "css/jx_csscolor.h"
#include "css/jx_cssstatus.h"
#include "css/jx_csstextbox.h"
#include "host/jx_platformglobal.h"
#include "scenegraph/jx_scenegraph.h"
#include "scenegraph/jx_sgcontrolnode.h"
#include "scenegraph/jx_sgicontextnode.h"
#include "scenegraph/jx_sgimagenode.h"
#include "scenegraph/jx_sginputnode.h"
#include "scenegraph/jx_sgstyle.h"
#include "scenegraph/jx_sgtextnode.h"
#include "scenegraph/jx_sgwindowlink.h"

namespace {

// The getters below hand out addresses, and RefreshInherited keeps them in the nodes, so the
// defaults need static storage rather than temporaries.
const Jx_Colorref kDefaultColor = 0xff000000;
const int32_t kDefaultLineHeight = -1;
const int32_t kZero = 0;

// The font is built on the first call and lives until the program ends, so its address can be
// handed out like those of the constants above.
const Jx_VGFontInfo& DefaultFont() {
  static const Jx_VGFontInfo font(Jx_XString(u"Verdana"), 12, 0);
  return font;
}

// The first answer of the control ancestors, or the default.
template <class T, class Get>
const T* FromControls(Jx_SGNode* node, Get get, const T* fallback) {
  // The walk starts at the parent, so a node never answers for itself. A control that returns null
  // is passed over and the search goes on upwards; the fallback is used only when no control above
  // gives an answer.
  for (Jx_SGNode* p = node->GetParent(); p; p = p->GetParent())
    if (p->GetNodeType() == JX_NODETYPE_CONTROL)
      if (const T* v = get(p)) return v;
  return fallback;
}


// Clears the decoration bits first and leaves the rest of the word alone, so a missing value means
// no decoration. Starting from 0, underline with line-through gives 0x1000 | 0x800 = 0x1800.
int32_t DecorationWord(const JX_CSS_DECL* value, int32_t word) {
  word &= ~static_cast<int32_t>(JX_FONT_DECORATION_BITS);
  if (const auto* d = JxSGValue<JX_CSS_TEXTDECORATE_INFO>(value)) {
    if (d->flags & JX_CSS_TEXTDECORATE_UNDERLINE) word |= 0x1000;
    if (d->flags & JX_CSS_TEXTDECORATE_OVERLINE) word |= 0x2000;
    if (d->flags & JX_CSS_TEXTDECORATE_LINETHROUGH) word |= 0x800;
  }
  return word;
}

// The flags add up independently: character wrapping with ellipsis gives 0x20 | 0x02 = 0x22. A
// missing value gives 0.
int32_t WordWrapWord(const JX_CSS_DECL* value) {
  int32_t word = 0;
  if (const auto* w = JxSGValue<JX_CSS_WORDWRAP_INFO>(value)) {
    if (w->wrapFlags & JX_CSS_WORDWRAP_CHAR) word |= 0x20;
    if (w->wrapFlags & JX_CSS_WORDWRAP_BOTH) word |= 0x80;
    if (w->wrapFlags & JX_CSS_WORDWRAP_ENGLISH) word |= 0x40;
    if (w->wrapFlags & JX_CSS_WORDWRAP_ELLIPSIS) word |= 0x02;
  }
  return word;
}

// Two codes stand for groups: 0xffff matches every property, 0xff00 only those the caller marks as
// inherited. Asked with 0xff00, the background (inherited false) is skipped while the colour
// (inherited true) is converted.
bool Wants(int32_t asked, int32_t property, bool inherited) {
  return asked == property || asked == 0xffff || (inherited && asked == 0xff00);
}

}  // namespace

// ------------------------------------------------------------ base node

const Jx_VGFontInfo* Jx_SGNode::GetInheritFontInfo() {
  // The lookups in this group return pointers, not copies. The result is never null here, because
  // the fallback is the address of a static default.
  return FromControls<Jx_VGFontInfo>(this, [](Jx_SGNode* p) { return p->GetInheritFontInfo(); }, &DefaultFont());
}
const Jx_Colorref* Jx_SGNode::GetInheritColor() {
  return FromControls<Jx_Colorref>(this, [](Jx_SGNode* p) { return p->GetInheritColor(); }, &kDefaultColor);
}
const int32_t* Jx_SGNode::GetInheritLineHeight() {
  return FromControls<int32_t>(this, [](Jx_SGNode* p) { return p->GetInheritLineHeight(); }, &kDefaultLineHeight);
}
const int32_t* Jx_SGNode::GetInheritLetterSpacing() {
  return FromControls<int32_t>(this, [](Jx_SGNode* p) { return p->GetInheritLetterSpacing(); }, &kZero);
}
const int32_t* Jx_SGNode::GetInheritWordSpacing() {
  return FromControls<int32_t>(this, [](Jx_SGNode* p) { return p->GetInheritWordSpacing(); }, &kZero);
}
const int32_t* Jx_SGNode::GetInheritWordWrap() {
  return FromControls<int32_t>(this, [](Jx_SGNode* p) { return p->GetInheritWordWrap(); }, &kZero);
}
// Unlike the lookups above, this asks the direct parent whatever its kind, and the call climbs
// until an override answers or the root gives -1.
int32_t Jx_SGNode::GetInheritCursorType() { return m_pParent ? m_pParent->GetInheritCursorType() : -1; }
// The nearest control decides alone: its answer is returned even when it is null, whereas
// FromControls would go on to the next control.
const JX_CSS_DECL* Jx_SGNode::GetInheritCursorTypeValue() {
  for (Jx_SGNode* p = m_pParent; p; p = p->m_pParent)
    if (p->GetNodeType() == JX_NODETYPE_CONTROL) return p->GetInheritCursorTypeValue();
  return nullptr;
}

// The address points into the node's own style block, so it is good only as long as that block.
// Whoever takes it back from the void pointer must cast it to Jx_SGPropSet, as the control's
// FetchInherit does with m_pEffectiveSet.
void* Jx_SGNode::GetStyleSet() {
  Jx_SGStyle* style = GetStyleBlock();
  return style ? &style->m_Effective : nullptr;
}

int Jx_SGNode::SetCssNodeInfoClass(const Jx_XString& text) { return JxSGSetCssClass(m_CssNodeInfo, text); }

// Only stores the mask and restyles nothing. The result 1 means the mask changed and an effective
// set exists; an equal mask, or a node without a set, gives 0.
int Jx_SGNode::SetCssNodeInfoStatus(const Jx_XString& text) {
  const int32_t mask = _GetCSSStatusMask(text, 1, u" ");
  if (mask == m_CssNodeInfo.m_nStatus) return 0;
  m_CssNodeInfo.m_nStatus = mask;
  return m_CssNodeInfo.m_pEffectiveSet ? 1 : 0;
}

int Jx_SGNode::SetCssNodeControlType(uint32_t) { return 0; }

namespace {
// Shared by the three pseudo setters. An unchanged word gives 0, which lets
// SetContentsNodeSysPseudo skip the restyle and the dirty rectangles for a grandchild already in
// that state.
int StorePseudo(Jx_SGCssNodeInfo& info, uint32_t word) {
  if (word == info.m_nPseudo) return 0;
  info.m_nPseudo = word;
  return info.m_pEffectiveSet ? 1 : 0;
}
uint32_t MaskOf(const Jx_XString& text) { return static_cast<uint32_t>(_GetCSSStatusMask(text, 1, u" ")); }
}  // namespace

int Jx_SGNode::SetNodePseudo(const Jx_XString& text) { return StorePseudo(m_CssNodeInfo, MaskOf(text)); }
// Replaces bits 24 to 29 and keeps the user bits below and the top two bits. With a stored
// 0x41000005 and a mask of 0x02000000, the result is 0x02000000 | 0x40000005 = 0x42000005.
int Jx_SGNode::SetNodeSysPseudo(const Jx_XString& text) {
  return StorePseudo(m_CssNodeInfo, (MaskOf(text) & 0x3f000000u) | (m_CssNodeInfo.m_nPseudo & 0xc0ffffffu));
}
// The counterpart for the low 24 bits; the whole top byte stays. A stored 0x42000005 with a mask
// of 0x8 becomes 0x42000008.
int Jx_SGNode::SetNodeUserPseudo(const Jx_XString& text) {
  return StorePseudo(m_CssNodeInfo, (m_CssNodeInfo.m_nPseudo & 0xff000000u) | (MaskOf(text) & 0x00ffffffu));
}

// Returns -1 when the window or its platform is missing, 1 when the store found something, and 0
// otherwise, also for a node without a style block. The list is not emptied here, which is why
// ResetCssAll calls ClearCss first.
int Jx_SGNode::FindCss() {
  Jx_SGStyle* style = GetStyleBlock();
  if (!style) return 0;
  Jx_PlatformGlobal* platform = m_pWindow ? m_pWindow->GetPlatformGlobal() : nullptr;
  if (!platform) return -1;
  Jx_CSSSheetHold* hold = nullptr;
  const int found = platform->GetCSSStore().FindCssList(style->m_List, m_CssNodeInfo, &hold);
  // The style is given the hold before this function releases its own reference; in the reverse
  // order it could be handed a hold that is already gone.
  style->HoldSheets(hold);
  Jx_CSSSheetHold::Release(hold);
  return found > 0 ? 1 : 0;
}

int Jx_SGNode::ClearCss() {
  Jx_SGStyle* style = GetStyleBlock();
  if (!style) return 0;
  style->Clear();
  return 1;
}

// Clears, searches and restyles this node before going down, because a child's inherited values
// are read from its parent's finished set. The result of the node's own merge is returned only
// when there is no child array; otherwise the answer is 0.
int Jx_SGNode::ResetCssAll() {
  ClearCss();
  FindCss();
  const int result = FetchStyle();
  Jx_SGNodeArray* children = GetChildren();
  if (!children) return result;
  for (int i = 0; i < children->GetSize(); ++i) (*children)[i]->ResetCssAll();
  return 0;
}

// The order matters: the layers are collected for the current pseudo word, then merged, then
// inherited values are fetched for the merged set, and only then are the drawing fields converted
// from it. The conversion runs even when the merge reports no change.
int Jx_SGNode::FetchStyle() {
  Jx_SGStyle* style = GetStyleBlock();
  if (!style) return 0;
  style->Collect(m_CssNodeInfo.m_nPseudo);
  const int changed = style->Merge();
  FetchInherit();
  StyleChanged(0xffff);
  return changed;
}

// The control's FetchInherit does nothing while pending is zero or negative. Turning a negative
// count positive, for example -3 into 3, lets the next FetchInherit run again; zero stays zero and
// returns 0.
int Jx_SGNode::ResetInherit() {
  Jx_SGStyle* style = GetStyleBlock();
  if (!style) return 0;
  int16_t& pending = style->m_Effective.pending;
  if (pending < 0) pending = static_cast<int16_t>(-pending);
  return pending > 0 ? 1 : 0;
}

// Converts only when Alter reports 1, and then for this one property. The return value says that a
// style block exists, not that something changed.
int Jx_SGNode::AlterStyle(int32_t property, const JX_CSS_DECL* value) {
  Jx_SGStyle* style = GetStyleBlock();
  if (!style) return 0;
  if (style->Alter(property, value) == 1) StyleChanged(property);
  return 1;
}

// Works like FetchStyle without the Collect step: the layers are merged as they stand, so a
// changed pseudo word has no effect through this call.
int Jx_SGNode::AlterStyle() {
  Jx_SGStyle* style = GetStyleBlock();
  if (!style) return 0;
  const int changed = style->Merge();
  FetchInherit();
  StyleChanged(0xffff);
  return changed;
}

// A node without its own handling just passes the call down and returns the number of its direct
// children.
int Jx_SGNode::UpdateInheritStyle(int32_t property) {
  Jx_SGNodeArray* children = GetChildren();
  if (!children) return 0;
  for (int i = 0; i < children->GetSize(); ++i) (*children)[i]->UpdateInheritStyle(property);
  return children->GetSize();
}

// The node converts its own fields before its descendants are told, since they look up colour,
// font and spacing in the controls above them.
void Jx_SGNode::StyleChanged(int32_t property) {
  TransStyle(property);
  UpdateInheritStyle(property);
}

// ------------------------------------------------------------ control

int Jx_SGControlNode::SetCssNodeControlType(uint32_t type) {
  // Only zero or non-zero matters here. The kind belongs to the info that FindCss hands to the
  // store, and storing it starts no new search.
  m_CssNodeInfo.kind = type ? 0x2001 : 0x8001;
  return 0;
}

// A child without children of its own takes the state directly. A child that has some is skipped,
// except in a menu item, where child i passes it to its own child i: child 1 with three children
// hands it to the one at index 1, while child 2 with only two children is skipped.
int Jx_SGControlNode::SetContentsNodeSysPseudo(const Jx_XString& text) {
  const bool menuItem = m_CssNodeInfo.secondName && std::u16string_view(m_CssNodeInfo.secondName) == u"menuitem";
  for (int i = 0; i < m_Children.GetSize(); ++i) {
    Jx_SGNode* child = m_Children[i];
    Jx_SGNodeArray* grand = child->GetChildren();
    if (grand && grand->GetSize() > 0) {
      // A menu item passes the state to the grandchild at the same
      // position, when there is one.
      if (!menuItem || i >= grand->GetSize()) continue;
      Jx_SGNode* g = (*grand)[i];
      Jx_Rect before, after;
      // Must be measured before the restyle, which may change the bounds. The old and the new
      // rectangle are both marked dirty, so what was drawn outside the new bounds is repainted
      // too.
      g->GetRealBoundRect(before, 1);
      if (g->SetNodeSysPseudo(text)) {
        g->FetchStyle();
        g->SetContentsNodeSysPseudo(text);
        if (Jx_SceneGraph* graph = g->GetWindow() ? g->GetWindow()->GetSceneGraph() : nullptr) {
          graph->ExpendDirtyRect(before);
          g->GetRealBoundRect(after, 1);
          graph->ExpendDirtyRect(after);
        }
      }
    } else {
      // Here the setter's result is ignored, so a childless child is restyled even when its state
      // did not change.
      child->SetNodeSysPseudo(text);
      child->FetchStyle();
    }
  }
  return 0;
}

// User states have no menu item route: a child with children of its own is skipped in every case.
int Jx_SGControlNode::SetContentsNodeUserPseudo(const Jx_XString& text) {
  for (int i = 0; i < m_Children.GetSize(); ++i) {
    Jx_SGNode* child = m_Children[i];
    Jx_SGNodeArray* grand = child->GetChildren();
    if (grand && grand->GetSize() > 0) continue;
    child->SetNodeUserPseudo(text);
    child->FetchStyle();
  }
  return 0;
}

int Jx_SGControlNode::FetchStyle() {
  // Dropping both records keeps a colour or font of the old style from outliving its value; the
  // conversion makes them again when needed. Nodes below may still hold pointers taken earlier,
  // which the StyleChanged pass at the end of the base FetchStyle takes anew.
  JxSGFreeRecord(m_pInheritColor);
  JxSGFreeRecord(m_pInheritFont);
  return Jx_SGNode::FetchStyle();
}

// Fills the set from the parent in the css node info, not from the scene parent, and passes null
// when there is none. The changed count is reset only when the fill really runs; the result covers
// both that earlier count and the new fills.
int Jx_SGControlNode::FetchInherit() {
  Jx_SGPropSet& set = m_Style.m_Effective;
  const int earlier = set.changed;
  if (set.pending <= 0) return earlier > 0 ? 1 : 0;
  auto* up = static_cast<Jx_SGCssNodeInfo*>(m_CssNodeInfo.parent);
  const int fills = m_Style.Inherit(up ? static_cast<const Jx_SGPropSet*>(up->m_pEffectiveSet) : nullptr);
  set.changed = 0;
  return earlier > 0 || fills > 0 ? 1 : 0;
}

int Jx_SGControlNode::UpdateInheritStyle(int32_t property) {
  // The set is merged and filled again before converting, because the values came from an ancestor
  // that has just changed.
  m_Style.Merge();
  FetchInherit();
  // An ancestor's full change can touch only inherited values here, so 0xffff is narrowed to
  // 0xff00 and background, border and the like are not converted again. The children still get the
  // original code, because RefreshInherited reacts to 0xffff but not to 0xff00.
  TransStyle(property == 0xffff ? 0xff00 : property);
  for (int i = 0; i < m_Children.GetSize(); ++i) m_Children[i]->UpdateInheritStyle(property);
  return m_Children.GetSize();
}

void Jx_SGControlNode::StyleChanged(int32_t property) {
  TransStyle(property);
  // Both group codes go down as 0xffff for the same reason: with 0xff00 the text nodes would
  // refresh none of their pointers.
  if (property == 0xffff || property == 0xff00) property = 0xffff;
  for (int i = 0; i < m_Children.GetSize(); ++i) m_Children[i]->UpdateInheritStyle(property);
}

namespace {

// The border sides of the single-edge properties, as indexes of the border
// value's sides (top, right, bottom, left).
int SideOf(int32_t property) {
  // The order of kEdges differs from that of the border value, so an edge must be mapped here:
  // left comes first in kEdges but is side 3. Bottom is the default case, so only the four edge
  // properties may be passed.
  switch (property) {
    case JX_SG_PROP_BORDER_LEFT: return 3;
    case JX_SG_PROP_BORDER_TOP: return 0;
    case JX_SG_PROP_BORDER_RIGHT: return 1;
    default: return 2;
  }
}

// Returns a reference to the pointer itself, so that NewLine can create a missing line in place.
JX_SG_BORDER_LINE*& EdgeLine(tagJX_SG_BORDER_INFO& b, int32_t property) {
  switch (property) {
    case JX_SG_PROP_BORDER_LEFT: return b.pLeft;
    case JX_SG_PROP_BORDER_TOP: return b.pTop;
    case JX_SG_PROP_BORDER_RIGHT: return b.pRight;
    default: return b.pBottom;
  }
}

constexpr int32_t kEdges[] = {JX_SG_PROP_BORDER_LEFT, JX_SG_PROP_BORDER_TOP, JX_SG_PROP_BORDER_RIGHT,
                              JX_SG_PROP_BORDER_BOTTOM};

// With this layout sides[0] stands for all four edges, so the callers must not read the other
// sides.
bool SingleBorder(const JX_CSS_BORDER_INFO* v) { return v && (v->layout & 0xf000) == JX_CSS_BORDER_ONE; }

// Creates the line only when it is missing and may still return null when no record could be made,
// so every caller tests the result or the pointer.
JX_SG_BORDER_LINE* NewLine(JX_SG_BORDER_LINE*& line) {
  if (!line) line = JxSGNewRecord<JX_SG_BORDER_LINE>();
  return line;
}

}  // namespace

bool Jx_SGControlNode::HasEachBorder() const {
  for (int32_t edge : kEdges)
    if (m_Style.Effective(edge)) return true;
  return false;
}

// Takes ownership of the record: an equal one is freed and 0 returned, a different one replaces
// the old. The argument must therefore not be the record already held, as it would compare equal
// to itself and be freed while still in use. Null removes the current shadow.
int Jx_SGControlNode::SetShadow(JX_SG_BOXSHADOW_INFO* shadow, int) {
  auto same = [](const JX_SG_BOXSHADOW_INFO* a, const JX_SG_BOXSHADOW_INFO* b) {
    if (!a || !b) return a == b;
    return a->blur == b->blur && a->offsetX == b->offsetX && a->offsetY == b->offsetY && a->kind == b->kind &&
           a->color == b->color;
  };
  if (same(m_pBoxShadow, shadow)) {
    JxSGFreeRecord(shadow);
    return 0;
  }
  JxSGFreeRecord(m_pBoxShadow);
  m_pBoxShadow = shadow;
  return 1;
}

void Jx_SGControlNode::ClearShadow() { JxSGFreeRecord(m_pBoxShadow); }

void Jx_SGControlNode::ClearFont() { JxSGFreeRecord(m_pInheritFont); }

// Stores the magnitude, so -18 becomes 18, and reuses the existing record so that its address
// stays the same for nodes that point to it.
void Jx_SGControlNode::SetLineHeight(int32_t height) {
  if (!m_pInheritLineHeight) m_pInheritLineHeight = JxSGNewRecord<int32_t>(0);
  if (m_pInheritLineHeight) *m_pInheritLineHeight = height < 0 ? -height : height;
}

// Without a window nothing is posted, and the new type is only kept in m_nCursorType.
void Jx_SGControlNode::NotifyCursorChange() {
  if (!m_pWindow) return;
  Jx_WndMsgParam type, none;
  type.SetValue(m_nCursorType);
  m_pWindow->PostWindowMessage(1796, type, none);
}

// Without single-edge values the border becomes one main line or four separate ones, depending on
// its layout. With at least one, it is always split: given a one-line border and an own left edge,
// top, right and bottom are converted from sides[0] and left keeps its own line.
void Jx_SGControlNode::ConvertBorder() {
  const auto* border = JxSGValue<JX_CSS_BORDER_INFO>(m_Style.Effective(JX_CSS_PROP_BORDER));
  const bool each = HasEachBorder();
  // Records given by other means than a style value stay as they are.
  if (!border && !each && !(m_nStyledRecords & kStyledBorder)) return;
  // The mark is not cleared here when the value goes away, so a later call without a value still
  // gets past the test above and blanks the main line.
  if (border) m_nStyledRecords |= kStyledBorder;
  if (!m_pBorder) m_pBorder = JxSGNewRecord<tagJX_SG_BORDER_INFO>();
  if (!m_pBorder) return;
  tagJX_SG_BORDER_INFO& b = *m_pBorder;
  const bool single = SingleBorder(border);
  if (!each) {
    if (!border) {
      _MakeNodeMainBorder(&b);
      if (b.pMain) *b.pMain = JX_SG_BORDER_LINE{};
    } else if (single) {
      _MakeNodeMainBorder(&b);
      if (border->sides[0].style && NewLine(b.pMain)) JxSGConvertLine(&border->sides[0], *b.pMain);
    } else {
      _MakeNodeEachBorder(&b, 0);
      for (int32_t edge : kEdges) {
        const JX_CSS_LINE_INFO& side = border->sides[SideOf(edge)];
        if (side.style && NewLine(EdgeLine(b, edge))) JxSGConvertLine(&side, *EdgeLine(b, edge));
      }
    }
  } else {
    _MakeNodeEachBorder(&b, 0);
    for (int32_t edge : kEdges) {
      JX_SG_BORDER_LINE*& line = EdgeLine(b, edge);
      // An edge with its own value is left to ConvertEdge, which TransStyle runs after the border.
      // Only when its line does not exist yet is it made and first filled from the border.
      if (m_Style.Effective(edge) && line) continue;
      if (!NewLine(line)) continue;
      JxSGConvertLine(border ? &border->sides[single ? 0 : SideOf(edge)] : nullptr, *line);
    }
  }
  // Comes last, since the lines have to be final before the border is flagged.
  _FlagNodeNoneBorder(&b);
}

// The edge's own value wins, then the border value. When the last single edge is removed and the
// border is of the one-line kind, the node goes back to a single main line; otherwise the edge
// takes its side of the border, or sides[0].
void Jx_SGControlNode::ConvertEdge(int32_t edge) {
  if (!m_pBorder) m_pBorder = JxSGNewRecord<tagJX_SG_BORDER_INFO>();
  if (!m_pBorder) return;
  tagJX_SG_BORDER_INFO& b = *m_pBorder;
  if (const auto* line = JxSGValue<JX_CSS_LINE_INFO>(m_Style.Effective(edge))) {
    _MakeNodeEachBorder(&b, 1);
    if (NewLine(EdgeLine(b, edge))) JxSGConvertLine(line, *EdgeLine(b, edge));
  } else if (const auto* border = JxSGValue<JX_CSS_BORDER_INFO>(m_Style.Effective(JX_CSS_PROP_BORDER))) {
    const bool single = SingleBorder(border);
    if (!single || HasEachBorder()) {
      _MakeNodeEachBorder(&b, 1);
      if (NewLine(EdgeLine(b, edge))) JxSGConvertLine(&border->sides[single ? 0 : SideOf(edge)], *EdgeLine(b, edge));
    } else {
      _MakeNodeMainBorder(&b);
      if (b.pMain) JxSGConvertLine(&border->sides[0], *b.pMain);
    }
  } else if (JX_SG_BORDER_LINE* line = EdgeLine(b, edge)) {
    // Without a border value the removed edge draws nothing (it would
    // otherwise keep the line of the removed value).
    JxSGConvertLine(nullptr, *line);
  }
  _FlagNodeNoneBorder(&b);
}

void Jx_SGControlNode::ConvertOne(int32_t property) {
  const JX_CSS_DECL* value = m_Style.Effective(property);
  // Null without a window. The font case below then drops its record, because the conversion needs
  // the platform.
  Jx_PlatformGlobal* platform = m_pWindow ? m_pWindow->GetPlatformGlobal() : nullptr;
  switch (property) {
    case JX_CSS_PROP_BACKGROUND: {
      const auto* bg = JxSGValue<JX_CSS_BACKGROUND_INFO>(value);
      // Records given by other means than a style value stay as they are.
      if (!bg && !(m_nStyledRecords & kStyledBackground)) break;
      if (!bg) {
        JxSGFreeBackground(m_pBackground);
        m_nStyledRecords &= ~kStyledBackground;
        break;
      }
      m_nStyledRecords |= kStyledBackground;
      // The record is reused: a pending image load keeps its holder.
      if (!m_pBackground) m_pBackground = JxSGNewRecord<JX_SG_BACKGROUND_INFO>();
      if (m_pBackground) JxSGConvertBackground(bg, *m_pBackground, this, platform);
      break;
    }
    case JX_CSS_PROP_EDGE: {
      const auto* edge = JxSGValue<JX_CSS_BGEDGE_INFO>(value);
      if (!edge && !(m_nStyledRecords & kStyledEdge)) break;
      if (edge) m_nStyledRecords |= kStyledEdge;
      else m_nStyledRecords &= ~kStyledEdge;
      // A record is made only for a value, but an existing one is converted even from null. So the
      // edge image record is kept when its value goes, whereas the background record is freed.
      if (edge && !m_pEdgeImage) m_pEdgeImage = JxSGNewRecord<JX_SG_EDGEIMAGE_INFO>();
      if (m_pEdgeImage) JxSGConvertEdgeImage(edge, *m_pEdgeImage, this, platform);
      break;
    }
    case JX_CSS_PROP_BORDER: ConvertBorder(); break;
    case JX_SG_PROP_BORDER_LEFT:
    case JX_SG_PROP_BORDER_TOP:
    case JX_SG_PROP_BORDER_RIGHT:
    case JX_SG_PROP_BORDER_BOTTOM: ConvertEdge(property); break;
    case JX_CSS_PROP_BORDER_RADIUS: {
      const auto* round = JxSGValue<JX_CSS_BORDERROUND_INFO>(value);
      if (!round && !(m_nStyledRecords & kStyledRadius)) break;
      if (round) m_nStyledRecords |= kStyledRadius;
      if (!m_pBorder) m_pBorder = JxSGNewRecord<tagJX_SG_BORDER_INFO>();
      if (!m_pBorder) break;
      if (!m_pBorder->pRound) m_pBorder->pRound = JxSGNewRecord<JX_SG_BORDER_ROUND_INFO>();
      JX_SG_BORDER_ROUND_INFO* r = m_pBorder->pRound;
      if (!r) break;
      *r = JX_SG_BORDER_ROUND_INFO{};
      // The radii were reset just before, so leaving here gives square corners for a missing or
      // empty value.
      if (!round || round->flags == 0) break;
      for (int c = 0; c < 4; ++c) {
        JxSGConvertLength(&round->horizontal[c], r->rx[c]);
        JxSGConvertLength(&round->vertical[c], r->ry[c]);
        // A corner counts only when both radii are non-zero: 8 by 0 sets no bit, and corners 0 and
        // 2 together give 1 + 4 = 5.
        if (r->rx[c] && r->ry[c]) r->corners |= 1u << c;
      }
      if (r->corners) m_pBorder->bRounded = 1;
      break;
    }
    case JX_CSS_PROP_BOX_SHADOW: {
      // Converted on the stack first, so a heap record is made only for a real shadow. SetShadow
      // then takes it over and keeps the old record when both are equal.
      JX_SG_BOXSHADOW_INFO shadow;
      if (!JxSGConvertBoxShadow(JxSGValue<JX_CSS_BOXSHADOW_INFO>(value), shadow)) {
        if (m_nStyledRecords & kStyledShadow) ClearShadow();
        m_nStyledRecords &= ~kStyledShadow;
        break;
      }
      m_nStyledRecords |= kStyledShadow;
      if (auto* record = JxSGNewRecord<JX_SG_BOXSHADOW_INFO>(shadow)) SetShadow(record, 0);
      break;
    }
    case JX_CSS_PROP_OPACITY: {
      const auto* opacity = JxSGValue<JX_CSS_OPACITY_INFO>(value);
      // No value means fully opaque, so removing the property sets 100 again.
      m_nOpacity = opacity ? JxSGConvertPercent(opacity) : 100;
      break;
    }
    case JX_CSS_PROP_CURSOR: {
      const int32_t before = m_nCursorType;
      m_nCursorType = JxSGConvertCursor(value, m_nCursorType, false);
      // The window is told only of a real change; a full restyle that ends at the same cursor
      // posts nothing.
      if (m_nCursorType != before) NotifyCursorChange();
      break;
    }
    case JX_CSS_PROP_COLOR:
      // A value with no flags leaves the colour as it is. When the value is gone, an existing
      // record is overwritten with the ancestors' colour; the call is qualified with the base
      // class so that the lookup starts at the parent and not at this node.
      if (const auto* c = JxSGValue<JX_CSS_COLOR_INFO>(value)) {
        if (c->flags == 0) break;
        if (!m_pInheritColor) m_pInheritColor = JxSGNewRecord<Jx_Colorref>(0u);
        if (m_pInheritColor) JxSGConvertColor(value, *m_pInheritColor);
      } else if (m_pInheritColor) {
        *m_pInheritColor = *Jx_SGNode::GetInheritColor();
      }
      break;
    case JX_CSS_PROP_FONT: {
      const auto* font = JxSGValue<JX_CSS_FONT_INFO>(value);
      if (!font || !platform) {
        // Without a value or the font-name pool the ancestors' font applies.
        ClearFont();
        break;
      }
      if (!m_pInheritFont) m_pInheritFont = JxSGNewRecord<Jx_VGFontInfo>();
      if (!m_pInheritFont) break;
      // The conversion yields the line height together with the font, so both are stored in the
      // same step.
      int32_t lineHeight = 0;
      JxSGConvertFont(font, *m_pInheritFont, platform, &lineHeight);
      SetLineHeight(lineHeight);
      break;
    }
    case JX_CSS_PROP_LETTER_SPACING:
    case JX_CSS_PROP_WORD_SPACING: {
      // A reference to the member pointer, so the record created below lands in the right one of
      // the two members. Without a value the earlier spacing stays.
      int32_t*& target = property == JX_CSS_PROP_LETTER_SPACING ? m_pInheritLetterSpacing : m_pInheritWordSpacing;
      const auto* v = JxSGValue<JX_CSS_WORDSPACE_INFO>(value);
      if (!v) break;
      if (!target) target = JxSGNewRecord<int32_t>(0);
      if (target) JxSGConvertLength(&v->spacing, *target);
      break;
    }
    case JX_CSS_PROP_WORD_WRAP:
      if (!JxSGItemSet(value)) break;
      if (!m_pInheritWordWrap) m_pInheritWordWrap = JxSGNewRecord<int32_t>(0);
      if (m_pInheritWordWrap) *m_pInheritWordWrap = WordWrapWord(value);
      break;
    default: break;
  }
}

int Jx_SGControlNode::TransStyle(int32_t property) {
  // The order of this table matters: the border comes before its edges, so that each edge with its
  // own value is converted last and overrides the border's line.
  static const int32_t kOwn[] = {JX_CSS_PROP_BACKGROUND,    JX_CSS_PROP_EDGE,       JX_CSS_PROP_BORDER,
                                 JX_SG_PROP_BORDER_LEFT,    JX_SG_PROP_BORDER_TOP,  JX_SG_PROP_BORDER_RIGHT,
                                 JX_SG_PROP_BORDER_BOTTOM,  JX_CSS_PROP_BORDER_RADIUS, JX_CSS_PROP_BOX_SHADOW,
                                 JX_CSS_PROP_OPACITY,       JX_CSS_PROP_CURSOR};
  static const int32_t kInherited[] = {JX_CSS_PROP_COLOR, JX_CSS_PROP_FONT, JX_CSS_PROP_LETTER_SPACING,
                                       JX_CSS_PROP_WORD_SPACING, JX_CSS_PROP_WORD_WRAP};
  for (int32_t p : kOwn) {
    if (!Wants(property, p, false)) continue;
    // A single edge converts for "all" only while it holds a value.
    const bool edge = p >= JX_SG_PROP_BORDER_LEFT && p <= JX_SG_PROP_BORDER_BOTTOM;
    // When asked for by name, an edge is converted even without a value, since that is how
    // ConvertEdge learns that the value was removed.
    if (edge && property != p && !m_Style.Effective(p)) continue;
    ConvertOne(p);
  }
  for (int32_t p : kInherited)
    if (Wants(property, p, true)) ConvertOne(p);
  // Properties that affect the contents, and both group codes, reset the children's pictures. The
  // others, such as background or a border edge, reset the node's own picture and its edge
  // picture.
  switch (property) {
    case JX_CSS_PROP_COLOR:
    case JX_CSS_PROP_FONT:
    case JX_CSS_PROP_OPACITY:
    case JX_CSS_PROP_WORD_WRAP:
    case JX_CSS_PROP_LETTER_SPACING:
    case JX_CSS_PROP_WORD_SPACING:
    case 0xff00:
    case 0xffff: ResetChildSkPicture(); break;
    default:
      ResetSkPicture();
      ResetEdgeSkPicture();
      break;
  }
  return 1;
}

int JxSGImageArrived(Jx_SGNode* node, Jx_ObjectPtrT<Jx_ImageObject>* holder, const Jx_XString& url,
                     Jx_ImageObject* image) {
  // Returns 1 only when the image was stored. The holder is merely compared with the addresses in
  // the live records until one matches, so a pointer into a dropped record is not followed.
  if (!node || !holder || node->GetNodeType() != JX_NODETYPE_CONTROL) return 0;
  auto* control = static_cast<Jx_SGControlNode*>(node);
  // Only a holder that still waits for this URL takes it: a later value may
  // have asked for another image, or dropped the record.
  const Jx_XString* waiting = nullptr;
  if (control->m_pBackground && holder == &control->m_pBackground->image) waiting = &control->m_pBackground->imageUrl;
  if (control->m_pEdgeImage && holder == &control->m_pEdgeImage->image) waiting = &control->m_pEdgeImage->imageUrl;
  if (!waiting || !(*waiting == url)) return 0;
  *holder = image;
  control->ResetPictureSlot();
  return 1;
}

// ------------------------------------------------------------ contents kinds

namespace {
// Horizontal and vertical alignment share one word, so each conversion gets the same align field.
// Decoration and word wrap are built from 0 each time, so a removed value clears the old bits.
void ConvertTextCommon(Jx_SGNode& node, Jx_SGStyle& style, int32_t property, int32_t& align, int32_t& decoration,
                       int32_t& wordWrap) {
  if (Wants(property, JX_CSS_PROP_TEXT_ALIGN, true))
    JxSGConvertTextAlign(style.Effective(JX_CSS_PROP_TEXT_ALIGN), node.GetRtlDirection(), align);
  if (Wants(property, JX_CSS_PROP_VERT_ALIGN, true))
    JxSGConvertVertAlign(style.Effective(JX_CSS_PROP_VERT_ALIGN), align);
  if (Wants(property, JX_CSS_PROP_TEXT_DECORATION, true))
    decoration = DecorationWord(style.Effective(JX_CSS_PROP_TEXT_DECORATION), 0);
  if (Wants(property, JX_CSS_PROP_WORD_WRAP, true)) wordWrap = WordWrapWord(style.Effective(JX_CSS_PROP_WORD_WRAP));
}

// Stores pointers to the ancestors' values, so they must be taken again whenever a control may
// have replaced its records. Only 0xffff means everything here; 0xff00 matches nothing.
void RefreshInherited(Jx_SGNode& node, Jx_SGInheritedRefs& refs, int32_t property) {
  const bool all = property == 0xffff;
  if (all || property == JX_CSS_PROP_COLOR) refs.pColor = node.GetInheritColor();
  if (all || property == JX_CSS_PROP_WORD_WRAP) refs.pWordWrap = node.GetInheritWordWrap();
  if (all || property == JX_CSS_PROP_LETTER_SPACING) refs.pLetterSpacing = node.GetInheritLetterSpacing();
  if (all || property == JX_CSS_PROP_WORD_SPACING) refs.pWordSpacing = node.GetInheritWordSpacing();
  if (all || property == JX_CSS_PROP_FONT) {
    // A control sets its line height while converting its font, so a font change has to refresh
    // both pointers.
    refs.pFont = node.GetInheritFontInfo();
    refs.pLineHeight = node.GetInheritLineHeight();
  }
}
}  // namespace

int Jx_SGTextNode::TransStyle(int32_t property) {
  if (Wants(property, JX_SG_PROP_TEXT_PADDING, false)) {
    int32_t p[4];
    JxSGConvertPadding(m_Style.Effective(JX_SG_PROP_TEXT_PADDING), p);
    // The converted padding comes in the order left, top, right, bottom.
    m_nTextPaddingLeft = p[0], m_nTextPaddingTop = p[1], m_nTextPaddingRight = p[2], m_nTextPaddingBottom = p[3];
  }
  ConvertTextCommon(*this, m_Style, property, m_nAlign, m_nTextDecoration, m_nWordWrap);
  ResetSkPicture();
  return 1;
}

int Jx_SGTextNode::UpdateInheritStyle(int32_t property) {
  // Inherited font, spacing or wrapping can change the text's measure, so the layout is marked
  // invalid on each call. The walk down ends here with 0.
  m_bLayoutValid = 0;
  RefreshInherited(*this, m_Inherited, property);
  return 0;
}

int Jx_SGIconTextNode::TransStyle(int32_t property) {
  int32_t p[4];
  if (Wants(property, JX_CSS_PROP_PADDING, false)) {
    JxSGConvertPadding(m_Style.Effective(JX_CSS_PROP_PADDING), p);
    m_nPaddingLeft = p[0], m_nPaddingTop = p[1], m_nPaddingRight = p[2], m_nPaddingBottom = p[3];
  }
  if (Wants(property, JX_SG_PROP_TEXT_PADDING, false)) {
    JxSGConvertPadding(m_Style.Effective(JX_SG_PROP_TEXT_PADDING), p);
    m_nTextPaddingLeft = p[0], m_nTextPaddingTop = p[1], m_nTextPaddingRight = p[2], m_nTextPaddingBottom = p[3];
    m_bLayoutValid = 0;
  }
  ConvertTextCommon(*this, m_Style, property, m_nAlign, m_nTextDecoration, m_nWordWrap);
  // For 0xffff the text padding branch has already marked the layout invalid; this line covers a
  // change of word wrap alone.
  if (property == JX_CSS_PROP_WORD_WRAP) m_bLayoutValid = 0;
  ResetSkPicture();
  return 1;
}

int Jx_SGIconTextNode::UpdateInheritStyle(int32_t property) {
  m_bLayoutValid = 0;
  RefreshInherited(*this, m_Inherited, property);
  return 0;
}

int Jx_SGImageNode::TransStyle(int32_t property) {
  // Of the style, an image node converts only the two alignments, which share m_nAlign.
  if (property == 0xffff || property == 0xff00 || property == JX_CSS_PROP_TEXT_ALIGN)
    JxSGConvertTextAlign(m_Style.Effective(JX_CSS_PROP_TEXT_ALIGN), GetRtlDirection(), m_nAlign);
  if (property == 0xffff || property == 0xff00 || property == JX_CSS_PROP_VERT_ALIGN)
    JxSGConvertVertAlign(m_Style.Effective(JX_CSS_PROP_VERT_ALIGN), m_nAlign);
  return 1;
}

int Jx_SGInputNode::TransStyle(int32_t property) {
  const bool all = property == 0xffff || property == 0xff00;
  if (all || property == JX_CSS_PROP_PADDING) JxSGConvertPadding(m_Style.Effective(JX_CSS_PROP_PADDING), m_nPadding);
  ConvertTextCommon(*this, m_Style, all ? 0xffff : property, m_nAlign, m_nTextDecoration, m_nWordWrap);
  // Has to follow the conversions, because it works with the fields just written.
  // UpdateInheritStyle does the same after refreshing its pointers.
  ApplyStyleToEngine();
  return 1;
}

int Jx_SGInputNode::UpdateInheritStyle(int32_t property) {
  RefreshInherited(*this, m_Inherited, property);
  ApplyStyleToEngine();
  return 0;
}
