// Node kinds: defaults, flag setters, direction, step clones and the CSS
// link.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "recording_window.h"
#include "scenegraph/jx_sgcanvasnode.h"
#include "scenegraph/jx_sgcontrolnode.h"
#include "scenegraph/jx_sgicontextnode.h"
#include "scenegraph/jx_sgimagenode.h"
#include "scenegraph/jx_sginputnode.h"
#include "scenegraph/jx_sgtextnode.h"
#include "scenegraph/jx_sgwrappernode.h"
#include "text/jx_vgfontface.h"

namespace {

// Deletes a node that was never linked (Destroy ends its life).
struct NodeDeleter {
  // Ends the node through Destroy, as the rest of these tests do with nodes made by new, so a
  // NodePtr must hold a heap node that no parent or graph will also destroy.
  void operator()(Jx_SGNode* node) const {
    if (node) node->Destroy();
  }
};
using NodePtr = std::unique_ptr<Jx_SGNode, NodeDeleter>;

struct KindCase {
  const char* name;
  // A function rather than a ready node, so the table holds no live nodes and the test makes a
  // fresh one per case.
  std::function<Jx_SGNode*()> make;
  int32_t type;
  bool container;
};

// In these rows the container kinds carry the 0x1000 bit in their type and the others do not. A
// step clone made without an owner still reports 0x1001, the same type as a control.
const KindCase kKinds[] = {
    {"plain", [] { return new Jx_SGNode(); }, 0, false},
    {"image", [] { return new Jx_SGImageNode(); }, 2, false},
    {"input", [] { return new Jx_SGInputNode(); }, 4, false},
    {"text", [] { return new Jx_SGTextNode(); }, 8, false},
    {"canvas", [] { return new Jx_SGCanvasNode(); }, 32, false},
    {"wrapper", [] { return new Jx_SGWrapperNode(); }, 64, false},
    {"icontext", [] { return new Jx_SGIconTextNode(); }, 128, false},
    {"container", [] { return new Jx_SGContainerNode(); }, 0x1000, true},
    {"control", [] { return new Jx_SGControlNode(); }, 0x1001, true},
    {"scrollable", [] { return new Jx_SGScrollableContainerNode(); }, 0x1010, true},
    {"stepclone", [] { return new Jx_SGFixedStepControlNode(nullptr, 0); }, 0x1001, true},
};

TEST(SGNodeTest, EveryKindStartsWithItsDefaults) {
  for (const KindCase& k : kKinds) {
    SCOPED_TRACE(k.name);
    NodePtr n(k.make());
    ASSERT_TRUE(n);
    EXPECT_EQ(n->GetNodeType(), k.type);
    EXPECT_TRUE(Jx_SGNode::IsKnownType(n->GetNodeType()));
    EXPECT_EQ(n->IsContainer(), k.container);
    // A null child list is how a kind without children answers, so code walking a tree has to test
    // the result before using it.
    EXPECT_EQ(n->GetChildren() != nullptr, k.container);
    EXPECT_EQ(n->IsVisible(), 1);
    EXPECT_EQ(n->IsVisibleInTree(), 1);
    EXPECT_EQ(n->m_bEnable, 1);
    EXPECT_EQ(n->m_bFocus, 0);
    EXPECT_EQ(n->m_nScale, 100);
    EXPECT_EQ(n->GetZIndex(), 0);
    EXPECT_EQ(n->IsUnLinked(), 0);
    EXPECT_EQ(n->GetRtlDirection(), 0);
    EXPECT_EQ(n->GetRtlDirectionOrg(), -1);
    EXPECT_EQ(n->m_nAccessibleRole, 10);
    EXPECT_EQ(n->m_nAccessibleDescLevel, 3);
    EXPECT_EQ(n->m_bAccessibleEnable, 1);
    EXPECT_EQ(n->m_bRealRectInvalid, 1);
    EXPECT_EQ(n->m_bChildrenInvalid, 1);
    EXPECT_EQ(n->GetBoundRect(), Jx_Rect{});
    EXPECT_EQ(n->GetParent(), nullptr);
    EXPECT_EQ(n->GetWindow(), nullptr);
    EXPECT_EQ(n->GetElementHandle(), 0u);
    EXPECT_FALSE(n->HasScriptElement());
    EXPECT_EQ(n->IsDestroyed(), 0);
    EXPECT_EQ(n->GetCssNodeInfo()->kind, 0u);
    EXPECT_EQ(n->GetCssNodeInfo()->m_nStatus, 0x3fffffff);
    EXPECT_EQ(n->GetCssNodeInfo()->m_nPseudo, 0u);
    // Controls and the contents kinds keep a style of their own.
    const bool styled = k.type == 2 || k.type == 4 || k.type == 8 || k.type == 128 || k.type == 0x1001;
    // Being a container is not enough for a style set: 0x1001 has one, while the bare container
    // 0x1000 and the scrollable 0x1010 answer null.
    EXPECT_EQ(n->GetStyleSet() != nullptr, styled);
    // What only containers do answers -1 or 0 on the other kinds.
    Jx_SGNode other;
    // The other node is never added to n, so containers also answer -1 to the unlink and delete
    // and 0 to the two calls after them. One expectation therefore serves all kinds.
    EXPECT_EQ(n->UnlinkChildNode(&other), -1);
    EXPECT_EQ(n->DelChildNode(&other), -1);
    EXPECT_EQ(n->BringToFront(&other), 0);
    EXPECT_EQ(n->IsChild(&other), 0);
    // 50 differs from the default scale of 100, so a container reports a change with 1.
    EXPECT_EQ(n->SetScale(50), k.container ? 1 : 0);
  }
  // Types are matched as whole values, not bit by bit: 0x1001 is known but 1 alone is not, and
  // 0x1002 is refused although 0x1000 and 2 are both known.
  EXPECT_FALSE(Jx_SGNode::IsKnownType(1));
  EXPECT_FALSE(Jx_SGNode::IsKnownType(0x1002));
  EXPECT_FALSE(Jx_SGNode::IsKnownType(-1));
}

TEST(SGNodeTest, KindFieldsStartWithTheirDefaults) {
  Jx_SGControlNode control;
  EXPECT_EQ(control.m_nCursorType, -9);
  EXPECT_EQ(control.m_nOpacity, 100);
  EXPECT_EQ(control.m_nTooltipType, -1);
  EXPECT_EQ(control.GetStepCount(), 0);
  EXPECT_EQ(control.m_pBackground, nullptr);
  EXPECT_EQ(control.m_pBorder, nullptr);
  Jx_SGTextNode text;
  EXPECT_EQ(text.m_nWordWrap, -1);
  EXPECT_EQ(text.m_bLayoutValid, 0);
  Jx_SGIconTextNode icon;
  EXPECT_EQ(icon.m_nResolvedIconPosition, -1);
  EXPECT_EQ(icon.m_nIconSize, -1);
  EXPECT_EQ(icon.m_nIconFrame, -1);
  EXPECT_EQ(icon.m_nWordWrap, -1);
  Jx_SGInputNode input;
  EXPECT_EQ(input.ReadOnly(), 0);
  EXPECT_EQ(input.m_nWordWrap, -1);
  Jx_SGWrapperNode wrapper;
  EXPECT_EQ(wrapper.m_bParentVisible, 1);
  // Clears just the flag that stands for the parent; the wrapper's own visible flag is still at
  // its default of 1, yet IsVisible drops to 0.
  wrapper.SetParentVisible(0);
  EXPECT_EQ(wrapper.IsVisible(), 0);  // visible needs both flags
  Jx_SGImageNode image;
  EXPECT_EQ(image.m_bStretch, 0);
  EXPECT_EQ(image.SetImageMirror(1), 1);
  EXPECT_EQ(image.m_bImageMirror, 1);
  Jx_SGNode plain;
  EXPECT_EQ(plain.SetImageMirror(1), 1);  // answers a change, stores nothing
}

TEST(SGNodeTest, ImageCacheAndPicturesGoWithTheirNodes) {
  Jx_SGScrollableContainerNode scroller;
  Jx_SGContainerNode middle;
  Jx_SGNode leaf, lone;
  scroller.AddChildNode(&middle);
  middle.AddChildNode(&leaf);
  // The scroller supplies the cache and the leaf reaches it through the middle container, two
  // levels up. A node with no such ancestor gets null, which callers must expect.
  EXPECT_NE(scroller.GetScaledImageCache(), nullptr);
  EXPECT_EQ(leaf.GetScaledImageCache(), scroller.GetScaledImageCache());
  EXPECT_EQ(lone.GetScaledImageCache(), nullptr);
  // These nodes live on the stack, so the tree is taken apart before the scope ends and no
  // container goes away with a child still linked to it.
  middle.UnlinkChildNode(&leaf);
  scroller.UnlinkChildNode(&middle);

  Jx_ObjectPtrT<Jx_ImageObject> picture(new Jx_ImageObject());
  auto* image = new Jx_SGImageNode();
  auto* icon = new Jx_SGIconTextNode();
  image->m_pImage = picture;
  icon->m_pIconImage = picture;
  // The three references are the local pointer's, the image node's and the icon node's. Destroying
  // both nodes gives back one each, which leaves 1.
  EXPECT_EQ(Jx_Object::GetRefCount(picture), 3);
  image->Destroy();
  icon->Destroy();
  EXPECT_EQ(Jx_Object::GetRefCount(picture), 1);
}

TEST(SGNodeTest, FlagSettersAnswerOnlyChanges) {
  using Setter = int (Jx_SGNode::*)(int);
  const struct {
    const char* name;
    Setter set;
    // The value a fresh node already holds. For "visible" it is 1: setting 1 answers 0, setting 0
    // answers 1, and setting 0 again answers 0.
    int same;
  } cases[] = {
      {"visible", &Jx_SGNode::SetVisible, 1},
      {"enable", &Jx_SGNode::SetEnable, 1},
      {"focus", &Jx_SGNode::SetFocus, 0},
      {"overflow", &Jx_SGNode::SetOverflowClip, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Jx_SGNode node;
    EXPECT_EQ((node.*c.set)(c.same), 0);
    EXPECT_EQ((node.*c.set)(!c.same), 1);
    EXPECT_EQ((node.*c.set)(!c.same), 0);
  }
  // The input node updates its role even when the focus stays.
  Jx_SGInputNode input;
  EXPECT_EQ(input.SetFocus(1), 1);
  EXPECT_EQ(input.m_nAccessibleRole, 41);
  // Overwrites the role with a marker, so that finding 41 again proves the next call wrote it even
  // though it answers 0 for an unchanged focus.
  input.m_nAccessibleRole = 7;
  EXPECT_EQ(input.SetFocus(1), 0);
  EXPECT_EQ(input.m_nAccessibleRole, 41);
  EXPECT_EQ(input.SetFocus(0), 1);
  EXPECT_EQ(input.m_nAccessibleRole, 10);
  // A hidden ancestor hides the subtree.
  Jx_SGContainerNode parent;
  Jx_SGNode child;
  ASSERT_EQ(parent.AddChildNode(&child), 0);
  parent.SetVisible(0);
  EXPECT_EQ(child.IsVisibleInTree(), 0);
  parent.UnlinkChildNode(&child);
}

TEST(SGNodeTest, DirectionReachesChildrenScriptLeftAlone) {
  RecordingWindow window;
  Jx_SGContainerNode root;
  Jx_SGContainerNode given;  // script gave it 0: it and its subtree keep theirs
  Jx_SGNode givenChild, free1, free2;
  // The window has to be set first, because SetRtlDirection does nothing on a node without one.
  // The casts give the list a single element type, which the braces need.
  for (Jx_SGNode* n : {static_cast<Jx_SGNode*>(&root), static_cast<Jx_SGNode*>(&given), &givenChild, &free1, &free2})
    n->SetWindow(&window);
  given.AddChildNode(&givenChild);
  root.AddChildNode(&given);
  root.AddChildNode(&free1);
  // The direction was 0 already, but this call moves the original value from -1 to 0, which marks
  // it as given. That mark makes the later call on root pass this node by.
  given.SetRtlDirection(0, 0);
  EXPECT_EQ(given.GetRtlDirectionOrg(), 0);
  EXPECT_EQ(root.SetRtlDirection(1, 0), 1);
  EXPECT_EQ(root.GetRtlDirection(), 1);
  EXPECT_EQ(root.GetRtlDirectionOrg(), 1);
  EXPECT_EQ(free1.GetRtlDirection(), 1);
  EXPECT_EQ(free1.GetRtlDirectionOrg(), -1);  // inherited, not given
  EXPECT_EQ(given.GetRtlDirection(), 0);
  // This child was given no direction itself (its original value is still -1); it stays at 0
  // because the change from root stops at its parent.
  EXPECT_EQ(givenChild.GetRtlDirection(), 0);
  // Without a window nothing changes.
  Jx_SGNode lone;
  EXPECT_EQ(lone.SetRtlDirection(1, 0), 0);
  EXPECT_EQ(lone.GetRtlDirection(), 0);
  given.UnlinkChildNode(&givenChild);
  root.UnlinkChildNode(&given);
  root.UnlinkChildNode(&free1);
}

TEST(SGNodeTest, StepClonesSitStepWidthsRightOfTheirOwner) {
  Jx_SGControlNode owner;
  owner.m_nStepWidth = 10;
  owner.SetBoundRect({5, 1, 25, 9});
  // Declared after the owner, so they are destroyed before it, in reverse order. The 77 passed to
  // the third does not show up in its type, which stays that of a control.
  Jx_SGFixedStepControlNode first(&owner, 0), second(&owner, 0), third(&owner, 77);
  EXPECT_EQ(owner.m_StepClones.GetSize(), 3);
  EXPECT_EQ(third.GetNodeType(), JX_NODETYPE_CONTROL);
  // The nth clone lies n step widths to the right: the first goes from 5..25 to 15..35, the third
  // by 3 * 10 to 35..55. Top and bottom stay at 1 and 9.
  EXPECT_EQ(first.GetBoundRect(), (Jx_Rect{15, 1, 35, 9}));
  EXPECT_EQ(third.GetBoundRect(), (Jx_Rect{35, 1, 55, 9}));  // 30 right of the owner
  EXPECT_EQ(third.m_pOwner, &owner);
  // Clone and owner may die in either order.
  {
    auto* early = new Jx_SGFixedStepControlNode(&owner, 0);
    EXPECT_EQ(owner.m_StepClones.GetSize(), 4);
    // A clone that dies first takes itself out of the owner's list, so the count falls from 4 back
    // to 3.
    early->Destroy();
    EXPECT_EQ(owner.m_StepClones.GetSize(), 3);
    auto* owner2 = new Jx_SGControlNode();
    Jx_SGFixedStepControlNode orphan(owner2, 0);
    // When the owner dies first, it clears the pointer in its clone, which outlives it here until
    // the end of the block and must not reach a dead owner.
    owner2->Destroy();
    EXPECT_EQ(orphan.m_pOwner, nullptr);
  }
  // An owner that is no control keeps its rectangle for the clone.
  Jx_SGTextNode text;
  text.SetBoundRect({1, 2, 3, 4});
  Jx_SGFixedStepControlNode lone(&text, 0);
  EXPECT_EQ(lone.GetBoundRect(), (Jx_Rect{1, 2, 3, 4}));
}

TEST(SGNodeTest, RightToLeftTextTakesItsLayoutsAlong) {
  const Jx_VGFontInfo font(Jx_XString(u"DejaVu Sans"), -15, 0);
  Jx_VGFontFace* face = Jx_VGFontFace::GetFontFace(font);
  ASSERT_NE(face, nullptr);
  for (int rtl : {0, 1}) {
    auto* text = new Jx_SGTextNode();
    text->m_nTextRtl = rtl;
    text->m_Inherited.pFont = &font;
    // The layouts are stored in the font face with the node as their owner. Two different strings
    // give two entries, the count expected below.
    ASSERT_NE(face->GetTextLayout(u"\u05D0b", 2, 0, 0, 0, 1, text), nullptr);
    ASSERT_NE(face->GetTextLayout(u"cd", 2, 0, 0, 0, 1, text), nullptr);
    // Keeps the address for use as a key after the node is gone; it must not be dereferenced.
    const void* gone = text;
    text->Destroy();
    // Only a right-to-left node removes its layouts.
    EXPECT_EQ(face->RemoveOwnerTextLayouts(gone), rtl ? 0 : 2);
  }
}

TEST(SGNodeTest, CssInfoLinksToTheNearestStyledAncestor) {
  Jx_SGControlNode control;
  Jx_SGContainerNode plain;
  Jx_SGTextNode text;
  // Supplies a non-null address to mark the control as styled. The control's fields are filled in
  // before any child is added, since adding is what looks for a styled ancestor.
  int set = 0;
  control.m_CssNodeInfo.kind = 0x2001;
  control.m_CssNodeInfo.m_pEffectiveSet = &set;  // as if styled
  control.AddChildNode(&plain);
  // The plain container already hangs below the control at this point, so the search upwards from
  // the text can get past it to the control.
  plain.AddChildNode(&text);
  EXPECT_EQ(plain.m_CssNodeInfo.kind, 0u);
  EXPECT_EQ(text.m_CssNodeInfo.kind, 0x1004u);
  EXPECT_EQ(text.m_CssNodeInfo.parent, &control.m_CssNodeInfo);  // the plain container is passed over
  plain.UnlinkChildNode(&text);  // unlinking keeps the link
  EXPECT_EQ(text.m_CssNodeInfo.parent, &control.m_CssNodeInfo);
  // Unlinking left the text pointing into the control's CSS info; this explicit detach is what
  // clears both the kind and the parent pointer.
  text.AttachCssParent(nullptr, 0);
  EXPECT_EQ(text.m_CssNodeInfo.kind, 0u);
  EXPECT_EQ(text.m_CssNodeInfo.parent, nullptr);
  // A disabled or read-only container passes its states to a new child.
  plain.m_CssNodeInfo.m_nPseudo = 0x01000004;
  Jx_SGNode child;
  plain.AddChildNode(&child);
  // A new node starts with 0 here, so both bits came from the container when the child was added.
  EXPECT_EQ(child.m_CssNodeInfo.m_nPseudo, 0x01000004u);
  plain.UnlinkChildNode(&child);
  control.UnlinkChildNode(&plain);
}

}  // namespace
