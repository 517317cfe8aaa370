// PNG through libpng.
#include <png.h>

#include <cmath>
#include <csetjmp>
#include <cstring>

#include "render/jx_imagecodec.h"
#include "render/jx_rawimage.h"

namespace jx_imagecodec {

namespace {

// Read position in the encoded bytes; pos stays at or below size, so size - pos cannot wrap.
struct PngReader {
  const uint8_t* data;
  size_t size;
  size_t pos;
};

// The length is checked against what remains, since pos + length could overflow. png_error does
// not return: it ends in the setjmp branch of DecodePng.
void ReadPngBytes(png_structp png, png_bytep out, png_size_t length) {
  auto* r = static_cast<PngReader*>(png_get_io_ptr(png));
  if (length > r->size - r->pos) png_error(png, "truncated");
  std::memcpy(out, r->data + r->pos, length);
  r->pos += length;
}

void Quiet(png_structp, png_const_charp) {}
// libpng forbids an error handler to return, so this drops the text and jumps back to the setjmp
// in DecodePng.
void Fail(png_structp png, png_const_charp) { png_longjmp(png, 1); }

}  // namespace

bool DecodePng(const uint8_t* data, size_t size, Jx_ImageLoadInfoList& out, DecodeBudget& budget) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, Fail, Quiet);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  PngReader reader{data, size, 0};
  // Both pointers change after setjmp; without volatile their values would be indeterminate after
  // a jump, and the cleanup below could delete garbage. Null until set, they are harmless to
  // delete.
  Jx_RawImage* volatile frame = nullptr;
  png_bytep* volatile rows = nullptr;
  // Every later failure, libpng's own or a png_error call here, comes back to this one cleanup.
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    delete frame;
    delete[] rows;
    return false;
  }
  png_set_read_fn(png, &reader, ReadPngBytes);
  // Only the chunks that make the pixels are read (IHDR, PLTE, tRNS, IDAT);
  // every other chunk is stepped over unread. libpng would otherwise
  // allocate and clear the whole length a text, profile or palette chunk
  // claims before finding out that the data is not there, and its chunk
  // limit only warns for ancillary chunks.
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
  png_read_info(png, info);
  const png_uint_32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
  // Sized before anything is allocated for the pixels.
  frame = NewFrame(w, h, budget);
  if (!frame) png_error(png, "too large");
  const int colourType = png_get_color_type(png, info);
  // Expands palettes to RGB, low-depth grey to 8 bits and tRNS to alpha. With the calls below,
  // every colour type ends as four bytes B, G, R, A; the filler is added only where there is no
  // alpha.
  png_set_expand(png);
  png_set_strip_16(png);
  if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
  png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  png_set_bgr(png);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  // png_read_image writes this many bytes through each row pointer, so a differing stride would
  // misplace or overrun rows. Ten pixels need 40 bytes.
  if (png_get_rowbytes(png, info) != png_size_t(frame->GetStride())) png_error(png, "layout");
  // libpng wants all rows at once because the passes of an interlaced image revisit them.
  rows = new png_bytep[h];
  for (png_uint_32 y = 0; y < h; ++y) rows[y] = frame->GetPixels() + int64_t{y} * frame->GetStride();
  png_read_image(png, rows);
  png_destroy_read_struct(&png, &info, nullptr);
  delete[] rows;
  // The frame passes to AppendFrame; nothing here frees it any more.
  return AppendFrame(out, frame);
}

namespace {

void AppendPngBytes(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

// Given explicitly because libpng would replace a null flush with its default, which treats the io
// pointer as a FILE.
void FlushNothing(png_structp) {}

// PNG stores density per metre and an inch is 0.0254 m: 96 dpi gives 3779.5, rounded to 3780.
png_uint_32 DotsPerMeter(int dpi) { return static_cast<png_uint_32>(std::lround(dpi / 0.0254)); }

}  // namespace

// Collects the output in a local vector and swaps it in at the end, so a false answer leaves `out`
// as it was.
bool EncodePng(const Jx_RawImage& frame, int dpiX, int dpiY, std::vector<uint8_t>& out) {
  const int w = frame.GetWidth(), h = frame.GetHeight();
  // Both vectors are built before setjmp, so an error jump skips no destructor.
  std::vector<uint8_t> row(size_t(w) * 4);
  std::vector<uint8_t> encoded;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &encoded, AppendPngBytes, FlushNothing);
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
