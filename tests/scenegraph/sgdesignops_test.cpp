// Step clones and the dot grid of design mode, the tooltip lookup, wrapper
// overlap, and the input node's glue to its editing engine.
#include <gtest/gtest.h>

#include <vector>

#include "port/jx_port_window.h"
#include "recording_window.h"
#include "scenegraph/jx_sgcontainernode.h"
#include "scenegraph/jx_sgcontrolnode.h"
#include "scenegraph/jx_sginputnode.h"
#include "scenegraph/jx_sgtextnode.h"
#include "scenegraph/jx_sgwrappernode.h"

namespace {

// Runs design-mode, tooltip, wrapper and input operations on a small live tree and checks the
// answers and the node fields they change. SetUp puts one control, box, under the root at {10, 10,
// 40, 30}; tests hang further nodes on the tree with Add, which sets the rectangle and window
// before the node joins its parent. TearDown destroys the graph, so a test calls Destroy itself
// only on nodes it never gave a parent. Operations on a node of the wrong kind are expected to
// answer -1.
class SGDesignOpsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g.SetSceneSize(400, 300);
    box = Add(new Jx_SGControlNode(), g.GetRootNode(), {10, 10, 40, 30});
  }
  void TearDown() override { g.Destroy(); }
  template <class T>
  T* Add(T* node, Jx_SGNode* parent, const Jx_Rect& r) {
    node->SetBoundRect(r);
    node->SetWindow(&w);
    if (parent) parent->AddChildNode(node);
    return node;
  }
  // The clones' left edges, in clone order.
  std::vector<int> CloneLefts() const {
    std::vector<int> lefts;
    for (int i = 0; i < box->m_StepClones.GetSize(); ++i) lefts.push_back(box->m_StepClones[i]->GetBoundRect().left);
    return lefts;
  }
  // Counts direct children only, so step clones of box are included but nodes inside box are not.
  int RootChildren() { return g.GetRootNode()->GetChildren()->GetSize(); }

  RecordingWindow w{{0, 0, 400, 300}};
  // Refers to the window's own graph, so it must stay declared after w, which is constructed
  // first.
  Jx_SceneGraph& g = w.m_Graph;
  Jx_SGControlNode* box = nullptr;
};

TEST_F(SGDesignOpsTest, StepClonesFollowModeCountAndWidth) {
  box->m_nStepCount = 3;
  box->m_nStepWidth = 50;
  ASSERT_EQ(g.SetFixedStepNode(box, 1), 0);
  // The count includes the control itself: 3 gives two clones, at 10 + 50 and 10 + 100.
  EXPECT_EQ(CloneLefts(), std::vector<int>({60, 110}));
  EXPECT_EQ(RootChildren(), 3);  // clones are children of the parent

  const struct {
    int count;
    std::vector<int> lefts;
    // Growing from 3 to 5 appends two clones, and the last of them is at 50. Shrinking to 2 drops
    // clones from the end, so the one left dates from switching the mode on and is at 100. -1
    // marks a row with no clone to look at.
    int opacityOfLast;
  } counts[] = {
      {5, {60, 110, 160, 210}, 50},  // added clones are half transparent
      {2, {60}, 100},
      {2, {60}, 100},                // the same count changes nothing
      {0, {}, -1},
  };
  for (const auto& c : counts) {
    EXPECT_EQ(g.SetStepCount(box, c.count), 0);
    EXPECT_EQ(CloneLefts(), c.lefts) << c.count;
    // Without this guard the empty row would index the clone list at -1.
    if (c.opacityOfLast >= 0) {
      EXPECT_EQ(static_cast<Jx_SGControlNode*>(box->m_StepClones[box->m_StepClones.GetSize() - 1])->m_nOpacity,
                c.opacityOfLast);
    }
  }
  EXPECT_EQ(g.SetStepCount(box, 3), 0);
  EXPECT_EQ(g.SetStepWidth(box, 20), 0);
  // Back at 3, the two clones sit at 10 + 20 and 10 + 40: a new width moves clones that already
  // exist.
  EXPECT_EQ(CloneLefts(), std::vector<int>({30, 50}));

  ASSERT_EQ(g.SetFixedStepNode(box, 0), 0);
  EXPECT_TRUE(CloneLefts().empty());
  // Switching the mode off clears the stored count as well as removing the clones.
  EXPECT_EQ(box->GetStepCount(), 0);
  EXPECT_EQ(RootChildren(), 1);
  // With step mode off a count is only stored.
  EXPECT_EQ(g.SetStepCount(box, 4), 0);
  EXPECT_TRUE(CloneLefts().empty());
  EXPECT_EQ(box->GetStepCount(), 4);
}

TEST_F(SGDesignOpsTest, StepModeNeedsAParentAndClonesGoWithTheirControl) {
  auto* loose = new Jx_SGControlNode();
  loose->m_nStepCount = 3;
  // Clones are placed beside their control, as children of its parent, so a control without one is
  // refused and its mode stays off.
  EXPECT_EQ(g.SetFixedStepNode(loose, 1), -1);
  EXPECT_EQ(loose->m_bStepMode, 0);
  // This node never joined the graph, so TearDown would not reach it.
  loose->Destroy();

  box->m_nStepCount = 255;
  box->m_nStepWidth = 1;
  ASSERT_EQ(g.SetFixedStepNode(box, 1), 0);
  EXPECT_EQ(box->m_StepClones.GetSize(), 254);
  // The 254 clones are children of the root and not of box, so deleting box has to take them out
  // separately; an empty root shows that none stayed behind.
  ASSERT_EQ(g.DelNode(nullptr, box), 0);
  EXPECT_EQ(RootChildren(), 0);
}

TEST_F(SGDesignOpsTest, DesignOperationsAnswerOnlyForTheirKind) {
  g_PreRenderThread.AssertCurrent();
  auto* container = Add(new Jx_SGContainerNode(), g.GetRootNode(), {0, 0, 5, 5});
  auto* text = Add(new Jx_SGTextNode(), box, {0, 0, 5, 5});
  for (Jx_SGNode* other : {static_cast<Jx_SGNode*>(container), static_cast<Jx_SGNode*>(text),
                           static_cast<Jx_SGNode*>(nullptr)}) {
    EXPECT_EQ(g.SetDotStyle(other, 1), -1);
    EXPECT_EQ(g.SetFixedStepNode(other, 1), -1);
    EXPECT_EQ(g.UpdateWrapperVisible(other), -1);
  }
  // Uses up what the earlier calls dirtied, so a dirty rectangle seen after the next call comes
  // from that call alone.
  g.PreRenderDirtyRect(0, false, 0);
  EXPECT_EQ(g.SetDotSize(box, 4, 6), 0);
  EXPECT_EQ(box->m_nDotSpacingX, 4);
  EXPECT_EQ(box->m_nDotSpacingY, 6);
  EXPECT_FALSE(g.GetDirtyRect().IsEmpty());
  g.PreRenderDirtyRect(0, false, 0);
  EXPECT_EQ(g.SetDotSize(box, 4, 6), 0);  // unchanged: nothing dirtied
  EXPECT_TRUE(g.GetDirtyRect().IsEmpty());
}

TEST_F(SGDesignOpsTest, TooltipLookupWalksUpToTheFirstControlWithAType) {
  auto* inner = Add(new Jx_SGControlNode(), box, {0, 0, 20, 10});
  auto* text = Add(new Jx_SGTextNode(), inner, {0, 0, 5, 5});
  const Jx_XString tip(u"");
  const struct {
    // The search starts at the text node and climbs. A type of -1 lets it pass a control, while 0
    // already stops it, so with 2 on box and 1 on inner it ends at inner, the nearer one.
    int boxType, innerType;
    Jx_SGNode* want;
  } cases[] = {{-1, -1, nullptr}, {0, -1, box}, {2, 1, inner}, {-1, 0, inner}};
  for (const auto& c : cases) {
    box->SetTooltip(tip, c.boxType);
    inner->SetTooltip(tip, c.innerType);
    EXPECT_EQ(Jx_SceneGraph::FindTooltipNode(text), c.want) << c.boxType << "," << c.innerType;
  }
  // The same type and the very same shared text answer 0.
  EXPECT_EQ(inner->SetTooltip(tip, 0), 0);
  // The type is unchanged here, so the differing text alone makes the answer 1.
  EXPECT_EQ(inner->SetTooltip(Jx_XString(u"x"), 0), 1);
}

TEST_F(SGDesignOpsTest, WrappersCoveredByLaterControls) {
  auto* wrapper = Add(new Jx_SGWrapperNode(), box, {0, 0, 10, 10});
  // Added after box under the root, and large enough to hold the whole wrapper, which lies at 10
  // to 20 in the scene. Position and order stay fixed, so only the z-index and the id below decide
  // the flags.
  auto* sibling = Add(new Jx_SGControlNode(), g.GetRootNode(), {0, 0, 50, 50});
  const struct {
    int32_t z;
    const char16_t* id;
    // A row expects at most one flag. The modal id counts at z 5 but not at -5 or 0, although the
    // sibling comes later in the tree; at 2000000, under another id, the top-layer flag is set
    // instead.
    int modal, top;
  } cases[] = {
      {5, u"MODAL_OVERLAY", 1, 0},
      {-5, u"modal_overlay", 0, 0},  // z-indexes compare signed
      {2000000, u"other", 0, 1},
      {0, u"modal_overlay", 0, 0},
  };
  for (const auto& c : cases) {
    sibling->SetZIndex(c.z);
    sibling->SetAttachedControlUniqueID(Jx_XString(c.id));
    EXPECT_EQ(wrapper->UpdateOverlapState(), 1);
    EXPECT_EQ(wrapper->m_bCoveredByModalOverlay, c.modal) << c.z;
    EXPECT_EQ(wrapper->m_bCoveredByTopLayer, c.top) << c.z;
  }
  // A hidden ancestor hides the component's parent-visible flag.
  box->SetVisible(0);
  EXPECT_EQ(g.UpdateWrapperVisible(wrapper), 0);
  EXPECT_EQ(wrapper->m_bParentVisible, 0);
  // Nothing hid the wrapper itself; the 0 comes from its hidden ancestor, through the update
  // above.
  EXPECT_EQ(wrapper->IsVisible(), 0);
}

TEST_F(SGDesignOpsTest, InputNodesRouteMessagesAndStorePublishedRecords) {
  g_PreRenderThread.AssertCurrent();
  auto* input = Add(new Jx_SGInputNode(), box, {0, 0, 30, 20});
  // Keys go the window's way (0); a dead character reaches the engine,
  // which takes none; a composition message is always taken.
  const struct {
    // These are Windows keyboard message numbers: 0x100 and 0x101 are key down and up, 0x102 a
    // character, 0x103 the dead character, 0x104 and 0x105 the system keys, and 0x10F the input
    // method's composition message.
    uint32_t message;
    int answer;
  } messages[] = {{0x100, 0}, {0x101, 0}, {0x102, 0}, {0x103, 0}, {0x104, 0}, {0x105, 0}, {0x10F, 1}};
  for (const auto& m : messages) {
    Jx_PortMsg msg;
    msg.message = m.message;
    EXPECT_EQ(input->PreTranslateMessage(msg), m.answer) << m.message;
  }

  Jx_InputDrawInfo record;
  record.m_strText = Jx_XString(u"abc");
  record.m_LineStarts = {0, 3};
  g.PreRenderDirtyRect(0, false, 0);
  EXPECT_EQ(g.SetInputDrawInfo(input, record), 0);
  // Equal text would not be enough: the stored string must use the same buffer as the caller's
  // record.
  EXPECT_TRUE(input->GetInputDrawInfo().m_strText.SharesWith(record.m_strText));  // shared
  EXPECT_EQ(input->GetInputDrawInfo().m_LineStarts, record.m_LineStarts);
  EXPECT_FALSE(g.GetDirtyRect().IsEmpty());
  // box is a control and not an input node, so the record is refused.
  EXPECT_EQ(g.SetInputDrawInfo(box, record), -1);

  // The engine publishes only once the node has a parent and a window.
  EXPECT_EQ(input->CanPublish(), 1);
  auto* loose = new Jx_SGInputNode();
  EXPECT_EQ(loose->CanPublish(), 0);
  // Called on the engine directly: the answer is 0 because its node has neither parent nor window.
  EXPECT_EQ(loose->m_InputContext.UpdateDrawInfo(JX_IDI_ALL), 0);
  loose->Destroy();
}

}  // namespace
