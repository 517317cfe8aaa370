// The scene graph's JSON dump, parsed back with Jansson: every kind's keys
// in order, children, hostile texts, gradient pegs, border types, word
// wrap, and large trees.
#include <gtest/gtest.h>
#include <jansson.h>

#include <string>
#include <vector>

#include "recording_window.h"
#include "render/jx_gradient.h"
#include "scenegraph/jx_sgcanvasnode.h"
#include "scenegraph/jx_sgcontrolnode.h"
#include "scenegraph/jx_sgicontextnode.h"
#include "scenegraph/jx_sgimagenode.h"
#include "scenegraph/jx_sginputnode.h"
#include "scenegraph/jx_sgrecords.h"
#include "scenegraph/jx_sgtextnode.h"

namespace {

using Keys = std::vector<std::string>;

// Releases the parsed tree. The pointers that Child and json_object_get return are borrowed from
// it, so they are valid only while the owning Json lives.
struct JsonDeleter {
  void operator()(json_t* j) const { json_decref(j); }
};
using Json = std::unique_ptr<json_t, JsonDeleter>;

// A text that does not parse is reported with its position and gives a null result. The check does
// not stop the test, so callers assert the result before they use it.
Json Parse(const Jx_XString& text) {
  json_error_t error;
  json_t* j = json_loads(text.ToUtf8().c_str(), 0, &error);
  EXPECT_NE(j, nullptr) << error.text << " at " << error.position;
  return Json(j);
}

// Jansson walks an object in the order its keys were inserted, so the list shows the order in the
// dumped text. A key written twice would appear only once.
Keys KeysOf(json_t* object) {
  Keys keys;
  const char* key;
  json_t* value;
  json_object_foreach(object, key, value) keys.push_back(key);
  return keys;
}

// A value that is absent and one that is not a string both give the marker text, which differs
// from the empty string a dump may really contain.
std::string Str(json_t* object, const char* key) {
  json_t* v = json_object_get(object, key);
  return json_is_string(v) ? json_string_value(v) : "<missing>";
}

// Jansson accepts null here and returns null, so a node without a "Child" key or with too few
// children gives null and not a crash.
json_t* Child(json_t* object, size_t i) { return json_array_get(json_object_get(object, "Child"), i); }

const Keys kCommon = {"Type",    "ElementType", "ElementName", "ParentElementType", "ParentElementName",
                      "BoundRect", "WindowRect", "Visible",   "Enable",            "Focus",
                      "Unlink",  "CSSClassName", "NCHittestType", "PointerEventType"};

// Builds the expected key list: the common keys, then "Child" if the node has children, then the
// keys of its kind. The dump has to follow that order, because the lists are compared element by
// element.
Keys With(Keys extra, bool child = false) {
  Keys k = kCommon;
  if (child) k.push_back("Child");
  k.insert(k.end(), extra.begin(), extra.end());
  return k;
}

class SGJsonDumpTest : public ::testing::Test {
 protected:
  void SetUp() override { w.m_Graph.SetSceneSize(400, 300); }
  void TearDown() override { w.m_Graph.Destroy(); }
  template <class T>
  T* Add(T* node, Jx_SGNode* parent, Jx_Rect rect = {0, 0, 10, 10}) {
    node->SetWindow(&w);
    node->SetBoundRect(rect);
    w.m_Graph.AddNode(parent, node);
    return node;
  }
  RecordingWindow w{{0, 0, 400, 300}};
};

TEST_F(SGJsonDumpTest, EveryKindWritesItsKeysInOrder) {
  Jx_SGNode* root = w.m_Graph.GetRootNode();
  auto* control = Add(new Jx_SGControlNode, root, {10, 20, 110, 70});
  Add(new Jx_SGTextNode, control);
  Add(new Jx_SGIconTextNode, control);
  Add(new Jx_SGImageNode, control);
  Add(new Jx_SGInputNode, control);
  Add(new Jx_SGCanvasNode, control);
  Add(new Jx_SGContainerNode, root);
  auto* scroller = Add(new Jx_SGScrollableContainerNode, root);
  scroller->SetScrollOffset(Jx_Point{3, 40});
  Json dump = Parse(w.m_Graph.ToJSONString(nullptr));
  ASSERT_TRUE(dump);
  const Keys text = {"Text", "TextPaddingLeft", "TextPaddingTop", "TextPaddingRight", "TextPaddingBottom",
                     "UseDecorate", "FontDecoration", "Color", "LineHeight", "LetterSpacing", "WordSpacing",
                     "WordWrap", "Font"};
  // An icon text has paddings of its own as well as those of its text, so both sets appear, with
  // the node's own first.
  Keys icon = {"Text", "PaddingLeft", "PaddingTop", "PaddingRight", "PaddingBottom", "TextPaddingLeft",
               "TextPaddingTop", "TextPaddingRight", "TextPaddingBottom", "UseDecorate", "FontDecoration",
               "Color", "LineHeight", "LetterSpacing", "WordSpacing", "WordWrap", "Font", "TextWidth",
               "HAlign", "VAlign", "TextHAlign", "TextVAlign", "IconRect", "TextRect", "IconUrl", "IconPos",
               "DrawTextOption"};
  const Keys controlKeys = {"WindowRectWithEffect", "Background", "CursorType", "TooltipText", "TooltipType",
                            "StepCount", "StepWidth", "Opacity"};
  json_t* c = Child(dump.get(), 0);
  // Children are addressed by the order in which they were added: the control is 0, the plain
  // container 1 and the scroller 2. Type names are compared letter by letter as spelled here, so a
  // change in the writer needs the same change in this table.
  const struct {
    json_t* object;
    const char* type;
    Keys keys;
  } rows[] = {
      {dump.get(), "SGScrollableContainerNode", With({"HScrollPos", "VScrollPos"}, true)},
      {c, "SGControlNode", With(controlKeys, true)},
      {Child(c, 0), "SGTextNode", With(text)},
      {Child(c, 1), "SGIconTextNode", With(icon)},
      {Child(c, 2), "SGImageNode", With({"ImageUrl", "Stretch", "HAlign", "VAlign"})},
      {Child(c, 3), "SGInputNode",
       With({"Text", "PaddingLeft", "PaddingTop", "PaddingRight", "PaddingBottom", "FontDecoration", "CaretVisible",
             "ReadOnly", "WordWrap", "LineHeight"})},
      {Child(c, 4), "SGCanvsNode", With({})},
      // A container without children has no "Child".
      {Child(dump.get(), 1), "SGContainerNode", With({"HScrollPos", "VScrollPos"})},
      {Child(dump.get(), 2), "SGScrollableContainerNode", With({"HScrollPos", "VScrollPos"})},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.type);
    ASSERT_NE(r.object, nullptr);
    EXPECT_EQ(Str(r.object, "Type"), r.type);
    EXPECT_EQ(KeysOf(r.object), r.keys);
  }
  EXPECT_EQ(json_integer_value(json_object_get(Child(dump.get(), 2), "VScrollPos")), 40);
  json_t* bound = json_object_get(c, "BoundRect");
  EXPECT_EQ(json_integer_value(json_object_get(bound, "Left")), 10);
  EXPECT_EQ(json_integer_value(json_object_get(bound, "Bottom")), 70);
  EXPECT_EQ(Str(c, "CursorType"), "init");
  // A control without a tooltip still writes the key, with an empty text.
  EXPECT_EQ(Str(c, "TooltipType"), "");
  // "Background" is written as an empty object when nothing is set, while "Border" is left out
  // altogether, which is why it is not among the control's keys above.
  EXPECT_EQ(json_object_size(json_object_get(c, "Background")), 0u);
  // A node of its own: its subtree only.
  Json one = Parse(w.m_Graph.ToJSONString(control));
  EXPECT_EQ(Str(one.get(), "Type"), "SGControlNode");
  EXPECT_EQ(json_array_size(json_object_get(one.get(), "Child")), 5u);
}

TEST_F(SGJsonDumpTest, HostileTextsStillParse) {
  auto* control = Add(new Jx_SGControlNode, w.m_Graph.GetRootNode());
  auto* text = Add(new Jx_SGTextNode, control);
  // Mixes characters that JSON must escape with a lone surrogate, 0xD800, and a valid pair, 0xD83D
  // 0xDE00. The 0 at the end closes the string.
  const char16_t hostile[] = {u'a', u'"', u'\\', u'\n', u'\t', 0x01, u'<', u'&', 0xD800, u'b', 0xD83D, 0xDE00, 0};
  text->m_strText = Jx_XString(hostile);
  control->SetTooltip(Jx_XString(u"say \"hi\"\r\n"), 2);
  control->GetCssNodeInfo()->m_strClass = Jx_XString(u"a\\b");
  // These records hang on a node that goes down with the graph, so they are allocated and not
  // placed on the stack.
  control->m_pBorder = JxSGNewRecord<tagJX_SG_BORDER_INFO>();
  control->m_pBorder->pMain = JxSGNewRecord<JX_SG_BORDER_LINE>();
  control->m_pBorder->pMain->style = JX_SG_LINE_DASHED;
  control->m_pBorder->pLeft = JxSGNewRecord<JX_SG_BORDER_LINE>();
  control->m_pBorder->pLeft->style = JX_SG_LINE_OUTSET;
  control->m_pBackground = JxSGNewRecord<JX_SG_BACKGROUND_INFO>();
  control->m_pBackground->brushStyle = JX_SG_BRUSH_GRADIENT;
  control->m_pBackground->color = 0x80112233;
  control->m_pBackground->pGradient = new Jx_Gradient;
  for (double p : {0.0, 0.5, 1.0}) control->m_pBackground->pGradient->AddPeg(p, 0xFF0000FF);
  control->m_nPointerEventType = 2;
  text->m_nWordWrap = 0x80;

  Json dump = Parse(w.m_Graph.ToJSONString(nullptr));
  ASSERT_TRUE(dump);
  json_t* c = Child(dump.get(), 0);
  json_t* t = Child(c, 0);
  // The lone surrogate comes back as U+FFFD, in bytes EF BF BD, and the pair as one character of
  // four bytes. The literal is split before the b because b is a hex digit and would otherwise be
  // read as part of the escape.
  EXPECT_EQ(Str(t, "Text"), "a\"\\\n\t\x01<&\xEF\xBF\xBD" "b\xF0\x9F\x98\x80");
  EXPECT_EQ(Str(c, "TooltipText"), "say \"hi\"\r\n");
  EXPECT_EQ(Str(c, "TooltipType"), "hover");
  EXPECT_EQ(Str(c, "CSSClassName"), "a\\b");
  EXPECT_EQ(Str(c, "PointerEventType"), "initial");
  EXPECT_EQ(Str(t, "WordWrap"), "charbreak");
  json_t* border = json_object_get(c, "Border");
  // Only the sides that were set are written, after the border's own type and with the main line
  // first.
  EXPECT_EQ(KeysOf(border), (Keys{"Type", "Main", "Left"}));
  EXPECT_EQ(Str(json_object_get(border, "Main"), "Type"), "dashed");
  EXPECT_EQ(Str(json_object_get(border, "Left"), "Type"), "outset");
  json_t* bg = json_object_get(c, "Background");
  // The colour is held as 0xAARRGGBB and written with the alpha last, so 0x80112233 becomes
  // #11223380.
  EXPECT_EQ(Str(json_object_get(bg, "Brush"), "Color"), "#11223380");
  EXPECT_EQ(Str(json_object_get(bg, "Brush"), "Style"), "gradient");
  json_t* pegs = json_object_get(json_object_get(bg, "Gradient"), "Pegs");
  ASSERT_EQ(json_array_size(pegs), 3u);
  // Jansson returns 0.0 here for anything but a real number, so the position must be written with
  // a fraction and not as an integer or a text.
  EXPECT_DOUBLE_EQ(json_real_value(json_object_get(json_array_get(pegs, 1), "Pos")), 0.5);
  EXPECT_EQ(Str(json_array_get(pegs, 2), "Color"), "#0000ffff");
}

TEST_F(SGJsonDumpTest, LargeAndDeepTreesParse) {
  auto* wide = Add(new Jx_SGContainerNode, w.m_Graph.GetRootNode());
  // Straight into the child array: adding checks for duplicates, which
  // is slow for this many.
  for (int i = 0; i < 100000; ++i) {
    auto* leaf = new Jx_SGNode;
    leaf->SetWindow(&w);
    leaf->SetBoundRect({i % 400, 0, i % 400 + 1, 1});
    // Skipping AddNode means that both halves of the link are made by hand: the leaf's parent here
    // and the parent's array in the next line.
    leaf->SetParent(wide);
    wide->m_Children.Add(leaf);
  }
  // Deeper than a parser allows would not parse anywhere; the walk itself
  // needs no stack for it.
  Jx_SGNode* deep = Add(new Jx_SGContainerNode, w.m_Graph.GetRootNode());
  // Each container costs the parser two levels, its object and its "Child" array, so 500 of them
  // nest about 1000 deep. Raising the count has to stay within Jansson's own depth limit.
  for (int i = 0; i < 500; ++i) deep = Add(new Jx_SGContainerNode, deep);
  Json dump = Parse(w.m_Graph.ToJSONString(nullptr));
  ASSERT_TRUE(dump);
  EXPECT_EQ(json_array_size(json_object_get(Child(dump.get(), 0), "Child")), 100000u);
  json_t* j = Child(dump.get(), 1);
  int depth = 0;
  // The innermost container has no "Child" key, so Child returns null there and ends the loop. The
  // outer container is the start and is not counted.
  while (json_t* next = Child(j, 0)) {
    j = next;
    ++depth;
  }
  EXPECT_EQ(depth, 500);
}

}  // namespace
