// The records of the private messages that ask the user before an
// operation: the file and database services' request (2048, 2050) and the
// plug-in method confirmation (2049).
#ifndef JX_CONFIRMREQUEST_H
#define JX_CONFIRMREQUEST_H

#include "basic/jx_object.h"
#include "basic/jx_objectptr.h"
#include "basic/jx_xstring.h"

// Private message ids the platform object handles.
enum : unsigned {
  JX_PGMSG_FILE_CONFIRM = 2048,
  JX_PGMSG_PLUGIN_CONFIRM = 2049,
  JX_PGMSG_DB_CONFIRM = 2050,
  JX_PGMSG_PUMP_SCRIPT_TASKS = 2560,
  JX_PGMSG_LOAD_COMPLETE = 2816,
  JX_PGMSG_LOAD_ERROR = 2817,
  JX_PGMSG_LOAD_PARTIAL = 2818,
  JX_PGMSG_LOAD_CANCELED = 2819,
  JX_PGMSG_DEFERRED_CALL = 3072,
  JX_PGMSG_CLOSE_WINDOW = 3073,
  // An element waits for an image: the loads look it up or load it.
  JX_PGMSG_IMAGE_REQUEST = 3075,
  JX_PGMSG_CERT_DECISION = 3376,
};

// A file operation that touches two paths: the text is "first|second".
enum : int { JX_CONFIRM_TWO_PATHS = 0x200000 };

// What the file (2048) and database (2050) services ask, as p2 of kind 4.
// A file request holds the operation's flags in m_nWord1 and the
// synchronous flag in m_nWord2; a database request holds the synchronous
// flag in m_nWord1.
class Jx_UserConfirmRequest : public Jx_Object {
 public:
  int m_nKind = 0;
  Jx_XString m_strText;
  int m_nWord1 = 0;
  int m_nWord2 = 0;
  // What the asker keeps alive until the request is answered (its script
  // side, whose callbacks hear the answer).
  Jx_ObjectPtrT<Jx_Object> m_pHold;
};

// The answer goes back to the requesting object (p1) through the device
// services, which install this: `id` the request's message, `answer` 1
// allow or 0 refuse, `sync` 1 to finish on the calling thread at once.
typedef void (*JxConfirmAnswerSink)(unsigned id, Jx_Object* requester, int answer, int flags,
                                    const Jx_XString& text, int sync);
void JxSetConfirmAnswerSink(JxConfirmAnswerSink sink);

namespace v8 {
class Function;
class Isolate;
template <class T>
class Local;
template <class T>
class Global;
}  // namespace v8

// A function script handed over to run later on the UI thread (3072) with
// the global object as receiver and no argument.
class Jx_DeferredScriptCall : public Jx_Object {
 public:
  Jx_DeferredScriptCall(v8::Isolate* isolate, v8::Local<v8::Function> function);
  ~Jx_DeferredScriptCall() override;
  Jx_DeferredScriptCall(const Jx_DeferredScriptCall&) = delete;
  Jx_DeferredScriptCall& operator=(const Jx_DeferredScriptCall&) = delete;
  // Calls the function once in the current context, then lets it go. The
  // call's result; 0 without a function or a context.
  int Run();

 private:
  v8::Global<v8::Function>* m_pFunction = nullptr;
};

#endif  // JX_CONFIRMREQUEST_H
