// The device commands of the local database: one class per request script
// can make of a connection or a statement, and the reply command that opens
// a connection after the user's answer. Each Execute runs the operation
// under the object's operation lock, reports a success (Jx_TextEventInfo
// with its reason and text) or a failure (Jx_SQLErrorEventInfo with the
// four error members) in message 1794 (nothing while an open waits for the
// user) and deletes the command.
#ifndef JX_SQLCOMMANDS_H
#define JX_SQLCOMMANDS_H

#include "devices/jx_deviceapicommand.h"
#include "devices/jx_sqlconnection.h"

class Jx_SQLCommand : public Jx_DeviceAPICommand {
 public:
  Jx_SQLCommand(Jx_Window* window, Jx_DeviceServiceObject* target, int kind)
      : Jx_DeviceAPICommand(window, target), m_nKind(kind) {}
  ~Jx_SQLCommand() override {}

 protected:
  Jx_SQLConnection* Connection() const { return static_cast<Jx_SQLConnection*>(m_pTarget.Get()); }
  Jx_SQLStatement* Statement() const { return static_cast<Jx_SQLStatement*>(m_pTarget.Get()); }
  Jx_TextEventInfo* NewSuccess(int reason, const Jx_XString& text = Jx_XString(u"")) const;
  Jx_SQLErrorEventInfo* NewFailure() const;
  // Delivers and deletes the command.
  int Finish(int sync, Jx_DeveiceAPIEventInfo* record);

 private:
  int m_nKind;
};

#define JX_SQL_COMMAND_BEGIN(Name, Target, Kind)                                               \
  class Name : public Jx_SQLCommand {                                                          \
   public:                                                                                     \
    Name(Jx_Window* window, Target* target) : Jx_SQLCommand(window, target, Kind) {}           \
    ~Name() override {}                                                                        \
    int Execute(int sync) override;
#define JX_SQL_COMMAND_END \
  }                        \
  ;

JX_SQL_COMMAND_BEGIN(Jx_DCMD_LiteDBConnection_Open, Jx_SQLConnection, JX_DEVRESULT_SQLCONNECTION)
Jx_XString m_strDataSource;
int m_nOpenFlag = 0;
JX_SQL_COMMAND_END

JX_SQL_COMMAND_BEGIN(Jx_DCMD_LiteDBConnection_Begin, Jx_SQLConnection, JX_DEVRESULT_SQLCONNECTION)
JX_SQL_COMMAND_END
JX_SQL_COMMAND_BEGIN(Jx_DCMD_LiteDBConnection_Close, Jx_SQLConnection, JX_DEVRESULT_SQLCONNECTION)
JX_SQL_COMMAND_END
JX_SQL_COMMAND_BEGIN(Jx_DCMD_LiteDBConnection_Commit, Jx_SQLConnection, JX_DEVRESULT_SQLCONNECTION)
JX_SQL_COMMAND_END
JX_SQL_COMMAND_BEGIN(Jx_DCMD_LiteDBConnection_IsConnected, Jx_SQLConnection, JX_DEVRESULT_SQLCONNECTION)
JX_SQL_COMMAND_END
JX_SQL_COMMAND_BEGIN(Jx_DCMD_LiteDBConnection_Rollback, Jx_SQLConnection, JX_DEVRESULT_SQLCONNECTION)
JX_SQL_COMMAND_END

JX_SQL_COMMAND_BEGIN(Jx_DCMD_LiteDBStatement_ExecuteQuery, Jx_SQLStatement, JX_DEVRESULT_SQLSTATEMENT)
JX_SQL_COMMAND_END
JX_SQL_COMMAND_BEGIN(Jx_DCMD_LiteDBStatement_ExecuteUpdate, Jx_SQLStatement, JX_DEVRESULT_SQLSTATEMENT)
JX_SQL_COMMAND_END
JX_SQL_COMMAND_BEGIN(Jx_DCMD_LiteDBStatement_Close, Jx_SQLStatement, JX_DEVRESULT_SQLSTATEMENT)
JX_SQL_COMMAND_END

// The user's answer to an open outside the allowed folders: 1 opens the
// checked path.
JX_SQL_COMMAND_BEGIN(Jx_DCMD_LiteDBConn_CallbackUserConfirm, Jx_SQLConnection, JX_DEVRESULT_SQLCONNECTION)
int m_nAnswer = 0;
Jx_XString m_strPath;
// The reply builder of message 2050's answers (installed by
// Jx_DeviceServices::Install).
static void RequestReply(Jx_Object* requester, int answer, int flags, const Jx_XString& text, int sync);
JX_SQL_COMMAND_END

#endif  // JX_SQLCOMMANDS_H
