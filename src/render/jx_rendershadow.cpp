#include "render/jx_rendershadow.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "basic/jx_lock.h"
#include "render/jx_renderblur.h"

namespace {

// Device-space bounds of the user-space content box and of the clip.
void ContentAndClip(cairo_t* cr, double ex1, double ey1, double ex2, double ey2, double content[4],
                    double clip[4]) {
  JxRenderDeviceBounds(cr, ex1, ey1, ex2, ey2, content);
  JxRenderClipDeviceBounds(cr, clip);
}

// An alpha mask of w x h pixels; null on failure.
cairo_surface_t* NewMask(int w, int h) {
  cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
  if (cairo_surface_status(mask) == CAIRO_STATUS_SUCCESS) return mask;
  cairo_surface_destroy(mask);
  return nullptr;
}

// The shape's blurred alpha over w x h device pixels from (x0, y0),
// drawn with the context's matrix m; null on failure.
cairo_surface_t* BlurredMask(const cairo_matrix_t& m, double x0, double y0, int w, int h, double sigma,
                             const Jx_RenderPaint& paint, bool stroke, const Jx_RenderShapeRef& shape) {
  cairo_surface_t* mask = NewMask(w, h);
  if (!mask) return nullptr;
  cairo_t* mcr = cairo_create(mask);
  cairo_translate(mcr, -x0, -y0);
  cairo_transform(mcr, &m);
  Jx_RenderPaint content_paint = paint;
  content_paint.hasShadow = false;
  content_paint.blendMode = Jx_RenderPaint::kBlendSrcOver;
  JxRenderDrawContent(mcr, content_paint, stroke, shape);
  cairo_destroy(mcr);
  cairo_surface_flush(mask);
  JxRenderBlurAlpha(cairo_image_surface_get_data(mask), w, h, cairo_image_surface_get_stride(mask), sigma);
  cairo_surface_mark_dirty(mask);
  return mask;
}

// A copy of an alpha mask; null on failure.
cairo_surface_t* CopyMask(cairo_surface_t* mask) {
  const int w = cairo_image_surface_get_width(mask), h = cairo_image_surface_get_height(mask);
  cairo_surface_t* copy = NewMask(w, h);
  if (!copy) return nullptr;
  cairo_surface_flush(copy);
  const int from = cairo_image_surface_get_stride(mask), to = cairo_image_surface_get_stride(copy);
  const unsigned char* src = cairo_image_surface_get_data(mask);
  unsigned char* dst = cairo_image_surface_get_data(copy);
  for (int y = 0; y < h; ++y) std::memcpy(dst + size_t(y) * size_t(to), src + size_t(y) * size_t(from), size_t(w));
  cairo_surface_mark_dirty(copy);
  return copy;
}

// Paints the shadow colour through the mask placed at device (x, y).
void PaintMask(cairo_t* cr, const Jx_RenderPaint& paint, cairo_surface_t* mask, double x, double y) {
  cairo_save(cr);
  cairo_identity_matrix(cr);
  JxRenderSetColour(cr, paint.shadowColour);
  cairo_set_operator(cr, JxRenderOperatorFor(paint.blendMode));
  cairo_mask_surface(cr, mask, x, y);
  cairo_restore(cr);
}

// The blurred masks of shapes drawn before, the shape cut out of each: a
// form's controls mostly share a few sizes, radii and shadows, and the
// blur costs far more than painting through its mask.
class ShadowMaskCache {
 public:
  struct Key {
    std::vector<double> shape;  // path verbs and points, relative to the mask
    int rule = 0, antiAlias = 0, alpha = 0, width = 0, height = 0;
    double sigma = 0, dx = 0, dy = 0;
    bool operator==(const Key& o) const {
      return rule == o.rule && antiAlias == o.antiAlias && alpha == o.alpha && width == o.width &&
             height == o.height && sigma == o.sigma && dx == o.dx && dy == o.dy && shape == o.shape;
    }
    size_t Hash() const {
      size_t h = std::hash<int>()(width * 65599 + height) ^ (size_t(rule) << 1) ^ (size_t(antiAlias) << 2);
      auto mix = [&h](double v) { h = (h ^ std::hash<double>()(v)) * 1099511628211ull; };
      mix(sigma), mix(dx), mix(dy), mix(alpha);
      for (double v : shape) mix(v);
      return h;
    }
  };

  // Masks of more pixels are not kept. A card across a form keeps its
  // mask: moved, or repainted piece by piece, it would be blurred again
  // for every piece; past this a mask would crowd the others out.
  static constexpr int64_t kMaxMaskPixels = int64_t{1024} * 1024;

  ~ShadowMaskCache() {
    for (Entry& e : m_Entries) cairo_surface_destroy(e.mask);
  }

  // A reference to the kept mask, or null.
  cairo_surface_t* Find(const Key& key, size_t hash) {
    Jx_MutexLock hold(m_Lock);
    for (Entry& e : m_Entries)
      if (e.hash == hash && e.key == key) {
        e.used = ++m_nClock;
        return cairo_surface_reference(e.mask);
      }
    return nullptr;
  }

  // Keeps a reference to the mask, dropping the least recently used masks
  // past the budget.
  void Add(Key&& key, size_t hash, cairo_surface_t* mask) {
    Jx_MutexLock hold(m_Lock);
    const int64_t pixels = int64_t{key.width} * key.height;
    while (!m_Entries.empty() && (m_nPixels + pixels > kBudgetPixels || m_Entries.size() >= kMaxEntries)) {
      auto oldest = std::min_element(m_Entries.begin(), m_Entries.end(),
                                     [](const Entry& a, const Entry& b) { return a.used < b.used; });
      m_nPixels -= int64_t{oldest->key.width} * oldest->key.height;
      cairo_surface_destroy(oldest->mask);
      *oldest = std::move(m_Entries.back());
      m_Entries.pop_back();
    }
    m_Entries.push_back({std::move(key), hash, cairo_surface_reference(mask), ++m_nClock});
    m_nPixels += pixels;
  }

 private:
  static constexpr int64_t kBudgetPixels = int64_t{4} << 20;
  static constexpr size_t kMaxEntries = 128;
  struct Entry {
    Key key;
    size_t hash;
    cairo_surface_t* mask;
    uint64_t used;
  };
  Jx_Mutex m_Lock;
  std::vector<Entry> m_Entries JX_GUARDED_BY(m_Lock);
  int64_t m_nPixels JX_GUARDED_BY(m_Lock) = 0;
  uint64_t m_nClock JX_GUARDED_BY(m_Lock) = 0;
};

ShadowMaskCache& MaskCache() {
  static ShadowMaskCache cache;
  return cache;
}

}  // namespace

bool JxRenderDrawShadowBeside(cairo_t* cr, const Jx_RenderPaint& paint, const Jx_RenderShapeRef& shape,
                              const Jx_RectF* area) {
  if (!paint.hasShadow || paint.style != Jx_RenderPaint::kFill || !paint.shader.IsEmpty()) return false;
  cairo_matrix_t m;
  cairo_get_matrix(cr, &m);
  if (!JxRenderMovesOnly(m) || !JxRenderUnscaled(cairo_get_target(cr))) return false;
  // The cut shape must land on the mask's own pixels.
  const double offx = paint.shadowDx, offy = paint.shadowDy;
  if (offx != std::trunc(offx) || offy != std::trunc(offy) || std::fabs(offx) > 1e6 || std::fabs(offy) > 1e6)
    return false;

  ShadowMaskCache::Key key;
  double ex1, ey1, ex2, ey2;
  cairo_save(cr);
  cairo_new_path(cr);
  shape(cr);
  // Cairo measures a shape on its fixed-point device grid of 1/256 pixel:
  // an area on that grid is what it would find.
  const auto onGrid = [](double v) { return std::fabs(v) < 1e6 && std::ldexp(v, 8) == std::trunc(std::ldexp(v, 8)); };
  double ox = 0, oy = 0;
  cairo_surface_get_device_offset(cairo_get_target(cr), &ox, &oy);
  if (area && onGrid(area->left + m.x0 + ox) && onGrid(area->right + m.x0 + ox) && onGrid(area->top + m.y0 + oy) &&
      onGrid(area->bottom + m.y0 + oy)) {
    ex1 = area->left, ey1 = area->top, ex2 = area->right, ey2 = area->bottom;
  } else {
    cairo_fill_extents(cr, &ex1, &ey1, &ex2, &ey2);
  }
  key.rule = int(cairo_get_fill_rule(cr));
  cairo_path_t* path = cairo_copy_path(cr);
  cairo_new_path(cr);
  cairo_restore(cr);
  if (!path || path->status != CAIRO_STATUS_SUCCESS) {
    if (path) cairo_path_destroy(path);
    return false;
  }
  if (ex2 <= ex1 || ey2 <= ey1) {
    cairo_path_destroy(path);
    return true;  // nothing casts a shadow
  }

  constexpr double kLargestSigma = 256;
  const double sigma = std::min(paint.shadowSigma, kLargestSigma);
  const double margin = std::ceil(3 * sigma) + 1;
  double content[4], clip[4];
  ContentAndClip(cr, ex1, ey1, ex2, ey2, content, clip);
  // The whole shadow's mask, and the part of it that can land in the clip.
  const double x0 = std::floor(content[0] - margin), y0 = std::floor(content[1] - margin);
  const double x1 = std::ceil(content[2] + margin), y1 = std::ceil(content[3] + margin);
  const double vx0 = std::max(x0, std::floor(clip[0] - offx - margin));
  const double vy0 = std::max(y0, std::floor(clip[1] - offy - margin));
  const double vx1 = std::min(x1, std::ceil(clip[2] - offx + margin));
  const double vy1 = std::min(y1, std::ceil(clip[3] - offy + margin));
  if (!(vx1 > vx0 && vy1 > vy0)) {
    cairo_path_destroy(path);
    return true;  // none of it can be seen
  }
  if (!((x1 - x0) * (y1 - y0) <= double(ShadowMaskCache::kMaxMaskPixels))) {
    cairo_path_destroy(path);
    return false;
  }
  key.width = int(x1 - x0), key.height = int(y1 - y0);
  key.sigma = sigma, key.dx = offx, key.dy = offy;
  key.antiAlias = paint.antiAlias ? 1 : 0;
  key.alpha = int(paint.colour >> 24);
  // The path in the mask's pixels: the same numbers wherever the shape
  // sits, as long as it sits there alike within a pixel.
  key.shape.reserve(size_t(path->num_data) * 2);
  for (int i = 0; i < path->num_data; i += path->data[i].header.length) {
    const cairo_path_data_t* d = &path->data[i];
    key.shape.push_back(-1 - d->header.type);
    for (int k = 1; k < d->header.length; ++k) {
      key.shape.push_back(d[k].point.x + m.x0 - x0);
      key.shape.push_back(d[k].point.y + m.y0 - y0);
    }
  }
  cairo_path_destroy(path);

  ShadowMaskCache& cache = MaskCache();
  const size_t hash = key.Hash();
  cairo_surface_t* mask = cache.Find(key, hash);
  if (!mask) {
    mask = BlurredMask(m, x0, y0, key.width, key.height, sigma, paint, false, shape);
    if (!mask) return false;
    // Nothing of the shadow under the shape: its whole pixels are cut out
    // where the mask lands on them.
    cairo_t* cut = cairo_create(mask);
    cairo_translate(cut, -x0 - offx, -y0 - offy);
    cairo_transform(cut, &m);
    cairo_set_antialias(cut, CAIRO_ANTIALIAS_NONE);
    shape(cut);
    cairo_set_operator(cut, CAIRO_OPERATOR_CLEAR);
    cairo_fill(cut);
    const bool ok = cairo_status(cut) == CAIRO_STATUS_SUCCESS;
    cairo_destroy(cut);
    cairo_surface_flush(mask);
    if (!ok) {
      cairo_surface_destroy(mask);
      return false;
    }
    cache.Add(std::move(key), hash, mask);
  }
  if (cairo_surface_get_type(cairo_get_target(cr)) != CAIRO_SURFACE_TYPE_IMAGE) {
    // A recording keeps a snapshot of its mask, which cairo hangs on the
    // mask itself without a lock: a recording gets a copy of its own, as
    // the cached mask may be recorded on another thread meanwhile.
    cairo_surface_t* copy = CopyMask(mask);
    cairo_surface_destroy(mask);
    if (!copy) return false;
    mask = copy;
  }
  PaintMask(cr, paint, mask, x0 + offx, y0 + offy);
  cairo_surface_destroy(mask);
  return true;
}

void JxRenderDrawShadow(cairo_t* cr, const Jx_RenderPaint& paint, bool stroke, const Jx_RenderShapeRef& shape) {
  double ex1, ey1, ex2, ey2;
  cairo_save(cr);
  cairo_new_path(cr);
  if (stroke) JxRenderApplyStroke(cr, paint);
  shape(cr);
  if (stroke)
    cairo_stroke_extents(cr, &ex1, &ey1, &ex2, &ey2);
  else
    cairo_fill_extents(cr, &ex1, &ey1, &ex2, &ey2);
  cairo_new_path(cr);
  cairo_restore(cr);
  if (stroke && paint.stampDiameter > 0) {
    ex2 += paint.stampDiameter;
    ey2 += paint.stampDiameter;
  }
  if (ex2 <= ex1 || ey2 <= ey1) return;

  cairo_matrix_t m;
  cairo_get_matrix(cr, &m);
  const double scale = std::sqrt(std::fabs(m.xx * m.yy - m.xy * m.yx));
  // Past this a shadow is a faint wash whatever its sigma; the cap bounds
  // the work a script can ask for.
  constexpr double kLargestSigma = 256;
  const double sigma = std::min(paint.shadowSigma * scale, kLargestSigma);
  double offx = paint.shadowDx, offy = paint.shadowDy;
  cairo_user_to_device_distance(cr, &offx, &offy);
  const double margin = std::ceil(3 * sigma) + 1;

  double content[4], clip[4];
  ContentAndClip(cr, ex1, ey1, ex2, ey2, content, clip);
  // Only the part of the shadow that can land inside the clip is made.
  const double x0 = std::floor(std::max(content[0] - margin, clip[0] - offx - margin));
  const double y0 = std::floor(std::max(content[1] - margin, clip[1] - offy - margin));
  const double x1 = std::ceil(std::min(content[2] + margin, clip[2] - offx + margin));
  const double y1 = std::ceil(std::min(content[3] + margin, clip[3] - offy + margin));
  if (!(x1 > x0 && y1 > y0) || x1 - x0 > 32767 || y1 - y0 > 32767) return;
  const int w = int(x1 - x0), h = int(y1 - y0);

  cairo_surface_t* mask = BlurredMask(m, x0, y0, w, h, sigma, paint, stroke, shape);
  if (!mask) return;
  PaintMask(cr, paint, mask, x0 + offx, y0 + offy);
  cairo_surface_destroy(mask);
}
