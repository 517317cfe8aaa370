// The named-colour table and the colour text reader.
//
// Indices into the table are stored in style records and flat sheet images,
// so the order of the 142 rows (ascending by name, case-insensitive) is part
// of the contract: never insert, remove or reorder a row.
#ifndef JX_NAMEDCOLOR_H
#define JX_NAMEDCOLOR_H

#include <cstdint>

namespace Jx_SystemUtil {

// The value of one hexadecimal digit (either case); colour readers count any
// other character as 0.
constexpr uint32_t HexDigitOrZero(char16_t c) {
  return c >= u'0' && c <= u'9'   ? c - u'0'
         : c >= u'a' && c <= u'f' ? c - u'a' + 10
         : c >= u'A' && c <= u'F' ? c - u'A' + 10
                                  : 0;
}

// Number of rows in the named-colour table.
constexpr int kNamedColorCount = 142;

// A colour text as 0xAARRGGBB: "#" and six hexadecimal digits (alpha 0xFF),
// "#" and eight digits (alpha in the last two), a decimal number (its low
// 32 bits), or a colour name in any case. A null, empty or unrecognised text
// gives 0. A character that is not a hex digit counts as 0.
uint32_t GetColorValueARGB(const char16_t* text);

// The index 0-141 of a colour name compared without regard to case over the
// whole text (a trailing blank makes it unknown), or -1. Null counts as "".
int GetNamedColorIndex(const char16_t* name);

// The row's name, or null for an index outside 0-141.
const char16_t* GetNamedColorIndexString(int index);

// The row's 0xAARRGGBB value, or 0 for an index outside 0-141.
uint32_t GetNamedColorIndexValue(int index);

// The value of a colour name, or 0 when it is not in the table.
uint32_t GetNamedColorValueARGB(const char16_t* name);

}  // namespace Jx_SystemUtil

#endif  // JX_NAMEDCOLOR_H
