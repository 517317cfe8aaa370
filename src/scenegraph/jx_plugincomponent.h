// A hosted foreign component (an ActiveX control, an NPAPI plug-in, the
// web-view control) as its wrapper object sees it: the slots every backend
// fills, in their fixed order, and the state the base keeps for all of
// them. The base behaviour (its own child window, the placement through
// zoom and scrolling, the picture that stands in for a covered native
// window, event delivery to script) is implemented by plug-in hosting
// (plugins/jx_plugincomponent.cpp); the wrapper node and its wrapper object
// only call through these slots.
//
// Threads: the UI thread (the host window's thread) only. Other threads
// reach a component through the host window's messages 3333-3348.
#ifndef JX_PLUGINCOMPONENT_H
#define JX_PLUGINCOMPONENT_H

#include <v8-forward.h>

#include <cstdint>
#include <vector>

#include "basic/jx_array.h"
#include "basic/jx_xstring.h"
#include "port/jx_port_com.h"
#include "port/jx_port_window.h"
#include "render/jx_rect.h"

class Jx_Window;
class Jx_WrapperObject;

class Jx_PluginComponent {
 public:
  Jx_PluginComponent() = default;
  Jx_PluginComponent(const Jx_PluginComponent&) = delete;
  Jx_PluginComponent& operator=(const Jx_PluginComponent&) = delete;

  virtual ~Jx_PluginComponent();  // 0
  // 1: makes the component's own framework window; 1 when made, else 0.
  virtual int CreateComponentWindow(uint32_t style, int x, int y, int width, int height, JX_HWND parent);
  // 2: see plugins/jx_plugincomponent.cpp; the component is deleted later
  // on the host window's thread (message 3334).
  virtual void Release(int closeNow);
  // 3: backends release their plug-in; with keepWindow 0 the window goes.
  virtual void Close(int /*keepWindow*/) {}
  // 4: the script handle of the component's top object (undefined here).
  virtual void GetComponentHandle(v8::Local<v8::Value>& out);
  virtual void SetPosition(int /*x*/, int /*y*/) {}  // 5
  // 6, 7: the script result; undefined here.
  virtual void CallMethod(const v8::FunctionCallbackInfo<v8::Value>& info);
  virtual void GetAttribute(const v8::FunctionCallbackInfo<v8::Value>& info);
  virtual void SetAttribute(const Jx_XString& /*name*/, v8::Local<v8::Value> /*value*/) {}  // 8
  virtual int PreTranslateMessage(const Jx_PortMsg&) { return 0; }                          // 9
  virtual int TranslateAccelerator(const Jx_PortMsg&) { return 0; }                         // 10
  // 11: the picture a component without a window draws into, which the
  // wrapper node paints (read under the node's lock); null here.
  virtual void* GetImageBuffer() { return nullptr; }
  virtual void UpdateImage(const Jx_Rect* /*nodeRect*/) {}                                     // 12
  virtual void OnMessage(JX_HWND, uint32_t /*msg*/, uint64_t /*wParam*/, int64_t /*lParam*/) {}  // 13
  virtual void OnEnterSizeMove();                                                              // 14
  virtual void OnExitSizeMove();                                                               // 15
  virtual void RequestUpdatePosition();                                                        // 16
  virtual void UpdatePosition() {}                                                             // 17
  virtual void Show(int /*show*/) {}                                                           // 18
  virtual void Enable(int /*enable*/) {}                                                       // 19
  virtual void SetFocus(int /*focus*/) {}                                                      // 20
  virtual int IsInstalled() { return 0; }                                                      // 21
  virtual void Install() {}                                                                    // 22
  virtual void BeginDeactivate();                                                              // 23
  // 24: a query nothing asks; every backend answers 1.
  virtual int QueryReserved() { return 1; }
  virtual void EndDeactivate();                  // 25
  virtual int CreateDeactivateBitmap() { return 1; }  // 26
  // 27: the node's rectangle in the host window's client coordinates
  // (screen coordinates for a popup), posting the move (3340) and the
  // window region (3341) as needed.
  virtual Jx_Rect* CalcComponentRect(Jx_Rect* out, int keepRegionWhenUnchanged);

  // Delivers a plug-in event to the wrapper's "_on_plugin_event" (on the
  // UI thread): the name, then the arguments, which arrive here in reverse
  // order as the object model passes them. Off the UI thread it sends
  // (3342, the caller's values) or posts (3346, copies) instead. The
  // handler's result (0 when there is no receiver).
  int FirePluginEvent(const Jx_XString& name, int count, VARIANT* args);
  // From another thread: post 1 (copies the values) or send 0.
  int FirePluginEventFromThread(const Jx_XString& name, int count, VARIANT* args, int post);
  // Sends 3333 with the node to the host window and waits.
  void PrepareMakeImage();
  void AddObjectHandle(int32_t handle) { m_HandleList.Add(handle); }
  // Post 3337 / 3338 with the value to the host window (any thread), when
  // the owner and its node exist and the node has a window.
  void PostEnable(int enable);
  void PostShow(int show);
  // Repaints the host window when a component window exists (posted from
  // other threads).
  void RepaintHostWindow();
  // 1 allowed, 0 refused (only calls on a top object of a restricted
  // component ask the user).
  int CheckPluginObjectTrust();

  Jx_WrapperObject* m_pOwner = nullptr;
  int32_t m_bFiring = 0;
  Jx_Rect m_rcLast;
  int32_t m_bLoaded = 0;
  Jx_ArrayT<int32_t> m_HandleList;
  Jx_XString m_strTrustName;
  int32_t m_bRestricted = 0;
  Jx_Window* m_pComponentWnd = nullptr;
  // Its native handle, for the callers below the window.
  JX_HWND m_hComponentWnd = nullptr;
  int32_t m_bDeactivated = 0;
  int32_t m_bShowPending = 0;
  int32_t m_bInSizeMove = 0;

 protected:
  // The host window's framework window, or null.
  Jx_Window* HostWindow() const;
  // The node's rectangle as CalcComponentRect gives it and the window
  // region it needs (relative to the rectangle; needRegion false: none).
  // False, with the rectangle alone, without a live component window.
  bool PlaceComponent(Jx_Rect* out, std::vector<Jx_PortWndRect>* shape, bool* needRegion);
  // Posts a plug-in message with two plain values to the host window: 0
  // when posted, -1 without an owner, node or window.
  int PostToHost(uint32_t id, int64_t p1, int64_t p2);
};

// How the wrapper object reaches a backend. One factory each for ActiveX
// (by class id) and NPAPI (by MIME type); until a backend registers its
// factory a component of that kind is never made.
class Jx_PluginComponentFactory {
 public:
  // A new component for the owner, or null.
  virtual Jx_PluginComponent* NewComponent(Jx_WrapperObject* owner) = 0;
  // Starts (again) a component this factory made: 0 success, -1 failure.
  virtual int StartComponent(Jx_PluginComponent* component) = 0;

 protected:
  ~Jx_PluginComponentFactory() = default;
};

// The web-view backend: makes a web-view component for the owner, which
// takes the control (made by the web-view plug-in library). The component's
// result; -1 when none could be made. Plug-in hosting registers it.
class Jx_WinRTControl;
using Jx_WebViewComponentMaker = int (*)(Jx_WrapperObject* owner, Jx_WinRTControl* control);
void JxSetWebViewComponentMaker(Jx_WebViewComponentMaker maker);

enum : int { JX_PLUGIN_ACTIVEX = 0, JX_PLUGIN_NPAPI = 1 };
// Registered once at start-up, before any wrapper creates a component.
void JxSetPluginComponentFactory(int kind, Jx_PluginComponentFactory* factory);
Jx_PluginComponentFactory* JxGetPluginComponentFactory(int kind);

#endif  // JX_PLUGINCOMPONENT_H
