// Outside text through the conversions that take it: code pages, Base64,
// numbers and the splitter. The first byte picks the code page and flags.
#include <cstddef>
#include <cstdint>
#include <string>

#include "basic/jx_array.h"
#include "basic/jx_base64.h"
#include "basic/jx_xstring.h"

// Drives one input through decoding, encoding, Base64, number parsing and splitting, with results
// ignored: only a crash or sanitizer report counts. The text decoded first feeds the wide parsers.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Guarantees that data[0] exists; a length of 0 after it is still allowed.
  if (size < 1 || size > 65536) return 0;
  static const unsigned kPages[] = {JX_CP_UTF8, JX_CP_UTF16LE, JX_CP_CP949, JX_CP_SHIFT_JIS,
                                    JX_CP_GBK,  JX_CP_ACP,     JX_CP_AUTO};
  const uint8_t pick = data[0];
  const char* bytes = reinterpret_cast<const char*>(data + 1);
  const int length = static_cast<int>(size - 1);

  // One byte picks both pages: 10 decodes as kPages[3], Shift-JIS, and encodes as kPages[1],
  // UTF-16LE.
  Jx_XString text = Jx_XString::FromAStr(bytes, length, kPages[pick % 7]);
  Jx_AString back = Jx_AString::FromXStr(text, kPages[(pick >> 3) % 7]);
  (void)back.GetLength();

  Jx_Buffer decoded = Jx_Buffer::Adopt(Jx_Base64::Decode(bytes, length));
  Jx_Buffer decodedWide = Jx_Buffer::Adopt(Jx_Base64::Decode(text.GetData(), text.GetLength()));
  (void)decoded.GetLength();
  (void)decodedWide.GetLength();

  // The base runs from 0 to 36, so the invalid base 1 is tried as well.
  int end = 0;
  (void)StrToLongEx(text.GetData(), &end, pick % 37);
  (void)StrToDouble(text.GetData(), &end);

  Jx_XStrArray pieces;
  const char16_t escape = (pick & 0x40) ? u'\\' : 0;
  const int flags = pick >> 3;
  if (pick & 0x80)
    pieces.Parse2(text.GetData(), u", ;", escape, flags & 1, flags & 2, flags & 4, flags & 8, flags & 16);
  else
    pieces.Parse(text.GetData(), u", ;", escape, flags & 1, flags & 2, flags & 4, flags & 8, flags & 16);
  return 0;
}
