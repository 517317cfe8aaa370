// The style life of nodes: a control with a text child, styled from a small
// sheet through the window's platform object, script values on top.
#include <gtest/gtest.h>

#include "css/jx_csscolor.h"
#include "css/jx_cssstatus.h"
#include "host/jx_platformglobal.h"
#include "recording_window.h"
#include "scenegraph/jx_sgcontrolnode.h"
#include "scenegraph/jx_sgstyle.h"
#include "scenegraph/jx_sgtextnode.h"

namespace {

Jx_XString X(const char* s) { return Jx_XString::FromUtf8(s); }

// The chain runs m_Root, m_Outer, m_Inner, m_Text. The outer control matches both rules of the
// sheet and the inner one matches neither, so a sheet colour found on the inner control or on the
// text must have come down from the outer one.
class ControlWithText : public ::testing::Test {
 protected:
  void SetUp() override {
    m_Platform = new Jx_PlatformGlobal;
    Jx_Object::AddRef(m_Platform);
    m_Window.m_pPlatform = m_Platform;
    ASSERT_EQ(m_Platform->AddCss(X("t.css"),
                                X("Button{color:#102030;opacity:50%;word-wrap:char}"
                                  "Button.big{color:#ff0000}"),
                                10),
              1);
    // The sheet is loaded and each node has its window and class before the tree is linked,
    // because joining a parent fetches the style. The first test relies on this: it reads
    // converted values without a ResetCssAll.
    for (Jx_SGNode* n : {static_cast<Jx_SGNode*>(&m_Root), static_cast<Jx_SGNode*>(&m_Outer),
                         static_cast<Jx_SGNode*>(&m_Inner), static_cast<Jx_SGNode*>(&m_Text)})
      n->SetWindow(&m_Window);
    m_Outer.SetCssNodeControlType(0);
    m_Inner.SetCssNodeControlType(0);
    m_Outer.SetCssNodeInfoClass(X("Button big"));
    m_Inner.SetCssNodeInfoClass(X("Panel"));
    m_Root.AddChildNode(&m_Outer);
    m_Outer.AddChildNode(&m_Inner);
    m_Inner.AddChildNode(&m_Text);
  }
  void TearDown() override {
    // The nodes are fixture members, destroyed in reverse order of declaration, so m_Text would go
    // while m_Inner still listed it. Unlinking from the leaf upwards leaves no parent with a dead
    // child.
    m_Inner.UnlinkChildNode(&m_Text);
    m_Outer.UnlinkChildNode(&m_Inner);
    m_Root.UnlinkChildNode(&m_Outer);
    m_Window.m_pPlatform = nullptr;
    Jx_Object::Release(m_Platform);
  }

  RecordingWindow m_Window;
  Jx_PlatformGlobal* m_Platform = nullptr;
  Jx_SGContainerNode m_Root;
  Jx_SGControlNode m_Outer;
  Jx_SGControlNode m_Inner;
  Jx_SGTextNode m_Text;
};

TEST_F(ControlWithText, SheetValuesConvertAndFlowDownToTheText) {
  ASSERT_NE(m_Outer.m_pInheritColor, nullptr);
  EXPECT_EQ(*m_Outer.m_pInheritColor, 0xffff0000u) << "the class rule is more specific";
  // Rules merge property by property: colour comes from Button.big, while opacity and word-wrap
  // still come from the plain Button rule.
  EXPECT_EQ(m_Outer.m_nOpacity, 50);
  ASSERT_NE(m_Outer.m_pInheritWordWrap, nullptr);
  EXPECT_EQ(*m_Outer.m_pInheritWordWrap, 0x20);
  ASSERT_NE(m_Inner.m_pInheritColor, nullptr) << "a Panel matches no rule but inherits the colour";
  EXPECT_EQ(*m_Inner.m_pInheritColor, 0xffff0000u);
  EXPECT_EQ(m_Inner.m_nOpacity, 100) << "opacity is not inherited";
  EXPECT_EQ(*m_Text.GetInheritColor(), 0xffff0000u);
  // This compares addresses, not colours: the text points at the very value its nearest control
  // uses.
  EXPECT_EQ(m_Text.m_Inherited.pColor, m_Inner.m_pInheritColor) << "from the nearest control";
  EXPECT_EQ(*m_Text.GetInheritLetterSpacing(), 0) << "no control has one: the default";
  EXPECT_EQ(m_Outer.m_nCursorType, -9);

  // A new class string searches again: the plain rule applies.
  EXPECT_EQ(m_Outer.SetCssNodeInfoClass(X("Button")), 1);
  // With "big" gone only the plain rule matches, so #102030 comes back with full alpha as
  // 0xff102030.
  m_Outer.ResetCssAll();
  EXPECT_EQ(*m_Outer.m_pInheritColor, 0xff102030u);
}

TEST_F(ControlWithText, ScriptValuesOverrideAndFallBack) {
  // A declaration is a header with its value behind it, built here by hand in zeroed, aligned
  // stack memory. AlterStyle gets this same record three times, so it must not free it.
  alignas(8) uint8_t buffer[32] = {};
  auto* value = reinterpret_cast<JX_CSS_DECL*>(buffer);
  value->property = JX_CSS_PROP_COLOR;
  *JxCSSDeclValue<JX_CSS_COLOR_INFO>(value) = {JX_CSS_COLOR_RGB, 0, 255, 0, 1};
  EXPECT_EQ(m_Outer.AlterStyle(JX_CSS_PROP_COLOR, value), 1);
  EXPECT_EQ(*m_Outer.m_pInheritColor, 0xff00ff00u);
  EXPECT_EQ(*m_Text.m_Inherited.pColor, 0xff00ff00u) << "the text learns of the change";
  EXPECT_EQ(m_Outer.AlterStyle(JX_CSS_PROP_COLOR, nullptr), 1);
  EXPECT_EQ(*m_Outer.m_pInheritColor, 0xffff0000u) << "back to the sheet value";
  // The answer 1 does not mean that a value was stored: an unknown id gets it too, and so does the
  // text node below, which keeps nothing.
  EXPECT_EQ(m_Outer.AlterStyle(0x7777, value), 1) << "an id the control does not keep";
  EXPECT_EQ(m_Text.AlterStyle(JX_CSS_PROP_COLOR, value), 1);
  EXPECT_EQ(m_Text.m_Style.Effective(JX_CSS_PROP_COLOR), nullptr) << "text nodes keep no colour";
}

TEST(SGNodeStyle, ReloadedSheetsStayReadableUntilTheNodesAreRestyled) {
  // Script clears and reloads the sheets on its thread; the nodes keep
  // pointing at the old records until the window restyles them, and that
  // restyle merges the child's old layer before it searches again.
  auto* platform = new Jx_PlatformGlobal;
  Jx_Object::AddRef(platform);
  RecordingWindow window;
  window.m_pPlatform = platform;
  ASSERT_EQ(platform->AddCss(X("a.css"), X("Button{color:#102030}Panel{color:#203040}"), 10), 1);
  Jx_SGControlNode outer, inner;
  for (Jx_SGControlNode* n : {&outer, &inner}) {
    n->SetWindow(&window);
    n->SetCssNodeControlType(0);
  }
  outer.SetCssNodeInfoClass(X("Button"));
  inner.SetCssNodeInfoClass(X("Panel"));
  outer.AddChildNode(&inner);
  outer.ResetCssAll();
  ASSERT_NE(inner.m_pInheritColor, nullptr);
  EXPECT_EQ(*inner.m_pInheritColor, 0xff203040u);
  // Reads through the node's style records, not the converted m_pInheritColor, so it shows whether
  // the old records can still be read. No record or a failed conversion gives 0, which no opaque
  // colour equals.
  auto colour = [](const Jx_SGControlNode& node) {
    Jx_Colorref c = 0;
    return JxSGConvertColor(node.m_Style.Effective(JX_CSS_PROP_COLOR), c) ? c : 0u;
  };

  // Twice, without a restyle between: the nodes still read the first sheet.
  platform->ClearCss();
  // Blue is never fetched by a node, as this sheet is cleared before any restyle. Reading
  // 0xff203040 afterwards proves the first sheet's record outlived two clears.
  ASSERT_EQ(platform->AddCss(X("a.css"), X("Panel{color:#0000ff}"), 10), 1);
  platform->ClearCss();
  EXPECT_EQ(colour(inner), 0xff203040u);
  outer.ResetCssAll();
  EXPECT_EQ(inner.m_Style.Effective(JX_CSS_PROP_COLOR), nullptr) << "no sheet is left";

  ASSERT_EQ(platform->AddCss(X("a.css"), X("Panel{color:#00ff00}"), 10), 1);
  outer.ResetCssAll();
  EXPECT_EQ(colour(inner), 0xff00ff00u);
  // The platform goes before its nodes: they keep the last sheet alive.
  window.m_pPlatform = nullptr;
  Jx_Object::Release(platform);
  EXPECT_EQ(colour(inner), 0xff00ff00u);
  outer.UnlinkChildNode(&inner);
}

TEST(SGNodeStyle, MenuItemStatesNeverReadPastTheGrandchildList) {
  Jx_SGControlNode menu, first, second;
  Jx_SGTextNode onlyGrandchild, leaf;
  menu.SetCssNodeControlType(1);
  menu.SetCssNodeInfoClass(Jx_XString(u"Menu menuitem"));
  menu.AddChildNode(&first);
  menu.AddChildNode(&second);
  second.AddChildNode(&onlyGrandchild);  // child 1 has a single child (index 0)
  first.AddChildNode(&leaf);
  // A child's index in the menu is also the index looked up below that child. Child 0 finds leaf
  // at 0; child 1 would need a grandchild at 1, but its list has one entry and must be skipped.
  EXPECT_EQ(menu.SetContentsNodeSysPseudo(Jx_XString(u"focused")), 0);
  EXPECT_EQ(leaf.m_CssNodeInfo.m_nPseudo, JX_CSS_STATUS_FOCUSED) << "child 0 passes to its grandchild 0";
  EXPECT_EQ(onlyGrandchild.m_CssNodeInfo.m_nPseudo, 0u) << "position 1 does not exist below child 1";
  first.UnlinkChildNode(&leaf);
  second.UnlinkChildNode(&onlyGrandchild);
  menu.UnlinkChildNode(&second);
  menu.UnlinkChildNode(&first);
}

}  // namespace
