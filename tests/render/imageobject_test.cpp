/*
 * Checks image objects built from raw pixels or SVG text, and the cache that derives zoomed,
 * stretched and nine-slice copies from them. Object pointers own the source images, while the
 * cache hands back plain pointers to entries it keeps. The tests compare those pointers to tell a
 * reused entry from a new one. A null result stands for a request that yields no separate copy,
 * such as zoom 100 or a source without a name.
 */
#include "render/jx_imageobject.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "basic/jx_objectptr.h"
#include "render/jx_imageloadinfolist.h"
#include "render/jx_rawimage.h"
#include "render/jx_scaledimagecache.h"
#include "render/jx_svgdocument.h"

namespace {

// Returns a new image with one solid-colour frame, which the callers put into an object pointer
// that owns it. A null name leaves the image nameless, which the cache tests need.
Jx_ImageObject* MakeImage(const char16_t* name, int w, int h, uint32_t colour = 0xFF336699u) {
  Jx_ImageObject* image = new Jx_ImageObject;
  // This buffer is freed on return, so the image cannot lean on it afterwards.
  std::vector<uint32_t> px(size_t(w) * h, colour);
  EXPECT_EQ(image->LoadRawBitmap(reinterpret_cast<const uint8_t*>(px.data()), w, h, 0), 0);
  if (name) image->SetName(name);
  return image;
}

// The length is passed along, so the text needs no terminator. The result is null when the text
// holds no SVG.
Jx_SvgDocument* Svg(const std::string& text) {
  return Jx_SvgDocument::Create(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

TEST(ImageObject, LoadsAndReportsSizes) {
  Jx_ObjectPtrT<Jx_ImageObject> image = new Jx_ImageObject;
  const char bad[] = "not a picture";
  // sizeof counts the terminating null, so 14 bytes go in. A failed load leaves no frame list, and
  // the sizes then read as 0.
  EXPECT_EQ(image->LoadImage(Jx_Buffer(bad, sizeof bad), 0, 0, 0), -1);
  EXPECT_EQ(image->GetImageList(), nullptr);
  EXPECT_EQ(image->GetWidth(0), 0);
  EXPECT_EQ(image->LoadRawBitmap(nullptr, 0, 5, 0), -1);

  Jx_ObjectPtrT<Jx_ImageObject> raw = MakeImage(u"raw", 7, 3);
  EXPECT_EQ(raw->GetWidth(0), 7);
  EXPECT_EQ(raw->GetHeight(0), 3);
  // The image has one frame, so index 1 is already outside and gives 0.
  EXPECT_EQ(raw->GetWidth(1), 0);

  // An SVG's size is its container size, rounded half away from zero.
  Jx_ObjectPtrT<Jx_ImageObject> svg = new Jx_ImageObject;
  svg->SetSvgDocument(Svg(R"(<svg xmlns="http://www.w3.org/2000/svg" width="10.5" height="3.4"/>)"));
  ASSERT_NE(svg->GetSvgDocument(), nullptr);
  EXPECT_EQ(svg->GetWidth(0), 11);
  EXPECT_EQ(svg->GetHeight(0), 3);
  EXPECT_NE(raw->GetSerial(), svg->GetSerial());
}

TEST(ImageObject, SvgContainerSizeNeedsPixelLengths) {
  // Bare numbers and px lengths count. One unusable length zeroes both sides: 50% by 16 gives 0 by
  // 0, not 0 by 16.
  struct Case {
    const char* size;
    double w, h;
  } cases[] = {
      {R"(width="24" height="16")", 24, 16},     {R"(width="24px" height="16px")", 24, 16},
      {R"(width="50%" height="16")", 0, 0},      {R"(width="2em" height="16")", 0, 0},
      {R"(width="2cm" height="2cm")", 0, 0},     {R"(viewBox="0 0 10 10")", 0, 0},
      {R"(width="0" height="10")", 0, 0},
  };
  for (const Case& c : cases) {
    Jx_ObjectPtrT<Jx_SvgDocument> doc =
        Svg(std::string(R"(<svg xmlns="http://www.w3.org/2000/svg" )") + c.size + "/>");
    ASSERT_TRUE(doc) << c.size;
    // Starting at -1 proves that the zeros expected below were written by the call.
    double w = -1, h = -1;
    doc->GetContainerSize(w, h);
    EXPECT_EQ(w, c.w) << c.size;
    EXPECT_EQ(h, c.h) << c.size;
  }
  EXPECT_EQ(Svg("<html>no svg</html>"), nullptr);
  EXPECT_EQ(Svg(""), nullptr);
}

TEST(ImageObject, IconHandleReplacesThePreviousOne) {
  // With alpha 0x80 the premultiplied colour differs from the plain one.
  Jx_ObjectPtrT<Jx_ImageObject> image = MakeImage(u"icon", 4, 2, 0x80FF0000u);
  JX_HICON first = image->GetIconHandle();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->width, 4);
  EXPECT_EQ(first->height, 2);
  EXPECT_TRUE(first->image->IsPremultiplied());
  // The sanitizer build reports a leak if the first icon were kept.
  JX_HICON second = image->GetIconHandle();
  // From here on only the second handle is read, since the first may be gone.
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->width, 4);
  Jx_ObjectPtrT<Jx_ImageObject> empty = new Jx_ImageObject;
  EXPECT_EQ(empty->GetIconHandle(), nullptr);
}

TEST(ScaledImageCache, ZoomLookupsCacheAndReuse) {
  ScaledImageCache cache;
  Jx_ObjectPtrT<Jx_ImageObject> image = MakeImage(u"pic", 10, 6);
  EXPECT_EQ(cache.GetZoomedImage(image, 100), nullptr);
  EXPECT_EQ(cache.GetZoomedImage(image, 150), nullptr);
  // 10 x 6 at 200 percent becomes 20 x 12.
  Jx_ImageObject* zoomed = cache.GetZoomedImage(image, 200);
  ASSERT_NE(zoomed, nullptr);
  EXPECT_EQ(zoomed->GetWidth(0), 20);
  EXPECT_EQ(zoomed->GetHeight(0), 12);
  EXPECT_TRUE(zoomed->GetName().IsEmpty());
  EXPECT_EQ(zoomed->GetImageList()->Count(), 1);
  // The same request returns the same entry. The count of 1 also shows that the null answers for
  // 100 and 150 stored nothing.
  EXPECT_EQ(cache.GetZoomedImage(image, 200), zoomed);
  EXPECT_EQ(cache.GetCount(), 1);

  // Frames by index; an index at the count or below 0 finds no frame.
  EXPECT_NE(cache.GetZoomedFrame(image, 300, 0), nullptr);
  EXPECT_EQ(cache.GetZoomedFrame(image, 300, 1), nullptr);
  EXPECT_EQ(cache.GetZoomedFrame(image, 300, -1), nullptr);

  // Nameless images are never cached.
  Jx_ObjectPtrT<Jx_ImageObject> nameless = MakeImage(nullptr, 10, 6);
  EXPECT_EQ(cache.GetZoomedImage(nameless, 200), nullptr);
  EXPECT_EQ(cache.GetZoomedFrame(nameless, 200, 0), nullptr);
  EXPECT_EQ(cache.GetStretchedImage(nameless, 100, 0, 3, 3), nullptr);
  EXPECT_EQ(cache.GetEdgeImage(nameless, 100, 0, 3, 3, 1, 1), nullptr);
}

TEST(ScaledImageCache, StretchAndEdgeLookups) {
  ScaledImageCache cache;
  Jx_ObjectPtrT<Jx_ImageObject> image = MakeImage(u"pic", 10, 6);
  EXPECT_EQ(cache.GetStretchedImage(image, 100, 0, 10, 6), nullptr);  // its own size
  // Width shrinks while height grows, so the proportions of the source are not kept.
  Jx_ImageObject* stretched = cache.GetStretchedImage(image, 100, 0, 4, 8);
  ASSERT_NE(stretched, nullptr);
  EXPECT_EQ(stretched->GetWidth(0), 4);
  EXPECT_EQ(stretched->GetHeight(0), 8);
  // The requested size is scaled by the zoom as well: width 4 at 200 becomes 8. The zoom must be
  // part of the key, or this would return the entry made at 100.
  Jx_ImageObject* stretched200 = cache.GetStretchedImage(image, 200, 0, 4, 8);
  ASSERT_NE(stretched200, nullptr);
  EXPECT_NE(stretched200, stretched);
  EXPECT_EQ(stretched200->GetWidth(0), 8);

  // Plain edge images at zoom 200 share the stretched key form with a colon.
  Jx_ImageObject* plainEdge = cache.GetEdgeImage(image, 200, 0, 4, 8, 0, 0);
  ASSERT_NE(plainEdge, nullptr);
  EXPECT_NE(plainEdge, stretched200);
  EXPECT_EQ(plainEdge->GetWidth(0), 8);

  // Nine slices with corners (0, 5) at zoom 200: built at 12 x 20, then
  // doubled.
  Jx_ImageObject* nine = cache.GetEdgeImage(image, 200, 0, 12, 20, 0, 5);
  ASSERT_NE(nine, nullptr);
  EXPECT_EQ(nine->GetWidth(0), 24);
  EXPECT_EQ(nine->GetHeight(0), 40);
  // A negative corner paired with 0 at zoom 100 gives no image, whereas the pair (0, 5) above was
  // enough for one.
  EXPECT_EQ(cache.GetEdgeImage(image, 100, 0, 12, 20, -3, 0), nullptr);
  EXPECT_EQ(cache.GetEdgeImage(image, 200, 0, 12, 20, 0, 5), nine);
}

TEST(ScaledImageCache, KeysFollowTheImageNotItsAddress) {
  ScaledImageCache cache;
  // Two images of one name (the same address loaded again) never share an
  // entry, even when the second takes the first one's memory.
  Jx_ImageObject* first = nullptr;
  {
    Jx_ObjectPtrT<Jx_ImageObject> image = MakeImage(u"same", 2, 2, 0xFFFF0000u);
    first = cache.GetZoomedImage(image, 200);
    ASSERT_NE(first, nullptr);
  }
  Jx_ObjectPtrT<Jx_ImageObject> reloaded = MakeImage(u"same", 2, 2, 0xFF0000FFu);
  Jx_ImageObject* second = cache.GetZoomedImage(reloaded, 200);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, first);
  const Jx_ImageLoadInfo* frame = second->GetImageList()->GetImageLoadInfo(0);
  // Bytes run blue, green, red, alpha. A stale red entry would show 0x00 here and 0xFF at byte 2.
  EXPECT_EQ(frame->GetPixels()[0], 0xFF);  // blue
  EXPECT_EQ(frame->GetPixels()[2], 0x00);
  // The first entry outlives its source image, so both are counted.
  EXPECT_EQ(cache.GetCount(), 2);
}

}  // namespace
