#include "text/jx_vgfontface.h"

#include "text/jx_shapedruncache.h"
#include "text/jx_skiafontface.h"

void Jx_VGFontFace::FreeFontManager() {
  ShapedRunCache::RemoveAll();
  FaceCache::RemoveAll();
}
