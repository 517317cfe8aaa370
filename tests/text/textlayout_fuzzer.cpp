// Fuzzes building text layouts: the first bytes pick the direction, the
// spacings and the tab size; the rest is UTF-16 text. Every character must
// map to an item that covers it, and item rectangles must be ordered.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "text/jx_vgfontface.h"
#include "text_test_util.h"

namespace {

int32_t Spacing(uint8_t b) {
  // Small values mostly, the extremes sometimes.
  switch (b >> 6) {
    case 0: return static_cast<int8_t>(b << 2) / 4;
    case 1: return INT32_MAX - (b & 0x3F);
    case 2: return INT32_MIN + (b & 0x3F);
    default: return (b & 0x3F) * 1000;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  static Jx_VGFontFace* face = Jx_VGFontFace::GetFontFace(Jx_VGFontInfo(Jx_XString(u"DejaVu Sans"), -14, 0));
  if (!face) std::abort();
  const int rtl = data[0] & 0x3F;
  const int letter = Spacing(data[1]);
  const int word = Spacing(data[2]);
  const int tab = data[3] == 0xFF ? 1000 : data[3] & 0x0F;
  const size_t units = std::min<size_t>((size - 4) / 2, 4096);
  std::vector<char16_t> text(units + 1, 0);
  if (units) std::memcpy(text.data(), data + 4, units * 2);
  int owner = 0;
  Jx_TextLayoutPtr layout =
      face->GetTextLayout(text.data(), static_cast<int>(units), letter, word, tab, rtl, &owner);
  if (!units) {
    if (layout) std::abort();
    return 0;
  }
  if (!layout) std::abort();
  const Jx_TextLayoutItems& items = layout->m_Items;
  if (items.m_aCharItems.size() != units) std::abort();
  for (size_t i = 0; i < units; ++i) {
    const int32_t k = items.m_aCharItems[i];
    if (k < 0 || static_cast<size_t>(k) >= items.m_aItems.size()) std::abort();
    const Jx_GlyphItem& item = items.m_aItems[static_cast<size_t>(k)];
    if (item.m_nFirstChar > static_cast<int32_t>(i) || item.m_nLastChar < static_cast<int32_t>(i)) std::abort();
  }
  for (size_t k = 0; k < items.m_aItems.size(); ++k) {
    const Jx_GlyphItem& item = items.m_aItems[k];
    if (item.m_Rect.left > item.m_Rect.right || item.m_Rect.top > item.m_Rect.bottom) std::abort();
    const Jx_GlyphImage* image = layout->GetGlyphImage(static_cast<int>(k));
    if (!image) std::abort();
    if (image->m_pBits && (image->m_nStride % 4 || static_cast<uint32_t>(image->m_nStride) < image->m_nBlackBoxX))
      std::abort();
  }
  if (face->RemoveOwnerTextLayouts(&owner) != 1) std::abort();
  return 0;
}
