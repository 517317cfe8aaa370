// In-process components built only for the tests, served by one library
// through DllGetClassObject. One control class plays every kind the tests
// need, chosen by its class id: in its own window, windowless drawing
// through IViewObject (opaque red on the left half, nothing on the right),
// raising events on the calling thread and from a thread of its own,
// typed from its description (enumeration, optional, by-reference and
// indexed members, and a method of three mixed arguments for the
// benchmark), persisting through a stream or a property bag, under
// the ProgID of a listed dangerous object, and under the web browser's
// class id with the browser members a container calls.
#include <cairo.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "port/jx_port_ole.h"

namespace {

// Turns a class id into a Kind, wraps it in a Factory and lets that make a Control, whose
// QueryInterface then offers just the interfaces that suit the kind. Script calls come in through
// GetIDsOfNames and Invoke, which work on the value and caption that the persistence methods also
// load. Events go out through Raise to the sink held by a Point, so a container must find the
// point and advise it before anything is heard. Two globals are shared by all controls in the
// library: a count of live controls and a log of container calls, both read through the AxTest
// exports.
enum Kind { kWindowed = 1, kWindowless, kEvents, kTyped, kPersistStream, kPersistBag, kFso, kBrowser, kFailing = 10 };

// The last byte of the class id is the kind: it is zeroed in a copy, the rest is compared with the
// common base, and the byte is returned. An id ending in 0A gives 10, kFailing. An id outside the
// family gives 0, which DllGetClassObject treats as an unknown class.
Kind KindOf(const CLSID& clsid) {
  if (clsid == CLSID_WebBrowser) return kBrowser;
  const GUID base{0x5E0A2B11, 0x0101, 0x4C1A, {0x9A, 0x00, 0x00, 0x00, 0x00, 0x00, 0xAC, 0x00}};
  GUID probe = clsid;
  const uint8_t last = probe.Data4[7];
  probe.Data4[7] = 0;
  if (probe != base || last < 1 || last > 10) return Kind(0);
  return Kind(last);
}

// Raised by the Control constructor and lowered at the end of its destructor. Atomic, so that the
// count stays right if controls come and go on different threads.
std::atomic<int> g_live{0};
std::u16string g_log;  // what the container asked, for the tests to read

// Entries are joined by commas with none in front, so Stop followed by Quit reads "Stop,Quit". The
// text grows across all controls until AxTestClearLog empties it.
void Log(const char16_t* text) {
  if (!g_log.empty()) g_log += u",";
  g_log += text;
}

class Control;

// One connection point with room for a single sink. The control holds one for events and one for
// property notifications, and reads m_pSink directly when it has something to say.
class Point final : public Jx_ComObjectT<IConnectionPoint> {
 public:
  Point(Control* owner, const IID& iid) : Jx_ComObjectT(&IID_IConnectionPoint), m_pOwner(owner), m_Iid(iid) {}
  HRESULT GetConnectionInterface(IID* out) override { return *out = m_Iid, S_OK; }
  HRESULT GetConnectionPointContainer(IConnectionPointContainer**) override { return E_NOTIMPL; }
  HRESULT Advise(IUnknown* sink, uint32_t* cookie) override {
    if (!sink || !cookie) return E_POINTER;
    // A second Advise is refused until Unadvise has cleared the first, so a held sink is not
    // overwritten and its reference lost.
    if (m_pSink) return CONNECT_E_ADVISELIMIT;
    IUnknown* asked = nullptr;
    // The sink must answer the interface it is advised on.
    if (FAILED(sink->QueryInterface(m_Iid, reinterpret_cast<void**>(&asked)))) return E_NOINTERFACE;
    // The reference gained from QueryInterface is kept here and given back by Unadvise or the
    // destructor. The pointer is the one answered for m_Iid, which the casts in Control::Invoke
    // and Control::Raise depend on.
    m_pSink = asked;
    *cookie = 7;
    return S_OK;
  }
  HRESULT Unadvise(uint32_t cookie) override {
    // With only one sink possible, a fixed cookie is enough. Unadvising twice fails the second
    // time, because m_pSink is null by then.
    if (cookie != 7 || !m_pSink) return CONNECT_E_NOCONNECTION;
    m_pSink->Release();
    m_pSink = nullptr;
    return S_OK;
  }
  IUnknown* m_pSink = nullptr;
  Control* m_pOwner;
  IID m_Iid;

 protected:
  ~Point() override {
    if (m_pSink) m_pSink->Release();
  }
};

// Differs from the class ids in its last two bytes: EE stands where they have AC, so KindOf cannot
// take it for a class.
const IID kEventsIid{0x5E0A2B11, 0x0101, 0x4C1A, {0x9A, 0x00, 0x00, 0x00, 0x00, 0x00, 0xEE, 0x01}};

class Control final : public IWebBrowser2,
                      public IOleObject,
                      public IOleInPlaceObjectWindowless,
                      public IViewObject2,
                      public IConnectionPointContainer,
                      public IPersistStreamInit,
                      public IPersistPropertyBag {
 public:
  // A control starts with one reference, owned by whoever called new. Both points are made for
  // every kind, though QueryInterface shows the container interface only to kEvents and kTyped.
  explicit Control(Kind kind) : m_Kind(kind) {
    ++g_live;
    m_pEvents = new Point(this, kEventsIid);
    m_pNotify = new Point(this, IID_IPropertyNotifySink);
  }

  // ---- IUnknown
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    const bool windowless = m_Kind == kWindowless;
    // Several bases derive from IUnknown, so a direct cast would be ambiguous. Going through the
    // same base each time also keeps the IUnknown pointer identical, which COM uses to tell
    // whether two interfaces belong to one object.
    if (iid == IID_IUnknown || iid == IID_IDispatch) *out = static_cast<IWebBrowser2*>(this);
    else if (iid == IID_IWebBrowser2 && m_Kind == kBrowser) *out = static_cast<IWebBrowser2*>(this);
    else if (iid == IID_IOleObject) *out = static_cast<IOleObject*>(this);
    else if (iid == IID_IOleInPlaceObject || iid == IID_IOleWindow) *out = static_cast<IOleInPlaceObject*>(this);
    else if (iid == IID_IOleInPlaceObjectWindowless && windowless)
      *out = static_cast<IOleInPlaceObjectWindowless*>(this);
    else if ((iid == IID_IViewObject || iid == IID_IViewObject2) && windowless) *out = static_cast<IViewObject2*>(this);
    else if (iid == IID_IConnectionPointContainer && (m_Kind == kEvents || m_Kind == kTyped))
      *out = static_cast<IConnectionPointContainer*>(this);
    else if (iid == IID_IPersistStreamInit && m_Kind == kPersistStream) *out = static_cast<IPersistStreamInit*>(this);
    else if (iid == IID_IPersistPropertyBag && m_Kind == kPersistBag) *out = static_cast<IPersistPropertyBag*>(this);
    else return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  uint32_t AddRef() override { return ++m_nRefs; }
  uint32_t Release() override {
    const uint32_t n = --m_nRefs;
    // This is the only place a control is deleted; the private destructor keeps outside code from
    // doing it. The count is returned from n, as the member is gone by then.
    if (n == 0) delete this;
    return n;
  }

  // ---- IDispatch
  HRESULT GetTypeInfoCount(uint32_t* count) override { return *count = 0, S_OK; }
  HRESULT GetTypeInfo(uint32_t, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  // Ids are the position in the table plus one, so Value is 1 and LastArgs is 10, matching the
  // cases in Invoke; reordering the table would redirect calls. Mix stands apart with 12. The
  // comparison is case-sensitive, and the first unknown name ends the loop, leaving later ids
  // unwritten.
  HRESULT GetIDsOfNames(REFIID, OLECHAR** names, uint32_t count, LCID, DISPID* ids) override {
    static const char16_t* kNames[] = {u"Value", u"Caption", u"Fire", u"FireFromThread", u"Add", u"Pick",
                                       u"Twice", u"Item",    u"Echo", u"LastArgs"};
    for (uint32_t i = 0; i < count; ++i) {
      ids[i] = DISPID_UNKNOWN;
      for (int k = 0; k < 10; ++k)
        if (std::u16string(names[i]) == kNames[k]) ids[i] = k + 1;
      if (std::u16string(names[i]) == u"Mix") ids[i] = 12;
      if (ids[i] == DISPID_UNKNOWN) return DISP_E_UNKNOWNNAME;
    }
    return S_OK;
  }
  HRESULT Invoke(DISPID id, REFIID, LCID, uint16_t flags, DISPPARAMS* p, VARIANT* result, EXCEPINFO*,
                 uint32_t*) override {
    // Automation passes arguments last to first, so this turns the index round: with three
    // arguments, arg(0) is rgvarg[2]. Beyond the count it gives null, which is how the cases below
    // detect a missing argument.
    auto arg = [&](uint32_t k) -> VARIANT* { return p && k < p->cArgs ? &p->rgvarg[p->cArgs - 1 - k] : nullptr; };
    // Done before any case runs, so a failing call or a method without a value leaves an empty
    // result, not whatever the caller had there.
    if (result) VariantInit(result);
    const uint32_t argc = p ? p->cArgs : 0;
    // Records the argument kinds of every call but LastArgs ("3,8").
    if (id != 10) {
      // Cleared even when there are no arguments, so a call without any is remembered as an empty
      // string. LastArgs itself is left out because it would wipe the record it is about to
      // return.
      m_strPrevArgs.clear();
      for (uint32_t k = 0; k < argc; ++k) {
        const std::string vt = (k ? "," : "") + std::to_string(arg(k)->vt);
        m_strPrevArgs.append(vt.begin(), vt.end());
      }
    }
    switch (id) {
      case 1:  // Value
        if (flags & DISPATCH_PROPERTYPUT) {
          VARIANT v;
          VariantInit(&v);
          if (!arg(0) || FAILED(VariantChangeType(&v, arg(0), 0, VT_I4))) return DISP_E_TYPEMISMATCH;
          m_nValue = v.lVal;
          // The value is stored before the sink is told, so a sink that reads it back from inside
          // the call sees the new one. The cast holds because m_pNotify only accepts sinks that
          // answered IID_IPropertyNotifySink.
          if (auto* sink = static_cast<IPropertyNotifySink*>(m_pNotify->m_pSink)) sink->OnChanged(2);
          return S_OK;
        }
        if (result) result->vt = VT_I4, result->lVal = m_nValue;
        return S_OK;
      case 2:  // Caption
        if (flags & DISPATCH_PROPERTYPUT) {
          VARIANT v;
          VariantInit(&v);
          if (!arg(0) || FAILED(VariantChangeType(&v, arg(0), 0, VT_BSTR))) return DISP_E_TYPEMISMATCH;
          // A null BSTR is a valid empty string: SysStringLen gives 0 for it, and the literal
          // stands in for the pointer.
          m_strCaption.assign(v.bstrVal ? v.bstrVal : u"", SysStringLen(v.bstrVal));
          // The conversion produced a string that v owns, so it must be freed once copied. The
          // integer conversion under Value owns nothing and needs no such step.
          VariantClear(&v);
          return S_OK;
        }
        if (result) result->vt = VT_BSTR, result->bstrVal = SysAllocString(m_strCaption.c_str());
        return S_OK;
      case 3:  // Fire(n): Ping(n, "first"), Ping(n + 1, "second")
        // Both events are raised before Invoke returns. Fire(5) sends 5 and then 6; a missing or
        // non-integer argument counts as 0 and sends 0 and then 1.
        Raise(arg(0) && arg(0)->vt == VT_I4 ? arg(0)->lVal : 0, u"first");
        Raise(arg(0) && arg(0)->vt == VT_I4 ? arg(0)->lVal + 1 : 1, u"second");
        return S_OK;
      case 4:  // FireFromThread(n): Ping(n, "thread") from a thread of its own
        // Assigning to a std::thread that is still joinable ends the process, so the earlier
        // thread is waited for first. At most one event thread per control therefore runs at a
        // time.
        if (m_Thread.joinable()) m_Thread.join();
        {
          // Copied out before the thread starts, since the argument array belongs to the caller
          // and may be gone once Invoke returns.
          const int32_t n = arg(0) && arg(0)->vt == VT_I4 ? arg(0)->lVal : 0;
          m_Thread = std::thread([this, n] { Raise(n, u"thread"); });
        }
        return S_OK;
      case 5:  // Add(a, [b])
        if (!arg(0) || arg(0)->vt != VT_I4) return DISP_E_TYPEMISMATCH;
        // An absent second argument, or one that is not VT_I4, counts as 0: Add(2, 3) gives 5 and
        // Add(2) gives 2.
        if (result) result->vt = VT_I4, result->lVal = arg(0)->lVal + (arg(1) && arg(1)->vt == VT_I4 ? arg(1)->lVal : 0);
        return S_OK;
      case 6:  // Pick(Align)
        if (!arg(0) || arg(0)->vt != VT_I4) return DISP_E_TYPEMISMATCH;
        if (result) result->vt = VT_I4, result->lVal = arg(0)->lVal;
        return S_OK;
      case 7:  // Twice(long*)
        // The type must match exactly, so a plain VT_I4 is refused. The doubling is written
        // through the caller's pointer and also returned: a variable holding 21 becomes 42, and 42
        // is the result.
        if (!arg(0) || arg(0)->vt != (VT_BYREF | VT_I4)) return DISP_E_TYPEMISMATCH;
        *arg(0)->plVal *= 2;
        if (result) result->vt = VT_I4, result->lVal = *arg(0)->plVal;
        return S_OK;
      case 8: {  // Item(index): "item<index>"
        if (!arg(0) || arg(0)->vt != VT_I4) return DISP_E_TYPEMISMATCH;
        const std::string text = "item" + std::to_string(arg(0)->lVal);
        const std::u16string wide(text.begin(), text.end());
        if (result) result->vt = VT_BSTR, result->bstrVal = SysAllocString(wide.c_str());
        return S_OK;
      }
      case 9:
        // Returns the argument with its type unchanged, which shows what the caller really passed.
        // Without an argument it succeeds and the result stays empty.
        return arg(0) && result ? VariantCopy(result, arg(0)) : S_OK;
      case 10:
        if (result) result->vt = VT_BSTR, result->bstrVal = SysAllocString(m_strPrevArgs.c_str());
        return S_OK;
      case 12:  // Mix(long, double, text): their sum, the text counting its length
        // No conversion is tried: the three types must arrive exactly as VT_I4, VT_R8 and VT_BSTR.
        // Mix(1, 2.5, "abc") gives 1 + 2.5 + 3 = 6.5.
        if (!arg(0) || arg(0)->vt != VT_I4 || !arg(1) || arg(1)->vt != VT_R8 || !arg(2) || arg(2)->vt != VT_BSTR)
          return DISP_E_TYPEMISMATCH;
        if (result) result->vt = VT_R8, result->dblVal = arg(0)->lVal + arg(1)->dblVal + SysStringLen(arg(2)->bstrVal);
        return S_OK;
      default:
        return DISP_E_MEMBERNOTFOUND;
    }
  }

  // ---- IWebBrowser2
  HRESULT Stop() override { return Log(u"Stop"), S_OK; }
  HRESULT Quit() override { return Log(u"Quit"), S_OK; }
  HRESULT put_Visible(VARIANT_BOOL) override { return Log(u"put_Visible"), S_OK; }
  HRESULT ExecWB(uint32_t command, uint32_t, VARIANT* in, VARIANT*) override {
    // The input is logged only when it is a VT_I4: command 6 with 2 gives "ExecWB6:2", and with
    // any other input just "ExecWB6".
    const std::string text = "ExecWB" + std::to_string(command) + (in && in->vt == VT_I4 ? ":" + std::to_string(in->lVal) : "");
    Log(std::u16string(text.begin(), text.end()).c_str());
    return S_OK;
  }

  // ---- IOleObject
  HRESULT SetClientSite(IOleClientSite* site) override {
    // The new site is referenced before the old one is released, so setting the same site again
    // cannot drop its last reference in between. Null simply lets go of the current site, which
    // breaks the cycle between site and control.
    if (site) site->AddRef();
    if (m_pSite) m_pSite->Release();
    m_pSite = site;
    return S_OK;
  }
  HRESULT GetClientSite(IOleClientSite** out) override {
    // The caller receives its own reference. With no site set, the call still succeeds and hands
    // out null.
    if (m_pSite) m_pSite->AddRef();
    return *out = m_pSite, S_OK;
  }
  HRESULT Close(uint32_t) override { return S_OK; }
  HRESULT DoVerb(int32_t verb, const Jx_PortMsg*, IOleClientSite* site, int32_t, JX_HWND, const RECT* pos) override {
    if (verb == OLEIVERB_INPLACEACTIVATE || verb == OLEIVERB_SHOW) {
      IOleInPlaceSite* inplace = nullptr;
      // Activation works with the site passed in, not with the stored m_pSite, and fails if that
      // site cannot host in-place objects.
      if (!site || FAILED(site->QueryInterface(IID_IOleInPlaceSite, reinterpret_cast<void**>(&inplace)))) return E_FAIL;
      // The site is notified once per activation. Showing an active control again only updates its
      // rectangle, until InPlaceDeactivate clears the flag.
      if (!m_bActive) {
        inplace->OnInPlaceActivate();
        IOleInPlaceFrame* frame = nullptr;
        IOleInPlaceUIWindow* doc = nullptr;
        RECT p, c;
        OLEINPLACEFRAMEINFO info;
        if (SUCCEEDED(inplace->GetWindowContext(&frame, &doc, &p, &c, &info))) {
          m_hFrame = info.hwndFrame;
          if (frame) frame->Release();
        }
        m_bActive = true;
      }
      // A null rectangle keeps the previous one.
      if (pos) m_Rc = *pos;
      inplace->Release();
      return S_OK;
    }
    return S_OK;
  }
  HRESULT GetUserClassID(CLSID*) override { return E_NOTIMPL; }
  HRESULT SetExtent(uint32_t, SIZEL* size) override { return m_Extent = *size, S_OK; }
  HRESULT GetExtent(uint32_t, SIZEL* size) override { return *size = m_Extent, S_OK; }
  HRESULT GetMiscStatus(uint32_t, uint32_t* status) override {
    *status = OLEMISC_SETCLIENTSITEFIRST;
    return S_OK;
  }

  // ---- IOleInPlaceObjectWindowless
  HRESULT GetWindow(JX_HWND* out) override { return *out = nullptr, E_FAIL; }
  HRESULT ContextSensitiveHelp(int) override { return E_NOTIMPL; }
  HRESULT InPlaceDeactivate() override { return m_bActive = false, S_OK; }
  HRESULT UIDeactivate() override { return S_OK; }
  HRESULT SetObjectRects(const RECT* pos, const RECT*) override { return m_Rc = *pos, S_OK; }
  HRESULT ReactivateAndUndo() override { return E_NOTIMPL; }
  // Each message leaves its decimal number in the log, so 512 is recorded as "msg512". It is
  // reported as handled, with a result of 0.
  HRESULT OnWindowMessage(uint32_t msg, uint64_t, int64_t, int64_t* result) override {
    const std::string text = "msg" + std::to_string(msg);
    Log(std::u16string(text.begin(), text.end()).c_str());
    if (result) *result = 0;
    return S_OK;
  }
  HRESULT GetDropTarget(IUnknown**) override { return E_NOTIMPL; }

  // ---- IViewObject2
  HRESULT Draw(uint32_t, int32_t, void*, void*, JX_HDC, JX_HDC dc, const RECT* bounds, const RECT*, void*,
               uint64_t) override {
    if (!dc || !bounds) return E_INVALIDARG;
    // The device context handle of this port is a cairo context underneath, so drawing goes
    // straight to it.
    auto* cr = reinterpret_cast<cairo_t*>(dc);
    cairo_set_source_rgb(cr, 1, 0, 0);
    // Bounds from 10 to 110 are filled from 10 to 60. The rest is not touched at all, so whatever
    // the container painted there stays visible.
    cairo_rectangle(cr, bounds->left, bounds->top, (bounds->right - bounds->left) / 2, bounds->bottom - bounds->top);
    cairo_fill(cr);
    return S_OK;
  }
  HRESULT GetExtent(uint32_t, int32_t, void*, SIZEL* size) override { return *size = m_Extent, S_OK; }

  // ---- IConnectionPointContainer
  HRESULT FindConnectionPoint(REFIID iid, IConnectionPoint** out) override {
    *out = nullptr;
    // The caller gets its own reference to a point that the control keeps as well; an unknown
    // interface leaves the output null.
    if (iid == kEventsIid) *out = m_pEvents;
    else if (iid == IID_IPropertyNotifySink) *out = m_pNotify;
    else return CONNECT_E_NOCONNECTION;
    (*out)->AddRef();
    return S_OK;
  }

  // ---- persistence (IPersistStreamInit and IPersistPropertyBag share InitNew)
  HRESULT GetClassID(CLSID* out) override { return *out = CLSID{}, S_OK; }
  HRESULT IsDirty() override { return S_FALSE; }
  HRESULT Load(IStream* stream) override {
    char buf[256] = {};
    uint32_t read = 0;
    // One byte less than the buffer is read, so the zeroed last byte always ends the text for
    // atoi. Parsing stops at the semicolon that Save writes: "42;saved state of the control" loads
    // 42, and an empty stream loads 0.
    stream->Read(buf, sizeof buf - 1, &read);
    m_nValue = std::atoi(buf);
    Log(u"LoadStream");
    return S_OK;
  }
  HRESULT Save(IStream* stream, int) override {
    const std::string text = std::to_string(m_nValue) + ";saved state of the control";
    return stream->Write(text.data(), static_cast<uint32_t>(text.size()), nullptr);
  }
  // A generous bound: the fixed text takes 27 bytes and a 32-bit number at most 11, so Save writes
  // no more than 38.
  HRESULT GetSizeMax(uint64_t* size) override { return *size = 256, S_OK; }
  HRESULT InitNew() override { return Log(u"InitNew"), S_OK; }
  HRESULT Load(IPropertyBag* bag, IErrorLog*) override {
    VARIANT v;
    VariantInit(&v);
    // A bag without the caption, or with one that is not a string, leaves the current caption
    // alone and the load still succeeds.
    if (SUCCEEDED(bag->Read(u"caption", &v, nullptr)) && v.vt == VT_BSTR)
      m_strCaption.assign(v.bstrVal ? v.bstrVal : u"", SysStringLen(v.bstrVal));
    VariantClear(&v);
    Log(u"LoadBag");
    return S_OK;
  }
  HRESULT Save(IPropertyBag*, int, int) override { return E_NOTIMPL; }

  // Calls the event sink as member 1 on whichever thread runs this, the caller's for Fire and
  // m_Thread for FireFromThread. With no sink advised, the event is dropped.
  void Raise(int32_t n, const char16_t* text) {
    // The sink is stored as IUnknown, but it answered kEventsIid, and this cast relies on that
    // being a dispatch interface.
    auto* sink = static_cast<IDispatch*>(m_pEvents->m_pSink);
    if (!sink) return;
    VARIANT args[2];
    VariantInit(&args[0]);
    VariantInit(&args[1]);
    args[1].vt = VT_I4;  // the first argument comes last
    args[1].lVal = n;
    args[0].vt = VT_BSTR;
    args[0].bstrVal = SysAllocString(text);
    DISPPARAMS params;
    params.rgvarg = args;
    params.cArgs = 2;
    sink->Invoke(1, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr);
    // The string stays owned here during the call, so a sink that wants to keep it must copy it.
    // The integer needs no clearing.
    VariantClear(&args[0]);
  }

 private:
  ~Control() {
    // The thread uses this object and its event point through Raise, so it must finish before
    // either goes. Destroying a joinable std::thread would also end the process.
    if (m_Thread.joinable()) m_Thread.join();
    if (m_pSite) m_pSite->Release();
    m_pEvents->Release();
    m_pNotify->Release();
    // Lowered last, so a count of zero also means the event threads have ended and the sites and
    // points were released.
    --g_live;
  }
  Kind m_Kind;
  std::atomic<uint32_t> m_nRefs{1};
  IOleClientSite* m_pSite = nullptr;
  Point* m_pEvents;
  Point* m_pNotify;
  bool m_bActive = false;
  JX_HWND m_hFrame = nullptr;
  RECT m_Rc;
  SIZEL m_Extent;
  int32_t m_nValue = 0;
  std::u16string m_strCaption, m_strPrevArgs;
  std::thread m_Thread;
};

class Factory final : public Jx_ComObjectT<IClassFactory> {
 public:
  explicit Factory(Kind kind) : Jx_ComObjectT(&IID_IClassFactory), m_Kind(kind) {}
  HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
    if (outer) return CLASS_E_NOAGGREGATION;
    // This kind gets a working factory and fails only here, before a Control exists, so the live
    // count does not move.
    if (m_Kind == kFailing) return E_OUTOFMEMORY;
    auto* control = new Control(m_Kind);
    // QueryInterface adds the caller's reference and the Release below drops the one from new. If
    // the interface is refused, that Release destroys the control.
    const HRESULT hr = control->QueryInterface(iid, out);
    control->Release();
    return hr;
  }
  HRESULT LockServer(int) override { return S_OK; }

 private:
  Kind m_Kind;
};

}  // namespace

extern "C" __attribute__((visibility("default"))) HRESULT DllGetClassObject(const CLSID& clsid, const IID& iid,
                                                                            void** out) {
  const Kind kind = KindOf(clsid);
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!kind) return CLASS_E_CLASSNOTAVAILABLE;
  // A new factory is made per request and handed over by the same pattern as in CreateInstance:
  // after the Release only the caller's reference remains, or the factory is gone if the interface
  // was refused.
  auto* factory = new Factory(kind);
  const HRESULT hr = factory->QueryInterface(iid, out);
  factory->Release();
  return hr;
}

// How many controls live, and what containers asked of them.
extern "C" __attribute__((visibility("default"))) int AxTestLiveCount() { return g_live.load(); }
// The pointer leads into the live log and holds only until the next entry or clear, so callers
// should copy the text at once.
extern "C" __attribute__((visibility("default"))) const char16_t* AxTestLog() { return g_log.c_str(); }
extern "C" __attribute__((visibility("default"))) void AxTestClearLog() { g_log.clear(); }
