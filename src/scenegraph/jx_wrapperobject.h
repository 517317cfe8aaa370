// The owner of a hosted plug-in component, embedded in every wrapper node:
// the settings script gives it, the attributes kept until a component
// exists, the script handlers of its events, and the component itself,
// whose backend it chooses and to which it forwards what the node and
// script ask. Without a component every forwarding call does nothing and
// answers 0, null or undefined.
//
// Threads: script and the component live on the UI thread (the host
// window's thread). The node calls UpdatePosition, UpdateWindow, SetVisible
// and SetEnable from the pre-render thread too: those only post to the
// host window. Destroy off the UI thread hands the component and the
// script handlers to the UI thread by message.
#ifndef JX_WRAPPEROBJECT_H
#define JX_WRAPPEROBJECT_H

#include <v8-forward.h>

#include <cstdint>

#include "basic/jx_array.h"
#include "basic/jx_object.h"
#include "basic/jx_xstring.h"
#include "port/jx_port_com.h"
#include "port/jx_port_window.h"
#include "render/jx_rect.h"
#include "scenegraph/jx_sgforward.h"

// An attribute set before the component exists: its name and value.
struct Jx_PendingAttribute {
  Jx_XString m_strName;
  VARIANT m_Value;
};

class Jx_WinRTControl;

class Jx_WrapperObject {
 public:
  explicit Jx_WrapperObject(Jx_SGWrapperNode* node) : m_pNode(node) {}
  ~Jx_WrapperObject();
  Jx_WrapperObject(const Jx_WrapperObject&) = delete;
  Jx_WrapperObject& operator=(const Jx_WrapperObject&) = delete;

  // Settings: a null text leaves the setting unchanged.
  void SetClassId(const char16_t* text) { Store(m_strClassId, text); }
  void SetClassId64(const char16_t* text) { Store(m_strClassId64, text); }
  void SetCode(const char16_t* text) { Store(m_strCode, text); }
  void SetCodebase(const char16_t* text) { Store(m_strCodebase, text); }
  void SetArchive(const char16_t* text) { Store(m_strArchive, text); }
  void SetPluginMIMEType(const char16_t* text) { Store(m_strMIMEType, text); }
  void SetPluginSrc(const char16_t* text) { Store(m_strPluginSrc, text); }
  void SetPluginPage(const char16_t* text) { Store(m_strPluginPage, text); }
  void SetPluginDLLPath(const char16_t* text) { Store(m_strPluginDLLPath, text); }
  void SetWindowed(int windowed) { m_bWindowed = windowed; }
  void SetPopupstyle(int popup) { m_bPopupStyle = popup; }
  void SetAdjustAlpha(int adjust) { m_bAdjustAlpha = adjust; }

  // With a component: its SetAttribute; without: the value converted to a
  // VARIANT is kept with its name (a name set twice is kept twice).
  // Implemented by plug-in hosting (script side).
  void SetAttribute(const Jx_XString& name, v8::Local<v8::Value> value);
  // Chooses and starts the backend: a class id (or class id 64) names an
  // ActiveX component, else a MIME type an NPAPI component; the existing
  // component is kept and started again. Its start result, or -1 without a
  // setting or without a factory for that kind.
  int CreateWrapperComponent();
  // Web view: -1 when a component exists (the control is left to the
  // caller); else the new web-view component's attach result.
  int CreateWrapperComponent(Jx_WinRTControl* control);
  // Adopts a component made elsewhere (the web-view control): -1 when one
  // exists already, else 0.
  int AttachComponent(Jx_PluginComponent* component);
  // Makes the backend when there is none (class id: ActiveX, else MIME
  // type: NPAPI; class id 64 is not consulted), then its Install.
  void Install();
  // The same choice; 0 without either setting, else the component's answer.
  int IsInstalled();
  int IsLoaded() const;
  JX_HWND GetComponentWnd() const;
  // Script side (plug-in hosting): undefined without a component.
  v8::Local<v8::Value> GetWrapperComponentHandle(v8::Isolate* isolate);
  void CallMethod(const v8::FunctionCallbackInfo<v8::Value>& info);

  void SetPosition(int x, int y);
  int PreTranslateMessage(const Jx_PortMsg& msg);
  int TranslateAcceleratorW(const Jx_PortMsg& msg);
  // A changed value is stored and posted to the component (show only while
  // the host window is not being moved or sized).
  void SetEnable(int enable);
  void SetVisible(int visible);
  void SetFocus(int focus);
  void UpdatePosition();
  void OnPaint(const Jx_Rect& nodeRect);
  void* GetImageBuffer();
  void BeginDeactivate();
  void EndDeactivate();
  // The component's answer (1 when it captured its picture); 0 without one.
  int CreateDeactivateBitmap();
  void OnEnterSizeMove();
  void OnExitSizeMove();
  void OnMessage(JX_HWND hwnd, uint32_t msg, uint64_t wParam, int64_t lParam);
  void UpdateWindow();
  // Marks the wrapper destroyed, clears the node's modal-overlay flag,
  // takes the node out of its window's wrapper list, clears the pending
  // attributes and lets go of the component (Release(closeNow), or
  // Release(0) while it fires an event) and of the script handlers. Runs
  // once; later calls do nothing. The node's destructor runs it at the
  // latest.
  void Destroy(int closeNow);

  Jx_SGWrapperNode* GetNode() const { return m_pNode; }
  // Kept for the node's older callers: the node that owns the wrapper.
  Jx_SGWrapperNode* GetOwner() const { return m_pNode; }
  Jx_PluginComponent* GetComponent() const { return m_pComponent; }
  void SetHostWnd(JX_HWND hwnd) { m_hHostWnd = hwnd; }
  JX_HWND GetHostWnd() const { return m_hHostWnd; }
  int IsDestroyed() const { return m_bDestroyed; }
  int GetVisible() const { return m_bVisible; }
  int GetEnable() const { return m_bEnable; }
  int IsWindowed() const { return m_bWindowed; }
  int IsPopupStyle() const { return m_bPopupStyle; }
  int GetAdjustAlpha() const { return m_bAdjustAlpha; }
  const Jx_XString& GetClassId() const { return m_strClassId; }
  const Jx_XString& GetClassId64() const { return m_strClassId64; }
  const Jx_XString& GetCode() const { return m_strCode; }
  const Jx_XString& GetCodebase() const { return m_strCodebase; }
  const Jx_XString& GetMIMEType() const { return m_strMIMEType; }
  const Jx_XString& GetPluginSrc() const { return m_strPluginSrc; }
  const Jx_XString& GetPluginPage() const { return m_strPluginPage; }
  Jx_ArrayT<Jx_PendingAttribute>& GetPendingAttributes() { return m_PendingAttributes; }
  // The script handlers and event bindings: a counted record that plug-in
  // hosting makes on first use (UI thread) and that Destroy lets go of.
  Jx_Object* GetScriptSide() const { return m_pScriptSide; }
  void SetScriptSide(Jx_Object* side);

 private:
  static void Store(Jx_XString& field, const char16_t* text) {
    if (text) field = text;
  }
  // The component of a kind, made when there is none; null without a
  // factory.
  Jx_PluginComponent* EnsureComponent(int kind);
  bool OnHostThread() const;

  Jx_XString m_strClassId, m_strClassId64, m_strCode, m_strArchive, m_strCodebase, m_strPluginSrc, m_strPluginPage,
      m_strPluginDLLPath, m_strMIMEType;
  int32_t m_bEnable = 1;
  int32_t m_bVisible = 1;
  int32_t m_bWindowed = 0;
  int32_t m_bPopupStyle = 0;
  int32_t m_bAdjustAlpha = 0;
  int32_t m_bDestroyed = 0;
  int32_t m_bFocus = 0;
  Jx_SGWrapperNode* m_pNode;
  Jx_PluginComponent* m_pComponent = nullptr;
  int m_nComponentKind = -1;
  JX_HWND m_hHostWnd = nullptr;
  Jx_ArrayT<Jx_PendingAttribute> m_PendingAttributes;
  Jx_Object* m_pScriptSide = nullptr;
};

// How a wrapper destroyed off the UI thread hands its component and its
// script side (the reference) to the host window, where the component is
// closed and deleted also when the window goes before the message ran: 0
// when queued. Plug-in hosting installs it at start-up.
using Jx_WrapperCloseRoute = int (*)(Jx_SGWindowLink* window, Jx_PluginComponent* component, Jx_Object* side);
void JxSetWrapperCloseRoute(Jx_WrapperCloseRoute route);

#endif  // JX_WRAPPEROBJECT_H
