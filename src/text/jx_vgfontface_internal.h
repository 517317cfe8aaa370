// Inside the editing faces: opened fonts, the chained tables, and the
// layout builder. Only jx_vgfontface.cpp and jx_textlayout.cpp include it.
#ifndef JX_VGFONTFACE_INTERNAL_H
#define JX_VGFONTFACE_INTERNAL_H

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>

#include "basic/jx_hashbuckets.h"
#include "text/jx_fontmanager.h"
#include "text/jx_vgfontface.h"

typedef struct FT_FaceRec_* FT_Face;

// A typeface opened at one em size: FreeType for rendering and coverage,
// HarfBuzz (26.6 pixel units) for shaping, and its cell metrics.
struct Jx_OpenedFont {
  Jx_OpenedFont() = default;
  ~Jx_OpenedFont();
  Jx_OpenedFont(const Jx_OpenedFont&) = delete;
  Jx_OpenedFont& operator=(const Jx_OpenedFont&) = delete;

  // The typeface at `em` pixels; null when FreeType cannot open or size it.
  static std::unique_ptr<Jx_OpenedFont> Open(const Jx_Typeface* typeface, int em);
  // True when the font's character map has the code point.
  bool Covers(uint32_t codePoint) const;

  const Jx_Typeface* typeface = nullptr;
  FT_Face ft = nullptr;
  hb_font_t* hb = nullptr;
  int em = 0;
  int32_t height = 0;
  int32_t ascent = 0;
  int32_t descent = 0;
  int32_t maxAdvance = 0;
};

struct Jx_VGFontFace::Font {
  // The face's own font, then every other typeface that shaping fell back
  // to or that font linking answered, at the same em size.
  std::unique_ptr<Jx_OpenedFont> own;
  std::map<const Jx_Typeface*, std::unique_ptr<Jx_OpenedFont>> others;
  Jx_FontStyle style;
  // Fallback families by name, in the face's fallback style, as the font
  // manager answered them (null: not on this machine).
  std::map<std::string, const Jx_Typeface*> families;

  // `typeface` opened at the face's em size; the own font for its own
  // typeface; null when it cannot be opened. Under the font lock.
  Jx_OpenedFont* Get(const Jx_Typeface* typeface);
};

// An entry of a face's layout table (Jx_CountedBucketsT).
struct Jx_LayoutEntry {
  uint32_t m_nHash = 0;
  Jx_LayoutEntry* m_pNext = nullptr;
  // The table's reference.
  Jx_TextLayoutPtr layout;
};

struct Jx_VGFontFace::Tables {
  Jx_CountedBucketsT<Jx_LayoutEntry> layouts;
  std::unordered_map<uint32_t, std::unique_ptr<Jx_GlyphImage>> glyphs;
};

// A face name without its double quotes and outer spaces, in UTF-8.
std::string JxUnquotedFaceName(const Jx_XString& name);
// Frees a glyph record's bitmap and alpha image.
void JxFreeGlyphImage(Jx_GlyphImage& image);
// djb2 of the units, then h * 33 + (rtl | (owner << 4)), all 32-bit.
uint32_t JxTextLayoutHash(const char16_t* text, int count, int rtl, const void* owner);
// Builds a new layout of the face for the key already stored in it
// (m_strKeyText, spacings, tab size, direction, owner). Under the font lock.
bool JxBuildTextLayout(Jx_VGFontFace& face, TextLayout& layout);

#endif  // JX_VGFONTFACE_INTERNAL_H
