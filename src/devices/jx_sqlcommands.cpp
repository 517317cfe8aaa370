/*
 * Runs the local database requests as queued commands: an Execute calls the operation of its
 * target connection or statement under that object's lock and turns the outcome into an event
 * record. The record is built while the lock is held, because a failure record copies the object's
 * error members, which the next operation may overwrite. Delivery comes after the lock's block has
 * ended, and Finish then deletes the command, so no member may be used after it.
 */
#include "devices/jx_sqlcommands.h"

#include <string>

Jx_TextEventInfo* Jx_SQLCommand::NewSuccess(int reason, const Jx_XString& text) const {
  auto* record = new Jx_TextEventInfo;
  record->m_pTarget = m_pTarget.Get();
  record->m_nKind = m_nKind;
  record->m_nStatus = 1;
  record->m_nCode = reason;
  record->m_strText = text;
  record->m_bHasText = true;
  return record;
}

Jx_SQLErrorEventInfo* Jx_SQLCommand::NewFailure() const {
  // The kind given to the constructor tells the target's real class. Each branch casts through
  // that class because the error state is a second base at its own offset; a kind that does not
  // fit the target would read the wrong memory.
  const Jx_SQLErrorState* state = m_nKind == JX_DEVRESULT_SQLCONNECTION
                                      ? static_cast<const Jx_SQLErrorState*>(Connection())
                                      : static_cast<const Jx_SQLErrorState*>(Statement());
  return state->NewErrorRecord(m_pTarget.Get(), m_nKind);
}

int Jx_SQLCommand::Finish(int sync, Jx_DeveiceAPIEventInfo* record) {
  Deliver(sync, record);
  delete this;
  return 0;
}

int Jx_DCMD_LiteDBConnection_Open::Execute(int sync) {
  // Stays null when method_open returns JX_SQL_PENDING; the reply command below reports the result
  // after the user's answer. For a finished open, ok chooses between success and failure.
  Jx_DeveiceAPIEventInfo* record = nullptr;
  {
    Jx_AutoLock lock(Connection()->OperationLock());
    int ok = 0;
    const int r = Connection()->method_open(m_strDataSource, m_nOpenFlag, ok);
    if (r == 0) record = ok ? static_cast<Jx_DeveiceAPIEventInfo*>(NewSuccess(JX_SQLR_OPEN)) : NewFailure();
  }
  return Finish(sync, record);
}

// Fits an operation that takes only ok and sets the error members when it fails, since NewFailure
// reads them. A non-zero result and ok 0 both count as failure.
#define JX_SQL_CONNECTION_REQUEST(Name, Call, Reason)                                                  \
  int Name::Execute(int sync) {                                                                        \
    Jx_DeveiceAPIEventInfo* record;                                                                    \
    {                                                                                                  \
      Jx_AutoLock lock(Connection()->OperationLock());                                                 \
      int ok = 0;                                                                                      \
      const int r = Connection()->Call(ok);                                                            \
      record = r == 0 && ok ? static_cast<Jx_DeveiceAPIEventInfo*>(NewSuccess(Reason)) : NewFailure(); \
    }                                                                                                  \
    return Finish(sync, record);                                                                       \
  }

JX_SQL_CONNECTION_REQUEST(Jx_DCMD_LiteDBConnection_Begin, method_begin, JX_SQLR_BEGIN)
JX_SQL_CONNECTION_REQUEST(Jx_DCMD_LiteDBConnection_Commit, method_commit, JX_SQLR_COMMIT)
JX_SQL_CONNECTION_REQUEST(Jx_DCMD_LiteDBConnection_IsConnected, method_isConnected, JX_SQLR_ISCONNECTED)
JX_SQL_CONNECTION_REQUEST(Jx_DCMD_LiteDBConnection_Rollback, method_rollback, JX_SQLR_ROLLBACK)

int Jx_DCMD_LiteDBConnection_Close::Execute(int sync) {
  Jx_DeveiceAPIEventInfo* record;
  {
    Jx_AutoLock lock(Connection()->OperationLock());
    // Closing a connection that has no open database is a success too, as method_close returns 0
    // for it.
    record = Connection()->method_close() == 0 ? static_cast<Jx_DeveiceAPIEventInfo*>(NewSuccess(JX_SQLR_CLOSE))
                                               : NewFailure();
  }
  return Finish(sync, record);
}

int Jx_DCMD_LiteDBStatement_ExecuteQuery::Execute(int sync) {
  Jx_DeveiceAPIEventInfo* record;
  {
    Jx_AutoLock lock(Statement()->OperationLock());
    int ok = 0;
    const Jx_Buffer json = Statement()->method_executeQuery(ok);
    record = ok ? static_cast<Jx_DeveiceAPIEventInfo*>(NewSuccess(
                      JX_SQLR_QUERY, Jx_XString::FromAStr(reinterpret_cast<const char*>(json.GetData()),
                                                          json.GetLength(), JX_CP_UTF8)))
                : NewFailure();
  }
  return Finish(sync, record);
}

int Jx_DCMD_LiteDBStatement_ExecuteUpdate::Execute(int sync) {
  Jx_DeveiceAPIEventInfo* record;
  {
    Jx_AutoLock lock(Statement()->OperationLock());
    int ok = 0;
    int64_t changes = 0;
    const int r = Statement()->method_executeUpdate(changes, ok);
    // The 64-bit change count travels as decimal text, 3 changes as "3", because the record's
    // number already carries the reason.
    record = r == 0 && ok ? static_cast<Jx_DeveiceAPIEventInfo*>(
                                NewSuccess(JX_SQLR_UPDATE, Jx_XString::FromUtf8(std::to_string(changes))))
                          : NewFailure();
  }
  return Finish(sync, record);
}

int Jx_DCMD_LiteDBStatement_Close::Execute(int sync) {
  Jx_DeveiceAPIEventInfo* record;
  {
    Jx_AutoLock lock(Statement()->OperationLock());
    int ok = 0;
    const int r = Statement()->method_close(ok);
    record = r == 0 && ok ? static_cast<Jx_DeveiceAPIEventInfo*>(NewSuccess(JX_SQLR_STMTCLOSE)) : NewFailure();
  }
  return Finish(sync, record);
}

int Jx_DCMD_LiteDBConn_CallbackUserConfirm::Execute(int sync) {
  Jx_DeveiceAPIEventInfo* record;
  {
    Jx_AutoLock lock(Connection()->OperationLock());
    int ok = 0;
    // Open is called directly because method_open resolved and checked the path before asking;
    // going through it again could ask again. Any other answer leaves ok at 0, and the failure
    // carries the error members as the connection last set them.
    if (m_nAnswer == 1) Connection()->Open(m_strPath, ok);
    record = ok ? static_cast<Jx_DeveiceAPIEventInfo*>(NewSuccess(JX_SQLR_OPEN)) : NewFailure();
  }
  return Finish(sync, record);
}

void Jx_DCMD_LiteDBConn_CallbackUserConfirm::RequestReply(Jx_Object* requester, int answer, int, const Jx_XString& text,
                                                          int sync) {
  // A requester of another class, or a connection without a window, gets no command and so no
  // result.
  auto* connection = dynamic_cast<Jx_SQLConnection*>(requester);
  if (!connection) return;
  Jx_Window* window = connection->GetPlatformWindow();
  if (!window) return;
  auto* reply = new Jx_DCMD_LiteDBConn_CallbackUserConfirm(window, connection);
  reply->m_nAnswer = answer;
  reply->m_strPath = text;
  // The command deletes itself in Execute, so reply must not be used after this call.
  Jx_DeviceServices::RequestDeviceCommand(reply, sync);
}
