/*
 * Keeps one map, shared by the whole program, from 32-bit handles to heap-allocated records of
 * plug-in objects. Register builds a record, draws a number and stores the pair; RemoveHandle
 * undoes all of it. ReleaseComponentHandles only empties the records of a closing component, and
 * they stay in the map until RemoveHandle deletes them.
 */
#include "plugins/jx_pluginobjecthandlemanager.h"

#include "port/jx_port_com.h"
#include "scenegraph/jx_plugincomponent.h"

Jx_PluginObjectHandleManager* Jx_PluginObjectHandleManager::GetManager() {
  static Jx_PluginObjectHandleManager* manager = new Jx_PluginObjectHandleManager();
  return manager;
}

int32_t Jx_PluginObjectHandleManager::CreateHandleValue(PLUGINOBJECT*) {
  return static_cast<int32_t>(static_cast<uint32_t>(m_Map.CreateHandleValue()));
}

bool Jx_PluginObjectHandleManager::SetHandle(int32_t handle, PLUGINOBJECT* record) {
  // Widened through uint32_t so that a negative handle is not sign-extended: -1 becomes key
  // 4294967295, and FromHandle and RemoveHandle form the same key.
  const uint64_t key = static_cast<uint32_t>(handle);
  if (handle == 0 || !record || m_Map.Contains(key)) return false;
  return m_Map.SetAt(key, record) != 0;
}

PLUGINOBJECT* Jx_PluginObjectHandleManager::FromHandle(int32_t handle) const {
  return handle ? m_Map.Lookup(static_cast<uint32_t>(handle)) : nullptr;
}

void Jx_PluginObjectHandleManager::ReleaseObject(PLUGINOBJECT* record) {
  if (record->m_pObject && (record->m_nFlags & JX_PLUGINOBJ_COM))
    static_cast<IUnknown*>(static_cast<IDispatch*>(record->m_pObject))->Release();
  record->m_pObject = nullptr;
  record->m_pMethods.reset();
}

void Jx_PluginObjectHandleManager::RemoveHandle(int32_t handle) {
  PLUGINOBJECT* record = FromHandle(handle);
  if (!record) return;
  ReleaseObject(record);
  // Null once ReleaseComponentHandles has run, so the list of a closed component is not touched.
  if (Jx_PluginComponent* c = record->m_pComponent) {
    Jx_ArrayT<int32_t>& list = c->m_HandleList;
    for (int i = list.GetSize() - 1; i >= 0; --i)
      if (list[i] == handle) {
        list.Delete(i);
        break;
      }
  }
  m_Map.RemoveKey(static_cast<uint32_t>(handle));
  delete record;
}

void Jx_PluginObjectHandleManager::ReleaseComponentHandles(Jx_PluginComponent* component) {
  if (!component) return;
  Jx_ArrayT<int32_t>& list = component->m_HandleList;
  for (int i = 0; i < list.GetSize(); ++i) {
    PLUGINOBJECT* record = FromHandle(list[i]);
    if (!record || record->m_pComponent != component) continue;
    ReleaseObject(record);
    record->m_pComponent = nullptr;
  }
  list.RemoveAll();
}

int32_t Jx_PluginObjectHandleManager::Register(void* object, Jx_PluginComponent* component, int32_t flags) {
  auto* record = new PLUGINOBJECT{object, component, flags, nullptr};
  const int32_t handle = CreateHandleValue(record);
  // A failure also releases the COM reference passed in, so after a 0 the caller no longer holds
  // it.
  if (handle == 0 || !SetHandle(handle, record)) {
    ReleaseObject(record);
    delete record;
    return 0;
  }
  if (component) component->AddObjectHandle(handle);
  return handle;
}
