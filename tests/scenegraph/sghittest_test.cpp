// Hit tests: point walks, pointer events, overflow, rectangles, non-client
// and tooltip walks, the common parent and decorated-text links.
#include <gtest/gtest.h>

#include "recording_window.h"
#include "script_engine.h"
#include "scenegraph/jx_sgcontrolnode.h"
#include "scenegraph/jx_sgtextnode.h"

namespace {

// A scene 200 x 200 with two overlapping controls A {10,10,60,60} and
// B {40,40,90,90} (B later, on top), each with an element.
class SGHitTestTest : public script_engine::ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    Graph().SetSceneSize(200, 200);
    a = Add(new Jx_SGControlNode(), Root(), {10, 10, 60, 60});
    b = Add(new Jx_SGControlNode(), Root(), {40, 40, 90, 90});
  }
  void TearDown() override {
    m_Window.m_Graph.Destroy();
    ScriptTest::TearDown();
  }
  Jx_SceneGraph& Graph() { return m_Window.m_Graph; }
  Jx_SGNode* Root() { return Graph().GetRootNode(); }
  template <class T>
  T* Add(T* node, Jx_SGNode* parent, const Jx_Rect& r, bool element = true) {
    node->SetBoundRect(r);
    node->SetWindow(&m_Window);
    if (element) {
      v8::HandleScope scope(m_pIsolate);
      Give(node);
    }
    parent->AddChildNode(node);
    return node;
  }
  Jx_SGNode* Hit(int x, int y) { return Graph().HitTest2(Root(), {x, y}); }
  bool IsElementOf(v8::Local<v8::Value> value, Jx_SGNode* node) {
    return value->IsObject() && node->IsKeyElement(value.As<v8::Object>());
  }

  RecordingWindow m_Window{{0, 0, 200, 200}};
  Jx_SGControlNode* a = nullptr;
  Jx_SGControlNode* b = nullptr;
};

TEST_F(SGHitTestTest, PointsFindTheTopmostNode) {
  const struct {
    int x, y;
    int expect;  // 0 none, 1 a, 2 b
  } cases[] = {
      {50, 50, 2},  // overlap: the later child
      {20, 20, 1},  {40, 40, 2},  // left and top edges hit
      {89, 89, 2},  {90, 50, 0},  // right edge misses
      {150, 150, 0},  // only the root: nothing
      {-5000000, 2000000000, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    Jx_SGNode* expected = c.expect == 1 ? a : c.expect == 2 ? static_cast<Jx_SGNode*>(b) : nullptr;
    EXPECT_EQ(Hit(c.x, c.y), expected);
    v8::HandleScope scope(m_pIsolate);
    v8::Local<v8::Value> value = Graph().HitTest(Root(), Jx_Point{c.x, c.y});
    if (expected) EXPECT_TRUE(IsElementOf(value, expected));
    else EXPECT_TRUE(value->IsUndefined());
  }
  EXPECT_EQ(Graph().HitTest2(nullptr, {50, 50}), nullptr);
}

TEST_F(SGHitTestTest, PointerEventsAndElementsDecide) {
  b->m_nPointerEventType = 1;  // none: the earlier child answers
  EXPECT_EQ(Hit(50, 50), a);
  EXPECT_EQ(Hit(80, 80), nullptr);
  // Inherit under a parent with none: passed over too (from b itself).
  Jx_SGNode* inner = Add(new Jx_SGNode(), b, {0, 0, 50, 50});
  inner->m_nPointerEventType = 3;
  EXPECT_EQ(Graph().HitTest2(b, {80, 80}), b);
  b->m_nPointerEventType = 0;
  EXPECT_EQ(Hit(80, 80), inner);
  // Nodes without an element and hidden nodes are not hit.
  Add(new Jx_SGNode(), Root(), {0, 0, 200, 200}, false);
  EXPECT_EQ(Hit(80, 80), inner);
  b->SetVisible(0);
  EXPECT_EQ(Hit(80, 80), nullptr);
}

TEST_F(SGHitTestTest, OverflowAndByControlForms) {
  // A container whose child overflows it: its cached real rectangle covers
  // the child, so a point on neither still answers the container.
  auto* box = Add(new Jx_SGContainerNode(), Root(), {100, 100, 120, 120});
  box->SetOverflowClip(1);
  Jx_SGNode* far = Add(new Jx_SGNode(), box, {40, 40, 60, 60});
  EXPECT_EQ(Hit(150, 150), far);
  EXPECT_EQ(Hit(110, 110), box);
  EXPECT_EQ(Hit(130, 130), box);  // inside the union, on neither
  // By control: a container answers its parent, a leaf itself.
  EXPECT_EQ(Graph().HitTestByControl2(Root(), {110, 110}), Root());
  EXPECT_EQ(Graph().HitTestByControl2(Root(), {150, 150}), far);
  EXPECT_EQ(Graph().HitTestByControl2(Root(), {20, 20}), Root());
  v8::HandleScope scope(m_pIsolate);
  EXPECT_TRUE(IsElementOf(Graph().HitTestByControl(Root(), {20, 20}), a));  // the control itself
  EXPECT_TRUE(Graph().HitTestByControl(Root(), {110, 110})->IsUndefined());  // the root has no element
}

TEST_F(SGHitTestTest, RectanglesListControlsInTreeOrder) {
  auto* text = Add(new Jx_SGTextNode(), a, {0, 0, 10, 10});
  auto* inner = Add(new Jx_SGControlNode(), a, {5, 5, 20, 20});  // after the text
  (void)text;
  const struct {
    Jx_Rect q;
    int partial;
    std::vector<Jx_SGNode*> expect;
  } cases[] = {
      {{0, 0, 100, 100}, 0, {a, inner, b}},
      {{0, 0, 60, 60}, 0, {a, inner}},  // a touches the right edge exactly
      {{0, 0, 60, 60}, 1, {a, inner, b}},
      {{0, 0, 12, 12}, 1, {a}},
      {{150, 150, 160, 160}, 1, {}},
  };
  for (const auto& c : cases) {
    v8::HandleScope scope(m_pIsolate);
    v8::Local<v8::Value> value = Graph().HitTest(Root(), c.q, c.partial);
    ASSERT_TRUE(value->IsArray());
    v8::Local<v8::Array> array = value.As<v8::Array>();
    ASSERT_EQ(array->Length(), c.expect.size());
    for (uint32_t i = 0; i < array->Length(); ++i)
      EXPECT_TRUE(IsElementOf(array->Get(m_Context.Get(m_pIsolate), i).ToLocalChecked(), c.expect[i]));
  }
  v8::HandleScope scope(m_pIsolate);
  EXPECT_TRUE(Graph().HitTest(nullptr, Jx_Rect{0, 0, 10, 10}, 1)->IsUndefined());
}

TEST_F(SGHitTestTest, NonClientTooltipAndCommonParent) {
  g_UiThread.AssertCurrent();
  Jx_SGNode* leaf = Add(new Jx_SGNode(), b, {0, 0, 20, 20});
  EXPECT_EQ(Graph().NCHitTest({45, 45}), nullptr);
  b->m_nNCHitTestType = 2;
  EXPECT_EQ(Graph().NCHitTest({45, 45}), b);
  EXPECT_EQ(Graph().NCHitTest({150, 150}), nullptr);

  a->m_strTooltip = u"outer";
  Jx_SGControlNode* tip = Add(new Jx_SGControlNode(), a, {0, 0, 10, 10});
  EXPECT_EQ(Graph().TooltipHitTest({12, 12}), a);
  tip->m_nTooltipType = 0;  // a type without text stops the search
  EXPECT_EQ(Graph().TooltipHitTest({12, 12}), tip);
  EXPECT_EQ(Graph().TooltipHitTest({45, 45}), nullptr);

  EXPECT_EQ(Jx_SceneGraph::FindCommonParent(leaf, leaf), leaf);
  EXPECT_EQ(Jx_SceneGraph::FindCommonParent(leaf, tip), Root());
  EXPECT_EQ(Jx_SceneGraph::FindCommonParent(leaf, nullptr), nullptr);
  RecordingWindow other;
  EXPECT_EQ(Jx_SceneGraph::FindCommonParent(leaf, other.m_Graph.GetRootNode()), nullptr);
}

TEST_F(SGHitTestTest, DecoratedTextLinks) {
  Jx_SGTextNode text;
  text.m_DecorateHitRects.Add(Jx_Rect{0, 0, 10, 10});
  text.m_DecorateHitRects.Add(Jx_Rect{20, 0, 30, 10});
  text.m_DecorateHitTexts.Add(u"first");
  Jx_XString out(u"kept");
  EXPECT_EQ(text.HitTestByDecorateText({25, 5}, out), 0);  // no text for the second box
  EXPECT_EQ(out.View(), u"kept");
  EXPECT_EQ(text.HitTestByDecorateText({5, 5}, out), 1);
  EXPECT_EQ(out.View(), u"first");
}

}  // namespace
