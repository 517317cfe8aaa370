// The string array: copying and splitting text into pieces.
#include <string>

#include "basic/jx_array.h"

// Doubles the capacity, or rounds n up to a multiple of 4 when doubling is not enough: capacity 4
// with n = 5 gives 8, with n = 10 gives 12. Returns -1 for a negative n or when the elements would
// take more than INT32_MAX * 8 bytes.
int JxArrayGrowCapacity(int capacity, int n, size_t elementSize) {
  if (n < 0) return -1;
  const int64_t doubled = static_cast<int64_t>(capacity) * 2;
  int64_t grown = doubled >= n ? doubled : ((static_cast<int64_t>(n) + 3) & ~int64_t{3});
  if (grown > INT32_MAX) grown = n;  // doubling past the int32 range: take what is asked
  if (static_cast<uint64_t>(grown) * elementSize > static_cast<uint64_t>(INT32_MAX) * 8) return -1;
  return static_cast<int>(grown);
}

Jx_XStrArray::Jx_XStrArray(const Jx_XStrArray& source) : Jx_ArrayT<Jx_XString>() { *this = source; }

Jx_XStrArray& Jx_XStrArray::operator=(const Jx_XStrArray& source) {
  if (this == &source) return *this;
  RemoveAll();
  // The array is sized to the source's capacity and the count is then set back, so the copy has
  // the same spare room.
  if (source.m_nSize == 0 || !SetSize(source.m_nAlloc)) return *this;
  m_nSize = source.m_nSize;
  for (int i = 0; i < m_nSize; ++i) m_pData[i] = source.m_pData[i];
  return *this;
}

int Jx_XStrArray::Add(const char16_t* text, int length) {
  return Add(Jx_XString::Adopt(Jx_XStrHeap::CreateXStrHeap(text, length)));
}

namespace {

bool IsSeparator(char16_t c, const char16_t* separators) {
  for (const char16_t* s = separators; *s; ++s)
    if (*s == c) return true;
  return false;
}

bool IsTrimmed(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

// Splits text into array; `brackets` keeps separators inside parentheses.
int Split(Jx_XStrArray* array, const char16_t* text, const char16_t* separators, char16_t escape, int trim,
          int skipEmpty, int quotes, int unquote, int keepEscape, bool brackets) {
  // Text must not point into a string that only this array holds, since the old items go first.
  // Null or empty text then leaves no items, not one empty piece.
  array->RemoveAll();
  if (!text || !*text) return 0;
  if (!separators) separators = u"";
  std::u16string piece;
  // Trimming looks at the piece as collected: an escaped blank at either
  // end is trimmed like any other.
  auto flush = [&]() -> bool {
    size_t begin = 0;
    size_t end = piece.size();
    if (trim) {
      while (begin < end && IsTrimmed(piece[begin])) ++begin;
      while (end > begin && IsTrimmed(piece[end - 1])) --end;
    }
    // Emptiness is tested after trimming but before unquoting, so a quoted empty string still
    // counts as an item.
    if (skipEmpty && begin == end) {
      piece.clear();
      return true;
    }
    // The length test keeps a lone quote from serving as both ends; just one pair is removed.
    if (unquote && end - begin >= 2 && piece[begin] == u'"' && piece[end - 1] == u'"') {
      ++begin;
      --end;
    }
    const bool ok = array->Add(piece.data() + begin, static_cast<int>(end - begin)) >= 0;
    piece.clear();
    return ok;
  };
  bool inQuote = false;
  int depth = 0;
  for (const char16_t* p = text; *p; ++p) {
    const char16_t c = *p;
    // The next character is taken literally, past the quote, bracket and separator tests: with "\"
    // as escape, "a\,b" is one piece. An escape at the very end is ordinary text, which also keeps
    // p from stepping over the terminator.
    if (escape && c == escape && p[1]) {
      if (keepEscape) piece.push_back(c);
      piece.push_back(*++p);
      continue;
    }
    if (quotes && c == u'"') {
      inQuote = !inQuote;
      piece.push_back(c);
      continue;
    }
    if (!inQuote && brackets) {
      // With brackets on, "f(a,b),c" splits into "f(a,b)" and "c". An unmatched closing bracket is
      // ignored so that depth never goes below 0, while an unclosed one keeps the rest together.
      if (c == u'(') ++depth;
      else if (c == u')' && depth > 0) --depth;
    }
    if (!inQuote && depth == 0 && IsSeparator(c, separators)) {
      // On failure the pieces already added stay in the array.
      if (!flush()) return -1;
      continue;
    }
    piece.push_back(c);
  }
  // The last piece has no separator behind it. "a," therefore ends with an empty piece unless
  // skipEmpty is set.
  if (!flush()) return -1;
  return array->GetSize();
}

}  // namespace

int Jx_XStrArray::Parse(const char16_t* text, const char16_t* separators, char16_t escape, int trim, int skipEmpty,
                        int quotes, int unquote, int keepEscape) {
  return Split(this, text, separators, escape, trim, skipEmpty, quotes, unquote, keepEscape, false);
}

int Jx_XStrArray::Parse2(const char16_t* text, const char16_t* separators, char16_t escape, int trim, int skipEmpty,
                         int quotes, int unquote, int keepEscape) {
  return Split(this, text, separators, escape, trim, skipEmpty, quotes, unquote, keepEscape, true);
}
