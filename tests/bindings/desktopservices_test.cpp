// The desktop services of the object "drovana" without a display: message
// boxes through the recording back end, the text helpers, cookies against
// a loopback server that records what it is sent, private values read
// back as the next run would, and flashing through the window timer.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "framework_fixture.h"
#include "host/jx_platformglobal.h"
#include "host/jx_profilexml.h"
#include "port/http_test_server.h"
#include "port/jx_port_window.h"
#include "script_loads_fixture.h"
#include "window/jx_window.h"

namespace {

using framework_fixture::Script;

std::u16string U16(const std::string& s) { return JxTestU16(s); }

// One call of a "drovana" function and the text of its result.
struct CallRow {
  const char16_t* call;
  const char* value;
};

template <size_t N>
void ExpectCalls(const CallRow (&rows)[N]) {
  for (const CallRow& row : rows)
    EXPECT_EQ(Script(u"String(drovana." + std::u16string(row.call) + u")"), row.value)
        << std::string(row.call, row.call + std::char_traits<char16_t>::length(row.call));
}

struct Box {
  JX_HWND owner;
  std::u16string text, caption;
  uint32_t type;
};
std::vector<Box> g_boxes;
int g_boxAnswer = JX_IDOK;

int RecordBox(JX_HWND owner, const char16_t* text, const char16_t* caption, uint32_t type) {
  g_boxes.push_back({owner, text, caption, type});
  return g_boxAnswer;
}

class DesktopServices : public JxScriptLoadsTest {
 protected:
  void SetUp() override {
    JxScriptLoadsTest::SetUp();
    platform->SetCookieManager(&jar);
    Script(u"var calls = []; function cb() { calls.push(arguments.length); }");
  }
  void TearDown() override {
    platform->SetCookieManager(nullptr);
    platform->m_strAdlUrl.Empty();
    JxScriptLoadsTest::TearDown();
  }
};

TEST_F(DesktopServices, MessageBoxCaptionStyleOwnerAndAnswer) {
  JxPortSetMessageBoxRecorder(RecordBox);
  // Held by the test too: the handle map's reference goes before Destroy.
  auto* window = new Jx_Window;
  Jx_Object::AddRef(window);
  ASSERT_EQ(window->Create(1, 10, 10, 200, 100, nullptr, 0), 1);
  Jx_Window::WindowHandleMap().SetHandle(4711, window);
  const JX_HWND hwnd = window->m_hWnd;
  JxPortSetActiveWindow(hwnd);
  const struct {
    const char16_t* call;
    const char16_t* caption;
    uint32_t type;
    bool owned;
    int answer;
    const char* result;
  } rows[] = {
      {u"__alert(4711, 'hi')", u"Drovana", 0, true, JX_IDOK, "undefined"},
      {u"__alert(4711, 'hi', undefined, 'error')", u"Drovana", 16, true, JX_IDOK, "undefined"},
      {u"__alert(4711, 'hi', null)", u"null", 0, true, JX_IDOK, "undefined"},
      {u"__alert(4711, 'hi', 'Title', 'Warning')", u"Title", 0, true, JX_IDOK, "undefined"},
      {u"__alert(99, 'hi', 'T', 'information')", u"T", 64, false, JX_IDOK, "undefined"},
      {u"__confirm(4711, 'sure?', 'Q', 'question')", u"Q", 33, true, JX_IDOK, "true"},
      {u"__confirm(4711, 'sure?', 'Q', 'Question')", u"Q", 1, true, JX_IDOK, "true"},
      {u"__confirm(4711, 'sure?')", u"Drovana", 1, true, JX_IDCANCEL, "false"},
      {u"__confirm(99, 'sure?', 'Q', 'warning')", u"Q", 49, false, JX_IDOK, "true"},
      {u"__confirm(99, 'sure?', 'Q', 'nothing')", u"Q", 1, false, JX_IDCANCEL, "false"},
  };
  for (const auto& row : rows) {
    g_boxes.clear();
    g_boxAnswer = row.answer;
    EXPECT_EQ(Script(u"String(drovana." + std::u16string(row.call) + u")"), row.result);
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0].text, row.call[2] == u'a' ? u"hi" : u"sure?");
    EXPECT_EQ(g_boxes[0].caption, row.caption);
    EXPECT_EQ(g_boxes[0].type, row.type);
    EXPECT_EQ(g_boxes[0].owner != nullptr, row.owned);
  }
  // A minimised window gets an ownerless box; one behind another class of
  // window is brought to the front first.
  JxPortShowWindow(hwnd, JX_SW_MINIMIZE);
  g_boxes.clear();
  Script(u"drovana.__confirm(4711, 'x')");
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_EQ(g_boxes[0].owner, nullptr);
  JxPortShowWindow(hwnd, JX_SW_RESTORE);
  JX_HWND other = JxPortCreateWindow(0, u"JxTestOtherClass", u"", 0, 0, 0, 10, 10, nullptr);
  if (other) {
    JxPortSetActiveWindow(other);
    Script(u"drovana.__confirm(4711, 'x')");
    EXPECT_EQ(JxPortGetActiveWindow(), hwnd);
    JxPortDestroyWindow(other);
  }
  JxPortSetMessageBoxRecorder(nullptr);
  Jx_Window::WindowHandleMap().RemoveHandle(4711);
  window->Destroy();
  Jx_Object::Release(window);
}

TEST_F(DesktopServices, TextHelpers) {
  const CallRow rows[] = {
      {u"__base64Encode('')", ""},
      {u"__base64Encode('abc')", "YWJj"},
      {u"__base64Encode('caf\\u00e9')", "Y2Fmw6k="},
      {u"__base64Decode('Y2Fmw6k=')", "caf\xc3\xa9"},
      {u"__base64Decode(drovana.__base64Encode('a\\u0000b')) == 'a\\u0000b'", "true"},
      {u"__base64Decode('!!notbase64')", ""},
      {u"__base64Decode('')", ""},
      {u"__base64Decode(drovana.__base64Encode('x'.repeat(3000000))).length", "3000000"},
      {u"__quoteStr('a \"b\"')", "\"a \"b\"\""},
      {u"__unquoteStr('\"a\"')", "a"},
      {u"__unquoteStr('\"a')", "\"a"},
      {u"__unquoteStr(drovana.__quoteStr('x y'))", "x y"},
      {u"__convertRealPath('/plain/path.txt')", "/plain/path.txt"},
      {u"__convertRealPath('%MYDOCUMENT%a.txt').endsWith('/a.txt')", "true"},
      {u"__convertRealPath('%MYDOCUMENT%a.txt').startsWith('/')", "true"},
  };
  ExpectCalls(rows);
}

// Script cookies ride with the requests to the application's own host and
// no other; a server's cookie shows to script; shared variables reach the
// address script names, piece by ";"-ended piece.
TEST_F(DesktopServices, CookiesGoWithTheApplicationsRequests) {
  JxTestHttpServer server([](const std::string& request) -> JxTestReply {
    const std::string setCookie = request.find(" /login ") != std::string::npos ? "Set-Cookie: sid=s42; Path=/\r\n" : "";
    return {"HTTP/1.1 200 OK\r\n" + setCookie + "Content-Length: 2\r\nConnection: close\r\n\r\nok"};
  });
  platform->m_strAdlUrl = Jx_XString::FromUtf8(server.Url("/main.vadl.js"));
  Script(U16("var U = '" + server.Url("") + "', L = U.replace('127.0.0.1', 'localhost');"));
  const CallRow rows[] = {
      {u"__setCookie('user', 'ann')", "undefined"},
      {u"__getCookie('user')", "ann"},
      {u"__setCookie('path', 'x')", "undefined"},  // an attribute name is no cookie
      {u"__getCookie('path')", "undefined"},
      {u"__setCookie('', 'x')", "undefined"},
      {u"__getCookie('')", "undefined"},
      {u"__setCookie('tmp', '1')", "undefined"},
      {u"__removeCookie('tmp')", "true"},
      {u"__removeCookie('tmp')", "false"},
      {u"__getCookie('none')", "undefined"},
  };
  ExpectCalls(rows);

  Script(u"drovana.__startLoad(U + '/login', cb, 'text', 'none', true)");
  PumpUntilCalls(1);
  Script(u"drovana.__startLoad(U + '/data', cb, 'text', 'none', true);"
         u"drovana.__startLoad(L + '/elsewhere', cb, 'text', 'none', true)");
  PumpUntilCalls(3);
  Calls();
  EXPECT_EQ(Script(u"drovana.__getCookie('sid')"), "s42");
  std::string toApp, toOther;
  for (const std::string& r : server.Requests()) {
    if (r.find(" /data ") != std::string::npos) toApp = r;
    if (r.find(" /elsewhere ") != std::string::npos) toOther = r;
  }
  EXPECT_NE(toApp.find("user=ann"), std::string::npos) << toApp;
  EXPECT_NE(toApp.find("sid=s42"), std::string::npos) << toApp;
  EXPECT_EQ(toOther.find("Cookie:"), std::string::npos) << toOther;

  // Shared variables: only ";"-ended pieces, under the address given.
  const struct {
    const char16_t* text;
    const char* stored;
  } shared[] = {
      {u"a=1;b=2", "1,undefined"},
      {u"a=3;b=4;", "3,4"},
      {u"a=5 b=6", "3,4"},
      {u";=7;path=8;", "3,4"},
  };
  for (const auto& row : shared) {
    EXPECT_EQ(Script(u"String(drovana.__setSharedVariablesToCookie(L + '/shared/', '" + std::u16string(row.text) +
                     u"'))"),
              "false");
    Jx_XString a, b;
    int32_t secure = 0;
    const Jx_XString where = Jx_XString::FromUtf8(server.Url("/shared/").replace(7, 9, "localhost"));
    std::string got = jar.GetCookie(where, u"a", a, secure) ? a.ToUtf8() : "undefined";
    got += "," + (jar.GetCookie(where, u"b", b, secure) ? b.ToUtf8() : std::string("undefined"));
    EXPECT_EQ(got, row.stored);
  }
  platform->m_nCookieDisabled = 1;
  Script(u"drovana.__setSharedVariablesToCookie(L + '/shared/', 'c=9;')");
  platform->m_nCookieDisabled = 0;
  Jx_XString c;
  int32_t secure = 0;
  EXPECT_EQ(jar.GetCookie(Jx_XString::FromUtf8(server.Url("/shared/").replace(7, 9, "localhost")), u"c", c, secure),
            0);
}

// Values set by script are in the profile file at once: a new reader of
// the file, as the next run has, finds them.
TEST_F(DesktopServices, PrivateValuesOutliveTheRun) {
  platform->m_strAppKey = Jx_XString(u"desktop-test");
  const CallRow rows[] = {
      {u"__setPrivateProfile('a/b\\\\c', 'deep', 0)", "true"},
      {u"__getPrivateProfile('a/b\\\\c', 0)", "deep"},
      {u"__getPrivateProfile('a/b/c', 0)", "deep"},
      {u"__getPrivateProfile('a/b\\\\c', 1)", ""},
      {u"__setPrivateProfile('shared', 'all', 7)", "true"},
      {u"__getPrivateProfile('shared', 1)", "all"},
      {u"__getPrivateProfile('shared', 0)", ""},
      {u"__setPrivateProfile('', 'x', 0)", "false"},
      {u"__setPrivateProfile('gone', 'x', 0)", "true"},
      {u"__removePrivateProfile('gone', 0)", "true"},
      {u"__removePrivateProfile('gone', 0)", "false"},
      {u"__getPrivateProfile('gone', 0)", ""},
      {u"__setPrivateProfile('../../escape', 'x', 0)", "false"},
      {u"__getPrivateProfile('../../escape', 0)", ""},
      // Deeper than the file can be read back: refused, the file stays readable.
      {u"__setPrivateProfile('x/'.repeat(3000) + 'end', 'y', 0)", "false"},
      {u"__setPrivateProfile('x/'.repeat(200) + 'end', 'y', 0)", "true"},
  };
  ExpectCalls(rows);
  Jx_ProfileXml next;
  ASSERT_EQ(next.Load(platform->m_strAppKey, platform->m_strBootstrapUrl, u"drovana.xml"), 0);
  Jx_XString value;
  next.GetPrivateProfileValue(u"a/b/c", value);
  EXPECT_EQ(value.ToUtf8(), "deep");
  next.GetPublicProfileValue(u"shared", value);
  EXPECT_EQ(value.ToUtf8(), "all");
  // Nothing left the settings folder.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(engine_fixture::HomeFolder()))
    EXPECT_EQ(entry.path().string().find(".."), std::string::npos);
}

// Flashing switches the urgency hint on the window's timer: a count of
// flashes ends held on, "stop" clears it, an unknown mode does nothing.
TEST_F(DesktopServices, FlashingSwitchesTheUrgencyHint) {
  // Held by the test too: the handle map's reference goes before Destroy.
  auto* window = new Jx_Window;
  Jx_Object::AddRef(window);
  ASSERT_EQ(window->Create(1, 10, 10, 200, 100, nullptr, 0), 1);
  Jx_Window::WindowHandleMap().SetHandle(4712, window);
  const JX_HWND hwnd = window->m_hWnd;
  JxPortSetActiveWindow(nullptr);
  auto pump = [] {
    Jx_PortMsg msg;
    while (JxPortPeekMessage(&msg, nullptr, 0, 0, JX_PM_REMOVE)) JxPortDispatchMessage(&msg);
  };
  auto tick = [&](uint32_t ms) {
    JxPortAdvanceClock(ms);
    pump();
    return JxPortIsWindowUrgent(hwnd);
  };
  EXPECT_EQ(Script(u"String(drovana.__flashWindow(4712, 'sparkle', 3, 100))"), "undefined");
  EXPECT_FALSE(JxPortIsWindowUrgent(hwnd));
  // COUNT in capitals, count 0 and interval 0: once, at 1000 ms.
  Script(u"drovana.__flashWindow(4712, 'COUNT', 0, 0)");
  EXPECT_TRUE(JxPortIsWindowUrgent(hwnd));
  EXPECT_TRUE(tick(500));
  EXPECT_FALSE(tick(500));
  EXPECT_TRUE(tick(1000));
  EXPECT_TRUE(tick(1000));  // held
  EXPECT_TRUE(tick(5000));
  Script(u"drovana.__flashWindow(4712, 'stop', 0, 0)");
  EXPECT_FALSE(JxPortIsWindowUrgent(hwnd));
  EXPECT_FALSE(tick(5000));
  // Until stopped: on and off at the pace given.
  Script(u"drovana.__flashWindow(4712, 'timer', 0, 200)");
  std::string pattern;
  for (int i = 0; i < 4; ++i) pattern += tick(200) ? '1' : '0';
  EXPECT_EQ(pattern, "0101");
  // Until the window comes to the front.
  Script(u"drovana.__flashWindow(4712, 'timernofg', 0, 200)");
  JxPortSetActiveWindow(hwnd);
  EXPECT_FALSE(tick(200));
  EXPECT_FALSE(tick(400));
  // A missing window flashes nothing.
  EXPECT_EQ(Script(u"String(drovana.__flashWindow(999, 'timer', 1, 1))"), "undefined");
  Jx_Window::WindowHandleMap().RemoveHandle(4712);
  window->Destroy();
  Jx_Object::Release(window);
  pump();
}

}  // namespace
