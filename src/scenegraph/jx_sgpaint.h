// The opacity stack that the painting walk carries down the tree: its top
// is the opacity (0-255) every drawing call of the content painting
// multiplies in; an empty stack means opaque. Controls and step clones
// push on entry and pop on exit, so the stack is empty between repaints.
#ifndef JX_SGPAINT_H
#define JX_SGPAINT_H

#include <cstdint>

#include "scenegraph/jx_sgforward.h"

// The current opacity of the graph (255 for null or an empty stack).
uint8_t JxSGCurrentOpacity(Jx_SceneGraph* graph);
// Pushes percent (clamped to 0..100) of the current opacity: the value
// v = (int)(current / 255 x percent), clamped, pushed as v x 2.55 rounded
// half away from zero. The pushed value.
uint8_t JxSGPushOpacity(Jx_SceneGraph* graph, int32_t percent);
// Pops one value; nothing on an empty stack.
void JxSGPopOpacity(Jx_SceneGraph* graph);

// While the graph paints a frame on this thread: puts the pixels a moved
// node kept from the last frame in its new place instead of painting it.
// False when the node kept none, or they cannot be put here (the node is
// then painted).
bool JxSGPutKeptPixels(Jx_SGNode* node, Jx_RenderCanvas* canvas);

#endif  // JX_SGPAINT_H
