#include "host/jx_xmllimits.h"

#include <cstdint>
#include <initializer_list>

const char kJxXmlTooLarge[] = "Document refused: it is larger than 64 MB";
const char kJxXmlTooManyAttributes[] = "Document refused: an element has more than 1024 attributes";
const char kJxXmlTooDeep[] = "Document refused: elements nest deeper than 256 levels";
const char kJxXmlExpansionTooLarge[] = "Value not read: its entity references expand to more than 10 MB";

namespace {

// The characters of the document as numbers, unit by unit; 0 past the end
// (never a character of a document, so it matches no markup).
class Units {
 public:
  Units(const uint8_t* bytes, size_t length) : m_bytes(bytes), m_length(length) {
    auto starts = [&](std::initializer_list<uint8_t> prefix) {
      if (length < prefix.size()) return false;
      size_t i = 0;
      for (uint8_t b : prefix)
        if (bytes[i++] != b) return false;
      return true;
    };
    if (starts({0, 0, 0, 0x3C})) {
      Set(4, true, 0);
    } else if (starts({0x3C, 0, 0, 0})) {
      Set(4, false, 0);
    } else if (starts({0xFE, 0xFF}) || starts({0, 0x3C, 0, 0x3F})) {
      Set(2, true, bytes[0] == 0xFE ? 2 : 0);
    } else if (starts({0xFF, 0xFE}) || starts({0x3C, 0, 0x3F, 0})) {
      Set(2, false, bytes[0] == 0xFF ? 2 : 0);
    } else if (starts({0x4C, 0x6F, 0xA7, 0x94})) {
      m_ascii = false;  // EBCDIC
    }
  }

  bool MarkupIsAscii() const { return m_ascii; }
  size_t Count() const { return m_count; }

  uint32_t operator[](size_t i) const {
    if (i >= m_count) return 0;
    const uint8_t* p = m_bytes + m_start + i * m_width;
    uint32_t c = 0;
    for (int k = 0; k < m_width; ++k) c |= static_cast<uint32_t>(p[m_bigEndian ? m_width - 1 - k : k]) << (8 * k);
    return c;
  }

  // True when the units from i spell `text`.
  bool At(size_t i, const char* text) const {
    for (; *text; ++text, ++i)
      if ((*this)[i] != static_cast<uint8_t>(*text)) return false;
    return true;
  }

  // The position after the first `text` from i, or the end.
  size_t After(size_t i, const char* text) const {
    for (; i < m_count; ++i) {
      if (!At(i, text)) continue;
      while (*text++) ++i;
      return i;
    }
    return m_count;
  }

 private:
  void Set(int width, bool bigEndian, size_t start) {
    m_width = width;
    m_bigEndian = bigEndian;
    m_start = start;
    m_count = (m_length - start) / static_cast<size_t>(width);
  }

  const uint8_t* m_bytes;
  size_t m_length;
  size_t m_start = 0;
  size_t m_count = m_length;
  int m_width = 1;
  bool m_bigEndian = false;
  bool m_ascii = true;
};

bool IsQuote(uint32_t c) { return c == '"' || c == '\''; }

// From inside "<!" of a declaration (the document type) to after its ">":
// quoted literals, and the comments and instructions of its internal
// subset, may hold any of its delimiters.
size_t SkipDeclaration(const Units& u, size_t i) {
  int brackets = 0;
  for (; i < u.Count(); ++i) {
    const uint32_t c = u[i];
    if (IsQuote(c)) {
      for (++i; i < u.Count() && u[i] != c;) ++i;
    } else if (c == '[') {
      ++brackets;
    } else if (c == ']') {
      --brackets;
    } else if (c == '<' && brackets > 0 && u.At(i, "<!--")) {
      i = u.After(i + 4, "-->") - 1;
    } else if (c == '<' && brackets > 0 && u.At(i, "<?")) {
      i = u.After(i + 2, "?>") - 1;
    } else if (c == '>' && brackets <= 0) {
      return i + 1;
    }
  }
  return u.Count();
}

// From after the "<" of a start tag: its attributes are the "=" signs
// outside its quoted values. The position after its ">", or the end.
size_t ScanStartTag(const Units& u, size_t i, int& attributes, bool& empty) {
  attributes = 0;
  for (; i < u.Count(); ++i) {
    const uint32_t c = u[i];
    if (IsQuote(c)) {
      for (++i; i < u.Count() && u[i] != c;) ++i;
    } else if (c == '=') {
      if (++attributes > kJxXmlMaxAttributes) return i;
    } else if (c == '>') {
      empty = u[i - 1] == '/';
      return i + 1;
    }
  }
  return u.Count();
}

}  // namespace

const char* JxXmlScanLimits(const char* bytes, size_t length) {
  if (length > kJxXmlMaxBytes) return kJxXmlTooLarge;
  const Units u(reinterpret_cast<const uint8_t*>(bytes), length);
  if (!u.MarkupIsAscii()) return nullptr;
  int depth = 0;
  size_t i = 0;
  while (i < u.Count()) {
    if (u[i] != '<') {
      ++i;
    } else if (u.At(i, "<?")) {
      i = u.After(i + 2, "?>");
    } else if (u.At(i, "<!--")) {
      i = u.After(i + 4, "-->");
    } else if (u.At(i, "<![")) {
      i = u.After(i + 3, "]]>");
    } else if (u.At(i, "<!")) {
      i = SkipDeclaration(u, i + 2);
    } else if (u.At(i, "</")) {
      if (depth > 0) --depth;
      i = u.After(i + 2, ">");
    } else {
      int attributes = 0;
      bool empty = false;
      i = ScanStartTag(u, i + 1, attributes, empty);
      if (attributes > kJxXmlMaxAttributes) return kJxXmlTooManyAttributes;
      if (!empty && ++depth > kJxXmlMaxDepth) return kJxXmlTooDeep;
    }
  }
  return nullptr;
}
