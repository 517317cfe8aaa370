// The browser engine behind the web-view control: a module of its own,
// loaded by name when the first web view is made, so that the runtime and
// the web-view plug-in start where the engine is missing. Only the web-view
// plug-in's back end includes this header.
//
// What the control expects: one web context for the process, its website
// data under the folders it is given and its proxy as given; a view placed
// in a toolkit container (JxPortWndToolkitHolder) at a rectangle; the
// start-of-document scripts of the top frame, after one that gives pages
// window.chrome.webview.postMessage; script results as JSON text; pictures
// of the visible page as PNG bytes. Everything runs on the toolkit's
// thread; callbacks arrive there from its message loop, never during the
// call that started them.
#ifndef JX_PORT_WEBVIEW_H
#define JX_PORT_WEBVIEW_H

#include <cstddef>
#include <cstdint>

#include "port/jx_port_window.h"

struct Jx_PortWebView;

// What a view reports; `user` is handed back unchanged.
struct Jx_PortWebViewEvents {
  void* user = nullptr;
  // A new document was committed (its address) and its content loads.
  void (*committed)(void* user, const char* uri) = nullptr;
  // The main frame's load finished (successfully or not).
  void (*finished)(void* user, int failed) = nullptr;
  // The top frame's document posted a message (its text: a string as it
  // is, else its JSON), with that document's own address. Frames inside
  // the page have no way to post.
  void (*message)(void* user, const char* text, const char* pageUri) = nullptr;
  // The user tabbed out of the page (past its last or first element).
  // 1: the keyboard is to rest on no widget of the window; 0: the toolkit
  // moves it on as usual (back into the page when nothing else takes it).
  int (*focusLeft)(void* user) = nullptr;
  // The page's process ended: every pending call has failed.
  void (*crashed)(void* user) = nullptr;
};

// A script's outcome: error 0 with the result as JSON (null for a result
// JSON cannot show, such as undefined), or error non-zero with the
// engine's message (-1: dropped with its view or its page's process).
using Jx_PortScriptDone = void (*)(void* context, int error, const char* json, const char* message);
// A picture's outcome: error 0 with the PNG bytes; -1 when the call was
// dropped (its view closed, its page's process ended), > 0 when the
// engine could not take it.
using Jx_PortSnapshotDone = void (*)(void* context, int error, const unsigned char* png, size_t length);

struct Jx_PortWebViewApi {
  // The engine's version, major * 10000 + minor * 100 + micro.
  uint32_t version;
  // A view in `holder` (a toolkit container); null when none can be made.
  // The first view fixes the shared context's folders; each view puts the
  // context's proxy in force (null or empty proxy: the system's settings)
  // with the hosts that bypass it (`bypass`: names, addresses or
  // "*.domain" patterns separated by ';', ',' or blanks). The view starts
  // no page process: the first load or script does.
  Jx_PortWebView* (*create)(void* holder, const char* dataDir, const char* cacheDir, const char* proxy,
                            const char* bypass, const char* const* scripts, int scriptCount,
                            const Jx_PortWebViewEvents* events);
  // Ends the view; its pending calls fail at once (their callbacks run
  // within this call, with an error).
  void (*destroy)(Jx_PortWebView* view);
  void (*setBounds)(Jx_PortWebView* view, int x, int y, int width, int height);
  void (*show)(Jx_PortWebView* view, int show);
  int (*isVisible)(Jx_PortWebView* view);
  void (*focus)(Jx_PortWebView* view);
  void (*setZoom)(Jx_PortWebView* view, double zoom);
  void (*navigate)(Jx_PortWebView* view, const char* uri);
  void (*reload)(Jx_PortWebView* view);
  int (*canGoBack)(Jx_PortWebView* view);
  void (*goBack)(Jx_PortWebView* view);
  int (*canGoForward)(Jx_PortWebView* view);
  void (*goForward)(Jx_PortWebView* view);
  void (*evaluate)(Jx_PortWebView* view, const char* script, Jx_PortScriptDone done, void* context);
  void (*snapshot)(Jx_PortWebView* view, Jx_PortSnapshotDone done, void* context);
  // The toolkit widget of the view (for tests that drive it).
  void* (*widget)(Jx_PortWebView* view);
};

// The engine's module loaded and checked: null when the module or the
// engine does not load or the engine is older than the minimum. A module
// that loaded stays for the process; a failed attempt is made again at the
// next call (the engine may have been installed meanwhile). A module by
// the name set below (for tests: "" restores the default).
const Jx_PortWebViewApi* JxPortLoadWebView();
void JxPortSetWebViewModuleName(const char* name);
// The toolkit container a view goes into: a child window's own widget, or
// a top-level's layer of children; null for a window without a native side.
// Toolkit thread only.
void* JxPortWndToolkitHolder(JX_HWND hwnd);

// Runs `work(data)` once on the toolkit's thread, from its message loop
// (callable from any thread).
void JxPortRunOnToolkitThread(void (*work)(void*), void* data);

// The oldest engine the control works with (script results as JSON).
constexpr uint32_t JX_WEBVIEW_MIN_VERSION = 24000;

#endif  // JX_PORT_WEBVIEW_H
