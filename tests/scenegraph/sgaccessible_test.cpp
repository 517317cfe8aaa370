// The accessibility of a headless form: the nodes' answers by kind and
// switch, and the accessible objects called as a client calls them (child
// ids, enumeration, navigation, services, patterns, properties), the event
// ids and the window's object answer, and a node dying on another thread
// while its object is asked.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "host/jx_platformglobal.h"
#include "port/jx_port_oleacc.h"
#include "port/jx_port_window.h"
#include "recording_window.h"
#include "scenegraph/jx_accessible.h"
#include "scenegraph/jx_elementhandlemanager.h"
#include "scenegraph/jx_sgcontainernode.h"
#include "scenegraph/jx_sgcontrolnode.h"
#include "scenegraph/jx_sgicontextnode.h"
#include "scenegraph/jx_sgimagenode.h"
#include "scenegraph/jx_sginputnode.h"
#include "scenegraph/jx_sgtextnode.h"
#include "scenegraph/jx_winaccessible.h"
#include "script_engine.h"

namespace {

// A window with a native handle stand-in and a screen offset of (100, 200).
class AccessWindow : public RecordingWindow {
 public:
  // The window's own address serves as a handle that is not null. The event sink ignores it, and
  // nothing here may use it as a real platform window.
  Jx_PortWnd* GetAccessibleHwnd() override { return reinterpret_cast<Jx_PortWnd*>(this); }
  // The two conversions must stay exact opposites. The unequal offsets, 100 and 200, make swapped
  // axes show up in the location test.
  void AccessibleClientToScreen(Jx_Point& p) override { p.x += 100, p.y += 200; }
  void AccessibleScreenToClient(Jx_Point& p) override { p.x -= 100, p.y -= 200; }
};

// Packs a child id the way the accessibility calls take it; 0 means the object itself. A VT_I4
// holds no resource, so callers need not clear it.
VARIANT I4(int32_t v) {
  VARIANT out;
  VariantInit(&out);
  out.vt = VT_I4;
  out.lVal = v;
  return out;
}

// Reads the length stored with the string and does not free it, so the caller still owns it. Null
// becomes "<null>", which keeps a missing string apart from an empty one.
std::string Utf8(BSTR b) { return b ? Jx_XString(b, static_cast<int>(SysStringLen(b))).ToUtf8() : std::string("<null>"); }

struct Event {
  uint32_t event;
  int32_t object, child;
};
std::vector<Event> g_events;
// Appends without a lock, so events have to be raised on the test's own thread, or after the other
// threads have been joined.
void Sink(void*, uint32_t event, Jx_PortWnd*, int32_t object, int32_t child) { g_events.push_back({event, object, child}); }

std::vector<std::string> g_debug;
void Debug(const char* line) { g_debug.emplace_back(line); }

// Puts a script context, a platform object and a window with a scene graph around each test. Tests
// hang nodes with Add, give them script data with Link, flip the platform's accessibility flag
// with Switch, and then talk to a node through Object. Events and debug lines land in the two
// global vectors, which SetUp empties.
class Form : public script_engine::ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    m_Platform = new Jx_PlatformGlobal;
    // The fixture holds its own reference until TearDown, since the window keeps no more than a
    // plain pointer.
    Jx_Object::AddRef(m_Platform);
    m_Window.m_pPlatform = m_Platform;
    g_events.clear();
    g_debug.clear();
    JxPortSetWinEventSink(Sink, nullptr);
    Jx_Accessible::s_pDebugSink = Debug;
  }
  // Undoes SetUp in reverse. The sinks go first, so teardown records nothing. The graph must be
  // destroyed here: the window is a member of the fixture and outlives TearDown, so its nodes
  // would otherwise let go of their script elements after the context was left. The platform
  // object stays reachable until the graph is gone.
  void TearDown() override {
    Jx_Accessible::s_pDebugSink = nullptr;
    JxPortSetWinEventSink(nullptr, nullptr);
    m_Window.m_Graph.Destroy();
    m_Window.m_pPlatform = nullptr;
    Jx_Object::Release(m_Platform);
    ScriptTest::TearDown();
  }
  // Window and z index are set before the node is linked, so the parent receives it complete. The
  // concrete type is returned for direct use. A node that a test unlinks again has to be destroyed
  // by that test.
  template <class T>
  T* Add(Jx_SGNode* parent, T* node, int32_t z = 0) {
    node->SetWindow(&m_Window);
    node->SetZIndex(z);
    parent->AddChildNode(node);
    return node;
  }
  Jx_SGNode* Root() { return m_Window.m_Graph.GetRootNode(); }
  // Writes the flag directly. Nodes read it at each question, so a test may flip it between two
  // calls on the same node.
  void Switch(int on) { m_Platform->m_nAccessibilityEnabled = on; }
  // Gives the node an element whose linked control holds `script`'s object.
  void Link(Jx_SGNode* node, const char* script) {
    v8::HandleScope scope(m_pIsolate);
    // Give puts a new element on the node, so a second Link replaces the earlier script data and
    // does not add to it.
    v8::Local<v8::Object> element = Give(node);
    v8::Local<v8::Context> context = m_pIsolate->GetCurrentContext();
    // The scripts are wrapped in parentheses because a bare brace would start a block, not an
    // object. ToLocalChecked ends the program on a script that fails to compile or run.
    v8::Local<v8::Value> linked =
        v8::Script::Compile(context, v8::String::NewFromUtf8(m_pIsolate, script).ToLocalChecked())
            .ToLocalChecked()
            ->Run(context)
            .ToLocalChecked();
    element->Set(context, v8::String::NewFromUtf8Literal(m_pIsolate, "linkedcontrol"), linked).Check();
  }
  // The pointer is borrowed: the node holds the reference, and asking creates the object if there
  // is none yet. A test that needs the object after the node's death must call AddRef first.
  IAccessible* Object(Jx_SGNode* node) { return Jx_WinAccessible::Interface(node->GetAccessible()); }

  AccessWindow m_Window;
  Jx_PlatformGlobal* m_Platform = nullptr;
};

// With the switch off the role comes from the kind of node. With it on, the role is what script
// has set, and a node without one answers 10. The first check asks the node, the second goes
// through its accessible object, and both must agree.
TEST_F(Form, RolesByKindAndSwitch) {
  struct Case {
    const char* name;
    Jx_SGNode* node;
    int roleOff;
  } cases[] = {
      {"plain", new Jx_SGNode(), 10},         {"text", new Jx_SGTextNode(), 41},
      {"icon text", new Jx_SGIconTextNode(), 41}, {"image", new Jx_SGImageNode(), 40},
      {"input", new Jx_SGInputNode(), 42},    {"container", new Jx_SGContainerNode(), 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Add(Root(), c.node);
    Switch(0);
    EXPECT_EQ(c.node->GetAccessibleRole(0), c.roleOff);
    VARIANT role;
    EXPECT_EQ(Object(c.node)->get_accRole(I4(0), &role), S_OK);
    EXPECT_EQ(role.lVal, c.roleOff);
    Switch(1);
    EXPECT_EQ(c.node->GetAccessibleRole(0), 10);
  }
}

TEST_F(Form, ControlTypeFromTheLinkedControlsTypeName) {
  // Matching respects case and allows more text after a known name: "CheckBoxEx" counts as a check
  // box, while "checkBox" and "Tabpage" fall to 50033, the answer for unknown names.
  const std::pair<const char*, long> cases[] = {
      {"CheckBoxEx", 50002}, {"checkBox", 50033}, {"GridRowHeader", 50026}, {"Tabpage", 50033},
      {"TabStrip", 50018},   {"TabButtonX", 50019}, {"Button", 50000},     {"Zed", 50033},
  };
  Switch(0);
  for (const auto& [name, type] : cases) {
    SCOPED_TRACE(name);
    auto* control = Add(Root(), new Jx_SGControlNode());
    Link(control, (std::string("({_type_name: '") + name + "'})").c_str());
    EXPECT_EQ(control->GetNodeUIAType(), type);
    VARIANT v;
    // The same type must come out of the property call, as a VT_I4, while the switch is off.
    static_cast<Jx_WinAccessible*>(control->GetAccessible())->GetPropertyValue(UIA_ControlTypePropertyId, &v);
    EXPECT_EQ(v.vt, VT_I4);
    EXPECT_EQ(v.lVal, type);
  }
  auto* bare = Add(Root(), new Jx_SGControlNode());
  EXPECT_EQ(bare->GetNodeUIAType(), 50033) << "no element object";
}

TEST_F(Form, StateBitsAndStats) {
  auto* node = Add(Root(), new Jx_SGControlNode());
  node->SetAccessibileState(0x10, 1);
  node->SetAccessibileState(0x10, 2);
  EXPECT_EQ(node->m_nAccessibleState, 0u) << "any value but 1 clears";
  node->m_bVisible = 0, node->m_bEnable = 0, node->m_bFocus = 1;
  node->SetAccessibileState(0x10, 1);
  // 0x8015 is the 0x10 set by hand plus three bits taken from the node's own fields: 0x1 for
  // disabled, 0x4 for focused and 0x8000 for invisible. The stored state holds 0x10 alone; the
  // rest is added when asked.
  EXPECT_EQ(node->GetAccessibleState(0), 0x8015);

  // The answer for 1 is "disabled", the reverse of the script's enable. A status text other than
  // 'enable' counts as disabled, while a status that is not text, such as 5, is passed over and
  // leaves the node enabled.
  const std::pair<const char*, int> stats[] = {
      {"({enable: false})", 1},
      {"({_status: 'other'})", 1},
      {"({_status: 'enable'})", 0},
      {"({enable: 'false'})", 0},  // a non-empty text is true, inverted
      {"({_status: 5})", 0},
  };
  for (const auto& [script, expected] : stats) {
    SCOPED_TRACE(script);
    Link(node, script);
    EXPECT_EQ(node->GetControlStat(1), expected);
  }
  Link(node, "({checked: true, selected: 0, _userstatus: 'selected'})");
  // 0x12 asks for two bits at once. checked gives 0x10; selected is present with value 0, so bit
  // 0x2 stays clear although the status text says 'selected'.
  EXPECT_EQ(node->GetControlStatus(0x12), 0x10) << "a selected of 0 is read before the status text";
}

// Kinds 3, 1 and 6 are the name, the value and the hot key. With the switch on they come from what
// was set on the node, and a node not enabled for accessibility answers empty text. With it off,
// the name comes from the script's text and the value from _displaytext, and the enable flag does
// not matter. The hot key answers in both positions; kind 5 has no text here.
TEST_F(Form, TextsFollowTheSwitch) {
  auto* node = Add(Root(), new Jx_SGControlNode());
  Link(node, "({text: 'Save', _displaytext: 'shown', titletext: 'Title'})");
  node->SetAccessibileLabel(u"Label");
  node->SetAccessibileValue(u"V");
  node->SetAccessibileHotKey(u"Alt+S");
  struct Case {
    int on, enable, kind;
    const char* text;
  } cases[] = {
      {1, 1, 3, "Label"}, {1, 1, 1, "V"}, {1, 1, 6, "Alt+S"}, {1, 0, 3, ""},    {1, 0, 6, ""},
      {0, 0, 3, "Save"},  {0, 1, 1, "shown"}, {0, 1, 6, "Alt+S"}, {0, 1, 5, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    Switch(c.on);
    node->SetAccessibileEnable(c.enable);
    Jx_XString out;
    node->GetAccessibleInfo(c.kind, 0, out);
    EXPECT_EQ(out.ToUtf8(), c.text);
  }
  Switch(0);
  BSTR name = nullptr;
  EXPECT_EQ(Object(node)->get_accName(I4(0), &name), S_OK);
  EXPECT_EQ(Utf8(name), "Save");
  SysFreeString(name);
  VARIANT bad;
  VariantInit(&bad);
  bad.vt = VT_BSTR;
  // An impossible pointer is planted so that the check after the failed call can tell a cleared
  // result from one left alone.
  name = reinterpret_cast<BSTR>(1);
  EXPECT_EQ(Object(node)->get_accName(bad, &name), E_INVALIDARG);
  EXPECT_EQ(name, nullptr);
}

// Child ids of the top object run over its own children first, then over the overlays, which are
// really its siblings under the root. Here that gives 1 to 3 for the texts and 4 and 5 for the two
// containers with a high z index. The container at -5 gets no id, so the count is 5.
TEST_F(Form, ChildIdsWithOverlays) {
  auto* frame = Add(Root(), new Jx_SGContainerNode());
  Jx_SGNode* own[3];
  for (auto*& n : own) n = Add(frame, new Jx_SGTextNode());
  auto* overlay1 = Add(Root(), new Jx_SGContainerNode(), 1000000);
  Add(Root(), new Jx_SGContainerNode(), -5);  // negative: a top node, not an overlay
  auto* overlay2 = Add(Root(), new Jx_SGContainerNode(), 1500000);
  IAccessible* top = Object(frame);
  int32_t count = 0;
  top->get_accChildCount(&count);
  EXPECT_EQ(count, 5);
  Jx_SGNode* expected[] = {frame, own[0], own[1], own[2], overlay1, overlay2, nullptr};
  for (int id = 0; id <= 6; ++id) {
    SCOPED_TRACE(id);
    IDispatch* child = nullptr;
    // Id 0 hands back the object itself. A successful answer carries a reference, which is why
    // each child is released below, while a failed one leaves null.
    const HRESULT hr = top->get_accChild(I4(id), &child);
    if (!expected[id]) {
      EXPECT_EQ(hr, S_FALSE);
      EXPECT_EQ(child, nullptr);
      continue;
    }
    EXPECT_EQ(hr, S_OK);
    EXPECT_EQ(child, static_cast<IDispatch*>(Object(expected[id])));
    if (child) child->Release();
  }
  IDispatch* parent = nullptr;
  // An overlay names the top object as its parent although its node hangs under the root, which
  // matches the ids above. The top object itself has no parent to give.
  EXPECT_EQ(Object(overlay1)->get_accParent(&parent), S_OK);
  EXPECT_EQ(parent, static_cast<IDispatch*>(top));
  parent->Release();
  EXPECT_EQ(top->get_accParent(&parent), S_FALSE);
  EXPECT_EQ(Object(own[1])->get_accParent(&parent), S_OK);
  parent->Release();
  // An id far past the end must fail and also overwrite the planted pointer.
  IDispatch* far = reinterpret_cast<IDispatch*>(1);
  EXPECT_EQ(Object(own[0])->get_accChild(I4(65536), &far), S_FALSE);
  EXPECT_EQ(far, nullptr);
}

TEST_F(Form, EnumerationAndNavigation) {
  auto* frame = Add(Root(), new Jx_SGContainerNode());
  auto* list = Add(frame, new Jx_SGContainerNode());
  for (int i = 0; i < 5; ++i) Add(list, new Jx_SGTextNode());
  IEnumVARIANT* e = nullptr;
  // The accessible object is its own enumerator, so the position is state of that object and stays
  // between calls until Reset.
  ASSERT_EQ(Object(list)->QueryInterface(IID_IEnumVARIANT, reinterpret_cast<void**>(&e)), S_OK);
  VARIANT items[10];
  uint32_t fetched = 0;
  // Asking for 10 with 5 there gives the 5 and S_FALSE. The items are child ids counted from 1, so
  // the last holds 5.
  EXPECT_EQ(e->Next(10, items, &fetched), S_FALSE);
  EXPECT_EQ(fetched, 5u);
  EXPECT_EQ(items[4].lVal, 5);
  EXPECT_EQ(e->Next(1, items, &fetched), S_FALSE);
  EXPECT_EQ(fetched, 0u);
  e->Reset();
  // Skipping 3 puts the position before child 4. The clone starts there and moves on alone.
  EXPECT_EQ(e->Skip(3), S_OK);
  IEnumVARIANT* clone = nullptr;
  ASSERT_EQ(e->Clone(&clone), S_OK);
  EXPECT_EQ(clone->Next(1, items, &fetched), S_OK);
  EXPECT_EQ(items[0].lVal, 4) << "the clone goes on from the same position";
  // The original still stands at 3, so 2 children remain and a skip of 5 falls short. Had the
  // clone shared its position, the original would have moved with it.
  EXPECT_EQ(e->Skip(5), S_FALSE);
  EXPECT_EQ(e->Next(1, nullptr, &fetched), E_INVALIDARG);
  clone->Release();
  e->Release();

  IAccessible* acc = Object(list);
  struct Nav {
    int32_t dir, start;
    // Success does not promise a target: down and up answer S_OK with an empty result. Next from
    // the last child and last child from a child id answer S_FALSE, also empty.
    HRESULT hr;
    int32_t to;  // 0: empty
  } navs[] = {
      {NAVDIR_NEXT, 2, S_OK, 3}, {NAVDIR_NEXT, 4, S_OK, 5}, {NAVDIR_NEXT, 5, S_FALSE, 0},
      {NAVDIR_DOWN, 0, S_OK, 0}, {NAVDIR_LASTCHILD, 1, S_FALSE, 0}, {NAVDIR_UP, 1, S_OK, 0},
  };
  for (const Nav& n : navs) {
    // Direction and start id are folded into one number, so a failing row can be told from the
    // trace.
    SCOPED_TRACE(n.dir * 100 + n.start);
    VARIANT out;
    EXPECT_EQ(acc->accNavigate(n.dir, I4(n.start), &out), n.hr);
    EXPECT_EQ(out.vt, n.to ? VT_I4 : VT_EMPTY);
    if (n.to) {
      EXPECT_EQ(out.lVal, n.to);
    }
  }
  VARIANT self;
  // The first child of id 0 is the object itself, given as a dispatch pointer with a reference
  // that VariantClear drops.
  EXPECT_EQ(acc->accNavigate(NAVDIR_FIRSTCHILD, I4(0), &self), S_OK);
  EXPECT_EQ(self.vt, VT_DISPATCH);
  EXPECT_EQ(self.pdispVal, static_cast<IDispatch*>(acc));
  VariantClear(&self);
}

TEST_F(Form, ServicesDefaultActionsAndSelection) {
  auto* frame = Add(Root(), new Jx_SGContainerNode());
  auto* button = Add(frame, new Jx_SGControlNode());
  // Jx_WinAccessible has several interface bases, each at its own address. The cast goes through
  // the concrete class so that the compiler can adjust the pointer; a reinterpret cast between
  // interfaces would reach the wrong table.
  auto* service = static_cast<IServiceProvider*>(static_cast<Jx_WinAccessible*>(button->GetAccessible()));
  void* out = nullptr;
  EXPECT_EQ(service->QueryService(IID_IAccessibleEx, IID_IRawElementProviderSimple, &out), S_OK);
  EXPECT_EQ(out, static_cast<IRawElementProviderSimple*>(static_cast<Jx_WinAccessible*>(button->GetAccessible())));
  static_cast<IUnknown*>(static_cast<IRawElementProviderSimple*>(out))->Release();
  // The service id is checked as well as the interface: IAccessible is not offered as a service
  // even though the object implements it.
  EXPECT_EQ(service->QueryService(IID_IAccessible, IID_IAccessible, &out), E_NOINTERFACE);
  EXPECT_EQ(service->QueryService(IID_IAccessibleEx, IID_IAccessible, nullptr), E_INVALIDARG);

  Switch(1);
  // A control offers the action a click does for its role; one whose
  // action would do nothing (a list item's double click) offers none, and
  // doing it fails.
  m_Window.m_Graph.SetSceneSize(800, 600);
  frame->SetBoundRect({0, 0, 400, 400});
  button->SetBoundRect({10, 20, 50, 60});
  // Turns the bound rectangles into real ones. The click point and the location read below depend
  // on it, so it has to follow the SetBoundRect calls.
  Root()->UpdateRealBoundRect(1);
  const struct {
    int role;
    const char* text;
    HRESULT done;
  } actions[] = {{43, "Press", S_OK}, {34, "", S_FALSE}, {37, "Switch", S_OK}, {10, "", S_FALSE}};
  for (const auto& c : actions) {
    button->SetAccessibileRole(c.role);
    BSTR action = nullptr;
    EXPECT_EQ(Object(button)->get_accDefaultAction(I4(0), &action), S_OK);
    EXPECT_EQ(Utf8(action), c.text);
    SysFreeString(action);
    // Emptied for each role, so the count of native messages belongs to this action alone: a
    // button down and a button up, or nothing.
    m_Window.m_Native.clear();
    EXPECT_EQ(Object(button)->accDoDefaultAction(I4(0)), c.done) << c.role;
    // A press is a click at the control's middle (30, 40).
    const size_t clicks = c.done == S_OK ? 2 : 0;
    ASSERT_EQ(m_Window.m_Native.size(), clicks) << c.role;
    if (clicks) {
      EXPECT_EQ(m_Window.m_Native[0].id, unsigned{JX_WM_LBUTTONDOWN});
      EXPECT_EQ(m_Window.m_Native[1].id, unsigned{JX_WM_LBUTTONUP});
      // The position is packed with y in the high 16 bits and x in the low. The middle of
      // {10,20,50,60} is x = 60 / 2 = 30 and y = 80 / 2 = 40.
      EXPECT_EQ(m_Window.m_Native[1].p2, (40 << 16) | 30);
    }
  }
  // The loop ended on role 10, which has no action. The pressable role is put back so that the
  // failure below can come from the disabled state alone.
  button->SetAccessibileRole(43);
  button->SetEnable(0);
  EXPECT_EQ(Object(button)->accDoDefaultAction(I4(0)), S_FALSE) << "a disabled button cannot be pressed";
  button->SetEnable(1);
  EXPECT_EQ(Object(button)->accSelect(0, I4(0)), S_OK);
  EXPECT_EQ(button->m_bFocus, 0) << "flags 0 do nothing";
  EXPECT_EQ(Object(button)->accSelect(2, I4(0)), S_OK);
  EXPECT_EQ(button->m_bFocus, 1);

  int32_t l, t, w, h;
  EXPECT_EQ(Object(button)->accLocation(&l, &t, &w, &h, I4(0)), S_OK);
  // Location is in screen coordinates: 10 + 100 and 20 + 200, while width and height stay 50 - 10
  // and 60 - 20.
  EXPECT_EQ(l, 110);
  EXPECT_EQ(t, 220);
  EXPECT_EQ(w, 40);
  EXPECT_EQ(h, 40);
}

TEST_F(Form, ObjectOfADestroyedNodeAnswersItsFailures) {
  auto* frame = Add(Root(), new Jx_SGContainerNode());
  auto* text = Add(frame, new Jx_SGTextNode());
  IAccessible* acc = Object(text);
  // Keeps the object past the node. Destroy drops the node's own reference, so this becomes the
  // last one and the final Release answers 0.
  acc->AddRef();
  frame->UnlinkChildNode(text);
  text->Destroy();
  BSTR name = nullptr;
  EXPECT_EQ(acc->get_accName(I4(0), &name), S_FALSE);
  ASSERT_FALSE(g_debug.empty());
  EXPECT_EQ(g_debug.back(), "GetAccessibleName m_pNode null.. \n");
  // Unlike the name, the default action reports S_OK on a gone node, though there is nothing left
  // to press.
  EXPECT_EQ(acc->accDoDefaultAction(I4(0)), S_OK);
  IDispatch* self = nullptr;
  EXPECT_EQ(acc->get_accChild(I4(0), &self), S_OK) << "id 0 is the object before any check";
  self->Release();
  VARIANT v;
  EXPECT_EQ(static_cast<Jx_WinAccessible*>(acc)->GetPropertyValue(UIA_NamePropertyId, &v), S_FALSE);
  EXPECT_EQ(acc->Release(), 0u);
}

TEST_F(Form, EventsRegisterIdsTheWindowResolves) {
  auto* frame = Add(Root(), new Jx_SGContainerNode());
  auto* control = Add(frame, new Jx_SGControlNode());
  // The last argument of 1 asks for delivery at once. With the switch off the call ends before an
  // accessible object is created.
  control->NotifyEvent(EVENT_OBJECT_FOCUS, 0, 1);
  EXPECT_TRUE(g_events.empty());
  EXPECT_EQ(control->m_pAccessible, nullptr) << "switch off: no object is made";
  Switch(1);
  control->NotifyEvent(EVENT_OBJECT_NAMECHANGE, 0, 1);
  control->NotifyEvent(EVENT_OBJECT_FOCUS, 0, 1);
  ASSERT_EQ(g_events.size(), 2u);
  EXPECT_EQ(g_events[0].event, EVENT_OBJECT_NAMECHANGE);
  // The object field carries an id registered for the accessible object and not a child number. A
  // second event reuses it, so clients can compare ids.
  EXPECT_EQ(g_events[0].object, g_events[1].object) << "one id per object";
  const int32_t id = g_events[0].object;

  bool useDefault = false;
  // The way back: a client sends the id from the event, and the window answers with a result that
  // unpacks to the same object plus a reference of its own.
  const int64_t answer = JxSGAnswerGetObject(&m_Window, nullptr, 0, id, &useDefault);
  IAccessible* found = JxPortAccessibleFromResult(answer);
  EXPECT_EQ(found, Object(control));
  if (found) found->Release();
  // The client id stands for the whole window and leads to the top object, which is the frame
  // under the root.
  IAccessible* client = JxPortAccessibleFromResult(JxSGAnswerGetObject(&m_Window, nullptr, 0, OBJID_CLIENT, &useDefault));
  EXPECT_EQ(client, Object(frame));
  if (client) client->Release();
  for (int32_t none : {int32_t{OBJID_CURSOR}, 0, -200}) EXPECT_EQ(JxSGAnswerGetObject(&m_Window, nullptr, 0, none, &useDefault), 0);

  // The edit engine's announcement: the label, then a focus event.
  auto* input = Add(frame, new Jx_SGInputNode());
  g_events.clear();
  input->Announce(u"a select");
  EXPECT_EQ(input->m_strAccessibleLabel.ToUtf8(), "a select");
  ASSERT_EQ(g_events.size(), 1u);
  EXPECT_EQ(g_events[0].event, EVENT_OBJECT_FOCUS);

  // The deferred form carries the element handle; no handle, no message.
  control->NotifyEvent(EVENT_OBJECT_FOCUS, 0, 0);
  EXPECT_TRUE(m_Window.m_Posted.empty());

  frame->UnlinkChildNode(control);
  control->Destroy();
  // Destroying the node takes its id out of the register, so a late question gets 0 and no stale
  // object.
  EXPECT_EQ(JxSGAnswerGetObject(&m_Window, nullptr, 0, id, &useDefault), 0) << "the id went with the object";
}

TEST_F(Form, PatternsAndProperties) {
  Switch(0);
  auto* frame = Add(Root(), new Jx_SGContainerNode());
  auto* check = Add(frame, new Jx_SGControlNode());
  // set_value marks what it receives, so the test can see both that script was called and with
  // which value.
  Link(check, "({_type_name: 'CheckBox', selected: true, set_value(v) { this.value = 'set:' + v; }})");
  auto* text = Add(frame, new Jx_SGTextNode());
  auto* input = Add(frame, new Jx_SGInputNode());
  auto raw = [](Jx_SGNode* n) {
    return static_cast<IRawElementProviderSimple*>(static_cast<Jx_WinAccessible*>(n->GetAccessible()));
  };

  IUnknown* toggle = nullptr;
  EXPECT_EQ(raw(check)->GetPatternProvider(UIA_TogglePatternId, &toggle), S_OK);
  ASSERT_NE(toggle, nullptr);
  IToggleProvider* tp = nullptr;
  // The pattern comes back as a plain IUnknown and is asked for its toggle interface. That makes
  // two references, both released at the end.
  ASSERT_EQ(toggle->QueryInterface(IID_IToggleProvider, reinterpret_cast<void**>(&tp)), S_OK);
  int32_t state = -1;
  tp->get_ToggleState(&state);
  // The state is read from the script's selected, which is true here.
  EXPECT_EQ(state, ToggleState_On);
  tp->Toggle();
  {
    v8::HandleScope scope(m_pIsolate);
    // Toggling goes through script: the provider calls set_value with the opposite of the present
    // state, so true leads to "set:false".
    EXPECT_EQ(check->GetControlValue(0x10).ToUtf8(), "set:false");
  }
  IUnknown* window = nullptr;
  EXPECT_EQ(raw(frame)->GetPatternProvider(UIA_WindowPatternId, &window), S_OK);
  IUnknown* again = nullptr;
  raw(frame)->GetPatternProvider(UIA_WindowPatternId, &again);
  // The window pattern is offered to the frame, a direct child of the root. Asking twice gives the
  // same provider, but each answer adds a reference, so both are released.
  EXPECT_EQ(window, again);
  IUnknown* none = reinterpret_cast<IUnknown*>(1);
  // A pattern that does not apply is no error: the call succeeds and sets the result to null,
  // replacing the planted pointer.
  EXPECT_EQ(raw(text)->GetPatternProvider(UIA_WindowPatternId, &none), S_OK);
  EXPECT_EQ(none, nullptr) << "a grandchild of the root";
  raw(input)->GetPatternProvider(UIA_ValuePatternId, &none);
  EXPECT_EQ(none, nullptr);

  struct Prop {
    Jx_SGNode* node;
    int32_t id;
    VARTYPE vt;
    int value;
  } props[] = {
      {input, UIA_IsControlElementPropertyId, VT_BOOL, -1}, {input, UIA_IsContentElementPropertyId, VT_BOOL, -1},
      {text, UIA_IsControlElementPropertyId, VT_BOOL, 0},   {text, UIA_IsOffscreenPropertyId, VT_EMPTY, 0},
      {check, UIA_IsValuePatternAvailablePropertyId, VT_BOOL, 0}, {text, UIA_FrameworkIdPropertyId, VT_BSTR, 0},
  };
  for (const Prop& p : props) {
    SCOPED_TRACE(p.id);
    VARIANT v;
    EXPECT_EQ(raw(p.node)->GetPropertyValue(p.id, &v), S_OK);
    EXPECT_EQ(v.vt, p.vt);
    if (p.vt == VT_BOOL) {
      EXPECT_EQ(v.boolVal, p.value);
    }
    if (p.vt == VT_BSTR) {
      EXPECT_EQ(Utf8(v.bstrVal), "drovana");
    }
    VariantClear(&v);
  }
  // Hiding the parent is enough: the text's own flag is unchanged, yet its off-screen property now
  // has a value.
  frame->m_bVisible = 0;
  VARIANT off;
  raw(text)->GetPropertyValue(UIA_IsOffscreenPropertyId, &off);
  EXPECT_EQ(off.vt, VT_BOOL);
  Switch(1);
  VARIANT type;
  raw(check)->GetPropertyValue(UIA_ControlTypePropertyId, &type);
  EXPECT_EQ(type.vt, VT_EMPTY) << "the switch on leaves the control type out";

  // A provider that outlives its owner answers as without one.
  frame->UnlinkChildNode(check);
  check->Destroy();
  // The provider is kept alive by the reference held here, but its node is gone, so it answers Off
  // although it said On before, and Toggle does nothing.
  tp->get_ToggleState(&state);
  EXPECT_EQ(state, ToggleState_Off);
  tp->Toggle();
  tp->Release();
  toggle->Release();
  window->Release();
  again->Release();
}

TEST_F(Form, ControlValueSetThroughTheProvider) {
  Switch(0);
  auto* frame = Add(Root(), new Jx_SGContainerNode());
  auto* control = Add(frame, new Jx_SGControlNode());
  // The setter copies the value to _displaytext as well, because that is what the value is read
  // from while the switch is off.
  Link(control, "({set_value(v) { this.value = v; this._displaytext = v; }})");
  BSTR text = SysAllocString(u"typed");
  EXPECT_EQ(Object(control)->put_accValue(I4(0), text), S_OK);
  // Each side frees its own string: the caller keeps the one it passed in and takes over the one
  // it gets back.
  SysFreeString(text);
  BSTR value = nullptr;
  Object(control)->get_accValue(I4(0), &value);
  EXPECT_EQ(Utf8(value), "typed");
  SysFreeString(value);
}

// A node that dies under the graph lock on another thread while the window
// thread keeps asking its object: every answer is either the node's or the
// failure answer, never a read of a freed node.
TEST_F(Form, NodeDiesWhileItsObjectIsAsked) {
  auto* frame = Add(Root(), new Jx_SGContainerNode());
  Add(frame, new Jx_SGTextNode());
  // With the one added above this makes 21 children, the single correct count while the frame
  // lives.
  for (int i = 0; i < 20; ++i) Add(frame, new Jx_SGTextNode());
  IAccessible* acc = Object(frame);
  // Without this reference the frame's destruction on the other thread could free the object in
  // the middle of the loop.
  acc->AddRef();
  std::atomic<bool> started{false};
  std::thread killer([&] {
    while (!started.load()) std::this_thread::yield();
    // Unlink and destroy happen under one hold of the graph lock, so a question sees the tree
    // before both or after both.
    Jx_AutoLock lock(m_Window.m_Graph.GetLock());
    Root()->UnlinkChildNode(frame);
    frame->Destroy();
  });
  auto* self = static_cast<Jx_WinAccessible*>(acc);
  started = true;
  // HasNode can be true and the node gone by the next call, so the loop accepts 21 or 0. A number
  // in between would mean a half-removed frame had been seen.
  while (self->HasNode()) {
    int32_t count = -1;
    acc->get_accChildCount(&count);
    EXPECT_TRUE(count == 21 || count == 0);
    VARIANT role;
    acc->get_accRole(I4(0), &role);
  }
  killer.join();
  int32_t count = -1;
  acc->get_accChildCount(&count);
  EXPECT_EQ(count, 0);
  acc->Release();
}

// A protected object (an edit in password mode, or the state script set)
// says so in its state and never hands its value out: not through the
// value, the value property, the value pattern nor the edit's text, which
// is its mask characters (whose places the caret and selection give).
TEST_F(Form, PasswordsAreProtectedAndNeverRead) {
  auto* frame = Add(Root(), new Jx_SGContainerNode());
  auto* input = Add(frame, new Jx_SGInputNode());
  auto* text = Add(frame, new Jx_SGTextNode());
  // Both nodes hold "secret" in script, so a leak on either road shows up as that word.
  for (Jx_SGNode* node : {static_cast<Jx_SGNode*>(input), static_cast<Jx_SGNode*>(text)}) {
    v8::HandleScope scope(m_pIsolate);
    Give(node)->Set(m_pIsolate->GetCurrentContext(), v8::String::NewFromUtf8Literal(m_pIsolate, "value"),
                    v8::String::NewFromUtf8Literal(m_pIsolate, "secret")).Check();
  }
  const auto value = [&](Jx_SGNode* node) {
    BSTR b = nullptr;
    Object(node)->get_accValue(I4(0), &b);
    std::string out = Utf8(b);
    SysFreeString(b);
    VARIANT v;
    static_cast<Jx_WinAccessible*>(node->GetAccessible())->GetPropertyValue(UIA_ValueValuePropertyId, &v);
    // Joins both roads to the value: the direct call before the bar, the property after it. A lone
    // "|" therefore means two empty strings; a null would read "<null>" and a property of another
    // type "-".
    out += "|" + (v.vt == VT_BSTR ? Utf8(v.bstrVal) : std::string("-"));
    VariantClear(&v);
    return out;
  };
  const auto state = [&](Jx_SGNode* node) {
    VARIANT v;
    Object(node)->get_accState(I4(0), &v);
    return (static_cast<uint32_t>(v.lVal) & STATE_SYSTEM_PROTECTED) != 0;
  };
  for (int on : {0, 1}) {
    Switch(on);
    // The first round leaves password mode on, so each round starts by switching it off.
    input->m_pInputContext->m_bPassword = 0;
    text->SetAccessibileState(STATE_SYSTEM_PROTECTED, 0);
    EXPECT_FALSE(state(input)) << on;
    EXPECT_EQ(value(input), on ? "|" : "secret|secret") << "switch on: script gives values";
    input->m_pInputContext->SetPassword(1);
    EXPECT_TRUE(state(input)) << on;
    EXPECT_EQ(value(input), "|") << on;
    IJxAccessibleText* edit = nullptr;
    ASSERT_EQ(Object(input)->QueryInterface(IID_IJxAccessibleText, reinterpret_cast<void**>(&edit)), S_OK);
    input->m_pInputContext->SetValue(Jx_XString(u"pw"), 0);
    BSTR shown = nullptr;
    EXPECT_EQ(edit->GetText(&shown), S_OK);
    EXPECT_EQ(Utf8(shown), "**") << on;
    SysFreeString(shown);
    int32_t caret = 5, a = 1, b = 2;
    EXPECT_EQ(edit->SetSelection(0, 1), S_OK);
    EXPECT_EQ(edit->GetCaret(&caret), S_OK);
    EXPECT_EQ(edit->GetSelection(&a, &b), S_OK);
    // Packs three answers into one number: caret 1, start 0, end 1 give 101. The starting values
    // 5, 1 and 2 would give 512, so an answer that was not written shows up.
    EXPECT_EQ(caret * 100 + a * 10 + b, 101) << on;
    edit->Release();
    // Empties the edit again so that the next round starts without the typed text.
    input->m_pInputContext->SetValue(Jx_XString(), 0);
    if (on) {
      // Script's own protected state: the value is held back too.
      text->SetAccessibileState(STATE_SYSTEM_PROTECTED, 1);
      EXPECT_TRUE(state(text));
      EXPECT_EQ(value(text), "|");
    }
  }
}

// The edit side: caret and selection in UTF-16 units of the value (a CR LF
// pair counts two), clamped; offered by input nodes only; a gone node
// answers S_FALSE.
TEST_F(Form, EditCaretAndSelection) {
  auto* frame = Add(Root(), new Jx_SGContainerNode());
  auto* input = Add(frame, new Jx_SGInputNode());
  auto* text = Add(frame, new Jx_SGTextNode());
  input->m_pInputContext->SetValue(Jx_XString(u"ab\r\ncd"), 0);
  IJxAccessibleText* edit = nullptr;
  // A text node refuses the interface outright, so a client can tell an edit by asking for it.
  EXPECT_EQ(Object(text)->QueryInterface(IID_IJxAccessibleText, reinterpret_cast<void**>(&edit)), E_NOINTERFACE);
  ASSERT_EQ(Object(input)->QueryInterface(IID_IJxAccessibleText, reinterpret_cast<void**>(&edit)), S_OK);
  const struct {
    // The caret goes to the second offset, while the selection is reported in order: 5 to 1 gives
    // start 1, end 5, caret 1. The text has 6 units, so -3 and 99 are held to 0 and 6.
    int32_t from, to, start, end, caret;
  } cases[] = {{5, 1, 1, 5, 1}, {0, 6, 0, 6, 6}, {-3, 99, 0, 6, 6}, {2, 2, 2, 2, 2}};
  for (const auto& c : cases) {
    ASSERT_EQ(edit->SetSelection(c.from, c.to), S_OK);
    int32_t start = -1, end = -1, caret = -1;
    EXPECT_EQ(edit->GetSelection(&start, &end), S_OK);
    EXPECT_EQ(edit->GetCaret(&caret), S_OK);
    EXPECT_EQ(start, c.start) << c.from << ".." << c.to;
    EXPECT_EQ(end, c.end) << c.from << ".." << c.to;
    EXPECT_EQ(caret, c.caret) << c.from << ".." << c.to;
  }
  EXPECT_EQ(edit->GetCaret(nullptr), E_INVALIDARG);
  BSTR shown = nullptr;
  EXPECT_EQ(edit->GetText(&shown), S_OK);
  EXPECT_EQ(Utf8(shown), "ab\r\ncd") << "the units the offsets count";
  SysFreeString(shown);
  // The edit interface still holds a reference to the object, so the call after the node's death
  // is allowed and answers S_FALSE.
  frame->UnlinkChildNode(input);
  input->Destroy();
  int32_t caret = 0;
  EXPECT_EQ(edit->GetCaret(&caret), S_FALSE);
  edit->Release();
}

// A form of 10,000 elements: counts, the last child, ids past the end,
// one enumeration of them all, and navigation bounded by the count.
TEST_F(Form, TenThousandNodes) {
  auto* frame = Add(Root(), new Jx_SGContainerNode());
  constexpr int kCount = 10000;
  for (int i = 0; i < kCount; ++i) Add(frame, new Jx_SGTextNode());
  IAccessible* acc = Object(frame);
  int32_t count = 0;
  EXPECT_EQ(acc->get_accChildCount(&count), S_OK);
  EXPECT_EQ(count, kCount);
  for (int32_t id : {1, kCount}) {
    IDispatch* child = nullptr;
    EXPECT_EQ(acc->get_accChild(I4(id), &child), S_OK) << id;
    if (child) child->Release();
  }
  // One past the end, far past it, and negative: each must fail and leave null, so that no caller
  // releases a wrong pointer.
  for (int32_t id : {kCount + 1, 65536, -1}) {
    IDispatch* child = nullptr;
    EXPECT_NE(acc->get_accChild(I4(id), &child), S_OK) << id;
    EXPECT_EQ(child, nullptr);
  }
  // Reached by a cast and not by QueryInterface, so no reference is added and none is released.
  auto* list = static_cast<IEnumVARIANT*>(static_cast<Jx_WinAccessible*>(acc));
  list->Reset();
  // Ten spare places let a count that runs past the end show up in fetched.
  std::vector<VARIANT> all(kCount + 10);
  uint32_t fetched = 0;
  list->Next(static_cast<uint32_t>(all.size()), all.data(), &fetched);
  EXPECT_EQ(fetched, static_cast<uint32_t>(kCount));
  for (uint32_t i = 0; i < fetched; ++i) VariantClear(&all[i]);
  VARIANT next;
  // Navigation has the same limit as the ids: 9999 leads to 10000, and from 10000 there is nothing
  // further.
  EXPECT_EQ(acc->accNavigate(NAVDIR_NEXT, I4(kCount - 1), &next), S_OK);
  EXPECT_EQ(next.lVal, kCount);
  EXPECT_EQ(acc->accNavigate(NAVDIR_NEXT, I4(kCount), &next), S_FALSE);
}

// Bursts of deferred events from several threads while one of the nodes
// dies: every event is posted with its node's element handle, the window
// thread's look-up drops those of the gone node and delivers the rest.
TEST_F(Form, EventBurstsFromSeveralThreads) {
  Switch(1);
  auto* frame = Add(Root(), new Jx_SGContainerNode());
  auto* live = Add(frame, new Jx_SGControlNode());
  auto* doomed = Add(frame, new Jx_SGControlNode());
  for (Jx_SGNode* node : {static_cast<Jx_SGNode*>(live), static_cast<Jx_SGNode*>(doomed)}) {
    // Deferred events name their node by this handle, and one without a handle posts nothing. The
    // handles are made before the threads start, so the threads only read them.
    node->SetElementHandle(Jx_ElementHandleManager::CreateHandle(node));
    ASSERT_NE(node->GetElementHandle(), 0u);
  }
  constexpr int kThreads = 4, kEach = 500;
  std::atomic<int> go{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      while (!go.load()) std::this_thread::yield();
      // Odd threads notify the live node and even ones the doomed node, so each receives 2 x 500 =
      // 1000 events. The last argument of 0 asks for the deferred form.
      for (int i = 0; i < kEach; ++i) (t % 2 ? live : doomed)->NotifyEvent(EVENT_OBJECT_NAMECHANGE, 0, 0);
    });
  }
  go = 1;
  // Joined before the node is destroyed, because the threads use its plain pointer. Its events are
  // then all posted but not yet delivered.
  for (auto& thread : threads) thread.join();
  {
    Jx_AutoLock lock(m_Window.m_Graph.GetLock());
    frame->UnlinkChildNode(doomed);
    doomed->Destroy();
  }
  // All 2000 are in the queue, those of the dead node included; posting does not sort them out.
  ASSERT_EQ(m_Window.m_Posted.size(), static_cast<size_t>(kThreads * kEach));
  for (const auto& posted : m_Window.m_Posted) {
    EXPECT_EQ(posted.id, 1795u);
    // The second parameter carries the address of a heap record. Whoever takes the message owns
    // it, so it is deleted below whether or not the node was found.
    auto* record = reinterpret_cast<Jx_NotifyEventRecord*>(static_cast<intptr_t>(posted.p2));
    // The handle is resolved here, at delivery. A dead node's handle finds nothing and the event
    // is dropped, so no pointer to the node is ever followed.
    JxSGProcessNotifyByHandle(&m_Window, static_cast<uint32_t>(posted.p1), record->event, record->child);
    delete record;
  }
  // The entries now hold addresses of deleted records, so they are thrown away at once.
  m_Window.m_Posted.clear();
  // Two of the four threads served the live node: 4 / 2 x 500 = 1000 events reach the sink.
  EXPECT_EQ(g_events.size(), static_cast<size_t>(kThreads / 2 * kEach));
  for (const Event& e : g_events) EXPECT_EQ(e.event, EVENT_OBJECT_NAMECHANGE);
}

}  // namespace
