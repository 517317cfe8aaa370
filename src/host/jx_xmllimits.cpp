#include "host/jx_xmllimits.h"

#include <cstdint>
#include <cstring>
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
  Units(const uint8_t* bytes, size_t length) : m_Bytes(bytes), m_Length(length) {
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
      m_Ascii = false;  // EBCDIC
    }
  }

  bool MarkupIsAscii() const { return m_Ascii; }
  bool OneByte() const { return m_Width == 1; }
  size_t Count() const { return m_Count; }

  uint32_t operator[](size_t i) const {
    if (i >= m_Count) return 0;
    const uint8_t* p = m_Bytes + m_Start + i * m_Width;
    uint32_t c = 0;
    for (int k = 0; k < m_Width; ++k) c |= static_cast<uint32_t>(p[m_BigEndian ? m_Width - 1 - k : k]) << (8 * k);
    return c;
  }

 private:
  void Set(int width, bool bigEndian, size_t start) {
    m_Width = width;
    m_BigEndian = bigEndian;
    m_Start = start;
    m_Count = (m_Length - start) / static_cast<size_t>(width);
  }

  const uint8_t* m_Bytes;
  size_t m_Length;
  size_t m_Start = 0;
  size_t m_Count = m_Length;
  int m_Width = 1;
  bool m_BigEndian = false;
  bool m_Ascii = true;
};

// The same for a document of single bytes, the common case, read without
// the unit arithmetic.
class Bytes {
 public:
  Bytes(const uint8_t* bytes, size_t length) : m_Bytes(bytes), m_Count(length) {}
  size_t Count() const { return m_Count; }
  uint32_t operator[](size_t i) const { return i < m_Count ? m_Bytes[i] : 0; }
  size_t NextOpen(size_t i) const {
    if (i >= m_Count) return m_Count;
    const void* open = std::memchr(m_Bytes + i, '<', m_Count - i);
    return open ? static_cast<size_t>(static_cast<const uint8_t*>(open) - m_Bytes) : m_Count;
  }

 private:
  const uint8_t* m_Bytes;
  size_t m_Count;
};

size_t NextOpenIn(const Units& u, size_t i) {
  while (i < u.Count() && u[i] != '<') ++i;
  return i;
}
size_t NextOpenIn(const Bytes& u, size_t i) { return u.NextOpen(i); }

// True when the units from i spell `text`.
template <class U>
bool At(const U& u, size_t i, const char* text) {
  for (; *text; ++text, ++i)
    if (u[i] != static_cast<uint8_t>(*text)) return false;
  return true;
}

// The position after the first `text` from i, or the end.
template <class U>
size_t After(const U& u, size_t i, const char* text) {
  for (; i < u.Count(); ++i) {
    if (!At(u, i, text)) continue;
    while (*text++) ++i;
    return i;
  }
  return u.Count();
}

bool IsQuote(uint32_t c) { return c == '"' || c == '\''; }

// From inside "<!" of a declaration (the document type) to after its ">":
// quoted literals, and the comments and instructions of its internal
// subset, may hold any of its delimiters.
template <class U>
size_t SkipDeclaration(const U& u, size_t i) {
  int brackets = 0;
  for (; i < u.Count(); ++i) {
    const uint32_t c = u[i];
    if (IsQuote(c)) {
      for (++i; i < u.Count() && u[i] != c;) ++i;
    } else if (c == '[') {
      ++brackets;
    } else if (c == ']') {
      --brackets;
    } else if (c == '<' && brackets > 0 && At(u, i, "<!--")) {
      i = After(u, i + 4, "-->") - 1;
    } else if (c == '<' && brackets > 0 && At(u, i, "<?")) {
      i = After(u, i + 2, "?>") - 1;
    } else if (c == '>' && brackets <= 0) {
      return i + 1;
    }
  }
  return u.Count();
}

// From after the "<" of a start tag: its attributes are the "=" signs
// outside its quoted values. The position after its ">", or the end.
template <class U>
size_t ScanStartTag(const U& u, size_t i, int& attributes, bool& empty) {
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

// The markup of the whole document against the limits.
template <class U>
const char* ScanMarkup(const U& u) {
  int depth = 0;
  size_t i = 0;
  while (i < u.Count()) {
    if (u[i] != '<') {
      i = NextOpenIn(u, i);
    } else if (At(u, i, "<?")) {
      i = After(u, i + 2, "?>");
    } else if (At(u, i, "<!--")) {
      i = After(u, i + 4, "-->");
    } else if (At(u, i, "<![")) {
      i = After(u, i + 3, "]]>");
    } else if (At(u, i, "<!")) {
      i = SkipDeclaration(u, i + 2);
    } else if (At(u, i, "</")) {
      if (depth > 0) --depth;
      i = After(u, i + 2, ">");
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

}  // namespace

const char* JxXmlScanLimits(const char* bytes, size_t length) {
  if (length > kJxXmlMaxBytes) return kJxXmlTooLarge;
  const auto* data = reinterpret_cast<const uint8_t*>(bytes);
  const Units u(data, length);
  if (!u.MarkupIsAscii()) return nullptr;
  return u.OneByte() ? ScanMarkup(Bytes(data, length)) : ScanMarkup(u);
}
