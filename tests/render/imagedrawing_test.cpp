/*
 * Draws raster and SVG pictures onto small surfaces and checks single pixels of the result. Raster
 * pictures come from one marked list whose first column is red, so that a red pixel shows where a
 * tile or a stretched copy begins; SVG documents are built from strings. Pixels next to the
 * expected area are checked as well, and for these a new surface has to start out transparent.
 * Surface pixels are compared in premultiplied form, so red at half opacity reads 0x80800000.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <string>
#include <vector>

#include "basic/jx_objectptr.h"
#include "common/test_scratch.h"
#include "render/jx_imageloader.h"
#include "render/jx_imageloadinfolist.h"
#include "render/jx_rawimage.h"
#include "render/jx_rendercanvas.h"
#include "render/jx_rendersurface.h"
#include "render/jx_skcanvasutil.h"
#include "render/jx_skiautil.h"
#include "render/jx_svgdocument.h"
#include "render_test_util.h"

namespace {

constexpr uint32_t kRed = 0xFFFF0000u, kGreen = 0xFF00FF00u, kBlue = 0xFF0000FFu, kNone = 0;

// A list of one w x h frame: column 0 red, the others green.
struct MarkedPicture {
  // Owned by this object and unloaded with it, so the list is valid for the drawing calls within
  // its scope.
  Jx_ImageLoadInfoList* list;
  MarkedPicture(int w, int h) {
    std::vector<uint32_t> px(size_t(w) * h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) px[size_t(y) * w + x] = x == 0 ? kRed : kGreen;
    // The vector ends with the constructor while the list is drawn from later, so the list has to
    // keep pixels of its own.
    list = Jx_ImageLoader::LoadRawBitmapData(reinterpret_cast<const uint8_t*>(px.data()), w, h, 0);
  }
  ~MarkedPicture() { Jx_ImageLoader::UnLoadImage(list); }
};

// Wraps the body in an svg element and parses it. The size attributes are replaceable because
// several tests depend on the document's own width and height. Callers put the result into an
// object pointer and, where parsing matters, assert that it isn't null.
Jx_SvgDocument* Svg(const std::string& body, const char* size = R"(width="10" height="10")") {
  const std::string text = std::string(R"(<svg xmlns="http://www.w3.org/2000/svg" )") +
                           R"(xmlns:xlink="http://www.w3.org/1999/xlink" )" + size + ">" + body + "</svg>";
  return Jx_SvgDocument::Create(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

const char* kRedSquare = R"(<rect width="10" height="10" fill="#ff0000"/>)";

TEST(ImageDrawing, FrameQueries) {
  MarkedPicture pic(4, 3);
  Jx_Rect r;
  EXPECT_EQ(Jx_SkCanvasUtil::GetImageCount(nullptr), 0);
  EXPECT_EQ(Jx_SkCanvasUtil::GetImageCount(pic.list), 1);
  // Returns 0 and fills the rectangle for an existing frame, -1 for an index past the last one.
  // The delay query below has no such code: a missing frame reads as 0.
  EXPECT_EQ(Jx_SkCanvasUtil::GetImageFrameRect(pic.list, r, 0), 0);
  EXPECT_EQ(r, (Jx_Rect{0, 0, 4, 3}));
  EXPECT_EQ(Jx_SkCanvasUtil::GetImageFrameRect(pic.list, r, 1), -1);
  EXPECT_EQ(Jx_SkCanvasUtil::GetImageFrameDelay(pic.list, 5), 0);
}

TEST(ImageDrawing, TilingAnchorsAndRepeatFlags) {
  MarkedPicture pic(10, 10);
  struct Case {
    // 1 tiles across, 2 down and 3 both ways. With 0x100 added, 3 leaves the rows from 15 on
    // empty, as 1 does.
    int repeat;
    // Tiles start at x -8, so red columns sit at 2, 12, ... 92.
    std::vector<std::pair<int, int>> red, green, empty;
  } cases[] = {
      {1, {{2, 5}, {12, 5}, {92, 5}}, {{1, 5}, {3, 5}, {94, 5}}, {{5, 15}}},
      {0x103, {{2, 5}, {92, 5}}, {{1, 5}}, {{5, 15}, {5, 29}}},
      {3, {{2, 5}, {2, 25}, {92, 29}}, {{1, 15}, {50, 28}}, {}},
      {2, {{42, 0}, {42, 29}}, {{43, 15}}, {{2, 5}, {52, 5}}},  // one column at x 42
  };
  for (const Case& c : cases) {
    Jx_RenderSurface surface = Jx_RenderSurface::MakeImage(100, 30);
    Jx_RenderCanvas canvas(surface);
    // The rectangle is 95 wide and the position 50 percent, so the anchor tile starts at (95 - 10)
    // / 2 = 42.5, cut to 42. Steps of 10 to the left lead to 2 and then -8, the first tile that
    // still shows. The last one starts at 92 and is cut off at 95.
    Jx_SkCanvasUtil::DrawImageRepeat(canvas, {0, 0, 95, 30}, pic.list, 0, c.repeat, 50, 0, 0, 255, nullptr);
    SCOPED_TRACE(c.repeat);
    for (auto [x, y] : c.red) EXPECT_PIXEL(surface, x, y, kRed);
    for (auto [x, y] : c.green) EXPECT_PIXEL(surface, x, y, kGreen);
    for (auto [x, y] : c.empty) EXPECT_PIXEL(surface, x, y, kNone);
  }
}

TEST(ImageDrawing, SinglePicturesArePositionedStretchedOrInCorners) {
  MarkedPicture pic(3, 3);
  // At 100 percent a 3 x 3 picture in 10 x 10 starts at 10 - 3 = 7, so 7 is its red column and 6
  // lies outside. The 0x100 row puts copies at 0 and 7 in both directions and leaves the middle
  // free.
  struct Case {
    int stretch, repeat, xPercent, yPercent;
    std::vector<std::pair<int, int>> red, empty;
  } cases[] = {
      {0, 0, 50, 50, {{4, 4}}, {{3, 4}, {7, 4}}},              // (10 - 3) / 2 + 0.5 truncates to 4
      {0, 0, 100, 100, {{7, 9}}, {{6, 9}, {7, 6}}},            // bottom-right
      {1, 0, 0, 0, {{0, 0}, {0, 9}}, {}},                      // stretched over 10 x 10
      {0, 0x100, 0, 0, {{0, 0}, {7, 0}, {0, 9}, {7, 9}}, {{4, 4}}},
  };
  for (const Case& c : cases) {
    Jx_RenderSurface surface = Jx_RenderSurface::MakeImage(10, 10);
    Jx_RenderCanvas canvas(surface);
    Jx_SkCanvasUtil::DrawImageRepeat(canvas, {0, 0, 10, 10}, pic.list, c.stretch, c.repeat, c.xPercent, c.yPercent,
                                     0, 255, nullptr);
    // Joins repeat flag and position into one number, because several rows share repeat 0.
    SCOPED_TRACE(c.repeat * 1000 + c.xPercent);
    for (auto [x, y] : c.red) EXPECT_PIXEL(surface, x, y, kRed);
    for (auto [x, y] : c.empty) EXPECT_PIXEL(surface, x, y, kNone);
  }
  // The alpha byte fades the picture; a missing frame draws nothing.
  Jx_RenderSurface surface = Jx_RenderSurface::MakeImage(10, 10);
  Jx_RenderCanvas canvas(surface);
  Jx_SkCanvasUtil::DrawImage(canvas, {0, 0, 10, 10}, pic.list, 0, 0, 0, 128);
  Jx_SkCanvasUtil::DrawImage(canvas, {5, 5, 10, 10}, pic.list, 0, 0, 1, 255);
  // Alpha 128 scales the red channel too: 255 * 128 / 255 = 128, or 0x80. Pixel (6, 6) lies in the
  // rectangle of the second call, whose frame 1 doesn't exist.
  EXPECT_PIXEL(surface, 0, 0, 0x80800000u);
  EXPECT_PIXEL(surface, 6, 6, kNone);
}

TEST(ImageDrawing, SizedBackgroundsAndIcons) {
  MarkedPicture pic(4, 4);
  {
    // Scale 50 makes 8 x 8 tiles; repeated across from x 0, red columns
    // two pixels wide at 0, 8, 16.
    Jx_RenderSurface surface = Jx_RenderSurface::MakeImage(24, 16);
    Jx_RenderCanvas canvas(surface);
    // The scale divides: 4 * 100 / 50 = 8. Repeat 1 fills one row of tiles, so y 12 lies below it
    // and stays empty.
    Jx_SkCanvasUtil::DrawImageSized(canvas, {0, 0, 24, 16}, pic.list, 50, 1, 0, 0, 255, nullptr, 0, 0);
    EXPECT_PIXEL(surface, 8, 3, kRed);
    EXPECT_PIXEL(surface, 16, 3, kRed);
    EXPECT_PIXEL(surface, 12, 3, kGreen);
    EXPECT_PIXEL(surface, 12, 12, kNone);
  }
  {
    // An icon at scale 200 is 2 x 2, centred in 10 x 10: (10 - 2) / 2.
    Jx_RenderSurface surface = Jx_RenderSurface::MakeImage(10, 10);
    Jx_RenderCanvas canvas(surface);
    Jx_SkCanvasUtil::DrawImageIcon(canvas, {0, 0, 10, 10}, pic.list, 1, 4 | 1, 200, 255);
    // Any colour will do here, since shrinking 4 x 4 to 2 x 2 can mix the red column with its
    // green neighbour.
    EXPECT_NE(surface.PixelAt(4, 4), kNone);
    EXPECT_PIXEL(surface, 3, 4, kNone);
    EXPECT_PIXEL(surface, 6, 4, kNone);
    // Without fit it fills the rectangle.
    Jx_SkCanvasUtil::DrawImageIcon(canvas, {0, 0, 10, 10}, pic.list, 0, 0, 100, 255);
    // The surface still holds the small icon; the stretched one covers it.
    EXPECT_PIXEL(surface, 9, 9, kGreen);
  }
  {
    Jx_ObjectPtrT<Jx_SvgDocument> red = Svg(kRedSquare);
    Jx_RenderSurface surface = Jx_RenderSurface::MakeImage(20, 20);
    Jx_RenderCanvas canvas(surface);
    // The flags 8 | 2 move the icon to the bottom right, where 4 | 1 above centred it: 10 x 10 in
    // 20 x 20 covers 10..20, so (5, 5) stays empty.
    Jx_SkCanvasUtil::DrawSVGIcon(canvas, {0, 0, 20, 20}, red, 1, 8 | 2, 100, 255);
    EXPECT_PIXEL(surface, 15, 15, kRed);
    EXPECT_PIXEL(surface, 5, 5, kNone);
  }
}

TEST(ImageDrawing, TileSizesBelowOneDrawNothingInsteadOfDividing) {
  MarkedPicture pic(4, 4);
  Jx_ObjectPtrT<Jx_SvgDocument> percent = Svg(kRedSquare, R"(width="100%" height="100%")");
  ASSERT_TRUE(percent);
  // Percentages give the document no pixel size of its own, so its tile width is 0. Stepping by
  // that width would never reach the end of the rectangle.
  EXPECT_EQ(Jx_SkiaUtil::SVGDomContainerSize(percent).width, 0);
  Jx_RenderSurface surface = Jx_RenderSurface::MakeImage(20, 20);
  Jx_RenderCanvas canvas(surface);
  for (int repeat : {1, 2, 3, 4}) {
    Jx_SkCanvasUtil::DrawSVGImageRepeat(canvas, {0, 0, 20, 20}, nullptr, percent, 0, repeat, 0, 0, 0, 255, nullptr,
                                        0, 0);
    Jx_SkCanvasUtil::DrawSVGImageSized(canvas, {0, 0, 20, 20}, percent, 100, repeat, 0, 0, 255, nullptr, 0, 0);
    // For the raster picture the scale of 0 leads to the same case.
    Jx_SkCanvasUtil::DrawImageSized(canvas, {0, 0, 20, 20}, pic.list, 0, repeat, 0, 0, 255, nullptr, 0, 0);
  }
  // The surface isn't cleared between calls, so this one pixel stands for all twelve of them.
  EXPECT_PIXEL(surface, 10, 10, kNone);
}

TEST(ImageDrawing, SvgPicturesAndBackgrounds) {
  Jx_ObjectPtrT<Jx_SvgDocument> red = Svg(kRedSquare);
  ASSERT_TRUE(red);
  {
    // Natural size, centred: 10 x 10 in 30 x 30 sits at 10..20.
    Jx_RenderSurface surface = Jx_RenderSurface::MakeImage(30, 30);
    Jx_RenderCanvas canvas(surface);
    Jx_SkCanvasUtil::DrawSVGImage(canvas, {0, 0, 30, 30}, red, 0, 4 | 1, 0, 255);
    // The document covers 10 up to but not including 20, so 9 and 20 are the nearest pixels
    // outside.
    EXPECT_PIXEL(surface, 15, 15, kRed);
    EXPECT_PIXEL(surface, 9, 15, kNone);
    EXPECT_PIXEL(surface, 20, 15, kNone);
  }
  {
    // Tiled with an explicit size of 10 x 5 over the whole rectangle, at
    // half opacity: the tile is the document's top half.
    Jx_RenderSurface surface = Jx_RenderSurface::MakeImage(30, 30);
    Jx_RenderCanvas canvas(surface);
    Jx_SkCanvasUtil::DrawSVGImageRepeat(canvas, {0, 0, 30, 30}, nullptr, red, 0, 3, 0, 0, 0, 128, nullptr, 10, 5);
    // The exact value also shows that tiles don't overlap: a pixel painted twice at half opacity
    // would be more opaque. (29, 29) is the far corner of the last tile.
    EXPECT_PIXEL(surface, 1, 1, 0x80800000u);
    EXPECT_PIXEL(surface, 29, 29, 0x80800000u);
  }
  {
    // An explicit size with a single tile keeps the natural size.
    Jx_RenderSurface surface = Jx_RenderSurface::MakeImage(30, 30);
    Jx_RenderCanvas canvas(surface);
    Jx_SkCanvasUtil::DrawSVGImageRepeat(canvas, {0, 0, 30, 30}, nullptr, red, 0, 4, 0, 0, 0, 255, nullptr, 20, 20);
    EXPECT_PIXEL(surface, 9, 9, kRed);
    // Had the size of 20 x 20 been used, this pixel would be red.
    EXPECT_PIXEL(surface, 15, 15, kNone);
    // Without tiling the explicit size stretches the document.
    Jx_SkCanvasUtil::DrawSVGImageRepeat(canvas, {0, 0, 30, 30}, nullptr, red, 0, 0, 0, 0, 0, 255, nullptr, 20, 20);
    // This call paints over the picture from the one before, so the pixels checked lie beyond its
    // 10 x 10.
    EXPECT_PIXEL(surface, 19, 19, kRed);
    EXPECT_PIXEL(surface, 21, 21, kNone);
  }
}

TEST(ImageDrawing, SvgPartsAndNineSlices) {
  Jx_ObjectPtrT<Jx_SvgDocument> halves =
      Svg(R"(<rect width="10" height="10" fill="#ff0000"/><rect x="10" width="10" height="10" fill="#0000ff"/>)",
          R"(width="20" height="10")");
  ASSERT_TRUE(halves);
  Jx_RenderSurface surface = Jx_RenderSurface::MakeImage(40, 40);
  {
    Jx_RenderCanvas canvas(surface);
    // The right half of the document, doubled, into 0..20 x 0..20.
    Jx_SkCanvasUtil::DrawSVGRect(canvas, {10, 0, 20, 10}, {0, 0, 20, 20}, halves);
  }
  // The source begins at x 10, where the blue half starts, so even the leftmost target pixels are
  // blue. At 22 the target has ended.
  EXPECT_PIXEL(surface, 2, 2, kBlue);
  EXPECT_PIXEL(surface, 18, 18, kBlue);
  EXPECT_PIXEL(surface, 22, 5, kNone);

  // A container narrower than twice the edge width has no middle column.
  Jx_ObjectPtrT<Jx_SvgDocument> red = Svg(kRedSquare);
  Jx_RenderSurface nine = Jx_RenderSurface::MakeImage(40, 40);
  {
    Jx_RenderCanvas canvas(nine);
    // The document is 10 wide and two edges of 6 need 12, so nothing is left for the middle.
    // Column 20 therefore stays empty both at half height and in the top strip, while the side
    // pieces are still drawn.
    Jx_SkCanvasUtil::DrawSVGEdgeImage(canvas, {0, 0, 40, 40}, red, 6, 2, 0, 0, 255);
  }
  EXPECT_PIXEL(nine, 2, 20, kRed);   // left piece
  EXPECT_PIXEL(nine, 37, 20, kRed);  // right piece
  EXPECT_PIXEL(nine, 20, 20, kNone);
  EXPECT_PIXEL(nine, 20, 1, kNone);
}

TEST(ImageDrawing, RasterEdgeImageIsReturnedAtTheRectangleSize) {
  MarkedPicture pic(6, 6);
  Jx_RenderSurface surface = Jx_RenderSurface::MakeImage(30, 20);
  Jx_RenderCanvas canvas(surface);
  Jx_RawImage* edge = Jx_SkCanvasUtil::DrawEdgeImage(canvas, {5, 5, 25, 15}, pic.list, 2, 2, 0, 0, 255);
  // The returned image has the rectangle's size, 25 - 5 by 15 - 5, and belongs to the caller, who
  // deletes it below.
  ASSERT_NE(edge, nullptr);
  EXPECT_EQ(edge->GetWidth(), 20);
  EXPECT_EQ(edge->GetHeight(), 10);
  EXPECT_PIXEL(surface, 5, 10, kRed);  // the corner keeps its red column
  EXPECT_PIXEL(surface, 15, 10, kGreen);
  EXPECT_PIXEL(surface, 4, 10, kNone);
  delete edge;
  // Left equals right, so the rectangle is empty: there is no image, and nothing to delete.
  EXPECT_EQ(Jx_SkCanvasUtil::DrawEdgeImage(canvas, {5, 5, 5, 15}, pic.list, 0, 0, 0, 0, 255), nullptr);
}

TEST(ImageDrawing, SvgLoadsNothingFromOutside) {
  // A red picture on disk, named by an absolute and a relative address.
  const JxScratchDir folder("svgoutside");
  ASSERT_TRUE(folder.ok());
  const std::string path = folder.path() + "/red.png";
  {
    // The picture is encoded and written in a scope of its own, and the file is closed before a
    // document refers to it.
    MarkedPicture pic(10, 10);
    Jx_Buffer png;
    Jx_ImageLoader::Startup();
    ASSERT_EQ(Jx_ImageLoader::ConvertImageToBuffer(png, pic.list, JX_IMAGETYPE_PNG, 0, 0, 0, 0), 0);
    Jx_ImageLoader::Shutdown();
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(png.GetData(), 1, size_t(png.GetLength()), f);
    std::fclose(f);
  }
  // The same file as a URL, as an absolute path and as a bare name; none of the three may be
  // opened.
  for (const std::string& href : {"file://" + path, path, std::string("red.png")}) {
    Jx_ObjectPtrT<Jx_SvgDocument> doc =
        Svg(R"(<image width="10" height="10" xlink:href=")" + href + R"("/><rect x="9" width="1" height="1" fill="#0000ff"/>)");
    ASSERT_TRUE(doc) << href;
    Jx_RenderSurface surface = Jx_RenderSurface::MakeImage(10, 10);
    {
      Jx_RenderCanvas canvas(surface);
      Jx_SkCanvasUtil::DrawSVGAt(canvas, {0, 0, 10, 10}, doc, 255);
    }
    EXPECT_PIXEL(surface, 9, 0, kBlue) << href;  // the document itself drew
    // A loaded picture would cover this pixel. The blue strip at x 9 rules out the other
    // explanation, that the document wasn't drawn at all.
    EXPECT_PIXEL(surface, 5, 5, kNone) << href;
  }
}

}  // namespace
