// The window family of the script object: windows created, found, closed,
// read and changed by script through their 32-bit window handles.
//
// Include only from native-function sources: this header brings in v8.h.
// Threads: the script thread, which is the UI thread.
#ifndef JX_WINDOWFUNCTIONS_H
#define JX_WINDOWFUNCTIONS_H

#include "bindings/jx_nativeargs.h"

class Jx_Window;

// The name table of the window family, in registration order.
const Jx_NativeFunctionRow* JxWindowFunctionRows(int& count);

// Marks the window as waiting for an update and queues a repaint of its
// pending dirty rectangle.
void JxQueueDirtyRectRefresh(Jx_Window* window);

#endif  // JX_WINDOWFUNCTIONS_H
