#include "render/jx_renderprintpage.h"

#include <cairo.h>

#include <new>

namespace {

class CairoPrintPage : public Jx_PortPrintPage {
 public:
  CairoPrintPage(cairo_t* cr, double left, double top, int dpi) : cr_(cr), left_(left), top_(top), dpi_(dpi) {}
  ~CairoPrintPage() override { cairo_destroy(cr_); }
  CairoPrintPage(const CairoPrintPage&) = delete;
  CairoPrintPage& operator=(const CairoPrintPage&) = delete;

  bool DrawImage(const uint32_t* pixels, int width, int height, int srcX, int srcY, int srcW, int srcH, int dstX,
                 int dstY, int dstW, int dstH) override {
    cairo_surface_t* image = cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(const_cast<uint32_t*>(pixels)), CAIRO_FORMAT_RGB24, width, height,
        width * 4);
    cairo_save(cr_);
    // Points of the paper -> device pixels of the printable area.
    cairo_translate(cr_, left_, top_);
    cairo_scale(cr_, 72.0 / dpi_, 72.0 / dpi_);
    cairo_rectangle(cr_, dstX, dstY, dstW, dstH);
    cairo_clip(cr_);
    cairo_translate(cr_, dstX, dstY);
    cairo_scale(cr_, static_cast<double>(dstW) / srcW, static_cast<double>(dstH) / srcH);
    cairo_set_source_surface(cr_, image, -srcX, -srcY);
    cairo_paint(cr_);
    cairo_restore(cr_);
    cairo_surface_destroy(image);
    return cairo_status(cr_) == CAIRO_STATUS_SUCCESS;
  }

  void ShowPage() override { cairo_show_page(cr_); }

 private:
  cairo_t* cr_;
  double left_, top_;
  double dpi_;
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
  if (!page) cairo_destroy(cr);
  return page;
}
