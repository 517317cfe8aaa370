// The resources of the core library: the start-up texts and the built-in
// splash picture.
#ifndef JX_CORERESOURCES_H
#define JX_CORERESOURCES_H

#include "port/jx_port_module.h"

// The data type of the built-in splash picture and its id.
enum : int {
  JX_RESTYPE_DEFAULT_SPLASH = 0x5350,
  JX_RESID_DEFAULT_SPLASH = 104,
};

// The core library's module (its resource tables registered on first use).
JX_HMODULE JxCoreModule();

#endif  // JX_CORERESOURCES_H
