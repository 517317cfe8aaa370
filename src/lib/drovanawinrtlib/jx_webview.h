// The web-view control: a page of the toolkit's browser engine (its module
// loaded by name, port/jx_port_webview.h) in the window the host gives it,
// with the methods, events, script results and pictures the host's web-view
// component calls for.
//
// Threads: the UI thread. Calls that need a result before they return (a
// waiting script, a picture into a stream) run a nested message loop until
// their completion arrives; a completion that arrives after its wait
// stopped is dropped (each call keeps its own counted state).
#ifndef JX_WEBVIEW_H
#define JX_WEBVIEW_H

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "basic/jx_xstring.h"
#include "plugins/jx_winrtcontrol.h"

struct Jx_PortWebView;
struct Jx_PortWebViewApi;
class Jx_PlatformGlobal;
class Jx_Window;

class Jx_WebView final : public Jx_WinRTControl {
 public:
  Jx_WebView();
  ~Jx_WebView() override;

  int32_t Create(JX_HWND parent) override;
  int32_t Close() override;
  void SetOwner(Jx_WebViewComponent* owner) override {
    if (owner) m_pOwner = owner;
  }
  Jx_WebViewComponent* GetOwner() override { return m_pOwner; }
  void AddRef() override { ++m_nRefs; }
  // At 0 the control closes and deletes itself, on the UI thread.
  void Release() override;
  void OnWindowMessage(JX_HWND hwnd, uint32_t message, uint64_t wParam, int64_t lParam) override;
  void SetBounds(int32_t left, int32_t top, int32_t right, int32_t bottom) override;
  void Show(int32_t show) override;
  void SetFocus(int32_t focus) override;
  void Enable(int32_t) override {}
  int32_t InvokeByName(const char16_t* name, VARIANT* value, VARIANT* result) override;
  int32_t CallMethodResolve(const char16_t* name, int32_t count, VARIANT* args, v8::Isolate* isolate,
                            Jx_PromiseResolver* resolver) override;
  int32_t CallMethod(const char16_t* name, int32_t count, VARIANT* args, VARIANT* result) override;
  void SetEventCallback(Jx_WinRTEventCallback callback) override {
    if (callback) m_pEvents = callback;
  }
  Jx_WinRTEventCallback GetEventCallback() override { return m_pEvents; }
  void SetImageCallback(Jx_WinRTImageCallback callback) override {
    if (callback) m_pImages = callback;
  }
  int32_t CaptureImageToStream(IStream* stream) override;
  int32_t CaptureImageAsync() override;
  const char16_t* GetControlName() override { return m_strName.IsEmpty() ? nullptr : m_strName.GetData(); }
  const char16_t* GetInstallUrl() override { return m_strInstallUrl.IsEmpty() ? nullptr : m_strInstallUrl.GetData(); }
  void SetInstallUrl(const char16_t* url) override {
    if (url) m_strInstallUrl = url;
  }

  // A script result as script sees it: a JSON string becomes its text,
  // other JSON stays as it is, "null" (any case) is empty, and line feeds
  // become CR LF. With a non-zero error the engine's message (or a fixed
  // text without one) takes the result's place.
  static Jx_XString ScriptResultText(const char* json, int error, const char* message);
  // The folder the engine keeps the website data of the runtime's web
  // views in ("User Data" is added below it).
  static Jx_XString GetUserDataPath();

  int IsCreated() const { return m_bCreated; }
  // Whether a setup program of the engine is on its way (any control).
  static bool IsInstallerRunning();
  // One call the engine completes later, shared by the waiting call and
  // the completion.
  struct Waiter;
  const Jx_XString& GetDocumentAddress() const { return m_strDocument; }

 private:
  // 0 when the engine is there; -1 when missing: "Error" raised without an
  // installer address (or with one refused), else the installer started
  // unless one runs already or there is no parent window yet.
  int CheckRuntime();
  int ShowRuntimeHelp();
  // 0 started; -1 not now (one runs, no parent window); -2 the address is
  // refused as a source of code.
  int StartRuntimeInstaller();
  struct InstallJob;
  // The installer thread: 0 run, 1 downloaded but not run (unsigned, or
  // it could not start), 2 not downloaded.
  static int RunRuntimeInstaller(InstallJob job);
  int CreateEnvironment(int again);
  // 1 when the address may be shown; `ask` lets the user decide for a
  // foreign address (else it is refused).
  int CheckTrust(const Jx_XString& address, bool forScript, bool ask);
  // Whether the page at `address` may reach application script: the
  // application's own (below its folder for a local application, on its
  // server for a served one) or on a domain the user trusts. Never asks.
  int IsOwnPage(const Jx_XString& address);
  // The form's window: the one above the component window, or the host
  // itself when the view is held there (not windowed).
  Jx_Window* FormWindow() const;
  Jx_PlatformGlobal* Platform() const;
  // Runs the thread's messages until the waiter is done or the time limit
  // (ms, 0: none) passed; false when it stopped first.
  bool RunMainLoop(const std::shared_ptr<Waiter>& waiter, int limitMs);
  void Raise(const char16_t* name, int count, VARIANT* args, uint8_t delivery);
  void PostToUIThread(std::function<void()> work);
  int InjectScript(const Jx_XString& script, VARIANT* result);
  int InjectScriptAsync(const Jx_XString& script, const Jx_XString& eventName);
  int Navigate(const Jx_XString& address);

  static void OnCommitted(void* self, const char* uri);
  static void OnFinished(void* self, int failed);
  static void OnMessage(void* self, const char* text, const char* pageUri);
  static int OnFocusLeft(void* self);
  // A view of no area has no picture to take.
  bool IsEmptyView() const { return m_Bounds.right <= m_Bounds.left || m_Bounds.bottom <= m_Bounds.top; }

  const Jx_PortWebViewApi* m_pApi = nullptr;
  Jx_PortWebView* m_pView = nullptr;
  std::unique_ptr<Jx_XString> m_pLoadedDocument;
  JX_HWND m_hParent = nullptr;
  Jx_XString m_strName{u"webview"};
  Jx_XString m_strDocument{u"about:blank"};
  Jx_XString m_strInstallUrl;
  Jx_WebViewComponent* m_pOwner = nullptr;
  int m_bCreated = 0;
  int m_bContentLoaded = 0;
  Jx_WinRTEventCallback m_pEvents = nullptr;
  Jx_WinRTImageCallback m_pImages = nullptr;
  float m_fZoom = 1.0f;
  Jx_PortWndRect m_Bounds{};
  std::atomic<int> m_nRefs{1};
  uint64_t m_nUiThread;
  // Shared with the engine's completions, which may outlive this control.
  std::shared_ptr<Jx_WebView*> m_pSelf;
};

// A new control; null when none can be allocated.
Jx_WinRTControl* CreateWebViewControl();

#endif  // JX_WEBVIEW_H
