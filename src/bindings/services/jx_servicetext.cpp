// Image sizes and releases, text measurement in a CSS font, and the
// replacement of the application's style sheets.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "basic/jx_astring.h"
#include "basic/jx_vgfontinfo.h"
#include "bindings/services/jx_servicefunctions.h"
#include "bindings/services/jx_systemfunctions.h"
#include "css/jx_cssfont.h"
#include "css/jx_csstextbox.h"
#include "host/jx_platformglobal.h"
#include "net/jx_platformloads.h"
#include "render/jx_rect.h"
#include "text/jx_sktextutil.h"
#include "text/jx_textcontext.h"

namespace {

// This factor serves a line height of "normal" and values that are neither a number nor a length.
// LineHeightOf rounds in the first case and truncates in the second, so a base of 17 (19.55) gives
// 20 or 19.
constexpr double kDefaultLineFactor = 1.15;

// What the image functions share: the address check, the host and its
// loads. Null after a refusal (the exception is pending for an empty
// address; undefined stays the result without a host).
Jx_PlatformLoads* ImageLoads(const Jx_NativeCall& info, Jx_XString& url) {
  // The url is an output as well: on success it holds the address to load, which may differ from
  // the one script passed. Callers must therefore use it only after a non-null return.
  JxArgText(info, 0, url);
  if (url.IsEmpty()) {
    JxServiceThrowInvalidArgument(info.GetIsolate());
    return nullptr;
  }
  Jx_PlatformGlobal* platform = Jx_PlatformGlobal::GetPlatformGlobalFromCurrentContext();
  if (!platform) return nullptr;
  Jx_PlatformLoads* loads = JxServiceLoads(platform);
  if (!loads) {
    // With a host but no loads the answer is the number 0, as in JxStartLoad, so script can tell
    // this from the undefined it gets without a host.
    info.GetReturnValue().Set(0u);
    return nullptr;
  }
  url = JxServiceLocalAddress(platform, url);
  return loads;
}

int NumberValue(const JX_CSS_NUMBER_INFO& n) {
  if (n.type == JX_CSS_NUMTYPE_INT) return n.value;
  if (n.type == JX_CSS_NUMTYPE_REAL) return static_cast<int>(n.GetReal());
  return 0;
}

// The flags are passed on to the text layout. "word" and "char" share one value, case does not
// matter, and an unknown or empty mode gives 0, which MeasureDecorated takes as no wrapping.
unsigned WrapFlagsOf(const Jx_XString& mode) {
  if (mode.CompareNoCase(u"word") == 0 || mode.CompareNoCase(u"char") == 0) return 32;
  if (mode.CompareNoCase(u"english") == 0) return 64;
  if (mode.CompareNoCase(u"both") == 0) return 128;
  return 0;
}

// A spacing argument: a style object's "value" parsed as CSS, or a number.
int SpacingOf(const Jx_NativeCall& info, int index, Jx_CSSData* sheet, bool word) {
  v8::Isolate* isolate = info.GetIsolate();
  // A value that is not an object is taken as the spacing itself. n starts at 0, so an argument
  // that yields no number adds no spacing.
  if (!info[index]->IsObject()) {
    int32_t n = 0;
    JxArgInt32(info, index, n);
    return n;
  }
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  v8::Local<v8::Value> value;
  Jx_XString text;
  // Parsing needs the sheet, so without one the property is not even read. A "value" that is
  // missing, throws when read or has no text form must not reach the parser; the spacing is then
  // 0.
  if (!sheet || !info[index].As<v8::Object>()->Get(context, Jx_XString(u"value").ToV8String(isolate)).ToLocal(&value) ||
      !text.Set(value))
    return 0;
  // Word and letter spacing are parsed into the same structure, so only the choice of parser
  // differs and the result is read from one field for both.
  JX_CSS_WORDSPACE_INFO spacing{};
  const _enumCSSPropSet set = word ? _ParseCSSValueWordSpace(spacing, text, sheet, JX_CSS_SHEETREF_INLINE0, 0, 0)
                                   : _ParseCSSValueLetterSpace(spacing, text, sheet, JX_CSS_SHEETREF_INLINE0, 0, 0);
  return set == JX_CSS_PROP_SET ? NumberValue(spacing.spacing) : 0;
}

// The line height for the base size `base`: a factor without unit, a
// percentage, or a length.
int LineHeightOf(const JX_CSS_NUMBER_INFO& n, int base) {
  // The base can be negative, because a pixel size is held that way, and each return takes the
  // absolute value for that reason. With a base of -16, a factor of 1.5 gives -24 and so 24; 150
  // percent is first divided to 1.5 and ends the same.
  double factor;
  if (n.unit == JX_CSS_UNIT_NONE || n.unit == JX_CSS_UNIT_NORMAL || n.unit == JX_CSS_UNIT_PERCENT) {
    factor = n.type == JX_CSS_NUMTYPE_INT      ? n.value
             : n.type == JX_CSS_NUMTYPE_REAL   ? n.GetReal()
             : n.type == JX_CSS_NUMTYPE_NORMAL ? kDefaultLineFactor
                                               : 0.0;
    if (n.unit == JX_CSS_UNIT_PERCENT) factor /= 100;
    return std::abs(static_cast<int>(std::lround(base * factor)));
  }
  // A length replaces the base altogether: 20 gives 20 whatever the font size is.
  if (n.type == JX_CSS_NUMTYPE_INT || n.type == JX_CSS_NUMTYPE_REAL) return std::abs(NumberValue(n));
  return std::abs(static_cast<int>(base * kDefaultLineFactor));
}

// Script receives a two-element array, width first. If an element cannot be stored, the result is
// left undefined and no half-filled array is returned.
void AnswerSize(const Jx_NativeCall& info, int width, int height) {
  v8::Isolate* isolate = info.GetIsolate();
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  v8::Local<v8::Array> out = v8::Array::New(isolate, 2);
  if (out->Set(context, 0, v8::Integer::New(isolate, width)).IsNothing() ||
      out->Set(context, 1, v8::Integer::New(isolate, height)).IsNothing())
    return;
  info.GetReturnValue().Set(out);
}

}  // namespace

void JxGetImageSize(const Jx_NativeCall& info) {
  v8::Isolate* isolate = info.GetIsolate();
  v8::HandleScope scope(isolate);
  const int argc = info.Length();
  Jx_XString url;
  Jx_PlatformLoads* loads = ImageLoads(info, url);
  if (!loads) return;
  // The defaults go by the number of arguments. Without a third one the default cache kind
  // applies; without a fifth one the load is synchronous in design mode and asynchronous
  // otherwise. The second argument is the callback.
  const int cacheKind = argc >= 3 ? JxCacheKindOf(JxArgTextOf(info, 2)) : JX_DEFAULT_CACHE_KIND;
  const int async = argc >= 5 ? (JxArgBool(info, 4) ? 1 : 0) : (Jx_PlatformGlobal::GetDesignMode() ? 0 : 1);
  const intptr_t id =
      loads->LoadImageData(url, cacheKind, async, Jx_XString(), isolate->GetCurrentContext()->Global(), info[1], nullptr);
  info.GetReturnValue().Set(static_cast<uint32_t>(id));
}

// This works like JxGetImageSize for an image at a given size and mode, but it has no defaults by
// argument count: the cache word and the async flag are read from their places however many
// arguments came.
void JxGetImageViewSize(const Jx_NativeCall& info) {
  v8::Isolate* isolate = info.GetIsolate();
  v8::HandleScope scope(isolate);
  Jx_XString url, mode;
  Jx_PlatformLoads* loads = ImageLoads(info, url);
  if (!loads) return;
  const int cacheKind = JxCacheKindOf(JxArgTextOf(info, 2));
  const int async = JxArgBool(info, 4) ? 1 : 0;
  int32_t width = 0, height = 0;
  JxArgInt32(info, 5, width);
  JxArgInt32(info, 6, height);
  JxArgText(info, 7, mode);
  const intptr_t id = loads->LoadImageViewData(url, cacheKind, async, Jx_XString(),
                                               isolate->GetCurrentContext()->Global(), info[1], nullptr, width, height,
                                               mode);
  info.GetReturnValue().Set(static_cast<uint32_t>(id));
}

// Unlike the load functions, this one throws nothing for an empty address, and without loads it
// returns quietly.
void JxReleaseImageUrl(const Jx_NativeCall& info) {
  v8::HandleScope scope(info.GetIsolate());
  Jx_PlatformLoads* loads = JxServiceLoads(Jx_PlatformGlobal::GetPlatformGlobalFromCurrentContext());
  if (!loads) return;
  Jx_XString url;
  JxArgText(info, 0, url);
  loads->ReleaseImageDataAndObject(url);
}

// The arguments sit elsewhere than in JxGetImageViewSize: width, height and mode are at 1 to 3
// here and at 5 to 7 there.
void JxReleaseImageViewUrl(const Jx_NativeCall& info) {
  v8::HandleScope scope(info.GetIsolate());
  Jx_PlatformLoads* loads = JxServiceLoads(Jx_PlatformGlobal::GetPlatformGlobalFromCurrentContext());
  if (!loads) return;
  Jx_XString url, mode;
  int32_t width = 0, height = 0;
  JxArgText(info, 0, url);
  JxArgInt32(info, 1, width);
  JxArgInt32(info, 2, height);
  JxArgText(info, 3, mode);
  loads->ReleaseImageViewDataAndObject(url, width, height, mode);
}

namespace {

// Decorated markup laid out in a 9999 x 9999 box (narrowed to the limit
// when it wraps): the widest sub-line, and a line height per sub-line.
void MeasureDecorated(const Jx_VGFontInfo& font, int lineHeight, int letterSpacing, int wordSpacing, unsigned wrap,
                      int limit, const Jx_XString& text, int& width, int& height) {
  // Font, line height, spacing, box and wrap flags are all set before SetString, so that the text
  // meets its final settings.
  Jx_TextContext context;
  context.m_BaseFont = font;
  context.m_CurFont = font;
  context.SetLineHeight(lineHeight);
  context.m_nLetterSpacing = letterSpacing;
  context.m_nWordSpacing = wordSpacing;
  context.m_rcLayout = {0, 0, 9999, 9999};
  // Without wrapping the limit is ignored and the box stays 9999 wide, so a long line is measured
  // in full.
  if (wrap) {
    context.m_nWrapFlags = int(wrap);
    // A box without a positive width would lay nothing out.
    if (limit > 0) context.m_rcLayout.right = limit;
  }
  context.SetString(text, 1, 1);
  // Every line counts, also those below the box's height.
  context.RebuildLineIndexAfter(0, 1);
  double h = 0;
  context.GetTextLineHeight(&h, nullptr, nullptr, nullptr);
  double widest = 0;
  int subLines = 0;
  for (int i = 0; i < context.GetLineCount(); ++i) {
    const _JX_TEXTLINE_INDEX* entry = context.GetTextLineIndex(i);
    if (!entry) continue;
    // A wrapped line counts once for each of its sub-lines, and each sub-line has its own width;
    // the widest of all lines becomes the result.
    subLines += entry->nSubLines;
    for (int j = 0; j < entry->widths.GetSize(); ++j) widest = std::max(widest, entry->widths[j]);
  }
  // Sizes from markup can exceed what an int holds.
  width = int(std::min(widest, 2147483647.0));
  // The line height is cut to a whole number before it is multiplied: 3 sub-lines of 18.6 give 3 *
  // 18 = 54, not 55.
  height = int(std::min(double(subLines) * std::trunc(h), 2147483647.0));
}

}  // namespace

// The arguments are text, font object, wrap mode, width limit, word spacing, letter spacing, a
// flag for decorated markup and a flag for right-to-left. The font text is parsed first, since
// size and line height follow from it, and then one of three measuring routes runs. Input that
// cannot be measured answers 0 by 0 instead of throwing.
void JxGetTextSize(const Jx_NativeCall& info) {
  v8::Isolate* isolate = info.GetIsolate();
  v8::HandleScope scope(isolate);
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  const int argc = info.Length();
  Jx_XString text;
  JxArgText(info, 0, text);
  Jx_PlatformGlobal* platform = Jx_PlatformGlobal::GetPlatformGlobalFromCurrentContext();
  // Without a text, a font object or a host there is nothing to measure.
  if (text.IsEmpty() || !info[1]->IsObject() || !platform) {
    AnswerSize(info, 0, 0);
    return;
  }
  Jx_CSSData* sheet = platform->GetInlineCssData(0);
  v8::Local<v8::Value> value;
  Jx_XString fontText;
  if (!info[1].As<v8::Object>()->Get(context, Jx_XString(u"value").ToV8String(isolate)).ToLocal(&value) ||
      !fontText.Set(value)) {
    AnswerSize(info, 0, 0);
    return;
  }
  fontText.Replace(u"  ", u" ");
  JX_CSS_FONT_INFO font{};
  // The structure starts zeroed, and 0 would pass for a family index. Setting -1 lets the test
  // below recognise a font that was not parsed, including the case where there is no sheet.
  font.familyIndex = -1;
  if (sheet) _ParseCSSValueFont(font, fontText, sheet, JX_CSS_SHEETREF_INLINE0, 0, 0);
  if (font.familyIndex == -1) {
    AnswerSize(info, 0, 0);
    return;
  }
  int poolIndex = font.familyIndex;
  short sheetRef = font.sheetRef;
  const Jx_XString face = platform->GetCSSFontName(poolIndex, sheetRef, 0);

  // The sign carries the meaning from here on: "12pt" stays 12 and is converted further down,
  // while "16px" becomes -16. A "normal" size is -1, and a size of any other kind stays 0.
  int size = 0;
  if (font.size.type == JX_CSS_NUMTYPE_NORMAL)
    size = -1;
  else if (font.size.type == JX_CSS_NUMTYPE_INT || font.size.type == JX_CSS_NUMTYPE_REAL)
    size = NumberValue(font.size);
  // Pixels are a character height, which the font takes as negative.
  if (font.size.unit == JX_CSS_UNIT_PX) size = -std::abs(size);

  Jx_XString wrapMode;
  JxArgText(info, 2, wrapMode);
  const unsigned wrap = WrapFlagsOf(wrapMode);
  int32_t limit = 0;
  if (argc >= 4) JxArgInt32(info, 3, limit);
  // The sign of the limit picks the edge: 200 sets the right edge to 200, -200 sets the left edge
  // to -200. The other edge keeps its initial value.
  Jx_Rect box;
  if (limit < 0)
    box.left = limit;
  else
    box.right = limit;
  const int wordSpacing = argc >= 5 ? SpacingOf(info, 4, sheet, true) : 0;
  const int letterSpacing = argc >= 6 ? SpacingOf(info, 5, sheet, false) : 0;
  const bool decorated = argc >= 7 && JxArgBool(info, 6);
  const bool rtl = argc >= 8 && JxArgBool(info, 7);

  Jx_VGFontInfo fontInfo(face, size, font.styleMask);
  int base = size;
  // Only a positive point size is converted to a font height. The base follows the converted
  // value, so that a factor or percentage line height is worked out from the height really used;
  // for a pixel size the base is already that height.
  if (font.size.unit == JX_CSS_UNIT_PT && fontInfo.m_nHeight > 0) {
    fontInfo.m_nHeight = Jx_VGFontInfo::GetFontHeight(fontInfo.m_nHeight);
    base = fontInfo.m_nHeight;
  }
  const int lineHeight = LineHeightOf(font.lineHeight, base);

  // Decorated markup takes this route whatever the right-to-left flag says, so the flag matters
  // only for plain text.
  if (decorated) {
    int width = 0, height = 0;
    MeasureDecorated(fontInfo, lineHeight, letterSpacing, wordSpacing, wrap, box.right, text, width, height);
    AnswerSize(info, width, height);
    return;
  }
  // The extent comes back as a rectangle, and the size is the difference of its edges, so it holds
  // wherever the rectangle starts. The right-to-left call is not given the line height.
  Jx_Rect out;
  if (rtl)
    Jx_SkTextUtil::GetTextExtentRTL(fontInfo, &box, &out, text, wrap, 0, letterSpacing, wordSpacing, 8, 1);
  else
    Jx_SkTextUtil::GetTextExtent(fontInfo, &box, &out, text, wrap, lineHeight, letterSpacing, wordSpacing, 8, 0.0f);
  AnswerSize(info, out.right - out.left, out.bottom - out.top);
}

void JxClearCssData(const Jx_NativeCall& info) {
  v8::HandleScope scope(info.GetIsolate());
  if (Jx_PlatformGlobal* platform = Jx_PlatformGlobal::GetPlatformGlobalFromCurrentContext()) platform->ClearCss();
  // The answer is false whether or not there was a host to clear, so script cannot read success
  // from it.
  info.GetReturnValue().Set(false);
}

void JxReloadCssData(const Jx_NativeCall& info) {
  v8::HandleScope scope(info.GetIsolate());
  // False stands for every early return; true is set only after the new sheet has been handed
  // over.
  info.GetReturnValue().Set(false);
  Jx_PlatformGlobal* platform = Jx_PlatformGlobal::GetPlatformGlobalFromCurrentContext();
  if (!platform) return;
  Jx_XString url, styleText;
  int32_t type = 0;
  JxArgText(info, 0, url);
  JxArgText(info, 1, styleText);
  JxArgInt32(info, 2, type);
  const Jx_AString utf8 = Jx_AString::FromXStr(styleText);
  Jx_Buffer bytes;
  bytes.SetData(utf8.GetData(), utf8.GetLength());
  // The sheets in use stay until the new one is known to be good: a text
  // that does not parse, or a type no list takes, changes nothing.
  {
    // The trial list is local to this block and is gone before the real sheets are touched. It
    // parses its own buffer, apart from the one that AddCss receives later.
    Jx_CSSList trial;
    Jx_Buffer copy;
    copy.SetData(bytes.GetData(), bytes.GetLength());
    // The last digit of the type names the list and a type above 9 sets the extra flag: 1 gives
    // list 1 without it, 11 gives list 1 with it, and 2 or 12 is refused. The trial must also end
    // with exactly one sheet.
    const int which = type % 10;
    if ((which != 0 && which != 1) || trial.AddSheet(url, copy, type > 9) < 0 || trial.GetCount() != 1) return;
  }
  // Clearing has to come before adding, since the other order would drop the sheet just added.
  platform->ClearCss();
  platform->AddCss(url, bytes, type);
  info.GetReturnValue().Set(true);
}
