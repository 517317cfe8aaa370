// The byte-level pieces of reading text lines: finding a separator in the
// read-ahead bytes, and coding separators and lines in a code page.
#ifndef JX_LINESCAN_H
#define JX_LINESCAN_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "basic/jx_xstring.h"

struct Jx_LineScan {
  size_t take = 0;     // bytes that belong to the line
  size_t consume = 0;  // bytes to remove from the front (take + separator)
  bool complete = false;
};

// Looks for `separator` in `bytes` at offsets that are multiples of `unit`
// (2 for UTF-16). Found: the bytes before it, complete. Not found: every
// byte except a tail that begins the separator (kept for the next chunk)
// and, for unit 2, an odd last byte.
Jx_LineScan JxScanLine(std::string_view bytes, std::string_view separator, int unit);
// The separator's bytes in the code page (65001 UTF-8, 1200 UTF-16LE,
// others through the string conversion; empty when it cannot be coded).
std::string JxEncodeSeparator(const Jx_XString& separator, unsigned codePage);
// The text of a line's bytes: UTF-16LE for 1200, UTF-8 for 65001, any other
// code page up to the first zero byte.
Jx_XString JxDecodeLineBytes(const uint8_t* data, size_t length, unsigned codePage);

#endif  // JX_LINESCAN_H
