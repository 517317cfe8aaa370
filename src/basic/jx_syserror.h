// Texts for the system error numbers the basic library reports: the file
// layer's (Jx_File::GetLastError) and the sockets' Winsock numbers.
#ifndef JX_SYSERROR_H
#define JX_SYSERROR_H

#include "basic/jx_xstring.h"

// A short English sentence for the number; "Unknown error N." for one
// without a text. Never empty.
Jx_XString JxSysErrorStr(int code);

#endif  // JX_SYSERROR_H
