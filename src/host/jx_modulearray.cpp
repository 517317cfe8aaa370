// The module table.
#include "host/jx_modulearray.h"

Jx_Module* Jx_ModuleArray::Lookup(const Jx_XString& name) const {
  // The map hands out the address of its stored smart pointer, so an absent name is a null entry.
  Jx_ObjectPtrT<Jx_Module>* entry = m_Map.Lookup(name);
  return entry ? entry->Get() : nullptr;
}

int Jx_ModuleArray::Add(Jx_Module* module) {
  if (!module) return -1;
  return m_Map.Add(module->m_Name, Jx_ObjectPtrT<Jx_Module>(module));
}

int Jx_ModuleArray::FindProtocol(const char16_t* protocol) const {
  if (!protocol) return -1;
  for (int i = 0; i < m_Map.GetCount(); ++i) {
    // The index is a load-order position, so of two modules sharing a protocol name the earlier
    // wins; a null entry is passed over.
    Jx_Module* module = GetAt(i);
    if (module && module->m_ProtocolName == protocol) return i;
  }
  return -1;
}

int Jx_ModuleArray::IsExist(const char16_t* name) const {
  if (!name) return 0;
  // Position 0 is a hit, so the test is >= 0, not plain truth.
  return m_Map.FindPosition(Jx_XString(name)) >= 0 ? 1 : 0;
}
