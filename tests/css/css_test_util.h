// Small helpers shared by the CSS value tests.
#ifndef CSS_TEST_UTIL_H
#define CSS_TEST_UTIL_H

#include <string>

#include "basic/jx_xstring.h"
#include "css/jx_cssvalue.h"

inline Jx_XString X(const char* utf8) { return Jx_XString::FromUtf8(utf8); }

// Parses text into a fresh record and prints it back with the kind's printer.
template <class Info>
std::string ParsePrint(JxCSSParseFn<Info> parse, JxCSSPrintFn<Info> print, const char* text, int* result = nullptr,
                       unsigned short separator = 0, int mode = 0) {
  Info info{};
  int r = parse(info, X(text), nullptr, -1, separator, mode);
  if (result) *result = r;
  Jx_XString out;
  print(info, out, nullptr, -1, separator, mode);
  return out.ToUtf8();
}

// The printed text of a value parses again into a record that prints the
// same text.
template <class Info>
void ExpectStableRoundTrip(JxCSSParseFn<Info> parse, JxCSSPrintFn<Info> print, const std::string& printed,
                           unsigned short separator = 0, int mode = 0) {
  if (printed.empty()) return;
  int r = 0;
  std::string again = ParsePrint(parse, print, printed.c_str(), &r, separator, mode);
  EXPECT_EQ(r, 1) << printed;
  EXPECT_EQ(again, printed);
}

#endif  // CSS_TEST_UTIL_H
