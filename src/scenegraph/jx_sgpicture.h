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

// Replays the cached picture, or records `draw` over the bounds into a new
// one, keeps it (outside clones) and replays it.
template <class Draw>
void JxSGReplayPicture(Jx_RenderPicture*& cache, const Jx_Rect& bounds, Jx_RenderCanvas* canvas, Draw draw) {
  if (cache && !t_nSGCloneDepth) {
    canvas->DrawPicture(*cache);
    return;
  }
  Jx_RenderPicture picture = Jx_RenderPicture::Record(Jx_SkCanvasUtil::ToSkRect(bounds));
  if (picture.IsEmpty()) return;
  {
    Jx_RenderCanvas recorder(picture);
    draw(recorder);
  }
  canvas->DrawPicture(picture);
  if (!t_nSGCloneDepth) {
    delete cache;
    cache = new Jx_RenderPicture(std::move(picture));
  }
}

inline void JxSGDropPicture(Jx_RenderPicture*& picture) {
  delete picture;
  picture = nullptr;
}

#endif  // JX_SGPICTURE_H
