#include "css/jx_cssvalue.h"

#include "basic/jx_array.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <cstdarg>
#include <cstdio>

namespace {

// ASCII text widened to UTF-16 and appended.
void AppendAscii(Jx_XString& out, const char* text, size_t length) {
  char16_t wide[128];
  while (length > 0) {
    size_t n = length < sizeof(wide) / sizeof(wide[0]) ? length : sizeof(wide) / sizeof(wide[0]);
    for (size_t i = 0; i < n; ++i) wide[i] = static_cast<unsigned char>(text[i]);
    out.Append(wide, static_cast<int>(n));
    text += n;
    length -= n;
  }
}

}  // namespace

void _StrAdd(Jx_XString& out, const char16_t* text, const char16_t* sep) {
  if (!text) return;
  if (sep && !out.IsEmpty()) out.Append(sep);
  out.Append(text);
}

void _StrAdd(Jx_XString& out, const char16_t* text, unsigned short sep) {
  if (!text) return;
  if (sep != 0 && !out.IsEmpty()) {
    char16_t c = static_cast<char16_t>(sep);
    out.Append(&c, 1);
  }
  out.Append(text);
}

void _StrSet(Jx_XString& out, const char16_t* text) {
  if (text) out.Append(text);
}

void JxCSSAppendInt(Jx_XString& out, int64_t value) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof(buf), value);
  AppendAscii(out, buf, static_cast<size_t>(r.ptr - buf));
}

void JxCSSAppendReal(Jx_XString& out, float value) {
  // Plain notation keeps the text readable by the number parser, which takes
  // no exponent; the largest float needs 39 digits, the smallest 46 places.
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof(buf) - 2, value, std::chars_format::fixed);
  if (r.ec != std::errc()) return;
  // A whole real keeps a ".0", so that it reads back as a real (and a large
  // one is not taken for an integer beyond 32 bits).
  if (std::isfinite(value) && !std::memchr(buf, '.', static_cast<size_t>(r.ptr - buf))) {
    *r.ptr++ = '.';
    *r.ptr++ = '0';
  }
  AppendAscii(out, buf, static_cast<size_t>(r.ptr - buf));
}

void JxCSSAppendFormat(Jx_XString& out, const char* format, ...) {
  char buf[256];
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(buf, sizeof(buf), format, args);
  va_end(args);
  if (n <= 0) return;
  if (static_cast<size_t>(n) >= sizeof(buf)) n = sizeof(buf) - 1;
  AppendAscii(out, buf, static_cast<size_t>(n));
}

int JxCSSSplitItems(const Jx_XString& text, const char16_t* separators, bool dropEmpty, Jx_XStrArray& items) {
  return items.Parse2(text.GetData(), separators, u'\\', /*trim=*/0, /*skipEmpty=*/dropEmpty ? 1 : 0,
                      /*quotes=*/0, /*unquote=*/1, /*keepEscape=*/1);
}

int JxCSSSplitWords(const Jx_XString& text, Jx_XStrArray& words, bool keepEscape) {
  words.RemoveAll();
  if (!text.HasBlock()) return 0;
  Jx_XString value(text);
  value.Trim();
  if (value.IsEmpty()) return 0;
  const int grouped = keepEscape ? 0 : 1;
  const int pieces = words.Parse(value.GetData(), u" ", u'\\', /*trim=*/0, /*skipEmpty=*/1, /*quotes=*/grouped,
                                 /*unquote=*/grouped, /*keepEscape=*/keepEscape ? 1 : 0);
  if (pieces <= 0) return 0;
  for (int i = 0; i < words.GetSize(); ++i) words[i].MakeLower();
  return words.GetSize();
}
