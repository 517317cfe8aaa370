// The element setters through the script object: what reaches a node of a
// window's scene graph once the queued render commands ran, what the
// setters change at once, and what bad arguments get.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

#include "bindings/elements/jx_elementhandles.h"
#include "bindings/elements/jx_elementsetter.h"
#include "common/test_prerender.h"
#include "css/jx_cssborder.h"
#include "css/jx_csscolor.h"
#include "css/jx_cssfont.h"
#include "css/jx_cssshadow.h"
#include "css/jx_csstextbox.h"
#include "framework_fixture.h"
#include "linked_window.h"
#include "net/jx_platformloads.h"
#include "scenegraph/jx_elementhandlemanager.h"
#include "scenegraph/jx_prerendermanager.h"
#include "scenegraph/jx_sgcontrolnode.h"
#include "scenegraph/jx_sgicontextnode.h"
#include "scenegraph/jx_sgimagenode.h"
#include "scenegraph/jx_sgstyle.h"
#include "scenegraph/jx_sgtextnode.h"
#include "scenegraph/jx_sgtransitioneffector.h"
#include "scenegraph/recording_window.h"
#include "text/jx_inputcontext.h"
#include "window/jx_window.h"

namespace {

using framework_fixture::Script;

using linked_window::g_link;

// Gives each test six fresh elements in window 81, reached from script as ctl, txt, ico, img, box
// and cvs. Setters are called as script text; some write the node during the call, others queue a
// render command, so a test picks Script to look before the queue runs and Run to look after it. A
// test that makes further elements has to destroy them itself, because TearDown demands an empty
// handle map.
class ElementSetters : public ::testing::Test {
 protected:
  // The number must match the 81 that make() in SetUp passes as the window of the new elements.
  static void SetUpTestSuite() { linked_window::SetUp(81); }
  static void TearDownTestSuite() { linked_window::TearDown(81); }
  void SetUp() override {
    // make() appends with parent 0, which puts the element under the window's root node. The order
    // of the variables is therefore the starting child order that the reordering test builds on:
    // ctl, txt, ico, img, box, cvs.
    Script(
        u"var d = drovana;"
        u"function make(f) { var h = d[f]({}, 81, 0, 0, 100, 50, '', '', 0, "
        u"false); d.__appendElementHandle(0, h);"
        u"  return h; }"
        u"var ctl = make('__createControlElementHandle'), txt = "
        u"make('__createTextElementHandle'),"
        u"  ico = make('__createIconTextElementHandle'), img = "
        u"make('__createImageElementHandle'),"
        u"  box = make('__createScrollableContainerElementHandle'), cvs = "
        u"make('__createCanvasElementHandle');");
    // Appending is a queued command, so until this runs the six nodes have no place among the
    // root's children.
    Pump();
  }
  void TearDown() override {
    Script(
        u"[ctl, txt, ico, img, box, cvs].forEach(function (h) { "
        u"d.__destroyElementHandle(0, h); });");
    // Destroying is queued too; the count below would still see the nodes without this pump.
    Pump();
    EXPECT_EQ(Jx_ElementHandleManager::s_ElementHandleMap.GetCount(), 0);
    // The list of posted messages outlives a test, so it is emptied here, under its mutex, to let
    // the next test start from no messages.
    std::lock_guard<std::mutex> lock(g_link->m_Mutex);
    g_link->m_Posted.clear();
  }
  static void Pump() { JxTestPumpPreRender(); }
  // Runs the calls, then every command they queued.
  static std::string Run(const std::u16string& text) {
    // The answer is taken before the queue runs, so a getter inside the text sees the state the
    // queued commands have not touched yet.
    const std::string value = Script(text);
    Pump();
    return value;
  }
  // Takes any script expression that yields a handle. The number travels as decimal text, so an
  // expression that gives undefined makes stoul throw instead of returning null.
  static Jx_SGNode* Node(const char16_t* variable) {
    return Jx_ElementHandleManager::FromHandle(static_cast<uint32_t>(std::stoul(Script(variable))));
  }
  // The cast is unchecked and holds because SetUp makes ctl with the control creator.
  static Jx_SGControlNode* Control() { return static_cast<Jx_SGControlNode*>(Node(u"ctl")); }
  // The control's value of a property in force, or null.
  template <class Info>
  static const Info* Value(int32_t property) {
    // The property number does not carry its type, so the caller has to name the Info struct that
    // belongs to it, such as JX_CSS_COLOR_INFO for 32.
    return JxSGValue<Info>(Control()->m_Style.Effective(property));
  }
};

// Sets a good value first in each group and a bad one second, because "reset" and "kept" can be
// told apart only when the node already has a value. A non-object colour resets, while a border or
// font text that does not parse leaves the earlier value in force.
TEST_F(ElementSetters, StyleValuesReachTheNodeOrResetIt) {
  Run(u"d.__setElementHandleColorObject(ctl, {value: 'rgb(255, 0, 0)'})");
  ASSERT_NE(Value<JX_CSS_COLOR_INFO>(32), nullptr);
  // c1 is the first component of the colour, so rgb(255, 0, 0) gives 255 here.
  EXPECT_EQ(Value<JX_CSS_COLOR_INFO>(32)->c1, 255);
  // Anything but an object resets the property.
  Run(u"d.__setElementHandleColorObject(ctl, 5)");
  EXPECT_EQ(Value<JX_CSS_COLOR_INFO>(32), nullptr);

  // A border that does not parse leaves the one the node has; the RTL form
  // is read when the third argument asks for it.
  Run(u"d.__setElementHandleBorderObject(ctl, {value: '1px solid red', "
      u"rtlvalue: '3px solid red'}, true)");
  // The value must be there before the next call, which is to fail parsing and leave it alone.
  ASSERT_NE(Value<JX_CSS_BORDER_INFO>(512), nullptr);
  Run(u"d.__setElementHandleBorderObject(ctl, {value: 'solid solid solid solid "
      u"solid'})");
  EXPECT_NE(Value<JX_CSS_BORDER_INFO>(512), nullptr);

  // A shadow without a colour is black.
  Run(u"d.__setElementHandleShadowObject(ctl, {value: '2px 3px'})");
  ASSERT_NE(Value<JX_CSS_BOXSHADOW_INFO>(1552), nullptr);
  // The text gives two offsets and no colour, yet the colour's flag bits under 0xFF00 are set, so
  // the shadow carries a colour of its own.
  EXPECT_NE(Value<JX_CSS_BOXSHADOW_INFO>(1552)->shadow.color.flags & 0xFF00, 0u);

  // Doubled spaces of a font value read as single ones; a font that does
  // not parse keeps the node's font.
  Run(u"d.__setElementHandleFontObject(ctl, {value: 'bold  12px  Arial'})");
  ASSERT_NE(Value<JX_CSS_FONT_INFO>(80), nullptr);
  Run(u"d.__setElementHandleFontObject(ctl, {value: 'bold'})");
  // A font shorthand needs a size and a family, so 'bold' alone fails and the 12px Arial font from
  // the call before stays.
  EXPECT_NE(Value<JX_CSS_FONT_INFO>(80), nullptr);

  // Word wrap only from a primitive string.
  Run(u"d.__setElementHandleWordwrapObject(ctl, 'break-word')");
  EXPECT_NE(Control()->m_Style.Effective(8192), nullptr);
  Run(u"d.__setElementHandleWordwrapObject(ctl, new String('break-word'))");
  // new String gives an object, not a primitive, so this call counts as a reset and removes the
  // break-word set just above.
  EXPECT_EQ(Control()->m_Style.Effective(8192), nullptr);
}

// The padding setter stores in flags how many values the shortest CSS shorthand would need. Four
// equal edges give 1, equal pairs give 2, equal left and right with different top and bottom give
// 3, and anything else gives 4.
TEST_F(ElementSetters, PaddingCountsAndEdgeSwitches) {
  const struct {
    const char16_t* object;
    // For the third row left and right are both 1 while top is 2 and bottom 3, so three values are
    // needed: top, the shared sides, bottom.
    int32_t count;
  } kCases[] = {
      {u"{left: 1, top: 2, right: 1, bottom: 2}", 2},
      {u"{left: 5, top: 5, right: 5, bottom: 5}", 1},
      {u"{left: 1, top: 2, right: 1, bottom: 3}", 3},
      {u"{left: 1, top: 2, right: 4, bottom: 3}", 4},
  };
  // The control keeps its padding from row to row, so each row also shows that a new object
  // replaces the old value.
  for (const auto& c : kCases) {
    Run(u"d.__setElementHandlePaddingObject(ctl, " + std::u16string(c.object) + u")");
    const JX_CSS_PADDING_INFO* padding = Value<JX_CSS_PADDING_INFO>(768);
    ASSERT_NE(padding, nullptr);
    EXPECT_EQ(padding->flags, c.count) << Jx_XString(c.object).ToUtf8();
  }
  // Still the padding of the last row, whose right edge is 4; plain numbers from script are stored
  // with unit code 2.
  EXPECT_EQ(Value<JX_CSS_PADDING_INFO>(768)->right.value, 4);
  EXPECT_EQ(Value<JX_CSS_PADDING_INFO>(768)->right.unit, 2);
  // Null is no object, so the property is reset just as the colour was by a number.
  Run(u"d.__setElementHandlePaddingObject(ctl, null)");
  EXPECT_EQ(Value<JX_CSS_PADDING_INFO>(768), nullptr);

  // The edge-less switches post a line with the "none" style, or reset it.
  Run(u"d.__setElementHandleBorderObject(ctl, {value: '1px solid red'});"
      u"d.__setElementHandleBorderLeftNone(ctl, true); "
      u"d.__setElementHandleBorderTopNone(ctl, 1);");
  // The line sits in the node's m_Script set, and the next check finds the same property in force.
  EXPECT_EQ(Control()->m_Style.m_Script.SlotOf(529) >= 0, true);
  const JX_CSS_LINE_INFO* left = JxSGValue<JX_CSS_LINE_INFO>(Control()->m_Style.Effective(529));
  ASSERT_NE(left, nullptr);
  // 4096 is the code of the "none" line style; the red solid border set in the same run does not
  // win over it for this edge.
  EXPECT_EQ(left->style, 4096);
  Run(u"d.__setElementHandleBorderLeftNone(ctl, false)");
  // The switches work edge by edge: false takes back the left line, property 529, while the top
  // line, 530, set with a truthy 1, stays.
  EXPECT_EQ(Control()->m_Style.Effective(529), nullptr);
  EXPECT_NE(Control()->m_Style.Effective(530), nullptr);
}

// Both alignments share one number: left, center and right add 0, 4 and 8, and top, middle and
// bottom add 0, 1 and 2. So 'right' with 'Bottom' is 8 + 2 = 10. Case does not matter, and an
// unknown, empty or missing word adds 0.
TEST_F(ElementSetters, AlignmentTextsAndClass) {
  const struct {
    const char16_t* args;
    int32_t flags;
  } kCases[] = {
      {u"'left', 'top'", 0}, {u"'CENTER', 'middle'", 5}, {u"'right', 'Bottom'", 10},
      {u"'', ''", 0},        {u"'centre', 'low'", 0},    {u"'center'", 4},
  };
  // The pointer may be kept across the runs because the node lives until TearDown destroys it.
  auto* text = static_cast<Jx_SGTextNode*>(Node(u"txt"));
  for (const auto& c : kCases) {
    Run(u"d.__setElementHandleAlign(txt, " + std::u16string(c.args) + u")");
    // 'centre' and 'low' give 0 although the row before them need not have done so; unknown words
    // write the default instead of keeping the old alignment.
    EXPECT_EQ(text->m_nAlign, c.flags) << Jx_XString(c.args).ToUtf8();
  }
  Run(u"d.__setElementHandleAlignObject(txt, {halign: 'right', valign: "
      u"'middle'})");
  // Right is 8 and middle is 1, so the object form gives the same sum as two separate texts would.
  EXPECT_EQ(text->m_nAlign, 9);
  Run(u"d.__setElementHandleAlignObject(txt, 'right')");
  // A plain string is no alignment object and leaves the 9 in place, unlike the style setters,
  // where a wrong type resets the property.
  EXPECT_EQ(text->m_nAlign, 9);

  // Text and vertical alignment: a non-empty primitive string, else reset.
  Run(u"d.__setElementHandleTextAlign(txt, 'center')");
  EXPECT_NE(text->m_Style.Effective(4352), nullptr);
  // Each round sets 'center' again before the reset, so a null afterwards must come from this
  // round's argument and not from the one before.
  for (const char16_t* reset : {u"''", u"5", u"new String('center')"}) {
    Run(u"d.__setElementHandleTextAlign(txt, 'center'); "
        u"d.__setElementHandleTextAlign(txt, " +
        std::u16string(reset) + u")");
    EXPECT_EQ(text->m_Style.Effective(4352), nullptr) << Jx_XString(reset).ToUtf8();
  }
}

// Covers values that are corrected on the way in: negative sizes, too small dot spacing, an
// unknown dot style and a call with too few arguments. The second half uses Script without a pump
// to show which setters write the node during the call.
TEST_F(ElementSetters, GeometryValuesAreCorrectedAsTheFunctionsSay) {
  Run(u"d.__setElementHandleSize(ctl, -5, 10); "
      u"d.__setElementHandlePosition(ctl, 7, 8);"
      u"d.__setElementHandleSize(cvs, -5, 10)");
  // The width -5 becomes 0, so right equals left at 7, and the bottom is 8 + 10 = 18.
  EXPECT_EQ(Control()->GetBoundRect(), (Jx_Rect{7, 8, 7, 18}));
  EXPECT_EQ(Node(u"cvs")->GetBoundRect().Width(), 0);

  // Dot grid and steps: controls only, with their bounds.
  Run(u"d.__setElementHandleDotSize(ctl, 1, 0); "
      u"d.__setElementHandleDotStyle(ctl, 4);"
      u"d.__setElementHandleDotVisible(ctl, 1); "
      u"d.__setElementHandleInitPosSize(ctl, 1, 2, 30, 40);"
      u"d.__setElementHandleStepCount(ctl, 3); "
      u"d.__setElementHandleStepWidth(ctl, 9);"
      u"d.__setElementHandleFixedStepNode(ctl, true); "
      u"d.__setElementHandleInitPosSize(ctl, 5, 5, 5)");
  // Both spacings, asked for as 1 and 0, are raised to 2.
  EXPECT_EQ(Control()->m_nDotSpacingX, 2);
  EXPECT_EQ(Control()->m_nDotSpacingY, 2);
  EXPECT_EQ(Control()->m_nDotStyle, 0);
  EXPECT_EQ(Control()->m_bDotVisible, 1);
  // The rectangle comes from x, y, width and height: 1 + 30 = 31 and 2 + 40 = 42. The later call
  // with 5, 5, 5 lacks the height and is ignored as a whole.
  EXPECT_EQ(Control()->m_rcDotGrid, (Jx_Rect{1, 2, 31, 42}));
  EXPECT_EQ(Control()->m_nStepCount, 3);
  EXPECT_EQ(Control()->m_nStepWidth, 9);
  EXPECT_EQ(Control()->m_bStepMode, 1);
  Run(u"d.__setElementHandleDotStyle(ctl, 3); "
      u"d.__setElementHandleDotStyle(ctl, -1);"
      u"d.__setElementHandleDotStyle(txt, 2)");
  // None of the three calls leaves a mark on the control: it ends at style 0, and the one aimed at
  // the text node does not reach it.
  EXPECT_EQ(Control()->m_nDotStyle, 0);

  // Stored at once: pointer events, hit-test types, attached ids.
  const struct {
    const char16_t* call;
    // A pointer to member lets one table check two different fields of the node.
    int32_t Jx_SGNode::*field;
    int32_t value;
  } kStored[] = {
      {u"d.__setElementHandlePointerEvents(txt, 'NONE')", &Jx_SGNode::m_nPointerEventType, 1},
      {u"d.__setElementHandlePointerEvents(txt, 'inherit')", &Jx_SGNode::m_nPointerEventType, 3},
      {u"d.__setElementHandlePointerEvents(txt, 'auto')", &Jx_SGNode::m_nPointerEventType, 0},
      {u"d.__setElementHittestValue(txt, 'Caption')", &Jx_SGNode::m_nNCHitTestType, 2},
      {u"d.__setElementHittestValue(txt, 'resizingborder_bottomright')", &Jx_SGNode::m_nNCHitTestType, 80},
      {u"d.__setElementHittestValue(txt, '')", &Jx_SGNode::m_nNCHitTestType, 1},
  };
  for (const auto& c : kStored) {
    // Script and not Run: the queue has not been pumped when the field is read, so the value must
    // have been written by the call itself.
    Script(c.call);
    EXPECT_EQ(Node(u"txt")->*c.field, c.value) << Jx_XString(c.call).ToUtf8();
  }
  // The text node refuses an attached id and answers false, while the control accepts it and
  // answers true.
  EXPECT_EQ(Script(u"d.__setAttachedControlUniqueID(txt, 'x') + ',' + "
                   u"d.__setAttachedControlUniqueID(ctl, 'main')"),
            "false,true");
  EXPECT_EQ(Control()->GetAttachedControlUniqueID().ToUtf8(), "main");
}

// Follows the children of the root from the order SetUp made. Later in the array means further to
// the front.
TEST_F(ElementSetters, OrderStateAndTheTopLayer) {
  Run(u"d.__setElementHandleBringToFront(ctl); "
      u"d.__setElementHandleSendToBack(cvs);"
      u"d.__setElementHandleMoveToNext(txt, cvs); "
      u"d.__setElementHandleMoveToPrev(img, 12345)");
  // Starting from ctl, txt, ico, img, box, cvs, the first call moves ctl to the end and the second
  // moves cvs to the start. The third puts txt directly before cvs, and the unknown handle 12345
  // changes nothing. The result is txt, cvs, ico, img, box, ctl.
  Jx_SGNodeArray& children = *g_link->GetSceneGraph()->GetRootNode()->GetChildren();
  ASSERT_EQ(children.GetSize(), 6);
  EXPECT_EQ(children[0], Node(u"txt"));
  EXPECT_EQ(children[1], Node(u"cvs"));
  EXPECT_EQ(children[5], Node(u"ctl"));

  Run(u"d.__setElementHandleVisible(txt, false); "
      u"d.__setElementHandleEnable(ctl, 0)");
  EXPECT_EQ(Node(u"txt")->IsVisible(), 0);
  EXPECT_EQ(Control()->m_bEnable, 0);
  {
    std::lock_guard<std::mutex> lock(g_link->m_Mutex);
    // Hiding a node with an ordinary z-index posts nothing, which makes the single message further
    // down meaningful.
    EXPECT_TRUE(g_link->m_Posted.empty());
  }
  // A node at the top layer's z-index asks its window for a mouse move.
  Run(u"d.__setElementHandleZindex(txt, 2000000)");
  // The z-index goes in by a run of its own first, so the node is already in the top layer when
  // its visibility changes.
  Run(u"d.__setElementHandleVisible(txt, true)");
  EXPECT_EQ(Node(u"txt")->GetZIndex(), 2000000);
  {
    std::lock_guard<std::mutex> lock(g_link->m_Mutex);
    // One message in total for both runs; asserting the size also guards the index below.
    ASSERT_EQ(g_link->m_Posted.size(), 1u);
    EXPECT_EQ(g_link->m_Posted[0].id, 1792u);
  }

  // Unlink answers for the element handle alone.
  EXPECT_EQ(Script(u"d.__unlinkElementHandle(0, 4242) + ',' + "
                   u"d.__unlinkElementHandle(777, img) + ',' +"
                   u"d.__unlinkElementHandle(0, cvs)"),
            "false,true,true");
  // The node is marked unlinked during the call, before the queue runs. The unknown parent handle
  // 777 did not matter for img.
  EXPECT_EQ(Node(u"cvs")->IsUnLinked(), 1);
  Pump();
  // The command does not destroy an unlinked node but moves it under the graph's holding node,
  // where its handle still finds it.
  EXPECT_EQ(Node(u"cvs")->GetParent(), g_link->GetSceneGraph()->GetHoldingNode());

  // Direction: null and a missing value change nothing.
  Script(
      u"d.__setElementHandleRtlDirection(txt, true); "
      u"d.__setElementHandleRtlDirection(txt, null);"
      u"d.__setElementHandleRtlDirection(txt)");
  // The direction is stored without a pump, and it is still the 1 from the first call after null
  // and after a missing argument.
  EXPECT_EQ(Node(u"txt")->GetRtlDirection(), 1);
  Script(u"d.__setElementHandleRtlDirection(txt, 0)");
  // Zero counts as a real "false" and switches the direction back, unlike null.
  EXPECT_EQ(Node(u"txt")->GetRtlDirection(), 0);
}

// The third argument of the text setter says whether line breaks are kept. The icon position is
// then checked against the node's direction.
TEST_F(ElementSetters, TextIconAndFrame) {
  Run(u"d.__setElementHandleText(txt, 'a\\r\\nb\\rc\\nd', false)");
  // The pair \r\n turns into one space, not two, and a lone \r or \n into one each.
  EXPECT_EQ(static_cast<Jx_SGTextNode*>(Node(u"txt"))->m_strText.ToUtf8(), "a b c d");
  Run(u"d.__setElementHandleText(txt, 'a\\nb')");
  // Without the third argument the line breaks stay in the text.
  EXPECT_EQ(static_cast<Jx_SGTextNode*>(Node(u"txt"))->m_strText.ToUtf8(), "a\nb");
  Run(u"d.__setElementHandleDecorateText(ico, '<b>x</b>')");
  EXPECT_EQ(static_cast<Jx_SGIconTextNode*>(Node(u"ico"))->m_bDecorate, 1);

  auto* icon = static_cast<Jx_SGIconTextNode*>(Node(u"ico"));
  Run(u"d.__setElementHandleIconPos(ico, 'BOTTOM')");
  EXPECT_EQ(icon->m_nIconPosition, 4);
  // The direction has to be set first, since 'auto' is turned into a side when the position call
  // runs.
  Script(u"d.__setElementHandleRtlDirection(ico, true)");
  Script(u"d.__setElementHandleIconPos(ico, 'auto')");
  EXPECT_EQ(icon->m_nIconPosition, 2) << "at once, from the direction";
  // The side is 2, the same code 'right' gets, while -1 records that the side was derived and not
  // named.
  EXPECT_EQ(icon->m_nResolvedIconPosition, -1);

  // An image node without frames shows frame 0 whatever is asked.
  Script(u"d.__setImageElementHandleImageIndex(img, 7)");
  EXPECT_EQ(static_cast<Jx_SGImageNode*>(Node(u"img"))->m_nCurrentFrame, 0);
}

// The init functions are called through Script, so the checks see the node with no command run in
// between. The icon image is the exception and needs a pump.
TEST_F(ElementSetters, InitialisationWritesTheNodeAtOnce) {
  // Text: without a command, one line unless asked, the decorate flag
  // making the text context once; other kinds untouched.
  auto* text = static_cast<Jx_SGTextNode*>(Node(u"txt"));
  auto* icon = static_cast<Jx_SGIconTextNode*>(Node(u"ico"));
  const struct {
    const char16_t* call;
    const char* text;
    // The last two rows call the function on an icon and on a control. They expect the text node
    // to keep the text and flag of the third row, so the order of the rows matters.
    int32_t decorate;
  } kTexts[] = {
      {u"d.__initTextElementText(txt, 'a\\r\\nb\\rc\\nd', false, false)", "a b c d", 0},
      {u"d.__initTextElementText(txt, 'a\\r\\nb\\rc\\nd', true, false)", "a\r\nb\rc\nd", 0},
      {u"d.__initTextElementText(txt, '<b>x</b>', true, true)", "<b>x</b>", 1},
      {u"d.__initTextElementText(ico, 'not for icons', true, false)", "<b>x</b>", 1},
      {u"d.__initTextElementText(ctl, 'not for controls', true, false)", "<b>x</b>", 1},
  };
  for (const auto& c : kTexts) {
    SCOPED_TRACE(Jx_XString(c.call).ToUtf8());
    Script(c.call);
    EXPECT_EQ(text->m_strText.ToUtf8(), c.text);
    EXPECT_EQ(text->m_bDecorate, c.decorate);
    // Even a row that does not reach this node finds the layout invalid, as nothing lays it out
    // between the rows.
    EXPECT_EQ(text->m_bLayoutValid, 0);
  }
  // Made by the third row, which passed the decorate flag.
  EXPECT_NE(text->m_pTextContext, nullptr);
  Script(u"d.__initIconTextElementText(ico, 'x\\ny', false, 1)");
  EXPECT_EQ(icon->m_strText.ToUtf8(), "x y");
  // The flag was passed as the number 1, which counts as true.
  EXPECT_EQ(icon->m_bDecorate, 1);
  EXPECT_NE(icon->m_pTextContext, nullptr);
  // A node that no window shows yet takes the text too.
  Script(u"var loose = d.__createTextElementHandle({}, 81, 0, 0, 10, 10, '', '', 0, false);"
         u"d.__initTextElementText(loose, 'early', false, false)");
  EXPECT_EQ(static_cast<Jx_SGTextNode*>(Node(u"loose"))->m_strText.ToUtf8(), "early");
  // This element is not one of the six TearDown destroys, so it has to go here for the handle map
  // to be empty.
  Run(u"d.__destroyElementHandle(0, loose)");

  // Icon position: the code stored, the side from the direction for any
  // other text, the style in force at once.
  const struct {
    const char16_t* text;
    bool rtl;
    // code is what m_nResolvedIconPosition stores and side what m_nIconPosition uses. 'center'
    // names no side, so its code is -1 and its side is 0, or 2 from right to left; a named 'left'
    // stays 0 even from right to left.
    int32_t code, side;
  } kPositions[] = {
      {u"TOP", false, 1, 1}, {u"Bottom", false, 4, 4}, {u"right", false, 2, 2},
      {u"center", false, -1, 0}, {u"center", true, -1, 2}, {u"left", true, 0, 0},
  };
  for (const auto& c : kPositions) {
    SCOPED_TRACE(Jx_XString(c.text).ToUtf8());
    // The direction comes before the position in the script because the side is worked out from it
    // during the second call.
    Script(std::u16string(u"d.__setElementHandleRtlDirection(ico, ") + (c.rtl ? u"true" : u"false") +
           u"); d.__initIconTextElementIconPos(ico, '" + c.text + u"')");
    EXPECT_EQ(icon->m_nResolvedIconPosition, c.code);
    EXPECT_EQ(icon->m_nIconPosition, c.side);
  }
  EXPECT_NE(icon->m_Style.Effective(JX_CSS_PROP_ICON_POSITION), nullptr);

  // Text padding, applied at once with its shorthand kind.
  const struct {
    const char16_t* args;
    // The arguments run top, right, bottom, left as in CSS. So 1, 2, 3, 2 has equal sides but
    // different top and bottom, which is kind 3.
    int32_t kind;
  } kPaddings[] = {{u"5, 5, 5, 5", 1}, {u"1, 2, 1, 2", 2}, {u"1, 2, 3, 2", 3}, {u"1, 2, 3, 4", 4}};
  for (const auto& c : kPaddings) {
    Script(u"d.__initIconTextElementTextPadding(ico, " + std::u16string(c.args) + u")");
    const auto* padding = JxSGValue<JX_CSS_PADDING_INFO>(icon->m_Style.Effective(JX_SG_PROP_TEXT_PADDING));
    ASSERT_NE(padding, nullptr);
    EXPECT_EQ(padding->flags, c.kind) << Jx_XString(c.args).ToUtf8();
  }
  // Left is the fourth argument, and the last row passed 4 there.
  EXPECT_EQ(JxSGValue<JX_CSS_PADDING_INFO>(icon->m_Style.Effective(JX_SG_PROP_TEXT_PADDING))->left.value, 4);

  // Icon: an empty address changes nothing, not even the size; a data
  // address decodes at once and reaches the node through its command.
  Run(u"d.__initElementIcon(ico, 'url(x.png)', '', 48)");
  // The size 48 came with an empty address, so the node keeps its unset size of -1.
  EXPECT_EQ(icon->m_nIconSize, -1);
  Jx_PlatformGlobal* platform = engine_fixture::Platform();
  platform->SetLoadLink(new Jx_PlatformLoads(*platform));  // the platform object owns it
  // The load link has to be in place before this call, and the pump in Run is what brings the
  // decoded image to the node.
  Run(u"d.__initElementIcon(ico, '', 'data:image/png;base64,"
      u"iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==', 48)");
  EXPECT_EQ(icon->m_nIconSize, 48);
  EXPECT_NE(icon->m_pIconImage.Get(), nullptr);
  // Takes the load link away again so that later tests run without it.
  platform->SetLoadLink(nullptr);
}

// Mixes unknown handles, conversions that throw and wrong argument counts. The fixture's control
// is fresh, so a colour or padding found at the end could only have come from one of these calls.
TEST_F(ElementSetters, BadHandlesAndThrowingArgumentsChangeNothing) {
  const char16_t* kCalls[] = {
      u"d.__setElementHandleColorObject(4242, {value: 'red'})",
      u"d.__setElementHandleSize(4242, 1, 1)",
      u"d.__setElementHandleText(4242, 'x')",
      u"d.__setElementHandleSize(ctl, Symbol(), 3)",
      u"d.__setElementHandleColorObject(ctl, {get value() { throw 1; }})",
      u"d.__setElementHandlePaddingObject(ctl, {left: Symbol()})",
      u"d.__setElementHandleText(ctl, Symbol())",
      u"d.__setElementHandleLineHeightObject(ctl, 1, 2, 3)",
      u"d.__setElementHandleTabIndex()",
  };
  // Taken before the loop because one of the calls passes a Symbol as the width, which throws on
  // conversion to a number.
  const Jx_Rect before = Control()->GetBoundRect();
  // A throwing conversion may leave its exception to the caller; no call
  // answers anything.
  for (const char16_t* call : kCalls) {
    // The wrapper turns both outcomes into text: a call without an answer gives "undefined" and
    // one that throws gives 'caught'.
    const std::string answer = Run(u"(function () { try { return String(" + std::u16string(call) +
                                   u"); } catch (e) { return 'caught'; } })()");
    EXPECT_TRUE(answer == "undefined" || answer == "caught") << Jx_XString(call).ToUtf8() << ": " << answer;
  }
  EXPECT_EQ(Control()->GetBoundRect(), before);
  EXPECT_EQ(Value<JX_CSS_COLOR_INFO>(32), nullptr);
  EXPECT_EQ(Value<JX_CSS_PADDING_INFO>(768), nullptr);
}

}  // namespace

namespace {

// Sets the engine's state directly and reads it back through script, so the getters are tested
// apart from the setters. Text nodes and unknown handles get fixed answers: line and count 1,
// caret -1,-1, selection -1,0, and undefined for the scroll values and the input method status.
TEST_F(ElementSetters, InputGettersReadTheEngineAndAnswerFixedValuesOtherwise) {
  Run(u"var inp = make('__createInputElementHandle');");
  Jx_InputContext* engine = JxInputEngine(Node(u"inp"));
  ASSERT_NE(engine, nullptr);
  engine->SetValue(Jx_XString(u"hello"), 0);
  // The range is given backwards on purpose; the getters answer it in order, as 1,4.
  engine->SetSelect(4, 1, 0, 0, 0);
  const struct {
    const char16_t* call;
    const char* answer;
  } cases[] = {
      {u"d.__getInputElementHandleCaretPos(inp)", "1,4"},
      {u"d.__getInputElementHandleSelectionRange(inp)", "1,4"},
      {u"d.__getInputElementHandleCaretLine(inp)", "1"},
      {u"d.__getInputElementHandleLineCount(inp)", "1"},
      {u"d.__getInputElementHandleScrollLeft(inp)", "0"},
      {u"d.__getInputElementHandleScrollTop(inp)", "0"},
      {u"d.__getInputElementHandleImeStatus(inp, 'x')", "0,0"},
      {u"d.__getInputElementHandleCaretLine(txt)", "1"},
      {u"d.__getInputElementHandleLineCount(txt)", "1"},
      {u"d.__getInputElementHandleCaretPos(txt)", "-1,-1"},
      {u"d.__getInputElementHandleSelectionRange(txt)", "-1,0"},
      {u"d.__getInputElementHandleCaretPos(987654)", "-1,-1"},
      {u"d.__getInputElementHandleSelectionRange(987654)", "-1,0"},
      {u"d.__getInputElementHandleScrollLeft(txt)", "undefined"},
      {u"d.__getInputElementHandleScrollTop(987654)", "undefined"},
      {u"d.__getInputElementHandleScrollWidth(txt)", "undefined"},
      {u"d.__getInputElementHandleScrollSize(txt)", "undefined"},
      {u"d.__getInputElementHandleImeStatus(txt)", "undefined"},
      {u"(function (s) { return [Object.keys(s).join(' '), s.width === d.__getInputElementHandleScrollWidth(inp), "
       u"s.height === d.__getInputElementHandleScrollHeight(inp)]; })(d.__getInputElementHandleScrollSize(inp))",
       "width height,true,true"},
  };
  // String() makes arrays and undefined comparable as text.
  for (const auto& c : cases) EXPECT_EQ(Script(u"String(" + std::u16string(c.call) + u")"), c.answer);

  // Short text: the width is the text's, the height the client's; padding
  // widens the text.
  const Jx_Rect text = engine->m_rcText, client = engine->GetClientRect();
  EXPECT_EQ(Script(u"String(d.__getInputElementHandleScrollWidth(inp))"), std::to_string(text.right - text.left));
  EXPECT_EQ(Script(u"String(d.__getInputElementHandleScrollHeight(inp))"),
            std::to_string(client.bottom - client.top));
  engine->SetPadding(0, 3, 0, 3);
  // Read again after the padding was set, since the expected width must be built from the
  // rectangle as it is now.
  const Jx_Rect padded = engine->m_rcText;
  EXPECT_EQ(Script(u"String(d.__getInputElementHandleScrollWidth(inp))"),
            std::to_string(padded.right - padded.left + 6));
  Run(u"d.__destroyElementHandle(0, inp)");
}

// Runs a table of setter calls against one input element, reading the engine right after each call
// without a pump. The rows build on one another, so a new row can change what the rows after it
// should expect.
TEST_F(ElementSetters, InputSettersActOnTheEngine) {
  // The observer writes each select event as start-end into log, which the loop compares with the
  // events column.
  Run(u"var inp = make('__createInputElementHandle'), log = [];"
      u"d.__observeInputEvent(inp, '', 'onselect', function (s, e) { log.push(s + '-' + e); });");
  Jx_InputContext* engine = JxInputEngine(Node(u"inp"));
  ASSERT_NE(engine, nullptr);
  const auto selection = [engine] {
    int s = 0, e = 0;
    engine->GetSelect(s, e);
    return std::to_string(s) + "," + std::to_string(e) + " caret " + std::to_string(engine->GetCaretPos());
  };
  // Eight hex digits and the terminator fit the buffer of 16 with room to spare.
  const auto hex = [](uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof(text), "%08x", v);
    return std::string(text);
  };
  const struct {
    const char16_t* call;
    // Each row brings its own reader because the setters touch different parts of the engine; it
    // is called after the setter, not when the table is built.
    std::function<std::string()> read;
    const char* expected;
    // An empty range fires no select event, and neither does a call that is ignored. A backward
    // range reports in order, so 5, 2 gives 2-5 with the caret at 2. An end of -1 means the end of
    // the text, 5 for 'hello'. Colours come from script with alpha last and are stored with alpha
    // first, so 0x11223344 becomes 44112233.
    const char* events;
  } cases[] = {
      {u"d.__setInputElementHandleCaretPos(inp, 3)", selection, "0,0 caret 3", ""},
      {u"d.__setInputElementHandleSetSelect(inp, 2)", selection, "2,2 caret 2", ""},
      {u"d.__setInputElementHandleSetSelect(inp, 2, 5)", selection, "2,5 caret 5", "2-5"},
      {u"d.__setInputElementHandleSetSelect(inp, 5, 2)", selection, "2,5 caret 2", "2-5"},
      {u"d.__setInputElementHandleSetSelect(inp, null, 1)", selection, "2,5 caret 2", ""},
      {u"d.__setInputElementHandleSetSelect(inp, 0, -1)", selection, "0,5 caret 5", "0-5"},
      {u"d.__setInputElementHandleSetSelect(txt, 1, 2)", selection, "0,5 caret 5", ""},
      {u"d.__setInputElementHandleScrollLeft(inp, -5)", [engine] { return std::to_string(engine->GetHScrollPos()); },
       "0", ""},
      {u"d.__setInputElementHandleMaxLength(inp, 7)", [engine] { return std::to_string(engine->m_nMaxLength); }, "7",
       ""},
      {u"d.__setInputElementHandleUsePassword(inp, true)", [engine] { return engine->GetDisplayText().ToUtf8(); },
       "*****", ""},
      {u"d.__setInputElementHandleUsePassword(inp, 2)", [engine] { return std::to_string(engine->m_bPassword); }, "2",
       ""},
      {u"d.__setInputElementHandleUsePassword(inp, 0)", [engine] { return engine->GetDisplayText().ToUtf8(); },
       "hello", ""},
      {u"d.__setInputElementHandleUseSoftKeyboard(inp, '')", [engine] { return std::to_string(engine->m_bSoftKeyboard); },
       "0", ""},
      {u"d.__setInputElementHandleCaretColor(inp, 0xff0000ff)",
       [&] { return hex(engine->m_CaretBrush.m_clrColor) + " " + std::to_string(engine->m_CaretBrush.m_nStyle); },
       "ffff0000 1", ""},
      {u"d.__setInputElementHandleSelectBackgroundColor(inp, 0x00ff0080)",
       [&] { return hex(engine->m_SelectionBrush.m_clrColor); }, "8000ff00", ""},
      {u"d.__setInputElementHandleSelectColor(inp, 0x0000ffff)", [&] { return hex(engine->m_clrSelectedText); },
       "ff0000ff", ""},
      {u"d.__setInputElementHandleCompositeColor(inp, 0x11223344)", [&] { return hex(engine->m_clrCompositionText); },
       "44112233", ""},
      {u"d.__setInputElementHandleImeMode(inp, 'KATAKANA,FULL')", [engine] { return std::to_string(engine->m_nImeMode); },
       "7", ""},
      {u"d.__setInputElementHandleUseIme(inp, 'local,keep')", [engine] { return std::to_string(engine->m_nImeUse); },
       "2", ""},
      {u"d.__setInputElementHandleSetIme(inp, 'none', 'alpha')",
       [engine] { return std::to_string(engine->m_nImeUse) + " " + std::to_string(engine->m_nImeMode); }, "3 2", ""},
      {u"d.__setInputElementHandleInputType(inp, 'x'); d.__setInputElementHandleImeAction(inp, 'x')",
       [engine] { return std::to_string(engine->m_nImeMode); }, "2", ""},
  };
  // The rows assume these five characters, for instance in the five stars of the password display.
  Script(u"d.__setElementHandleValue(inp, 'hello')");
  for (const auto& c : cases) {
    // Emptying the log first ties the events that follow to this one call.
    Script(u"log = []; " + std::u16string(c.call));
    EXPECT_EQ(c.read(), c.expected) << Jx_XString(c.call).ToUtf8();
    EXPECT_EQ(Script(u"log.join(' ')"), c.events) << Jx_XString(c.call).ToUtf8();
  }
  // A text node has no input value and answers with an empty string.
  EXPECT_EQ(Script(u"d.__getElementHandleValue(inp) + '|' + d.__getElementHandleValue(txt)"), "hello|");

  // A selection the mouse is making wins unless script forces its own,
  // which then stays when the button comes up.
  engine->m_nMouseState = 1;
  Script(u"d.__setInputElementHandleSetSelect(inp, 1, 2)");
  // Unchanged from the last selection the table made, since the mouse state set above blocks the
  // unforced call.
  EXPECT_EQ(selection(), "0,5 caret 5");
  Script(u"d.__setInputElementHandleSetSelect(inp, 1, 2, true)");
  EXPECT_EQ(selection(), "1,2 caret 2");
  // Releasing the button must not bring the mouse's range back over the forced one.
  engine->OnLButtonUp(0, 0);
  EXPECT_EQ(selection(), "1,2 caret 2");

  // Blur takes the focus away; the composition clearer needs no window.
  Script(u"d.__setElementHandleFocus(inp)");
  // The focus is there without a pump, while the blur below is checked only after the queue ran.
  EXPECT_EQ(engine->IsFocused(), 1);
  Run(u"d.__setInputElementHandleBlur(inp)");
  EXPECT_EQ(engine->IsFocused(), 0);
  engine->m_bComposing = 1;
  Script(u"d.__clearInputElementHandleCompositeChar(inp)");
  EXPECT_EQ(engine->m_bComposing, 0);
  // The observer is taken off before its element is destroyed.
  Run(u"d.__stopInputObserving(inp, '', 'onselect'); d.__destroyElementHandle(0, inp)");
}

// Begin makes an effector on the control, apply starts it and cancel removes it; the effects
// appear when the queue runs.
TEST_F(ElementSetters, TransitionFunctionsQueueTheirCommands) {
  const struct {
    const char16_t* effect;
    // The texts are matched without regard to case. A fraction is cut off, so 300.7 becomes 300,
    // NaN becomes 0 and a negative duration passes unchanged. An unknown easing gives 19 and an
    // unknown direction 0, the same as an empty object.
    int kind, duration, easing, direction;
  } cases[] = {
      {u"{type: 'fade', duration: 300.7, easing: 'EaseOutBounce', direction: 'toright'}", 0, 300, 20, 1},
      {u"{type: 'CUBIC', duration: -5, easing: 'linear', direction: 'tobottom'}", 4, -5, 0, 4},
      {u"{type: 'cube', duration: NaN, easing: 'bogus', direction: 'up'}", 2, 0, 19, 0},
      {u"{}", 2, 0, 19, 0},
  };
  for (const auto& c : cases) {
    Run(u"d.__beginTransitionEffect(ctl, " + std::u16string(c.effect) + u")");
    const Jx_SGTransitionEffector* e = Control()->GetTransitionEffector();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->m_nKind, c.kind);
    EXPECT_EQ(e->m_nDuration, c.duration);
    EXPECT_EQ(e->m_nEasing, c.easing);
    EXPECT_EQ(e->m_nDirection, c.direction);
    Run(u"d.__cancelTransitionEffect(ctl)");
    // Each round must end without an effector, so the next one cannot pass on values left over
    // from this one.
    EXPECT_EQ(Control()->GetTransitionEffector(), nullptr);
  }

  // The long duration keeps the transition running until it is checked and cancelled.
  Run(u"d.__beginTransitionEffect(ctl, {type: 'wipe', duration: 100000}); d.__applyTransitionEffect(ctl)");
  ASSERT_NE(Control()->GetTransitionEffector(), nullptr);
  EXPECT_TRUE(Control()->GetTransitionEffector()->m_bRunning);
  Run(u"d.__cancelTransitionEffect(ctl)");
  EXPECT_EQ(Control()->GetTransitionEffector(), nullptr);
  // Cancelling must also take the effect off the shared timer, which outlives this test.
  EXPECT_EQ(Jx_TransitionTimer::Get().GetRunningCount(), 0);

  // No effect object, or no control: nothing happens and nothing throws.
  for (const char16_t* call : {u"d.__beginTransitionEffect(ctl, 'fade')", u"d.__beginTransitionEffect(ctl)",
                               u"d.__beginTransitionEffect(ctl, null)", u"d.__beginTransitionEffect(txt, {})",
                               u"d.__beginTransitionEffect(0, {})", u"d.__applyTransitionEffect(ctl)"}) {
    EXPECT_NE(Run(call), "threw");
    // The last call applies without a begin before it, and that must not create an effector
    // either.
    EXPECT_EQ(Control()->GetTransitionEffector(), nullptr);
  }
}

}  // namespace
