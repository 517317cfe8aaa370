/*
 * Each command performs its Bluetooth LE step, turns the outcome into a status record and hands
 * that to the window, then deletes itself. Deliver must come before the delete because it reads
 * the command's window and target, and a caller must not touch a command after Execute.
 */
#include "devices/jx_connectivitycommand.h"

#include "devices/jx_deviceapicommand.h"

Jx_ConnectivityCommand::Jx_ConnectivityCommand(Jx_Window* window, Jx_BluetoothLE* target)
    : m_pWindow(window), m_pTarget(target) {
  Jx_Object::AddRef(m_pWindow);
}

Jx_ConnectivityCommand::~Jx_ConnectivityCommand() { Jx_Object::Release(m_pWindow); }

int Jx_ConnectivityCommand::CmdType() { return 0; }

Jx_ConnectivityEventInfo* Jx_ConnectivityCommand::NewRecord(int status, bool twoTexts) const {
  // The casts give both branches one type, as the two record classes share only their base.
  Jx_ConnectivityEventInfo* record =
      twoTexts ? static_cast<Jx_ConnectivityEventInfo*>(new Jx_ConnectivityTwoTextEventInfo)
               : static_cast<Jx_ConnectivityEventInfo*>(new Jx_ConnectivityTextEventInfo);
  record->m_pTarget = m_pTarget.Get();
  record->m_nKind = 1;
  record->m_nStatus = status;
  return record;
}

void Jx_ConnectivityCommand::Deliver(int sync, Jx_ConnectivityEventInfo* record) {
  // A null window counts as a refusal too (-1), so the record is deleted.
  if (JxDeliverResultRecord(m_pWindow, JX_WM_CONNECTIVITY_RESULT, m_pTarget.Get(), record, sync) != 0) delete record;
}

int Jx_SSCMD_BluetoothLE_Close::Execute(int sync) {
  if (m_pTarget) m_pTarget->method_close();
  Deliver(sync, NewRecord(1, false));
  delete this;
  return 0;
}

int Jx_SSCMD_BluetoothLE_Connect::Execute(int sync) {
  const int result = m_pTarget ? m_pTarget->method_connect() : -1;
  Deliver(sync, NewRecord(result == 0 ? 1 : 2, false));
  delete this;
  return 0;
}

int Jx_SSCMD_BluetoothLE_WriteCharacteristic::Execute(int sync) {
  Deliver(sync, NewRecord(2, false));
  delete this;
  return 0;
}

int Jx_SSCMD_BluetoothLE_IsConnected::Execute(int sync) {
  // A result of 0 gives status 1 and one text; anything else, such as the 1 used without a target,
  // gives status 2 and two texts.
  const int result = m_pTarget ? m_pTarget->method_isConnected() : 1;
  Deliver(sync, NewRecord(result == 0 ? 1 : 2, result != 0));
  delete this;
  return 0;
}

int Jx_SSCMD_BluetoothLE_OnCharacteristicChange::Execute(int sync) {
  Deliver(sync, NewRecord(2, false));
  delete this;
  return 0;
}
