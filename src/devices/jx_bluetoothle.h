// The Bluetooth LE device object as the connectivity commands use it.
// The Bluetooth LE devices subsystem completes this class with its device
// state, scanning and GATT operations; until then nothing makes one.
#ifndef JX_BLUETOOTHLE_H
#define JX_BLUETOOTHLE_H

#include "basic/jx_object.h"

class Jx_BluetoothLE : public Jx_Object {
 public:
  // Nothing to do; 0.
  virtual int method_close() = 0;
  // 0 when the device is connected, non-zero otherwise.
  virtual int method_isConnected() = 0;
};

#endif  // JX_BLUETOOTHLE_H
