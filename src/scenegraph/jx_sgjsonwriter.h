// The text of the scene graph's JSON dump, written key by key. Every
// string goes out JSON-escaped (a lone surrogate as U+FFFD), so the dump
// always parses, whatever a node's texts hold.
#ifndef JX_SGJSONWRITER_H
#define JX_SGJSONWRITER_H

#include <cstdint>
#include <initializer_list>
#include <string>

#include "basic/jx_xstring.h"
#include "render/jx_rect.h"

// One name of an enumeration table.
struct Jx_SGJsonName {
  int32_t value;
  const char16_t* name;
};

class Jx_SGJsonWriter {
 public:
  // Objects: Open starts one (after the key when given), Key writes the
  // separating comma unless it is the first member.
  void Open(const char16_t* key = nullptr);
  void Close();
  void OpenArray(const char16_t* key);
  void CloseArray();

  void String(const char16_t* key, const Jx_XString& value);
  void Int(const char16_t* key, int64_t value);
  void Bool(const char16_t* key, bool value);
  // "#rrggbbaa" of an ARGB colour.
  void Colour(const char16_t* key, uint32_t argb);
  void Rect(const char16_t* key, const Jx_Rect& rect);
  void Point(const char16_t* key, const Jx_Point& point);
  // The value's name in the table, or the empty string.
  void Name(const char16_t* key, int32_t value, std::initializer_list<Jx_SGJsonName> table);
  // A number with two decimals.
  void Fixed2(const char16_t* key, double value);

  // Appends the text JSON-escaped between quotes.
  static void Quote(std::u16string& out, std::u16string_view text);

  const std::u16string& Text() const { return m_Text; }

 private:
  void Key(const char16_t* key);
  std::u16string m_Text;
  // Whether the innermost open object or array still has no member.
  std::basic_string<bool> m_First;
};

#endif  // JX_SGJSONWRITER_H
