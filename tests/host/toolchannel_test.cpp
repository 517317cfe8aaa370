// Reports to the development tool: the record layout, long traces in
// pieces, source requests and window handles, and a tool that is absent,
// silent or not the user's own.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/test_scratch.h"
#include "host/jx_bootstrap.h"
#include "host/jx_platformglobal.h"
#include "port/jx_port_toolchannel.h"
#include "port/jx_port_window.h"

namespace {

struct Record {
  uint32_t kind;
  std::vector<uint8_t> bytes;
  uint32_t U32(size_t offset) const {
    uint32_t v;
    std::memcpy(&v, bytes.data() + offset, 4);
    return v;
  }
  std::u16string Text(size_t offset, size_t units) const {
    std::u16string s(units, u'\0');
    std::memcpy(s.data(), bytes.data() + offset, units * 2);
    return s;
  }
};

// A development tool listening on the channel of `window`.
class FakeTool {
 public:
  FakeTool(uint64_t window, mode_t mode, bool answers) : m_Answers(answers) {
    Jx_XString path;
    JxPortGetToolChannelPath(window, path);
    m_Path = path.ToUtf8();
    unlink(m_Path.c_str());
    m_Fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, m_Path.c_str(), sizeof(address.sun_path) - 1);
    EXPECT_EQ(bind(m_Fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    chmod(m_Path.c_str(), mode);
    listen(m_Fd, 8);
    m_Thread = std::thread([this] { Serve(); });
  }
  ~FakeTool() {
    m_Stop = true;
    shutdown(m_Fd, SHUT_RDWR);
    m_Thread.join();
    close(m_Fd);
    unlink(m_Path.c_str());
  }
  std::vector<Record> Records() {
    std::lock_guard<std::mutex> lock(m_Mu);
    return m_Records;
  }

 private:
  void Serve() {
    while (!m_Stop) {
      int c = accept(m_Fd, nullptr, nullptr);
      if (c < 0) return;
      uint8_t header[8];
      Record r;
      if (ReadAll(c, header, 8)) {
        uint32_t size;
        std::memcpy(&r.kind, header, 4);
        std::memcpy(&size, header + 4, 4);
        r.bytes.resize(size);
        if (ReadAll(c, r.bytes.data(), size)) {
          {
            std::lock_guard<std::mutex> lock(m_Mu);
            m_Records.push_back(r);
          }
          uint32_t reply = 7;
          if (m_Answers) (void)!write(c, &reply, 4);
        }
      }
      if (!m_Answers) usleep(700 * 1000);  // silent past the sender's patience
      close(c);
    }
  }
  static bool ReadAll(int fd, uint8_t* p, size_t n) {
    while (n) {
      ssize_t got = read(fd, p, n);
      if (got <= 0) return false;
      p += got;
      n -= static_cast<size_t>(got);
    }
    return true;
  }

  std::string m_Path;
  int m_Fd = -1;
  bool m_Answers;
  std::atomic<bool> m_Stop{false};
  std::thread m_Thread;
  std::mutex m_Mu;
  std::vector<Record> m_Records;
};

class ToolChannel : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    setenv("XDG_RUNTIME_DIR", JxTestMakeScratch("toolchannel_test_").c_str(), 1);
  }
  void SetUp() override {
    m_Platform = new Jx_PlatformGlobal;
    m_Platform->m_strAppKey = u"app.key";
    m_Platform->m_hToolWindow = 4242;
  }
  void TearDown() override { delete m_Platform; }
  Jx_PlatformGlobal* m_Platform = nullptr;
};

TEST_F(ToolChannel, LongTraceGoesInFullPiecesThenTheRest) {
  const struct {
    int length;
    std::vector<uint32_t> kinds;
    uint32_t lastLengthField;
  } kCases[] = {
      {5000, {103, 103, 102}, 905},
      {4096, {103, 103, 102}, 1},
      {2048, {103, 102}, 1},  // the terminator of a full piece never lands in the level field
      {10, {102}, 11},
      {0, {102}, 1},
  };
  for (const auto& c : kCases) {
    FakeTool tool(4242, 0600, true);
    std::u16string text;
    for (int i = 0; i < c.length; ++i) text.push_back(static_cast<char16_t>(u'a' + i % 26));
    Jx_XString trace(text);
    EXPECT_EQ(m_Platform->TraceMessage(trace, 1, 255), 0);
    std::vector<Record> records = tool.Records();
    ASSERT_EQ(records.size(), c.kinds.size()) << c.length;
    std::u16string joined;
    for (size_t i = 0; i < records.size(); ++i) {
      const Record& r = records[i];
      EXPECT_EQ(r.kind, c.kinds[i]);
      ASSERT_EQ(r.bytes.size(), 4640u);
      EXPECT_EQ(r.U32(0), static_cast<uint32_t>(getpid()));
      EXPECT_EQ(r.U32(4), 0u);  // no debugger bridge
      EXPECT_EQ(r.U32(8), 8u);
      EXPECT_EQ(r.Text(12, 8), std::u16string(u"app.key\0", 8));
      EXPECT_EQ(r.U32(4632), 1u);
      EXPECT_EQ(r.U32(4636), 255u);
      const uint32_t n = r.U32(532);
      if (r.kind == 103) {
        EXPECT_EQ(n, 2048u);
        joined += r.Text(536, 2048);
      } else {
        EXPECT_EQ(n, c.lastLengthField);
        joined += r.Text(536, n - 1);
        EXPECT_EQ(r.Text(536 + 2 * (n - 1), 1)[0], u'\0');
      }
    }
    EXPECT_EQ(joined, text);
  }
}

TEST_F(ToolChannel, PercentSignsAreDoubledInTheCallersText) {
  Jx_XString text = u"50% done, 100%";
  EXPECT_EQ(m_Platform->TraceMessage(text, 4, 255), 0);  // nobody listens: nothing fails
  EXPECT_EQ(text.ToUtf8(), "50%% done, 100%%");
}

// The tool reads its record's text as a format and gets every "%" doubled;
// the debugger output writes the text as it was given.
TEST_F(ToolChannel, PercentSignsAreDoubledForTheToolOnly) {
  const struct {
    const char16_t* text;
    int level;
    std::u16string record;
    std::string debugger;
  } kCases[] = {
      {u"5%", 4, u"5%%", "5%\n"},
      {u"%s of %d%%", 4, u"%%s of %%d%%%%", "%s of %d%%\n"},
      {u"5%", 1, u"5%%", ""},  // the debugger output shows debug traces only
  };
  for (const auto& c : kCases) {
    FakeTool tool(4242, 0600, true);
    Jx_XString text(c.text);
    testing::internal::CaptureStderr();
    EXPECT_EQ(m_Platform->TraceMessage(text, c.level, 255), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.debugger);
    std::vector<Record> records = tool.Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].Text(536, records[0].U32(532) - 1), c.record);
  }
  // A caller that quotes outside text hands it over as it is.
  FakeTool tool(4242, 0600, true);
  EXPECT_EQ(m_Platform->GetBootstrap()->ParseBootstrap(u"http://srv/boot.json", u"%"), 1004);
  std::vector<Record> records = tool.Records();
  ASSERT_EQ(records.size(), 1u);
  const std::u16string record = records[0].Text(536, records[0].U32(532) - 1);
  EXPECT_NE(record.find(u"'%%'"), std::u16string::npos) << Jx_XString(record).ToUtf8();
  EXPECT_EQ(record.find(u"%%%"), std::u16string::npos);
}

TEST_F(ToolChannel, SourceRequests) {
  FakeTool tool(4242, 0600, true);
  EXPECT_EQ(m_Platform->RequestOpenSource(Jx_XString()), -1);
  EXPECT_EQ(m_Platform->RequestOpenSource(u"file:///app/form.js"), 0);
  std::vector<Record> records = tool.Records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].kind, 104u);
  EXPECT_EQ(records[0].U32(532), 20u);
  EXPECT_EQ(records[0].Text(536, 19), u"file:///app/form.js");
  EXPECT_EQ(records[0].U32(4632), 0u);

  m_Platform->m_hToolWindow = 0;
  EXPECT_EQ(m_Platform->RequestOpenSource(Jx_XString()), 0);
}

TEST_F(ToolChannel, WindowHandlesOnlyWithTheDebuggerBridgeAndTheToolsReply) {
  FakeTool tool(4242, 0600, true);
  EXPECT_EQ(m_Platform->SetupWindowHandleForDebug(0x1234), 0);  // no "-D"
  EXPECT_TRUE(tool.Records().empty());
  m_Platform->m_nDebugMode = 1;
  EXPECT_EQ(m_Platform->SetupWindowHandleForDebug(0), 0);
  EXPECT_EQ(m_Platform->SetupWindowHandleForDebug(0x1234), 7);
  std::vector<Record> records = tool.Records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].kind, 105u);
  EXPECT_EQ(records[0].Text(536, 19), std::u16string(u"0x0000000000001234\0", 19));
  EXPECT_EQ(records[0].U32(532), 19u);
}

TEST_F(ToolChannel, LongKeyIsCutToItsField) {
  FakeTool tool(4242, 0600, true);
  m_Platform->m_strAppKey = Jx_XString(std::u16string(300, u'k'));
  Jx_XString text = u"x";
  m_Platform->TraceMessage(text, 3, 255);
  std::vector<Record> records = tool.Records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].U32(8), 260u);
  EXPECT_EQ(records[0].Text(12, 260), std::u16string(259, u'k') + u'\0');
  EXPECT_EQ(records[0].U32(532), 2u);
}

TEST_F(ToolChannel, ForeignSilentOrAbsentToolsGetNothingAndNothingFails) {
  Jx_XString text = u"hello";
  {
    FakeTool open(4242, 0666, true);  // others could open it: not the user's own
    EXPECT_EQ(m_Platform->TraceMessage(text, 1, 255), 0);
    EXPECT_TRUE(open.Records().empty());
  }
  {
    FakeTool silent(4242, 0600, false);
    m_Platform->m_nDebugMode = 1;
    EXPECT_EQ(m_Platform->SetupWindowHandleForDebug(0x99), 0);  // no answer in time
  }
  uint32_t reply = 0;
  EXPECT_EQ(JxPortSendToolRecord(4242, 102, "x", 1, 500, &reply), -1);  // nobody listens
  EXPECT_EQ(JxPortSendToolRecord(0, 102, "x", 1, 500, &reply), -1);
}

// A socket file that is the user's own, with the right mode, but a tool of
// another user listening behind it (the file can be swapped between the
// check and the connection wherever another user may rename files): the
// peer itself must be the user's. Needs root to listen as someone else.
TEST_F(ToolChannel, ToolOfAnotherUserBehindTheUsersOwnSocketFileGetsNothing) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to listen as another user";
  Jx_XString path;
  JxPortGetToolChannelPath(4242, path);
  const std::string file = path.ToUtf8();
  unlink(file.c_str());
  int listener = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, file.c_str(), sizeof(address.sun_path) - 1);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  ASSERT_EQ(chmod(file.c_str(), 0600), 0);
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The peer's credentials are those of the process that listens.
    if (setgid(65534) != 0 || setuid(65534) != 0 || listen(listener, 4) != 0) _exit(2);
    (void)!write(ready[1], "r", 1);
    pollfd p = {listener, POLLIN, 0};
    if (poll(&p, 1, 3000) <= 0) _exit(0);
    int c = accept(listener, nullptr, nullptr);
    uint8_t byte;
    p = {c, POLLIN, 0};
    _exit(poll(&p, 1, 1000) > 0 && read(c, &byte, 1) == 1 ? 1 : 0);
  }
  char r;
  ASSERT_EQ(read(ready[0], &r, 1), 1);
  Jx_XString text = u"not for another user";
  EXPECT_EQ(m_Platform->TraceMessage(text, 1, 255), 0);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the other user's tool received the record";
  close(ready[0]);
  close(ready[1]);
  close(listener);
  unlink(file.c_str());
}

}  // namespace

namespace {

std::vector<std::u16string> g_studioTexts;
int64_t StudioProc(JX_HWND hwnd, uint32_t msg, uint64_t w, int64_t l) {
  if (msg == 5024) {
    g_studioTexts.emplace_back(reinterpret_cast<const Jx_XString*>(l)->View());
    return 0;
  }
  return JxPortDefWindowProc(hwnd, msg, w, l);
}

// An embedding host's studio window reads each trace through the text's
// address while the message runs; level 4 reaches it only in output modes
// 1 and 2.
TEST_F(ToolChannel, StudioWindowGetsTracesByMessage) {
  ASSERT_TRUE(JxPortWndSetBackend(JX_PORT_WND_HEADLESS));
  Jx_PortWndClass cls;
  cls.name = u"StudioTestClass";
  cls.proc = StudioProc;
  ASSERT_TRUE(JxPortRegisterClass(cls));
  JX_HWND studio = JxPortCreateWindow(0, u"StudioTestClass", nullptr, 0, 0, 0, 10, 10, nullptr);
  ASSERT_NE(studio, nullptr);
  m_Platform->m_hToolWindow = 0;
  Jx_PlatformGlobal::s_hDrovanaStudio = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(studio));
  const struct {
    int level, mode;
    bool sent;
  } kCases[] = {{1, 255, true}, {4, 255, false}, {4, 1, true}, {4, 2, true}, {3, 0, true}};
  for (const auto& c : kCases) {
    g_studioTexts.clear();
    Jx_XString text = u"7% of it";
    m_Platform->TraceMessage(text, c.level, c.mode);
    EXPECT_EQ(g_studioTexts, c.sent ? std::vector<std::u16string>{u"7% of it"} : std::vector<std::u16string>{})
        << c.level << " " << c.mode;
  }
  // A studio handle that is no window any more is harmless.
  JxPortDestroyWindow(studio);
  Jx_XString text = u"late";
  EXPECT_EQ(m_Platform->TraceMessage(text, 1, 255), 0);
  Jx_PlatformGlobal::s_hDrovanaStudio = 0;
}

}  // namespace
