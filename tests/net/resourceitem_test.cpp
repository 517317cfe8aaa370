// Resource items and their managers: what each notification posts to the
// platform window, shared items by name, and the trust question asked
// without the manager's lock held.
#include "net/jx_resourceitem.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

struct Message {
  unsigned id;
  intptr_t value;
  Jx_ResourceItem* item;
  bool operator==(const Message&) const = default;
};

class RecordingSink : public Jx_LoadMessageSink {
 public:
  explicit RecordingSink(Jx_ResourceManager* manager) : m_Manager(manager) {}
  bool IsAlive() override { return alive; }
  int PostLoadMessage(unsigned message, intptr_t value, Jx_ResourceItem* item) override {
    posted.push_back({message, value, item});
    return 1;
  }
  int SendLoadMessage(unsigned message, intptr_t value, Jx_ResourceItem* item) override {
    posted.push_back({message, value, item});
    // The UI thread answers; it must be able to take the manager's lock.
    std::thread ui([this] {
      const bool taken = m_Manager->GetLock().TryLock();
      lockFreeWhileAsked = taken;
      if (taken) m_Manager->GetLock().Unlock();
    });
    ui.join();
    return 1;
  }
  bool IsStartupDone() override { return startupDone; }
  int IsTrustPrivateCert(const Jx_XString&, const Jx_XString&) override { return trusted; }
  void SetModuleData(const Jx_XString& url, const Jx_XString&, int, const Jx_ItemLoadLink*) override { modules.push_back(url.ToUtf8()); }

  Jx_ResourceManager* m_Manager;
  bool alive = true, startupDone = true, lockFreeWhileAsked = false;
  int trusted = 1;
  std::vector<Message> posted;
  std::vector<std::string> modules;
};

struct Fixture {
  Jx_ResourceManager manager;
  RecordingSink sink{&manager};
  Jx_ItemLoadLink link;
  Jx_ObjectPtrT<Jx_ResourceItem> Make(const char16_t* name, int kind) {
    Jx_ObjectPtrT<Jx_ResourceItem> item;
    EXPECT_EQ(manager.MakeItem(name, item), 0);
    item->SetKind(kind);
    item->SetSink(&sink);
    link.manager = &manager;
    return item;
  }
};

TEST(ResourceItemTest, NotificationsPostTheirMessagesAndACancelIsFinal) {
  Fixture f;
  auto data = f.Make(u"http://h/d", JX_RESKIND_DATASET);
  auto upload = f.Make(u"http://h/u", JX_RESKIND_UPLOAD);
  data->OnPartial(&f.link, Jx_Buffer("SSV", 3));  // too short to tell: nothing yet
  EXPECT_EQ(data->GetState(), JX_RESITEM_NEW);
  data->OnPartial(&f.link, Jx_Buffer("SSV\x1e" "a=1\x1e" "b", 9));
  EXPECT_EQ(data->GetState(), JX_RESITEM_PARTIAL);
  upload->OnPartial(&f.link, Jx_Buffer("10,100", 6));
  data->OnComplete(&f.link, Jx_Buffer());
  EXPECT_EQ(data->GetState(), JX_RESITEM_LOADED);
  upload->OnCancel(&f.link, -9, u"canceled");
  upload->OnComplete(&f.link, Jx_Buffer());  // after a cancel: nothing
  upload->OnError(&f.link, 10499, u"late");   // nor this
  EXPECT_EQ(upload->GetState(), JX_RESITEM_CANCELED);
  auto failed = f.Make(u"http://h/f", JX_RESKIND_STRING);
  failed->OnError(&f.link, 404, u"(404) Not Found\n");
  EXPECT_EQ(failed->GetState(), JX_RESITEM_FAILED);
  const std::vector<Message> want = {
      {JX_WM_LOAD_PARTIAL, 0, data},   {JX_WM_LOAD_COMPLETE, 4, upload}, {JX_WM_LOAD_COMPLETE, 0, data},
      {JX_WM_LOAD_CANCELED, -9, upload}, {JX_WM_LOAD_ERROR, 404, failed},
  };
  EXPECT_EQ(f.sink.posted, want);
  // A body that cannot be decoded fails the load, with a manager or without.
  for (Jx_ResourceManager* manager : {&f.manager, static_cast<Jx_ResourceManager*>(nullptr)}) {
    f.sink.posted.clear();
    auto garbled = f.Make(u"http://h/g", JX_RESKIND_STRING);
    Jx_ItemLoadLink link = f.link;
    link.manager = manager;
    link.gzip = true;
    garbled->OnComplete(&link, Jx_Buffer("not gzip", 8));
    EXPECT_EQ(garbled->GetState(), JX_RESITEM_FAILED);
    EXPECT_EQ(f.sink.posted, (std::vector<Message>{{JX_WM_LOAD_ERROR, 10499, garbled}}));
  }
  // A platform shutting down gets nothing; a synchronous load gets its event.
  f.sink.alive = false;
  f.sink.posted.clear();
  auto late = f.Make(u"http://h/l", JX_RESKIND_STRING);
  late->OnComplete(&f.link, Jx_Buffer());
  EXPECT_TRUE(f.sink.posted.empty());
  Jx_SingleEvent done;
  done.Create(true, false);
  Jx_ItemLoadLink sync = f.link;
  sync.synchronous = true;
  sync.completion = &done;
  late->OnComplete(&sync, Jx_Buffer());
  EXPECT_EQ(done.Wait(0), JX_WAIT_OBJECT_0);
}

// The first step that ends a load (completion, failure, cancel) writes the
// outcome; a step after it posts nothing and leaves state, status and text
// as they were, since the UI thread may be reading them for the first
// step's message. A synchronous caller is still woken.
TEST(ResourceItemTest, TheFirstEndOfALoadWinsAndALaterStepWritesNothing) {
  enum Step { kComplete, kError, kCancel };
  auto run = [](Jx_ResourceItem* item, Jx_ItemLoadLink* link, Step step) {
    if (step == kComplete) item->OnComplete(link, Jx_Buffer());
    if (step == kError) item->OnError(link, 404, u"(404) Not Found\n");
    if (step == kCancel) item->OnCancel(link, -1, u"canceled");
  };
  struct Row {
    Step first, then;
    bool synchronous;
    int state, status;
    const char* text;
    std::vector<unsigned> posted;
  } rows[] = {
      {kComplete, kCancel, false, JX_RESITEM_LOADED, 0, "", {JX_WM_LOAD_COMPLETE}},
      {kComplete, kError, false, JX_RESITEM_LOADED, 0, "", {JX_WM_LOAD_COMPLETE}},
      {kError, kCancel, false, JX_RESITEM_FAILED, 404, "(404) Not Found\n", {JX_WM_LOAD_ERROR}},
      {kError, kComplete, false, JX_RESITEM_FAILED, 404, "(404) Not Found\n", {JX_WM_LOAD_ERROR}},
      {kCancel, kError, false, JX_RESITEM_CANCELED, -1, "canceled", {JX_WM_LOAD_CANCELED}},
      // Synchronous: the state stays; the caller reads status and text.
      {kComplete, kCancel, true, JX_RESITEM_NEW, 0, "", {}},
      {kError, kCancel, true, JX_RESITEM_FAILED, 404, "(404) Not Found\n", {}},
      {kCancel, kError, true, JX_RESITEM_NEW, -1, "canceled", {}},
  };
  for (const Row& r : rows) {
    Fixture f;
    auto item = f.Make(u"http://h/s", JX_RESKIND_STRING);
    Jx_SingleEvent done;
    done.Create(false, false);
    Jx_ItemLoadLink link = f.link;
    link.synchronous = r.synchronous;
    link.completion = &done;
    run(item, &link, r.first);
    if (r.synchronous) {
      EXPECT_EQ(done.Wait(0), JX_WAIT_OBJECT_0);
    }
    run(item, &link, r.then);
    if (r.synchronous && r.then != kError) {
      EXPECT_EQ(done.Wait(0), JX_WAIT_OBJECT_0);
    }
    const std::string where = std::to_string(r.first) + " then " + std::to_string(r.then);
    EXPECT_EQ(item->GetState(), r.state) << where;
    EXPECT_EQ(item->m_nStatusCode, r.status) << where;
    EXPECT_EQ(item->m_StatusText.ToUtf8(), r.text) << where;
    std::vector<unsigned> posted;
    for (const Message& m : f.sink.posted) posted.push_back(m.id);
    EXPECT_EQ(posted, r.posted) << where;
  }
  // The caller that gave up waiting fails the load itself; a worker's
  // cancel that comes after that changes nothing.
  Fixture f;
  auto item = f.Make(u"http://h/t", JX_RESKIND_STRING);
  Jx_ItemLoadLink sync = f.link;
  sync.synchronous = true;
  item->FailOnCaller(&f.manager, 12002, u"timed out");
  item->OnCancel(&sync, -1, u"canceled");
  EXPECT_EQ(item->GetState(), JX_RESITEM_FAILED);
  EXPECT_EQ(item->m_nStatusCode, 12002);
  EXPECT_EQ(item->m_StatusText.ToUtf8(), "timed out");
}

TEST(ResourceItemTest, ManagersShareLoadedItemsByName) {
  Fixture f;
  auto first = f.Make(u"app.js", JX_RESKIND_STRING);
  first->GetData().AppendResultText(u"body");
  EXPECT_EQ(f.manager.AddItem(first), 0);
  auto other = f.Make(u"app.js", JX_RESKIND_STRING);
  EXPECT_EQ(f.manager.AddItem(other), 0);  // the present one stays
  EXPECT_EQ(f.manager.GetItem(u"app.js"), first.Get());
  // Still loading: no reuse.
  auto again = f.Make(u"app.js", JX_RESKIND_STRING);
  EXPECT_EQ(f.manager.Request(u"app.js", again), -1);
  first->OnComplete(nullptr, Jx_Buffer());
  f.sink.posted.clear();
  // Loaded: the new item takes its content and completes at once.
  EXPECT_EQ(f.manager.Request(u"app.js", again), 0);
  Jx_XString text;
  again->GetResultText(text, 1);
  EXPECT_EQ(text.ToUtf8(), "body");
  EXPECT_EQ(f.sink.posted, (std::vector<Message>{{JX_WM_LOAD_COMPLETE, 0, again}}));
  EXPECT_EQ(first->GetUseCount(), 2);
  EXPECT_EQ(f.manager.CancelItem(u"app.js"), -1);  // loaded: not canceled
  EXPECT_EQ(f.manager.ReleaseItem(u"app.js"), 0);
  EXPECT_EQ(f.manager.GetItem(u"app.js"), first.Get());
  EXPECT_EQ(f.manager.ClearItem(u"app.js"), 0);  // loaded: removed whatever its count
  EXPECT_EQ(f.manager.GetItem(u"app.js"), nullptr);
  // A failed name is forgotten so that the next load starts afresh.
  auto bad = f.Make(u"bad.js", JX_RESKIND_STRING);
  f.manager.AddItem(bad);
  bad->OnError(&f.link, 10499, u"x");
  EXPECT_EQ(f.manager.Request(u"bad.js", again), -1);
  EXPECT_EQ(f.manager.GetItem(u"bad.js"), nullptr);
  EXPECT_EQ(f.manager.ReleaseItem(u"none"), -1);
}

TEST(ResourceItemTest, UntrustedPrivateCertificateIsAskedWithoutTheManagersLock) {
  Fixture f;
  f.sink.trusted = 0;
  f.link.privateCert = 1;
  auto item = f.Make(u"https://h/app.js", JX_RESKIND_STRING);
  item->OnComplete(&f.link, Jx_Buffer());
  const std::vector<Message> want = {{JX_WM_UNTRUSTED_PRIVATE_CERT, 0, item}, {JX_WM_LOAD_COMPLETE, 0, item}};
  EXPECT_EQ(f.sink.posted, want);
  EXPECT_TRUE(f.sink.lockFreeWhileAsked);
  // Images are never asked; during start-up the module is ticked instead.
  f.sink.posted.clear();
  auto image = f.Make(u"https://h/i.png", JX_RESKIND_IMAGE);
  image->OnComplete(&f.link, Jx_Buffer());
  f.sink.startupDone = false;
  auto module = f.Make(u"https://h/m.js", JX_RESKIND_STRING);
  module->OnComplete(&f.link, Jx_Buffer());
  auto broken = f.Make(u"https://h/b.js", JX_RESKIND_STRING);
  broken->OnError(&f.link, 10499, u"x");
  EXPECT_EQ(f.sink.posted.size(), 3u);
  EXPECT_EQ(f.sink.modules, (std::vector<std::string>{"https://h/m.js", "https://h/b.js"}));
}

}  // namespace
