/*
 * Builds a list of image frames and reads it back through indexes, comparing pointers to show that
 * order and identity are kept. A second test walks the format ids through the list's type setter
 * and getter, then the icon and TIFF flags. Each test makes its own list, so nothing carries over
 * between them.
 */
#include "render/jx_imageloadinfolist.h"

#include <gtest/gtest.h>

#include <climits>

#include "render/jx_rawimage.h"

namespace {

TEST(ImageLoadInfoList, AddInsertGetAndDeleteAll) {
  Jx_ImageLoadInfoList list;
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.GetType(), JX_IMAGETYPE_NONE);
  EXPECT_EQ(list.GetSortType(), JX_IMAGESORT_DECODE);

  Jx_RawImage a, b, c, d;
  ASSERT_TRUE(list.AddImageLoadInfo(&a));
  ASSERT_TRUE(list.AddImageLoadInfo(&b));
  ASSERT_TRUE(list.InsImageLoadInfo(&c, 1));   // a c b
  ASSERT_TRUE(list.InsImageLoadInfo(&d, 99));  // above the count: appended
  ASSERT_EQ(list.Count(), 4);
  EXPECT_EQ(list.GetImageLoadInfo(0), &a);
  EXPECT_EQ(list.GetImageLoadInfo(1), &c);
  EXPECT_EQ(list.GetImageLoadInfo(2), &b);
  EXPECT_EQ(list.GetImageLoadInfo(3), &d);

  // 4 equals the count, so it is the first index past the end; the cast value is -1 again.
  const int outside[] = {4, -1, INT_MIN, static_cast<int>(0xFFFFFFFFu)};
  for (int index : outside) EXPECT_EQ(list.GetImageLoadInfo(index), nullptr) << index;

  // The frames are forgotten, not freed (they live on this stack frame).
  list.DeleteAll();
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.GetImageLoadInfo(0), nullptr);
  // The list still holds this pointer when the test ends. Locals die in reverse order, so the
  // frames go before the list, and its destructor must not touch them.
  ASSERT_TRUE(list.AddImageLoadInfo(&a));
  EXPECT_EQ(list.GetImageLoadInfo(0), &a);
}

TEST(ImageLoadInfoList, Types) {
  Jx_ImageLoadInfoList list;
  const struct {
    Jx_ImageFormatId id;
    _JX_IMAGETYPE type;
  } cases[] = {{Jx_ImageFormatId::kPng, JX_IMAGETYPE_PNG},   {Jx_ImageFormatId::kJpeg, JX_IMAGETYPE_JPEG},
               {Jx_ImageFormatId::kGif, JX_IMAGETYPE_GIF},   {Jx_ImageFormatId::kMemoryBmp, JX_IMAGETYPE_BMP},
               {Jx_ImageFormatId::kBmp, JX_IMAGETYPE_BMP},   {Jx_ImageFormatId::kIcon, JX_IMAGETYPE_ICON},
               {Jx_ImageFormatId::kTiff, JX_IMAGETYPE_TIFF}, {Jx_ImageFormatId::kExif, JX_IMAGETYPE_EXIF},
               {Jx_ImageFormatId::kEmf, JX_IMAGETYPE_EMF},   {Jx_ImageFormatId::kWmf, JX_IMAGETYPE_WMF},
               {Jx_ImageFormatId::kOther, JX_IMAGETYPE_NONE}};
  // One list serves all rows, so each SetType has to replace the type before it.
  for (const auto& c : cases) {
    list.SetType(c.id);
    EXPECT_EQ(list.GetType(), c.type);
  }
  list.SetIcon(1);
  EXPECT_TRUE(list.IsIcon());
  list.SetIcon(0);
  EXPECT_EQ(list.GetType(), JX_IMAGETYPE_NONE);
  // A flag of 5 counts as set, just as 1 does.
  list.SetTiff(5);
  EXPECT_TRUE(list.IsTiff());
  EXPECT_EQ(list.SetSortType(JX_IMAGESORT_ICON), 0);
}

}  // namespace
