// The object model that plug-in hosting speaks: GUIDs, HRESULT codes,
// reference-counted interfaces with dispatch by name and id, VARIANT values
// with the published type codes, length-prefixed BSTR text, and the
// Variant and BSTR functions the hosting code calls.
//
// This is the project's own small object model, not a binding to any
// platform: the layouts and codes are the published ones so that code
// written against them reads as expected, and in-process components built
// for the runtime (shared libraries) implement these interfaces directly.
//
// Threads: the functions here keep no state; an interface is used on the
// thread its owner says (plug-in objects: the UI thread only).
#ifndef JX_PORT_COM_H
#define JX_PORT_COM_H

#include <atomic>
#include <cstdint>

// ---- result codes -----------------------------------------------------------
using HRESULT = int32_t;
constexpr HRESULT JxHr(uint32_t code) { return static_cast<HRESULT>(code); }
enum : HRESULT {
  S_OK = 0,
  S_FALSE = 1,
  E_NOTIMPL = JxHr(0x80004001u),
  E_NOINTERFACE = JxHr(0x80004002u),
  E_POINTER = JxHr(0x80004003u),
  E_FAIL = JxHr(0x80004005u),
  E_UNEXPECTED = JxHr(0x8000FFFFu),
  E_OUTOFMEMORY = JxHr(0x8007000Eu),
  E_INVALIDARG = JxHr(0x80070057u),
  DISP_E_UNKNOWNINTERFACE = JxHr(0x80020001u),
  DISP_E_MEMBERNOTFOUND = JxHr(0x80020003u),
  DISP_E_PARAMNOTFOUND = JxHr(0x80020004u),
  DISP_E_TYPEMISMATCH = JxHr(0x80020005u),
  DISP_E_UNKNOWNNAME = JxHr(0x80020006u),
  DISP_E_BADVARTYPE = JxHr(0x80020008u),
  DISP_E_EXCEPTION = JxHr(0x80020009u),
  DISP_E_OVERFLOW = JxHr(0x8002000Au),
  DISP_E_BADINDEX = JxHr(0x8002000Bu),
  DISP_E_BADPARAMCOUNT = JxHr(0x8002000Eu),
  DISP_E_PARAMNOTOPTIONAL = JxHr(0x8002000Fu),
  TYPE_E_ELEMENTNOTFOUND = JxHr(0x8002802Bu),
  TYPE_E_CANTLOADLIBRARY = JxHr(0x80029C4Au),
};
constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
constexpr bool FAILED(HRESULT hr) { return hr < 0; }

using LCID = uint32_t;
using DISPID = int32_t;
using MEMBERID = int32_t;
using HREFTYPE = uint32_t;
using VARTYPE = uint16_t;
using VARIANT_BOOL = int16_t;
using DATE = double;  // days since 1899-12-30, the fraction the time of day
using OLECHAR = char16_t;
using BSTR = OLECHAR*;
enum : VARIANT_BOOL { VARIANT_TRUE = -1, VARIANT_FALSE = 0 };
enum : DISPID { DISPID_UNKNOWN = -1, DISPID_VALUE = 0, DISPID_PROPERTYPUT = -3 };

// ---- GUIDs ----------------------------------------------------------------------
struct GUID {
  uint32_t Data1 = 0;
  uint16_t Data2 = 0, Data3 = 0;
  uint8_t Data4[8] = {};
};
using IID = GUID;
using CLSID = GUID;
using REFIID = const GUID&;
using REFCLSID = const GUID&;
bool operator==(const GUID& a, const GUID& b);
inline bool operator!=(const GUID& a, const GUID& b) { return !(a == b); }
inline bool IsEqualGUID(const GUID& a, const GUID& b) { return a == b; }

extern const IID IID_NULL;
extern const IID IID_IUnknown;
extern const IID IID_IDispatch;
extern const IID IID_IDispatchEx;

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (hex in any case) to a GUID:
// S_OK, or E_INVALIDARG with *out zeroed for any other text (null too).
HRESULT CLSIDFromString(const OLECHAR* text, GUID* out);
// The braced upper-case form into `out` (39 units with the terminator):
// the characters written with it, 0 when `size` is below 39.
int StringFromGUID2(const GUID& guid, OLECHAR* out, int size);

// ---- BSTR -------------------------------------------------------------------------
// A BSTR points at its characters, preceded by a 32-bit byte length and
// followed by a terminator, so it passes where a plain text is read; it may
// hold embedded zeros. Null is the empty text for every reader here.
BSTR SysAllocString(const OLECHAR* text);
// `length` units from `text` (null: uninitialised zeros); null when out of
// memory or the length is too large.
BSTR SysAllocStringLen(const OLECHAR* text, uint32_t length);
void SysFreeString(BSTR text);
// Units (0 for null).
uint32_t SysStringLen(BSTR text);
// Replaces *target with a copy of `text`: 1, or 0 when out of memory
// (*target unchanged).
int SysReAllocString(BSTR* target, const OLECHAR* text);

// ---- interfaces ------------------------------------------------------------------
struct ITypeInfo;
struct DISPPARAMS;
struct EXCEPINFO;
struct VARIANT;

// Every interface: the usual three; an object deletes itself when the last
// reference goes. The destructors are protected: nobody deletes through an
// interface.
struct IUnknown {
  virtual HRESULT QueryInterface(REFIID iid, void** out) = 0;
  virtual uint32_t AddRef() = 0;
  virtual uint32_t Release() = 0;

 protected:
  ~IUnknown() = default;
};

// The counting every object of this model needs: one reference at birth,
// deleted when the last goes; QueryInterface answers IUnknown and, when
// `iid` is given, that interface (an object offering more overrides it).
template <class I>
class Jx_ComObjectT : public I {
 public:
  explicit Jx_ComObjectT(const IID* iid = nullptr) : m_pIid(iid) {}
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (iid != IID_IUnknown && !(m_pIid && iid == *m_pIid)) return E_NOINTERFACE;
    *out = static_cast<I*>(this);
    this->AddRef();
    return S_OK;
  }
  uint32_t AddRef() override { return m_nRefs.fetch_add(1) + 1; }
  uint32_t Release() override {
    const uint32_t n = m_nRefs.fetch_sub(1) - 1;
    if (n == 0) delete this;
    return n;
  }

 protected:
  virtual ~Jx_ComObjectT() = default;

 private:
  const IID* m_pIid;
  std::atomic<uint32_t> m_nRefs{1};
};

enum : uint16_t {
  DISPATCH_METHOD = 0x1,
  DISPATCH_PROPERTYGET = 0x2,
  DISPATCH_PROPERTYPUT = 0x4,
  DISPATCH_PROPERTYPUTREF = 0x8,
  DISPATCH_CONSTRUCT = 0x4000,
};

struct IDispatch : IUnknown {
  virtual HRESULT GetTypeInfoCount(uint32_t* count) = 0;
  virtual HRESULT GetTypeInfo(uint32_t index, LCID lcid, ITypeInfo** out) = 0;
  virtual HRESULT GetIDsOfNames(REFIID iid, OLECHAR** names, uint32_t count, LCID lcid, DISPID* ids) = 0;
  virtual HRESULT Invoke(DISPID id, REFIID iid, LCID lcid, uint16_t flags, DISPPARAMS* params, VARIANT* result,
                         EXCEPINFO* exception, uint32_t* argError) = 0;

 protected:
  ~IDispatch() = default;
};

enum : uint32_t { fdexNameCaseSensitive = 0x1, fdexNameEnsure = 0x2, fdexNameImplicit = 0x4 };

// A dispatch object whose members can be made by name (a script engine's
// arrays and objects).
struct IDispatchEx : IDispatch {
  virtual HRESULT GetDispID(BSTR name, uint32_t flags, DISPID* id) = 0;
  virtual HRESULT InvokeEx(DISPID id, LCID lcid, uint16_t flags, DISPPARAMS* params, VARIANT* result,
                           EXCEPINFO* exception, IUnknown* caller) = 0;
  virtual HRESULT DeleteMemberByName(BSTR name, uint32_t flags) = 0;
  virtual HRESULT DeleteMemberByDispID(DISPID id) = 0;
  virtual HRESULT GetMemberProperties(DISPID id, uint32_t fetch, uint32_t* properties) = 0;
  virtual HRESULT GetMemberName(DISPID id, BSTR* name) = 0;
  virtual HRESULT GetNextDispID(uint32_t flags, DISPID id, DISPID* next) = 0;
  virtual HRESULT GetNameSpaceParent(IUnknown** parent) = 0;

 protected:
  ~IDispatchEx() = default;
};

// ---- VARIANT ------------------------------------------------------------------------
enum : VARTYPE {
  VT_EMPTY = 0,
  VT_NULL = 1,
  VT_I2 = 2,
  VT_I4 = 3,
  VT_R4 = 4,
  VT_R8 = 5,
  VT_CY = 6,
  VT_DATE = 7,
  VT_BSTR = 8,
  VT_DISPATCH = 9,
  VT_ERROR = 10,
  VT_BOOL = 11,
  VT_VARIANT = 12,
  VT_UNKNOWN = 13,
  VT_DECIMAL = 14,
  VT_I1 = 16,
  VT_UI1 = 17,
  VT_UI2 = 18,
  VT_UI4 = 19,
  VT_I8 = 20,
  VT_UI8 = 21,
  VT_INT = 22,
  VT_UINT = 23,
  VT_VOID = 24,
  VT_HRESULT = 25,
  VT_PTR = 26,
  VT_SAFEARRAY = 27,
  VT_CARRAY = 28,
  VT_USERDEFINED = 29,
  VT_ARRAY = 0x2000,
  VT_BYREF = 0x4000,
  VT_TYPEMASK = 0x0FFF,
};

struct CY {
  int64_t int64;
};

struct VARIANT {
  VARTYPE vt;
  uint16_t wReserved1, wReserved2, wReserved3;
  union {
    int64_t llVal;
    int32_t lVal;
    uint8_t bVal;
    int16_t iVal;
    float fltVal;
    double dblVal;
    VARIANT_BOOL boolVal;
    HRESULT scode;
    CY cyVal;
    DATE date;
    BSTR bstrVal;
    IUnknown* punkVal;
    IDispatch* pdispVal;
    int8_t cVal;
    uint16_t uiVal;
    uint32_t ulVal;
    uint64_t ullVal;
    int32_t intVal;
    uint32_t uintVal;
    uint8_t* pbVal;
    int16_t* piVal;
    int32_t* plVal;
    int64_t* pllVal;
    float* pfltVal;
    double* pdblVal;
    VARIANT_BOOL* pboolVal;
    HRESULT* pscode;
    CY* pcyVal;
    DATE* pdate;
    BSTR* pbstrVal;
    IUnknown** ppunkVal;
    IDispatch** ppdispVal;
    VARIANT* pvarVal;
    void* byref;
    int8_t* pcVal;
    uint16_t* puiVal;
    uint32_t* pulVal;
    uint64_t* pullVal;
    int32_t* pintVal;
    uint32_t* puintVal;
  };
};
using VARIANTARG = VARIANT;

struct DISPPARAMS {
  VARIANTARG* rgvarg = nullptr;         // the arguments, last one first
  DISPID* rgdispidNamedArgs = nullptr;  // ids of the first cNamedArgs of them
  uint32_t cArgs = 0;
  uint32_t cNamedArgs = 0;
};

struct EXCEPINFO {
  uint16_t wCode = 0;
  uint16_t wReserved = 0;
  BSTR bstrSource = nullptr;
  BSTR bstrDescription = nullptr;
  BSTR bstrHelpFile = nullptr;
  uint32_t dwHelpContext = 0;
  void* pvReserved = nullptr;
  void* pfnDeferredFillIn = nullptr;
  HRESULT scode = 0;
};

// VT_EMPTY, nothing released.
void VariantInit(VARIANT* v);
// Releases what the value owns (text, interface; nothing for by-reference
// values) and leaves VT_EMPTY. DISP_E_BADVARTYPE for a type code that no
// value has (the value is left as it was).
HRESULT VariantClear(VARIANT* v);
// dest = a copy of src (a text copied, an interface with one reference
// more; a by-reference value copies the reference). dest is cleared first.
// DISP_E_BADVARTYPE for a type code that no value has, E_OUTOFMEMORY when
// the text cannot be copied: dest is then VT_EMPTY.
HRESULT VariantCopy(VARIANT* dest, const VARIANT* src);
// Like VariantCopy, but a by-reference source gives the value it refers to.
HRESULT VariantCopyInd(VARIANT* dest, const VARIANT* src);

// Converts src into dest (they may be the same) to the kind `vt`:
// - to the integer kinds (I1, I2, I4, I8, UI1, UI2, UI4, UI8, INT, UINT) from
//   numbers (rounded half to even), booleans (-1 / 0), dates and decimal
//   texts; DISP_E_OVERFLOW out of range;
// - to R4, R8 from numbers, booleans, dates and texts ("1.5", "-2e3");
// - to BOOL from numbers (non-zero is true) and the texts "true"/"false"
//   (any case) or a number;
// - to BSTR from every kind above (booleans as "True"/"False", dates as
//   "YYYY-MM-DD", "YYYY-MM-DD HH:MM:SS" or "HH:MM:SS");
// - to DATE from numbers and from texts of these forms (blanks around):
//   "YYYY-MM-DD", "YYYY/MM/DD", "MM/DD/YYYY", each with an optional time
//   "HH:MM" or "HH:MM:SS" after a blank or "T"; a time alone; and the
//   script engine's Date text "Www Mmm DD YYYY HH:MM:SS ..." (the rest
//   ignored).
// VT_EMPTY converts to 0, "" and false; VT_NULL to nothing
// (DISP_E_TYPEMISMATCH). A by-reference source is read through.
// DISP_E_TYPEMISMATCH for a text that is none of the forms, and for kinds
// without a rule; dest is then left as it was. `flags` and `lcid` are
// ignored.
HRESULT VariantChangeType(VARIANT* dest, const VARIANT* src, uint16_t flags, VARTYPE vt);

// Calendar parts (month 1-12) to a DATE and back; false for parts out of
// range (year 100-9999).
bool JxPortDateFromParts(int year, int month, int day, int hour, int minute, int second, DATE* out);
bool JxPortDateToParts(DATE date, int* year, int* month, int* day, int* hour, int* minute, int* second);

#endif  // JX_PORT_COM_H
