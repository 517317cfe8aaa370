// The decoders and encoders behind Jx_ImageLoader, one file per format.
// Render-internal: only the image loader and its tests include this.
//
// Decoders append format-4 frames (bytes B, G, R, A, straight alpha, stride
// 4 x width) to a list and answer whether at least one frame was made; on a
// false answer the caller frees whatever the list holds. Every frame is
// sized through the frame's checked sizes and through the budget, which
// counts the pixel bytes the whole list may still take: a picture that
// asks for more is refused before anything is allocated.
//
// Encoders read straight pixels (see StraightRow) and append the encoded
// bytes to a byte vector; they answer false when the library refuses.
#ifndef JX_IMAGECODEC_H
#define JX_IMAGECODEC_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "render/jx_renderforward.h"

namespace jx_imagecodec {

// What one decoding may still take, and what it holds of the process's
// decoding allowance: the pixels of every picture being decoded at once are
// bounded together, so that many large pictures in flight cannot add up.
// The held share goes back when the budget ends (the decoding is over).
class DecodeBudget {
 public:
  explicit DecodeBudget(int64_t limit) : remaining(limit) {}
  ~DecodeBudget();
  DecodeBudget(const DecodeBudget&) = delete;
  DecodeBudget& operator=(const DecodeBudget&) = delete;

  // Takes `bytes` of the process's allowance. A decoding that holds nothing
  // yet waits while other decodings hold too much; one that holds some
  // already goes on, so that no two decodings wait for each other.
  void Hold(int64_t bytes);

  int64_t remaining = 0;

 private:
  int64_t m_Held = 0;
};

// The pixel bytes all decodings in flight may hold before a new one waits
// (Jx_ImageLoader's setting).
void SetInFlightDecodeBytes(int64_t bytes);
int64_t GetInFlightDecodeBytes();

// A new format-4 frame of w x h with allocated, unwritten pixels, its bytes
// taken from the budget; null when the size is not positive, too large for
// a frame or the budget, or memory runs out.
Jx_RawImage* NewFrame(int64_t width, int64_t height, DecodeBudget& budget);

// Appends the frame, or deletes it when the list cannot grow.
bool AppendFrame(Jx_ImageLoadInfoList& list, Jx_RawImage* frame);

// The recognised kinds of encoded data, by their first bytes.
enum class Kind { kUnknown, kPng, kJpeg, kGif, kBmp, kTiff, kIcon, kWebp, kEmf, kWmf };
Kind Sniff(const uint8_t* data, size_t size);

bool DecodePng(const uint8_t* data, size_t size, Jx_ImageLoadInfoList& out, DecodeBudget& budget);
bool DecodeJpeg(const uint8_t* data, size_t size, Jx_ImageLoadInfoList& out, DecodeBudget& budget);
// Every frame composed onto the logical screen; delays (hundredths of a
// second in the file) in milliseconds when there are two frames or more.
bool DecodeGif(const uint8_t* data, size_t size, Jx_ImageLoadInfoList& out, DecodeBudget& budget);
bool DecodeBmp(const uint8_t* data, size_t size, Jx_ImageLoadInfoList& out, DecodeBudget& budget);
// One frame per page, no delays.
bool DecodeTiff(const uint8_t* data, size_t size, Jx_ImageLoadInfoList& out, DecodeBudget& budget);
bool DecodeWebp(const uint8_t* data, size_t size, Jx_ImageLoadInfoList& out, DecodeBudget& budget);
// One frame of the image of an icon entry: a PNG, or a device-independent
// bitmap without file header (XOR pixels then the AND mask, the header's
// height counting both). Null when it cannot be read.
Jx_RawImage* DecodeIconImage(const uint8_t* data, size_t size, DecodeBudget& budget);

// The straight B, G, R, A bytes of row y of a format-4 frame (a frame whose
// premultiplied flag is set is converted), into `row` (4 x width bytes).
void StraightRow(const Jx_RawImage& frame, int y, uint8_t* row);
// The frame as rows of 1-bit pixels, most significant bit first, each row
// padded to `rowAlign` bytes: a bit is set where the luminance
// G x 0.587 + R x 0.299 + B x 0.114, truncated, is above 128.
std::vector<uint8_t> ToMonochrome(const Jx_RawImage& frame, int rowAlign);

// Resolutions in dots per inch (already corrected to be positive).
bool EncodePng(const Jx_RawImage& frame, int dpiX, int dpiY, std::vector<uint8_t>& out);
bool EncodeJpeg(const Jx_RawImage& frame, int dpiX, int dpiY, int quality, std::vector<uint8_t>& out);
bool EncodeGif(const Jx_RawImage& frame, std::vector<uint8_t>& out);
// 32 bits a pixel, or 1 bit with a black and white palette.
bool EncodeBmp(const Jx_RawImage& frame, bool oneBit, int dpiX, int dpiY, std::vector<uint8_t>& out);
// Samples: 1 (bilevel), 3 (RGB) or 4 (RGBA, unassociated alpha); the
// compression is the encoder's value: 2 LZW, 3 CCITT group 3, 4 CCITT
// group 4, 5 CCITT RLE, 6 none (others are refused).
bool EncodeTiff(const Jx_RawImage& frame, int samples, int compression, int dpiX, int dpiY,
                std::vector<uint8_t>& out);

}  // namespace jx_imagecodec

#endif  // JX_IMAGECODEC_H
