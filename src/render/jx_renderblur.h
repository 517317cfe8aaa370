// Render-internal: the Gaussian blur of shadow masks.
#ifndef JX_RENDERBLUR_H
#define JX_RENDERBLUR_H

#include <cstdint>

// Separable Gaussian blur of an 8-bit alpha plane, zero outside. Narrow
// blurs take the exact kernel, wide ones three box averages.
void JxRenderBlurAlpha(uint8_t* data, int width, int height, int stride, double sigma);

// How many planes JxRenderBlurAlpha has blurred in this process (any
// thread): what a kept mask spares shows in it.
uint64_t JxRenderBlurCount();

#endif  // JX_RENDERBLUR_H
