// The scene graph: dirty rectangles, the draw-root search, culling, the
// repaint road, size and zoom, and the delay counters.
#include <gtest/gtest.h>

#include <memory>

#include "host/jx_platformglobal.h"
#include "recording_window.h"
#include "render/jx_rendercanvas.h"
#include "render/jx_rendersurface.h"
#include "scenegraph/jx_sgcontrolnode.h"
#include "scenegraph/jx_sgimagenode.h"

namespace {

// Each row gets a fresh window and graph. The rows pin the order of work: a rectangle grows by one
// on each side, joins what is pending, then is cut to the window. In the union row {50,50,60,60}
// becomes {49,49,61,61}, joins {-1,-1,11,11} to give {-1,-1,61,61}, and the cut turns the negative
// sides into 0. A rectangle flat in one direction is still taken; one flat in both is refused with
// -1. Growth at the ends of the int32 range must stop there and not wrap.
TEST(SceneGraphTest, DirtyRectangleWidening) {
  const struct {
    const char* name;
    Jx_Rect window;
    Jx_Rect first, second;
    bool clip;
    int answer;  // of the second call
    Jx_Rect dirty;
  } cases[] = {
      {"one side only is taken", {0, 0, 800, 600}, {}, {10, 10, 10, 20}, true, 0, {9, 9, 11, 21}},
      {"no side is ignored", {0, 0, 800, 600}, {}, {10, 10, 10, 10}, true, -1, {}},
      {"union, cut to the window", {0, 0, 100, 100}, {0, 0, 10, 10}, {50, 50, 60, 60}, true, 0, {0, 0, 61, 61}},
      {"union without the cut", {0, 0, 100, 100}, {0, 0, 10, 10}, {50, 50, 60, 60}, false, 0, {-1, -1, 61, 61}},
      {"cut on the right", {0, 0, 100, 400}, {}, {20, 20, 150, 40}, true, 0, {19, 19, 100, 41}},
      {"far outside stays in range", {0, 0, 100, 100}, {}, {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, false, 0,
       {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingWindow window(c.window);
    Jx_SceneGraph& graph = window.m_Graph;
    auto expend = [&](const Jx_Rect& r) {
      return c.clip ? graph.ExpendDirtyRect(r) : graph.ExpendDirtyRectNotClippingWindow(r);
    };
    // An empty first rectangle means the row starts with nothing pending, so the second call alone
    // decides the result.
    if (!c.first.IsEmpty()) expend(c.first);
    const int answer = expend(c.second);
    EXPECT_EQ(answer, c.answer);
    // Checked for the refused row too: a call that answers -1 must leave the pending rectangle
    // empty.
    EXPECT_EQ(graph.GetDirtyRect(), c.dirty);
  }
}

// A window with a real back buffer of 100 x 100, filled red before each
// repaint so that a clear shows.
struct PaintedWindow : RecordingWindow {
  // The surface is made before the canvas that draws on it, and the red goes down last, so a pixel
  // still red later was touched by no clear and no node.
  PaintedWindow() : RecordingWindow({0, 0, 100, 100}) {
    m_Surface = Jx_RenderSurface::MakeImage(100, 100);
    m_Canvas = std::make_unique<Jx_RenderCanvas>(m_Surface);
    // The base holds a plain pointer, which GetBackBufferCanvas hands out; the unique_ptr here
    // owns the canvas. Setting the plain pointer to null is how a test takes the back buffer away.
    m_pCanvas = m_Canvas.get();
    m_Graph.SetSceneSize(100, 100);
    m_Canvas->Clear(0xffff0000);
  }
  // The surface and canvas of this struct die before the base's graph member, so the graph is torn
  // down here while both still exist.
  ~PaintedWindow() override { m_Graph.Destroy(); }
  uint32_t Pixel(int x, int y) { return m_Surface.PixelAt(x, y); }
  Jx_RenderSurface m_Surface;
  std::unique_ptr<Jx_RenderCanvas> m_Canvas;
};

// A control with an opaque background at the rectangle.
Jx_SGControlNode* OpaqueControl(const Jx_Rect& r) {
  // The caller must hang the returned node in a graph. The alpha of 0xff matters: the draw-root
  // search refuses the same control at 0xfe.
  auto* control = new Jx_SGControlNode();
  control->SetBoundRect(r);
  control->m_pBackground = JxSGNewRecord<JX_SG_BACKGROUND_INFO>();
  control->m_pBackground->color = 0xff00ff00u;
  control->m_pBackground->bColorPresent = 1;
  return control;
}

TEST(SceneGraphTest, RepaintClearsUnlessAnOpaqueControlCoversTheArea) {
  g_PreRenderThread.AssertCurrent();
  PaintedWindow window;
  Jx_SceneGraph& graph = window.m_Graph;
  Jx_SGNode* root = graph.GetRootNode();
  root->AddChildNode(OpaqueControl({0, 0, 50, 50}));
  auto* image = new Jx_SGImageNode();  // a leaf: paints only part of its box
  image->SetBoundRect({60, 60, 90, 90});
  root->AddChildNode(image);

  // Nothing pending: nothing asked of the window.
  EXPECT_EQ(graph.PreRenderDirtyRect(0, true, 0), 0);
  // m_nPainted counts the times a canvas was handed out, so 0 shows that an empty pending
  // rectangle ends the call before the back buffer is asked for.
  EXPECT_EQ(window.m_nPainted, 0);

  // Grown to {9,9,21,21}, this still lies wholly inside the green control, which can therefore
  // serve as the draw root.
  graph.ExpendDirtyRect({10, 10, 20, 20});
  EXPECT_EQ(graph.PreRenderDirtyRect(0, true, 0), 0);
  EXPECT_EQ(window.Pixel(15, 15), 0xff00ff00u);  // covered: not cleared, painted by the control
  ASSERT_EQ(window.m_Repaints.size(), 1u);
  EXPECT_EQ(window.m_Repaints[0], (Jx_Rect{9, 9, 21, 21}));
  EXPECT_TRUE(window.m_bLastPresent);
  EXPECT_TRUE(graph.GetDirtyRect().IsEmpty());

  // Grown to {69,69,81,81}, within the image node's box. That node has no background to vouch for
  // the area, so the search climbs past it and the area is cleared first.
  graph.ExpendDirtyRect({70, 70, 80, 80});  // inside the leaf only
  graph.PreRenderDirtyRect(0, false, 0);
  EXPECT_EQ(window.Pixel(75, 75), 0xffffffffu);  // cleared to white
  EXPECT_EQ(window.Pixel(95, 95), 0xffff0000u);  // outside the clip

  // Another rendering type presents by invalidating.
  graph.SetRenderingType(1);
  // Grows to {0,0,3,3}. With rendering type 1 this goes to InvalidateRect, while the two repaints
  // before it went to RepaintWindow_InThread.
  graph.ExpendDirtyRect({1, 1, 2, 2});
  graph.PreRenderDirtyRect(0, true, 0);
  ASSERT_EQ(window.m_Invalidated.size(), 1u);
  EXPECT_EQ(window.m_Invalidated[0], (Jx_Rect{0, 0, 3, 3}));

  // The direct rectangle repaints as it is and stays.
  graph.SetDirectRepaintRect({5, 5, 6, 6});
  // The last argument picks the direct rectangle over the pending one. It is not grown by one and
  // is not used up, unlike a dirty rectangle.
  EXPECT_EQ(graph.PreRenderDirtyRect(0, true, 1), 0);
  EXPECT_EQ(window.m_Invalidated.back(), (Jx_Rect{5, 5, 6, 6}));
  EXPECT_EQ(graph.GetDirectRepaintRect(), (Jx_Rect{5, 5, 6, 6}));

  // Without a back buffer: -1, and the taken rectangle is gone.
  window.m_pCanvas = nullptr;
  graph.ExpendDirtyRect({1, 1, 2, 2});
  // The pending rectangle is taken before the canvas is asked for, so a failed repaint loses it; a
  // caller that wants the area painted later has to add it again.
  EXPECT_EQ(graph.PreRenderDirtyRect(0, true, 0), -1);
  EXPECT_TRUE(graph.GetDirtyRect().IsEmpty());
}

TEST(SceneGraphTest, DesignModeRepaintCoversStepClonesAndInvalidates) {
  g_PreRenderThread.AssertCurrent();
  PaintedWindow window;
  Jx_SceneGraph& graph = window.m_Graph;
  Jx_SGControlNode* stepped = OpaqueControl({0, 0, 30, 10});
  // Three steps 40 apart reach 2 x 40 = 80 past the control's right edge of 30, hence the 110
  // expected below. The pending {0,0,11,11} supplies the bottom of 11.
  stepped->m_nStepCount = 3;
  stepped->m_nStepWidth = 40;
  graph.GetRootNode()->AddChildNode(stepped);
  Jx_PlatformGlobal::SetDesignMode(1);
  graph.ExpendDirtyRect({0, 0, 10, 10});
  EXPECT_EQ(graph.PreRenderDirtyRect(0, true, 0), 0);
  // Design mode is a process-wide setting. It is put back before the first ASSERT, which could
  // leave the test early and pass the mode on to later tests.
  Jx_PlatformGlobal::SetDesignMode(0);
  ASSERT_EQ(window.m_Invalidated.size(), 1u);
  EXPECT_EQ(window.m_Invalidated[0], (Jx_Rect{0, 0, 110, 11}));  // 80 beyond the control
  EXPECT_TRUE(window.m_Repaints.empty());
  // Column 50 is past the control's own 30 columns and past the 11 first marked dirty, so it would
  // still be red had the area not been widened before the clear.
  EXPECT_EQ(window.Pixel(50, 5), 0xffffffffu);  // design mode always clears
}

TEST(SceneGraphTest, DrawRootSearch) {
  enum Tweak { kNone, kAlphaFE, kOpacity99, kDotted, kRounded, kTwoChildren, kLeaf, kRoundedAncestor };
  const struct {
    const char* name;
    Tweak tweak;
    bool isControl;  // the answer is the opaque control, else the root
  } cases[] = {
      {"opaque control", kNone, true},
      {"background alpha 0xfe", kAlphaFE, false},
      {"opacity 99", kOpacity99, false},
      {"dotted edge", kDotted, false},
      {"rounded corners", kRounded, false},
      {"inside two overlapping children", kTwoChildren, false},
      {"a leaf climbs to the control", kLeaf, true},
      {"an ancestor's rounded corner", kRoundedAncestor, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingWindow window({0, 0, 200, 200});
    Jx_SceneGraph& graph = window.m_Graph;
    graph.SetSceneSize(200, 200);
    // The common tree is root, a plain container over the whole scene, then the opaque control.
    // Each tweak spoils one condition for starting the paint at the control.
    auto* outer = new Jx_SGContainerNode();
    outer->SetBoundRect({0, 0, 200, 200});
    Jx_SGControlNode* control = OpaqueControl({10, 10, 110, 110});
    graph.GetRootNode()->AddChildNode(outer);
    outer->AddChildNode(control);
    switch (c.tweak) {
      case kAlphaFE: control->m_pBackground->color = 0xfe00ff00u; break;
      case kOpacity99: control->m_nOpacity = 99; break;
      case kDotted:
      case kRounded:
        control->m_pBorder = JxSGNewRecord<tagJX_SG_BORDER_INFO>();
        // The flag alone is enough to refuse the control; no radii are given here.
        if (c.tweak == kRounded) control->m_pBorder->bRounded = 1;
        else {
          control->m_pBorder->pTop = JxSGNewRecord<JX_SG_BORDER_LINE>();
          control->m_pBorder->pTop->style = JX_SG_LINE_DOTTED;
          control->m_pBorder->pTop->width = 1;
        }
        break;
      case kTwoChildren: {
        // This sibling of the container also covers the searched area. Starting at the control
        // would leave it out of the paint, so the search has to stop at their common parent.
        auto* overlap = new Jx_SGNode();
        overlap->SetBoundRect({0, 0, 150, 150});
        graph.GetRootNode()->AddChildNode(overlap);
        break;
      }
      case kLeaf: {
        auto* leaf = new Jx_SGImageNode();
        leaf->SetBoundRect({0, 0, 50, 50});
        control->AddChildNode(leaf);
        break;
      }
      case kRoundedAncestor: {
        auto* frame = OpaqueControl({0, 0, 200, 200});
        frame->m_pBorder = JxSGNewRecord<tagJX_SG_BORDER_INFO>();
        frame->m_pBorder->bRounded = 1;
        frame->m_pBorder->pRound = JxSGNewRecord<JX_SG_BORDER_ROUND_INFO>();
        frame->m_pBorder->pRound->corners = JX_SG_CORNER_TOPLEFT;
        // The control begins at 10, inside the 20 pixel corner, while the searched area begins at
        // 20, just past it. The answer is still the root.
        frame->m_pBorder->pRound->rx[0] = frame->m_pBorder->pRound->ry[0] = 20;
        // The control is unlinked, not destroyed, so the same node can be hung again one level
        // lower, under the rounded frame.
        outer->UnlinkChildNode(control);
        outer->AddChildNode(frame);
        frame->AddChildNode(control);
        break;
      }
      case kNone: break;
    }
    Jx_SGNode* found = graph.FindDrawRootNode({20, 20, 40, 40});
    EXPECT_EQ(found, c.isControl ? static_cast<Jx_SGNode*>(control) : graph.GetRootNode());
  }
}

TEST(SceneGraphTest, CullingSkipsNodesThatOnlyTouchTheArea) {
  RecordingWindow window;
  Jx_SceneGraph& graph = window.m_Graph;
  graph.SetSceneSize(800, 600);
  auto* touching = new Jx_SGContainerNode();
  // Its right side, 10, equals the area's left side, which counts as no overlap. The other node
  // spans 5 to 15 and shares 10 to 15 with the area.
  touching->SetBoundRect({0, 0, 10, 10});
  auto* inside = new Jx_SGNode();
  inside->SetBoundRect({1, 1, 2, 2});
  touching->AddChildNode(inside);
  auto* meeting = new Jx_SGNode();
  meeting->SetBoundRect({5, 5, 15, 15});
  graph.GetRootNode()->AddChildNode(touching);
  graph.GetRootNode()->AddChildNode(meeting);
  // 7 is a marker: culling stops at a culled node, so flags below it keep old values and must not
  // be read on their own.
  inside->m_bCulled = 7;  // untouched below a culled node
  graph.CullNodes(graph.GetRootNode(), {10, 0, 20, 20});
  EXPECT_EQ(touching->m_bCulled, 1);
  EXPECT_EQ(inside->m_bCulled, 7);
  EXPECT_EQ(meeting->m_bCulled, 0);
  EXPECT_EQ(graph.GetRootNode()->m_bCulled, 0);
}

TEST(SceneGraphTest, SizeZoomAndSteps) {
  g_PreRenderThread.AssertCurrent();
  RecordingWindow window({0, 0, 1000, 1000});
  Jx_SceneGraph& graph = window.m_Graph;
  graph.SetSceneSize(-20, 30);
  // A negative width puts the scene left of the origin with its sides in order, left -20 and right
  // 0.
  EXPECT_EQ(graph.GetRootNode()->GetBoundRect(), (Jx_Rect{-20, 0, 0, 30}));
  EXPECT_TRUE(graph.GetDirtyRect().IsEmpty());

  graph.SetSceneSize(400, 300);
  auto* child = new Jx_SGNode();
  child->SetBoundRect({100, 100, 200, 200});
  graph.GetRootNode()->AddChildNode(child);
  Jx_Rect r;
  // Asked once before the zoom so that the real rectangle has been worked out already; the second
  // call then proves that the zoom renews it.
  graph.GetElementRect(child, r);
  graph.SetSceneZoom(50);
  EXPECT_EQ(graph.GetDirtyRect(), (Jx_Rect{0, 0, 401, 301}));
  graph.GetElementRect(child, r);
  EXPECT_EQ(r, (Jx_Rect{50, 50, 100, 100}));  // real rectangles follow the zoom
  // This window has no canvas, but the pending rectangle is taken all the same, which empties it
  // for the next check.
  graph.PreRenderDirtyRect(0, true, 0);
  graph.SetSceneZoom(50);  // unchanged: nothing dirtied
  EXPECT_TRUE(graph.GetDirtyRect().IsEmpty());

  auto* stepped = new Jx_SGControlNode();
  stepped->SetBoundRect({0, 0, 30, 10});
  stepped->m_nStepCount = 3;
  stepped->m_nStepWidth = 40;
  graph.GetRootNode()->AddChildNode(stepped);
  Jx_Rect area{0, 0, 10, 10};
  graph.ExpandRectForSteps(graph.GetRootNode(), area);
  // The step width is not zoomed, and the area is not grown by one as a dirty rectangle is.
  EXPECT_EQ(area, (Jx_Rect{0, 0, 95, 10}));  // 15 (zoomed right) + 2 x 40
}

// Each kind has its own count, and both calls answer the new value. Kinds 0 and 10 are outside the
// range and answer 0 without counting, a null lock is accepted, and resetting kind 1 leaves kind 2
// at 1.
TEST(SceneGraphTest, DelayCountersPerKind) {
  Jx_SceneGraph graph;
  Jx_ThreadMutex queueLock;
  EXPECT_EQ(graph.IncDelayCnt(1, &queueLock), 1);
  EXPECT_EQ(graph.IncDelayCnt(1, &queueLock), 2);
  EXPECT_EQ(graph.IncDelayCnt(2, nullptr), 1);
  EXPECT_EQ(graph.DecDelayCnt(1, &queueLock), 1);
  EXPECT_EQ(graph.IncDelayCnt(10, &queueLock), 0);
  EXPECT_EQ(graph.GetDelayCnt(0, &queueLock), 0);
  graph.ResetDelayCnt(1, &queueLock);
  EXPECT_EQ(graph.GetDelayCnt(1, &queueLock), 0);
  EXPECT_EQ(graph.GetDelayCnt(2, &queueLock), 1);
}

}  // namespace
