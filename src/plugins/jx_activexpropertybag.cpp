/*
 * Lets a control read its initial properties out of a list of attributes. Load points the bag at
 * the list and calls the control's own Load, during which the control can call back into either
 * Read method. The array form of Read prepares each value with the wanted kind and passes it to
 * the single form, whose search and conversion serve both interfaces.
 */
#include "plugins/jx_activexpropertybag.h"

HRESULT Jx_ActiveXPropertyBag::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (iid == IID_IPropertyBag)
    *out = static_cast<IPropertyBag*>(this);
  else if (iid == IID_IPropertyBag2)
    *out = static_cast<IPropertyBag2*>(this);
  else
    return E_NOINTERFACE;
  AddRef();
  return S_OK;
}

HRESULT Jx_ActiveXPropertyBag::Read(const OLECHAR* name, VARIANT* value, IErrorLog*) {
  if (!name || !value || !m_pAttributes) return E_POINTER;
  const Jx_PendingAttribute* found = nullptr;
  for (int i = m_pAttributes->GetSize() - 1; i >= 0; --i)
    if ((*m_pAttributes)[i].m_strName.CompareNoCase(name) == 0) {
      found = &(*m_pAttributes)[i];
      break;
    }
  if (!found) return E_INVALIDARG;
  const VARIANT& source = found->m_Value;
  switch (value->vt) {
    case VT_EMPTY:
    case VT_BSTR: {
      // A value that is not text is given as its text form; one without
      // a text form is missing.
      VARIANT text;
      // The conversion goes into a separate variant, so a failure leaves the caller's value as it
      // was; on success the plain assignment passes ownership of the text to the caller.
      VariantInit(&text);
      if (FAILED(VariantChangeType(&text, &source, 0, VT_BSTR))) return E_INVALIDARG;
      VariantClear(value);
      *value = text;
      return S_OK;
    }
    case VT_BOOL:
      value->boolVal = source.iVal;
      return S_OK;
    case VT_R4:
    case VT_R8:
      return S_OK;  // only the kind is set: the caller's value stays
    case VT_I2:
    case VT_I4:
    case VT_UI2:
    case VT_UI4:
      return S_OK;
    default:
      return E_INVALIDARG;
  }
}

HRESULT Jx_ActiveXPropertyBag::Read(uint32_t count, PROPBAG2* props, IErrorLog* log, VARIANT* values,
                                    HRESULT* results) {
  if (!props || !values) return E_INVALIDARG;
  if (!m_pAttributes) return S_OK;
  HRESULT last = E_INVALIDARG;
  for (uint32_t i = 0; i < count; ++i) {
    // The kind asked for has to be in place before the call, because the single Read chooses its
    // branch by it. VariantInit frees nothing, so earlier contents of the array are simply
    // dropped.
    VariantInit(&values[i]);
    values[i].vt = props[i].vt;
    last = Read(props[i].pstrName, &values[i], log);
    if (results) results[i] = FAILED(last) ? HRESULT(DISP_E_PARAMNOTFOUND) : last;
  }
  return last;
}

HRESULT Jx_ActiveXPropertyBag::CountProperties(uint32_t* count) {
  if (m_pAttributes && count) *count = static_cast<uint32_t>(m_pAttributes->GetSize());
  return S_OK;
}

HRESULT Jx_ActiveXPropertyBag::Load(Jx_ActiveXPropertyBag* bag, IUnknown* control,
                                    Jx_ArrayT<Jx_PendingAttribute>* attributes) {
  if (!bag || !control) return E_POINTER;
  bag->m_pAttributes = attributes;
  IPersistPropertyBag2* persist2 = nullptr;
  IPersistPropertyBag* persist = nullptr;
  // Both results are ignored: the pointers tell which interface exists, and each one obtained is
  // released below even when it was not used.
  control->QueryInterface(IID_IPersistPropertyBag2, reinterpret_cast<void**>(&persist2));
  control->QueryInterface(IID_IPersistPropertyBag, reinterpret_cast<void**>(&persist));
  HRESULT hr = E_FAIL;
  if (persist2) {
    persist2->InitNew();
    hr = persist2->Load(static_cast<IPropertyBag2*>(bag), nullptr);
  } else if (persist) {
    persist->InitNew();
    hr = persist->Load(static_cast<IPropertyBag*>(bag), nullptr);
  }
  if (persist2) persist2->Release();
  if (persist) persist->Release();
  return hr;
}
