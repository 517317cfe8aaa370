// Inside the editing faces: opened fonts, the chained tables, and the
// layout builder. Only jx_vgfontface.cpp and jx_textlayout.cpp include it.
#ifndef JX_VGFONTFACE_INTERNAL_H
#define JX_VGFONTFACE_INTERNAL_H

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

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

// A chained hash table with the growth the face and layout tables share:
// 5 buckets to start, grown to buckets + entries when the entries outnumber
// the buckets, rebuilt with max(n, 5) buckets by Rehash.
template <typename Entry>
class Jx_ChainedTable {
 public:
  Jx_ChainedTable() : m_aBuckets(5, nullptr) {}
  ~Jx_ChainedTable() = default;
  Jx_ChainedTable(const Jx_ChainedTable&) = delete;
  Jx_ChainedTable& operator=(const Jx_ChainedTable&) = delete;

  template <typename Match>
  Entry* Find(uint32_t hash, Match match) const {
    for (Entry* e = m_aBuckets[hash % m_aBuckets.size()]; e; e = e->next)
      if (e->hash == hash && match(*e)) return e;
    return nullptr;
  }
  void Insert(Entry* entry) {
    Link(entry);
    ++m_nCount;
    if (m_nCount > m_aBuckets.size()) Rehash(m_aBuckets.size() + m_nCount);
  }
  // Unlinks every entry the predicate accepts and hands each to `take`;
  // shrinks below a quarter load. Returns how many went.
  template <typename Pred, typename Take>
  int RemoveIf(Pred pred, Take take) {
    int removed = 0;
    for (Entry*& head : m_aBuckets) {
      for (Entry** link = &head; *link;) {
        Entry* e = *link;
        if (!pred(*e)) {
          link = &e->next;
          continue;
        }
        *link = e->next;
        --m_nCount;
        ++removed;
        take(e);
      }
    }
    if (removed && m_nCount < m_aBuckets.size() / 4) Rehash(m_nCount);
    return removed;
  }
  void Rehash(size_t n) {
    if (n < 5) n = 5;
    if (n == m_aBuckets.size()) return;
    std::vector<Entry*> old(n, nullptr);
    old.swap(m_aBuckets);
    for (Entry* head : old)
      while (head) {
        Entry* next = head->next;
        Link(head);
        head = next;
      }
  }
  size_t Count() const { return m_nCount; }
  size_t Buckets() const { return m_aBuckets.size(); }

 private:
  void Link(Entry* entry) {
    Entry*& head = m_aBuckets[entry->hash % m_aBuckets.size()];
    entry->next = head;
    head = entry;
  }
  std::vector<Entry*> m_aBuckets;
  size_t m_nCount = 0;
};

struct Jx_LayoutEntry {
  uint32_t hash = 0;
  Jx_LayoutEntry* next = nullptr;
  // The table's reference.
  Jx_TextLayoutPtr layout;
};

struct Jx_VGFontFace::Tables {
  Jx_ChainedTable<Jx_LayoutEntry> layouts;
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
