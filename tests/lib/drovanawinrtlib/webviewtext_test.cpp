// Script results as script sees them, and where the website data goes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "lib/drovanawinrtlib/jx_webview.h"
#include "lib/drovanawinrtlib/jx_webviewfunctions.h"
#include "port/jx_port_window.h"

namespace {

TEST(WebViewText, ScriptResults) {
  struct Case {
    const char* json;
    int error;
    const char* message;
    const char16_t* text;
  };
  const Case cases[] = {
      {"\"a\\nb\"", 0, nullptr, u"a\r\nb"},          // a JSON string becomes its text
      {"\"c:\\\\dir\\\\x\"", 0, nullptr, u"c:\\dir\\x"},  // backslashes survive
      {"\"\\u003Cdiv\\\"\"", 0, nullptr, u"<div\""},
      {"\"\"", 0, nullptr, u""},
      {"NULL", 0, nullptr, u""},
      {"null", 0, nullptr, u""},
      {"\"null\"", 0, nullptr, u""},
      {"42", 0, nullptr, u"42"},
      {"{\"a\":[1,\"x\\ny\"]}", 0, nullptr, u"{\"a\":[1,\"x\\ny\"]}"},  // other JSON stays as it is
      {nullptr, 0, nullptr, u""},
      {nullptr, 1, "ReferenceError: x", u"ReferenceError: x"},
      {"2", 1, nullptr, u"webview script error."},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Jx_WebView::ScriptResultText(c.json, c.error, c.message), Jx_XString(c.text)) << (c.json ? c.json : "");
}

TEST(WebViewText, UserDataUnderTheRuntimesDataFolder) {
  setenv("XDG_DATA_HOME", "/tmp/xdg-data", 1);
  EXPECT_EQ(Jx_WebView::GetUserDataPath(), Jx_XString(u"/tmp/xdg-data/Kwendorf/drovana.WebView"));
}

std::vector<std::u16string> g_boxes;

// A failure the control cannot go on after shows its place and its code as
// eight hexadecimal digits; a code that is no failure shows nothing.
TEST(WebViewText, FailureReport) {
  JxPortSetMessageBoxRecorder([](JX_HWND owner, const char16_t* text, const char16_t* caption, uint32_t type) {
    g_boxes.push_back(std::u16string(owner || caption || type != JX_MB_OK ? u"?" : u"") + text);
    return static_cast<int>(JX_IDOK);
  });
  ReportFailure(static_cast<HRESULT>(0x80004005), Jx_XString(u"Failure at \"jx_webview.cpp\"(12)"));
  ReportFailure(-1, Jx_XString(u"Failure at \"b\"(3)"));
  ReportFailure(0, Jx_XString(u"none"));
  ReportFailure(1, Jx_XString(u"none"));
  JxPortSetMessageBoxRecorder(nullptr);
  EXPECT_EQ(g_boxes, (std::vector<std::u16string>{u"Failure at \"jx_webview.cpp\"(12): 0x80004005",
                                                  u"Failure at \"b\"(3): 0xffffffff"}));
}

}  // namespace
