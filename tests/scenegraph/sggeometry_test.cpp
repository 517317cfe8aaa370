// Node geometry: conversions through scroll, scale, borders and clipping,
// client and update rectangles, and point conversions.
#include <gtest/gtest.h>

#include "recording_window.h"
#include "scenegraph/jx_sgcontrolnode.h"
#include "scenegraph/jx_sgtextnode.h"

namespace {

// Returns the rectangle by value so a check fits in one expression. With withEffects at 1 the
// result also takes in the reach of a box shadow.
Jx_Rect Real(Jx_SGNode& n, int withEffects = 0) {
  Jx_Rect r;
  n.GetRealBoundRect(r, withEffects);
  return r;
}

void SolidLine(JX_SG_BORDER_LINE& line, int32_t width) {
  line.style = JX_SG_LINE_SOLID;
  line.width = width;
}

// A parent of the given kind at {0, 0, 100, 100} under a scene root, with
// one child: the child's real rectangle for a few parent settings.
TEST(SGGeometryTest, ChildRectanglesThroughTheirParent) {
  // The scroll is taken off first and the scale applied after: {20, 0, 120, 40} less a scroll of
  // 10 is {10, 0, 110, 40}, and half of that is {5, 0, 55, 20}. In the rounding row 25 becomes
  // 12.5 and then 13, while -25 becomes -12.5 and then -12, so halves go upward on both sides of
  // zero.
  const struct {
    const char* name;
    int32_t parentType;
    int32_t scale;
    Jx_Point scroll;
    int overflow;
    // Only a control row sets these. A left line of 4 moves the child from 0 to 4, and a right
    // line of 6 cuts it at 100 - 6 = 94. Top and bottom have no line, so the child's height stays
    // as it is.
    int32_t borderLeft, borderRight;
    Jx_Rect child;
    Jx_Rect real;
  } cases[] = {
      {"plain", 0x1000, 100, {}, 0, 0, 0, {10, 10, 30, 20}, {10, 10, 30, 20}},
      {"outside is clipped away", 0x1000, 100, {}, 0, 0, 0, {150, 0, 160, 10}, {0, 0, 0, 0}},
      {"outside kept with overflow", 0x1000, 100, {}, 1, 0, 0, {150, 0, 160, 10}, {150, 0, 160, 10}},
      {"scroll then scale", 0x1010, 50, {10, 0}, 0, 0, 0, {20, 0, 120, 40}, {5, 0, 55, 20}},
      {"rounding half up, toward zero", 0x1010, 50, {}, 1, 0, 0, {25, -25, 75, 75}, {13, -12, 38, 38}},
      {"control halves its client area", 0x1001, 50, {}, 0, 0, 0, {0, 0, 200, 200}, {0, 0, 50, 50}},
      {"control border moves and clips", 0x1001, 100, {}, 0, 4, 6, {0, 0, 200, 10}, {4, 0, 94, 10}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Jx_SGScrollableContainerNode root;
    root.SetBoundRect({0, 0, 800, 600});
    root.SetOverflowClip(c.overflow);  // else the scene cuts what overflows
    Jx_SGContainerBaseNode* parent = nullptr;
    Jx_SGControlNode control;
    Jx_SGContainerNode plain;
    Jx_SGScrollableContainerNode scrollable;
    if (c.parentType == 0x1001) parent = &control;
    else if (c.parentType == 0x1010) parent = &scrollable;
    else parent = &plain;
    tagJX_SG_BORDER_INFO border;
    JX_SG_BORDER_LINE left, right;
    SolidLine(left, c.borderLeft);
    SolidLine(right, c.borderRight);
    if (c.borderLeft || c.borderRight) {
      border.pLeft = &left;
      border.pRight = &right;
      control.m_pBorder = &border;
    }
    parent->SetBoundRect({0, 0, 100, 100});
    parent->SetScale(c.scale);
    parent->SetScrollOffset(c.scroll);
    parent->SetOverflowClip(c.overflow);
    Jx_SGNode child;
    child.SetBoundRect(c.child);
    root.AddChildNode(parent);
    parent->AddChildNode(&child);
    EXPECT_EQ(Real(child), c.real);
    control.m_pBorder = nullptr;  // stack records, not the control's to free
    // All nodes here live on the stack, so the tree is taken apart before any of them goes out of
    // scope.
    parent->UnlinkChildNode(&child);
    root.UnlinkChildNode(parent);
  }
}

TEST(SGGeometryTest, ClientRectanglesPerKind) {
  Jx_SGControlNode control;
  tagJX_SG_BORDER_INFO border;
  JX_SG_BORDER_LINE eight;
  SolidLine(eight, 8);
  border.pLeft = &eight;
  border.pRight = &eight;
  control.m_pBorder = &border;
  // Two lines of 8 leave a width of 10 - 16 = -6. The client rectangle therefore runs from 0 to
  // -6, and normalising swaps the two ends.
  control.SetBoundRect({0, 0, 10, 30});
  Jx_Rect r;
  control.GetClientRect(r);
  EXPECT_EQ(r, (Jx_Rect{-6, 0, 0, 30}));  // normalised
  Jx_Point offset;
  control.GetClientOffset(offset);
  EXPECT_EQ(offset.x, 8);
  // One line for all sides.
  border.bSingle = 1;
  JX_SG_BORDER_LINE main;
  SolidLine(main, 3);
  border.pMain = &main;
  control.SetBoundRect({10, 10, 50, 50});
  // pLeft and pRight still name the line of 8, so an inset of 3 on each side shows that the main
  // line wins once bSingle is set. The result is in the parent's coordinates: 10 + 3 = 13 and 50 -
  // 3 = 47.
  control.GetClientRectForParent(r);
  EXPECT_EQ(r, (Jx_Rect{13, 13, 47, 47}));
  control.m_pBorder = nullptr;

  Jx_SGTextNode text;
  text.m_nTextPaddingLeft = 5;
  text.SetBoundRect({0, 0, 100, 20});
  // The two client forms differ for a text node. With a left padding of 5 both start at 5, but
  // this one ends at 100 - 5 = 95 and the one for the parent at 100.
  text.GetClientRect(r);
  EXPECT_EQ(r, (Jx_Rect{5, 0, 95, 20}));
  text.GetClientRectForParent(r);
  EXPECT_EQ(r, (Jx_Rect{5, 0, 100, 20}));
}

TEST(SGGeometryTest, ShadowWidensTheUpdateRectangleOnly) {
  Jx_SGControlNode control;
  // The 4 widens every side, the -3 adds to the left only and the 2 to the bottom only: 20 - 4 - 3
  // = 13, 20 - 4 = 16, 60 + 4 = 64 and 40 + 4 + 2 = 46. An offset does not pull in the side it
  // points away from.
  JX_SG_BOXSHADOW_INFO shadow{4, -3, 2, 0, 0};
  control.m_pBoxShadow = &shadow;
  control.SetBoundRect({20, 20, 60, 40});
  Jx_Rect r;
  control.GetUpdateBoundRect(r, 1, 0);
  EXPECT_EQ(r, (Jx_Rect{13, 16, 64, 46}));
  control.GetUpdateBoundRect(r, 0, 0);
  EXPECT_EQ(r, (Jx_Rect{20, 20, 60, 40}));
  Jx_SGScrollableContainerNode root;
  root.SetBoundRect({0, 0, 800, 600});
  root.AddChildNode(&control);
  Jx_SGNode child;
  child.SetBoundRect({0, 0, 5, 5});
  control.AddChildNode(&child);
  EXPECT_EQ(Real(control), (Jx_Rect{20, 20, 60, 40}));
  EXPECT_EQ(Real(control, 1), (Jx_Rect{13, 16, 64, 46}));
  EXPECT_EQ(Real(child), (Jx_Rect{20, 20, 25, 25}));  // placed by the box, not the shadow
  // The shadow is a local record, so it is detached before the control is destroyed.
  control.m_pBoxShadow = nullptr;
  control.UnlinkChildNode(&child);
  root.UnlinkChildNode(&control);
}

TEST(SGGeometryTest, InvalidationMarksTheNodeOrTheSubtree) {
  Jx_SGContainerNode parent;
  Jx_SGNode child;
  parent.AddChildNode(&child);
  Jx_Rect r;
  // Asking for the real rectangles computes them and clears the invalid marks, which gives both
  // nodes a known start of 0.
  parent.GetRealBoundRect(r, 0);
  child.GetRealBoundRect(r, 0);
  EXPECT_EQ(parent.m_bRealRectInvalid + child.m_bRealRectInvalid, 0);
  // An argument of 0 marks this node alone. With 1 the mark also reaches the child, and the parent
  // records that its children are invalid.
  parent.UpdateRealBoundRect(0);
  EXPECT_EQ(parent.m_bRealRectInvalid, 1);
  EXPECT_EQ(child.m_bRealRectInvalid, 0);
  parent.UpdateRealBoundRect(1);
  EXPECT_EQ(child.m_bRealRectInvalid, 1);
  EXPECT_EQ(parent.m_bChildrenInvalid, 1);
  parent.UnlinkChildNode(&child);
}

TEST(SGGeometryTest, PointsBetweenNodeAndWindow) {
  Jx_SGScrollableContainerNode root;
  root.SetBoundRect({0, 0, 800, 600});
  Jx_SGContainerNode parent;
  parent.SetBoundRect({100, 50, 300, 250});
  Jx_SGNode child;
  child.SetBoundRect({10, 10, 50, 50});
  root.AddChildNode(&parent);
  parent.AddChildNode(&child);
  Jx_Point out;
  // The offsets along the chain add up: 100 + 10 + 5 = 115 and 50 + 10 + 5 = 65.
  child.SGNode2Window({5, 5}, out);
  EXPECT_EQ(out.x, 115);
  EXPECT_EQ(out.y, 65);
  child.Window2SGNode({115, 65}, out);
  EXPECT_EQ(out.x, 5);
  EXPECT_EQ(out.y, 5);
  parent.SetScale(200);
  // Marks the parent and the child as stale after the change of scale. At 200 percent the child's
  // corner lies at 100 + 10 * 2 = 120 and 50 + 10 * 2 = 70, the numbers used below.
  parent.UpdateRealBoundRect(1);
  child.Window2SGNode({130, 90}, out);
  EXPECT_EQ(out.x, 5);   // (130 - 120) / 2
  EXPECT_EQ(out.y, 10);  // (90 - 70) / 2
  // A zero scale on the chain has no node point.
  parent.SetScale(0);
  // The point still holds 5 and 10 from the call before, so the zeros must have been written by
  // this one.
  child.Window2SGNode({130, 90}, out);
  EXPECT_EQ(out.x, 0);
  EXPECT_EQ(out.y, 0);
  parent.UnlinkChildNode(&child);
  root.UnlinkChildNode(&parent);
}

TEST(SGGeometryTest, ClipAndCoverRectangles) {
  // The control lets the wrapper overflow; the scene cuts it.
  Jx_SGScrollableContainerNode root;
  root.SetBoundRect({0, 0, 120, 120});
  Jx_SGControlNode control;
  control.SetBoundRect({0, 0, 100, 100});
  control.SetOverflowClip(1);
  Jx_SGNode wrapper, later, hidden;
  wrapper.SetBoundRect({50, 50, 150, 150});
  later.SetBoundRect({60, 60, 70, 70});
  hidden.SetBoundRect({60, 60, 70, 70});
  hidden.SetVisible(0);
  root.AddChildNode(&control);
  control.AddChildNode(&wrapper);
  root.AddChildNode(&later);
  root.AddChildNode(&hidden);
  Jx_Rect clip;
  EXPECT_EQ(wrapper.GetClipRect(clip), 1);
  EXPECT_EQ(clip, (Jx_Rect{50, 50, 120, 120}));
  Jx_ArrayT<Jx_Rect> covers;
  // The wrapper has no sibling of its own. The cover comes from a node added after the control
  // that holds it, and the hidden node with the same rectangle is not counted.
  EXPECT_EQ(wrapper.GetSiblingCoverRects(covers), 1);
  ASSERT_EQ(covers.GetSize(), 1);
  EXPECT_EQ(covers[0], (Jx_Rect{60, 60, 70, 70}));
  // The array comes in with one entry, so a size of 0 afterwards shows that the call empties it
  // even when it finds nothing.
  EXPECT_EQ(later.GetSiblingCoverRects(covers), 0);  // no control above it
  EXPECT_EQ(covers.GetSize(), 0);
  control.UnlinkChildNode(&wrapper);
  // The cast gives the braced list a single element type, without which the loop would not
  // compile.
  for (Jx_SGNode* n : {static_cast<Jx_SGNode*>(&control), &later, &hidden}) root.UnlinkChildNode(n);
}

}  // namespace
