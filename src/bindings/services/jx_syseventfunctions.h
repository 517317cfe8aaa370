// The name table of the event observer functions, in registration order.
//
// Include only from script-binding code: this header brings in v8.h.
#ifndef JX_SYSEVENTFUNCTIONS_H
#define JX_SYSEVENTFUNCTIONS_H

#include "bindings/jx_nativeargs.h"

const Jx_NativeFunctionRow* JxSysEventFunctionRows(int& count);

#endif  // JX_SYSEVENTFUNCTIONS_H
