#ifndef JX_TYPEDRESOURCE_H
#define JX_TYPEDRESOURCE_H

// Resource items that keep a ready object instead of text: a byte buffer,
// a raw image and a decoded image, each with its manager. The items fill
// their object on the load worker that delivers the body, then complete as
// every item does. The image manager keeps released images for a while (the
// zombie list) so that a new request for the same name takes them back.

#include <cstdint>
#include <utility>

#include "basic/jx_array.h"
#include "basic/jx_object.h"
#include "basic/jx_objectptr.h"
#include "net/jx_resourceitem.h"
#include "port/jx_port_window.h"
#include "render/jx_imageobject.h"
#include "render/rawimageobject.h"

// The platform window's timer that purges released images.
constexpr uint64_t JX_TIMER_ZOMBIE_IMAGES = 65543;

// The loaded bytes; its name is the address they came from.
class Jx_BufferObject : public Jx_Object {
 public:
  Jx_XString GetName() const override { return m_Name; }
  void SetName(const Jx_XString& name) override { m_Name = name; }
  Jx_Buffer m_Buffer;

 private:
  Jx_XString m_Name;
};

// How native code hears of the end of a buffer load it made
// (Jx_PlatformLoads::LoadNativeData): once, on the UI thread. `status` is
// 0 when the bytes came whole, -9 for a canceled load, else the load's
// failure status (an HTTP status, or 10408 for a time-out, 10499 for
// other failures) with its text; `bytes` is empty unless status is 0.
class Jx_LoadCompletion : public Jx_Object {
 public:
  virtual void OnLoadEnded(int status, const Jx_XString& statusText, const Jx_Buffer& bytes) = 0;
};

class Jx_BufferResourceItem : public Jx_ResourceItem {
 public:
  Jx_BufferResourceItem() : m_pHolder(new Jx_BufferObject) {}
  int CopyFrom(const Jx_ResourceItem* other) override;
  int OnComplete(Jx_ItemLoadLink* request, const Jx_Buffer& body) override;
  Jx_ObjectPtrT<Jx_BufferObject>& GetHolder() { return m_pHolder; }
  // A native load's completion (UI thread: set before the load is
  // submitted, taken by the handler that ends it).
  void SetCompletion(Jx_LoadCompletion* completion) { m_pCompletion = completion; }
  Jx_ObjectPtrT<Jx_LoadCompletion> TakeCompletion() { return std::move(m_pCompletion); }

 private:
  Jx_ObjectPtrT<Jx_BufferObject> m_pHolder;
  Jx_ObjectPtrT<Jx_LoadCompletion> m_pCompletion;
};

// The pixels are made from the bytes by the completion handler, not here.
class Jx_RawImageResourceItem : public Jx_ResourceItem {
 public:
  Jx_RawImageResourceItem() : m_pHolder(new RawImageObject) {}
  int CopyFrom(const Jx_ResourceItem* other) override;
  int OnComplete(Jx_ItemLoadLink* request, const Jx_Buffer& body) override;
  Jx_ObjectPtrT<RawImageObject>& GetHolder() { return m_pHolder; }
  // The bytes the load delivered (gzip undone).
  Jx_Buffer m_Bytes;

 private:
  Jx_ObjectPtrT<RawImageObject> m_pHolder;
};

class Jx_ImageResourceItem : public Jx_ResourceItem {
 public:
  Jx_ImageResourceItem() : m_pImage(new Jx_ImageObject) {}
  int CopyFrom(const Jx_ResourceItem* other) override;
  // The use count never goes below 0.
  int Release(int n) override;
  int OnComplete(Jx_ItemLoadLink* request, const Jx_Buffer& body) override;
  void SetRetain(int retain) override { m_bRetain = retain; }
  int IsRetained() override { return m_bRetain; }
  void SetReleased(int released) { m_bReleased = released; }
  int IsReleased() const { return m_bReleased; }
  void SetViewSize(int width, int height) {
    m_nViewWidth = width;
    m_nViewHeight = height;
  }
  int HasViewSize() const { return m_nViewWidth > 0 && m_nViewHeight > 0 ? 1 : 0; }
  void SetViewMode(const Jx_XString& mode) { m_ViewMode = mode; }
  const Jx_XString& GetViewMode() const { return m_ViewMode; }
  int GetViewWidth() const { return m_nViewWidth; }
  int GetViewHeight() const { return m_nViewHeight; }

  Jx_ObjectPtrT<Jx_ImageObject>& GetImage() { return m_pImage; }
  void SetImage(Jx_ImageObject* image) { m_pImage = image; }
  // Render commands waiting for the image (not owned here: the completion
  // handler hands each on to the render thread). UI thread.
  Jx_ArrayT<void*>& GetPendingCommands() { return m_PendingCommands; }

 private:
  Jx_ObjectPtrT<Jx_ImageObject> m_pImage;
  int32_t m_bRetain = 0;
  int32_t m_bReleased = 0;
  int32_t m_nViewWidth = 0, m_nViewHeight = 0;
  Jx_XString m_ViewMode;
  Jx_ArrayT<void*> m_PendingCommands;
};

// How an image address asks to be decoded: mode -1 at its own size, 0 at
// its own size (a percentage out of range), 1 fitted into w x h, 2 keeping
// its aspect ratio at w x h (percent or pixels). The "?size=" key of a
// sized view takes the view's size and mode; a query that begins with
// "thumbnailsize=" takes its value ("50%", "120x80", "50%x40%").
struct Jx_ImageDecodeSize {
  int mode = -1;
  int width = 0;
  int height = 0;
};
Jx_ImageDecodeSize JxImageDecodeSize(const Jx_XString& url, const Jx_XString& viewMode, int viewWidth,
                                     int viewHeight);
// Whether the address's path (before any "?") names an SVG file.
bool JxImageUrlIsSvg(const Jx_XString& url);

class Jx_ZombieImageEntry : public Jx_Object {
 public:
  Jx_ObjectPtrT<Jx_ImageResourceItem> m_pItem;
  int64_t m_nReleaseTime = 0;  // seconds since 1970
};

class Jx_BufferResourceManager : public Jx_ResourceManager {
 public:
  Jx_ResourceItem* CreateResourceItem() override { return new Jx_BufferResourceItem; }
};

class Jx_RawImageResourceManager : public Jx_ResourceManager {
 public:
  Jx_ResourceItem* CreateResourceItem() override { return new Jx_RawImageResourceItem; }
};

class Jx_ImageResourceManager : public Jx_ResourceManager {
 public:
  Jx_ImageResourceManager() = default;
  ~Jx_ImageResourceManager() override;

  Jx_ResourceItem* CreateResourceItem() override { return new Jx_ImageResourceItem; }
  // The base lookup; a released item is revived first.
  Jx_ResourceItem* GetItem(const Jx_XString& name) override;
  int MakeSizedImageItem(const Jx_XString& name, Jx_ObjectPtrT<Jx_ResourceItem>& out, int retain, int width,
                         int height, const Jx_XString& mode);
  int MakeImageItem(const Jx_XString& name, Jx_ObjectPtrT<Jx_ResourceItem>& out, int retain);

  // Keeps an item its users let go of until the purge; a second call for
  // the same name does nothing.
  void MakeZombieImage(Jx_ImageResourceItem* item);
  // Drops the entries whose delay has passed (oldest first); an entry whose
  // item is still held by a load or a message stays for a later purge.
  void PurgeZombieImages();
  void ReviveImage(Jx_ImageResourceItem* item);
  int GetZombieCount();

  // The platform window that carries the purge timer (not owned).
  void SetWindow(JX_HWND window) { m_hWindow = window; }
  JX_HWND GetWindow() const { return m_hWindow; }
  int GetReleaseDelay() const { return m_nReleaseDelay; }

 private:
  Jx_StringMapT<Jx_ObjectPtrT<Jx_ZombieImageEntry>> m_Zombies;
  int32_t m_nReleaseDelay = 0;
  JX_HWND m_hWindow = nullptr;
};

#endif  // JX_TYPEDRESOURCE_H
