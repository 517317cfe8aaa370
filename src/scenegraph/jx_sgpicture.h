// Recorded content pictures of the painting walk: a node's own content is
// recorded once into a picture it keeps and replayed on later repaints.
// Painting-internal; only the scene graph's painting files include it.
#ifndef JX_SGPICTURE_H
#define JX_SGPICTURE_H

#include <utility>

#include "render/jx_rect.h"
#include "render/jx_rendercanvas.h"
#include "render/jx_renderpicture.h"
#include "render/jx_skcanvasutil.h"

// Non-zero while a step clone paints its owner. A recorded picture keeps
// the opacity it was recorded with, so the owner's cached pictures would
// show the clone at the owner's opacity: under a clone the content is drawn
// afresh and not kept.
extern thread_local int t_nSGCloneDepth;

// Replays the cached picture, or draws `draw` over the bounds.
//
// Where the canvas would draw a picture as its pixels (a raster target at
// whole-pixel positions, unscaled) a node's first paint draws straight
// onto the canvas, clipped to the bounds as a recording is, and leaves an
// empty picture behind as its mark: a form painted once (and every node
// under a clone) costs no recording and no replay. The next paint records
// into a new picture, which keeps its pixels at once, and later paints
// replay it (a picture too large to keep its pixels is drawn straight
// there on that paint and every later one). On pixels drawn at a scale (a
// window at a device pixel ratio other than 1) the first paint is drawn
// straight too, and later paints record and replay the recording, which
// keeps no pixels. Elsewhere the drawing is recorded at once and replayed,
// so every paint samples the same recording.
template <class Draw>
void JxSGReplayPicture(Jx_RenderPicture*& cache, const Jx_Rect& bounds, Jx_RenderCanvas* canvas, Draw draw) {
  const bool keep = !t_nSGCloneDepth;
  const auto drawStraight = [&] {
    canvas->Save();
    canvas->ClipRect(Jx_SkCanvasUtil::ToSkRect(bounds), true);
    draw(*canvas);
    canvas->Restore();
  };
  if (keep && cache && !cache->IsEmpty()) {
    // A picture too large to keep its pixels would be replayed whole into
    // a scratch image and composited from there on every paint, however
    // small the repainted rectangle: drawing its content straight under
    // the canvas's clip gives the same pixels for a fraction of the work.
    if (!bounds.IsEmpty() && cache->RefusesRaster() && canvas->DrawsPicturesAsPixels())
      drawStraight();
    else
      canvas->DrawPicture(*cache);
    return;
  }
  if (bounds.IsEmpty()) return;
  const bool drawnBefore = keep && cache;
  const bool scaled = canvas->DrawsScaledOnPixels();
  if (!drawnBefore && (scaled || canvas->DrawsPicturesAsPixels())) {
    drawStraight();
    if (keep) cache = new Jx_RenderPicture();
    return;
  }
  Jx_RenderPicture picture = Jx_RenderPicture::Record(Jx_SkCanvasUtil::ToSkRect(bounds));
  if (picture.IsEmpty()) return;
  {
    Jx_RenderCanvas recorder(picture);
    draw(recorder);
  }
  if (drawnBefore && !scaled) picture.KeepRasterNow();
  // A recording too large to keep its pixels would be replayed whole into
  // a scratch image of the painted area (a window's size after a resize),
  // which the allocator then keeps for good; it is drawn straight as on
  // the first paint and on every later one.
  if (drawnBefore && canvas->DrawsPicturesAsPixels() && !picture.AcquireKept())
    drawStraight();
  else
    canvas->DrawPicture(picture);
  if (keep) {
    delete cache;
    cache = new Jx_RenderPicture(std::move(picture));
  }
}

inline void JxSGDropPicture(Jx_RenderPicture*& picture) {
  delete picture;
  picture = nullptr;
}

#endif  // JX_SGPICTURE_H
