// CSS colours, kept in the form in which they were written so that they
// print back the same: rgb(), rgba(), hsl(), hsla(), "#" and hex digits, or
// a name of the named-colour table.
#ifndef JX_CSSCOLOR_H
#define JX_CSSCOLOR_H

#include <bit>
#include <cstdint>

#include "css/jx_cssvalue.h"

// Flags of JX_CSS_COLOR_INFO. The form is flags & JX_CSS_COLOR_FORM_MASK.
enum : uint32_t {
  // The component holds a float as written (else a non-negative integer for
  // rgb components and alpha).
  JX_CSS_COLOR_C1_REAL = 0x0008,
  JX_CSS_COLOR_C2_REAL = 0x0004,
  JX_CSS_COLOR_C3_REAL = 0x0002,
  JX_CSS_COLOR_ALPHA_REAL = 0x0001,
  // The component was written with "%".
  JX_CSS_COLOR_C1_PERCENT = 0x0080,
  JX_CSS_COLOR_C2_PERCENT = 0x0040,
  JX_CSS_COLOR_C3_PERCENT = 0x0020,
  JX_CSS_COLOR_ALPHA_PERCENT = 0x0010,

  JX_CSS_COLOR_HAS_ALPHA = 0x0100,
  JX_CSS_COLOR_RGB = 0x1000,
  JX_CSS_COLOR_HSL = 0x2000,
  JX_CSS_COLOR_NAMED = 0x4000,
  JX_CSS_COLOR_HEX = 0x8000,
  JX_CSS_COLOR_FORM_MASK = 0xFF00,
};

// 20 bytes, stored by value in declarations and sheet images.
struct JX_CSS_COLOR_INFO {
  uint32_t flags;
  int32_t c1;     // red; hue in whole degrees (hsl); named-colour index; -1 after a refused name
  int32_t c2;     // green; saturation as a float (hsl)
  int32_t c3;     // blue; lightness as a float (hsl)
  int32_t alpha;

  // A component that holds a float, read or written.
  static float Real(int32_t bits) { return std::bit_cast<float>(bits); }
  static int32_t RealBits(float f) { return std::bit_cast<int32_t>(f); }
};
static_assert(sizeof(JX_CSS_COLOR_INFO) == 20);

// Reads a colour. sheetRef JX_CSS_SHEETREF_NONE refuses "#" followed by a
// colour name (flags 0, c1 -1). Hex: at most six digits after "#", read in
// pairs; a pair that is not complete gives 255. Functions: the name before
// "(" matches "rgb"/"RGB" or "hsl"/"HSL" on its first three characters
// (so "rgba" and an empty name match too); up to four numbers split at ",";
// a component that is not given is 255. A refused function name leaves a
// filled record and result 0.
_enumCSSPropSet _ParseCSSValueColor(JX_CSS_COLOR_INFO& info, const Jx_XString& text, void* sheet, short sheetRef,
                                    unsigned short separator, int mode);
// Replaces out with the colour in its form: real components with two
// decimals, "%" where written, hex as lower-case digits.
_enumCSSPropSet _ToStrCSSValueColor(JX_CSS_COLOR_INFO& info, Jx_XString& out, void* sheet, short sheetRef,
                                    unsigned short separator, int mode);

// One channel of an HSL colour (p and q from the lightness and saturation,
// t the hue as a fraction of a turn, shifted by +-1/3 for red and blue).
float _HUE2RGB(float p, float q, float t);

#endif  // JX_CSSCOLOR_H
