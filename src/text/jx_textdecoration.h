// The decoration lines (underline, overline, strike-out) under, over and
// through a drawn stretch of text, shared by the text drawing families.
#ifndef JX_TEXTDECORATION_H
#define JX_TEXTDECORATION_H

#include <cstdint>

#include "render/jx_renderforward.h"

// The lines the font's flags ask for, from x + start to x + end at the
// baseline y; size is the glyph size of the first run.
void DrawDecorations(Jx_RenderCanvas& canvas, const Jx_RenderPaint& textPaint, uint32_t flags, float size, int x,
                     int y, float start, float end);

#endif  // JX_TEXTDECORATION_H
