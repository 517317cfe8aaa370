// Render-internal: drop shadows, the blurred, tinted and offset copy of a
// shape drawn beneath it.
#ifndef JX_RENDERSHADOW_H
#define JX_RENDERSHADOW_H

#include "render/jx_rendercontent.h"

// Draws the shadow of what JxRenderDrawContent would draw with the paint.
void JxRenderDrawShadow(cairo_t* cr, const Jx_RenderPaint& paint, bool stroke, const Jx_RenderShapeRef& shape);

#endif  // JX_RENDERSHADOW_H
