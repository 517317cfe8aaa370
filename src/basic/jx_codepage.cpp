// Conversion between UTF-16 and code pages. UTF-8 goes through the coder of
// jx_utf8.h, UTF-16LE is coded here, and the other pages go through iconv
// under their iconv names.
// Invalid input never stops a conversion: a byte sequence that does not
// decode becomes U+FFFD, and a character the target page cannot hold (or a
// lone surrogate) becomes "?" (U+FFFD in UTF-8). An unknown code page gives
// null.
#include <iconv.h>
#include <langinfo.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "basic/jx_heapblock.h"
#include "basic/jx_utf16.h"
#include "basic/jx_utf8.h"
#include "basic/jx_xstring.h"

namespace {

using XBlock = Jx_HeapBlockT<Jx_XStrHeap, char16_t>;
using ABlock = Jx_HeapBlockT<Jx_AStrHeap, char>;

constexpr char16_t kReplacement = 0xFFFD;

// The iconv name of a code page; empty for the pages coded here.
std::string IconvName(unsigned codePage) {
  switch (codePage) {
    case JX_CP_UTF8:
    case JX_CP_UTF16LE:
      return {};
    case JX_CP_CP949:
      return "CP949";
    case JX_CP_SHIFT_JIS:
      return "SHIFT_JIS";
    case JX_CP_GBK:
      return "GBK";
    case JX_CP_ACP: {
      const char* codeset = nl_langinfo(CODESET);
      if (!codeset || !*codeset) return "ASCII";
      if (strcasecmp(codeset, "UTF-8") == 0 || strcasecmp(codeset, "UTF8") == 0) return {};
      return codeset;
    }
    default:
      return "CP" + std::to_string(codePage);
  }
}

// For the active code page, the answer to "is it UTF-8".
unsigned Effective(unsigned codePage) {
  if (codePage == JX_CP_AUTO) return JX_CP_UTF8;
  if (codePage == JX_CP_ACP && IconvName(JX_CP_ACP).empty()) return JX_CP_UTF8;
  return codePage;
}

// Decodes text that is not valid UTF-8 into out (capacity >= n units), with
// U+FFFD for what does not decode; returns the units written.
int32_t DecodeUtf8(const unsigned char* s, size_t n, char16_t* out) {
  int32_t w = 0;
  size_t i = 0;
  while (i < n) {
    uint32_t cp;
    const size_t length = JxDecodeUtf8Sequence(s + i, n - i, &cp);
    if (!length) {
      out[w++] = kReplacement;  // the lead byte; the bytes after it are read again
      ++i;
      continue;
    }
    i += length;
    w += JxCodePointToUtf16(cp, out + w);
  }
  return w;
}

class Iconv {
 public:
  Iconv(const char* to, const char* from) : m_Cd(iconv_open(to, from)) {}
  ~Iconv() {
    if (ok()) iconv_close(m_Cd);
  }
  bool ok() const { return m_Cd != reinterpret_cast<iconv_t>(-1); }
  iconv_t get() const { return m_Cd; }

 private:
  iconv_t m_Cd;
};

// Runs iconv over the whole input. `bad` is written for each sequence that
// cannot be converted, and one input unit is passed over then: a byte, or
// (utf16Input) a UTF-16 unit or whole surrogate pair.
// Returns false when memory ran out or the output grew past `limit` bytes.
bool RunIconv(iconv_t cd, const char* in, size_t inLeft, const std::string& bad, bool utf16Input, size_t limit,
              std::string* out) {
  char* src = const_cast<char*>(in);
  out->resize(inLeft * 2 + 16);
  size_t used = 0;
  while (true) {
    char* dst = out->data() + used;
    size_t outLeft = out->size() - used;
    const size_t rc = inLeft ? iconv(cd, &src, &inLeft, &dst, &outLeft) : iconv(cd, nullptr, nullptr, &dst, &outLeft);
    used = out->size() - outLeft;
    if (used > limit) return false;
    if (rc != static_cast<size_t>(-1)) {
      if (inLeft == 0) break;
      continue;
    }
    if (errno == E2BIG) {
      out->resize(out->size() * 2);
      continue;
    }
    // EILSEQ, or EINVAL for an incomplete sequence at the end.
    out->resize(used);
    out->append(bad);
    used = out->size();
    out->resize(used + inLeft * 2 + 16);
    size_t step = 1;
    if (errno == EINVAL) {
      step = inLeft;
    } else if (utf16Input) {
      char16_t units[2] = {0, 0};
      std::memcpy(units, src, inLeft >= 4 ? 4 : 2);
      const bool pair = inLeft >= 4 && JxIsHighSurrogate(units[0]) && JxIsLowSurrogate(units[1]);
      step = pair ? 4 : 2;
    }
    if (step > inLeft) step = inLeft;
    src += step;
    inLeft -= step;
    if (inLeft == 0) {
      dst = out->data() + used;
      outLeft = out->size() - used;
      iconv(cd, nullptr, nullptr, &dst, &outLeft);
      used = out->size() - outLeft;
      break;
    }
  }
  out->resize(used);
  return used <= limit;
}

}  // namespace

Jx_XStrHeap* Jx_XStrHeap::CreateXStrHeapFromAStr(const char* text, int length, unsigned codePage) {
  if (!text) return CreateXStrHeap(u"", 0);
  if (length == -1) length = static_cast<int>(strnlen(text, static_cast<size_t>(INT32_MAX)));
  if (length < 0) return nullptr;
  if (codePage == JX_CP_AUTO) {
    const auto* b = reinterpret_cast<const unsigned char*>(text);
    if (length >= 2 && b[0] == 0xFF && b[1] == 0xFE) {
      text += 2, length -= 2, codePage = JX_CP_UTF16LE;
    } else if (length >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) {
      text += 3, length -= 3, codePage = JX_CP_UTF8;
    } else {
      codePage = JxIsValidUtf8(b, static_cast<size_t>(length)) ? JX_CP_UTF8 : JX_CP_ACP;
    }
  }
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  codePage = Effective(codePage);
  if (codePage == JX_CP_UTF8) {
    Jx_XStrHeap* h = XBlock::Alloc(length);  // never more units than bytes
    if (!h) return nullptr;
    // Valid text takes the strict coder's fast path; only text that is not
    // valid UTF-8 is decoded again with replacement characters.
    ptrdiff_t units = JxUtf8ToUtf16(bytes, static_cast<size_t>(length), h->GetData());
    if (units < 0) units = DecodeUtf8(bytes, length, h->GetData());
    XBlock::SetLength(h, static_cast<int32_t>(units));
    return h;
  }
  if (codePage == JX_CP_UTF16LE) {
    const int32_t units = length / 2 + (length % 2);
    Jx_XStrHeap* h = XBlock::Alloc(units);
    if (!h) return nullptr;
    char16_t* d = h->GetData();
    for (int32_t i = 0; i < length / 2; ++i) d[i] = static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    if (length % 2) d[units - 1] = kReplacement;  // a lone last byte
    XBlock::SetLength(h, units);
    return h;
  }
  const std::string name = IconvName(codePage);
  Iconv cd("UTF-16LE", name.c_str());
  if (!cd.ok()) return nullptr;
  std::string out;
  const std::string bad("\xFD\xFF", 2);
  if (!RunIconv(cd.get(), text, length, bad, false, static_cast<size_t>(XBlock::kMaxCapacity) * 2, &out)) return nullptr;
  const int32_t units = static_cast<int32_t>(out.size() / 2);
  Jx_XStrHeap* h = XBlock::Alloc(units);
  if (!h) return nullptr;
  std::memcpy(h->GetData(), out.data(), units * 2);
  XBlock::SetLength(h, units);
  return h;
}

Jx_XStrHeap* Jx_XStrHeap::CreateXStrHeapFromBuffer(const Jx_BuffHeap* buffer, unsigned codePage) {
  if (!buffer) return CreateXStrHeap(u"", 0);
  return CreateXStrHeapFromAStr(reinterpret_cast<const char*>(buffer->GetData()), buffer->m_nLength, codePage);
}

Jx_AStrHeap* Jx_AStrHeap::CreateAStrHeapFromXStr(const char16_t* text, int length, unsigned codePage) {
  if (!text) return CreateAStrHeap("", 0);
  length = XBlock::Resolve(text, length);
  if (length < 0) return nullptr;
  codePage = Effective(codePage);
  if (codePage == JX_CP_UTF8) {
    const int64_t bytes = static_cast<int64_t>(JxUtf8Length(text, static_cast<size_t>(length)));
    Jx_AStrHeap* h = ABlock::Alloc(bytes);
    if (!h) return nullptr;
    JxUtf16ToUtf8(text, static_cast<size_t>(length), reinterpret_cast<uint8_t*>(h->GetData()));
    ABlock::SetLength(h, static_cast<int32_t>(bytes));
    return h;
  }
  if (codePage == JX_CP_UTF16LE) {
    Jx_AStrHeap* h = ABlock::Alloc(static_cast<int64_t>(length) * 2);
    if (!h) return nullptr;
    char* d = h->GetData();
    for (int32_t i = 0; i < length; ++i) {
      d[2 * i] = static_cast<char>(text[i] & 0xFF);
      d[2 * i + 1] = static_cast<char>(text[i] >> 8);
    }
    ABlock::SetLength(h, length * 2);
    return h;
  }
  const std::string name = IconvName(codePage);
  Iconv cd(name.c_str(), "UTF-16LE");
  if (!cd.ok()) return nullptr;
  std::string out;
  if (!RunIconv(cd.get(), reinterpret_cast<const char*>(text), static_cast<size_t>(length) * 2, "?", true,
                static_cast<size_t>(ABlock::kMaxCapacity), &out))
    return nullptr;
  return ABlock::Create(out.data(), static_cast<int>(out.size()));
}

Jx_XString Jx_XString::FromUtf8(std::string_view utf8) {
  if (utf8.size() > static_cast<size_t>(INT32_MAX)) return {};
  return Adopt(Jx_XStrHeap::CreateXStrHeapFromAStr(utf8.data() ? utf8.data() : "", static_cast<int>(utf8.size()),
                                                   JX_CP_UTF8));
}

Jx_XString Jx_XString::FromAStr(const char* text, int length, unsigned codePage) {
  return Adopt(Jx_XStrHeap::CreateXStrHeapFromAStr(text, length, codePage));
}

std::string Jx_XString::ToUtf8() const {
  const size_t n = static_cast<size_t>(GetLength());
  std::string out(JxUtf8Length(GetData(), n), '\0');
  JxUtf16ToUtf8(GetData(), n, reinterpret_cast<uint8_t*>(out.data()));
  return out;
}

Jx_AString Jx_AString::FromXStr(const Jx_XString& text, unsigned codePage) {
  return Adopt(Jx_AStrHeap::CreateAStrHeapFromXStr(text.GetData(), text.GetLength(), codePage));
}
