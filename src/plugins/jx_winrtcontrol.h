// The web-view control as the host sees it: a native browser that the
// web-view plug-in library makes and the host's web-view component places,
// shows and calls. Both libraries compile this one declaration, so the
// slots keep one order on both sides; reserved slots hold their places.
//
// Threads: the UI thread, except that the control may call its event
// callback from any thread.
#ifndef JX_WINRTCONTROL_H
#define JX_WINRTCONTROL_H

#include <v8-forward.h>

#include <cstdint>

#include "port/jx_port_com.h"
#include "port/jx_port_window.h"

class Jx_Buffer;
class Jx_PromiseResolver;
class Jx_WebViewComponent;
class Jx_WinRTControl;
class Jx_XString;
struct IStream;

// An event: with delivery 1 the array (made with array-new, arguments last
// first) passes to the host, which frees it after delivery; with 0 the
// caller keeps it and the event is delivered at once.
using Jx_WinRTEventCallback = void (*)(Jx_WinRTControl* control, Jx_XString* name, int32_t count, uint8_t delivery,
                                       VARIANT* args);
// A captured picture: width x height 32-bit pixels, rows top to bottom;
// an empty buffer is no picture.
using Jx_WinRTImageCallback = void (*)(Jx_WinRTControl* control, Jx_Buffer* pixels);

class Jx_WinRTControl {
 public:
  // Closes the control and frees what it holds.
  virtual ~Jx_WinRTControl();
  // Builds the browser in the parent window: 0 started, -1 not possible
  // now (no browser engine), else the engine's failure code.
  virtual int32_t Create(JX_HWND parent) = 0;
  // Releases the browser; every later operation does nothing.
  virtual int32_t Close() = 0;
  virtual void SetOwner(Jx_WebViewComponent* owner) = 0;  // null ignored
  virtual Jx_WebViewComponent* GetOwner() = 0;
  virtual void Reserved5() {}
  // The count starts at 1 (the host's); at 0 the control closes and
  // deletes itself on the UI thread, also when another thread (an
  // installer) let go last. The host releases where it would delete.
  virtual void AddRef() = 0;
  virtual void Release() = 0;
  virtual int32_t Reserved8() { return 0; }
  virtual int32_t Reserved9() { return 0; }
  // The host's message 3347, for work the control runs on the UI thread.
  virtual void OnWindowMessage(JX_HWND hwnd, uint32_t message, uint64_t wParam, int64_t lParam) = 0;
  virtual void SetBounds(int32_t left, int32_t top, int32_t right, int32_t bottom) = 0;
  virtual void Show(int32_t show) = 0;
  virtual void SetFocus(int32_t focus) = 0;
  virtual void Enable(int32_t enable) = 0;
  // A named setting ("SetZoom").
  virtual int32_t InvokeByName(const char16_t* name, VARIANT* value, VARIANT* result) = 0;
  virtual int32_t Reserved16() { return 0; }
  // A method whose result settles the promise later.
  virtual int32_t CallMethodResolve(const char16_t* name, int32_t count, VARIANT* args, v8::Isolate* isolate,
                                    Jx_PromiseResolver* resolver) = 0;
  // A method by name; the arguments last first.
  virtual int32_t CallMethod(const char16_t* name, int32_t count, VARIANT* args, VARIANT* result) = 0;
  virtual void SetEventCallback(Jx_WinRTEventCallback callback) = 0;  // null ignored
  virtual Jx_WinRTEventCallback GetEventCallback() = 0;
  virtual void Reserved21() {}
  virtual void SetImageCallback(Jx_WinRTImageCallback callback) = 0;  // null ignored
  virtual int32_t Reserved23() { return 0; }
  virtual int32_t Reserved24() { return 0; }
  // A PNG picture of the page, written before the call returns.
  virtual int32_t CaptureImageToStream(IStream* stream) = 0;
  // A capture whose pixels arrive later through the image callback.
  virtual int32_t CaptureImageAsync() = 0;
  // Never called by the host.
  virtual void* Reserved27() { return nullptr; }
  // "webview" for the web view.
  virtual const char16_t* GetControlName() = 0;
  // The browser engine's installer address; null when none is set.
  virtual const char16_t* GetInstallUrl() = 0;
  virtual void SetInstallUrl(const char16_t* url) = 0;  // null ignored
};

#endif  // JX_WINRTCONTROL_H
