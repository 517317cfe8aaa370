/*
 * Answers a control's interface queries on the frame and opens the data a control asks for by
 * name. CreateMoniker resolves the name to an address and wraps it in a moniker;
 * MonikerBindToStorage then binds that moniker in the caller's bind context, or in one made for
 * the call.
 */
#include "plugins/jx_activexframe.h"

#include "plugins/jx_codedownload.h"

HRESULT Jx_ActiveXFrame::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (iid == IID_IUnknown || iid == IID_IDispatch)
    *out = static_cast<IDispatch*>(this);
  else if (iid == IID_IOleContainer || iid == IID_IParseDisplayName)
    *out = static_cast<IOleContainer*>(this);
  else if (iid == IID_IOleInPlaceFrame || iid == IID_IOleInPlaceUIWindow || iid == IID_IOleWindow)
    *out = static_cast<IOleInPlaceFrame*>(this);
  else if (iid == IID_IBindHost)
    *out = static_cast<IBindHost*>(this);
  else
    return E_NOINTERFACE;
  AddRef();
  return S_OK;
}

HRESULT Jx_ActiveXFrame::CreateMoniker(const OLECHAR* name, IBindCtx*, Jx_PortUrlMoniker** out, uint32_t) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  if (!name) return MK_E_SYNTAX;
  const Jx_XString url = JxCodeDownloadResolveAddress(name);
  return Jx_PortUrlMoniker::Create(url.GetData(), out);
}

HRESULT Jx_ActiveXFrame::MonikerBindToStorage(Jx_PortUrlMoniker* moniker, IBindCtx* context,
                                              IBindStatusCallback* callback, REFIID iid, void** out) {
  if (out) *out = nullptr;
  if (!moniker) return E_INVALIDARG;
  // A borrowed context gains a reference and a created one arrives with one, so the single Release
  // below fits both cases.
  if (context) {
    context->AddRef();
  } else {
    const HRESULT hr = CreateBindCtx(0, &context);
    if (FAILED(hr)) return hr;
  }
  if (callback) RegisterBindStatusCallback(context, callback, nullptr, 0);
  const HRESULT hr = moniker->BindToStorage(context, nullptr, iid, out);
  context->Release();
  return hr;
}
