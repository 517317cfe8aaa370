// The command catalogue in the manager's pump mode: handles resolved when
// a command runs, queued and synchronous forms agreeing, order across
// threads, and an image load completing into its node with a repaint.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "recording_window.h"
#include "render/jx_rendercanvas.h"
#include "render/jx_rendersurface.h"
#include "scenegraph/jx_prerendermanager.h"
#include "scenegraph/jx_sgcommands.h"
#include "scenegraph/jx_sgcontrolnode.h"
#include "scenegraph/jx_sgimagenode.h"

namespace {

class SGCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m = Jx_PreRenderManager::GetManager();
    m->SetPumpMode(1);
    m->Init();
    ASSERT_EQ(m->Start(), 0);
    w.m_Graph.SetSceneSize(400, 300);
    box = Add(new Jx_SGControlNode(), w.m_Graph.GetRootNode(), {100, 50, 200, 150});
  }
  void TearDown() override {
    m->Stop();
    w.m_Graph.Destroy();
  }
  // A node registered under a fresh handle, placed under `parent`.
  template <class T>
  T* Add(T* node, Jx_SGNode* parent, const Jx_Rect& r) {
    node->SetElementHandle(Jx_ElementHandleManager::CreateHandle(node));
    node->SetBoundRect(r);
    node->SetWindow(&w);
    if (parent) parent->AddChildNode(node);
    return node;
  }
  static int32_t H(Jx_SGNode* n) { return static_cast<int32_t>(n->GetElementHandle()); }
  void Queue(Jx_SGCommand* c) { ASSERT_EQ(Jx_SGCommand::RequestToPreRander(c), 0); }

  Jx_PreRenderManager* m = nullptr;
  RecordingWindow w{{0, 0, 400, 300}};
  Jx_SGControlNode* box = nullptr;
};

TEST_F(SGCommandsTest, HandlesAreResolvedWhenTheCommandRuns) {
  auto* a = Add(new Jx_SGControlNode(), box, {0, 0, 10, 10});
  auto* b = Add(new Jx_SGControlNode(), box, {20, 0, 30, 10});
  // Parent 0: the child's own parent (box), not the root.
  EXPECT_EQ(Jx_SGCMD_BringToFront::ExecuteCommand(&w, 0, H(a)), 0);
  EXPECT_EQ((*box->GetChildren())[1], a);
  EXPECT_EQ(Jx_SGCMD_MoveToNext::ExecuteCommand(&w, 0, H(a), H(b)), 0);
  EXPECT_EQ(Jx_SGCMD_SetZIndex::ExecuteCommand(&w, H(box), H(b), 5), 0);
  EXPECT_EQ(b->GetZIndex(), 5);

  // A handle queued before its node goes names nothing when it runs.
  const int32_t gone = H(a);
  Queue(new Jx_SGCMD_DelNode(&w, H(box), gone));
  Queue(new Jx_SGCMD_SetPosition(&w, gone, 1, 1));
  Queue(new Jx_SGCMD_DelNode(&w, H(box), gone));
  EXPECT_EQ(m->Pump(), 3);
  EXPECT_EQ(Jx_ElementHandleManager::FromHandle(static_cast<uint32_t>(gone)), nullptr);
  EXPECT_EQ(box->GetChildCount(), 1);
  EXPECT_EQ(Jx_SGCMD_DelNode::ExecuteCommand(&w, H(box), gone), -1);
  // A parent handle that names nothing any more: refused, not the root.
  auto* c = Add(new Jx_SGControlNode(), nullptr, {0, 0, 5, 5});
  EXPECT_EQ(Jx_SGCMD_AddNode::ExecuteCommand(&w, gone, H(c)), -1);
  EXPECT_EQ(c->GetParent(), nullptr);
  EXPECT_EQ(Jx_SGCMD_AddNode::ExecuteCommand(&w, 0, H(c)), 0);
  EXPECT_EQ(c->GetParent(), w.m_Graph.GetRootNode());
}

TEST_F(SGCommandsTest, QueuedAndSynchronousFormsAgree) {
  g_PreRenderThread.AssertCurrent();
  RecordingWindow other{{0, 0, 400, 300}};
  other.m_Graph.SetSceneSize(400, 300);
  auto* twin = new Jx_SGControlNode();
  twin->SetElementHandle(Jx_ElementHandleManager::CreateHandle(twin));
  twin->SetBoundRect({100, 50, 200, 150});
  twin->SetWindow(&other);
  other.m_Graph.GetRootNode()->AddChildNode(twin);
  w.m_Graph.PreRenderDirtyRect(0, false, 0);

  Queue(new Jx_SGCMD_SetPosition(&w, H(box), 10, 20));
  Queue(new Jx_SGCMD_SetSize(&w, H(box), 30, 40));
  Queue(new Jx_SGCMD_SetVisible(&w, H(box), 0));
  Queue(new Jx_SGCMD_SetText(&w, H(box), Jx_XString(u"x"), 0));  // refused kind
  EXPECT_EQ(m->Pump(), 4);
  EXPECT_EQ(Jx_SGCMD_SetPosition::ExecuteCommand(&other, H(twin), 10, 20), 0);
  EXPECT_EQ(Jx_SGCMD_SetSize::ExecuteCommand(&other, H(twin), 30, 40), 0);
  EXPECT_EQ(Jx_SGCMD_SetVisible::ExecuteCommand(&other, H(twin), 0), 0);
  EXPECT_EQ(Jx_SGCMD_SetText::ExecuteCommand(&other, H(twin), Jx_XString(u"x"), 0), -1);

  const Jx_Rect a = box->GetBoundRect(), b = twin->GetBoundRect();
  EXPECT_TRUE(a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom);
  EXPECT_EQ(box->IsVisible(), twin->IsVisible());
  const Jx_Rect da = w.m_Graph.GetDirtyRect(), db = other.m_Graph.GetDirtyRect();
  EXPECT_TRUE(da.left == db.left && da.top == db.top && da.right == db.right && da.bottom == db.bottom);
  other.m_Graph.Destroy();
}

TEST_F(SGCommandsTest, StyleReadsAnswerAtOnceOrTheirAnswerWindowLater) {
  Jx_XString out = Jx_XString(u"old");
  EXPECT_EQ(Jx_SGCMD_GetStyle::ExecuteCommand(&w, H(box), Jx_XString(u"color"), &out), 0);
  EXPECT_TRUE(out.IsEmpty());
  EXPECT_EQ(Jx_SGCMD_GetSubStyle::ExecuteCommand(&w, H(box), Jx_XString(u"background"),
                                                 Jx_XString(u"background-color"), &out),
            0);
  EXPECT_EQ(Jx_SGCMD_GetStyle::ExecuteCommand(&w, 0, Jx_XString(u"color"), &out), -1);
  out = Jx_XString(u"x:");
  EXPECT_EQ(Jx_SGCMD_GetStyleWithCallback::ExecuteCommand(&w, H(box), Jx_XString(u"color,opacity"), &out), 0);
  EXPECT_EQ(out.ToUtf8(), R"(x:"color":"","opacity":"")");

  RecordingWindow answer, closing;
  Queue(new Jx_SGCMD_GetStyleWithCallback(&w, H(box), &answer, 42, Jx_XString(u"color")));
  Queue(new Jx_SGCMD_GetStyleWithCallback(&w, H(box), &closing, 43, Jx_XString(u"color")));
  Queue(new Jx_SGCMD_GetStyleWithCallback(&w, 0, &answer, 44, Jx_XString(u"color")));  // node gone
  EXPECT_EQ(answer.m_nRefs, 2) << "queued reads keep their answer window";
  closing.m_bDestroying = 1;
  EXPECT_EQ(m->Pump(), 3);
  ASSERT_EQ(answer.m_Posted.size(), 1u);
  EXPECT_EQ(answer.m_Posted[0].id, JX_WM_STYLE_VALUE);
  EXPECT_EQ(answer.m_Posted[0].p2, 42);
  EXPECT_TRUE(closing.m_Posted.empty()) << "a window being destroyed gets nothing";
  EXPECT_EQ(closing.m_nRefs, 0);
  EXPECT_EQ(answer.m_nRefs, 0) << "the commands let their window go";
}

TEST_F(SGCommandsTest, CommandsFromSeveralThreadsApplyInTheirOrder) {
  constexpr int kThreads = 4, kMoves = 50;
  std::vector<Jx_SGNode*> nodes;
  for (int t = 0; t < kThreads; ++t) nodes.push_back(Add(new Jx_SGControlNode(), nullptr, {0, 0, 10, 10}));
  std::vector<std::thread> producers;
  for (int t = 0; t < kThreads; ++t)
    producers.emplace_back([&, t] {
      Jx_SGNode* n = nodes[static_cast<size_t>(t)];
      Queue(new Jx_SGCMD_AddNode(&w, H(box), H(n)));
      for (int i = 1; i <= kMoves; ++i) Queue(new Jx_SGCMD_SetPosition(&w, H(n), i, t));
      Queue(new Jx_SGCMD_SetZIndex(&w, 0, H(n), t));
    });
  for (auto& p : producers) p.join();
  EXPECT_EQ(m->Pump(), kThreads * (kMoves + 2));
  for (int t = 0; t < kThreads; ++t) {
    Jx_SGNode* n = nodes[static_cast<size_t>(t)];
    EXPECT_EQ(n->GetParent(), box);
    EXPECT_EQ(n->GetBoundRect().left, kMoves);  // the last move won
    EXPECT_EQ(n->GetZIndex(), t);
  }
}

TEST_F(SGCommandsTest, CommandsDroppedUnrunGiveBackTheirRecords) {
  w.m_bDestroying = 1;
  auto* record = static_cast<JX_CSS_DECL*>(_JxMemAlloc(static_cast<uint64_t>(JxCSSDeclSize(JX_CSS_PROP_CURSOR))));
  memset(record, 0, static_cast<size_t>(JxCSSDeclSize(JX_CSS_PROP_CURSOR)));
  Queue(new Jx_SGCMD_SetStyle(&w, H(box), JX_CSS_PROP_CURSOR, record));
  Queue(new Jx_SGCMD_SetPosition(&w, H(box), 0, 0));
  EXPECT_EQ(m->Pump(), 2);  // deleted unrun; the leak checker sees the record
  EXPECT_EQ(box->GetBoundRect().left, 100);
  w.m_bDestroying = 0;
}

TEST_F(SGCommandsTest, ImagesArriveInTheirNodeAndAreRepainted) {
  g_PreRenderThread.AssertCurrent();
  Jx_RenderSurface surface = Jx_RenderSurface::MakeImage(400, 300);
  Jx_RenderCanvas canvas(surface);
  w.m_pCanvas = &canvas;
  auto* image = Add(new Jx_SGImageNode(), box, {0, 0, 40, 30});
  const uint8_t pixels[4 * 4] = {};
  Jx_ObjectPtrT<Jx_ImageObject> waiting(new Jx_ImageObject), loaded(new Jx_ImageObject);
  ASSERT_EQ(loaded->LoadRawBitmap(pixels, 2, 2, 0), 0);

  // A load bound to the node's holder: the image moves in and a refresh
  // follows, which repaints the node's area.
  image->m_pImage = waiting.Get();
  w.m_Graph.PreRenderDirtyRect(0, false, 0);
  ASSERT_EQ(JxSGDeliverImage(new Jx_SGCMD_GetImage(&w, H(image), &image->m_pImage), loaded.Get()), 0);
  EXPECT_EQ(m->Pump(), 2);
  EXPECT_EQ(image->m_pImage.Get(), loaded.Get());
  ASSERT_EQ(w.m_Repaints.size(), 1u);
  EXPECT_EQ(w.m_Repaints[0].left, 99);
  EXPECT_EQ(w.m_Repaints[0].right, 141);
  // A holder that has its picture already is left alone.
  Jx_ObjectPtrT<Jx_ImageObject> late(new Jx_ImageObject);
  ASSERT_EQ(JxSGDeliverImage(new Jx_SGCMD_GetImage(&w, H(image), &image->m_pImage), late.Get()), 0);
  m->Pump();
  EXPECT_EQ(image->m_pImage.Get(), loaded.Get());

  w.m_pCanvas = nullptr;
}

// Picture requests are ordered by when script made them, not by the time
// of day: a node that shows a picture from before the clock was set back
// still takes the next request, and a late answer to an older request
// never covers a newer one, also when both were made in one millisecond.
TEST_F(SGCommandsTest, PictureRequestsKeepTheOrderTheyWereMadeIn) {
  auto* image = Add(new Jx_SGImageNode(), box, {0, 0, 40, 30});
  Jx_ObjectPtrT<Jx_ImageObject> first(new Jx_ImageObject), second(new Jx_ImageObject), third(new Jx_ImageObject);
  const auto set = [&](Jx_ImageObject* picture, int64_t stamp) {
    return Jx_SGCMD_SetImage::ExecuteCommand(&w, H(image), picture, nullptr, stamp);
  };

  // Stamps made back to back, as a script setting pictures in a loop does,
  // each greater than the one before.
  int64_t previous = Jx_SGCMD_SetImage::MakeStamp();
  for (int i = 0; i < 10000; ++i) {
    const int64_t next = Jx_SGCMD_SetImage::MakeStamp();
    ASSERT_GT(next, previous);
    previous = next;
  }

  // The node shows a picture; the next request applies.
  const int64_t shown = Jx_SGCMD_SetImage::MakeStamp();
  ASSERT_EQ(set(first.Get(), shown), 0);
  const int64_t slow = Jx_SGCMD_SetImage::MakeStamp();  // its picture still loads
  const int64_t quick = Jx_SGCMD_SetImage::MakeStamp();
  EXPECT_EQ(set(second.Get(), quick), 0);
  EXPECT_EQ(image->m_pImage.Get(), second.Get());
  // The older request's answer comes late: dropped, the newer stays.
  EXPECT_EQ(set(third.Get(), slow), -1);
  EXPECT_EQ(image->m_pImage.Get(), second.Get());
  EXPECT_EQ(image->m_nImageStamp, quick);
  // Clearing the picture goes the same road.
  EXPECT_EQ(set(nullptr, Jx_SGCMD_SetImage::MakeStamp()), 0);
  EXPECT_EQ(image->m_pImage.Get(), nullptr);
  EXPECT_EQ(set(third.Get(), quick), -1);
  EXPECT_EQ(image->m_pImage.Get(), nullptr);
}

}  // namespace
