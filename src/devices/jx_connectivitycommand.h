// Connectivity commands, run on "dv-cm" for modules outside the system
// (nothing inside builds them): each acts on a Bluetooth LE object and
// reports a Jx_ConnectivityEventInfo to a window in message 1802, whose
// receiver owns and deletes the record. The commands hold counted
// references to their window and device.
#ifndef JX_CONNECTIVITYCOMMAND_H
#define JX_CONNECTIVITYCOMMAND_H

#include "basic/jx_objectptr.h"
#include "basic/jx_xstring.h"
#include "devices/jx_bluetoothle.h"
#include "devices/jx_queuedcommand.h"

class Jx_Window;

enum : unsigned { JX_WM_CONNECTIVITY_RESULT = 1802 };

// Status of a connectivity result: 1 success, 2 failure or not supported.
class Jx_ConnectivityEventInfo {
 public:
  virtual ~Jx_ConnectivityEventInfo() {}
  Jx_ObjectPtrT<Jx_BluetoothLE> m_pTarget;
  int m_nKind = 0;
  int m_nStatus = 0;
  Jx_XString m_strText1;
  Jx_XString m_strText2;
};

// The one-text form (the empty text of every command but the failed
// connection test).
class Jx_ConnectivityTextEventInfo : public Jx_ConnectivityEventInfo {
 public:
  Jx_XString m_strText;
};

// The two-text form (a failed connection test).
class Jx_ConnectivityTwoTextEventInfo : public Jx_ConnectivityEventInfo {
 public:
  Jx_XString m_strFirst;
  Jx_XString m_strSecond;
};

class Jx_ConnectivityCommand : public Jx_QueuedCommand {
 public:
  Jx_ConnectivityCommand(Jx_Window* window, Jx_BluetoothLE* target);
  ~Jx_ConnectivityCommand() override;
  int CmdType() override;

 protected:
  // Sends (sync) or posts the record; a record the window refuses is freed
  // here.
  void Deliver(int sync, Jx_ConnectivityEventInfo* record);
  Jx_ConnectivityEventInfo* NewRecord(int status, bool twoTexts) const;

  Jx_Window* m_pWindow;  // one reference
  Jx_ObjectPtrT<Jx_BluetoothLE> m_pTarget;
};

#define JX_CM_COMMAND(Name)                                                                             \
  class Name : public Jx_ConnectivityCommand {                                                          \
   public:                                                                                              \
    Name(Jx_Window* window, Jx_BluetoothLE* target) : Jx_ConnectivityCommand(window, target) {}          \
    ~Name() override {}                                                                                 \
    int Execute(int sync) override;                                                                     \
  };

JX_CM_COMMAND(Jx_SSCMD_BluetoothLE_Close)
// Connect reports the device object's connect (status 2 without a
// Bluetooth service); writing has nothing to write and answers "not
// supported" (status 2).
JX_CM_COMMAND(Jx_SSCMD_BluetoothLE_Connect)
JX_CM_COMMAND(Jx_SSCMD_BluetoothLE_WriteCharacteristic)
JX_CM_COMMAND(Jx_SSCMD_BluetoothLE_IsConnected)
JX_CM_COMMAND(Jx_SSCMD_BluetoothLE_OnCharacteristicChange)

#undef JX_CM_COMMAND

#endif  // JX_CONNECTIVITYCOMMAND_H
