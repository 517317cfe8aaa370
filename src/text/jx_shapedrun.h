// Shaped runs: a line of text cut into runs of one face each (falling back
// per character to other faces), put in visual order for right-to-left
// text, and shaped into positioned glyphs with letter spacing, word spacing
// and tab stops applied.
#ifndef JX_SHAPEDRUN_H
#define JX_SHAPEDRUN_H

#include <cstdint>
#include <vector>

#include "basic/jx_vgfontinfo.h"
#include "basic/jx_xstring.h"
#include "render/jx_renderforward.h"

class Jx_SkiaFontFace;

struct ShapedRun {
  // UTF-16 index of the run's first unit in the (reordered) text.
  int32_t start = 0;
  // Not owned: faces live in the face cache.
  Jx_SkiaFontFace* face = nullptr;
  // The shaped glyphs; owned, may be absent.
  Jx_RenderGlyphRun* blob = nullptr;
  float size = 0;
  float startX = 0;
  float endX = 0;
};

// Runs in text order, which for right-to-left text is visual order. The
// pen positions start at 0 and run on from run to run.
struct ShapedRunArray {
  ShapedRunArray() = default;
  ~ShapedRunArray();
  ShapedRunArray(const ShapedRunArray&) = delete;
  ShapedRunArray& operator=(const ShapedRunArray&) = delete;

  ShapedRun* GetLast() { return m_aRuns.empty() ? nullptr : &m_aRuns.back(); }
  int GetSize() const { return static_cast<int>(m_aRuns.size()); }
  const ShapedRun& operator[](int i) const { return m_aRuns[static_cast<size_t>(i)]; }

  std::vector<ShapedRun> m_aRuns;
};

// Releases every run's glyphs and the element storage; the array record
// stays, empty.
void FreeShapedRunArray(ShapedRunArray* array);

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

// Appends the runs of the text; nothing when the font has no face.
void ItemizeRuns(const Jx_XString& text, const Jx_VGFontInfo& font, ShapedRunArray& runs, bool rtl);
// Shapes every run that ItemizeRuns made for the same text and flag.
void ShapeRuns(const Jx_XString& text, const Jx_VGFontInfo& font, int letterSpacing, int wordSpacing, int tabSize,
               float tabOrigin, bool rtl, ShapedRunArray& runs);

// The pen rule of one glyph: w is its advance, unit the text unit it
// stands for. Shared by both face kinds.
void JxAdvancePen(char16_t unit, float w, int letterSpacing, int wordSpacing, int tabSize, float tabOrigin,
                  bool floorSpaces, float& pen);

#endif  // JX_SHAPEDRUN_H
