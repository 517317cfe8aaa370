// The web-view control in a form on a real display, through the host's
// web-view component: pages of the test's own from a loopback server (the
// application's own host, and another host name through the runtime's
// proxy as a foreign site), the events
// script sees, waiting, later and promise script calls, the trust
// decisions of "Navigate" and of page messages, and a picture of the page.
#include <cairo.h>
#include <gtest/gtest.h>
#include <v8.h>

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "common/test_gui_loop.h"
#include "common/test_isolate.h"
#include "basic/jx_promiseresolver.h"
#include "common/test_scratch.h"
#include "host/jx_platformglobal.h"
#include "lib/drovanawinrtlib/jx_webview.h"
#include "plugins/jx_pluginhosting.h"
#include "plugins/jx_webviewcomponent.h"
#include "plugins/jx_wrapperscript.h"
#include "port/http_test_server.h"
#include "port/jx_port_confirm.h"
#include "port/jx_port_stream.h"
#include "port/jx_port_webview.h"
#include "port/test_signers.h"
#include "render/jx_rawimage.h"
#include "scenegraph/jx_scenegraph.h"
#include "scenegraph/jx_sgcommands.h"
#include "scenegraph/jx_sgcontrolnode.h"
#include "scenegraph/jx_sgwrappernode.h"
#include "window/jx_window.h"
#include "window/gui_loop.h"
#include "window/surface_window.h"

namespace {

const char kPage[] = "<html><body style='margin:0;background:#30a050'>own</body></html>";
const char kForm[] =
    "<html><body style='margin:0'><input id='a' style='position:absolute;left:0;top:0;width:120px;height:30px'>"
    "</body></html>";

// The page processes this test process started (the sandbox is off, so
// they are its children).
int WebProcesses() {
  int count = 0;
  DIR* proc = opendir("/proc");
  while (dirent* e = proc ? readdir(proc) : nullptr) {
    std::ifstream stat(std::string("/proc/") + e->d_name + "/stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    const size_t open = line.find('('), close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    const std::string name = line.substr(open + 1, close - open - 1);
    int ppid = 0;
    char state = 0;
    if (sscanf(line.c_str() + close + 1, " %c %d", &state, &ppid) == 2 && ppid == getpid() && state != 'Z' &&
        name == "WebKitWebProces")
      ++count;
  }
  if (proc) closedir(proc);
  return count;
}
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
    setenv("XDG_DATA_HOME", (JxTestProgramScratch() + "/webview-xdg-data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (JxTestProgramScratch() + "/webview-xdg-cache").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (JxTestProgramScratch() + "/webview-xdg-config").c_str(), 1);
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
    m_Server = std::make_unique<JxTestHttpServer>([this](const std::string& request) {
      // The request line's target: a path, or a whole address when the
      // request came through the proxy.
      const size_t from = request.find(' ') + 1;
      const std::string target = request.substr(from, request.find(' ', from) - from);
      std::string path = target;
      if (path.rfind("http://", 0) == 0) path = path.substr(path.find('/', 7));
      std::string body = path == "/form.html" ? kForm : kPage;
      {
        std::lock_guard<std::mutex> g(m_FilesLock);
        m_Targets.push_back(target);
        if (m_Files.count(path)) body = m_Files[path];
      }
      JxTestReply r;
      r.bytes = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " + std::to_string(body.size()) +
                "\r\nConnection: close\r\n\r\n" + body;
      return r;
    });
    m_Own = m_Server->Url("/own.html");
    // The foreign site is another host name, reached through the runtime's
    // proxy (the same loopback server answers as proxy).
    m_Foreign = "http://foreign.test:" + std::to_string(m_Server->port()) + "/foreign.html";
    setenv("http_proxy", ("http://127.0.0.1:" + std::to_string(m_Server->port())).c_str(), 1);
    // The application's own host is reached directly.
    setenv("no_proxy", "127.0.0.1", 1);
    m_Platform = new Jx_PlatformGlobal;
    m_Platform->m_strBootstrapUrl = Jx_XString::FromUtf8(m_Server->Url("/app/boot.json"));
    m_Host = new Jx_Window;
    Jx_Object::AddRef(m_Host);
    ASSERT_EQ(m_Host->Create(0, 40, 40, 240, 180, nullptr, 0), 1);
    m_Host->SetPlatformGlobal(m_Platform);
    JxPortShowWindow(m_Host->m_hWnd, JX_SW_SHOW);
    m_Node = new Jx_SGWrapperNode();
    m_Node->SetWindow(m_Host);
    m_Node->m_rcBound = {10, 10, 210, 150};
    m_Node->m_WrapperObject.SetHostWnd(m_Host->m_hWnd);
    m_Node->m_WrapperObject.SetWindowed(1);
    Run("var seen = [], seen2 = [];");
    m_Node = AddNode({10, 10, 210, 150}, "seen");
  }
  // A windowed web-view node of the host whose events go to the script
  // array named `log`.
  Jx_SGWrapperNode* AddNode(const Jx_Rect& bounds, const char* log) {
    auto* node = new Jx_SGWrapperNode();
    node->SetWindow(m_Host);
    node->m_rcBound = bounds;
    node->m_WrapperObject.SetHostWnd(m_Host->m_hWnd);
    node->m_WrapperObject.SetWindowed(1);
    m_Host->AddWrapperNode(node);
    node->SetScriptElement(m_Isolate, Run("({})").As<v8::Object>());
    Jx_WrapperScript::Of(&node->m_WrapperObject, true)
        ->m_Handler.SetHandle(
            u"_on_plugin_event",
            Run(("(function () { " + std::string(log) + ".push(Array.prototype.slice.call(arguments).join()); })")
                    .c_str()));
    m_Nodes.push_back(node);
    return node;
  }
  // What the server serves at `path` in place of the page.
  void Serve(const std::string& path, const std::string& body) {
    std::lock_guard<std::mutex> g(m_FilesLock);
    m_Files[path] = body;
  }
  // The request targets the server saw for `path` (a path when asked
  // directly, a whole address through the proxy).
  std::vector<std::string> Targets(const std::string& path) {
    std::lock_guard<std::mutex> g(m_FilesLock);
    std::vector<std::string> found;
    for (const std::string& t : m_Targets)
      if (t.size() >= path.size() && t.compare(t.size() - path.size(), path.size(), path) == 0) found.push_back(t);
    return found;
  }
  void TearDown() override {
    for (Jx_SGWrapperNode* node : m_Nodes) {
      node->OnDestroy(0);
      node->Destroy();
    }
    RunFor(2);
    // Without a top handle the component leaves its control to the test.
    for (Jx_WebView* c : m_Kept) delete c;
    m_Host->SetPlatformGlobal(nullptr);
    m_Host->Destroy();
    Jx_Object::Release(m_Host);
    delete m_Platform;
    m_Server.reset();
    LeaveScript();
  }
  // Turns the loop until `done`; a timer keeps it turning, the bound only
  // stops a broken run.
  template <class F>
  bool RunUntil(F done) {
    return JxTestRunUntil(m_Host->m_hWnd, done);
  }
  void RunFor(int turns) {
    int n = 0;
    RunUntil([&] { return ++n > turns; });
  }
  std::string Seen(const char* log = "seen") {
    return *v8::String::Utf8Value(m_Isolate, Run((std::string(log) + ".join('|')").c_str()));
  }
  bool SeenHas(const std::string& entry) { return ("|" + Seen() + "|").find("|" + entry + "|") != std::string::npos; }
  // A control attached to the node, created and placed.
  Jx_WebView* Attach(Jx_SGWrapperNode* node = nullptr, int created = 0) {
    node = node ? node : m_Node;
    auto* control = static_cast<Jx_WebView*>(CreateWebViewControl());
    m_Kept.push_back(control);
    EXPECT_EQ(node->m_WrapperObject.CreateWrapperComponent(control), created);
    auto* web = static_cast<Jx_WebViewComponent*>(node->m_WrapperObject.GetComponent());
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

  std::unique_ptr<JxTestHttpServer> m_Server;
  std::string m_Own, m_Foreign;
  Jx_PlatformGlobal* m_Platform = nullptr;
  Jx_Window* m_Host = nullptr;
  Jx_SGWrapperNode* m_Node = nullptr;
  std::vector<Jx_WebView*> m_Kept;
  std::vector<Jx_SGWrapperNode*> m_Nodes;
  std::mutex m_FilesLock;
  std::map<std::string, std::string> m_Files;
  std::vector<std::string> m_Targets;
};

TEST_F(WebViewGui, EngineMissingRaisesError) {
  JxPortSetWebViewModuleName("libdrovana-no-such-engine.so");
  auto* control = static_cast<Jx_WebView*>(CreateWebViewControl());
  m_Kept.push_back(control);
  EXPECT_EQ(m_Node->m_WrapperObject.CreateWrapperComponent(control), -1);
  ASSERT_TRUE(RunUntil([&] { return !Seen().empty(); }));
  EXPECT_EQ(Seen(), "Error,https://webkitgtk.org/");
  EXPECT_EQ(control->IsCreated(), 0);
  JxPortSetWebViewModuleName("");
}

TEST_F(WebViewGui, PagesScriptsMessagesAndPictures) {
  Jx_WebView* control = Attach();
  ASSERT_EQ(control->IsCreated(), 1);
  EXPECT_TRUE(SeenHas("Initialize"));
  // An empty view starts no page process; its first page does.
  RunFor(10);
  EXPECT_EQ(WebProcesses(), 0);

  // Own page: no question; "DocumentComplete" as (name, "success", address),
  // never for about:blank.
  const Jx_XString own = Jx_XString::FromUtf8(m_Own);
  EXPECT_EQ(Call(control, u"Navigate", {Text(own.GetData())}), 0);
  ASSERT_TRUE(RunUntil([&] { return SeenHas("DocumentComplete,success," + m_Own); }));
  EXPECT_EQ(Seen().find("about:blank"), std::string::npos);
  EXPECT_EQ(g_confirmAsked, 0);
  EXPECT_GE(WebProcesses(), 1);
  // The own host is on the proxy's bypass list: asked directly.
  EXPECT_EQ(Targets("/own.html"), std::vector<std::string>{"/own.html"});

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
    v8::Local<v8::Promise> promise = resolver->Create(m_Isolate);
    m_Context->Global()->Set(m_Context, v8::String::NewFromUtf8Literal(m_Isolate, "p"), promise).Check();
    Run("p.then(function (v) { seen.push('promise,' + v); });");
    VARIANT arg = Text(u"'from ' + 'page'");
    EXPECT_EQ(control->CallMethodResolve(u"InjectScript", 1, &arg, m_Isolate, resolver), 0);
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
  const Jx_XString foreign = Jx_XString::FromUtf8(m_Foreign);
  struct Decision {
    int networkLevel, answer, result, asked;
  };
  const Decision decisions[] = {
      {1, JX_CONFIRM_YES, 1, 0},
      {0, JX_CONFIRM_NO, 1, 1},
      {0, JX_CONFIRM_YES, 0, 1},
  };
  for (const Decision& d : decisions) {
    m_Platform->m_nNetworkSecureLevel = d.networkLevel;
    g_confirmAnswer = d.answer;
    g_confirmAsked = 0;
    EXPECT_EQ(Call(control, u"Navigate", {Text(foreign.GetData())}), d.result);
    EXPECT_EQ(g_confirmAsked, d.asked);
    EXPECT_EQ(control->GetDocumentAddress(), d.result == 0 ? foreign : own);
  }
  ASSERT_TRUE(RunUntil([&] { return SeenHas("DocumentComplete,success," + m_Foreign); }));
  // The foreign site came through the proxy.
  EXPECT_EQ(Targets("/foreign.html"), std::vector<std::string>{m_Foreign});

  // The foreign page's message never reaches script, and nobody is asked.
  Run("seen = [];");
  EXPECT_EQ(Call(control, u"InjectScriptAsync", {Text(u"drovana.fireUserNotify('no'); 1"), Text(u"after")}), 0);
  ASSERT_TRUE(RunUntil([&] { return SeenHas("after,1"); }));
  EXPECT_EQ(Seen(), "after,1");
  EXPECT_EQ(g_confirmAsked, 1);
}

// Only the own page's top document raises "UserNotify": a frame of another
// site inside it tries every road it has and is not heard, nor is a
// foreign page that a link led to.
TEST_F(WebViewGui, OnlyTheOwnTopDocumentRaisesUserNotify) {
  g_confirmAsked = 0;
  const std::string foreignHost = "http://foreign.test:" + std::to_string(m_Server->port());
  const char kTries[] =
      "try { window.webkit.messageHandlers.drovana.postMessage('%s'); } catch (e) {}"
      "try { window.chrome.webview.postMessage('%s'); } catch (e) {}"
      "try { drovana.fireUserNotify('%s'); } catch (e) {}"
      "try { document.dispatchEvent(new CustomEvent('drovana-bridge-message', {detail: '%s'})); } catch (e) {}"
      "try { parent.drovana.fireUserNotify('%s'); } catch (e) {}"
      "try { top.chrome.webview.postMessage('%s'); } catch (e) {}";
  auto tries = [&](const std::string& word) {
    std::string text = kTries;
    for (size_t at; (at = text.find("%s")) != std::string::npos;) text.replace(at, 2, word);
    return text;
  };
  Serve("/ad.html", "<html><body><script>" + tries("ad") + "parent.postMessage('tried', '*');</script></body></html>");
  Serve("/away.html", "<html><body><script>" + tries("away") + "</script></body></html>");
  Serve("/own.html",
        "<html><body><script>window.addEventListener('message', function (e) {"
        " drovana.fireUserNotify('own after ' + e.data); });</script>"
        "<iframe src='" + foreignHost + "/ad.html'></iframe><a id='away' href='" + foreignHost +
            "/away.html'>away</a></body></html>");
  Jx_WebView* control = Attach();
  ASSERT_EQ(Call(control, u"Navigate", {Text(Jx_XString::FromUtf8(m_Own).GetData())}), 0);
  ASSERT_TRUE(RunUntil([&] { return SeenHas("UserNotify,own after tried"); })) << Seen();
  EXPECT_EQ(Seen().find("UserNotify,ad"), std::string::npos) << Seen();
  EXPECT_EQ(Targets("/ad.html"), std::vector<std::string>{foreignHost + "/ad.html"});

  // A link away to the foreign site: its page is not heard either, also
  // when the application runs script in it.
  Run("seen = [];");
  EXPECT_EQ(Call(control, u"InjectScriptAsync", {Text(u"document.getElementById('away').click(); 1"), Text(u"clicked")}),
            0);
  ASSERT_TRUE(RunUntil([&] { return SeenHas("DocumentComplete,success," + foreignHost + "/away.html"); })) << Seen();
  EXPECT_EQ(Call(control, u"InjectScriptAsync", {Text(u"drovana.fireUserNotify('late'); 1"), Text(u"after")}), 0);
  ASSERT_TRUE(RunUntil([&] { return SeenHas("after,1"); }));
  EXPECT_EQ(Seen().find("UserNotify"), std::string::npos) << Seen();
  EXPECT_EQ(g_confirmAsked, 0);
}

// An application started from local files hears only its own pages, the
// files below its folder: neither a foreign site a link led to nor a local
// file outside that folder raises "UserNotify", though the domain rule lets
// a local application reach every address.
TEST_F(WebViewGui, ALocalApplicationHearsOnlyThePagesOfItsFolder) {
  g_confirmAsked = 0;
  const std::string root = JxTestMakeScratch("webview-local-");
  ASSERT_FALSE(root.empty());
  std::filesystem::create_directories(root + "/app");
  std::filesystem::create_directories(root + "/other");
  std::ofstream(root + "/app/boot.json") << "{}";
  std::ofstream(root + "/app/page.html") << "<html><body><a id='away' href='" + m_Foreign + "'>away</a></body></html>";
  std::ofstream(root + "/other/page.html") << kPage;
  m_Platform->m_strBootstrapUrl = Jx_XString::FromUtf8("file://" + root + "/app/boot.json");
  Jx_WebView* control = Attach();
  // Whether the page shown now is heard: a message it sends, then a script
  // result that comes after it.
  auto heard = [&](const std::string& word) {
    Run("seen = [];");
    const Jx_XString send = Jx_XString::FromUtf8("drovana.fireUserNotify('" + word + "'); 1");
    EXPECT_EQ(Call(control, u"InjectScriptAsync", {Text(send.GetData()), Text(u"after")}), 0);
    EXPECT_TRUE(RunUntil([&] { return SeenHas("after,1"); })) << Seen();
    return SeenHas("UserNotify," + word);
  };
  const struct {
    std::string address;
    bool heard;
  } kPages[] = {
      {"file://" + root + "/app/page.html", true},
      {m_Foreign, false},
      {"file://" + root + "/other/page.html", false},
  };
  for (const auto& page : kPages) {
    SCOPED_TRACE(page.address);
    if (page.address == m_Foreign) {
      // Reached by the user's link, not by the application.
      EXPECT_EQ(Call(control, u"InjectScriptAsync",
                     {Text(u"document.getElementById('away').click(); 1"), Text(u"clicked")}),
                0);
    } else {
      ASSERT_EQ(Call(control, u"Navigate", {Text(Jx_XString::FromUtf8(page.address).GetData())}), 0);
    }
    ASSERT_TRUE(RunUntil([&] { return SeenHas("DocumentComplete,success," + page.address); })) << Seen();
    EXPECT_EQ(heard("word"), page.heard) << Seen();
  }
  EXPECT_EQ(g_confirmAsked, 0);
}

TEST_F(WebViewGui, TabbingOutOfThePageLeavesItForNoWindow) {
  Jx_WebView* control = Attach();
  const Jx_XString form = Jx_XString::FromUtf8(m_Server->Url("/form.html"));
  ASSERT_EQ(Call(control, u"Navigate", {Text(form.GetData())}), 0);
  ASSERT_TRUE(RunUntil([&] { return SeenHas("DocumentComplete,success," + m_Server->Url("/form.html")); }));
  auto value = [&] {
    std::string text;
    Call(control, u"InjectScript", {Text(u"document.getElementById('a').value + '|' + document.activeElement.tagName")},
         &text);
    return text;
  };
  // The host window's client area starts at (40, 40) on the bare display;
  // the page at (10, 10) in it. Typing goes into the page's field.
  ASSERT_EQ(std::system("xdotool mousemove 60 60 click 1"), 0);
  ASSERT_TRUE(RunUntil([&] { return value() == "|INPUT"; })) << value();
  ASSERT_EQ(std::system("xdotool type x"), 0);
  ASSERT_TRUE(RunUntil([&] { return value() == "x|INPUT"; })) << value();
  // Tab past the page's only field: the keyboard leaves the page for no
  // window instead of wrapping round into the field.
  ASSERT_EQ(std::system("xdotool key Tab"), 0);
  ASSERT_TRUE(RunUntil([&] { return JxPortGetFocus() == nullptr && value() == "x|BODY"; })) << value();
}

// "InstallComplate" with success builds the view again on the UI thread,
// by the host's message: the work runs once there; work whose component
// went before its message ran is dropped with the message.
TEST_F(WebViewGui, InstallCompleteRunsItsWorkOnTheUIThread) {
  Jx_WebView* control = Attach();
  ASSERT_EQ(control->IsCreated(), 1);
  auto initialized = [&] {
    return Run("seen.filter(function (e) { return e == 'Initialize'; }).length")
        ->Int32Value(m_Isolate->GetCurrentContext())
        .FromJust();
  };
  EXPECT_EQ(initialized(), 1);
  VARIANT ok;
  VariantInit(&ok);
  ok.vt = VT_I4;
  ok.lVal = 0;
  EXPECT_EQ(Call(control, u"InstallComplate", {ok}), 0);
  EXPECT_EQ(initialized(), 1);  // queued, not run in the call
  ASSERT_TRUE(RunUntil([&] { return initialized() == 2; }));
  RunFor(2);
  EXPECT_EQ(initialized(), 2);
  EXPECT_EQ(Call(control, u"InstallComplate", {ok}), 0);
  m_Node->m_WrapperObject.Destroy(0);  // the component goes first
  RunFor(2);  // nothing runs, nothing is left (the sanitizer build watches)
  EXPECT_EQ(initialized(), 2);
}

// The engine hidden from the runtime, then put in place by the setup
// program an application names: refused from a foreign site, not run
// unsigned, run when a trusted signer signed it; the result reaches every
// web view of the window, which then shows its page.
TEST_F(WebViewGui, SetupProgramPutsTheEngineInPlace) {
  const std::filesystem::path dir = JxTestProgramScratch() + "/webview-install-" + std::to_string(getpid());
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  TestSigners signers;
  ASSERT_TRUE(signers.Make(dir / "signers"));
  signers.Trust("good", std::string(getenv("XDG_CONFIG_HOME")) + "/Kwendorf/TrustedSigners");
  // Where the engine's module really is, and where the runtime looks now.
  const Jx_PortWebViewApi* api = JxPortLoadWebView();
  ASSERT_NE(api, nullptr);
  Dl_info info{};
  ASSERT_NE(dladdr(reinterpret_cast<const void*>(api), &info), 0);
  const std::string real = std::filesystem::canonical(info.dli_fname).string();
  const std::string hidden = (dir / "engine" / "libdrovanawebkit.so").string();
  std::filesystem::create_directories(dir / "engine");
  JxPortSetWebViewModuleName(hidden.c_str());

  // A setup program that waits for the test, then puts the engine in
  // place; another signed by a signer nobody trusts.
  const std::string fifo = (dir / "go").string(), ran = (dir / "ran").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  auto make = [&](const std::string& name, const std::string& script, const char* signer) {
    const std::filesystem::path file = dir / name;
    std::ofstream(file) << script;
    ASSERT_EQ(signers.Sign(file, signer), 0);
    std::ifstream program(file), signature(file.string() + ".sig", std::ios::binary);
    Serve("/setup/" + name, std::string(std::istreambuf_iterator<char>(program), {}));
    Serve("/setup/" + name + ".sig", std::string(std::istreambuf_iterator<char>(signature), {}));
  };
  make("good-setup", "#!/bin/sh\n[ \"$1\" = /install ] || exit 3\nread line < " + fifo + "\nln -s " + real + " " +
                         hidden + "\n",
       "good");
  make("other-setup", "#!/bin/sh\ntouch " + ran + "\n", "other");

  // Missing, no installer: the help page.
  Jx_WebView* control = Attach(nullptr, -1);
  ASSERT_TRUE(RunUntil([&] { return SeenHas("Error,https://webkitgtk.org/"); }));
  EXPECT_EQ(control->IsCreated(), 0);
  // The page to show once the engine is there is kept already.
  EXPECT_EQ(Call(control, u"Navigate", {Text(Jx_XString::FromUtf8(m_Own).GetData())}), -1);

  // A foreign site is no source of a setup program: nothing is fetched and
  // the help page is raised again.
  Run("seen = [];");
  m_Platform->m_nNetworkSecureLevel = 1;
  const std::string foreignSetup = "http://foreign.test:" + std::to_string(m_Server->port()) + "/setup/good-setup";
  EXPECT_EQ(Call(control, u"InstallUrl", {Text(Jx_XString::FromUtf8(foreignSetup).GetData())}), 0);
  ASSERT_TRUE(RunUntil([&] { return SeenHas("Error,https://webkitgtk.org/"); }));
  EXPECT_TRUE(Targets("good-setup").empty());
  EXPECT_EQ(control->GetInstallUrl(), nullptr);

  // A program whose signer nobody trusts is fetched, never run.
  EXPECT_EQ(Call(control, u"InstallUrl", {Text(Jx_XString::FromUtf8(m_Server->Url("/setup/other-setup")).GetData())}), 0);
  ASSERT_TRUE(RunUntil([&] { return Targets("other-setup.sig").size() == 1 && !Jx_WebView::IsInstallerRunning(); }));
  RunFor(5);
  EXPECT_FALSE(std::filesystem::exists(ran));
  EXPECT_EQ(control->IsCreated(), 0);

  // The signed one runs; a second web view made meanwhile starts no second
  // download and is built with the first.
  EXPECT_EQ(Call(control, u"InstallUrl", {Text(Jx_XString::FromUtf8(m_Server->Url("/setup/good-setup")).GetData())}), 0);
  int go = -1;
  ASSERT_TRUE(RunUntil([&] { return (go = open(fifo.c_str(), O_WRONLY | O_NONBLOCK)) >= 0; }));
  Jx_WebView* second = Attach(AddNode({10, 150, 210, 170}, "seen2"), -1);
  EXPECT_EQ(second->IsCreated(), 0);
  ASSERT_EQ(write(go, "go\n", 3), 3);
  close(go);
  ASSERT_TRUE(RunUntil([&] { return control->IsCreated() && second->IsCreated(); }));
  ASSERT_TRUE(RunUntil([&] { return SeenHas("DocumentComplete,success," + m_Own); })) << Seen();
  EXPECT_EQ(Targets("good-setup").size(), 1u);
  EXPECT_TRUE(std::filesystem::is_symlink(hidden));
  JxPortSetWebViewModuleName("");
  std::filesystem::remove_all(dir);
}

// A page in a painted form: a web view inside a form control, and a
// top-layer control (z-index 2000000) over part of it.
class WebViewForm : public GuiWindowTest<PaintedWindow> {
 protected:
  static constexpr uint32_t kWhite = 0xffffffffu, kBlue = 0xff2040e0u, kGreen = 0xff30a050u;
  void SetUp() override {
    setenv("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS", "1", 0);
    setenv("XDG_DATA_HOME", (JxTestProgramScratch() + "/webview-xdg-data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (JxTestProgramScratch() + "/webview-xdg-cache").c_str(), 1);
    Jx_PluginHosting::Install();
    GuiWindowTest::SetUp();
    if (HasFatalFailure()) return;
    m_Server = std::make_unique<JxTestHttpServer>([](const std::string&) {
      JxTestReply r;
      r.bytes = JxTestAnswer("200 OK", "Content-Type: text/html\r\n", kPage);
      return r;
    });
    m_Platform = new Jx_PlatformGlobal;
    m_Platform->m_strBootstrapUrl = Jx_XString::FromUtf8(m_Server->Url("/app/boot.json"));
    OpenWindow(240);
    window->SetPlatformGlobal(m_Platform);
    Jx_SceneGraph* graph = window->GetSceneGraph();
    Jx_AutoLock lock(graph->GetLock());
    m_Form = AddBackgroundBox(window, {0, 0, 240, 120}, kWhite);
    m_Node = new Jx_SGWrapperNode();
    m_Node->SetWindow(window);
    m_Node->SetBoundRect({10, 10, 210, 110});
    m_Form->AddChildNode(m_Node);
    m_Node->m_WrapperObject.SetHostWnd(window->m_hWnd);
    m_Node->m_WrapperObject.SetWindowed(1);
    window->AddWrapperNode(m_Node);
  }
  void TearDown() override {
    if (m_Node) {
      window->RemoveWrapperNode(m_Node);
      // The node's destroy lets go of its pictures before the component
      // that painted them goes: the render thread may still paint the node.
      m_Node->OnDestroy(0);
    }
    RunUntil(window->m_hWnd, [n = 0]() mutable { return ++n > 3; });
    delete m_Control;
    window->SetPlatformGlobal(nullptr);
    GuiWindowTest::TearDown();
    delete m_Platform;
  }
  void Repaint() {
    window->GetSceneGraph()->ExpendDirtyRect(Jx_Rect{0, 0, 240, 120});
    Jx_SGCommand::RequestToPreRander(new Jx_SGCMD_RefreshDirtyRect(window, 1, 0));
  }
  std::string Script(const char16_t* script) {
    VARIANT arg, result;
    VariantInit(&result);
    arg = Text(script);
    m_Control->CallMethod(u"InjectScript", 1, &arg, &result);
    VariantClear(&arg);
    const std::string text = result.vt == VT_BSTR ? Jx_XString(result.bstrVal).ToUtf8() : std::string();
    VariantClear(&result);
    return text;
  }

  std::unique_ptr<JxTestHttpServer> m_Server;
  Jx_PlatformGlobal* m_Platform = nullptr;
  Jx_SGControlNode* m_Form = nullptr;
  Jx_SGWrapperNode* m_Node = nullptr;
  Jx_WebView* m_Control = nullptr;
  Jx_SGControlNode* m_Cover = nullptr;
};

TEST_F(WebViewForm, PictureStandsInUnderATopLayerControlThenTheLivePage) {
  m_Control = static_cast<Jx_WebView*>(CreateWebViewControl());
  ASSERT_EQ(m_Node->m_WrapperObject.CreateWrapperComponent(m_Control), 0);
  m_Node->InitImageBuffer();
  auto* web = static_cast<Jx_WebViewComponent*>(m_Node->m_WrapperObject.GetComponent());
  web->UpdatePosition();
  VARIANT address = Text(Jx_XString::FromUtf8(m_Server->Url("/own.html")).GetData());
  ASSERT_EQ(m_Control->CallMethod(u"Navigate", 1, &address, nullptr), 0);
  VariantClear(&address);
  ASSERT_TRUE(RunUntil(window->m_hWnd, [&] { return Script(u"document.readyState") == "complete"; }));
  // The live page in the form: its own window over the painted form.
  Screen screen;
  ASSERT_TRUE(WaitForScreen(window->m_hWnd, &screen, [](const Screen& s) { return s.At(150, 60) == kGreen; }));
  EXPECT_EQ(screen.At(5, 5), kWhite);

  // A top-layer control over part of the page: the page's picture stands in
  // and the control shows above it.
  {
    Jx_AutoLock lock(window->GetSceneGraph()->GetLock());
    m_Cover = AddBackgroundBox(window, {120, 40, 200, 80}, kBlue);
    m_Cover->SetZIndex(2000000);
  }
  Repaint();
  ASSERT_TRUE(WaitForScreen(window->m_hWnd, &screen, [&](const Screen& s) {
    return !JxPortIsWindowVisible(web->m_hComponentWnd) && s.At(150, 60) == kBlue && s.At(40, 60) == kGreen;
  })) << std::hex << screen.At(150, 60) << " " << screen.At(40, 60);
  EXPECT_NE(static_cast<Jx_RawImage*>(web->GetImageBuffer())->GetPixels(), nullptr);
  EXPECT_EQ(screen.At(5, 5), kWhite);

  // The control goes: the live page again.
  {
    Jx_AutoLock lock(window->GetSceneGraph()->GetLock());
    m_Cover->SetVisible(0);
  }
  Repaint();
  ASSERT_TRUE(WaitForScreen(window->m_hWnd, &screen, [&](const Screen& s) {
    return JxPortIsWindowVisible(web->m_hComponentWnd) && s.At(150, 60) == kGreen;
  })) << std::hex << screen.At(150, 60);
}

// A web view that is not windowed is held in the host window itself: it
// shows at its element's place and leaves the rest of the form painted.
TEST_F(WebViewForm, UnwindowedViewTakesItsElementsPlace) {
  m_Node->m_WrapperObject.SetWindowed(0);
  m_Control = static_cast<Jx_WebView*>(CreateWebViewControl());
  ASSERT_EQ(m_Node->m_WrapperObject.CreateWrapperComponent(m_Control), 0);
  m_Node->InitImageBuffer();
  static_cast<Jx_WebViewComponent*>(m_Node->m_WrapperObject.GetComponent())->UpdatePosition();
  VARIANT address = Text(Jx_XString::FromUtf8(m_Server->Url("/own.html")).GetData());
  ASSERT_EQ(m_Control->CallMethod(u"Navigate", 1, &address, nullptr), 0);
  VariantClear(&address);
  ASSERT_TRUE(RunUntil(window->m_hWnd, [&] { return Script(u"document.readyState") == "complete"; }));
  Screen screen;
  ASSERT_TRUE(WaitForScreen(window->m_hWnd, &screen, [](const Screen& s) {
    return s.At(150, 60) == kGreen && s.At(5, 5) == kWhite && s.At(230, 115) == kWhite;
  })) << std::hex << screen.At(150, 60) << " " << screen.At(5, 5) << " " << screen.At(230, 115);
}

// Ctrl+wheel over the form puts a page zoomed by itself back at the form's
// zoom.
TEST_F(WebViewForm, CtrlWheelLeavesThePageAtTheFormsZoom) {
  m_Control = static_cast<Jx_WebView*>(CreateWebViewControl());
  ASSERT_EQ(m_Node->m_WrapperObject.CreateWrapperComponent(m_Control), 0);
  static_cast<Jx_WebViewComponent*>(m_Node->m_WrapperObject.GetComponent())->UpdatePosition();
  VARIANT address = Text(Jx_XString::FromUtf8(m_Server->Url("/own.html")).GetData());
  ASSERT_EQ(m_Control->CallMethod(u"Navigate", 1, &address, nullptr), 0);
  VariantClear(&address);
  ASSERT_TRUE(RunUntil(window->m_hWnd, [&] { return Script(u"document.readyState") == "complete"; }));
  auto width = [&] { return Script(u"String(window.innerWidth)"); };
  EXPECT_EQ(width(), "200");
  VARIANT zoom;
  VariantInit(&zoom);
  zoom.vt = VT_R4;
  zoom.fltVal = 2.0f;
  m_Control->InvokeByName(u"SetZoom", &zoom, nullptr);
  ASSERT_TRUE(RunUntil(window->m_hWnd, [&] { return width() == "100"; })) << width();
  auto at = [&](int x, int y) {
    JxPortClientToScreen(window->m_hWnd, &x, &y);
    return std::to_string(x) + " " + std::to_string(y);
  };
  ASSERT_EQ(std::system(("xdotool mousemove " + at(225, 60) + " keydown ctrl click 4 keyup ctrl").c_str()), 0);
  ASSERT_TRUE(RunUntil(window->m_hWnd, [&] { return width() == "200"; })) << width();
}

}  // namespace
