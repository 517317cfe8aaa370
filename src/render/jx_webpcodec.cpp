// WebP through libwebp: still pictures, and animations composed by the
// demultiplexer's decoder (frame delays from the timestamps).
#include <cstring>

#include "port/jx_port_imagelibs.h"
#include "render/jx_imagecodec.h"
#include "render/jx_imageloadinfolist.h"
#include "render/jx_rawimage.h"

namespace jx_imagecodec {

bool DecodeWebp(const uint8_t* data, size_t size, Jx_ImageLoadInfoList& out, DecodeBudget& budget) {
  // libwebp, loaded by the first WebP picture.
  const Jx_PortWebp* webp = JxPortWebp();
  if (!webp) return false;
  WebPBitstreamFeatures features;
  if (webp->WebPGetFeatures(data, size, &features) != VP8_STATUS_OK) return false;
  // A still picture is decoded straight into the frame's own pixels, without a second buffer. The
  // frame is deleted by hand if that fails, as the list does not hold it yet.
  if (!features.has_animation) {
    Jx_RawImage* frame = NewFrame(features.width, features.height, budget);
    if (!frame) return false;
    if (!webp->WebPDecodeBGRAInto(data, size, frame->GetPixels(), size_t(frame->GetByteSize()), frame->GetStride())) {
      delete frame;
      return false;
    }
    return AppendFrame(out, frame);
  }
  WebPAnimDecoderOptions options;
  if (!webp->WebPAnimDecoderOptionsInit(&options)) return false;
  options.color_mode = MODE_BGRA;
  // Decoding stays on the calling thread.
  options.use_threads = 0;
  // The canvas the decoder keeps counts against the budget as well.
  if (int64_t{features.width} * features.height * 4 > budget.remaining) return false;
  const WebPData input{data, size};
  WebPAnimDecoder* decoder = webp->WebPAnimDecoderNew(&input, &options);
  if (!decoder) return false;
  WebPAnimInfo info;
  int previous = 0;
  if (webp->WebPAnimDecoderGetInfo(decoder, &info)) {
    while (webp->WebPAnimDecoderHasMoreFrames(decoder)) {
      uint8_t* pixels = nullptr;
      int timestamp = 0;
      // A frame that fails ends the loop, and the frames already in the list stay.
      if (!webp->WebPAnimDecoderGetNext(decoder, &pixels, &timestamp)) break;
      Jx_RawImage* frame = NewFrame(info.canvas_width, info.canvas_height, budget);
      if (!frame) break;
      // `pixels` belongs to the decoder, which reuses it for the next frame, so the canvas is
      // copied.
      std::memcpy(frame->GetPixels(), pixels, size_t(frame->GetByteSize()));
      // A timestamp marks the end of its frame, in milliseconds from the start: 100 and 250 give
      // delays of 100 and 150.
      frame->SetFrameDelay(timestamp - previous);
      previous = timestamp;
      if (!AppendFrame(out, frame)) break;
    }
  }
  webp->WebPAnimDecoderDelete(decoder);
  // A single frame has nothing to change to, so it is given no delay, like a still picture.
  if (out.Count() == 1) static_cast<Jx_RawImage*>(out.GetImageLoadInfo(0))->SetFrameDelay(0);
  return out.Count() > 0;
}

}  // namespace jx_imagecodec
