// Code pages, numbered as the rest of the system names them. The
// conversions themselves belong to the string classes (jx_xstring.h,
// jx_astring.h).
#ifndef JX_CODEPAGE_H
#define JX_CODEPAGE_H

enum : unsigned {
  JX_CP_ACP = 0,        // the locale's character set
  JX_CP_UTF16LE = 1200,
  JX_CP_SHIFT_JIS = 932,
  JX_CP_GBK = 936,
  JX_CP_CP949 = 949,
  JX_CP_UTF8 = 65001,
  // Decoding: a byte-order mark (UTF-8 or UTF-16LE) chooses, else UTF-8 when
  // the bytes are valid UTF-8, else the locale's character set. Encoding: UTF-8.
  JX_CP_AUTO = 0xFFFFFFFFu,
};

#endif  // JX_CODEPAGE_H
