// What the platform object asks of its loads.
//
// The loads live above the host (in the loading subsystem): they make
// resource items and load requests and call script back when a load ends.
// The platform object holds them through this interface, which the
// loading subsystem implements and installs (Jx_PlatformGlobal::SetLoadLink);
// the platform object deletes them when it is destroyed or they are
// replaced.
//
// Threads: the UI thread.
#ifndef JX_LOADLINK_H
#define JX_LOADLINK_H

#include <cstdint>

class Jx_Buffer;
class Jx_Object;
class Jx_XString;
namespace v8 {
class Value;
template <class T>
class Local;
}  // namespace v8

// Request types of a file transfer: a download into a file, an upload of
// files sent as a multipart form.
enum : int { JX_REQTYPE_UPLOAD_MULTIPART = 0x306, JX_REQTYPE_DOWNLOAD = 7 };

class Jx_LoadLink {
 public:
  virtual ~Jx_LoadLink() = default;
  // 0 when the pending load was found and canceled, else non-zero.
  virtual int CancelLoad(uint32_t id) = 0;
  // The platform window's image purge timer fired.
  virtual void KillZombieImageResource() = 0;
  // A load message of the platform window (the loading subsystem's
  // JX_WM_LOAD_* numbers and JX_WM_UNTRUSTED_PRIVATE_CERT) with its
  // first parameter and the item it carries: the completion handler of the
  // item's kind runs. The handler's result, or -1. Message 3075 carries no
  // item: it runs the image requests other threads queued.
  virtual int HandleLoadMessage(unsigned message, intptr_t value, Jx_Object* item) = 0;
  // A file transfer (Jx_PlatformGlobal::LoadFileUpDownload). The new load's
  // id, or 0 when none was made (a link without transfers makes none).
  virtual intptr_t LoadFileUpDownload(const Jx_XString& url, int cacheLevel, int async, const Jx_XString& referer,
                                      const Jx_Buffer& body, int requestType, v8::Local<v8::Value> target,
                                      v8::Local<v8::Value> callback, const Jx_Buffer* extra,
                                      const Jx_XString* headerLines, const Jx_XString* textBody,
                                      const Jx_Buffer* fileIds);
  // The UI thread is about to block until load workers report (and is done
  // with it): meanwhile no worker may wait for room in its queue, since the
  // UI thread makes none before a worker has finished.
  virtual void BeginLoadWait() {}
  virtual void EndLoadWait() {}
  // The run ends and the load workers are about to be joined: no
  // notification waits for the platform window any more.
  virtual void CloseLoadMessages() {}
};

// A UI-thread wait for load workers, for as long as it lives.
class Jx_LoadWaitScope {
 public:
  explicit Jx_LoadWaitScope(Jx_LoadLink* link) : m_pLink(link) {
    if (m_pLink) m_pLink->BeginLoadWait();
  }
  ~Jx_LoadWaitScope() {
    if (m_pLink) m_pLink->EndLoadWait();
  }
  Jx_LoadWaitScope(const Jx_LoadWaitScope&) = delete;
  Jx_LoadWaitScope& operator=(const Jx_LoadWaitScope&) = delete;

 private:
  Jx_LoadLink* m_pLink;
};

#endif  // JX_LOADLINK_H
