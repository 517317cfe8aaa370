/*
 * Turns class registrations into live objects: it looks up a class id, loads the library
 * registered for it and asks that library for a factory. CoCreateInstance goes through
 * CoGetClassObject, which reads and expands the library path, fetches the entry point from a
 * process-wide cache and calls it. Apartment state is thread-local, so CoInitializeEx must have
 * succeeded on the same thread first. The cache is shared by all threads under g_LibLock.
 */
#include "port/jx_port_ole.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "basic/jx_lock.h"
#include "basic/jx_xstring.h"
#include "port/jx_port_module.h"
#include "port/jx_port_registry.h"

namespace {

// ---- registry reading --------------------------------------------------------

// The default value of a key (string types only), below HKEY_CLASSES_ROOT
// and else below the user's "Software\Classes".
bool ReadClassesValue(const std::u16string& sub, std::u16string& out) {
  const std::u16string user = u"Software\\Classes\\" + sub;
  const struct {
    JX_HKEY root;
    const std::u16string* path;
  } places[2] = {{JX_HKEY_CLASSES_ROOT, &sub}, {JX_HKEY_CURRENT_USER, &user}};
  for (const auto& place : places) {
    JX_HKEY key = nullptr;
    if (JxRegOpenKeyEx(place.root, place.path->c_str(), 0, JX_KEY_READ, &key) != 0) continue;
    uint32_t type = 0, size = 0;
    bool ok = false;
    // The first query only asks for type and byte size. An empty string stored with its terminator
    // is 2 bytes and passes, so the function can return true with empty text and the second root
    // is then not tried; callers test for empty themselves. A wrong type or size moves on to the
    // next root.
    if (JxRegQueryValueEx(key, nullptr, &type, nullptr, &size) == 0 && (type == JX_REG_SZ || type == JX_REG_EXPAND_SZ) &&
        size >= 2 && size <= 65536) {
      std::vector<uint8_t> bytes(size + 2, 0);
      if (JxRegQueryValueEx(key, nullptr, &type, bytes.data(), &size) == 0) {
        // Sizes are in bytes: 10 bytes give 5 UTF-16 units, and the loop below drops any stored
        // terminators.
        out.assign(reinterpret_cast<const char16_t*>(bytes.data()), size / 2);
        while (!out.empty() && out.back() == 0) out.pop_back();
        ok = true;
      }
    }
    JxRegCloseKey(key);
    if (ok) return true;
  }
  return false;
}

std::u16string GuidText(const GUID& g) {
  OLECHAR buf[40];
  StringFromGUID2(g, buf, 40);
  // Braces, 32 hex digits and 4 hyphens make 38 characters; the terminator is left out.
  return std::u16string(buf, 38);
}

// "%NAME%" replaced by the environment's value (an unknown name stays).
std::u16string ExpandEnvironment(const std::u16string& text) {
  std::u16string out;
  size_t i = 0;
  while (i < text.size()) {
    const size_t close = text[i] == u'%' ? text.find(u'%', i + 1) : std::u16string::npos;
    // A "%" without a partner, or directly followed by another, is copied alone and scanning
    // resumes at the next character. So in "%%A%" the first "%" stays and "%A%" is then looked up.
    // Inserted values are not scanned again.
    if (close == std::u16string::npos || close == i + 1) {
      out.push_back(text[i++]);
      continue;
    }
    const Jx_XString name(std::u16string(text, i + 1, close - i - 1).c_str());
    const char* value = std::getenv(name.ToUtf8().c_str());
    if (!value) {
      out.append(text, i, close - i + 1);
    } else {
      const Jx_XString wide = Jx_XString::FromUtf8(value);
      out.append(wide.GetData(), static_cast<size_t>(wide.GetLength()));
    }
    i = close + 1;
  }
  return out;
}

// ---- apartments ----------------------------------------------------------------

thread_local int t_apartmentKind = -1;
// Successful CoInitializeEx calls on this thread not yet matched; at zero the kind is back to -1,
// outside any apartment.
thread_local int t_apartmentCount = 0;

// ---- loaded libraries ------------------------------------------------------------

using GetClassObjectProc = HRESULT (*)(const CLSID&, const IID&, void**);

struct LoadedLibrary {
  std::u16string path;
  GetClassObjectProc proc;
};
Jx_Mutex g_LibLock;
std::vector<LoadedLibrary>* g_libs JX_GUARDED_BY(g_LibLock) = nullptr;  // never freed: the code stays mapped

// Libraries are matched by exact path text. The lock is held across loading, so two threads cannot
// both add the same path. Failures are not remembered, so a later call tries again.
HRESULT ClassObjectProc(const std::u16string& path, GetClassObjectProc* out) {
  Jx_MutexLock lock(g_LibLock);
  if (!g_libs) g_libs = new std::vector<LoadedLibrary>();
  for (const LoadedLibrary& l : *g_libs)
    if (l.path == path) return *out = l.proc, S_OK;
  JX_HMODULE module = JxPortLoadModule(Jx_XString(path.c_str()));
  if (!module) return CO_E_DLLNOTFOUND;
  auto proc = reinterpret_cast<GetClassObjectProc>(JxPortGetProcAddress(module, "DllGetClassObject"));
  if (!proc) {
    JxPortFreeModule(module);
    return CO_E_ERRORINDLL;
  }
  g_libs->push_back({path, proc});
  *out = proc;
  return S_OK;
}

}  // namespace

HRESULT CLSIDFromProgID(const OLECHAR* progId, CLSID* out) {
  if (!out) return E_INVALIDARG;
  *out = CLSID{};
  if (!progId || !*progId) return CO_E_CLASSSTRING;
  std::u16string text;
  if (!ReadClassesValue(std::u16string(progId) + u"\\CLSID", text)) return CO_E_CLASSSTRING;
  return SUCCEEDED(CLSIDFromString(text.c_str(), out)) ? HRESULT(S_OK) : HRESULT(CO_E_CLASSSTRING);
}

HRESULT ProgIDFromCLSID(REFCLSID clsid, BSTR* out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  std::u16string text;
  if (!ReadClassesValue(u"CLSID\\" + GuidText(clsid) + u"\\ProgID", text) || text.empty()) return REGDB_E_CLASSNOTREG;
  *out = SysAllocString(text.c_str());
  return *out ? HRESULT(S_OK) : HRESULT(E_OUTOFMEMORY);
}

HRESULT CoInitializeEx(void*, uint32_t coinit) {
  const int kind = coinit & COINIT_APARTMENTTHREADED ? 1 : 0;
  // A refused call leaves the count alone and must not be paired with CoUninitialize. Entering
  // with 0x2 twice gives S_OK, then S_FALSE, count 2; 0x0 is refused until two CoUninitialize
  // calls have reset the kind.
  if (t_apartmentKind >= 0 && t_apartmentKind != kind) return RPC_E_CHANGED_MODE;
  const bool first = t_apartmentKind < 0;
  t_apartmentKind = kind;
  ++t_apartmentCount;
  return first ? HRESULT(S_OK) : HRESULT(S_FALSE);
}

void CoUninitialize() {
  if (t_apartmentCount > 0 && --t_apartmentCount == 0) t_apartmentKind = -1;
}

int JxPortComIsInitialized() { return t_apartmentKind >= 0 ? 1 : 0; }

HRESULT JxPortGetInprocServerPath(REFCLSID clsid, Jx_XString& out) {
  std::u16string path;
  if (!ReadClassesValue(u"CLSID\\" + GuidText(clsid) + u"\\InprocServer32", path) || path.empty())
    return REGDB_E_CLASSNOTREG;
  // Expansion applies to REG_SZ values as well, since the stored type is not passed on.
  out = Jx_XString(ExpandEnvironment(path).c_str());
  return S_OK;
}

HRESULT CoGetClassObject(REFCLSID clsid, uint32_t context, void*, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!JxPortComIsInitialized()) return CO_E_NOTINITIALIZED;
  // Only the in-process bit counts: CLSCTX_ALL contains it, CLSCTX_LOCAL_SERVER alone does not.
  if (!(context & CLSCTX_INPROC_SERVER)) return REGDB_E_CLASSNOTREG;
  Jx_XString path;
  if (FAILED(JxPortGetInprocServerPath(clsid, path))) return REGDB_E_CLASSNOTREG;
  GetClassObjectProc proc = nullptr;
  const HRESULT hr = ClassObjectProc(std::u16string(path.GetData(), static_cast<size_t>(path.GetLength())), &proc);
  if (FAILED(hr)) return hr;
  // g_LibLock is already released here, so the library may create further components from within
  // its entry point.
  const HRESULT got = proc(clsid, iid, out);
  if (FAILED(got)) *out = nullptr;
  return got;
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, uint32_t context, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  IClassFactory* factory = nullptr;
  HRESULT hr = CoGetClassObject(clsid, context, nullptr, IID_IClassFactory, reinterpret_cast<void**>(&factory));
  if (FAILED(hr)) return hr;
  if (!factory) return CLASS_E_CLASSNOTAVAILABLE;
  hr = factory->CreateInstance(outer, iid, out);
  // The factory was needed for this one call only; its reference is dropped whether or not
  // creation succeeded.
  factory->Release();
  // Callers can rely on success meaning a non-null pointer and failure a null one, whatever the
  // factory left in *out.
  if (FAILED(hr)) *out = nullptr;
  else if (!*out) hr = E_NOINTERFACE;
  return hr;
}

HRESULT CoDisconnectObject(IUnknown* object, uint32_t) { return object ? S_OK : E_INVALIDARG; }

HRESULT OleLockRunning(IUnknown* object, int lock, int) {
  if (!object) return E_INVALIDARG;
  // Each unlock gives back the reference of an earlier lock; an unmatched one would drop a
  // reference someone else holds.
  if (lock) object->AddRef();
  else object->Release();
  return S_OK;
}

HRESULT JxPortLoadTypeLibOfModule(const OLECHAR* path, ITypeLib** out) {
  if (!path || !out) return E_INVALIDARG;
  std::u16string p(path);
  // The match is case-sensitive and at the end only: "libcalc.so.1" is passed on unchanged.
  if (p.size() > 3 && p.compare(p.size() - 3, 3, u".so") == 0) p.replace(p.size() - 3, 3, u".tlb");
  return LoadTypeLib(p.c_str(), out);
}

int JxPortLogPixels() { return 96; }

int32_t MulDiv(int32_t a, int32_t b, int32_t c) {
  if (c == 0) return -1;
  const int64_t p = static_cast<int64_t>(a) * b;
  // The 64-bit product cannot overflow. Half the divisor is added to magnitudes and the sign
  // applied afterwards, so 7 * 1 / 2 gives (7 + 1) / 2 = 4 and -7 * 1 / 2 gives -4.
  int64_t q = (p >= 0) == (c > 0) ? (std::llabs(p) + std::llabs(c) / 2) / std::llabs(c)
                                  : -((std::llabs(p) + std::llabs(c) / 2) / std::llabs(c));
  // An out-of-range quotient also yields -1, which is a possible genuine result too.
  if (q > INT32_MAX || q < INT32_MIN) return -1;
  return static_cast<int32_t>(q);
}
