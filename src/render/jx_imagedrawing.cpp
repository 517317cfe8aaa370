// Image, SVG and background-image drawing: the picture routines of
// Jx_SkCanvasUtil and Jx_SkiaUtil::SVGDomContainerSize.
#include <algorithm>
#include <cmath>

#include "basic/jx_saturate.h"
#include "render/jx_imageloadinfolist.h"
#include "render/jx_rawimage.h"
#include "render/jx_rendercanvas.h"
#include "render/jx_renderpaint.h"
#include "render/jx_rendersurface.h"
#include "render/jx_skcanvasutil.h"
#include "render/jx_skiautil.h"
#include "render/jx_svgdocument.h"

namespace {

// The centre bit wins when both are set: 4 and 12 give 50, 8 gives 100, and neither bit gives the
// left edge.
int XPercentOf(int align) { return (align & 4) ? 50 : (align & 8) ? 100 : 0; }
int YPercentOf(int align) { return (align & 1) ? 50 : (align & 2) ? 100 : 0; }

// Null covers a missing list, a missing frame and a frame without pixels, so callers need one
// test. The static_cast makes no run-time check: the lists given here must hold Jx_RawImage
// frames.
const Jx_RawImage* FrameOf(const Jx_ImageLoadInfoList* list, int index) {
  const Jx_ImageLoadInfo* frame = list ? list->GetImageLoadInfo(index) : nullptr;
  return frame && frame->GetPixels() ? static_cast<const Jx_RawImage*>(frame) : nullptr;
}

Jx_RectF ToF(int64_t l, int64_t t, int64_t r, int64_t b) { return {double(l), double(t), double(r), double(b)}; }

// The tiles of a background: positions along one axis, from the start, a
// tile every `size`, `count` tiles. Only those that reach the visible range
// [from, to) are visited; drawing the others would change no pixel.
template <class Fn>
void ForEachVisible(int64_t start, int64_t size, int64_t count, double from, double to, Fn fn) {
  int64_t first = 0;
  // Jumps close to the visible range instead of walking from the start; the loop then begins one
  // tile earlier as a margin for rounding. With start -10, size 10, from 35 and to 50, first is 4
  // and the tiles at 20, 30 and 40 are visited. The size must be positive, as it divides.
  if (from > double(start + size)) first = std::min<int64_t>(count, int64_t((from - double(start)) / double(size)));
  for (int64_t k = std::max<int64_t>(first - 1, 0); k < count; ++k) {
    const int64_t at = start + k * size;
    if (double(at) >= to) break;
    fn(at);
  }
}

// The placement of a tiled background: anchor, counts and start, and which
// of the four layouts the repeat flags ask for.
struct Tiling {
  int64_t x0, y0;         // the anchored tile (truncated)
  int64_t startX, startY;
  int64_t columns, rows;
  enum { kBoth, kAcross, kDown, kOne } layout;

  // The tile size d x e must be at least 1 each way, since both are divisors; the callers check
  // this first.
  Tiling(const Jx_Rect& r, int64_t d, int64_t e, int repeat, int xPercent, int yPercent) {
    // The percentage applies to the space left over, so 50 percent centres and 100 percent aligns
    // the far edges. A tile larger than the box makes that space negative and the anchor moves
    // before the box.
    const double ax = r.left + double(int64_t{r.right} - r.left - d) * xPercent / 100.0;
    const double ay = r.top + double(int64_t{r.bottom} - r.top - e) * yPercent / 100.0;
    x0 = int64_t(ax);
    y0 = int64_t(ay);
    // One of the two extra tiles makes up for starting before the box, the other for the remainder
    // of the division. A box from 0 to 100 with tiles of 30 gets 5 columns.
    columns = (int64_t{r.right} - r.left) / d + 2;
    rows = (int64_t{r.bottom} - r.top) / e + 2;
    // Steps back from the anchor by whole tiles, so the grid still passes through it, until the
    // start lies before the box. With the anchor at 35 and tiles of 30 the start is -25, and the
    // columns fall at -25, 5, 35, 65 and 95.
    startX = x0 - d * ((x0 - r.left) / d + 1);
    startY = y0 - e * ((y0 - r.top) / e + 1);
    // Exactly 3 fills both ways; otherwise bit 1 is tested before bit 2, and with neither there is
    // a single tile at the anchor.
    layout = repeat == 3 ? kBoth : (repeat & 1) ? kAcross : (repeat & 2) ? kDown : kOne;
  }

  // Calls fn(x, y) for every tile, column by column, each top to bottom.
  template <class Fn>
  void Visit(Jx_RenderCanvas& canvas, int64_t d, int64_t e, Fn fn) const {
    const Jx_RectF clip = canvas.GetLocalClipBounds();
    if (clip.IsEmpty()) return;
    switch (layout) {
      case kBoth:
        // The range begins one tile before the clip, because a tile that starts outside can still
        // reach into it.
        ForEachVisible(startX, d, columns, clip.left - d, clip.right, [&](int64_t x) {
          ForEachVisible(startY, e, rows, clip.top - e, clip.bottom, [&](int64_t y) { fn(x, y); });
        });
        break;
      case kAcross:
        ForEachVisible(startX, d, columns, clip.left - d, clip.right, [&](int64_t x) { fn(x, y0); });
        break;
      case kDown:
        ForEachVisible(startY, e, rows, clip.top - e, clip.bottom, [&](int64_t y) { fn(x0, y); });
        break;
      case kOne:
        fn(x0, y0);
        break;
    }
  }
};

// Position of a single picture of size d x e: rounded half up from the
// percentages; a picture too large for any canvas places its corner at the
// nearest end of the coordinate range.
int64_t Place(int from, int to, double size, int percent) {
  // A picture 31 wide between 0 and 100 at 50 percent falls on 34.5 and is placed at 35. A picture
  // larger than the space gets a corner before from.
  return JxClampDoubleToInt32((double(int64_t{to} - from) - size) * percent / 100.0 + from + 0.5);
}

// Draws a prepared picture (its source part) into a destination.
void Blit(Jx_RenderCanvas& canvas, const Jx_RenderSurface& image, const Jx_RectF& source, const Jx_RectF& dest,
          Jx_RenderFilter filter, uint8_t alpha) {
  Jx_RenderPaint paint;
  // The paint carries just the alpha in its top byte, with the colour bytes at zero: 128 gives
  // 0x80000000.
  paint.colour = uint32_t(alpha) << 24;
  canvas.DrawImageRect(image, source, dest, filter, paint);
}

void DrawSvgTiles(Jx_RenderCanvas& canvas, const Jx_Rect& rect, const Jx_SvgDocument& svg, int64_t l, int64_t o,
                  int repeat, int xPercent, int yPercent, uint8_t alpha) {
  const Tiling tiling(rect, l, o, repeat, xPercent, yPercent);
  if (tiling.layout == Tiling::kOne) {
    // The rectangle gives only the corner; DrawSVGAt takes the size from the document, hence the
    // zeros.
    Jx_SkCanvasUtil::DrawSVGAt(canvas, {int32_t(tiling.x0), int32_t(tiling.y0), 0, 0}, &svg, alpha);
    return;
  }
  // Rendered once off screen at its natural size, then copied into every
  // tile.
  Jx_RenderSurface tile = Jx_RenderSurface::MakeImage(int(std::min<int64_t>(l, 1 << 16)), int(std::min<int64_t>(o, 1 << 16)));
  if (tile.IsEmpty()) return;
  {
    // The block ends the off-screen canvas before the surface is read as a picture.
    Jx_RenderCanvas offscreen(tile);
    // Drawn at full strength here, because Blit applies the alpha when it copies the tile.
    Jx_SkCanvasUtil::DrawSVGAt(offscreen, {0, 0, 0, 0}, &svg, 255);
  }
  const Jx_RectF whole = ToF(0, 0, l, o);
  tiling.Visit(canvas, l, o, [&](int64_t x, int64_t y) {
    Blit(canvas, tile, whole, ToF(x, y, x + l, y + o), Jx_RenderFilter::Nearest, alpha);
  });
}

}  // namespace

Jx_SizeF Jx_SkiaUtil::SVGDomContainerSize(const Jx_SvgDocument* svg) {
  Jx_SizeF size;
  if (svg) svg->GetContainerSize(size.width, size.height);
  return size;
}

int Jx_SkCanvasUtil::GetImageCount(const Jx_ImageLoadInfoList* list) { return list ? list->Count() : 0; }

int Jx_SkCanvasUtil::GetImageFrameDelay(const Jx_ImageLoadInfoList* list, int index) {
  const Jx_ImageLoadInfo* frame = list ? list->GetImageLoadInfo(index) : nullptr;
  return frame ? frame->GetFrameDelay() : 0;
}

// On failure out is left untouched. A frame counts here even without pixels, unlike in the drawing
// routines.
int Jx_SkCanvasUtil::GetImageFrameRect(const Jx_ImageLoadInfoList* list, Jx_Rect& out, int index) {
  const Jx_ImageLoadInfo* frame = list ? list->GetImageLoadInfo(index) : nullptr;
  if (!frame) return -1;
  out = {0, 0, frame->GetWidth(), frame->GetHeight()};
  return 0;
}

// A plain picture is the repeating one with repeat 0, its alignment bits turned into percentages.
void Jx_SkCanvasUtil::DrawImage(Jx_RenderCanvas& canvas, const Jx_Rect& rect, const Jx_ImageLoadInfoList* list,
                                int stretch, int align, int index, uint8_t alpha) {
  DrawImageRepeat(canvas, rect, list, stretch, 0, XPercentOf(align), YPercentOf(align), index, alpha, nullptr);
}

// The closing zeros for width and height select the document's own size.
void Jx_SkCanvasUtil::DrawSVGImage(Jx_RenderCanvas& canvas, const Jx_Rect& rect, const Jx_SvgDocument* svg,
                                   int stretch, int align, int, uint8_t alpha) {
  DrawSVGImageRepeat(canvas, rect, nullptr, svg, stretch, 0, XPercentOf(align), YPercentOf(align), 0, alpha,
                     nullptr, 0, 0);
}

// Picks the picture and the part of it to draw, then takes one of four routes: four corners,
// tiles, stretched to the box, or placed at its own size by percentages.
void Jx_SkCanvasUtil::DrawImageRepeat(Jx_RenderCanvas& canvas, const Jx_Rect& rect, const Jx_ImageLoadInfoList* list,
                                      int stretch, int repeat, int xPercent, int yPercent, int index, uint8_t alpha,
                                      const Jx_RawImage* replacement) {
  const Jx_RawImage* frame = FrameOf(list, index);
  if (!frame) return;
  // The corner flag counts only when the low four repeat bits are clear. Each corner is a nested
  // call with repeat 0 and stretch 0, so the recursion stops after one level and the pictures keep
  // their own size.
  if ((repeat & 0xF) == 0 && (repeat & 0x100)) {
    static const int kCorners[4][2] = {{0, 0}, {100, 0}, {0, 100}, {100, 100}};
    for (const auto& c : kCorners) DrawImageRepeat(canvas, rect, list, 0, 0, c[0], c[1], index, alpha, nullptr);
    return;
  }
  const bool replaced = replacement && replacement->GetPixels();
  const Jx_RawImage& picture = replaced ? *replacement : *frame;
  // The slice describes the list's frame, so it does not apply to a replacement, which is drawn
  // whole.
  const Jx_Rect* slice = replaced ? nullptr : frame->GetSourceSlice();
  const int64_t d = slice ? int64_t{slice->right} - slice->left : picture.GetWidth();
  const int64_t e = slice ? int64_t{slice->bottom} - slice->top : picture.GetHeight();
  // Also keeps zero out of the divisions in Tiling.
  if (d < 1 || e < 1) return;
  Jx_RenderSurface image;
  picture.MakeSkImage(image);
  if (image.IsEmpty()) return;
  // A slice draws its own part with nearest sampling, a whole picture is
  // filtered.
  const Jx_RectF source = slice ? ToF(slice->left, slice->top, slice->left + d, slice->top + e)
                                : ToF(0, 0, image.Width(), image.Height());
  const Jx_RenderFilter filter = slice ? Jx_RenderFilter::Nearest : Jx_RenderFilter::Bilinear;
  if (repeat & 0xF) {
    Tiling(rect, d, e, repeat, xPercent, yPercent).Visit(canvas, d, e, [&](int64_t x, int64_t y) {
      Blit(canvas, image, source, ToF(x, y, x + d, y + e), filter, alpha);
    });
    return;
  }
  Jx_RectF dest = ToSkRect(rect);
  if (!stretch) {
    // Without stretching, the box decides only the position: a picture 20 wide in a box from 0 to
    // 100 at 50 percent covers 40 to 60.
    const int64_t x = Place(rect.left, rect.right, double(d), xPercent);
    const int64_t y = Place(rect.top, rect.bottom, double(e), yPercent);
    dest = ToF(x, y, x + d, y + e);
  }
  Blit(canvas, image, source, dest, filter, alpha);
}

// The SVG counterpart of DrawImageRepeat, with the same order of cases. The unnamed parameters are
// not read.
void Jx_SkCanvasUtil::DrawSVGImageRepeat(Jx_RenderCanvas& canvas, const Jx_Rect& rect, const void*,
                                         const Jx_SvgDocument* svg, int stretch, int repeat, int xPercent,
                                         int yPercent, int, uint8_t alpha, const Jx_RawImage*, int width,
                                         int height) {
  if (!svg) return;
  const Jx_SizeF container = Jx_SkiaUtil::SVGDomContainerSize(svg);
  // Both sides must be given: a width of 200 with height 0 falls back to the document's size,
  // rounded to whole pixels.
  const bool sized = width >= 1 && height >= 1;
  const int64_t l = sized ? width : std::llround(container.width);
  const int64_t o = sized ? height : std::llround(container.height);
  if ((repeat & 0xF) == 0 && (repeat & 0x100)) {
    static const int kCorners[4][2] = {{0, 0}, {100, 0}, {0, 100}, {100, 100}};
    for (const auto& c : kCorners)
      DrawSVGImageRepeat(canvas, rect, nullptr, svg, 0, 0, c[0], c[1], 0, alpha, nullptr, 0, 0);
    return;
  }
  if (repeat & 0xF) {
    // A document without a usable size has no tile to repeat.
    if (l >= 1 && o >= 1) DrawSvgTiles(canvas, rect, *svg, l, o, repeat, xPercent, yPercent, alpha);
    return;
  }
  Jx_RectF dest = ToSkRect(rect);
  if (!stretch) {
    // The rounding below takes halves away from zero, whereas Place rounds them up: -0.5 becomes
    // -1 here and 0 there.
    const double x = (double(int64_t{rect.right} - rect.left) - double(l)) * xPercent / 100.0 + rect.left;
    const double y = (double(int64_t{rect.bottom} - rect.top) - double(o)) * yPercent / 100.0 + rect.top;
    dest = {std::round(x), std::round(y), std::round(x + double(l)), std::round(y + double(o))};
  }
  // Without a given size only the corner of dest matters, and the document is drawn at its natural
  // size even when stretch is set.
  if (!sized) {
    // A document as wide as 10^14 pixels puts its corner far outside int.
    DrawSVGAt(canvas, {JxClampDoubleToInt32(dest.left), JxClampDoubleToInt32(dest.top), 0, 0}, svg, alpha);
    return;
  }
  // With a given size, the whole document is scaled to fill dest.
  DrawSVGRect(canvas, {0, 0, container.width, container.height}, dest, svg);
}

void Jx_SkCanvasUtil::DrawImageSized(Jx_RenderCanvas& canvas, const Jx_Rect& rect, const Jx_ImageLoadInfoList* list,
                                     int scale, int repeat, int xPercent, int yPercent, uint8_t alpha,
                                     const Jx_RawImage* replacement, int, int) {
  const Jx_RawImage* frame = FrameOf(list, 0);
  if (!frame) return;
  const bool replaced = replacement && replacement->GetPixels();
  int64_t l, o;
  // A replacement is used at its own size and the scale is not consulted.
  if (replaced) {
    l = replacement->GetWidth(), o = replacement->GetHeight();
  } else {
    if (scale <= 0) return;
    // The scale is the percentage the picture was made for, so a larger one shrinks it: 101 pixels
    // at 200 give 50.5, rounded to 51.
    l = std::llround(frame->GetWidth() / (scale / 100.0));
    o = std::llround(frame->GetHeight() / (scale / 100.0));
  }
  if (l < 1 || o < 1) return;
  Jx_RenderSurface image;
  (replaced ? *replacement : *frame).MakeSkImage(image);
  if (image.IsEmpty()) return;
  const Jx_RectF source = ToF(0, 0, image.Width(), image.Height());
  auto draw = [&](int64_t x, int64_t y) {
    Blit(canvas, image, source, ToF(x, y, x + l, y + o), Jx_RenderFilter::Bilinear, alpha);
  };
  if ((repeat & 0xF) == 0 && (repeat & 0x100)) {
    // Bit 0 of c selects the right side and bit 1 the bottom, so 0 to 3 run top left, top right,
    // bottom left, bottom right. Tiling serves here only to compute the anchor.
    for (int c = 0; c < 4; ++c) {
      const Tiling corner(rect, l, o, 0, (c & 1) * 100, (c >> 1) * 100);
      draw(corner.x0, corner.y0);
    }
    return;
  }
  const Tiling tiling(rect, l, o, repeat, xPercent, yPercent);
  if (repeat & 0xF) {
    tiling.Visit(canvas, l, o, draw);
    return;
  }
  // Works the anchor out again to round it, where Tiling truncates: a width of 31 in a box of 100
  // at 50 percent gives 35 here and 34 there.
  const double ax = rect.left + double(int64_t{rect.right} - rect.left - l) * xPercent / 100.0;
  const double ay = rect.top + double(int64_t{rect.bottom} - rect.top - o) * yPercent / 100.0;
  draw(int64_t(ax + 0.5), int64_t(ay + 0.5));
}

void Jx_SkCanvasUtil::DrawSVGImageSized(Jx_RenderCanvas& canvas, const Jx_Rect& rect, const Jx_SvgDocument* svg,
                                        int scale, int repeat, int xPercent, int yPercent, uint8_t alpha,
                                        const Jx_RawImage*, int width, int height) {
  if (!svg) return;
  const Jx_SizeF container = Jx_SkiaUtil::SVGDomContainerSize(svg);
  // Both stay 0 when neither a full size nor a positive scale is given, and the test below then
  // ends the call.
  int64_t l = 0, o = 0;
  if (width > 0 && height > 0) {
    l = width, o = height;
  } else if (scale > 0) {
    // The document's size is cut to whole pixels before scaling, so 100.9 at scale 200 gives 50.
    l = std::llround(std::trunc(container.width) / (scale / 100.0));
    o = std::llround(std::trunc(container.height) / (scale / 100.0));
  }
  if (l < 1 || o < 1) return;
  if (repeat & 0xF) {
    DrawSvgTiles(canvas, rect, *svg, l, o, repeat, xPercent, yPercent, alpha);
    return;
  }
  // l and o decide only where the anchor falls; DrawSVGAt takes the drawn size from the document.
  const Tiling one(rect, l, o, 0, xPercent, yPercent);
  DrawSVGAt(canvas, {int32_t(one.x0), int32_t(one.y0), 0, 0}, svg, alpha);
}

void Jx_SkCanvasUtil::DrawImageIcon(Jx_RenderCanvas& canvas, const Jx_Rect& rect, const Jx_ImageLoadInfoList* list,
                                    int fit, int align, int scale, uint8_t alpha) {
  const Jx_RawImage* frame = FrameOf(list, 0);
  if (!frame) return;
  // Without fit the box goes straight to DrawRawImage; align and scale play no part.
  if (!fit) {
    DrawRawImage(canvas, rect, *frame, alpha);
    return;
  }
  if (scale <= 0) return;
  // The size may stay fractional, and only the corner is put on a whole pixel: 25 pixels at scale
  // 200 are drawn 12.5 wide.
  const double w = frame->GetWidth() / (scale / 100.0), h = frame->GetHeight() / (scale / 100.0);
  const int64_t x = Place(rect.left, rect.right, w, XPercentOf(align));
  const int64_t y = Place(rect.top, rect.bottom, h, YPercentOf(align));
  Jx_RenderSurface image;
  frame->MakeSkImage(image);
  if (image.IsEmpty()) return;
  Blit(canvas, image, ToF(0, 0, image.Width(), image.Height()), {double(x), double(y), x + w, y + h},
       Jx_RenderFilter::Bilinear, alpha);
}

void Jx_SkCanvasUtil::DrawSVGIcon(Jx_RenderCanvas& canvas, const Jx_Rect& rect, const Jx_SvgDocument* svg, int fit,
                                  int align, int scale, uint8_t alpha) {
  if (!svg) return;
  if (!fit) {
    DrawSVGAt(canvas, rect, svg, alpha);
    return;
  }
  if (scale <= 0) return;
  const Jx_SizeF container = Jx_SkiaUtil::SVGDomContainerSize(svg);
  // These sizes serve the alignment only, as DrawSVGAt draws at the document's natural size.
  const double w = std::trunc(container.width) / (scale / 100.0), h = std::trunc(container.height) / (scale / 100.0);
  const int64_t x = Place(rect.left, rect.right, w, XPercentOf(align));
  const int64_t y = Place(rect.top, rect.bottom, h, YPercentOf(align));
  DrawSVGAt(canvas, {int32_t(x), int32_t(y), 0, 0}, svg, alpha);
}

// Builds the picture at the box's size, draws it and returns it. It is not deleted here, so
// releasing it falls to the caller. Null means nothing was drawn.
Jx_RawImage* Jx_SkCanvasUtil::DrawEdgeImage(Jx_RenderCanvas& canvas, const Jx_Rect& rect,
                                            const Jx_ImageLoadInfoList* list, int edgeWidth, int edgeHeight, int,
                                            int index, uint8_t alpha) {
  const Jx_RawImage* frame = FrameOf(list, index);
  // Computed in 64 bits so that far apart edges cannot overflow before the range test.
  const int64_t W = int64_t{rect.right} - rect.left, H = int64_t{rect.bottom} - rect.top;
  if (!frame || W < 1 || H < 1 || W > 32767 || H > 32767) return nullptr;
  // A single nonzero edge is enough to choose the nine-part stretch; with both zero the whole
  // picture is scaled evenly.
  Jx_RawImage* out = edgeWidth || edgeHeight ? frame->StretchNineSlice(int(W), int(H), edgeWidth, edgeHeight)
                                             : Jx_SkiaUtil::ScaleRawImage(*frame, int(W), int(H));
  if (!out) return nullptr;
  Jx_RenderPaint paint;
  DrawRawImageRect(canvas, {0, 0, int32_t(W), int32_t(H)}, rect, *out, alpha, paint);
  return out;
}

// Cuts the document and the box into a 3 x 3 grid. The corners come from the edge sizes a and b,
// and the parts between them stretch to fill the rest.
void Jx_SkCanvasUtil::DrawSVGEdgeImage(Jx_RenderCanvas& canvas, const Jx_Rect& rect, const Jx_SvgDocument* svg,
                                       int a, int b, int, int, uint8_t) {
  if (!svg) return;
  const Jx_SizeF container = Jx_SkiaUtil::SVGDomContainerSize(svg);
  const double cw = container.width, ch = container.height;
  const double L = rect.left, T = rect.top, R = rect.right, B = rect.bottom;
  if (a == 0 && b == 0) {
    DrawSVGRect(canvas, {0, 0, cw, ch}, ToSkRect(rect), svg);
    return;
  }
  // Edges that would meet are narrowed to half the box: a box 30 wide with an edge of 20 uses 15
  // on each side.
  const double m = (R - L) < 2.0 * a ? (R - L) / 2 : a;
  const double u = (B - T) < 2.0 * b ? (B - T) / 2 : b;
  // The source edge is limited by the document instead, so it can differ from the drawn edge and
  // the corner is then scaled.
  const double o = std::min(cw, double(a)), h = std::min(ch, double(b));
  // A document no wider than two edges has no middle to stretch. At 30 wide with an edge of 20,
  // the left corner takes 0 to 20 and the right one 10 to 30.
  const bool midX = cw > 2.0 * a, midY = ch > 2.0 * b;
  auto piece = [&](double sl, double st, double sr, double sb, double dl, double dt, double dr, double db) {
    // Every rectangle in order, smaller coordinate first.
    DrawSVGRect(canvas, {std::min(sl, sr), std::min(st, sb), std::max(sl, sr), std::max(st, sb)},
                {std::min(dl, dr), std::min(dt, db), std::max(dl, dr), std::max(dt, db)}, svg);
  };
  // Top row, middle row, bottom row, each from left to right. For a document 100 wide, an edge of
  // 10 and a box 300 wide from 0, the middle column maps 10 to 90 onto 10 to 290.
  piece(0, 0, o, h, L, T, L + m, T + u);
  if (midX) piece(o, 0, cw - o, h, L + m, T, R - m, T + u);
  piece(cw - o, 0, cw, h, R - m, T, R, T + u);
  if (midY) piece(0, h, o, ch - h, L, T + u, L + m, B - u);
  if (midY && midX) piece(o, h, cw - o, ch - h, L + m, T + u, R - m, B - u);
  if (midY) piece(cw - o, h, cw, ch - h, R - m, T + u, R, B - u);
  piece(0, ch - h, o, ch, L, B - u, L + m, B);
  if (midX) piece(o, ch - h, cw - o, ch, L + m, B - u, R - m, B);
  piece(cw - o, ch - h, cw, ch, R - m, B - u, R, B);
}

// Only the box's left and top are used; its right and bottom are ignored, which lets callers pass
// zeros.
void Jx_SkCanvasUtil::DrawSVGAt(Jx_RenderCanvas& canvas, const Jx_Rect& rect, const Jx_SvgDocument* svg, uint8_t) {
  if (!svg) return;
  const Jx_SizeF container = Jx_SkiaUtil::SVGDomContainerSize(svg);
  const Jx_RectF viewport = {double(rect.left), double(rect.top), rect.left + container.width,
                             rect.top + container.height};
  svg->Draw(canvas, viewport, viewport);
}

void Jx_SkCanvasUtil::DrawSVGRect(Jx_RenderCanvas& canvas, const Jx_RectF& source, const Jx_RectF& destination,
                                  const Jx_SvgDocument* svg) {
  // An empty source must end here, as its width and height divide below. It also drops the pieces
  // of an edge image whose target has shrunk to nothing.
  if (!svg || source.IsEmpty() || destination.IsEmpty()) return;
  const Jx_SizeF container = Jx_SkiaUtil::SVGDomContainerSize(svg);
  const double sx = destination.Width() / source.Width(), sy = destination.Height() / source.Height();
  // Places the whole document so that its source part lands on the destination. With a document
  // 100 wide, source 10 to 90 and destination 10 to 290, sx is 3.5 and the viewport runs from -25
  // to 325.
  const Jx_RectF viewport = {destination.left - source.left * sx, destination.top - source.top * sy,
                             destination.left + (container.width - source.left) * sx,
                             destination.top + (container.height - source.top) * sy};
  // Cut to whole pixels so that neighbouring pieces share one border: an edge at 12.5 becomes 12
  // for both, leaving neither gap nor overlap.
  const Jx_RectF clip = {std::trunc(destination.left), std::trunc(destination.top), std::trunc(destination.right),
                         std::trunc(destination.bottom)};
  // Save and Restore keep the clip to this one drawing; without them the next piece would be cut
  // by it too.
  canvas.Save();
  canvas.ClipRect(clip, true);
  svg->Draw(canvas, viewport, clip);
  canvas.Restore();
}
