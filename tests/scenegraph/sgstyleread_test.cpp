// Style read-back: the values in force of each node kind printed back as
// CSS text, one by one, by part of a background, and as a list.
#include <gtest/gtest.h>
#include <jansson.h>

#include <string>

#include "css/jx_csstextbox.h"
#include "host/jx_platformglobal.h"
#include "recording_window.h"
#include "scenegraph/jx_sgcontrolnode.h"
#include "scenegraph/jx_sgimagenode.h"
#include "scenegraph/jx_sginputnode.h"
#include "scenegraph/jx_sgtextnode.h"

namespace {

Jx_XString X(const char* s) { return Jx_XString::FromUtf8(s); }
std::string U8(const Jx_XString& s) { return s.ToUtf8(); }

// A parent control styled by a sheet, a child control with no colour or
// font of its own, a text node inside it, an input and an image beside it.
class StyleReadBack : public ::testing::Test {
 protected:
  void SetUp() override {
    m_Platform = new Jx_PlatformGlobal;
    Jx_Object::AddRef(m_Platform);
    m_Window.m_pPlatform = m_Platform;
    ASSERT_EQ(m_Platform->AddCss(X("t.css"),
                                X("Button{color:#102030;font:bold 14px Arial;opacity:50%;"
                                  "background:#ff0000 url(c:\\img\\a.png) no-repeat}"
                                  "Panel{padding:1px 2px}"),
                                10),
              1);
    for (Jx_SGNode* n : {static_cast<Jx_SGNode*>(&m_Root), static_cast<Jx_SGNode*>(&m_Outer),
                         static_cast<Jx_SGNode*>(&m_Inner), static_cast<Jx_SGNode*>(&m_Text),
                         static_cast<Jx_SGNode*>(&m_Input), static_cast<Jx_SGNode*>(&m_Image)})
      n->SetWindow(&m_Window);
    m_Outer.SetCssNodeControlType(0);
    m_Inner.SetCssNodeControlType(0);
    m_Outer.SetCssNodeInfoClass(X("Button"));
    m_Inner.SetCssNodeInfoClass(X("Panel"));
    m_Root.AddChildNode(&m_Outer);
    m_Outer.AddChildNode(&m_Inner);
    m_Inner.AddChildNode(&m_Text);
    m_Inner.AddChildNode(&m_Input);
    m_Inner.AddChildNode(&m_Image);
    m_Text.m_nAlign = JX_SG_ALIGN_CENTER | JX_SG_ALIGN_BOTTOM;

    alignas(8) uint8_t buffer[64] = {};
    auto* padding = reinterpret_cast<JX_CSS_DECL*>(buffer);
    padding->property = JX_CSS_PROP_PADDING;
    ASSERT_EQ(_ParseCSSValuePadding(*JxCSSDeclValue<JX_CSS_PADDING_INFO>(padding), X("3px"), nullptr,
                                    JX_CSS_SHEETREF_NOSHEET, 0, 0),
              JX_CSS_PROP_SET);
    m_Input.AlterStyle(JX_CSS_PROP_PADDING, padding);
  }
  void TearDown() override {
    m_Inner.UnlinkChildNode(&m_Image);
    m_Inner.UnlinkChildNode(&m_Input);
    m_Inner.UnlinkChildNode(&m_Text);
    m_Outer.UnlinkChildNode(&m_Inner);
    m_Root.UnlinkChildNode(&m_Outer);
    m_Window.m_pPlatform = nullptr;
    Jx_Object::Release(m_Platform);
  }
  Jx_SceneGraph& Graph() { return *m_Window.GetSceneGraph(); }

  RecordingWindow m_Window;
  Jx_PlatformGlobal* m_Platform = nullptr;
  Jx_SGContainerNode m_Root;
  Jx_SGControlNode m_Outer;
  Jx_SGControlNode m_Inner;
  Jx_SGTextNode m_Text;
  Jx_SGInputNode m_Input;
  Jx_SGImageNode m_Image;
};

TEST_F(StyleReadBack, OnePropertyPerNodeKind) {
  struct Case {
    Jx_SGNode* node;
    const char* name;
    const char* text;
  } cases[] = {
      {&m_Outer, "color", "#102030"},
      {&m_Outer, "COLOR", "#102030"},
      {&m_Outer, "opacity", "50%"},
      {&m_Inner, "color", "#102030"},  // asked of the parent control
      {&m_Inner, "font", ""},  // the family lies in the sheet pools, which need the platform
      {&m_Inner, "opacity", ""},       // not inherited
      {&m_Inner, "padding", "1px 2px"},
      {&m_Text, "color", ""},  // text nodes keep no colour
      {&m_Text, "text-align", "center"},
      {&m_Text, "vertical-align", "bottom"},
      {&m_Input, "padding", "3px"},
      {&m_Input, "color", ""},
      {&m_Image, "text-align", ""},
  };
  for (const Case& c : cases) {
    Jx_XString out = X("old");
    EXPECT_EQ(Graph().GetStyle(c.node, X(c.name), &out, 0), 0);
    EXPECT_EQ(U8(out), c.text) << c.name << " of node type " << c.node->GetNodeType();
  }
  // Unknown, empty and unkept names answer an empty text; a node kind
  // without style leaves the caller's text alone.
  for (const char* name : {"no-such", "", "margin"}) {
    Jx_XString out = X("old");
    EXPECT_EQ(Graph().GetStyle(&m_Outer, X(name), &out, 0), 0);
    EXPECT_EQ(U8(out), "") << name;
  }
  Jx_XString out = X("old");
  EXPECT_EQ(Graph().GetStyle(&m_Root, X("color"), &out, 0), 0);
  EXPECT_EQ(U8(out), "old");
  EXPECT_EQ(Graph().GetStyle(nullptr, X("color"), &out, 0), -1);
}

TEST_F(StyleReadBack, BackgroundParts) {
  Jx_XString out = X("old");
  Jx_XString part = X("background-color");
  EXPECT_EQ(Graph().GetSubStyle(&m_Outer, X("background"), &part, &out, 0), 0);
  EXPECT_EQ(U8(out), "#ff0000");
  EXPECT_EQ(m_Outer.TakeSubStyle(JX_CSS_PROP_COLOR, &part, &out, 0, nullptr), 0);
  EXPECT_TRUE(out.IsEmpty()) << "any other property answers 0 and an empty text";
  out = X("old");
  EXPECT_EQ(Graph().GetSubStyle(&m_Text, X("background"), &part, &out, 0), 0);
  EXPECT_EQ(U8(out), "old") << "only controls have background parts";
}

TEST_F(StyleReadBack, ListFormIsEscapedAndKeepsTheCallersText) {
  // The caller's text ends in a character that must survive; the names
  // hold a repeat, an unknown name, a quote and a backslash.
  Jx_XString out = X("prefix{");
  Jx_XString names = X("color,font,background,COLOR,no\"such\\name\n,opacity");
  ASSERT_EQ(Graph().GetStyle(m_Platform, &m_Outer, &names, &out, 0, 1), 0);
  const std::string text = U8(out);
  ASSERT_EQ(text.rfind("prefix{", 0), 0u) << text;
  const std::string json = text.substr(6) + "}";
  json_error_t error;
  json_t* root = json_loads(json.c_str(), 0, &error);
  ASSERT_NE(root, nullptr) << error.text << " in " << json;
  EXPECT_STREQ(json_string_value(json_object_get(root, "color")), "#102030");
  EXPECT_STREQ(json_string_value(json_object_get(root, "COLOR")), "#102030");
  EXPECT_STREQ(json_string_value(json_object_get(root, "opacity")), "50%");
  EXPECT_STREQ(json_string_value(json_object_get(root, "no\"such\\name\n")), "");
  const char* background = json_string_value(json_object_get(root, "background"));
  ASSERT_NE(background, nullptr);
  EXPECT_NE(std::string(background).find("no-repeat"), std::string::npos) << background;
  const char* font = json_string_value(json_object_get(root, "font"));
  ASSERT_NE(font, nullptr);
  EXPECT_STREQ(font, "normal bold 14px/normal \"Arial\"") << "with the platform the family prints, quoted";
  json_decref(root);

  // An empty list appends nothing and drops nothing.
  Jx_XString keep = X("abc");
  Jx_XString none;
  EXPECT_EQ(Graph().GetStyle(m_Platform, &m_Outer, &none, &keep, 0, 1), 0);
  EXPECT_EQ(U8(keep), "abc");
  EXPECT_EQ(Graph().GetStyle(m_Platform, nullptr, &names, &keep, 0, 1), -1);
  EXPECT_EQ(Graph().GetStyle(m_Platform, &m_Outer, nullptr, &keep, 0, 1), -1);
  EXPECT_EQ(Graph().GetStyle(m_Platform, &m_Outer, &names, nullptr, 0, 1), -1);
}

TEST_F(StyleReadBack, ListOfAThousandNames) {
  std::string names;
  for (int i = 0; i < 1000; ++i) names += i % 2 ? "color," : "x,";
  names.pop_back();
  Jx_XString list = X(names.c_str());
  Jx_XString out;
  ASSERT_EQ(Graph().GetStyle(m_Platform, &m_Text, &list, &out, 0, 1), 0);
  json_error_t error;
  json_t* root = json_loads(("{" + U8(out) + "}").c_str(), 0, &error);
  ASSERT_NE(root, nullptr) << error.text;
  EXPECT_STREQ(json_string_value(json_object_get(root, "x")), "");
  json_decref(root);
}

}  // namespace
