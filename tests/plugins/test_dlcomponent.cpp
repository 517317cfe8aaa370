// A component library for the code-download tests: one class,
// {5A0C7E21-3B4D-4F6E-8A9B-0C1D2E3F4A5B}, whose factory makes objects that
// answer only IUnknown. It links nothing of the runtime: the GUIDs are
// compared bytewise.
#include <cstring>

#include "port/jx_port_com.h"

namespace {

const GUID kClsid = {0x5A0C7E21, 0x3B4D, 0x4F6E, {0x8A, 0x9B, 0x0C, 0x1D, 0x2E, 0x3F, 0x4A, 0x5B}};
const GUID kUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const GUID kClassFactory = {0x00000001, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

bool Same(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }

class Object : public IUnknown {
 public:
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!Same(iid, kUnknown)) return E_NOINTERFACE;
    *out = this;
    AddRef();
    return S_OK;
  }
  uint32_t AddRef() override { return ++m_Refs; }
  uint32_t Release() override {
    if (--m_Refs == 0) {
      delete this;
      return 0;
    }
    return m_Refs;
  }

 private:
  virtual ~Object() = default;
  uint32_t m_Refs = 1;
};

// The factory's slots as the object model orders them.
class Factory : public IUnknown {
 public:
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!Same(iid, kUnknown) && !Same(iid, kClassFactory)) return E_NOINTERFACE;
    *out = this;
    return S_OK;
  }
  uint32_t AddRef() override { return 2; }
  uint32_t Release() override { return 1; }
  virtual HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (outer) return JxHr(0x80040110u);  // no aggregation
    auto* object = new Object;
    const HRESULT hr = object->QueryInterface(iid, out);
    object->Release();
    return hr;
  }
  virtual HRESULT LockServer(int) { return S_OK; }
};

Factory g_Factory;

}  // namespace

extern "C" __attribute__((visibility("default"))) HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!Same(clsid, kClsid)) return JxHr(0x80040111u);  // class not available
  return g_Factory.QueryInterface(iid, out);
}
