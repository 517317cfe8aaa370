#include "lib/drovanawinrtlib/jx_webview.h"

#include <jansson.h>
#include <v8.h>

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "basic/jx_buffer.h"
#include "basic/jx_debugmsg.h"
#include "basic/jx_dir.h"
#include "basic/jx_path.h"
#include "basic/jx_promiseresolver.h"
#include "basic/jx_scriptutil.h"
#include "host/jx_logmanager.h"
#include "host/jx_platformglobal.h"
#include "lib/drovanawinrtlib/jx_webviewfunctions.h"
#include "net/jx_httpproxyfinder.h"
#include "port/jx_port_folders.h"
#include "port/jx_port_stream.h"
#include "port/jx_port_webview.h"
#include "render/jx_imageloader.h"
#include "scenegraph/jx_sgcommand.h"
#include "window/jx_window.h"
#include "window/jx_wndmsgrecord.h"

namespace {

// The two scripts every document of the top frame gets at its start,
// after the page's postMessage bridge.
const char kNotifyScript[] =
    "var drovana = {fireUserNotify: function (userdata){window.chrome.webview.postMessage(userdata);}};";
const char kStringifyScript[] =
    "var _safeStringify = function (obj, indent) { if (indent === void 0) { indent = 2; } var cache = [];"
    "if(obj === null || obj ==='' || obj === undefined) return undefined;var retVal = JSON.stringify(obj, "
    "function (key, value){ if(typeof value === 'object' && (value == document || value == window)) return "
    "value.toString();return typeof value === 'object' && value !== null ? cache.indexOf(value) !== -1 ? undefined "
    ": cache.push(value) && value : value;}, indent); cache = null; return retVal;}; ";
const char16_t kScriptError[] = u"webview script error.";
const char16_t kCallScriptFailed[] = u"Failed to execute method 'callscript' on WebView.";
const char16_t kHelpPage[] = u"https://webkitgtk.org/";

constexpr HRESULT kEngineFailed = static_cast<HRESULT>(0x80004005);

// The report of a failure the control cannot go on after names where it
// was seen.
#define JX_REPORT_FAILURE(hr) ReportFailure((hr), Jx_XString::Format(u"Failure at \"%s\"(%d)", u"jx_webview.cpp", __LINE__))

bool Named(const char16_t* name, const char16_t* want) { return name && Jx_XString(name).CompareNoCase(want) == 0; }

Jx_XString TextOf(const VARIANT* v) {
  if (!v || v->vt != VT_BSTR || !v->bstrVal) return Jx_XString();
  return Jx_XString(v->bstrVal, static_cast<int>(SysStringLen(v->bstrVal)));
}

std::string Utf8(const Jx_XString& text) { return text.ToUtf8(); }

// An array of one text (VT_EMPTY when empty), made with array-new.
VARIANT* OneText(const Jx_XString& text) {
  auto* args = new VARIANT[1];
  VariantInit(args);
  if (!text.IsEmpty()) {
    args->vt = VT_BSTR;
    args->bstrVal = SysAllocStringLen(text.GetData(), static_cast<uint32_t>(text.GetLength()));
  }
  return args;
}

}  // namespace

// The state of one call the engine completes later: shared by the call
// (while it waits) and the completion, so that a completion after the wait
// stopped finds it abandoned and touches nothing else.
struct Jx_WebView::Waiter {
  bool done = false;
  bool abandoned = false;
  int error = 0;
  std::string json, message, png;
};

namespace {

// What a completion needs: the control (through the shared pointer that
// Close clears), the call's state, and for events and promises their
// name or resolver.
struct Completion {
  Completion(std::shared_ptr<Jx_WebView*> control, std::shared_ptr<Jx_WebView::Waiter> state)
      : self(std::move(control)), waiter(std::move(state)) {}
  std::shared_ptr<Jx_WebView*> self;
  std::shared_ptr<Jx_WebView::Waiter> waiter;
  Jx_XString eventName;
  bool event = false;
  v8::Isolate* isolate = nullptr;
  Jx_ObjectPtrT<Jx_PromiseResolver> resolver;
};

// The waiting loop sleeps in the message queue: an empty message lets it
// see that its call is done (completions run on the UI thread).
void WakeWaiter() { JxPortPostThreadMessage(JxPortGetCurrentThreadId(), JX_WM_NULL, 0, 0); }

v8::Local<v8::String> ScriptText(v8::Isolate* isolate, const Jx_XString& text) {
  return v8::String::NewFromTwoByte(isolate, reinterpret_cast<const uint16_t*>(text.GetData()),
                                    v8::NewStringType::kNormal, text.GetLength())
      .ToLocalChecked();
}

}  // namespace

Jx_WebView::Jx_WebView() : m_nUiThread(JxPortGetCurrentThreadId()), m_pSelf(std::make_shared<Jx_WebView*>(this)) {}

Jx_WebView::~Jx_WebView() {
  Close();
  *m_pSelf = nullptr;
}

Jx_WinRTControl* CreateWebViewControl() { return new (std::nothrow) Jx_WebView(); }

void ReportFailure(HRESULT hr, const Jx_XString& text) {
  if (hr >= 0) return;
  const Jx_XString message = Jx_XString::Format(u"%s: 0x%8x", text.GetData(), static_cast<uint32_t>(hr));
  JxPortMessageBox(nullptr, message.GetData(), nullptr, JX_MB_OK);
}

Jx_XString Jx_WebView::GetUserDataPath() {
  Jx_XString folder;
  if (JxPortGetKnownFolder(Jx_PortFolder::kRoamingAppData, folder) != 0) return Jx_XString(u"./drovana.WebView");
  folder.Append(u"Kwendorf/drovana.WebView");
  return folder;
}

Jx_XString Jx_WebView::ScriptResultText(const char* json, int error, const char* message) {
  if (error != 0) {
    if (message && *message) return Jx_XString::FromUtf8(message);
    return Jx_XString(kScriptError);
  }
  if (!json || !*json) return Jx_XString();
  std::string text = json;
  json_error_t fault;
  if (json_t* value = json_loads(json, JSON_DECODE_ANY, &fault)) {
    if (json_is_string(value)) text.assign(json_string_value(value), json_string_length(value));
    json_decref(value);
  }
  if (text.size() == 4 && Jx_XString::FromUtf8(text).CompareNoCase(u"null") == 0) return Jx_XString();
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return Jx_XString::FromUtf8(out);
}

void Jx_WebView::Release() {
  if (m_nRefs.fetch_sub(1) != 1) return;
  // The last reference may be the installer thread's: the control goes on
  // the UI thread, where its view lives.
  if (JxPortGetCurrentThreadId() == m_nUiThread)
    delete this;
  else
    JxPortRunOnToolkitThread([](void* self) { delete static_cast<Jx_WebView*>(self); }, this);
}

int32_t Jx_WebView::Create(JX_HWND parent) {
  m_hParent = parent;
  if (CheckRuntime() < 0) return -1;
  return CreateEnvironment(0);
}

int Jx_WebView::CheckRuntime() {
  m_pApi = JxPortLoadWebView();
  if (m_pApi) return 0;
  if (m_strInstallUrl.IsEmpty()) return ShowRuntimeHelp();
  // An address refused as a source of code is not kept.
  if (StartRuntimeInstaller() == -2) {
    m_strInstallUrl.Empty();
    return ShowRuntimeHelp();
  }
  return -1;
}

int Jx_WebView::ShowRuntimeHelp() {
  // The engine is a system package that a user cannot install here: the
  // help page says how to get it.
  if (m_pEvents) Raise(u"Error", 1, OneText(Jx_XString(kHelpPage)), 1);
  return -1;
}

int Jx_WebView::CreateEnvironment(int again) {
  if (!m_pApi) return -1;
  int result = 0;
  if (!m_pView) {
    const std::string data = Utf8(GetUserDataPath()) + "/User Data";
    Jx_XString cacheFolder;
    std::string cache;
    if (JxPortGetKnownFolder(Jx_PortFolder::kLocalAppData, cacheFolder) == 0)
      cache = Utf8(cacheFolder) + "Kwendorf/drovana.WebView";
    // The pages' data and cache (what the user saw, the sites' storage) are
    // the user's alone, also what the engine makes inside them.
    Jx_Dir::MakeSystemDir(data, JX_DIR_PRIVATE_STORE);
    if (!cache.empty()) Jx_Dir::MakeSystemDir(cache, JX_DIR_PRIVATE_STORE);
    // The runtime's own proxy settings, as its other connections use them.
    Jx_HttpProxyFinder finder;
    std::string proxy;
    std::string bypass;
    const Jx_XString probe = m_strDocument.Findi(u"http") == 0 ? m_strDocument : Jx_XString(u"http://");
    if (finder.ResolveProxy(probe) == 0 && finder.AccessType() == JX_WINHTTP_ACCESS_TYPE_NAMED_PROXY &&
        !finder.ProxyList().empty()) {
      proxy = finder.ProxyList().substr(0, finder.ProxyList().find_first_of(" ;"));
      if (proxy.find("://") == std::string::npos) proxy = "http://" + proxy;
      bypass = finder.BypassList();
    }
    const char* scripts[] = {kNotifyScript, kStringifyScript};
    Jx_PortWebViewEvents events;
    events.user = this;
    events.committed = OnCommitted;
    events.finished = OnFinished;
    events.message = OnMessage;
    events.focusLeft = OnFocusLeft;
    m_pView = m_pApi->create(JxPortWndToolkitHolder(m_hParent), data.c_str(), cache.c_str(), proxy.c_str(),
                             bypass.c_str(), scripts, 2, &events);
    if (!m_pView) {
      result = -1;
    } else {
      // A view held in the form's own window covers nothing of it until
      // its element is placed (at the form's size it would hide it all).
      Jx_PortWndRect client{};
      if (!Jx_Window::GetWindowObject(m_hParent)) JxPortGetClientRect(m_hParent, &client);
      m_Bounds = {client.left, client.top, client.right, client.bottom};
      m_pApi->setBounds(m_pView, client.left, client.top, client.right - client.left, client.bottom - client.top);
      if (Jx_Window* above = FormWindow()) {
        m_fZoom = static_cast<float>(above->GetZoomPercent() / 100.0);
        m_pApi->setZoom(m_pView, m_fZoom);
      }
      m_bCreated = 1;
      // The page's process starts with the first page: an empty view needs
      // none.
      if (!m_strDocument.IsEmpty() && m_strDocument != u"about:blank")
        m_pApi->navigate(m_pView, Utf8(m_strDocument).c_str());
      (void)again;
    }
  }
  if (m_pEvents) Raise(u"Initialize", 0, nullptr, 0);
  return result;
}

int32_t Jx_WebView::Close() {
  m_bCreated = 0;
  if (m_pView) {
    m_pApi->destroy(m_pView);
    m_pView = nullptr;
  }
  m_pLoadedDocument.reset();
  return 0;
}

namespace {

// Work for the UI thread, carried by message 3347 as a counted object: the
// message's record frees it, also when the window goes (or the component
// went) before the message ran.
class UIWork : public Jx_Object {
 public:
  explicit UIWork(std::function<void()> work) : m_Work(std::move(work)) {}
  std::function<void()> m_Work;
};

}  // namespace

void Jx_WebView::OnWindowMessage(JX_HWND, uint32_t message, uint64_t wParam, int64_t) {
  if (message != 3347 || !wParam) return;
  auto* record = static_cast<UIWork*>(reinterpret_cast<Jx_Object*>(static_cast<uintptr_t>(wParam)));
  std::function<void()> work;
  work.swap(record->m_Work);  // runs once
  if (work) work();
}

void Jx_WebView::PostToUIThread(std::function<void()> work) {
  Jx_Window* window = FormWindow();
  if (!window) return;
  Jx_WndMsgParam a, b;
  a.SetObject(new UIWork(std::move(work)));
  b.SetValue(reinterpret_cast<intptr_t>(m_pOwner));
  window->PostWindowMessage(3347, a, b, nullptr);
}

void Jx_WebView::SetBounds(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  if (!m_bCreated) return;
  m_Bounds = {left, top, right, bottom};
  m_pApi->setBounds(m_pView, left, top, right - left, bottom - top);
}

void Jx_WebView::Show(int32_t show) {
  if (m_bCreated && m_pApi->isVisible(m_pView) != (show ? 1 : 0)) m_pApi->show(m_pView, show ? 1 : 0);
}

void Jx_WebView::SetFocus(int32_t) {
  if (m_bCreated) m_pApi->focus(m_pView);
}

int32_t Jx_WebView::InvokeByName(const char16_t* name, VARIANT* value, VARIANT*) {
  if (m_bCreated && Named(name, u"SetZoom") && value && value->vt == VT_R4) {
    m_fZoom = value->fltVal;
    m_pApi->setZoom(m_pView, m_fZoom);
  }
  return 0;
}

void Jx_WebView::Raise(const char16_t* name, int count, VARIANT* args, uint8_t delivery) {
  if (!m_pEvents) {
    delete[] args;
    return;
  }
  Jx_XString text(name);
  m_pEvents(this, &text, count, delivery, args);
  if (delivery == 0) delete[] args;
}

void Jx_WebView::OnCommitted(void* self, const char* uri) {
  auto* view = static_cast<Jx_WebView*>(self);
  view->m_bContentLoaded = 1;
  const Jx_XString address = Jx_XString::FromUtf8(uri ? uri : "");
  // about:blank is never a document that completes.
  if (!address.IsEmpty() && address != u"about:blank") view->m_pLoadedDocument = std::make_unique<Jx_XString>(address);
}

void Jx_WebView::OnFinished(void* self, int) {
  auto* view = static_cast<Jx_WebView*>(self);
  if (!view->m_pLoadedDocument) return;
  auto* args = new VARIANT[2];
  VariantInit(&args[0]);
  VariantInit(&args[1]);
  const Jx_XString& address = *view->m_pLoadedDocument;
  args[0].vt = VT_BSTR;
  args[0].bstrVal = SysAllocStringLen(address.GetData(), static_cast<uint32_t>(address.GetLength()));
  args[1].vt = VT_BSTR;
  args[1].bstrVal = SysAllocString(u"success");
  view->Raise(u"DocumentComplete", 2, args, 1);
}

int Jx_WebView::OnFocusLeft(void* self) {
  auto* view = static_cast<Jx_WebView*>(self);
  if (!view->m_bCreated) return 0;
  // The user tabbed out of the page: the keyboard leaves it for no window
  // rather than wrapping round into the page.
  JxPortSetFocus(nullptr);
  return 1;
}

void Jx_WebView::OnMessage(void* self, const char* text, const char* pageUri) {
  auto* view = static_cast<Jx_WebView*>(self);
  // Only the top document, at an address the user need not be asked about,
  // may reach script (the engine's bridge hears no other frame); a message
  // from any other document is dropped without a question.
  const Jx_XString from = Jx_XString::FromUtf8(pageUri ? pageUri : "");
  if (!view->IsOwnPage(from)) {
    Jx_LogManager::LogMessage(30000, "PlatformGlobal", u"(UserNotify) a message of %s refused: not the application's page",
                              from.GetData());
    JxDebugMsg(u"Jx_WebView: a message of %s dropped\n", from.GetData());
    return;
  }
  view->Raise(u"UserNotify", 1, OneText(Jx_XString::FromUtf8(text ? text : "")), 1);
}

Jx_Window* Jx_WebView::FormWindow() const {
  if (Jx_Window* above = Jx_Window::GetWindowObject(JxPortGetParent(m_hParent))) return above;
  return Jx_Window::GetWindowObject(m_hParent);
}

Jx_PlatformGlobal* Jx_WebView::Platform() const {
  Jx_Window* above = FormWindow();
  return above ? above->GetPlatformGlobal() : nullptr;
}

int Jx_WebView::CheckTrust(const Jx_XString& address, bool forScript, bool ask) {
  if (forScript && address == u"about:blank") return 1;
  Jx_PlatformGlobal* platform = Platform();
  // Without the application above there is nobody to decide: refused.
  if (!platform) return 0;
  if (platform->CheckValidDomain(address)) return 1;
  if (!platform->CanAccessNonPrivate(1)) return 0;
  if (platform->IsTrustDomain(address)) return 1;
  if (!ask) return 0;
  return platform->CallUserConfirm(address, 1, 0, Jx_XString()) && platform->CanAccessNonPrivate(1) ? 1 : 0;
}

namespace {

// The local path of a "file:" address (percent escapes decoded, an empty or
// "localhost" host allowed), or of an absolute path; empty for anything else.
Jx_XString LocalPathOf(const Jx_XString& address) {
  std::string text = address.ToUtf8();
  if (text.size() >= 7 && strncasecmp(text.c_str(), "file://", 7) == 0) {
    text.erase(0, 7);
    if (strncasecmp(text.c_str(), "localhost/", 10) == 0) text.erase(0, 9);
    const size_t end = text.find_first_of("?#");
    if (end != std::string::npos) text.erase(end);
    std::string path;
    for (size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '%' && i + 2 < text.size() && isxdigit(static_cast<unsigned char>(text[i + 1])) &&
          isxdigit(static_cast<unsigned char>(text[i + 2]))) {
        path.push_back(static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16)));
        i += 2;
      } else {
        path.push_back(text[i]);
      }
    }
    text = path;
  } else if (text.find("://") != std::string::npos) {
    return Jx_XString();
  }
  if (text.empty() || text[0] != '/' || text.find('\0') != std::string::npos) return Jx_XString();
  return Jx_XString::FromUtf8(text);
}

}  // namespace

int Jx_WebView::IsOwnPage(const Jx_XString& address) {
  Jx_PlatformGlobal* platform = Platform();
  if (!platform || address.IsEmpty()) return 0;
  const Jx_XString own = LocalPathOf(platform->m_strBootstrapUrl);
  if (!own.IsEmpty()) {
    // A local application's own pages are the files below its folder; the
    // domain rule would let every address through for it.
    const Jx_XString page = LocalPathOf(address);
    const int slash = own.ReverseFind(u'/');
    if (!page.IsEmpty() && slash > 0 && Jx_Path::IsPathUnder(own.GetLeft(slash), page)) return 1;
  } else if (platform->CheckValidDomain(address)) {
    return 1;
  }
  return platform->CanAccessNonPrivate(1) && platform->IsTrustDomain(address) ? 1 : 0;
}

bool Jx_WebView::RunMainLoop(const std::shared_ptr<Waiter>& waiter, int limitMs) {
  const uint32_t start = JxPortGetTickCount();
  // A thread timer keeps the loop turning so that the limit is seen.
  const uint64_t timer = limitMs > 0 ? JxPortSetTimer(nullptr, 0, 50, nullptr) : 0;
  while (!waiter->done) {
    if (limitMs > 0 && JxPortGetTickCount() - start >= static_cast<uint32_t>(limitMs)) break;
    Jx_PortMsg m;
    const int got = JxPortGetMessage(&m, nullptr, 0, 0);
    if (got == 0) {
      JxDebugMsg(u"Jx_WebView::RunMainLoop: quit message\n");
      // The outer loop sees the quit too.
      JxPortPostQuitMessage(static_cast<int>(m.wParam));
      break;
    }
    if (got < 0) break;
    Jx_Window* window = m.hwnd ? Jx_Window::GetWindowObject(m.hwnd) : nullptr;
    if (window && window->WalkPreTranslateTree(m)) continue;
    if (window) Jx_SGCMD_Flush::SetUseLock(0);
    JxPortTranslateMessage(&m);
    JxPortDispatchMessage(&m);
    if (window) Jx_SGCMD_Flush::SetUseLock(1);
  }
  if (timer) JxPortKillTimer(nullptr, timer);
  if (!waiter->done) waiter->abandoned = true;
  return waiter->done;
}

namespace {

void ScriptDone(void* context, int error, const char* json, const char* message) {
  auto* c = static_cast<Completion*>(context);
  Jx_WebView* view = *c->self;
  if (c->waiter && !c->waiter->abandoned) {
    c->waiter->done = true;
    c->waiter->error = error;
    if (json) c->waiter->json = json;
    if (message) c->waiter->message = message;
    WakeWaiter();
  } else if (c->event && view && view->IsCreated() && !c->eventName.IsEmpty()) {
    const Jx_XString text = Jx_WebView::ScriptResultText(json, error, message);
    if (Jx_WinRTEventCallback events = view->GetEventCallback()) {
      Jx_XString name(c->eventName);
      events(view, &name, 1, 1, OneText(text));
    }
  } else if (c->resolver && c->isolate && view && view->IsCreated() && c->resolver->IsPending()) {
    // The result settles the caller's promise as a text; its handlers run
    // when the entry ends.
    v8::HandleScope scope(c->isolate);
    Jx_ScriptUtil::ScriptEntry entry(c->isolate);
    if (error != 0)
      c->resolver->Reject(v8::Exception::Error(ScriptText(
          c->isolate, message && *message ? Jx_XString::FromUtf8(message) : Jx_XString(kCallScriptFailed))));
    else
      c->resolver->Resolve(ScriptText(c->isolate, Jx_WebView::ScriptResultText(json, 0, nullptr)));
  }
  delete c;
}

}  // namespace

int Jx_WebView::InjectScript(const Jx_XString& script, VARIANT* result) {
  if (!m_bCreated) return -1;
  if (!CheckTrust(m_strDocument, true, true)) return 1;
  if (m_pLoadedDocument && script.Find(u"alert") >= 0) {
    // A page dialog must not hold the caller: the script runs without
    // waiting, and the document no longer completes.
    const int r = InjectScriptAsync(script, Jx_XString());
    m_pLoadedDocument.reset();
    return r;
  }
  auto waiter = std::make_shared<Waiter>();
  m_pApi->evaluate(m_pView, Utf8(script).c_str(), ScriptDone, new Completion{m_pSelf, waiter});
  RunMainLoop(waiter, 0);
  const Jx_XString text = ScriptResultText(waiter->json.c_str(), waiter->error, waiter->message.c_str());
  if (!text.IsEmpty() && result) {
    VariantClear(result);
    result->vt = VT_BSTR;
    result->bstrVal = SysAllocStringLen(text.GetData(), static_cast<uint32_t>(text.GetLength()));
  }
  return waiter->done ? waiter->error : -1;
}

int Jx_WebView::InjectScriptAsync(const Jx_XString& script, const Jx_XString& eventName) {
  if (!m_bCreated) return -1;
  auto* c = new Completion{m_pSelf, nullptr};
  c->event = true;
  c->eventName = eventName;
  m_pApi->evaluate(m_pView, Utf8(script).c_str(), ScriptDone, c);
  return 0;
}

int Jx_WebView::Navigate(const Jx_XString& address) {
  if (address.IsEmpty()) return 0;
  // A refused address is not kept: a later set-up must not show it.
  if (!CheckTrust(address, false, true)) return 1;
  m_strDocument = address;
  if (!m_bCreated) return -1;
  m_pApi->navigate(m_pView, Utf8(address).c_str());
  return 0;
}

int32_t Jx_WebView::CallMethod(const char16_t* name, int32_t count, VARIANT* args, VARIANT* result) {
  if (!name) return 0;
  const VARIANT* first = count > 0 && args ? &args[0] : nullptr;
  if (Named(name, u"InstallUrl")) {
    const Jx_XString url = TextOf(first);
    if (!url.IsEmpty()) {
      m_strInstallUrl = url;
      CheckRuntime();
    }
    return 0;
  }
  if (Named(name, u"InstallComplate")) {
    if (first && first->lVal == 0 && CheckRuntime() == 0) PostToUIThread([this] { CreateEnvironment(1); });
    return 0;
  }
  if (Named(name, u"Refresh")) {
    if (!m_bCreated) return -1;
    m_pApi->reload(m_pView);
    return 0;
  }
  if (Named(name, u"GoBack") || Named(name, u"GoForward")) {
    if (!m_bCreated) return -1;
    const bool back = Named(name, u"GoBack");
    if (back ? m_pApi->canGoBack(m_pView) : m_pApi->canGoForward(m_pView))
      back ? m_pApi->goBack(m_pView) : m_pApi->goForward(m_pView);
    return 0;
  }
  const bool script = Named(name, u"InjectScript"), async = Named(name, u"InjectScriptAsync"),
             navigate = Named(name, u"Navigate");
  if (!script && !async && !navigate) return 0;
  if (!first || first->vt != VT_BSTR) return 0;
  if (navigate) return Navigate(TextOf(first));
  if (script) return InjectScript(TextOf(first), result);
  if (count < 2 || args[1].vt != VT_BSTR) return 0;
  return InjectScriptAsync(TextOf(first), TextOf(&args[1]));
}

int32_t Jx_WebView::CallMethodResolve(const char16_t* name, int32_t count, VARIANT* args, v8::Isolate* isolate,
                                      Jx_PromiseResolver* resolver) {
  auto reject = [&](const Jx_XString& text) {
    if (resolver && isolate) {
      v8::HandleScope scope(isolate);
      resolver->Reject(v8::Exception::Error(ScriptText(isolate, text)));
    }
  };
  if (!Named(name, u"InjectScript")) {
    reject(Jx_XString::Format(u"Returning a promise from '%s' is not supported.", name ? name : u""));
    return 1;
  }
  if (!m_bCreated) {
    reject(Jx_XString(u"Webview is not created."));
    return -1;
  }
  if (count < 1 || !args || args[0].vt != VT_BSTR || !resolver) return 1;
  if (!CheckTrust(m_strDocument, true, true)) {
    reject(Jx_XString(kCallScriptFailed));
    return 1;
  }
  auto* c = new Completion{m_pSelf, nullptr};
  c->isolate = isolate;
  c->resolver = resolver;
  m_pApi->evaluate(m_pView, Utf8(TextOf(&args[0])).c_str(), ScriptDone, c);
  return 0;
}

int32_t Jx_WebView::CaptureImageToStream(IStream* stream) {
  if (!m_bCreated || !m_bContentLoaded || IsEmptyView()) return 1;
  if (!m_pApi->isVisible(m_pView)) return -1;
  auto waiter = std::make_shared<Waiter>();
  m_pApi->snapshot(
      m_pView,
      [](void* context, int error, const unsigned char* png, size_t length) {
        auto* c = static_cast<Completion*>(context);
        if (!c->waiter->abandoned) {
          c->waiter->done = true;
          c->waiter->error = error;
          if (png) c->waiter->png.assign(reinterpret_cast<const char*>(png), length);
          WakeWaiter();
        }
        delete c;
      },
      new Completion{m_pSelf, waiter});
  if (!RunMainLoop(waiter, 5000)) return -1;
  if (waiter->error > 0) {
    JX_REPORT_FAILURE(kEngineFailed);
    return kEngineFailed;
  }
  if (waiter->error == 0 && stream)
    stream->Write(waiter->png.data(), static_cast<uint32_t>(waiter->png.size()), nullptr);
  return waiter->error;
}

int32_t Jx_WebView::CaptureImageAsync() {
  if (!m_bCreated || !m_bContentLoaded || !m_pImages || IsEmptyView()) return 1;
  if (!m_pApi->isVisible(m_pView)) return -1;
  m_pApi->snapshot(
      m_pView,
      [](void* context, int error, const unsigned char* png, size_t length) {
        auto* c = static_cast<Completion*>(context);
        Jx_WebView* view = *c->self;
        if (view && error > 0) JX_REPORT_FAILURE(kEngineFailed);
        Jx_Buffer pixels;
        if (view && error == 0 && png) {
          IStream* stream = nullptr;
          if (SUCCEEDED(CreateStreamOnHGlobal(nullptr, 1, &stream))) {
            stream->Write(png, static_cast<uint32_t>(length), nullptr);
            stream->Seek(0, STREAM_SEEK_SET, nullptr);
            Jx_ImageLoader::Startup();
            Jx_ImageLoader::ConvertIStreamImageToBitmapBuffer(&pixels, stream, 0, 0, 0, 0, 50);
            Jx_ImageLoader::Shutdown();
            stream->Release();
          }
        }
        // A picture of a closing view is no picture.
        if (view && view->IsCreated() && view->m_pImages) view->m_pImages(view, &pixels);
        delete c;
      },
      new Completion{m_pSelf, nullptr});
  return 0;
}
