// Decoding and encoding a 1920 x 1080 picture as PNG and as JPEG (quality
// 90): the image loader beside gdk-pixbuf doing the same work on the same
// bytes. Decoding ends in a frame list / a pixbuf of 32-bit pixels.
#include <benchmark/benchmark.h>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdint>
#include <vector>

#include "basic/jx_xstring.h"
#include "render/jx_imageloader.h"
#include "render/jx_imageloadinfolist.h"
#include "render/jx_rawimage.h"

namespace {

// All rows start from one generated picture: the encoders work on it, and the decoders on bytes
// the image loader once made from it and cached per format. The benchmark argument picks the
// format and the label. Each iteration releases its own result, so that cost is part of the
// measured time.
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

// A picture with smooth areas and some detail, opaque.
Jx_ImageLoadInfoList* MakeSource() {
  // Pixels are 0xAARRGGBB: red grows with x, green with y, and blue is a pattern kept to 6 bits.
  // At x = 960, y = 540, red and green are 127 (127.5 cut off) and blue is 476 * 13 & 63 = 44,
  // giving 0xFF7F7F2C.
  std::vector<uint32_t> px(size_t(kWidth) * kHeight);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      px[size_t(y) * kWidth + x] = 0xFF000000u | (uint32_t(x * 255 / kWidth) << 16) |
                                   (uint32_t(y * 255 / kHeight) << 8) | (uint32_t((x ^ y) * 13) & 0x3F);
  return Jx_ImageLoader::LoadRawBitmapData(reinterpret_cast<const uint8_t*>(px.data()), kWidth, kHeight, 0);
}

const Jx_ImageLoadInfoList* Source() {
  // Made on first use and kept until exit, so callers must not unload it.
  static Jx_ImageLoadInfoList* const source = MakeSource();
  return source;
}

const Jx_Buffer& Encoded(int type) {
  static Jx_Buffer png, jpeg;
  Jx_Buffer& out = type == JX_IMAGETYPE_PNG ? png : jpeg;
  // Encoding happens only while the buffer is empty. The decode rows call this before their loop,
  // which keeps the encoding out of their time.
  if (out.IsEmpty()) Jx_ImageLoader::ConvertImageToBuffer(out, Source(), type, 0, 0, 0, 90);
  return out;
}

// Returns a reference the caller must release, or null when the loader produced no picture.
GdkPixbuf* PixbufDecode(const Jx_Buffer& data, const char* type) {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type(type, nullptr);
  gdk_pixbuf_loader_write(loader, data.GetData(), gsize(data.GetLength()), nullptr);
  gdk_pixbuf_loader_close(loader, nullptr);
  GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
  // The loader owns the pixbuf, so a reference must be taken before the loader is released.
  if (pixbuf) g_object_ref(pixbuf);
  g_object_unref(loader);
  return pixbuf;
}

void BM_Decode_Loader(benchmark::State& state) {
  const Jx_Buffer& data = Encoded(int(state.range(0)));
  for (auto _ : state) {
    int success = 0;
    // Startup and Shutdown are inside the loop, so each decode pays for them too.
    Jx_ImageLoader::Startup();
    Jx_ImageLoadInfoList* list = Jx_ImageLoader::LoadImageW(data, success, 0, 0, 0);
    Jx_ImageLoader::Shutdown();
    benchmark::DoNotOptimize(list);
    Jx_ImageLoader::UnLoadImage(list);
  }
  state.SetLabel(state.range(0) == JX_IMAGETYPE_PNG ? "png" : "jpeg");
}

void BM_Decode_GdkPixbuf(benchmark::State& state) {
  const bool png = state.range(0) == JX_IMAGETYPE_PNG;
  const Jx_Buffer& data = Encoded(int(state.range(0)));
  for (auto _ : state) {
    GdkPixbuf* pixbuf = PixbufDecode(data, png ? "png" : "jpeg");
    benchmark::DoNotOptimize(pixbuf);
    g_object_unref(pixbuf);
  }
  state.SetLabel(png ? "png" : "jpeg");
}

void BM_Encode_Loader(benchmark::State& state) {
  const int type = int(state.range(0));
  for (auto _ : state) {
    Jx_Buffer out;
    Jx_ImageLoader::Startup();
    Jx_ImageLoader::ConvertImageToBuffer(out, Source(), type, 0, 0, 0, 90);
    Jx_ImageLoader::Shutdown();
    benchmark::DoNotOptimize(out.GetData());
  }
  state.SetLabel(type == JX_IMAGETYPE_PNG ? "png" : "jpeg");
}

void BM_Encode_GdkPixbuf(benchmark::State& state) {
  const bool png = state.range(0) == JX_IMAGETYPE_PNG;
  // The same picture as a pixbuf: PNG keeps alpha, JPEG takes RGB.
  GdkPixbuf* pixbuf = PixbufDecode(Encoded(JX_IMAGETYPE_PNG), "png");
  // For PNG, source is a second reference to the same pixbuf; for JPEG it is a new one. Either
  // way, the two unrefs at the end balance.
  GdkPixbuf* source = png ? g_object_ref(pixbuf) : gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, kWidth, kHeight);
  // Copying into a pixbuf without alpha converts the pixels to RGB, before timing starts.
  if (!png) gdk_pixbuf_copy_area(pixbuf, 0, 0, kWidth, kHeight, source, 0, 0);
  for (auto _ : state) {
    // Each save allocates a new buffer, which g_free releases; g_free also accepts the null left
    // by a failed save.
    gchar* buffer = nullptr;
    gsize size = 0;
    if (png)
      gdk_pixbuf_save_to_buffer(source, &buffer, &size, "png", nullptr, nullptr);
    else
      gdk_pixbuf_save_to_buffer(source, &buffer, &size, "jpeg", nullptr, "quality", "90", nullptr);
    benchmark::DoNotOptimize(buffer);
    g_free(buffer);
  }
  g_object_unref(source);
  g_object_unref(pixbuf);
  state.SetLabel(png ? "png" : "jpeg");
}

}  // namespace

BENCHMARK(BM_Decode_Loader)->Arg(JX_IMAGETYPE_PNG)->Arg(JX_IMAGETYPE_JPEG)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Decode_GdkPixbuf)->Arg(JX_IMAGETYPE_PNG)->Arg(JX_IMAGETYPE_JPEG)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Encode_Loader)->Arg(JX_IMAGETYPE_PNG)->Arg(JX_IMAGETYPE_JPEG)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Encode_GdkPixbuf)->Arg(JX_IMAGETYPE_PNG)->Arg(JX_IMAGETYPE_JPEG)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
