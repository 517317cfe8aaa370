/*
 * Turns SVG bytes into a librsvg handle, tells its size and view box, and draws it through cairo.
 * The first Load looks the library's entries up at run time and keeps them in one table for the
 * whole process, which Lib() hands out from then on. Load refuses when that table is missing, so
 * the other methods call through Lib() without testing it.
 */
#include "port/jx_port_svg.h"

#include <librsvg/rsvg.h>

#include "port/jx_port_lazylib.h"

namespace {

RsvgHandle* H(void* p) { return static_cast<RsvgHandle*>(p); }

// librsvg, loaded by the first SVG picture: most starts show none.
struct Rsvg {
  decltype(&::rsvg_handle_new_from_data) rsvg_handle_new_from_data;
  decltype(&::rsvg_handle_get_intrinsic_dimensions) rsvg_handle_get_intrinsic_dimensions;
  decltype(&::rsvg_handle_render_document) rsvg_handle_render_document;
};

const Rsvg* LoadRsvg() {
  static Rsvg api;
  const bool ok = JxPortLoadEntries(
      "librsvg-2.so.2",
      {JxPortEntry("rsvg_handle_new_from_data", api.rsvg_handle_new_from_data),
       JxPortEntry("rsvg_handle_get_intrinsic_dimensions", api.rsvg_handle_get_intrinsic_dimensions),
       JxPortEntry("rsvg_handle_render_document", api.rsvg_handle_render_document)});
  return ok ? &api : nullptr;
}

// Loaded once; a picture object exists only when it loaded.
const Rsvg* Lib() {
  // The static runs LoadRsvg once, even when several threads come first together. A failed load is
  // kept too: later calls get null without another try.
  static const Rsvg* const api = LoadRsvg();
  return api;
}

}  // namespace

Jx_PortSvg* Jx_PortSvg::Load(const uint8_t* data, size_t size) {
  if (!data || size == 0 || !Lib()) return nullptr;
  GError* error = nullptr;
  // No base file and no "unlimited" flag: outside references fail and the
  // library's size limits stay on.
  RsvgHandle* handle = Lib()->rsvg_handle_new_from_data(data, gsize(size), &error);
  if (!handle) {
    if (error) g_error_free(error);
    return nullptr;
  }
  return new Jx_PortSvg(handle);
}

// Gives back the one reference that Load got; the class cannot be copied, so no second object
// holds it.
Jx_PortSvg::~Jx_PortSvg() { g_object_unref(H(m_pHandle)); }

bool Jx_PortSvg::GetPixelSize(double& width, double& height) const {
  width = height = 0;
  gboolean hasWidth = FALSE, hasHeight = FALSE, hasViewBox = FALSE;
  RsvgLength w{}, h{};
  RsvgRectangle box{};
  Lib()->rsvg_handle_get_intrinsic_dimensions(H(m_pHandle), &hasWidth, &w, &hasHeight, &h, &hasViewBox, &box);
  // A width of 100 px with a height of 50% gives false and leaves 0, 0.
  if (!hasWidth || !hasHeight || w.unit != RSVG_UNIT_PX || h.unit != RSVG_UNIT_PX) return false;
  width = w.length;
  height = h.length;
  return true;
}

bool Jx_PortSvg::GetViewBox(double& x, double& y, double& width, double& height) const {
  gboolean hasWidth = FALSE, hasHeight = FALSE, hasViewBox = FALSE;
  RsvgLength w{}, h{};
  RsvgRectangle box{};
  Lib()->rsvg_handle_get_intrinsic_dimensions(H(m_pHandle), &hasWidth, &w, &hasHeight, &h, &hasViewBox, &box);
  // The outputs keep their old values here, unlike in GetPixelSize.
  if (!hasViewBox) return false;
  x = box.x, y = box.y, width = box.width, height = box.height;
  return true;
}

bool Jx_PortSvg::Render(cairo_t* cr, double x, double y, double width, double height) const {
  // Written as !(width > 0) so that a NaN is refused along with zero and negative sizes.
  if (!cr || !(width > 0) || !(height > 0)) return false;
  const RsvgRectangle viewport{x, y, width, height};
  GError* error = nullptr;
  const gboolean ok = Lib()->rsvg_handle_render_document(H(m_pHandle), cr, &viewport, &error);
  if (error) g_error_free(error);
  return ok != FALSE;
}
