// Render-internal: stamped strokes, a pen that draws a row of filled circles
// along the path instead of a line.
#ifndef JX_RENDERSTAMP_H
#define JX_RENDERSTAMP_H

#include <cairo.h>

// Replaces the current path by circles of the diameter, one every `advance`
// along each contour, the top-left of each circle's square on the contour.
void JxRenderReplaceWithStamps(cairo_t* cr, double diameter, double advance);

#endif  // JX_RENDERSTAMP_H
