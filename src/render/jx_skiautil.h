// Conversions between raw images, drawing images (ARGB32 premultiplied
// surfaces) and window pixel surfaces. Static members only.
#ifndef JX_SKIAUTIL_H
#define JX_SKIAUTIL_H

#include "render/jx_pdfinfo.h"
#include "render/jx_renderforward.h"

class Jx_ImageObject;
class Jx_SGNode;
class Jx_SvgDocument;

struct Jx_SizeF {
  double width = 0;
  double height = 0;
};

class Jx_SkiaUtil {
 public:
  Jx_SkiaUtil() = delete;

  // Reads the image into the raw image, re-created in format 4 at the
  // image's size (unfilled) when its size or format differ. The pixels come
  // premultiplied or straight as asked, and the raw image's premultiplied
  // flag says which. Nothing for an empty image, or when the raw image
  // cannot hold the pixels.
  static void ReadSkImageToRawImage(Jx_RenderSurface image, Jx_RawImage& raw, bool premultiplied);

  // Copies the image into a window's pixels. The window layer sizes its
  // bitmap to the image first; false (nothing copied) for an empty image or
  // a target of another size.
  static bool Convert_SkImage2JxWindowImageBitmap(Jx_RenderSurface image, const Jx_PixelSurface& bitmap);

  // Makes an ARGB32 premultiplied surface of the size when `surface` is
  // empty; an existing surface is left as it is.
  static void MakeRasterSurface(Jx_RenderSurface& surface, int width, int height);

  // A new format-4 raw image of W x H: the source scaled with bilinear
  // filtering. Premultiplied when the source is, else straight (translucent
  // pixels keep their colour). Null when the source has no pixels or memory
  // runs out. The caller owns the result.
  static Jx_RawImage* ScaleRawImage(const Jx_RawImage& source, int width, int height);

  // The document's container size: its root's width and height when both
  // are plain numbers or pixel lengths and above 0, else (0, 0); (0, 0)
  // without a document.
  static Jx_SizeF SVGDomContainerSize(const Jx_SvgDocument* svg);

  // A control or scrollable container with its whole content as a paged
  // PDF document streamed into the file at `path` (created or replaced),
  // with the image (frame 0), or else the text, of the options as
  // watermark. The caller flushes the window's render commands first and
  // loads the watermark image. 1 when the whole document was written; 0
  // for another node kind, a node without window or area, a page size
  // that cannot be, or a file that could not be written (the file may then
  // be partly written: the caller removes it). The node is left as it was.
  // Built with the scene graph's exports (jx_sgpdfexport.cpp).
  static int makePDF(Jx_SGNode* node, const Jx_XString& path, Jx_PDFInfo info, Jx_ImageObject* watermarkImage);
};

#endif  // JX_SKIAUTIL_H
