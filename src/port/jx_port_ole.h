// The component side of the object model: creating registered in-process
// components, per-thread apartments, connection points, the interfaces
// through which a container embeds a control (in place, with or without a
// window of its own), draws it, and lets it keep its state (streams,
// property bags).
//
// Registration (the user's registry store, jx_port_registry.h): a class is
// found under "CLSID\{...}\InprocServer32" below HKEY_CLASSES_ROOT, else
// below HKEY_CURRENT_USER "Software\Classes"; the key's default value is
// the path of the shared library that serves it (REG_SZ or REG_EXPAND_SZ,
// "%NAME%" expanded from the environment). "CLSID\{...}\ProgID" holds the
// class's ProgID, and "<ProgID>\CLSID" the braced class id. The library
// exports the C symbol
//   HRESULT DllGetClassObject(const CLSID& clsid, const IID& iid, void** out)
// answering an IClassFactory for the classes it serves. A component's type
// description (jx_port_typelib.h) sits beside its library under the same
// name with ".tlb" in place of ".so" ("libcalc.so" -> "libcalc.tlb").
//
// Device contexts are cairo contexts (JX_HDC), drawn in pixels; sizes that
// cross IOleObject::SetExtent/GetExtent are HIMETRIC (0.01 mm).
//
// Threads: an apartment belongs to the thread that entered it; components
// are created and called there only (the UI thread).
#ifndef JX_PORT_OLE_H
#define JX_PORT_OLE_H

#include <cstdint>

#include "port/jx_port_com.h"
#include "port/jx_port_oleacc.h"
#include "port/jx_port_stream.h"
#include "port/jx_port_typelib.h"
#include "port/jx_port_window.h"

class Jx_XString;

using JX_HDC = struct _cairo*;  // a cairo_t
using RECT = Jx_PortWndRect;
struct SIZEL {
  int32_t cx = 0, cy = 0;
};
using SIZE = SIZEL;
struct POINTL {
  int32_t x = 0, y = 0;
};

enum : HRESULT {
  CO_E_NOTINITIALIZED = JxHr(0x800401F0u),
  REGDB_E_CLASSNOTREG = JxHr(0x80040154u),
  REGDB_E_READREGDB = JxHr(0x80040150u),
  CO_E_DLLNOTFOUND = JxHr(0x8004018Bu),
  CO_E_ERRORINDLL = JxHr(0x800401F9u),
  CO_E_CLASSSTRING = JxHr(0x800401F3u),
  CLASS_E_CLASSNOTAVAILABLE = JxHr(0x80040111u),
  CLASS_E_NOAGGREGATION = JxHr(0x80040110u),
  RPC_E_CHANGED_MODE = JxHr(0x80010106u),
  CONNECT_E_NOCONNECTION = JxHr(0x80040200u),
  CONNECT_E_ADVISELIMIT = JxHr(0x80040201u),
  OLE_E_INVALIDRECT = JxHr(0x8004000Du),
  INPLACE_E_NOTOOLSPACE = JxHr(0x800401A1u),
  STG_E_READFAULT = JxHr(0x8003001Eu),
};

enum : uint32_t {
  COINIT_MULTITHREADED = 0x0,
  COINIT_APARTMENTTHREADED = 0x2,
  CLSCTX_INPROC_SERVER = 0x1,
  CLSCTX_INPROC_HANDLER = 0x2,
  CLSCTX_LOCAL_SERVER = 0x4,
  CLSCTX_REMOTE_SERVER = 0x10,
  CLSCTX_SERVER = CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER,
  CLSCTX_ALL = CLSCTX_SERVER | CLSCTX_INPROC_HANDLER,
};

enum : uint32_t {
  DVASPECT_CONTENT = 1,
  OLEMISC_SETCLIENTSITEFIRST = 0x20000,
  OLEMISC_INVISIBLEATRUNTIME = 0x400,
  OLEMISC_NOUIACTIVATE = 0x4000,
  OLEDC_NODRAW = 1,
  OLEDC_PAINTBKGND = 2,
  OLEDC_OFFSCREEN = 4,
};
enum : int32_t {
  OLEIVERB_PRIMARY = 0,
  OLEIVERB_SHOW = -1,
  OLEIVERB_OPEN = -2,
  OLEIVERB_HIDE = -3,
  OLEIVERB_UIACTIVATE = -4,
  OLEIVERB_INPLACEACTIVATE = -5,
};
enum : uint32_t {
  OLECMDID_CLOSE = 45,
  OLECMDID_OPTICAL_ZOOM = 63,
  OLECMDEXECOPT_DONTPROMPTUSER = 2,
};
enum : DISPID {
  DISPID_AMBIENT_BACKCOLOR = -701,
  DISPID_AMBIENT_FORECOLOR = -704,
  DISPID_AMBIENT_LOCALEID = -705,
  DISPID_AMBIENT_MESSAGEREFLECT = -706,
  DISPID_AMBIENT_USERMODE = -709,
  DISPID_AMBIENT_UIDEAD = -710,
  DISPID_AMBIENT_SHOWGRABHANDLES = -711,
  DISPID_AMBIENT_SHOWHATCHING = -712,
  DISPID_AMBIENT_SUPPORTSMNEMONICS = -714,
  DISPID_AMBIENT_AUTOCLIP = -715,
};

extern const IID IID_IClassFactory;
extern const IID IID_IConnectionPointContainer;
extern const IID IID_IConnectionPoint;
extern const IID IID_IPropertyNotifySink;
extern const IID IID_IPersist;
extern const IID IID_IPersistStreamInit;
extern const IID IID_IPersistMemory;
extern const IID IID_IPersistPropertyBag;
extern const IID IID_IPersistPropertyBag2;
extern const IID IID_IPropertyBag;
extern const IID IID_IPropertyBag2;
extern const IID IID_IOleObject;
extern const IID IID_IOleClientSite;
extern const IID IID_IOleControlSite;
extern const IID IID_IOleWindow;
extern const IID IID_IOleInPlaceObject;
extern const IID IID_IOleInPlaceObjectWindowless;
extern const IID IID_IOleInPlaceActiveObject;
extern const IID IID_IOleInPlaceSite;
extern const IID IID_IOleInPlaceSiteEx;
extern const IID IID_IOleInPlaceSiteWindowless;
extern const IID IID_IOleInPlaceUIWindow;
extern const IID IID_IOleInPlaceFrame;
extern const IID IID_IParseDisplayName;
extern const IID IID_IOleContainer;
extern const IID IID_IViewObject;
extern const IID IID_IViewObject2;
extern const IID IID_IViewObjectEx;
extern const IID IID_IWebBrowser2;
extern const IID IID_IBindHost;
extern const CLSID CLSID_WebBrowser;

// ---- class ids and creation ----------------------------------------------

// The class id registered for a ProgID (compared without regard to case):
// S_OK; CO_E_CLASSSTRING with *out zeroed when it is not registered.
HRESULT CLSIDFromProgID(const OLECHAR* progId, CLSID* out);
// The ProgID registered for a class: S_OK with a new BSTR (SysFreeString),
// REGDB_E_CLASSNOTREG with null when it has none.
HRESULT ProgIDFromCLSID(REFCLSID clsid, BSTR* out);

// Enters the calling thread into an apartment: S_OK the first time, S_FALSE
// when it is in one of that kind already, RPC_E_CHANGED_MODE for another
// kind. Each success is matched by CoUninitialize.
HRESULT CoInitializeEx(void* reserved, uint32_t coinit);
void CoUninitialize();
// 1 when the calling thread is in an apartment.
int JxPortComIsInitialized();

// Creates an instance of a registered in-process class:
// CO_E_NOTINITIALIZED outside an apartment; REGDB_E_CLASSNOTREG without a
// registration (or for a context without the in-process server);
// CO_E_DLLNOTFOUND when the library does not load; CO_E_ERRORINDLL when it
// has no DllGetClassObject; else the factory's answers. A library once
// loaded stays loaded until the process ends (objects of it may live on).
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, uint32_t context, REFIID iid, void** out);
// The class's factory (or other class object).
HRESULT CoGetClassObject(REFCLSID clsid, uint32_t context, void* reserved, REFIID iid, void** out);
// The library path registered for a class ("%NAME%" expanded): S_OK, or
// REGDB_E_CLASSNOTREG.
HRESULT JxPortGetInprocServerPath(REFCLSID clsid, Jx_XString& out);
// Nothing to disconnect in-process; kept for callers written against it.
HRESULT CoDisconnectObject(IUnknown* object, uint32_t reserved);
// Keeps a running object; in-process, a reference count only.
HRESULT OleLockRunning(IUnknown* object, int lock, int lastUnlockCloses);

// The type description of a component: for a path naming a shared library
// (".so"), the ".tlb" file beside it; any other path is read as it is.
HRESULT JxPortLoadTypeLibOfModule(const OLECHAR* path, ITypeLib** out);

// ---- interfaces ----------------------------------------------------------

struct IClassFactory : IUnknown {
  virtual HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** out) = 0;
  virtual HRESULT LockServer(int lock) = 0;

 protected:
  ~IClassFactory() = default;
};

struct IConnectionPointContainer;
struct IConnectionPoint : IUnknown {
  virtual HRESULT GetConnectionInterface(IID* out) = 0;
  virtual HRESULT GetConnectionPointContainer(IConnectionPointContainer** out) = 0;
  virtual HRESULT Advise(IUnknown* sink, uint32_t* cookie) = 0;
  virtual HRESULT Unadvise(uint32_t cookie) = 0;

 protected:
  ~IConnectionPoint() = default;
};

struct IConnectionPointContainer : IUnknown {
  virtual HRESULT FindConnectionPoint(REFIID iid, IConnectionPoint** out) = 0;

 protected:
  ~IConnectionPointContainer() = default;
};

struct IPropertyNotifySink : IUnknown {
  virtual HRESULT OnChanged(DISPID id) = 0;
  virtual HRESULT OnRequestEdit(DISPID id) = 0;

 protected:
  ~IPropertyNotifySink() = default;
};

struct IErrorLog;

struct IPersist : IUnknown {
  virtual HRESULT GetClassID(CLSID* out) = 0;

 protected:
  ~IPersist() = default;
};

struct IPersistStreamInit : IPersist {
  virtual HRESULT IsDirty() = 0;
  virtual HRESULT Load(IStream* stream) = 0;
  virtual HRESULT Save(IStream* stream, int clearDirty) = 0;
  virtual HRESULT GetSizeMax(uint64_t* size) = 0;
  virtual HRESULT InitNew() = 0;

 protected:
  ~IPersistStreamInit() = default;
};

struct IPersistMemory : IPersist {
  virtual HRESULT IsDirty() = 0;
  virtual HRESULT Load(const void* data, uint32_t size) = 0;
  virtual HRESULT Save(void* data, int clearDirty, uint32_t size) = 0;
  virtual HRESULT GetSizeMax(uint32_t* size) = 0;
  virtual HRESULT InitNew() = 0;

 protected:
  ~IPersistMemory() = default;
};

struct IPropertyBag : IUnknown {
  virtual HRESULT Read(const OLECHAR* name, VARIANT* value, IErrorLog* log) = 0;
  virtual HRESULT Write(const OLECHAR* name, VARIANT* value) = 0;

 protected:
  ~IPropertyBag() = default;
};

struct PROPBAG2 {
  uint32_t dwType = 0;
  VARTYPE vt = VT_EMPTY;
  uint16_t cfType = 0;
  uint32_t dwHint = 0;
  OLECHAR* pstrName = nullptr;
  CLSID clsid;
};

struct IPropertyBag2 : IUnknown {
  virtual HRESULT Read(uint32_t count, PROPBAG2* props, IErrorLog* log, VARIANT* values, HRESULT* results) = 0;
  virtual HRESULT Write(uint32_t count, PROPBAG2* props, VARIANT* values) = 0;
  virtual HRESULT CountProperties(uint32_t* count) = 0;
  virtual HRESULT GetPropertyInfo(uint32_t first, uint32_t count, PROPBAG2* props, uint32_t* got) = 0;
  virtual HRESULT LoadObject(const OLECHAR* name, uint32_t hint, IUnknown* object, IErrorLog* log) = 0;

 protected:
  ~IPropertyBag2() = default;
};

struct IPersistPropertyBag : IPersist {
  virtual HRESULT InitNew() = 0;
  virtual HRESULT Load(IPropertyBag* bag, IErrorLog* log) = 0;
  virtual HRESULT Save(IPropertyBag* bag, int clearDirty, int saveAll) = 0;

 protected:
  ~IPersistPropertyBag() = default;
};

struct IPersistPropertyBag2 : IPersist {
  virtual HRESULT InitNew() = 0;
  virtual HRESULT Load(IPropertyBag2* bag, IErrorLog* log) = 0;
  virtual HRESULT Save(IPropertyBag2* bag, int clearDirty, int saveAll) = 0;
  virtual HRESULT IsDirty() = 0;

 protected:
  ~IPersistPropertyBag2() = default;
};

struct IOleWindow : IUnknown {
  virtual HRESULT GetWindow(JX_HWND* out) = 0;
  virtual HRESULT ContextSensitiveHelp(int enter) = 0;

 protected:
  ~IOleWindow() = default;
};

struct IOleInPlaceObject : IOleWindow {
  virtual HRESULT InPlaceDeactivate() = 0;
  virtual HRESULT UIDeactivate() = 0;
  virtual HRESULT SetObjectRects(const RECT* position, const RECT* clip) = 0;
  virtual HRESULT ReactivateAndUndo() = 0;

 protected:
  ~IOleInPlaceObject() = default;
};

struct IOleInPlaceObjectWindowless : IOleInPlaceObject {
  virtual HRESULT OnWindowMessage(uint32_t msg, uint64_t wParam, int64_t lParam, int64_t* result) = 0;
  virtual HRESULT GetDropTarget(IUnknown** out) = 0;

 protected:
  ~IOleInPlaceObjectWindowless() = default;
};

struct IOleInPlaceActiveObject : IOleWindow {
  virtual HRESULT TranslateAccelerator(const Jx_PortMsg* msg) = 0;
  virtual HRESULT OnFrameWindowActivate(int activate) = 0;
  virtual HRESULT OnDocWindowActivate(int activate) = 0;
  virtual HRESULT EnableModeless(int enable) = 0;

 protected:
  ~IOleInPlaceActiveObject() = default;
};

struct IOleInPlaceUIWindow : IOleWindow {
  virtual HRESULT GetBorder(RECT* out) = 0;
  virtual HRESULT RequestBorderSpace(const RECT* widths) = 0;
  virtual HRESULT SetBorderSpace(const RECT* widths) = 0;
  virtual HRESULT SetActiveObject(IOleInPlaceActiveObject* object, const OLECHAR* name) = 0;

 protected:
  ~IOleInPlaceUIWindow() = default;
};

struct IOleInPlaceFrame : IOleInPlaceUIWindow {
  virtual HRESULT InsertMenus(void* menu, void* widths) = 0;
  virtual HRESULT SetMenu(void* menu, void* holder, JX_HWND active) = 0;
  virtual HRESULT RemoveMenus(void* menu) = 0;
  virtual HRESULT SetStatusText(const OLECHAR* text) = 0;
  virtual HRESULT EnableModeless(int enable) = 0;
  virtual HRESULT TranslateAccelerator(const Jx_PortMsg* msg, uint16_t id) = 0;

 protected:
  ~IOleInPlaceFrame() = default;
};

struct OLEINPLACEFRAMEINFO {
  uint32_t cb = sizeof(OLEINPLACEFRAMEINFO);
  int fMDIApp = 0;
  JX_HWND hwndFrame = nullptr;
  void* haccel = nullptr;
  uint32_t cAccelEntries = 0;
};

struct IOleInPlaceSite : IOleWindow {
  virtual HRESULT CanInPlaceActivate() = 0;
  virtual HRESULT OnInPlaceActivate() = 0;
  virtual HRESULT OnUIActivate() = 0;
  virtual HRESULT GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** doc, RECT* position, RECT* clip,
                                   OLEINPLACEFRAMEINFO* info) = 0;
  virtual HRESULT Scroll(SIZE extent) = 0;
  virtual HRESULT OnUIDeactivate(int undoable) = 0;
  virtual HRESULT OnInPlaceDeactivate() = 0;
  virtual HRESULT DiscardUndoState() = 0;
  virtual HRESULT DeactivateAndUndo() = 0;
  virtual HRESULT OnPosRectChange(const RECT* position) = 0;

 protected:
  ~IOleInPlaceSite() = default;
};

struct IOleInPlaceSiteEx : IOleInPlaceSite {
  virtual HRESULT OnInPlaceActivateEx(int* noRedraw, uint32_t flags) = 0;
  virtual HRESULT OnInPlaceDeactivateEx(int noRedraw) = 0;
  virtual HRESULT RequestUIActivate() = 0;

 protected:
  ~IOleInPlaceSiteEx() = default;
};

struct IOleInPlaceSiteWindowless : IOleInPlaceSiteEx {
  virtual HRESULT CanWindowlessActivate() = 0;
  virtual HRESULT GetCapture() = 0;
  virtual HRESULT SetCapture(int capture) = 0;
  virtual HRESULT GetFocus() = 0;
  virtual HRESULT SetFocus(int focus) = 0;
  virtual HRESULT GetDC(const RECT* rect, uint32_t flags, JX_HDC* out) = 0;
  virtual HRESULT ReleaseDC(JX_HDC dc) = 0;
  virtual HRESULT InvalidateRect(const RECT* rect, int erase) = 0;
  virtual HRESULT InvalidateRgn(void* region, int erase) = 0;
  virtual HRESULT ScrollRect(int dx, int dy, const RECT* scroll, const RECT* clip) = 0;
  virtual HRESULT AdjustRect(RECT* rect) = 0;
  virtual HRESULT OnDefWindowMessage(uint32_t msg, uint64_t wParam, int64_t lParam, int64_t* result) = 0;

 protected:
  ~IOleInPlaceSiteWindowless() = default;
};

struct IParseDisplayName : IUnknown {
  virtual HRESULT ParseDisplayName(void* bindContext, const OLECHAR* name, uint32_t* eaten, void** out) = 0;

 protected:
  ~IParseDisplayName() = default;
};

struct IOleContainer : IParseDisplayName {
  virtual HRESULT EnumObjects(uint32_t flags, void** out) = 0;
  virtual HRESULT LockContainer(int lock) = 0;

 protected:
  ~IOleContainer() = default;
};

struct IOleClientSite : IUnknown {
  virtual HRESULT SaveObject() = 0;
  virtual HRESULT GetMoniker(uint32_t assign, uint32_t which, void** out) = 0;
  virtual HRESULT GetContainer(IOleContainer** out) = 0;
  virtual HRESULT ShowObject() = 0;
  virtual HRESULT OnShowWindow(int show) = 0;
  virtual HRESULT RequestNewObjectLayout() = 0;

 protected:
  ~IOleClientSite() = default;
};

struct IOleControlSite : IUnknown {
  virtual HRESULT OnControlInfoChanged() = 0;
  virtual HRESULT LockInPlaceActive(int lock) = 0;
  virtual HRESULT GetExtendedControl(IDispatch** out) = 0;
  virtual HRESULT TransformCoords(POINTL* himetric, void* container, uint32_t flags) = 0;
  virtual HRESULT TranslateAccelerator(const Jx_PortMsg* msg, uint32_t modifiers) = 0;
  virtual HRESULT OnFocus(int gotFocus) = 0;
  virtual HRESULT ShowPropertyFrame() = 0;

 protected:
  ~IOleControlSite() = default;
};

struct IOleObject : IUnknown {
  virtual HRESULT SetClientSite(IOleClientSite* site) = 0;
  virtual HRESULT GetClientSite(IOleClientSite** out) = 0;
  virtual HRESULT Close(uint32_t saveOption) = 0;
  virtual HRESULT DoVerb(int32_t verb, const Jx_PortMsg* msg, IOleClientSite* site, int32_t index, JX_HWND parent,
                         const RECT* position) = 0;
  virtual HRESULT GetUserClassID(CLSID* out) = 0;
  virtual HRESULT SetExtent(uint32_t aspect, SIZEL* size) = 0;
  virtual HRESULT GetExtent(uint32_t aspect, SIZEL* size) = 0;
  virtual HRESULT GetMiscStatus(uint32_t aspect, uint32_t* status) = 0;

 protected:
  ~IOleObject() = default;
};

// Draws the object into `dc` within `bounds` (pixels of the DC).
struct IViewObject : IUnknown {
  virtual HRESULT Draw(uint32_t aspect, int32_t index, void* aspectInfo, void* targetDevice, JX_HDC targetDC, JX_HDC dc,
                       const RECT* bounds, const RECT* windowBounds, void* cont, uint64_t contArg) = 0;

 protected:
  ~IViewObject() = default;
};
struct IViewObject2 : IViewObject {
  virtual HRESULT GetExtent(uint32_t aspect, int32_t index, void* targetDevice, SIZEL* size) = 0;

 protected:
  ~IViewObject2() = default;
};
struct IViewObjectEx : IViewObject2 {
  virtual HRESULT GetViewStatus(uint32_t* status) = 0;

 protected:
  ~IViewObjectEx() = default;
};

// The members of the web browser control that a container calls.
struct IWebBrowser2 : IDispatch {
  virtual HRESULT Stop() = 0;
  virtual HRESULT Quit() = 0;
  virtual HRESULT put_Visible(VARIANT_BOOL visible) = 0;
  virtual HRESULT ExecWB(uint32_t command, uint32_t option, VARIANT* in, VARIANT* out) = 0;

 protected:
  ~IWebBrowser2() = default;
};

// Screen resolution used for HIMETRIC conversions (pixels per inch).
int JxPortLogPixels();
// a * b / c rounded half away from zero; -1 when c is 0.
int32_t MulDiv(int32_t a, int32_t b, int32_t c);

#endif  // JX_PORT_OLE_H
