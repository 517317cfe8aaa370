// The Bluetooth LE and extended-API families of "drovana", each in
// registration order.
#ifndef JX_DEVICEFUNCTIONS_H
#define JX_DEVICEFUNCTIONS_H

#include "bindings/jx_nativeargs.h"

const Jx_NativeFunctionRow* JxBluetoothLEFunctionRows(int& count);
const Jx_NativeFunctionRow* JxExtendedAPIFunctionRows(int& count);

// Adds a family's rows to the template's functions.
inline void JxInstallFamily(Jx_NativeFunctionList& functions, const Jx_NativeFunctionRow* (*family)(int&)) {
  int count = 0;
  const Jx_NativeFunctionRow* rows = family(count);
  functions.Add(rows, count);
}

#endif  // JX_DEVICEFUNCTIONS_H
