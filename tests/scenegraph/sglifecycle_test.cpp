// Node life cycle: element handles and their windows through create, link,
// unlink, park and destroy; script elements released when nodes die.
#include <gtest/gtest.h>
#include <v8.h>

#include <memory>
#include <vector>

#include "recording_window.h"
#include "script_engine.h"
#include "scenegraph/jx_elementhandlemanager.h"
#include "scenegraph/jx_scenegraph.h"
#include "scenegraph/jx_sgcontrolnode.h"
#include "scenegraph/jx_sgwrappernode.h"

namespace {

class SGLifeCycleTest : public ::testing::Test {
 protected:
  void SetUp() override { Jx_ElementHandleManager::RemoveAll(); }
  void TearDown() override { Jx_ElementHandleManager::RemoveAll(); }

  // What the bindings do when script creates an element.
  template <class T>
  T* Create(RecordingWindow& window) {
    T* node = new T();
    const uint32_t handle = Jx_ElementHandleManager::CreateHandle(node);
    EXPECT_NE(handle, 0u);
    node->SetElementHandle(handle);
    node->SetWindow(&window);
    return node;
  }
  static int Nodes() { return Jx_ElementHandleManager::s_ElementHandleMap.GetCount(); }
  static int Windows() { return Jx_ElementHandleManager::s_ElementWindowHandleMap.GetCount(); }
  static bool Registered(Jx_SGNode* node) {
    return Jx_ElementHandleManager::FromHandle(node->GetElementHandle()) == node;
  }
};

TEST_F(SGLifeCycleTest, HandlesFollowCreateLinkUnlinkParkAndDestroy) {
  RecordingWindow window;
  Jx_SceneGraph& graph = window.m_Graph;
  EXPECT_EQ(Jx_ElementHandleManager::s_ElementHandleMap.GetBucketCount(), 5);
  // A control with two children, and four single nodes.
  auto* control = Create<Jx_SGControlNode>(window);
  auto* a = Create<Jx_SGNode>(window);
  auto* b = Create<Jx_SGNode>(window);
  std::vector<Jx_SGNode*> singles;
  for (int i = 0; i < 4; ++i) singles.push_back(Create<Jx_SGNode>(window));
  EXPECT_EQ(Nodes(), 7);
  EXPECT_EQ(Windows(), 7);
  EXPECT_EQ(window.m_nRefs, 7);
  EXPECT_EQ(Jx_ElementHandleManager::s_ElementHandleMap.GetBucketCount(), 11);  // grew at the sixth
  EXPECT_EQ(Jx_ElementHandleManager::GetWindowFromHandle(a->GetElementHandle()), &window);

  // Link: script appends, then the render side adds.
  control->Linked();
  ASSERT_EQ(control->AddChildNode(a), 0);
  ASSERT_EQ(control->AddChildNode(b), 0);
  ASSERT_EQ(graph.GetRootNode()->AddChildNode(control), 0);
  for (Jx_SGNode* s : singles) ASSERT_EQ(graph.GetRootNode()->AddChildNode(s), 0);

  // Unlink and park the control: its subtree keeps its handles, even
  // through DeleteElementHandle.
  control->UnLinked();
  EXPECT_EQ(a->IsUnLinked(), 1);
  ASSERT_EQ(graph.GetRootNode()->UnlinkChildNode(control), 0);
  ASSERT_EQ(graph.GetHoldingNode()->AddChildNode(control), 0);
  control->DeleteElementHandle();
  EXPECT_EQ(Nodes(), 7);
  EXPECT_TRUE(Registered(control) && Registered(a) && Registered(b));

  // Append it again, with b unlinked on its own: deleting the linked
  // control's handles leaves b's.
  control->Linked();
  b->UnLinked();
  ASSERT_EQ(graph.GetHoldingNode()->UnlinkChildNode(control), 0);
  ASSERT_EQ(graph.GetRootNode()->AddChildNode(control), 0);
  control->DeleteElementHandle();
  EXPECT_FALSE(Registered(control));
  EXPECT_FALSE(Registered(a));
  EXPECT_TRUE(Registered(b));
  EXPECT_EQ(Nodes(), 5);
  EXPECT_EQ(window.m_nRefs, 5);

  // Destroy: the subtree goes, and with it b's handle.
  ASSERT_EQ(graph.GetRootNode()->DelChildNode(control), 0);
  EXPECT_EQ(Nodes(), 4);
  EXPECT_EQ(Windows(), 4);
  EXPECT_EQ(window.m_nRefs, 4);
  EXPECT_EQ(graph.GetRootNode()->GetChildCount(), 4);

  // Teardown of the graph removes the rest; the table shrinks again.
  graph.Destroy();
  EXPECT_EQ(Nodes(), 0);
  EXPECT_EQ(Windows(), 0);
  EXPECT_EQ(window.m_nRefs, 0);
  EXPECT_EQ(Jx_ElementHandleManager::s_ElementHandleMap.GetBucketCount(), 5);
  EXPECT_EQ(graph.GetRootNode(), nullptr);
}

TEST_F(SGLifeCycleTest, HandleMapsRefuseWhatNamesNothingOrIsTaken) {
  RecordingWindow first, second;
  auto* node = Create<Jx_SGNode>(first);
  const uint32_t handle = node->GetElementHandle();
  // The first window stays.
  node->SetWindow(&second);
  EXPECT_EQ(Jx_ElementHandleManager::GetWindowFromHandle(handle), &first);
  EXPECT_EQ(first.m_nRefs, 1);
  EXPECT_EQ(second.m_nRefs, 0);
  // A handle in use is not given to another node; 0 and null are refused.
  Jx_SGNode other;
  EXPECT_EQ(Jx_ElementHandleManager::AddHandle(handle, &other), 0);
  EXPECT_EQ(Jx_ElementHandleManager::FromHandle(handle), node);
  EXPECT_EQ(Jx_ElementHandleManager::AddHandle(0, &other), 0);
  EXPECT_EQ(Jx_ElementHandleManager::AddHandle(handle + 1, nullptr), 0);
  EXPECT_EQ(Jx_ElementHandleManager::FromHandle(0), nullptr);
  // Handles that name nothing change nothing.
  Jx_ElementHandleManager::RemoveHandle(handle + 1);
  EXPECT_EQ(Nodes(), 1);
  node->Destroy();
  EXPECT_EQ(Nodes(), 0);
  EXPECT_EQ(first.m_nRefs, 0);
  EXPECT_EQ(Jx_ElementHandleManager::FromHandle(handle), nullptr);
}

TEST_F(SGLifeCycleTest, WrapperLeavesItsWindowWhenDestroyed) {
  RecordingWindow window;
  auto* wrapper = Create<Jx_SGWrapperNode>(window);
  wrapper->m_ImageList.Add(nullptr);
  wrapper->m_bPictureRequest = 1;
  EXPECT_EQ(wrapper->OnDestroy(0), 0);
  EXPECT_EQ(wrapper->m_ImageList.GetSize(), 0);
  EXPECT_EQ(wrapper->m_bWrapperDestroyed, 1);
  EXPECT_EQ(wrapper->m_bPictureRequest, 0);
  EXPECT_EQ(wrapper->m_WrapperObject.IsDestroyed(), 1);
  EXPECT_EQ(wrapper->IsDestroyed(), 1);
  ASSERT_EQ(window.m_RemovedWrappers.size(), 1u);
  EXPECT_EQ(window.m_RemovedWrappers[0], wrapper);
  wrapper->Destroy();
  EXPECT_EQ(Nodes(), 0);
}

// Script objects held by nodes, each watched by a weak handle that counts
// its collection.
struct Watched {
  v8::Global<v8::Object> weak;
  int* collected;
};

void OnCollected(const v8::WeakCallbackInfo<Watched>& info) {
  ++*info.GetParameter()->collected;
  info.GetParameter()->weak.Reset();
}

class SGScriptElementTest : public script_engine::ScriptTest {
 protected:
  void SetUp() override {
    Jx_ElementHandleManager::RemoveAll();
    ScriptTest::SetUp();
  }
  void TearDown() override {
    m_Watched.clear();
    ScriptTest::TearDown();
    Jx_ElementHandleManager::RemoveAll();
  }
  template <class T>
  T* Create(RecordingWindow& window) {
    T* node = new T();
    node->SetElementHandle(Jx_ElementHandleManager::CreateHandle(node));
    node->SetWindow(&window);
    return node;
  }
  // Gives the node a script object, watched by a weak handle.
  v8::Local<v8::Object> Give(Jx_SGNode* node) {
    v8::EscapableHandleScope scope(m_pIsolate);
    v8::Local<v8::Object> object = ScriptTest::Give(node);
    auto watched = std::make_unique<Watched>();
    watched->weak.Reset(m_pIsolate, object);
    watched->collected = &m_nCollected;
    watched->weak.SetWeak(watched.get(), OnCollected, v8::WeakCallbackType::kParameter);
    m_Watched.push_back(std::move(watched));
    return scope.Escape(object);
  }
  void Collect() { m_pIsolate->LowMemoryNotification(); }

  std::vector<std::unique_ptr<Watched>> m_Watched;
  int m_nCollected = 0;
};

TEST_F(SGScriptElementTest, OnDestroyDisposesOwnOrSubtreeElements) {
  for (int selfOnly : {1, 0}) {
    SCOPED_TRACE(selfOnly);
    auto* container = new Jx_SGContainerNode();
    auto* child = new Jx_SGNode();
    container->AddChildNode(child);
    {
      v8::HandleScope scope(m_pIsolate);
      Give(container);
      Give(child);
    }
    EXPECT_EQ(container->OnDestroy(selfOnly), 0);
    EXPECT_FALSE(container->HasScriptElement());
    EXPECT_EQ(container->IsDestroyed(), 1);
    EXPECT_EQ(child->HasScriptElement(), selfOnly == 1);
    EXPECT_EQ(child->IsDestroyed(), selfOnly == 1 ? 0 : 1);
    container->Destroy();
  }
}

TEST_F(SGScriptElementTest, ElementsAreReleasedWhenTheirNodesDie) {
  RecordingWindow window;
  Jx_SGScrollableContainerNode* root = window.m_Graph.GetRootNode();
  auto* control = Create<Jx_SGControlNode>(window);
  auto* leaf = Create<Jx_SGNode>(window);
  control->AddChildNode(leaf);
  root->AddChildNode(control);
  {
    v8::HandleScope scope(m_pIsolate);
    Give(control);
    Give(leaf);
  }
  Collect();
  EXPECT_EQ(m_nCollected, 0);  // held while the nodes live
  // Deleted without OnDestroy first, as the graph's teardown does.
  root->DelChildNode(control);
  Collect();
  EXPECT_EQ(m_nCollected, 2);
}

TEST_F(SGScriptElementTest, NodesAreFoundByTheirScriptObject) {
  RecordingWindow window;
  Jx_SceneGraph& graph = window.m_Graph;
  auto* container = Create<Jx_SGContainerNode>(window);
  auto* first = Create<Jx_SGNode>(window);
  auto* second = Create<Jx_SGNode>(window);
  container->AddChildNode(first);
  container->AddChildNode(second);
  graph.GetRootNode()->AddChildNode(container);
  v8::HandleScope scope(m_pIsolate);
  v8::Local<v8::Object> c = Give(container);
  v8::Local<v8::Object> s = Give(second);
  v8::Local<v8::Object> stranger = v8::Object::New(m_pIsolate);
  EXPECT_EQ(graph.GetNodeFromElement(c), container);
  EXPECT_EQ(graph.GetNodeFromElement(s), second);
  EXPECT_EQ(graph.GetNodeFromElement(stranger), nullptr);
  // An empty object finds the first node in pre-order without one: the root.
  EXPECT_EQ(graph.GetNodeFromElement(v8::Local<v8::Object>()), graph.GetRootNode());
  EXPECT_EQ(container->FindFromKeyElement(v8::Local<v8::Object>()), first);
}

}  // namespace
