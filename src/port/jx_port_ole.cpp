#include "port/jx_port_ole.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "basic/jx_xstring.h"
#include "port/jx_port_module.h"
#include "port/jx_port_registry.h"

namespace {

constexpr GUID G(uint32_t a, uint16_t b, uint16_t c, uint8_t d0, uint8_t d1, uint8_t d2, uint8_t d3, uint8_t d4,
                 uint8_t d5, uint8_t d6, uint8_t d7) {
  return GUID{a, b, c, {d0, d1, d2, d3, d4, d5, d6, d7}};
}
// The published ids of the OLE family end in C000-000000000046.
constexpr GUID Ole(uint32_t a) { return G(a, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46); }

}  // namespace

const IID IID_IClassFactory = Ole(0x00000001);
const IID IID_IConnectionPointContainer = G(0xB196B284, 0xBAB4, 0x101A, 0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07);
const IID IID_IConnectionPoint = G(0xB196B286, 0xBAB4, 0x101A, 0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07);
const IID IID_IPropertyNotifySink = G(0x9BFBBC02, 0xEFF1, 0x101A, 0x84, 0xED, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07);
const IID IID_IStream = Ole(0x0000000C);
const IID IID_IPersist = Ole(0x0000010C);
const IID IID_IPersistStreamInit = G(0x7FD52380, 0x4E07, 0x101B, 0xAE, 0x2D, 0x08, 0x00, 0x2B, 0x2E, 0xC7, 0x13);
const IID IID_IPersistMemory = G(0xBD1AE5E0, 0xA6AE, 0x11CE, 0xBD, 0x37, 0x50, 0x42, 0x00, 0xC1, 0x00, 0x00);
const IID IID_IPersistPropertyBag = G(0x37D84F60, 0x42CB, 0x11CE, 0x81, 0x35, 0x00, 0xAA, 0x00, 0x4B, 0xB8, 0x51);
const IID IID_IPersistPropertyBag2 = G(0x22F55881, 0x280B, 0x11D0, 0xA8, 0xA9, 0x00, 0xA0, 0xC9, 0x0C, 0x20, 0x04);
const IID IID_IPropertyBag = G(0x55272A00, 0x42CB, 0x11CE, 0x81, 0x35, 0x00, 0xAA, 0x00, 0x4B, 0xB8, 0x51);
const IID IID_IPropertyBag2 = G(0x22F55882, 0x280B, 0x11D0, 0xA8, 0xA9, 0x00, 0xA0, 0xC9, 0x0C, 0x20, 0x04);
const IID IID_IOleObject = Ole(0x00000112);
const IID IID_IOleClientSite = Ole(0x00000118);
const IID IID_IOleControlSite = G(0xB196B289, 0xBAB4, 0x101A, 0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07);
const IID IID_IOleWindow = Ole(0x00000114);
const IID IID_IOleInPlaceObject = Ole(0x00000113);
const IID IID_IOleInPlaceObjectWindowless =
    G(0x1C2056CC, 0x5EF4, 0x101B, 0x8B, 0xC8, 0x00, 0xAA, 0x00, 0x3E, 0x3B, 0x29);
const IID IID_IOleInPlaceActiveObject = Ole(0x00000117);
const IID IID_IOleInPlaceSite = Ole(0x00000119);
const IID IID_IOleInPlaceSiteEx = G(0x9C2CAD80, 0x3424, 0x11CF, 0xB6, 0x70, 0x00, 0xAA, 0x00, 0x4C, 0xD6, 0xD8);
const IID IID_IOleInPlaceSiteWindowless = G(0x922EADA0, 0x3424, 0x11CF, 0xB6, 0x70, 0x00, 0xAA, 0x00, 0x4C, 0xD6, 0xD8);
const IID IID_IOleInPlaceUIWindow = Ole(0x00000115);
const IID IID_IOleInPlaceFrame = Ole(0x00000116);
const IID IID_IParseDisplayName = Ole(0x0000011A);
const IID IID_IOleContainer = Ole(0x0000011B);
const IID IID_IServiceProvider = G(0x6D5140C1, 0x7436, 0x11CE, 0x80, 0x34, 0x00, 0xAA, 0x00, 0x60, 0x09, 0xFA);
const IID IID_IViewObject = Ole(0x0000010D);
const IID IID_IViewObject2 = Ole(0x00000127);
const IID IID_IViewObjectEx = G(0x3AF24292, 0x0C96, 0x11CE, 0xA0, 0xCF, 0x00, 0xAA, 0x00, 0x60, 0x0A, 0xB8);
const IID IID_IWebBrowser2 = G(0xD30C1661, 0xCDAF, 0x11D0, 0x8A, 0x3E, 0x00, 0xC0, 0x4F, 0xC9, 0xE2, 0x6E);
const IID IID_IBindHost = G(0xFC4801A1, 0x2BA9, 0x11CF, 0xA2, 0x29, 0x00, 0xAA, 0x00, 0x3D, 0x73, 0x52);
const CLSID CLSID_WebBrowser = G(0x8856F961, 0x340A, 0x11D0, 0xA9, 0x6B, 0x00, 0xC0, 0x4F, 0xD7, 0x05, 0xA2);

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
    if (JxRegQueryValueEx(key, nullptr, &type, nullptr, &size) == 0 && (type == JX_REG_SZ || type == JX_REG_EXPAND_SZ) &&
        size >= 2 && size <= 65536) {
      std::vector<uint8_t> bytes(size + 2, 0);
      if (JxRegQueryValueEx(key, nullptr, &type, bytes.data(), &size) == 0) {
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
  return std::u16string(buf, 38);
}

// "%NAME%" replaced by the environment's value (an unknown name stays).
std::u16string ExpandEnvironment(const std::u16string& text) {
  std::u16string out;
  size_t i = 0;
  while (i < text.size()) {
    const size_t close = text[i] == u'%' ? text.find(u'%', i + 1) : std::u16string::npos;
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
thread_local int t_apartmentCount = 0;

// ---- loaded libraries ------------------------------------------------------------

using GetClassObjectProc = HRESULT (*)(const CLSID&, const IID&, void**);

struct LoadedLibrary {
  std::u16string path;
  GetClassObjectProc proc;
};
std::mutex g_libLock;
std::vector<LoadedLibrary>* g_libs = nullptr;  // never freed: the code stays mapped

HRESULT ClassObjectProc(const std::u16string& path, GetClassObjectProc* out) {
  std::lock_guard<std::mutex> lock(g_libLock);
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
  out = Jx_XString(ExpandEnvironment(path).c_str());
  return S_OK;
}

HRESULT CoGetClassObject(REFCLSID clsid, uint32_t context, void*, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!JxPortComIsInitialized()) return CO_E_NOTINITIALIZED;
  if (!(context & CLSCTX_INPROC_SERVER)) return REGDB_E_CLASSNOTREG;
  Jx_XString path;
  if (FAILED(JxPortGetInprocServerPath(clsid, path))) return REGDB_E_CLASSNOTREG;
  GetClassObjectProc proc = nullptr;
  const HRESULT hr = ClassObjectProc(std::u16string(path.GetData(), static_cast<size_t>(path.GetLength())), &proc);
  if (FAILED(hr)) return hr;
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
  factory->Release();
  if (FAILED(hr)) *out = nullptr;
  else if (!*out) hr = E_NOINTERFACE;
  return hr;
}

HRESULT CoDisconnectObject(IUnknown* object, uint32_t) { return object ? S_OK : E_INVALIDARG; }

HRESULT OleLockRunning(IUnknown* object, int lock, int) {
  if (!object) return E_INVALIDARG;
  if (lock) object->AddRef();
  else object->Release();
  return S_OK;
}

HRESULT JxPortLoadTypeLibOfModule(const OLECHAR* path, ITypeLib** out) {
  if (!path || !out) return E_INVALIDARG;
  std::u16string p(path);
  if (p.size() > 3 && p.compare(p.size() - 3, 3, u".so") == 0) p.replace(p.size() - 3, 3, u".tlb");
  return LoadTypeLib(p.c_str(), out);
}

// ---- memory stream -------------------------------------------------------------

namespace {

class MemoryStream final : public Jx_ComObjectT<IStream> {
 public:
  MemoryStream() : Jx_ComObjectT(&IID_IStream) {}
  HRESULT Read(void* data, uint32_t size, uint32_t* read) override {
    if (!data && size) return E_POINTER;
    const size_t n = m_nPos >= m_Bytes.size() ? 0 : std::min<size_t>(size, m_Bytes.size() - m_nPos);
    if (n) std::memcpy(data, m_Bytes.data() + m_nPos, n);
    m_nPos += n;
    if (read) *read = static_cast<uint32_t>(n);
    return n == size ? HRESULT(S_OK) : HRESULT(S_FALSE);
  }
  HRESULT Write(const void* data, uint32_t size, uint32_t* written) override {
    if (!data && size) return E_POINTER;
    if (m_nPos + size > kMax) return STG_E_INVALIDFUNCTION;
    if (m_nPos + size > m_Bytes.size()) m_Bytes.resize(m_nPos + size);
    if (size) std::memcpy(m_Bytes.data() + m_nPos, data, size);
    m_nPos += size;
    if (written) *written = size;
    return S_OK;
  }
  HRESULT Seek(int64_t move, uint32_t origin, uint64_t* position) override {
    int64_t base = origin == STREAM_SEEK_SET ? 0 : origin == STREAM_SEEK_CUR ? static_cast<int64_t>(m_nPos)
                 : origin == STREAM_SEEK_END ? static_cast<int64_t>(m_Bytes.size()) : -1;
    if (base < 0) return STG_E_INVALIDFUNCTION;
    const int64_t to = base + move;
    if (to < 0 || to > static_cast<int64_t>(kMax)) return STG_E_INVALIDFUNCTION;
    m_nPos = static_cast<size_t>(to);
    if (position) *position = m_nPos;
    return S_OK;
  }
  HRESULT SetSize(uint64_t size) override {
    if (size > kMax) return STG_E_INVALIDFUNCTION;
    m_Bytes.resize(static_cast<size_t>(size));
    return S_OK;
  }
  HRESULT Stat(STATSTG* out, uint32_t) override {
    if (!out) return E_POINTER;
    out->cbSize = m_Bytes.size();
    return S_OK;
  }
  std::vector<uint8_t> m_Bytes;

 private:
  static constexpr size_t kMax = 0x7FFFFFFF;
  size_t m_nPos = 0;
};

}  // namespace

HRESULT JxPortCreateStreamOnMemory(const void* data, uint32_t size, IStream** out) {
  if (!out) return E_POINTER;
  auto* stream = new (std::nothrow) MemoryStream();
  if (!stream) return *out = nullptr, E_OUTOFMEMORY;
  if (data && size) {
    if (size > 0x7FFFFFFFu) {
      stream->Release();
      return *out = nullptr, STG_E_INVALIDFUNCTION;
    }
    stream->m_Bytes.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
  }
  *out = stream;
  return S_OK;
}

int JxPortLogPixels() { return 96; }

int32_t MulDiv(int32_t a, int32_t b, int32_t c) {
  if (c == 0) return -1;
  const int64_t p = static_cast<int64_t>(a) * b;
  int64_t q = (p >= 0) == (c > 0) ? (std::llabs(p) + std::llabs(c) / 2) / std::llabs(c)
                                  : -((std::llabs(p) + std::llabs(c) / 2) / std::llabs(c));
  if (q > INT32_MAX || q < INT32_MIN) return -1;
  return static_cast<int32_t>(q);
}
