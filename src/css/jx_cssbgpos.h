// Box positions with their size: where an image or a gradient centre sits
// ("left top", "30% 10px", "center") and how large the image is drawn
// ("cover", "50% 30%").
#ifndef JX_CSSBGPOS_H
#define JX_CSSBGPOS_H

#include <cstddef>
#include <cstdint>

#include "css/jx_cssnumber.h"
#include "css/jx_cssvalue.h"

enum : uint32_t {
  JX_CSS_BGSIZE_NONE = 0,
  JX_CSS_BGSIZE_AUTO = 1,
  JX_CSS_BGSIZE_COVER = 2,
  JX_CSS_BGSIZE_CONTAIN = 3,
  JX_CSS_BGSIZE_W_PX = 4,
  JX_CSS_BGSIZE_W_PCT = 5,
  JX_CSS_BGSIZE_PX_PX = 6,
  JX_CSS_BGSIZE_PX_PCT = 7,
  JX_CSS_BGSIZE_PCT_PX = 8,
  JX_CSS_BGSIZE_PCT_PCT = 9,
};

// 20 bytes.
struct JX_CSS_BGSIZE_INFO {
  uint32_t kind;  // JX_CSS_BGSIZE_*
  JX_CSS_NUMBER_INFO width;
  JX_CSS_NUMBER_INFO height;
};
static_assert(sizeof(JX_CSS_BGSIZE_INFO) == 20);

enum : int32_t {
  JX_CSS_BGPOS_X = 0x001,
  JX_CSS_BGPOS_Y = 0x002,
  JX_CSS_BGPOS_TOP = 0x010,
  JX_CSS_BGPOS_LEFT = 0x020,
  JX_CSS_BGPOS_BOTTOM = 0x040,
  JX_CSS_BGPOS_RIGHT = 0x080,
  JX_CSS_BGPOS_X_CENTER = 0x100,
  JX_CSS_BGPOS_Y_CENTER = 0x200,
};

// 40 bytes.
struct JX_CSS_BGPOS_INFO {
  int32_t flags;  // JX_CSS_BGPOS_*
  JX_CSS_NUMBER_INFO x;
  JX_CSS_NUMBER_INFO y;
  JX_CSS_BGSIZE_INFO size;
};
static_assert(sizeof(JX_CSS_BGPOS_INFO) == 40);
static_assert(offsetof(JX_CSS_BGPOS_INFO, size) == 20);

// One or two items split at `separator` (a blank for 0 and for the sheet
// parser's 1). Fills what the record lacks: both coordinates given already
// gives 1 at once; one given reads one item into the other; none reads x
// then y. Numbers land in their item's coordinate, keywords in their own
// ("30% left" is x 0 %, y 30 %). Result 1 when any item was read.
_enumCSSPropSet _ParseCSSValueBgPos(JX_CSS_BGPOS_INFO& info, const Jx_XString& text, void* sheet, short sheetRef,
                                    unsigned short separator, int mode);
// "auto", "cover", "contain" (any case) or one or two lengths in px or %.
// An empty first text, or one that begins with "-", gives kind 0 and 1.
_enumCSSPropSet _ParseCSSValueBgSize(JX_CSS_BGSIZE_INFO& info, const Jx_XString& text, const Jx_XString* second,
                                     void* sheet, short sheetRef, unsigned short separator, int mode);

// The coordinates and the size as three texts (keywords where given).
// Result 0 when neither coordinate is set.
_enumCSSPropSet _ToStrCSSValueBgPosEx(JX_CSS_BGPOS_INFO& info, Jx_XString& xText, Jx_XString& yText,
                                      Jx_XString& sizeText, void* sheet, short sheetRef, unsigned short separator,
                                      int mode);
// Appends "x y" and then "/size" when there is one, joined by the
// separator (a blank for 0 and 1). Result 0 when nothing was set.
_enumCSSPropSet _ToStrCSSValueBgPos(JX_CSS_BGPOS_INFO& info, Jx_XString& out, void* sheet, short sheetRef,
                                    unsigned short separator, int mode);
// Replaces out with the keyword, the width, or the width, the separator and
// the height. Kind 0 gives 0.
_enumCSSPropSet _ToStrCSSValueBackgroundSize(JX_CSS_BGSIZE_INFO& info, Jx_XString& out, void* sheet, short sheetRef,
                                             unsigned short separator, int mode);

// The printers' separator: the sheet parser's list separator (1) and none
// (0) stand for a blank.
constexpr char16_t JxCSSPrintSeparator(unsigned short separator) {
  return separator == 0 || separator == JX_CSS_SEPARATOR_SHEET ? u' ' : static_cast<char16_t>(separator);
}

#endif  // JX_CSSBGPOS_H
