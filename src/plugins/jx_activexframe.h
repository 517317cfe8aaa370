// The container and in-place frame that an embedded control sees beside
// its site: it names the window the control lives in (the component's own
// window, or the host window for a control without one) and refuses tool
// space and menus, and offers a bind host so that the control can load
// data from locations (names resolve against the application's address).
//
// Threads: the UI thread. The count is atomic; it never deletes the frame,
// which its component deletes when it closes.
#ifndef JX_ACTIVEXFRAME_H
#define JX_ACTIVEXFRAME_H

#include <atomic>

#include "port/jx_port_ole.h"
#include "port/jx_port_urlmon.h"

class Jx_ActiveXFrame final : public IOleContainer, public IOleInPlaceFrame, public IBindHost, public IDispatch {
 public:
  Jx_ActiveXFrame() = default;
  virtual ~Jx_ActiveXFrame() = default;

  HRESULT QueryInterface(REFIID iid, void** out) override;
  uint32_t AddRef() override { return ++m_nRefs; }
  uint32_t Release() override { return --m_nRefs; }

  HRESULT ParseDisplayName(void*, const OLECHAR*, uint32_t*, void**) override { return E_NOTIMPL; }
  HRESULT EnumObjects(uint32_t, void**) override { return E_NOTIMPL; }
  HRESULT LockContainer(int) override { return E_NOTIMPL; }

  HRESULT GetWindow(JX_HWND* out) override {
    if (out) *out = m_hWnd;
    return S_OK;
  }
  HRESULT ContextSensitiveHelp(int) override { return E_NOTIMPL; }
  HRESULT GetBorder(RECT*) override { return INPLACE_E_NOTOOLSPACE; }
  HRESULT RequestBorderSpace(const RECT*) override { return INPLACE_E_NOTOOLSPACE; }
  HRESULT SetBorderSpace(const RECT*) override { return OLE_E_INVALIDRECT; }
  HRESULT SetActiveObject(IOleInPlaceActiveObject*, const OLECHAR*) override { return S_OK; }
  HRESULT InsertMenus(void*, void*) override { return E_UNEXPECTED; }
  HRESULT SetMenu(void*, void*, JX_HWND) override { return E_UNEXPECTED; }
  HRESULT RemoveMenus(void*) override { return E_UNEXPECTED; }
  HRESULT SetStatusText(const OLECHAR*) override { return E_UNEXPECTED; }
  HRESULT EnableModeless(int) override { return E_UNEXPECTED; }
  HRESULT TranslateAccelerator(const Jx_PortMsg*, uint16_t) override { return S_FALSE; }

  HRESULT CreateMoniker(const OLECHAR* name, IBindCtx* context, Jx_PortUrlMoniker** out, uint32_t reserved) override;
  HRESULT MonikerBindToStorage(Jx_PortUrlMoniker* moniker, IBindCtx* context, IBindStatusCallback* callback,
                               REFIID iid, void** out) override;
  HRESULT MonikerBindToObject(Jx_PortUrlMoniker*, IBindCtx*, IBindStatusCallback*, REFIID, void**) override {
    return E_NOTIMPL;
  }

  HRESULT GetTypeInfoCount(uint32_t* count) override {
    if (count) *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(uint32_t, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, OLECHAR**, uint32_t, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID, REFIID, LCID, uint16_t, DISPPARAMS*, VARIANT*, EXCEPINFO*, uint32_t*) override {
    return E_NOTIMPL;
  }

  JX_HWND m_hWnd = nullptr;

 private:
  std::atomic<uint32_t> m_nRefs{0};
};

#endif  // JX_ACTIVEXFRAME_H
