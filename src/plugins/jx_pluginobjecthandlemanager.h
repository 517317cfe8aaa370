// Plug-in objects behind script handles. Script never holds a pointer to a
// plug-in's scriptable object: each object that crosses into script is
// recorded under a 32-bit handle, and script gets the handle as a Number
// object.
//
// A record keeps its component pointer only while that component is open:
// a component that closes clears the object and component of every record
// in its handle list (ReleaseComponentHandles), so a handle script kept
// afterwards finds no object and gives undefined or 0.
//
// Threads: the UI thread only (no lock); objects from other threads reach
// script through the host window's messages.
#ifndef JX_PLUGINOBJECTHANDLEMANAGER_H
#define JX_PLUGINOBJECTHANDLEMANAGER_H

#include <cstdint>
#include <memory>

#include "basic/jx_handlemap.h"

class Jx_PluginComponent;

enum : int32_t {
  JX_PLUGINOBJ_COM = 1,      // an IDispatch
  JX_PLUGINOBJ_NPAPI = 2,    // an NPObject
  JX_PLUGINOBJ_TOP = 4,      // the component's top object
  JX_PLUGINOBJ_WEBVIEW = 8,  // the web-view control
};

struct Jx_PluginMethodCache;  // jx_pluginobjectwrapper.cpp

struct PLUGINOBJECT {
  void* m_pObject = nullptr;
  Jx_PluginComponent* m_pComponent = nullptr;
  int32_t m_nFlags = 0;
  // What calls learnt from the object's type information (its methods'
  // parameter descriptions), read once; goes with the object.
  std::shared_ptr<Jx_PluginMethodCache> m_pMethods;
};

class Jx_PluginObjectHandleManager {
 public:
  static Jx_PluginObjectHandleManager* GetManager();

  // The next number of the generator (the record is not looked at).
  int32_t CreateHandleValue(PLUGINOBJECT* record);
  // Registers the record; a handle registered already keeps its first
  // record (the caller still owns the new one: false then).
  bool SetHandle(int32_t handle, PLUGINOBJECT* record);
  PLUGINOBJECT* FromHandle(int32_t handle) const;
  // Releases a COM object (an NPAPI object is only let go), removes the
  // handle from its component's list, deletes the record. Unknown handles
  // change nothing.
  void RemoveHandle(int32_t handle);
  // A closing component: every record in its handle list loses its object
  // (released as RemoveHandle does) and its component. The handles stay
  // registered.
  void ReleaseComponentHandles(Jx_PluginComponent* component);
  // Registers a new record: 0 when no number could be drawn or the record
  // not stored (the record is then deleted), else its handle, appended to
  // the component's handle list.
  int32_t Register(void* object, Jx_PluginComponent* component, int32_t flags);
  int GetCount() const { return m_Map.GetCount(); }
  int GetBucketCount() const { return m_Map.GetBucketCount(); }

 private:
  Jx_PluginObjectHandleManager() = default;
  static void ReleaseObject(PLUGINOBJECT* record);
  Jx_HandleMapT<PLUGINOBJECT*> m_Map;
};

#endif  // JX_PLUGINOBJECTHANDLEMANAGER_H
