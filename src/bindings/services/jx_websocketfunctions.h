// The WebSocket family of "drovana", in registration order.
#ifndef JX_WEBSOCKETFUNCTIONS_H
#define JX_WEBSOCKETFUNCTIONS_H

#include "bindings/jx_nativeargs.h"

const Jx_NativeFunctionRow* JxWebSocketFunctionRows(int& count);

#endif  // JX_WEBSOCKETFUNCTIONS_H
