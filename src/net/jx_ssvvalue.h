// Value types of datasets and the text of each value: type and property
// names, numbers and date-times, shared by every SSV reader and
// writer so that both directions use one set of forms.
//
// All functions work on bounded text (pointer and length), never allocate,
// and never read past the given length.
#ifndef JX_SSVVALUE_H
#define JX_SSVVALUE_H

#include <cstddef>
#include <cstdint>

// Column types as the binary form numbers them. Parameters and constants
// use the same numbers; JX_SSV_TYPE_NULL marks a type name without a value.
enum : int {
  JX_SSV_TYPE_NULL = 0,
  JX_SSV_TYPE_STRING = 1,
  JX_SSV_TYPE_INT = 2,
  JX_SSV_TYPE_FLOAT = 3,
  JX_SSV_TYPE_BIGDECIMAL = 4,
  JX_SSV_TYPE_DATE = 5,
  JX_SSV_TYPE_TIME = 6,
  JX_SSV_TYPE_DATETIME = 7,
  JX_SSV_TYPE_BLOB = 8,
};

// Column properties (summary kinds); the binary form stores them times 0x1000.
enum : int {
  JX_SSV_PROP_NONE = 0,
  JX_SSV_PROP_COUNT = 1,
  JX_SSV_PROP_SUM = 2,
  JX_SSV_PROP_MAX = 3,
  JX_SSV_PROP_MIN = 4,
  JX_SSV_PROP_AVG = 5,
  JX_SSV_PROP_TEXT = 6,
  JX_SSV_PROP_KEY = 7,
};

// The null mark of a row value.
constexpr char16_t JX_SSV_NULL_MARK = u'\x03';

// Names as writers emit them ("STRING" ... "BLOB"; "NONE" ... "KEY").
const char* JxSsvTypeName(int type);
const char* JxSsvPropertyName(int property);

// Type and property names as readers take them: only the length and the
// first one or two letters count, in any letter case.
int JxSsvColumnTypeFromName(const char16_t* name, size_t length);
int JxSsvParamTypeFromName(const char16_t* name, size_t length);
int JxSsvPropertyFromName(const char16_t* name, size_t length);

// Case-insensitive (ASCII) comparison of a bounded text with a keyword.
bool JxSsvEqualsNoCase(const char16_t* text, size_t length, const char* keyword);

// Base-10 integer: leading blanks, an optional sign and digits, up to the
// first other character (none: 0). Saturates at the int32 range.
int32_t JxSsvParseInt(const char16_t* text, size_t length);

// A double, read as the longest valid prefix after leading blanks (none: 0).
// Infinite and NaN results come back as they are; callers make them null.
double JxSsvParseDouble(const char16_t* text, size_t length);

// The shortest text that reads back as the same double. Writes at most 32
// characters and returns their number; 0 for a value that is not finite.
int JxSsvFormatDouble(double value, char16_t* out);

// Decimal text of an integer; at most 20 characters.
int JxSsvFormatInt(int64_t value, char16_t* out);

// Date-time numbers: days since 1899-12-30 00:00, the fraction of the day
// being the time. Texts: "YYYY-MM-DD", "HH:MM[:SS[.fff]]", or both joined by
// a blank or 'T'. The Date reader needs a date and drops the time, the Time
// reader needs a time and drops the date, the DateTime reader takes either
// or both. Invalid text gives NaN.
double JxSsvParseDate(const char16_t* text, size_t length);
double JxSsvParseTime(const char16_t* text, size_t length);
double JxSsvParseDateTime(const char16_t* text, size_t length);

// "YYYY-MM-DD HH:MM:SS", with ".fff" when the milliseconds are not 0. At most
// 23 characters; 0 when the value is not finite or outside years 1 to 9999.
int JxSsvFormatDateTime(double value, char16_t* out);

#endif  // JX_SSVVALUE_H
