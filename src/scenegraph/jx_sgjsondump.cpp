// The scene graph as JSON: one object per node with its kind, the keys
// every node has, its children (container kinds) and its kind's own keys.
#include <vector>

#include "basic/jx_vgfontinfo.h"
#include "render/jx_gradient.h"
#include "render/jx_imageobject.h"
#include "scenegraph/jx_scenegraph.h"
#include "scenegraph/jx_sgcontrolnode.h"
#include "scenegraph/jx_sgicontextnode.h"
#include "scenegraph/jx_sgimagenode.h"
#include "scenegraph/jx_sginputnode.h"
#include "scenegraph/jx_sgjsonwriter.h"
#include "scenegraph/jx_sgtextnode.h"
#include "text/jx_inputdrawinfo.h"

namespace {

// Returns string literals, so the pointer stays valid without an owner. A type not listed here is
// reported under the plain base name.
const char16_t* KindName(int32_t type) {
  switch (type) {
    case JX_NODETYPE_CONTAINER: return u"SGContainerNode";
    case JX_NODETYPE_SCROLLABLE: return u"SGScrollableContainerNode";
    case JX_NODETYPE_CONTROL: return u"SGControlNode";
    case JX_NODETYPE_TEXT: return u"SGTextNode";
    case JX_NODETYPE_ICONTEXT: return u"SGIconTextNode";
    case JX_NODETYPE_IMAGE: return u"SGImageNode";
    case JX_NODETYPE_INPUT: return u"SGInputNode";
    case JX_NODETYPE_CANVAS: return u"SGCanvsNode";  // spelled so by readers of the dump
    case JX_NODETYPE_WRAPPER: return u"SGWrapperNode";
    default: return u"SGNode";
  }
}

Jx_XString ElementType(Jx_SGNode* node) { return node->GetElementType(); }
Jx_XString ElementName(Jx_SGNode* node) { return node->GetElementName(); }

Jx_XString ImageName(const Jx_ImageObject* image) { return image ? image->GetName() : Jx_XString(); }

// Callers may pass a whole font flag word, as the input node does; the mask drops the unrelated
// flags, which would otherwise keep the value from matching a name in the table.
void Decoration(Jx_SGJsonWriter& out, int32_t word) {
  out.Name(u"FontDecoration", word & static_cast<int32_t>(JX_FONT_DECORATION_BITS),
           {{0, u"none"}, {0x1000, u"underline"}, {0x2000, u"overline"}, {0x800, u"throughline"}});
}

// The converted word-wrap word (its bits name the style's wrap flags).
void WordWrap(Jx_SGJsonWriter& out, const int32_t* word) {
  // Null means that neither the node nor an ancestor has a setting. The key is still written, with
  // an empty string, which keeps this case apart from a set value of 0, written as "none".
  if (!word) {
    out.String(u"WordWrap", Jx_XString());
    return;
  }
  out.Name(u"WordWrap", *word,
           {{0, u"none"}, {0x20, u"wordbreak"}, {0x80, u"charbreak"}, {0x40, u"english"}, {0x02, u"ellipsis"}});
}

// Splits one word holding both directions: bits 2 and 3 are horizontal, bits 0 and 1 vertical. For
// example 6 gives 6 & 0x0C = 4, "center", and 6 & 0x03 = 2, "bottom".
void Align(Jx_SGJsonWriter& out, const char16_t* hKey, const char16_t* vKey, int32_t word) {
  out.Name(hKey, word & 0x0C, {{0, u"left"}, {4, u"center"}, {8, u"right"}});
  out.Name(vKey, word & 0x03, {{0, u"top"}, {1, u"middle"}, {2, u"bottom"}});
}

// The effective text values a text kind draws with (own cache, else the
// ancestors'), as "Color" to "Font".
void TextValues(Jx_SGJsonWriter& out, Jx_SGNode& node, const Jx_SGInheritedRefs& refs, int32_t ownWordWrap) {
  const Jx_Colorref* colour = refs.pColor ? refs.pColor : node.GetInheritColor();
  if (colour) out.Colour(u"Color", *colour);
  else out.String(u"Color", Jx_XString());
  // A value found nowhere is written as -1, since 0 is a spacing that can really be set.
  auto number = [&out](const char16_t* key, const int32_t* value) { out.Int(key, value ? *value : -1); };
  number(u"LineHeight", refs.pLineHeight ? refs.pLineHeight : node.GetInheritLineHeight());
  number(u"LetterSpacing", refs.pLetterSpacing ? refs.pLetterSpacing : node.GetInheritLetterSpacing());
  number(u"WordSpacing", refs.pWordSpacing ? refs.pWordSpacing : node.GetInheritWordSpacing());
  // An own setting of 0 counts as set and gives "none" even if an ancestor wraps; only a negative
  // one falls through to the cache and then the ancestors. The address of the parameter is good
  // for the length of this call.
  WordWrap(out, ownWordWrap >= 0 ? &ownWordWrap : refs.pWordWrap ? refs.pWordWrap : node.GetInheritWordWrap());
  const Jx_VGFontInfo* font = refs.pFont ? refs.pFont : node.GetInheritFontInfo();
  if (!font) {
    out.String(u"Font", Jx_XString());
    return;
  }
  Jx_XString face = font->GetFaceName(0);
  // The view points into face, which must stay alive until the name has been written.
  std::u16string_view name = face.View();
  // Removes one matching pair of quotes: a seven-character 'Serif' with its quotes becomes the
  // five letters inside. The size test stops a lone quote from being taken as both the opening and
  // the closing one.
  if (name.size() >= 2 && (name.front() == u'"' || name.front() == u'\'') && name.back() == name.front())
    name = name.substr(1, name.size() - 2);
  out.Open(u"Font");
  out.String(u"Name", Jx_XString(name));
  out.Int(u"Size", font->m_nHeight);
  out.Close();
}

// The text part of a text kind, "TextPaddingLeft" to "FontDecoration".
void TextPart(Jx_SGJsonWriter& out, const int32_t (&padding)[4], int32_t decorate, int32_t decoration) {
  out.Int(u"TextPaddingLeft", padding[0]);
  out.Int(u"TextPaddingTop", padding[1]);
  out.Int(u"TextPaddingRight", padding[2]);
  out.Int(u"TextPaddingBottom", padding[3]);
  out.Bool(u"UseDecorate", decorate != 0);
  Decoration(out, decoration);
}

// "{"Type":..." and the keys every node has.
void WriteHead(Jx_SGJsonWriter& out, Jx_SGNode* node) {
  // Opens the node's object and leaves it open. ToJSONString adds the children and the kind's own
  // keys, then closes it, so each call here needs one Close there.
  out.Open();
  out.String(u"Type", Jx_XString(KindName(node->GetNodeType())));
  Jx_SGNode* parent = node->GetParent();
  out.String(u"ElementType", ElementType(node));
  out.String(u"ElementName", ElementName(node));
  // A node without a parent gets both parent keys with empty strings, so the set of keys is the
  // same for every node.
  out.String(u"ParentElementType", parent ? ElementType(parent) : Jx_XString());
  out.String(u"ParentElementName", parent ? ElementName(parent) : Jx_XString());
  out.Rect(u"BoundRect", node->GetBoundRect());
  Jx_Rect real;
  node->GetRealBoundRect(real, 0);
  out.Rect(u"WindowRect", real);
  out.Bool(u"Visible", node->IsVisible() != 0);
  out.Bool(u"Enable", node->m_bEnable != 0);
  out.Bool(u"Focus", node->m_bFocus != 0);
  out.Bool(u"Unlink", node->m_bUnLinked != 0);
  out.String(u"CSSClassName", node->GetCssNodeInfo()->m_strClass);
  // Corner values are sums of two edges: top 32 plus left 8 is 40, bottom 64 plus right 16 is 80.
  // They have entries of their own, so a corner comes out as one name.
  out.Name(u"NCHittestType", node->m_nNCHitTestType,
           {{0, u"none"},
            {1, u"client"},
            {2, u"caption"},
            {4, u"fixedborder"},
            {8, u"resize_left"},
            {16, u"resize_right"},
            {32, u"resize_top"},
            {40, u"resize_top_left"},
            {48, u"resize_top_right"},
            {64, u"resize_bottom"},
            {72, u"resize_bottom_left"},
            {80, u"resize_bottom_right"}});
  out.Name(u"PointerEventType", node->m_nPointerEventType,
           {{0, u"auto"}, {1, u"none"}, {2, u"initial"}, {3, u"inherit"}});
}

// A border side that is not set leaves no key at all, so a reader must treat a missing side as
// absent.
void WriteLine(Jx_SGJsonWriter& out, const char16_t* key, const JX_SG_BORDER_LINE* line) {
  if (!line) return;
  out.Open(key);
  out.Name(u"Type", line->style,
           {{0, u"none"},
            {1, u"solid"},
            {2, u"double"},
            {4, u"dotted"},
            {32, u"dashed"},
            {256, u"groove"},
            {512, u"ridge"},
            {768, u"inset"},
            {1024, u"outset"}});
  out.Int(u"Width", line->width);
  // Both pens are written whatever the line style. The loop copies only the names and the pen
  // addresses, so it reads the line's own pens.
  for (auto [name, pen] : {std::pair{u"Pen", &line->pen}, std::pair{u"Pen2", &line->innerPen}}) {
    out.Open(name);
    out.Colour(u"Color", pen->m_clrColor);
    out.Int(u"Width", pen->m_nWidth);
    out.Close();
  }
  out.Close();
}

}  // namespace

// Writes this node and, if children is non-zero, everything below it. For A with children B and C
// the order is: head of A, open array, B complete, C complete, close array, A's own keys, close A.
// A kind's own keys thus follow its "Child" array.
Jx_XString Jx_SGNode::ToJSONString(int children) {
  Jx_SGJsonWriter out;
  // Depth-first without recursion: a deep tree needs no deep stack.
  struct Frame {
    Jx_SGNode* node;
    int next;
  };
  std::vector<Frame> stack{{this, 0}};
  WriteHead(out, this);
  while (!stack.empty()) {
    // This reference points into the vector, and push_back may move the elements, so top must not
    // be used after the push below.
    Frame& top = stack.back();
    Jx_SGNodeArray* list = children ? top.node->GetChildren() : nullptr;
    if (list && top.next < list->GetSize()) {
      // The array is opened only on reaching a first child, so a leaf or an empty container has no
      // "Child" key.
      if (top.next == 0) out.OpenArray(u"Child");
      // The index advances before the child is pushed; when the child's frame is popped, this node
      // resumes at the next one.
      Jx_SGNode* child = (*list)[top.next++];
      WriteHead(out, child);
      stack.push_back({child, 0});
      continue;
    }
    // A position above 0 shows that the array was opened for this frame, so each OpenArray gets
    // exactly one CloseArray.
    if (top.next > 0) out.CloseArray();
    top.node->WriteJSONKeys(out);
    out.Close();
    stack.pop_back();
  }
  return Jx_XString(out.Text());
}

Jx_XString Jx_SceneGraph::ToJSONString(Jx_SGNode* node) {
  // Held for the whole walk, so other holders of the graph's lock cannot change the tree midway.
  // The node's own ToJSONString takes no lock itself.
  Jx_AutoLock lock(m_Lock);
  // A null node means the whole graph; with no root either, the result is an empty string, not an
  // empty object.
  Jx_SGNode* start = node ? node : m_pRoot;
  return start ? start->ToJSONString(1) : Jx_XString();
}

void Jx_SGContainerBaseNode::WriteJSONKeys(Jx_SGJsonWriter& out) {
  Jx_Point scroll;
  GetScrollOffset(scroll);
  out.Int(u"HScrollPos", scroll.x);
  out.Int(u"VScrollPos", scroll.y);
}

void Jx_SGTextNode::WriteJSONKeys(Jx_SGJsonWriter& out) {
  out.String(u"Text", m_strText);
  TextPart(out, {m_nTextPaddingLeft, m_nTextPaddingTop, m_nTextPaddingRight, m_nTextPaddingBottom}, m_bDecorate,
           m_nTextDecoration);
  TextValues(out, *this, m_Inherited, m_nWordWrap);
}

void Jx_SGIconTextNode::WriteJSONKeys(Jx_SGJsonWriter& out) {
  out.String(u"Text", m_strText);
  out.Int(u"PaddingLeft", m_nPaddingLeft);
  out.Int(u"PaddingTop", m_nPaddingTop);
  out.Int(u"PaddingRight", m_nPaddingRight);
  out.Int(u"PaddingBottom", m_nPaddingBottom);
  TextPart(out, {m_nTextPaddingLeft, m_nTextPaddingTop, m_nTextPaddingRight, m_nTextPaddingBottom}, m_bDecorate,
           m_nTextDecoration);
  TextValues(out, *this, m_Inherited, m_nWordWrap);
  out.Int(u"TextWidth", m_nTextWidth);
  Align(out, u"HAlign", u"VAlign", m_nAlign);
  Align(out, u"TextHAlign", u"TextVAlign", m_nTextAlignFlags);
  out.Rect(u"IconRect", m_rcIcon);
  out.Rect(u"TextRect", m_rcText);
  out.String(u"IconUrl", ImageName(m_pIconImage.Get()));
  out.Name(u"IconPos", m_nIconPosition, {{0, u"left"}, {1, u"top"}, {2, u"right"}, {4, u"bottom"}});
  out.Name(u"DrawTextOption", m_nDrawOptions,
           {{0, u"none"},
            {1, u"clip"},
            {2, u"ellipsis_end"},
            {4, u"ellipsis_word"},
            {16, u"wrap_line"},
            {32, u"wrap_word"},
            {64, u"wrap_english"},
            {128, u"wrap_both"},
            {4096, u"tabindent"}});
}

void Jx_SGImageNode::WriteJSONKeys(Jx_SGJsonWriter& out) {
  out.String(u"ImageUrl", ImageName(m_pImage.Get()));
  out.Bool(u"Stretch", m_bStretch != 0);
  Align(out, u"HAlign", u"VAlign", m_nAlign);
}

void Jx_SGInputNode::WriteJSONKeys(Jx_SGJsonWriter& out) {
  // Text, padding, decoration, caret and line height come from the last published record, so they
  // show what is painted and may trail the engine. The read-only flag and the wrap setting are
  // read from the node itself.
  const Jx_InputDrawInfo& info = GetInputDrawInfo();
  out.String(u"Text", info.m_strText.Flat());
  out.Int(u"PaddingLeft", info.m_rcPadding.left);
  out.Int(u"PaddingTop", info.m_rcPadding.top);
  out.Int(u"PaddingRight", info.m_rcPadding.right);
  out.Int(u"PaddingBottom", info.m_rcPadding.bottom);
  Decoration(out, static_cast<int32_t>(info.m_Font.m_nFlags));
  out.Bool(u"CaretVisible", info.m_bCaretVisible != 0);
  out.Bool(u"ReadOnly", ReadOnly() != 0);
  // Follows the same order as ApplyStyleToEngine: own setting, cached value, ancestors. The result
  // may still be null, which WordWrap writes as an empty string.
  const int32_t* inherited = m_Inherited.pWordWrap ? m_Inherited.pWordWrap : GetInheritWordWrap();
  WordWrap(out, m_nWordWrap >= 0 ? &m_nWordWrap : inherited);
  out.Int(u"LineHeight", info.m_nLineHeight);
}

void Jx_SGControlNode::WriteJSONKeys(Jx_SGJsonWriter& out) {
  Jx_Rect effects;
  // The flag 1 asks for the rectangle with effects, the one that is also dirtied when an input
  // record arrives; "WindowRect" in the common keys is taken with 0.
  GetRealBoundRect(effects, 1);
  out.Rect(u"WindowRectWithEffect", effects);

  // Opened before the test and closed after it, so a control without a background still gets an
  // empty object. "Border" and "Edge" are instead left out when absent.
  out.Open(u"Background");
  if (const JX_SG_BACKGROUND_INFO* bg = m_pBackground) {
    out.Int(u"ImagePosX", bg->posX);
    out.Int(u"ImagePosY", bg->posY);
    out.Name(u"RepeatOption", bg->repeat, {{0, u"none"}, {1, u"repeat_x"}, {2, u"repeat_y"}, {3, u"repeat_all"}});
    out.Open(u"Brush");
    out.Colour(u"Color", bg->color);
    out.Name(u"Style", bg->brushStyle, {{0, u"null"}, {1, u"solid"}, {2, u"gradient"}, {3, u"hatch"}});
    out.Close();
    out.String(u"ImageUrl", ImageName(bg->image.Get()));
    if (const Jx_Gradient* g = bg->pGradient) {
      out.Open(u"Gradient");
      out.Point(u"StartPoint", g->m_ptStart);
      out.Colour(u"StartColor", g->m_clrStart);
      out.Point(u"EndPoint", g->m_ptEnd);
      out.Colour(u"EndColor", g->m_clrEnd);
      // A gradient without pegs gets no "Pegs" key rather than an empty array; its start and end
      // colours stand on their own.
      if (g->GetPegCount() > 0) {
        out.OpenArray(u"Pegs");
        for (int i = 0; i < g->GetPegCount(); ++i) {
          out.Open();
          out.Colour(u"Color", g->GetPeg(i).colour);
          out.Fixed2(u"Pos", g->GetPeg(i).position);
          out.Close();
        }
        out.CloseArray();
      }
      out.Close();
    }
  }
  out.Close();

  if (const tagJX_SG_BORDER_INFO* b = m_pBorder) {
    out.Open(u"Border");
    out.Name(u"Type", b->bRounded, {{0, u"normal"}, {1, u"round"}});
    if (const JX_SG_BORDER_ROUND_INFO* r = b->pRound) {
      // The corners are bits, and 15 is all four together: 1 + 2 + 4 + 8.
      out.Name(u"RadiusOption", static_cast<int32_t>(r->corners),
               {{0, u"none"}, {1, u"lefttop"}, {2, u"righttop"}, {4, u"rightbottom"}, {8, u"leftbottom"}, {15, u"all"}});
      // Only the first entry of each radius array is written, so corners with differing radii
      // cannot be told apart in the dump.
      out.Int(u"RadiusCX", r->rx[0]);
      out.Int(u"RadiusCY", r->ry[0]);
    }
    WriteLine(out, u"Main", b->pMain);
    WriteLine(out, u"Left", b->pLeft);
    WriteLine(out, u"Top", b->pTop);
    WriteLine(out, u"Right", b->pRight);
    WriteLine(out, u"Bottom", b->pBottom);
    out.Close();
  }
  if (const JX_SG_EDGEIMAGE_INFO* e = m_pEdgeImage) {
    out.Open(u"Edge");
    out.Int(u"CX", e->cornerWidth);
    out.Int(u"CY", e->cornerHeight);
    out.String(u"ImageUrl", ImageName(e->image.Get()));
    out.Close();
  }
  // The entries from 32512 to 32651 are the standard Windows cursor numbers, so those names must
  // stay tied to these values.
  out.Name(u"CursorType", m_nCursorType,
           {{-99, u"user"},        {-9, u"init"},         {-1, u"auto"},         {0, u"null"},
            {100, u"rcs_start"},   {104, u"pointer"},     {105, u"copy"},        {106, u"no"},
            {107, u"arrow_move"},  {121, u"resize_h"},    {122, u"resize_hr"},   {123, u"resize_hl"},
            {124, u"resize_v"},    {125, u"resize_vt"},   {126, u"resize_vb"},   {200, u"rcs_end"},
            {32512, u"arrow"},     {32513, u"ibeam"},     {32514, u"wait"},      {32515, u"cross"},
            {32642, u"size_nwse"}, {32643, u"size_nesw"}, {32644, u"size_we"},   {32645, u"size_ns"},
            {32646, u"size_all"},  {32649, u"hand"},      {32650, u"arrow_wait"}, {32651, u"help"}});
  out.String(u"TooltipText", GetTooltipText());
  // Values 3 to 5 are the kinds 0 to 2 with mouseleave added: "inplace" is 1, and 1 + 3 = 4 is
  // "inplace,mouseleave".
  out.Name(u"TooltipType", GetTooltipType(),
           {{0, u"default"},
            {1, u"inplace"},
            {2, u"hover"},
            {3, u"default,mouseleave"},
            {4, u"inplace,mouseleave"},
            {5, u"hover,mouseleave"}});
  out.Int(u"StepCount", m_nStepCount);
  out.Int(u"StepWidth", m_nStepWidth);
  out.Int(u"Opacity", m_nOpacity);
}
