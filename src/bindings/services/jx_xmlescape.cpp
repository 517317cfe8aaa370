#include "bindings/services/jx_xmlescape.h"

#include <string_view>

#include "basic/jx_utf16.h"

namespace {

const struct {
  std::u16string_view reference;
  char16_t character;
} kNamed[] = {{u"&amp;", u'&'}, {u"&lt;", u'<'}, {u"&gt;", u'>'}, {u"&quot;", u'"'}, {u"&apos;", u'\''}};

// Characters that XML text may hold: tab, line feed, carriage return and
// everything from the blank on, without surrogate halves and the two
// non-characters at the end of the basic plane.
bool IsXmlChar(uint32_t c) {
  if (c < 0x20) return c == 0x9 || c == 0xA || c == 0xD;
  if (JxIsSurrogate(c)) return false;
  if (c == 0xFFFE || c == 0xFFFF) return false;
  return c <= 0x10FFFF;
}

// The character of a reference "&#...;" that starts at `text`; its length
// in `used`. False when it is no character reference.
bool CharacterReference(std::u16string_view text, size_t& used, uint32_t& code) {
  if (text.size() < 4 || text[1] != u'#') return false;
  size_t i = 2;
  uint32_t base = 10;
  if (text[i] == u'x' || text[i] == u'X') {
    base = 16;
    ++i;
  }
  const size_t first = i;
  code = 0;
  for (; i < text.size() && text[i] != u';'; ++i) {
    const char16_t c = text[i];
    uint32_t digit;
    if (c >= u'0' && c <= u'9')
      digit = c - u'0';
    else if (base == 16 && c >= u'a' && c <= u'f')
      digit = c - u'a' + 10;
    else if (base == 16 && c >= u'A' && c <= u'F')
      digit = c - u'A' + 10;
    else
      return false;
    code = code * base + digit;
    if (code > 0x10FFFF) return false;
  }
  if (i == first || i >= text.size()) return false;
  used = i + 1;
  return IsXmlChar(code);
}

}  // namespace

Jx_XString JxEncodeXml(const Jx_XString& text) {
  Jx_XString out;
  const std::u16string_view in = text.View();
  size_t run = 0;  // start of the units not copied yet
  for (size_t i = 0; i < in.size(); ++i) {
    const char16_t* reference = nullptr;
    switch (in[i]) {
      case u'&': reference = u"&amp;"; break;
      case u'<': reference = u"&lt;"; break;
      case u'>': reference = u"&gt;"; break;
      case u'"': reference = u"&quot;"; break;
      case u'\'': reference = u"&apos;"; break;
      default: continue;
    }
    out.Append(in.data() + run, static_cast<int>(i - run));
    out.Append(reference);
    run = i + 1;
  }
  if (run == 0) return text;
  out.Append(in.data() + run, static_cast<int>(in.size() - run));
  return out;
}

Jx_XString JxDecodeXml(const Jx_XString& text) {
  Jx_XString out;
  const std::u16string_view in = text.View();
  size_t run = 0;
  for (size_t i = in.find(u'&'); i != std::u16string_view::npos; i = in.find(u'&', i)) {
    const std::u16string_view rest = in.substr(i);
    size_t used = 0;
    char16_t units[2];
    int count = 0;
    for (const auto& named : kNamed) {
      if (rest.substr(0, named.reference.size()) == named.reference) {
        used = named.reference.size();
        units[count++] = named.character;
        break;
      }
    }
    uint32_t code = 0;
    if (!count && CharacterReference(rest, used, code)) count = JxCodePointToUtf16(code, units);
    if (!count) {
      ++i;
      continue;
    }
    out.Append(in.data() + run, static_cast<int>(i - run));
    out.Append(units, count);
    i += used;
    run = i;
  }
  if (run == 0) return text;
  out.Append(in.data() + run, static_cast<int>(in.size() - run));
  return out;
}
