// The installers of the service families whose names and bodies join with
// their own issues (Bluetooth LE devices, extended-API adapters). Until
// then each sets nothing, so script sees undefined for every name of the
// family.
#include "bindings/jx_installers.h"

void InstallBluetoothLEFunctions(v8::Local<v8::ObjectTemplate>) {}
void InstallExtensionAPIFunctions(v8::Local<v8::ObjectTemplate>) {}
