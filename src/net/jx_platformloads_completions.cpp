// The completion handlers of the platform object's loads: the end of each
// kind of load turned into a call of its script callback (or its native
// completion, or the render commands waiting for an image), and the
// failure reports on the log, the debugger and the splash window.
#include "net/jx_platformloads.h"

#include <v8.h>

#include <cstring>

#include "basic/jx_scriptcontext.h"
#include "basic/jx_scriptutil.h"
#include "host/jx_bootstrap.h"
#include "host/jx_error.h"
#include "host/jx_logmanager.h"
#include "host/jx_platformglobal.h"
#include "net/jx_httpstatus.h"

namespace {

// The handle lives in the HandleScope the calling handler opened, so these helpers are for use
// inside such a scope only.
v8::Local<v8::Value> Undefined() { return v8::Undefined(v8::Isolate::GetCurrent()); }
// An empty text is passed as undefined.
v8::Local<v8::Value> Text(const Jx_XString& text) {
  if (text.IsEmpty()) return Undefined();
  return text.ToV8String(v8::Isolate::GetCurrent());
}
v8::Local<v8::Value> Number(double n) { return v8::Number::New(v8::Isolate::GetCurrent(), n); }

// The four failure arguments: message id, status code, undefined, status text.
void FailureArgs(bool failed, Jx_ResourceItem* item, v8::Local<v8::Value>* out) {
  // `failed` comes from the caller because a load can fail by its code while the item's status is
  // still 0. Script then gets the number 0 as status code, not undefined, which still tells
  // failure from success.
  out[0] = failed ? Text(JxCommFailMessageId(item->m_nStatusCode)) : Undefined();
  out[1] = failed ? Number(item->m_nStatusCode) : Undefined();
  out[2] = Undefined();
  out[3] = failed ? Text(item->m_StatusText) : Undefined();
}

}  // namespace

// A callback's own -1 looks the same to the caller as a call that was not made or that failed.
int Jx_PlatformLoads::CallBack(Jx_ResourceItem* item, int argc, v8::Local<v8::Value>* argv) {
  v8::Isolate* isolate = v8::Isolate::GetCurrent();
  v8::Local<v8::Value> callback = item->GetScriptCallback();
  if (callback.IsEmpty()) return -1;
  if (!callback->IsFunction()) {
    Jx_LogManager::LogMessage(40000, "PlatformGlobal", u"(LoadCallback) url(%s) : the callback is not a function",
                              item->GetName().GetData());
    return -1;
  }
  v8::Local<v8::Context> context = m_Platform.GetScriptContext().GetLocalContext();
  // The context is entered only when another one is current, and the same flag decides the Exit,
  // so the two stay paired.
  const bool enter = !context.IsEmpty() && isolate->GetEnteredOrMicrotaskContext() != context;
  if (enter) context->Enter();
  v8::Local<v8::Value> result;
  const int rc = Jx_ScriptUtil::CallFunction(callback, item->GetScriptTarget(), argc, argv, &result);
  if (enter) context->Exit();
  if (rc != JX_SCRIPT_OK) return -1;
  // A numeric result is cut to an int (2.7 gives 2). A callback that returns nothing, or something
  // other than a number, counts as 0.
  return result.IsEmpty() || !result->IsNumber() ? 0 : static_cast<int>(result.As<v8::Number>()->Value());
}

void Jx_PlatformLoads::ReportFailure(const char* handler, Jx_ResourceItem* item, int level, const char* category,
                                     bool logLine) {
  const Jx_XString url = item->GetName();
  // During start-up a load without a callback is taken for one of the bootstrap's own. The early
  // return for the archive also skips the debugger trace and the tool window below.
  if (!IsStartupDone() && item->GetScriptCallback().IsEmpty()) {
    // The bootstrap's own loads: the resource archive of an update may be
    // missing without harm.
    if (url.GetLength() >= 17 && url.GetRight(17) == u"SetupResource.zip") return;
    m_Platform.m_nStartErrorFlag = 1;
    // Only a failed buffer load leaves its status as the last load error; failed texts and files
    // set just the start-error flag.
    if ((item->GetKind() & 0xFF) == JX_RESKIND_BUFFER) m_Platform.m_nLastLoadError = item->m_nStatusCode;
    m_Platform.InitializeErrorLog(u"[Bootstrap:FAIL:ErrorCode = %d] URL:%s Return Script Msg=%s\n", item->m_nStatusCode,
                                  url.GetData(), item->m_StatusText.GetData());
  } else if (logLine) {
    const Jx_XString handlerName = Jx_XString::FromAStr(handler, -1, JX_CP_UTF8);
    Jx_LogManager::LogMessage(level, category, u"(%s) error-code(%d), url(%s), return-script(%s)",
                              handlerName.GetData(), item->m_nStatusCode, url.GetData(), item->m_StatusText.GetData());
  }
  Jx_XString trace = Jx_XString::Format(u"[FAIL:ErrorCode = %d] URL:%s Return Script Msg=%s\n", item->m_nStatusCode,
                                        url.GetData(), item->m_StatusText.GetData());
  // Every failing load shows on the debugger output, whatever the trace
  // level; the tool's window is told as well.
  Jx_Error::TraceToDebugger(trace, 0, 4);
  m_Platform.TraceMessage(trace, 1, 2);
}

void Jx_PlatformLoads::ShowFailureOnSplash(int kind) {
  // The splash lives only while the run starts.
  Jx_BootstrapLink* link = m_Platform.GetBootstrapLink();
  if (IsStartupDone() || !link) return;
  Jx_Bootstrap* bootstrap = m_Platform.GetBootstrap();
  // A failed file, or a failed text while there is no bootstrap object, shows a start-up text. A
  // failed text with a bootstrap object acts on the splash window itself: it goes when the splash
  // image is set to "none" in any letter case, else it is held.
  if (kind != JX_RESKIND_STRING || !bootstrap) {
    link->ShowStartupText(&m_Platform, Jx_Bootstrap::GetStartupText(210), 1);
  } else if (m_Platform.m_strSplashImage.CompareNoCase(u"none") == 0) {
    bootstrap->DestroySplashWnd();
  } else {
    bootstrap->HoldSplashWnd();
  }
}

// The return value is -1 on every path and tells nothing. A refusal reaches the caller through
// `*code` and through the item's state, status and text; a nonzero answer of the confirm call
// leaves them all as they were.
int Jx_PlatformLoads::OnSSLCheckFail(int* code, Jx_ResourceItem* item) {
  if (!code || !item || (item->GetKind() & 0xFF) == JX_RESKIND_IMAGE) return -1;
  Jx_LoadRequest* request = RequestOf(item);
  if (!request) return -1;
  if (m_Platform.CallUserConfirm(item->GetName(), 2, 1, request->m_CertThumbprint) != 0) return -1;
  // Only a load that had succeeded so far is turned into a failure. One that failed already keeps
  // its first status and text.
  if (*code == 0 && item->m_nStatusCode == 0) {
    item->m_nStatusCode = request->m_nCertCode;
    item->m_StatusText = request->m_CertText;
    item->SetState(JX_RESITEM_FAILED);
    *code = -1;
    Jx_XString trace = Jx_XString::Format(u"[@@ SSL Check FAIL:ErrorCode = %d] URL:%s Return Script Msg=%s\n",
                                          request->m_nCertCode, item->GetName().GetData(), request->m_CertText.GetData());
    m_Platform.TraceMessage(trace, 1, 2);
  }
  return -1;
}

namespace {

// A synchronous load from a server whose private certificate is not
// trusted asks the user before anything is delivered.
bool NeedsCertQuestion(Jx_PlatformGlobal& platform, Jx_ResourceItem* item) {
  auto* request = static_cast<Jx_LoadRequest*>(item->GetLoadRequest());
  return request && !request->m_bAsync && request->m_bPrivateCert == 1 &&
         !platform.IsTrustPrivateCert(item->GetName(), request->m_CertThumbprint);
}

}  // namespace

int Jx_PlatformLoads::OnLoadStringResource(int code, Jx_ResourceItem* item) {
  if (!item) return -1;
  v8::HandleScope scope(v8::Isolate::GetCurrent());
  // This has to come before `failed` is worked out: a refused certificate sets `code` to -1 and
  // gives the item a status, and the untrusted text must then not be delivered.
  if (NeedsCertQuestion(m_Platform, item)) OnSSLCheckFail(&code, item);
  const bool failed = code != 0 || item->m_nStatusCode != 0;
  Jx_XString text;
  if (failed) {
    ReportFailure("OnLoadStringResource", item, 50000, "PG", true);
    ShowFailureOnSplash(JX_RESKIND_STRING);
  } else {
    item->GetResultText(text, 1);
    // With break on start the application definition's text waits here,
    // before it runs, until the DevTools front end says run (once).
    m_Platform.WaitForDebugger();
  }
  // Script sees 0 or -1, the text, then the four failure arguments. A load that ended with status
  // 404 gives (-1, undefined, message id, 404, undefined, status text). An empty file also has
  // undefined as its text, so only the first argument tells it from a failure.
  v8::Local<v8::Value> argv[6];
  argv[0] = Number(failed ? -1 : 0);
  argv[1] = failed ? Undefined() : Text(text);
  FailureArgs(failed, item, argv + 2);
  const int rc = CallBack(item, 6, argv);
  // Forgetting comes after the call, because it drops the script handles CallBack needs.
  Forget(item);
  return rc;
}

// The bytes go to `out` and not to script: the callback's second argument is undefined on success
// too.
int Jx_PlatformLoads::OnLoadBufferResource(int code, Jx_ResourceItem* item, Jx_ObjectPtrT<Jx_BufferObject>* out) {
  if (!item) return -1;
  v8::HandleScope scope(v8::Isolate::GetCurrent());
  const bool failed = code != 0 || item->m_nStatusCode != 0;
  if (failed) ReportFailure("OnLoadBufferResource", item, 40000, "PlatformGlobal", true);
  v8::Local<v8::Value> argv[6];
  argv[0] = Number(failed ? -1 : 0);
  argv[1] = Undefined();
  FailureArgs(failed, item, argv + 2);
  auto* buffer = dynamic_cast<Jx_BufferResourceItem*>(item);
  int rc = -1;
  if (!failed && buffer && buffer->GetHolder() && !buffer->GetHolder()->m_Buffer.IsEmpty()) {
    if (out) *out = buffer->GetHolder();
    // The item gives its holder away and starts a fresh one, so the receiver's object is no longer
    // tied to the item. With no `out` the item lets go of the bytes all the same.
    buffer->GetHolder() = new Jx_BufferObject;
    rc = 0;
  }
  const int called = CallBack(item, 6, argv);
  Forget(item);
  // Delivered bytes count as success whatever the callback returned. Without bytes the callback's
  // result is passed on, so an empty file with no callback gives -1.
  return rc == 0 ? 0 : called;
}

int Jx_PlatformLoads::OnLoadDatasetResource(int code, Jx_ResourceItem* item) {
  if (!item) return -1;
  v8::Isolate* isolate = v8::Isolate::GetCurrent();
  v8::HandleScope scope(isolate);
  // OnCancelLoadResource sets this state before it calls script, so a completion that arrives
  // afterwards ends here without a second callback.
  if (item->GetState() == JX_RESITEM_CANCELED) return 0;
  if (NeedsCertQuestion(m_Platform, item)) OnSSLCheckFail(&code, item);
  const bool failed = code != 0 || item->m_nStatusCode != 0;
  if (failed) code = -1;
  // A failure is reported as the item's state when that is negative, else as -1. With code 7 and
  // status 500, `code` becomes -1 first, and a state of -3 would make it -3. From here on it is 0
  // or negative, so the load is forgotten below.
  if (code < 0) code = item->GetState() < 0 ? item->GetState() : code;
  v8::Local<v8::Value> result = Undefined();
  if (!failed) {
    if (item->m_nResultForm == 2) {
      Jx_Buffer bytes;
      item->GetResultBuffer(bytes, 1);
      // An empty answer stays undefined; script gets no zero-length ArrayBuffer.
      if (!bytes.IsEmpty()) {
        v8::Local<v8::ArrayBuffer> array = v8::ArrayBuffer::New(isolate, static_cast<size_t>(bytes.GetLength()));
        // The array has a store of its own, so script can keep it after the item is gone.
        memcpy(array->GetBackingStore()->Data(), bytes.GetData(), static_cast<size_t>(bytes.GetLength()));
        result = array;
      }
    } else {
      Jx_XString text;
      item->GetResultText(text, 1);
      result = Text(text);
    }
  } else {
    // With the log line off, the failure goes to the debugger and the tool window only, except for
    // a start-up load without a callback, which still reaches the start-error log.
    ReportFailure("OnLoadDatasetResource", item, 40000, "PlatformGlobal", false);
  }
  v8::Local<v8::Value> argv[7];
  argv[0] = Number(code);
  argv[1] = result;
  argv[2] = Undefined();
  FailureArgs(failed, item, argv + 3);
  const int rc = CallBack(item, 7, argv);
  if (code <= 0) Forget(item);
  return rc;
}

int Jx_PlatformLoads::OnProcessDatasetResource(int code, Jx_ResourceItem* item) {
  if (!item) return -1;
  v8::HandleScope scope(v8::Isolate::GetCurrent());
  // The state check and the reading of the text happen under one lock, so a cancel, which sets the
  // state under the same lock, cannot fall between them.
  Jx_AutoLock lock(item->GetData().GetLock());
  if (item->GetState() == JX_RESITEM_CANCELED) return 0;
  const bool failed = code != 0 || item->m_nStatusCode != 0;
  Jx_XString text;
  if (!failed) {
    item->GetResultText(text, 1);
    // A part without text is not worth a call; the load stays pending.
    if (text.IsEmpty()) return 0;
  } else {
    ReportFailure("OnProcessDatasetResource", item, 40000, "PlatformGlobal", true);
  }
  // 4 tells script that more follows. Being positive, it also keeps the load registered at the end
  // of this method, while -1 has it forgotten.
  code = failed ? -1 : 4;
  v8::Local<v8::Value> argv[7];
  argv[0] = Number(code);
  if (!failed && item->m_nResultForm == 2) {
    // The array is sized from the encoded text, not from its character count: "é" is one character
    // but two bytes.
    const Jx_AString utf8 = Jx_AString::FromXStr(text);
    v8::Local<v8::ArrayBuffer> array =
        v8::ArrayBuffer::New(v8::Isolate::GetCurrent(), static_cast<size_t>(utf8.GetLength()));
    memcpy(array->GetBackingStore()->Data(), utf8.GetData(), static_cast<size_t>(utf8.GetLength()));
    argv[1] = array;
  } else {
    argv[1] = failed ? Undefined() : Text(text);
  }
  argv[2] = Undefined();
  FailureArgs(failed, item, argv + 3);
  // Script runs without the lock, so a callback of any length holds up nobody who needs the item's
  // data.
  lock.Unlock();
  const int rc = CallBack(item, 7, argv);
  if (code <= 0) Forget(item);
  return rc;
}

int Jx_PlatformLoads::OnLoadFileResource(int code, Jx_ResourceItem* item) {
  if (!item) return -1;
  v8::HandleScope scope(v8::Isolate::GetCurrent());
  const bool failed = code != 0 || item->m_nStatusCode != 0;
  Jx_XString text;
  if (failed) {
    ReportFailure("OnLoadFileResource", item, 40000, "PlatformGlobal", true);
    ShowFailureOnSplash(JX_RESKIND_DOWNLOAD);
  } else {
    // An upload's progress texts give way to the server's answer.
    if ((item->GetKind() & 0xFF) == JX_RESKIND_UPLOAD) item->GetData().SetUploadResult();
    item->GetResultText(text, 1);
  }
  // Files have one argument more than texts: the item's name stands third, and the failure
  // arguments move to positions 3 to 6.
  v8::Local<v8::Value> argv[7];
  argv[0] = Number(failed ? -1 : 0);
  argv[1] = failed ? Undefined() : Text(text);
  argv[2] = failed ? Undefined() : Text(item->GetName());
  FailureArgs(failed, item, argv + 3);
  const int rc = CallBack(item, 7, argv);
  Forget(item);
  return rc;
}

int Jx_PlatformLoads::OnLoadFileProgress(int code, Jx_ResourceItem* item) {
  if (!item || code != 4) return -1;
  v8::HandleScope scope(v8::Isolate::GetCurrent());
  Jx_AutoLock lock(item->GetData().GetLock());
  // A progress message that arrives after the load has ended or was canceled finds another state
  // and is dropped.
  if (item->GetState() != JX_RESITEM_PARTIAL) return 0;
  Jx_XString text;
  item->GetResultText(text, 1);
  Jx_XStrArray parts;
  parts.Parse(text.GetData(), u",");
  // The text is a comma list of number pairs, and only the newest pair is reported.
  // "10,100,40,100" has four parts, so script gets 4, three undefined values, 40 and 100. An odd
  // count such as "10,100,40" is an incomplete pair and calls nothing.
  const int n = parts.GetSize();
  if (n < 2 || n % 2 != 0) return 0;
  v8::Local<v8::Value> argv[6] = {Number(4), Undefined(), Undefined(), Undefined(),
                                  Number(static_cast<double>(StrToLongEx(parts[n - 2].GetData()))),
                                  Number(static_cast<double>(StrToLongEx(parts[n - 1].GetData())))};
  lock.Unlock();
  // Progress does not forget the load: the callback is needed again for the final message.
  return CallBack(item, 6, argv);
}

int Jx_PlatformLoads::OnLoadImageResource(int code, Jx_ResourceItem* item) {
  if (!item) return -1;
  v8::HandleScope scope(v8::Isolate::GetCurrent());
  const bool failed = code != 0 || item->m_nStatusCode != 0;
  if (failed) ReportFailure("OnLoadImageResource", item, 40000, "PlatformGlobal", true);
  auto* image = dynamic_cast<Jx_ImageResourceItem*>(item);
  if (image && !failed && image->GetState() != JX_RESITEM_LOADED) {
    // A synchronous load leaves the state to its caller: the image is there
    // for later requests too.
    Jx_AutoLock lock(m_ImageManager.GetLock());
    image->SetState(JX_RESITEM_LOADED);
  }
  int rc = failed ? -1 : 0;
  if (image && image->GetPendingCommands().GetSize() > 0) {
    // Each waiting command gets the image and goes to the render thread
    // with a repaint of its window; no script is called.
    Jx_ArrayT<void*>& commands = image->GetPendingCommands();
    // A command leaves the list before it is handed on, so it is given out once even if the list
    // is touched during the hook. After a failed load the hook gets a null image.
    while (commands.GetSize() > 0) {
      void* command = commands[0];
      commands.Delete(0);
      if (s_pRenderCommandHook)
        s_pRenderCommandHook(command, failed ? nullptr : image->GetImage().Get(), m_Platform.m_nDesignMode);
      else
        DropCommand(command);
    }
  } else {
    Jx_ImageObject* object = image && !failed ? image->GetImage().Get() : nullptr;
    v8::Local<v8::Value> argv[7];
    argv[0] = Number(failed ? -1 : 0);
    argv[1] = Number(object ? object->GetWidth(0) : 0);
    argv[2] = Number(object ? object->GetHeight(0) : 0);
    FailureArgs(failed, item, argv + 3);
    const int called = CallBack(item, 7, argv);
    // A failed load returns -1 even though its callback ran; only a successful one passes the
    // callback's result on.
    if (!failed) rc = called;
  }
  Forget(item);
  return rc;
}

int Jx_PlatformLoads::OnCancelLoadResource(int code, Jx_ResourceItem* item) {
  if (!item) return -1;
  v8::HandleScope scope(v8::Isolate::GetCurrent());
  {
    // The inner block frees the lock before script is called.
    Jx_AutoLock lock(item->GetData().GetLock());
    item->SetState(JX_RESITEM_CANCELED);
  }
  // -9 as first argument is what tells script of a cancel; no status or text comes with it.
  v8::Local<v8::Value> argv[7] = {Number(-9), Undefined(), Undefined(), Undefined(),
                                  Undefined(),  Undefined(), Undefined()};
  const int rc = CallBack(item, 7, argv);
  if (code <= 0) Forget(item);
  return rc;
}

// Taking the completion off the item is what makes it hear only one end. Without one the method
// returns false before touching anything else, and the caller goes on with the script handlers.
bool Jx_PlatformLoads::OnLoadNativeResource(int code, Jx_ResourceItem* item) {
  auto* buffer = dynamic_cast<Jx_BufferResourceItem*>(item);
  Jx_ObjectPtrT<Jx_LoadCompletion> completion = buffer ? buffer->TakeCompletion() : nullptr;
  if (!completion) return false;
  int status = 0;
  Jx_Buffer bytes;
  // Cancel is tested first, so a canceled load ends with -9 even when it also has a failure
  // status.
  if (item->GetState() == JX_RESITEM_CANCELED) {
    status = -9;
  } else if (code != 0 || item->m_nStatusCode != 0) {
    // A failure whose status is 0 gets a status of its own, since 0 would tell the completion that
    // the bytes are good.
    status = item->m_nStatusCode ? item->m_nStatusCode : JX_LOAD_STATUS_FAILED;
  } else if (buffer->GetHolder()) {
    bytes = buffer->GetHolder()->m_Buffer;
    buffer->GetHolder() = new Jx_BufferObject;
  }
  const Jx_XString text = status ? item->m_StatusText : Jx_XString();
  // The load is forgotten before the completion runs, so code in the completion no longer finds it
  // in the pending table. The text and bytes were copied out for that reason.
  Forget(item);
  completion->OnLoadEnded(status, text, bytes);
  return true;
}

int Jx_PlatformLoads::OnLoadHttpRequestResource(int code, Jx_ResourceItem* item) {
  if (!item) return -1;
  v8::HandleScope scope(v8::Isolate::GetCurrent());
  auto* scripted = dynamic_cast<Jx_HttpRequestResourceItem*>(item);
  // The local reference keeps the request object alive past the item's hold on it, which ends when
  // the load is forgotten.
  Jx_ObjectPtrT<Jx_HttpRequestObject> object(scripted ? scripted->GetHttpRequestObject() : nullptr);
  if (object) object->LoadEnded(static_cast<uint32_t>(item->m_nRequestId));
  const bool failed = code != 0 || item->m_nStatusCode != 0;
  Jx_XString text;
  if (failed) {
    ReportFailure("OnLoadHttpRequestResource", item, 40000, "PlatformGlobal", true);
    // The failed answer's own body when the server sent one.
    if (object && object->TakeFailureMark()) item->GetResultText(text, 1);
    // Script gets "Fail" as the text when the failed answer brought no body.
    if (text.IsEmpty()) text = u"Fail";
  } else {
    item->GetResultText(text, 1);
  }
  // An asynchronous request reaches ready state 4 before its callback. When that step returns -1,
  // the callback is not made, and HandleLoadMessage removes the pending entry.
  if (object && object->GetAsync() && object->SetReadyState(4) == -1) return -1;
  const Jx_LoadRequest* request = RequestOf(item);
  // The order differs from the other loads: message id, status and status text come first, the
  // text is fifth and the address sixth. There is no leading 0 or -1; on success the status is the
  // request's own, such as 200.
  v8::Local<v8::Value> argv[6];
  argv[0] = failed ? Text(JxCommFailMessageId(item->m_nStatusCode)) : Undefined();
  argv[1] = failed ? Number(item->m_nStatusCode) : request ? Number(request->m_nStatusCode) : Undefined();
  argv[2] = failed ? Text(item->m_StatusText) : Undefined();
  argv[3] = Undefined();
  argv[4] = Text(text);
  argv[5] = Text(item->GetName());
  const int rc = CallBack(item, 6, argv);
  Forget(item);
  return rc;
}

int Jx_PlatformLoads::HandleLoadMessage(unsigned message, intptr_t value, Jx_Object* object) {
  // This message carries no item, so it has to be handled before the cast below turns it away.
  if (message == JX_WM_IMAGE_REQUEST) {
    RunImageRequests();
    return 0;
  }
  auto* item = dynamic_cast<Jx_ResourceItem*>(object);
  if (!item) return -1;
  // The handlers drop the pending table's reference while the item is still in use; its kind and
  // id are read after they return.
  Jx_ObjectPtrT<Jx_ResourceItem> keep(item);
  const int code = static_cast<int>(value);
  switch (message) {
    case JX_WM_LOAD_COMPLETE:
    case JX_WM_LOAD_ERROR: {
      // Recorded before the handler, so that a script callback can already read the certificate
      // result of its own load.
      RecordCertificateCheck(RequestOf(item));
      int rc = -1;
      switch (item->GetKind() & 0xFF) {
        case JX_RESKIND_IMAGE: rc = OnLoadImageResource(code, item); break;
        case JX_RESKIND_STRING: rc = OnLoadStringResource(code, item); break;
        case JX_RESKIND_DATASET: rc = OnLoadDatasetResource(code, item); break;
        case JX_RESKIND_UPLOAD:
          // An upload sends its progress by the same message as its end; code 4 tells them apart.
          rc = code == 4 ? OnLoadFileProgress(code, item) : OnLoadFileResource(code, item);
          break;
        case JX_RESKIND_DOWNLOAD: rc = OnLoadFileResource(code, item); break;
        case JX_RESKIND_HTTPREQUEST: rc = OnLoadHttpRequestResource(code, item); break;
        case JX_RESKIND_BUFFER:
          // A native load hears it; script's buffers: the item holds the bytes.
          rc = OnLoadNativeResource(code, item) ? 0 : -1;
          break;
        default: break;
      }
      const int kind = item->GetKind() & 0xFF;
      // An upload may only have reported progress, and clearing it here would lose the callback
      // before the end. Dataset handlers forget their loads themselves, and a canceled one is left
      // to the cancel handler.
      if (kind != JX_RESKIND_DATASET && kind != JX_RESKIND_UPLOAD) {
        // A load nobody else ends (a buffer) is forgotten here too.
        item->ReleaseScriptCallback();
        RemovePendingLoad(static_cast<uint32_t>(item->m_nRequestId));
      }
      return rc;
    }
    // The message's value is not passed on: whether a part failed is judged by the item's status
    // alone.
    case JX_WM_LOAD_PARTIAL: return OnProcessDatasetResource(0, item);
    case JX_WM_LOAD_CANCELED:
      // The 0 is no failure code, so the completion hears -9 only because the item's state is
      // already canceled when this message is handled.
      if (OnLoadNativeResource(0, item)) return 0;
      return OnCancelLoadResource(0, item);
    case JX_WM_UNTRUSTED_PRIVATE_CERT: {
      // The changed code is dropped with the copy; a refusal lives on in the item's state and
      // status.
      int copy = code;
      return OnSSLCheckFail(&copy, item);
    }
    default: return -1;
  }
}
