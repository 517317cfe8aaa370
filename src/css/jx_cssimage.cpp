/*
 * Turns the text of an image value into a JX_CSS_IMAGE_INFO record and prints such a record back
 * as text. Parsing locates the parentheses, checks the name before them and stores the trimmed
 * URL, in the sheet's pool by index or else in the record itself. Printing fetches the URL from
 * the given sheet, the record or the store, so the index and sheet reference set by parsing belong
 * together.
 */
#include "css/jx_cssimage.h"

#include "css/jx_cssdata.h"
#include "css/jx_csskeyword.h"
#include "css/jx_cssstore.h"

namespace {

constexpr bool IsUrlTrim(char16_t c) { return JxCSSIsBlank(c) || c == u'"' || c == u'\''; }

}  // namespace

_enumCSSPropSet _ParseCSSValueImage(JX_CSS_IMAGE_INFO& info, const Jx_XString& text, void* sheet, short sheetRef,
                                    unsigned short, int) {
  // Reset before the checks, so that a refused text leaves no stale pool index behind.
  info.urlIndex = -1;
  info.sheetRef = 0;
  if ((!sheet && sheetRef != JX_CSS_SHEETREF_NONE) || sheetRef < JX_CSS_SHEETREF_INLINE0 || text.IsEmpty())
    return JX_CSS_PROP_UNSET;
  if (text == _CSSKeywords[JX_CSSKW_NONE]) {
    info.url = text;
    info.kind = JX_CSS_IMAGE_NONE;
    // Kept in the record without a sheet, so that it prints back.
    if (!sheet) info.sheetRef = JX_CSS_SHEETREF_NONE;
    return JX_CSS_PROP_SET;
  }
  const char16_t* p = text.GetData();
  int length = text.GetLength();
  while (length > 0 && *p == u' ') ++p, --length;
  if (length <= 5) return JX_CSS_PROP_UNSET;
  info.kind = JX_CSS_IMAGE_URL;

  int open = 0;
  while (open < length && p[open] != u'(') ++open;
  // Searched from the end, so that parentheses inside the URL are kept; anything after the last
  // one is ignored.
  int close = length - 1;
  while (close > open && p[close] != u')') --close;
  if (open >= length || close <= open) return JX_CSS_PROP_UNSET;
  if (open == 3 && _CSSKeywordIsPair(p, 3, JX_CSSKW_URL)) {
    info.kind = JX_CSS_IMAGE_URL;
  } else if (open == 5 && _CSSKeywordIsPair(p, 5, JX_CSSKW_IMAGE)) {
    info.kind = JX_CSS_IMAGE_IMAGE;
  } else {
    return JX_CSS_PROP_UNSET;
  }

  // For "url('a.png')" open is 3 and close is 11; trimming moves begin to 5 and end to 10, which
  // leaves a.png.
  int begin = open + 1, end = close;
  while (begin < end && IsUrlTrim(p[begin])) ++begin;
  while (end > begin && IsUrlTrim(p[end - 1])) --end;
  if (begin == end) return JX_CSS_PROP_SET;  // an empty URL refers to nothing
  if (sheet) {
    info.sheetRef = sheetRef;
    info.urlIndex = static_cast<Jx_CSSData*>(sheet)->AddImageUrl(p + begin, end - begin);
  } else {
    info.sheetRef = JX_CSS_SHEETREF_NONE;
    info.url.SetData(p + begin, end - begin);
  }
  return JX_CSS_PROP_SET;
}

_enumCSSPropSet _ToStrCSSValueImage(Jx_PlatformGlobal* host, JX_CSS_IMAGE_INFO& info, Jx_XString& out, void* sheet,
                                    short sheetRef, unsigned short, int) {
  if (sheetRef == JX_CSS_SHEETREF_NOSHEET) sheetRef = info.sheetRef;
  Jx_XString url;
  // A given sheet comes first, whatever the sheet reference says.
  if (sheet) {
    const char16_t* text = static_cast<Jx_CSSData*>(sheet)->GetImageUrl(info.urlIndex);
    if (!text) return JX_CSS_PROP_UNSET;
    url = text;
  } else if (sheetRef == JX_CSS_SHEETREF_NONE) {
    if (!info.url.HasBlock()) return JX_CSS_PROP_UNSET;
    if (info.url == _CSSKeywords[JX_CSSKW_NONE]) {
      out = _CSSKeywords[JX_CSSKW_NONE];
      return JX_CSS_PROP_SET;
    }
    url = info.url;
  } else {
    // A record that refers to nothing prints nothing.
    if (info.urlIndex == -1) return JX_CSS_PROP_UNSET;
    Jx_CSSStore* store = Jx_CSSStore::Of(host);
    if (!store) return JX_CSS_PROP_UNSET;
    int index = info.urlIndex;
    url = store->GetCSSImageUrl(index, sheetRef, 0);
  }
  // Other kinds, JX_CSS_IMAGE_NONE among them, leave out as it was.
  if (info.kind == JX_CSS_IMAGE_URL)
    out = Jx_XString::Format(u"url('%s')", url.GetData());
  else if (info.kind == JX_CSS_IMAGE_IMAGE)
    out = Jx_XString::Format(u"image('%s')", url.GetData());
  else
    return JX_CSS_PROP_UNSET;
  return JX_CSS_PROP_SET;
}
