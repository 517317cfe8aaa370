// The painting walk: where children land (translation, scroll, scale),
// clipping, order, visibility, the opacity stack, recorded pictures and
// step clones, read back from the pixels of a painted back buffer.
#include <gtest/gtest.h>

#include <memory>

#include "host/jx_platformglobal.h"
#include "paint_fixture.h"
#include "render/jx_imageobject.h"
#include "render/jx_rendercanvas.h"
#include "render/jx_rendersurface.h"
#include "scenegraph/jx_sgcontrolnode.h"
#include "scenegraph/jx_sgpaint.h"

namespace {

// Alpha is the top byte, so a pixel shifted right by 24 gives alpha alone, and 0 means that
// nothing was painted there.
constexpr uint32_t kRed = 0xffff0000u;
constexpr uint32_t kBlue = 0xff0000ffu;

// A layered window (cleared to transparent) with a 100 x 100 back buffer;
// its controls are hung by each test.
struct Canvas100 : PaintWindow {
  Jx_SGControlNode* Box(const Jx_Rect& r, uint32_t colour) { return NewBox(r, colour); }
};

struct Probe {
  int x, y;
  uint32_t pixel;
};

TEST(SGPaintTest, ChildrenAreMovedScaledClippedAndOrdered) {
  // Each value selects a branch of the switch below, which builds that tree in a new window, so no
  // case sees the pixels of another.
  enum Tree { kScrolledScaled, kScaledControl, kScaleZero, kControlClip, kControlOverflow, kContainerClip, kHidden, kOrder };
  const struct {
    const char* name;
    Tree tree;
    // Give all four probes: a shorter list is filled up with {0, 0, 0}, which would quietly expect
    // a transparent pixel at 0,0. Right and bottom edges are exclusive, so probes sit on the last
    // pixel inside and the first one outside.
    Probe probes[4];
  } cases[] = {
      // left 20, scroll 10, scale 150: a child point P lands at 20 + (P - 10) x 1.5
      {"scroll and scale", kScrolledScaled, {{20, 5, kRed}, {34, 14, kRed}, {35, 5, 0}, {19, 5, 0}}},
      // scale 200 about the control's own corner at (10, 10)
      {"scaled control", kScaledControl, {{10, 10, kRed}, {29, 29, kRed}, {30, 30, 0}, {9, 9, 0}}},
      {"scale 0 paints nothing", kScaleZero, {{5, 5, 0}, {25, 25, 0}, {15, 15, 0}, {45, 45, 0}}},
      {"control clips its children", kControlClip, {{15, 15, kBlue}, {25, 25, 0}, {5, 5, kRed}, {19, 19, kBlue}}},
      {"overflow lets them out", kControlOverflow, {{15, 15, kBlue}, {25, 25, kBlue}, {39, 39, kBlue}, {5, 5, kRed}}},
      {"container clips to its box", kContainerClip, {{25, 25, kBlue}, {45, 45, 0}, {39, 39, kBlue}, {41, 41, 0}}},
      {"hidden child", kHidden, {{5, 5, kRed}, {15, 15, kRed}, {25, 25, 0}, {0, 0, kRed}}},
      {"later children cover earlier ones", kOrder, {{5, 5, kRed}, {15, 15, kBlue}, {25, 25, kBlue}, {35, 35, 0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Canvas100 w;
    switch (c.tree) {
      case kScrolledScaled: {
        auto* s = new Jx_SGScrollableContainerNode();
        s->SetBoundRect({20, 0, 100, 50});
        s->SetScale(150);
        s->SetScrollOffset({10, 0});
        w.Root()->AddChildNode(s);
        // The child spans x 10 to 20, which lands on 20 to 35, and y 0 to 10, which lands on 0 to
        // 15. Hence 34,14 is red and 35,5 is clear.
        s->AddChildNode(w.Box({10, 0, 20, 10}, kRed));
        break;
      }
      case kScaledControl: {
        Jx_SGControlNode* b = w.Box({10, 10, 20, 20}, kRed);
        w.Root()->AddChildNode(b);
        b->SetScale(200);
        break;
      }
      // Two kinds of node are tried: a control with its own background, probed at 5 and 15, and a
      // container with a blue child, probed at 25 and 45.
      case kScaleZero: {
        Jx_SGControlNode* b = w.Box({0, 0, 20, 20}, kRed);
        w.Root()->AddChildNode(b);
        b->SetScale(0);
        auto* box = new Jx_SGContainerNode();
        box->SetBoundRect({20, 20, 50, 50});
        w.Root()->AddChildNode(box);
        box->AddChildNode(w.Box({0, 0, 30, 30}, kBlue));
        box->SetScale(0);
        break;
      }
      case kControlClip:
      case kControlOverflow: {
        Jx_SGControlNode* outer = w.Box({0, 0, 20, 20}, kRed);
        w.Root()->AddChildNode(outer);
        // The child reaches from 10 to 40 in a parent that ends at 20. Clipped, blue stops after
        // 19; with overflow it goes on to 39.
        outer->AddChildNode(w.Box({10, 10, 40, 40}, kBlue));
        if (c.tree == kControlOverflow) outer->SetOverflowClip(1);
        break;
      }
      case kContainerClip: {
        auto* box = new Jx_SGContainerNode();
        box->SetBoundRect({20, 20, 40, 40});
        w.Root()->AddChildNode(box);
        // The child would reach 70 in window coordinates, but the container's box ends at 40.
        box->AddChildNode(w.Box({0, 0, 50, 50}, kBlue));
        break;
      }
      case kHidden: {
        w.Root()->AddChildNode(w.Box({0, 0, 20, 20}, kRed));
        Jx_SGControlNode* hidden = w.Box({20, 20, 30, 30}, kBlue);
        w.Root()->AddChildNode(hidden);
        hidden->SetVisible(0);
        break;
      }
      case kOrder:
        w.Root()->AddChildNode(w.Box({0, 0, 20, 20}, kRed));
        w.Root()->AddChildNode(w.Box({10, 10, 30, 30}, kBlue));
        break;
    }
    w.Paint();
    for (const Probe& p : c.probes) EXPECT_EQ(w.Pixel(p.x, p.y), p.pixel) << p.x << "," << p.y;
  }
}

TEST(SGPaintTest, CanvasStateIsBalancedAndEmptyContainersTouchNothing) {
  Canvas100 w;
  Jx_RenderCanvas& canvas = *w.m_Canvas;
  Jx_SGContainerNode empty;
  EXPECT_EQ(empty.MakeRenderRequest(&canvas), 0);
  EXPECT_EQ(canvas.GetSaveCount(), 0);
  EXPECT_EQ(canvas.GetTotalMatrix(), Jx_RenderMatrix{});

  Jx_SGControlNode* outer = w.Box({10, 10, 50, 50}, kRed);
  w.Root()->AddChildNode(outer);
  outer->SetScale(150);
  outer->AddChildNode(w.Box({1, 1, 5, 5}, kBlue));
  // The walk has to undo each save, matrix change and opacity push it makes, or whatever is
  // painted next would be moved, clipped or faded by this subtree. The scaled parent with a child
  // makes it use them.
  EXPECT_EQ(w.Root()->MakeRenderRequest(&canvas), 0);
  EXPECT_EQ(canvas.GetSaveCount(), 0);
  EXPECT_EQ(canvas.GetTotalMatrix(), Jx_RenderMatrix{});
  EXPECT_EQ(w.m_Graph.GetOpacityStack().GetSize(), 0);
}

TEST(SGPaintTest, CulledChildrenArePaintedOnlyInDesignMode) {
  Canvas100 w;
  Jx_SGControlNode* culled = w.Box({0, 0, 10, 10}, kRed);
  w.Root()->AddChildNode(culled);
  culled->m_bCulled = 1;
  w.Root()->MakeRenderRequest(w.m_Canvas.get());
  EXPECT_EQ(w.Pixel(5, 5), 0u);
  // Design mode is static and outlives this test, so it is switched off again before the check.
  // The first request left the pixel at 0, so red can only come from the second.
  Jx_PlatformGlobal::SetDesignMode(1);
  w.Root()->MakeRenderRequest(w.m_Canvas.get());
  Jx_PlatformGlobal::SetDesignMode(0);
  EXPECT_EQ(w.Pixel(5, 5), kRed);
}

TEST(SGPaintTest, OpacityStackMultipliesDownTheTree) {
  const struct {
    int outer, inner;
    uint8_t alpha;  // of the inner background
  } cases[] = {{50, 50, 64}, {100, 50, 128}, {100, 100, 255}, {0, 100, 0}, {50, 0, 0}, {150, 100, 255}};
  // Each level multiplies the alpha above it, starting at 255: 50 percent gives 128, and 50
  // percent of that gives 64. An opacity of 150 is held at 255. The outer box has a transparent
  // background, so the pixel carries the inner box's alpha alone.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.outer) + " " + std::to_string(c.inner));
    Canvas100 w;
    // Set once in the tree (joining it fetches the style again).
    Jx_SGControlNode* outer = w.Box({0, 0, 50, 50}, 0);
    w.Root()->AddChildNode(outer);
    Jx_SGControlNode* inner = w.Box({0, 0, 20, 20}, kBlue);
    outer->AddChildNode(inner);
    outer->m_nOpacity = c.outer;
    inner->m_nOpacity = c.inner;
    w.Paint();
    EXPECT_EQ(w.Pixel(5, 5) >> 24, c.alpha);
    EXPECT_EQ(w.m_Graph.GetOpacityStack().GetSize(), 0);
  }
  // The push itself, against an explicit stack.
  RecordingWindow bare;
  EXPECT_EQ(JxSGCurrentOpacity(&bare.m_Graph), 255);
  // The push returns the combined alpha, not the share passed in, and the pop brings back the
  // value below it.
  EXPECT_EQ(JxSGPushOpacity(&bare.m_Graph, 50), 128);
  EXPECT_EQ(JxSGPushOpacity(&bare.m_Graph, 50), 64);
  JxSGPopOpacity(&bare.m_Graph);
  EXPECT_EQ(JxSGCurrentOpacity(&bare.m_Graph), 128);
  JxSGPopOpacity(&bare.m_Graph);
  JxSGPopOpacity(&bare.m_Graph);  // empty: nothing
  EXPECT_EQ(JxSGCurrentOpacity(&bare.m_Graph), 255);
}

TEST(SGPaintTest, TheBoxIsRecordedOnceUntilAnEventDropsIt) {
  Canvas100 w;
  Jx_SGControlNode* box = w.Box({0, 0, 20, 20}, kRed);
  w.Root()->AddChildNode(box);
  w.Paint();
  EXPECT_EQ(w.Pixel(5, 5), kRed);
  ASSERT_NE(box->m_pBoxPicture, nullptr);
  w.Paint();  // the first paint drew the box straight away; this one records it
  // A change that drops no picture: the recorded box is replayed.
  box->m_pBackground->color = kBlue;
  w.Paint();
  EXPECT_EQ(w.Pixel(5, 5), kRed);
  // Moving drops it (even to the same place).
  box->SetBoundRect({0, 0, 20, 20});
  EXPECT_EQ(box->m_pBoxPicture, nullptr);
  w.Paint();
  EXPECT_EQ(w.Pixel(5, 5), kBlue);
  // So does a style change of the subtree, from an ancestor down.
  box->m_pBackground->color = kRed;
  w.Root()->ResetChildSkPicture();
  EXPECT_EQ(box->m_pBoxPicture, nullptr);
  w.Paint();
  EXPECT_EQ(w.Pixel(5, 5), kRed);
}

TEST(SGPaintTest, ABackgroundImageArrivingLaterReplacesTheBoxOnce) {
  Canvas100 w;
  Jx_SGControlNode* box = w.Box({0, 0, 20, 20}, kRed);
  w.Root()->AddChildNode(box);
  auto* image = new Jx_ImageObject();
  // The image object has no pixels yet, which is the state of a picture still loading.
  box->m_pBackground->image = image;
  w.Paint();
  ASSERT_NE(box->m_pBoxPicture, nullptr);
  w.Paint();  // drawn straight away first, recorded now
  EXPECT_EQ(box->m_bBackgroundImageReady, 0);  // still loading: nothing to replace
  // The colour serves as a marker from here on: a replayed picture keeps the old colour, and a box
  // drawn anew shows the new one.
  box->m_pBackground->color = kBlue;
  w.Paint();
  EXPECT_EQ(w.Pixel(5, 5), kRed);

  const uint32_t pixel = 0xff00ff00u;
  // One opaque pixel is enough to make the image ready. The probe at 5,5 still reads the
  // background colour, not the image's green.
  ASSERT_EQ(image->LoadRawBitmap(reinterpret_cast<const uint8_t*>(&pixel), 1, 1, 0), 0);
  w.Paint();  // the image arrived: recorded again
  EXPECT_EQ(box->m_bBackgroundImageReady, 1);
  EXPECT_EQ(w.Pixel(5, 5), kBlue);
  w.Paint();  // and recorded
  // With m_bBackgroundImageReady at 1 the arrival counts as handled, so the picture recorded just
  // before is replayed and red never shows.
  box->m_pBackground->color = kRed;
  w.Paint();  // once only
  EXPECT_EQ(w.Pixel(5, 5), kBlue);
}

TEST(SGPaintTest, AStepClonePaintsItsOwnerShiftedAtItsOpacity) {
  Canvas100 w;
  Jx_SGControlNode* owner = w.Box({0, 0, 10, 10}, kRed);
  // The step is wider than the box, which leaves a gap: the owner covers x 0 to 10, its clone 20
  // to 30, and 15 stays clear.
  owner->m_nStepWidth = 20;
  w.Root()->AddChildNode(owner);
  auto* clone = new Jx_SGFixedStepControlNode(owner);
  clone->SetWindow(&w);
  w.Root()->AddChildNode(clone);
  // The clone has no background of its own here; what appears at 25,5 is the owner's box under the
  // clone's opacity, 50 percent of 255, or 128. The owner itself stays opaque.
  clone->m_nOpacity = 50;
  w.Paint();
  EXPECT_EQ(w.Pixel(5, 5), kRed);
  EXPECT_EQ(w.Pixel(25, 5) >> 24, 128u);
  EXPECT_EQ(w.Pixel(15, 5), 0u);
  EXPECT_EQ(w.m_Graph.GetOpacityStack().GetSize(), 0);
}

}  // namespace
