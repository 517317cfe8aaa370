// The module table of the module agent: loaded modules by the name they were
// loaded under (compared exactly), in load order.
//
// Not locked: the module agent's lock guards it.
#ifndef JX_MODULEARRAY_H
#define JX_MODULEARRAY_H

#include "basic/jx_objectptr.h"
#include "basic/jx_stringmap.h"
#include "host/jx_module.h"

class Jx_ModuleArray {
 public:
  int GetCount() const { return m_Map.GetCount(); }
  // REQUIRES: 0 <= position < GetCount().
  Jx_Module* GetAt(int position) const { return m_Map.GetValueAt(position).Get(); }
  // The module stored under the name, or null.
  Jx_Module* Lookup(const Jx_XString& name) const;
  // Adds the module under its name at the end; its position, or -1 when the
  // name is present (nothing changes).
  int Add(Jx_Module* module);
  // Removes the module stored under the name: 1, or 0 when absent.
  int Remove(const Jx_XString& name) { return m_Map.Remove(name); }
  // Empties the table, releasing the modules in load order.
  void RemoveAll() { m_Map.RemoveAll(); }

  // Position of the first module whose protocol name equals the text
  // exactly, or -1.
  int FindProtocol(const char16_t* protocol) const;
  // 1 when a module with exactly this name is present, else 0.
  int IsExist(const char16_t* name) const;

 private:
  Jx_StringMapT<Jx_ObjectPtrT<Jx_Module>> m_Map;
};

#endif  // JX_MODULEARRAY_H
