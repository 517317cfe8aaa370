// SVG documents of any content: read, sized and drawn into a small surface.
#include <cairo.h>

#include <cstddef>
#include <cstdint>
#include <memory>

#include "port/jx_port_svg.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 64 * 1024) return 0;
  std::unique_ptr<Jx_PortSvg> svg(Jx_PortSvg::Load(data, size));
  if (!svg) return 0;
  double w = 0, h = 0, x = 0, y = 0;
  (void)svg->GetPixelSize(w, h);
  (void)svg->GetViewBox(x, y, w, h);
  static cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 32, 32);
  cairo_t* cr = cairo_create(surface);
  (void)svg->Render(cr, 0, 0, 32, 32);
  cairo_destroy(cr);
  return 0;
}
