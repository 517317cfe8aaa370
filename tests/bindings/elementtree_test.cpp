// Elements made by script through the framework plug-in, hung into a
// window's scene graph by the render commands, moved back, destroyed; and
// what bad arguments get.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bindings/elements/jx_elementhandles.h"
#include "common/test_prerender.h"
#include "framework_fixture.h"
#include "scenegraph/jx_elementhandlemanager.h"
#include "scenegraph/jx_prerendermanager.h"
#include "scenegraph/jx_sgcontrolnode.h"
#include "scenegraph/jx_sgimagenode.h"
#include "scenegraph/recording_window.h"
#include "window/jx_window.h"

namespace {

using framework_fixture::Script;

// Widens the digits one by one, which is enough because a decimal number is plain ASCII.
std::u16string Num(uint32_t n) {
  const std::string text = std::to_string(n);
  return std::u16string(text.begin(), text.end());
}
// For handles that Script already returned as text.
std::u16string Num(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// Two script-visible windows without native windows (handles 71 and 72),
// each with a scene graph of its own.
RecordingWindow* g_links[2];
// Shares its index with g_links: entry i belongs to the window with handle 71 + i.
Jx_Window* g_windows[2];

// Set as the resolver that finds a window's scene graph link. A window not in the table gets null,
// so an element made for it would have no link.
Jx_SGWindowLink* LinkOf(Jx_Window* window) {
  for (int i = 0; i < 2; ++i)
    if (g_windows[i] == window) return g_links[i];
  return nullptr;
}

// Owns two windows for the whole suite and checks after each test that nothing is left: no
// registered handle and no reference on either window. Commands wait in the queue until Pump,
// which lets a test look at the tree before and after they run.
class ElementTree : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_EQ(framework_fixture::Framework(), 1);
    for (int i = 0; i < 2; ++i) {
      g_links[i] = new RecordingWindow;
      g_windows[i] = new Jx_Window;
      // Both directions are needed: the map leads from handle to window, and the window is told
      // its own handle.
      Jx_Window::WindowHandleMap().SetHandle(71 + i, g_windows[i]);
      g_windows[i]->SetWindowHandle(71 + i);
    }
    JxSetWindowLinkResolver(LinkOf);
    // The render commands run when a test pumps them, on its own thread.
    ASSERT_EQ(JxTestStartPreRender(true), 0);
    // Returns a new object on each call, so every element made with it has a script object of its
    // own.
    Script(u"function el(n) { return {name: n}; }");
  }
  static void TearDownTestSuite() {
    // The manager stops before the resolver and the links go, so no command can run against a
    // deleted scene graph.
    Jx_PreRenderManager::GetManager()->Stop();
    JxSetWindowLinkResolver(nullptr);
    for (int i = 0; i < 2; ++i) {
      Jx_Window::WindowHandleMap().RemoveHandle(71 + i);
      delete g_links[i];
    }
  }
  void TearDown() override {
    // Whatever a test made is gone again: nodes and window references.
    Pump();
    EXPECT_EQ(Jx_ElementHandleManager::s_ElementHandleMap.GetCount(), 0);
    EXPECT_EQ(g_links[0]->m_nRefs.load(), 0);
    EXPECT_EQ(g_links[1]->m_nRefs.load(), 0);
  }

  static void Pump() { JxTestPumpPreRender(); }
  // Gives null once the handle is no longer registered, which the tests use to see that a node is
  // gone.
  static Jx_SGNode* Node(const std::string& handle) {
    return Jx_ElementHandleManager::FromHandle(static_cast<uint32_t>(std::stoul(handle)));
  }
  static Jx_SGNodeArray& RootChildren(int window = 0) {
    return *g_links[window]->GetSceneGraph()->GetRootNode()->GetChildren();
  }
};

// Calls each creator twice: with one argument too few, which must make nothing, and with just
// enough, which must make a node of the right type. The nodes stay without a parent until the
// queue runs and then appear under the root in the order they were appended.
TEST_F(ElementTree, EachKindIsMadeWithItsArgumentsAndHungIntoTheWindow) {
  const struct {
    const char16_t* name;
    // The creator's smallest argument count; kArgs holds enough entries for the largest, 10.
    int minimum;
    int32_t type;
  } kKinds[] = {
      {u"__createElementHandle", 6, 0},
      {u"__createContainerElementHandle", 6, 0x1000},
      {u"__createControlElementHandle", 6, 0x1001},
      {u"__createScrollableControlElementHandle", 6, 0x1001},
      {u"__createScrollableContainerElementHandle", 6, 0x1010},
      {u"__createTextElementHandle", 6, 8},
      {u"__createIconTextElementHandle", 6, 128},
      {u"__createImageElementHandle", 9, 2},
      {u"__createInputElementHandle", 10, 4},
      {u"__createCanvasElementHandle", 6, 32},
  };
  const char16_t* kArgs[] = {u"e", u"71", u"10", u"20", u"30", u"40", u"'k'", u"'id'", u"0", u"false"};
  std::vector<Jx_SGNode*> made;
  for (const auto& kind : kKinds) {
    const std::string label = Jx_XString(kind.name).ToUtf8();
    std::u16string args, fewer;
    for (int i = 0; i < kind.minimum; ++i) {
      // Copies the list just before its last argument is added. With a minimum of 6, fewer ends as
      // "e, 71, 10, 20, 30" and args goes on to 40.
      if (i == kind.minimum - 1) fewer = args;
      args += (i ? u", " : u"") + std::u16string(kArgs[i]);
    }
    const std::u16string call = u"drovana." + std::u16string(kind.name);
    EXPECT_EQ(Script(u"var e = el('x'); String(" + call + u"(" + fewer + u"))"), "undefined") << label;
    // The map still holds just the nodes of earlier rounds, so the short call registered nothing.
    EXPECT_EQ(Jx_ElementHandleManager::s_ElementHandleMap.GetCount(), static_cast<int>(made.size())) << label;

    // A refused append answers 'no', which is no number and makes the conversion in Node throw.
    const std::string handle = Script(u"var e = el('" + std::u16string(kind.name) + u"'); var h = " + call + u"(" +
                                   args + u"); drovana.__appendElementHandle(0, h) ? h : 'no'");
    Jx_SGNode* node = Node(handle);
    ASSERT_NE(node, nullptr) << label;
    EXPECT_EQ(node->GetNodeType(), kind.type) << label;
    EXPECT_EQ(node->GetElementHandle(), std::stoul(handle));
    // Position 10, 20 with size 30 by 40 gives the right edge 40 and the bottom 60.
    EXPECT_EQ(node->GetBoundRect(), (Jx_Rect{10, 20, 40, 60})) << label;
    EXPECT_EQ(node->GetWindow(), g_links[0]);
    EXPECT_EQ(Jx_ElementHandleManager::GetWindowFromHandle(node->GetElementHandle()), g_links[0]);
    EXPECT_TRUE(node->HasScriptElement());
    EXPECT_EQ(node->IsUnLinked(), 0);
    EXPECT_EQ(node->GetParent(), nullptr) << "hung only by the render command";
    made.push_back(node);
  }
  Pump();
  ASSERT_EQ(RootChildren().GetSize(), static_cast<int>(made.size()));
  for (size_t i = 0; i < made.size(); ++i) {
    EXPECT_EQ(RootChildren()[i], made[i]);
    EXPECT_EQ(made[i]->GetParent(), g_links[0]->GetSceneGraph()->GetRootNode());
  }
  for (Jx_SGNode* node : made) Script(u"drovana.__destroyElementHandle(0, " + Num(node->GetElementHandle()) + u")");
  Pump();
  EXPECT_EQ(RootChildren().GetSize(), 0);
}

// Makes elements that are never appended, to compare the optional arguments, a negative size and
// an unknown window.
TEST_F(ElementTree, CreationArgumentsBeyondTheSixth) {
  // 7 arguments: a class and no attached id; 8: the id too; the 10th
  // argument of an image is its stretch flag.
  const std::string control7 = Script(u"drovana.__createControlElementHandle(el(), 71, 0, 0, 5, 5, 'a  b')");
  const std::string control8 = Script(u"drovana.__createControlElementHandle(el(), 71, 0, 0, 5, 5, 'a', 'modal')");
  const std::string image9 = Script(u"drovana.__createImageElementHandle(el(), 71, 0, 0, 5, 5, '', '', 0)");
  const std::string image10 = Script(u"drovana.__createImageElementHandle(el(), 71, 0, 0, 5, 5, '', '', 0, true)");
  const std::string negative = Script(u"drovana.__createElementHandle(el(), 71, 7, 8, -5, 0)");
  const std::string noWindow = Script(u"drovana.__createElementHandle(el(), 999, 0, 0, 1, 1)");
  EXPECT_EQ(Node(control7)->GetAttachedControlUniqueID().ToUtf8(), "");
  EXPECT_EQ(Node(control8)->GetAttachedControlUniqueID().ToUtf8(), "modal");
  EXPECT_EQ(static_cast<Jx_SGImageNode*>(Node(image9))->m_bStretch, 0);
  EXPECT_EQ(static_cast<Jx_SGImageNode*>(Node(image10))->m_bStretch, 1);
  // The width -5 is taken as 0, so the rectangle is empty at 7, 8.
  EXPECT_EQ(Node(negative)->GetBoundRect(), (Jx_Rect{7, 8, 7, 8}));
  // An unknown window: the element is made without one, and goes at once
  // when destroyed (no render thread ever sees it).
  ASSERT_NE(Node(noWindow), nullptr);
  EXPECT_EQ(Node(noWindow)->GetWindow(), nullptr);
  // Appending is accepted even without a window; the answer tells nothing about a place in a tree.
  EXPECT_EQ(Script(u"drovana.__appendElementHandle(0, " + Num(noWindow) + u")"),
            "true");
  // True means that no element is left under the handle when the call returns, and the lookup
  // below confirms it.
  EXPECT_EQ(Script(u"drovana.__destroyElementHandle(0, " + Num(noWindow) + u")"),
            "true");
  EXPECT_EQ(Node(noWindow), nullptr);
  // These have a window, so their end waits for the queue and the answer is false. The pump in
  // TearDown carries it out.
  for (const std::string* h : {&control7, &control8, &image9, &image10, &negative})
    EXPECT_EQ(Script(u"drovana.__destroyElementHandle(0, " + Num(*h) + u")"), "false");
}

// Queues a whole batch before one pump, so the result depends on the commands running in the order
// script gave them.
TEST_F(ElementTree, InsertMovesAndClearsWorkInQueueOrder) {
  Script(u"var box = drovana.__createContainerElementHandle(el('box'), 71, 0, 0, 100, 50);"
      u"var a = drovana.__createElementHandle(el('a'), 71, 10, 20, 30, 40);"
      u"var b = drovana.__createElementHandle(el('b'), 71, 0, 0, 1, 1);"
      u"var c = drovana.__createElementHandle(el('c'), 71, 0, 0, 1, 1);"
      u"drovana.__appendElementHandle(0, box);"
      u"drovana.__appendElementHandle(box, a); drovana.__appendElementHandle(box, b);"
      u"drovana.__insertElementHandle(box, c, a);"
      u"drovana.__clearElementHandlePosition(a); drovana.__clearElementHandleSize(a);");
  // The children of box become a, then a and b, and the insert puts c before a, giving c, a, b.
  Pump();
  Jx_SGNode* box = Node(Script(u"box"));
  ASSERT_EQ(box->GetChildren()->GetSize(), 3);
  EXPECT_EQ((*box->GetChildren())[0], Node(Script(u"c")));
  EXPECT_EQ((*box->GetChildren())[1], Node(Script(u"a")));
  EXPECT_EQ((*box->GetChildren())[2], Node(Script(u"b")));
  // With its position cleared, a starts at 0, 0, and with its size cleared it takes the 100 by 50
  // of box in place of 30 by 40.
  EXPECT_EQ(Node(Script(u"a"))->GetBoundRect(), (Jx_Rect{0, 0, 100, 50}));

  // A node that hangs under a parent stays there when appended elsewhere;
  // an insert before a node that is not the parent's child changes nothing.
  Script(u"drovana.__appendElementHandle(0, b); drovana.__insertElementHandle(0, a, c);");
  // b already hangs under box, and c, the node to insert before, is a child of box and not of the
  // root, so both commands are refused.
  Pump();
  EXPECT_EQ(box->GetChildren()->GetSize(), 3);
  EXPECT_EQ(Node(Script(u"b"))->GetParent(), box);
  EXPECT_EQ(Node(Script(u"a"))->GetParent(), box);
  // b goes along with box, but it is still registered until the queue runs, so its own destroy
  // answers false as well.
  EXPECT_EQ(Script(u"drovana.__destroyElementHandle(0, box) + ',' + drovana.__destroyElementHandle(0, b)"),
            "false,false");
}

// Builds outer, inner and leaf as a chain in the first window and other alone in the second, then
// tries moves that would make a cycle or break the tree's rules.
TEST_F(ElementTree, RefusedMovesLeaveTheTreeAsItWas) {
  Script(u"var outer = drovana.__createContainerElementHandle(el(), 71, 0, 0, 10, 10);"
      u"var inner = drovana.__createContainerElementHandle(el(), 71, 0, 0, 10, 10);"
      u"var leaf = drovana.__createElementHandle(el(), 71, 0, 0, 1, 1);"
      u"var other = drovana.__createContainerElementHandle(el(), 72, 0, 0, 10, 10);"
      u"drovana.__appendElementHandle(0, outer); drovana.__appendElementHandle(outer, inner);"
      u"drovana.__appendElementHandle(inner, leaf); drovana.__appendElementHandle(0, other);");
  Pump();
  // Under itself, under its own descendant, under a leaf, under another
  // window's container: each is queued (true) and refused by the graph.
  EXPECT_EQ(Script(u"[drovana.__appendElementHandle(outer, outer), drovana.__appendElementHandle(inner, outer),"
                u" drovana.__appendElementHandle(leaf, inner), drovana.__appendElementHandle(other, inner)].join()"),
            "true,true,true,true");
  // The refusals happen here, when the graph runs the commands; script got true because it had
  // only queued them.
  Pump();
  Jx_SGNode* outer = Node(Script(u"outer"));
  EXPECT_EQ(outer->GetParent(), g_links[0]->GetSceneGraph()->GetRootNode());
  EXPECT_EQ(Node(Script(u"inner"))->GetParent(), outer);
  EXPECT_EQ(Node(Script(u"leaf"))->GetParent(), Node(Script(u"inner")));
  EXPECT_EQ(RootChildren(1).GetSize(), 1);
  EXPECT_EQ(Node(Script(u"other"))->GetChildren()->GetSize(), 0);
  // Destroying outer takes inner and leaf with it, which the empty handle map in TearDown
  // confirms.
  Script(u"drovana.__destroyElementHandle(0, outer); drovana.__destroyElementHandle(0, other);");
}

// Destroying has two stages: script references go during the call, the nodes when the queue runs.
// The optional third argument affects the first stage for children, not the second.
TEST_F(ElementTree, DestroyingDropsScriptReferencesAtOnceAndNodesWhenTheQueueRuns) {
  for (bool keepChildren : {false, true}) {
    Script(u"var box = drovana.__createContainerElementHandle(el(), 71, 0, 0, 10, 10);"
        u"var kid = drovana.__createElementHandle(el(), 71, 0, 0, 1, 1);"
        u"drovana.__appendElementHandle(0, box); drovana.__appendElementHandle(box, kid);");
    Pump();
    Jx_SGNode* box = Node(Script(u"box"));
    Jx_SGNode* kid = Node(Script(u"kid"));
    EXPECT_EQ(Script(keepChildren ? u"drovana.__destroyElementHandle(0, box, true)"
                               : u"drovana.__destroyElementHandle(0, box)"),
              "false");
    // Until the queue runs the nodes stay registered.
    EXPECT_EQ(Node(Script(u"box")), box);
    EXPECT_FALSE(box->HasScriptElement());
    // With the flag set the child keeps its script reference for now; without it the parent's
    // destroy drops that one too.
    EXPECT_EQ(kid->HasScriptElement(), keepChildren);
    // A second destroy queues nothing more.
    Script(u"drovana.__destroyElementHandle(0, box)");
    Pump();
    EXPECT_EQ(Node(Script(u"box")), nullptr);
    // The child's node goes with its parent in both rounds, even when it had kept its script
    // reference.
    EXPECT_EQ(Node(Script(u"kid")), nullptr);
    EXPECT_EQ(RootChildren().GetSize(), 0);
  }
}

// Unknown handles and missing arguments get a fixed answer, while a conversion that throws passes
// its exception on to script. An unknown handle answers true to destroy because there is nothing
// left to remove.
TEST_F(ElementTree, BadArgumentsGetTheirAnswersAndChangeNothing) {
  const struct {
    const char16_t* script;
    const char* result;
  } kCases[] = {
      {u"drovana.__appendElementHandle(1)", "false"},
      {u"drovana.__appendElementHandle(0, 12345)", "false"},
      {u"drovana.__appendElementHandle()", "false"},
      {u"drovana.__insertElementHandle(0, 12345, 0)", "false"},
      {u"drovana.__insertElementHandle()", "false"},
      {u"String(drovana.__clearElementHandlePosition(12345))", "undefined"},
      {u"String(drovana.__clearElementHandleSize())", "undefined"},
      {u"drovana.__destroyElementHandle(0, 12345)", "true"},
      {u"String(drovana.__createElementHandle())", "undefined"},
      {u"String(drovana.__createInputElementHandle(el(), 71, 0, 0, 1, 1, '', '', 0))", "undefined"},
      // A conversion that throws makes nothing and lets script see why.
      {u"try { drovana.__createElementHandle(el(), Symbol(), 0, 0, 1, 1); 'made' } catch (e) { e.name }",
       "TypeError"},
      {u"try { drovana.__appendElementHandle(0, {valueOf() { throw 'x'; }}); 'hung' } catch (e) { e }", "x"},
  };
  for (const auto& c : kCases) EXPECT_EQ(Script(c.script), c.result) << Jx_XString(c.script).ToUtf8();
  EXPECT_EQ(Jx_ElementHandleManager::s_ElementHandleMap.GetCount(), 0);
  // A refused call must not leave a command behind for a later pump either.
  EXPECT_EQ(Jx_PreRenderManager::GetManager()->GetIncomingCount(), 0);
}

// The script stops at the first failure, so a missing element shows as a smaller count. The Set
// drops duplicates, which makes 3000 also prove that no two live elements share a handle.
TEST_F(ElementTree, ManyElementsComeAndGo) {
  EXPECT_EQ(Script(u"var many = []; for (var i = 0; i < 3000; ++i) {"
                u"  var h = drovana.__createElementHandle(el(i), 71, i, 0, 1, 1);"
                u"  if (!h || !drovana.__appendElementHandle(0, h)) break; many.push(h); }"
                u"new Set(many).size"),
            "3000");
  Pump();
  EXPECT_EQ(RootChildren().GetSize(), 3000);
  // Each live node holds one reference on its window; TearDown checks that they are all given
  // back.
  EXPECT_EQ(g_links[0]->m_nRefs.load(), 3000);
  Script(u"many.forEach(h => drovana.__destroyElementHandle(0, h))");
  Pump();
  EXPECT_EQ(RootChildren().GetSize(), 0);
}

// With the real pre-render thread, the flush returns once every command
// queued before it ran.
TEST_F(ElementTree, FlushWaitsForThePreRenderThread) {
  Jx_PreRenderManager* m = Jx_PreRenderManager::GetManager();
  // The manager is stopped before the pump mode changes and started again after, here and at the
  // end.
  m->Stop();
  m->SetPumpMode(0);
  ASSERT_EQ(m->Start(), 0);
  Script(u"var h = drovana.__createControlElementHandle(el(), 71, 0, 0, 5, 5); drovana.__appendElementHandle(0, h);");
  EXPECT_EQ(FlushRenderCommands(g_links[0]), 0);
  // Safe to read without a pump, since the flush has waited for the append to run on the other
  // thread.
  EXPECT_EQ(RootChildren().GetSize(), 1);
  Script(u"drovana.__destroyElementHandle(0, h)");
  EXPECT_EQ(FlushRenderCommands(g_links[0]), 0);
  EXPECT_EQ(RootChildren().GetSize(), 0);
  m->Stop();
  // Back to pump mode, because TearDown and the other tests run the queue by hand.
  m->SetPumpMode(1);
  ASSERT_EQ(m->Start(), 0);
}

}  // namespace
