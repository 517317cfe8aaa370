// The Bluetooth LE and extended-API families of "drovana", each in
// registration order.
#ifndef JX_DEVICEFUNCTIONS_H
#define JX_DEVICEFUNCTIONS_H

#include "bindings/jx_nativeargs.h"

const Jx_NativeFunctionRow* JxBluetoothLEFunctionRows(int& count);
const Jx_NativeFunctionRow* JxExtendedAPIFunctionRows(int& count);

#endif  // JX_DEVICEFUNCTIONS_H
