// The three process-wide command queues: device commands ("dv-dapi"),
// connectivity commands ("dv-cm") and extended-API commands ("dv-eapi").
// Each is created on the first GetManager call and lives until the process
// ends; all three share Jx_CommandQueueManager and differ in the thread
// name and in the command base that Request accepts.
#ifndef JX_DEVICEAPIMANAGER_H
#define JX_DEVICEAPIMANAGER_H

#include "devices/jx_commandqueuemanager.h"

class Jx_DeviceAPICommand;
class Jx_ConnectivityCommand;

// The base of the extended-API commands; the adapter binding builds them
// (extapi/jx_extendedapi.h).
class Jx_ExtendedAPICommand : public Jx_QueuedCommand {};

template <class Command>
class Jx_TypedCommandManager : public Jx_CommandQueueManager {
 public:
  using Jx_CommandQueueManager::Jx_CommandQueueManager;
  int Request(Command* command) { return Jx_CommandQueueManager::Request(command); }
};

class Jx_DeviceAPIManager : public Jx_TypedCommandManager<Jx_DeviceAPICommand> {
 public:
  Jx_DeviceAPIManager() : Jx_TypedCommandManager(u"dv-dapi") {}
  static Jx_DeviceAPIManager* GetManager();
};

class Jx_ConnectivityManager : public Jx_TypedCommandManager<Jx_ConnectivityCommand> {
 public:
  Jx_ConnectivityManager() : Jx_TypedCommandManager(u"dv-cm") {}
  static Jx_ConnectivityManager* GetManager();
};

class Jx_ExtendedAPIManager : public Jx_TypedCommandManager<Jx_ExtendedAPICommand> {
 public:
  Jx_ExtendedAPIManager() : Jx_TypedCommandManager(u"dv-eapi") {}
  static Jx_ExtendedAPIManager* GetManager();
};

// Start-up and shutdown of all three, in the orders the run needs: Init
// and Start of the device, connectivity and extended-API managers; Stop of
// the device, extended-API and connectivity managers.
namespace Jx_DeviceManagers {
void StartAll();
void StopAll();
}  // namespace Jx_DeviceManagers

#endif  // JX_DEVICEAPIMANAGER_H
