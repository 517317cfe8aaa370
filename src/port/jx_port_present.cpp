// Presentation into the window's presented picture; the back end shows it.
#include "port/jx_port_present.h"

#include <algorithm>
#include <cstring>

#include "port/jx_port_window_backend.h"

namespace {

// The stride must be a whole number of 32-bit pixels and hold a full row, which also refuses
// negative strides. The product is taken in 64 bits, because a huge width times 4 would overflow
// an int.
bool IsPicture(const Jx_PortPixels& p) {
  return p.pixels && p.width > 0 && p.height > 0 && p.stride % 4 == 0 && int64_t{p.stride} >= int64_t{p.width} * 4;
}

// Cuts the rectangle to the picture; false when nothing is left.
bool CutToPicture(Jx_PortWndRect& r, const Jx_PortPixels& pixels) {
  // On a 30 by 20 picture, {-10, 5, 50, 40} becomes {0, 5, 30, 20}. A rectangle that starts at x =
  // 40 ends up with right 30 below left 40 and is refused.
  r.left = std::max(r.left, 0);
  r.top = std::max(r.top, 0);
  r.right = std::min(r.right, pixels.width);
  r.bottom = std::min(r.bottom, pixels.height);
  return r.right > r.left && r.bottom > r.top;
}

// Copies the rectangle, which lies inside both, row by row.
void CopyRows(Jx_PortPresented& to, const Jx_PortPixels& from, const Jx_PortWndRect& r) JX_REQUIRES(to.m_Lock) {
  // The target is indexed in pixels without padding, the source in bytes by its stride. With a
  // target width of 100 and a source stride of 416, x = 3 in row 2 is pixel 203 there and byte 844
  // here.
  for (int y = r.top; y < r.bottom; ++y) {
    std::memcpy(&to.pixels[static_cast<size_t>(y) * to.width + r.left],
                from.pixels + static_cast<int64_t>(y) * from.stride + int64_t{r.left} * 4,
                static_cast<size_t>(r.right - r.left) * 4);
  }
}

bool Present(JX_HWND hwnd, const Jx_PortPixels& pixels, Jx_PortWndRect r) {
  if (!IsPicture(pixels)) return false;
  std::shared_ptr<Jx_PortPresented> shown = JxPortWndPresented(hwnd);
  if (!shown || !CutToPicture(r, pixels)) return false;
  {
    Jx_MutexLock g(shown->m_Lock);
    ++shown->serial;
    // Only the rectangle is overwritten below, so pixels still lent by a back buffer are first
    // copied into the record's own memory; the rest of the picture would be lost otherwise.
    shown->OwnCopy();
    if (shown->width != pixels.width || shown->height != pixels.height) {
      // A new size clears everything: what lies outside the rectangle stays transparent until it
      // is presented too.
      shown->pixels.assign(static_cast<size_t>(pixels.width) * static_cast<size_t>(pixels.height), 0);
      shown->width = pixels.width;
      shown->height = pixels.height;
    }
    CopyRows(*shown, pixels, r);
  }
  // Told after the lock is released, so that a woken waiter does not run straight into it.
  shown->changed.notify_all();
  JxPortWndPresentedChanged(hwnd, r);
  return true;
}

}  // namespace

bool JxPortPresentWindow(JX_HWND hwnd, const Jx_PortPixels& pixels, const Jx_PortWndRect& rect) {
  return Present(hwnd, pixels, rect);
}

bool JxPortPresentLayeredWindow(JX_HWND hwnd, const Jx_PortPixels& pixels) {
  return Present(hwnd, pixels, Jx_PortWndRect{0, 0, pixels.width, pixels.height});
}

bool JxPortGetPresentedPixels(JX_HWND hwnd, std::vector<uint32_t>* pixels, int* width, int* height) {
  std::shared_ptr<Jx_PortPresented> shown = JxPortWndPresented(hwnd);
  if (!shown || !pixels || !width || !height) return false;
  Jx_MutexLock g(shown->m_Lock);
  // The width is 0 again after a lender took its pixels back without leaving a copy.
  if (shown->width <= 0) return false;
  const size_t row = static_cast<size_t>(shown->width);
  pixels->resize(row * static_cast<size_t>(shown->height));
  for (int y = 0; y < shown->height; ++y)
    std::memcpy(pixels->data() + row * y, shown->Data() + static_cast<int64_t>(y) * shown->Stride(), row * 4);
  *width = shown->width;
  *height = shown->height;
  return true;
}

// The caller holds the lock, under which lenders draw, so the copy cannot catch a half-drawn
// frame. The copy has no row padding, whatever the lender's stride was.
void Jx_PortPresented::OwnCopy() {
  if (!lent) return;
  // Row by row into an empty vector: a resize would clear all of it first.
  const size_t row = static_cast<size_t>(width);
  pixels.clear();
  pixels.reserve(row * static_cast<size_t>(height));
  for (int y = 0; y < height; ++y) {
    const auto* from = reinterpret_cast<const uint32_t*>(lent + static_cast<int64_t>(y) * lentStride);
    pixels.insert(pixels.end(), from, from + row);
  }
  lent = nullptr;
}

std::shared_ptr<Jx_PortPresented> JxPortPresentedOf(JX_HWND hwnd) { return JxPortWndPresented(hwnd); }

Jx_Mutex& JxPortPresentedLock(Jx_PortPresented& shown) { return shown.m_Lock; }

void JxPortPresentFollowsSize(Jx_PortPresented& shown) {
  Jx_MutexLock g(shown.m_Lock);
  shown.framesFollow = true;
}

bool JxPortPresentLent(JX_HWND hwnd, Jx_PortPresented& shown, const Jx_PortPixels& pixels, Jx_PortWndRect rect) {
  if (!IsPicture(pixels) || !CutToPicture(rect, pixels)) return false;
  {
    Jx_MutexLock g(shown.m_Lock);
    ++shown.serial;
    shown.lent = pixels.pixels;
    shown.lentStride = pixels.stride;
    shown.width = pixels.width;
    shown.height = pixels.height;
    // Swapping with an empty vector releases the memory; clear() would keep the capacity.
    Jx_PortPixelVector<uint32_t>().swap(shown.pixels);
  }
  shown.changed.notify_all();
  JxPortWndPresentedChanged(hwnd, rect);
  return true;
}

bool JxPortPresentShows(Jx_PortPresented& shown, const uint8_t* pixels) {
  Jx_MutexLock g(shown.m_Lock);
  // Without the null test, a null pointer would count as shown whenever nothing is lent.
  return pixels && shown.lent == pixels;
}

void JxPortPresentTakeBack(Jx_PortPresented& shown, const uint8_t* pixels, bool keep) {
  Jx_MutexLock g(shown.m_Lock);
  // If the window has since moved on to other pixels, or to a copy of its own, there is nothing to
  // take back and the picture stays.
  if (!pixels || shown.lent != pixels) return;
  if (keep) {
    shown.OwnCopy();
    return;
  }
  shown.lent = nullptr;
  shown.width = shown.height = 0;
}

void JxPortWndSettlePicture(JX_HWND hwnd) {
  void* native = JxPortWndNative(hwnd);
  Jx_PortWndBackend* backend = native ? JxPortWndBackendInUse() : nullptr;
  // On another thread than the toolkit's, or for a window without a native one, this does nothing.
  if (backend && backend->RunsToolkitOnThisThread()) backend->SettlePicture(native);
}

void JxPortPresentBackdrop(JX_HWND hwnd, uint32_t colour) {
  std::shared_ptr<Jx_PortPresented> shown = JxPortWndPresented(hwnd);
  if (!shown) return;
  Jx_MutexLock g(shown->m_Lock);
  // Only noted in the record: no change is announced, so this call alone asks for no new frame.
  shown->hasBackdrop = true;
  shown->backdrop = colour;
}
