// The script's own HTTP request: any method, its own headers and body, and
// the raw answer (body and header block). A request travels the load road
// as a resource of kind 8: its item is bound to the request object, fills
// the object's body and headers on the load worker, and the platform loads'
// completion handler reports the ready state and calls the script back.
//
// Lifetime: the script wrapper holds one reference; every pending load's
// item holds another until the load is forgotten, so an object that script
// drops mid-load stays whole until its load ends.
//
// Threads: the UI thread (script calls and the completion handler), except
// SetResponse, which a load worker calls; the body, the headers and the
// failure mark are guarded by the object's lock.
#ifndef JX_HTTPREQUESTOBJECT_H
#define JX_HTTPREQUESTOBJECT_H

#include <cstdint>

#include "basic/jx_lock.h"
#include "basic/jx_objectptr.h"
#include "basic/jx_v8wrapobject.h"
#include "basic/jx_xstring.h"
#include "net/jx_resourceitem.h"

class Jx_PlatformGlobal;

class Jx_HttpRequestObject : public Jx_V8WrapObject {
 public:
  Jx_HttpRequestObject() = default;
  ~Jx_HttpRequestObject() override;

  void SetPlatform(Jx_PlatformGlobal* platform) { m_pPlatform = platform; }
  Jx_PlatformGlobal* GetPlatform() const { return m_pPlatform; }
  void SetTarget(v8::Local<v8::Value> target);
  void SetCompletionCallback(v8::Local<v8::Value> callback);
  void SetReadyStateCallback(v8::Local<v8::Value> callback);
  v8::Local<v8::Value> GetTarget() const;

  // Starts a load. The pending load's id (non-zero; also for a synchronous
  // load, which has ended when this returns), or 0 when there is no
  // platform or nothing was submitted. A body of exactly "null" sends none.
  uint32_t method_request(const Jx_XString& method, const Jx_XString& url, int async, const Jx_XString& body,
                          v8::Local<v8::Value> target, v8::Local<v8::Value> callback, const Jx_XString& headers);
  // Cancels the object's own pending load. `cancelled` is 1 only when a
  // pending load was found and cancelled. 0.
  int method_abort(int& cancelled);
  // The body as UTF-8 text; flag 0 (text unchanged) before any answer. 0.
  int method_getResponseData(Jx_XString& text, int& flag);
  // The raw header block of the last answer; flag 0 without one. 0.
  int method_getResponseHeader(Jx_XString& text, int& flag);
  // Calls the ready-state callback with (state, undefined) on the target:
  // its result, 0 when it is not a function, -1 when none is set or the
  // call threw.
  int SetReadyState(int state);

  // "content-type" in any case becomes "Content-Type"; a name with neither
  // word becomes empty, "X-Type" becomes "Type".
  static Jx_XString GetParseHeaderID(const Jx_XString& name);

  // The load worker's side: the answer's bytes and header block.
  void SetResponse(const Jx_Buffer& body, const Jx_XString& headers, bool setBody);
  void MarkFailed() {
    Jx_AutoLock lock(m_Lock);
    m_bFailed = 1;
  }
  // The load worker's side, before it reports the load's end: false when
  // script aborted first, and the end is then reported as a cancel. Once
  // it answered true, an abort no longer cancels anything.
  bool ClaimAnswer();
  // The failure mark, cleared by taking it.
  int TakeFailureMark();
  int GetAsync() const { return m_bAsync; }
  const Jx_XString& GetMethod() const { return m_Method; }
  // The load ended (its completion ran): it can no longer be aborted.
  void LoadEnded(uint32_t id) {
    if (m_nPendingLoad == id) m_nPendingLoad = 0;
  }

 private:
  v8::Global<v8::Value> m_Target, m_Completion, m_ReadyState;
  Jx_XString m_Method = u"GET";
  int32_t m_bAsync = 1;
  Jx_ThreadMutex m_Lock;
  Jx_Buffer m_Body JX_GUARDED_BY(m_Lock);
  bool m_bHasBody JX_GUARDED_BY(m_Lock) = false;
  int32_t m_bFailed JX_GUARDED_BY(m_Lock) = 0;
  Jx_PlatformGlobal* m_pPlatform = nullptr;
  Jx_XString m_Headers JX_GUARDED_BY(m_Lock);
  bool m_bHasHeaders JX_GUARDED_BY(m_Lock) = false;
  uint32_t m_nPendingLoad = 0;
  // Who had the last word on the pending load: the worker's answer or
  // script's abort.
  enum { kOpen, kAnswered, kAborted } m_Outcome JX_GUARDED_BY(m_Lock) = kOpen;
};

// The item of a script request: counts its request object until the load
// is forgotten.
class Jx_HttpRequestResourceItem : public Jx_ResourceItem {
 public:
  // UI thread.
  void SetHttpRequestObject(Jx_HttpRequestObject* object);
  // The bound object (UI thread); null once the load is forgotten.
  Jx_HttpRequestObject* GetHttpRequestObject();
  int CopyFrom(const Jx_ResourceItem* other) override;
  int OnComplete(Jx_ItemLoadLink* request, const Jx_Buffer& body) override;
  int OnError(Jx_ItemLoadLink* request, int code, const Jx_XString& text) override;
  // Also lets go of the request object, on the UI thread, so that its
  // script handles are never touched by a load worker.
  void ReleaseScriptCallback() override;

 private:
  // Whether script's abort came before the answer (which then goes).
  bool AbortedFirst();
  // The workers use the object under this lock and never take a reference,
  // so the last one always goes on the UI thread.
  Jx_ThreadMutex m_ObjectLock;
  Jx_ObjectPtrT<Jx_HttpRequestObject> m_pObject JX_GUARDED_BY(m_ObjectLock);
};

class Jx_HttpRequestManager : public Jx_ResourceManager {
 public:
  Jx_ResourceItem* CreateResourceItem() override { return new Jx_HttpRequestResourceItem; }
};

#endif  // JX_HTTPREQUESTOBJECT_H
