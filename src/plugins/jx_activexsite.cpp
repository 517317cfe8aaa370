/*
 * Hosts one control: gives it a place in the frame window, answers its ambient questions and keeps
 * a picture of it for painting. Attach collects the control's interfaces, InitObject loads its
 * starting state, InPlaceActivate brings it up and Detach lets go of it. Drawing goes to
 * m_Drawing, either through RenderPicture or between GetDC and ReleaseDC, and Publish copies the
 * finished pixels to m_Shown. The wrapper node's lock guards changes to m_rcObject and m_Shown,
 * while one process-wide pointer records which site holds the mouse capture.
 */
#include "plugins/jx_activexsite.h"

#include <cairo.h>

#include <atomic>
#include <cstring>
#include <utility>

#include "basic/jx_lock.h"
#include "plugins/jx_activexcomponent.h"
#include "plugins/jx_activexframe.h"
#include "plugins/jx_activexpropertybag.h"
#include "port/jx_port_windowsubclass.h"
#include "scenegraph/jx_sgwrappernode.h"
#include "scenegraph/jx_wrapperobject.h"
#include "window/jx_window.h"

namespace {

// A bare pointer without a reference, so a site that goes away has to take itself out; Detach and
// the destructor both do so.
std::atomic<Jx_ActiveXSite*> g_captureHolder{nullptr};

// The services the frame answers for itself, besides IBindHost.
const GUID kSidWebBrowserApp = {0x0002DF05, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const GUID kSidControlHost = {0x1B36028E, 0xB491, 0x4BB2, {0x85, 0x84, 0x8A, 0x9E, 0x0A, 0x67, 0x7D, 0x6E}};

// The window property under this name holds the site that watches the window. It is also the mark
// that tells other sites the window is taken.
constexpr const char16_t* kPropWnd = u"PROP_WND";

bool SameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

bool Holds(const RECT& r, int x, int y) { return JxPortRectHolds(r, Jx_PortPoint{x, y}); }

Jx_SGWrapperNode* NodeOf(Jx_ActiveXComponent* c) {
  return c && c->m_pOwner ? c->m_pOwner->GetNode() : nullptr;
}

}  // namespace

Jx_ActiveXSite::Jx_ActiveXSite() = default;

Jx_ActiveXSite::~Jx_ActiveXSite() {
  Unsubclass();
  // The exchange overwrites its first argument when another site holds the capture, hence the
  // local copy of this. It clears the holder only if that is this site.
  Jx_ActiveXSite* self = this;
  g_captureHolder.compare_exchange_strong(self, nullptr);
  delete m_pBag;
}

Jx_ActiveXSite* Jx_ActiveXSite::CaptureHolder() { return g_captureHolder.load(); }

JX_HWND Jx_ActiveXSite::FrameWindow() const { return m_pFrame ? m_pFrame->m_hWnd : nullptr; }

bool Jx_ActiveXSite::CopyObjectRect(RECT* out) const {
  Jx_SGWrapperNode* node = NodeOf(m_pComponent);
  if (!node) return false;
  Jx_AutoLock lock(node->m_Lock);
  *out = m_rcObject;
  return true;
}

// ---- IUnknown ----------------------------------------------------------------------

HRESULT Jx_ActiveXSite::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  // COM identity requires the same IUnknown pointer on every query, and the several bases each
  // have their own, so one of them is fixed for it.
  if (iid == IID_IUnknown || iid == IID_IDispatch)
    *out = static_cast<IDispatch*>(this);
  else if (iid == IID_IOleClientSite)
    *out = static_cast<IOleClientSite*>(this);
  else if (iid == IID_IOleControlSite)
    *out = static_cast<IOleControlSite*>(this);
  else if (iid == IID_IOleInPlaceSite || iid == IID_IOleInPlaceSiteEx || iid == IID_IOleInPlaceSiteWindowless ||
           iid == IID_IOleWindow)
    *out = static_cast<IOleInPlaceSiteWindowless*>(this);
  else if (iid == IID_IServiceProvider)
    *out = static_cast<IServiceProvider*>(this);
  else
    return E_NOINTERFACE;
  AddRef();
  return S_OK;
}

uint32_t Jx_ActiveXSite::AddRef() { return static_cast<uint32_t>(m_nRefs++); }

// The count stops at zero and reaching it does not delete the site, whose lifetime lies with its
// owner.
uint32_t Jx_ActiveXSite::Release() {
  if (m_nRefs > 0) --m_nRefs;
  return static_cast<uint32_t>(m_nRefs);
}

// ---- ambient properties ------------------------------------------------------------

HRESULT Jx_ActiveXSite::Invoke(DISPID id, REFIID iid, LCID, uint16_t flags, DISPPARAMS*, VARIANT* result, EXCEPINFO*,
                               uint32_t*) {
  if (!result && flags == DISPATCH_PROPERTYGET) return E_INVALIDARG;
  if (!(flags & DISPATCH_PROPERTYGET)) return DISP_E_MEMBERNOTFOUND;
  if (iid != IID_NULL) return E_INVALIDARG;
  if (!result) return E_INVALIDARG;
  VariantInit(result);
  auto boolean = [result](bool v) {
    result->vt = VT_BOOL;
    result->boolVal = v ? VARIANT_TRUE : VARIANT_FALSE;
  };
  auto i4 = [result](int32_t v) {
    result->vt = VT_I4;
    result->lVal = v;
  };
  switch (id) {
    case DISPID_AMBIENT_BACKCOLOR: i4(static_cast<int32_t>(m_crBackground)); return S_OK;
    case DISPID_AMBIENT_FORECOLOR: i4(static_cast<int32_t>(m_crForeground)); return S_OK;
    case DISPID_AMBIENT_LOCALEID: i4(m_nLocale); return S_OK;
    case DISPID_AMBIENT_MESSAGEREFLECT: boolean(false); return S_OK;
    // User mode 1 means running and 0 means design, where handles and hatching are shown. With any
    // other value all three questions are answered false.
    case DISPID_AMBIENT_USERMODE: boolean(m_bUserMode == 1); return S_OK;
    case DISPID_AMBIENT_UIDEAD: boolean(false); return S_OK;
    case DISPID_AMBIENT_SHOWGRABHANDLES: boolean(m_bUserMode == 0); return S_OK;
    case DISPID_AMBIENT_SHOWHATCHING: boolean(m_bUserMode == 0); return S_OK;
    case DISPID_AMBIENT_SUPPORTSMNEMONICS: boolean(false); return S_OK;
    case DISPID_AMBIENT_AUTOCLIP: boolean(false); return S_OK;
    default: return DISP_E_MEMBERNOTFOUND;
  }
}

// ---- in-place site -----------------------------------------------------------------

HRESULT Jx_ActiveXSite::GetWindow(JX_HWND* out) {
  if (!m_pFrame) return E_FAIL;
  if (out) *out = FrameWindow();
  return S_OK;
}

HRESULT Jx_ActiveXSite::OnInPlaceActivate() {
  m_bInPlaceActive = 1;
  return S_OK;
}

HRESULT Jx_ActiveXSite::GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** doc, RECT* position,
                                         RECT* clip, OLEINPLACEFRAMEINFO* info) {
  if (!m_pFrame) return E_FAIL;
  if (!frame) return E_UNEXPECTED;
  // The query adds a reference to the frame, which the control has to release. No separate
  // document window is reported, and the clip equals the position.
  const HRESULT hr = m_pFrame->QueryInterface(IID_IOleInPlaceFrame, reinterpret_cast<void**>(frame));
  if (doc) *doc = nullptr;
  if (position) *position = m_rcObject;
  if (clip) *clip = m_rcObject;
  if (info) {
    info->fMDIApp = 0;
    info->hwndFrame = FrameWindow();
    info->haccel = nullptr;
    info->cAccelEntries = 0;
  }
  return hr;
}

HRESULT Jx_ActiveXSite::Scroll(SIZE extent) {
  if (m_nMiscStatus & OLEMISC_INVISIBLEATRUNTIME) return S_OK;
  if (!m_pInPlaceObject) return S_OK;
  RECT r = m_rcObject;
  r.left += extent.cx, r.right += extent.cx, r.top += extent.cy, r.bottom += extent.cy;
  return m_pInPlaceObject->SetObjectRects(&r, &r);
}

HRESULT Jx_ActiveXSite::OnPosRectChange(const RECT* position) {
  if (!position) return E_UNEXPECTED;
  if (!m_pFrame) return E_FAIL;
  if (m_nMiscStatus & OLEMISC_INVISIBLEATRUNTIME) return S_OK;
  // Ends the echo when a control answers new rectangles by reporting the same position back.
  if (SameRect(*position, m_rcObject)) return S_OK;
  if (m_pInPlaceObject) {
    Jx_PortWndRect client;
    JxPortGetClientRect(FrameWindow(), &client);
    if (!Holds(client, position->left, position->top) || !Holds(client, position->right, position->bottom))
      return E_INVALIDARG;
    {
      // The rectangle is stored before the control hears of it, so that a call back from
      // SetObjectRects already finds the new one. The lock covers the copy alone and is free again
      // while the control's code runs.
      Jx_SGWrapperNode* node = NodeOf(m_pComponent);
      if (node) {
        Jx_AutoLock lock(node->m_Lock);
        m_rcObject = *position;
      } else {
        m_rcObject = *position;
      }
    }
    const HRESULT hr = m_pInPlaceObject->SetObjectRects(position, position);
    if (FAILED(hr)) return hr;
  }
  return SetExtent(m_rcObject.right - m_rcObject.left, m_rcObject.bottom - m_rcObject.top);
}

HRESULT Jx_ActiveXSite::OnInPlaceActivateEx(int* noRedraw, uint32_t) {
  if (m_pOleObject) OleLockRunning(m_pOleObject, 1, 0);
  m_bInPlaceActive = 1;
  if (noRedraw) *noRedraw = 0;
  return S_OK;
}

HRESULT Jx_ActiveXSite::OnInPlaceDeactivateEx(int) {
  if (m_bInPlaceActive && m_pOleObject) OleLockRunning(m_pOleObject, 0, 0);
  m_bInPlaceActive = 0;
  return S_OK;
}

HRESULT Jx_ActiveXSite::GetCapture() { return g_captureHolder.load() == this ? S_OK : S_FALSE; }

HRESULT Jx_ActiveXSite::SetCapture(int capture) {
  if (!m_pFrame) return E_FAIL;
  const JX_HWND frame = FrameWindow();
  const bool isWindow = frame && JxPortIsWindow(frame);
  if (!capture) {
    if (g_captureHolder.load() != this) return S_FALSE;
    if (isWindow && JxPortGetCapture() == frame) JxPortReleaseCapture();
    g_captureHolder.store(nullptr);
    return S_OK;
  }
  // The new holder is in place before the old one is told. If the old control answers the message
  // by giving up the capture, its site sees another holder and returns S_FALSE instead of clearing
  // the new one.
  Jx_ActiveXSite* previous = g_captureHolder.exchange(this);
  if (previous == this) return S_FALSE;
  if (previous && previous->m_bInPlaceActive && previous->m_pWindowless) {
    int64_t ignored = 0;
    previous->m_pWindowless->OnWindowMessage(JX_WM_CAPTURECHANGED, 0, 0, &ignored);
  }
  if (isWindow && JxPortGetCapture() != frame) JxPortSetCapture(frame);
  return S_OK;
}

HRESULT Jx_ActiveXSite::GetDC(const RECT*, uint32_t flags, JX_HDC* out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!m_pFrame) return E_FAIL;
  if (flags & OLEDC_OFFSCREEN) return E_OUTOFMEMORY;
  RECT r;
  if (!CopyObjectRect(&r)) r = m_rcObject;
  // The height is remembered negated, as top minus bottom, and ResizeBitmaps stores it in the same
  // way. A rectangle 200 wide and 100 high is held as 200 and -100.
  if (r.right - r.left != m_nBitmapWidth || r.top - r.bottom != m_nBitmapHeight) ResizeBitmaps(r);
  if (m_Drawing.IsEmpty()) return E_FAIL;
  cairo_t* cr = cairo_create(m_Drawing.Native());
  // The control draws in frame-window coordinates; the picture starts at
  // its place.
  cairo_translate(cr, -r.left, -r.top);
  *out = reinterpret_cast<JX_HDC>(cr);
  return S_OK;
}

HRESULT Jx_ActiveXSite::ReleaseDC(JX_HDC dc) {
  if (!dc) return E_INVALIDARG;
  cairo_t* cr = reinterpret_cast<cairo_t*>(dc);
  // The status has to be read before the context is destroyed. After that the flush brings pending
  // drawing into the pixels, Publish copies them, and the invalidation comes last so that the
  // repaint finds the new picture.
  const bool ok = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
  cairo_destroy(cr);
  if (!m_Drawing.IsEmpty()) cairo_surface_flush(m_Drawing.Native());
  Publish();
  InvalidateRect(nullptr, 0);
  return ok ? S_OK : E_FAIL;
}

HRESULT Jx_ActiveXSite::InvalidateRect(const RECT* rect, int) {
  if (!m_pFrame) return E_FAIL;
  const RECT r = rect ? *rect : m_rcObject;
  Jx_Window* window = Jx_Window::GetWindowObject(FrameWindow());
  if (window)
    window->InvalidateRect(Jx_Rect{r.left, r.top, r.right, r.bottom});
  else if (FrameWindow())
    JxPortInvalidateRect(FrameWindow(), &r);
  return S_OK;
}

HRESULT Jx_ActiveXSite::OnDefWindowMessage(uint32_t msg, uint64_t wParam, int64_t lParam, int64_t* result) {
  if (!m_pFrame) return E_FAIL;
  const int64_t value = JxPortDefWindowProc(FrameWindow(), msg, wParam, lParam);
  if (result) *result = value;
  return S_OK;
}

// ---- client site -------------------------------------------------------------------

HRESULT Jx_ActiveXSite::GetMoniker(uint32_t, uint32_t, void** out) {
  if (out) *out = nullptr;
  return E_NOINTERFACE;
}

HRESULT Jx_ActiveXSite::GetContainer(IOleContainer** out) {
  if (!out) return E_POINTER;
  if (!m_pFrame) return E_FAIL;
  return m_pFrame->QueryInterface(IID_IOleContainer, reinterpret_cast<void**>(out));
}

HRESULT Jx_ActiveXSite::ShowObject() {
  if (!m_pFrame || !JxPortIsWindow(FrameWindow()) || m_rcObject.right <= m_rcObject.left ||
      m_rcObject.bottom <= m_rcObject.top)
    return E_FAIL;
  // Set before drawing, since Draw does nothing for a control that is not shown.
  m_bShown = 1;
  if (m_bInPlaceActive) {
    JX_HDC dc = nullptr;
    if (FAILED(GetDC(nullptr, 0, &dc))) return E_FAIL;
    Draw(dc, &m_rcObject);
    return ReleaseDC(dc);
  }
  // A windowless object with a window of its own: watch that window's
  // messages (to let go of it when it is destroyed). A window another site
  // watches already is left to it: a second procedure on it would pass
  // every message to itself.
  JX_HWND own = nullptr;
  if (m_pWindowless && SUCCEEDED(m_pWindowless->GetWindow(&own)) && own && own != FrameWindow() &&
      JxPortIsWindow(own) && !m_pfnPrevProc && !JxPortGetProp(own, kPropWnd)) {
    const Jx_PortWndProc previous = JxPortSetWindowProc(own, SubclassWindowProc);
    if (previous) {
      // SubclassWindowProc finds the site by this property alone, so if it cannot be stored the
      // old procedure goes straight back.
      if (JxPortSetProp(own, kPropWnd, this)) {
        m_pfnPrevProc = previous;
        m_hSubclassed = own;
      } else {
        JxPortSetWindowProc(own, previous);
      }
    }
  }
  return S_OK;
}

HRESULT Jx_ActiveXSite::OnShowWindow(int show) {
  m_bShown = show ? 1 : 0;
  return S_OK;
}

HRESULT Jx_ActiveXSite::QueryService(const GUID& service, REFIID iid, void** out) {
  if (out) *out = nullptr;
  if (!m_pFrame) return E_FAIL;
  for (const GUID* id : {&IID_IBindHost, &kSidWebBrowserApp, &kSidControlHost})
    if (service == *id) return m_pFrame->QueryInterface(iid, out);
  return E_FAIL;
}

// ---- operations of the component ----------------------------------------------------

uint32_t Jx_ActiveXSite::Attach(Jx_ActiveXComponent* component, IUnknown* control, Jx_ActiveXFrame* frame,
                                int twoPassAlpha) {
  m_pComponent = component;
  m_pFrame = frame;
  // The new reference is taken before the old one is given up, so attaching the same control again
  // cannot destroy it in between.
  if (control) control->AddRef();
  if (m_pControl) m_pControl->Release();
  m_pControl = control;
  // Replaces a held interface pointer; one that the new control does not support ends up null,
  // which the other methods test for.
  auto ask = [this](REFIID iid, auto** out) {
    if (*out) (*out)->Release();
    *out = nullptr;
    if (m_pControl) m_pControl->QueryInterface(iid, reinterpret_cast<void**>(out));
  };
  ask(IID_IOleObject, &m_pOleObject);
  ask(IID_IOleInPlaceObject, &m_pInPlaceObject);
  ask(IID_IOleInPlaceObjectWindowless, &m_pWindowless);
  ask(IID_IOleInPlaceActiveObject, &m_pActiveObject);
  m_bTwoPassAlpha = twoPassAlpha;
  // The reference taken here is the one Detach releases at its end.
  return AddRef();
}

HRESULT Jx_ActiveXSite::InitObject() {
  if (!m_pOleObject) return E_UNEXPECTED;
  HRESULT hr = m_pOleObject->GetMiscStatus(DVASPECT_CONTENT, &m_nMiscStatus);
  // A control with this flag wants its site before its state is loaded, so that it can ask for
  // ambient properties while loading.
  if (SUCCEEDED(hr) && (m_nMiscStatus & OLEMISC_SETCLIENTSITEFIRST)) {
    hr = m_pOleObject->SetClientSite(static_cast<IOleClientSite*>(this));
    if (FAILED(hr)) return hr;
  }
  if (!m_pBag) m_pBag = new Jx_ActiveXPropertyBag();
  Jx_WrapperObject* owner = m_pComponent ? m_pComponent->m_pOwner : nullptr;
  // The result is not kept: a control that supports no property bag may still be initialised
  // through its stream interface below.
  if (owner) Jx_ActiveXPropertyBag::Load(m_pBag, m_pControl, &owner->GetPendingAttributes());
  IPersistStreamInit* stream = nullptr;
  if (m_pControl && SUCCEEDED(m_pControl->QueryInterface(IID_IPersistStreamInit, reinterpret_cast<void**>(&stream))) &&
      stream) {
    stream->InitNew();
    stream->Release();
  }
  return hr;
}

HRESULT Jx_ActiveXSite::InPlaceActivate(int activate) {
  if (activate) {
    if (!m_pViewObject && m_pControl) {
      // The richest interface is tried first. Each one extends the next, so whichever is found can
      // be held as the view object.
      static const IID* kViews[3] = {&IID_IViewObjectEx, &IID_IViewObject2, &IID_IViewObject};
      for (const IID* iid : kViews)
        if (SUCCEEDED(m_pControl->QueryInterface(*iid, reinterpret_cast<void**>(&m_pViewObject))) && m_pViewObject)
          break;
    }
    return DoVerb(OLEIVERB_INPLACEACTIVATE);
  }
  if (m_pInPlaceObject && m_bInPlaceActive) m_pInPlaceObject->InPlaceDeactivate();
  if (m_pViewObject) {
    m_pViewObject->Release();
    m_pViewObject = nullptr;
  }
  return 0;
}

HRESULT Jx_ActiveXSite::DoVerb(int32_t verb) {
  // The 1 returned here is S_FALSE, so a caller testing with SUCCEEDED takes a skipped verb for
  // success.
  if (m_nMiscStatus & (OLEMISC_INVISIBLEATRUNTIME | OLEMISC_NOUIACTIVATE)) return 1;
  if (!m_pOleObject) return E_FAIL;
  return m_pOleObject->DoVerb(verb, nullptr, static_cast<IOleClientSite*>(this), 0, FrameWindow(), &m_rcObject);
}

// Order matters: the window's procedure and the in-place state are undone while the control is
// still held, the interfaces obtained from it go next, and m_pControl goes last because the
// browser shutdown still queries it. The component pointer is left in place, since Publish needs
// it at the end.
uint32_t Jx_ActiveXSite::Detach() {
  Unsubclass();
  if (m_pInPlaceObject && m_bInPlaceActive) {
    m_pInPlaceObject->InPlaceDeactivate();
    m_bInPlaceActive = 0;
  }
  if (m_pViewObject) m_pViewObject->Release(), m_pViewObject = nullptr;
  if (m_pWindowless) m_pWindowless->Release(), m_pWindowless = nullptr;
  if (m_pInPlaceObject) {
    if (m_bInPlaceActive) m_pInPlaceObject->InPlaceDeactivate();
    m_pInPlaceObject->Release();
    m_pInPlaceObject = nullptr;
  }
  if (m_pOleObject) {
    IWebBrowser2* browser = nullptr;
    if (m_pComponent && m_pComponent->m_bIsWebBrowser && m_pControl &&
        SUCCEEDED(m_pControl->QueryInterface(IID_IWebBrowser2, reinterpret_cast<void**>(&browser))) && browser) {
      browser->Stop();
      browser->ExecWB(OLECMDID_CLOSE, OLECMDEXECOPT_DONTPROMPTUSER, nullptr, nullptr);
      browser->put_Visible(VARIANT_FALSE);
      browser->Quit();
      browser->Release();
      m_pOleObject->DoVerb(OLEIVERB_HIDE, nullptr, static_cast<IOleClientSite*>(this), 0,
                           m_pComponent->m_hComponentWnd, nullptr);
      // Clearing the site tells the control to drop its references to it; CoDisconnectObject then
      // cuts the connections that remote clients still have to the browser object.
      m_pOleObject->SetClientSite(nullptr);
      CoDisconnectObject(m_pOleObject, 0);
    } else {
      m_pOleObject->SetClientSite(nullptr);
    }
    m_pOleObject->Release();
    m_pOleObject = nullptr;
  }
  if (m_pActiveObject) m_pActiveObject->Release(), m_pActiveObject = nullptr;
  if (m_pControl) m_pControl->Release(), m_pControl = nullptr;
  Jx_ActiveXSite* self = this;
  g_captureHolder.compare_exchange_strong(self, nullptr);
  // Emptying the drawing pictures first lets Publish empty the shown one as well and have the
  // component point its image anew.
  m_White = Jx_RenderSurface();
  m_Drawing = Jx_RenderSurface();
  m_nBitmapWidth = m_nBitmapHeight = 0;
  Publish();
  return Release();
}

// Returns 0 without a node and 1 when the rectangle is already in force. If the control settles on
// another size in SetExtent, the stored rectangle differs from the request, and the same request
// made later runs through in full.
HRESULT Jx_ActiveXSite::SetObjectRects(const RECT& rect) {
  Jx_SGWrapperNode* node = NodeOf(m_pComponent);
  if (!node) return 0;
  {
    Jx_AutoLock lock(node->m_Lock);
    if (SameRect(rect, m_rcObject)) return 1;
    m_rcObject = rect;
  }
  if (m_pInPlaceObject && m_bInPlaceActive) m_pInPlaceObject->SetObjectRects(&rect, &rect);
  return SetExtent(rect.right - rect.left, rect.bottom - rect.top);
}

HRESULT Jx_ActiveXSite::SetExtent(int width, int height) {
  if (!m_pOleObject) return E_UNEXPECTED;
  const int ppi = JxPortLogPixels();
  // OLE extents are in units of 0.01 mm, 2540 to the inch. At 96 pixels per inch a width of 200
  // becomes 5292 and comes back as 200.
  SIZEL size{MulDiv(2540, width, ppi), MulDiv(2540, height, ppi)};
  m_pOleObject->SetExtent(DVASPECT_CONTENT, &size);
  // The control may adjust or refuse the size, so its own answer sets the right and bottom edges;
  // left and top stay.
  const HRESULT hr = m_pOleObject->GetExtent(DVASPECT_CONTENT, &size);
  const int w = MulDiv(ppi, size.cx, 2540), h = MulDiv(ppi, size.cy, 2540);
  Jx_SGWrapperNode* node = NodeOf(m_pComponent);
  if (node) {
    Jx_AutoLock lock(node->m_Lock);
    m_rcObject.right = m_rcObject.left + w;
    m_rcObject.bottom = m_rcObject.top + h;
  } else {
    m_rcObject.right = m_rcObject.left + w;
    m_rcObject.bottom = m_rcObject.top + h;
  }
  return hr;
}

int Jx_ActiveXSite::GetRect(RECT* out) const {
  if (!out) return 1;
  *out = m_rcObject;
  return 0;
}

int Jx_ActiveXSite::OnWindowMessage(uint32_t msg, uint64_t wParam, int64_t lParam, int64_t* result) {
  // For painting, wParam carries the drawing context and lParam the clip rectangle. The result is
  // not written.
  if (msg == JX_WM_PAINT) {
    Draw(reinterpret_cast<JX_HDC>(wParam), reinterpret_cast<const RECT*>(lParam));
    return 0;
  }
  const bool forwarded = msg == JX_WM_SETFOCUS || msg == JX_WM_KILLFOCUS || msg == 0x001F /* WM_CANCELMODE */ ||
                         msg == JX_WM_SETCURSOR || msg == JX_WM_KEYDOWN || msg == JX_WM_KEYDOWN + 1 ||
                         (msg >= 0x200 && msg <= 0x20A) || msg == JX_WM_CAPTURECHANGED;
  // The -1 and the return of 0 tell the caller that the message was not for the control. A
  // forwarded kind returns 1 even when the control is inactive, with a result of 0.
  if (!forwarded) {
    if (result) *result = -1;
    return 0;
  }
  int64_t value = 0;
  if (m_bInPlaceActive && m_pWindowless) m_pWindowless->OnWindowMessage(msg, wParam, lParam, &value);
  if (result) *result = value;
  return 1;
}

HRESULT Jx_ActiveXSite::Draw(JX_HDC dc, const RECT* clip) {
  if (!m_bShown) return 1;
  if (clip) {
    const RECT& o = m_rcObject;
    const bool overlap = Holds(o, clip->left, clip->top) || Holds(o, clip->right, clip->bottom) ||
                         Holds(*clip, o.left, o.top) || Holds(*clip, o.right, o.bottom);
    if (!overlap) return 1;
  }
  if (!m_pViewObject || !dc) return 1;
  return m_pViewObject->Draw(DVASPECT_CONTENT, -1, nullptr, nullptr, nullptr, dc, &m_rcObject, &m_rcObject, nullptr,
                             0);
}

void Jx_ActiveXSite::DrawInto(const Jx_RenderSurface& surface, int width, int height) {
  cairo_t* cr = cairo_create(surface.Native());
  // Unlike the GetDC path, the bounds begin at 0,0, so no translation is needed. RenderPicture has
  // checked m_pViewObject beforehand.
  const RECT bounds{0, 0, width, height};
  m_pViewObject->Draw(DVASPECT_CONTENT, -1, nullptr, nullptr, nullptr, reinterpret_cast<JX_HDC>(cr), &bounds, &bounds,
                      nullptr, 0);
  cairo_destroy(cr);
  cairo_surface_flush(surface.Native());
}

int Jx_ActiveXSite::RenderPicture() {
  RECT r;
  if (!CopyObjectRect(&r)) return 0;
  if (!m_pViewObject) return 0;
  if (r.right - r.left != m_nBitmapWidth || r.top - r.bottom != m_nBitmapHeight) ResizeBitmaps(r);
  if (m_Drawing.IsEmpty()) return 0;
  const int width = m_Drawing.Width(), height = m_Drawing.Height();
  const int stride = m_Drawing.Stride();
  uint8_t* draw = m_Drawing.LockPixels();
  // The first pass starts from transparent black; the second, made only when m_White exists,
  // repeats the drawing over white. Without it the alpha stays as the control's drawing left it.
  std::memset(draw, 0, static_cast<size_t>(stride) * height);
  m_Drawing.UnlockPixels();
  DrawInto(m_Drawing, width, height);
  if (!m_White.IsEmpty()) {
    uint8_t* white = m_White.LockPixels();
    std::memset(white, 255, static_cast<size_t>(stride) * height);
    m_White.UnlockPixels();
    DrawInto(m_White, width, height);
    // What the white background changed is what the control left
    // transparent: 255 less that difference is its alpha.
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        uint8_t* d = draw + static_cast<size_t>(y) * stride + x * 4;
        const uint8_t* w = white + static_cast<size_t>(y) * stride + x * 4;
        // The subtraction wraps in eight bits to 255 - (w - d). Untouched pixels have d 0 and w
        // 255 and give 0, opaque ones have d equal to w and give 255, and 100 against 227 gives
        // 128. The first byte of the pixel stands for all its colours.
        d[3] = static_cast<uint8_t>(d[0] - w[0] - 1);
      }
    m_Drawing.UnlockPixels();
  }
  Publish();
  return 1;
}

// Copying the finished drawing under the lock spares readers a half-drawn picture. While the size
// stays the same the pixels go into the existing image; only a new size replaces it, and an empty
// drawing empties the shown picture too.
void Jx_ActiveXSite::Publish() {
  Jx_SGWrapperNode* node = NodeOf(m_pComponent);
  Jx_AutoLock lock(node ? &node->m_Lock : nullptr);
  const int width = m_Drawing.IsEmpty() ? 0 : m_Drawing.Width(), height = m_Drawing.IsEmpty() ? 0 : m_Drawing.Height();
  const int shownWidth = m_Shown.IsEmpty() ? 0 : m_Shown.Width(), shownHeight = m_Shown.IsEmpty() ? 0 : m_Shown.Height();
  const bool renewed = width != shownWidth || height != shownHeight;
  if (renewed) m_Shown = width > 0 ? Jx_RenderSurface::MakeImage(width, height) : Jx_RenderSurface();
  if (!m_Shown.IsEmpty()) {
    const uint8_t* from = m_Drawing.LockPixels();
    uint8_t* to = m_Shown.LockPixels();
    const size_t row = static_cast<size_t>(width) * 4;
    // Rows are copied one by one because the two pictures may differ in stride.
    for (int y = 0; y < height; ++y)
      std::memcpy(to + static_cast<size_t>(y) * m_Shown.Stride(), from + static_cast<size_t>(y) * m_Drawing.Stride(), row);
    m_Shown.UnlockPixels();
    m_Drawing.UnlockPixels();
  }
  // The image must never point at the picture just freed.
  if (renewed && m_pComponent) m_pComponent->PointImageAtPicture();
}

void Jx_ActiveXSite::ResizeBitmaps(const RECT& rect) {
  const int width = rect.right - rect.left, height = rect.bottom - rect.top;
  // The size is recorded even when no picture results, so an empty or too large rectangle is not
  // tried again until the size changes.
  m_nBitmapWidth = width;
  m_nBitmapHeight = rect.top - rect.bottom;
  Jx_RenderSurface white, drawing;
  if (width > 0 && height > 0 && width <= 16384 && height <= 16384) {
    const bool windowed = m_pComponent && m_pComponent->m_pOwner && m_pComponent->m_pOwner->IsWindowed();
    if (m_bTwoPassAlpha || windowed) white = Jx_RenderSurface::MakeImage(width, height);
    drawing = Jx_RenderSurface::MakeImage(width, height);
  }
  m_White = std::move(white);
  m_Drawing = std::move(drawing);
}

// The node's lock is the caller's to hold, for the call and for as long as the pixels are used,
// because Publish may replace the picture. Without a picture the answer is 1 and the outputs are
// not written.
int Jx_ActiveXSite::GetPictureBits(uint8_t** pixels, int* width, int* height) {
  // Any thread (the pre-render thread when it paints): only the shown
  // picture, under the wrapper node's lock; RenderPicture, on the UI thread,
  // sizes and draws the pictures behind it.
  if (m_Shown.IsEmpty()) return 1;
  *pixels = m_Shown.LockPixels();
  *width = m_Shown.Width();
  *height = m_Shown.Height();
  return 0;
}

void Jx_ActiveXSite::EnableControlWindow(int enable) {
  JX_HWND window = nullptr;
  if (m_pWindowless && SUCCEEDED(m_pWindowless->GetWindow(&window)) && window) JxPortEnableWindow(window, enable != 0);
}

// Any answer but S_OK, S_FALSE included, counts as not handled and gives 0, as does a control
// without the interface.
int Jx_ActiveXSite::TranslateAccelerator(const Jx_PortMsg* msg) {
  return m_pActiveObject && m_pActiveObject->TranslateAccelerator(msg) == S_OK ? 1 : 0;
}

// Returns 1 when no window is left to let go of, and 0 when the property no longer names this
// site; the window and its procedure then stay remembered.
int Jx_ActiveXSite::Unsubclass() {
  if (!m_pfnPrevProc) return 1;
  // The window subclassed is the one remembered: asking the control again
  // could name another and leave this one pointing at a site that is gone.
  if (!JxPortIsWindow(m_hSubclassed)) {
    m_pfnPrevProc = nullptr;
    m_hSubclassed = nullptr;
    return 1;
  }
  if (JxPortGetProp(m_hSubclassed, kPropWnd) == this) {
    JxPortRemoveProp(m_hSubclassed, kPropWnd);
    JxPortSetWindowProc(m_hSubclassed, m_pfnPrevProc);
    m_pfnPrevProc = nullptr;
    m_hSubclassed = nullptr;
  }
  return m_pfnPrevProc ? 0 : 1;
}

int64_t Jx_ActiveXSite::SubclassWindowProc(JX_HWND hwnd, uint32_t msg, uint64_t wParam, int64_t lParam) {
  auto* site = static_cast<Jx_ActiveXSite*>(JxPortGetProp(hwnd, kPropWnd));
  // Kept before Unsubclass forgets it: the destroy message still goes on.
  const Jx_PortWndProc previous = site ? site->m_pfnPrevProc : nullptr;
  if (site && msg == JX_WM_DESTROY) site->Unsubclass();
  return JxPortCallWindowProc(previous, hwnd, msg, wParam, lParam);
}
