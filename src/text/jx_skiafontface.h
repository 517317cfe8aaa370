// Font faces for shaping, measuring and drawing: one per distinct font
// information, resolved by family matching (with style suffixes in family
// names and a last-resort family), kept in a process-wide cache for the
// life of the process.
#ifndef JX_SKIAFONTFACE_H
#define JX_SKIAFONTFACE_H

#include <cstdint>

#include "basic/jx_lock.h"
#include "basic/jx_vgfontinfo.h"
#include "basic/jx_xstring.h"

struct Jx_Typeface;
struct ShapedRun;

// Metrics at the face's size in pixels: ascent negative above the
// baseline, descent positive below it.
struct Jx_FontMetrics {
  float ascent = 0;
  float descent = 0;
  float capHeight = 0;
};

class Jx_SkiaFontFace {
 public:
  Jx_SkiaFontFace() = default;
  virtual ~Jx_SkiaFontFace();
  Jx_SkiaFontFace(const Jx_SkiaFontFace&) = delete;
  Jx_SkiaFontFace& operator=(const Jx_SkiaFontFace&) = delete;

  // Resolves the typeface and fills the metrics; a face that opened has a
  // typeface whenever any font is installed.
  virtual bool Open() { return false; }
  // Shapes the run text at the size (pixels), advancing pen; see the
  // shaping kinds.
  virtual void ShapeRun(const char16_t* text, int length, float size, int letterSpacing, int wordSpacing,
                        int tabSize, float& pen, float tabOrigin, ShapedRun& run, bool floorSpaces) const;

  // The normalised list of a face list: each name replaced by the family
  // the font manager matches for it in the style of the flags, or kept
  // when nothing matches; joined by ",".
  static Jx_XString GetNormalizedFontFaceName(const Jx_XString& faceList, int flags);
  // The family the font manager offers for the character in the style of
  // the font's face; no block when none has it.
  static Jx_XString GetFallbackFontFaceName(uint32_t character, const Jx_VGFontInfo& font);
  // Installs the normaliser and the design height table into the font
  // information, and reads the screen's resolution (which the port then
  // keeps for the process). Sizes in points become CSS pixels, 96 to the
  // inch; the resolution reaches text once, through the windows' device
  // pixel ratio: 12 points are 16 CSS pixels everywhere and 32 device
  // pixels on a screen of 192 dots per inch. Call on the UI thread before
  // the first font information is built; the normaliser alone is installed
  // when the library loads.
  static void Startup();

  Jx_VGFontInfo GetFontInfo() const;
  float GetSize() const { return static_cast<float>(m_nHeight < 0 ? -m_nHeight : m_nHeight); }

  Jx_XString m_strFaceName;
  Jx_XString m_strNormalizedFaceName;
  int32_t m_nHeight = 0;
  uint32_t m_nFlags = 0;
  Jx_FontMetrics m_Metrics;
  const Jx_Typeface* m_pTypeface = nullptr;
};

class Jx_SkiaShapingFontFace : public Jx_SkiaFontFace {
 public:
  bool Open() override;
  // HarfBuzz shaping; glyph i takes its advance rule from text unit i.
  void ShapeRun(const char16_t* text, int length, float size, int letterSpacing, int wordSpacing, int tabSize,
                float& pen, float tabOrigin, ShapedRun& run, bool floorSpaces) const override;
};

// Faces of the legacy Korean families: characters map to glyphs one to
// one, without shaping.
class Jx_SkiaLegacyFontFace : public Jx_SkiaFontFace {
 public:
  bool Open() override;
  void ShapeRun(const char16_t* text, int length, float size, int letterSpacing, int wordSpacing, int tabSize,
                float& pen, float tabOrigin, ShapedRun& run, bool floorSpaces) const override;
};

class FaceCache {
 public:
  // The face of the font information, made and opened on first use; null
  // when its first normalised name has no block.
  static Jx_SkiaFontFace* GetFace(const Jx_VGFontInfo& font);
  // Adds the face under a copy of the font information and takes it;
  // false, and the face left to the caller, when an equal key is present.
  static bool Insert(const Jx_VGFontInfo& font, Jx_SkiaFontFace* face);
  // Frees every face. Only when nothing uses faces any more (exit).
  static void RemoveAll();
  // The face-cache lock. Taken after the run-cache lock, never before.
  static Jx_ThreadMutex& Lock();
};

// Style from the flags: the weight bits in their order of precedence,
// oblique for italic, normal width.
struct Jx_FontStyle;
Jx_FontStyle JxFontStyleFromFlags(uint32_t flags);

#endif  // JX_SKIAFONTFACE_H
