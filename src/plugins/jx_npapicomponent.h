// The NPAPI backend of a wrapper node: a wrapper with a MIME type and no
// class id hosts a browser plug-in. The component finds the plug-in's
// library by the MIME type, runs one instance of it, gives it a window of
// its own (an XEmbed socket in the component window) or a drawing surface
// whose picture the wrapper node paints, feeds it the "src" data, and
// offers the plug-in's scriptable object to script as its top object.
//
// Threads: every call into the plug-in runs on the UI thread (the host
// window's thread). The node asks for its picture (UpdateImage) from the
// pre-render thread: there the component asks the UI thread to paint and
// the node shows the last picture; the UI thread paints under the node's
// lock and queues the node's repaint, whose UpdateImage shows the new
// picture without asking again.
#ifndef JX_NPAPICOMPONENT_H
#define JX_NPAPICOMPONENT_H

#include <atomic>
#include <cstdint>

#include "scenegraph/jx_plugincomponent.h"

class Jx_NpapiInstance;
class Jx_NpapiLink;
class Jx_RawImage;
class Jx_Window;

class Jx_NpapiComponent : public Jx_PluginComponent {
 public:
  Jx_NpapiComponent();
  ~Jx_NpapiComponent() override;

  void Close(int keepWindow) override;
  void GetComponentHandle(v8::Local<v8::Value>& out) override;
  void SetPosition(int x, int y) override;
  void CallMethod(const v8::FunctionCallbackInfo<v8::Value>& info) override;
  void GetAttribute(const v8::FunctionCallbackInfo<v8::Value>& info) override;
  void SetAttribute(const Jx_XString& name, v8::Local<v8::Value> value) override;
  int PreTranslateMessage(const Jx_PortMsg& msg) override;
  void* GetImageBuffer() override;
  void UpdateImage(const Jx_Rect* nodeRect) override;
  void UpdatePosition() override;
  void Show(int show) override;
  void Enable(int enable) override;
  void SetFocus(int) override {}
  int IsInstalled() override;
  void Install() override {}
  // A windowed plug-in has no picture to stand in for its window.
  int CreateDeactivateBitmap() override { return 1; }
  // 0 when the plug-in loaded, else -1.
  virtual int Create();

  Jx_NpapiInstance* GetInstance() const { return m_pInstance; }
  // The framework window script runs in for this component: the component
  // window's parent, else the host window.
  Jx_Window* ScriptWindow() const;
  Jx_Window* GetHostWindow() const { return HostWindow(); }
  // Runs `proc(data)` on the UI thread: at once when called there, else
  // posted (dropped when the component is gone by then).
  void RunOnUiThread(void (*proc)(void*), void* data);
  // UI thread: paints a windowless plug-in into the picture under the
  // node's lock.
  void PaintPicture();
  // UI thread, asked by the pre-render thread: paints, marks the picture
  // fresh and queues the node's repaint.
  void PaintRequested();

 private:
  void EnsureInstance();
  bool OnUiThread() const;

  Jx_NpapiInstance* m_pInstance = nullptr;
  Jx_RawImage* m_pImage = nullptr;
  // The component's link for work posted to the UI thread; cleared when
  // the component closes.
  Jx_NpapiLink* m_pLink = nullptr;
  // A paint asked of the UI thread and not yet done; a picture painted
  // there that the node has not shown yet.
  std::atomic<int> m_bPaintAsked{0}, m_bPictureFresh{0};
};

// Registers the NPAPI factory (unless one is registered already) and the
// identifier lookup of the object accessors. Once, at start-up (plug-in
// hosting's Install).
void JxInstallNpapiBackend();

#endif  // JX_NPAPICOMPONENT_H
