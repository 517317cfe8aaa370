// Render-internal: drop shadows, the blurred, tinted and offset copy of a
// shape drawn beneath it.
#ifndef JX_RENDERSHADOW_H
#define JX_RENDERSHADOW_H

#include "render/jx_rendercontent.h"

// Draws the shadow of what JxRenderDrawContent would draw with the paint.
void JxRenderDrawShadow(cairo_t* cr, const Jx_RenderPaint& paint, bool stroke, const Jx_RenderShapeRef& shape);

// Draws the shadow of the filled shape only where the shape itself is not
// (whole pixels, the shape taken without anti-aliasing), as the shadow
// drawn under a clip that leaves the shape out would show. Shapes met
// before at the same place within a pixel, blur and offset take their
// blurred mask from a cache shared by every canvas. False, drawing
// nothing, where that cannot be used (a transform other than a move,
// a shader, a stroke, a sub-pixel offset, a large mask): the caller then
// clips and draws the shadow itself. `area`, when given, is the user-space
// rectangle that the filled shape covers, its edges on 1/256 of a device
// pixel (a rectangle or a rounded rectangle whose corners fit): it spares
// measuring the shape.
bool JxRenderDrawShadowBeside(cairo_t* cr, const Jx_RenderPaint& paint, const Jx_RenderShapeRef& shape,
                              const Jx_RectF* area = nullptr);

#endif  // JX_RENDERSHADOW_H
