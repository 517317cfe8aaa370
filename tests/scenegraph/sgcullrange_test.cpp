// Which children a repaint visits in a long container: exactly those whose
// rectangle meets the repainted one, as when every child's rectangle is
// tested, whether the children follow their order along an axis (a list,
// a row, a grid) or not (overlapping, z-ordered, overflowing children).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "paint_fixture.h"
#include "scenegraph/jx_sgcontainernode.h"

namespace {

// A leaf that counts its paints.
struct Probe : Jx_SGNode {
  int MakeRenderRequest(Jx_RenderCanvas*) override {
    ++m_nPainted;
    return 0;
  }
  int m_nPainted = 0;
};

bool Meets(const Jx_Rect& r, const Jx_Rect& n) {
  return !(r.left >= n.right || n.left >= r.right || r.top >= n.bottom || n.top >= r.bottom);
}

// Painted when it and every node above it below the root is visible and
// meets the rectangle.
bool ShouldPaint(Jx_SGNode* node, const Jx_Rect& r) {
  for (Jx_SGNode* n = node; n->GetParent(); n = n->GetParent()) {
    Jx_Rect real;
    n->GetRealBoundRect(real, 0);
    if (!n->IsVisible() || !Meets(r, real)) return false;
  }
  return true;
}

enum Layout { kList, kRow, kGrid, kNested, kScaled, kOverlap, kZOrder, kOverflowing, kMovedAfterPaint };

constexpr int kCount = 400;

struct Case {
  Layout layout;
  bool narrow;  // whether the walk should look at a few children only
};

struct Scene {
  PaintWindow w;
  Jx_SGScrollableContainerNode* list = new Jx_SGScrollableContainerNode();
  std::vector<Probe*> probes;

  Probe* NewProbe(const Jx_Rect& r) {
    auto* p = new Probe();
    p->SetWindow(&w);
    p->SetBoundRect(r);
    probes.push_back(p);
    return p;
  }
  // Rows 10 high (or columns 10 wide) of the list, or cells 10 x 10 in
  // rows of 10.
  Jx_Rect Cell(Layout layout, int i) const {
    switch (layout) {
      case kRow: return {10 * i, 0, 10 * i + 10, 100};
      case kGrid: return {10 * (i % 10), 10 * (i / 10), 10 * (i % 10) + 10, 10 * (i / 10) + 10};
      default: return {0, 10 * i, 100, 10 * i + 10};
    }
  }

  explicit Scene(Layout layout) {
    list->SetWindow(&w);
    list->SetBoundRect({0, 0, 100, 100});
    w.m_Graph.AddNode(nullptr, list);
    for (int i = 0; i < kCount; ++i) {
      const Jx_Rect cell = Cell(layout, i);
      if (layout == kNested || layout == kOverflowing) {
        // Controls with a border, each holding a probe.
        Jx_SGControlNode* row = w.NewBox(cell, 0xff808080u);
        w.m_Graph.AddNode(list, row);
        w.m_Graph.AddNode(row, NewProbe({0, 0, 100, 8}));
        if (layout == kOverflowing && i == 20) {
          // Its second probe reaches far below the row, into view.
          w.m_Graph.SetOverflowClip(row, 1);
          w.m_Graph.AddNode(row, NewProbe({0, 800, 100, 1010}));
        }
        continue;
      }
      Jx_Rect r = cell;
      // Every seventh child sits at the top of the list, over the first.
      if (layout == kOverlap && i % 7 == 6) r = {0, 1005, 100, 1015};
      w.m_Graph.AddNode(list, NewProbe(r));
    }
    if (layout == kZOrder) {
      // Later rows below earlier ones in painting order.
      for (int i = 0; i < kCount; ++i) list->SetChildZIndex(list->GetChild(i), -i % 5);
    }
    if (layout == kScaled) w.m_Graph.SetScale(list, 50);
    if (layout == kRow) w.m_Graph.SetHScrollPos(list, 1000);
    else w.m_Graph.SetVScrollPos(list, layout == kGrid ? 100 : 1000);
    list->UpdateRealBoundRect(1);
    if (layout == kMovedAfterPaint) {
      w.Paint();
      // Row 5 moves into view, out of the list's order.
      Jx_SGNode* moved = list->GetChild(5);
      moved->SetBoundRect({0, 1045, 100, 1055});
      moved->UpdateRealBoundRect(1);
    }
  }
};

TEST(SGCullRangeTest, ARepaintVisitsExactlyTheChildrenMeetingItsRectangle) {
  const Case cases[] = {
      {kList, true},      {kRow, true},     {kGrid, true},        {kNested, true},          {kScaled, true},
      {kOverlap, false},  {kZOrder, false}, {kOverflowing, false}, {kMovedAfterPaint, false},
  };
  const Jx_Rect rects[] = {
      {0, 0, 100, 100},   // the whole viewport
      {0, 30, 100, 41},   // a band whose top edge only touches the row above
      {20, 55, 21, 56},   // one pixel
      {0, 100, 100, 120}, // below the list
      {-5, -5, 50, 50},   // around the origin
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("layout " + std::to_string(c.layout));
    Scene s(c.layout);
    for (const Jx_Rect& r : rects) {
      SCOPED_TRACE(std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
                   std::to_string(r.bottom));
      for (Probe* p : s.probes) p->m_nPainted = 0;
      g_PreRenderThread.AssertCurrent();
      ASSERT_EQ(s.w.m_Graph.RenderRect(r, true), 0);
      int painted = 0;
      for (size_t i = 0; i < s.probes.size(); ++i) {
        EXPECT_EQ(s.probes[i]->m_nPainted, ShouldPaint(s.probes[i], r) ? 1 : 0) << "probe " << i;
        painted += s.probes[i]->m_nPainted;
      }
      if (r.top == 0 && r.left == 0) {
        EXPECT_GT(painted, 0);
        // A list looks at the children in view, not at all of them.
        const int looked = s.list->m_nCullLast - s.list->m_nCullFirst;
        if (c.narrow) EXPECT_LE(looked, kCount / 4);
        else EXPECT_EQ(looked, kCount);
      }
    }
  }
}

}  // namespace
