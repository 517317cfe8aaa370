#include <gtest/gtest.h>

#include <vector>

#include "port/jx_port_print.h"
#include "port/port_test_env.h"
#include "sysutil/jx_systemutil_print.h"

namespace {

using namespace Jx_SystemUtil;

std::vector<Jx_PrintTile> Layout(int width, int height, int pageW, int pageH, float sx, float sy, int valign,
                                 int halign, int fit) {
  std::vector<Jx_PrintTile> tiles;
  LayoutPrintImage(width, height, pageW, pageH, sx, sy, valign, halign, fit,
                   [](void* context, const Jx_PrintTile& t) {
                     static_cast<std::vector<Jx_PrintTile>*>(context)->push_back(t);
                     return true;
                   },
                   &tiles);
  return tiles;
}

TEST(PrintLayoutTest, TilesGoColumnByColumnAndTheLastOnesAreCut) {
  // Exactly two pages wide at scale 1: two columns of full width.
  auto tiles = Layout(200, 100, 100, 100, 1.0f, 1.0f, 0, 0, 0);
  ASSERT_EQ(tiles.size(), 2u);
  EXPECT_EQ(tiles[0].srcX, 0);
  EXPECT_EQ(tiles[1].srcX, 100);
  EXPECT_EQ(tiles[1].srcW, 100);
  EXPECT_EQ(tiles[1].dstW, 100);

  // 250 x 150 with pages of 100 x 100 at scale 2: 50 x 50 source pixels per page.
  tiles = Layout(250, 150, 100, 100, 2.0f, 2.0f, 0, 0, 0);
  ASSERT_EQ(tiles.size(), 15u);
  EXPECT_EQ(tiles[1].srcX, 0);  // column first, then its rows
  EXPECT_EQ(tiles[1].srcY, 50);
  EXPECT_EQ(tiles[3].srcX, 50);
  // 210 x 100 on 100-pixel pages: the third column is 10 wide.
  tiles = Layout(210, 100, 100, 100, 1.0f, 1.0f, 0, 0, 0);
  ASSERT_EQ(tiles.size(), 3u);
  EXPECT_EQ(tiles[2].srcW, 10);
  EXPECT_EQ(tiles[2].dstW, 10);
  EXPECT_EQ(tiles[2].dstH, 100);
}

TEST(PrintLayoutTest, OnePageFitsAndAligns) {
  for (int align : {0, 1, 2}) {
    // A 400 x 200 picture on a 1000 x 1000 page grows, in steps of 0.1 of
    // 32-bit floats, to (nearly) the page width, and is placed by alignment.
    auto tiles = Layout(400, 200, 1000, 1000, 1.0f, 1.0f, align, align, 1);
    ASSERT_EQ(tiles.size(), 1u);
    const Jx_PrintTile& t = tiles[0];
    EXPECT_GE(t.dstW, 990);
    EXPECT_LE(t.dstW, 1000);
    EXPECT_NEAR(t.dstH, t.dstW / 2, 1);
    EXPECT_EQ(t.srcW, 400);
    int x = align == 1 ? 0 : align == 2 ? 1000 - t.dstW : 500 - t.dstW / 2;
    int y = align == 1 ? 0 : align == 2 ? 1000 - t.dstH : 500 - t.dstH / 2;
    EXPECT_EQ(t.dstX, x);
    EXPECT_EQ(t.dstY, y);
  }
  // Too tall at first: shrinks until it fits down the page.
  auto tiles = Layout(100, 400, 1000, 1000, 3.0f, 3.0f, 1, 1, 1);
  ASSERT_EQ(tiles.size(), 1u);
  EXPECT_LE(tiles[0].dstH, 1000);
  EXPECT_GT(tiles[0].dstH, 900);
}

TEST(PrintLayoutTest, SizesThatAllowNoLayoutAreRefused) {
  EXPECT_TRUE(Layout(0, 10, 100, 100, 1, 1, 0, 0, 0).empty());
  EXPECT_TRUE(Layout(10, 10, 0, 100, 1, 1, 0, 0, 1).empty());
  EXPECT_TRUE(Layout(10, 10, 100, 100, 0, 1, 0, 0, 0).empty());
  EXPECT_TRUE(Layout(10, 10, 100, 100, 1000.0f, 1000.0f, 0, 0, 0).empty()) << "less than a pixel per page";
}

// A printer that records what it is asked to do.
struct FakePrinter : Jx_PortPrintDevice {
  static inline bool choose = true;
  static inline bool landscape = false;
  static inline bool sent = false;
  static inline bool aborted = false;
  static inline std::vector<int> pageWidths;
  static inline Jx_PortWnd* owner = nullptr;
  static inline bool ownerBeforeChoice = false;

  void SetOwner(Jx_PortWnd* window) override { owner = window; }
  bool Choose(bool) override {
    ownerBeforeChoice = owner != nullptr;
    return choose;
  }
  void SetLandscape() override { landscape = true; }
  void GetPage(int* w, int* h, int* dx, int* dy) override {
    *w = 400;
    *h = 400;
    *dx = 0;  // a printer that does not say: no scaling
    *dy = 0;
  }
  bool StartDoc(const char*) override { return true; }
  bool StartPage() override { return true; }
  bool DrawImage(const uint32_t*, int width, int height, int sx, int sy, int sw, int sh, int, int, int dw,
                 int) override {
    EXPECT_LE(sx + sw, width);
    EXPECT_LE(sy + sh, height);
    pageWidths.push_back(dw);
    return true;
  }
  bool EndPage() override { return true; }
  bool EndDoc() override { return sent = true; }
  void AbortDoc() override { aborted = true; }
};

TEST(PrintTest, PicturesGoToTheChosenPrinter) {
  JxPortSetPrintDeviceFactoryForTesting([]() -> Jx_PortPrintDevice* { return new FakePrinter(); });
  std::vector<uint32_t> pixels(800 * 10, 0xFF00FF00u);
  // The dialog belongs to the window the picture comes from.
  int window = 0;
  EXPECT_EQ(DoPrintImage(&window, pixels.data(), 800, 10, 1, 0, 0, 0, 0), 1);
  EXPECT_EQ(FakePrinter::owner, reinterpret_cast<Jx_PortWnd*>(&window));
  EXPECT_TRUE(FakePrinter::ownerBeforeChoice);
  EXPECT_TRUE(FakePrinter::landscape);
  EXPECT_TRUE(FakePrinter::sent);
  EXPECT_EQ(FakePrinter::pageWidths, (std::vector<int>{400, 400}));

  FakePrinter::choose = false;
  FakePrinter::sent = false;
  EXPECT_EQ(DoPrintImage(nullptr, pixels.data(), 800, 10, 0, 0, 0, 1, 1), 0) << "cancelled";
  EXPECT_FALSE(FakePrinter::sent);
  EXPECT_EQ(DoPrintImage(nullptr, nullptr, 800, 10, 1, 0, 0, 1, 1), 0);
  EXPECT_EQ(DoPrintImage(nullptr, pixels.data(), -1, 10, 1, 0, 0, 1, 1), 0);
  JxPortSetPrintDeviceFactoryForTesting(nullptr);
}

}  // namespace
