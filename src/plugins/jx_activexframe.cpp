#include "plugins/jx_activexframe.h"

HRESULT Jx_ActiveXFrame::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (iid == IID_IUnknown || iid == IID_IDispatch)
    *out = static_cast<IDispatch*>(this);
  else if (iid == IID_IOleContainer || iid == IID_IParseDisplayName)
    *out = static_cast<IOleContainer*>(this);
  else if (iid == IID_IOleInPlaceFrame || iid == IID_IOleInPlaceUIWindow || iid == IID_IOleWindow)
    *out = static_cast<IOleInPlaceFrame*>(this);
  // The bind host that lets a control load from locations belongs with
  // code download's monikers and bind contexts (plug-in hosting's code
  // download completes it); until then a control asking for it gets none.
  else
    return E_NOINTERFACE;
  AddRef();
  return S_OK;
}
