#include "render/jx_renderglyphrun.h"

#include <cairo-ft.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include "render/jx_renderpath.h"

#include <algorithm>
#include <cmath>

#include "render/jx_rendercontent.h"

namespace {

// Cairo leaves out glyphs that lie far outside the target's extents, so
// outlines are made on a context without extents and then copied.
cairo_surface_t* UnboundedSurface() {
  static cairo_surface_t* const surface = cairo_recording_surface_create(CAIRO_CONTENT_ALPHA, nullptr);
  return surface;
}

// Glyphs as designed (the shaper's advances place them), smooth edges in
// grey levels whatever the target's own font options say.
const cairo_font_options_t* GlyphOptions() {
  static cairo_font_options_t* const options = [] {
    cairo_font_options_t* o = cairo_font_options_create();
    cairo_font_options_set_hint_style(o, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(o, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_antialias(o, CAIRO_ANTIALIAS_GRAY);
    return o;
  }();
  return options;
}

// Glyph positions handed to Cairo, kept per thread between calls.
std::vector<cairo_glyph_t>& GlyphScratch() {
  thread_local std::vector<cairo_glyph_t> glyphs;
  return glyphs;
}

bool IsDrawable(const Jx_RenderGlyphRun& run) {
  return !run.typeface.IsEmpty() && !run.glyphs.empty() && run.size > 0;
}

void SetFont(cairo_t* cr, const Jx_RenderGlyphRun& run) {
  cairo_set_font_face(cr, run.typeface.Native());
  cairo_set_font_size(cr, run.size);
  cairo_set_font_options(cr, GlyphOptions());
}

// Calls `each` with the glyphs of every run that can reach the clip, the
// run's font set on the context. The runs are cut to the clip first:
// far-off glyph positions would overflow the fixed-point coordinates of
// the rasteriser, and glyphs outside the clip would only be looked up to be
// thrown away.
template <class Each>
void ForGlyphsNearTheClip(cairo_t* cr, const Jx_RenderGlyphRun* const* runs, int count, double x, double y,
                          Each each) {
  double cx1, cy1, cx2, cy2;
  cairo_clip_extents(cr, &cx1, &cy1, &cx2, &cy2);
  if (!(cx2 > cx1 && cy2 > cy1)) return;
  std::vector<cairo_glyph_t>& glyphs = GlyphScratch();
  for (int r = 0; r < count; ++r) {
    const Jx_RenderGlyphRun* run = runs[r];
    if (!run || !IsDrawable(*run)) continue;
    // No glyph reaches further from its origin than a few ems.
    const double margin = 4.0 * run->size;
    const double left = cx1 - margin, right = cx2 + margin, top = cy1 - margin, bottom = cy2 + margin;
    glyphs.clear();
    for (const Jx_RenderGlyph& g : run->glyphs) {
      const double gx = x + g.x, gy = y + g.y;
      if (gx >= left && gx <= right && gy >= top && gy <= bottom) glyphs.push_back({g.id, gx, gy});
    }
    if (glyphs.empty()) continue;
    SetFont(cr, *run);
    each(glyphs);
  }
}

}  // namespace

void JxRenderShowGlyphRuns(cairo_t* cr, const Jx_RenderGlyphRun* const* runs, int count, double x, double y) {
  ForGlyphsNearTheClip(cr, runs, count, x, y, [cr](const std::vector<cairo_glyph_t>& glyphs) {
    cairo_show_glyphs(cr, glyphs.data(), static_cast<int>(glyphs.size()));
  });
}

void JxRenderGlyphRunsDeviceBounds(cairo_t* cr, const Jx_RenderGlyphRun* const* runs, int count, double x, double y,
                                   double out[4]) {
  out[0] = out[1] = HUGE_VAL;
  out[2] = out[3] = -HUGE_VAL;
  ForGlyphsNearTheClip(cr, runs, count, x, y, [cr, out](const std::vector<cairo_glyph_t>& glyphs) {
    cairo_text_extents_t e;
    cairo_glyph_extents(cr, glyphs.data(), static_cast<int>(glyphs.size()), &e);
    if (!(e.width > 0 && e.height > 0)) return;
    // The extents are measured from the first glyph's origin.
    const double left = glyphs[0].x + e.x_bearing, top = glyphs[0].y + e.y_bearing;
    double box[4];
    JxRenderDeviceBounds(cr, left, top, left + e.width, top + e.height, box);
    out[0] = std::min(out[0], box[0]);
    out[1] = std::min(out[1], box[1]);
    out[2] = std::max(out[2], box[2]);
    out[3] = std::max(out[3], box[3]);
  });
  if (!(out[2] > out[0] && out[3] > out[1])) {
    out[0] = out[1] = out[2] = out[3] = 0;
    return;
  }
  // A glyph's image covers its ink box rounded out to whole pixels.
  out[0] = std::floor(out[0]) - 1, out[1] = std::floor(out[1]) - 1;
  out[2] = std::ceil(out[2]) + 1, out[3] = std::ceil(out[3]) + 1;
}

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
  if (!IsDrawable(run)) return;
  cairo_t* cr = cairo_create(UnboundedSurface());
  SetFont(cr, run);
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
