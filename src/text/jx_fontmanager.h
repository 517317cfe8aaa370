// The font manager of the text subsystem: family and character matching
// over fontconfig, and the typefaces it answers with (one per font file and
// face index, kept for the life of the process).
//
// fontconfig always names some font; an answer counts only when the font
// really carries the family asked for (one of its family names, or a family
// that the configuration binds to it as an equal substitute), or the
// character asked for. Callers thus see "no match" where there is none.
#ifndef JX_FONTMANAGER_H
#define JX_FONTMANAGER_H

#include <cstdint>
#include <string>
#include <vector>

#include "render/jx_renderglyphrun.h"

typedef struct hb_face_t hb_face_t;
typedef struct hb_font_t hb_font_t;

// Weight 0..1000 (400 regular), width 1..9 (5 normal), slant 0 upright,
// 1 italic, 2 oblique.
struct Jx_FontStyle {
  int weight = 400;
  int width = 5;
  int slant = 0;
};

struct Jx_Typeface {
  std::string file;
  int index = 0;
  std::vector<std::string> families;
  Jx_FontStyle style;
  // Shaping font at a scale of 512 units per em on both axes; immutable,
  // so threads share it.
  hb_face_t* hbFace = nullptr;
  hb_font_t* hbFont = nullptr;
  Jx_RenderTypeface render;

  bool HasGlyph(uint32_t codePoint) const;
  // Nominal glyph, 0 when the typeface has none.
  uint32_t GlyphOf(uint32_t codePoint) const;
};

struct Jx_FontMatch {
  const Jx_Typeface* typeface = nullptr;
  // The family name under which it matched (the typeface's own spelling),
  // else its first family name.
  std::string family;
};

// Loads fontconfig's configuration and font cache on a thread of its own,
// once: start-up calls it early, so that the loading runs beside the
// engine's start instead of in front of the first text. Matching waits
// for it when it comes first.
void JxFontManagerPrepare();

// Changes whenever fontconfig's current configuration is replaced
// (rescanned) or gains application fonts: answers derived from family matching hold only
// while it stays the same.
uint64_t JxFontConfigGeneration();

// The typeface of the family in the style, or none.
Jx_FontMatch JxFontMatchFamilyStyle(const std::string& family, const Jx_FontStyle& style);
// fontconfig's best answer for the family in the style, whatever it is:
// the road of last resort. None only when no font is installed.
Jx_FontMatch JxFontMatchAny(const std::string& family, const Jx_FontStyle& style);
// A typeface that has the character, preferring the family (may be empty)
// and the style; none when no installed font has it.
Jx_FontMatch JxFontMatchFamilyStyleCharacter(const std::string& family, const Jx_FontStyle& style,
                                             uint32_t codePoint);

#endif  // JX_FONTMANAGER_H
