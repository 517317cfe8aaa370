/*
 * Holds one counted reference to a Cairo surface per object: copying adds a reference, moving
 * hands it over and destruction drops it. The factories end in Adopt, which turns a null or failed
 * surface into an empty object, so callers test IsEmpty instead of a Cairo status. Width, Height
 * and Stride answer 0 for anything but an image surface, and the pixel functions rely on that as
 * their guard. Direct writes belong between LockPixels and UnlockPixels, so that Cairo finishes
 * its drawing first and then learns of the change.
 */
#include "render/jx_rendersurface.h"

#include <cairo.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "port/jx_port_pixelmem.h"
#include "render/jx_pixelsurface.h"

Jx_RenderSurface::Jx_RenderSurface(const Jx_RenderSurface& other)
    : m_pSurface(other.m_pSurface ? cairo_surface_reference(other.m_pSurface) : nullptr) {}

Jx_RenderSurface::Jx_RenderSurface(Jx_RenderSurface&& other) noexcept
    : m_pSurface(std::exchange(other.m_pSurface, nullptr)) {}

Jx_RenderSurface& Jx_RenderSurface::operator=(const Jx_RenderSurface& other) {
  // The temporary takes its reference before the move assignment drops the old one, and the move
  // then leaves the temporary empty.
  if (this != &other) *this = Jx_RenderSurface(other);
  return *this;
}

Jx_RenderSurface& Jx_RenderSurface::operator=(Jx_RenderSurface&& other) noexcept {
  if (this != &other) {
    if (m_pSurface) cairo_surface_destroy(m_pSurface);
    m_pSurface = std::exchange(other.m_pSurface, nullptr);
  }
  return *this;
}

Jx_RenderSurface::~Jx_RenderSurface() {
  if (m_pSurface) cairo_surface_destroy(m_pSurface);
}

// The caller's reference is used up in either case: kept on success, dropped here when the surface
// is in an error state.
Jx_RenderSurface Jx_RenderSurface::Adopt(cairo_surface_t* surface) {
  Jx_RenderSurface out;
  if (!surface) return out;
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return out;
  }
  out.m_pSurface = surface;
  return out;
}

Jx_RenderSurface Jx_RenderSurface::MakeImage(int width, int height) {
  if (width < 1 || height < 1 || width > 32767 || height > 32767) return {};
  // New image surfaces are cleared to transparent black.
  return Adopt(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
}

namespace {

// The size travels with the address because freeing the block needs both.
struct PixelMemory {
  void* data;
  size_t bytes;
};

// Cairo tells user data apart by the key's address, so the contents do not matter.
const cairo_user_data_key_t kPixelMemoryKey{};

void FreePixelMemory(void* p) {
  auto* memory = static_cast<PixelMemory*>(p);
  JxPortFreePixelMemory(memory->data, memory->bytes);
  delete memory;
}

}  // namespace

Jx_RenderSurface Jx_RenderSurface::MakeWholeImage(int width, int height) {
  if (width < 1 || height < 1 || width > 32767 || height > 32767) return {};
  const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, width);
  if (stride <= 0) return {};
  auto* memory = new (std::nothrow) PixelMemory{nullptr, size_t(stride) * size_t(height)};
  if (!memory) return {};
  memory->data = JxPortAllocPixelMemory(memory->bytes);
  if (!memory->data) {
    delete memory;
    return {};
  }
  cairo_surface_t* surface = cairo_image_surface_create_for_data(static_cast<unsigned char*>(memory->data),
                                                                 CAIRO_FORMAT_ARGB32, width, height, stride);
  // Ties the memory to the surface: Cairo calls FreePixelMemory when the last reference goes, so
  // the pixels outlive this object while a copy or a context still uses them.
  if (cairo_surface_set_user_data(surface, &kPixelMemoryKey, memory, FreePixelMemory) != CAIRO_STATUS_SUCCESS) {
    // A failed surface keeps no data: the memory goes here.
    cairo_surface_destroy(surface);
    FreePixelMemory(memory);
    return {};
  }
  return Adopt(surface);
}

Jx_RenderSurface Jx_RenderSurface::MakeWholeImageWithRoom(int width, int height) {
  if (width < 1 || height < 1 || width > 32767 || height > 32767) return {};
  const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, width);
  if (stride <= 0) return {};
  const size_t row = size_t(stride);
  // Rounds the room down to whole rows and caps it at the tallest image allowed. With a width of
  // 1000 a row takes 4000 bytes, so room for 2097152 bytes gives 524 rows. Callers must read
  // Height() for the real number.
  return MakeWholeImage(width, int(std::min<size_t>(JxPortPixelMemoryRoom(row * size_t(height)) / row, 32767)));
}

Jx_RenderSurface Jx_RenderSurface::WrapPixels(const Jx_PixelSurface& pixels) {
  if (!pixels.IsValid() || pixels.width > 32767 || pixels.height > 32767) return {};
  return Adopt(cairo_image_surface_create_for_data(pixels.pixels, CAIRO_FORMAT_ARGB32, pixels.width,
                                                   pixels.height, pixels.stride));
}

int Jx_RenderSurface::Width() const {
  return m_pSurface && cairo_surface_get_type(m_pSurface) == CAIRO_SURFACE_TYPE_IMAGE
             ? cairo_image_surface_get_width(m_pSurface)
             : 0;
}

int Jx_RenderSurface::Height() const {
  return m_pSurface && cairo_surface_get_type(m_pSurface) == CAIRO_SURFACE_TYPE_IMAGE
             ? cairo_image_surface_get_height(m_pSurface)
             : 0;
}

int Jx_RenderSurface::Stride() const {
  return m_pSurface && cairo_surface_get_type(m_pSurface) == CAIRO_SURFACE_TYPE_IMAGE
             ? cairo_image_surface_get_stride(m_pSurface)
             : 0;
}

uint8_t* Jx_RenderSurface::LockPixels() {
  // A width of 0 covers both the empty object and surfaces that are not images, which have no
  // pixels to hand out.
  if (Width() == 0) return nullptr;
  cairo_surface_flush(m_pSurface);
  return cairo_image_surface_get_data(m_pSurface);
}

void Jx_RenderSurface::UnlockPixels() {
  if (m_pSurface) cairo_surface_mark_dirty(m_pSurface);
}

uint32_t Jx_RenderSurface::PixelAt(int x, int y) const {
  // An empty object has width and height 0, so it leaves here before the null surface is touched.
  if (x < 0 || y < 0 || x >= Width() || y >= Height()) return 0;
  cairo_surface_flush(m_pSurface);
  // The offset needs 64 bits: 32767 rows of 131068 bytes pass the range of an int.
  const uint8_t* row = cairo_image_surface_get_data(m_pSurface) + int64_t{y} * Stride();
  uint32_t px;
  // Cairo stores ARGB32 as a native 32-bit word, so copying the four bytes gives 0xAARRGGBB on
  // either byte order.
  std::memcpy(&px, row + 4 * x, 4);
  return px;
}

Jx_RenderSurface Jx_RenderSurface::Copy() const {
  const int w = Width(), h = Height();
  // Without an image surface the size is 0 by 0, which MakeImage refuses, so the copy comes back
  // empty.
  Jx_RenderSurface out = MakeImage(w, h);
  if (out.IsEmpty()) return out;
  cairo_surface_flush(m_pSurface);
  const uint8_t* src = cairo_image_surface_get_data(m_pSurface);
  uint8_t* dst = out.LockPixels();
  // Copied row by row, as wrapped pixels may have a wider stride than the new image; the padding
  // is left out.
  for (int r = 0; r < h; ++r)
    std::memcpy(dst + int64_t{r} * out.Stride(), src + int64_t{r} * Stride(), size_t(w) * 4);
  out.UnlockPixels();
  return out;
}
