// Frame drawing of a control's transition: the before and after snapshots
// composed at a progress p (the eased fraction of the duration) as a fade,
// slide, flip, cube rotation or wipe. The snapshots come in the canvas's
// own picture form, made once when they are taken: a frame only draws. The flip and cube draw through a
// projective mapping of the snapshot onto a quad; the canvas is affine, so
// that drawing samples the snapshot itself through the inverse mapping.
#ifndef JX_TRANSITIONFRAME_H
#define JX_TRANSITIONFRAME_H

#include <cstdint>

#include "basic/jx_array.h"
#include "render/jx_rect.h"
#include "render/jx_renderforward.h"

class Jx_RenderSurface;

struct Jx_QuadPoint {
  double x = 0, y = 0;
};

// P0..P3: top-left, top-right, bottom-right, bottom-left.
struct Jx_Quad {
  Jx_QuadPoint p[4];
};

class Jx_TransitionFrame {
 public:
  enum Kind { kFade = 0, kSlide = 1, kFlip = 2, kCube = 4, kWipe = 8 };
  enum Direction { kToLeft = 0, kToRight = 1, kToTop = 2, kToBottom = 4 };

  // Directions outside the four draw as "to left".
  static int NormalizeDirection(int direction);

  // The flip quad at angle x (0..180) and the cube faces (face 1 turning
  // away, face 0 turning in) at angle x (0..90) for a w x h snapshot.
  static Jx_Quad FlipQuad(double angle, int w, int h, int direction);
  static Jx_Quad CubeQuad(int face, double angle, int w, int h, int direction);

  // The projective matrix (row-major 3 x 3, column vectors) mapping the
  // rectangle (0, 0)-(w, h) onto the quad; entries within 1e-14 of 0 or 1
  // are snapped. All zero when the mapping is degenerate.
  static void RectToQuad(double w, double h, const Jx_Quad& quad, double out[9]);

  // Wipe: where the before- and after-snapshots show.
  static void WipeRects(const Jx_Rect& rect, int direction, double p, Jx_Rect& before, Jx_Rect& after);

  // The whole frame into rect (the node's bound rectangle). Snapshots of
  // another pixel size (a scaled window) are drawn scaled into rect, and
  // the quads come from rect's size. opacity: the window's opacity stack (null without a window: the fade
  // then draws nothing; other kinds draw opaque). Either snapshot may be
  // null. The stack has its old length afterwards.
  static void Draw(Jx_RenderCanvas& canvas, const Jx_Rect& rect, int kind, int direction, double p,
                   const Jx_RenderSurface* before, const Jx_RenderSurface* after, Jx_ArrayT<uint8_t>* opacity);
  // The frozen before-snapshot between begin and apply.
  static void DrawFrozen(Jx_RenderCanvas& canvas, const Jx_Rect& rect, const Jx_RenderSurface* before,
                         Jx_ArrayT<uint8_t>* opacity);

  // The snapshot drawn into rect through the matrix m (see RectToQuad),
  // sampled bilinear and clipped to the mapped quad.
  static void DrawProjective(Jx_RenderCanvas& canvas, const Jx_Rect& rect, const double m[9],
                             const Jx_RenderSurface& image, uint8_t alpha);
};

#endif  // JX_TRANSITIONFRAME_H
