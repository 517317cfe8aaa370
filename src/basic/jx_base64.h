// Standard Base64 (RFC 4648 alphabet, "=" padding).
#ifndef JX_BASE64_H
#define JX_BASE64_H

#include "basic/jx_xstring.h"

class Jx_Base64 {
 public:
  // The padded text of `length` bytes (an empty block for 0 bytes); null
  // when the text would not fit an int32 length or memory ran out.
  static Jx_AStrHeap* Encode(const void* data, int length);
  static Jx_XStrHeap* EncodeX(const void* data, int length);
  // The bytes of a Base64 text. Blanks, tabs and line ends are skipped;
  // padding may be left out. A length of -1 reads up to the terminator.
  // Null for any other character, "=" before the end, a lone last
  // character, another negative length, or a null text.
  static Jx_BuffHeap* Decode(const char* text, int length = -1);
  static Jx_BuffHeap* Decode(const char16_t* text, int length = -1);
};

#endif  // JX_BASE64_H
