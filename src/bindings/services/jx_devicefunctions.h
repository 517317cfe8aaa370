// The Bluetooth LE and extended-API families of "drovana", each in
// registration order.
#ifndef JX_DEVICEFUNCTIONS_H
#define JX_DEVICEFUNCTIONS_H

#include "bindings/jx_nativeargs.h"

const Jx_NativeFunctionRow* JxBluetoothLEFunctionRows(int& count);
const Jx_NativeFunctionRow* JxExtendedAPIFunctionRows(int& count);

// Registers a family's rows on the template.
inline void JxInstallFamily(v8::Local<v8::ObjectTemplate> templ, const Jx_NativeFunctionRow* (*family)(int&)) {
  int count = 0;
  const Jx_NativeFunctionRow* rows = family(count);
  JxRegisterNativeFunctions(templ, rows, count);
}

#endif  // JX_DEVICEFUNCTIONS_H
