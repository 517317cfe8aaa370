// Child order and the tree operations of containers.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "recording_window.h"
#include "scenegraph/jx_elementhandlemanager.h"
#include "scenegraph/jx_sgcontainernode.h"
#include "scenegraph/jx_sgcontrolnode.h"

namespace {

// A container with the children A, B, C, D (z-indexes 0, 5, 5, 9), all on
// the heap so that deleting operations can run.
struct FourChildren {
  Jx_SGContainerNode* parent = new Jx_SGContainerNode();
  Jx_SGNode* node[4];
  FourChildren() {
    const int32_t z[4] = {0, 5, 5, 9};
    for (int i = 0; i < 4; ++i) {
      node[i] = new Jx_SGNode();
      node[i]->SetZIndex(z[i]);
      EXPECT_EQ(parent->AddChildNode(node[i]), 0);
    }
  }
  ~FourChildren() { parent->Destroy(); }
  Jx_SGNode* A() const { return node[0]; }
  Jx_SGNode* B() const { return node[1]; }
  Jx_SGNode* C() const { return node[2]; }
  Jx_SGNode* D() const { return node[3]; }
  std::string Order() const {
    std::string s;
    for (int i = 0; i < parent->GetChildCount(); ++i)
      for (int k = 0; k < 4; ++k)
        if (parent->GetChild(i) == node[k]) s += static_cast<char>('A' + k);
    return s;
  }
};

TEST(SGContainerTest, ReorderingGivesTheExpectedOrderAndZIndex) {
  enum Op { kFront, kPrev, kBack, kNext, kMoveToNext, kMoveToPrev };
  const struct {
    Op op;
    int child, ref;
    int answer;
    const char* order;
    int32_t z;  // the moved child's z-index after
  } cases[] = {
      {kFront, 0, -1, 1, "BCDA", 9},      {kFront, 3, -1, 1, "ABCD", 9},  // already last: still 1
      {kPrev, 0, -1, 1, "BACD", 5},       {kPrev, 3, -1, 0, "ABCD", 9},   // last: 0, z kept
      {kBack, 3, -1, 1, "DABC", 0},       {kBack, 0, -1, 0, "ABCD", 0},
      {kNext, 2, -1, 1, "ACBD", 5},       {kNext, 0, -1, 0, "ABCD", 0},
      {kMoveToNext, 0, 2, 1, "BACD", 5},  {kMoveToNext, 3, 1, 1, "ADBC", 5},
      {kMoveToPrev, 0, 2, 1, "BCAD", 5},  {kMoveToPrev, 3, 1, 1, "ABDC", 5},
      {kMoveToNext, 1, 1, 1, "ABCD", 5},  // child and reference the same: 1, no move
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.op) + " " + std::to_string(c.child));
    FourChildren f;
    Jx_SGNode* child = f.node[c.child];
    Jx_SGNode* ref = c.ref >= 0 ? f.node[c.ref] : nullptr;
    int answer = -1;
    switch (c.op) {
      case kFront: answer = f.parent->BringToFront(child); break;
      case kPrev: answer = f.parent->BringToPrev(child); break;
      case kBack: answer = f.parent->SendToBack(child); break;
      case kNext: answer = f.parent->SendToNext(child); break;
      case kMoveToNext: answer = f.parent->MoveToNext(child, ref); break;
      case kMoveToPrev: answer = f.parent->MoveToPrev(child, ref); break;
    }
    EXPECT_EQ(answer, c.answer);
    EXPECT_EQ(f.Order(), c.order);
    EXPECT_EQ(child->GetZIndex(), c.z);
  }
  // Nodes that are not children change nothing.
  FourChildren f;
  Jx_SGNode stranger;
  EXPECT_EQ(f.parent->BringToFront(&stranger), 0);
  EXPECT_EQ(f.parent->SendToBack(&stranger), 0);
  EXPECT_EQ(f.parent->MoveToNext(f.A(), &stranger), 0);
  EXPECT_EQ(f.parent->MoveToPrev(&stranger, f.A()), 0);
  EXPECT_EQ(f.Order(), "ABCD");
}

TEST(SGContainerTest, ZIndexSortIsStableAndSigned) {
  const struct {
    int child;
    int32_t z;
    const char* order;
  } cases[] = {
      {0, 7, "BCAD"},
      {0, 5, "ABCD"},  // never past an equal z-index
      {3, -1, "DABC"},
      {1, 2000000000, "ACDB"},
  };
  for (const auto& c : cases) {
    FourChildren f;
    EXPECT_EQ(f.parent->SetChildZIndex(f.node[c.child], c.z), 1);
    EXPECT_EQ(f.Order(), c.order);
  }
  FourChildren f;
  f.A()->SetZIndex(2000000000);
  EXPECT_EQ(f.parent->SetChildZIndex(f.D(), -2000000000), 1);
  EXPECT_EQ(f.Order(), "DBCA");
  EXPECT_EQ(f.parent->SetChildZIndex(nullptr, 1), 0);
}

TEST(SGContainerTest, InsertUnlinkAndLookup) {
  FourChildren f;
  Jx_SGNode* e = new Jx_SGNode();
  EXPECT_EQ(f.parent->InsertChildNode(e, f.C()), 0);
  EXPECT_EQ(e->GetParent(), f.parent);
  EXPECT_EQ(f.parent->GetChildCount(), 5);
  EXPECT_EQ(f.parent->GetChild(2), e);
  EXPECT_EQ(f.parent->GetChild(-1), nullptr);
  EXPECT_EQ(f.parent->GetChild(5), nullptr);
  EXPECT_EQ(f.parent->UnlinkChildNode(e), 0);
  EXPECT_EQ(e->GetParent(), nullptr);
  EXPECT_EQ(f.Order(), "ABCD");
  EXPECT_EQ(f.parent->UnlinkChildNode(e), -1);
  // A sibling that is not a child: -1 and the node keeps its parent.
  Jx_SGContainerNode other;
  e->SetParent(&other);
  EXPECT_EQ(f.parent->InsertChildNode(e, e), -1);
  EXPECT_EQ(e->GetParent(), &other);
  EXPECT_EQ(f.Order(), "ABCD");
  e->Destroy();
}

TEST(SGContainerTest, BadChildrenLeaveTheTreeAsItWas) {
  RecordingWindow w1, w2;
  auto* top = new Jx_SGContainerNode();
  auto* middle = new Jx_SGControlNode();
  auto* leaf = new Jx_SGNode();
  top->SetWindow(&w1);
  middle->SetWindow(&w1);
  ASSERT_EQ(top->AddChildNode(middle), 0);
  ASSERT_EQ(middle->AddChildNode(leaf), 0);
  Jx_SGNode foreign;
  foreign.SetWindow(&w2);
  EXPECT_EQ(middle->AddChildNode(top), -1);      // its own ancestor
  EXPECT_EQ(middle->AddChildNode(middle), -1);   // itself
  EXPECT_EQ(middle->InsertChildNode(top, leaf), -1);
  EXPECT_EQ(middle->AddChildNode(leaf), -1);     // already a child
  EXPECT_EQ(middle->AddChildNode(&foreign), -1);  // another window
  EXPECT_EQ(middle->AddChildNode(nullptr), -1);
  EXPECT_EQ(top->GetParent(), nullptr);
  EXPECT_EQ(middle->GetChildCount(), 1);
  EXPECT_EQ(leaf->GetParent(), middle);
  EXPECT_EQ(top->IsChild(leaf), 1);  // anywhere below
  EXPECT_EQ(leaf->IsChild(top), 0);
  EXPECT_EQ(middle->IsChild(top), 0);
  top->Destroy();
}

TEST(SGContainerTest, DeletingAChildDestroysItsSubtreeOnly) {
  FourChildren f;
  auto* sub = new Jx_SGContainerNode();
  auto* subChild = new Jx_SGNode();
  sub->AddChildNode(subChild);
  f.parent->AddChildNode(sub);
  uint32_t handles[2];
  Jx_SGNode* nodes[2] = {sub, subChild};
  for (int i = 0; i < 2; ++i) {
    handles[i] = Jx_ElementHandleManager::CreateHandle(nodes[i]);
    ASSERT_NE(handles[i], 0u);
    nodes[i]->SetElementHandle(handles[i]);
  }
  EXPECT_EQ(f.parent->DelChildNode(sub), 0);
  // Both were destroyed: their handles name nothing any more.
  EXPECT_EQ(Jx_ElementHandleManager::FromHandle(handles[0]), nullptr);
  EXPECT_EQ(Jx_ElementHandleManager::FromHandle(handles[1]), nullptr);
  EXPECT_EQ(f.Order(), "ABCD");
  EXPECT_EQ(f.parent->DelChildNode(f.A()), 0);
  EXPECT_EQ(f.parent->GetChildCount(), 3);
  f.node[0] = nullptr;
  Jx_SGNode stranger;
  EXPECT_EQ(f.parent->DelChildNode(&stranger), -1);
}

// Records whether another thread could take the graph's lock while the
// child array was walked.
struct LockProbe : Jx_SGNode {
  void Linked() override { Probe(); }
  void UnLinked() override { Probe(); }
  void Probe() {
    Jx_ThreadMutex& lock = GetSceneGraph()->GetLock();
    std::thread other([&] {
      const bool taken = lock.TryLock();
      m_bFreeElsewhere = taken;
      if (taken) lock.Unlock();
    });
    other.join();
    ++m_nCalls;
  }
  bool m_bFreeElsewhere = true;
  int m_nCalls = 0;
};

TEST(SGContainerTest, LinkingWalksTheChildrenUnderTheGraphLock) {
  RecordingWindow window;
  Jx_SGContainerNode container;
  LockProbe probe;
  container.SetWindow(&window);
  probe.SetWindow(&window);
  ASSERT_EQ(container.AddChildNode(&probe), 0);
  container.UnLinked();
  EXPECT_FALSE(probe.m_bFreeElsewhere);
  probe.m_bFreeElsewhere = true;
  container.Linked();
  EXPECT_FALSE(probe.m_bFreeElsewhere);
  EXPECT_EQ(probe.m_nCalls, 2);
  container.UnlinkChildNode(&probe);
}

}  // namespace
