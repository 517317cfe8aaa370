// The Bluetooth LE device objects of script and the device-API bridge's
// two system functions. Script names a device object by the number
// "__createBluetoothLEObject" gave; requests and "__destroyBluetoothLEObject"
// find it in the device objects' handle map, so a stale or forged number
// finds nothing.
#include "bindings/jx_installers.h"
#include "bindings/services/jx_devicefunctions.h"
#include "bindings/services/jx_servicefunctions.h"
#include "devices/jx_bluetoothle.h"
#include "sysutil/jx_systemutil_deviceapi.h"

namespace {

void JxCreateBluetoothLEObject(const Jx_NativeCall& info) {
  v8::HandleScope scope(info.GetIsolate());
  auto& map = Jx_BluetoothLE::HandleMap();
  Jx_BluetoothLE* device = new Jx_BluetoothLE;
  const uint64_t handle = device ? map.CreateHandleValue() : 0;
  if (!device || handle == 0 || map.SetHandle(handle, device) != 1) {
    if (device) {
      Jx_Object::AddRef(device);
      Jx_Object::Release(device);
    }
    info.GetReturnValue().SetNull();
    return;
  }
  info.GetReturnValue().Set(static_cast<double>(handle));
}

void JxDestroyBluetoothLEObject(const Jx_NativeCall& info) {
  v8::HandleScope scope(info.GetIsolate());
  uint32_t handle = 0;
  if (info.Length() < 1 || !info[0]->IsNumber() || !JxArgUint32(info, 0, handle)) return;
  auto& map = Jx_BluetoothLE::HandleMap();
  Jx_ObjectPtrT<Jx_BluetoothLE> device(map.FromHandle(handle));
  if (!device) return;
  device->OnDestroy();
  map.RemoveHandle(handle);
}

}  // namespace

void JxInitDevice(const Jx_NativeCall& info) {
  v8::HandleScope scope(info.GetIsolate());
  if (info.Length() > 2) Jx_SystemUtil::SetCallback(info[0], info[1], info[2]);
  if (info.Length() > 3) Jx_SystemUtil::SetSystemObj(info[3]);
  if (info.Length() > 4) Jx_SystemUtil::SetDrovanaObj(info[4]);
}

void JxExecDeviceAPI(const Jx_NativeCall& info) {
  v8::HandleScope scope(info.GetIsolate());
  Jx_XString command;
  if (info.Length() > 0) JxArgText(info, 0, command);
  Jx_SystemUtil::ExecDeviceAPI(command);
}

const Jx_NativeFunctionRow* JxBluetoothLEFunctionRows(int& count) {
  static const Jx_NativeFunctionRow kRows[] = {
      {u"__createBluetoothLEObject", JxCreateBluetoothLEObject},
      {u"__destroyBluetoothLEObject", JxDestroyBluetoothLEObject},
  };
  count = 2;
  return kRows;
}

void InstallBluetoothLEFunctions(Jx_NativeFunctionList& functions) { JxInstallFamily(functions, JxBluetoothLEFunctionRows); }
