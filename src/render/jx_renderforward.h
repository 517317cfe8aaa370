// Forward declarations of the rendering types, so that a header that only
// passes them by pointer or reference pulls in neither cairo.h nor the
// render headers.
#ifndef JX_RENDERFORWARD_H
#define JX_RENDERFORWARD_H

#include <cstdint>

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;
typedef struct _cairo_pattern cairo_pattern_t;

typedef uint32_t Jx_Colorref;

struct Jx_Rect;
struct Jx_RectF;
struct Jx_Point;
struct Jx_Radii;
struct Jx_PixelSurface;

class Jx_ImageLoadInfo;
class Jx_RawImage;
class Jx_ImageLoadInfoList;
class Jx_Gradient;
class Jx_HatchPattern;
struct Jx_Brush;
struct Jx_Pen;

class Jx_RenderSurface;
class Jx_RenderPicture;
class Jx_RenderKeptPixels;
class Jx_RenderCanvas;
class Jx_RenderPath;
class Jx_RenderShader;
struct Jx_RenderPaint;
struct Jx_RenderMatrix;
struct Jx_RenderRRect;
struct Jx_RenderGlyphRun;
class Jx_RenderTypeface;

class Jx_SkCanvasUtil;
class Jx_SkiaUtil;

#endif  // JX_RENDERFORWARD_H
