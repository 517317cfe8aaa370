// The six TCP client functions of the script object: create a socket
// object with its receiver and two callbacks, open, read, write, close and
// destroy it. Open, read and write act at once; close and every event reach
// script later through the socket's posted events.
//
// Include only from script-binding code: this header brings in v8.h.
// Threads: the script (UI) thread.
#ifndef JX_TCPFUNCTIONS_H
#define JX_TCPFUNCTIONS_H

#include "bindings/jx_nativeargs.h"

void JxCreateTCPClientSocket(const Jx_NativeCall& info);
void JxDestroyTCPClientSocket(const Jx_NativeCall& info);
void JxOpenTCPClientSocket(const Jx_NativeCall& info);
void JxCloseTCPClientSocket(const Jx_NativeCall& info);
void JxReadTCPClientSocket(const Jx_NativeCall& info);
void JxWriteTCPClientSocket(const Jx_NativeCall& info);

#endif  // JX_TCPFUNCTIONS_H
