// Style read-back: the values in force of a node printed as CSS text by the
// style engine's printers, one property, one part of a control's
// background, or a list of properties at once. Nothing here changes a node.
#include <cstdio>

#include "css/jx_cssalign.h"
#include "css/jx_cssbackground.h"
#include "css/jx_cssborder.h"
#include "css/jx_csscolor.h"
#include "css/jx_cssfont.h"
#include "css/jx_cssimage.h"
#include "css/jx_cssnumber.h"
#include "css/jx_cssparser.h"
#include "css/jx_cssshadow.h"
#include "css/jx_csstextbox.h"
#include "scenegraph/jx_scenegraph.h"
#include "scenegraph/jx_sgcontrolnode.h"
#include "scenegraph/jx_sgicontextnode.h"
#include "scenegraph/jx_sgimagenode.h"
#include "scenegraph/jx_sginputnode.h"
#include "scenegraph/jx_sgstyle.h"
#include "scenegraph/jx_sgtextnode.h"

namespace {

// The printers take mutable records although they only read them.
template <class Info>
Info& Rec(const JX_CSS_DECL* item) {
  return const_cast<Info&>(*JxSGValue<Info>(item));
}

// Prints the item of a property into out (left empty for an unset item or a
// property without a printer here).
void PrintItem(int32_t prop, const JX_CSS_DECL* item, Jx_XString& out, Jx_PlatformGlobal* platform) {
  // An unset item leaves out as the caller passed it. TakeFrom has emptied it before the call, so
  // an empty result stands for "no value in force".
  if (!JxSGItemSet(item)) return;
  // The printers below all get the same closing arguments: no sheet, the no-sheet reference, 0 and
  // mode -1. Only those for font, background, edge and icon also take the platform, which is null
  // when the call came through the one-property GetStyle.
  void* const sheet = nullptr;
  const short ref = JX_CSS_SHEETREF_NOSHEET;
  const int mode = -1;
  switch (prop) {
    case JX_CSS_PROP_COLOR: _ToStrCSSValueColor(Rec<JX_CSS_COLOR_INFO>(item), out, sheet, ref, 0, mode); break;
    case JX_CSS_PROP_CURSOR: _ToStrCSSValueCursor(Rec<JX_CSS_CURSOR_INFO>(item), out, sheet, ref, 0, mode); break;
    case JX_CSS_PROP_FONT:
      _ToStrCSSValueFont(platform, Rec<JX_CSS_FONT_INFO>(item), out, sheet, ref, 0, mode);
      break;
    case JX_CSS_PROP_BACKGROUND:
      _ToStrCSSValueBackground(platform, Rec<JX_CSS_BACKGROUND_INFO>(item), out, sheet, ref, 0, mode);
      break;
    case JX_CSS_PROP_EDGE:
      _ToStrCSSValueBgEdge(platform, Rec<JX_CSS_BGEDGE_INFO>(item), out, sheet, ref, 0, mode);
      break;
    case JX_CSS_PROP_BORDER: _ToStrCSSValueBorder(Rec<JX_CSS_BORDER_INFO>(item), out, sheet, ref, 0, mode); break;
    // The four sides share one line record and one printer; the whole border has a record type of
    // its own.
    case JX_SG_PROP_BORDER_LEFT:
    case JX_SG_PROP_BORDER_TOP:
    case JX_SG_PROP_BORDER_RIGHT:
    case JX_SG_PROP_BORDER_BOTTOM:
      _ToStrCSSValueLine(Rec<JX_CSS_LINE_INFO>(item), out, sheet, ref, 0, mode);
      break;
    case JX_CSS_PROP_BORDER_RADIUS:
      _ToStrCSSValueBorderRound(Rec<JX_CSS_BORDERROUND_INFO>(item), out, sheet, ref, 0, mode);
      break;
    case JX_CSS_PROP_PADDING:
    case JX_SG_PROP_TEXT_PADDING:
      _ToStrCSSValuePadding(Rec<JX_CSS_PADDING_INFO>(item), out, sheet, ref, 0, mode);
      break;
    case JX_CSS_PROP_OPACITY: _ToStrCSSValueOpacity(Rec<JX_CSS_OPACITY_INFO>(item), out, sheet, ref, 0, mode); break;
    case JX_CSS_PROP_BOX_SHADOW:
      _ToStrCSSValueBoxShadow(Rec<JX_CSS_BOXSHADOW_INFO>(item), out, sheet, ref, 0, mode);
      break;
    case JX_CSS_PROP_TEXT_ALIGN:
      _ToStrCSSValueTextAlign(Rec<JX_CSS_TEXTALIGN_INFO>(item), out, sheet, ref, 0, mode);
      break;
    case JX_CSS_PROP_VERT_ALIGN:
      _ToStrCSSValueVertAlign(Rec<JX_CSS_VERTALIGN_INFO>(item), out, sheet, ref, 0, mode);
      break;
    case JX_CSS_PROP_WORD_WRAP:
      _ToStrCSSValueWordWrap(Rec<JX_CSS_WORDWRAP_INFO>(item), out, sheet, ref, 0, mode);
      break;
    case JX_CSS_PROP_LINE_HEIGHT:
      _ToStrCSSValueLineHeight(Rec<JX_CSS_LINEHEIGHT_INFO>(item), out, sheet, ref, 0, mode);
      break;
    // Letter and word spacing are both read as a letter-space record.
    case JX_CSS_PROP_LETTER_SPACING:
    case JX_CSS_PROP_WORD_SPACING:
      _ToStrCSSValueLetterSpace(Rec<JX_CSS_LETTERSPACE_INFO>(item), out, sheet, ref, 0, mode);
      break;
    case JX_CSS_PROP_TEXT_DECORATION:
      _ToStrCSSValueTextDecorate(Rec<JX_CSS_TEXTDECORATE_INFO>(item), out, sheet, ref, 0, mode);
      break;
    case JX_SG_PROP_ICON:
      _ToStrCSSValueImage(platform, Rec<JX_CSS_IMAGE_INFO>(item), out, sheet, ref, 0, mode);
      break;
    case JX_CSS_PROP_ICON_POSITION:
      _ToStrCSSValueIconAlign(Rec<JX_CSS_ICONALIGN_INFO>(item), out, sheet, ref, 0, mode);
      break;
    // TakeFrom still answers 1 for a listed property that ends up here, with out empty.
    default: break;
  }
}

// Empties out; when the kind answers the property, prints the value in
// force (out stays empty when none is set) and answers 1, else 0.
template <size_t N>
int TakeFrom(const Jx_SGStyle& style, const int32_t (&answered)[N], int32_t prop, Jx_XString* out,
             Jx_PlatformGlobal* platform) {
  // A null out gives 0 even for a property the kind answers, so a result of 1 also tells the
  // caller that out can be dereferenced.
  if (!out) return 0;
  // Emptied before the search, so that an unanswered property does not leave the text of an
  // earlier query behind.
  out->Empty();
  for (int32_t p : answered)
    if (p == prop) {
      PrintItem(prop, style.Effective(prop), *out, platform);
      return 1;
    }
  return 0;
}

// The properties each kind answers, as raw numbers from the same range as the cases of PrintItem.
// To give text through TakeFrom, a property needs both an entry here and a case there: without the
// entry the answer is 0, without the case it is 1 with empty text.
constexpr int32_t kControlIds[] = {32,  64,   80,   256,    288,    512,    529,    530,    531,    532,   544,
                                   768, 1280, 1552, 4352,   4608,   8192,   0x3000, 0x3100, 0x3200, 0x4000};
constexpr int32_t kTextIds[] = {768, 784, 4352, 4608, 8192, 0x4000, 49, 4864};
constexpr int32_t kImageIds[] = {4352, 4608};
constexpr int32_t kInputIds[] = {768, 4352, 4608, 8192, 0x4000};

// Appends text as the body of a JSON string (without the quotes).
void AppendJsonEscaped(Jx_XString& out, const Jx_XString& text) {
  // Plain characters are copied in runs, not one at a time. For a"b the quote at index 1 first
  // flushes the run "a", sets run to 2 and appends the escaped quote; the b is appended after the
  // loop.
  const char16_t* p = text.GetData();
  const int n = text.GetLength();
  int run = 0;  // start of the run of plain characters not yet appended
  for (int i = 0; i < n; ++i) {
    const char16_t c = p[i];
    // Only quotes, backslashes and codes below 0x20 need an escape. Everything else, both halves
    // of a surrogate pair included, goes through unchanged.
    if (c != u'"' && c != u'\\' && c >= 0x20) continue;
    if (i > run) out.Append(p + run, i - run);
    run = i + 1;
    switch (c) {
      case u'"': out.Append(u"\\\""); break;
      case u'\\': out.Append(u"\\\\"); break;
      case u'\n': out.Append(u"\\n"); break;
      case u'\r': out.Append(u"\\r"); break;
      case u'\t': out.Append(u"\\t"); break;
      default: {
        char buf[8];
        std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(c));
        char16_t wide[8];
        for (int k = 0; k < 7; ++k) wide[k] = static_cast<char16_t>(buf[k]);
        wide[6] = 0;
        out.Append(wide, 6);
      }
    }
  }
  // The tail after the last escaped character; a text without any escape is appended here in one
  // piece.
  if (n > run) out.Append(p + run, n - run);
}

}  // namespace

// ------------------------------------------------------------ node kinds

int Jx_SGControlNode::TakeStyle(int32_t prop, Jx_XString* out, int32_t arg, Jx_PlatformGlobal* platform) {
  // The result speaks only for the control's own list. When that gives no text, whether the
  // property is unlisted or merely unset, TakeInheritStyle gets its turn at out, but what it
  // returns does not alter the answer.
  const int known = TakeFrom(m_Style, kControlIds, prop, out, platform);
  if (out && out->IsEmpty()) TakeInheritStyle(prop, out, arg, platform);
  return known;
}

// Only the background has parts. With a name given it answers 1 even when no background is set,
// and out is then empty; any other property, or a null name, gives 0 with out emptied.
int Jx_SGControlNode::TakeSubStyle(int32_t prop, Jx_XString* name, Jx_XString* out, int32_t,
                                   Jx_PlatformGlobal* platform) {
  if (!out) return 0;
  out->Empty();
  if (prop != JX_CSS_PROP_BACKGROUND || !name) return 0;
  const JX_CSS_DECL* item = m_Style.Effective(prop);
  if (JxSGItemSet(item))
    _ToStrCSSSubValueBackground(platform, Rec<JX_CSS_BACKGROUND_INFO>(item), *name, *out, nullptr,
                                JX_CSS_SHEETREF_NOSHEET, 0, -1);
  return 1;
}

int Jx_SGTextNode::TakeStyle(int32_t prop, Jx_XString* out, int32_t, Jx_PlatformGlobal* platform) {
  // A known result implies a non-null out, because TakeFrom answers 0 for a null one; the test
  // below relies on this.
  const int known = TakeFrom(m_Style, kTextIds, prop, out, platform);
  // Without a value of its own the text shows its converted alignment.
  if (known && out->IsEmpty()) {
    // One word holds both the horizontal and the vertical alignment, so both default printers
    // receive it whole.
    const unsigned int word = static_cast<unsigned int>(m_nAlign);
    if (prop == JX_CSS_PROP_TEXT_ALIGN)
      _ToStrCSSValueTextAlignDefault(word, *out, nullptr, JX_CSS_SHEETREF_NOSHEET, 0, -1);
    else if (prop == JX_CSS_PROP_VERT_ALIGN)
      _ToStrCSSValueVertAlignDefault(word, *out, nullptr, JX_CSS_SHEETREF_NOSHEET, 0, -1);
  }
  return known;
}

int Jx_SGIconTextNode::TakeStyle(int32_t prop, Jx_XString* out, int32_t, Jx_PlatformGlobal* platform) {
  // Takes the text node's list but not its alignment fallback: an unset alignment stays empty
  // here.
  return TakeFrom(m_Style, kTextIds, prop, out, platform);
}

int Jx_SGImageNode::TakeStyle(int32_t prop, Jx_XString* out, int32_t, Jx_PlatformGlobal* platform) {
  return TakeFrom(m_Style, kImageIds, prop, out, platform);
}

int Jx_SGInputNode::TakeStyle(int32_t prop, Jx_XString* out, int32_t, Jx_PlatformGlobal* platform) {
  return TakeFrom(m_Style, kInputIds, prop, out, platform);
}

// ------------------------------------------------------------ graph

int Jx_SceneGraph::GetStyle(Jx_SGNode* node, const Jx_XString& name, Jx_XString* out, int32_t arg) {
  // Only a null node gives -1. An unknown name or a node of another kind still gives 0, and for
  // such a kind out is not touched, so old text in it survives.
  if (!node) return -1;
  Jx_AutoLock lock(m_Lock);
  const int32_t id = _GetCSSPropType(name);
  if (IsStyleKind(node)) node->TakeStyle(id, out, arg, nullptr);
  return 0;
}

int Jx_SceneGraph::GetSubStyle(Jx_SGNode* node, const Jx_XString& name, Jx_XString* subName, Jx_XString* out,
                               int32_t arg) {
  if (!node) return -1;
  Jx_AutoLock lock(m_Lock);
  const int32_t id = _GetCSSPropType(name);
  // Only controls are asked; for the other kinds out keeps what it held and the result is still 0.
  if (node->GetNodeType() == JX_NODETYPE_CONTROL) node->TakeSubStyle(id, subName, out, arg, nullptr);
  return 0;
}

int Jx_SceneGraph::GetStyle(Jx_PlatformGlobal* platform, Jx_SGNode* node, const Jx_XString* names, Jx_XString* out,
                            int32_t arg, int lock) {
  if (!node || !names || !out) return -1;
  // With lock 0 the guard is given a null pointer in place of the graph's lock, so such a caller
  // has to hold the lock itself.
  Jx_AutoLock guard(lock ? &m_Lock : nullptr);
  // Runs once, ahead of all the reads. The one-property GetStyle does not do this.
  node->FetchInherit();
  Jx_XStrArray list;
  list.Parse(names->GetData(), u",");
  const bool reads = IsStyleKind(node);
  bool wrote = false;
  // Appends "name":"value" pairs without the surrounding braces, which are left to the caller.
  for (int i = 0; i < list.GetSize(); ++i) {
    const Jx_XString& name = list[i];
    // A fresh string on each pass, so a name without a value yields an empty string and not the
    // previous property's text. Nodes without styles list every name this way.
    Jx_XString value;
    if (reads) node->TakeStyle(_GetCSSPropType(name), &value, arg, platform);
    out->Append(u"\"");
    AppendJsonEscaped(*out, name);
    out->Append(u"\":\"");
    AppendJsonEscaped(*out, value);
    out->Append(u"\",");
    wrote = true;
  }
  // Only the comma this call wrote goes; the caller's text stays whole.
  if (wrote) out->Delete(out->GetLength() - 1, 1);
  return 0;
}
