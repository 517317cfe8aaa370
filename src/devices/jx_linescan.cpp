/*
 * Cuts lines out of a byte buffer that fills piece by piece, and converts separators and line
 * bytes between a code page and text. The scan compares encoded bytes, so the separator has to be
 * coded in the data's code page first. An empty separator never matches, and the scan then takes
 * every whole unit.
 */
#include "devices/jx_linescan.h"

#include <climits>
#include <cstring>

#include "basic/jx_astring.h"
#include "basic/jx_codepage.h"

Jx_LineScan JxScanLine(std::string_view bytes, std::string_view separator, int unit) {
  Jx_LineScan scan;
  const size_t step = unit == 2 ? 2 : 1;
  const size_t n = bytes.size(), m = separator.size();
  if (m > 0) {
    if (step == 1) {
      const size_t k = bytes.find(separator);
      if (k != std::string_view::npos) return {k, k + m, true};
    } else {
      for (size_t k = 0; k + m <= n; k += 2) {
        if (std::memcmp(bytes.data() + k, separator.data(), m) == 0) return {k, k + m, true};
      }
    }
    // A tail that may be the separator's beginning waits for more bytes.
    const size_t first = n >= m ? n - m + 1 : 0;
    // Starting at n - m + 1 keeps each comparison shorter than the separator. With 8 bytes, a
    // 4-byte separator and unit 2, first is 5 and rounds up to 6, so only the last 2 bytes are
    // compared.
    for (size_t k = first + ((first % step) ? step - first % step : 0); k < n; k += step) {
      if (std::memcmp(bytes.data() + k, separator.data(), n - k) == 0) return {k, k, false};
    }
  }
  scan.take = n - n % step;
  scan.consume = scan.take;
  return scan;
}

std::string JxEncodeSeparator(const Jx_XString& separator, unsigned codePage) {
  if (codePage == JX_CP_UTF8) return separator.ToUtf8();
  const Jx_AString encoded = Jx_AString::FromXStr(separator, codePage);
  return std::string(encoded.View());
}

Jx_XString JxDecodeLineBytes(const uint8_t* data, size_t length, unsigned codePage) {
  if (length > static_cast<size_t>(INT_MAX)) length = INT_MAX;
  const char* text = reinterpret_cast<const char*>(data);
  if (codePage == JX_CP_UTF16LE) return Jx_XString::FromAStr(text, static_cast<int>(length & ~size_t(1)), codePage);
  if (codePage != JX_CP_UTF8) {
    // UTF-16LE has returned above, since its ordinary characters contain zero bytes.
    const void* zero = length ? std::memchr(text, 0, length) : nullptr;
    if (zero) length = static_cast<size_t>(static_cast<const char*>(zero) - text);
  }
  if (length == 0) return Jx_XString(u"");
  return Jx_XString::FromAStr(text, static_cast<int>(length), codePage);
}
