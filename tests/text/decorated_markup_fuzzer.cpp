// Fuzzes the markup parser and the range operations of decorated text. The
// first byte picks the encoding of the rest (bit 0: UTF-16LE units, so that
// lone surrogates get in; else UTF-8) and, with the following bytes, the
// range operations run after parsing. Broken list structure traps.
#include <cstdint>
#include <cstring>
#include <vector>

#include "basic/jx_xstring.h"
#include "text/jx_decoratedxstring.h"
#include "text/jx_textcontext.h"

namespace {

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

// Pairs of (start, end), ordered, the first at 0, each ending where the
// next begins.
void CheckLists(const Jx_DecoratedXString& s) {
  const Jx_DecorateListArray* lists = s.GetLists();
  if (!lists) return;
  Check(lists->GetSize() == JX_DECORATE_KIND_COUNT);
  for (int k = 0; k < lists->GetSize(); ++k) {
    const Jx_DecorateDataArray& l = (*lists)[k].list;
    if (l.GetSize() == 0) continue;
    Check(l.GetSize() % 2 == 0 && l[0].nPos == 0);
    for (int i = 0; i < l.GetSize(); i += 2) {
      Check(l[i].bStart == 1 && l[i + 1].bStart == 0 && l[i].nPos <= l[i + 1].nPos);
      if (i + 2 < l.GetSize()) Check(l[i + 1].nPos == l[i + 2].nPos);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 4096) return 0;
  const uint8_t mode = data[0];
  Jx_XString markup;
  if (mode & 1) {
    std::vector<char16_t> units((size - 1) / 2);
    if (!units.empty()) std::memcpy(units.data(), data + 1, units.size() * 2);
    markup = Jx_XString(units.data(), int(units.size()));
  } else {
    markup = Jx_XString::FromUtf8(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
  }
  Jx_DecoratedXString s;
  s.Set(markup.GetData(), markup.GetLength(), 1);
  CheckLists(s);
  const int n = s.GetText().GetLength();
  for (size_t i = 1; i + 3 < size && i < 64; i += 4) {
    _JX_DECORATE_DATA v;
    v.nValueIndex = data[i] % 11 - 1;
    v.strValue = (data[i] & 1) ? Jx_XString(u"v") : Jx_XString(u"");
    s.SetDecorate(data[i + 1] % JX_DECORATE_KIND_COUNT, data[i + 2] % (n + 3) - 1, data[i + 3] % 8, v);
    CheckLists(s);
  }
  Jx_DecorateDataArray records;
  for (int q = 0; q <= n + 1; ++q) s.DecorateGetValue(q, records);
  const Jx_DecoratedXString left = s.Left(n / 2, 1);
  CheckLists(left);
  const Jx_DecoratedXString mid = s.Mid(n / 3, n / 2, 1);
  CheckLists(mid);
  Jx_DecoratedXString::ConvertReturnString(markup);
  // Line lengths only: without a rectangle nothing is measured.
  Jx_TextContext context;
  context.SetString(markup, mode & 2, 1);
  int total = 0;
  for (int i = 0; i < context.GetLineCount(); ++i) total += context.m_LineLengths[i];
  Check(total == context.m_strDisplayText.GetLength());
  return 0;
}
