// The default stretch routine of raw images: a bilinear resampler on 16.16
// fixed-point positions with 7-bit weights, integer arithmetic only.
#ifndef JX_BILINEARSTRETCH_H
#define JX_BILINEARSTRETCH_H

#include <cstdint>

// A stretch routine writes a destination rectangle of 32-bit pixels from a
// source rectangle of 32-bit pixels. Both pointers point at the top-left
// pixel of their rectangle; the row lengths (in pixels) let the rectangles
// lie inside larger images. REQUIRES: both rectangles lie wholly inside
// their images.
typedef void (*Jx_StretchProc)(const uint32_t* source, uint32_t* destination, int sourceWidth,
                               int sourceHeight, int destinationWidth, int destinationHeight,
                               int sourceRowLength, int destinationRowLength);

// Writes nothing when a size is 0 or less; copies rows bit for bit when the
// sizes are equal. Each channel is interpolated on its own, with no
// premultiplication and no rounding, so premultiplied and straight pixels
// both come out as what they went in as. Allocates nothing.
void BilinearStretch(const uint32_t* source, uint32_t* destination, int sourceWidth,
                     int sourceHeight, int destinationWidth, int destinationHeight,
                     int sourceRowLength, int destinationRowLength);

// The instruction sets the routine can run on. It takes the widest the
// processor has; the others stay callable so that tests can hold every path
// to the pixels of the plain one.
enum class Jx_StretchPath { kScalar, kSse2, kAvx2 };
bool Jx_HasStretchPath(Jx_StretchPath path);
// As BilinearStretch, on the given path (on SSE2 when the processor lacks
// the one asked for).
void BilinearStretchWith(Jx_StretchPath path, const uint32_t* source, uint32_t* destination, int sourceWidth,
                         int sourceHeight, int destinationWidth, int destinationHeight, int sourceRowLength,
                         int destinationRowLength);

#endif  // JX_BILINEARSTRETCH_H
