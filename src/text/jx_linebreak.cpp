#include "text/jx_linebreak.h"

#include <unicode/ubrk.h>

#include "basic/jx_utf16.h"

namespace {

// One line-break iterator per thread: opening one loads its rules.
class LineBreakIterator {
 public:
  ~LineBreakIterator() {
    if (m_pIter) ubrk_close(m_pIter);
  }
  bool Mark(const char16_t* text, int length, std::vector<uint8_t>& out) {
    UErrorCode status = U_ZERO_ERROR;
    if (!m_pIter) m_pIter = ubrk_open(UBRK_LINE, "", nullptr, 0, &status);
    if (U_FAILURE(status) || !m_pIter) return false;
    ubrk_setText(m_pIter, reinterpret_cast<const UChar*>(text), length, &status);
    if (U_FAILURE(status)) return false;
    for (int32_t b = ubrk_first(m_pIter); b != UBRK_DONE; b = ubrk_next(m_pIter))
      if (b > 0 && b < length) out[static_cast<size_t>(b)] = 1;
    // The iterator must not keep pointing at a text that goes away.
    ubrk_setText(m_pIter, nullptr, 0, &status);
    return true;
  }

 private:
  UBreakIterator* m_pIter = nullptr;
};

// Whether the character that holds the unit at `at` is one of those
// scripts'.
bool DictionaryCharAt(const char16_t* text, int length, int at) {
  if (JxIsLowSurrogate(text[at]) && at > 0 && JxIsHighSurrogate(text[at - 1])) --at;
  return JxIsDictionaryBreakChar(JxCodePointAt(std::u16string_view(text, static_cast<size_t>(length)),
                                               static_cast<size_t>(at)));
}

}  // namespace

bool JxIsDictionaryBreakChar(uint32_t cp) {
  if (cp < 0x0E00) return false;
  return (cp <= 0x0EFF) ||                    // Thai, Lao
         (cp >= 0x1000 && cp <= 0x109F) ||    // Myanmar
         (cp >= 0x1780 && cp <= 0x17FF) ||    // Khmer
         (cp >= 0x19E0 && cp <= 0x19FF) ||    // Khmer symbols
         (cp >= 0x2E80 && cp <= 0x312F) ||    // CJK radicals, symbols and punctuation, kana, bopomofo
         (cp >= 0x31A0 && cp <= 0x31FF) ||    // bopomofo extended, CJK strokes, kana extensions
         (cp >= 0x3400 && cp <= 0x4DBF) ||    // CJK extension A
         (cp >= 0x4E00 && cp <= 0x9FFF) ||    // CJK ideographs
         (cp >= 0xA9E0 && cp <= 0xA9FF) ||    // Myanmar extended B
         (cp >= 0xAA60 && cp <= 0xAA7F) ||    // Myanmar extended A
         (cp >= 0xF900 && cp <= 0xFAFF) ||    // CJK compatibility ideographs
         (cp >= 0xFE30 && cp <= 0xFE4F) ||    // CJK compatibility forms
         (cp >= 0xFF00 && cp <= 0xFFEF) ||    // half-width and full-width forms
         (cp >= 0x20000 && cp <= 0x3FFFF);    // CJK extensions B and later
}

bool JxLineBreakRuledAt(const char16_t* text, int length, int at) {
  return at > 0 && at < length && (DictionaryCharAt(text, length, at) || DictionaryCharAt(text, length, at - 1));
}

std::vector<uint8_t> JxLineBreakOpportunities(const char16_t* text, int length) {
  bool any = false;
  for (int p = 0; p < length && !any; ++p) {
    if (text[p] < 0x0E00) continue;
    int units = 1;
    any = JxIsDictionaryBreakChar(
        JxCodePointAt(std::u16string_view(text, static_cast<size_t>(length)), static_cast<size_t>(p), &units));
    p += units - 1;
  }
  if (!any) return {};
  std::vector<uint8_t> out(static_cast<size_t>(length) + 1, 0);
  thread_local LineBreakIterator iterator;
  if (!iterator.Mark(text, length, out)) return {};
  return out;
}
