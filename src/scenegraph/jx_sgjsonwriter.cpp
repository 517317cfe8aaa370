/*
 * Builds JSON as UTF-16 in m_Text. The value methods first call Key, directly or through Open, for
 * the comma and the quoted name, then append the value. m_First is a stack with one flag per open
 * object or array, so each Open or OpenArray needs its matching close, or later commas follow the
 * wrong level.
 */
#include "scenegraph/jx_sgjsonwriter.h"

#include <cstdio>

#include "basic/jx_utf16.h"

namespace {

void Ascii(std::u16string& out, const char* text) {
  for (; *text; ++text) out += static_cast<char16_t>(*text);
}

}  // namespace

// A null key writes the comma but no name, as array elements need.
void Jx_SGJsonWriter::Key(const char16_t* key) {
  if (!m_First.empty()) {
    if (!m_First.back()) m_Text += u',';
    m_First.back() = false;
  }
  if (key) {
    Quote(m_Text, key);
    m_Text += u':';
  }
}

void Jx_SGJsonWriter::Open(const char16_t* key) {
  if (key || !m_First.empty()) Key(key);
  m_Text += u'{';
  m_First.push_back(true);
}

void Jx_SGJsonWriter::Close() {
  m_Text += u'}';
  // This uncovers the enclosing level's flag, which Key cleared when this object was opened inside
  // it, so the next member there gets its comma.
  m_First.pop_back();
}

void Jx_SGJsonWriter::OpenArray(const char16_t* key) {
  Key(key);
  m_Text += u'[';
  m_First.push_back(true);
}

void Jx_SGJsonWriter::CloseArray() {
  m_Text += u']';
  m_First.pop_back();
}

void Jx_SGJsonWriter::String(const char16_t* key, const Jx_XString& value) {
  Key(key);
  Quote(m_Text, value.View());
}

void Jx_SGJsonWriter::Int(const char16_t* key, int64_t value) {
  Key(key);
  char text[32];
  // The longest result, -9223372036854775808, takes 20 characters and the terminator.
  std::snprintf(text, sizeof(text), "%lld", static_cast<long long>(value));
  Ascii(m_Text, text);
}

void Jx_SGJsonWriter::Bool(const char16_t* key, bool value) {
  Key(key);
  m_Text += value ? u"true" : u"false";
}

void Jx_SGJsonWriter::Colour(const char16_t* key, uint32_t argb) {
  Key(key);
  char text[16];
  // Alpha moves from the top byte to the end: 0x80FF0000 gives "#ff000080".
  std::snprintf(text, sizeof(text), "\"#%02x%02x%02x%02x\"", (argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF,
                argb >> 24);
  Ascii(m_Text, text);
}

void Jx_SGJsonWriter::Rect(const char16_t* key, const Jx_Rect& rect) {
  Open(key);
  Int(u"Left", rect.left);
  Int(u"Top", rect.top);
  Int(u"Right", rect.right);
  Int(u"Bottom", rect.bottom);
  Close();
}

void Jx_SGJsonWriter::Point(const char16_t* key, const Jx_Point& point) {
  Open(key);
  Int(u"X", point.x);
  Int(u"Y", point.y);
  Close();
}

void Jx_SGJsonWriter::Name(const char16_t* key, int32_t value, std::initializer_list<Jx_SGJsonName> table) {
  Key(key);
  for (const Jx_SGJsonName& n : table) {
    if (n.value == value) {
      Quote(m_Text, n.name);
      return;
    }
  }
  m_Text += u"\"\"";
}

void Jx_SGJsonWriter::Fixed2(const char16_t* key, double value) {
  Key(key);
  char text[64];
  std::snprintf(text, sizeof(text), "%0.2f", value);
  Ascii(m_Text, text);
}

void Jx_SGJsonWriter::Quote(std::u16string& out, std::u16string_view text) {
  static const char kHex[] = "0123456789abcdef";
  out += u'"';
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    switch (c) {
      case u'"': out += u"\\\""; continue;
      case u'\\': out += u"\\\\"; continue;
      case u'\b': out += u"\\b"; continue;
      case u'\f': out += u"\\f"; continue;
      case u'\n': out += u"\\n"; continue;
      case u'\r': out += u"\\r"; continue;
      case u'\t': out += u"\\t"; continue;
      default: break;
    }
    if (c < 0x20) {
      out += u"\\u00";
      out += static_cast<char16_t>(kHex[c >> 4]);
      out += static_cast<char16_t>(kHex[c & 15]);
    } else if (JxIsSurrogatePairAt(text, i)) {
      out += c;
      // Stepping i here keeps the low half from being met again as a lone surrogate.
      out += text[++i];
    } else if (JxIsSurrogate(c)) {
      out += u'\xFFFD';
    } else {
      out += c;
    }
  }
  out += u'"';
}
