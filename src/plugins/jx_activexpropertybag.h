// Hands the attributes script set on a wrapper before its control existed
// to a control that initialises itself from a property bag. The bag reads
// the wrapper's own list (not a copy); names compare without regard to
// case, and a name set twice answers with its later value.
//
// Threads: the UI thread. The count is not atomic and never deletes the
// bag, which the site deletes.
#ifndef JX_ACTIVEXPROPERTYBAG_H
#define JX_ACTIVEXPROPERTYBAG_H

#include "basic/jx_array.h"
#include "port/jx_port_ole.h"
#include "scenegraph/jx_wrapperobject.h"

class Jx_ActiveXPropertyBag final : public IPropertyBag, public IPropertyBag2 {
 public:
  Jx_ActiveXPropertyBag() = default;
  virtual ~Jx_ActiveXPropertyBag() = default;

  HRESULT QueryInterface(REFIID iid, void** out) override;
  uint32_t AddRef() override { return ++m_nRefs; }
  uint32_t Release() override { return --m_nRefs; }

  HRESULT Read(const OLECHAR* name, VARIANT* value, IErrorLog* log) override;
  HRESULT Write(const OLECHAR* name, VARIANT* value) override { return name && value ? S_OK : E_POINTER; }

  HRESULT Read(uint32_t count, PROPBAG2* props, IErrorLog* log, VARIANT* values, HRESULT* results) override;
  HRESULT Write(uint32_t, PROPBAG2*, VARIANT*) override { return E_NOTIMPL; }
  HRESULT CountProperties(uint32_t* count) override;
  HRESULT GetPropertyInfo(uint32_t, uint32_t, PROPBAG2*, uint32_t*) override { return S_OK; }
  HRESULT LoadObject(const OLECHAR*, uint32_t, IUnknown*, IErrorLog*) override { return E_NOTIMPL; }

  // Points the bag at the attributes and loads the control from it
  // (IPersistPropertyBag2 preferred): the Load's result, E_FAIL when the
  // control persists through neither.
  static HRESULT Load(Jx_ActiveXPropertyBag* bag, IUnknown* control, Jx_ArrayT<Jx_PendingAttribute>* attributes);

  Jx_ArrayT<Jx_PendingAttribute>* m_pAttributes = nullptr;

 private:
  int32_t m_nRefs = 1;
};

#endif  // JX_ACTIVEXPROPERTYBAG_H
