/*
 * Turns script values into style changes on an element's node. Most setters resolve the element,
 * read a CSS text, parse it into a new record for one property and hand that record to
 * JxPostStyle; a null record stands for a reset. BeginValue does the common start and ValueSetter
 * the whole path, while setters with work between parsing and posting spell out their steps. A
 * record belongs to the setter until it is posted, so a path that ends without posting must free
 * it, and nothing touches it afterwards. The alignment pair and the class name use commands of
 * their own instead of records.
 */
#include "bindings/elements/jx_elementstyle.h"

#include "bindings/elements/jx_elementhandles.h"
#include "bindings/elements/jx_elementkeywords.h"
#include "bindings/elements/jx_elementsetter.h"
#include "text/jx_inputcontext.h"
#include "css/jx_cssalign.h"
#include "css/jx_cssbackground.h"
#include "css/jx_cssborder.h"
#include "css/jx_csscolor.h"
#include "css/jx_cssfont.h"
#include "css/jx_cssnumber.h"
#include "css/jx_cssshadow.h"
#include "css/jx_csstextbox.h"
#include "css/jx_cssvalue.h"
#include "host/jx_platformglobal.h"
#include "scenegraph/jx_sgcommands.h"
#include "scenegraph/jx_sgnode.h"
#include "scenegraph/jx_sgstyle.h"

namespace {

using namespace jx_keywords;

// How a setter treats the parser's answer.
enum ParseRule {
  kPostAlways,   // whatever the parser left in the record
  kPostWhenSet,  // nothing (the node keeps its value) when it set nothing
};

// Parses one text into the record of `Info` with the inline sheet.
template <class Info>
using Parser = _enumCSSPropSet (*)(Info&, const Jx_XString&, void*, short, unsigned short, int);

// Info follows from the parser's type and the record's value is read as that type, so the property
// must be one whose record holds an Info. The result is the parser's answer as a number: 0 when it
// set nothing, while the edge image and font setters accept only 1.
template <class Info>
int Parse(Parser<Info> parser, JX_CSS_DECL* record, int32_t property, const Jx_XString& text, void* sheet,
          short sheetRef = JX_CSS_SHEETREF_INLINE0) {
  // The two zeros are the separator and the mode, which CssAlign passes itself.
  return static_cast<int>(parser(*JxStyleValue<Info>(record, property), text, sheet, sheetRef, 0, 0));
}

// The common start of the value-object setters: the node, the reset for a
// value that is no object, the value text. False when the call ends here.
bool ReadValueObject(const Jx_NativeCall& info, int32_t property, bool rtlForm, Jx_ElementTarget& target,
                     v8::Local<v8::Object>& object, Jx_XString& text) {
  if (!JxElementTarget(info, target)) return false;
  if (!info[1]->IsObject()) {
    JxPostStyle(target, property, nullptr);
    return false;
  }
  // The reset above works without a platform object, but parsing needs one, because the inline
  // sheet comes from it.
  if (!target.platform) return false;
  object = info[1].As<v8::Object>();
  // With rtlForm, a true third argument makes the call read "rtlvalue" instead of "value". A call
  // with two arguments, or a setter without rtlForm, reads "value".
  const bool rtl = rtlForm && info.Length() > 2 && JxArgBool(info, 2);
  return JxPropertyText(info, object, rtl ? u"rtlvalue" : u"value", text);
}

// A value-object call read up to its new, empty record.
struct ValueCall {
  Jx_ElementTarget target;
  v8::Local<v8::Object> object;
  Jx_XString text;
  // Owned by the setter once BeginValue returns true. The struct frees nothing when it goes out of
  // scope.
  JX_CSS_DECL* record = nullptr;
};

// The record is made last, so a false return leaves nothing to free. False can also mean that the
// reset was already posted, so the caller must simply return.
bool BeginValue(const Jx_NativeCall& info, int32_t property, bool rtlForm, ValueCall& call) {
  if (!ReadValueObject(info, property, rtlForm, call.target, call.object, call.text)) return false;
  call.record = JxNewStyleRecord(property);
  return call.record != nullptr;
}

// The whole path of a property that needs no work between parsing and posting. The rule decides
// only what happens to a text from which the parser set nothing.
template <class Info>
void ValueSetter(const Jx_NativeCall& info, int32_t property, Parser<Info> parser, ParseRule rule,
                 bool rtlForm = false) {
  ValueCall c;
  if (!BeginValue(info, property, rtlForm, c)) return;
  // The parser must stay on the left of the &&: it has to run under both rules, and with the
  // operands swapped a kPostAlways record would be posted unparsed.
  if (Parse(parser, c.record, property, c.text, JxInlineSheet(c.target.platform)) == 0 && rule == kPostWhenSet) {
    JxFreeStyleRecord(property, c.record);
    return;
  }
  JxPostStyle(c.target, property, c.record);
}

// Points the inline sheet's pool entry of the record's image at the URL
// that script resolved ("_sysurl"); the record keeps its reference.
void RepointImage(const Jx_NativeCall& info, Jx_PlatformGlobal* platform, v8::Local<v8::Object> object,
                  JX_CSS_IMAGE_INFO& image, bool localCopy) {
  Jx_XString url;
  // A failed read leaves the image as the parser made it, and the callers still post the record.
  if (!JxPropertyText(info, object, u"_sysurl", url)) return;
  if (localCopy) url = JxLocalCopyUrl(platform, url);
  // Without an address, or with a negative index, there is no pool entry to change.
  if (url.IsEmpty() || image.urlIndex < 0) return;
  // Copies are handed over, so the record's own index and sheet reference stay as parsed whatever
  // the call does with its arguments.
  int index = image.urlIndex;
  short sheetRef = image.sheetRef;
  platform->SetCSSImageUrl(index, sheetRef, url, 0);
}

// The four edges' "no line" switches.
void BorderNone(const Jx_NativeCall& info, int32_t property) {
  Jx_ElementTarget target;
  if (!JxElementTarget(info, target, true, true)) return;
  JX_CSS_DECL* record = nullptr;
  // True posts a record whose line style is "no edge". False leaves the record null, which takes
  // that setting back.
  if (JxArgBool(info, 1)) {
    record = JxNewStyleRecord(property);
    if (!record) return;
    JxStyleValue<JX_CSS_LINE_INFO>(record, property)->style = JX_SG_LINE_NO_EDGE;
  }
  JxPostStyle(target, property, record);
}

// Padding comes as four numbers in an object, not as a CSS text, so no parser and no inline sheet
// are involved.
void Padding(const Jx_NativeCall& info, int32_t property) {
  Jx_ElementTarget target;
  if (!JxElementTarget(info, target)) return;
  if (!info[1]->IsObject()) {
    JxPostStyle(target, property, nullptr);
    return;
  }
  if (!target.platform) return;
  v8::Local<v8::Object> object = info[1].As<v8::Object>();
  int32_t left = 0, bottom = 0, right = 0, top = 0;
  // All four edges must be readable. The record is made only afterwards, so a failed read changes
  // nothing and leaves nothing to free.
  if (!JxPropertyInt32(info, object, u"left", left) || !JxPropertyInt32(info, object, u"bottom", bottom) ||
      !JxPropertyInt32(info, object, u"right", right) || !JxPropertyInt32(info, object, u"top", top))
    return;
  JX_CSS_DECL* record = JxNewStyleRecord(property);
  if (!record) return;
  // The order here is top, right, bottom, left, unlike the order of the reads above. All four are
  // plain integers, so the compiler would not notice a swapped pair.
  MakePaddingInfo(*JxStyleValue<JX_CSS_PADDING_INFO>(record, property), top, right, bottom, left);
  JxPostStyle(target, property, record);
}

// Packs both words into one number: the vertical one gives 0, 1 or 2, the horizontal one adds 0, 4
// or 8. Center with bottom gives 4 + 2 = 6, right with middle 8 + 1 = 9. Any other word, empty
// text included, counts as 0, which means top or left.
uint32_t AlignFlags(const Jx_XString& horizontal, const Jx_XString& vertical) {
  uint32_t flags = 0;
  if (vertical.CompareNoCase(kwMiddle) == 0)
    flags = 1;
  else if (vertical.CompareNoCase(kwBottom) == 0)
    flags = 2;
  if (horizontal.CompareNoCase(kwCenter) == 0)
    flags += 4;
  else if (horizontal.CompareNoCase(kwRight) == 0)
    flags += 8;
  return flags;
}

void PostAlign(const Jx_ElementTarget& target, uint32_t flags) {
  // A node with an input engine has the flags set there directly; the command below carries the
  // same flags for the node.
  if (Jx_InputContext* engine = JxInputEngine(target.node)) engine->SetTextAlign(flags);
  JxPostElementCommand(new Jx_SGCMD_SetAlign(target.window, static_cast<int32_t>(target.handle), flags));
}

// Text and vertical alignment: a primitive non-empty string is parsed, any
// other value resets.
template <class Info>
void CssAlign(const Jx_NativeCall& info, int32_t property, Parser<Info> parser, unsigned short separator, int mode) {
  Jx_ElementTarget target;
  if (!JxElementTarget(info, target, true, true)) return;
  JX_CSS_DECL* record = nullptr;
  if (info[1]->IsString() && info[1].As<v8::String>()->Length() > 0) {
    Jx_XString text;
    // A string that cannot be read ends the call with nothing posted, which differs from the reset
    // that an empty string causes.
    if (!JxArgText(info, 1, text)) return;
    record = JxNewStyleRecord(property);
    if (!record) return;
    // The parser's answer is not looked at: the record is posted as the parser left it.
    parser(*JxStyleValue<Info>(record, property), text, JxInlineSheet(target.platform), JX_CSS_SHEETREF_INLINE0,
           separator, mode);
  }
  JxPostStyle(target, property, record);
}

}  // namespace

void JxSetElementHandleAlign(const Jx_NativeCall& info) {
  Jx_ElementTarget target;
  if (!JxElementTarget(info, target)) return;
  Jx_XString horizontal, vertical;
  if (!JxArgText(info, 1, horizontal) || !JxArgText(info, 2, vertical)) return;
  PostAlign(target, AlignFlags(horizontal, vertical));
}

void JxSetElementHandleAlignObject(const Jx_NativeCall& info) {
  Jx_ElementTarget target;
  // A value that is no object is ignored here, whereas the record setters treat it as a reset.
  if (!JxElementTarget(info, target) || !info[1]->IsObject()) return;
  v8::Local<v8::Object> object = info[1].As<v8::Object>();
  Jx_XString horizontal, vertical;
  if (!JxPropertyText(info, object, u"halign", horizontal) || !JxPropertyText(info, object, u"valign", vertical))
    return;
  PostAlign(target, AlignFlags(horizontal, vertical));
}

void JxSetElementHandleBackgroundObject(const Jx_NativeCall& info) {
  constexpr int32_t kProperty = JX_CSS_PROP_BACKGROUND;
  ValueCall c;
  if (!BeginValue(info, kProperty, true, c)) return;
  Parse(_ParseCSSValueBackground, c.record, kProperty, c.text, JxInlineSheet(c.target.platform));
  // This has to follow the parse, because the pool index it uses is the one the parser stored in
  // the record.
  RepointImage(info, c.target.platform, c.object, JxStyleValue<JX_CSS_BACKGROUND_INFO>(c.record, kProperty)->image,
               true);
  JxPostStyle(c.target, kProperty, c.record);
}

void JxSetElementHandleEdgeImageObject(const Jx_NativeCall& info) {
  constexpr int32_t kProperty = JX_CSS_PROP_EDGE;
  ValueCall c;
  if (!BeginValue(info, kProperty, false, c)) return;
  if (Parse(_ParseCSSValueBgEdge, c.record, kProperty, c.text, JxInlineSheet(c.target.platform)) != 1) {
    // A value that does not parse takes the edge image away.
    JxFreeStyleRecord(kProperty, c.record);
    // The null record is the same reset that a value which is no object gets. The font setter, by
    // contrast, posts nothing when its text does not parse.
    JxPostStyle(c.target, kProperty, nullptr);
    return;
  }
  // The address is used as script gave it, without the local copy that the background asks for.
  RepointImage(info, c.target.platform, c.object, JxStyleValue<JX_CSS_BGEDGE_INFO>(c.record, kProperty)->image,
               false);
  JxPostStyle(c.target, kProperty, c.record);
}

void JxSetElementHandleBorderObject(const Jx_NativeCall& info) {
  // With kPostWhenSet a border text from which nothing could be set leaves the node's border as it
  // is. The radius and text decoration setters follow the same rule.
  ValueSetter<JX_CSS_BORDER_INFO>(info, JX_CSS_PROP_BORDER, _ParseCSSValueBorder, kPostWhenSet, true);
}

void JxSetElementHandleBorderRadiusObject(const Jx_NativeCall& info) {
  ValueSetter<JX_CSS_BORDERROUND_INFO>(info, JX_CSS_PROP_BORDER_RADIUS, _ParseCSSValueBorderRound, kPostWhenSet, true);
}

void JxSetElementHandleBorderLeftNone(const Jx_NativeCall& info) { BorderNone(info, JX_SG_PROP_BORDER_LEFT); }
void JxSetElementHandleBorderTopNone(const Jx_NativeCall& info) { BorderNone(info, JX_SG_PROP_BORDER_TOP); }
void JxSetElementHandleBorderRightNone(const Jx_NativeCall& info) { BorderNone(info, JX_SG_PROP_BORDER_RIGHT); }
void JxSetElementHandleBorderBottomNone(const Jx_NativeCall& info) { BorderNone(info, JX_SG_PROP_BORDER_BOTTOM); }

void JxSetElementHandleColorObject(const Jx_NativeCall& info) {
  ValueSetter<JX_CSS_COLOR_INFO>(info, JX_CSS_PROP_COLOR, _ParseCSSValueColor, kPostAlways);
}

void JxSetElementHandleCursorObject(const Jx_NativeCall& info) {
  ValueSetter<JX_CSS_CURSOR_INFO>(info, JX_CSS_PROP_CURSOR, _ParseCSSValueCursor, kPostAlways);
}

// Three outcomes: a text that does not parse posts nothing, a parsed font with sheetRef -1 posts a
// reset, and any other font posts its record.
void JxSetElementHandleFontObject(const Jx_NativeCall& info) {
  constexpr int32_t kProperty = JX_CSS_PROP_FONT;
  ValueCall c;
  if (!BeginValue(info, kProperty, false, c)) return;
  if (c.text.Find(u"  ") >= 0) c.text.Replace(u"  ", u" ");
  if (Parse(_ParseCSSValueFont, c.record, kProperty, c.text, JxInlineSheet(c.target.platform)) != 1) {
    // The node keeps the font it has.
    JxFreeStyleRecord(kProperty, c.record);
    return;
  }
  if (JxStyleValue<JX_CSS_FONT_INFO>(c.record, kProperty)->sheetRef == -1) {
    JxFreeStyleRecord(kProperty, c.record);
    // Clearing the pointer turns the post below into a reset; without it the freed record would be
    // posted.
    c.record = nullptr;
  }
  JxPostStyle(c.target, kProperty, c.record);
}

void JxSetElementHandleLetterSpacingObject(const Jx_NativeCall& info) {
  ValueSetter<JX_CSS_LETTERSPACE_INFO>(info, JX_CSS_PROP_LETTER_SPACING, _ParseCSSValueLetterSpace, kPostAlways);
}

void JxSetElementHandleOpacityObject(const Jx_NativeCall& info) {
  ValueSetter<JX_CSS_OPACITY_INFO>(info, JX_CSS_PROP_OPACITY, _ParseCSSValueOpacity, kPostAlways);
}

// Both paddings keep their value as a JX_CSS_PADDING_INFO, so one function serves the two
// properties.
void JxSetElementHandlePaddingObject(const Jx_NativeCall& info) { Padding(info, JX_CSS_PROP_PADDING); }
void JxSetElementHandleTextPaddingObject(const Jx_NativeCall& info) { Padding(info, JX_SG_PROP_TEXT_PADDING); }

void JxSetElementHandleShadowObject(const Jx_NativeCall& info) {
  constexpr int32_t kProperty = JX_CSS_PROP_BOX_SHADOW;
  ValueCall c;
  if (!BeginValue(info, kProperty, true, c)) return;
  Parse(_ParseCSSValueBoxShadow, c.record, kProperty, c.text, JxInlineSheet(c.target.platform));
  // A shadow without its own colour is black.
  JX_CSS_COLOR_INFO& colour = JxStyleValue<JX_CSS_BOXSHADOW_INFO>(c.record, kProperty)->shadow.color;
  // Only bits 8 to 15 of the flags count: 0x0100 keeps the parsed colour, 0x00FF would still take
  // black. The test must follow the parse that fills the flags. The word is parsed without a
  // sheet, hence the null pointer and the reference -1.
  if (!(colour.flags & 0xFF00)) _ParseCSSValueColor(colour, Jx_XString(u"black"), nullptr, -1, 0, 0);
  JxPostStyle(c.target, kProperty, c.record);
}

void JxSetElementHandleTextDecorationObject(const Jx_NativeCall& info) {
  ValueSetter<JX_CSS_TEXTDECORATE_INFO>(info, JX_CSS_PROP_TEXT_DECORATION, _ParseCSSValueTextDecorate, kPostWhenSet);
}

void JxSetElementHandleWordSpacingObject(const Jx_NativeCall& info) {
  ValueSetter<JX_CSS_WORDSPACE_INFO>(info, JX_CSS_PROP_WORD_SPACING, _ParseCSSValueWordSpace, kPostAlways);
}

void JxSetElementHandleWordwrapObject(const Jx_NativeCall& info) {
  constexpr int32_t kProperty = JX_CSS_PROP_WORD_WRAP;
  Jx_ElementTarget target;
  if (!JxElementTarget(info, target)) return;
  // The CSS text is the argument itself, not a property of an object. An empty string is still
  // parsed here, while CssAlign treats one as a reset.
  if (!info[1]->IsString()) {
    JxPostStyle(target, kProperty, nullptr);
    return;
  }
  if (!target.platform) return;
  Jx_XString text;
  if (!JxArgText(info, 1, text)) return;
  JX_CSS_DECL* record = JxNewStyleRecord(kProperty);
  if (!record) return;
  Parse(_ParseCSSValueWordWrap, record, kProperty, text, JxInlineSheet(target.platform));
  JxPostStyle(target, kProperty, record);
}

void JxSetElementHandleCSSClassName(const Jx_NativeCall& info) {
  Jx_ElementTarget target;
  if (!JxElementTarget(info, target)) return;
  Jx_XString text;
  if (!JxArgText(info, 1, text)) return;
  // The class name travels as text in its own command, with no record, and an empty name is posted
  // like any other.
  JxPostElementCommand(new Jx_SGCMD_SetCSSClassName(target.window, static_cast<int32_t>(target.handle), text));
}

void JxSetElementHandleTextAlign(const Jx_NativeCall& info) {
  CssAlign<JX_CSS_TEXTALIGN_INFO>(info, JX_CSS_PROP_TEXT_ALIGN, _ParseCSSValueTextAlign, 0, 1);
}

void JxSetElementHandleVerticalAlign(const Jx_NativeCall& info) {
  CssAlign<JX_CSS_VERTALIGN_INFO>(info, JX_CSS_PROP_VERT_ALIGN, _ParseCSSValueVertAlign, 0, 2);
}
