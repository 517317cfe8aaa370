// CSS numbers and the kinds made of one or two of them: length, angle,
// percentage, opacity and point, with the reader of number lists that the
// composite kinds use.
//
// Number syntax: optional leading spaces, a run of "+-.0123456789", optional
// blanks, then a unit token ("%", "px", "pt", "deg", "rad"; the last four in
// any case); anything after the unit token is ignored. The run is a real
// when a "." occurs anywhere after the first character of the text, else an
// integer (so ".5" reads as the integer 0). The whole text "normal" or
// "NORMAL" is the keyword number. A run without a digit, an integer outside
// 32 bits and a real outside single precision are refused.
#ifndef JX_CSSNUMBER_H
#define JX_CSSNUMBER_H

#include <bit>
#include <cstdint>

#include "css/jx_cssvalue.h"

enum : uint16_t {
  JX_CSS_NUMTYPE_NONE = 0,
  JX_CSS_NUMTYPE_INT = 1,
  JX_CSS_NUMTYPE_REAL = 2,
  JX_CSS_NUMTYPE_NORMAL = 4,
};

enum : uint16_t {
  JX_CSS_UNIT_NONE = 0,
  JX_CSS_UNIT_PERCENT = 1,
  JX_CSS_UNIT_PX = 2,
  JX_CSS_UNIT_PT = 3,
  JX_CSS_UNIT_NORMAL = 4,  // set together with JX_CSS_NUMTYPE_NORMAL
  JX_CSS_UNIT_DEG = 17,
  JX_CSS_UNIT_RAD = 18,
};

// One number; 8 bytes, stored by value in declarations and sheet images.
struct JX_CSS_NUMBER_INFO {
  uint16_t type;  // JX_CSS_NUMTYPE_*
  uint16_t unit;  // JX_CSS_UNIT_*
  int32_t value;  // the integer (type 1) or the bits of a float (type 2)

  float GetReal() const { return std::bit_cast<float>(value); }
  void SetReal(float f) { value = std::bit_cast<int32_t>(f); }
};
static_assert(sizeof(JX_CSS_NUMBER_INFO) == 8);

// An integer percentage.
constexpr JX_CSS_NUMBER_INFO JxCssPercent(int32_t v) { return {JX_CSS_NUMTYPE_INT, JX_CSS_UNIT_PERCENT, v}; }

// Length and angle share the number's layout and code, as do percentage and
// opacity (which keep only the "%" unit).
using JX_CSS_LENGTH_INFO = JX_CSS_NUMBER_INFO;
using JX_CSS_ANGLE_INFO = JX_CSS_NUMBER_INFO;
using JX_CSS_PERCENT_INFO = JX_CSS_NUMBER_INFO;
using JX_CSS_OPACITY_INFO = JX_CSS_NUMBER_INFO;

enum : uint32_t {
  JX_CSS_POINT_X = 0x1,
  JX_CSS_POINT_Y = 0x2,
};

// A pair of numbers; 20 bytes.
struct JX_CSS_POINT_INFO {
  uint32_t flags;  // JX_CSS_POINT_X | JX_CSS_POINT_Y: which numbers are set
  JX_CSS_NUMBER_INFO x;
  JX_CSS_NUMBER_INFO y;
};
static_assert(sizeof(JX_CSS_POINT_INFO) == 20);

// One number with its unit. A null text leaves the record untouched. An
// unknown unit gives unit 0, value 0 and result 0 (the type stays); a text
// that is neither a number nor "normal" gives type 0, value 0, result 0.
// "normal" sets type and unit 4 and leaves the value. The last four
// arguments are not read.
_enumCSSPropSet _ParseCSSValueNumber(JX_CSS_NUMBER_INFO& info, const Jx_XString& text, void* sheet, short sheetRef,
                                     unsigned short separator, int mode);
// Replaces out with the number and its unit ("12px", "1.5pt", "50%").
// Result 0 (and no text) for type 0 and "normal".
_enumCSSPropSet _ToStrCSSValueNumber(JX_CSS_NUMBER_INFO& info, Jx_XString& out, void* sheet, short sheetRef,
                                     unsigned short separator, int mode);

// Up to `capacity` numbers from the first `count` units of text (never past
// its terminator), split at blanks and `separator`. Returns how many were
// read, -1 when an item is not a number, 0 for a null text or array. With a
// capacity of 1 or less the whole span is one number (1 or 0).
int _StrToNumberInfo(const char16_t* text, int count, JX_CSS_NUMBER_INFO* numbers, int capacity,
                     unsigned short separator);

// Length and angle: a refused number leaves the record untouched; otherwise
// the type, the unit (when 1-20, else 0) and the value (for integers and
// reals) are taken.
_enumCSSPropSet _ParseCSSValueLength(JX_CSS_LENGTH_INFO& info, const Jx_XString& text, void* sheet, short sheetRef,
                                     unsigned short separator, int mode);
_enumCSSPropSet _ParseCSSValueAngle(JX_CSS_ANGLE_INFO& info, const Jx_XString& text, void* sheet, short sheetRef,
                                    unsigned short separator, int mode);
// Percentage and opacity: as length, but a unit other than "%" becomes 0 and
// the number is kept ("10px" as an opacity is 10).
_enumCSSPropSet _ParseCSSValuePercent(JX_CSS_PERCENT_INFO& info, const Jx_XString& text, void* sheet,
                                      short sheetRef, unsigned short separator, int mode);
_enumCSSPropSet _ParseCSSValueOpacity(JX_CSS_OPACITY_INFO& info, const Jx_XString& text, void* sheet,
                                      short sheetRef, unsigned short separator, int mode);

// The number printer under the names of the kinds that share it.
_enumCSSPropSet _ToStrCSSValueLength(JX_CSS_LENGTH_INFO& info, Jx_XString& out, void* sheet, short sheetRef,
                                     unsigned short separator, int mode);
_enumCSSPropSet _ToStrCSSValueAngle(JX_CSS_ANGLE_INFO& info, Jx_XString& out, void* sheet, short sheetRef,
                                    unsigned short separator, int mode);
_enumCSSPropSet _ToStrCSSValuePercent(JX_CSS_PERCENT_INFO& info, Jx_XString& out, void* sheet, short sheetRef,
                                      unsigned short separator, int mode);
_enumCSSPropSet _ToStrCSSValueOpacity(JX_CSS_OPACITY_INFO& info, Jx_XString& out, void* sheet, short sheetRef,
                                      unsigned short separator, int mode);

// Point: up to two numbers split at blanks and `separator`. When x is
// already set and one number is read, it becomes y (a point can be filled in
// two calls); otherwise the numbers fill x, then y. Units other than none,
// "%", "px" and "pt" are dropped. A text with no number gives flags 3 with
// both types 0, and result 1; an item that is not a number gives result 0
// with flags and both types 0.
_enumCSSPropSet _ParseCSSValuePoint(JX_CSS_POINT_INFO& info, const Jx_XString& text, void* sheet, short sheetRef,
                                    unsigned short separator, int mode);
// Appends x, y, or x, the separator character and y, as the flags say.
_enumCSSPropSet _ToStrCSSValuePoint(JX_CSS_POINT_INFO& info, Jx_XString& out, void* sheet, short sheetRef,
                                    unsigned short separator, int mode);

#endif  // JX_CSSNUMBER_H
