// The frame that every CSS value kind shares.
//
// A value kind is a plain record (JX_CSS_<KIND>_INFO), a parser that fills it
// from the text of a declaration value and a printer that turns it back into
// CSS text. All parsers and printers are stateless free functions, exported
// by the core library for the script plug-in, and take no lock.
//
// Parser shape:
//   _enumCSSPropSet _ParseCSSValue<Kind>(Info& info, const Jx_XString& text,
//       void* sheet, short sheetRef, unsigned short separator, int mode)
//   - info: written only where the syntax reaches, so a caller that reuses a
//     record clears it first (unless the kind combines with earlier content).
//   - text: the declaration value; the null string is never accepted.
//   - sheet / sheetRef: the style sheet whose pools receive strings, and its
//     sheet reference (below). Only kinds that pool strings read them.
//   - separator: the item separator of list kinds (the sheet parser passes
//     the character 1, which makes blanks the only separator).
//   - mode: picks the variant of a parser shared by several kinds.
// Printer shape:
//   _enumCSSPropSet _ToStrCSSValue<Kind>(Info& info, Jx_XString& out,
//       void* sheet, short sheetRef, unsigned short separator, int mode)
//   Each kind says whether it replaces `out` or appends to it. A printer
//   returns 1 exactly when it produced text; an unset record gives 0.
#ifndef JX_CSSVALUE_H
#define JX_CSSVALUE_H

#include <cstdint>

#include "basic/jx_xstring.h"

class Jx_XStrArray;

// Result of every parser and printer.
enum _enumCSSPropSet : int32_t {
  // Parser: the text was refused and the record is to be ignored.
  // Printer: nothing was printed.
  JX_CSS_PROP_UNSET = 0,
  // Parser: the record holds the value. Printer: text was printed.
  JX_CSS_PROP_SET = 1,
};

// Sheet references: where the pooled strings of a value (font family names,
// image URLs) live. 0 or more is a sheet of the selector index's table;
// -9 - n is inline sheet n of the host (-9 the one made with the host);
// JX_CSS_SHEETREF_NONE keeps the strings in the record itself; -1 to -8 use
// no sheet, and printers that get no sheet are called with -1.
constexpr short JX_CSS_SHEETREF_NONE = 9999;
constexpr short JX_CSS_SHEETREF_NOSHEET = -1;
constexpr short JX_CSS_SHEETREF_INLINE0 = -9;

// The list separator that the style-sheet parser passes: blanks alone then
// separate the items of list kinds.
constexpr unsigned short JX_CSS_SEPARATOR_SHEET = 1;

constexpr short JxCSSInlineSheetRef(int n) { return static_cast<short>(JX_CSS_SHEETREF_INLINE0 - n); }
constexpr bool JxCSSIsInlineSheetRef(short ref) { return ref <= JX_CSS_SHEETREF_INLINE0; }
constexpr int JxCSSInlineSheetIndex(short ref) { return JX_CSS_SHEETREF_INLINE0 - ref; }
constexpr bool JxCSSIsIndexSheetRef(short ref) { return ref >= 0 && ref != JX_CSS_SHEETREF_NONE; }

// The two function shapes, for tables of kinds (the sheet parser's property
// table, tests, fuzzing).
template <class Info>
using JxCSSParseFn = _enumCSSPropSet (*)(Info& info, const Jx_XString& text, void* sheet, short sheetRef,
                                         unsigned short separator, int mode);
template <class Info>
using JxCSSPrintFn = _enumCSSPropSet (*)(Info& info, Jx_XString& out, void* sheet, short sheetRef,
                                         unsigned short separator, int mode);

// String helpers of the printers. Texts are zero-terminated; all three append
// through the string's own editing, so a shared `out` gets a block of its own.
// Appends sep and text when out already holds text and both are given; text
// alone otherwise, so that a list never begins with its separator. A null
// text appends nothing, not even the separator.
void _StrAdd(Jx_XString& out, const char16_t* text, const char16_t* sep);
// The same with one separator character; the character 0 means none.
void _StrAdd(Jx_XString& out, const char16_t* text, unsigned short sep);
// Appends text when it is not null (used on an output that is still empty).
void _StrSet(Jx_XString& out, const char16_t* text);

// Number texts for printers: decimal integer, and a single-precision real in
// the shortest plain decimal form that reads back as the same value, always
// with a decimal point (no exponent: 1.5, 0.1, 3.0, -0.25).
void JxCSSAppendInt(Jx_XString& out, int64_t value);
void JxCSSAppendReal(Jx_XString& out, float value);
// printf-style text made of ASCII only (numbers), appended.
void JxCSSAppendFormat(Jx_XString& out, const char* format, ...) __attribute__((format(printf, 2, 3)));

// The words of a keyword value: the trimmed text split at blanks with the
// plain splitter (a backslash escapes the next character; double quotes
// group a word, or with keepEscape the backslashes stay in the words and
// quotes are plain), empty words dropped, the rest lower-cased. Returns the
// number of words (0 for a null or blank text).
int JxCSSSplitWords(const Jx_XString& text, Jx_XStrArray& words, bool keepEscape);

// The items of a composite value (a layer, a gradient's stops): the text
// split at `separators` with the bracket-aware splitter, so that a function
// written with blanks ("rgb(1, 2, 3)") stays one item; backslashes stay in
// the items, an item wrapped in double quotes loses them, and with
// `dropEmpty` empty items are dropped. Returns what Jx_XStrArray::Parse2 does.
int JxCSSSplitItems(const Jx_XString& text, const char16_t* separators, bool dropEmpty, Jx_XStrArray& items);

// Blanks of CSS values: tab, line feed, carriage return and space.
constexpr bool JxCSSIsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'; }

#endif  // JX_CSSVALUE_H
