// The platform services of the script object "drovana" through the engine
// with the real plug-in: loads of each kind against a loopback server and
// from "file://" addresses ending in the script callback, cancels, the
// settings script writes on the platform object, image sizes and
// releases, text measurement and the replacement of the style sheets.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "basic/jx_event.h"
#include "basic/jx_vgfontinfo.h"
#include "common/test_loadswindow.h"
#include "common/test_scratch.h"
#include "framework_fixture.h"
#include "host/jx_error.h"
#include "net/jx_commmanager.h"
#include "net/jx_cookiemanager.h"
#include "net/jx_jobqueue.h"
#include "net/jx_loadrequest.h"
#include "port/http_test_server.h"
#include "port/jx_port_confirm.h"
#include "port/jx_port_http.h"
#include "render/jx_imagecodec.h"
#include "render/jx_rawimage.h"
#include "render/jx_rect.h"
#include "script_loads_fixture.h"
#include "sysutil/jx_systemutil_path.h"
#include "text/jx_sktextutil.h"
#include "window/jx_window.h"

namespace {

using framework_fixture::Script;

std::string Answer(const std::string& body) {
  return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

std::u16string U16(const std::string& utf8) { return JxTestU16(utf8); }

class PlatformServices : public JxScriptLoadsTest {
 protected:
  void SetUp() override {
    JxScriptLoadsTest::SetUp();
    dir = JxTestMakeScratch("platformservices");
    Script(u"var calls = []; function cb() { calls.push(JSON.stringify(Array.from(arguments, a => a === undefined ?"
           u" 'u' : a instanceof ArrayBuffer ? 'bytes:' + a.byteLength : a))); }");
    Script(U16("var F = 'file://" + dir + "';"));
  }
  void TearDown() override {
    JxScriptLoadsTest::TearDown();
    JxTestRemoveScratch(dir);
  }
  void Write(const std::string& name, const std::string& bytes) {
    std::ofstream(dir + "/" + name, std::ios::binary) << bytes;
  }
  void Drain() {
    Jx_PortMsg msg;
    while (JxPortPeekMessage(&msg, nullptr, 0, 0, JX_PM_REMOVE)) JxPortDispatchMessage(&msg);
  }

  std::string dir;
};

// Each kind of load picks its operation and hands it the arguments it
// reads: the callback's argument list tells the kind, the request the
// server saw tells the post data, its type, the referer and the headers.
TEST_F(PlatformServices, StartLoadOverHttpHandsEachKindItsArguments) {
  JxTestHttpServer server([](const std::string& request) -> JxTestReply {
    return {Answer(request.find(" /four ") != std::string::npos ? "four" : "body")};
  });
  Script(U16("var U = '" + server.Url("") + "';"));
  const struct {
    const char16_t* call;
    const char* callback;
    std::vector<std::string> sent;  // texts the request holds
    const char* body;               // what follows the request's head
  } kRows[] = {
      {u"drovana.__startLoad(U + '/t', cb, 'text', 'none', true)", "[0,\"body\",\"u\",\"u\",\"u\",\"u\"]",
       {"GET /t HTTP/1.1\r\n"}, ""},
      // Kind words compare exactly: "Data" is a string load.
      {u"drovana.__startLoad(U + '/t', cb, 'Data', 'no such word', true)", "[0,\"body\",\"u\",\"u\",\"u\",\"u\"]",
       {}, ""},
      {u"drovana.__startLoad(U + '/d', cb, 'data', 'dynamic', true, 'http://app.test/', '{\"a\":1}', 3, false, '', 0,"
       u" 'X-One:1\\r\\n')",
       "[0,\"body\",\"u\",\"u\",\"u\",\"u\",\"u\"]",
       {"Content-Type: application/json\r\n", "Referer: http://app.test/\r\n", "X-One: 1\r\n"}, "{\"a\":1}"},
      // Type 1 posts the Base64 text decoded; an ArrayBuffer posts its bytes.
      {u"drovana.__startLoad(U + '/d', cb, 'data', 'none', true, '', 'QUJD', 1)",
       "[0,\"body\",\"u\",\"u\",\"u\",\"u\",\"u\"]", {"Content-Type: application/octet-stream\r\n"}, "ABC"},
      {u"drovana.__startLoad(U + '/d', cb, 'data', 'none', true, '', new Uint8Array([1, 2, 3]).buffer, 2)",
       "[0,\"body\",\"u\",\"u\",\"u\",\"u\",\"u\"]", {"Content-Type: text/plain\r\n"}, "\x01\x02\x03"},
      // An empty ArrayBuffer or another value posts nothing.
      {u"drovana.__startLoad(U + '/d', cb, 'data', 'none', true, '', new ArrayBuffer(0), 9)",
       "[0,\"body\",\"u\",\"u\",\"u\",\"u\",\"u\"]", {"Content-Type: text/xml\r\n"}, ""},
      {u"drovana.__startLoad(U + '/d', cb, 'data', 'none', true, '', 42)", "[0,\"body\",\"u\",\"u\",\"u\",\"u\",\"u\"]",
       {}, ""},
      // The body arrives as bytes only when the thirteenth argument asks.
      {u"drovana.__startLoad(U + '/four', cb, 'data', 'none', true, '', '', 0, false, '', 0, '', 'ArrayBuffer')",
       "[0,\"bytes:4\",\"u\",\"u\",\"u\",\"u\",\"u\"]", {}, ""},
      {u"drovana.__startLoad(U + '/four', cb, 'data', 'none', true, '', '', 0, false, '', 0, '')",
       "[0,\"four\",\"u\",\"u\",\"u\",\"u\",\"u\"]", {}, ""},
  };
  size_t seen = 0;
  for (const auto& row : kRows) {
    SCOPED_TRACE(Jx_XString(row.call).ToUtf8());
    const std::string id = Script(row.call);
    EXPECT_NE(id, "0");
    EXPECT_NE(id, "threw");
    PumpUntilCalls(1);
    EXPECT_EQ(Calls(), std::vector<std::string>{row.callback});
    const std::vector<std::string> requests = server.Requests();
    ASSERT_EQ(requests.size(), seen + 1);
    const std::string& sent = requests[seen++];
    for (const std::string& text : row.sent) EXPECT_NE(sent.find(text), std::string::npos) << text << "\n" << sent;
    EXPECT_EQ(sent.substr(sent.find("\r\n\r\n") + 4), row.body);
  }
}

TEST_F(PlatformServices, SynchronousAndFileLoadsCallBackBeforeTheyReturn) {
  Write("a.txt", "local");
  Write("d.ssv", "SSV\x1e" "a=1");
  Write("s.css", ".x { color: red; }");
  const struct {
    const char16_t* call;
    const char* answer;  // the result, then the number of calls made by then
    const char* callback;
  } kRows[] = {
      {u"[drovana.__startLoad(F + '/a.txt', cb, 'text', 'none', false), calls.length]", "0,1",
       "[0,\"local\",\"u\",\"u\",\"u\",\"u\"]"},
      {u"[drovana.__startLoad(F + '/d.ssv', cb, 'data', 'none', false), calls.length]", "0,1",
       "[0,\"SSV\\u001ea=1\",\"u\",\"u\",\"u\",\"u\",\"u\"]"},
      {u"[drovana.__startLoad(F + '/none.txt', cb, 'text', 'none', false), calls.length]", "0,1", nullptr},
  };
  for (const auto& row : kRows) {
    SCOPED_TRACE(Jx_XString(row.call).ToUtf8());
    EXPECT_EQ(Script(row.call), row.answer);
    const std::vector<std::string> calls = Calls();
    ASSERT_EQ(calls.size(), 1u);
    if (row.callback)
      EXPECT_EQ(calls[0], row.callback);
    else
      EXPECT_EQ(calls[0].rfind("[-1,", 0), 0u) << calls[0];
  }
  // An asynchronous file load answers its id and calls back later.
  EXPECT_NE(Script(u"drovana.__startLoad(F + '/a.txt', cb, 'text', 'none', true)"), "0");
  EXPECT_TRUE(Calls().empty());
  PumpUntilCalls(1);
  EXPECT_EQ(Calls(), std::vector<std::string>{"[0,\"local\",\"u\",\"u\",\"u\",\"u\"]"});

  // With a local copy of the project, an address below the bootstrap's
  // folder loads from the copy when the file is there.
  platform->m_nLocalCopyMode = 1;
  platform->m_strCmdBootstrapUrl = u"http://app.invalid/app/boot.xml";
  platform->m_strLocalProjectPath = Jx_XString::FromUtf8(dir + "/");
  EXPECT_EQ(Script(u"drovana.__startLoad('http://app.invalid/app/a.txt', cb, 'text', 'none', false)"), "0");
  EXPECT_EQ(Calls(), std::vector<std::string>{"[0,\"local\",\"u\",\"u\",\"u\",\"u\"]"});
  platform->m_nLocalCopyMode = 0;
  platform->m_strCmdBootstrapUrl = Jx_XString();
  platform->m_strLocalProjectPath = Jx_XString();

  // A style sheet loads at once into the list its selector names.
  Script(u"drovana.__clearCssData()");
  EXPECT_EQ(Script(u"drovana.__startLoad(F + '/s.css', cb, 'css', 'none', true, '', '', 11)"), "0");
  EXPECT_EQ(platform->GetCSSStore().GetList(1).GetCount(), 1);
  EXPECT_EQ(platform->GetCSSStore().GetList(1).GetUrl(0).ToUtf8(), "file://" + dir + "/s.css");
  Script(u"drovana.__clearCssData()");
  Calls();
  EXPECT_EQ(loads->GetPendingLoadCount(), 0);
}

TEST_F(PlatformServices, UpdateLoadsOnlyANewerVersion) {
  JxTestHttpServer server([](const std::string&) -> JxTestReply { return {Answer("new file")}; });
  Script(U16("var U = '" + server.Url("") + "';"));
  setenv("TMPDIR", dir.c_str(), 1);
  // No installed version: "2.0" is newer and the file is fetched.
  EXPECT_EQ(Script(u"[drovana.__startLoad(U + '/u.bin', cb, 'update', 'none', false, '', 'FILE', '', false, '2.0'),"
                   u" calls.length]"),
            "0,1");
  EXPECT_EQ(Calls().at(0).rfind("[0,", 0), 0u);
  EXPECT_EQ(server.Requests().size(), 1u);
  // An empty version is never newer: nothing is fetched, nothing calls back.
  EXPECT_EQ(Script(u"drovana.__startLoad(U + '/u.bin', cb, 'update', 'none', false, '', 'FILE', '', false, '')"),
            "0");
  Drain();
  EXPECT_TRUE(Calls().empty());
  EXPECT_EQ(server.Requests().size(), 1u);
  // A folder outside the application's own folders is refused before
  // anything is fetched.
  EXPECT_EQ(Script(U16("drovana.__startLoad(U + '/u.bin', cb, 'update', 'none', false, '', 'FILE', '" + dir +
                       "/', false, '3.0')")),
            "0");
  Drain();
  EXPECT_TRUE(Calls().empty());
  EXPECT_EQ(server.Requests().size(), 1u);
  unsetenv("TMPDIR");
}

TEST_F(PlatformServices, RefusedAndCanceledLoads) {
  Jx_SingleEvent started;
  started.Create(true, false);
  JxTestHttpServer server([&](const std::string&) -> JxTestReply {
    started.Set();
    return {"", true};
  });
  Script(U16("var U = '" + server.Url("") + "';"));
  // An empty address throws and loads nothing.
  for (const char16_t* call : {u"drovana.__startLoad('', cb, 'text')", u"drovana.__getImageSize('', cb)",
                               u"drovana.__getImageViewSize('', cb, 'none', '', true, 1, 1, 'fit')"})
    EXPECT_EQ(Script(u"try { " + std::u16string(call) + u"; 'none' } catch (e) { e.message }"), "Invalid argument")
        << Jx_XString(call).ToUtf8();
  EXPECT_EQ(loads->GetPendingLoadCount(), 0);
  EXPECT_EQ(Script(u"drovana.__cancelLoad(123456)"), "0");

  Script(u"var slow = drovana.__startLoad(U + '/slow', cb, 'text', 'none', true)");
  ASSERT_EQ(started.Wait(), JX_WAIT_OBJECT_0);
  EXPECT_EQ(Script(u"drovana.__cancelLoad(slow)"), "0");
  PumpUntilCalls(1);
  const std::vector<std::string> calls = Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].rfind("[-9,", 0), 0u) << calls[0];
  EXPECT_EQ(loads->GetPendingLoadCount(), 0);
}

// The confirmation dialog as the tests answer it: every question counted.
int& Answer() {
  static int answer = JX_CONFIRM_NO;
  return answer;
}
int& Asked() {
  static int asked = 0;
  return asked;
}
int Questions() {
  const int n = Asked();
  Asked() = 0;
  return n;
}

TEST_F(PlatformServices, SettingsWriteThePlatformObject) {
  JxPortSetConfirmBackEnd([](const Jx_ConfirmRequest&, int& checked) {
    ++Asked();
    checked = 0;
    return Answer();
  });
  using P = Jx_PlatformGlobal;
  const struct {
    const char16_t* call;
    int P::*field;
    int before, after;
  } kRows[] = {
      {u"__setEnableClipboard('FALSE')", &P::m_nClipboardDisabled, 0, 1},
      {u"__setEnableClipboard(false)", &P::m_nClipboardDisabled, 0, 1},
      {u"__setEnableClipboard('')", &P::m_nClipboardDisabled, 1, 0},
      {u"__setEnableClipboard(true)", &P::m_nClipboardDisabled, 1, 0},
      {u"__setEnableScreenCapture('False')", &P::m_nScreenCaptureDisabled, 0, 1},
      {u"__setEnableCookie('no')", &P::m_nCookieDisabled, 1, 0},
      {u"__setEnableCache('false')", &P::m_nCacheDisabled, 0, 0},  // only in design mode
      {u"__setEnableInspector(true)", &P::m_nEnableInspector, 0, 1},
      {u"__setEnableInspector('TRUE')", &P::m_nEnableInspector, 0, 1},
      {u"__setEnableInspector(1)", &P::m_nEnableInspector, 1, 0},
      {u"__setEnableAccessibility(1)", &P::m_nAccessibilityEnabled, 0, 1},
      {u"__setEnableAccessibility('')", &P::m_nAccessibilityEnabled, 1, 0},
      {u"__setAccessibilityType('standard')", &P::m_nAccessibilityType, 1, 0},
      {u"__setAccessibilityType('sensereader')", &P::m_nAccessibilityType, 0, 1},
      {u"__setAccessibilityType('Standard')", &P::m_nAccessibilityType, 0, 2},
      {u"__setFileSecureLevel('ALL')", &P::m_nFileSecureLevel, 1, 0},
      {u"__setFileSecureLevel('0')", &P::m_nFileSecureLevel, 1, 0},
      {u"__setFileSecureLevel('')", &P::m_nFileSecureLevel, 0, 1},
      {u"__setNetworkSecureLevel('all')", &P::m_nNetworkSecureLevel, 1, 0},
      {u"__setNetworkSecureLevel('private')", &P::m_nNetworkSecureLevel, 0, 1},
      {u"__setMouseHovertime('750')", &P::m_nMouseHoverDelay, 500, 750},
      {u"__setHttpTimeout(-5)", &P::m_nHttpTimeout, 30, 0},
      {u"__setHttpTimeout(12.9)", &P::m_nHttpTimeout, 30, 12},
      {u"__setUseHttpKeepAlive('x')", &P::m_nKeepAlive, 0, 1},
      {u"__setUseHttpKeepAlive(0)", &P::m_nKeepAlive, 1, 0},
  };
  for (const auto& row : kRows) {
    platform->*row.field = row.before;
    EXPECT_EQ(Script(u"String(drovana." + std::u16string(row.call) + u")"), "undefined");
    EXPECT_EQ(platform->*row.field, row.after) << Jx_XString(row.call).ToUtf8();
  }
  platform->m_nDesignMode = 1;
  Script(u"drovana.__setEnableCache('false')");
  platform->m_nDesignMode = 0;
  EXPECT_EQ(platform->m_nCacheDisabled, 1);
  platform->m_nCacheDisabled = 0;
  platform->m_nFileSecureLevel = 1;
  platform->m_nNetworkSecureLevel = 1;
  platform->m_nHttpTimeout = 30;
  platform->m_nMouseHoverDelay = 500;

  // Global values and script texts.
  EXPECT_EQ(Script(u"drovana.__appendGlobalScript('gx', 5); typeof gx + gx"), "number5");
  EXPECT_EQ(Script(u"drovana.__removeGlobalScript('gx'); typeof gx"), "undefined");
  EXPECT_EQ(Script(u"drovana.__executeScript('x.js', '[1, 2].length + 1')"), "3");
  EXPECT_EQ(Script(u"String(drovana.__executeScript('x.js', 'undefined'))"), "undefined");
  // Nothing serves the protocol, nothing loads from a missing file.
  EXPECT_EQ(Script(u"[drovana.__isRuntimeProtocol('nothing'), drovana.__setProtocolVar('nothing', 'a', 'b')]"),
            "false,false");
  EXPECT_EQ(Script(u"String(drovana.__addExtensionModule('" + U16(dir) + u"/missing'))"), "undefined");
  EXPECT_EQ(Script(u"String(drovana.__clearExtensionModule(undefined)) + drovana.__clearExtensionModule()"),
            "undefinedundefined");

  // A file in the documents folder is trusted without a question; with the
  // file level at 1 any other path is refused without one.
  Jx_XString documents;
  Jx_SystemUtil::GetMyDocumentPath(documents);
  EXPECT_EQ(Script(u"drovana.__isTrustPath(0, '" + std::u16string(documents.View()) + u"a.txt')"), "true");
  EXPECT_EQ(Script(u"drovana.__isTrustPath(0, '/etc/hosts')"), "false");
  EXPECT_EQ(Questions(), 0);
  // With the file level at 0 the user is asked, and the answer holds.
  platform->m_nFileSecureLevel = 0;
  for (int yes : {1, 0}) {
    Answer() = yes ? JX_CONFIRM_YES : JX_CONFIRM_NO;
    EXPECT_EQ(Script(u"drovana.__isTrustPath(0, '/etc/hosts')"), yes ? "true" : "false");
    EXPECT_EQ(Questions(), 1);
  }
  platform->m_nFileSecureLevel = 1;
  JxPortSetConfirmBackEnd(nullptr);

  // Error texts: the framework registers the text of an id once.
  Jx_XString text;
  Script(u"drovana.__setBrowserErrorMsg('services_test_msg', 'Load it?');"
         u"drovana.__setBrowserErrorMsg('services_test_msg', 'again')");
  ASSERT_EQ(Jx_Error::GetFindMsg(text, u"services_test_msg"), 0);
  EXPECT_EQ(text.ToUtf8(), "Load it?");
  EXPECT_EQ(Script(u"[drovana.__GC(), drovana.__simulatorViewSource('a.js')].join() + typeof drovana.__GC"),
            ",function");
}

TEST_F(PlatformServices, ImageSizesReachTheCallbackAndReleasesForgetThem) {
  Jx_RawImage frame;
  frame.Create(40, 20, 4, 0x80);
  std::vector<uint8_t> png;
  jx_imagecodec::EncodePng(frame, 96, 96, png);
  Write("p.png", std::string(png.begin(), png.end()));
  EXPECT_EQ(Script(u"drovana.__getImageSize(F + '/p.png', cb, 'none', '', false)"), "0");
  EXPECT_EQ(Calls(), std::vector<std::string>{"[0,40,20,\"u\",\"u\",\"u\",\"u\"]"});
  const Jx_XString plain = Jx_XString::FromUtf8("file://" + dir + "/p.png");
  EXPECT_NE(loads->GetImageManager().GetItem(plain), nullptr);
  Script(u"drovana.__releaseImageUrl(F + '/p.png')");
  EXPECT_EQ(loads->GetImageManager().GetItem(plain), nullptr);

  // A view image is kept under its address, size and mode.
  EXPECT_EQ(Script(u"drovana.__getImageViewSize(F + '/p.png', cb, 'none', '', false, 10, 5, 'fit')"), "0");
  ASSERT_EQ(Calls().size(), 1u);
  const Jx_XString view = Jx_PlatformLoads::MakeImageViewKey(plain, 10, 5, u"fit");
  EXPECT_NE(loads->GetImageManager().GetItem(view), nullptr);
  Script(u"drovana.__releaseImageViewUrl(F + '/p.png', 10, 6, 'fit')");  // another size
  EXPECT_NE(loads->GetImageManager().GetItem(view), nullptr);
  Script(u"drovana.__releaseImageViewUrl(F + '/p.png', 10, 5, 'fit')");
  EXPECT_EQ(loads->GetImageManager().GetItem(view), nullptr);

  // Asynchronous unless asked otherwise: the id now, the size later.
  EXPECT_NE(Script(u"drovana.__getImageSize(F + '/p.png', cb, 'none', '')"), "0");
  PumpUntilCalls(1);
  EXPECT_EQ(Calls(), std::vector<std::string>{"[0,40,20,\"u\",\"u\",\"u\",\"u\"]"});
}

// __getTextSize measures as the text engine does in the CSS font it names.
TEST_F(PlatformServices, TextSizeAgreesWithTheTextEngine) {
  auto measure = [](const char16_t* text, int size, const Jx_Rect& box, unsigned wrap, int lineHeight) {
    const Jx_VGFontInfo font(u"Arial", size, 0);  // a positive size is in points
    Jx_Rect out;
    Jx_SkTextUtil::GetTextExtent(font, &box, &out, text, wrap, lineHeight, 0, 0, 8, 0.0f);
    return std::to_string(out.right - out.left) + "," + std::to_string(out.bottom - out.top);
  };
  Jx_Rect none, narrow, negative;
  narrow.right = 30;
  negative.left = -40;
  const std::string one = measure(u"Hello", -16, none, 0, 18);  // 16px * 1.15
  ASSERT_NE(one.substr(0, 2), "0,");
  const struct {
    const char16_t* call;
    std::string answer;
  } kRows[] = {
      {u"__getTextSize('', {value: '16px Arial'}, 'none')", "0,0"},
      {u"__getTextSize('Hello', {value: 'bold'}, 'none')", "0,0"},  // no family
      {u"__getTextSize('Hello', '16px Arial', 'none')", "0,0"},     // not a style object
      {u"__getTextSize('Hello', {value: '16px  Arial'}, 'none')", one},
      {u"__getTextSize('Hello\\nHello', {value: '16px Arial'}, 'none')", measure(u"Hello\nHello", -16, none, 0, 18)},
      {u"__getTextSize('Hello', {value: '16px/20px Arial'}, 'none')", measure(u"Hello", -16, none, 0, 20)},
      {u"__getTextSize('Hello', {value: '16px/200% Arial'}, 'none')", measure(u"Hello", -16, none, 0, 32)},
      {u"__getTextSize('aaa bbb ccc', {value: '16px Arial'}, 'word', 30)",
       measure(u"aaa bbb ccc", -16, narrow, 32, 18)},
      {u"__getTextSize('aaa bbb ccc', {value: '16px Arial'}, 'WORD', 30)",
       measure(u"aaa bbb ccc", -16, narrow, 32, 18)},
      {u"__getTextSize('aaa bbb ccc', {value: '16px Arial'}, 'english', -40)",
       measure(u"aaa bbb ccc", -16, negative, 64, 18)},
  };
  for (const auto& row : kRows)
    EXPECT_EQ(Script(u"String(drovana." + std::u16string(row.call) + u")"), row.answer)
        << Jx_XString(row.call).ToUtf8();
  // Points: the font takes the point size; the line is 1.15 times it.
  EXPECT_EQ(Script(u"String(drovana.__getTextSize('Hello', {value: '12pt Arial'}, 'none'))"),
            measure(u"Hello", 12, none, 0, 14));
}

// Decorated markup is measured without its tags, with the sizes its ranges
// give, one line height per sub-line, over every line of the text.
TEST_F(PlatformServices, DecoratedTextSizeCountsTheShownText) {
  auto size = [&](const std::u16string& text, const char16_t* wrap = u"none", int limit = 0) {
    const std::string answer = Script(u"String(drovana.__getTextSize(" + text + u", {value: '16px Arial'}, '" + wrap +
                                      u"', " + Jx_XString::Format(u"%d", limit).GetData() + u", 0, 0, true))");
    const size_t comma = answer.find(',');
    return std::make_pair(std::stoi(answer.substr(0, comma)), std::stoi(answer.substr(comma + 1)));
  };
  const auto plain = size(u"'Hello'");
  ASSERT_GT(plain.first, 20);
  ASSERT_GT(plain.second, 10);
  EXPECT_EQ(size(u"\"<fc v='red'>Hello</fc>\""), plain);
  EXPECT_GT(size(u"\"He<fs v='30'>llo</fs>\"").first, plain.first + 10);
  EXPECT_EQ(size(u"'Hello\\nHi\\nHello'"), std::make_pair(plain.first, 3 * plain.second));
  // Lines far below the measuring box still count.
  EXPECT_EQ(size(u"'Hello\\n'.repeat(999) + 'Hello'"), std::make_pair(plain.first, 1000 * plain.second));
  // Wrapped at the limit: more sub-lines, none wider than the limit.
  const auto wrapped = size(u"'aaa bbb ccc'", u"word", 40);
  EXPECT_LE(wrapped.first, 40);
  EXPECT_EQ(wrapped.second, 3 * plain.second);
}

TEST_F(PlatformServices, StyleSheetsAreReplacedOnlyByASheetThatParses) {
  Jx_CSSStore& store = platform->GetCSSStore();
  auto state = [&] {
    std::string out;
    for (int list : {0, 1})
      for (int i = 0; i < store.GetList(list).GetCount(); ++i)
        out += std::to_string(list) + ":" + store.GetList(list).GetUrl(i).ToUtf8() + " ";
    return out;
  };
  const struct {
    const char16_t* call;
    const char* answer;
    const char* sheets;
  } kRows[] = {
      {u"drovana.__reloadCssData('a.css', '.x { color: red; }', 10)", "true", "0:a.css "},
      {u"drovana.__reloadCssData('b.css', '.y { color: blue; }', 11)", "true", "1:b.css "},
      // Refused: nothing parses, or no list takes the type.
      {u"drovana.__reloadCssData('c.css', '{ color: red; }', 10)", "false", "1:b.css "},
      {u"drovana.__reloadCssData('c.css', '', 10)", "false", "1:b.css "},
      {u"drovana.__reloadCssData('c.css', '.z { color: red; }', 12)", "false", "1:b.css "},
      {u"drovana.__clearCssData()", "false", ""},
  };
  for (const auto& row : kRows) {
    EXPECT_EQ(Script(row.call), row.answer) << Jx_XString(row.call).ToUtf8();
    EXPECT_EQ(state(), row.sheets) << Jx_XString(row.call).ToUtf8();
  }
}

}  // namespace

// A system timer ticks on its window until it is cleared; a handle that
// names no window starts nothing, and clearing an unknown id answers true.
TEST_F(PlatformServices, SystemTimersTickOnTheirWindowUntilCleared) {
  auto* target = new Jx_Window;
  Jx_Object::AddRef(target);
  ASSERT_EQ(target->Create(0, 0, 0, 100, 80, nullptr, 0), 1);
  const uint64_t handle = Jx_Window::WindowHandleMap().CreateHandleValue();
  Jx_Window::WindowHandleMap().SetHandle(handle, target);
  Script(U16("var H = " + std::to_string(handle) + ", ticks = 0;"));
  Script(u"var id = drovana.__setSystemTimer(H, function() { ++ticks; }, 10);"
         u"var id2 = drovana.__setSystemTimer(H, function() {}, 10);");
  EXPECT_EQ(Script(u"String(id > 0 && id2 > 0 && id != id2)"), "true");
  Jx_PortMsg msg;
  while (Script(u"String(ticks >= 2)") != "true" && JxPortGetMessage(&msg, nullptr, 0, 0) > 0)
    JxPortDispatchMessage(&msg);
  EXPECT_EQ(Script(u"String(drovana.__clearSystemTimer(H, id))"), "true");
  EXPECT_EQ(Script(u"String(drovana.__clearSystemTimer(H, id2))"), "true");
  EXPECT_EQ(Script(u"String(drovana.__clearSystemTimer(H, 123456))"), "true");
  EXPECT_EQ(Script(u"String(drovana.__setSystemTimer(H + 1000, function() {}, 10))"), "undefined");
  EXPECT_EQ(Script(u"String(drovana.__clearSystemTimer(H + 1000, 1))"), "false");
  Jx_Window::WindowHandleMap().RemoveHandle(handle);
  target->Destroy();
  Jx_Object::Release(target);
}

