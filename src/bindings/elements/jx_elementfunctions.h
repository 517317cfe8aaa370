// The name table of the element family, in registration order, for the
// installer and for checks of what is registered.
//
// Include only from script-binding code: this header brings in v8.h.
#ifndef JX_ELEMENTFUNCTIONS_H
#define JX_ELEMENTFUNCTIONS_H

#include "bindings/jx_nativeargs.h"

const Jx_NativeFunctionRow* JxElementFunctionRows(int& count);

#endif  // JX_ELEMENTFUNCTIONS_H
