// ASCII character classes and case folding, for protocol words, file
// suffixes, header and attribute names: only A-Z fold to a-z, every other
// unit or byte compares as it is.
#ifndef JX_ASCII_H
#define JX_ASCII_H

#include <cstddef>
#include <string>
#include <string_view>

// Blank, tab, carriage return, line feed: the separators of data formats.
constexpr bool JxIsAsciiBlank(char32_t c) { return c == U' ' || c == U'\t' || c == U'\r' || c == U'\n'; }

constexpr char JxToLowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c; }
constexpr char16_t JxToLowerAscii(char16_t c) {
  return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + (u'a' - u'A')) : c;
}

inline std::string JxLowerAscii(std::string text) {
  for (char& c : text) c = JxToLowerAscii(c);
  return text;
}

template <class Char>
constexpr bool JxEqualsNoCaseAscii(std::basic_string_view<Char> a, std::basic_string_view<Char> b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (JxToLowerAscii(a[i]) != JxToLowerAscii(b[i])) return false;
  return true;
}
constexpr bool JxEqualsNoCaseAscii(std::string_view a, std::string_view b) { return JxEqualsNoCaseAscii<char>(a, b); }
constexpr bool JxEqualsNoCaseAscii(std::u16string_view a, std::u16string_view b) {
  return JxEqualsNoCaseAscii<char16_t>(a, b);
}

constexpr bool JxStartsWithNoCaseAscii(std::u16string_view text, std::u16string_view head) {
  return text.size() >= head.size() && JxEqualsNoCaseAscii(text.substr(0, head.size()), head);
}
constexpr bool JxEndsWithNoCaseAscii(std::u16string_view text, std::u16string_view tail) {
  return text.size() >= tail.size() && JxEqualsNoCaseAscii(text.substr(text.size() - tail.size()), tail);
}

#endif  // JX_ASCII_H
