#include "devices/jx_deviceapicommand.h"

#include <utility>

#include "devices/extapi/jx_extendedapi.h"
#include "devices/jx_connectivitycommand.h"
#include "devices/jx_deviceapimanager.h"
#include "devices/jx_sqlcommands.h"
#include "devices/jx_virtualfilecommands.h"
#include "host/jx_confirmrequest.h"
#include "host/jx_platformglobal.h"

int Jx_DeviceAPICommand::CmdType() { return 0; }

int JxDeliverResultRecord(Jx_Window* window, unsigned id, void* target, void* record, int sync) {
  if (!window) return -1;
  Jx_WndMsgParam p1, p2;
  p1.SetValue(reinterpret_cast<intptr_t>(target));
  p2.SetValue(reinterpret_cast<intptr_t>(record));
  // Refused, or purged before it ran: the record is still the caller's.
  return sync ? window->SendWindowMessage(id, p1, p2) : window->PostWindowMessage(id, p1, p2, nullptr);
}

void Jx_DeviceAPICommand::Deliver(int sync, Jx_DeveiceAPIEventInfo* record) {
  // The record takes the hold over: it ends on the script thread, after the
  // callback, and never later on this one.
  if (record) record->m_pHold = std::move(m_pHold);
  if (record && JxDeliverResultRecord(m_pWindow.Get(), JX_WM_DEVICE_RESULT, m_pTarget.Get(), record, sync) != 0)
    delete record;
}

namespace {

Jx_DeviceServices::ReplyBuilder g_fileReply = nullptr;
Jx_DeviceServices::ReplyBuilder g_dbReply = nullptr;

int DeviceResult(void* device, Jx_DeveiceAPIEventInfo* record) {
  Jx_DeviceServiceObject::SettleHolds();
  if (!device || record->m_nKind < JX_DEVRESULT_SQLCONNECTION || record->m_nKind > JX_DEVRESULT_TCPSOCKET) return 0;
  // The record's own reference keeps the object alive for the call; the
  // parameter is the same object.
  auto* object = dynamic_cast<Jx_DeviceServiceObject*>(record->m_pTarget.Get());
  if (!object || object != device) return 0;
  return object->OnDeviceResult(record);
}

// Nothing in the system consumes connectivity results: the record is freed.
void ConnectivityResult(void*, void* record) { delete static_cast<Jx_ConnectivityEventInfo*>(record); }

void ConfirmAnswer(unsigned id, Jx_Object* requester, int answer, int flags, const Jx_XString& text, int sync) {
  Jx_DeviceServices::ReplyBuilder builder = id == JX_PGMSG_FILE_CONFIRM ? g_fileReply
                                            : id == JX_PGMSG_DB_CONFIRM ? g_dbReply
                                                                        : nullptr;
  if (builder && requester) builder(requester, answer, flags, text, sync);
}

}  // namespace

void Jx_DeviceServices::Install() {
  Jx_WindowMessageLinks links = Jx_WindowLinks::GetMessageLinks();
  links.deviceResult = DeviceResult;
  links.connectivityResult = ConnectivityResult;
  Jx_WindowLinks::SetMessageLinks(links);
  Jx_BluetoothLE::InstallRoutes();
  Jx_ExtendedAPI::InstallRoutes();
  JxSetConfirmAnswerSink(ConfirmAnswer);
  Jx_PlatformGlobal::SetStartDeviceManagersProc(Jx_DeviceManagers::StartAll);
  SetReplyBuilder(JX_PGMSG_FILE_CONFIRM, Jx_DCMD_VirtualFile_CallbackUserConfirm::RequestReply);
  SetReplyBuilder(JX_PGMSG_DB_CONFIRM, Jx_DCMD_LiteDBConn_CallbackUserConfirm::RequestReply);
}

void Jx_DeviceServices::SetReplyBuilder(unsigned id, ReplyBuilder builder) {
  if (id == JX_PGMSG_FILE_CONFIRM) g_fileReply = builder;
  if (id == JX_PGMSG_DB_CONFIRM) g_dbReply = builder;
}

void Jx_DeviceServices::RequestDeviceCommand(Jx_DeviceAPICommand* command, int sync) {
  Jx_DeviceAPIManager* manager = Jx_DeviceAPIManager::GetManager();
  if (!sync) {
    manager->Request(command);
    return;
  }
  // The flag is one switch for the whole queue: a nested synchronous
  // request (a confirmation's reply) leaves it as the outer one found it.
  const int before = manager->GetSync();
  manager->SetSync(1);
  manager->Request(command);
  manager->SetSync(before);
}
