#ifndef JX_RESOURCEITEM_H
#define JX_RESOURCEITEM_H

// What a load produces for its caller, and the named tables of them. The
// notifications run on load workers: they record the outcome and post one
// window message to the platform window, whose procedure hands the item to
// the completion handlers on the UI thread. The outcome and the message's
// place in the order of messages are settled under the manager's lock; the
// post itself, which may wait for room in the window's queue, comes after
// the lock is left.

#include <cstdint>

#include "basic/jx_event.h"
#include "basic/jx_lock.h"
#include "basic/jx_object.h"
#include "basic/jx_objectptr.h"
#include "basic/jx_stringmap.h"
#include "basic/jx_xstring.h"
#include "net/jx_receiveddata.h"

class Jx_PortPostCancel;
class Jx_ResourceItem;
class Jx_ResourceManager;
struct Jx_ItemLoadLink;
struct Jx_ProtocolRequest;
struct Jx_ItemScriptHandles;

namespace v8 {
class Value;
template <class T>
class Local;
}  // namespace v8

enum : unsigned {
  JX_WM_LOAD_COMPLETE = 2816,
  JX_WM_LOAD_ERROR = 2817,
  JX_WM_LOAD_PARTIAL = 2818,
  JX_WM_LOAD_CANCELED = 2819,
  JX_WM_UNTRUSTED_PRIVATE_CERT = 3376,
};

enum {
  JX_RESITEM_NEW = 0,
  JX_RESITEM_LOADED = 1,
  JX_RESITEM_PARTIAL = 4,
  JX_RESITEM_FAILED = -1,
  JX_RESITEM_CANCELED = -9,
};

// The platform window as the notifications see it; the host's platform
// object implements it. Both calls hold one reference to the item for the
// message; Send waits until the UI thread has handled it.
class Jx_LoadMessageSink {
 public:
  virtual ~Jx_LoadMessageSink() = default;
  virtual bool IsAlive() = 0;
  // Non-zero when the message was queued.
  virtual int PostLoadMessage(unsigned message, intptr_t value, Jx_ResourceItem* item) = 0;
  virtual int SendLoadMessage(unsigned message, intptr_t value, Jx_ResourceItem* item) = 0;
  // The notifications' ordered hand-over. A notification decides under its
  // manager's lock and posts after leaving it: QueueLoadMessage (under the
  // lock, never waits) keeps the message's place and answers its ticket
  // (0: nothing to deliver); DeliverLoadMessages (no lock held) posts the
  // queued messages in order up to the ticket's, and answers non-zero when
  // that message was queued or will be. A sink without an order of its own
  // posts at once; its ticket is the posting result.
  virtual uint64_t QueueLoadMessage(unsigned message, intptr_t value, Jx_ResourceItem* item) {
    return PostLoadMessage(message, value, item) ? 1 : 0;
  }
  virtual int DeliverLoadMessages(uint64_t ticket) { return ticket ? 1 : 0; }
  // The window's side of that order. With `wait` a full queue is waited out
  // until `cancel` fires (on the window's own thread nothing waits and a
  // full queue still takes the message); without it a full queue refuses
  // at once. 1 queued; 0 refused for good (no window); -1 not queued yet (a
  // full queue, or the cancel): the caller keeps the message and tries again.
  virtual int PostLoadMessageInOrder(unsigned message, intptr_t value, Jx_ResourceItem* item, bool wait,
                                     const Jx_PortPostCancel* cancel) {
    (void)wait;
    (void)cancel;
    return PostLoadMessage(message, value, item) ? 1 : 0;
  }
  // The calling thread is the window's own (the UI thread).
  virtual bool IsWindowThread() { return false; }
  // Start-up is over once the application's modules have arrived.
  virtual bool IsStartupDone() { return true; }
  virtual int IsTrustPrivateCert(const Jx_XString& url, const Jx_XString& thumbprint) {
    (void)url;
    (void)thumbprint;
    return 1;
  }
  // During start-up: a module arrived (or failed; it counts as arrived).
  // `link`: the arrived load's request, whose certificate findings the
  // module keeps (null for a failed or canceled load). A load worker calls
  // it under the resource manager's lock.
  virtual void SetModuleData(const Jx_XString& url, const Jx_XString& text, int flag, const Jx_ItemLoadLink* link) {
    (void)url;
    (void)text;
    (void)flag;
    (void)link;
  }
};

// What a notification needs of the load request that fills the item.
class Jx_QueueObject;
struct Jx_ItemLoadLink {
  Jx_ResourceManager* manager = nullptr;
  Jx_QueueObject* request = nullptr;  // its data list is emptied once taken in
  bool gzip = false;                   // the body came with a gzip content encoding
  Jx_XString postData;                 // a download's target file
  bool synchronous = false;
  Jx_SingleEvent* completion = nullptr;  // set for a synchronous load
  int32_t privateCert = 0;
  Jx_XString thumbprint;
  Jx_ProtocolRequest* protocol = nullptr;  // the adaptor that carried the request, if bound
};

class Jx_ResourceItem : public Jx_Object {
 public:
  Jx_ResourceItem() : m_Data(0) {}
  ~Jx_ResourceItem() override;
  Jx_XString GetName() const override { return m_Name; }
  void SetName(const Jx_XString& name) override { m_Name = name; }

  void SetKind(int kind);
  int GetKind() const { return m_nKind; }
  // The state is read and written by the loading thread (under the
  // manager's lock) and by the UI thread's handlers (under the manager's
  // lock or the item's data lock), so it is atomic, and the loading
  // thread's steps never undo a cancel (AdvanceState).
  int GetState() const { return m_nState.load(); }
  // The UI thread's handlers turn a load into a failure or a cancel.
  void SetState(int state) { m_nState.store(state); }
  void SetSink(Jx_LoadMessageSink* sink) { m_pSink = sink; }
  Jx_LoadMessageSink* GetSink() const { return m_pSink; }
  int GetUseCount() const { return m_nUseCount; }
  void AddUse(int n) { m_nUseCount += n; }
  // The new use count.
  virtual int Release(int n) { return m_nUseCount -= n; }
  virtual int CopyFrom(const Jx_ResourceItem* other);
  // Only image items are ever kept back after their users let go.
  virtual void SetRetain(int retain) { (void)retain; }
  virtual int IsRetained() { return 1; }

  // The script object and function that the completion calls (UI thread,
  // inside the submitting script call). An empty handle leaves its slot
  // empty. The render form keeps no script handle: the image answers the
  // waiting render commands instead.
  void SetScriptCallback(int kind, Jx_LoadMessageSink* sink, v8::Local<v8::Value> target,
                         v8::Local<v8::Value> callback, int64_t id);
  void SetRenderCallback(int kind, Jx_LoadMessageSink* sink, int64_t id);
  // Disposes both handles and lets go of the load request (UI thread).
  virtual void ReleaseScriptCallback();
  // Local handles of the two (empty when not set); UI thread, inside a
  // handle scope.
  v8::Local<v8::Value> GetScriptTarget() const;
  v8::Local<v8::Value> GetScriptCallback() const;
  bool HasScriptCallback() const;
  // The load request that fills the item (a counted Jx_LoadRequest), kept
  // so that a cancel can reach it; null once the load is forgotten.
  void SetLoadRequest(Jx_Object* request);
  Jx_Object* GetLoadRequest() const { return m_pLoadRequest; }

  virtual int OnComplete(Jx_ItemLoadLink* request, const Jx_Buffer& body);
  virtual int OnError(Jx_ItemLoadLink* request, int code, const Jx_XString& text);
  virtual int OnCancel(Jx_ItemLoadLink* request, int code, const Jx_XString& text);
  virtual int OnPartial(Jx_ItemLoadLink* request, const Jx_Buffer& data);

  // Received text and datasets; the UI thread takes the result.
  Jx_ReceivedData& GetData() { return m_Data; }
  int GetResultText(Jx_XString& out, int clear) { return m_Data.GetResultText(out, clear); }
  // The result as bytes (an ArrayBuffer result): the text's UTF-8 form.
  virtual int GetResultBuffer(Jx_Buffer& out, int clear);

  int32_t m_nResultForm = 0;
  int64_t m_nRequestId = 0;
  // How the load ended: written once, by the step that ended it (see
  // ClaimEnd), before its message is posted or its event set; the UI
  // thread reads them when it handles that message or wakes.
  int32_t m_nStatusCode = 0;
  Jx_XString m_StatusText;

  // The UI thread gives up a synchronous load (its time-out): it ends as a
  // failure with this code and text whatever ended it before, and a step
  // that comes later on a worker changes nothing. Takes the manager's lock
  // when there is one.
  void FailOnCaller(Jx_ResourceManager* manager, int code, const Jx_XString& text);

 private:
  friend class Jx_ResourceManager;
  // Queue under the manager's lock (when there is one), Deliver after it;
  // Post is both at once, where no such lock is held or on the UI thread
  // (which never waits for room).
  uint64_t Queue(unsigned message, intptr_t value);
  int Deliver(uint64_t ticket);
  int Post(unsigned message, intptr_t value);
  // One step of the load: the state becomes `to`, except that a failure
  // stays one (unless `to` is a cancel). False, leaving it, when the load
  // was canceled.
  bool AdvanceState(int to);
  // The load's end (a completion, a failure or a cancel) is claimed once:
  // true for the first step that ends it, which alone writes the outcome.
  // A step that loses leaves the state, the status and the text as the
  // winner wrote them: the UI thread may be reading them for the message
  // the winner posted. Under the manager's lock where there is one.
  bool ClaimEnd() { return !m_bEnded.exchange(true); }

  int32_t m_nUseCount = 0;
  std::atomic<int32_t> m_nState{JX_RESITEM_NEW};
  std::atomic<bool> m_bEnded{false};
  int32_t m_nKind = 0;
  Jx_XString m_Name;
  Jx_LoadMessageSink* m_pSink = nullptr;
  Jx_ReceivedData m_Data;
  Jx_ItemScriptHandles* m_pScript = nullptr;
  Jx_Object* m_pLoadRequest = nullptr;
};

class Jx_ResourceManager {
 public:
  Jx_ResourceManager() = default;
  virtual ~Jx_ResourceManager() { ResetContent(); }
  Jx_ResourceManager(const Jx_ResourceManager&) = delete;
  Jx_ResourceManager& operator=(const Jx_ResourceManager&) = delete;

  virtual void ResetContent();
  virtual Jx_ResourceItem* CreateResourceItem() { return new Jx_ResourceItem; }
  virtual int Request(const Jx_XString& name, Jx_ResourceItem* item);
  virtual int MakeItem(const Jx_XString& name, Jx_ObjectPtrT<Jx_ResourceItem>& out);
  virtual int ReleaseItem(const Jx_XString& name);
  virtual int ClearItem(const Jx_XString& name);
  virtual int CancelItem(const Jx_XString& name);
  virtual Jx_ResourceItem* GetItem(const Jx_XString& name);
  virtual int AddItem(Jx_ResourceItem* item);

  Jx_ThreadMutex& GetLock() JX_RETURN_CAPABILITY(m_Lock) { return m_Lock; }

 protected:
  // Takes the entry of `name` out of the table when it holds `item`. 1 or 0.
  int RemoveEntry(const Jx_XString& name, const Jx_ResourceItem* item);

 private:
  int Drop(const Jx_XString& name, bool evenLoaded, bool onlyUnloaded);

  // Guards the table, and (taken through GetLock) the load state of the
  // items, which live in other objects the analysis cannot name.
  Jx_ThreadMutex m_Lock;
  Jx_StringMapT<Jx_ObjectPtrT<Jx_ResourceItem>> m_Items JX_GUARDED_BY(m_Lock);
};

#endif  // JX_RESOURCEITEM_H
