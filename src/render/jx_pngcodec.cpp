// PNG through libpng.
#include <png.h>

#include <cmath>
#include <csetjmp>

#include "render/jx_imagecodec.h"
#include "render/jx_rawimage.h"

namespace jx_imagecodec {

bool DecodePng(const uint8_t* data, size_t size, Jx_ImageLoadInfoList& out, DecodeBudget& budget) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, data, size)) return false;
  image.format = PNG_FORMAT_BGRA;
  Jx_RawImage* frame = NewFrame(image.width, image.height, budget);
  if (!frame) {
    png_image_free(&image);
    return false;
  }
  if (!png_image_finish_read(&image, nullptr, frame->GetPixels(), frame->GetStride(), nullptr)) {
    png_image_free(&image);
    delete frame;
    return false;
  }
  return AppendFrame(out, frame);
}

namespace {

void WriteToVector(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

void FlushNothing(png_structp) {}

png_uint_32 DotsPerMeter(int dpi) { return static_cast<png_uint_32>(std::lround(dpi / 0.0254)); }

}  // namespace

bool EncodePng(const Jx_RawImage& frame, int dpiX, int dpiY, std::vector<uint8_t>& out) {
  const int w = frame.GetWidth(), h = frame.GetHeight();
  std::vector<uint8_t> row(size_t(w) * 4);
  std::vector<uint8_t> encoded;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &encoded, WriteToVector, FlushNothing);
  png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_set_pHYs(png, info, DotsPerMeter(dpiX), DotsPerMeter(dpiY), PNG_RESOLUTION_METER);
  png_write_info(png, info);
  png_set_bgr(png);
  for (int y = 0; y < h; ++y) {
    StraightRow(frame, y, row.data());
    png_write_row(png, row.data());
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  out.swap(encoded);
  return true;
}

}  // namespace jx_imagecodec
