// The scene-graph operations that render commands run: answers per node
// kind and the area each one adds to the pending dirty rectangle.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include "css/jx_csscolor.h"
#include "css/jx_csstextbox.h"
#include "memalloc/jx_memalloc.h"
#include "recording_window.h"
#include "render/jx_gradient.h"
#include "render/jx_imageobject.h"
#include "scenegraph/jx_sgcontrolnode.h"
#include "scenegraph/jx_sgicontextnode.h"
#include "scenegraph/jx_sgimagenode.h"
#include "scenegraph/jx_sginputnode.h"
#include "scenegraph/jx_sgtextnode.h"

namespace {

constexpr Jx_Rect kNone{};

// The rectangle grown by the one pixel every widening adds, cut to the
// 400 x 300 window.
Jx_Rect Grown(const Jx_Rect& r) {
  return {std::max(r.left - 1, 0), std::max(r.top - 1, 0), std::min(r.right + 1, 400), std::min(r.bottom + 1, 300)};
}

bool Same(const Jx_Rect& a, const Jx_Rect& b) {
  return (a.IsEmpty() && b.IsEmpty()) ||
         (a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom);
}

::testing::AssertionResult DirtyIs(Jx_SceneGraph& g, const Jx_Rect& want) {
  g_PreRenderThread.AssertCurrent();
  const Jx_Rect got = g.GetDirtyRect();
  // Taken and cleared; without a back buffer nothing is painted.
  g.PreRenderDirtyRect(0, false, 0);
  if (Same(got, want)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "dirty {" << got.left << "," << got.top << "," << got.right << ","
                                       << got.bottom << "} want {" << want.left << "," << want.top << ","
                                       << want.right << "," << want.bottom << "}";
}

// A scene 400 x 300; `box` is a control at {100, 50, 200, 150} under the
// root with a text node {10, 10, 60, 30} inside.
class SGOperationsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_PreRenderThread.AssertCurrent();
    g.SetSceneSize(400, 300);
    box = Add(new Jx_SGControlNode(), Root(), {100, 50, 200, 150});
    text = Add(new Jx_SGTextNode(), box, {10, 10, 60, 30});
    g.PreRenderDirtyRect(0, false, 0);
  }
  void TearDown() override { g.Destroy(); }
  Jx_SGNode* Root() { return g.GetRootNode(); }
  template <class T>
  T* Add(T* node, Jx_SGNode* parent, const Jx_Rect& r) {
    node->SetBoundRect(r);
    node->SetWindow(&w);
    if (parent) parent->AddChildNode(node);
    return node;
  }
  template <class T>
  T* Loose(T* node, const Jx_Rect& r) {
    Add(node, nullptr, r);
    owned.push_back(node);
    return node;
  }
  static Jx_Rect Real(Jx_SGNode* n) {
    Jx_Rect r;
    n->GetRealBoundRect(r, 1);
    return r;
  }

  RecordingWindow w{{0, 0, 400, 300}};
  Jx_SceneGraph& g = w.m_Graph;
  Jx_SGControlNode* box = nullptr;
  Jx_SGTextNode* text = nullptr;
  std::vector<Jx_SGNode*> owned;
};

TEST_F(SGOperationsTest, StructureMovesNodesThroughTheHoldingContainer) {
  g_PreRenderThread.AssertCurrent();
  auto* n = Add(new Jx_SGControlNode(), nullptr, {0, 0, 20, 20});
  EXPECT_EQ(g.AddNode(nullptr, n), 0);
  EXPECT_EQ(n->GetParent(), Root());
  EXPECT_TRUE(DirtyIs(g, Grown({0, 0, 20, 20})));

  // Unlinked: parked, its old area dirtied.
  EXPECT_EQ(g.UnlinkNode(nullptr, n), 0);
  EXPECT_EQ(n->GetParent(), g.GetHoldingNode());
  EXPECT_TRUE(DirtyIs(g, Grown({0, 0, 20, 20})));

  // Added again: taken out of the holding container first.
  EXPECT_EQ(g.AddNode(box, n), 0);
  EXPECT_EQ(n->GetParent(), box);
  EXPECT_EQ(static_cast<Jx_SGContainerNode*>(g.GetHoldingNode())->GetChildCount(), 0);
  EXPECT_TRUE(DirtyIs(g, Grown({100, 50, 120, 70})));

  // Under a live parent already: it stays there.
  EXPECT_EQ(g.AddNode(nullptr, n), 0);
  EXPECT_EQ(n->GetParent(), box);
  // A sibling that is not a child: the node waits in the holding container.
  g.UnlinkNode(box, n);
  EXPECT_EQ(g.InsertNode(box, n, Root()), 0);
  EXPECT_EQ(n->GetParent(), g.GetHoldingNode());
  EXPECT_EQ(g.InsertNode(box, n, nullptr), -1);  // no sibling: not "at the end"
  EXPECT_EQ(n->GetParent(), g.GetHoldingNode());
  // A parked node deleted through a wrong parent goes all the same.
  EXPECT_EQ(g.DelNode(box, n), 0);
  EXPECT_EQ(static_cast<Jx_SGContainerNode*>(g.GetHoldingNode())->GetChildCount(), 0);
  // So does one under a live parent other than the one named, and one that
  // hangs nowhere: none is left alive out of every tree.
  auto* inBox = Add(new Jx_SGControlNode(), box, {0, 0, 5, 5});
  EXPECT_EQ(g.DelNode(nullptr, inBox), 0);
  EXPECT_EQ(box->GetChildCount(), 1);
  EXPECT_EQ(g.DelNode(text, Add(new Jx_SGControlNode(), nullptr, {0, 0, 5, 5})), 0);
  g.PreRenderDirtyRect(0, false, 0);

  // Refusals: no node, a leaf as parent (after dirtying for the unlink).
  EXPECT_EQ(g.AddNode(nullptr, nullptr), -1);
  EXPECT_EQ(g.AddNode(text, Loose(new Jx_SGTextNode(), {0, 0, 5, 5})), -1);
  EXPECT_EQ(g.UnlinkNode(text, box), -1);
  EXPECT_TRUE(DirtyIs(g, Grown({100, 50, 200, 150})));
  EXPECT_EQ(box->GetParent(), Root());
  for (Jx_SGNode* o : owned) o->Destroy();
}

TEST_F(SGOperationsTest, ZOrderDirtiesOnlyWhatMoved) {
  g_PreRenderThread.AssertCurrent();
  Add(new Jx_SGControlNode(), Root(), {300, 0, 350, 40});
  g.PreRenderDirtyRect(0, false, 0);
  EXPECT_EQ(g.BringToFront(nullptr, box), 0);
  EXPECT_EQ((*Root()->GetChildren())[1], box);
  EXPECT_TRUE(DirtyIs(g, Grown({100, 50, 200, 150})));
  EXPECT_EQ(g.SendToBack(text, box), 0);  // a leaf holds no children
  EXPECT_TRUE(DirtyIs(g, kNone));
  EXPECT_EQ(g.MoveToNext(nullptr, box, nullptr), -1);
  EXPECT_EQ(g.SetZIndex(nullptr, nullptr, 3), -1);
}

TEST_F(SGOperationsTest, GeometryDirtiesOldAndNewAreas) {
  g_PreRenderThread.AssertCurrent();
  EXPECT_EQ(g.SetPosition(box, 100, 50), 0);  // where it is
  EXPECT_TRUE(DirtyIs(g, kNone));
  EXPECT_EQ(g.SetPosition(box, 0, 0), 0);
  EXPECT_TRUE(DirtyIs(g, Grown({0, 0, 200, 150})));
  EXPECT_EQ(g.SetPosition(box, 100, 50), 0);
  g.PreRenderDirtyRect(0, false, 0);

  // A size is always applied; negative sizes swap the edges.
  EXPECT_EQ(g.SetSize(box, 100, 100), 0);
  EXPECT_TRUE(DirtyIs(g, Grown({100, 50, 200, 150})));
  EXPECT_EQ(g.SetSize(box, -10, 20), 0);
  const Jx_Rect b = box->GetBoundRect();
  EXPECT_TRUE(Same(b, {90, 50, 100, 70}));
  EXPECT_TRUE(DirtyIs(g, Grown({90, 50, 200, 150})));

  EXPECT_EQ(g.ClearSize(text), 0);  // the parent's client size
  EXPECT_EQ(text->GetBoundRect().right - text->GetBoundRect().left, 10);
  EXPECT_EQ(g.ClearSize(Loose(new Jx_SGTextNode(), {0, 0, 5, 5})), -1);
  EXPECT_EQ(g.ClearPosition(text), 0);
  EXPECT_EQ(text->GetBoundRect().left, 0);
  EXPECT_EQ(g.SetPosition(nullptr, 1, 1), -1);
  for (Jx_SGNode* o : owned) o->Destroy();
}

// One operation on one node kind: its answer and whether it dirtied.
TEST_F(SGOperationsTest, FlagsAndContentPerNodeKind) {
  auto* input = Add(new Jx_SGInputNode(), box, {0, 0, 40, 20});
  auto* image = Add(new Jx_SGImageNode(), box, {0, 30, 40, 60});
  auto* icon = Add(new Jx_SGIconTextNode(), box, {50, 30, 90, 60});
  auto* scroll = Add(new Jx_SGScrollableContainerNode(), Root(), {0, 200, 50, 250});
  auto* canvas = Add(new Jx_SGNode(JX_NODETYPE_CANVAS), Root(), {300, 200, 320, 220});
  Jx_XString hello(u"hello");
  const struct {
    const char* what;
    std::function<int()> op;
    int answer;
    Jx_Rect dirty;
  } cases[] = {
      {"visible text: parent's area", [&] { return g.SetVisible(text, 0); }, 0, Grown({100, 50, 200, 150})},
      {"visible unchanged", [&] { return g.SetVisible(text, 0); }, 0, kNone},
      {"enable", [&] { return g.SetEnable(box, 0); }, 0, Grown({100, 50, 200, 150})},
      {"focus unchanged", [&] { return g.SetFocus(box, 0); }, 0, kNone},
      {"overflow on a leaf", [&] { return g.SetOverflowClip(text, 1); }, -1, kNone},
      {"overflow", [&] { return g.SetOverflowClip(box, 1); }, 0, Grown({100, 50, 200, 150})},
      {"scale on a leaf", [&] { return g.SetScale(text, 50); }, -1, kNone},
      {"scale", [&] { return g.SetScale(scroll, 50); }, 0, Grown({0, 200, 50, 250})},
      {"opacity on a container", [&] { return g.SetOpacity(scroll, 50); }, -1, kNone},
      {"opacity", [&] { return g.SetOpacity(box, 40); }, 0, Grown({100, 50, 200, 150})},
      {"read-only on a text", [&] { return g.SetReadOnly(text, 1); }, -1, kNone},
      {"read-only", [&] { return g.SetReadOnly(input, 1); }, 0, Grown({100, 50, 140, 70})},
      {"mirror always dirties", [&] { return g.SetImageMirror(canvas, 1); }, 0, Grown({300, 200, 320, 220})},
      {"direction of an image", [&] { return g.SetRtlDirection(image, 1); }, -1, kNone},
      {"scroll of a control", [&] { return g.SetHScrollPos(box, 5); }, -1, kNone},
      {"scroll", [&] { return g.SetScrollableOffset(scroll, 5, 6); }, 0, Grown({0, 200, 50, 250})},
      {"scroll unchanged", [&] { return g.SetVScrollPos(scroll, 6); }, 0, kNone},
      {"text", [&] { return g.SetText(text, hello, 0); }, 0, Grown({110, 60, 160, 80})},
      {"same text block", [&] { return g.SetText(text, hello, 0); }, 0, kNone},
      {"equal text, new block", [&] { return g.SetText(text, Jx_XString(u"hello"), 0); }, 0,
       Grown({110, 60, 160, 80})},
      {"text on a canvas", [&] { return g.SetText(canvas, hello, 0); }, -1, kNone},
      {"align on a canvas", [&] { return g.SetAlign(canvas, 4); }, 0, kNone},
      {"align", [&] { return g.SetAlign(image, 4); }, 0, Grown({100, 80, 140, 110})},
      {"text width", [&] { return g.SetTextWidth(icon, 30); }, 0, Grown({150, 80, 190, 110})},
      {"text width of a text", [&] { return g.SetTextWidth(text, 30); }, -1, kNone},
      {"frame", [&] { return g.SetCurrentImageFrameIdx(image, 2); }, 0, Grown({100, 80, 140, 110})},
      {"tooltip, nothing dirtied", [&] { return g.SetToolTip(box, hello, 1); }, 0, kNone},
      {"tooltip of a text", [&] { return g.SetToolTip(text, hello, 1); }, -1, kNone},
      {"control type", [&] { return g.SetControlType(box, 1); }, 0, kNone},
      {"null node", [&] { return g.SetVisible(nullptr, 1); }, -1, kNone},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.op(), c.answer);
    EXPECT_TRUE(DirtyIs(g, c.dirty));
  }
  EXPECT_EQ(icon->m_nDrawOptions & 1, 1);
  EXPECT_EQ(input->ReadOnly(), 1);
  EXPECT_EQ(box->m_CssNodeInfo.kind, 0x2001);
}

TEST_F(SGOperationsTest, BackgroundColourKeepsAGradientOnlyWhenTakenAwayAndNeverAnImage) {
  EXPECT_EQ(g.SetBackGroundColor(text, 0xff0000ffu), -1);
  EXPECT_EQ(g.SetBackGroundColor(box, 0xff0000ffu), 0);
  ASSERT_NE(box->m_pBackground, nullptr);
  JX_SG_BACKGROUND_INFO* bg = box->m_pBackground;
  // What a style with a gradient and an image leaves in the record.
  const auto styled = [&] {
    bg->pGradient = new Jx_Gradient();
    bg->brushStyle = JX_SG_BRUSH_GRADIENT;
    bg->image = new Jx_ImageObject();
    bg->imageUrl = u"http://127.0.0.1/picture.png";
    bg->posX = bg->posY = 50;
    bg->repeat = JX_SG_REPEAT_BOTH;
    bg->sizeMode = 3;
  };
  const auto imageGone = [&] {
    return !bg->image.Get() && bg->imageUrl.IsEmpty() && bg->posX == 0 && bg->posY == 0 && bg->repeat == 0 &&
           bg->sizeMode == 0;
  };
  styled();
  EXPECT_EQ(g.SetBackGroundColor(box, 0), 0);
  EXPECT_NE(bg->pGradient, nullptr);
  EXPECT_EQ(bg->brushStyle, JX_SG_BRUSH_GRADIENT);
  EXPECT_EQ(bg->bColorPresent, 0);
  EXPECT_TRUE(imageGone());

  styled();
  EXPECT_EQ(g.SetBackGroundColor(box, 0xff00ff00u), 0);
  EXPECT_EQ(bg->pGradient, nullptr);
  EXPECT_EQ(bg->brushStyle, JX_SG_BRUSH_SOLID);
  EXPECT_EQ(bg->color, 0xff00ff00u);
  EXPECT_TRUE(imageGone());
  EXPECT_TRUE(DirtyIs(g, Grown({100, 50, 200, 150})));

  // The same colour again changes nothing.
  bg->imageUrl = u"kept.png";
  EXPECT_EQ(g.SetBackGroundColor(box, 0xff00ff00u), 0);
  EXPECT_EQ(bg->imageUrl.ToUtf8(), "kept.png");
}

JX_CSS_DECL* Record(int32_t property) {
  const int size = JxCSSDeclSize(property);
  auto* d = static_cast<JX_CSS_DECL*>(_JxMemAlloc(static_cast<uint64_t>(size)));
  memset(d, 0, static_cast<size_t>(size));
  d->size = size;
  d->property = property;
  d->result = 1;
  return d;
}

TEST_F(SGOperationsTest, StyleValuesDirtyTheirNodeAndAreAlwaysFreed) {
  // A colour changes how the control looks.
  JX_CSS_DECL* colour = Record(JX_CSS_PROP_COLOR);
  JxCSSDeclValue<JX_CSS_COLOR_INFO>(colour)->alpha = 255;
  EXPECT_EQ(g.SetStyle(box, JX_CSS_PROP_COLOR, colour), 0);
  EXPECT_TRUE(DirtyIs(g, Grown({100, 50, 200, 150})));
  // A cursor changes nothing on screen.
  EXPECT_EQ(g.SetStyle(box, JX_CSS_PROP_CURSOR, Record(JX_CSS_PROP_CURSOR)), 0);
  EXPECT_TRUE(DirtyIs(g, kNone));
  // A container keeps no style; a missing node refuses. Both free the
  // record (the leak checker of the sanitizer build sees the rest).
  EXPECT_EQ(g.SetStyle(Root(), JX_CSS_PROP_COLOR, Record(JX_CSS_PROP_COLOR)), 0);
  EXPECT_TRUE(DirtyIs(g, kNone));
  EXPECT_EQ(g.SetStyle(nullptr, JX_CSS_PROP_COLOR, Record(JX_CSS_PROP_COLOR)), -1);
  // Removing the script value again.
  EXPECT_EQ(g.SetStyle(box, JX_CSS_PROP_COLOR, nullptr), 0);
}

}  // namespace
