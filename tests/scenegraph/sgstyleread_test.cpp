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
    platform_ = new Jx_PlatformGlobal;
    Jx_Object::AddRef(platform_);
    window_.m_pPlatform = platform_;
    ASSERT_EQ(platform_->AddCss(X("t.css"),
                                X("Button{color:#102030;font:bold 14px Arial;opacity:50%;"
                                  "background:#ff0000 url(c:\\img\\a.png) no-repeat}"
                                  "Panel{padding:1px 2px}"),
                                10),
              1);
    for (Jx_SGNode* n : {static_cast<Jx_SGNode*>(&root_), static_cast<Jx_SGNode*>(&outer_),
                         static_cast<Jx_SGNode*>(&inner_), static_cast<Jx_SGNode*>(&text_),
                         static_cast<Jx_SGNode*>(&input_), static_cast<Jx_SGNode*>(&image_)})
      n->SetWindow(&window_);
    outer_.SetCssNodeControlType(0);
    inner_.SetCssNodeControlType(0);
    outer_.SetCssNodeInfoClass(X("Button"));
    inner_.SetCssNodeInfoClass(X("Panel"));
    root_.AddChildNode(&outer_);
    outer_.AddChildNode(&inner_);
    inner_.AddChildNode(&text_);
    inner_.AddChildNode(&input_);
    inner_.AddChildNode(&image_);
    text_.m_nAlign = JX_SG_ALIGN_CENTER | JX_SG_ALIGN_BOTTOM;

    alignas(8) uint8_t buffer[64] = {};
    auto* padding = reinterpret_cast<JX_CSS_DECL*>(buffer);
    padding->property = JX_CSS_PROP_PADDING;
    ASSERT_EQ(_ParseCSSValuePadding(*JxCSSDeclValue<JX_CSS_PADDING_INFO>(padding), X("3px"), nullptr,
                                    JX_CSS_SHEETREF_NOSHEET, 0, 0),
              JX_CSS_PROP_SET);
    input_.AlterStyle(JX_CSS_PROP_PADDING, padding);
  }
  void TearDown() override {
    inner_.UnlinkChildNode(&image_);
    inner_.UnlinkChildNode(&input_);
    inner_.UnlinkChildNode(&text_);
    outer_.UnlinkChildNode(&inner_);
    root_.UnlinkChildNode(&outer_);
    window_.m_pPlatform = nullptr;
    Jx_Object::Release(platform_);
  }
  Jx_SceneGraph& Graph() { return *window_.GetSceneGraph(); }

  RecordingWindow window_;
  Jx_PlatformGlobal* platform_ = nullptr;
  Jx_SGContainerNode root_;
  Jx_SGControlNode outer_;
  Jx_SGControlNode inner_;
  Jx_SGTextNode text_;
  Jx_SGInputNode input_;
  Jx_SGImageNode image_;
};

TEST_F(StyleReadBack, OnePropertyPerNodeKind) {
  struct Case {
    Jx_SGNode* node;
    const char* name;
    const char* text;
  } cases[] = {
      {&outer_, "color", "#102030"},
      {&outer_, "COLOR", "#102030"},
      {&outer_, "opacity", "50%"},
      {&inner_, "color", "#102030"},  // asked of the parent control
      {&inner_, "font", ""},  // the family lies in the sheet pools, which need the platform
      {&inner_, "opacity", ""},       // not inherited
      {&inner_, "padding", "1px 2px"},
      {&text_, "color", ""},  // text nodes keep no colour
      {&text_, "text-align", "center"},
      {&text_, "vertical-align", "bottom"},
      {&input_, "padding", "3px"},
      {&input_, "color", ""},
      {&image_, "text-align", ""},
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
    EXPECT_EQ(Graph().GetStyle(&outer_, X(name), &out, 0), 0);
    EXPECT_EQ(U8(out), "") << name;
  }
  Jx_XString out = X("old");
  EXPECT_EQ(Graph().GetStyle(&root_, X("color"), &out, 0), 0);
  EXPECT_EQ(U8(out), "old");
  EXPECT_EQ(Graph().GetStyle(nullptr, X("color"), &out, 0), -1);
}

TEST_F(StyleReadBack, BackgroundParts) {
  Jx_XString out = X("old");
  Jx_XString part = X("background-color");
  EXPECT_EQ(Graph().GetSubStyle(&outer_, X("background"), &part, &out, 0), 0);
  EXPECT_EQ(U8(out), "#ff0000");
  EXPECT_EQ(outer_.TakeSubStyle(JX_CSS_PROP_COLOR, &part, &out, 0, nullptr), 0);
  EXPECT_TRUE(out.IsEmpty()) << "any other property answers 0 and an empty text";
  out = X("old");
  EXPECT_EQ(Graph().GetSubStyle(&text_, X("background"), &part, &out, 0), 0);
  EXPECT_EQ(U8(out), "old") << "only controls have background parts";
}

TEST_F(StyleReadBack, ListFormIsEscapedAndKeepsTheCallersText) {
  // The caller's text ends in a character that must survive; the names
  // hold a repeat, an unknown name, a quote and a backslash.
  Jx_XString out = X("prefix{");
  Jx_XString names = X("color,font,background,COLOR,no\"such\\name\n,opacity");
  ASSERT_EQ(Graph().GetStyle(platform_, &outer_, &names, &out, 0, 1), 0);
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
  EXPECT_EQ(Graph().GetStyle(platform_, &outer_, &none, &keep, 0, 1), 0);
  EXPECT_EQ(U8(keep), "abc");
  EXPECT_EQ(Graph().GetStyle(platform_, nullptr, &names, &keep, 0, 1), -1);
  EXPECT_EQ(Graph().GetStyle(platform_, &outer_, nullptr, &keep, 0, 1), -1);
  EXPECT_EQ(Graph().GetStyle(platform_, &outer_, &names, nullptr, 0, 1), -1);
}

TEST_F(StyleReadBack, ListOfAThousandNames) {
  std::string names;
  for (int i = 0; i < 1000; ++i) names += i % 2 ? "color," : "x,";
  names.pop_back();
  Jx_XString list = X(names.c_str());
  Jx_XString out;
  ASSERT_EQ(Graph().GetStyle(platform_, &text_, &list, &out, 0, 1), 0);
  json_error_t error;
  json_t* root = json_loads(("{" + U8(out) + "}").c_str(), 0, &error);
  ASSERT_NE(root, nullptr) << error.text;
  EXPECT_STREQ(json_string_value(json_object_get(root, "x")), "");
  json_decref(root);
}

}  // namespace
