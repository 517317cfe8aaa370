// The platform object's image loads: "data:" image addresses, the image
// objects of loaded addresses, the image requests of other threads, and the
// release of loaded images.
#include "net/jx_platformloads.h"

#include <string>

#include "basic/jx_base64.h"
#include "basic/jx_debugmsg.h"
#include "basic/jx_dir.h"
#include "basic/jx_path.h"
#include "host/jx_logmanager.h"
#include "host/jx_platformglobal.h"
#include "net/jx_cachemanager.h"
#include "render/jx_imageloadinfolist.h"
#include "render/jx_svgdocument.h"

Jx_XString Jx_PlatformLoads::MakeImageViewKey(const Jx_XString& url, int width, int height, const Jx_XString& mode) {
  return Jx_XString::Format(u"%s?size=%dx%d:%s", url.GetData(), width, height,
                            mode.IsEmpty() ? u"none" : mode.GetData());
}

namespace {

// How soon the platform window's timer runs image requests that met a full
// queue.
constexpr uint32_t kImageRequestRetryMs = 20;

bool IsViewMode(const Jx_XString& mode) {
  return mode.CompareNoCase(u"fit") == 0 || mode.CompareNoCase(u"fixaspectratio") == 0;
}

// The "data:" forms of images: prefix, payload Base64 or SVG text.
struct DataPrefix {
  const char16_t* prefix;
  bool base64;
  bool svg;
};
const DataPrefix kDataPrefixes[] = {
    {u"data:image/svg+xml;base64", true, true}, {u"data:image/svg+xml;utf8", false, true},
    {u"data:image/svg+xml", false, true},       {u"data:image;base64", true, false},
    {u"data:image/bmp;base64", true, false},    {u"data:image/png;base64", true, false},
    {u"data:image/jpg;base64", true, false},    {u"data:image/gif;base64", true, false},
    {u"data:image/jpeg;base64", true, false},   {u"data:image/tiff;base64", true, false},
};

// The five predefined XML entities and numeric references, for SVG text.
Jx_XString XmlEntityDecode(const Jx_XString& in) {
  static const struct {
    const char16_t* name;
    const char16_t* text;
  } kEntities[] = {{u"&lt;", u"<"}, {u"&gt;", u">"}, {u"&quot;", u"\""}, {u"&apos;", u"'"}, {u"&amp;", u"&"}};
  Jx_XString out = in;
  for (const auto& e : kEntities) out.Replace(e.name, e.text);
  return out;
}

}  // namespace

namespace {

// The image of a "data:" image address. 0 when the address is none, 1 when
// it is one (`image` null when its payload is no image).
int DecodeDataImage(const Jx_XString& url, Jx_ObjectPtrT<Jx_ImageObject>& image) {
  image = nullptr;
  if (!(url.GetLeft(5) == u"data:")) return 0;
  const DataPrefix* form = nullptr;
  for (const DataPrefix& p : kDataPrefixes) {
    const int n = static_cast<int>(std::char_traits<char16_t>::length(p.prefix));
    if (url.GetLeft(n) == p.prefix) {
      form = &p;
      break;
    }
  }
  const int comma = url.Find(u',');
  if (!form || comma < 0) return 1;
  const Jx_XString payload = url.GetMid(comma + 1);
  Jx_Buffer bytes;
  if (form->base64) {
    bytes = Jx_Buffer::Adopt(Jx_Base64::Decode(payload.GetData(), payload.GetLength()));
  } else {
    const Jx_AString utf8 = Jx_AString::FromXStr(XmlEntityDecode(payload));
    bytes.SetData(utf8.GetData(), utf8.GetLength());
  }
  image = Jx_PlatformLoads::GetImageObject(bytes, form->svg ? u"svg" : u"");
  return 1;
}

}  // namespace

int Jx_PlatformLoads::ServeDataImage(const Jx_XString& url, Jx_ImageResourceItem* item) {
  Jx_ObjectPtrT<Jx_ImageObject> image;
  if (!DecodeDataImage(url, image)) return 0;
  const bool ok = image != nullptr;
  // A payload that is not an image fails the load the way a broken file
  // does: the callback gets the failure arguments.
  if (!ok) {
    item->m_nStatusCode = JX_LOAD_STATUS_FAILED;
    item->m_StatusText = Jx_XString::Format(u"(%u) %s\n", JX_LOAD_STATUS_FAILED, u"the data address holds no image");
    item->SetState(JX_RESITEM_FAILED);
  } else {
    image->SetName(url.GetLeft(64));
    item->SetImage(image);
    item->SetState(JX_RESITEM_LOADED);
  }
  OnLoadImageResource(ok ? 0 : -1, item);
  return 1;
}

Jx_XString Jx_PlatformLoads::LocalImageUrl(const Jx_XString& url) const {
  if (!m_Platform.m_nLocalCopyMode) return url;
  const Jx_XString local = m_Platform.TransCloseLocalPath(url);
  if (local.IsEmpty()) return url;
  const Jx_XString path = Jx_Path::FromFileUrl(local);
  return Jx_Dir::IsExist(path) ? local : url;
}

Jx_ObjectPtrT<Jx_ImageObject> Jx_PlatformLoads::GetImageObject(const Jx_Buffer& bytes, const Jx_XString& type) {
  Jx_ObjectPtrT<Jx_ImageObject> image(new Jx_ImageObject);
  if (!image || bytes.IsEmpty()) return nullptr;
  if (type.CompareNoCase(u"svg") == 0) {
    Jx_ObjectPtrT<Jx_SvgDocument> svg(Jx_SvgDocument::Create(bytes.GetData(), static_cast<size_t>(bytes.GetLength())));
    if (!svg) return nullptr;
    image->SetSvgDocument(svg);
    return image;
  }
  return image->LoadImage(bytes, 0, 0, 0) == 0 ? image : nullptr;
}

Jx_ObjectPtrT<Jx_ImageObject> Jx_PlatformLoads::GetImageObject(const Jx_XString& urlIn, int width, int height,
                                                              const Jx_XString& mode, int flag) {
  if (urlIn.GetLeft(11) == u"data:image/" || urlIn.GetLeft(11) == u"data:image;") {
    Jx_ObjectPtrT<Jx_ImageObject> image;
    DecodeDataImage(urlIn, image);
    return image;
  }
  const Jx_XString url = (flag & 0x40) ? LocalImageUrl(urlIn) : urlIn;
  const Jx_XString key = flag && IsViewMode(mode) ? MakeImageViewKey(url, width, height, mode) : url;
  // The manager's lock keeps the item (and so its image) alive until the
  // image is counted here; a loader thread finishes its image before it
  // marks the item loaded.
  Jx_AutoLock lock(m_ImageManager.GetLock());
  auto* item = static_cast<Jx_ImageResourceItem*>(m_ImageManager.Jx_ResourceManager::GetItem(key));
  if (!item || item->GetState() != JX_RESITEM_LOADED) return nullptr;
  Jx_ObjectPtrT<Jx_ImageObject> image = item->GetImage();
  const bool pixels = image && image->GetImageList() && image->GetImageList()->Count() > 0;
  return pixels || (image && image->GetSvgDocument()) ? image : nullptr;
}

void Jx_PlatformLoads::LoadImageDataAsyncCallback(const Jx_XString& url, void* command) {
  if (!command) return;
  if (url.IsEmpty()) {
    DropCommand(command);
    return;
  }
  {
    Jx_AutoLock lock(m_RequestLock);
    m_ImageRequests.push_back(ImageRequest{url, command});
  }
  Jx_LoadMessageSink* sink = m_pWindowSink.load();
  const int posted = sink ? sink->PostLoadMessageInOrder(JX_WM_IMAGE_REQUEST, 0, nullptr, false, nullptr) : 0;
  if (posted > 0) return;
  // A full queue: the platform window's timer runs the requests soon, once.
  const JX_HWND window = m_ImageManager.GetWindow();
  if (posted < 0 && window && JxPortSetTimer(window, kJxImageRequestTimer, kImageRequestRetryMs, nullptr)) return;
  // No window takes the message: the request is taken back (unless the UI
  // thread has run it meanwhile) and its command freed.
  bool taken = false;
  {
    Jx_AutoLock lock(m_RequestLock);
    for (auto it = m_ImageRequests.begin(); it != m_ImageRequests.end(); ++it) {
      if (it->command == command) {
        m_ImageRequests.erase(it);
        taken = true;
        break;
      }
    }
  }
  if (taken) DropCommand(command);
}

int Jx_PlatformLoads::GetQueuedImageRequestCount() {
  Jx_AutoLock lock(m_RequestLock);
  return static_cast<int>(m_ImageRequests.size());
}

void Jx_PlatformLoads::RunImageRequests() {
  std::vector<ImageRequest> batch;
  {
    Jx_AutoLock lock(m_RequestLock);
    batch.swap(m_ImageRequests);
  }
  for (ImageRequest& r : batch) {
    // A cached image is given to the command at once unless it is marked
    // to be loaded again.
    Jx_ObjectPtrT<Jx_ImageObject> ready = GetImageObject(r.url, 0, 0, Jx_XString(), 0);
    if (ready && !ready->GetNoCache()) {
      if (s_pRenderCommandHook)
        s_pRenderCommandHook(r.command, ready.Get(), m_Platform.m_nDesignMode);
      else
        DropCommand(r.command);
      continue;
    }
    LoadImageData(r.url, JX_CACHELEVEL_DYNAMIC, 1, Jx_XString(), {}, {}, r.command);
  }
}

intptr_t Jx_PlatformLoads::LoadImageData(const Jx_XString& url, int cacheLevel, int async, const Jx_XString& referer,
                                         v8::Local<v8::Value> target, v8::Local<v8::Value> callback, void* command) {
  return LoadImageViewData(url, cacheLevel, async, referer, target, callback, command, 0, 0, Jx_XString());
}

intptr_t Jx_PlatformLoads::LoadImageViewData(const Jx_XString& urlIn, int cacheLevel, int async,
                                             const Jx_XString& referer, v8::Local<v8::Value> target,
                                             v8::Local<v8::Value> callback, void* command, int width, int height,
                                             const Jx_XString& mode) {
  const Jx_XString url = LocalImageUrl(urlIn);
  const bool view = IsViewMode(mode);
  const Jx_XString key = view ? MakeImageViewKey(url, width, height, mode) : url;
  Jx_ObjectPtrT<Jx_ResourceItem> earlier(m_ImageManager.GetItem(key));
  Jx_ObjectPtrT<Jx_ResourceItem> made;
  const bool shared = cacheLevel != JX_CACHELEVEL_NONE && cacheLevel != JX_CACHELEVEL_DYNAMIC;
  const int rc = view ? m_ImageManager.MakeSizedImageItem(key, made, shared ? 1 : 0, width, height, mode)
                      : m_ImageManager.MakeImageItem(key, made, shared ? 1 : 0);
  if (rc != 0 || !made) {
    Jx_LogManager::LogMessage(40000, "PlatformGlobal", u"(LoadImageData) url(%s), cachelevel(%d), async(%d) : MakeItem() Failed",
                              url.GetData(), cacheLevel, async);
    JxDebugMsg(u"LoadImageData: url:%s cachelevel=%d async=%d MakeItem FAIL ~~\n", url.GetData(), cacheLevel, async);
    DropCommand(command);
    return 0;
  }
  auto* item = static_cast<Jx_ImageResourceItem*>(made.Get());
  const uint32_t id = static_cast<uint32_t>(m_Pending.CreateHandleValue());
  RegisterPendingLoad(id, item);
  if (!target.IsEmpty() || !callback.IsEmpty())
    item->SetScriptCallback(JX_RESKIND_IMAGE, this, target, callback, id);
  else
    item->SetRenderCallback(JX_RESKIND_IMAGE, this, id);
  if (command) item->GetPendingCommands().Add(command);
  // A load that ends here without a request: its waiting commands are
  // freed and the load forgotten.
  auto abandon = [this, item]() {
    Jx_ArrayT<void*>& commands = item->GetPendingCommands();
    for (int i = 0; i < commands.GetSize(); ++i) DropCommand(commands[i]);
    commands.RemoveAll();
    Forget(item);
    return 0;
  };
  if (ServeDataImage(url, item)) return 0;
  if (shared) {
    if (m_ImageManager.Request(key, item) != 0) m_ImageManager.AddItem(item);
  } else {
    m_ImageManager.AddItem(item);
  }
  if (item->GetState() == JX_RESITEM_LOADED) {
    if (!async) {
      OnLoadImageResource(0, item);
      return 0;
    }
    Jx_LogManager::LogMessage(40000, "PlatformGlobal",
                              u"(LoadImageData) url(%s), cachelevel(%d), async(%d), state(%d) : resource-item exist",
                              url.GetData(), cacheLevel, async, item->GetState());
    JxDebugMsg(u"LoadImageData: url:%s cachelevel=%d async=%d ResourceItem Exist(%d) ~~\n", url.GetData(), cacheLevel,
               async, item->GetState());
    return id;
  }
  if (view && earlier && width > 0 && height > 0) {
    // The view was loaded before: the new item takes its image.
    Jx_ObjectPtrT<Jx_ImageObject> cut = GetImageObject(url, width, height, mode, 1);
    if (cut) {
      item->SetImage(cut);
      item->SetState(JX_RESITEM_LOADED);
      OnLoadImageResource(0, item);
      return 0;
    }
  }
  if (async && earlier && earlier.Get() != item) {
    if (item->GetState() != JX_RESITEM_NEW) return abandon();
    auto* first = static_cast<Jx_ImageResourceItem*>(earlier.Get());
    const int state = first->GetState();
    if ((state == JX_RESITEM_NEW || state == 2 || state == JX_RESITEM_PARTIAL) && command &&
        first->GetPendingCommands().GetSize() > 0) {
      // One download serves both: the command waits on the first item.
      first->GetPendingCommands().Add(command);
      item->GetPendingCommands().RemoveAll();
      Forget(item);
      return 0;
    }
  }
  if (item->GetState() != JX_RESITEM_NEW) return abandon();
  Jx_LoadParams p = Params(url, cacheLevel, async, referer, Jx_XString(), -1, Jx_XString());
  Jx_ObjectPtrT<Jx_LoadRequest> request;
  Jx_LoadManager* manager = LoadManager();
  const int submitted = SubmitLoadRequest(manager, p, item, &m_ImageManager, this, request);
  if (request) item->SetLoadRequest(request);
  if (submitted == 0 && async) return id;
  // A failed asynchronous submission has posted its failure, which hands
  // the commands on.
  if (async) return 0;
  if (submitted == 0) WaitForRequest(request, Wait::kBlock);
  OnLoadImageResource(submitted, item);
  return 0;
}

int Jx_PlatformLoads::ReleaseImageData(const Jx_XString& url) {
  Jx_ResourceItem* item = m_ImageManager.GetItem(url);
  if (!item || item->IsRetained()) return -1;
  return m_ImageManager.ReleaseItem(url);
}

int Jx_PlatformLoads::ReleaseImageDataAndObject(const Jx_XString& url) {
  Jx_ResourceItem* item = m_ImageManager.GetItem(url);
  if (!item) return -1;
  item->Release(1);
  if (item->IsRetained()) return -1;
  return m_ImageManager.ReleaseItem(url);
}

int Jx_PlatformLoads::ReleaseImageViewDataAndObject(const Jx_XString& url, int width, int height,
                                                    const Jx_XString& mode) {
  return ReleaseImageDataAndObject(IsViewMode(mode) ? MakeImageViewKey(url, width, height, mode) : url);
}

void Jx_PlatformLoads::MakeZombieImageData(const Jx_XString& url) {
  auto* item = static_cast<Jx_ImageResourceItem*>(m_ImageManager.GetItem(url));
  if (item && !item->IsRetained()) m_ImageManager.MakeZombieImage(item);
}
