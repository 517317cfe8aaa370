// The web-view backend of a wrapper node: places a web-view control (made
// by the web-view plug-in library) in the node's place, forwards
// positioning, visibility, enabling, focus and window messages to it, turns
// script calls on its top object into the control's calls, delivers its
// events to script, and shows a captured picture of the page while the
// native window must not paint over the form.
//
// Threads: the UI thread; the control may raise events from any thread
// (they then travel as the host window's messages 3342 and 3346). The
// captured pixels and the component rectangle are guarded by the wrapper
// node's lock, which the pre-render thread takes when it paints.
#ifndef JX_WEBVIEWCOMPONENT_H
#define JX_WEBVIEWCOMPONENT_H

#include <cstdint>
#include <vector>

#include "plugins/jx_pluginobjectwrapper.h"
#include "plugins/jx_winrtcontrol.h"
#include "scenegraph/jx_plugincomponent.h"

class Jx_RawImage;

class Jx_WebViewComponent : public Jx_PluginComponent, public Jx_WebViewTopObjectCalls {
 public:
  // The picture is made here, before the wrapper publishes the component to
  // the pre-render thread (under the wrapper node's lock).
  Jx_WebViewComponent();
  // Lets go of the control without deleting it (Close does that).
  ~Jx_WebViewComponent() override;

  void Close(int keepWindow) override;
  void GetComponentHandle(v8::Local<v8::Value>& out) override;
  void SetPosition(int x, int y) override;
  // Script calls reach the control through the top object's handle.
  void CallMethod(const v8::FunctionCallbackInfo<v8::Value>&) override {}
  int PreTranslateMessage(const Jx_PortMsg& msg) override;
  void* GetImageBuffer() override;
  void UpdateImage(const Jx_Rect* nodeRect) override;
  void OnMessage(JX_HWND hwnd, uint32_t msg, uint64_t wParam, int64_t lParam) override;
  void OnEnterSizeMove() override {}
  void OnExitSizeMove() override {}
  void RequestUpdatePosition() override;
  void UpdatePosition() override;
  void Show(int show) override;
  void Enable(int enable) override;
  void SetFocus(int focus) override;
  void BeginDeactivate() override;
  int CreateDeactivateBitmap() override { return CaptureImageAsync(); }
  Jx_Rect* CalcComponentRect(Jx_Rect* out, int keepRegionWhenUnchanged) override;

  // 0 attached and created; -1 with a control attached already, without an
  // owner, a component window or a control; else the control's Create.
  virtual int AttachWebViewControl(Jx_WinRTControl* control);
  virtual void GetFirstText(Jx_XString& out) { out.Empty(); }
  virtual void GetSecondText(Jx_XString& out) { out.Empty(); }
  virtual void GetHandleValue(v8::Local<v8::Value>& out);
  virtual void Reserved32() {}
  // A picture through a PNG in a storage held in memory (nothing in the
  // runtime calls it); 0 when taken.
  virtual int CaptureImage();
  virtual int CaptureImageAsync();
  virtual Jx_WinRTControl* GetControl() { return m_pControl; }
  virtual void SetControl(Jx_WinRTControl* control) {
    if (control) m_pControl = control;
  }

  // The top object's calls (script arguments from index `first` on).
  int CallByName(const Jx_XString& name, const v8::FunctionCallbackInfo<v8::Value>& info, int first,
                 VARIANT* result) override;
  int CallByNameVariant(const Jx_XString& name, VARIANT* args, int count) override;
  void CallByNamePromise(const Jx_XString& name, const v8::FunctionCallbackInfo<v8::Value>& info, int first,
                         Jx_PromiseResolver* resolver) override;

  // The callbacks given to the control.
  static void OnControlEvent(Jx_WinRTControl* control, Jx_XString* name, int32_t count, uint8_t delivery,
                             VARIANT* args);
  static void OnControlImage(Jx_WinRTControl* control, Jx_Buffer* pixels);

  int IsPictureCaptured() const { return m_bPictureCaptured; }
  Jx_Rect GetComponentRect() const;

 private:
  // Stores a capture (under the node's lock) and hides the native window.
  void StorePicture(const uint8_t* bytes, int length);
  // Keeps the capture's size at the component rectangle's (node's lock held).
  void FitCapture();
  // The script arguments from `first` on as an array, last first.
  static VARIANT* ConvertArguments(const v8::FunctionCallbackInfo<v8::Value>& info, int first, int* count);
  void MarkWindowDirty();

  Jx_WinRTControl* m_pControl = nullptr;
  Jx_RawImage* m_pPicture = nullptr;
  Jx_Rect m_rcComponent;
  // The captured page at the size it was taken (0xAARRGGBB), and the size
  // the picture last took from it.
  std::vector<uint32_t> m_Capture;
  int m_nCaptureWidth = 0, m_nCaptureHeight = 0;
  uint32_t m_nCaptureSerial = 0, m_nShownSerial = 0;
  int32_t m_bWindowed = 0;
  int32_t m_bPictureCaptured = 0;
};

#endif  // JX_WEBVIEWCOMPONENT_H
