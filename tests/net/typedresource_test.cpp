// Typed resource items: bytes undone before they are kept, images decoded
// at the size the address asks for, and released images kept in the zombie
// list until the purge or a new request takes them.
#include "net/jx_typedresource.h"

#include <gtest/gtest.h>

#include <vector>

#include "render/jx_imagecodec.h"
#include "render/jx_rawimage.h"

namespace {

// The tests play the loader's part themselves: a manager makes an item, SetKind sets its kind, and
// OnComplete hands it a body as if a download had ended. The result is read back through the
// concrete item type, so each static_cast relies on that manager having made that type. The zombie
// tests put items in the manager's table instead and follow who still holds a reference. NullSink
// is the receiver the items report to, alive at every call and answering 0 to each message.
class NullSink : public Jx_LoadMessageSink {
 public:
  bool IsAlive() override { return true; }
  int PostLoadMessage(unsigned message, intptr_t, Jx_ResourceItem*) override {
    posted.push_back(message);
    return 0;
  }
  int SendLoadMessage(unsigned, intptr_t, Jx_ResourceItem*) override { return 0; }
  std::vector<unsigned> posted;
};

// Failures are recorded with EXPECT because ASSERT returns without a value and does not compile in
// a function that returns one.
Jx_Buffer Png(int width, int height) {
  Jx_RawImage frame;
  EXPECT_TRUE(frame.Create(width, height, 4, 0x80));
  std::vector<uint8_t> bytes;
  EXPECT_TRUE(jx_imagecodec::EncodePng(frame, 96, 96, bytes));
  return Jx_Buffer(bytes.data(), static_cast<int>(bytes.size()));
}

TEST(TypedResourceTest, DecodeSizeFromTheAddress) {
  // Mode and size are expected apart: the stretch row keeps 30 by 20 with mode -1, while the row
  // with 150% ends at mode 0, not -1, and without a size.
  struct Row {
    const char16_t* url;
    const char16_t* viewMode;
    int mode, width, height;
  } rows[] = {
      {u"http://h/a.png", u"", -1, 0, 0},
      {u"http://h/a.png?thumbnailsize=50%", u"", 2, 50, 50},
      {u"http://h/a.png?ThumbnailSize=120x80", u"", 1, 120, 80},
      {u"http://h/a.png?thumbnailsize=50%x150%", u"", 0, 0, 0},
      {u"http://h/a.png?thumbnailsize=50%x40%", u"", 2, 50, 40},
      {u"http://h/a.png?thumbnailsize=120", u"", -1, 0, 0},       // one plain number: nothing
      {u"http://h/a.png?x=1&thumbnailsize=50%", u"", -1, 0, 0},  // not the first key
      {u"http://h/a.png?size=30x20:FIT", u"FIT", 1, 30, 20},
      {u"http://h/a.png?size=30x20:fixaspectratio", u"fixAspectRatio", 2, 30, 20},
      {u"http://h/a.png?size=30x20:stretch", u"stretch", -1, 30, 20},
  };
  for (const Row& r : rows) {
    // Each row is asked with 30 and 20. The plain address and the thumbnail rows expect other
    // numbers, so these arguments must not leak in as a default there.
    const Jx_ImageDecodeSize d = JxImageDecodeSize(r.url, r.viewMode, 30, 20);
    EXPECT_EQ(d.mode, r.mode) << Jx_XString(r.url).ToUtf8();
    EXPECT_EQ(d.width, r.width) << Jx_XString(r.url).ToUtf8();
    EXPECT_EQ(d.height, r.height) << Jx_XString(r.url).ToUtf8();
  }
  // The extension counts in either case and with the query cut off, but `.svgz` is too long and an
  // address that is nothing but the extension is refused.
  EXPECT_TRUE(JxImageUrlIsSvg(u"http://h/LOGO.SVG?v=2"));
  EXPECT_FALSE(JxImageUrlIsSvg(u"http://h/logo.svgz"));
  EXPECT_FALSE(JxImageUrlIsSvg(u".svg"));
}

TEST(TypedResourceTest, BufferItemKeepsTheUndoneBytes) {
  Jx_BufferResourceManager manager;
  NullSink sink;
  const Jx_Buffer plain("hello bytes hello bytes", 23);
  Jx_Buffer lzss, gz;
  ASSERT_EQ(Jx_Compress::EncodeLzss(plain, lzss), 0);
  // LZSS goes inside and gzip outside, so the item has to undo gzip first and LZSS second to get
  // back to the 23 bytes.
  ASSERT_EQ(Jx_Compress::Encode(lzss, gz), 0);
  struct Row {
    Jx_Buffer body;
    bool gzip;
  } rows[] = {{plain, false}, {lzss, false}, {gz, true}};
  for (Row& r : rows) {
    Jx_ObjectPtrT<Jx_ResourceItem> item;
    ASSERT_EQ(manager.MakeItem(u"http://h/b.bin", item), 0);
    item->SetKind(JX_RESKIND_BUFFER);
    item->SetSink(&sink);
    Jx_ItemLoadLink link;
    link.gzip = r.gzip;
    // Only the gzip body comes with a link that says so. The LZSS and the plain body come with
    // none, so the item must tell those two apart by the bytes.
    item->OnComplete(r.gzip ? &link : nullptr, r.body);
    auto* buffer = static_cast<Jx_BufferResourceItem*>(item.Get());
    const Jx_Buffer& kept = buffer->GetHolder()->m_Buffer;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(kept.GetData()), kept.GetLength()), "hello bytes hello bytes");
    EXPECT_EQ(buffer->GetHolder()->GetName().ToUtf8(), "http://h/b.bin");
    EXPECT_EQ(item->GetState(), JX_RESITEM_LOADED);
  }
  // A copy shares the holder; another kind is refused.
  Jx_ObjectPtrT<Jx_ResourceItem> a, b;
  manager.MakeItem(u"x", a);
  manager.MakeItem(u"y", b);
  a->SetKind(JX_RESKIND_BUFFER);
  EXPECT_EQ(b->CopyFrom(a), 0);
  // Comparing the holders' pointers, not their bytes, is what proves the sharing.
  EXPECT_EQ(static_cast<Jx_BufferResourceItem*>(b.Get())->GetHolder().Get(),
            static_cast<Jx_BufferResourceItem*>(a.Get())->GetHolder().Get());
  a->SetKind(JX_RESKIND_STRING);
  EXPECT_EQ(b->CopyFrom(a), -1);
}

TEST(TypedResourceTest, ImageItemDecodesAtTheAskedSize) {
  Jx_ImageResourceManager manager;
  NullSink sink;
  const Jx_Buffer png = Png(40, 20);
  // The second row tells exact scaling from keeping the aspect ratio: 40 by 20 fitted into 10 by
  // 10 would give 10 by 5, but 10 by 10 is expected.
  struct Row {
    const char16_t* url;
    Jx_Buffer body;
    int width, height;
  } rows[] = {
      {u"file:///a.png", png, 40, 20},
      {u"file:///a.png?thumbnailsize=10x10", png, 10, 10},
      {u"file:///bad.png", Jx_Buffer("not an image", 12), 0, 0},
  };
  for (Row& r : rows) {
    Jx_ObjectPtrT<Jx_ResourceItem> item;
    ASSERT_EQ(manager.MakeImageItem(r.url, item, 0), 0);
    item->SetKind(JX_RESKIND_IMAGE);
    item->SetSink(&sink);
    item->OnComplete(nullptr, r.body);
    Jx_ImageObject* image = static_cast<Jx_ImageResourceItem*>(item.Get())->GetImage();
    EXPECT_EQ(image->GetWidth(0), r.width) << Jx_XString(r.url).ToUtf8();
    EXPECT_EQ(image->GetHeight(0), r.height) << Jx_XString(r.url).ToUtf8();
    EXPECT_EQ(item->GetState(), JX_RESITEM_LOADED);  // the handler reports what it holds
  }
  // An SVG address keeps the document, not frames.
  const char* svg = "<svg xmlns='http://www.w3.org/2000/svg' width='8' height='6'><rect width='8' height='6'/></svg>";
  Jx_ObjectPtrT<Jx_ResourceItem> item;
  manager.MakeImageItem(u"file:///i.SVG?v=1", item, 0);
  item->SetKind(JX_RESKIND_IMAGE);
  // No sink was set on this item, so completing must also work without one.
  item->OnComplete(nullptr, Jx_Buffer(svg, static_cast<int>(strlen(svg))));
  Jx_ImageObject* image = static_cast<Jx_ImageResourceItem*>(item.Get())->GetImage();
  ASSERT_NE(image->GetSvgDocument(), nullptr);
  EXPECT_EQ(image->GetWidth(0), 8);
}

TEST(TypedResourceTest, ZombieImagesArePurgedOrRevived) {
  Jx_ImageResourceManager manager;
  // The returned pointer holds no reference: once the local `item` goes, the manager's table keeps
  // the image alive, so the pointer must not be used after a purge drops the entry.
  auto add = [&](const char16_t* name) {
    Jx_ObjectPtrT<Jx_ResourceItem> item;
    EXPECT_EQ(manager.MakeImageItem(name, item, 0), 0);
    item->SetKind(JX_RESKIND_IMAGE);
    EXPECT_EQ(manager.AddItem(item), 0);
    return static_cast<Jx_ImageResourceItem*>(item.Get());
  };
  Jx_ImageResourceItem* a = add(u"a");
  Jx_ImageResourceItem* b = add(u"b");
  manager.MakeZombieImage(a);
  // Handing over `a` again adds no second entry: three calls leave a count of 2.
  manager.MakeZombieImage(a);
  manager.MakeZombieImage(b);
  EXPECT_EQ(manager.GetZombieCount(), 2);
  EXPECT_EQ(a->IsReleased(), 1);
  // A new request takes "a" back.
  EXPECT_EQ(manager.GetItem(u"a"), a);
  EXPECT_EQ(a->IsReleased(), 0);
  EXPECT_EQ(manager.GetZombieCount(), 1);
  // "b" is held by a message on its way: it outlives the first purge.
  Jx_Object::AddRef(b);
  manager.PurgeZombieImages();
  EXPECT_EQ(manager.GetZombieCount(), 1);
  Jx_Object::Release(b);
  // With the extra reference gone this purge may free `b`, so from here on it is only looked up by
  // name.
  manager.PurgeZombieImages();
  EXPECT_EQ(manager.GetZombieCount(), 0);
  // The purge clears the table entry too, not just the zombie list; `a` stays because GetItem
  // revived it.
  EXPECT_EQ(manager.GetItem(u"b"), nullptr);
  EXPECT_EQ(manager.GetItem(u"a"), a);
  // The use count of an image never goes below 0.
  EXPECT_EQ(a->Release(5), 0);
}

TEST(TypedResourceTest, PurgeTimerOnThePlatformWindow) {
  JxPortWndSetBackend(1);
  // Static, because the window procedure below captures nothing and could not reach a plain local.
  static int timers = 0;
  Jx_PortWndClass cls;
  cls.name = u"TypedResourceTestWindow";
  cls.proc = [](JX_HWND h, uint32_t msg, uint64_t w, int64_t l) -> int64_t {
    if (msg == JX_WM_TIMER && w == JX_TIMER_ZOMBIE_IMAGES) ++timers;
    return JxPortDefWindowProc(h, msg, w, l);
  };
  ASSERT_TRUE(JxPortRegisterClass(cls));
  JX_HWND window = JxPortCreateWindow(0, cls.name, u"", 0, 0, 0, 10, 10, nullptr);
  ASSERT_NE(window, nullptr);
  Jx_ImageResourceManager manager;
  manager.SetWindow(window);
  Jx_ObjectPtrT<Jx_ResourceItem> item;
  manager.MakeImageItem(u"z", item, 0);
  manager.AddItem(item);
  manager.MakeZombieImage(static_cast<Jx_ImageResourceItem*>(item.Get()));
  // An outside reference makes the purge pass an image over, as with `b` in the test before, so
  // this one has to go or the count would stay at 1.
  item = nullptr;  // only the table and the zombie entry hold it now
  Jx_PortMsg msg;
  // The purge comes before the dispatch that counts the tick, so once `timers` leaves 0 a purge
  // has already run.
  while (timers == 0 && JxPortGetMessage(&msg, nullptr, 0, 0) > 0) {
    if (msg.message == JX_WM_TIMER) manager.PurgeZombieImages();
    JxPortDispatchMessage(&msg);
  }
  EXPECT_EQ(manager.GetZombieCount(), 0);
  // The purge of the last entry killed the timer.
  EXPECT_FALSE(JxPortKillTimer(window, JX_TIMER_ZOMBIE_IMAGES));
  JxPortDestroyWindow(window);
}

}  // namespace
