// The script HTTP request family of "drovana", in registration order.
#ifndef JX_HTTPFUNCTIONS_H
#define JX_HTTPFUNCTIONS_H

#include "bindings/jx_nativeargs.h"

const Jx_NativeFunctionRow* JxHttpFunctionRows(int& count);

#endif  // JX_HTTPFUNCTIONS_H
