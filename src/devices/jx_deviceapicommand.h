// Device commands: one operation on a service object, run once on "dv-dapi"
// or synchronously; its result travels to the platform window as a record
// in message 1794, which the window hands to the object's result handler
// and then deletes.
//
// A command holds counted references to its window and its object, so
// neither goes while the command waits in the queue. The plug-in builds the
// commands with the inline constructors and destructors below; Execute and
// CmdType are the core library's.
#ifndef JX_DEVICEAPICOMMAND_H
#define JX_DEVICEAPICOMMAND_H

#include "basic/jx_objectptr.h"
#include "devices/jx_deviceserviceobject.h"
#include "devices/jx_queuedcommand.h"
#include "window/jx_window.h"
#include "window/jx_windowmessagelinks.h"

enum : unsigned { JX_WM_DEVICE_RESULT = 1794 };

// Result record kinds.
enum : int {
  JX_DEVRESULT_SQLCONNECTION = 1,
  JX_DEVRESULT_SQLSTATEMENT = 2,
  JX_DEVRESULT_FILEDIALOG = 3,
  JX_DEVRESULT_VIRTUALFILE = 4,
  JX_DEVRESULT_TCPSOCKET = 5,
};

// Sends (sync) or posts a result message whose two plain parameters are
// the object and the record. 0 when the window took the record; otherwise
// it is still the caller's to free.
int JxDeliverResultRecord(Jx_Window* window, unsigned id, void* target, void* record, int sync);

class Jx_DeviceAPICommand : public Jx_QueuedCommand {
 public:
  Jx_DeviceAPICommand(Jx_Window* window, Jx_DeviceServiceObject* target)
      : m_pWindow(window), m_pTarget(target), m_pHold(target ? target->HoldWrapper() : nullptr) {}
  ~Jx_DeviceAPICommand() override {}
  int CmdType() override;

  Jx_ObjectPtrT<Jx_Window> m_pWindow;
  Jx_ObjectPtrT<Jx_DeviceServiceObject> m_pTarget;
  // Keeps the object's script side, callbacks included, until the command
  // ends or hands it to the record it delivers.
  Jx_ObjectPtrT<Jx_Object> m_pHold;

 protected:
  // Hands the record to the window: sent when `sync`, else posted. The
  // record goes with the message; when the window refuses it (closing,
  // gone) it is freed here and no callback runs. Null does nothing.
  void Deliver(int sync, Jx_DeveiceAPIEventInfo* record);
};

// A failure, or a database success: a code (or reason) and a text.
class Jx_TextEventInfo : public Jx_DeveiceAPIEventInfo {
 public:
  int m_nCode = 0;
  Jx_XString m_strText;
  bool m_bHasText = false;
};

// A virtual file's success.
class Jx_VirtualFileEventInfo : public Jx_DeveiceAPIEventInfo {
 public:
  int m_nReason = 0;
  Jx_XString m_strText;
  bool m_bHasText = false;
  Jx_Buffer m_Data;
  bool m_bHasData = false;
  Jx_XString m_strText2;
  bool m_bHasText2 = false;
  int64_t m_nValue = 0;
  int m_nExists = 1;
};

// Joins the device services to the rest of the run: the window's dispatch
// of message 1794, the platform object's confirmation answers (2048, 2050)
// and the start and stop of the three command managers. Call once at
// start-up, before any command is requested.
namespace Jx_DeviceServices {
void Install();
// Builds and requests the reply command of a confirmation `id` for the
// requesting object (installed for 2048 here; the database services install
// theirs for 2050). Null removes the builder.
typedef void (*ReplyBuilder)(Jx_Object* requester, int answer, int flags, const Jx_XString& text, int sync);
void SetReplyBuilder(unsigned id, ReplyBuilder builder);
// Requests a command on the device manager: synchronously (sync flag set
// around the Request) when `sync`, else queued.
void RequestDeviceCommand(Jx_DeviceAPICommand* command, int sync);
}  // namespace Jx_DeviceServices

#endif  // JX_DEVICEAPICOMMAND_H
