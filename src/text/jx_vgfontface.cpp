#include "text/jx_vgfontface.h"

#include "text/jx_shapedruncache.h"
#include "text/jx_skiafontface.h"

struct Jx_VGFontFace::Font {};
struct Jx_VGFontFace::Tables {};

TextLayout::~TextLayout() = default;

const Jx_GlyphImage* TextLayout::GetGlyphImage(int index) const {
  if (index < 0 || static_cast<size_t>(index) >= m_Items.m_aItems.size()) return nullptr;
  const Jx_GlyphItem& item = m_Items.m_aItems[static_cast<size_t>(index)];
  if (item.m_nRun < 0) return nullptr;
  return item.m_pImage;
}

Jx_VGFontFace::Jx_VGFontFace() = default;
Jx_VGFontFace::~Jx_VGFontFace() = default;

Jx_ThreadMutex& Jx_VGFontFace::FontLock() {
  static Jx_ThreadMutex* lock = new Jx_ThreadMutex();
  return *lock;
}

Jx_VGFontFace* Jx_VGFontFace::GetFontFace(const Jx_VGFontInfo&) { return nullptr; }

Jx_TextLayoutPtr Jx_VGFontFace::GetTextLayout(const char16_t*, int, int, int, int, int, const void*) { return {}; }

Jx_TextLayoutPtr Jx_VGFontFace::GetTextLayoutItems(const Jx_XString& text, int letterSpacing, int wordSpacing,
                                                   int tabSize, int rtl, const void* owner) {
  return GetTextLayout(text.GetData(), text.GetLength(), letterSpacing, wordSpacing, tabSize, rtl, owner);
}

int Jx_VGFontFace::RemoveTextLayout(const char16_t*, int, int, int, int, int, const void*) { return 0; }

int Jx_VGFontFace::RemoveTextLayout(const Jx_XString& text, int letterSpacing, int wordSpacing, int tabSize, int rtl,
                                    const void* owner) {
  return RemoveTextLayout(text.GetData(), text.GetLength(), letterSpacing, wordSpacing, tabSize, rtl, owner);
}

int Jx_VGFontFace::RemoveOwnerTextLayouts(const void*) { return 0; }

void Jx_VGFontFace::FreeFontManager() {
  ShapedRunCache::RemoveAll();
  FaceCache::RemoveAll();
}
