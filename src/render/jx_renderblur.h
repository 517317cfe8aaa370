// Render-internal: the Gaussian blur of shadow masks.
#ifndef JX_RENDERBLUR_H
#define JX_RENDERBLUR_H

#include <cstdint>

// Separable Gaussian blur of an 8-bit alpha plane, zero outside. Narrow
// blurs take the exact kernel, wide ones three box averages.
void JxRenderBlurAlpha(uint8_t* data, int width, int height, int stride, double sigma);

#endif  // JX_RENDERBLUR_H
