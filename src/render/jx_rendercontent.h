// Render-internal: drawing one shape with a paint on a Cairo context (the
// colour or shader, the blend operator, the stroke's pen, stamped strokes),
// shared by the canvas and its shadows. Only this folder's sources include
// it, as it brings cairo.h along.
#ifndef JX_RENDERCONTENT_H
#define JX_RENDERCONTENT_H

#include <cairo.h>

#include "render/jx_renderglyphrun.h"
#include "render/jx_renderpaint.h"
#include "render/jx_renderpath.h"

// A shape to draw: appends its path to the context. Refers to a callable
// that outlives it (a lambda of the calling statement).
class Jx_RenderShapeRef {
 public:
  template <class F>
  Jx_RenderShapeRef(const F& f)  // NOLINT: made from lambdas in place
      : m_pObject(&f), m_pCall([](const void* o, cairo_t* cr) { (*static_cast<const F*>(o))(cr); }) {}
  void operator()(cairo_t* cr) const { m_pCall(m_pObject, cr); }

 private:
  const void* m_pObject;
  void (*m_pCall)(const void*, cairo_t*);
};

void JxRenderSetColour(cairo_t* cr, Jx_Colorref c);
// Device-space bounds (left, top, right, bottom) of a user-space box.
void JxRenderDeviceBounds(cairo_t* cr, double x1, double y1, double x2, double y2, double out[4]);
// Device-space bounds of the context's clip extents.
void JxRenderClipDeviceBounds(cairo_t* cr, double out[4]);
// Whether the matrix only moves: user units map to device pixels 1:1.
bool JxRenderMovesOnly(const cairo_matrix_t& m);
// Whether the surface's device scale is 1 on both axes.
bool JxRenderUnscaled(cairo_surface_t* surface);
// The Cairo operator of a blend mode (over for an unknown one).
cairo_operator_t JxRenderOperatorFor(int blendMode);
// Draws the shape filled, or stroked with the paint's pen when `stroke`.
void JxRenderDrawContent(cairo_t* cr, const Jx_RenderPaint& paint, bool stroke, const Jx_RenderShapeRef& shape);
// Whether the operator reaches past the shape drawn (to the whole clip).
bool JxRenderIsUnboundedOperator(cairo_operator_t op);
// Shows the runs' glyphs with the context's source and operator through
// the fonts' glyph caches, leaving out glyphs that cannot reach the clip.
void JxRenderShowGlyphRuns(cairo_t* cr, const Jx_RenderGlyphRun* const* runs, int count, double x, double y);
// Device pixels that showing the runs can touch: the ink boxes of the
// glyphs that JxRenderShowGlyphRuns would show under the current clip,
// with a pixel to spare on every side, as left, top, right, bottom (empty
// when no glyph would be drawn). Leaves the last run's font on the context.
void JxRenderGlyphRunsDeviceBounds(cairo_t* cr, const Jx_RenderGlyphRun* const* runs, int count, double x, double y,
                                   double out[4]);
// Appends the rounded rectangle's outline to the context's path, as
// Jx_RenderPath::AddRRect adds it.
void JxRenderAppendRRect(cairo_t* cr, const Jx_RenderRRect& rrect);
// Sets the paint's pen (width, caps, joins, dashes) on the context.
void JxRenderApplyStroke(cairo_t* cr, const Jx_RenderPaint& paint);

#endif  // JX_RENDERCONTENT_H
