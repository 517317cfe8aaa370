// Shaped runs: a line of text cut into runs of one face each (falling back
// per character to other faces) and shaped into positioned glyphs with
// letter spacing, word spacing and tab stops applied. A text with a
// right-to-left character, or one laid out on a right-to-left base, goes
// through the bidirectional algorithm first: its runs are also of one
// embedding level and one script each, each shaped whole in its own
// direction, and put in visual order. Other text takes no such pass.
#ifndef JX_SHAPEDRUN_H
#define JX_SHAPEDRUN_H

#include <cstdint>
#include <vector>

#include "basic/jx_vgfontinfo.h"
#include "basic/jx_xstring.h"
#include "render/jx_renderforward.h"

class Jx_SkiaFontFace;

struct ShapedRun {
  // The run's units [start, end) in the text, in logical order.
  int32_t start = 0;
  int32_t end = 0;
  // Not owned: faces live in the face cache.
  Jx_SkiaFontFace* face = nullptr;
  // The shaped glyphs; owned, may be absent.
  Jx_RenderGlyphRun* blob = nullptr;
  float size = 0;
  float startX = 0;
  float endX = 0;
  // Embedding level (odd: shaped right to left) and the script it was
  // shaped as (a HarfBuzz script tag); both 0 for text shaped without the
  // bidirectional pass.
  uint8_t level = 0;
  uint32_t script = 0;
  // After the bidirectional pass, for each glyph of the blob: the index of
  // the first unit of its cluster and the pen advance it took.
  std::vector<int32_t> clusters;
  std::vector<float> advances;
};

// Runs in visual order (text order for text without the bidirectional
// pass). The pen positions start at 0 and run on from run to run.
struct ShapedRunArray {
  ShapedRunArray() = default;
  ~ShapedRunArray();
  ShapedRunArray(const ShapedRunArray&) = delete;
  ShapedRunArray& operator=(const ShapedRunArray&) = delete;

  ShapedRun* GetLast() { return m_aRuns.empty() ? nullptr : &m_aRuns.back(); }
  int GetSize() const { return static_cast<int>(m_aRuns.size()); }
  const ShapedRun& operator[](int i) const { return m_aRuns[static_cast<size_t>(i)]; }

  std::vector<ShapedRun> m_aRuns;
  // The runs went through the bidirectional pass (levels, clusters).
  bool m_bBidi = false;
  // The base level the pass took: 1 for a right-to-left paragraph.
  uint8_t m_nBaseLevel = 0;
};

// Releases every run's glyphs and the element storage; the array record
// stays, empty.
void FreeShapedRunArray(ShapedRunArray* array);

// How far the ink of the shaped glyphs reaches above and below their
// baseline, in pixels (0 and 0 without glyphs). Marks stacked over a
// letter can reach beyond the font's ascent.
void JxShapedRunsInk(const ShapedRunArray& runs, float* above, float* below);

// Visual order for a right-to-left paragraph, with the embedding level of
// every code point, listed from the last logical character to the first.
// An empty text, or a failure of the bidirectional algorithm, gives the
// text unchanged and no levels.
Jx_XString ReorderBidiText(const Jx_XString& text, std::vector<int32_t>* levels);
// "LTR", "RTL", "AL", "EN", "AN", "ES", "ET", "CS", "NSM", "BN", "B", "S",
// "WS", "ON", "LRE", "RLE", "PDF", "LRO", "RLO", "LRI", "RLI", "FSI",
// "PDI", else "Unknown".
const char* GetBidiClassName(uint32_t codePoint);
// "B", "S", "WS" and "ON".
bool IsNeutralBidiClass(const char* name);

// Whether a text needs the bidirectional pass on a left-to-right base: it
// holds a right-to-left character (Hebrew, Arabic and the like) or a
// right-to-left embedding, override or isolate.
bool JxTextHasRtl(const char16_t* text, int length);

// Appends the runs of the text, in logical order; nothing when the font has
// no face. rtl: the paragraph's base direction is right to left.
void ItemizeRuns(const Jx_XString& text, const Jx_VGFontInfo& font, ShapedRunArray& runs, bool rtl);
// Shapes every run that ItemizeRuns made for the same text and flag, and
// puts the runs in visual order. Spaces end on a whole pixel with the flag
// set, and in every text that takes the bidirectional pass.
void ShapeRuns(const Jx_XString& text, const Jx_VGFontInfo& font, int letterSpacing, int wordSpacing, int tabSize,
               float tabOrigin, bool rtl, ShapedRunArray& runs);

// The pen rule of one glyph: w is its advance, unit the text unit it
// stands for. Shared by both face kinds.
void JxAdvancePen(char16_t unit, float w, int letterSpacing, int wordSpacing, int tabSize, float tabOrigin,
                  bool floorSpaces, float& pen);

#endif  // JX_SHAPEDRUN_H
