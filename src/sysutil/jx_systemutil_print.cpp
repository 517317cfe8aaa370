/*
 * Places a picture on printer pages and runs the job that draws it. DoPrintImage opens the device,
 * derives the scale from the screen and printer densities and hands LayoutPrintImage a callback.
 * The layout only computes rectangles; the callback sends each of them out as one page. Success
 * needs both a positive page count and the callback's own flag, because a page that failed is
 * counted too.
 */
#include "sysutil/jx_systemutil_print.h"

#include <memory>

#include "port/jx_port_print.h"
#include "render/jx_renderprintpage.h"

namespace Jx_SystemUtil {

int LayoutPrintImage(int width, int height, int pageW, int pageH, float sx, float sy, int valign, int halign,
                     int fit, bool (*page)(void*, const Jx_PrintTile&), void* context) {
  // Written as !(sx > 0) so that a NaN scale is refused along with zero and negative ones.
  if (width <= 0 || height <= 0 || pageW <= 0 || pageH <= 0 || !(sx > 0) || !(sy > 0) || !page) return -1;
  if (fit) {
    // Shrink until the picture fits across and down, grow while it is
    // narrower than the page, then shrink again until it fits down.
    while (pageW / 2 < static_cast<int>(width * sx) / 2 && sx > 0.1f) sx -= 0.1f, sy -= 0.1f;
    while (pageH / 2 < static_cast<int>(height * sy) / 2 && sy > 0.1f) sy -= 0.1f, sx -= 0.1f;
    // Both factors move by the same step, which keeps their difference, not their ratio. For a
    // width of 100 and a page of 255, a scale of 1.0 climbs to about 2.6 (260, too wide) and steps
    // back to about 2.5.
    if (static_cast<int>(width * sx) < pageW) {
      for (;;) {
        sx += 0.1f, sy += 0.1f;
        int w = static_cast<int>(width * sx);
        if (w > pageW) {
          sx -= 0.1f, sy -= 0.1f;
          break;
        }
        if (w == pageW) break;
      }
    }
    while (static_cast<int>(height * sy) > pageH && sy > 0.1f) sy -= 0.1f, sx -= 0.1f;
    int dw = static_cast<int>(width * sx), dh = static_cast<int>(height * sy);
    // A small picture can round down to nothing: a width of 3 at a scale of 0.3 gives int(0.9) =
    // 0.
    if (dw <= 0 || dh <= 0) return -1;
    int y = valign == 1 ? 0 : valign == 2 ? pageH - dh : pageH / 2 - dh / 2;
    int x = halign == 1 ? 0 : halign == 2 ? pageW - dw : pageW / 2 - dw / 2;
    page(context, Jx_PrintTile{0, 0, width, height, x, y, dw, dh});
    return 1;
  }
  // Source pixels that fill one page: a page of 1000 at a scale of 2 takes 500. A scale larger
  // than the page gives 0, which the next line refuses before it is used as a divisor.
  int u = static_cast<int>(pageW / sx), p = static_cast<int>(pageH / sy);
  if (u <= 0 || p <= 0) return -1;
  // Rounds up: a width of 1200 with u = 500 gives 3 columns, the last one 200 wide.
  int columns = width / u + (width % u ? 1 : 0);
  int rows = height / p + (height % p ? 1 : 0);
  int pages = 0;
  for (int c = 0; c < columns; ++c) {
    for (int k = 0; k < rows; ++k) {
      int pw = (c == columns - 1 && width % u) ? width % u : u;
      int ph = (k == rows - 1 && height % p) ? height % p : p;
      Jx_PrintTile tile{c * u, k * p, pw, ph, 0, 0, static_cast<int>(pw * sx), static_cast<int>(ph * sy)};
      ++pages;
      if (!page(context, tile)) return pages;
    }
  }
  return pages;
}

int DoPrintImage(void* window, const uint32_t* pixels, int width, int height, int defaultPrinter, int valign, int halign,
                 int fit, int portrait) {
  if (!pixels || width <= 0 || height <= 0) return 0;
  std::unique_ptr<Jx_PortPrintDevice> device(JxPortCreatePrintDevice(&JxRenderMakePrintPage));
  if (!device) return 0;
  device->SetOwner(static_cast<Jx_PortWnd*>(window));
  if (!device->Choose(defaultPrinter == 1)) return 0;
  if (defaultPrinter && !portrait) device->SetLandscape();
  if (!device->StartDoc("drovana")) {
    device->AbortDoc();
    return 0;
  }
  int pageW = 0, pageH = 0, printerX = 0, printerY = 0;
  device->GetPage(&pageW, &pageH, &printerX, &printerY);
  int screen = JxPortGetScreenDpi();
  // A density of 0 (no screen, or a printer that does not say) leaves the
  // picture unscaled.
  auto ratio = [](int a, int b) {
    // The larger density is divided by the smaller, so the factor is at least 1: 96 and 600 give
    // 6.25 in either order.
    if (a <= 0 || b <= 0) return 1.0f;
    return a > b ? static_cast<float>(a) / b : static_cast<float>(b) / a;
  };
  float sx = ratio(screen, printerX), sy = ratio(screen, printerY);
  // The layout takes a plain function pointer, so its lambda cannot capture; what it needs travels
  // through this context.
  struct Job {
    Jx_PortPrintDevice* device;
    const uint32_t* pixels;
    int width, height;
    bool ok;
  } job{device.get(), pixels, width, height, true};
  int pages = LayoutPrintImage(
      width, height, pageW, pageH, sx, sy, valign, halign, fit,
      [](void* context, const Jx_PrintTile& t) {
        Job* j = static_cast<Job*>(context);
        // The first step that fails skips the rest of the page, and the false result stops the
        // tiling.
        j->ok = j->device->StartPage() &&
                j->device->DrawImage(j->pixels, j->width, j->height, t.srcX, t.srcY, t.srcW, t.srcH, t.dstX, t.dstY,
                                     t.dstW, t.dstH) &&
                j->device->EndPage();
        return j->ok;
      },
      &job);
  if (pages <= 0 || !job.ok) {
    device->AbortDoc();
    return 0;
  }
  return device->EndDoc() ? 1 : 0;
}

}  // namespace Jx_SystemUtil
