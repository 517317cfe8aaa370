// The tools sample's component of the object model: an in-process control
// served through DllGetClassObject, found through its registration in the
// user's registry store and typed by summary.tlb beside the library. The
// form hosts it windowless in a plug-in element. Script calls
//   Summarize("Jan:120,Feb:95,...")
// which answers the total of the orders, draws "<total> orders in <n>
// months" on the control's card and raises Summarized(best month, its
// orders) back to script.
#include <cairo.h>

#include <atomic>
#include <cstdint>
#include <string>

#include "port/jx_port_ole.h"
#include "summary_ids.h"

namespace {

// Both ids are 1 without clashing: kSummarize names a method on the control's own dispatch
// interface, kSummarized names an event on the sink's, so the two are looked up on different
// objects.
constexpr DISPID kSummarize = 1;
constexpr DISPID kSummarized = 1;

IID EventsIid() {
  IID iid;
  CLSIDFromString(TOOLS_SUMMARY_EVENTS_IID, &iid);
  return iid;
}

// The one connection point of the control's events; one sink at a time.
class Events final : public Jx_ComObjectT<IConnectionPoint> {
 public:
  Events() : Jx_ComObjectT(&IID_IConnectionPoint) {}
  // The comma expression fills the output first and then yields S_OK as the result; the one-line
  // getters below use the same form.
  HRESULT GetConnectionInterface(IID* out) override { return out ? (*out = EventsIid(), S_OK) : E_POINTER; }
  // The connection point keeps no pointer back to its control, so it has no container to give.
  HRESULT GetConnectionPointContainer(IConnectionPointContainer**) override { return E_NOTIMPL; }
  // Stores the sink that RaiseSummarized calls. The reference that QueryInterface hands out is the
  // one m_pSink keeps, and it is given back in Unadvise or in the destructor. A second sink is
  // refused until the first has left.
  HRESULT Advise(IUnknown* sink, uint32_t* cookie) override {
    if (!sink || !cookie) return E_POINTER;
    if (m_pSink) return CONNECT_E_ADVISELIMIT;
    // The sink must answer the event interface (or plain dispatch).
    if (FAILED(sink->QueryInterface(EventsIid(), reinterpret_cast<void**>(&m_pSink))) &&
        FAILED(sink->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&m_pSink))))
      return m_pSink = nullptr, E_NOINTERFACE;
    *cookie = 1;
    return S_OK;
  }
  HRESULT Unadvise(uint32_t cookie) override {
    // With a single slot the cookie is 1 for whichever sink is connected, so the null test is what
    // catches a second Unadvise.
    if (cookie != 1 || !m_pSink) return CONNECT_E_NOCONNECTION;
    m_pSink->Release();
    m_pSink = nullptr;
    return S_OK;
  }
  // Summarized(best, orders) to the sink, if any.
  void RaiseSummarized(const std::u16string& best, int32_t orders) {
    if (!m_pSink) return;
    IDispatch* sink = m_pSink;
    sink->AddRef();  // the handler may unadvise
    VARIANT args[2];  // the first argument comes last
    VariantInit(&args[0]);
    VariantInit(&args[1]);
    // Dispatch arguments are stored in reverse, so the handler's first parameter, the month's
    // name, sits in args[1] and its orders in args[0].
    args[1].vt = VT_BSTR;
    args[1].bstrVal = SysAllocString(best.c_str());
    args[0].vt = VT_I4;
    args[0].lVal = orders;
    DISPPARAMS params;
    params.rgvarg = args;
    params.cArgs = 2;
    sink->Invoke(kSummarized, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr);
    // Frees the string made by SysAllocString. args[0] holds a plain integer and owns nothing.
    VariantClear(&args[1]);
    sink->Release();
  }

 protected:
  ~Events() override {
    if (m_pSink) m_pSink->Release();
  }

 private:
  IDispatch* m_pSink = nullptr;
};

// What Summarize read: the total, the months and the best of them. False
// for a text that is not "name:count" pairs split by commas, or whose
// counts are negative or overflow.
struct Figures {
  // best starts below the lowest valid count, so even a month with 0 orders replaces it and gives
  // bestName a value.
  int32_t total = 0, months = 0, best = -1;
  std::u16string bestName;
};

// Walks the text one piece at a time. For "Jan:120,Feb:95" the first pass has at 0, colon 3 and
// end 7, the second at 8, colon 11 and end 14, giving total 215, months 2 and best 120 for "Jan".
// On a refusal, out may already hold some of the months, so a caller must drop it.
bool Read(const std::u16string& text, Figures& out) {
  int64_t total = 0;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find(u',', at);
    if (end == std::u16string::npos) end = text.size();
    const size_t colon = text.find(u':', at);
    // The search for the colon is not limited to this piece, so a position at or past end belongs
    // to a later one. The other two tests refuse an empty name (":5") and an empty count ("Jan:").
    if (colon == std::u16string::npos || colon >= end || colon == at || colon + 1 == end) return false;
    int64_t count = 0;
    for (size_t i = colon + 1; i < end; ++i) {
      // Digits only: a sign, a blank or a second colon in the count refuses the whole text.
      if (text[i] < u'0' || text[i] > u'9') return false;
      count = count * 10 + (text[i] - u'0');
      // Tested after each digit, so count is at most INT32_MAX before the next multiplication and
      // the 64-bit value cannot overflow.
      if (count > INT32_MAX) return false;
    }
    total += count;
    if (total > INT32_MAX) return false;
    // Strictly greater, so the earlier month wins a tie.
    if (count > out.best) out.best = static_cast<int32_t>(count), out.bestName = text.substr(at, colon - at);
    ++out.months;
    // Steps over the comma. One comma at the very end is accepted because the loop then stops,
    // while an empty piece in the middle fails the colon test.
    at = end + 1;
  }
  out.total = static_cast<int32_t>(total);
  // Empty text never enters the loop and is refused here, so a successful read has at least one
  // month.
  return out.months > 0;
}

// The control itself. A call to Invoke parses the text into m_Figures, asks the site for a repaint
// and raises the event; Draw later paints from m_Figures alone. It lives by its own reference
// count and is deleted by the last Release.
class Summary final : public IDispatch,
                      public IOleObject,
                      public IOleInPlaceObjectWindowless,
                      public IViewObject2,
                      public IConnectionPointContainer {
 public:
  Summary() : m_pEvents(new Events) {}

  // ---- IUnknown
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    // Each base class brings its own IUnknown, so the cast must name one of them. IUnknown is
    // answered through the IDispatch base each time, because COM compares these pointers to tell
    // whether two interfaces belong to one object.
    if (iid == IID_IUnknown || iid == IID_IDispatch) *out = static_cast<IDispatch*>(this);
    else if (iid == IID_IOleObject) *out = static_cast<IOleObject*>(this);
    else if (iid == IID_IOleWindow || iid == IID_IOleInPlaceObject || iid == IID_IOleInPlaceObjectWindowless)
      *out = static_cast<IOleInPlaceObjectWindowless*>(this);
    else if (iid == IID_IViewObject || iid == IID_IViewObject2) *out = static_cast<IViewObject2*>(this);
    else if (iid == IID_IConnectionPointContainer) *out = static_cast<IConnectionPointContainer*>(this);
    else return E_NOINTERFACE;
    // This reference belongs to the caller, who releases it.
    AddRef();
    return S_OK;
  }
  uint32_t AddRef() override { return ++m_nRefs; }
  uint32_t Release() override {
    // The count is kept in a local because the object's members are gone once it is deleted.
    const uint32_t n = --m_nRefs;
    if (n == 0) delete this;
    return n;
  }

  // ---- IDispatch: one method, Summarize(orders)
  HRESULT GetTypeInfoCount(uint32_t* count) override { return count ? (*count = 0, S_OK) : E_POINTER; }
  HRESULT GetTypeInfo(uint32_t, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  // Every slot is filled, even after a miss: unknown names get DISPID_UNKNOWN and turn the overall
  // result into an error. The comparison is case-sensitive.
  HRESULT GetIDsOfNames(REFIID, OLECHAR** names, uint32_t count, LCID, DISPID* ids) override {
    HRESULT hr = S_OK;
    for (uint32_t i = 0; i < count; ++i) {
      ids[i] = names[i] && std::u16string(names[i]) == u"Summarize" ? kSummarize : DISPID_UNKNOWN;
      if (ids[i] == DISPID_UNKNOWN) hr = DISP_E_UNKNOWNNAME;
    }
    return hr;
  }
  HRESULT Invoke(DISPID id, REFIID, LCID, uint16_t flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO*,
                 uint32_t*) override {
    // Emptied before any check, so a failing call leaves no stale value in the result.
    if (result) VariantInit(result);
    if (id != kSummarize || !(flags & DISPATCH_METHOD)) return DISP_E_MEMBERNOTFOUND;
    if (!params || params->cArgs != 1) return DISP_E_BADPARAMCOUNT;
    VARIANT text;
    VariantInit(&text);
    // Converts into a separate variant, so an argument that is not a string is accepted when it
    // can be turned into one, and the caller's argument stays unchanged.
    if (FAILED(VariantChangeType(&text, &params->rgvarg[0], 0, VT_BSTR))) return DISP_E_TYPEMISMATCH;
    Figures figures;
    // A null BSTR counts as empty text with length 0, which Read then refuses.
    const bool read = Read(std::u16string(text.bstrVal ? text.bstrVal : u"", SysStringLen(text.bstrVal)), figures);
    // Cleared before the outcome is tested, so the string is freed on both paths.
    VariantClear(&text);
    if (!read) return DISP_E_TYPEMISMATCH;
    // Replaced only after the whole text was read, so a bad call leaves the card showing the
    // previous summary.
    m_Figures = figures;
    Invalidate();
    if (result) result->vt = VT_I4, result->lVal = figures.total;
    // Comes last because the handler runs inside this call: the new figures and the result are
    // already in place by then. The arguments come from the local copy, so a nested Summarize
    // cannot change them.
    m_pEvents->RaiseSummarized(figures.bestName, figures.best);
    return S_OK;
  }

  // ---- IOleObject
  HRESULT SetClientSite(IOleClientSite* site) override {
    // The new site is referenced before the old one is released, so setting the same site again
    // cannot destroy it in between. The control holds this reference until another call replaces
    // it or the destructor runs.
    if (site) site->AddRef();
    if (m_pSite) m_pSite->Release();
    m_pSite = site;
    return S_OK;
  }
  HRESULT GetClientSite(IOleClientSite** out) override {
    if (!out) return E_POINTER;
    if (m_pSite) m_pSite->AddRef();
    *out = m_pSite;
    return S_OK;
  }
  HRESULT Close(uint32_t) override { return S_OK; }
  HRESULT DoVerb(int32_t verb, const Jx_PortMsg*, IOleClientSite* site, int32_t, JX_HWND, const RECT* place) override {
    // Other verbs are accepted and do nothing.
    if (verb != OLEIVERB_INPLACEACTIVATE && verb != OLEIVERB_SHOW) return S_OK;
    IOleInPlaceSite* inPlace = nullptr;
    if (!site || FAILED(site->QueryInterface(IID_IOleInPlaceSite, reinterpret_cast<void**>(&inPlace)))) return E_FAIL;
    // The site is told once per activation; InPlaceDeactivate resets the flag so that a later verb
    // announces it again.
    if (!m_bActive) m_bActive = inPlace->OnInPlaceActivate() == S_OK;
    inPlace->Release();
    if (place) m_rcPlace = *place;
    return m_bActive ? S_OK : E_FAIL;
  }
  HRESULT GetUserClassID(CLSID* out) override {
    return out ? CLSIDFromString(TOOLS_SUMMARY_CLSID, out) : E_POINTER;
  }
  HRESULT SetExtent(uint32_t, SIZEL* size) override { return size ? (m_Extent = *size, S_OK) : E_POINTER; }
  HRESULT GetExtent(uint32_t, SIZEL* size) override { return size ? (*size = m_Extent, S_OK) : E_POINTER; }
  HRESULT GetMiscStatus(uint32_t, uint32_t* status) override {
    // Asks the container to call SetClientSite before it does anything else with the control.
    return status ? (*status = OLEMISC_SETCLIENTSITEFIRST, S_OK) : E_POINTER;
  }

  // ---- IOleInPlaceObjectWindowless: no window of its own, no input
  HRESULT GetWindow(JX_HWND* out) override { return out ? (*out = nullptr, E_FAIL) : E_POINTER; }
  HRESULT ContextSensitiveHelp(int) override { return E_NOTIMPL; }
  HRESULT InPlaceDeactivate() override { return m_bActive = false, S_OK; }
  HRESULT UIDeactivate() override { return S_OK; }
  HRESULT SetObjectRects(const RECT* place, const RECT*) override { return place ? (m_rcPlace = *place, S_OK) : E_POINTER; }
  HRESULT ReactivateAndUndo() override { return E_NOTIMPL; }
  HRESULT OnWindowMessage(uint32_t, uint64_t, int64_t, int64_t* result) override {
    if (result) *result = 0;
    // S_FALSE tells the container that the message was not handled here.
    return S_FALSE;
  }
  HRESULT GetDropTarget(IUnknown**) override { return E_NOTIMPL; }

  // ---- IViewObject2: the card, its figure in white on teal
  HRESULT Draw(uint32_t, int32_t, void*, void*, JX_HDC, JX_HDC dc, const RECT* bounds, const RECT*, void*,
               uint64_t) override {
    if (!dc || !bounds) return E_INVALIDARG;
    // The device context handle of this port is used directly as a cairo context.
    auto* cr = reinterpret_cast<cairo_t*>(dc);
    const double x = bounds->left, y = bounds->top, w = bounds->right - bounds->left, h = bounds->bottom - bounds->top;
    // Paired with cairo_restore below, so the clip, colour and font set here do not leak into the
    // container's drawing.
    cairo_save(cr);
    cairo_rectangle(cr, x, y, w, h);
    cairo_clip(cr);
    cairo_set_source_rgb(cr, 0x1a / 255.0, 0x6b / 255.0, 0x5a / 255.0);  // #1a6b5a
    cairo_paint(cr);
    std::string line = "No summary yet";
    // A count of months above 0 doubles as the sign that a summary has been read.
    if (m_Figures.months > 0) {
      line = std::to_string(m_Figures.total) + " orders in " + std::to_string(m_Figures.months) + " months";
      // The best month in a band along the bottom, as wide as its share.
      cairo_set_source_rgb(cr, 0xe6 / 255.0, 0x7e / 255.0, 0x22 / 255.0);
      // With a width of 300 and "Jan:120,Feb:95" the band is 300 * 120 / 215, about 167 wide. The
      // test on the total avoids dividing by zero when each month has 0 orders.
      cairo_rectangle(cr, x, y + h - 8, m_Figures.total ? w * m_Figures.best / m_Figures.total : 0, 8);
      cairo_fill(cr);
    }
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, 16);
    cairo_move_to(cr, x + 16, y + h / 2 + 2);
    cairo_show_text(cr, line.c_str());
    cairo_restore(cr);
    return S_OK;
  }
  HRESULT GetExtent(uint32_t, int32_t, void*, SIZEL* size) override { return size ? (*size = m_Extent, S_OK) : E_POINTER; }

  // ---- IConnectionPointContainer
  HRESULT FindConnectionPoint(REFIID iid, IConnectionPoint** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (iid != EventsIid()) return CONNECT_E_NOCONNECTION;
    // The caller gets its own reference, so the connection point can outlive the control.
    m_pEvents->AddRef();
    *out = m_pEvents;
    return S_OK;
  }

 private:
  ~Summary() {
    if (m_pSite) m_pSite->Release();
    m_pEvents->Release();
  }
  // The container draws the card again.
  void Invalidate() {
    IOleInPlaceSiteWindowless* site = nullptr;
    // Without a site, or with one that has no windowless interface, the repaint request is
    // silently dropped.
    if (!m_pSite ||
        FAILED(m_pSite->QueryInterface(IID_IOleInPlaceSiteWindowless, reinterpret_cast<void**>(&site))) || !site)
      return;
    // A null rectangle stands for the control's whole area.
    site->InvalidateRect(nullptr, 1);
    site->Release();
  }

  // Starts at 1 for the creator, which CreateInstance gives up with its Release.
  std::atomic<uint32_t> m_nRefs{1};
  Events* m_pEvents;
  IOleClientSite* m_pSite = nullptr;
  bool m_bActive = false;
  RECT m_rcPlace;
  SIZEL m_Extent;
  Figures m_Figures;
};

class Factory final : public Jx_ComObjectT<IClassFactory> {
 public:
  Factory() : Jx_ComObjectT(&IID_IClassFactory) {}
  HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    auto* summary = new Summary;
    const HRESULT hr = summary->QueryInterface(iid, out);
    // Drops the creator's reference. After a successful query the caller's reference keeps the
    // control alive; after a failed one this call deletes it.
    summary->Release();
    return hr;
  }
  HRESULT LockServer(int) override { return S_OK; }
};

}  // namespace

extern "C" __attribute__((visibility("default"))) HRESULT DllGetClassObject(const CLSID& clsid, const IID& iid,
                                                                            void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  CLSID served;
  CLSIDFromString(TOOLS_SUMMARY_CLSID, &served);
  // The library serves this one class and refuses others before a factory is made.
  if (clsid != served) return CLASS_E_CLASSNOTAVAILABLE;
  auto* factory = new Factory;
  const HRESULT hr = factory->QueryInterface(iid, out);
  // As in CreateInstance, the caller's reference is the one that remains, or the factory goes here
  // when the interface was refused.
  factory->Release();
  return hr;
}
