// An animated WebP written with libwebp's animation encoder: solid square
// frames, each with its colour (0xAARRGGBB) and duration in milliseconds.
#ifndef TESTS_COMMON_TEST_WEBP_ANIMATION_H
#define TESTS_COMMON_TEST_WEBP_ANIMATION_H

#include <webp/encode.h>
#include <webp/mux.h>

#include <cstdint>
#include <utility>
#include <vector>

inline std::vector<uint8_t> JxTestWebpAnimation(int side, const std::vector<std::pair<uint32_t, int>>& frames) {
  WebPAnimEncoderOptions options;
  WebPAnimEncoderOptionsInit(&options);
  WebPAnimEncoder* encoder = WebPAnimEncoderNew(side, side, &options);
  WebPConfig config;
  WebPConfigInit(&config);
  // Lossless coding keeps opaque colours exact, so decoded pixels can be compared with the values
  // passed in.
  config.lossless = 1;
  // The encoder takes the time at which a frame starts, not how long it lasts, so durations are
  // summed: 100 and 50 ms give starts at 0 and 100.
  int timestamp = 0;
  for (auto [colour, duration] : frames) {
    WebPPicture picture;
    WebPPictureInit(&picture);
    picture.use_argb = 1;
    picture.width = picture.height = side;
    std::vector<uint32_t> px(static_cast<size_t>(side) * side, colour);
    // On a little-endian host 0xAARRGGBB lies in memory as B, G, R, A, which is the order this
    // import reads.
    WebPPictureImportBGRA(&picture, reinterpret_cast<const uint8_t*>(px.data()), 4 * side);
    WebPAnimEncoderAdd(encoder, &picture, timestamp, &config);
    WebPPictureFree(&picture);
    timestamp += duration;
  }
  // The null frame at the total time, 150 in that example, is what gives the last frame its
  // duration.
  WebPAnimEncoderAdd(encoder, nullptr, timestamp, nullptr);
  WebPData data;
  WebPDataInit(&data);
  WebPAnimEncoderAssemble(encoder, &data);
  std::vector<uint8_t> out(data.bytes, data.bytes + data.size);
  WebPDataClear(&data);
  WebPAnimEncoderDelete(encoder);
  return out;
}

#endif  // TESTS_COMMON_TEST_WEBP_ANIMATION_H
