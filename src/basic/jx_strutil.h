// Character classes shared by the string code. Internal to the basic library.
#ifndef JX_STRUTIL_H
#define JX_STRUTIL_H

// White space that trimming and splitting cut: blank, tab, line feed,
// vertical tab, form feed, carriage return, and the ideographic space.
inline bool JxIsSpace(char16_t c) { return c == u' ' || (c >= 9 && c <= 13) || c == 0x3000; }

inline char16_t JxToLowerAscii(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c; }

#endif  // JX_STRUTIL_H
