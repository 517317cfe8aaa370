/*
 * Feeds option strings to the parser and checks its return value and the four fields it fills. The
 * parser writes into a struct the caller has set up, so fields the text does not mention keep the
 * caller's values.
 */
#include "render/jx_imagesaveoptions.h"

#include <gtest/gtest.h>

#include "basic/jx_xstring.h"

namespace {

TEST(ImageSaveOptions, Table) {
  // Defaults of the data-URL export: quality 100, compression 0, -1, -1.
  const struct {
    // Out-of-range numbers are passed over when a usable one follows: "150;70" gives quality 70,
    // but "200;300" fails. Of two ResolutionY entries the first wins, giving 7. Empty text
    // succeeds, while ";;" fails.
    const char16_t* text;
    int result;
    int32_t quality, compression, resolutionX, resolutionY;
  } cases[] = {
      {u"", 1, 100, 0, -1, -1},
      {u"80;Compress=NONE;ResolutionX=96;ResolutionY=96", 1, 80, 0, 96, 96},
      {u"Compress=NONE;ResolutionX=96", 1, 100, 3, 96, -1},
      {u"150;70", 1, 70, 0, -1, -1},
      {u"200;300", 0, 300, 0, -1, -1},
      {u"101", 0, 101, 0, -1, -1},
      {u"100", 1, 100, 0, -1, -1},
      {u"compress=lzw", 1, 100, 0, -1, -1},
      {u"xCOMPRESS:ccitt4;ResolutionY=7;ResolutionY=9;ResolutionX=5", 1, 100, 2, 5, 7},
      {u"Compress=CCITT3", 1, 100, 1, -1, -1},
      {u"Compress=55", 1, 55, 0, -1, -1},
      {u"Compress", 1, 0, 0, -1, -1},
      {u"-1;50", 1, 50, 0, -1, -1},
      {u"99999999999;40", 1, 40, 0, -1, -1},
      {u" 60 ; ResolutionX=72 ", 1, 60, 0, 72, -1},
      {u"60;ResolutionX", 1, 60, 0, 0, -1},
      {u";;", 0, 100, 0, -1, -1},
      {u"9\\;5", 1, 9, 0, -1, -1},
  };
  for (const auto& c : cases) {
    // A fresh struct per row keeps one row's values out of the next.
    Jx_ImageSaveOptions o;
    EXPECT_EQ(JxParseImageSaveOptions(Jx_XString(c.text), o), c.result) << Jx_XString(c.text).ToUtf8();
    // After a failed parse the fields are not compared.
    if (c.result != 1) continue;
    EXPECT_EQ(o.quality, c.quality) << Jx_XString(c.text).ToUtf8();
    EXPECT_EQ(o.compression, c.compression) << Jx_XString(c.text).ToUtf8();
    EXPECT_EQ(o.resolutionX, c.resolutionX) << Jx_XString(c.text).ToUtf8();
    EXPECT_EQ(o.resolutionY, c.resolutionY) << Jx_XString(c.text).ToUtf8();
  }
}

TEST(ImageSaveOptions, CallerDefaultsStand) {
  // The file exports' defaults: quality 50.
  Jx_ImageSaveOptions o{50, 0, -1, -1};
  // No number in the text, so quality stays 50 instead of becoming 100.
  ASSERT_EQ(JxParseImageSaveOptions(Jx_XString(u"Compress=lzw"), o), 1);
  EXPECT_EQ(o.quality, 50);
  Jx_ImageSaveOptions none{50, 0, -1, -1};
  ASSERT_EQ(JxParseImageSaveOptions(Jx_XString(), none), 1);
  EXPECT_EQ(none.quality, 50);
}

}  // namespace
