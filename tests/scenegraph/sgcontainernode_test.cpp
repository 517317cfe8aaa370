// Child order and the tree operations of containers.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <thread>
#include <vector>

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

// A node may hang in one child array only, and never below itself: every
// way of offering it a second place is refused and changes nothing.
TEST(SGContainerTest, ANodeIsNeverTakenTwiceNorUnderItself) {
  enum Offer { kAdd, kInsert };
  enum Who { kOwnChild, kOtherChild, kExported, kParent, kGrandparent, kItself };
  const struct {
    Who who;
    Offer offer;
  } cases[] = {
      {kOwnChild, kAdd},   {kOwnChild, kInsert},   {kOtherChild, kAdd}, {kOtherChild, kInsert},
      {kExported, kAdd},   {kExported, kInsert},   {kParent, kAdd},     {kParent, kInsert},
      {kGrandparent, kAdd}, {kGrandparent, kInsert}, {kItself, kAdd},    {kItself, kInsert},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.who) + " " + std::to_string(c.offer));
    // top > middle > (target > A B C D), and middle > other > stray.
    auto* top = new Jx_SGContainerNode();
    auto* middle = new Jx_SGContainerNode();
    FourChildren f;
    auto* other = new Jx_SGContainerNode();
    auto* stray = new Jx_SGNode();
    ASSERT_EQ(top->AddChildNode(middle), 0);
    ASSERT_EQ(middle->AddChildNode(f.parent), 0);
    ASSERT_EQ(middle->AddChildNode(other), 0);
    ASSERT_EQ(other->AddChildNode(stray), 0);
    // An export paints a node under a temporary holder: the node stays in
    // its array while its parent link names the holder.
    Jx_SGContainerNode holder;
    Jx_SGNode* offered = nullptr;
    Jx_SGNode* parentBefore = nullptr;
    switch (c.who) {
      case kOwnChild: offered = f.C(); break;
      case kOtherChild: offered = stray; break;
      case kExported:
        offered = f.B();
        holder.m_Children.Add(offered);
        offered->SetParent(&holder);
        break;
      case kParent: offered = middle; break;
      case kGrandparent: offered = top; break;
      case kItself: offered = f.parent; break;
    }
    parentBefore = offered->GetParent();
    for (Jx_SGContainerBaseNode* to : {static_cast<Jx_SGContainerBaseNode*>(f.parent),
                                       static_cast<Jx_SGContainerBaseNode*>(&holder)}) {
      if (to == &holder && c.who != kExported) continue;
      const int answer = c.offer == kAdd ? to->AddChildNode(offered) : to->InsertChildNode(offered, to->GetChild(0));
      EXPECT_EQ(answer, -1);
    }
    EXPECT_EQ(f.Order(), "ABCD");
    EXPECT_EQ(f.parent->GetChildCount(), 4);
    EXPECT_EQ(holder.GetChildCount(), c.who == kExported ? 1 : 0);
    EXPECT_EQ(offered->GetParent(), parentBefore);
    if (c.who == kExported) {
      holder.m_Children.RemoveAll();
      offered->SetParent(f.parent);
    }
    // Out of its array, the node is taken again.
    if (c.who == kOwnChild || c.who == kOtherChild) {
      Jx_SGContainerBaseNode* from = c.who == kOwnChild ? f.parent : other;
      ASSERT_EQ(from->UnlinkChildNode(offered), 0);
      EXPECT_EQ(f.parent->AddChildNode(offered), 0);
      EXPECT_EQ(f.parent->GetChild(f.parent->GetChildCount() - 1), offered);
    }
    // The four children go with the fixture, the rest with the top.
    middle->UnlinkChildNode(f.parent);
    top->Destroy();
  }
}

// Children are found where they are after any mix of appends, inserts,
// removals, moves and z-index sorts, however far their last known place is.
TEST(SGContainerTest, ChildrenAreFoundAfterEveryKindOfChange) {
  Jx_SGContainerNode parent;
  std::vector<Jx_SGNode*> model;
  std::vector<std::unique_ptr<Jx_SGNode>> nodes;
  auto fresh = [&] {
    nodes.push_back(std::make_unique<Jx_SGNode>());
    return nodes.back().get();
  };
  for (int i = 0; i < 40; ++i) {
    model.push_back(fresh());
    ASSERT_EQ(parent.AddChildNode(model.back()), 0);
  }
  uint32_t seed = 7;
  auto pick = [&](size_t n) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<int>((seed >> 16) % n);
  };
  for (int step = 0; step < 400; ++step) {
    SCOPED_TRACE(step);
    const int i = pick(model.size()), j = pick(model.size());
    switch (step % 5) {
      case 0: {  // an insert shifts the hints of all that follow
        Jx_SGNode* n = fresh();
        ASSERT_EQ(parent.InsertChildNode(n, model[j]), 0);
        model.insert(model.begin() + j, n);
        break;
      }
      case 1: {  // unlink, then append again
        Jx_SGNode* n = model[i];
        ASSERT_EQ(parent.UnlinkChildNode(n), 0);
        ASSERT_EQ(parent.AddChildNode(n), 0);
        model.erase(model.begin() + i);
        model.push_back(n);
        break;
      }
      case 2:
        ASSERT_EQ(parent.SendToBack(model[i]), i > 0 ? 1 : 0);
        model.insert(model.begin(), model[i]);
        model.erase(model.begin() + i + 1);
        break;
      case 3: {  // directly after the reference
        Jx_SGNode* n = model[i];
        Jx_SGNode* ref = model[j];
        ASSERT_EQ(parent.MoveToPrev(n, ref), 1);
        if (n == ref) break;
        model.erase(model.begin() + i);
        model.insert(std::find(model.begin(), model.end(), ref) + 1, n);
        break;
      }
      case 4:  // a z-index sort reorders the array behind every hint
        ASSERT_EQ(parent.SetChildZIndex(model[i], step % 3 - 1), 1);
        std::stable_sort(model.begin(), model.end(),
                         [](Jx_SGNode* x, Jx_SGNode* y) { return x->GetZIndex() < y->GetZIndex(); });
        break;
    }
    ASSERT_EQ(parent.GetChildCount(), static_cast<int>(model.size()));
    for (size_t k = 0; k < model.size(); ++k) ASSERT_EQ(parent.GetChild(static_cast<int>(k)), model[k]);
  }
  while (parent.GetChildCount() > 0) ASSERT_EQ(parent.UnlinkChildNode(parent.GetChild(pick(parent.GetChildCount()))), 0);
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
