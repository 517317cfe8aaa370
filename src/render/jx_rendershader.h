// What a paint fills with instead of a plain colour: a linear or radial
// gradient, or an image with a tiling of its own on each axis. Copies share
// the shader.
#ifndef JX_RENDERSHADER_H
#define JX_RENDERSHADER_H

#include "render/jx_rect.h"
#include "render/jx_renderforward.h"

// Beyond the image or the gradient's ends: the edge continues (clamp), the
// content repeats, or nothing is drawn (decal).
enum class Jx_RenderTile { Clamp, Repeat, Decal };
enum class Jx_RenderFilter { Nearest, Bilinear };

// An affine matrix: x' = xx x + xy y + x0, y' = yx x + yy y + y0.
struct Jx_RenderMatrix {
  double xx = 1, yx = 0, xy = 0, yy = 1, x0 = 0, y0 = 0;
  bool operator==(const Jx_RenderMatrix&) const = default;
};

class Jx_RenderShader {
 public:
  Jx_RenderShader() = default;
  Jx_RenderShader(const Jx_RenderShader& other);
  Jx_RenderShader(Jx_RenderShader&& other) noexcept;
  Jx_RenderShader& operator=(const Jx_RenderShader& other);
  Jx_RenderShader& operator=(Jx_RenderShader&& other) noexcept;
  ~Jx_RenderShader();

  // Gradients over `count` stops (colours are straight ARGB; positions 0 to
  // 1). Stops are used in ascending position order (equal positions keep
  // their given order); the ends clamp.
  static Jx_RenderShader MakeLinear(double x0, double y0, double x1, double y1, const Jx_Colorref* colours,
                                    const double* positions, int count);
  static Jx_RenderShader MakeRadial(double cx, double cy, double radius, const Jx_Colorref* colours,
                                    const double* positions, int count);
  // An image placed with its top-left pixel at the origin, mapped through
  // `matrix` (image space to drawing space), tiled per axis.
  static Jx_RenderShader MakeImage(const Jx_RenderSurface& image, Jx_RenderTile tileX, Jx_RenderTile tileY,
                                   Jx_RenderFilter filter, const Jx_RenderMatrix& matrix = {});

  bool IsEmpty() const { return m_pPattern == nullptr; }

  // Render-internal: the Cairo source. For an image that repeats on one
  // axis and not on the other, the source repeats on both and
  // GetDecalBand answers the band (in image space) outside which nothing
  // may be drawn.
  cairo_pattern_t* Native() const { return m_pPattern; }
  bool GetDecalBand(Jx_RectF& band, Jx_RenderMatrix& imageToUser) const;

 private:
  cairo_pattern_t* m_pPattern = nullptr;
  Jx_RenderTile m_TileX = Jx_RenderTile::Clamp;
  Jx_RenderTile m_TileY = Jx_RenderTile::Clamp;
  int m_nImageWidth = 0;
  int m_nImageHeight = 0;
};

#endif  // JX_RENDERSHADER_H
