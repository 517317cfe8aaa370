#include "render/jx_renderglyphrun.h"

#include <cairo-ft.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include "render/jx_renderpath.h"

namespace {

// Cairo leaves out glyphs that lie far outside the target's extents, so
// outlines are made on a context without extents and then copied.
cairo_surface_t* UnboundedSurface() {
  static cairo_surface_t* const surface = cairo_recording_surface_create(CAIRO_CONTENT_ALPHA, nullptr);
  return surface;
}

}  // namespace

Jx_RenderTypeface::Jx_RenderTypeface(const Jx_RenderTypeface& other) : m_pFace(other.m_pFace) {
  if (m_pFace) cairo_font_face_reference(m_pFace);
}

Jx_RenderTypeface& Jx_RenderTypeface::operator=(const Jx_RenderTypeface& other) {
  if (other.m_pFace) cairo_font_face_reference(other.m_pFace);
  if (m_pFace) cairo_font_face_destroy(m_pFace);
  m_pFace = other.m_pFace;
  return *this;
}

Jx_RenderTypeface::~Jx_RenderTypeface() {
  if (m_pFace) cairo_font_face_destroy(m_pFace);
}

Jx_RenderTypeface Jx_RenderTypeface::FromFile(const char* path, int index) {
  Jx_RenderTypeface result;
  if (!path || !*path) return result;
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FILE, reinterpret_cast<const FcChar8*>(path));
  FcPatternAddInteger(pattern, FC_INDEX, index);
  // Outlines exactly as designed: the shaper's advances place the glyphs.
  FcPatternAddBool(pattern, FC_HINTING, FcFalse);
  cairo_font_face_t* face = cairo_ft_font_face_create_for_pattern(pattern);
  FcPatternDestroy(pattern);
  if (cairo_font_face_status(face) != CAIRO_STATUS_SUCCESS) {
    cairo_font_face_destroy(face);
    return result;
  }
  result.m_pFace = face;
  return result;
}

void Jx_RenderPath::AddGlyphRun(const Jx_RenderGlyphRun& run, double x, double y) {
  if (run.typeface.IsEmpty() || run.glyphs.empty() || !(run.size > 0)) return;
  cairo_t* cr = cairo_create(UnboundedSurface());
  cairo_set_font_face(cr, run.typeface.Native());
  cairo_set_font_size(cr, run.size);
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_set_font_options(cr, options);
  cairo_font_options_destroy(options);
  std::vector<cairo_glyph_t> glyphs(run.glyphs.size());
  for (size_t i = 0; i < glyphs.size(); ++i) {
    glyphs[i].index = run.glyphs[i].id;
    glyphs[i].x = x + run.glyphs[i].x;
    glyphs[i].y = y + run.glyphs[i].y;
  }
  cairo_glyph_path(cr, glyphs.data(), static_cast<int>(glyphs.size()));
  cairo_path_t* path = cairo_copy_path(cr);
  if (path->status == CAIRO_STATUS_SUCCESS && path->num_data > 0) cairo_append_path(m_pBuilder, path);
  cairo_path_destroy(path);
  cairo_destroy(cr);
}
