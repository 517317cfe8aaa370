/*
 * Keeps the three command queues as function-local statics, each built once on its first
 * GetManager call even if threads race for it, and starts or stops them as a group.
 */
#include "devices/jx_deviceapimanager.h"

#include "devices/jx_connectivitycommand.h"
#include "devices/jx_deviceapicommand.h"

Jx_DeviceAPIManager* Jx_DeviceAPIManager::GetManager() {
  static Jx_DeviceAPIManager manager;
  return &manager;
}

Jx_ConnectivityManager* Jx_ConnectivityManager::GetManager() {
  static Jx_ConnectivityManager manager;
  return &manager;
}

Jx_ExtendedAPIManager* Jx_ExtendedAPIManager::GetManager() {
  static Jx_ExtendedAPIManager manager;
  return &manager;
}

void Jx_DeviceManagers::StartAll() {
  // Init goes before Start because it binds the routine the worker runs.
  Jx_DeviceAPIManager::GetManager()->Init();
  Jx_DeviceAPIManager::GetManager()->Start();
  Jx_ConnectivityManager::GetManager()->Init();
  Jx_ConnectivityManager::GetManager()->Start();
  Jx_ExtendedAPIManager::GetManager()->Init();
  Jx_ExtendedAPIManager::GetManager()->Start();
}

// Commands still queued are deleted unrun, so no result message is sent for them.
void Jx_DeviceManagers::StopAll() {
  Jx_DeviceAPIManager::GetManager()->Stop();
  Jx_ExtendedAPIManager::GetManager()->Stop();
  Jx_ConnectivityManager::GetManager()->Stop();
}
