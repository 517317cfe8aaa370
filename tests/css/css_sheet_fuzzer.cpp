// Style-sheet text from outside: the sheet parser, then the background,
// edge, gradient and fill values of this input read and printed back.
#include <cstddef>
#include <cstdint>

#include "css/jx_cssbackground.h"
#include "css/jx_cssdata.h"
#include "css/jx_cssgradient.h"
#include "css/jx_cssparser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Longer inputs are skipped, which also keeps the casts of the size to int in range.
  if (size > (1u << 20)) return 0;
  Jx_Buffer bytes(data, static_cast<int>(size));
  Jx_CSSData::Destroy(Jx_CSSParser::ParseBuffer(bytes, 0));

  // The same bytes as UTF-16 text, NUL characters included.
  const int units = static_cast<int>(size / 2);
  // Halving the size drops an odd last byte: 5 bytes give 2 units.
  Jx_XString text(reinterpret_cast<const char16_t*>(bytes.GetData()), units);
  Jx_CSSData::Destroy(Jx_CSSParser::CreateSheet(text.GetData(), text.GetLength(), 0));

  // The view carries its length, so a NUL byte does not cut the text short.
  Jx_XString value = Jx_XString::FromUtf8(std::string_view(reinterpret_cast<const char*>(data), size));
  Jx_XString out;
  JX_CSS_BACKGROUND_INFO background{};
  // There is no sheet to pool strings in, so JX_CSS_SHEETREF_NONE lets the record keep its own
  // image URL; the edge below needs the same.
  _ParseCSSValueBackground(background, value, nullptr, JX_CSS_SHEETREF_NONE, JX_CSS_SEPARATOR_SHEET, 0);
  _ToStrCSSValueBackground(nullptr, background, out, nullptr, JX_CSS_SHEETREF_NOSHEET, 0, 0);
  out.Empty();
  JX_CSS_BGEDGE_INFO edge{};
  _ParseCSSValueBgEdge(edge, value, nullptr, JX_CSS_SHEETREF_NONE, JX_CSS_SEPARATOR_SHEET, 0);
  _ToStrCSSValueBgEdge(nullptr, edge, out, nullptr, JX_CSS_SHEETREF_NOSHEET, 0, 0);
  JX_CSS_GRADIENT_INFO gradient;
  _ParseCSSValueGradient(gradient, value, nullptr, JX_CSS_SHEETREF_NOSHEET, 0, 0);
  // The string is not emptied after the edge, so this printer and the brush printer may be handed
  // text that is already there.
  _ToStrCSSValueGradient(gradient, out, nullptr, JX_CSS_SHEETREF_NOSHEET, 0, 0);
  JX_CSS_FILLSTYLE_INFO fill{};
  _ParseCSSValueFillStyle(fill, value, nullptr, JX_CSS_SHEETREF_NOSHEET, 0, 0);
  _ToStrCSSValueBrush(fill.brush, out, nullptr, JX_CSS_SHEETREF_NOSHEET, 0, 0);
  return 0;
}
