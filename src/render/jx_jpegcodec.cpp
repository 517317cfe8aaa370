// JPEG through libjpeg-turbo. Errors leave through a jump back to the
// entry, after which the library's state is destroyed.
#include <cstdio>
// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

#include <csetjmp>
#include <cstdlib>
#include <cstring>

#include "render/jx_imagecodec.h"
#include "render/jx_rawimage.h"

namespace jx_imagecodec {

namespace {

// The library knows only the address of `pub`. It must stay the first member, so that OnError can
// cast that address back to the whole structure and reach the jump buffer.
struct ErrorManager {
  jpeg_error_mgr pub;
  jmp_buf jump;
};

// The library requires that this handler does not return. The jump skips destructors, so no object
// that needs one may be created between setjmp and a library call that can fail.
void OnError(j_common_ptr info) { longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1); }
// Replaces the library's default, which prints messages to stderr.
void OnMessage(j_common_ptr) {}

}  // namespace

bool DecodeJpeg(const uint8_t* data, size_t size, Jx_ImageLoadInfoList& out, DecodeBudget& budget) {
  jpeg_decompress_struct info;
  ErrorManager error;
  info.err = jpeg_std_error(&error.pub);
  error.pub.error_exit = OnError;
  error.pub.output_message = OnMessage;
  // Both pointers change after setjmp, and without volatile their values would be indeterminate
  // after the jump, when the cleanup deletes them.
  Jx_RawImage* volatile frame = nullptr;
  uint8_t* volatile cmykRow = nullptr;
  if (setjmp(error.jump)) {
    jpeg_destroy_decompress(&info);
    delete frame;
    delete[] cmykRow;
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
  jpeg_save_markers(&info, JPEG_APP0 + 14, 0xFFFF);
  if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  // The library turns YCCK into CMYK but not into RGB, so these two spaces are converted by hand
  // below. The others are decoded straight into the frame's B, G, R, A order.
  const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
  info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRA;
  // The size is checked before the library allocates its own buffers.
  frame = NewFrame(info.image_width, info.image_height, budget);
  if (!frame) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_start_decompress(&info);
  // Rows are written by the output size into a frame made from the header size, so a difference
  // could run past the pixels. The jump reuses the cleanup above.
  if (int(info.output_width) != frame->GetWidth() || int(info.output_height) != frame->GetHeight()) {
    longjmp(error.jump, 1);
  }
  if (cmyk) cmykRow = new uint8_t[size_t(info.output_width) * 4];
  while (info.output_scanline < info.output_height) {
    uint8_t* dest = frame->GetPixels() + int64_t{info.output_scanline} * frame->GetStride();
    JSAMPROW row = cmyk ? cmykRow : dest;
    // When no row arrives, output_scanline still names the first missing one, which is where the
    // grey fill starts.
    if (jpeg_read_scanlines(&info, &row, 1) != 1) break;
    if (cmyk) {
      // Files written with the Adobe marker store the inks inverted.
      const bool inverted = info.saw_Adobe_marker;
      for (unsigned x = 0; x < info.output_width; ++x) {
        unsigned c = cmykRow[4 * x], m = cmykRow[4 * x + 1], yy = cmykRow[4 * x + 2], k = cmykRow[4 * x + 3];
        if (!inverted) c = 255 - c, m = 255 - m, yy = 255 - yy, k = 255 - k;
        // Here 255 means no ink, and black scales each colour: c = 200 with k = 128 gives red 200
        // * 128 / 255 = 100. Yellow gives blue, magenta green and cyan red.
        dest[4 * x] = static_cast<uint8_t>(yy * k / 255);
        dest[4 * x + 1] = static_cast<uint8_t>(m * k / 255);
        dest[4 * x + 2] = static_cast<uint8_t>(c * k / 255);
        dest[4 * x + 3] = 255;
      }
    }
  }
  // Rows a truncated file did not reach stay grey rather than unwritten.
  for (unsigned y = info.output_scanline; y < info.output_height; ++y) {
    uint8_t* dest = frame->GetPixels() + int64_t{y} * frame->GetStride();
    std::memset(dest, 0x80, size_t(frame->GetStride()));
    // The fill also set alpha to 0x80, which would leave these rows half transparent.
    for (unsigned x = 0; x < info.output_width; ++x) dest[4 * x + 3] = 255;
  }
  // Abort rather than finish, since finishing before all rows are read is an error and would
  // discard the partly decoded frame.
  jpeg_abort_decompress(&info);
  jpeg_destroy_decompress(&info);
  delete[] cmykRow;
  return AppendFrame(out, frame);
}

bool EncodeJpeg(const Jx_RawImage& frame, int dpiX, int dpiY, int quality, std::vector<uint8_t>& out) {
  const int w = frame.GetWidth(), h = frame.GetHeight();
  jpeg_compress_struct info;
  ErrorManager error;
  info.err = jpeg_std_error(&error.pub);
  error.pub.error_exit = OnError;
  error.pub.output_message = OnMessage;
  // The library writes the buffer's address here, so it lives in memory and
  // is current after a jump.
  unsigned char* dest = nullptr;
  unsigned long length = 0;
  // Built before setjmp, so that a jump back does not bypass its destructor.
  std::vector<uint8_t> row(size_t(w) * 4);
  if (setjmp(error.jump)) {
    jpeg_destroy_compress(&info);
    free(dest);
    return false;
  }
  jpeg_create_compress(&info);
  jpeg_mem_dest(&info, &dest, &length);
  info.image_width = w;
  info.image_height = h;
  info.input_components = 4;
  info.in_color_space = JCS_EXT_BGRX;  // alpha is dropped
  // Needs the input colour space set beforehand, and resets quality and density, so the settings
  // below must follow it.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality < 0 ? 0 : quality > 100 ? 100 : quality, TRUE);
  info.write_JFIF_header = TRUE;
  info.density_unit = 1;
  // The field has 16 bits: 70000 is stored as 65535 instead of wrapping to 4464.
  info.X_density = static_cast<UINT16>(dpiX > 65535 ? 65535 : dpiX);
  info.Y_density = static_cast<UINT16>(dpiY > 65535 ? 65535 : dpiY);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    StraightRow(frame, int(info.next_scanline), row.data());
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&info, &r, 1);
  }
  jpeg_finish_compress(&info);
  // The buffer address and length are final only after jpeg_finish_compress. The library allocated
  // the buffer with malloc and leaves it to the caller, hence the copy and free().
  out.assign(dest, dest + length);
  jpeg_destroy_compress(&info);
  free(dest);
  return true;
}

}  // namespace jx_imagecodec
