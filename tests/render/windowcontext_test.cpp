// The window back buffer (sizes, reuse of its block, presentation of a
// rectangle or of the whole layered picture) and the window image bitmap
// (making, copying, saving as a bitmap file), on the headless windows.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "basic/jx_xstring.h"
#include "common/test_scratch.h"
#include "port/jx_port_present.h"
#include "port/jx_port_window_backend.h"
#include "render/jx_rendercanvas.h"
#include "render/jx_windowcontext.h"
#include "render_test_util.h"
#include "common/test_files.h"

namespace {

int64_t Proc(JX_HWND h, uint32_t m, uint64_t w, int64_t l) { return JxPortDefWindowProc(h, m, w, l); }

class WindowContextTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(JxPortWndSetBackend(JX_PORT_WND_HEADLESS));
    Jx_PortWndClass cls;
    cls.name = u"JxBackBufferTest";
    cls.proc = Proc;
    JxPortRegisterClass(cls);
  }
  void SetUp() override {
    m_hWnd = JxPortCreateWindow(0, u"JxBackBufferTest", u"", 0, 0, 0, 300, 200, nullptr);
    ASSERT_NE(m_hWnd, nullptr);
  }
  void TearDown() override { JxPortDestroyWindow(m_hWnd); }

  std::vector<uint32_t> Presented(int* width, int* height) {
    std::vector<uint32_t> pixels;
    EXPECT_TRUE(JxPortGetPresentedPixels(m_hWnd, &pixels, width, height));
    return pixels;
  }

  JX_HWND m_hWnd = nullptr;
};

TEST_F(WindowContextTest, SizesKeepTheBlockWhenTheByteCountStays) {
  EXPECT_EQ(Jx_RasterWindowContext::Make(nullptr, Jx_DisplayParams{}), nullptr);
  std::unique_ptr<Jx_RasterWindowContext> bb(Jx_RasterWindowContext::Make(m_hWnd, Jx_DisplayParams{}));
  ASSERT_NE(bb, nullptr);
  EXPECT_TRUE(bb->GetBackbufferSurface().IsEmpty());  // no size until one is given
  EXPECT_FALSE(bb->IsGpuContext());

  const struct {
    int width, height;
    size_t bytes;  // 0: no block, no surface
    bool sameBlock;
  } steps[] = {
      {300, 200, 40 + 300 * 200 * 4, false},
      {200, 300, 40 + 300 * 200 * 4, true},  // the same byte count
      {0, 200, 0, false},
      {100, 100, 40 + 100 * 100 * 4, false},
      {-5, 10, 0, false},
      {40000, 10, 0, false},  // larger than any image may be
      {1, 1, 44, false},
  };
  const uint8_t* block = nullptr;
  for (const auto& s : steps) {
    SCOPED_TRACE(std::to_string(s.width) + "x" + std::to_string(s.height));
    bb->SetSize(s.width, s.height);
    EXPECT_EQ(bb->Width(), s.width);
    EXPECT_EQ(bb->GetMemorySize(), s.bytes);
    Jx_RenderSurface surface = bb->GetBackbufferSurface();
    EXPECT_EQ(surface.IsEmpty(), s.bytes == 0);
    if (s.sameBlock) {
      EXPECT_EQ(bb->GetMemory(), block);
    }
    block = bb->GetMemory();
    if (!s.bytes) continue;
    // The header in front of the pixels: top-down 32-bit rows.
    Jx_BitmapInfoHeader header;
    std::memcpy(&header, block, sizeof header);
    EXPECT_EQ(header.size, 40u);
    EXPECT_EQ(header.width, s.width);
    EXPECT_EQ(header.height, -s.height);
    EXPECT_EQ(header.bitCount, 32);
    EXPECT_EQ(surface.Width(), s.width);
    EXPECT_EQ(surface.Stride(), s.width * 4);
  }
}

// The window shows the back buffer's pixels where they are: the frame is
// held once. A resize leaves the window the last frame where it is, and
// draws into another block until the next frame is presented; the two
// blocks take turns. A size of nothing leaves the window a copy of its
// last frame; a back buffer that goes leaves no picture behind.
TEST_F(WindowContextTest, TheWindowShowsTheBackBufferItself) {
  std::unique_ptr<Jx_RasterWindowContext> bb(Jx_RasterWindowContext::Make(m_hWnd, Jx_DisplayParams{}));
  std::shared_ptr<Jx_PortPresented> shown = JxPortPresentedOf(m_hWnd);
  ASSERT_NE(shown, nullptr);
  const auto lent = [&] {
    Jx_MutexLock g(shown->m_Lock);
    return shown->lent != nullptr && shown->pixels.capacity() == 0;
  };
  const auto fill = [&](uint32_t colour) {
    Jx_MutexLock g(bb->PresentedLock());
    Jx_RenderCanvas canvas(bb->GetBackbufferSurface());
    canvas.Clear(colour);
  };
  bb->Resize(300, 200);
  fill(0xff102030);
  bb->SwapBuffers(10, 20, 100, 50);
  EXPECT_TRUE(lent());
  int w = 0, h = 0;
  std::vector<uint32_t> pixels = Presented(&w, &h);
  ASSERT_EQ(w, 300);
  ASSERT_EQ(h, 200);
  EXPECT_EQ(pixels[20 * 300 + 10], 0xff102030u);
  EXPECT_EQ(pixels[199 * 300 + 299], 0xff102030u);

  // A rectangle outside the buffer presents nothing.
  bb->SwapBuffers(400, 400, 10, 10);
  const uint8_t* first = bb->GetMemory();
  bb->Resize(100, 100);
  EXPECT_NE(bb->GetMemory(), first);
  fill(0xff00ff00);
  EXPECT_TRUE(lent());
  pixels = Presented(&w, &h);
  ASSERT_EQ(w, 300);
  EXPECT_EQ(pixels[199 * 300 + 299], 0xff102030u) << "the last frame stays until the next one";
  bb->SwapBuffers(0, 0, 100, 100);
  pixels = Presented(&w, &h);
  ASSERT_EQ(w, 100);
  EXPECT_EQ(pixels[99 * 100 + 99], 0xff00ff00u);
  bb->Resize(300, 200);
  EXPECT_EQ(bb->GetMemory(), first) << "the blocks take turns";
  fill(0xff102030);
  bb->SwapBuffers(0, 0, 300, 200);

  // An empty buffer presents nothing; the last frame stays, as a copy.
  bb->Resize(0, 0);
  EXPECT_FALSE(lent());
  bb->SwapBuffers(0, 0, 300, 200);
  pixels = Presented(&w, &h);
  ASSERT_EQ(w, 300);
  EXPECT_EQ(pixels[199 * 300 + 299], 0xff102030u);

  bb->Resize(50, 40);
  fill(0xff0000ff);
  bb->SwapBuffers(0, 0, 1, 1);
  EXPECT_TRUE(lent());
  pixels = Presented(&w, &h);
  ASSERT_EQ(w, 50);
  EXPECT_EQ(pixels[39 * 50 + 49], 0xff0000ffu);
  // Something else presented into the window takes a copy first.
  const std::vector<uint32_t> green(50 * 40, 0xff00ff00u);
  ASSERT_TRUE(JxPortPresentWindow(m_hWnd, Jx_PortPixels{reinterpret_cast<const uint8_t*>(green.data()), 50, 40, 200},
                                  Jx_PortWndRect{0, 0, 10, 10}));
  EXPECT_FALSE(lent());
  pixels = Presented(&w, &h);
  EXPECT_EQ(pixels[0], 0xff00ff00u);
  EXPECT_EQ(pixels[39 * 50 + 49], 0xff0000ffu);

  bb->SwapBuffers(0, 0, 50, 40);
  bb.reset();
  EXPECT_FALSE(JxPortGetPresentedPixels(m_hWnd, &pixels, &w, &h));
}

// The sizes of a drag take blocks with room to grow and then reuse them;
// once the sizes rest, the back buffer holds what its size needs (the
// window still showing its frame), and grown again, no more than a back
// buffer made at that size.
TEST_F(WindowContextTest, RestingSizesGiveTheRoomBack) {
  std::unique_ptr<Jx_RasterWindowContext> bb(Jx_RasterWindowContext::Make(m_hWnd, Jx_DisplayParams{}));
  const auto sizeTo = [&](int width, int height, uint32_t colour) {
    bb->Resize(width, height);
    {
      Jx_MutexLock g(bb->PresentedLock());
      Jx_RenderCanvas canvas(bb->GetBackbufferSurface());
      canvas.Clear(colour);
    }
    bb->SwapBuffers(0, 0, width, height);
  };
  const auto needs = [](int width, int height) {
    const size_t page = 4096, bytes = 40 + size_t(width) * height * 4;
    return (bytes + page - 1) / page * page;
  };
  sizeTo(640, 480, 0xff102030);
  EXPECT_EQ(bb->GetBlocksMade(), 1);
  // A drag: the first two sizes make the two blocks that take turns.
  sizeTo(700, 500, 0xff102030);
  sizeTo(720, 510, 0xff102030);
  const int made = bb->GetBlocksMade();
  for (int i = 1; i <= 6; ++i) sizeTo(720 + 6 * i, 510 + 5 * i, 0xff102030);
  EXPECT_EQ(bb->GetBlocksMade(), made) << "a burst reuses the blocks";
  EXPECT_GT(bb->GetCapacity(), 2 * needs(756, 540));

  sizeTo(640, 480, 0xff00ff00);
  bb->Settle();
  EXPECT_GE(bb->GetCapacity(), bb->GetMemorySize());
  EXPECT_LE(bb->GetCapacity(), needs(640, 480));
  int w = 0, h = 0;
  std::vector<uint32_t> pixels = Presented(&w, &h);
  ASSERT_EQ(w, 640);
  EXPECT_EQ(pixels[479 * 640 + 639], 0xff00ff00u) << "the frame stays shown";

  sizeTo(756, 540, 0xff0000ff);
  bb->Settle();
  std::unique_ptr<Jx_RasterWindowContext> made756(Jx_RasterWindowContext::Make(m_hWnd, Jx_DisplayParams{}));
  made756->Resize(756, 540);
  EXPECT_LE(bb->GetCapacity(), needs(756, 540));
  EXPECT_LE(made756->GetCapacity(), needs(756, 540));
  made756.reset();
  // The shrunk block still takes a size that fits it.
  sizeTo(750, 540, 0xff0000ff);
  sizeTo(756, 540, 0xff0000ff);
  pixels = Presented(&w, &h);
  ASSERT_EQ(w, 756);
  EXPECT_EQ(pixels[539 * 756 + 755], 0xff0000ffu);
}

TEST_F(WindowContextTest, ALayeredWindowGetsTheWholePictureWithAlpha) {
  Jx_DisplayParams params;
  params.layered = 1;
  std::unique_ptr<Jx_RasterWindowContext> bb(Jx_RasterWindowContext::Make(m_hWnd, params));
  EXPECT_EQ(bb->SetDisplayParams(params), 1);
  bb->Resize(50, 40);
  {
    Jx_RenderCanvas canvas(bb->GetBackbufferSurface());
    canvas.Clear(0x800000ff);  // half transparent blue
  }
  bb->SwapBuffers(500, 600, 1, 1);  // the rectangle does not matter
  int w = 0, h = 0;
  std::vector<uint32_t> shown = Presented(&w, &h);
  ASSERT_EQ(w, 50);
  ASSERT_EQ(h, 40);
  EXPECT_EQ(shown[0], 0x80000080u);
  EXPECT_EQ(shown[39 * 50 + 49], 0x80000080u);
}

TEST_F(WindowContextTest, ImageBitmapMakesCopiesAndSaves) {
  Jx_WindowImageBitmap bitmap;
  EXPECT_EQ(bitmap.Save(u"unused.bmp"), 0);  // empty
  EXPECT_EQ(bitmap.Init(0, 5), 1);
  EXPECT_EQ(bitmap.Width(), 0);
  ASSERT_EQ(bitmap.Init(3, 2), 1);
  const uint8_t* pixels = bitmap.GetPixelSurface().pixels;
  EXPECT_EQ(bitmap.Init(8, 8), 1);  // made already: kept as it is
  EXPECT_EQ(bitmap.GetPixelSurface().pixels, pixels);
  EXPECT_EQ(bitmap.Width(), 3);
  EXPECT_EQ(bitmap.GetByteSize(), 24u);
  std::memset(bitmap.GetPixelSurface().pixels, 0x5a, 24);

  Jx_WindowImageBitmap copy;
  copy.Copy(&bitmap);
  copy.Copy(nullptr);
  ASSERT_EQ(copy.Width(), 3);
  EXPECT_EQ(std::memcmp(copy.GetPixelSurface().pixels, pixels, 24), 0);

  const JxScratchDir folder("jx_window_image");
  const std::string path = folder.path() + "/jx_window_image.bmp";
  ASSERT_EQ(copy.Save(Jx_XString::FromUtf8(path)), 1);
  const std::string file = JxTestReadFile(path);
  ASSERT_EQ(file.size(), 24u + 54u);
  EXPECT_EQ(file.substr(0, 2), "BM");
  uint32_t size = 0, offset = 0;
  int32_t height = 0;
  std::memcpy(&size, file.data() + 2, 4);
  std::memcpy(&offset, file.data() + 10, 4);
  std::memcpy(&height, file.data() + 22, 4);
  EXPECT_EQ(size, 78u);
  EXPECT_EQ(offset, 54u);
  EXPECT_EQ(height, -2);  // rows top down
  EXPECT_EQ(static_cast<uint8_t>(file[54]), 0x5a);
  EXPECT_EQ(copy.Save(Jx_XString::FromUtf8(folder.path() + "/no/such/dir/x.bmp")), 0);

  // Shown in a window: the rectangle of the bitmap.
  EXPECT_EQ(copy.Draw(m_hWnd, Jx_Rect{0, 0, 3, 1}), 1);
  int w = 0, h = 0;
  std::vector<uint32_t> shown = Presented(&w, &h);
  EXPECT_EQ(shown[0], 0x5a5a5a5au);
  EXPECT_EQ(shown[3], 0u);  // second row: not in the rectangle
  EXPECT_EQ(copy.DrawLayeredWnd(m_hWnd, Jx_Rect{}), 1);
  EXPECT_EQ(Presented(&w, &h)[3], 0x5a5a5a5au);
  copy.Finalize();
  EXPECT_EQ(copy.Draw(m_hWnd, Jx_Rect{0, 0, 3, 2}), 0);
}

}  // namespace

// A repainted rectangle of CSS pixels becomes the device pixels that cover
// it (edges that land on whole pixels stay there), and the CSS pixels that
// cover those device pixels hold the rectangle, so a repaint walks every
// node that a device pixel of it shows.
TEST(ScaleRectOut, CoversWithWholePixels) {
  struct Case {
    Jx_Rect css;
    double ratio;
    Jx_Rect device;
  };
  const Case cases[] = {
      {{0, 0, 640, 720}, 2.0, {0, 0, 1280, 1440}},
      {{3, 5, 7, 9}, 1.5, {4, 7, 11, 14}},    // half pixels round outwards
      {{-3, -1, 1, 1}, 1.5, {-5, -2, 2, 2}},  // and so do negative edges
      {{10, 10, 30, 30}, 1.25, {12, 12, 38, 38}},
      {{2, 4, 8, 10}, 1.5, {3, 6, 12, 15}},   // whole after the scale: kept
      {{1, 1, 2, 2}, 1.0 / 3, {0, 0, 1, 1}},
  };
  for (const Case& c : cases) {
    const Jx_Rect device = JxScaleRectOut(c.css, c.ratio);
    EXPECT_EQ(device, c.device) << c.ratio;
    const Jx_Rect back = JxScaleRectOut(device, 1 / c.ratio);
    EXPECT_TRUE(back.left <= c.css.left && back.top <= c.css.top && back.right >= c.css.right &&
                back.bottom >= c.css.bottom)
        << c.ratio;
  }
  // Edges that the scale takes beyond the 32-bit range stop at its ends.
  EXPECT_EQ(JxScaleRectOut(Jx_Rect{-2000000000, 0, 2000000000, 1}, 2.0), (Jx_Rect{INT32_MIN, 0, INT32_MAX, 2}));
}
