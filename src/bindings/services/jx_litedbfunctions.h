// The twenty-two local-database functions of the script object, in their
// registration order (InstallLiteDBFunctions installs them).
#ifndef JX_LITEDBFUNCTIONS_H
#define JX_LITEDBFUNCTIONS_H

#include "bindings/jx_nativeargs.h"

const Jx_NativeFunctionRow* JxLiteDBFunctionRows(int& count);

#endif  // JX_LITEDBFUNCTIONS_H
