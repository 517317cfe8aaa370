/*
 * Paints bands of pixels onto a print surface through a Cairo context that the page object owns.
 * The maker function hands out a page only when that context works, and each image sets up and
 * undoes its own transform and clip.
 */
#include "render/jx_renderprintpage.h"

#include <cairo.h>

#include <new>

namespace {

class CairoPrintPage : public Jx_PortPrintPage {
 public:
  CairoPrintPage(cairo_t* cr, double left, double top, int dpi) : m_Cr(cr), left_(left), m_Top(top), m_Dpi(dpi) {}
  ~CairoPrintPage() override { cairo_destroy(m_Cr); }
  CairoPrintPage(const CairoPrintPage&) = delete;
  CairoPrintPage& operator=(const CairoPrintPage&) = delete;

  bool DrawImage(const uint32_t* pixels, int width, int height, int srcX, int srcY, int srcW, int srcH, int dstX,
                 int dstY, int dstW, int dstH) override {
    // Wraps the caller's pixels without copying, as rows of exactly width pixels; RGB24 ignores
    // their top byte.
    cairo_surface_t* image = cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(const_cast<uint32_t*>(pixels)), CAIRO_FORMAT_RGB24, width, height,
        width * 4);
    cairo_save(m_Cr);
    // Points of the paper -> device pixels of the printable area.
    cairo_translate(m_Cr, left_, m_Top);
    // At 600 dpi one device pixel is 0.12 points, so 4800 pixels span 576 points.
    cairo_scale(m_Cr, 72.0 / m_Dpi, 72.0 / m_Dpi);
    cairo_rectangle(m_Cr, dstX, dstY, dstW, dstH);
    cairo_clip(m_Cr);
    cairo_translate(m_Cr, dstX, dstY);
    // Stretches the source part over the destination: 100 source pixels onto 400 scale by 4.
    cairo_scale(m_Cr, static_cast<double>(dstW) / srcW, static_cast<double>(dstH) / srcH);
    cairo_set_source_surface(m_Cr, image, -srcX, -srcY);
    cairo_paint(m_Cr);
    cairo_restore(m_Cr);
    cairo_surface_destroy(image);
    // A Cairo error sticks to the context, so one failure makes later calls report false too.
    return cairo_status(m_Cr) == CAIRO_STATUS_SUCCESS;
  }

  void ShowPage() override { cairo_show_page(m_Cr); }

 private:
  cairo_t* m_Cr;
  double left_, m_Top;
  double m_Dpi;
};

}  // namespace

Jx_PortPrintPage* JxRenderMakePrintPage(void* surface, double left, double top, int dpi) {
  if (!surface || dpi <= 0) return nullptr;
  cairo_t* cr = cairo_create(static_cast<cairo_surface_t*>(surface));
  if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) {
    cairo_destroy(cr);
    return nullptr;
  }
  auto* page = new (std::nothrow) CairoPrintPage(cr, left, top, dpi);
  // The page would have owned the context, so it is released here.
  if (!page) cairo_destroy(cr);
  return page;
}
