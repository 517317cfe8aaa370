// The installers of the service families whose names and bodies join with
// their own issues (extended-API adapters). Until then each sets nothing,
// so script sees undefined for every name of the family.
#include "bindings/jx_installers.h"

void InstallExtensionAPIFunctions(v8::Local<v8::ObjectTemplate>) {}
