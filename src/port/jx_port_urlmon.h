// Bind contexts, URL monikers and the bind-status callback: how the object
// model fetches something named by an address and reports its progress.
//
// A bind context carries the options of one binding and the bind-status
// callback registered on it. A URL moniker names an http, https or file
// address; binding it to a file fetches the bytes on a worker thread (over
// the platform layer's HTTP, with its certificate checks and time-outs) and
// reports to the context's callback on the thread that started the
// binding: OnStartBinding before BindToFile returns, then, through that
// thread's message queue, OnProgress (BINDSTATUS_BEGINDOWNLOADDATA,
// BINDSTATUS_ENDDOWNLOADDATA) and OnStopBinding with the result. The
// reports arrive only while that thread runs its messages (a message loop,
// or a nested wait that dispatches them).
//
// Threads: a context and a moniker belong to the thread that made them;
// only the fetch itself runs elsewhere.
#ifndef JX_PORT_URLMON_H
#define JX_PORT_URLMON_H

#include <cstdint>
#include <string>

#include "port/jx_port_com.h"
#include "port/jx_port_stream.h"
#include "port/jx_port_window.h"

enum : HRESULT {
  MK_S_ASYNCHRONOUS = 0x000401E8,
  MK_E_SYNTAX = JxHr(0x800401E4u),
  INET_E_INVALID_URL = JxHr(0x800C0002u),
  INET_E_RESOURCE_NOT_FOUND = JxHr(0x800C0005u),
  INET_E_DOWNLOAD_FAILURE = JxHr(0x800C0008u),
  INET_E_CONNECTION_TIMEOUT = JxHr(0x800C000Bu),
  INET_E_DATA_NOT_AVAILABLE = JxHr(0x800C0007u),
  TRUST_E_SUBJECT_NOT_TRUSTED = JxHr(0x800B0004u),
  TRUST_E_NOSIGNATURE = JxHr(0x800B0100u),
};

enum : uint32_t {
  BINDSTATUS_FINDINGRESOURCE = 1,
  BINDSTATUS_CONNECTING = 2,
  BINDSTATUS_BEGINDOWNLOADDATA = 4,
  BINDSTATUS_DOWNLOADINGDATA = 5,
  BINDSTATUS_ENDDOWNLOADDATA = 6,
  BINDSTATUS_INSTALLINGCOMPONENTS = 8,
};

enum : uint32_t { BIND_MAYBOTHERUSER = 1, BIND_JUSTTESTEXISTENCE = 2 };

struct BIND_OPTS {
  uint32_t cbStruct = 16;
  uint32_t grfFlags = 0;
  uint32_t grfMode = 0;
  uint32_t dwTickCountDeadline = 0;
};

struct BINDINFO {
  uint32_t cbSize = sizeof(BINDINFO);
  OLECHAR* szExtraInfo = nullptr;
  uint32_t grfBindInfoF = 0;
  uint32_t dwBindVerb = 0;
};
struct FORMATETC;
// What OnDataAvailable hands over: here always a stream (TYMED_ISTREAM)
// that the callback may keep with a reference of its own.
enum : uint32_t { TYMED_ISTREAM = 4 };
enum : uint32_t { BSCF_FIRSTDATANOTIFICATION = 1, BSCF_LASTDATANOTIFICATION = 4 };
struct STGMEDIUM {
  uint32_t tymed = 0;
  IStream* pstm = nullptr;
  IUnknown* pUnkForRelease = nullptr;
};

// A running binding, given to OnStartBinding.
struct IBinding : IUnknown {
  // Ends the fetch; OnStopBinding follows with INET_E_DOWNLOAD_FAILURE.
  virtual HRESULT Abort() = 0;
  virtual HRESULT Suspend() = 0;
  virtual HRESULT Resume() = 0;
  virtual HRESULT SetPriority(int32_t priority) = 0;
  virtual HRESULT GetPriority(int32_t* priority) = 0;
  virtual HRESULT GetBindResult(CLSID* protocol, uint32_t* result, OLECHAR** text, uint32_t* reserved) = 0;

 protected:
  ~IBinding() = default;
};

struct IBindStatusCallback : IUnknown {
  virtual HRESULT OnStartBinding(uint32_t reserved, IBinding* binding) = 0;
  virtual HRESULT GetPriority(int32_t* priority) = 0;
  virtual HRESULT OnLowResource(uint32_t reserved) = 0;
  virtual HRESULT OnProgress(uint32_t progress, uint32_t progressMax, uint32_t statusCode,
                             const OLECHAR* statusText) = 0;
  virtual HRESULT OnStopBinding(HRESULT result, const OLECHAR* error) = 0;
  virtual HRESULT GetBindInfo(uint32_t* bindf, BINDINFO* info) = 0;
  virtual HRESULT OnDataAvailable(uint32_t bscf, uint32_t size, FORMATETC* format, STGMEDIUM* medium) = 0;
  virtual HRESULT OnObjectAvailable(REFIID iid, IUnknown* object) = 0;

 protected:
  ~IBindStatusCallback() = default;
};

// The window that owns whatever a binding shows the user.
struct IWindowForBindingUI : IUnknown {
  virtual HRESULT GetWindow(REFIID reason, JX_HWND* window) = 0;

 protected:
  ~IWindowForBindingUI() = default;
};

struct IBindCtx : IUnknown {
  virtual HRESULT RegisterObjectBound(IUnknown* object) = 0;
  virtual HRESULT RevokeObjectBound(IUnknown* object) = 0;
  virtual HRESULT ReleaseBoundObjects() = 0;
  // Sizes below 16 give E_INVALIDARG.
  virtual HRESULT SetBindOptions(BIND_OPTS* options) = 0;
  virtual HRESULT GetBindOptions(BIND_OPTS* options) = 0;
  // There is no running-object table here: E_NOTIMPL.
  virtual HRESULT GetRunningObjectTable(void** table) = 0;
  // Objects under a key, one reference held each; a key again replaces.
  virtual HRESULT RegisterObjectParam(const OLECHAR* key, IUnknown* object) = 0;
  // E_FAIL when the key holds nothing.
  virtual HRESULT GetObjectParam(const OLECHAR* key, IUnknown** object) = 0;
  virtual HRESULT EnumObjectParam(void** keys) = 0;
  virtual HRESULT RevokeObjectParam(const OLECHAR* key) = 0;

 protected:
  ~IBindCtx() = default;
};

extern const IID IID_IBinding;
extern const IID IID_IBindStatusCallback;
extern const IID IID_IWindowForBindingUI;
extern const IID IID_IBindCtx;

// A new, empty context (options: size 16, nothing else set).
HRESULT CreateBindCtx(uint32_t reserved, IBindCtx** out);
// Registers `callback` on the context; `previous` (may be null) receives
// the one registered before, with a reference, or null.
HRESULT RegisterBindStatusCallback(IBindCtx* context, IBindStatusCallback* callback, IBindStatusCallback** previous,
                                   uint32_t reserved);
// E_INVALIDARG when `callback` is not the one registered.
HRESULT RevokeBindStatusCallback(IBindCtx* context, IBindStatusCallback* callback);
// The registered callback with a reference, or null.
IBindStatusCallback* JxPortGetBindStatusCallback(IBindCtx* context);

// A URL moniker: one absolute address.
class Jx_PortUrlMoniker : public Jx_ComObjectT<IUnknown> {
 public:
  // http, https and file addresses ("file://" and an absolute path);
  // MK_E_SYNTAX for any other text.
  static HRESULT Create(const OLECHAR* url, Jx_PortUrlMoniker** out);
  const std::u16string& GetDisplayName() const { return m_Url; }
  // Fetches the address into the file `path` (made anew, mode 0600) and
  // reports to the callback registered on `context`: MK_S_ASYNCHRONOUS,
  // or E_INVALIDARG without a context, a callback or a path. A body
  // larger than `maxBytes`, an answer other than 200, a server silent for
  // longer than the time-out, or a file that cannot be written ends the
  // binding with a failure (the file is removed then). After the binding
  // the callback is released.
  HRESULT BindToFile(IBindCtx* context, const std::string& path, uint64_t maxBytes);
  // Fetches the address into memory and hands it to the context's
  // callback as a stream: OnDataAvailable (first and last data, the size,
  // a TYMED_ISTREAM medium) before OnStopBinding. MK_S_ASYNCHRONOUS with
  // *out null; E_NOINTERFACE for any interface but IStream; E_INVALIDARG
  // without `out` or a callback on the context. `left` must be null.
  HRESULT BindToStorage(IBindCtx* context, void* left, REFIID iid, void** out);

 private:
  Jx_PortUrlMoniker() = default;
  HRESULT StartBinding(IBindCtx* context, const std::string& path, uint64_t maxBytes);
  std::u16string m_Url;
};

// The time-out of every later fetch (default 30 s): the longest the peer
// may stay silent, and the bound of the whole transfer. Tests shorten it.
void JxPortUrlMonSetTimeout(int milliseconds);

// What a container offers its controls to load data from locations: a
// moniker for a name, and bindings of a moniker. The only monikers of this
// object model are URL monikers.
struct IBindHost : IUnknown {
  virtual HRESULT CreateMoniker(const OLECHAR* name, IBindCtx* context, Jx_PortUrlMoniker** out,
                                uint32_t reserved) = 0;
  virtual HRESULT MonikerBindToStorage(Jx_PortUrlMoniker* moniker, IBindCtx* context, IBindStatusCallback* callback,
                                       REFIID iid, void** out) = 0;
  virtual HRESULT MonikerBindToObject(Jx_PortUrlMoniker* moniker, IBindCtx* context, IBindStatusCallback* callback,
                                      REFIID iid, void** out) = 0;

 protected:
  ~IBindHost() = default;
};

#endif  // JX_PORT_URLMON_H
