// The base of the service objects that script holds and device commands
// work on (virtual files, and the database, dialog and socket objects that
// build on the same road).
//
// Lifetimes: the script wrapper holds one reference; every queued command,
// confirmation request and result record holds one more, so an object that
// script dropped (or destroyed) stays valid until the last of them is
// done. DetachWrapper makes a destroyed object's wrapper harmless: later
// calls with it find no native object.
//
// Locking: every operation on the object runs under its operation lock
// (OperationLock), whether a command runs on "dv-dapi" or synchronously on
// the script thread, so file positions, read-ahead buffers and connections
// are never used by two threads at once. The lock is recursive: a
// synchronous operation that asks the user finishes through its reply
// command on the same thread.
//
// Script references: the receiver and the two callbacks live on the
// script wrapper, where the collector traces them, so callbacks that refer
// to their own object make no cycle through native code: an object that
// script no longer reaches is collected (and closes what it holds) like
// any script object. While a request of the object is under way (a command
// queued or running, its result on the way, a socket connected) the object
// holds its wrapper strongly, so the callbacks are there when the result
// arrives; the hold ends with the last of them. The hold is taken and
// dropped on the script thread; a request that ends on another thread
// leaves that to the script thread's next device result.
//
// The end of the run: CloseAllForEnd closes what every living object holds
// (databases, files, sockets), whatever script still refers to, so that
// nothing waits for a collection that may never come.
#ifndef JX_DEVICESERVICEOBJECT_H
#define JX_DEVICESERVICEOBJECT_H

#include <atomic>

#include "basic/jx_lock.h"
#include "basic/jx_objectptr.h"
#include "basic/jx_v8wrapobject.h"
#include "basic/jx_xstring.h"

class Jx_DeveiceAPIEventInfo;
class Jx_PlatformGlobal;
class Jx_Window;

class Jx_DeviceServiceObject : public Jx_V8WrapObject {
 public:
  Jx_DeviceServiceObject();
  ~Jx_DeviceServiceObject() override;

  void SetPlatformGlobal(Jx_PlatformGlobal* platform) { m_pPlatformGlobal = platform; }
  Jx_PlatformGlobal* GetPlatformGlobal() const { return m_pPlatformGlobal; }
  // The hidden platform window of a platform object (the receiver of every
  // result), or null.
  static Jx_Window* PlatformWindowOf(Jx_PlatformGlobal* platform);
  Jx_Window* GetPlatformWindow() const { return PlatformWindowOf(m_pPlatformGlobal); }

  // 1: requests are queued for "dv-dapi"; any other value: they run at
  // once on the script thread.
  int set_async(int async) {
    m_nAsync = async;
    return 0;
  }
  int get_async() const { return m_nAsync; }

  Jx_ThreadMutex& OperationLock() JX_RETURN_CAPABILITY(m_OpLock) { return m_OpLock; }

  // Wraps the object for script (as MakeWrapObject, which takes the object
  // over) and keeps the receiver and both callbacks on the wrapper. Empty
  // when the wrapper cannot be made.
  static v8::Local<v8::Object> Wrap(v8::Isolate* isolate, Jx_DeviceServiceObject* object,
                                    v8::Local<v8::Value> receiver, v8::Local<v8::Value> success,
                                    v8::Local<v8::Value> error);
  // Calls the success (`success` true) or error callback with the receiver
  // as `this`; the script call's result, or 0 when no callback was kept.
  int CallCallback(bool success, int argc, v8::Local<v8::Value>* argv);
  // Script thread: the kept receiver and success callback, for a call that
  // another part of the run makes later (empty handles when none is kept).
  void GetCallbacks(v8::Isolate* isolate, v8::Local<v8::Value>* receiver, v8::Local<v8::Value>* success) const;

  // A holder that keeps the wrapper from the collector while it lives (one
  // per request under way). Taken on the script thread, or on another while
  // a request of the object is already held; dropped on any thread.
  Jx_ObjectPtrT<Jx_Object> HoldWrapper();
  // Script thread: settles the holds that requests ended on other threads
  // left behind.
  static void SettleHolds();

  // Script thread: the result record of a command on this object (message
  // 1794); the window deletes the record afterwards. The handler's result.
  virtual int OnDeviceResult(Jx_DeveiceAPIEventInfo* record);

  // Asks the platform object for the user's decision (message `id`, 2048 or
  // 2050) with a request of confirm kind 0: sent when `sync`, else posted.
  // 0 when the request went out, -1 when it could not (no window, closing).
  int AskUser(unsigned id, const Jx_XString& text, int word1, int word2, int sync);

  // Clears the native object out of a wrapper, so that script holding it
  // can no longer reach the object. The object itself goes when its last
  // holder lets go.
  static void DetachWrapper(v8::Local<v8::Value> wrapper);

  // The end of the run (script thread, once the device threads have ended
  // and while the engine still runs): every living object closes what it
  // holds and lets its wrapper go.
  static void CloseAllForEnd();

 protected:
  // Closes what the object holds, taking the locks that needs.
  virtual void CloseForEnd();

 private:
  class PendingHold;
  void BeginPending();
  void EndPending();
  // Makes the hold match the count of requests under way (script thread;
  // elsewhere it is left to SettleHolds).
  void UpdateHold();

  Jx_PlatformGlobal* m_pPlatformGlobal = nullptr;
  int m_nAsync = 1;
  // Serialises the operations on the object: the state it keeps safe is
  // the subclasses' (files, read-ahead, library handles), used through
  // whole call sequences, so no member names it.
  Jx_ThreadMutex m_OpLock;
  v8::Isolate* m_pIsolate = nullptr;
  std::atomic<int> m_nPending{0};
  // The wrapper, held strongly while m_nPending is above 0.
  v8::Global<v8::Object> m_Hold;
};

#endif  // JX_DEVICESERVICEOBJECT_H
