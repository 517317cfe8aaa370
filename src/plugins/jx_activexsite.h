// The container side an embedded control talks to: ambient properties, the
// window and rectangles to use, drawing contexts, the mouse capture among
// windowless controls, invalidation; it activates the control in place,
// keeps the control's rectangle and extent in step with the wrapper node,
// forwards window messages to a control without a window of its own, and
// renders the control into an off-screen picture (two passes, over black
// and over white, to recover the alpha a control without alpha leaves).
//
// Drawing contexts are cairo contexts. A context asked for the frame
// window draws into the site's picture at the control's place (the
// picture is what the form shows of a windowless control); releasing it
// asks the form to repaint that place. The pictures are render surfaces,
// but the contexts are made here with Cairo's own calls: a control draws
// with Cairo on the context it is handed, and the render classes keep
// their contexts to themselves.
//
// Threads: the UI thread. The object rectangle changes under the wrapper
// node's lock; the capture holder is one process-wide pointer. The control
// draws into pictures of the UI thread's own; what the form shows is a copy
// of the last whole picture (the pre-render thread paints from it), made
// and replaced under the wrapper node's lock.
#ifndef JX_ACTIVEXSITE_H
#define JX_ACTIVEXSITE_H

#include <cstdint>

#include "port/jx_port_ole.h"
#include "render/jx_rendersurface.h"

class Jx_ActiveXComponent;
class Jx_ActiveXFrame;
class Jx_ActiveXPropertyBag;

class Jx_ActiveXSite final : public IDispatch,
                             public IOleInPlaceSiteWindowless,
                             public IOleControlSite,
                             public IOleClientSite,
                             public IServiceProvider {
 public:
  Jx_ActiveXSite();
  virtual ~Jx_ActiveXSite();

  uint32_t Attach(Jx_ActiveXComponent* component, IUnknown* control, Jx_ActiveXFrame* frame, int twoPassAlpha);
  HRESULT InitObject();
  HRESULT InPlaceActivate(int activate);
  // 1 when the control is invisible at run time or takes no activation.
  HRESULT DoVerb(int32_t verb);
  uint32_t Detach();
  // 1 when unchanged; 0 without the wrapper node.
  HRESULT SetObjectRects(const RECT& rect);
  HRESULT SetExtent(int width, int height);
  int GetRect(RECT* out) const;
  int OnWindowMessage(uint32_t msg, uint64_t wParam, int64_t lParam, int64_t* result);
  // 1 when nothing is drawn.
  HRESULT Draw(JX_HDC dc, const RECT* clip);
  int RenderPicture();
  // The last rendered picture (B, G, R, A rows top to bottom): 0, or 1
  // when there is none. Any thread; the caller holds the wrapper node's
  // lock while it uses the pixels (a new picture replaces them under it).
  int GetPictureBits(uint8_t** pixels, int* width, int* height);
  void ResizeBitmaps(const RECT& rect);
  void EnableControlWindow(int enable);
  int TranslateAccelerator(const Jx_PortMsg* msg);
  // 1 when the control's own window is not subclassed any more.
  int Unsubclass();
  // What the control's own window runs while the site watches it: the
  // site is the window's "PROP_WND" value; on WM_DESTROY the site lets go
  // first; every message goes on to the procedure it replaced.
  static int64_t SubclassWindowProc(JX_HWND hwnd, uint32_t msg, uint64_t wParam, int64_t lParam);

  // IUnknown (all tables).
  HRESULT QueryInterface(REFIID iid, void** out) override;
  uint32_t AddRef() override;
  uint32_t Release() override;

  // Ambient properties.
  HRESULT GetTypeInfoCount(uint32_t*) override { return E_NOTIMPL; }
  HRESULT GetTypeInfo(uint32_t, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, OLECHAR**, uint32_t, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID id, REFIID iid, LCID lcid, uint16_t flags, DISPPARAMS* params, VARIANT* result,
                 EXCEPINFO* exception, uint32_t* argError) override;

  // IOleInPlaceSiteWindowless and its bases.
  HRESULT GetWindow(JX_HWND* out) override;
  HRESULT ContextSensitiveHelp(int) override { return E_NOTIMPL; }
  HRESULT CanInPlaceActivate() override { return S_OK; }
  HRESULT OnInPlaceActivate() override;
  HRESULT OnUIActivate() override { return S_OK; }
  HRESULT GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** doc, RECT* position, RECT* clip,
                           OLEINPLACEFRAMEINFO* info) override;
  HRESULT Scroll(SIZE extent) override;
  HRESULT OnUIDeactivate(int) override { return S_OK; }
  HRESULT OnInPlaceDeactivate() override { return OnInPlaceDeactivateEx(1); }
  HRESULT DiscardUndoState() override { return E_NOTIMPL; }
  HRESULT DeactivateAndUndo() override { return E_NOTIMPL; }
  HRESULT OnPosRectChange(const RECT* position) override;
  HRESULT OnInPlaceActivateEx(int* noRedraw, uint32_t flags) override;
  HRESULT OnInPlaceDeactivateEx(int noRedraw) override;
  HRESULT RequestUIActivate() override { return S_OK; }
  HRESULT CanWindowlessActivate() override { return S_OK; }
  HRESULT GetCapture() override;
  HRESULT SetCapture(int capture) override;
  HRESULT GetFocus() override { return S_FALSE; }
  HRESULT SetFocus(int) override { return S_OK; }
  HRESULT GetDC(const RECT* rect, uint32_t flags, JX_HDC* out) override;
  HRESULT ReleaseDC(JX_HDC dc) override;
  HRESULT InvalidateRect(const RECT* rect, int erase) override;
  HRESULT InvalidateRgn(void*, int erase) override { return InvalidateRect(nullptr, erase); }
  HRESULT ScrollRect(int, int, const RECT*, const RECT*) override { return E_NOTIMPL; }
  HRESULT AdjustRect(RECT*) override { return E_NOTIMPL; }
  HRESULT OnDefWindowMessage(uint32_t msg, uint64_t wParam, int64_t lParam, int64_t* result) override;

  // IOleControlSite.
  HRESULT OnControlInfoChanged() override { return E_NOTIMPL; }
  HRESULT LockInPlaceActive(int) override { return E_NOTIMPL; }
  HRESULT GetExtendedControl(IDispatch**) override { return E_NOTIMPL; }
  HRESULT TransformCoords(POINTL*, void*, uint32_t) override { return E_NOTIMPL; }
  HRESULT TranslateAccelerator(const Jx_PortMsg*, uint32_t) override { return E_NOTIMPL; }
  HRESULT OnFocus(int) override { return S_OK; }
  HRESULT ShowPropertyFrame() override { return E_NOTIMPL; }

  // IOleClientSite.
  HRESULT SaveObject() override { return E_NOTIMPL; }
  HRESULT GetMoniker(uint32_t, uint32_t, void** out) override;
  HRESULT GetContainer(IOleContainer** out) override;
  HRESULT ShowObject() override;
  HRESULT OnShowWindow(int show) override;
  HRESULT RequestNewObjectLayout() override { return E_NOTIMPL; }

  // IServiceProvider.
  HRESULT QueryService(const GUID& service, REFIID iid, void** out) override;

  // The site that holds the mouse capture among windowless controls.
  static Jx_ActiveXSite* CaptureHolder();

  IUnknown* m_pControl = nullptr;
  Jx_ActiveXFrame* m_pFrame = nullptr;
  IViewObject* m_pViewObject = nullptr;
  IOleObject* m_pOleObject = nullptr;
  IOleInPlaceObject* m_pInPlaceObject = nullptr;
  IOleInPlaceObjectWindowless* m_pWindowless = nullptr;
  IOleInPlaceActiveObject* m_pActiveObject = nullptr;
  int32_t m_bUserMode = 1;
  int32_t m_nLocale = 1024;
  uint32_t m_crForeground = 0x000000;  // COLORREF: the window text colour
  uint32_t m_crBackground = 0xFFFFFF;  // the window colour
  uint32_t m_nMiscStatus = 0;
  RECT m_rcObject;
  int32_t m_bInPlaceActive = 0;
  int32_t m_bShown = 1;
  int32_t m_nBitmapWidth = 0;
  int32_t m_nBitmapHeight = 0;  // stored negative: rows run top-down
  Jx_RenderSurface m_White;  // the pass over white (two-pass alpha only)
  Jx_RenderSurface m_Drawing;
  // The copy of m_Drawing that the form shows (the wrapper node's lock).
  Jx_RenderSurface m_Shown;
  int32_t m_bTwoPassAlpha = 1;
  Jx_ActiveXComponent* m_pComponent = nullptr;
  Jx_ActiveXPropertyBag* m_pBag = nullptr;
  int32_t m_nRefs = 0;
  // The procedure the subclassed window ran before (null: none is
  // subclassed), and that window.
  Jx_PortWndProc m_pfnPrevProc = nullptr;
  JX_HWND m_hSubclassed = nullptr;

 private:
  JX_HWND FrameWindow() const;
  // Draws the control into `surface` at (0, 0, width, height).
  void DrawInto(const Jx_RenderSurface& surface, int width, int height);
  // The wrapper node's rectangle copy under its lock; false without a node.
  bool CopyObjectRect(RECT* out) const;
  // Copies the drawing into the shown picture, under the wrapper node's
  // lock; a picture of a new size is pointed at by the component's image
  // before the lock is let go.
  void Publish();
};

#endif  // JX_ACTIVEXSITE_H
