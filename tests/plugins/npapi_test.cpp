// The NPAPI backend with the in-tree test plug-in registered in a registry
// store of a temporary HOME: the lookup by MIME type, the instance's
// parameters and lifecycle, the browser functions' answers, windowless
// painting, the "src" stream in pieces and as a file, script and plug-in
// calling each other, and work handed to the UI thread.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <v8.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "basic/jx_buffer.h"
#include "npapi/npapi_test_setup.h"
#include "plugin_test_host.h"
#include "plugins/jx_npapibrowser.h"
#include "plugins/jx_npapicomponent.h"
#include "plugins/jx_npapiinstance.h"
#include "plugins/jx_pluginobjecthandlemanager.h"
#include "plugins/jx_pluginobjectwrapper.h"
#include "plugins/jx_wrapperscript.h"
#include "port/jx_port_resource.h"
#include "render/jx_rawimage.h"

namespace {

// Directory made once for the suite and removed at its end. Tests build paths below it, such as
// /text.so and /tmp.
std::string g_home;

// The record belongs to the plug-in and lives on from test to test, so what one test leaves in it
// is there for the next. SetUp asserts that it is not null before a test body follows the pointer.
JxTestNpState* State() { return JxTestNpapiPluginState(); }

// Turns a variant into text that a table of cases can hold. A string is copied by its stored
// length, as an NPString need not end in a zero byte. Other types give their number in angle
// brackets: an object reads "<6>", void reads "<0>".
std::string Text(const NPVariant& v) {
  return v.type == NPVariantType_String
             ? std::string(v.value.stringValue.UTF8Characters, v.value.stringValue.UTF8Length)
             : "<" + std::to_string(v.type) + ">";
}

// Runs each test against the real host code and the test plug-in. Every test must end with its
// instances destroyed: TearDown compares both the host's count and the plug-in's own count with
// zero.
class Npapi : public PluginHostSuite {
 protected:
  static void SetUpTestSuite() {
    // The home has to be there before the base suite starts, and TearDownTestSuite goes the other
    // way round, deleting it only after the base has finished.
    g_home = JxTestNpapiHome();
    PluginHostSuite::SetUpTestSuite();
  }
  static void TearDownTestSuite() {
    PluginHostSuite::TearDownTestSuite();
    std::filesystem::remove_all(g_home);
  }
  void SetUp() override {
    PluginHostSuite::SetUp();
    ASSERT_NE(State(), nullptr);
    // Several tests compare the whole call list, so calls of an earlier test must not remain.
    // Other fields are not reset here; a test that depends on a fresh "file" or "asyncThread"
    // clears it itself.
    State()->calls.clear();
  }
  void TearDown() override {
    PluginHostSuite::TearDown();
    // Counted after the base's TearDown, so an instance that is closed only there is not reported.
    // The host's count and the plug-in's are separate, which shows an instance that one side has
    // dropped and the other still holds.
    EXPECT_EQ(Jx_NpapiInstance::GetLiveCount(), 0);
    EXPECT_EQ(State()->live, 0);
  }
  // A wrapper with the MIME type and attributes (name, value) set as
  // script sets them, at 10,20 sized 40x30.
  Jx_SGWrapperNode* Node(const char16_t* mime, std::vector<std::pair<const char16_t*, const char*>> attributes,
                         int windowed = 0) {
    Jx_SGWrapperNode* node = Wrapper(nullptr, mime, windowed);
    // The rectangle is given by its edges, not its size: 50 - 10 = 40 wide and 50 - 20 = 30 high.
    // The painting tests rely on these numbers.
    node->SetBoundRect(Jx_Rect{10, 20, 50, 50});
    // Each value is script source, evaluated by Run, so "'1'" gives a string and "5" gives a
    // number. Attributes are set before the component is created because the plug-in gets its
    // parameters at creation.
    for (auto& [name, script] : attributes) node->m_WrapperObject.SetAttribute(name, Run(script));
    return node;
  }
  // Null when the wrapper has no component or one of another kind, so call it only after
  // CreateWrapperComponent has answered 0.
  Jx_NpapiComponent* Component(Jx_SGWrapperNode* node) {
    return dynamic_cast<Jx_NpapiComponent*>(node->m_WrapperObject.GetComponent());
  }
  // The function table the plug-in received from the host. Tests call through it just as the
  // plug-in would.
  NPNetscapeFuncs* B() { return State()->browser; }
  NPP Npp() { return State()->lastInstance; }
};

TEST_F(Npapi, LookupFindsEachListedTypeAndPassesOverBrokenEntries) {
  struct Case {
    const char16_t* mime;
    // The library expected to be found, or null when the lookup must fail.
    const char* library;
  } cases[] = {
      {u"application/x-jx-test", JX_TEST_NPAPI},
      {u"APPLICATION/X-JX-FIRST", JX_TEST_NPAPI},
      {u"application/x-jx-noentry", JX_TEST_NPAPI_NOENTRY},
      {u"application/x-unknown", nullptr},
      {u"", nullptr},
      {u" ", nullptr},
      {u"application/x-jx", nullptr},
  };
  for (const Case& c : cases) {
    // A new path for each case, so that a failed lookup cannot pass or fail because of what the
    // previous case left in it.
    Jx_XString path;
    // The upper-case type must be found too, while "application/x-jx", a mere beginning of listed
    // types, must not. The library without entry points is still found here; it fails only when a
    // component is created from it.
    EXPECT_EQ(JxNpFindPluginPath(c.mime, path), c.library ? 0 : -1) << Jx_XString(c.mime).ToUtf8();
    EXPECT_EQ(path.ToUtf8(), c.library ? c.library : "");
  }
  Jx_XString types;
  bool found = false;
  // Two answers are kept apart: the return value tells whether the file could be read, "found"
  // whether it holds the string. The next query succeeds with 0 and still finds nothing.
  EXPECT_EQ(JxPortReadFileVersionString(Jx_XString::FromUtf8(JX_TEST_NPAPI), "040904E4", "MIMEType", types, &found), 0u);
  EXPECT_TRUE(found);
  // Each type stands between its own bars, which is what lets a whole type be told from a part of
  // a longer one.
  EXPECT_EQ(types.ToUtf8(), "|application/x-jx-first||application/x-jx-test| ");
  EXPECT_EQ(JxPortReadFileVersionString(Jx_XString::FromUtf8(JX_TEST_NPAPI), "04090000", "MIMEType", types, &found), 0u);
  EXPECT_FALSE(found);
  EXPECT_NE(JxPortReadFileVersionString(Jx_XString::FromUtf8(g_home + "/text.so"), "040904E4", "MIMEType", types,
                                        &found),
            0u);
}

TEST_F(Npapi, CreateFailuresAnswerMinusOne) {
  struct Case {
    const char16_t* mime;
    const char* attribute;
  } cases[] = {
      {u"application/x-unknown", nullptr},      // no plug-in after the walk
      {u"application/x-jx-noentry", nullptr},   // no entry points
      {u"application/x-jx-test", "'new'"},      // NPP_New fails
      {u"application/x-jx-test", "'setwindow'"},
  };
  for (const Case& c : cases) {
    std::vector<std::pair<const char16_t*, const char*>> attributes;
    // The "fail" attribute tells the test plug-in which of its calls is to fail. Cases without it
    // fail before the plug-in makes an instance.
    if (c.attribute) attributes.push_back({u"fail", c.attribute});
    Jx_SGWrapperNode* node = Node(c.mime, attributes);
    // Wherever creation stops, the outcome must be the same: -1, a wrapper that is not loaded and
    // no instance left behind.
    EXPECT_EQ(node->m_WrapperObject.CreateWrapperComponent(), -1);
    EXPECT_EQ(node->m_WrapperObject.IsLoaded(), 0);
    EXPECT_EQ(Jx_NpapiInstance::GetLiveCount(), 0);
  }
  // The one whose window failed was destroyed again.
  EXPECT_EQ(State()->calls.back(), "destroy");
  Jx_SGWrapperNode* none = Node(u"application/x-jx-test", {{u"scriptable", "'none'"}});
  EXPECT_EQ(none->m_WrapperObject.CreateWrapperComponent(), -1);
}

TEST_F(Npapi, LoadsWithTheTablesAndParametersInOrder) {
  // "count" is a number while its neighbours are strings. It is missing from the names expected
  // below, so only the string attributes reach the plug-in, in the order they were set.
  Jx_SGWrapperNode* node = Node(u"application/x-jx-test", {{u"alpha", "'1'"}, {u"count", "5"}, {u"beta", "'two'"}});
  node->m_WrapperObject.SetCode(u"Main.class");
  Jx_WrapperScript* script = Jx_WrapperScript::Of(&node->m_WrapperObject, true);
  // The binding becomes one more parameter, named after the event. Its value is a script line
  // built from the other two fields: 2 gives frames[2] and "grid1" gives get_item("grid1").
  script->m_Bindings.Add(Jx_WrapperEventBinding{u"onready", u"grid1", 2});
  // Installed before it is made, then made normally.
  EXPECT_EQ(node->m_WrapperObject.IsInstalled(), 1);
  ASSERT_EQ(node->m_WrapperObject.CreateWrapperComponent(), 0);
  EXPECT_EQ(node->m_WrapperObject.IsLoaded(), 1);
  // The size field tells a reader of an NPAPI table how far its entries go, so these numbers
  // change when a function is added to either table.
  EXPECT_EQ(State()->pluginFuncsSize, 160);
  EXPECT_EQ(B()->size, 424);
  EXPECT_EQ(B()->version, 24);
  EXPECT_EQ(State()->mime, "application/x-jx-test");
  EXPECT_EQ(State()->mode, NP_EMBED);
  const std::vector<std::string> names{"code", "alpha", "beta", "onready"};
  const std::vector<std::string> values{
      "Main.class", "1", "two",
      "_pApplication.mainframe.frames[2].form.components.get_item(\"grid1\")._events.get_item(\"onready\").call();"};
  EXPECT_EQ(State()->argn, names);
  EXPECT_EQ(State()->argv, values);
  // A windowless plug-in has no drawing context before it is placed.
  EXPECT_EQ(State()->calls, (std::vector<std::string>{"new", "setwindow 2 0x0 null"}));
  EXPECT_EQ(Jx_NpapiInstance::GetLiveCount(), 1);
  // Closed by the component and again when it is deleted: one destroy.
  Jx_NpapiComponent* c = Component(node);
  // Closing first takes the window away with a null record and then destroys the instance, hence
  // the second "setwindow" before "destroy". The repeated Close must add no call.
  c->Close(0);
  c->Close(0);
  EXPECT_EQ(State()->calls, (std::vector<std::string>{"new", "setwindow 2 0x0 null", "setwindow 2 0x0 null", "destroy"}));
  EXPECT_EQ(Jx_NpapiInstance::GetLiveCount(), 0);
}

TEST_F(Npapi, BrowserFunctionAnswers) {
  Jx_SGWrapperNode* node = Node(u"application/x-jx-test", {{u"alpha", "'1'"}});
  ASSERT_EQ(node->m_WrapperObject.CreateWrapperComponent(), 0);
  NPP npp = Npp();
  EXPECT_STREQ(B()->uagent(npp), "drovana BAppletComp");
  // getvalue: (variable, error, the value written as a byte or int).
  struct Case {
    // A plain int, so that the table can also hold 99, which is no listed variable.
    int variable;
    NPError error;
    int value;
  } cases[] = {
      {NPNVxDisplay, NPERR_GENERIC_ERROR, -1},  // headless: no X display
      {NPNVxtAppContext, NPERR_GENERIC_ERROR, -1},
      {NPNVToolkit, NPERR_NO_ERROR, 2},
      {NPNVSupportsXEmbedBool, NPERR_NO_ERROR, 1},
      {NPNVPluginElementNPObject, NPERR_NO_ERROR, -1},
      {NPNVSupportsWindowless, NPERR_NO_ERROR, 1},
      {NPNVprivateModeBool, NPERR_NO_ERROR, 0},
      {99, NPERR_GENERIC_ERROR, -1},
  };
  for (const Case& c : cases) {
    // Starts with all bits set, so that an answer which writes nothing can be recognised
    // afterwards as -1.
    int64_t value = -1;
    EXPECT_EQ(B()->getvalue(npp, static_cast<NPNVariable>(c.variable), &value), c.error) << c.variable;
    // The toolkit answer fills four bytes, the flags only one. A flag of 1 leaves 0xFF in the
    // seven upper bytes, so the mask is needed to get 1 back. An untouched value stays -1, which
    // the table also expects of one variable that reports no error.
    const int written = c.variable == NPNVToolkit ? static_cast<int>(static_cast<int32_t>(value))
                        : value == -1            ? -1
                                                 : static_cast<int>(value & 0xFF);
    EXPECT_EQ(written, c.value) << c.variable;
  }
  NPObject *a = nullptr, *b = nullptr;
  ASSERT_EQ(B()->getvalue(npp, NPNVWindowNPObject, &a), NPERR_NO_ERROR);
  ASSERT_EQ(B()->getvalue(npp, NPNVWindowNPObject, &b), NPERR_NO_ERROR);
  // Each request makes a new object, so a plug-in cannot compare window objects by address. With a
  // count of 2, the caller's own release does not free it.
  EXPECT_NE(a, b);
  EXPECT_EQ(a->referenceCount, 2u);
  // getvalueforurl: the cookie text is empty, the proxy "DIRECT".
  char* text = nullptr;
  // Preset to 99, so the empty cookie passes only if the length was really written as 0. The text
  // is the host's allocation and goes back through memfree.
  uint32_t length = 99;
  EXPECT_EQ(B()->getvalueforurl(npp, NPNURLVCookie, "http://x/", &text, &length), NPERR_NO_ERROR);
  EXPECT_EQ(std::string(text, length), "");
  B()->memfree(text);
  EXPECT_EQ(B()->getvalueforurl(npp, NPNURLVProxy, "http://x/", &text, &length), NPERR_NO_ERROR);
  EXPECT_EQ(std::string(text, length), "DIRECT");
  B()->memfree(text);

  // Host object properties: (name, has, value).
  struct Property {
    const char* name;
    bool has;
    const char* value;
  } properties[] = {
      {"location", true, "about:blank"}, {"LOCATION", true, "about:blank"}, {"ALPHA", true, "1"},
      {"document", true, "<6>"},         {"nothing", false, "<0>"},
  };
  // Names of host properties match without regard to case, and "ALPHA" reaches the attribute
  // "alpha" set on this node. For an unknown name hasproperty says no, yet getproperty still
  // succeeds and gives void, "<0>".
  for (const Property& p : properties) {
    NPIdentifier id = B()->getstringidentifier(p.name);
    EXPECT_EQ(B()->hasproperty(npp, a, id), p.has) << p.name;
    NPVariant v;
    EXPECT_TRUE(B()->getproperty(npp, a, id, &v));
    EXPECT_EQ(Text(v), p.value) << p.name;
    // A string or object in the variant is owned by the caller and has to be released in each
    // round.
    B()->releasevariantvalue(&v);
  }
  // Bad input: a null object, a null instance, an identifier that is none.
  NPVariant v;
  // The two nulls differ: without an object the call fails, without an instance it succeeds and
  // gives void.
  EXPECT_FALSE(B()->getproperty(npp, nullptr, B()->getstringidentifier("location"), &v));
  EXPECT_TRUE(B()->getproperty(nullptr, a, B()->getstringidentifier("location"), &v));
  EXPECT_EQ(v.type, NPVariantType_Void);
  int bogus = 0;
  // The address of a local variable was never handed out as an identifier. It must be turned down
  // by looking it up, not by reading what it points to.
  EXPECT_FALSE(B()->identifierisstring(&bogus));
  EXPECT_EQ(B()->utf8fromidentifier(&bogus), nullptr);
  EXPECT_FALSE(B()->hasmethod(npp, nullptr, B()->getstringidentifier("x")));
  EXPECT_FALSE(B()->removeproperty(npp, a, B()->getstringidentifier("x")));
}

TEST_F(Npapi, IdentifiersAreInternedAndGoWithTheLastInstance) {
  Jx_SGWrapperNode* node = Node(u"application/x-jx-test", {});
  ASSERT_EQ(node->m_WrapperObject.CreateWrapperComponent(), 0);
  // The same text gives the same pointer, so identifiers can be compared directly. Case counts
  // here, unlike in the lookup of host properties.
  NPIdentifier x = B()->getstringidentifier("x");
  EXPECT_EQ(x, B()->getstringidentifier("x"));
  EXPECT_NE(x, B()->getstringidentifier("X"));
  EXPECT_EQ(B()->getintidentifier(5), B()->getstringidentifier(""));
  EXPECT_TRUE(B()->identifierisstring(x));
  EXPECT_EQ(B()->intfromidentifier(x), 0);
  NPUTF8* name = B()->utf8fromidentifier(x);
  EXPECT_STREQ(name, "x");
  B()->memfree(name);
  const char* names[] = {"p", "q"};
  NPIdentifier out[2] = {nullptr, nullptr};
  B()->getstringidentifiers(names, 2, out);
  EXPECT_EQ(out[0], nullptr);
  EXPECT_GT(JxNpGetIdentifierCount(), 0);
  // This is the only instance, so closing it empties the whole table. Identifiers do not outlast
  // the last instance and must be asked for again by a later one.
  Component(node)->Close(0);
  EXPECT_EQ(JxNpGetIdentifierCount(), 0);
  // An identifier of before is refused, not followed.
  EXPECT_FALSE(B()->identifierisstring(x));
  EXPECT_EQ(B()->utf8fromidentifier(x), nullptr);
}

TEST_F(Npapi, WindowlessPaintingClearsThenPaintsInTheEventOrder) {
  Jx_SGWrapperNode* node = Node(u"application/x-jx-test", {{u"paint", "'once'"}});
  ASSERT_EQ(node->m_WrapperObject.CreateWrapperComponent(), 0);
  Jx_NpapiComponent* c = Component(node);
  // Gives the plug-in its place, size and drawing context; before this the window is 0x0 with a
  // null context.
  c->UpdatePosition();
  EXPECT_EQ(State()->calls.back(), "setwindow 2 40x30");
  EXPECT_EQ(State()->window.x, 10);
  EXPECT_EQ(State()->window.y, 20);
  EXPECT_NE(State()->window.window, nullptr);
  State()->calls.clear();
  // Relative to the component, so it starts at 0,0 although the node lies at 10,20.
  const Jx_Rect rect{0, 0, 40, 30};
  c->UpdateImage(&rect);
  EXPECT_EQ(State()->calls, (std::vector<std::string>{"event 71", "event 15"}));
  auto* image = static_cast<Jx_RawImage*>(c->GetImageBuffer());
  ASSERT_NE(image->GetPixels(), nullptr);
  ASSERT_EQ(image->GetWidth(), 40);
  ASSERT_EQ(image->GetHeight(), 30);
  auto pixel = [&](int x, int y) {
    // Rows are found by the stride in bytes and only then is the pointer read as 32-bit pixels.
    // The pixels are fetched anew on each call, so the same lambda serves after the second paint.
    return reinterpret_cast<const uint32_t*>(image->GetPixels() + static_cast<size_t>(y) * image->GetStride())[x];
  };
  // The plug-in paints its left half red and its right half blue. With a width of 40 the border
  // lies between columns 19 and 20, and the points checked touch it and the outer corners.
  EXPECT_EQ(pixel(0, 0), 0xFFFF0000u);
  EXPECT_EQ(pixel(19, 29), 0xFFFF0000u);
  EXPECT_EQ(pixel(20, 0), 0xFF0000FFu);
  EXPECT_EQ(pixel(39, 29), 0xFF0000FFu);
  // The second paint draws nothing: the surface was cleared first.
  c->UpdateImage(&rect);
  EXPECT_EQ(pixel(0, 0), 0u);
  EXPECT_EQ(pixel(39, 29), 0u);
}

TEST_F(Npapi, PaintAskedFromAnotherThreadRunsOnTheUiThreadOnce) {
  Jx_SGWrapperNode* node = Node(u"application/x-jx-test", {});
  ASSERT_EQ(node->m_WrapperObject.CreateWrapperComponent(), 0);
  Jx_NpapiComponent* c = Component(node);
  c->UpdatePosition();
  State()->calls.clear();
  const Jx_Rect rect{0, 0, 40, 30};
  // Joined at once, so calls never overlap; what is tested is only that the caller is not the UI
  // thread.
  auto fromRenderThread = [&] { std::thread([&] { c->UpdateImage(&rect); }).join(); };
  fromRenderThread();
  fromRenderThread();  // asked already: not asked twice
  EXPECT_TRUE(State()->calls.empty());
  Pump();
  // Two requests made before the pump give one paint, which is two events.
  EXPECT_EQ(State()->calls, (std::vector<std::string>{"event 71", "event 15"}));
  // The repaint that follows shows that picture without asking again.
  fromRenderThread();
  Pump();
  // The third request is the repaint caused by the finished paint and is used up without a new
  // one, so the count stays at 2. The fourth paints again, giving 4. Without this step each paint
  // would call for the next without end.
  EXPECT_EQ(State()->calls.size(), 2u);
  fromRenderThread();
  Pump();
  EXPECT_EQ(State()->calls.size(), 4u);
}

// One delivery of a body: how the plug-in is told to answer, and what it must have seen. A null
// "ready" or "write" leaves the attribute out, so the plug-in's default answer applies.
struct StreamCase {
  const char* name;
  const char* ready;
  const char* write;
  int length;
  // The write calls expected, each as offset and length.
  std::vector<std::string> writes;
  // How many bytes from the start of the body the plug-in must have kept; 0 where it refused the
  // piece offered.
  size_t received;
};

// A piece is the smaller of what the plug-in has room for and what is left: 10000 bytes go as
// 4096, 4096 and 1808. An answer of more than was offered moves on only by the offer, so 3000
// leads to offset 3000. Zero room, a stall or a failure ends the delivery instead of trying again.
TEST_F(Npapi, SourceStreamInPieces) {
  const StreamCase cases[] = {
      {"pieces", nullptr, nullptr, 10000, {"write 0 4096", "write 4096 4096", "write 8192 1808"}, 10000},
      {"huge ready", "'2147483647'", nullptr, 10000, {"write 0 10000"}, 10000},
      {"stalled writer ends", nullptr, "'stall'", 10000, {"write 0 4096"}, 0},
      {"failed write ends", nullptr, "'fail'", 10000, {"write 0 4096"}, 0},
      {"over-answer counts what was offered", "'3000'", "'over'", 7000,
       {"write 0 3000", "write 3000 3000", "write 6000 1000"}, 7000},
      {"no room", "'0'", nullptr, 10, {}, 0},
      {"empty body", nullptr, nullptr, 0, {}, 0},
  };
  for (const StreamCase& s : cases) {
    std::vector<std::pair<const char16_t*, const char*>> attributes;
    if (s.ready) attributes.push_back({u"ready", s.ready});
    if (s.write) attributes.push_back({u"write", s.write});
    Jx_SGWrapperNode* node = Node(u"application/x-jx-test", attributes);
    ASSERT_EQ(node->m_WrapperObject.CreateWrapperComponent(), 0);
    std::string bytes(static_cast<size_t>(s.length), '\0');
    // The letters repeat every 26 bytes, which does not divide the piece sizes. Offset 4096 holds
    // 'o', so a piece sent from the wrong offset would show in the received text.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>('a' + i % 26);
    State()->calls.clear();
    Component(node)->GetInstance()->DeliverSourceStream(u"http://host/data.bin",
                                                         Jx_Buffer(bytes.data(), static_cast<int>(bytes.size())));
    std::vector<std::string> writes;
    // Only the writes are compared, as the list also holds the other stream calls. "newstream"
    // must come first even when the body is empty.
    for (const std::string& call : State()->calls)
      if (call.rfind("write", 0) == 0) writes.push_back(call);
    EXPECT_EQ(State()->calls.front(), "newstream " + std::to_string(s.length)) << s.name;
    EXPECT_EQ(writes, s.writes) << s.name;
    EXPECT_EQ(State()->received, bytes.substr(0, s.received)) << s.name;
    Component(node)->Close(0);
  }
}

TEST_F(Npapi, SourceStreamAsFileIsPrivateAndGoesWithTheInstance) {
  struct Case {
    const char* stream;
    const char16_t* address;
    const char* extension;
    // Whether the plug-in also gets the data by write calls: so for "asfile", not for
    // "asfileonly".
    bool pieces;
  } cases[] = {
      {"'asfile'", u"http://host/a/data.txt", "\\.txt", true},
      {"'asfileonly'", u"http://host/clip.jpeg", "\\.jpeg", false},
      {"'asfile'", u"http://host/a.b/c", "", true},           // a separator is no extension
      {"'asfile'", u"http://host/file.toolong", "", true},   // more than 4 characters
      {"'asfile'", u"http://host/x.y", "", true},            // fewer than 2
  };
  for (const Case& c : cases) {
    Jx_SGWrapperNode* node = Node(u"application/x-jx-test", {{u"stream", c.stream}});
    ASSERT_EQ(node->m_WrapperObject.CreateWrapperComponent(), 0);
    State()->calls.clear();
    // Otherwise the path of the previous round could stand in for one that was never delivered.
    State()->file.clear();
    Component(node)->GetInstance()->DeliverSourceStream(c.address, Jx_Buffer("payload", 7));
    // Copied because the path is needed again after the instance is closed.
    const std::string file = State()->file;
    EXPECT_TRUE(std::regex_match(file, std::regex(g_home + "/tmp/bqpi_tp_[0-9a-z]{8}" + c.extension)))
        << Jx_XString(c.address).ToUtf8() << " -> " << file;
    std::ifstream in(file);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "payload");
    struct stat st {};
    // lstat does not follow links, so a symbolic link in place of the file would fail the check
    // for a regular file. Mode 0600 leaves it readable and writable by its owner only.
    ASSERT_EQ(lstat(file.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(std::count(State()->calls.begin(), State()->calls.end(), "write 0 7"), c.pieces ? 1 : 0);
    Component(node)->Close(0);
    // The file lives as long as the instance: readable above while it is open, gone once Close
    // returns.
    EXPECT_FALSE(std::filesystem::exists(file));
  }
  EXPECT_TRUE(std::filesystem::is_empty(g_home + "/tmp"));
}

TEST_F(Npapi, ScriptAndPlugInCallEachOther) {
  Jx_SGWrapperNode* node = Node(u"application/x-jx-test", {});
  Jx_WrapperScript* script = Jx_WrapperScript::Of(&node->m_WrapperObject, true);
  script->m_Bindings.Add(Jx_WrapperEventBinding{u"onready", u"grid1", 0});
  // The handler counts its runs and returns 7, so the test can check both that it ran once and
  // that its result comes back through the plug-in.
  script->m_Handler.SetHandle(u"onready", Run("(function () { globalThis.fired = (globalThis.fired || 0) + 1; return 7; })"));
  ASSERT_EQ(node->m_WrapperObject.CreateWrapperComponent(), 0);
  v8::Local<v8::Value> handle;
  Component(node)->GetComponentHandle(handle);
  ASSERT_TRUE(handle->IsNumberObject());
  // The handle travels as a script number. Going through uint32_t keeps the bits of a value above
  // the int32_t range, where a direct conversion from double would be undefined: 4294967295
  // becomes -1.
  PLUGINOBJECT* top = Jx_PluginObjectHandleManager::GetManager()->FromHandle(
      static_cast<int32_t>(static_cast<uint32_t>(handle.As<v8::NumberObject>()->ValueOf())));
  ASSERT_NE(top, nullptr);
  EXPECT_EQ(top->m_nFlags, JX_PLUGINOBJ_NPAPI | JX_PLUGINOBJ_TOP);

  // Script calls the plug-in's object (the accessors' NPAPI steps).
  v8::Local<v8::Value> result;
  EXPECT_EQ(Jx_PluginObjectWrapper::Accessor_SetAttribute(top, u"value", &result, Run("41")), JX_ACCESSOR_DONE);
  EXPECT_EQ(Jx_PluginObjectWrapper::Accessor_GetAttribute(top, u"value", &result), JX_ACCESSOR_DONE);
  EXPECT_EQ(result->Int32Value(m_Context).FromJust(), 41);
  EXPECT_EQ(Jx_PluginObjectWrapper::Accessor_GetAttribute(top, u"missing", &result), JX_ACCESSOR_NO_MEMBER);

  // The component's own calls: argument 1 names the method or property.
  auto dispatch = [](const v8::FunctionCallbackInfo<v8::Value>& info) {
    auto* c = static_cast<Jx_NpapiComponent*>(info.Data().As<v8::External>()->Value());
    Jx_XString name;
    name.Set(info[1]);
    if (name.ToUtf8() == "title")
      c->GetAttribute(info);
    else
      c->CallMethod(info);
  };
  v8::Local<v8::Function> f =
      v8::Function::New(m_Context, dispatch, v8::External::New(m_Isolate, Component(node))).ToLocalChecked();
  // Builds the argument layout the component reads: a filler at 0, the name at 1, the method's own
  // arguments from 2 on. ToLocalChecked aborts if the call throws, so "nosuch" must answer
  // undefined rather than raise an exception.
  auto call = [&](const char* name, std::vector<v8::Local<v8::Value>> args) {
    std::vector<v8::Local<v8::Value>> argv{v8::Undefined(m_Isolate),
                                           v8::String::NewFromUtf8(m_Isolate, name).ToLocalChecked()};
    argv.insert(argv.end(), args.begin(), args.end());
    return f->Call(m_Context, v8::Undefined(m_Isolate), static_cast<int>(argv.size()), argv.data()).ToLocalChecked();
  };
  auto text = [](v8::Local<v8::Value> v) {
    Jx_XString t;
    t.Set(v);
    return t.ToUtf8();
  };
  EXPECT_EQ(call("add", {Run("2"), Run("3")})->Int32Value(m_Context).FromJust(), 5);
  EXPECT_TRUE(call("nosuch", {})->IsUndefined());
  EXPECT_EQ(text(call("title", {})), "test plug-in");

  // The plug-in evaluates script in the form and calls a binding's handler.
  EXPECT_EQ(call("runScript", {Run("'6 * 7'")})->Int32Value(m_Context).FromJust(), 42);
  const char* binding =
      "'_pApplication.mainframe.frames[0].form.components.get_item(\"grid1\")._events.get_item(\"onready\").call();'";
  // The text has the same form as the "onready" parameter in the load test, with frame 0. It leads
  // to the handler set above, whose 7 is returned.
  EXPECT_EQ(call("fire", {Run(binding)})->Int32Value(m_Context).FromJust(), 7);
  EXPECT_EQ(Run("globalThis.fired")->Int32Value(m_Context).FromJust(), 1);
  // eval through invoke wants exactly one text.
  NPObject* window = nullptr;
  ASSERT_EQ(B()->getvalue(Npp(), NPNVWindowNPObject, &window), NPERR_NO_ERROR);
  NPVariant args[2], out;
  args[0].type = args[1].type = NPVariantType_String;
  args[0].value.stringValue = args[1].value.stringValue = NPString{"1", 1};
  EXPECT_FALSE(B()->invoke(Npp(), window, B()->getstringidentifier("eval"), args, 2, &out));
  NPString source{"1 + 2", 5};
  EXPECT_TRUE(B()->evaluate(Npp(), window, &source, &out));
  EXPECT_EQ(out.type, NPVariantType_Int32);
  EXPECT_EQ(out.value.intValue, 3);

  // Closing lets go of the objects script holds.
  Component(node)->Close(0);
  // The object that script holds outlives the instance, so its link to the plug-in is cut. Later
  // access then answers "not handled", unlike the "no member" of a live object without that name.
  EXPECT_EQ(top->m_pObject, nullptr);
  EXPECT_EQ(Jx_PluginObjectWrapper::Accessor_GetAttribute(top, u"value", &result), JX_ACCESSOR_NOT_HANDLED);
}

TEST_F(Npapi, AsyncCallsRunOnTheUiThread) {
  Jx_SGWrapperNode* node = Node(u"application/x-jx-test", {});
  ASSERT_EQ(node->m_WrapperObject.CreateWrapperComponent(), 0);
  // A default thread id stands for no thread. As long as the field still equals it, the call from
  // the other thread has not run.
  State()->asyncThread = {};
  State()->asyncAtOnce = 0;
  NPVariant out;
  ASSERT_TRUE(Component(node)->GetInstance()->Invoke(B()->getstringidentifier("asyncFromThread"), nullptr, 0, &out));
  // From the UI thread at once; from the plug-in's thread only once the
  // UI thread runs its messages.
  EXPECT_EQ(State()->asyncAtOnce, 1);
  EXPECT_EQ(State()->asyncThread, std::thread::id());
  Pump();
  EXPECT_EQ(State()->asyncThread, std::this_thread::get_id());
  // The data pointer handed over with the call arrives unchanged; here it is the record itself.
  EXPECT_EQ(State()->asyncData, State());
}

}  // namespace
