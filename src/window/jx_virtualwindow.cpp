#include "window/jx_virtualwindow.h"

#include "basic/jx_debugmsg.h"

Jx_ObjectHandleMapT<Jx_VirtualWindow>& Jx_WindowHandleManager::VirtualWindowHandleMap() {
  static Jx_ObjectHandleMapT<Jx_VirtualWindow> map;
  return map;
}

Jx_VirtualWindow::~Jx_VirtualWindow() {
  // The map holds a reference for as long as the entry exists, so by the
  // time the last reference goes the entry is gone already (also while the
  // map itself is being emptied, when it must not be walked).
  m_nHandle = 0;
}

uint64_t Jx_VirtualWindow::Create() {
  auto* vw = new Jx_VirtualWindow;
  if (!vw) return 0;
  Jx_Object::AddRef(vw);
  auto& map = Jx_WindowHandleManager::VirtualWindowHandleMap();
  const uint64_t handle = map.CreateHandleValue();
  uint64_t result = 0;
  if (handle == 0) {
    JxDebugMsg(u"__createVirtualWindowHandle: no handle\n");
  } else if (!map.Contains(handle) && map.SetHandle(handle, vw)) {
    vw->m_nHandle = handle;
    result = handle;
  }
  Jx_Object::Release(vw);
  return result;
}

Jx_VirtualWindow* Jx_VirtualWindow::Lookup(int64_t handle) {
  if (handle == 0) return nullptr;
  return Jx_WindowHandleManager::VirtualWindowHandleMap().FromHandle(static_cast<uint64_t>(handle));
}

void Jx_VirtualWindow::Remove(int64_t handle) {
  if (handle == 0) return;
  Jx_WindowHandleManager::VirtualWindowHandleMap().RemoveHandle(static_cast<uint64_t>(handle));
}
