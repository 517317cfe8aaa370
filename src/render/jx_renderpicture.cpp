#include "render/jx_renderpicture.h"

#include <cairo.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <utility>
#include <vector>

#include "basic/jx_lock.h"
#include "port/jx_port_pixelmem.h"
#include "render/jx_renderkeptpixels.h"

// The pixels kept beside a recording, shared by every copy of the picture
// and freed with the recording. The pre-render thread and an off-screen
// render on another thread may replay one picture: the lock guards the
// counting and the making, and what it made is read without it once
// published. The packed pixels are drawn straight into raster targets; a
// Cairo image of them is made only for a target they cannot be drawn into
// so (a clip other than whole-pixel rectangles).
struct Jx_RenderPicture::Raster {
  Jx_Mutex m_Lock;
  std::atomic<const Jx_RenderKeptPixels*> kept{nullptr};
  std::atomic<cairo_surface_t*> image{nullptr};
  int replays JX_GUARDED_BY(m_Lock) = 0;
  // Too large, or making it failed; written under the lock, read without.
  std::atomic<bool> refused{false};
  ~Raster() { Forget(); }
  void Forget() {
    if (cairo_surface_t* s = image.exchange(nullptr)) cairo_surface_destroy(s);
    delete kept.exchange(nullptr);
  }
};

namespace {

const cairo_user_data_key_t kRasterKey{};

// The pixels of the recording that drawing touched, each one as replaying
// the recording at a whole-pixel position gives it, packed; null on
// failure. The rest of the recording's extents is transparent and left
// out: a form's pictures are mostly small texts in larger boxes, and every
// kept pixel is read again on every repaint.
std::unique_ptr<Jx_RenderKeptPixels> MakeKept(cairo_surface_t* recording) {
  cairo_rectangle_t extents;
  if (!cairo_recording_surface_get_extents(recording, &extents)) return nullptr;  // unbounded
  double ix = 0, iy = 0, iw = 0, ih = 0;
  cairo_recording_surface_ink_extents(recording, &ix, &iy, &iw, &ih);
  const double left = std::max(extents.x, ix), top = std::max(extents.y, iy);
  const double right = std::min(extents.x + extents.width, ix + iw);
  const double bottom = std::min(extents.y + extents.height, iy + ih);
  const double ex = std::floor(left), ey = std::floor(top);
  const double ew = std::ceil(right) - ex, eh = std::ceil(bottom) - ey;
  if (!(ew > 0 && eh > 0) || ew * eh > double(Jx_RenderPicture::kMaxRasterPixels)) return nullptr;
  if (std::fabs(ex) > 1e9 || std::fabs(ey) > 1e9) return nullptr;
  // The pixels are replayed into the thread's scratch room, cleared as a
  // new image is, and packed from there.
  thread_local Jx_PortPixelVector<uint32_t> scratch;
  const size_t count = size_t(ew) * size_t(eh);
  scratch.assign(count, 0);
  cairo_surface_t* image = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(scratch.data()),
                                                               CAIRO_FORMAT_ARGB32, int(ew), int(eh), int(ew) * 4);
  if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(image);
    return nullptr;
  }
  cairo_t* cr = cairo_create(image);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(cr, recording, -ex, -ey);
  cairo_paint(cr);
  const bool ok = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
  cairo_destroy(cr);
  cairo_surface_flush(image);
  std::unique_ptr<Jx_RenderKeptPixels> kept;
  if (ok)
    kept = Jx_RenderKeptPixels::Pack(cairo_image_surface_get_data(image), cairo_image_surface_get_stride(image),
                                     int(ex), int(ey), int(ew), int(eh));
  cairo_surface_destroy(image);
  // A thread keeps no more than a typical picture's room.
  if (scratch.capacity() > 65536) Jx_PortPixelVector<uint32_t>().swap(scratch);
  return kept;
}

}  // namespace

Jx_RenderPicture::Jx_RenderPicture(const Jx_RenderPicture& other)
    : m_pSurface(other.m_pSurface ? cairo_surface_reference(other.m_pSurface) : nullptr),
      m_pRaster(other.m_pRaster),
      m_Bounds(other.m_Bounds) {}

Jx_RenderPicture::Jx_RenderPicture(Jx_RenderPicture&& other) noexcept
    : m_pSurface(std::exchange(other.m_pSurface, nullptr)),
      m_pRaster(std::exchange(other.m_pRaster, nullptr)),
      m_Bounds(other.m_Bounds) {}

Jx_RenderPicture& Jx_RenderPicture::operator=(const Jx_RenderPicture& other) {
  if (this != &other) *this = Jx_RenderPicture(other);
  return *this;
}

Jx_RenderPicture& Jx_RenderPicture::operator=(Jx_RenderPicture&& other) noexcept {
  if (this != &other) {
    if (m_pSurface) cairo_surface_destroy(m_pSurface);
    m_pSurface = std::exchange(other.m_pSurface, nullptr);
    m_pRaster = std::exchange(other.m_pRaster, nullptr);
    m_Bounds = other.m_Bounds;
  }
  return *this;
}

Jx_RenderPicture::~Jx_RenderPicture() {
  if (m_pSurface) cairo_surface_destroy(m_pSurface);
}

Jx_RenderPicture Jx_RenderPicture::Record(const Jx_RectF& bounds) {
  Jx_RenderPicture out;
  if (bounds.IsEmpty()) return out;
  const cairo_rectangle_t extents = {bounds.left, bounds.top, bounds.Width(), bounds.Height()};
  cairo_surface_t* surface = cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, &extents);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return out;
  }
  auto* raster = new Raster();
  if (cairo_surface_set_user_data(surface, &kRasterKey, raster, [](void* p) { delete static_cast<Raster*>(p); }) ==
      CAIRO_STATUS_SUCCESS)
    out.m_pRaster = raster;
  else
    delete raster;  // replays then draw the recording every time
  out.m_pSurface = surface;
  out.m_Bounds = bounds;
  return out;
}

Jx_RectF Jx_RenderPicture::InkBounds() const {
  if (!m_pSurface) return {};
  double x, y, w, h;
  cairo_recording_surface_ink_extents(m_pSurface, &x, &y, &w, &h);
  return {x, y, x + w, y + h};
}

const Jx_RenderKeptPixels* Jx_RenderPicture::AcquireKept() const {
  Raster* raster = m_pRaster;
  if (!raster) return nullptr;
  const Jx_RenderKeptPixels* kept = raster->kept.load(std::memory_order_acquire);
  if (kept) return kept;
  Jx_MutexLock hold(raster->m_Lock);
  kept = raster->kept.load(std::memory_order_relaxed);
  if (kept) return kept;
  // A picture replayed once costs no more than its recording.
  if (raster->refused || raster->replays++ < 1) return nullptr;
  kept = MakeKept(m_pSurface).release();
  if (!kept) {
    raster->refused = true;
    return nullptr;
  }
  raster->kept.store(kept, std::memory_order_release);
  return kept;
}

cairo_surface_t* Jx_RenderPicture::AcquireRaster(int& x, int& y) const {
  const Jx_RenderKeptPixels* kept = AcquireKept();
  if (!kept) return nullptr;
  Raster* raster = m_pRaster;
  const Jx_Rect bounds = kept->Bounds();
  cairo_surface_t* image = raster->image.load(std::memory_order_acquire);
  if (!image) {
    Jx_MutexLock hold(raster->m_Lock);
    image = raster->image.load(std::memory_order_relaxed);
    if (!image) {
      image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, bounds.Width(), bounds.Height());
      if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(image);
        return nullptr;
      }
      cairo_surface_flush(image);
      kept->Unpack(cairo_image_surface_get_data(image), cairo_image_surface_get_stride(image));
      cairo_surface_mark_dirty(image);
      raster->image.store(image, std::memory_order_release);
    }
  }
  x = bounds.left, y = bounds.top;
  return cairo_surface_reference(image);
}

void Jx_RenderPicture::KeepRasterNow() const {
  if (Raster* raster = m_pRaster) {
    Jx_MutexLock hold(raster->m_Lock);
    raster->replays = std::max(raster->replays, 1);
  }
}

bool Jx_RenderPicture::HasRaster() const { return m_pRaster && m_pRaster->kept.load() != nullptr; }

bool Jx_RenderPicture::RefusesRaster() const { return m_pRaster && m_pRaster->refused.load(); }

void Jx_RenderPicture::DropRaster() const {
  Raster* raster = m_pRaster;
  if (!raster) return;
  Jx_MutexLock hold(raster->m_Lock);
  raster->Forget();
  raster->replays = 0;
  raster->refused = false;
}
