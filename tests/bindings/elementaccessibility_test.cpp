// The accessibility functions of the element family through the script
// object: what each writes on a control, which change event a listening
// client hears, and what other element kinds and a switched-off host get.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bindings/elements/jx_elementhandles.h"
#include "common/test_prerender.h"
#include "framework_fixture.h"
#include "port/jx_port_oleacc.h"
#include "scenegraph/jx_accessible.h"
#include "scenegraph/jx_elementhandlemanager.h"
#include "scenegraph/jx_prerendermanager.h"
#include "scenegraph/jx_sgcontrolnode.h"
#include "scenegraph/recording_window.h"
#include "window/jx_window.h"

namespace {

using framework_fixture::Script;

// A recording window with a native handle stand-in, so events go out.
class EventWindow : public RecordingWindow {
 public:
  // The cast value only has to be non-null. Sink ignores its window argument, so the object's own
  // address will do.
  Jx_PortWnd* GetAccessibleHwnd() override { return reinterpret_cast<Jx_PortWnd*>(this); }
};

EventWindow* g_link;
Jx_Window* g_window;
std::vector<uint32_t> g_events;

// Resolves only the suite's own window. Any other Jx_Window gets null and so has no link to send
// events through.
Jx_SGWindowLink* LinkOf(Jx_Window* window) { return window == g_window ? g_link : nullptr; }
// Keeps only the event id, in order of arrival, so the tests can compare both the kind and the
// number of events.
void Sink(void*, uint32_t event, Jx_PortWnd*, int32_t, int32_t) { g_events.push_back(event); }

class ElementAccessibility : public ::testing::Test {
 protected:
  // Number 83 is what the script passes as the window when it creates elements. The handle map
  // leads from it to g_window, and LinkOf leads from there to g_link. Both are in place before the
  // pre-render starts.
  static void SetUpTestSuite() {
    ASSERT_EQ(framework_fixture::Framework(), 1);
    g_link = new EventWindow;
    g_link->m_pPlatform = engine_fixture::Platform();
    g_window = new Jx_Window;
    Jx_Window::WindowHandleMap().SetHandle(83, g_window);
    JxSetWindowLinkResolver(LinkOf);
    ASSERT_EQ(JxTestStartPreRender(true), 0);
    JxPortSetWinEventSink(Sink, nullptr);
  }
  // The sink goes first, so nothing more is recorded. The manager is stopped and the resolver
  // cleared before g_link is deleted, so neither can reach a freed link.
  static void TearDownTestSuite() {
    JxPortSetWinEventSink(nullptr, nullptr);
    Jx_PreRenderManager::GetManager()->Stop();
    JxSetWindowLinkResolver(nullptr);
    Jx_Window::WindowHandleMap().RemoveHandle(83);
    delete g_link;
  }
  void SetUp() override {
    Script(
        u"var d = drovana;"
        u"function make(f) { var h = d[f]({}, 83, 0, 0, 100, 50, '', '', 0, false);"
        u"  d.__appendElementHandle(0, h); return h; }"
        u"var ctl = make('__createControlElementHandle'), txt = make('__createTextElementHandle');");
    // Creating and appending are queued commands. They must run before a test looks up a node.
    // Accessibility is switched on only afterwards and the event list emptied, so each test starts
    // from silence.
    JxTestPumpPreRender();
    engine_fixture::Platform()->m_nAccessibilityEnabled = 1;
    g_events.clear();
  }
  // The platform object outlives this suite, so its switch is put back to off.
  void TearDown() override {
    engine_fixture::Platform()->m_nAccessibilityEnabled = 0;
    Script(u"[ctl, txt].forEach(function (h) { d.__destroyElementHandle(0, h); });");
    JxTestPumpPreRender();
  }
  // Evaluates the script variable, which prints the handle as a decimal number, and maps it to its
  // node. A variable that holds no number makes std::stoul throw, which fails the test.
  static Jx_SGNode* Node(const char16_t* variable) {
    return Jx_ElementHandleManager::FromHandle(static_cast<uint32_t>(std::stoul(Script(variable))));
  }
};

// Each row starts from `before`, so it shows which bits a call leaves alone: checking turns 0x1
// into 0x11. Expanding swaps 0x400 for 0x200, but collapsing adds 0x400 and keeps 0x200, giving
// 0x600. The flag follows script truthiness: the text 'false' sets it, while an empty text, null
// or a missing argument clears it.
TEST_F(ElementAccessibility, StateFunctionsSetTheirBitsAndRaiseAStateChange) {
  struct Case {
    const char16_t* call;
    uint32_t before, after;
  } cases[] = {
      {u"StatChecked(ctl, true)", 0x1, 0x11},
      {u"StatChecked(ctl, false)", 0x13, 0x3},
      {u"StatExpanded(ctl, true)", 0x400, 0x200},
      {u"StatExpanded(ctl, false)", 0x200, 0x400},
      {u"StatCollapsed(ctl, true)", 0x200, 0x600},
      {u"StatNormal(ctl, true)", 0x8, 0x8},
      {u"FlagPassword(ctl, 'false')", 0, 0x20000000},
      {u"FlagReadOnly(ctl, '')", 0x40, 0},
      {u"StatHidden(ctl, null)", 0x8000, 0},
      {u"StatHasPopup(ctl)", 0x40000000, 0},
      {u"FlagMultiSelectable(ctl, 1)", 0, 0x1000000},
  };
  Jx_SGNode* node = Node(u"ctl");
  for (const Case& c : cases) {
    SCOPED_TRACE(Jx_XString(c.call).ToUtf8());
    node->m_nAccessibleState = c.before;
    g_events.clear();
    Script(u"d.__setElementHandleAccessibility" + std::u16string(c.call));
    EXPECT_EQ(node->m_nAccessibleState, c.after);
    // Exactly one event is expected even when the bits stay the same, as in the StatNormal row.
    EXPECT_EQ(g_events, std::vector<uint32_t>{EVENT_OBJECT_STATECHANGE});
  }
}

// The four rows with an empty list change their property silently. Each row writes a different
// field, so all the values can be checked together after the loop.
TEST_F(ElementAccessibility, PropertySettersAndTheirEvents) {
  struct Case {
    const char16_t* call;
    std::vector<uint32_t> events;
  } cases[] = {
      {u"Label(ctl, 'OK')", {EVENT_OBJECT_NAMECHANGE}},
      {u"Description(ctl, 'Saves')", {EVENT_OBJECT_DESCRIPTIONCHANGE}},
      {u"InfoLevel(ctl, 3)", {EVENT_OBJECT_VALUECHANGE}},
      {u"HotKey(ctl, 'Alt+O')", {}},
      {u"Role(ctl, 43)", {}},
      {u"DescLevel(ctl, 1)", {}},
      {u"Enable(ctl, 0)", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Jx_XString(c.call).ToUtf8());
    g_events.clear();
    Script(u"d.__setElementHandleAccessibility" + std::u16string(c.call));
    EXPECT_EQ(g_events, c.events);
  }
  Jx_SGNode* node = Node(u"ctl");
  EXPECT_EQ(node->m_strAccessibleLabel.ToUtf8(), "OK");
  EXPECT_EQ(node->m_strAccessibleDescription.ToUtf8(), "Saves");
  EXPECT_EQ(node->m_strAccessibleValue.ToUtf8(), "3");
  EXPECT_EQ(node->m_strAccessibleHotKey.ToUtf8(), "Alt+O");
  EXPECT_EQ(node->m_nAccessibleRole, 43);
  EXPECT_EQ(node->m_nAccessibleDescLevel, 1);
  EXPECT_EQ(node->m_bAccessibleEnable, 0);
  // Writes the same field that InfoLevel filled with the text "3" above, so the later call wins.
  Script(u"d.__setElementHandleAccessibilityValue(ctl, 'later')");
  EXPECT_EQ(node->m_strAccessibleValue.ToUtf8(), "later");
}

TEST_F(ElementAccessibility, OtherKindsAndASwitchedOffHost) {
  Jx_SGNode* text = Node(u"txt");
  g_events.clear();
  // The text node, and a handle that names no element, must be ignored without an event or a
  // script error.
  Script(u"d.__setElementHandleAccessibilityLabel(txt, 'no'); d.__setElementHandleAccessibilityStatChecked(txt, true);"
         u"d.__setElementHandleAccessibilityLabel(12345, 'x'); d.__notifyAccessibility(txt, 'x', 'focus');");
  EXPECT_TRUE(text->m_strAccessibleLabel.IsEmpty());
  EXPECT_EQ(text->m_nAccessibleState, 0u);
  EXPECT_TRUE(g_events.empty());

  // The switch holds back events only. Properties are still written, so a client that connects
  // later can read them.
  engine_fixture::Platform()->m_nAccessibilityEnabled = 0;
  Script(u"d.__setElementHandleAccessibilityLabel(ctl, 'quiet'); d.__notifyAccessibility(ctl, '', 'focus');");
  EXPECT_EQ(Node(u"ctl")->m_strAccessibleLabel.ToUtf8(), "quiet") << "the property still changes";
  EXPECT_TRUE(g_events.empty());
}

// Kinds match by exact case, so 'Focus' does nothing. Both 'focus' and 'wholeread' set bit 4,
// 'killfocus' clears it without an event, and 'notify' raises the focus event but leaves the state
// at 0. The text is passed in every row, yet only 'wholeread' stores it as the label.
TEST_F(ElementAccessibility, NotifyKinds) {
  struct Case {
    const char16_t* kind;
    uint32_t before, after;
    bool event;
    const char* label;
  } cases[] = {
      {u"focus", 0, 4, true, ""},      {u"Focus", 0, 0, false, ""},  {u"killfocus", 4, 0, false, ""},
      {u"notify", 0, 0, true, ""},     {u"wholeread", 0, 4, true, "Read me"},
  };
  Jx_SGNode* node = Node(u"ctl");
  for (const Case& c : cases) {
    SCOPED_TRACE(Jx_XString(c.kind).ToUtf8());
    node->m_nAccessibleState = c.before;
    node->m_strAccessibleLabel = Jx_XString();
    g_events.clear();
    Script(u"d.__notifyAccessibility(ctl, 'Read me', '" + std::u16string(c.kind) + u"')");
    EXPECT_EQ(node->m_nAccessibleState, c.after);
    EXPECT_EQ(g_events.size(), c.event ? 1u : 0u);
    if (c.event) {
      EXPECT_EQ(g_events[0], EVENT_OBJECT_FOCUS);
    }
    EXPECT_EQ(node->m_strAccessibleLabel.ToUtf8(), c.label);
  }
}

// The queued form: message 1795 carries the element handle, and the window
// thread raises the event for the node it still names.
TEST_F(ElementAccessibility, QueuedEventsFindTheirNodeAgain) {
  Jx_SGNode* node = Node(u"ctl");
  g_link->m_Posted.clear();
  node->NotifyEvent(EVENT_OBJECT_VALUECHANGE, 0, 0);
  // A fatal check, because the lines below read the first posted message.
  ASSERT_EQ(g_link->m_Posted.size(), 1u);
  EXPECT_EQ(g_link->m_Posted[0].id, 1795u);
  EXPECT_EQ(static_cast<uint32_t>(g_link->m_Posted[0].p1), node->GetElementHandle());
  // The second parameter carries a pointer to a heap record. Nothing else takes the message here,
  // so the test frees the record itself at the end, after both calls have read from it.
  auto* pair = reinterpret_cast<Jx_NotifyEventRecord*>(g_link->m_Posted[0].p2);
  g_events.clear();
  JxSGProcessNotifyByHandle(g_link, node->GetElementHandle(), pair->event, pair->child);
  EXPECT_EQ(g_events, std::vector<uint32_t>{EVENT_OBJECT_VALUECHANGE});
  JxSGProcessNotifyByHandle(g_link, 0x7777, pair->event, pair->child);
  EXPECT_EQ(g_events.size(), 1u) << "a handle that names no node is dropped";
  delete pair;
}

}  // namespace
