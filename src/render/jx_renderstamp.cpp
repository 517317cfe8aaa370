/*
 * Turns the context's current path into circles spaced along it, painting nothing itself. The path
 * is copied as straight lines and cleared, then walked contour by contour while a running distance
 * decides where the next circle goes.
 */
#include "render/jx_renderstamp.h"

#include <cmath>
#include <numbers>

namespace {

// Limits the work of one stamped stroke.
constexpr int kMaxStamps = 1 << 20;

}  // namespace

void JxRenderReplaceWithStamps(cairo_t* cr, double diameter, double advance) {
  cairo_path_t* flat = cairo_copy_path_flat(cr);
  cairo_new_path(cr);
  // Cairo does not finish flattening circles of endless size, or far beyond
  // any surface: such stamps draw nothing.
  if (flat->status != CAIRO_STATUS_SUCCESS || !(diameter <= 2e15)) {
    cairo_path_destroy(flat);
    return;
  }
  const double r = diameter / 2;
  double sx = 0, sy = 0, px = 0, py = 0, travelled = 0, next = 0;
  int stamps = 0;
  // What is left of the advance carries over a corner: with an advance of 4 and two segments of
  // 10, circles fall at 0, 4 and 8, then 2 into the second segment.
  auto segment = [&](double qx, double qy) {
    const double len = std::hypot(qx - px, qy - py);
    while (len > 0 && next < travelled + len && stamps < kMaxStamps) {
      const double t = (next - travelled) / len;
      const double x = px + t * (qx - px), y = py + t * (qy - py);
      // Without a new sub-path a line would join each circle to the one before.
      cairo_new_sub_path(cr);
      cairo_arc(cr, x + r, y + r, r, 0, 2 * std::numbers::pi);
      next += advance;
      ++stamps;
    }
    travelled += len;
    px = qx;
    py = qy;
  };
  for (int i = 0; i < flat->num_data; i += flat->data[i].header.length) {
    const cairo_path_data_t* d = &flat->data[i];
    switch (d->header.type) {
      case CAIRO_PATH_MOVE_TO:
        sx = px = d[1].point.x;
        sy = py = d[1].point.y;
        // The spacing restarts with each contour; the stamp count runs on, so the limit holds for
        // the whole path.
        travelled = next = 0;
        break;
      case CAIRO_PATH_LINE_TO:
        segment(d[1].point.x, d[1].point.y);
        break;
      case CAIRO_PATH_CLOSE_PATH:
        segment(sx, sy);
        break;
      default:
        break;
    }
  }
  cairo_path_destroy(flat);
}
