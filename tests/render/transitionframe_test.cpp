/*
 * Checks the drawing of transition effects at two levels: the geometry helpers against coordinates
 * worked out by hand, then whole frames by reading back single pixels. The pixel tests share one
 * set-up, a white surface with a red snapshot for the old state and a blue one for the new, so the
 * colour at a point tells which snapshot, if either, reached it. A frame is drawn in one call from
 * a kind, a direction and a progress between 0 and 1, and the opacity stack lent to that call is
 * expected back as it was.
 */
#include "render/jx_transitionframe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "render/jx_rendercanvas.h"
#include "render/jx_rendersurface.h"
#include "render/jx_skcanvasutil.h"
#include "render_test_util.h"

namespace {

constexpr uint32_t kRed = 0xFFFF0000, kBlue = 0xFF0000FF, kWhite = 0xFFFFFFFF;
// The tangent of about five degrees, roughly 0.0875. An edge that has moved in by 50 pixels has
// its corners shifted by T * 50, about 4.4 pixels, up or down.
const double T = std::tan(0.087266);

Jx_RenderSurface Snapshot(uint32_t colour, int w = 200, int h = 100) {
  Jx_RenderSurface image = Jx_RenderSurface::MakeImage(w, h);
  uint8_t* pixels = image.LockPixels();
  // Rows are found through the stride, which need not equal w * 4.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) std::memcpy(pixels + y * image.Stride() + x * 4, &colour, 4);
  image.UnlockPixels();
  return image;
}

// A 400 x 300 white surface; the control sits at (100, 100)-(300, 200).
struct Frame {
  Frame() : surface(Jx_RenderSurface::MakeImage(400, 300)), canvas(surface) {
    Jx_SkCanvasUtil::ClearColor(canvas, kWhite);
  }
  // Must stay declared before the canvas: members are built in declaration order, the canvas is
  // constructed on this surface, and destruction in reverse order lets the surface outlive it.
  Jx_RenderSurface surface;
  Jx_RenderCanvas canvas;
  const Jx_Rect rect{100, 100, 300, 200};
  // The default 200 x 100 is the size of rect, so a snapshot lying flat maps pixel to pixel.
  Jx_RenderSurface before = Snapshot(kRed), after = Snapshot(kBlue);
  Jx_ArrayT<uint8_t> opacity;
};

// Corners are compared by index, clockwise from the top left of the unturned rectangle, so a quad
// with the right outline but a different starting corner fails.
void ExpectQuad(const Jx_Quad& q, const Jx_Quad& expected, const char* what) {
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(q.p[i].x, expected.p[i].x, 1e-9) << what << " P" << i;
    EXPECT_NEAR(q.p[i].y, expected.p[i].y, 1e-9) << what << " P" << i;
  }
}

TEST(TransitionFrame, QuadsAndTheirProjectiveMapping) {
  const double hw = 100;
  // The inset is linear in the angle: 45 / 90 * 100 = 50, where a cosine would give about 29. The
  // left edge grows by T * 50 at both ends and the right edge shrinks by as much, which gives the
  // perspective.
  ExpectQuad(Jx_TransitionFrame::FlipQuad(45, 200, 100, 0),
             {{{hw / 2, -T * hw / 2}, {200 - hw / 2, T * hw / 2}, {200 - hw / 2, 100 - T * hw / 2},
               {hw / 2, 100 + T * hw / 2}}},
             "flip 45");
  // Collapsed onto the middle line at 90 degrees, the tilt at its largest.
  ExpectQuad(Jx_TransitionFrame::FlipQuad(90, 200, 100, 0),
             {{{100, T * hw}, {100, -T * hw}, {100, 100 + T * hw}, {100, 100 - T * hw}}}, "flip 90");
  const Jx_Quad full{{{0, 0}, {200, 0}, {200, 100}, {0, 100}}};
  for (int direction : {0, 1, 2, 4}) {
    // The ends of the turn have to be exact in each direction: face 1 fills the rectangle at 0
    // degrees and face 0 fills it at 90, so the effect starts and stops without a jump.
    ExpectQuad(Jx_TransitionFrame::CubeQuad(1, 0, 200, 100, direction), full, "cube face 1 at 0");
    ExpectQuad(Jx_TransitionFrame::CubeQuad(0, 90, 200, 100, direction), full, "cube face 0 at 90");
    ExpectQuad(Jx_TransitionFrame::FlipQuad(0, 200, 100, direction), full, "flip 0");
  }

  // The matrix takes the rectangle's corners onto the quad's, and the
  // identity comes out exact.
  const Jx_Quad quads[] = {full, Jx_TransitionFrame::FlipQuad(45, 200, 100, 0),
                           Jx_TransitionFrame::CubeQuad(1, 60, 200, 100, 2)};
  for (const Jx_Quad& q : quads) {
    double m[9];
    Jx_TransitionFrame::RectToQuad(200, 100, q, m);
    const double corners[4][2] = {{0, 0}, {200, 0}, {200, 100}, {0, 100}};
    for (int i = 0; i < 4; ++i) {
      // The matrix is stored row by row and its last row gives the divisor. Without dividing by w
      // only quads that are parallelograms would match.
      const double w = m[6] * corners[i][0] + m[7] * corners[i][1] + m[8];
      EXPECT_NEAR((m[0] * corners[i][0] + m[1] * corners[i][1] + m[2]) / w, q.p[i].x, 1e-9);
      EXPECT_NEAR((m[3] * corners[i][0] + m[4] * corners[i][1] + m[5]) / w, q.p[i].y, 1e-9);
    }
  }
  double id[9];
  Jx_TransitionFrame::RectToQuad(200, 100, full, id);
  const double expected[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(id[i], expected[i]) << i;
  // A quad collapsed to a point has no inverse: drawing through it leaves
  // the surface alone.
  double point[9];
  Jx_TransitionFrame::RectToQuad(200, 100, {{{5, 5}, {5, 5}, {5, 5}, {5, 5}}}, point);
  auto surface = Jx_RenderSurface::MakeImage(20, 20);
  Jx_RenderCanvas canvas(surface);
  Jx_SkCanvasUtil::ClearColor(canvas, kWhite);
  auto red = Snapshot(kRed);
  Jx_TransitionFrame::DrawProjective(canvas, {0, 0, 200, 100}, point, red, 255);
  EXPECT_PIXEL(surface, 5, 5, kWhite);
}

TEST(TransitionFrame, WipeRectangles) {
  // In each row the two rectangles share one edge and together fill 200 x 100, leaving neither gap
  // nor overlap. Direction 1 at 0.25 uncovers 200 * 0.25 = 50 columns from the right, so the edge
  // lies at 150.
  const struct {
    int direction;
    double p;
    Jx_Rect before, after;
  } cases[] = {
      {1, 0.25, {0, 0, 150, 100}, {150, 0, 200, 100}},
      {0, 0.25, {50, 0, 200, 100}, {0, 0, 50, 100}},
      {2, 0.5, {0, 50, 200, 100}, {0, 0, 200, 50}},
      {4, 0.25, {0, 0, 200, 75}, {0, 75, 200, 100}},
      {3, 0.25, {50, 0, 200, 100}, {0, 0, 50, 100}},  // unknown: as direction 0
  };
  for (const auto& c : cases) {
    Jx_Rect before, after;
    Jx_TransitionFrame::WipeRects({0, 0, 200, 100}, c.direction, c.p, before, after);
    EXPECT_EQ(before, c.before) << c.direction;
    EXPECT_EQ(after, c.after) << c.direction;
  }
}

TEST(TransitionFrame, PixelsOfEachKind) {
  // Points sit just beside an expected edge. A flip at 0.25 has turned 45 degrees, putting its
  // left edge at 100 + 50 = 150, hence 152 and 148. At 0.6 it is 72 degrees short of flat, an
  // inset of 80, so the edge is at 180. Slides are cut off at the control's edge, while a cube
  // face may reach past it, as x = 310 shows for both.
  const struct {
    const char* what;
    int kind, direction;
    double p;
    int x, y;
    uint32_t expected;
  } cases[] = {
      {"wipe edge before", 8, 1, 0.25, 249, 150, kRed},
      {"wipe edge after", 8, 1, 0.25, 250, 150, kBlue},
      {"wipe to top", 8, 2, 0.25, 150, 124, kBlue},
      {"wipe to top below", 8, 2, 0.25, 150, 125, kRed},
      {"slide after in", 1, 0, 0.25, 120, 150, kBlue},
      {"slide before moved", 1, 0, 0.25, 160, 150, kRed},
      {"slide clipped", 1, 0, 0.25, 310, 150, kWhite},
      {"slide down", 1, 4, 0.5, 150, 160, kBlue},
      {"flip left edge inside", 2, 0, 0.25, 152, 150, kRed},
      {"flip left edge outside", 2, 0, 0.25, 148, 150, kWhite},
      {"flip top-left corner inside", 2, 0, 0.25, 153, 99, kRed},
      {"flip top-right corner outside", 2, 0, 0.25, 247, 102, kWhite},
      {"flip top-right corner inside", 2, 0, 0.25, 247, 106, kRed},
      {"flip after half", 2, 0, 0.6, 182, 150, kBlue},
      {"flip after outside", 2, 0, 0.6, 178, 150, kWhite},
      {"cube after face", 4, 0, 0.5, 150, 150, kBlue},
      {"cube before face beyond", 4, 0, 0.5, 250, 150, kRed},
      {"cube before face past the rect", 4, 0, 0.5, 310, 150, kRed},
      {"cube outside", 4, 0, 0.5, 75, 150, kWhite},
  };
  for (const auto& c : cases) {
    // A new frame for each case, so that no pixel left by an earlier one can satisfy a later
    // check.
    Frame f;
    Jx_TransitionFrame::Draw(f.canvas, f.rect, c.kind, c.direction, c.p, &f.before, &f.after, &f.opacity);
    EXPECT_TRUE(Near(f.surface.PixelAt(c.x, c.y), c.expected, 2)) << c.what;
    EXPECT_EQ(f.opacity.GetSize(), 0) << c.what;
    EXPECT_EQ(f.canvas.GetSaveCount(), 0) << c.what;
  }
}

TEST(TransitionFrame, FadeMixesOnTheOpacityStack) {
  // Half way: both at 127 over white.
  Frame f;
  Jx_TransitionFrame::Draw(f.canvas, f.rect, 0, 0, 0.5, &f.before, &f.after, &f.opacity);
  // Red goes on first and leaves (255, 128, 128); blue at 127 over that gives about (128, 64,
  // 191), which is 80 40 BF. The opposite order would swap red and blue.
  EXPECT_TRUE(Near(f.surface.PixelAt(150, 150), 0xFF8040BF, 2));
  EXPECT_EQ(f.opacity.GetSize(), 0);

  // Under a parent at 50 %: the parent's entry survives unchanged, also
  // when the before-snapshot is gone (a cancelled effect).
  for (bool withBefore : {true, false}) {
    Frame g;
    g.opacity.Add(128);
    Jx_TransitionFrame::Draw(g.canvas, g.rect, 0, 0, 1.0, withBefore ? &g.before : nullptr, &g.after,
                             &g.opacity);
    // Fatal, because the next line reads entry 0.
    ASSERT_EQ(g.opacity.GetSize(), 1);
    EXPECT_EQ(g.opacity[0], 128);
    EXPECT_TRUE(Near(g.surface.PixelAt(150, 150), kBlue, 2));
  }

  // Without a window there is no stack, and the fade draws nothing.
  Frame h;
  Jx_TransitionFrame::Draw(h.canvas, h.rect, 0, 0, 0.5, &h.before, &h.after, nullptr);
  EXPECT_PIXEL(h.surface, 150, 150, kWhite);
}

TEST(TransitionFrame, FrozenSnapshotAndOtherSizes) {
  Frame f;
  Jx_TransitionFrame::DrawFrozen(f.canvas, f.rect, &f.before, &f.opacity);
  EXPECT_PIXEL(f.surface, 101, 101, kRed);
  EXPECT_PIXEL(f.surface, 298, 198, kRed);
  EXPECT_PIXEL(f.surface, 99, 150, kWhite);
  // Only has to return; no pixel is checked after it.
  Jx_TransitionFrame::DrawFrozen(f.canvas, f.rect, nullptr, &f.opacity);

  // Snapshots of a scaled window (twice the pixels) fill the same rectangle.
  Frame g;
  auto big = Snapshot(kBlue, 400, 200);
  for (int kind : {1, 2, 4, 8}) {
    Jx_TransitionFrame::Draw(g.canvas, g.rect, kind, 0, 1.0, nullptr, &big, &g.opacity);
    EXPECT_PIXEL(g.surface, 102, 102, kBlue);
    EXPECT_PIXEL(g.surface, 297, 197, kBlue);
  }
  // Empty snapshots draw nothing and do not fail.
  Frame h;
  Jx_RenderSurface empty;
  // At 0.75 the flip is past its half, where the after-snapshot is the one shown. The next call
  // reverses the case: good snapshots, but a rectangle without area.
  Jx_TransitionFrame::Draw(h.canvas, h.rect, 2, 0, 0.75, &empty, &empty, &h.opacity);
  Jx_TransitionFrame::Draw(h.canvas, {0, 0, 0, 0}, 4, 0, 0.5, &h.before, &h.after, &h.opacity);
  EXPECT_PIXEL(h.surface, 150, 150, kWhite);
}

}  // namespace
