/*
 * Issues 32-bit tray handles and resolves them to a tray or its popup menu. Both maps use the same
 * handle as key, so a menu entry is found without going through the tray, and RemoveHandle drops
 * both under one lock.
 */
#include "window/jx_trayhandlemanager.h"

#include "basic/jx_lock.h"

int32_t Jx_TrayHandleManager::s_TrayHandleLock = 0;
Jx_ElementHandleMapT<Jx_Tray*> Jx_TrayHandleManager::s_TrayHandleMap;
Jx_ElementHandleMapT<uint64_t> Jx_TrayHandleManager::s_TrayPopupMenuHandleMap;

uint32_t Jx_TrayHandleManager::CreateHandle(Jx_Tray* tray) {
  if (!tray) return 0;
  Jx_SpinLock lock(&s_TrayHandleLock);
  // Bounded, so unusable draws cannot keep the spin lock held forever.
  for (int attempt = 0; attempt < 64; ++attempt) {
    const uint32_t handle = static_cast<uint32_t>(s_TrayHandleMap.CreateHandleValue());
    // Tested after the cut to 32 bits: a drawn 0x500000000 would become 0.
    if (handle == 0 || s_TrayHandleMap.Contains(handle)) continue;
    return s_TrayHandleMap.SetHandle(handle, tray) ? handle : 0;
  }
  return 0;
}

Jx_Tray* Jx_TrayHandleManager::FromHandle(uint32_t handle) {
  Jx_SpinLock lock(&s_TrayHandleLock);
  return s_TrayHandleMap.FromHandle(handle);
}

JX_HMENU Jx_TrayHandleManager::FromPopupMenuHandle(uint32_t handle) {
  Jx_SpinLock lock(&s_TrayHandleLock);
  return static_cast<JX_HMENU>(s_TrayPopupMenuHandleMap.FromHandle(handle));
}

int Jx_TrayHandleManager::SetPopupMenuHandle(uint32_t handle, JX_HMENU menu) {
  Jx_SpinLock lock(&s_TrayHandleLock);
  // A registered menu is not replaced; RemovePopupMenuHandle must come first.
  if (!handle || !menu || s_TrayPopupMenuHandleMap.Contains(handle)) return 0;
  return s_TrayPopupMenuHandleMap.SetHandle(handle, menu);
}

JX_HMENU Jx_TrayHandleManager::RemovePopupMenuHandle(uint32_t handle) {
  Jx_SpinLock lock(&s_TrayHandleLock);
  // Read and removed under one lock, so two callers cannot both receive the same entry's menu.
  const auto menu = static_cast<JX_HMENU>(s_TrayPopupMenuHandleMap.FromHandle(handle));
  s_TrayPopupMenuHandleMap.RemoveHandle(handle);
  return menu;
}

void Jx_TrayHandleManager::RemoveHandle(uint32_t handle) {
  Jx_SpinLock lock(&s_TrayHandleLock);
  s_TrayHandleMap.RemoveHandle(handle);
  s_TrayPopupMenuHandleMap.RemoveHandle(handle);
}
