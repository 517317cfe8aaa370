// Conversion of style values into a control's drawing records, from small
// sheets through the window's platform object and from script values.
#include <gtest/gtest.h>

#include <vector>

#include "basic/jx_vgfontinfo.h"
#include "css/jx_cssbackground.h"
#include "css/jx_cssborder.h"
#include "css/jx_cssfont.h"
#include "css/jx_cssgradient.h"
#include "css/jx_csstextbox.h"
#include "host/jx_platformglobal.h"
#include "recording_window.h"
#include "render/jx_gradient.h"
#include "scenegraph/jx_sgcontrolnode.h"
#include "scenegraph/jx_sgtextnode.h"

namespace {

// Feeds small sheets and script-made values through one control and checks the drawing records
// that come out: background, border, font, shadow, cursor and colour. Style() loads the sheet into
// the platform object, sets the class text and links root, control and text node. After that a
// test either changes the class and calls ResetCssAll, or sends a single value through Alter() to
// AlterStyle. The image source and the window only record what reaches them, so image requests and
// posted messages can be compared afterwards.
Jx_XString X(const char* s) { return Jx_XString::FromUtf8(s); }

// An image source that serves nothing from its cache and records requests.
class RecordingImages : public Jx_SGImageSource {
 public:
  struct Request {
    Jx_XString url;
    Jx_SGNode* node;
    // Address of the image slot inside the asking record. The test passes it back to
    // JxSGImageArrived, so it is usable only as long as that record stays where it is.
    Jx_ObjectPtrT<Jx_ImageObject>* holder;
  };
  Jx_ObjectPtrT<Jx_ImageObject> GetImageObject(Jx_PlatformGlobal*, const Jx_XString& url) override {
    return url == u"cached.png" ? m_pCached : nullptr;
  }
  void LoadImageDataAsync(Jx_PlatformGlobal*, const Jx_XString& url, Jx_SGNode* node,
                          Jx_ObjectPtrT<Jx_ImageObject>* holder) override {
    m_Requests.push_back({url, node, holder});
  }
  std::vector<Request> m_Requests;
  Jx_ImageObject* m_pCached = nullptr;
};

// A control under a root container, styled by one sheet.
class StyledControl : public ::testing::Test {
 protected:
  void SetUp() override {
    m_Platform = new Jx_PlatformGlobal;
    // This reference keeps the platform object alive for the whole test; TearDown gives it back.
    Jx_Object::AddRef(m_Platform);
    m_Window.m_pPlatform = m_Platform;
    JxSGSetImageSource(&m_Images);
    m_Root.SetWindow(&m_Window);
    m_Control.SetWindow(&m_Window);
    m_Text.SetWindow(&m_Window);
    m_Control.SetCssNodeControlType(0);
  }
  void TearDown() override {
    // If Style stopped at its first assertion, nothing was linked and there is nothing to undo.
    // Otherwise the innermost node is unlinked first.
    if (m_Control.GetParent()) {
      m_Control.UnlinkChildNode(&m_Text);
      m_Root.UnlinkChildNode(&m_Control);
    }
    // The source is a fixture member and dies after the test, so the registered pointer must not
    // outlive it.
    JxSGSetImageSource(nullptr);
    m_Window.m_pPlatform = nullptr;
    Jx_Object::Release(m_Platform);
  }
  // Loads the sheet and attaches the control with its class text.
  void Style(const char* sheet, const char* cls = "Box") {
    // A failed ASSERT leaves only this helper, not the calling test, which is why the tests check
    // a record pointer for null before they use it.
    ASSERT_EQ(m_Platform->AddCss(X("t.css"), X(sheet), 10), 1);
    // The class text is set before the control is linked, because the tests read the records
    // straight after Style without a ResetCssAll.
    m_Control.SetCssNodeInfoClass(X(cls));
    m_Root.AddChildNode(&m_Control);
    m_Control.AddChildNode(&m_Text);
  }
  // A script value record for `property` holding `info`.
  template <class Info>
  int Alter(int32_t property, const Info& info) {
    // The buffer plays a declaration: the header at the front, the value at an offset that depends
    // on the property. It must be large enough for that offset plus the size of Info.
    alignas(16) uint8_t buffer[512] = {};
    auto* decl = reinterpret_cast<JX_CSS_DECL*>(buffer);
    decl->property = property;
    // The value is copy-constructed in place, since some value records hold strings that a plain
    // byte copy would not duplicate properly.
    new (buffer + JxSGDeclValueOffset(property)) Info(info);
    const int result = m_Control.AlterStyle(property, decl);
    // Nothing else destroys an object built by placement new. The control needs its own copy by
    // now: the border test alters the top edge and still expects the earlier left edge.
    reinterpret_cast<Info*>(buffer + JxSGDeclValueOffset(property))->~Info();
    return result;
  }

  RecordingWindow m_Window;
  RecordingImages m_Images;
  Jx_PlatformGlobal* m_Platform = nullptr;
  Jx_SGContainerNode m_Root;
  Jx_SGControlNode m_Control;
  Jx_SGTextNode m_Text;
};

TEST_F(StyledControl, GradientBackgrounds) {
  Style(
      "Box.a{background:linear-gradient(90deg,#ff0000,#0000ff)}"
      "Box.b{background:linear-gradient(45deg,#ff0000,#0000ff)}"
      "Box.c{background:linear-gradient(#ff0000,#00ff00,#0000ff,#ffffff,#000000)}"
      "Box.d{background:linear-gradient(to right,#ff0000,#00ff00 30%,#0000ff)}",
      "Box a");
  const struct {
    const char* cls;
    // 0 means the direction was turned into a start and end point, 1 that the angle itself is
    // kept. 90deg becomes a line, 45deg stays an angle, and its line is then not compared.
    int angleMode;
    uint32_t angle;
    // Start x, start y, end x, end y in percent of the box: 90deg runs from (0,50) to (100,50),
    // and with no direction given the line runs from (50,0) down to (50,100).
    double line[4];
    // Only the stops between the first and last colour are pegs. Five colours without positions
    // leave three inner ones at 1/4, 2/4 and 3/4; two colours leave none.
    std::vector<double> pegs;
  } cases[] = {
      {"Box a", 0, 0, {0, 50, 100, 50}, {}},
      {"Box b", 1, 45, {}, {}},
      {"Box c", 0, 0, {50, 0, 50, 100}, {0.25, 0.5, 0.75}},
      {"Box d", 0, 0, {0, 50, 100, 50}, {0.3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cls);
    m_Control.SetCssNodeInfoClass(X(c.cls));
    // The same control serves every case, so the new class text must be resolved again before the
    // record is read.
    m_Control.ResetCssAll();
    ASSERT_NE(m_Control.m_pBackground, nullptr);
    EXPECT_EQ(m_Control.m_pBackground->brushStyle, JX_SG_BRUSH_GRADIENT);
    EXPECT_EQ(m_Control.m_pBackground->bColorPresent, 0) << "a gradient is not an opaque colour";
    const Jx_Gradient* g = m_Control.m_pBackground->pGradient;
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->m_nKind, Jx_Gradient::kLinear);
    EXPECT_EQ(g->m_clrStart, 0xffff0000u);
    EXPECT_EQ(g->m_bAngleMode, c.angleMode);
    if (c.angleMode) {
      EXPECT_EQ(g->m_nAngle, c.angle);
    } else {
      EXPECT_EQ(g->m_dStartXPercent, c.line[0]);
      EXPECT_EQ(g->m_dStartYPercent, c.line[1]);
      EXPECT_EQ(g->m_dEndXPercent, c.line[2]);
      EXPECT_EQ(g->m_dEndYPercent, c.line[3]);
    }
    // Must stop the test on a mismatch, as the loop below indexes the expected list by the
    // gradient's own count.
    ASSERT_EQ(g->GetPegCount(), static_cast<int>(c.pegs.size()));
    for (int i = 0; i < g->GetPegCount(); ++i) EXPECT_DOUBLE_EQ(g->GetPeg(i).position, c.pegs[i]);
  }
}

TEST_F(StyledControl, BackgroundFieldsAndAnImageThatArrivesLater) {
  Style("Box{background:#00ff00 url(a.png) no-repeat 30% 40px padding-box}");
  JX_SG_BACKGROUND_INFO* bg = m_Control.m_pBackground;
  ASSERT_NE(bg, nullptr);
  EXPECT_EQ(bg->color, 0xff00ff00u);
  EXPECT_EQ(bg->brushStyle, JX_SG_BRUSH_SOLID);
  // The record keeps bare numbers here: 30% is stored as 30 and 40px as 40.
  EXPECT_EQ(bg->posX, 30);
  EXPECT_EQ(bg->posY, 40);
  EXPECT_EQ(bg->repeat, 0) << "no-repeat";
  EXPECT_EQ(bg->origin, 1);
  ASSERT_EQ(m_Images.m_Requests.size(), 1u);
  // Taken as a copy, because a later request can make the vector move its elements.
  const RecordingImages::Request request = m_Images.m_Requests[0];
  EXPECT_TRUE(request.url.View().ends_with(u"a.png"));
  EXPECT_EQ(request.holder, &bg->image);
  ASSERT_NE(bg->image.Get(), nullptr) << "an empty image until the load ends";
  EXPECT_EQ(bg->image->GetImageList(), nullptr);

  Jx_ImageObject* loaded = new Jx_ImageObject;
  // The test's own reference keeps the pointer valid for the comparisons below, whatever the
  // record does with its image.
  Jx_Object::AddRef(loaded);
  EXPECT_EQ(JxSGImageArrived(&m_Control, request.holder, request.url, loaded), 1);
  EXPECT_EQ(bg->image.Get(), loaded);
  EXPECT_EQ(JxSGImageArrived(&m_Control, request.holder, X("other.png"), nullptr), 0)
      << "an answer for a URL the record no longer waits for changes nothing";
  EXPECT_EQ(bg->image.Get(), loaded);
  EXPECT_EQ(m_Control.m_pBackground, bg) << "the record is reused, so a pending holder stays valid";
  Jx_Object::Release(loaded);

  // A script value (its record holds strings) lands where readers look.
  JX_CSS_BACKGROUND_INFO script{};
  // Parsed without a sheet, so the request further down is expected to carry the plain URL
  // "b.png".
  ASSERT_NE(_ParseCSSValueBackground(script, X("#0000ff url(b.png)"), nullptr, JX_CSS_SHEETREF_NONE, 0, 0), 0);
  EXPECT_EQ(Alter(JX_CSS_PROP_BACKGROUND, script), 1);
  EXPECT_EQ(bg->color, 0xff0000ffu);
  ASSERT_EQ(m_Images.m_Requests.size(), 2u);
  EXPECT_EQ(m_Images.m_Requests[1].url, u"b.png");
  // A null declaration withdraws the script value, and the sheet's value counts again.
  EXPECT_EQ(m_Control.AlterStyle(JX_CSS_PROP_BACKGROUND, nullptr), 1);
  EXPECT_EQ(bg->color, 0xff00ff00u) << "back to the sheet value";
}

TEST_F(StyledControl, BorderModesWithSingleEdges) {
  Style("Box{border:1px solid #ff0000}");
  tagJX_SG_BORDER_INFO* b = m_Control.m_pBorder;
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->bSingle, 1);
  ASSERT_NE(b->pMain, nullptr);
  EXPECT_EQ(b->pMain->width, 1);
  EXPECT_EQ(b->pMain->color, 0xffff0000u);
  // One bit per edge: 1 + 2 + 4 + 8 = 15 means all four are present.
  EXPECT_EQ(b->edges, 15u);

  JX_CSS_LINE_INFO left{};
  left.style = JX_SG_LINE_SOLID;
  left.width = {JX_CSS_NUMTYPE_INT, JX_CSS_UNIT_PX, 3};
  left.color = {JX_CSS_COLOR_RGB, 0, 0, 255, 1};
  // One edge of its own is enough to leave main mode: the shared line goes away and each edge gets
  // a separate record.
  EXPECT_EQ(Alter(JX_SG_PROP_BORDER_LEFT, left), 1);
  EXPECT_EQ(b->bSingle, 0);
  EXPECT_EQ(b->pMain, nullptr);
  ASSERT_TRUE(b->pLeft && b->pTop && b->pRight && b->pBottom);
  EXPECT_EQ(b->pLeft->width, 3);
  EXPECT_EQ(b->pLeft->color, 0xff0000ffu);
  EXPECT_EQ(b->pTop->width, 1) << "the other edges copy the main line";
  EXPECT_EQ(b->edges, 15u);

  JX_CSS_LINE_INFO none{};
  none.style = JX_SG_LINE_NO_EDGE;
  EXPECT_EQ(Alter(JX_SG_PROP_BORDER_TOP, none), 1);
  EXPECT_EQ(b->pTop->width, 0);
  // Only bit 4, the top edge, is cleared. Its line record remains, with width 0.
  EXPECT_EQ(b->edges, 1u | 2u | 8u);

  // Both script values have to be withdrawn; while either one is set, the edges still differ from
  // the shared line.
  EXPECT_EQ(m_Control.AlterStyle(JX_SG_PROP_BORDER_TOP, nullptr), 1);
  EXPECT_EQ(m_Control.AlterStyle(JX_SG_PROP_BORDER_LEFT, nullptr), 1);
  EXPECT_EQ(b->bSingle, 1) << "no single-edge value left: back to one main line";
  ASSERT_NE(b->pMain, nullptr);
  EXPECT_EQ(b->pMain->width, 1);
  EXPECT_EQ(b->pLeft, nullptr);
  EXPECT_EQ(b->edges, 15u);
}

TEST_F(StyledControl, BorderNoneAndPerSideValues) {
  Style("Box.n{border:1px none #000000}Box.s{border:1px solid #000000,2px dotted #000000}", "Box n");
  tagJX_SG_BORDER_INFO* b = m_Control.m_pBorder;
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->bSingle, 1);
  ASSERT_NE(b->pMain, nullptr);
  // The style "none" overrides the 1px from the sheet, so the width becomes 0 while the record
  // itself remains.
  EXPECT_EQ(b->pMain->width, 0);
  EXPECT_EQ(b->edges, 15u) << "main mode always flags every edge";
  m_Control.SetCssNodeInfoClass(X("Box s"));
  m_Control.ResetCssAll();
  // Two comma-separated lines also force separate edges: the first goes to the top, the second to
  // the right. The border record is reused, so the pointer taken earlier still serves.
  EXPECT_EQ(b->bSingle, 0);
  ASSERT_TRUE(b->pTop && b->pRight);
  EXPECT_EQ(b->pTop->width, 1);
  EXPECT_EQ(b->pRight->width, 2);
  EXPECT_EQ(b->pRight->style, JX_SG_LINE_DOTTED);
  EXPECT_EQ(b->pRight->pen.m_bAntiAlias, 1);
}

TEST_F(StyledControl, FontsShadowsAndCursors) {
  // Registered before the sheet is applied, because the face name is looked up while the font is
  // being converted.
  m_Platform->AddUserFont(u"Brand", u"normal", u"400", u"Brand-Regular");
  Style(
      "Box{font:12px/normal Brand,Arial;box-shadow:2px 3px 4px #000000;cursor:pointer}"
      "Box.pt{font:bold 12pt Arial}");
  ASSERT_NE(m_Control.m_pInheritFont, nullptr);
  EXPECT_EQ(m_Control.m_pInheritFont->m_strFaceName, u"Brand-Regular,Arial") << "the user-font table serves Brand";
  // Pixel sizes are stored as negative heights, 12px as -12. The pt case below goes through
  // GetFontHeight instead.
  EXPECT_EQ(m_Control.m_pInheritFont->m_nHeight, -12);
  ASSERT_NE(m_Control.m_pInheritLineHeight, nullptr);
  // 12 * 1.15 = 13.8, rounded to 14.
  EXPECT_EQ(*m_Control.m_pInheritLineHeight, 14) << "normal is 1.15 times the height";
  EXPECT_EQ(m_Text.m_Inherited.pFont, m_Control.m_pInheritFont) << "the text takes the control's font";
  ASSERT_NE(m_Control.m_pBoxShadow, nullptr);
  EXPECT_EQ(m_Control.m_pBoxShadow->offsetX, 2);
  EXPECT_EQ(m_Control.m_pBoxShadow->offsetY, 3);
  EXPECT_EQ(m_Control.m_pBoxShadow->blur, 4);
  EXPECT_NE(m_Control.m_nCursorType, -9);
  ASSERT_FALSE(m_Window.m_Posted.empty());
  EXPECT_EQ(m_Window.m_Posted.back().id, 1796u);
  EXPECT_EQ(m_Window.m_Posted.back().p1, m_Control.m_nCursorType);

  // A separate record with equal contents, so the comparison has to go by value. The test hands it
  // over and does not free it.
  JX_SG_BOXSHADOW_INFO* same = JxSGNewRecord<JX_SG_BOXSHADOW_INFO>(*m_Control.m_pBoxShadow);
  EXPECT_EQ(m_Control.SetShadow(same, 0), 0) << "an equal shadow is no change";

  // "Box pt" still matches the plain Box rule, so the cursor is resolved again with the same
  // result, and the count must not grow.
  const size_t posted = m_Window.m_Posted.size();
  m_Control.SetCssNodeInfoClass(X("Box pt"));
  m_Control.ResetCssAll();
  EXPECT_EQ(m_Control.m_pInheritFont->m_nHeight, Jx_VGFontInfo::GetFontHeight(12));
  EXPECT_NE(m_Control.m_pInheritFont->m_nFlags & JX_CSS_FONTSTYLE_BOLD, 0u);
  EXPECT_EQ(m_Window.m_Posted.size(), posted) << "the same cursor posts nothing";
}

TEST_F(StyledControl, NoPlatformObjectDropsTheFont) {
  Style("Box{font:12px Arial}");
  ASSERT_NE(m_Control.m_pInheritFont, nullptr);
  // Only the window's pointer is cleared; the fixture still holds its reference and puts the
  // pointer back at the end, before TearDown unlinks the nodes.
  m_Window.m_pPlatform = nullptr;
  m_Control.TransStyle(JX_CSS_PROP_FONT);
  EXPECT_EQ(m_Control.m_pInheritFont, nullptr);
  EXPECT_EQ(m_Text.GetInheritFontInfo()->m_strFaceName, u"Verdana") << "the default font applies";
  m_Window.m_pPlatform = m_Platform;
}

TEST_F(StyledControl, ClassNameAndStatusOperations) {
  Style("Box{color:#010203}Box.hot{color:#ff0000}Box:mouseover{color:#00ff00}");
  Jx_SceneGraph& graph = *m_Window.GetSceneGraph();
  // Both nodes need bounds, otherwise the class change would have no area to mark dirty.
  m_Root.SetBoundRect({0, 0, 800, 600});
  m_Control.SetBoundRect({10, 10, 50, 30});
  EXPECT_EQ(graph.SetCSSClassName(nullptr, X("Box")), -1);
  const Jx_XString hot = X("Box hot");
  EXPECT_EQ(graph.SetCSSClassName(&m_Control, hot), 0);
  EXPECT_EQ(*m_Control.m_pInheritColor, 0xffff0000u);
  const Jx_Rect dirty = graph.GetDirtyRect();
  // Compared as "covers", not "equals", since the graph may add a margin around the control's 10
  // to 50.
  EXPECT_LE(dirty.left, 10);
  EXPECT_GE(dirty.right, 50);

  // The call still answers 0 although the name is not accepted as a user state, so only the
  // unchanged colour shows the difference.
  EXPECT_EQ(graph.SetUserStatus(&m_Control, X("mouseover")), 0);
  EXPECT_EQ(*m_Control.m_pInheritColor, 0xffff0000u) << "mouseover is a system state";
  EXPECT_EQ(graph.SetStatus(&m_Control, X("mouseover")), 0);
  EXPECT_EQ(*m_Control.m_pInheritColor, 0xff00ff00u) << "a matching state beats a more specific plain rule";
  // An empty state text clears mouseover, and the "Box hot" rule decides again.
  EXPECT_EQ(graph.SetStatus(&m_Control, X("")), 0);
  EXPECT_EQ(*m_Control.m_pInheritColor, 0xffff0000u);
}

}  // namespace
