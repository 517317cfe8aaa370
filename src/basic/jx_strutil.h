// Character classes shared by the string code. Internal to the basic library.
#ifndef JX_STRUTIL_H
#define JX_STRUTIL_H

#include "basic/jx_ascii.h"

// White space that trimming and splitting cut: blank, tab, line feed,
// vertical tab, form feed, carriage return, and the ideographic space.
inline bool JxIsSpace(char16_t c) { return c == u' ' || (c >= 9 && c <= 13) || c == 0x3000; }

#endif  // JX_STRUTIL_H
