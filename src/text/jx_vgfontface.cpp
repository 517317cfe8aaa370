/*
 * Opens fonts at a pixel size and hands out cached text layouts built on them. GetFontFace files
 * one face per distinct font information, even when no font could be opened, and copies the
 * metrics of its Jx_OpenedFont. GetTextLayout searches that face's own table and calls
 * JxBuildTextLayout on a miss. The tables and the FreeType library handle are shared under the
 * font lock. Removed entries are collected under the lock and deleted after the function releases
 * it.
 */
#include "text/jx_vgfontface.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include <hb-ot.h>
#include <hb.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "basic/jx_array.h"
#include "text/jx_shapedruncache.h"
#include "text/jx_skiafontface.h"
#include "text/jx_vgfontface_internal.h"

namespace {

// Larger fonts would overflow the 16-bit cell increments of glyph records
// and make cluster bitmaps of many megabytes.
constexpr int kMaxEmPixels = 2048;
// What a height of 0 stands for: the default character height.
constexpr int kDefaultEmPixels = 16;

// Null until the first Jx_OpenedFont::Open and again after FreeFontManager, so a later Open starts
// FreeType afresh.
FT_Library g_ftLibrary = nullptr;

struct FaceEntry {
  uint32_t m_nHash = 0;
  FaceEntry* m_pNext = nullptr;
  Jx_VGFontInfo key;
  Jx_VGFontFace* face = nullptr;
};

Jx_CountedBucketsT<FaceEntry>* g_faces = nullptr;

// Scales font design units to whole pixels, halves rounding away from zero: 900 units at em 20
// with 1000 units per em give 18. The product is taken in double, so it cannot overflow an
// integer.
int32_t RoundUnits(int64_t units, int em, int upem) {
  return static_cast<int32_t>(std::lround(static_cast<double>(units) * em / upem));
}

// The first name of a face list, split at "," when one follows the first
// character; no block when the list has none.
Jx_XString FirstFaceName(const Jx_XString& list) {
  if (!list.HasBlock()) return Jx_XString();
  const std::u16string_view v = list.View();
  // The search starts at index 1, so a comma in first place does not count: "Serif,Sans" gives
  // "Serif", while a list whose only comma leads is returned whole.
  if (v.size() < 2 || v.find(u',', 1) == std::u16string_view::npos) return list;
  Jx_XStrArray names;
  if (names.Parse(list, u",") < 1) return list;
  return names[0];
}

// Weight bits, first match wins.
int WeightOf(uint32_t flags) {
  // An entry matches when at least one of its bits is set, so either bit of 0x0081 gives 700.
  // Order decides between several: flags 0x0003 give 700, not 100.
  static constexpr struct {
    uint32_t bits;
    int weight;
  } kWeights[] = {{0x0081, 700}, {0x0002, 100}, {0x0004, 200}, {0x0008, 300}, {0x0010, 400},
                  {0x0020, 500}, {0x0040, 600}, {0x0100, 800}, {0x0200, 900}};
  for (const auto& w : kWeights)
    if (flags & w.bits) return w.weight;
  return 400;
}

}  // namespace

// Quotes go first, wherever they stand, so spaces just inside them are then trimmed as outer ones.
// Spaces between words stay.
std::string JxUnquotedFaceName(const Jx_XString& name) {
  std::u16string units;
  for (char16_t c : name.View())
    if (c != u'"') units.push_back(c);
  const size_t first = units.find_first_not_of(u' ');
  const size_t last = units.find_last_not_of(u' ');
  if (first == std::u16string::npos) return std::string();
  return Jx_XString(std::u16string_view(units).substr(first, last - first + 1)).ToUtf8();
}

// Either handle may be null, because Open drops a half-built font on its failure paths and leaves
// the clean-up to this destructor.
Jx_OpenedFont::~Jx_OpenedFont() {
  if (hb) hb_font_destroy(hb);
  if (ft) FT_Done_Face(ft);
}

// Opens the file in FreeType, derives the em size from the height, then makes a HarfBuzz font at
// the same em from the typeface's hbFace. Needs the font lock, since it may create the shared
// library handle.
std::unique_ptr<Jx_OpenedFont> Jx_OpenedFont::Open(const Jx_Typeface* typeface, int height) {
  if (!typeface || !typeface->hbFace) return nullptr;
  if (!g_ftLibrary && FT_Init_FreeType(&g_ftLibrary) != 0) {
    g_ftLibrary = nullptr;
    return nullptr;
  }
  auto font = std::make_unique<Jx_OpenedFont>();
  font->typeface = typeface;
  if (FT_New_Face(g_ftLibrary, typeface->file.c_str(), typeface->index, &font->ft) != 0) {
    font->ft = nullptr;
    return nullptr;
  }
  FT_Face ft = font->ft;
  const int upem = ft->units_per_EM;
  if (upem <= 0 || !FT_IS_SCALABLE(ft)) return nullptr;
  // The cell: the OS/2 table's Windows ascent and descent where the font
  // has them, else the horizontal header's.
  int64_t ascentUnits = ft->ascender;
  // FreeType gives the descender as a negative number when it lies below the baseline; flipping it
  // makes ascent plus descent the cell height.
  int64_t descentUnits = -static_cast<int64_t>(ft->descender);
  const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(ft, FT_SFNT_OS2));
  // FreeType marks an absent OS/2 table with version 0xFFFF. A table with both values 0 is passed
  // over too, since its cell would have no height.
  if (os2 && os2->version != 0xFFFF && os2->usWinAscent + os2->usWinDescent > 0) {
    ascentUnits = os2->usWinAscent;
    descentUnits = os2->usWinDescent;
  }
  if (ascentUnits + descentUnits <= 0) return nullptr;
  // A negative height is the em height; a positive one the cell height.
  int64_t em = height < 0   ? -static_cast<int64_t>(height)
               : height > 0 ? std::llround(static_cast<double>(height) * upem / (ascentUnits + descentUnits))
                            : kDefaultEmPixels;
  // With 900 + 300 units in a 1000-unit em, a cell height of 24 gives em 20, and a height of -24
  // gives em 24. Tiny positive heights can round to 0 and fail here. Being 64-bit, em can hold the
  // negated lowest int.
  if (em < 1 || em > kMaxEmPixels) return nullptr;
  font->em = static_cast<int>(em);
  if (FT_Set_Pixel_Sizes(ft, 0, static_cast<FT_UInt>(em)) != 0) return nullptr;
  font->ascent = RoundUnits(ascentUnits, font->em, upem);
  font->descent = RoundUnits(descentUnits, font->em, upem);
  // The sum of the rounded parts, so ascent and descent add up to it exactly, though it can differ
  // slightly from the cell height asked for.
  font->height = font->ascent + font->descent;
  font->maxAdvance = RoundUnits(ft->max_advance_width, font->em, upem);
  font->hb = hb_font_create(typeface->hbFace);
  hb_ot_font_set_funcs(font->hb);
  // HarfBuzz then works in 64ths of a pixel: at em 20 the scale is 1280, and an advance of 640
  // means 10 pixels.
  hb_font_set_scale(font->hb, font->em * 64, font->em * 64);
  hb_font_make_immutable(font->hb);
  return font;
}

bool Jx_OpenedFont::Covers(uint32_t codePoint) const { return ft && FT_Get_Char_Index(ft, codePoint) != 0; }

// Typefaces other than the own one are opened on first use. Open gets the em negated, because it
// would read a positive number as a cell height and give fallback glyphs of another size.
Jx_OpenedFont* Jx_VGFontFace::Font::Get(const Jx_Typeface* typeface) {
  if (!typeface) return nullptr;
  if (typeface == own->typeface) return own.get();
  auto found = others.find(typeface);
  if (found != others.end()) return found->second.get();
  // Unopenable typefaces are remembered too (as null).
  auto font = Jx_OpenedFont::Open(typeface, -own->em);
  Jx_OpenedFont* result = font.get();
  others.emplace(typeface, std::move(font));
  return result;
}

void JxFreeGlyphImage(Jx_GlyphImage& image) {
  delete[] image.m_pBits;
  image.m_pBits = nullptr;
}

uint32_t JxTextLayoutHash(const char16_t* text, int count, int rtl, const void* owner) {
  // A null text hashes to 0, an empty one to djb2's seed.
  const uint32_t h = text ? JxStringHash(std::u16string_view(text, static_cast<size_t>(std::max(count, 0)))) : 0;
  // The shift drops the owner's top bits and can overlap rtl, so different requests may share a
  // hash; the lookups compare the full values.
  const uint32_t low = static_cast<uint32_t>(rtl) | static_cast<uint32_t>(reinterpret_cast<uintptr_t>(owner) << 4);
  return h * 33 + low;
}

TextLayout::~TextLayout() = default;

const Jx_GlyphImage* TextLayout::GetGlyphImage(int index) const {
  if (index < 0 || static_cast<size_t>(index) >= m_Items.m_aItems.size()) return nullptr;
  const Jx_GlyphItem& item = m_Items.m_aItems[static_cast<size_t>(index)];
  if (item.m_nRun < 0 || static_cast<size_t>(item.m_nRun) >= m_aRuns.size()) return nullptr;
  return item.m_pImage;
}

Jx_VGFontFace::Jx_VGFontFace() : m_pTables(new Tables) {}

Jx_VGFontFace::~Jx_VGFontFace() {
  std::vector<Jx_LayoutEntry*> layouts;
  {
    Jx_AutoLock hold(FontLock());
    // Jx_GlyphImage has no destructor, so each bitmap must be freed before clear() destroys the
    // records.
    for (auto& [key, image] : m_pTables->glyphs) JxFreeGlyphImage(*image);
    m_pTables->glyphs.clear();
    delete m_pFont;
    m_pFont = nullptr;
    m_pTables->layouts.ForEach([&](Jx_LayoutEntry* e) { layouts.push_back(e); });
    m_pTables->layouts.Clear();
  }
  // Holders of a layout keep theirs; the table's references go here.
  for (Jx_LayoutEntry* e : layouts) delete e;
  delete m_pTables;
}

Jx_ThreadMutex& Jx_VGFontFace::FontLock() {
  // Never destroyed: faces may be freed by exit-time clean-up after
  // static destructors ran.
  static Jx_ThreadMutex* lock = new Jx_ThreadMutex();
  return *lock;
}

Jx_VGFontFace* Jx_VGFontFace::GetFontFace(const Jx_VGFontInfo& font) {
  const Jx_XString first = FirstFaceName(font.m_strFaceName);
  if (!first.HasBlock()) return nullptr;
  // Both sides of the lookup carry converted heights, so a font
  // information with a height in points finds its face again.
  const Jx_VGFontInfo key(font);
  const uint32_t hash = key.Hash();
  Jx_AutoLock hold(FontLock());
  if (!g_faces) g_faces = new Jx_CountedBucketsT<FaceEntry>;
  FaceEntry* found = g_faces->Find(hash, [&](const FaceEntry* e) { return e->key.IsEqual(key); });
  if (found) return found->face;
  // Without room to file it, a face would never be freed.
  if (!g_faces->Make()) return nullptr;

  auto* face = new Jx_VGFontFace;
  face->m_FontInfo = key;
  // Like the system's font mapper, a family this machine lacks is
  // substituted; only a machine without fonts leaves the face without one.
  Jx_FontStyle style;
  style.weight = WeightOf(key.m_nFlags);
  style.slant = (key.m_nFlags & JX_FONT_ITALIC) ? 1 : 0;
  const Jx_FontMatch match = JxFontMatchAny(JxUnquotedFaceName(first), style);
  std::unique_ptr<Jx_OpenedFont> own = Jx_OpenedFont::Open(match.typeface, key.m_nHeight);
  // Without a font the metrics stay 0 and m_pFont stays null, which makes GetTextLayout return no
  // layout. With one, a cell of 24 at em 20 leaves an internal leading of 4.
  if (own) {
    face->m_nHeight = own->height;
    face->m_nAscent = own->ascent;
    face->m_nDescent = own->descent;
    face->m_nInternalLeading = own->height - own->em;
    face->m_nMaxCharWidth = own->maxAdvance;
    face->m_pFont = new Font;
    face->m_pFont->style = style;
    face->m_pFont->own = std::move(own);
  }
  auto* entry = new FaceEntry;
  entry->m_nHash = hash;
  entry->key = key;
  entry->face = face;
  g_faces->Add(entry);
  g_faces->Grow();
  return face;
}

Jx_TextLayoutPtr Jx_VGFontFace::GetTextLayout(const char16_t* text, int count, int letterSpacing, int wordSpacing,
                                              int tabSize, int rtl, const void* owner) {
  // An empty text has no layout.
  if (!text || count <= 0 || !m_pFont) return {};
  const uint32_t hash = JxTextLayoutHash(text, count, rtl, owner);
  const std::u16string_view units(text, static_cast<size_t>(count));
  Jx_AutoLock hold(FontLock());
  // The spacings are not part of the hash, so layouts of one text that differ only in spacing are
  // told apart here.
  Jx_LayoutEntry* found = m_pTables->layouts.Find(hash, [&](const Jx_LayoutEntry* e) {
    const TextLayout& l = *e->layout;
    return l.m_nLetterSpacing == letterSpacing && l.m_nWordSpacing == wordSpacing && l.m_nRtl == rtl &&
           l.m_pOwner == owner && l.m_strKeyText.View() == units;
  });
  if (found) return found->layout;
  if (!m_pTables->layouts.Make()) return {};

  Jx_TextLayoutPtr layout(new TextLayout);
  if (!layout) return {};
  // JxBuildTextLayout takes its input from these fields, so they must be set before the call.
  layout->m_pFace = this;
  layout->m_strKeyText = Jx_XString(units);
  layout->m_nTabSize = tabSize;
  layout->m_nLetterSpacing = letterSpacing;
  layout->m_nWordSpacing = wordSpacing;
  layout->m_nRtl = rtl;
  layout->m_pOwner = owner;
  // A key text of another length means the text was not stored whole. A failed build is not filed,
  // so the next request tries again.
  if (layout->m_strKeyText.GetLength() != count || !JxBuildTextLayout(*this, *layout)) return {};
  auto* entry = new Jx_LayoutEntry;
  entry->m_nHash = hash;
  entry->layout = layout;
  m_pTables->layouts.Add(entry);
  m_pTables->layouts.Grow();
  return layout;
}

Jx_TextLayoutPtr Jx_VGFontFace::GetTextLayoutItems(const Jx_XString& text, int letterSpacing, int wordSpacing,
                                                   int tabSize, int rtl, const void* owner) {
  return GetTextLayout(text.GetData(), text.GetLength(), letterSpacing, wordSpacing, tabSize, rtl, owner);
}

int Jx_VGFontFace::RemoveTextLayout(const char16_t* text, int count, int letterSpacing, int wordSpacing, int,
                                    int rtl, const void* owner) {
  if (!text || count < 0) return 0;
  const uint32_t hash = JxTextLayoutHash(text, count, rtl, owner);
  const std::u16string_view units(text, static_cast<size_t>(count));
  std::vector<Jx_LayoutEntry*> gone;
  {
    Jx_AutoLock hold(FontLock());
    m_pTables->layouts.RemoveIf(
        [&](const Jx_LayoutEntry* e) {
          const TextLayout& l = *e->layout;
          // Testing gone.empty() stops at the first match, so one call takes out at most one
          // entry.
          return gone.empty() && e->m_nHash == hash && l.m_nLetterSpacing == letterSpacing &&
                 l.m_nWordSpacing == wordSpacing && l.m_nRtl == rtl && l.m_pOwner == owner &&
                 l.m_strKeyText.View() == units;
        },
        [&](Jx_LayoutEntry* e) { gone.push_back(e); });
    if (!gone.empty()) m_pTables->layouts.Shrink();
  }
  for (Jx_LayoutEntry* e : gone) delete e;
  return gone.empty() ? 0 : 1;
}

int Jx_VGFontFace::RemoveTextLayout(const Jx_XString& text, int letterSpacing, int wordSpacing, int tabSize, int rtl,
                                    const void* owner) {
  return RemoveTextLayout(text.GetData(), text.GetLength(), letterSpacing, wordSpacing, tabSize, rtl, owner);
}

int Jx_VGFontFace::RemoveOwnerTextLayouts(const void* owner) {
  std::vector<Jx_LayoutEntry*> gone;
  {
    Jx_AutoLock hold(FontLock());
    m_pTables->layouts.RemoveIf([&](const Jx_LayoutEntry* e) { return e->layout->m_pOwner == owner; },
                                [&](Jx_LayoutEntry* e) { gone.push_back(e); });
    if (!gone.empty()) m_pTables->layouts.Shrink();
  }
  for (Jx_LayoutEntry* e : gone) delete e;
  return static_cast<int>(gone.size());
}

void Jx_VGFontFace::FreeFontManager() {
  std::vector<FaceEntry*> faces;
  {
    Jx_AutoLock hold(FontLock());
    if (g_faces) {
      g_faces->ForEach([&](FaceEntry* e) { faces.push_back(e); });
      g_faces->Clear();
    }
  }
  // Each face's destructor takes the font lock itself. The faces must be gone before
  // FT_Done_FreeType, which destroys those still open in the library and would leave their handles
  // dangling.
  for (FaceEntry* e : faces) {
    delete e->face;
    delete e;
  }
  {
    Jx_AutoLock hold(FontLock());
    if (g_ftLibrary) FT_Done_FreeType(g_ftLibrary);
    g_ftLibrary = nullptr;
  }
  // The shaped runs point at the measuring faces, so they go first.
  ShapedRunCache::RemoveAll();
  FaceCache::RemoveAll();
}
