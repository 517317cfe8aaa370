// PDF exports: the page grid and watermark arithmetic, and whole documents
// read back by independent tools (qpdf, poppler's pdfinfo, pdftotext and
// pdftoppm): pages and sizes, words on their pages, metadata, pixels of
// the background and the watermark, the node left as it was.
#include <gtest/gtest.h>
#include <stdio.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "common/test_pdf.h"
#include "common/test_shell.h"
#include "recording_window.h"
#include "solid_control.h"
#include "render/jx_imageloader.h"
#include "render/jx_imageobject.h"
#include "render/jx_pdfinfo.h"
#include "render/jx_skiautil.h"
#include "scenegraph/jx_elementhandlemanager.h"
#include "scenegraph/jx_sgcontrolnode.h"
#include "scenegraph/jx_sgrecords.h"
#include "scenegraph/jx_sgtextnode.h"

namespace {

// Builds a small scene of solid controls and text, exports parts of it to PDF files in a scratch
// folder and reads those files back with command line tools. The grid and watermark box functions
// are checked first as plain arithmetic, without a scene or a file. The fixture's helpers build
// the nodes and pass them to the exporter, which returns 1 for a written document and 0 for a
// refused one. What the tools report is then compared with numbers that follow from the node's
// size, the page size and the unit.
constexpr uint32_t kRed = 0xFFFF0000u, kBlue = 0xFF0000FFu;

// The value of a "Key: value" line of pdfinfo.
std::string InfoField(const std::string& pdf, const std::string& key, int page = 0) {
  // Page 0 leaves the range options out, so pdfinfo reports on the document as a whole; another
  // number limits it to that page, as the lines with page sizes need.
  const std::string command =
      "pdfinfo " + (page ? "-f " + std::to_string(page) + " -l " + std::to_string(page) + " " : std::string()) + "'" +
      pdf + "'";
  const std::string text = JxTestShellOutput(command);
  const size_t at = text.find(key + ":");
  // A missing key gives an empty string, so a comparison with a real value fails instead of
  // reading another line.
  if (at == std::string::npos) return {};
  // Skips the padding after the colon: "Pages:           4" gives "4". A key with nothing behind
  // it stops at its own line end and gives an empty string.
  size_t from = text.find_first_not_of(' ', at + key.size() + 1);
  return text.substr(from, text.find('\n', from) - from);
}

// A page side is the given size times the unit, and the counts round up so that the last part of
// the area still gets a page. For 8.27 x 11.69 at 72 the page is 595.44 x 841.68; an area of 1200
// x 900 is 2.02 pages wide and 1.07 high, hence 3 columns and 2 rows. A side that is zero,
// negative or NaN takes the area's.
TEST(PDFInfoTest, PageGrid) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    float w, h;
    int unit, areaW, areaH;
    bool ok;
    double pageW, pageH;
    int columns, rows;
  } cases[] = {
      {0, 0, 72, 600, 800, true, 600, 800, 1, 1},
      {8.27f, 11.69f, 72, 1200, 900, true, 595.44, 841.68, 3, 2},
      {-1, nan, 72, 300, 200, true, 300, 200, 1, 1},   // no size: the area's
      {2, 1, 100, 450, 100, true, 200, 100, 3, 1},     // another unit
      {300, 1, 72, 100, 100, false, 0, 0, 0, 0},       // past the PDF limit
      {0, 0, 72, 100000, 50, false, 0, 0, 0, 0},       // an area too wide for one page
      {8.27f, 11.69f, 72, 100000, 100000, true, 595.44, 841.68, 168, 119},
      {0, 0, 72, 0, 50, false, 0, 0, 0, 0},
      {1, 1, -72, 50, 50, false, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << " x " << c.h << " over " << c.areaW << " x " << c.areaH);
    Jx_PDFInfo info;
    info.pageWidth = c.w;
    info.pageHeight = c.h;
    info.unit = c.unit;
    Jx_PDFPageGrid grid;
    ASSERT_EQ(JxPDFPageGrid(info, c.areaW, c.areaH, grid), c.ok);
    // A refused row has no grid to compare; its zeros are just fillers.
    if (!c.ok) continue;
    EXPECT_NEAR(grid.pageW, c.pageW, 0.01);
    EXPECT_NEAR(grid.pageH, c.pageH, 0.01);
    EXPECT_EQ(grid.columns, c.columns);
    EXPECT_EQ(grid.rows, c.rows);
  }
}

// The mark is scaled to a quarter of the page width with its proportions kept: 200 x 100 on a
// 600-point page becomes 150 x 75. The margins are a twentieth of the page, 30 and 40, so the
// right edge case gives 600 - 150 - 30 = 420 and the bottom one 800 - 75 - 40 = 685. Centred, y is
// 362.5 cut to 362. Alignments outside 0 to 2, here 7 and -1, centre as well.
TEST(PDFInfoTest, WatermarkBox) {
  const struct {
    int h, v;
    int x, y;
  } cases[] = {{1, 1, 225, 362}, {0, 0, 30, 40}, {2, 2, 420, 685}, {7, -1, 225, 362}};
  for (const auto& c : cases) {
    const Jx_PDFWatermarkBox box = JxPDFWatermarkBox(600, 800, 200, 100, c.h, c.v);
    EXPECT_EQ(box.width, 150);
    EXPECT_EQ(box.height, 75);
    EXPECT_EQ(box.x, c.x) << c.h;
    EXPECT_EQ(box.y, c.y) << c.v;
  }
  // A mark without width has no proportions to scale by, so the box comes back empty.
  EXPECT_EQ(JxPDFWatermarkBox(600, 800, 0, 100, 1, 1).width, 0);
}

// The scene shared by the export tests: a red box of 300 x 200 with a blue square and a word
// inside. Child rectangles are relative to their parent, so the square covers 10 to 60 of the
// exported page on both axes.
class SGPDFExportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run side by side out of each other's files.
    dir = std::filesystem::temp_directory_path() / ("drovana-pdf-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    w.m_Graph.SetSceneSize(800, 600);
    box = Control({100, 80, 400, 280}, kRed, w.m_Graph.GetRootNode());
    Control({10, 10, 60, 60}, kBlue, box);
    Text({10, 100, 290, 140}, u"Hello", box);
  }
  void TearDown() override {
    w.m_Graph.Destroy();
    // The overload with an error code does not throw for a file system error, so a failed clean-up
    // cannot end the test run.
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  Jx_SGControlNode* Control(Jx_Rect rect, uint32_t colour, Jx_SGNode* parent) {
    return SolidControl(w, rect, colour, parent);
  }
  Jx_SGTextNode* Text(Jx_Rect rect, const char16_t* text, Jx_SGNode* parent) {
    auto* t = new Jx_SGTextNode;
    t->SetWindow(&w);
    t->SetBoundRect(rect);
    w.m_Graph.AddNode(parent, t);
    t->m_strText = Jx_XString(text);
    return t;
  }
  std::string Path(const char* name) const { return (dir / name).string(); }
  // The image argument hands over a watermark picture that is already loaded; tests without a
  // picture leave it null.
  int Export(Jx_SGNode* node, const std::string& path, const Jx_PDFInfo& info, Jx_ImageObject* image = nullptr) {
    return Jx_SkiaUtil::makePDF(node, Jx_XString::FromUtf8(path), info, image);
  }

  std::filesystem::path dir;
  RecordingWindow w{{0, 0, 800, 600}};
  Jx_SGControlNode* box = nullptr;
};

TEST_F(SGPDFExportTest, PagesSizesAndWords) {
  // A wide form: words in the top-left and the bottom-right corners.
  auto* wide = Control({0, 300, 1200, 1200}, 0xFFFFFFFFu, w.m_Graph.GetRootNode());
  // The two words show the page order, which runs along a row before going down. With pages of 600
  // x 450 the form needs 2 x 2, and "South" at x 1000, y 840 falls on column 2, row 2: page 4.
  // With pages of 595.44 x 841.68 it needs 3 x 2, and the same column and row make page 3 + 2 = 5,
  // although the word's rectangle starts just above the row break.
  Text({10, 10, 200, 60}, u"North", wide);
  Text({1000, 840, 1190, 890}, u"South", wide);
  const struct {
    Jx_SGNode* node;
    float w, h;
    int unit, pages;
    const char* size;  // of every page
    int northPage, southPage;  // for the wide form
  } cases[] = {
      {box, 0, 0, 72, 1, "300 x 200 pts", 0, 0},
      {wide, 0, 0, 72, 1, "1200 x 900 pts", 1, 1},
      {wide, 600, 450, 1, 4, "600 x 450 pts", 1, 4},
      {wide, 8.27f, 11.69f, 72, 6, "595.44 x 841.68 pts", 1, 5},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(n);
    // A file of its own for each case, so no case can read back the pages of an earlier one.
    const std::string pdf = Path(("grid" + std::to_string(n++) + ".pdf").c_str());
    Jx_PDFInfo info;
    info.pageWidth = c.w;
    info.pageHeight = c.h;
    info.unit = c.unit;
    ASSERT_EQ(Export(c.node, pdf, info), 1);
    // The result is 0 just when qpdf ran and found nothing to report; a machine without qpdf fails
    // here too.
    EXPECT_EQ(std::system(("qpdf --check '" + pdf + "' >/dev/null 2>&1").c_str()), 0);
    EXPECT_EQ(InfoField(pdf, "Pages"), std::to_string(c.pages));
    for (int p = 1; p <= c.pages; ++p) {
      const std::string words = JxTestShellOutput("pdftotext -f " + std::to_string(p) + " -l " + std::to_string(p) + " '" + pdf + "' -");
      // pdfinfo right-aligns the page number in four columns, so this key fits pages 1 to 9; a
      // case with ten pages or more needs one space fewer. The size is searched for rather than
      // compared, as pdfinfo may add a paper name such as "(A4)" behind it.
      EXPECT_NE(InfoField(pdf, "Page    " + std::to_string(p) + " size", p).find(c.size), std::string::npos) << p;
      if (c.node == box) {
        EXPECT_NE(words.find("Hello"), std::string::npos);
      } else {
        // Comparing two truth values checks both directions: the word is on its page and on none
        // of the others.
        EXPECT_EQ(words.find("North") != std::string::npos, p == c.northPage) << p;
        EXPECT_EQ(words.find("South") != std::string::npos, p == c.southPage) << p;
      }
    }
  }
}

TEST_F(SGPDFExportTest, MetadataInUtf8) {
  const std::string pdf = Path("meta.pdf");
  Jx_PDFInfo info;
  info.title = Jx_XString(u"Bericht \u00fcber \u65e5\u672c");
  info.author = Jx_XString(u"Zo\u00eb");
  info.subject = Jx_XString(u"S");
  info.keywords = Jx_XString(u"k1 k2");
  ASSERT_EQ(Export(box, pdf, info), 1);
  EXPECT_EQ(InfoField(pdf, "Title"), "Bericht \u00fcber \u65e5\u672c");
  EXPECT_EQ(InfoField(pdf, "Author"), "Zo\u00eb");
  EXPECT_EQ(InfoField(pdf, "Subject"), "S");
  EXPECT_EQ(InfoField(pdf, "Keywords"), "k1 k2");
  // The info above sets no date, so the exporter has to supply one itself.
  EXPECT_FALSE(InfoField(pdf, "CreationDate").empty());
  // The word stays text, in an embedded font.
  const std::string fonts = JxTestShellOutput("pdffonts '" + pdf + "'");
  EXPECT_NE(fonts.find(" yes "), std::string::npos) << fonts;
}

TEST_F(SGPDFExportTest, BackgroundAndWatermarkPixels) {
  // A green 20 x 10 watermark image: 75 x 37.5 on the 300-point page.
  std::vector<uint32_t> green(200, 0xFF00FF00u);
  Jx_ObjectPtrT<Jx_ImageObject> image(new Jx_ImageObject);
  ASSERT_EQ(image->LoadRawBitmap(reinterpret_cast<const uint8_t*>(green.data()), 20, 10, 1), 0);
  const struct {
    const char* name;
    // Margins on this page are 15 and 10 points, so the top left mark covers x 15 to 90 and y 10
    // to 47.5, and the bottom right one x 210 to 285 and y 152.5 to 190. At opacity 128 about half
    // of the red stays under half of the green, which gives 0x7F7F00 within the tolerance.
    int opacity, h, v, repeat;
    int x, y;           // a point inside the watermark
    uint32_t expected;  // there
  } cases[] = {
      {"centred, opaque", 255, 1, 1, 0, 150, 100, 0x00FF00},
      {"off", 0, 1, 1, 0, 150, 100, 0xFF0000},
      {"half", 128, 1, 1, 0, 150, 100, 0x7F7F00},
      {"top left", 255, 0, 0, 0, 20, 15, 0x00FF00},
      {"bottom right", 255, 2, 2, 0, 280, 185, 0x00FF00},
      {"repeated: second column", 255, 1, 1, 1, 95, 5, 0x00FF00},
      {"repeated: the gap", 255, 1, 1, 1, 80, 5, 0xFF0000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string pdf = Path("mark.pdf");
    Jx_PDFInfo info;
    // The name carries no pixels; they come from the image object passed to Export.
    info.watermarkImage = Jx_XString(u"data:green");
    info.watermarkOpacity = c.opacity;
    info.watermarkHAlign = c.h;
    info.watermarkVAlign = c.v;
    info.watermarkRepeat = c.repeat;
    ASSERT_EQ(Export(box, pdf, info, image.Get()), 1);
    const JxTestPdfPage page = JxTestRasterPdf(pdf, 1);
    // One pixel per point, which lets the table give its sample positions in page coordinates.
    ASSERT_EQ(page.width, 300);
    ASSERT_EQ(page.height, 200);
    EXPECT_TRUE(JxTestColourNear(page.At(c.x, c.y), c.expected, 12)) << std::hex << page.At(c.x, c.y);
    // With the mark off the page must show the plain scene: (30, 30) lies in the blue square and
    // (295, 60) on the red near the right edge.
    if (c.opacity == 0) {
      EXPECT_TRUE(JxTestColourNear(page.At(30, 30), 0x0000FF)) << "the child control";
      EXPECT_TRUE(JxTestColourNear(page.At(295, 60), 0xFF0000)) << "the background";
    }
  }
  // A text watermark draws dark ink in the page's middle.
  const std::string pdf = Path("text.pdf");
  Jx_PDFInfo info;
  info.watermarkText = Jx_XString(u"WWWW");
  info.watermarkOpacity = 255;
  ASSERT_EQ(Export(box, pdf, info), 1);
  const JxTestPdfPage page = JxTestRasterPdf(pdf, 1);
  bool ink = false;
  // The tolerance of 60 accepts softened glyph edges but not the red background, whose red channel
  // is 255. One dark pixel is enough.
  for (int x = 110; x < 190 && !ink; ++x) ink = JxTestColourNear(page.At(x, 100), 0x000000, 60);
  EXPECT_TRUE(ink);
}

TEST_F(SGPDFExportTest, LiveNodeUnchangedAndBadInput) {
  // Set to a known value first, so an export that switches the flag and does not put it back shows
  // below.
  box->m_bOverflow = 0;
  const Jx_Rect before = box->GetBoundRect();
  Jx_SGNode* parent = box->GetParent();
  JX_SG_BACKGROUND_INFO* background = box->m_pBackground;
  ASSERT_EQ(Export(box, Path("a.pdf"), Jx_PDFInfo()), 1);
  EXPECT_EQ(box->m_bOverflow, 0);
  EXPECT_EQ(box->GetParent(), parent);
  EXPECT_EQ(box->m_pBackground, background);
  EXPECT_EQ(background->color, kRed);
  EXPECT_EQ(box->GetBoundRect().left, before.left);
  EXPECT_EQ(box->GetBoundRect().bottom, before.bottom);

  // Another kind, no node, a folder as the file, a page past the limit.
  Jx_SGTextNode* text = Text({0, 0, 10, 10}, u"t", w.m_Graph.GetRootNode());
  // Refusals return 0, and for the wrong node kind and the oversized page no file may be left
  // behind either.
  EXPECT_EQ(Export(text, Path("t.pdf"), Jx_PDFInfo()), 0);
  EXPECT_FALSE(std::filesystem::exists(Path("t.pdf")));
  EXPECT_EQ(Export(nullptr, Path("n.pdf"), Jx_PDFInfo()), 0);
  EXPECT_EQ(Export(box, dir.string(), Jx_PDFInfo()), 0);
  Jx_PDFInfo huge;
  huge.pageWidth = 1e9f;
  EXPECT_EQ(Export(box, Path("h.pdf"), huge), 0);
  EXPECT_FALSE(std::filesystem::exists(Path("h.pdf")));
}

}  // namespace
