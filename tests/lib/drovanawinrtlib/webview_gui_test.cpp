// The web-view control in a form on a real display, through the host's
// web-view component: pages of the test's own from a loopback server (the
// application's own host, and another host name through the runtime's
// proxy as a foreign site), the events
// script sees, waiting, later and promise script calls, the trust
// decisions of "Navigate" and of page messages, and a picture of the page.
#include <cairo.h>
#include <gtest/gtest.h>
#include <v8.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/test_gui_loop.h"
#include "common/test_isolate.h"
#include "basic/jx_promiseresolver.h"
#include "host/jx_platformglobal.h"
#include "lib/drovanawinrtlib/jx_webview.h"
#include "plugins/jx_pluginhosting.h"
#include "plugins/jx_webviewcomponent.h"
#include "plugins/jx_wrapperscript.h"
#include "port/http_test_server.h"
#include "port/jx_port_confirm.h"
#include "port/jx_port_stream.h"
#include "port/jx_port_webview.h"
#include "scenegraph/jx_sgwrappernode.h"
#include "window/jx_window.h"

namespace {

const char kPage[] = "<html><body style='margin:0;background:#30a050'>own</body></html>";
int g_confirmAnswer = JX_CONFIRM_NO;
int g_confirmAsked = 0;

int Confirm(const Jx_ConfirmRequest&, int& checked) {
  ++g_confirmAsked;
  checked = 0;
  return g_confirmAnswer;
}

VARIANT Text(const char16_t* text) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BSTR;
  v.bstrVal = SysAllocString(text);
  return v;
}

class WebViewGui : public JxTestScriptSuite {
 protected:
  static void SetUpTestSuite() {
    setenv("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS", "1", 0);
    setenv("XDG_DATA_HOME", (::testing::TempDir() + "webview-xdg-data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (::testing::TempDir() + "webview-xdg-cache").c_str(), 1);
    unsetenv("HTTP_PROXY");
    unsetenv("no_proxy");
    unsetenv("NO_PROXY");
    ASSERT_TRUE(JxPortWndSetBackend(JX_PORT_WND_GTK));
    Jx_PluginHosting::Install();
    JxPortSetConfirmBackEnd(Confirm);
    JxTestScriptSuite::SetUpTestSuite();
  }
  void SetUp() override {
    EnterIsolate();
    EnterContext();
    server_ = std::make_unique<JxTestHttpServer>([](const std::string&) {
      JxTestReply r;
      r.bytes = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " + std::to_string(sizeof kPage - 1) +
                "\r\nConnection: close\r\n\r\n" + kPage;
      return r;
    });
    own_ = server_->Url("/own.html");
    // The foreign site is another host name, reached through the runtime's
    // proxy (the same loopback server answers as proxy).
    foreign_ = "http://foreign.test:" + std::to_string(server_->port()) + "/foreign.html";
    setenv("http_proxy", ("http://127.0.0.1:" + std::to_string(server_->port())).c_str(), 1);
    platform_ = new Jx_PlatformGlobal;
    platform_->m_strBootstrapUrl = Jx_XString::FromUtf8(server_->Url("/app/boot.json"));
    host_ = new Jx_Window;
    Jx_Object::AddRef(host_);
    ASSERT_EQ(host_->Create(0, 40, 40, 240, 180, nullptr, 0), 1);
    host_->SetPlatformGlobal(platform_);
    JxPortShowWindow(host_->m_hWnd, JX_SW_SHOW);
    node_ = new Jx_SGWrapperNode();
    node_->SetWindow(host_);
    node_->m_rcBound = {10, 10, 210, 150};
    node_->m_WrapperObject.SetHostWnd(host_->m_hWnd);
    node_->m_WrapperObject.SetWindowed(1);
    host_->AddWrapperNode(node_);
    Run("var seen = [];");
    node_->SetScriptElement(isolate_, Run("({})").As<v8::Object>());
    Jx_WrapperScript::Of(&node_->m_WrapperObject, true)
        ->m_Handler.SetHandle(u"_on_plugin_event",
                              Run("(function () { seen.push(Array.prototype.slice.call(arguments).join()); })"));
  }
  void TearDown() override {
    node_->OnDestroy(0);
    node_->Destroy();
    RunFor(2);
    // Without a top handle the component leaves its control to the test.
    for (Jx_WebView* c : kept_) delete c;
    host_->SetPlatformGlobal(nullptr);
    host_->Destroy();
    Jx_Object::Release(host_);
    delete platform_;
    server_.reset();
    LeaveScript();
  }
  // Turns the loop until `done`; a timer keeps it turning, the bound only
  // stops a broken run.
  template <class F>
  bool RunUntil(F done) {
    return JxTestRunUntil(host_->m_hWnd, done);
  }
  void RunFor(int turns) {
    int n = 0;
    RunUntil([&] { return ++n > turns; });
  }
  std::string Seen() { return *v8::String::Utf8Value(isolate_, Run("seen.join('|')")); }
  bool SeenHas(const std::string& entry) { return ("|" + Seen() + "|").find("|" + entry + "|") != std::string::npos; }
  // A control attached to the node, created and placed.
  Jx_WebView* Attach() {
    auto* control = static_cast<Jx_WebView*>(CreateWebViewControl());
    kept_.push_back(control);
    EXPECT_EQ(node_->m_WrapperObject.CreateWrapperComponent(control), 0);
    auto* web = static_cast<Jx_WebViewComponent*>(node_->m_WrapperObject.GetComponent());
    web->UpdatePosition();
    return control;
  }
  int Call(Jx_WebView* control, const char16_t* name, std::vector<VARIANT> args, std::string* text = nullptr) {
    VARIANT result;
    VariantInit(&result);
    const int r = control->CallMethod(name, static_cast<int32_t>(args.size()), args.empty() ? nullptr : args.data(),
                                      &result);
    for (VARIANT& v : args) VariantClear(&v);
    if (text) *text = result.vt == VT_BSTR ? Jx_XString(result.bstrVal).ToUtf8() : std::string("<none>");
    VariantClear(&result);
    return r;
  }

  std::unique_ptr<JxTestHttpServer> server_;
  std::string own_, foreign_;
  Jx_PlatformGlobal* platform_ = nullptr;
  Jx_Window* host_ = nullptr;
  Jx_SGWrapperNode* node_ = nullptr;
  std::vector<Jx_WebView*> kept_;
};

TEST_F(WebViewGui, EngineMissingRaisesError) {
  JxPortSetWebViewModuleName("libdrovana-no-such-engine.so");
  auto* control = static_cast<Jx_WebView*>(CreateWebViewControl());
  kept_.push_back(control);
  EXPECT_EQ(node_->m_WrapperObject.CreateWrapperComponent(control), -1);
  ASSERT_TRUE(RunUntil([&] { return !Seen().empty(); }));
  EXPECT_EQ(Seen(), "Error,https://webkitgtk.org/");
  EXPECT_EQ(control->IsCreated(), 0);
  JxPortSetWebViewModuleName("");
}

TEST_F(WebViewGui, PagesScriptsMessagesAndPictures) {
  Jx_WebView* control = Attach();
  ASSERT_EQ(control->IsCreated(), 1);
  EXPECT_TRUE(SeenHas("Initialize"));

  // Own page: no question; "DocumentComplete" as (name, "success", address),
  // never for about:blank.
  const Jx_XString own = Jx_XString::FromUtf8(own_);
  EXPECT_EQ(Call(control, u"Navigate", {Text(own.GetData())}), 0);
  ASSERT_TRUE(RunUntil([&] { return SeenHas("DocumentComplete,success," + own_); }));
  EXPECT_EQ(Seen().find("about:blank"), std::string::npos);
  EXPECT_EQ(g_confirmAsked, 0);

  // Waiting calls and their result texts.
  struct Case {
    const char16_t* script;
    int result;
    const char* text;
  };
  const Case cases[] = {
      {u"1 + 1", 0, "2"},
      {u"'a\\nb\\\\c'", 0, "a\r\nb\\c"},
      {u"document.body.textContent", 0, "own"},
      {u"null", 0, "<none>"},
      {u"_safeStringify({a: 1})", 0, "{\n  \"a\": 1\n}"},
      {u"typeof drovana.fireUserNotify", 0, "function"},
  };
  for (const Case& c : cases) {
    std::string text;
    EXPECT_EQ(Call(control, u"InjectScript", {Text(c.script)}, &text), c.result) << text;
    std::string want = c.text;
    size_t at = 0;
    while ((at = want.find('\n', at)) != std::string::npos && (at == 0 || want[at - 1] != '\r')) {
      want.insert(at, "\r");
      at += 2;
    }
    EXPECT_EQ(text, want);
  }
  std::string thrown;
  EXPECT_NE(Call(control, u"InjectScript", {Text(u"throw new Error('no')")}, &thrown), 0);
  EXPECT_NE(thrown.find("no"), std::string::npos);

  // A later call raises its event with the result.
  EXPECT_EQ(Call(control, u"InjectScriptAsync", {Text(u"6 * 7"), Text(u"answered")}), 0);
  ASSERT_TRUE(RunUntil([&] { return SeenHas("answered,42"); }));

  // A promise call settles with the result text.
  {
    auto* resolver = new Jx_PromiseResolver();
    Jx_Object::AddRef(resolver);
    v8::Local<v8::Promise> promise = resolver->Create(isolate_);
    context_->Global()->Set(context_, v8::String::NewFromUtf8Literal(isolate_, "p"), promise).Check();
    Run("p.then(function (v) { seen.push('promise,' + v); });");
    VARIANT arg = Text(u"'from ' + 'page'");
    EXPECT_EQ(control->CallMethodResolve(u"InjectScript", 1, &arg, isolate_, resolver), 0);
    VariantClear(&arg);
    ASSERT_TRUE(RunUntil([&] { return SeenHas("promise,from page"); }));
    Jx_Object::Release(resolver);
  }

  // The own page's message reaches script.
  EXPECT_EQ(Call(control, u"InjectScript", {Text(u"drovana.fireUserNotify('hi'); 1")}), 0);
  ASSERT_TRUE(RunUntil([&] { return SeenHas("UserNotify,hi"); }));

  // A picture of the page, read at known pixels.
  IStream* stream = nullptr;
  ASSERT_EQ(CreateStreamOnHGlobal(nullptr, 1, &stream), S_OK);
  ASSERT_EQ(control->CaptureImageToStream(stream), 0);
  HGLOBAL block = nullptr;
  GetHGlobalFromStream(stream, &block);
  struct Reader {
    const uint8_t* at;
    size_t left;
  } reader{static_cast<const uint8_t*>(GlobalLock(block)), static_cast<size_t>(GlobalSize(block))};
  cairo_surface_t* image = cairo_image_surface_create_from_png_stream(
      [](void* closure, unsigned char* data, unsigned int length) {
        auto* r = static_cast<Reader*>(closure);
        if (length > r->left) return CAIRO_STATUS_READ_ERROR;
        std::memcpy(data, r->at, length);
        r->at += length;
        r->left -= length;
        return CAIRO_STATUS_SUCCESS;
      },
      &reader);
  ASSERT_EQ(cairo_surface_status(image), CAIRO_STATUS_SUCCESS);
  EXPECT_EQ(cairo_image_surface_get_width(image), 200);
  const auto* px = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(image));
  EXPECT_EQ(px[cairo_image_surface_get_stride(image) / 4 * 100 + 150] | 0xFF000000u, 0xFF30A050u);
  cairo_surface_destroy(image);
  stream->Release();

  // Navigate's trust decisions on a foreign site: refused unasked while the
  // application keeps to its own area, else the user decides; a refusal is
  // neither shown nor kept.
  const Jx_XString foreign = Jx_XString::FromUtf8(foreign_);
  struct Decision {
    int networkLevel, answer, result, asked;
  };
  const Decision decisions[] = {
      {1, JX_CONFIRM_YES, 1, 0},
      {0, JX_CONFIRM_NO, 1, 1},
      {0, JX_CONFIRM_YES, 0, 1},
  };
  for (const Decision& d : decisions) {
    platform_->m_nNetworkSecureLevel = d.networkLevel;
    g_confirmAnswer = d.answer;
    g_confirmAsked = 0;
    EXPECT_EQ(Call(control, u"Navigate", {Text(foreign.GetData())}), d.result);
    EXPECT_EQ(g_confirmAsked, d.asked);
    EXPECT_EQ(control->GetDocumentAddress(), d.result == 0 ? foreign : own);
  }
  ASSERT_TRUE(RunUntil([&] { return SeenHas("DocumentComplete,success," + foreign_); }));

  // The foreign page's message never reaches script, and nobody is asked.
  Run("seen = [];");
  EXPECT_EQ(Call(control, u"InjectScriptAsync", {Text(u"drovana.fireUserNotify('no'); 1"), Text(u"after")}), 0);
  ASSERT_TRUE(RunUntil([&] { return SeenHas("after,1"); }));
  EXPECT_EQ(Seen(), "after,1");
  EXPECT_EQ(g_confirmAsked, 1);
}

}  // namespace
