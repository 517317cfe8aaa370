// Presentation into the window's presented picture; the back end shows it.
#include "port/jx_port_present.h"

#include <algorithm>
#include <cstring>

#include "port/jx_port_window_backend.h"

namespace {

bool IsPicture(const Jx_PortPixels& p) {
  return p.pixels && p.width > 0 && p.height > 0 && p.stride % 4 == 0 && int64_t{p.stride} >= int64_t{p.width} * 4;
}

// Copies the rectangle, which lies inside both, row by row.
void CopyRows(Jx_PortPresented& to, const Jx_PortPixels& from, const Jx_PortWndRect& r) {
  for (int y = r.top; y < r.bottom; ++y) {
    std::memcpy(&to.pixels[static_cast<size_t>(y) * to.width + r.left],
                from.pixels + static_cast<int64_t>(y) * from.stride + int64_t{r.left} * 4,
                static_cast<size_t>(r.right - r.left) * 4);
  }
}

bool Present(JX_HWND hwnd, const Jx_PortPixels& pixels, Jx_PortWndRect r) {
  if (!IsPicture(pixels)) return false;
  std::shared_ptr<Jx_PortPresented> shown = JxPortWndPresented(hwnd);
  if (!shown) return false;
  r.left = std::max(r.left, 0);
  r.top = std::max(r.top, 0);
  r.right = std::min(r.right, pixels.width);
  r.bottom = std::min(r.bottom, pixels.height);
  if (r.right <= r.left || r.bottom <= r.top) return false;
  {
    std::lock_guard<std::mutex> g(shown->mu);
    if (shown->width != pixels.width || shown->height != pixels.height) {
      shown->pixels.assign(static_cast<size_t>(pixels.width) * static_cast<size_t>(pixels.height), 0);
      shown->width = pixels.width;
      shown->height = pixels.height;
    }
    CopyRows(*shown, pixels, r);
  }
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
  std::lock_guard<std::mutex> g(shown->mu);
  if (shown->width <= 0) return false;
  pixels->assign(shown->pixels.begin(), shown->pixels.end());
  *width = shown->width;
  *height = shown->height;
  return true;
}
