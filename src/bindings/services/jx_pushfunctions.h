// The push client functions of the script object, in registration order
// (for the installer and for checks of what is registered).
#ifndef JX_PUSHFUNCTIONS_H
#define JX_PUSHFUNCTIONS_H

#include "bindings/jx_nativeargs.h"

const Jx_NativeFunctionRow* JxPushFunctionRows(int& count);

#endif  // JX_PUSHFUNCTIONS_H
