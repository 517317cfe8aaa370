// The platform object's start-up operations that need no script engine,
// against a recording window side: the global-value hand-over file, the
// splash texts and their "none" road, and the private message table.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "basic/jx_dir.h"
#include "basic/jx_file.h"
#include "host/jx_confirmrequest.h"
#include "host/jx_loadlink.h"
#include "host/jx_platformglobal.h"
#include "host/jx_startuplink.h"
#include "port/jx_port_confirm.h"
#include "settings_home.h"
#include "sysutil/jx_systemutil_path.h"

namespace {

// The constructor calls SettingsHome(), so the function's static string is complete before this
// object is. It is therefore destroyed later, and the destructor can still read the path.
SettingsHomeCleanup g_home;

// The window side as the host sees it: records what reaches it.
class RecordingLink : public Jx_StartupLink {
 public:
  int CreatePlatformWindow(Jx_PlatformGlobal*) override { return 0; }
  bool HasPlatformWindow() override { return true; }
  int PostPlatformMessage(unsigned id, const Jx_WndMsgParam&, const Jx_WndMsgParam&, Jx_WndMsgTarget*) override {
    posted.push_back(id);
    return 0;
  }
  // The platform asks HasSplashWindow what is up, so this has to set the flag as a real window
  // side would, not just note the image name.
  void CreateSplashWindow(Jx_PlatformGlobal*, const Jx_XString& name, int) override {
    image = name.ToUtf8();
    splash = true;
  }
  bool HasSplashWindow() override { return splash; }
  bool IsSplashHeld() override { return held; }
  void SetSplashText(const Jx_XString& text) override { texts.push_back(text.ToUtf8()); }
  void HoldSplash() override { held = true; }
  // Clears the flag even for a held splash. If splash is still true after the platform's own
  // close, the platform decided to leave it alone, not this fake.
  void CloseSplashWindow() override { splash = false; }
  void DestroySplashWindow() override { splash = false; }
  void ShowMessageBox(const Jx_XString& text, const Jx_XString&) override { boxes.push_back(text.ToUtf8()); }
  void StartManagers(Jx_PlatformGlobal*, int openCache) override { cacheOpened = openCache; }
  int ResetCacheDatabase(Jx_PlatformGlobal*) override { return 0; }
  void CloseFrameworkWindow(Jx_Object*) override { ++closed; }
  int PreTranslateMessage(Jx_PortMsg*) override { return 0; }
  Jx_ImageObject* FindCachedImage(Jx_PlatformGlobal*, const Jx_XString&) override { return nullptr; }

  std::string image;
  bool splash = false, held = false;
  // cacheOpened starts at -1 because StartManagers passes 0 or 1. A call that did not arrive can't
  // be mistaken for "cache not opened".
  int cacheOpened = -1, closed = 0;
  std::vector<std::string> texts, boxes;
  std::vector<unsigned> posted;
};

class RecordingLoads : public Jx_LoadLink {
 public:
  int CancelLoad(uint32_t) override { return 0; }
  void KillZombieImageResource() override {}
  // Answers 7, which differs from the 0 and -1 of the other paths, so a 7 from WindowMessageProc
  // shows that the message came through here. Message 2816 with value 4 and an object is logged as
  // "2816:4:item".
  int HandleLoadMessage(unsigned message, intptr_t value, Jx_Object* item) override {
    seen.push_back(std::to_string(message) + ":" + std::to_string(value) + (item ? ":item" : ":none"));
    return 7;
  }
  std::vector<std::string> seen;
};

// These are globals because the dialog back end and the answer sink are installed as plain
// functions, which have no object to record into.
std::vector<std::string> g_asked;
int g_answer = 0;
int AnswerDialog(const Jx_ConfirmRequest& request, int& checked) {
  g_asked.push_back(request.message.ToUtf8());
  checked = 0;
  return g_answer;
}

// The field order matters: RecordAnswer fills this by position, and its own parameters come in
// another order, with text before sync.
struct Answer {
  unsigned id;
  int answer, flags, sync;
  std::string text;
};
std::vector<Answer> g_answers;
void RecordAnswer(unsigned id, Jx_Object*, int answer, int flags, const Jx_XString& text, int sync) {
  g_answers.push_back({id, answer, flags, sync, text.ToUtf8()});
}

class StartupTest : public ::testing::Test {
 protected:
  // A new object starts with no references, so AddRef makes the fixture the holder of one, which
  // the Release in TearDown gives back. The cache folder is made here because the tests write
  // files straight into it.
  void SetUp() override {
    m_Platform = new Jx_PlatformGlobal;
    Jx_Object::AddRef(m_Platform);
    m_Platform->SetStartupLink(&m_Link);
    Jx_SystemUtil::ConvertRealPath(u"%CACHE%", Jx_XString(), m_Cache, Jx_XString());
    Jx_Dir::MakeDir(m_Cache);
  }
  // The links are taken off before the release, so the platform has no recorder to call while it
  // goes away.
  void TearDown() override {
    m_Platform->SetStartupLink(nullptr);
    m_Platform->SetLoadLink(nullptr);
    Jx_Object::Release(m_Platform);
  }
  // Adds the slash only where the converted path lacks one. m_Cache must not be empty, since
  // back() needs a last character.
  std::string CacheFile(const char* name) {
    std::string folder = m_Cache.ToUtf8();
    if (folder.back() != '/') folder += '/';
    return folder + name;
  }

  Jx_PlatformGlobal* m_Platform = nullptr;
  RecordingLink m_Link;
  Jx_XString m_Cache;
};

TEST_F(StartupTest, GlobalValueFile) {
  Jx_File::WriteFile(Jx_XString::FromUtf8(CacheFile("gv-word")), "fileword", 8);
  Jx_File::WriteFile(Jx_XString::FromUtf8(CacheFile("gv-empty")), "", 0);
  const std::string outside = SettingsHome() + "/precious.txt";
  Jx_File::WriteFile(Jx_XString::FromUtf8(outside), "keep", 4);
  // A value from the file is joined after the given one with a comma: "cmdword" and "fileword"
  // give "cmdword,fileword". With nothing given there is no leading comma. A failed load returns
  // -1 and leaves the given value as it was.
  const struct {
    const char* name;
    const char* given;  // the "-V" value
    int result;
    const char* values;
  } rows[] = {
      {"", "v", 0, "v"},
      {"gv-word", "cmdword", 0, "cmdword,fileword"},
      {"gv-word", "", 0, "fileword"},
      {"gv-empty", "cmdword", -1, "cmdword"},
      {"gv-missing", "cmdword", -1, "cmdword"},
      // A name that leaves the cache folder is refused: the file it names
      // is neither read nor later deleted.
      {"../../precious.txt", "v", -1, "v"},
  };
  for (const auto& r : rows) {
    // Written again for each row, because a row that has read gv-word deletes it at its end and
    // the next one may need it.
    Jx_File::WriteFile(Jx_XString::FromUtf8(CacheFile("gv-word")), "fileword", 8);
    m_Platform->m_strGlobalValueFile = Jx_XString::FromUtf8(r.name);
    m_Platform->m_strGlobalValue = Jx_XString::FromUtf8(r.given);
    // The state outlasts a row: 1 after a read, 2 after the delete. Back to 0, the next load
    // starts afresh.
    m_Platform->m_nGlobalValueFileState = 0;
    EXPECT_EQ(m_Platform->LoadGlobalValueFile(), r.result) << r.name;
    EXPECT_EQ(m_Platform->m_strGlobalValue.ToUtf8(), r.values) << r.name;
    // The delete answers 0 also when the load failed and there is nothing to remove.
    EXPECT_EQ(m_Platform->DeleteGlobalValueFile(), 0);
  }
  EXPECT_TRUE(Jx_Dir::IsExist(Jx_XString::FromUtf8(outside)));
  // The empty file is still there: its load failed, so the delete that followed left it in place.
  EXPECT_TRUE(Jx_Dir::IsExist(Jx_XString::FromUtf8(CacheFile("gv-empty"))));

  // Read once, the file goes with the next delete.
  m_Platform->m_strGlobalValueFile = u"gv-word";
  m_Platform->m_nGlobalValueFileState = 0;
  ASSERT_EQ(m_Platform->LoadGlobalValueFile(), 0);
  EXPECT_EQ(m_Platform->m_nGlobalValueFileState, 1);
  m_Platform->DeleteGlobalValueFile();
  EXPECT_EQ(m_Platform->m_nGlobalValueFileState, 2);
  EXPECT_FALSE(Jx_Dir::IsExist(Jx_XString::FromUtf8(CacheFile("gv-word"))));
}

TEST_F(StartupTest, SplashTextsAndTheNoneRoad) {
  EXPECT_EQ(m_Platform->CreateSplashWindow(), 0);
  EXPECT_EQ(m_Link.image, "DEFAULT_SPLASH");
  // A number is looked up in the platform's own texts, here 203 for "Initialize Drovana engine";
  // the string overload passes its text through unchanged.
  m_Platform->SetLoadMessage(203);
  m_Platform->SetLoadMessage(Jx_XString(u"own text"));
  EXPECT_EQ(m_Link.texts, (std::vector<std::string>{"Initialize Drovana engine", "own text"}));

  // A held splash keeps its failure text and is not closed.
  m_Platform->ShowStartupText(Jx_XString(u"failed"), 1);
  EXPECT_TRUE(m_Link.held);
  m_Platform->CloseSplashWindow();
  EXPECT_TRUE(m_Link.splash);
  EXPECT_TRUE(m_Link.boxes.empty());

  // "none": no splash, no texts, failure texts in a message box.
  RecordingLink none;
  // This recorder is local to the test, so it must be unhooked before the body ends; TearDown
  // would come too late. The SetStartupLink(nullptr) further down does that.
  m_Platform->SetStartupLink(&none);
  // Given in capitals on purpose: the word is matched whatever its case, and m_strSplashMessage
  // ends up as "none".
  m_Platform->m_strSplashImage = u"NONE";
  EXPECT_EQ(m_Platform->CreateSplashWindow(), 0);
  EXPECT_FALSE(none.splash);
  EXPECT_EQ(m_Platform->m_strSplashMessage.ToUtf8(), "none");
  m_Platform->SetLoadMessage(204);
  m_Platform->ShowStartupText(Jx_XString(u"failed"), 1);
  m_Platform->SetDestroySplashMsg(210);
  EXPECT_TRUE(none.texts.empty());
  // Just the two failure texts arrive, in call order. The progress text 204 is dropped, while 210
  // is looked up by number and shown in full.
  EXPECT_EQ(none.boxes,
            (std::vector<std::string>{"failed", "Failed to load the application. Click the window to exit."}));

  // Without the window side there is no platform window.
  m_Platform->SetStartupLink(nullptr);
  EXPECT_EQ(m_Platform->CreatePlatformWindow(), -1);
}

// Three calls on one platform: no key gives 0, the key "app" gives 1, and design mode gives 0
// again although the key is still set.
TEST_F(StartupTest, StartManagersOpensTheCacheOnlyWithAKeyOutsideDesignMode) {
  m_Platform->StartManagers();
  EXPECT_EQ(m_Link.cacheOpened, 0);
  m_Platform->m_strAppKey = u"app";
  m_Platform->StartManagers();
  EXPECT_EQ(m_Link.cacheOpened, 1);
  m_Platform->m_nDesignMode = 1;
  m_Platform->StartManagers();
  EXPECT_EQ(m_Link.cacheOpened, 0);
}

TEST_F(StartupTest, PrivateMessageTable) {
  auto* loads = new RecordingLoads;
  m_Platform->SetLoadLink(loads);
  Jx_Object* item = new Jx_Object;
  // The test keeps its own reference, so the item survives when the parameters are cleared, and a
  // count of 1 after the call means that nothing else still holds it.
  Jx_Object::AddRef(item);
  const struct {
    unsigned id;
    int result;
  } rows[] = {{2816, 7}, {2817, 7}, {2818, 7}, {2819, 7}, {3376, 7}, {1234, 0}, {3072, 0}, {2560, 0}};
  for (const auto& r : rows) {
    Jx_WndMsgParam p1, p2;
    p1.SetValue(4);
    p2.SetObject(item);
    EXPECT_EQ(m_Platform->WindowMessageProc(r.id, std::move(p1), std::move(p2)), r.result) << r.id;
    // Every path clears both parameters: the item is let go.
    EXPECT_EQ(Jx_Object::GetRefCount(item), 1) << r.id;
  }
  // Five entries for eight messages: 1234, 3072 and 2560 answered 0 without reaching the load
  // link.
  EXPECT_EQ(loads->seen, (std::vector<std::string>{"2816:4:item", "2817:4:item", "2818:4:item", "2819:4:item",
                                                   "3376:4:item"}));
  // 3073 closes the window it carries.
  Jx_WndMsgParam p1, p2;
  p2.SetObject(item);
  m_Platform->WindowMessageProc(3073, p1, p2);
  EXPECT_EQ(m_Link.closed, 1);
  Jx_Object::Release(item);

  // Without loads a load message answers -1.
  m_Platform->SetLoadLink(nullptr);
  Jx_WndMsgParam a, b;
  // The -1 tells a load message that found no link from an unknown message, which answers 0.
  EXPECT_EQ(m_Platform->WindowMessageProc(2816, a, b), -1);
}

TEST_F(StartupTest, FileAndDatabaseConfirmations) {
  // Both hooks are set outside the platform object, so TearDown does not undo them; the test
  // resets them itself at the end.
  JxPortSetConfirmBackEnd(&AnswerDialog);
  JxSetConfirmAnswerSink(&RecordAnswer);
  auto ask = [&](unsigned id, const char* text, int word1, int word2) {
    auto* request = new Jx_UserConfirmRequest;
    request->m_strText = Jx_XString::FromUtf8(text);
    // What the two words mean depends on the message. For 2048 the first holds the flag bits and
    // the second the synchronous flag; for 2050 the first is the synchronous flag, so 1 and 0
    // there give sync 1.
    request->m_nWord1 = word1;
    request->m_nWord2 = word2;
    Jx_WndMsgParam p1, p2;
    p2.SetObject(request);
    return m_Platform->WindowMessageProc(id, p1, p2);
  };
  const int two = JX_CONFIRM_TWO_PATHS;
  const struct {
    unsigned id;
    const char* text;
    int word1, word2, answer;
    // asked counts the dialogs and carried is the answer passed on. With two paths and answer 0,
    // one dialog is shown and 0 carried; with answer 1, both are shown and a single 1 is carried.
    size_t asked;
    int carried, sync;
  } rows[] = {
      // Two paths: a refusal of the first is final, the second is not asked.
      {2048, "/a/one|/b/two", two, 0, 0, 1, 0, 0},
      {2048, "/a/one|/b/two", two, 1, 1, 2, 1, 1},
      // One path (the bit off): one question for the whole text.
      {2048, "/a/one|/b/two", 0, 0, 1, 1, 1, 0},
      // A database request holds the synchronous flag first.
      {2050, "/db/x.db", 1, 0, 1, 1, 1, 1},
  };
  for (const auto& r : rows) {
    g_asked.clear();
    g_answers.clear();
    g_answer = r.answer;
    // The result is 0 for a refusal too; the user's answer travels through the sink instead.
    EXPECT_EQ(ask(r.id, r.text, r.word1, r.word2), 0);
    EXPECT_EQ(g_asked.size(), r.asked) << r.text;
    // Two dialogs still make one answer. This must hold before the lines below read g_answers[0].
    ASSERT_EQ(g_answers.size(), 1u);
    EXPECT_EQ(g_answers[0].id, r.id);
    EXPECT_EQ(g_answers[0].answer, r.carried);
    EXPECT_EQ(g_answers[0].sync, r.sync);
    // The sink gets the whole text with its "|", not the single path that was asked about.
    EXPECT_EQ(g_answers[0].text, r.text);
  }
  // A parameter no service sent asks nothing.
  g_asked.clear();
  g_answers.clear();
  Jx_WndMsgParam p1, p2;
  // A plain Jx_Object is not a Jx_UserConfirmRequest, so the message is answered with 0 and
  // neither the dialog nor the sink is called.
  p2.SetObject(new Jx_Object);
  EXPECT_EQ(m_Platform->WindowMessageProc(2048, p1, p2), 0);
  EXPECT_TRUE(g_asked.empty());
  EXPECT_TRUE(g_answers.empty());
  JxSetConfirmAnswerSink(nullptr);
  JxPortSetConfirmBackEnd(nullptr);
}

}  // namespace
