// Editing faces and their text layouts.
//
// Every font information can have an editing face: a process-wide table
// maps each distinct Jx_VGFontInfo to one Jx_VGFontFace, which owns a
// FreeType font opened at the font's height, its metrics, a table of
// rendered glyph images (one per cluster key) and a table of text layouts.
// A text layout is a paragraph itemised by bidirectional level and script,
// put in visual order, shaped run by run with HarfBuzz (falling back to
// other fonts for characters the face lacks) and cut into one glyph item per
// cluster, in visual order, with a per-character map back to the items.
// Right-to-left edit engines place their caret and selection with the items
// and draw the glyph images; right-to-left text nodes and edit engines drop
// their layouts when they change or go away.
//
// Threads, locks and lifetimes:
// - One process-wide recursive lock, the font lock (FontLock), guards the
//   face table, face creation, every layout table and every glyph-image
//   table. GetTextLayout holds it through a whole build. Lock order: the
//   font lock first, then the face-cache and run-cache locks, never the
//   reverse (no code holding those two calls in here).
// - Layouts are counted (Jx_Object): GetTextLayout and GetTextLayoutItems
//   hand out a reference. The face's table holds one; removal drops only
//   that one, so a thread that still holds a reference (the pre-render
//   thread drawing) keeps reading its items safely after the owner removed
//   the layout on the UI thread. A layout is immutable once returned.
// - Glyph images live as long as their face and never move; a pointer from
//   GetGlyphImage stays valid until FreeFontManager.
// - Faces live until FreeFontManager, which runs only after the pre-render
//   thread has stopped (launcher exit, library clean-up).
#ifndef JX_VGFONTFACE_H
#define JX_VGFONTFACE_H

#include <cstdint>
#include <vector>

#include "basic/jx_lock.h"
#include "basic/jx_object.h"
#include "basic/jx_objectptr.h"
#include "basic/jx_vgfontinfo.h"
#include "basic/jx_xstring.h"
#include "render/jx_rect.h"
#include "render/jx_renderforward.h"

struct Jx_Typeface;
class Jx_VGFontFace;

// The rendered image of one cluster, shared by every layout of the face
// whose cluster has the same key.
struct Jx_GlyphImage {
  // Black box in pixels and the pen advance the cluster takes. A cluster
  // rendered from its glyphs (and a line break) has the line's box, and its
  // origin y is the baseline's distance from the box's top. A character
  // that shaping left without a glyph has its ink box, and its origin is
  // the box's left and top from the pen on the baseline (y up); a
  // surrogate pair or a Thaana letter of that kind is drawn as a line
  // again (origin as for clusters).
  uint32_t m_nBlackBoxX = 0;
  uint32_t m_nBlackBoxY = 0;
  int32_t m_nOriginX = 0;
  int32_t m_nOriginY = 0;
  int16_t m_nCellIncX = 0;
  int16_t m_nCellIncY = 0;
  // Coverage, one byte per pixel (0..255), m_nBlackBoxY rows of m_nStride
  // bytes (a multiple of 4). Null for line breaks and inkless clusters.
  uint8_t* m_pBits = nullptr;
  int32_t m_nStride = 0;
};

// One cluster of a layout. The rectangle is (0, 0, width, line height):
// the pen advance of the item including spacing and the tab rule.
struct Jx_GlyphItem {
  Jx_Rect m_Rect;
  // First and last character index of the cluster in the layout's text.
  int32_t m_nFirstChar = 0;
  int32_t m_nLastChar = 0;
  // 1 when the item's run goes right to left.
  uint8_t m_bRtl = 0;
  // The UTF-16 unit at the cluster's lowest index.
  uint32_t m_nCharacter = 0;
  // Glyphs of the cluster inside its run.
  int32_t m_nFirstGlyph = 0;
  int32_t m_nGlyphCount = 0;
  uint32_t m_nClusterKey = 0;
  // Index of the run in TextLayout::m_aRuns.
  int32_t m_nRun = -1;
  // The glyph image of the cluster key (owned by the face).
  const Jx_GlyphImage* m_pImage = nullptr;
};

// The items in visual order, and for every character of the layout's text
// the index of the item that covers it.
struct Jx_TextLayoutItems {
  std::vector<Jx_GlyphItem> m_aItems;
  std::vector<int32_t> m_aCharItems;
};

// A shaped run: one bidirectional level and script, one font.
struct Jx_TextLayoutRun {
  int32_t m_nStart = 0;
  int32_t m_nLength = 0;
  // Embedding level; odd goes right to left.
  uint8_t m_nLevel = 0;
  // HarfBuzz script tag of the run (0 when undetermined).
  uint32_t m_nScript = 0;
  // One entry per character: the run's glyph index of its cluster start.
  std::vector<uint16_t> m_aLogClusters;
  std::vector<uint32_t> m_aGlyphs;
  // Whole-pixel advances and offsets (x right, y down).
  std::vector<int32_t> m_aAdvances;
  std::vector<int32_t> m_aOffsetX;
  std::vector<int32_t> m_aOffsetY;
  // The font the run was shaped in: the face's own unless shaping fell
  // back to another typeface.
  const Jx_Typeface* m_pTypeface = nullptr;
};

class TextLayout : public Jx_Object {
 public:
  TextLayout() = default;
  ~TextLayout() override;
  TextLayout(const TextLayout&) = delete;
  TextLayout& operator=(const TextLayout&) = delete;

  // The glyph image of item `index`; null outside the items or when the
  // item has no run or image.
  const Jx_GlyphImage* GetGlyphImage(int index) const;

  Jx_TextLayoutItems m_Items;
  Jx_VGFontFace* m_pFace = nullptr;
  // The laid-out text: every TAB a space when the tab size is 1 or more.
  Jx_XString m_strText;
  // The text as requested (part of the identity).
  Jx_XString m_strKeyText;
  // Runs in logical order; m_aVisualToLogical / m_aLogicalToVisual map
  // between run positions.
  std::vector<Jx_TextLayoutRun> m_aRuns;
  std::vector<uint8_t> m_aLevels;
  std::vector<int32_t> m_aVisualToLogical;
  std::vector<int32_t> m_aLogicalToVisual;
  int32_t m_nTabSize = 0;
  int32_t m_nLetterSpacing = 0;
  int32_t m_nWordSpacing = 0;
  int32_t m_nRtl = 0;
  // Identity (the key); never dereferenced.
  const void* m_pOwner = nullptr;
};

using Jx_TextLayoutPtr = Jx_ObjectPtrT<TextLayout>;

class Jx_VGFontFace {
 public:
  Jx_VGFontFace();
  ~Jx_VGFontFace();
  Jx_VGFontFace(const Jx_VGFontFace&) = delete;
  Jx_VGFontFace& operator=(const Jx_VGFontFace&) = delete;

  // The face of the font information, found or made in the process-wide
  // table (the table owns it); null when the first face name is absent.
  // A face whose font could not be opened is kept with no font, and its
  // layouts fail.
  static Jx_VGFontFace* GetFontFace(const Jx_VGFontInfo& font);

  // The layout of the first `count` units of the text with these
  // spacings, tab size, direction (low five bits: base level) and owner,
  // found or built under the font lock. Null when it cannot be built (no
  // font, empty text). The tab size is stored but not part of the
  // identity: a request that differs only in it gets the cached layout.
  Jx_TextLayoutPtr GetTextLayout(const char16_t* text, int count, int letterSpacing, int wordSpacing, int tabSize,
                                 int rtl, const void* owner);
  // GetTextLayout with the whole text. The items are result->m_Items.
  Jx_TextLayoutPtr GetTextLayoutItems(const Jx_XString& text, int letterSpacing, int wordSpacing, int tabSize,
                                      int rtl, const void* owner);
  // Removes the layout of that identity (tab size ignored); 1 when one
  // was removed, else 0. Holders of a reference keep theirs.
  int RemoveTextLayout(const char16_t* text, int count, int letterSpacing, int wordSpacing, int tabSize, int rtl,
                       const void* owner);
  int RemoveTextLayout(const Jx_XString& text, int letterSpacing, int wordSpacing, int tabSize, int rtl,
                       const void* owner);
  // Removes every layout of the owner; returns how many.
  int RemoveOwnerTextLayouts(const void* owner);

  // Destroys every face of the process (and the shaped runs and faces of
  // the measuring side). Only when no other thread uses text any more.
  static void FreeFontManager();
  // The font lock. What it guards (listed at the top) is reached through
  // each face's tables and by the layout builder, so nothing names it.
  static Jx_ThreadMutex& FontLock();

  bool HasFont() const { return m_pFont != nullptr; }

  Jx_VGFontInfo m_FontInfo;
  // Metrics of the font in pixels: cell height, ascent, descent, internal
  // leading (cell height minus em height), widest advance.
  int32_t m_nHeight = 0;
  int32_t m_nAscent = 0;
  int32_t m_nDescent = 0;
  int32_t m_nInternalLeading = 0;
  int32_t m_nMaxCharWidth = 0;

  // Internal: the opened font (FreeType face and shaping font) and the
  // tables; defined in the sources.
  struct Font;
  struct Tables;
  Font* m_pFont = nullptr;
  Tables* m_pTables = nullptr;
};

#endif  // JX_VGFONTFACE_H
