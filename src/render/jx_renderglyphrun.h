// Shaped glyphs ready to draw: a typeface (a font file and its face index),
// a size in pixels and the glyphs with their positions from the run's
// origin. Text code shapes; this record is all the canvas needs of it.
#ifndef JX_RENDERGLYPHRUN_H
#define JX_RENDERGLYPHRUN_H

#include <cstdint>
#include <vector>

typedef struct _cairo_font_face cairo_font_face_t;

// A typeface that the canvas can draw glyphs of. Copies share it.
class Jx_RenderTypeface {
 public:
  Jx_RenderTypeface() = default;
  Jx_RenderTypeface(const Jx_RenderTypeface& other);
  Jx_RenderTypeface& operator=(const Jx_RenderTypeface& other);
  ~Jx_RenderTypeface();

  // The face at `index` of the font file; empty when the file cannot serve
  // one.
  static Jx_RenderTypeface FromFile(const char* path, int index);

  bool IsEmpty() const { return m_pFace == nullptr; }
  // Render-internal.
  cairo_font_face_t* Native() const { return m_pFace; }

 private:
  cairo_font_face_t* m_pFace = nullptr;
};

struct Jx_RenderGlyph {
  uint32_t id = 0;
  float x = 0;
  float y = 0;
};

struct Jx_RenderGlyphRun {
  Jx_RenderTypeface typeface;
  float size = 0;
  std::vector<Jx_RenderGlyph> glyphs;
};

#endif  // JX_RENDERGLYPHRUN_H
