// Feeds one text to every value parser of the CSS engine and prints each
// result back. The first byte picks the separator, the mode and the text
// form: bytes widened one by one (any Latin-1 text), or UTF-16LE units (any
// code unit, lone surrogates included).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "css/jx_cssalign.h"
#include "css/jx_csscolor.h"
#include "css/jx_cssnumber.h"
#include "css/jx_cssshadow.h"
#include "css/jx_csstextbox.h"

namespace {

// Runs one parser and then its printer with the same settings; the return code and the printed
// text are handed out only when asked for.
template <class Info>
Info ParseAndPrint(JxCSSParseFn<Info> parse, JxCSSPrintFn<Info> print, const Jx_XString& text, short sheetRef,
                   unsigned short separator, int mode, int* result = nullptr, Jx_XString* printed = nullptr) {
  Info info;
  // Clearing the raw bytes, padding included, starts each parser from the same record whatever
  // Info's constructors set. The cast tells the compiler that overwriting a class type this way is
  // intended.
  std::memset(static_cast<void*>(&info), 0, sizeof(info));
  int r = parse(info, text, nullptr, sheetRef, separator, mode);
  Jx_XString out;
  // The printer runs even when the parser refused the text, so it must cope with a record that is
  // untouched or only partly filled.
  print(info, out, nullptr, sheetRef, separator, mode);
  if (result) *result = r;
  if (printed) *printed = out;
  return info;
}

// What a parser accepted prints as text that the parser accepts again.
template <class Info>
void CheckReparse(JxCSSParseFn<Info> parse, JxCSSPrintFn<Info> print, const Jx_XString& text) {
  int r = 0;
  Jx_XString printed;
  ParseAndPrint(parse, print, text, -1, 0, 0, &r, &printed);
  // Only a return of exactly 1 counts as accepted, and a value that prints as nothing has no text
  // to read again.
  if (r != 1 || printed.IsEmpty()) return;
  int again = 0;
  ParseAndPrint(parse, print, printed, -1, 0, 0, &again);
  if (again != 1) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The control byte is required, but the text after it may be empty.
  if (size < 1 || size > 4096) return 0;
  const uint8_t control = data[0];
  ++data;
  --size;
  std::vector<char16_t> units;
  // Bit 7 selects UTF-16LE. Bytes 41 00 become one unit, 'A', and an odd last byte is dropped.
  if (control & 0x80) {
    for (size_t i = 0; i + 1 < size; i += 2) units.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
  } else {
    for (size_t i = 0; i < size; ++i) units.push_back(data[i]);
  }
  const Jx_XString text(units.data(), static_cast<int>(units.size()));
  // Bits 0 and 1 of the control byte index this table, so its four entries cover every value.
  static const unsigned short kSeparators[4] = {0, 1, u' ', u','};
  const unsigned short separator = kSeparators[control & 3];
  // Bits 2 to 5 give a mode from 0 to 15 and bit 6 the sheet reference. A control byte of 0xC6
  // means UTF-16 text, JX_CSS_SHEETREF_NONE, mode 1 and a blank as separator.
  const int mode = (control >> 2) & 0xF;
  const short sheetRef = (control & 0x40) ? JX_CSS_SHEETREF_NONE : JX_CSS_SHEETREF_NOSHEET;

  // The results of this run of calls are ignored: any answer to arbitrary text will do, as long as
  // parser and printer neither crash nor touch memory they should not.
  ParseAndPrint<JX_CSS_NUMBER_INFO>(_ParseCSSValueNumber, _ToStrCSSValueNumber, text, sheetRef, separator, mode);
  ParseAndPrint<JX_CSS_LENGTH_INFO>(_ParseCSSValueLength, _ToStrCSSValueLength, text, sheetRef, separator, mode);
  ParseAndPrint<JX_CSS_PERCENT_INFO>(_ParseCSSValuePercent, _ToStrCSSValuePercent, text, sheetRef, separator, mode);
  ParseAndPrint<JX_CSS_OPACITY_INFO>(_ParseCSSValueOpacity, _ToStrCSSValueOpacity, text, sheetRef, separator, mode);
  ParseAndPrint<JX_CSS_POINT_INFO>(_ParseCSSValuePoint, _ToStrCSSValuePoint, text, sheetRef, separator, mode);
  ParseAndPrint<JX_CSS_COLOR_INFO>(_ParseCSSValueColor, _ToStrCSSValueColor, text, sheetRef, separator, mode);
  ParseAndPrint<JX_CSS_SHADOW_INFO>(_ParseCSSValueShadow, _ToStrCSSValueShadow, text, sheetRef, separator, mode);
  ParseAndPrint<JX_CSS_BOXSHADOW_INFO>(_ParseCSSValueBoxShadow, _ToStrCSSValueBoxShadow, text, sheetRef, separator,
                                       mode);
  ParseAndPrint<JX_CSS_ALIGN_INFO>(_ParseCSSValueAlign, _ToStrCSSValueAlign, text, sheetRef, separator, mode);
  ParseAndPrint<JX_CSS_VERTALIGN_INFO>(_ParseCSSValueVertAlign, _ToStrCSSValueVertAlign, text, sheetRef, separator,
                                       mode);
  ParseAndPrint<JX_CSS_TEXTDECORATE_INFO>(_ParseCSSValueTextDecorate, _ToStrCSSValueTextDecorate, text, sheetRef,
                                          separator, mode);
  ParseAndPrint<JX_CSS_WORDWRAP_INFO>(_ParseCSSValueWordWrap, _ToStrCSSValueWordWrap, text, sheetRef, separator,
                                      mode);
  ParseAndPrint<JX_CSS_WORDSPACE_INFO>(_ParseCSSValueWordSpace, _ToStrCSSValueWordSpace, text, sheetRef, separator,
                                       mode);
  ParseAndPrint<JX_CSS_LINEHEIGHT_INFO>(_ParseCSSValueLineHeight, _ToStrCSSValueLineHeight, text, sheetRef,
                                        separator, mode);
  ParseAndPrint<JX_CSS_CURSOR_INFO>(_ParseCSSValueCursor, _ToStrCSSValueCursor, text, sheetRef, separator, mode);
  ParseAndPrint<JX_CSS_MARGIN_INFO>(_ParseCSSValueMargin, _ToStrCSSValueMargin, text, sheetRef, separator, mode);
  ParseAndPrint<JX_CSS_PADDING_INFO>(_ParseCSSValuePadding, _ToStrCSSValuePadding, text, sheetRef, separator, mode);

  // The list reader on a count past the text must stop at its terminator.
  JX_CSS_NUMBER_INFO numbers[4];
  // The fourth argument runs from 1 to 4, never more than the array holds.
  _StrToNumberInfo(text.GetData(), text.GetLength() + 8, numbers, 1 + (control & 3), separator);

  // The reparse check uses separator 0 and mode 0 whatever the control byte says, so a failure
  // here depends on the text alone.
  CheckReparse<JX_CSS_NUMBER_INFO>(_ParseCSSValueNumber, _ToStrCSSValueNumber, text);
  CheckReparse<JX_CSS_COLOR_INFO>(_ParseCSSValueColor, _ToStrCSSValueColor, text);
  return 0;
}
