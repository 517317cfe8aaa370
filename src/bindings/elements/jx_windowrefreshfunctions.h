// The name table of the window repaint, animation-frame and diagnostic
// functions, in registration order.
//
// Include only from script-binding code: this header brings in v8.h.
#ifndef JX_WINDOWREFRESHFUNCTIONS_H
#define JX_WINDOWREFRESHFUNCTIONS_H

#include "bindings/jx_nativeargs.h"

const Jx_NativeFunctionRow* JxWindowRefreshFunctionRows(int& count);

#endif  // JX_WINDOWREFRESHFUNCTIONS_H
