/*
 * Binds http, https and file addresses to a file or an in-memory stream, and keeps the bind
 * context whose keyed objects hold the status callback. StartBinding looks the callback up,
 * reports the start on the calling thread and launches a detached worker that runs the blocking
 * fetch. The worker stores body, size and result in the binding, then posts its pointer to a
 * hidden window of the starting thread. That window's procedure makes the closing reports and
 * drops the reference the worker held. The posted message is therefore the point where the binding
 * changes threads: the worker leaves it alone afterwards.
 */
#include "port/jx_port_urlmon.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "basic/jx_ascii.h"
#include "basic/jx_lock.h"
#include "basic/jx_xstring.h"
#include "port/jx_port_http.h"

const IID IID_IBinding = {0x79eac9c0, 0xbaf9, 0x11ce, {0x8c, 0x82, 0x00, 0xaa, 0x00, 0x4b, 0xa9, 0x0b}};
const IID IID_IBindStatusCallback = {0x79eac9c1, 0xbaf9, 0x11ce, {0x8c, 0x82, 0x00, 0xaa, 0x00, 0x4b, 0xa9, 0x0b}};
const IID IID_IWindowForBindingUI = {0x79eac9d5, 0xbafa, 0x11ce, {0x8c, 0x82, 0x00, 0xaa, 0x00, 0x4b, 0xa9, 0x0b}};
const IID IID_IBindCtx = {0x0000000e, 0x0000, 0x0000, {0xc0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

namespace {

constexpr const OLECHAR* kCallbackKey = u"_BSCB_Holder_";
// Atomic because workers read it while another thread may set it.
std::atomic<int> g_nTimeoutMs{30000};

// Holds one reference for each registration in its list and its map, and takes no lock, so it has
// to stay on one thread.
class BindCtx : public Jx_ComObjectT<IBindCtx> {
 public:
  BindCtx() : Jx_ComObjectT<IBindCtx>(&IID_IBindCtx) {}
  HRESULT RegisterObjectBound(IUnknown* object) override {
    if (!object) return E_INVALIDARG;
    object->AddRef();
    m_Bound.push_back(object);
    return S_OK;
  }
  HRESULT RevokeObjectBound(IUnknown* object) override {
    for (auto it = m_Bound.begin(); it != m_Bound.end(); ++it) {
      if (*it != object) continue;
      // Removes one entry per call, so an object registered twice needs two revokes. The entry
      // goes before the Release, which may run foreign code that comes back to this list.
      m_Bound.erase(it);
      object->Release();
      return S_OK;
    }
    return E_INVALIDARG;
  }
  HRESULT ReleaseBoundObjects() override {
    std::vector<IUnknown*> bound;
    // The list is emptied before the first Release, so an object that calls back into this context
    // while it dies finds no stale pointers and does not disturb the loop.
    bound.swap(m_Bound);
    for (IUnknown* o : bound) o->Release();
    return S_OK;
  }
  HRESULT SetBindOptions(BIND_OPTS* options) override {
    if (!options || options->cbStruct < 16) return E_INVALIDARG;
    m_Options = *options;
    // A caller may pass a larger cbStruct, but only the 16 bytes of BIND_OPTS are copied, so the
    // stored size is set to match.
    m_Options.cbStruct = 16;
    return S_OK;
  }
  HRESULT GetBindOptions(BIND_OPTS* options) override {
    if (!options || options->cbStruct < 16) return E_INVALIDARG;
    *options = m_Options;
    return S_OK;
  }
  HRESULT GetRunningObjectTable(void** table) override {
    if (table) *table = nullptr;
    return E_NOTIMPL;
  }
  HRESULT RegisterObjectParam(const OLECHAR* key, IUnknown* object) override {
    if (!key || !object) return E_INVALIDARG;
    // Taken before the old entry is released: registering the same object under its key again
    // could otherwise destroy it in between. A new key starts with a null slot, so nothing is
    // released then.
    object->AddRef();
    IUnknown*& slot = m_Params[key];
    if (slot) slot->Release();
    slot = object;
    return S_OK;
  }
  HRESULT GetObjectParam(const OLECHAR* key, IUnknown** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    // A null key counts as one that was not found and gives E_FAIL, with the out pointer already
    // null.
    auto it = key ? m_Params.find(key) : m_Params.end();
    if (it == m_Params.end()) return E_FAIL;
    *object = it->second;
    it->second->AddRef();
    return S_OK;
  }
  HRESULT EnumObjectParam(void** keys) override {
    if (keys) *keys = nullptr;
    return E_NOTIMPL;
  }
  HRESULT RevokeObjectParam(const OLECHAR* key) override {
    auto it = key ? m_Params.find(key) : m_Params.end();
    if (it == m_Params.end()) return E_FAIL;
    it->second->Release();
    m_Params.erase(it);
    return S_OK;
  }

 private:
  ~BindCtx() override {
    ReleaseBoundObjects();
    for (auto& p : m_Params) p.second->Release();
  }
  BIND_OPTS m_Options;
  std::vector<IUnknown*> m_Bound;
  std::map<std::u16string, IUnknown*> m_Params;
};

// ---- the fetch ---------------------------------------------------------------

enum : uint32_t { kMsgBindingDone = 0x0400 + 0x51 };  // WM_USER + 0x51, on the notify window only
// The most a binding to a stream keeps in memory.
constexpr uint64_t kMaxStorageBytes = 64ull << 20;

JxPortHttpSession& UrlmonSession() {
  // Never deleted, so a detached worker still running while the process exits does not lose the
  // session under its request.
  static JxPortHttpSession* const session = new JxPortHttpSession("drovana-urlmon");
  return *session;
}

std::string UrlmonToUtf8(const std::u16string& text) {
  return Jx_XString(text.data(), static_cast<int>(text.size())).ToUtf8();
}

// Writes all of `bytes` into a new file; false (nothing left) otherwise.
bool WriteNewFile(const std::string& path, const std::string& bytes) {
  // O_EXCL makes the open fail if the path exists, even as a symbolic link. That return comes
  // before the unlink below, so a file that was already there is neither overwritten nor removed.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  size_t done = 0;
  // write may take only part: of 10 bytes it may accept 6, and the next pass offers the remaining
  // 4.
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  const bool ok = done == bytes.size() && ::fsync(fd) == 0;
  ::close(fd);
  if (!ok) ::unlink(path.c_str());
  return ok;
}

// Reads a local file of at most `maxBytes` bytes.
HRESULT ReadLocal(const std::string& path, uint64_t maxBytes, std::string& out) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return INET_E_RESOURCE_NOT_FOUND;
  struct stat st {};
  // Asks the open descriptor, not the path, so the file checked is the file read. The size is
  // compared before the buffer is allocated.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<uint64_t>(st.st_size) > maxBytes) {
    ::close(fd);
    return INET_E_DOWNLOAD_FAILURE;
  }
  out.resize(static_cast<size_t>(st.st_size));
  size_t have = 0;
  while (have < out.size()) {
    const ssize_t n = ::read(fd, out.data() + have, out.size() - have);
    if (n <= 0) break;
    have += static_cast<size_t>(n);
  }
  ::close(fd);
  // A file that shrank after fstat ends the loop early and fails here; bytes appended meanwhile
  // are ignored.
  if (have != out.size()) return INET_E_DOWNLOAD_FAILURE;
  return S_OK;
}

// One fetch, shared by two threads. Run and Fetch belong to the worker, Finish to the owner
// thread; Abort may overlap the fetch, so it uses just the atomic flag and the locked request
// pointer.
class UrlBinding : public Jx_ComObjectT<IBinding> {
 public:
  UrlBinding(std::u16string url, std::string path, uint64_t maxBytes, IBindStatusCallback* callback)
      : Jx_ComObjectT<IBinding>(&IID_IBinding),
        m_Url(std::move(url)),
        m_Path(std::move(path)),
        m_nMax(maxBytes),
        m_pCallback(callback) {
    m_pCallback->AddRef();
  }

  HRESULT Abort() override {
    // Set before the lock is taken: either Fetch sees the flag and never sends, or it has already
    // published its request and the Cancel below reaches it.
    m_bAborted = true;
    Jx_MutexLock lock(m_Lock);
    if (m_pRequest) m_pRequest->Cancel();
    return S_OK;
  }
  HRESULT Suspend() override { return E_NOTIMPL; }
  HRESULT Resume() override { return E_NOTIMPL; }
  HRESULT SetPriority(int32_t) override { return S_OK; }
  HRESULT GetPriority(int32_t* priority) override {
    if (!priority) return E_INVALIDARG;
    *priority = 0;
    return S_OK;
  }
  HRESULT GetBindResult(CLSID* protocol, uint32_t* result, OLECHAR** text, uint32_t*) override {
    if (protocol) *protocol = CLSID();
    // Reads S_OK until the worker has stored its result.
    if (result) *result = static_cast<uint32_t>(m_nResult.load());
    if (text) *text = nullptr;
    return S_OK;
  }

  // Worker thread: the whole fetch, then the report to the owner thread.
  void Run(JX_HWND notify) {
    std::string body;
    HRESULT hr = Fetch(body);
    // An abort can come when the fetch has already succeeded, or during a local read, which has no
    // request to cancel. Turning the result into a failure here also keeps the file from being
    // written.
    if (SUCCEEDED(hr) && m_bAborted) hr = INET_E_DOWNLOAD_FAILURE;
    // Taken before the body is moved away below.
    m_nSize = body.size();
    if (m_Path.empty())
      m_Body = std::move(body);  // to memory: handed over as a stream
    else if (SUCCEEDED(hr) && !WriteNewFile(m_Path, body))
      hr = INET_E_DOWNLOAD_FAILURE;
    m_nResult = hr;
    // A posted message carries the worker's reference with it. The owner thread may release the
    // binding at once, so no member may be touched after a successful post; only the failed post
    // leaves the Release to this thread.
    if (!JxPortPostMessage(notify, kMsgBindingDone, 0, reinterpret_cast<int64_t>(this))) {
      // Nobody is left to hear of it: the owner thread's queue ended.
      if (SUCCEEDED(hr) && !m_Path.empty()) ::unlink(m_Path.c_str());
      Release();
    }
  }

  // Owner thread: the reports of the end.
  void Finish() {
    const HRESULT hr = m_nResult.load();
    // Progress is reported in 32 bits, so a 5 GiB body shows as 0xFFFFFFFF instead of wrapping
    // round to 1 GiB.
    const uint32_t size = m_nSize > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(m_nSize);
    if (SUCCEEDED(hr)) m_pCallback->OnProgress(size, size, BINDSTATUS_ENDDOWNLOADDATA, m_Url.c_str());
    HRESULT result = hr;
    if (SUCCEEDED(hr) && m_Path.empty()) result = HandOverStream(size);
    m_pCallback->OnStopBinding(result, nullptr);
    m_pCallback->Release();
    // Cleared so that the destructor does not release the callback a second time.
    m_pCallback = nullptr;
  }

  IBindStatusCallback* Callback() const { return m_pCallback; }
  const std::u16string& Url() const { return m_Url; }

 private:
  ~UrlBinding() override {
    // Still set only when Finish never ran, as when the final message could not be posted.
    if (m_pCallback) m_pCallback->Release();
  }

  // Copies the body into a global block and lends the callback a stream over it. Failures before
  // the callback is reached return E_OUTOFMEMORY, which Finish passes on to OnStopBinding.
  HRESULT HandOverStream(uint32_t size) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, m_Body.size());
    IStream* stream = nullptr;
    if (!block) return E_OUTOFMEMORY;
    if (!m_Body.empty()) {
      std::memcpy(GlobalLock(block), m_Body.data(), m_Body.size());
      GlobalUnlock(block);
    }
    // Swapping with a temporary gives the memory back now, so the body is not held twice while the
    // callback reads; clear() could keep the capacity.
    std::string().swap(m_Body);
    // The 1 makes the stream own the block and free it with its last reference, so it is freed by
    // hand only if no stream came about.
    if (FAILED(CreateStreamOnHGlobal(block, 1, &stream)) || !stream) {
      GlobalFree(block);
      return E_OUTOFMEMORY;
    }
    STGMEDIUM medium;
    medium.tymed = TYMED_ISTREAM;
    medium.pstm = stream;
    m_pCallback->OnDataAvailable(BSCF_FIRSTDATANOTIFICATION | BSCF_LASTDATANOTIFICATION, size, nullptr, &medium);
    // Drops this method's reference; the stream lives on if the callback took one of its own.
    stream->Release();
    return S_OK;
  }

  HRESULT Fetch(std::string& body) {
    if (JxStartsWithNoCaseAscii(m_Url, u"file://")) return ReadLocal(UrlmonToUtf8(m_Url.substr(7)), m_nMax, body);
    JxPortHttpRequest request(&UrlmonSession());
    if (request.Open("GET", UrlmonToUtf8(m_Url)) != 0) return INET_E_INVALID_URL;
    // Read once, so the four time-outs agree even if the setting changes meanwhile.
    const int t = g_nTimeoutMs.load();
    request.SetTimeouts(t, t, t, t);
    request.SetMaxRedirects(5);
    request.SetMaxBodyBytes(static_cast<size_t>(m_nMax));
    // The package comes the way a page load from its address comes.
    JxPortHttpChooseProxy(UrlmonToUtf8(m_Url), &request);
    {
      // The flag is checked and the pointer published under one lock, which leaves no gap for an
      // Abort to slip through. The lock is not held during Send, or Abort would wait for the whole
      // transfer.
      Jx_MutexLock lock(m_Lock);
      if (m_bAborted) return INET_E_DOWNLOAD_FAILURE;
      m_pRequest = &request;
    }
    const uint32_t rc = request.Send();
    {
      // The request lives on this stack frame. Clearing the pointer under the lock waits for a
      // Cancel in progress and keeps later ones off a destroyed object.
      Jx_MutexLock lock(m_Lock);
      m_pRequest = nullptr;
    }
    if (rc == JX_ERROR_WINHTTP_TIMEOUT) return INET_E_CONNECTION_TIMEOUT;
    if (rc != 0) return INET_E_DOWNLOAD_FAILURE;
    uint32_t status = 0;
    request.QueryStatus(&status);
    if (status == 404 || status == 410) return INET_E_RESOURCE_NOT_FOUND;
    // Other success codes fail too: a 204 or a 206 is not a complete body.
    if (status != 200) return INET_E_DOWNLOAD_FAILURE;
    body = request.Body();
    return S_OK;
  }

  const std::u16string m_Url;
  const std::string m_Path;
  const uint64_t m_nMax;
  IBindStatusCallback* m_pCallback;
  std::atomic<bool> m_bAborted{false};
  std::atomic<HRESULT> m_nResult{S_OK};
  uint64_t m_nSize = 0;
  std::string m_Body;
  Jx_Mutex m_Lock;
  JxPortHttpRequest* m_pRequest JX_GUARDED_BY(m_Lock) = nullptr;
};

int64_t NotifyProc(JX_HWND hwnd, uint32_t msg, uint64_t wParam, int64_t lParam) {
  if (msg != kMsgBindingDone) return JxPortDefWindowProc(hwnd, msg, wParam, lParam);
  auto* binding = reinterpret_cast<UrlBinding*>(lParam);
  binding->Finish();
  // Balances the AddRef made in StartBinding for the worker.
  binding->Release();
  return 0;
}

// The calling thread's hidden window that the fetches report to.
JX_HWND NotifyWindow() {
  static std::once_flag once;
  // The window class is registered once per process, while the window below exists once per
  // thread, so that reports reach the thread that started the binding.
  std::call_once(once, [] {
    Jx_PortWndClass cls;
    cls.name = u"JxUrlMonNotify";
    cls.proc = NotifyProc;
    JxPortRegisterClass(cls);
  });
  thread_local JX_HWND window = nullptr;
  // Makes a new window if the thread's earlier one has been destroyed.
  if (!window || !JxPortIsWindow(window))
    window = JxPortCreateWindow(0, u"JxUrlMonNotify", u"", 0, 0, 0, 0, 0, nullptr);
  return window;
}

}  // namespace

HRESULT CreateBindCtx(uint32_t, IBindCtx** out) {
  if (!out) return E_INVALIDARG;
  *out = new BindCtx;
  return S_OK;
}

HRESULT RegisterBindStatusCallback(IBindCtx* context, IBindStatusCallback* callback, IBindStatusCallback** previous,
                                   uint32_t) {
  if (previous) *previous = nullptr;
  if (!context || !callback) return E_INVALIDARG;
  // Fetched before the registration, which releases the old callback; the reference gained here
  // keeps it alive for the caller.
  if (previous) *previous = JxPortGetBindStatusCallback(context);
  return context->RegisterObjectParam(kCallbackKey, callback);
}

HRESULT RevokeBindStatusCallback(IBindCtx* context, IBindStatusCallback* callback) {
  if (!context || !callback) return E_INVALIDARG;
  IBindStatusCallback* current = JxPortGetBindStatusCallback(context);
  // The pointer is only compared from here on, so the lookup's reference can go first. With
  // nothing registered, current is null and cannot equal the non-null callback.
  if (current) current->Release();
  if (current != callback) return E_INVALIDARG;
  return context->RevokeObjectParam(kCallbackKey);
}

// The caller owns the reference that GetObjectParam added and must release it.
IBindStatusCallback* JxPortGetBindStatusCallback(IBindCtx* context) {
  IUnknown* object = nullptr;
  if (!context || FAILED(context->GetObjectParam(kCallbackKey, &object)) || !object) return nullptr;
  // Registered through RegisterBindStatusCallback only, so it is one.
  return static_cast<IBindStatusCallback*>(object);
}

HRESULT Jx_PortUrlMoniker::Create(const OLECHAR* url, Jx_PortUrlMoniker** out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  // A null address becomes empty text and fails the prefix test with MK_E_SYNTAX.
  std::u16string text = url ? url : u"";
  const bool web = JxStartsWithNoCaseAscii(text, u"http://") || JxStartsWithNoCaseAscii(text, u"https://");
  const bool local = JxStartsWithNoCaseAscii(text, u"file:///");
  if ((!web && !local) || text.find_first_of(u"\r\n") != std::u16string::npos) return MK_E_SYNTAX;
  auto* moniker = new Jx_PortUrlMoniker;
  moniker->m_Url = std::move(text);
  *out = moniker;
  return S_OK;
}

HRESULT Jx_PortUrlMoniker::BindToFile(IBindCtx* context, const std::string& path, uint64_t maxBytes) {
  // StartBinding takes an empty path to mean a fetch into memory, so it must not get through here.
  if (path.empty()) return E_INVALIDARG;
  return StartBinding(context, path, maxBytes);
}

HRESULT Jx_PortUrlMoniker::BindToStorage(IBindCtx* context, void* left, REFIID iid, void** out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  if (iid != IID_IStream) return E_NOINTERFACE;
  if (left) return E_INVALIDARG;
  return StartBinding(context, std::string(), kMaxStorageBytes);
}

// An empty path keeps the body in memory for a stream.
HRESULT Jx_PortUrlMoniker::StartBinding(IBindCtx* context, const std::string& path, uint64_t maxBytes) {
  IBindStatusCallback* callback = JxPortGetBindStatusCallback(context);
  if (!callback) return E_INVALIDARG;
  // Has to run on the calling thread: the window is thread-local, and one made by the worker would
  // bring the reports to the wrong thread.
  const JX_HWND notify = NotifyWindow();
  if (!notify) {
    callback->Release();
    return E_FAIL;
  }
  auto* binding = new UrlBinding(m_Url, path, maxBytes, callback);
  // The binding took its own reference in its constructor, so the one from the lookup is no longer
  // needed.
  callback->Release();
  // Called before the worker exists, so the start is reported ahead of the end. An Abort from
  // inside it only sets the flag; the worker still starts, and OnStopBinding still comes through
  // the message queue.
  binding->Callback()->OnStartBinding(0, binding);
  binding->Callback()->OnProgress(0, 0, BINDSTATUS_BEGINDOWNLOADDATA, m_Url.c_str());
  // Must precede the thread, which could otherwise finish and give up a reference it never had.
  binding->AddRef();  // the worker's
  std::thread([binding, notify] { binding->Run(notify); }).detach();
  binding->Release();
  return MK_S_ASYNCHRONOUS;
}

// Zero or a negative value restores 30000. A fetch that has already read the setting keeps its old
// value.
void JxPortUrlMonSetTimeout(int milliseconds) { g_nTimeoutMs = milliseconds > 0 ? milliseconds : 30000; }
