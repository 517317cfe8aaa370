/*
 * Keeps a node table and a window table, both keyed by element handle and guarded by one spin
 * lock. A node enters through CreateHandle or AddHandle, its window is recorded separately by
 * SetWindowHandle, and RemoveHandle clears both entries together. Window references are released
 * outside the lock, while lookups return bare pointers whose lifetime the caller must secure by
 * other means.
 */
#include "scenegraph/jx_elementhandlemanager.h"

#include "basic/jx_lock.h"

int32_t Jx_ElementHandleManager::s_ElementHandleLock = 0;
Jx_ElementHandleManager::NodeMap Jx_ElementHandleManager::s_ElementHandleMap;
Jx_ElementHandleManager::WindowMap Jx_ElementHandleManager::s_ElementWindowHandleMap;

uint32_t Jx_ElementHandleManager::CreateHandle(Jx_SGNode* node) {
  if (!node) return 0;
  Jx_SpinLock lock(&s_ElementHandleLock);
  // The sequence repeats no value before 2^32 draws, so skipping 0 and the
  // handles in use ends after a few draws.
  for (int attempt = 0; attempt < 64; ++attempt) {
    // Draw, test and store share one hold of the lock, so no other thread can take the handle
    // between the test and the store.
    const uint32_t handle = static_cast<uint32_t>(s_ElementHandleMap.CreateHandleValue());
    if (handle == 0 || s_ElementHandleMap.Contains(handle)) continue;
    return s_ElementHandleMap.SetHandle(handle, node) ? handle : 0;
  }
  return 0;
}

int Jx_ElementHandleManager::AddHandle(uint32_t handle, Jx_SGNode* node) {
  if (!handle || !node) return 0;
  Jx_SpinLock lock(&s_ElementHandleLock);
  if (s_ElementHandleMap.Contains(handle)) return 0;
  return s_ElementHandleMap.SetHandle(handle, node);
}

Jx_SGNode* Jx_ElementHandleManager::FromHandle(uint32_t handle) {
  Jx_SpinLock lock(&s_ElementHandleLock);
  return s_ElementHandleMap.FromHandle(handle);
}

void Jx_ElementHandleManager::SetWindowHandle(uint32_t handle, Jx_SGWindowLink* window) {
  if (!window) return;
  Jx_SpinLock lock(&s_ElementHandleLock);
  // A repeated call for the same handle therefore takes no second window reference.
  if (!s_ElementWindowHandleMap.Contains(handle)) s_ElementWindowHandleMap.SetHandle(handle, window);
}

Jx_SGWindowLink* Jx_ElementHandleManager::GetWindowFromHandle(uint32_t handle) {
  Jx_SpinLock lock(&s_ElementHandleLock);
  return s_ElementWindowHandleMap.FromHandle(handle);
}

void Jx_ElementHandleManager::RemoveHandle(uint32_t handle) {
  Jx_SGWindowLink* window = nullptr;
  {
    Jx_SpinLock lock(&s_ElementHandleLock);
    s_ElementHandleMap.RemoveHandle(handle);
    // The window's reference is dropped after the lock is left: the last
    // release deletes the window, which must not run under the spin lock.
    window = s_ElementWindowHandleMap.FromHandle(handle);
    // This extra reference outlives the entry's own: a count of 1 goes to 2 here, to 1 when the
    // entry goes, and to 0 outside the lock.
    if (window) window->AddRefWindow();
    s_ElementWindowHandleMap.RemoveHandle(handle);
  }
  if (window) window->ReleaseWindow();
}

void Jx_ElementHandleManager::RemoveAll() {
  Jx_ArrayT<Jx_SGWindowLink*> windows;
  {
    Jx_SpinLock lock(&s_ElementHandleLock);
    s_ElementWindowHandleMap.ForEach([&windows](uint64_t, Jx_SGWindowLink* window) {
      // A window recorded under two handles is listed twice and gains two references, which the
      // loop after the lock gives back one by one.
      if (window && windows.Add(window) >= 0) window->AddRefWindow();
    });
    s_ElementHandleMap.RemoveAll();
    s_ElementWindowHandleMap.RemoveAll();
  }
  for (int i = 0; i < windows.GetSize(); ++i) windows[i]->ReleaseWindow();
}
