// The Bluetooth LE device object: driven by JSON requests from script
// (through the device-API bridge), it lists the devices of the first
// adapter, connects to one by its address, finds its GATT services and
// hands reads, writes and subscriptions to the service objects. Every
// answer is a device event (message 1808) to the window the request named.
//
// Requests return at once: the work that reaches the Bluetooth service runs
// on the object's own worker thread, one request at a time in request
// order, so the events of one object arrive in request order. A call the
// service leaves unanswered ends after kJxPortBleTimeoutMs.
#ifndef JX_BLUETOOTHLE_H
#define JX_BLUETOOTHLE_H

#include <cstdint>
#include <string>

#include "basic/jx_handlemap.h"
#include "basic/jx_lock.h"
#include "basic/jx_object.h"
#include "basic/jx_objectptr.h"
#include "basic/jx_xstring.h"

class Jx_BleLane;
class Jx_BluetoothLEService;
class Jx_Window;

// Where the events of a device object and its services go: the object id
// text (UTF-8, so that copies on other threads share nothing uncounted)
// and the window, both as they were when the request was made.
struct Jx_BleEventSink {
  std::string m_strObjectId;
  Jx_ObjectPtrT<Jx_Window> m_pWindow;
  // Posts one device event; dropped without a window.
  void Fire(const char16_t* name, const std::string& json) const;
};

class Jx_BluetoothLE : public Jx_Object {
 public:
  enum { kSlots = 6 };

  Jx_BluetoothLE();
  ~Jx_BluetoothLE() override;
  // Removes the services (their subscriptions first) and drops the hold on
  // the Bluetooth layer; later requests may connect again.
  void OnDestroy() override;

  // Runs one request (UTF-16 JSON text of `length` units) from the script
  // thread.
  void ExecDeviceAPI(const char16_t* text, int length);

  // Run on the object's worker (and by the connectivity commands).
  int method_scanStart();
  int method_scanStop();
  // 0 connected, -1 when no Bluetooth service is on the bus; the caller
  // (never the script thread) waits for the answer.
  virtual int method_connect();
  int method_disconnect();
  int method_discoverServices();
  // 0 when the device is connected, non-zero otherwise; asks the device.
  virtual int method_isConnected();
  // Nothing to do; 0.
  virtual int method_close();

  int GetObjectId() const { return m_nObjectId; }
  const Jx_XString& GetObjectIdText() const { return m_strObjectId; }

  // The device objects script holds, by the number it was given.
  static Jx_ObjectHandleMapT<Jx_BluetoothLE>& HandleMap();
  // Joins the device-API bridge: its Bluetooth LE route, its event poster
  // and message 1808. Once at start-up.
  static void InstallRoutes();
  // The known service UUIDs, by slot.
  static const char* SlotUuid(int slot);

 private:
  struct Request;
  void Run(const Request& request);
  Jx_BleEventSink Sink() const;
  int Connect(const Jx_BleEventSink& sink, const std::string& address);
  void Discover(const Jx_BleEventSink& sink, const std::string& address);
  void Disconnect(const Jx_BleEventSink& sink, const std::string& address);
  void DropServices();

  // Script thread.
  int m_nObjectId = 0;
  Jx_XString m_strObjectId;
  int m_nWindowHandle = 0;
  Jx_Mutex m_AddressLock;  // the two addresses, read by other threads
  std::string m_strAddress JX_GUARDED_BY(m_AddressLock);  // written by the script thread
  std::string m_strConnectedAddress JX_GUARDED_BY(m_AddressLock);  // written by the worker

  // Worker thread (and the destructor, after the worker has ended).
  Jx_BluetoothLEService* m_pServices[kSlots] = {};
  bool m_bHeld = false;       // holds the Bluetooth layer
  bool m_bConnected = false;  // a connect succeeded since the last release
  Jx_BleLane* m_pLane;
};

#endif  // JX_BLUETOOTHLE_H
