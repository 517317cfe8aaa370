// The script's TCP client: connect to a host and port, write bytes, read
// data or lines, close, and hear about it through callbacks.
//
// No socket callback calls script. Every event, from the socket's thread or
// from script's own calls, becomes a result record of kind 5 posted with
// message 1794 to the platform window, whose dispatch hands it back to
// OnTCPClientSocketCallback on the UI thread. Written data is queued here and
// handed to the socket one block per posted message, so a large write never
// holds the UI thread for longer than one block.
//
// Lifetimes: every record holds a reference to its object. The socket's
// thread reaches the object through a plain pointer and takes its reference
// with Jx_Object::TryAddRef, so an object whose count already reached 0 is
// never revived; the destructor unregisters the callbacks (waiting for one
// that runs) before the socket goes. Destroy makes an object that script
// gave up inert at once: its connection closes and no later record reaches
// script.
//
// The socket's thread never drops an event: while the window's queue is
// full it waits for room, and reads nothing meanwhile, so the peer is slowed
// down through the connection. Before the UI thread waits for the socket's
// thread (close, a new open, Destroy) it cancels that wait; the events then
// given up belong to the connection being ended.
//
// Threads: everything but the three socket callbacks runs on the UI thread,
// so the pending data needs no lock.
#ifndef JX_TCPCLIENTSOCKETOBJECT_H
#define JX_TCPCLIENTSOCKETOBJECT_H

#include "basic/jx_asyncsocket.h"
#include "basic/jx_buffer.h"
#include "devices/jx_deviceapicommand.h"
#include "devices/jx_deviceserviceobject.h"

// Event types of the kind-5 records (carried in the status field).
enum : int {
  JX_TCPEVT_CONNECTED = 1,
  JX_TCPEVT_SEND_MORE = 2,
  JX_TCPEVT_SEND_LAST = 3,
  JX_TCPEVT_DATA = 4,
  JX_TCPEVT_CLOSE = 5,
  JX_TCPEVT_ERROR = 6,
};

// Data arrived: the count the socket reported (bytes waiting).
class Jx_TCPDataEventInfo : public Jx_TextEventInfo {
 public:
  int m_nCount = 0;
};

// One block of written data on its way to the socket.
class Jx_TCPSendEventInfo : public Jx_TextEventInfo {
 public:
  int m_nBlockLength = 0;
  int m_nPending = 0;  // bytes still queued when the record was posted
  Jx_Buffer m_Block;
};

class Jx_TCPClientSocketObject : public Jx_DeviceServiceObject {
 public:
  explicit Jx_TCPClientSocketObject(Jx_PlatformGlobal* host);
  ~Jx_TCPClientSocketObject() override;

  // Checks that the application may reach host:port (its own domain, or
  // network access allowed and the domain trusted or confirmed by the
  // user), then starts connecting. -1 when refused (nothing touched), else
  // 0 with ok 1 when the attempt started; its outcome comes as an event.
  int method_open(const Jx_XString& host, int port, int timeout, int& ok);
  // Posts the close event (ok 1), which closes the socket when handled,
  // after everything posted before it. ok 0 without a platform window.
  int method_close(int& ok);
  // Received bytes (at most `size`, 0 for all) / one received line; ok 0
  // when nothing came for a nonzero size or the read failed (then an error
  // event follows for a nonzero size). `option`: how long to wait, in ms.
  int method_read(Jx_Buffer& buffer, int size, int option, int& ok);
  int method_readLine(Jx_Buffer& buffer, int size, int option, int& ok);
  // Queues the bytes and posts the next block; ok 1 when posted.
  int method_write(const Jx_Buffer& data, int& ok);
  int method_isOpen(int& value);

  // UI thread: one posted event. 0, or -1 for an unknown event type.
  int OnTCPClientSocketCallback(Jx_DeveiceAPIEventInfo* record);
  int OnDeviceResult(Jx_DeveiceAPIEventInfo* record) override { return OnTCPClientSocketCallback(record); }

  // Script let go: the connection closes now and records still on their way
  // call nothing.
  void Destroy();

  // The code script sees for a Winsock error number (99 for unlisted ones).
  static int MapSocketError(int winsock);

 protected:
  void CloseForEnd() override { Destroy(); }

 private:
  static void OnConnected(void* context);
  static void OnDataArrived(void* context, int count);
  static void OnSocketError(void* context, int error);
  // Socket thread: posts the record unless the object is already going.
  void PostFromSocketThread(Jx_DeveiceAPIEventInfo* record);
  // UI thread: posts a record; false when there is no window to take it.
  bool Post(Jx_DeveiceAPIEventInfo* record);
  bool PostNextBlock();
  // The record of a socket error: a close for a reset, else an error.
  static Jx_DeveiceAPIEventInfo* NewErrorRecord(int winsock);
  void UnregisterCallbacks();
  int Read(bool line, Jx_Buffer& buffer, int size, int option, int& ok);
  void OnSend(Jx_TCPSendEventInfo* record);
  void OnClose(Jx_TextEventInfo* record);

  // Ends the socket thread's wait for room, so that it can be joined.
  // REQUIRES: UI thread.
  void StopSocketThread();

  Jx_PortPostCancel m_PostCancel;
  Jx_AsyncSocket m_Socket;
  Jx_Buffer m_PendingData;
  bool m_bDestroyed = false;
  // Keeps the script side while the connection is open or being opened:
  // its events still reach script that let go of the socket.
  Jx_ObjectPtrT<Jx_Object> m_pConnectionHold;
};

#endif  // JX_TCPCLIENTSOCKETOBJECT_H
