#ifndef JX_PLATFORMLOADS_H
#define JX_PLATFORMLOADS_H

// The platform object's loads: the operations through which script, the
// bootstrap, the style-sheet code and the render code ask for a file, and
// the completion handlers that turn a finished, failed, partial or
// canceled load into a call of the waiting script callback.
//
// The platform object lives below the loading subsystem, so these run
// here, one object per platform object, installed on it as its load link.
// Each load makes an item of its kind, registers it in the pending-load
// table under a fresh 32-bit id, binds the script callback (or the render
// commands of an image) and submits a load request. An asynchronous load
// returns the id and ends through the platform window's messages (2816 to
// 2819, 3376), which the window hands to HandleLoadMessage; a synchronous
// load waits on the UI thread and calls the same handler directly.
//
// Threads: the UI thread (the thread that runs script), except the
// Jx_LoadMessageSink and Jx_LoadHost calls, which load workers make, and
// the calls marked "any thread". The pending-load table and the waiting
// commands of image items are touched on the UI thread only.

#include <atomic>
#include <cstdint>
#include <vector>

#include "basic/jx_array.h"
#include "basic/jx_handlemap.h"
#include "basic/jx_lock.h"
#include "host/jx_bootstraplink.h"
#include "host/jx_loadlink.h"
#include "net/jx_httpstatus.h"
#include "net/jx_httprequestobject.h"
#include "net/jx_loadmessagequeue.h"
#include "net/jx_loadrequest.h"
#include "net/jx_typedresource.h"
#include "port/jx_port_window.h"

class Jx_PlatformGlobal;
class Jx_LoadsBootstrapLink;

// The platform window's message that runs the image requests other threads
// queued (LoadImageDataAsyncCallback) on the UI thread. It carries no item.
enum { JX_WM_IMAGE_REQUEST = 3075 };
// The platform window's timer that runs them instead when that message met
// a full queue: a timer needs no room in the queue.
constexpr uint64_t kJxImageRequestTimer = 65547;

class Jx_PlatformLoads : public Jx_LoadLink, public Jx_LoadHost, public Jx_LoadMessageSink {
 public:
  explicit Jx_PlatformLoads(Jx_PlatformGlobal& platform);
  ~Jx_PlatformLoads() override;
  Jx_PlatformLoads(const Jx_PlatformLoads&) = delete;
  Jx_PlatformLoads& operator=(const Jx_PlatformLoads&) = delete;

  // Makes the loads of the platform object and installs them on it (it
  // owns them from then on), with the bootstrap link over them unless one is
  // installed already. Null when memory ran out.
  static Jx_PlatformLoads* InstallOn(Jx_PlatformGlobal& platform);
  // The loads installed on the platform object; null for none (or a null
  // platform object).
  static Jx_PlatformLoads* Of(Jx_PlatformGlobal* platform);

  // The platform window as the notifications reach it: posts (and sends)
  // the load messages with one reference to the item. Installed by the
  // platform window when it is made; until then no message is posted. Not
  // owned.
  void SetWindowSink(Jx_LoadMessageSink* sink) { m_pWindowSink.store(sink); }
  // The native platform window: carries the image purge timer.
  void SetPlatformWindow(JX_HWND window) { m_ImageManager.SetWindow(window); }
  void SetLoadManager(Jx_LoadManager* manager) { m_pLoadManager = manager; }
  // The sandbox rule applies once the bootstrap is prepared; the start-up
  // side says when.
  void SetBootstrapPrepared(bool prepared) { m_bBootstrapPrepared = prepared; }
  // Start-up: from the bootstrap's download until its modules are in. Arrived
  // modules then tick the bootstrap's module table, and failed loads without
  // a callback (the bootstrap's own) go to the start-error log. Off unless
  // the start-up side turns it on. Any thread.
  void SetStartup(bool startup) { m_bStartup.store(startup); }

  // ---- load operations. Results: the load id of a submitted asynchronous
  // load, 0 when nothing was submitted or the load was synchronous.
  intptr_t LoadStringData(const Jx_XString& url, int cacheLevel, int async, const Jx_XString& referer,
                          const Jx_XString& version, v8::Local<v8::Value> target, v8::Local<v8::Value> callback,
                          int retry, const Jx_XString& headers);
  // A module of the bootstrap: a text loaded asynchronously at the
  // session's cache level, with no callback; `keepAlive` -1 takes the
  // platform object's switch. A load `ahead` of need (the last start's
  // modules checked before the bootstrap names them) leaves the cache as it
  // was when it fails.
  intptr_t LoadModuleText(const Jx_XString& url, const Jx_XString& referer, int retry, int keepAlive,
                          bool ahead = false);
  // A synchronous load hands the bytes to `out`.
  intptr_t LoadBufferData(const Jx_XString& url, int cacheLevel, int async, const Jx_XString& referer,
                          const Jx_XString& version, v8::Local<v8::Value> target, v8::Local<v8::Value> callback,
                          Jx_ObjectPtrT<Jx_BufferObject>* out, int retry, const Jx_XString& headers);
  // The bootstrap file, loaded synchronously: 1 with its bytes in `data`, 0
  // when nothing arrived (the platform object's last load error then holds
  // the status). `result` tells of a private certificate the server showed.
  int LoadBootstrapData(const Jx_XString& url, Jx_Buffer& data, Jx_BootstrapLoadResult& result);
  // Loads the sheet synchronously into the platform object's style store.
  intptr_t LoadCssData(const Jx_XString& url, int type, const Jx_XString& version, v8::Local<v8::Value> target,
                       v8::Local<v8::Value> callback, const Jx_XString& headers);
  // postFormat 0..3 (1: the post text is Base64); resultForm 2 gives the
  // callback an ArrayBuffer.
  intptr_t LoadDataset(const Jx_XString& url, int cacheLevel, int async, const Jx_XString& referer,
                       const Jx_XString& postText, int postFormat, int compress, const Jx_XString& version,
                       v8::Local<v8::Value> target, v8::Local<v8::Value> callback, const Jx_XString& headers,
                       const Jx_Buffer& postBuffer, int resultForm);
  // `command`: a render command waiting for the image (or null); it is
  // handed to the render-command hook once the image is there.
  intptr_t LoadImageData(const Jx_XString& url, int cacheLevel, int async, const Jx_XString& referer,
                         v8::Local<v8::Value> target, v8::Local<v8::Value> callback, void* command);
  intptr_t LoadImageViewData(const Jx_XString& url, int cacheLevel, int async, const Jx_XString& referer,
                             v8::Local<v8::Value> target, v8::Local<v8::Value> callback, void* command, int width,
                             int height, const Jx_XString& mode);
  // A file transfer: a download into the file the body names, or an upload
  // of the files the body (followed by `extra`) lists, as a multipart form
  // (Jx_PlatformGlobal::LoadFileUpDownload). Never served from or stored in
  // the cache.
  intptr_t LoadFileUpDownload(const Jx_XString& url, int cacheLevel, int async, const Jx_XString& referer,
                              const Jx_Buffer& body, int requestType, v8::Local<v8::Value> target,
                              v8::Local<v8::Value> callback, const Jx_Buffer* extra, const Jx_XString* headerLines,
                              const Jx_XString* textBody, const Jx_Buffer* fileIds) override;
  // The script's own request: the item of the script request manager is
  // bound to `object` (which it holds until the load is forgotten), the
  // method is the object's and the cache is never used. The id, also for a
  // synchronous load, which has ended when this returns; 0 when nothing was
  // submitted.
  intptr_t LoadHttpRequestData(const Jx_XString& url, int cacheLevel, int async, const Jx_XString& referer,
                               const Jx_XString& version, v8::Local<v8::Value> target,
                               v8::Local<v8::Value> callback, Jx_HttpRequestObject* object,
                               const Jx_XString& headers, const Jx_XString& textBody);
  // An update file: loaded into the temporary folder only when `version`
  // is newer than the file installed in the target folder, and only when
  // that folder is one the application may write (its alias folders, the
  // personal folder, or a folder the user trusts). Otherwise nothing is
  // loaded and nothing calls back. Always 0.
  intptr_t LoadUpdateData(const Jx_XString& url, const Jx_XString& type, const Jx_XString& version, int cacheLevel,
                          int async, const Jx_XString& referer, const Jx_XString& targetHint,
                          v8::Local<v8::Value> target, v8::Local<v8::Value> callback, const Jx_XString& headers);
  // A load for native code: the bytes of `url` over the road script's loads
  // take (the sandbox rule, the cache at `cacheLevel`, the communication
  // side with its proxy setting and cookie jar), at most `maxBytes` (0: the
  // transfer's default), each attempt bounded by the application's time-out
  // setting, or by `timeout` seconds when that is shorter or the setting is
  // 0 (none; `timeout` 0 adds no bound). `sandboxChecked`: the caller applied the
  // sandbox rule to the address already (and may have asked the user), so
  // the load does not apply it, and ask, again. Always asynchronous:
  // `completion` hears the end once, on the UI thread, through the
  // platform window's messages, also when the load is refused or canceled.
  // The load id (CancelLoad takes it), or 0 when nothing was submitted and
  // nothing will call back (no completion, no platform window).
  intptr_t LoadNativeData(const Jx_XString& url, int cacheLevel, int64_t maxBytes, int timeout, bool sandboxChecked,
                          Jx_LoadCompletion* completion);
  // The file name, the temporary folder and the target folder of an update
  // file. 1, or 0 when the address names no file.
  static int GetUpdateTargetPath(const Jx_XString& url, const Jx_XString& targetHint, const Jx_XString& type,
                                 Jx_XString& fileName, Jx_XString& tempFolder, Jx_XString& targetFolder);

  // How other threads (the pre-render thread of the style code) ask for an
  // image for a render command: the request is queued and
  // JX_WM_IMAGE_REQUEST posted to the platform window, whose procedure
  // hands it to HandleLoadMessage; there, on the UI thread, a cached image
  // (without reload mark) goes to the command at once, else the image is
  // loaded asynchronously for it. A request that cannot be posted frees the
  // command. Any thread.
  void LoadImageDataAsyncCallback(const Jx_XString& url, void* command);
  // Runs the queued image requests. UI thread.
  void RunImageRequests();
  int GetQueuedImageRequestCount();

  // The image object of an address: a "data:image" address decoded anew;
  // otherwise the loaded image of the image manager's entry, whose key is
  // the view key when `fit` is set and the mode is "fit" or
  // "fixaspectratio", else the address (made local first when bit 0x40 of
  // `flag` is set and a local copy exists). Null unless it holds frames or
  // an SVG document. Any thread.
  Jx_ObjectPtrT<Jx_ImageObject> GetImageObject(const Jx_XString& url, int width, int height, const Jx_XString& mode,
                                               int flag);
  // A new image object decoded from the bytes ("svg": an SVG document).
  static Jx_ObjectPtrT<Jx_ImageObject> GetImageObject(const Jx_Buffer& bytes, const Jx_XString& type);

  static Jx_XString MakeImageViewKey(const Jx_XString& url, int width, int height, const Jx_XString& mode);

  // Jx_LoadLink
  int CancelLoad(uint32_t id) override;
  void KillZombieImageResource() override { m_ImageManager.PurgeZombieImages(); }
  int HandleLoadMessage(unsigned message, intptr_t value, Jx_Object* item) override;

  int ReleaseImageData(const Jx_XString& url);
  int ReleaseImageDataAndObject(const Jx_XString& url);
  int ReleaseImageViewDataAndObject(const Jx_XString& url, int width, int height, const Jx_XString& mode);
  void MakeZombieImageData(const Jx_XString& url);

  // ---- pending-load table (holds one reference per entry)
  int RegisterPendingLoad(uint32_t id, Jx_ResourceItem* item);
  void RemovePendingLoad(uint32_t id);
  Jx_ResourceItem* FindPendingLoad(uint32_t id) const;
  int GetPendingLoadCount() const { return m_Pending.GetCount(); }

  // ---- completion handlers: the callback's result, or -1 (no item, no
  // callback, a failed load)
  int OnLoadStringResource(int code, Jx_ResourceItem* item);
  int OnLoadBufferResource(int code, Jx_ResourceItem* item, Jx_ObjectPtrT<Jx_BufferObject>* out);
  int OnLoadDatasetResource(int code, Jx_ResourceItem* item);
  int OnProcessDatasetResource(int code, Jx_ResourceItem* item);
  int OnLoadFileResource(int code, Jx_ResourceItem* item);
  int OnLoadFileProgress(int code, Jx_ResourceItem* item);
  int OnLoadImageResource(int code, Jx_ResourceItem* item);
  int OnCancelLoadResource(int code, Jx_ResourceItem* item);
  int OnLoadHttpRequestResource(int code, Jx_ResourceItem* item);
  int OnSSLCheckFail(int* code, Jx_ResourceItem* item);
  // A native load's end: its completion hears it and the load is
  // forgotten. False for an item of any other load.
  bool OnLoadNativeResource(int code, Jx_ResourceItem* item);

  // An image bound to render commands: each command gets the image and
  // goes to the render thread with a repaint of its window. The render
  // side installs it (the render commands live above this folder); without
  // it the commands are freed unanswered.
  typedef void (*RenderCommandHook)(void* command, Jx_ImageObject* image, int designMode);
  static void SetRenderCommandHook(RenderCommandHook hook) { s_pRenderCommandHook = hook; }
  // Frees a render command that will never run (its request could not be
  // made). Installed by the render side with the delivery hook.
  typedef void (*RenderCommandDropHook)(void* command);
  static void SetRenderCommandDropHook(RenderCommandDropHook hook) { s_pRenderCommandDropHook = hook; }
  // What a synchronous dataset load lets through while it waits, besides
  // paint and cursor messages: the platform window's framework messages
  // whose id is 1793, 1796, 2817 or 2819. The window side, which can read
  // a framework message's id, installs it; without it only paint and
  // cursor messages pass.
  typedef bool (*FrameworkMessageFilter)(const Jx_PortMsg& msg, const uint32_t* ids, int count);
  static void SetFrameworkMessageFilter(FrameworkMessageFilter filter) { s_pFrameworkFilter = filter; }

  Jx_ResourceManager& GetBaseManager() { return m_BaseManager; }
  Jx_ImageResourceManager& GetImageManager() { return m_ImageManager; }
  Jx_BufferResourceManager& GetBufferManager() { return m_BufferManager; }
  Jx_RawImageResourceManager& GetRawImageManager() { return m_RawImageManager; }
  Jx_HttpRequestManager& GetHttpRequestManager() { return m_HttpRequestManager; }

  // Jx_LoadMessageSink (and Jx_LoadHost for the first)
  bool IsStartupDone() override { return !m_bStartup.load(); }
  void SetModuleData(const Jx_XString& url, const Jx_XString& text, int flag, const Jx_ItemLoadLink* link) override;
  bool IsAlive() override;
  int PostLoadMessage(unsigned message, intptr_t value, Jx_ResourceItem* item) override;
  int SendLoadMessage(unsigned message, intptr_t value, Jx_ResourceItem* item) override;
  // In order through m_Posts: a full window queue holds a worker back
  // instead of losing its message.
  uint64_t QueueLoadMessage(unsigned message, intptr_t value, Jx_ResourceItem* item) override;
  int DeliverLoadMessages(uint64_t ticket) override;
  int IsTrustPrivateCert(const Jx_XString& url, const Jx_XString& thumbprint) override;

  // Jx_LoadLink: the UI thread's waits for load workers, and the run's end.
  void BeginLoadWait() override { m_Posts.BeginUiWait(); }
  void EndLoadWait() override { m_Posts.EndUiWait(); }
  void CloseLoadMessages() override { m_Posts.Close(); }

  // Jx_LoadHost
  Jx_XString GetAppDefinitionAddress() override;
  bool IsSandboxActive() override;
  int CheckValidDomain(const Jx_XString& url) override;
  bool IsPreviewMode() override;
  int CanAccessNonPrivate(int ask) override;
  int IsTrustDomain(const Jx_XString& url) override;
  int CallUserConfirm(const Jx_XString& url) override;
  Jx_CacheManager* GetCacheManager() override;
  void EncodeRequest(Jx_XString& url, Jx_ProtocolRequest* request) override;

 private:
  struct Submit;
  // The common road of strings, buffers, datasets and files.
  intptr_t Load(Submit& s);
  Jx_LoadParams Params(const Jx_XString& url, int cacheLevel, int async, const Jx_XString& referer,
                       const Jx_XString& version, int retry, const Jx_XString& headers);
  // How a synchronous request is waited for. In every case nothing of the
  // application runs meanwhile (its messages and the user's input stay
  // queued) while its windows stay alive: the window system's own events
  // (the window manager's pings among them), paints, cursor messages and
  // the framework's refresh and cursor messages run.
  enum class Wait {
    kBlock,
    kPump,  // the framework's load error and cancel messages run too
    // The end of the thread's loop (WM_QUIT: the session's end signal) ends
    // the wait at once, the load canceled: for the bootstrap, which the
    // start waits for.
    kResponsive,
  };
  void WaitForRequest(Jx_LoadRequest* request, Wait wait);
  // A synchronous load that outlived its bound: canceled, and its item
  // fails as a time-out.
  void GiveUpRequest(Jx_LoadRequest* request);
  // An ended load that met a server certificate leaves the check's result
  // in the platform object's SSL state, and a refused certificate's
  // thumbprint text as its description. On the UI thread, which reads them.
  void RecordCertificateCheck(const Jx_LoadRequest* request);
  // Serves a "data:" image address at once. 1 when the address is one.
  int ServeDataImage(const Jx_XString& url, Jx_ImageResourceItem* item);
  // Calls the item's callback on its target (entering the script context
  // when another is entered). -1 without a callback or when it is not a
  // function.
  int CallBack(Jx_ResourceItem* item, int argc, v8::Local<v8::Value>* argv);
  // A failed start-up load shows itself on the splash window, through the
  // bootstrap link (which knows whether there is a splash).
  void ShowFailureOnSplash(int kind);
  // The log, the debugger trace and the tool window; during start-up the
  // bootstrap's own loads go to the start-error log instead of the log.
  void ReportFailure(const char* handler, Jx_ResourceItem* item, int level, const char* category, bool logLine);
  // The pending entry and the script handles go.
  void Forget(Jx_ResourceItem* item);
  // The local copy's "file://" form of an image address when the local
  // mode is on and the file exists there; else the address.
  Jx_XString LocalImageUrl(const Jx_XString& url) const;
  // A render command that will not be answered is freed.
  static void DropCommand(void* command);
  // The process's load manager, for loads made without a manager of their
  // own.
  static Jx_LoadManager& StaticLoadManager();
  // The manager this platform's loads go to: its own, else the process's.
  Jx_LoadManager* LoadManager() { return m_pLoadManager ? m_pLoadManager : &StaticLoadManager(); }
  static Jx_LoadRequest* RequestOf(Jx_ResourceItem* item);

  struct ImageRequest {
    Jx_XString url;
    void* command;
  };

  // The host of a native load whose caller applied the sandbox rule
  // already: these loads, without the rule.
  class CheckedHost : public Jx_LoadHost {
   public:
    explicit CheckedHost(Jx_PlatformLoads& loads) : m_Loads(loads) {}
    bool IsSandboxActive() override { return false; }
    Jx_CacheManager* GetCacheManager() override { return m_Loads.GetCacheManager(); }
    bool IsStartupDone() override { return m_Loads.IsStartupDone(); }
    void EncodeRequest(Jx_XString& url, Jx_ProtocolRequest* request) override { m_Loads.EncodeRequest(url, request); }

   private:
    Jx_PlatformLoads& m_Loads;
  };

  Jx_PlatformGlobal& m_Platform;
  // Read by load workers and by threads that ask for images.
  std::atomic<Jx_LoadMessageSink*> m_pWindowSink{nullptr};
  // The notifications' messages on their way to the window sink, in order.
  Jx_LoadMessageQueue m_Posts{m_pWindowSink};
  Jx_LoadManager* m_pLoadManager = nullptr;
  bool m_bBootstrapPrepared = false;
  std::atomic<bool> m_bStartup{false};
  Jx_ResourceManager m_BaseManager;
  Jx_ImageResourceManager m_ImageManager;
  Jx_BufferResourceManager m_BufferManager;
  Jx_RawImageResourceManager m_RawImageManager;
  Jx_HttpRequestManager m_HttpRequestManager;
  Jx_ObjectHandleMapT<Jx_ResourceItem> m_Pending;
  Jx_LoadsBootstrapLink* m_pBootstrapLink = nullptr;
  CheckedHost m_CheckedHost{*this};
  // Requests of other threads, waiting for the UI thread.
  Jx_ThreadMutex m_RequestLock;
  std::vector<ImageRequest> m_ImageRequests JX_GUARDED_BY(m_RequestLock);
  // Update downloads made in the private folder (UI thread).
  Jx_XStrArray m_HandedDownloads;

  static RenderCommandHook s_pRenderCommandHook;
  static RenderCommandDropHook s_pRenderCommandDropHook;
  static FrameworkMessageFilter s_pFrameworkFilter;
};

#endif  // JX_PLATFORMLOADS_H
