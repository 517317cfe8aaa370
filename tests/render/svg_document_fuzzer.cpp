// SVG documents of any content, drawn the ways a page draws a picture: at
// its own size or stretched, tiled, as a sized background, as an icon and
// in nine slices, into a small surface. The first byte picks the way, the
// repeat and the alignment; the rest is the document, whose own width,
// height and view box give the sizes the drawing code works with.
#include <cstddef>
#include <cstdint>

#include "basic/jx_objectptr.h"
#include "render/jx_rendercanvas.h"
#include "render/jx_rendersurface.h"
#include "render/jx_skcanvasutil.h"
#include "render/jx_svgdocument.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > 64 * 1024) return 0;
  const unsigned how = data[0];
  Jx_ObjectPtrT<Jx_SvgDocument> svg(Jx_SvgDocument::Create(data + 1, size - 1));
  if (!svg) return 0;
  Jx_RectF box;
  (void)svg->GetViewBox(box);
  static const Jx_RenderSurface surface = Jx_RenderSurface::MakeImage(32, 32);
  Jx_RenderCanvas canvas(surface);
  const Jx_Rect rect{2, 3, 30, 29};
  // Bits 0-1: repeat across, down; bit 2: corners; bit 3: stretch or fit;
  // bits 4-5: alignment; bits 6-7: the way.
  const int repeat = int(how & 3) | ((how & 4) ? 0x100 : 0);
  const int flag = (how >> 3) & 1, align = int((how >> 4) & 3) * 5;
  const int xPercent = (how & 0x10) ? 50 : 0, yPercent = (how & 0x20) ? 100 : 0;
  const int scale = 25 + int(how & 7) * 50;
  switch (how >> 6) {
    case 0:
      Jx_SkCanvasUtil::DrawSVGImageRepeat(canvas, rect, nullptr, svg, flag, repeat, xPercent, yPercent, 0, 255,
                                          nullptr, 0, 0);
      break;
    case 1:
      Jx_SkCanvasUtil::DrawSVGImageSized(canvas, rect, svg, scale, repeat, xPercent, yPercent, 255, nullptr, 0, 0);
      break;
    case 2:
      Jx_SkCanvasUtil::DrawSVGIcon(canvas, rect, svg, flag, align, scale, 255);
      break;
    default:
      Jx_SkCanvasUtil::DrawSVGEdgeImage(canvas, rect, svg, int(how & 7), int((how >> 3) & 7), 0, 0, 255);
      break;
  }
  return 0;
}
