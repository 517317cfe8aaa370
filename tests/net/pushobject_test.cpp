#include "common/test_scratch.h"
#include "net/jx_pushobject.h"

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "common/test_isolate.h"
#include "net/jx_jobqueue.h"
#include "push_testutil.h"

namespace {

const char kLayout[] =
    "<Message_Layout>"
    "<message id='NOTI'><f id='x' key='true'/><f id='y' check='1'/></message>"
    "<message id='EMPTY'/>"
    "<Svc id='noti'><f id='other'/></Svc>"
    "<message id='QUIET' noreg='TRUE'><f id='v'/></message>"
    "</Message_Layout>";

// Script side: every callback writes a line into `log`.
const char kHarness[] = R"(
var log = [];
var servers = [];
function pick() { return servers.length ? servers.shift() : null; }
function onTelvo(r) {
  log.push('telvo ' + r.type + ' ' + (r.action || '-') + ' ' + (r.msgid || '-') + ' ' +
           r.datalist.map(function (d) { return d.id + '=' + d.item + (d.key ? '*' : '') +
                                                 (d.checkfield ? '/' + d.checkfield : ''); }).join(','));
}
function onSuccess() {
  var a = Array.prototype.slice.call(arguments);
  if (a.length == 6 && a[5]) a[5] = JSON.stringify(a[5]);
  if (a.length == 7) a = a.slice(0, 2);
  log.push('ok ' + a.join('|'));
}
function onError() { log.push('err ' + Array.prototype.join.call(arguments, '|')); }
function onKeep(n) { if (n == 2) log.push('keep ' + n); }
function has(line) { return log.indexOf(line) >= 0; }
)";

class PushClient : public JxTestScriptSuite {
 protected:
  static void SetUpTestSuite() {
    JxTestScriptSuite::SetUpTestSuite();
    GetPushJobManager()->Start(1);
    Jx_PushObject::SetWindowSender(&JxPushTestWindow::Send);
  }
  static void TearDownTestSuite() {
    JxPushTestWindow::Get().Close();
    GetPushJobManager()->Stop(-1);
    JxTestScriptSuite::TearDownTestSuite();
  }
  void SetUp() override {
    EnterIsolate();
    EnterContext();
    Run(kHarness);
    JxPushTestWindow::Get().Open();
    m_Client = new Jx_PushObject(reinterpret_cast<JX_HWND>(uintptr_t{1}));
    m_Client->SetCallOnTelvo(Run("onTelvo"));
    m_Client->SetCallOnSuccess(Run("onSuccess"));
    m_Client->SetCallOnError(Run("onError"));
    m_Client->SetCallOnKeepAlive(Run("onKeep"));
    m_Client->SetCallGetRandomIPInfo(Run("pick"));
    m_Client->SetTimeout(10);
    m_Client->SetConnectArgs(u"u1", u"s1", u"p1");
    ASSERT_TRUE(m_Client->ParseLayout(Jx_Buffer(kLayout, sizeof kLayout - 1)));
  }
  void TearDown() override {
    m_Client->Shutdown();
    JxPushTestWindow::Get().Close();
    m_Client = nullptr;
    LeaveScript();
  }
  void AddServer(int port, const char* type = "tcp") {
    Run(("servers.push({type: '" + std::string(type) + "', ip: '127.0.0.1', port: " + std::to_string(port) + "})")
            .c_str());
  }
  bool Has(const std::string& line) {
    return Run(("has(" + Quote(line) + ")").c_str())->BooleanValue(m_Isolate);
  }
  int Count(const std::string& line) {
    return Run(("log.filter(function (l) { return l == " + Quote(line) + "; }).length").c_str())
        ->Int32Value(m_Context)
        .FromJust();
  }
  // Runs deliveries until the log holds the line.
  bool WaitFor(const std::string& line) {
    return JxPushTestWindow::Get().PumpUntil([&] { return Has(line); }) || (Dump(), false);
  }
  void Dump() {
    v8::String::Utf8Value text(m_Isolate, Run("log.join('\\n')"));
    ADD_FAILURE() << "log:\n" << *text;
  }
  static std::string Quote(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("\\'") : std::string(1, c);
    return out + "'";
  }
  static int ClosedPort() {
    Jx_Socket s;
    s.Listen(0, u"127.0.0.1", 1, 0);
    const int port = s.GetLocalPort();
    s.Close();
    return port;
  }
  std::string LogPath(const char* name) {
    static const std::string dir = JxTestMakeScratch("push_");
    return dir + "/push_" + name + ".log";
  }

  Jx_ObjectPtrT<Jx_PushObject> m_Client;
};

TEST_F(PushClient, TriesServersLastFirstAndReportsWhenAllFail) {
  AddServer(ClosedPort());
  AddServer(ClosedPort());
  m_Client->SetRetry(1);
  EXPECT_EQ(m_Client->Connect(0), 0);
  EXPECT_TRUE(WaitFor("err -201|AUTH"));
  EXPECT_EQ(Run("log.filter(function (l) { return l == 'err -300|AUTH'; }).length")->Int32Value(m_Context).FromJust(),
            2);
  EXPECT_FALSE(m_Client->IsConnected());

  // Without any server function the current (empty) server is tried once.
  Jx_ObjectPtrT<Jx_PushObject> bare(new Jx_PushObject(reinterpret_cast<JX_HWND>(uintptr_t{1})));
  bare->SetCallOnError(Run("onError"));
  Run("log = []");
  EXPECT_EQ(bare->Connect(0), 0);
  EXPECT_TRUE(WaitFor("err -201|AUTH"));
  bare->Shutdown();
}

TEST_F(PushClient, RefusedCredentialsReportNoExhaustedList) {
  JxPushTestServer server("refuse", LogPath("refuse"));
  ASSERT_GT(server.Port(), 0);
  AddServer(server.Port());
  EXPECT_EQ(m_Client->Connect(0), 0);
  EXPECT_TRUE(WaitFor("err -202|AUTH"));
  EXPECT_FALSE(Has("err -201|AUTH"));
  EXPECT_NE(server.Log().find("AUTH v2 u1|s1"), std::string::npos);
}

TEST_F(PushClient, SubscribesAndDeliversPushedMessagesInOrder) {
  JxPushTestServer server("ok", LogPath("ok"));
  ASSERT_GT(server.Port(), 0);
  AddServer(ClosedPort());  // tried last
  AddServer(server.Port());
  m_Client->SetProtocolVersion(3);
  ASSERT_EQ(m_Client->Connect(0), 1);
  EXPECT_TRUE(WaitFor("ok 1|0"));
  EXPECT_TRUE(WaitFor("keep 2"));  // the server answers the first keep-alive

  m_Client->Command(u"ADDF", u"NOTI", u"id1,id2", u"", u"", u"");
  EXPECT_TRUE(WaitFor("ok 0|2|ADDF|NOTI|id1,id2"));
  // Records pair with the layout by position; an unknown type ends its
  // frame; RELI records are acknowledged after the callback.
  EXPECT_TRUE(WaitFor("telvo NOTI RELI m2 x=h*/i,y=i/i"));
  EXPECT_TRUE(WaitFor("telvo NOTI - - x=j*/k,y=k/k"));
  EXPECT_TRUE(WaitFor("ok 5|5|RECT|acked:m2|unused"));
  v8::String::Utf8Value telvo(m_Isolate, Run("log.filter(function (l) { return l.indexOf('telvo') == 0; }).join('\\n')"));
  EXPECT_EQ(std::string(*telvo),
            "telvo NOTI PUSH - x=a*/b,y=b/b\n"
            "telvo NOTI PUSH - x=d*/e,y=e/e\n"
            "telvo NOTI RELI m1 x=f*/g,y=g/g\n"
            "telvo NOTI RELI m2 x=h*/i,y=i/i\n"
            "telvo NOTI - - x=j*/k,y=k/k");
  EXPECT_EQ(m_Client->GetSubscriptionCount(), 1);

  // Local refusals: already subscribed, no layout, a layout without key.
  m_Client->Command(u"ADDF", u"NOTI", u"ID1", u"", u"", u"");
  m_Client->Command(u"ADDF", u"NONE", u"a", u"", u"", u"");
  m_Client->Command(u"ADDF", u"QUIET", u"v1", u"update", u"", u"");
  EXPECT_TRUE(WaitFor("err -701|ADDF|NOTI|ID1"));
  EXPECT_TRUE(WaitFor("err -703|ADDF|NONE|a"));
  EXPECT_TRUE(WaitFor("err -703|ADDF|QUIET|v1"));

  // A refused ADUI with status H1, and a message-count list whose second
  // record is malformed.
  m_Client->Command(u"ADUI", u"x", u"y", u"", u"", u"");
  EXPECT_TRUE(WaitFor("err -1092|ADUI|y|z|'{\"status\":\"H1\",\"reason\":\"busy\"}'"));
  m_Client->Command(u"MSGC", u"x", u"y", u"", u"", u"");
  EXPECT_TRUE(WaitFor(
      "ok 9|10|MSGC|x|T|[{\"topictype\":\"T\",\"topicid\":\"id1\",\"count\":3},null,"
      "{\"topictype\":\"T\",\"topicid\":\"id3\",\"count\":7}]"));

  EXPECT_EQ(m_Client->Disconnect(1, 1), 1);
  EXPECT_TRUE(WaitFor("ok 2|1"));
  EXPECT_FALSE(Has("err -100|"));
  const std::string log = server.Log();
  EXPECT_NE(log.find("AUTH v3 p1|u1|s1"), std::string::npos) << log;
  EXPECT_NE(log.find("ADDF NOTI|id1|id2"), std::string::npos) << log;
  EXPECT_NE(log.find("ACKN p1|u1|m1\nACKN p1|u1|m2"), std::string::npos) << log;
  EXPECT_EQ(log.find("ADDF NONE"), std::string::npos) << log;
}

TEST_F(PushClient, UnsubscribeRequestAndTopicListAnswers) {
  JxPushTestServer server("ok", LogPath("answers"));
  ASSERT_GT(server.Port(), 0);
  AddServer(server.Port());
  Jx_XStrArray ids;
  ids.Add(Jx_XString(u"d1"));
  ids.Add(Jx_XString(u"d2"));
  m_Client->RequestMessage(u"T", ids);  // not connected yet
  EXPECT_TRUE(WaitFor("err -902|REQD"));
  // The connection made on a thread of its own reports as the direct one.
  EXPECT_EQ(m_Client->Connect(1), 0);
  EXPECT_TRUE(WaitFor("ok 1|0"));
  ASSERT_TRUE(m_Client->IsConnected());
  m_Client->Command(u"ADDF", u"NOTI", u"id1,id2", u"", u"", u"");
  EXPECT_TRUE(WaitFor("ok 0|2|ADDF|NOTI|id1,id2"));

  m_Client->Command(u"DELF", u"NOTI", u"id1", u"", u"", u"");
  EXPECT_TRUE(WaitFor("ok 0|3|DELF|NOTI|id1"));
  EXPECT_EQ(m_Client->GetSubscriptionCount(), 1);
  m_Client->Command(u"DELF", u"NOTI", u"ID2", u"", u"", u"");  // ids match in any case
  EXPECT_TRUE(WaitFor("ok 0|3|DELF|NOTI|ID2"));
  EXPECT_EQ(m_Client->GetSubscriptionCount(), 0);
  // Nothing left to leave: refused here, never sent.
  m_Client->Command(u"DELF", u"NOTI", u"id2", u"", u"", u"");
  EXPECT_TRUE(WaitFor("err -701|DELF|NOTI|id2"));

  m_Client->RequestMessage(u"T", ids);
  EXPECT_TRUE(WaitFor("ok 6|4|REQD|T|d1,d2"));
  m_Client->Command(u"RTID", u"", u"", u"", u"", u"");
  EXPECT_TRUE(WaitFor("ok 10|11|RTID|||[{\"topictype\":\"T\",\"topicid\":\"id1\"},null,"
                      "{\"topictype\":\"T\",\"topicid\":\"id3\"}]"));

  EXPECT_EQ(m_Client->Disconnect(1, 1), 1);
  EXPECT_TRUE(WaitFor("ok 2|1"));
  const std::string log = server.Log();
  for (const char* line : {"DELF NOTI|id1\n", "DELF NOTI|ID2\n", "REQD u1|T|d1|d2\n", "RTID u1|\n"})
    EXPECT_NE(log.find(line), std::string::npos) << line << log;
  EXPECT_EQ(log.find("DELF NOTI|id2\n"), std::string::npos) << log;
}

TEST_F(PushClient, FrameWithoutTrailerReconnectsAndReadsOn) {
  JxPushTestServer server("cut", LogPath("cut"));
  ASSERT_GT(server.Port(), 0);
  AddServer(server.Port());
  ASSERT_EQ(m_Client->Connect(0), 1);
  m_Client->Command(u"ADDF", u"NOTI", u"id1", u"", u"", u"");
  // The reader connects again and goes on reading on the new connection;
  // script hears of the rejected frame.
  EXPECT_TRUE(WaitFor("telvo NOTI PUSH - x=r*/s,y=s/s"));
  EXPECT_TRUE(m_Client->IsConnected());
  EXPECT_TRUE(Has("err -801|AUTH"));
  EXPECT_FALSE(Has("err -100|"));
  const std::string log = server.Log();
  EXPECT_NE(log.find("AUTH", log.find("AUTH") + 1), std::string::npos) << log;
}

TEST_F(PushClient, SilenceBeyondTheKeepAliveLimitIsALoss) {
  JxPushTestServer server("silent", LogPath("silent"));
  ASSERT_GT(server.Port(), 0);
  AddServer(server.Port());
  m_Client->SetKeepAliveTime(1);
  m_Client->SetKeepTimeout(0);
  ASSERT_EQ(m_Client->Connect(0), 1);
  EXPECT_TRUE(WaitFor("err -100|"));
  EXPECT_FALSE(m_Client->IsConnected());
  EXPECT_EQ(m_Client->GetSubscriptionCount(), 0);
}

TEST_F(PushClient, RejectedFramesOnEveryConnectionBackOff) {
  JxPushTestServer server("reject", LogPath("reject"));
  ASSERT_GT(server.Port(), 0);
  AddServer(server.Port());
  ASSERT_EQ(m_Client->Connect(0), 1);
  ASSERT_TRUE(JxPushTestWindow::Get().PumpUntil([&] { return Count("err -801|AUTH") >= 4; })) << server.Log();
  // Each rejection was followed by one reconnect, and the wait before the
  // next one has grown to a second or more: no storm of connects follows.
  const std::string log = server.Log();
  int connects = 0;
  for (size_t at = log.find("AUTH"); at != std::string::npos; at = log.find("AUTH", at + 1)) ++connects;
  EXPECT_GE(connects, 4);
  EXPECT_LE(connects, 6) << log;
  EXPECT_FALSE(Has("err -100|"));
}

TEST_F(PushClient, FrameThatTricklesInFailsAtItsTimeLimit) {
  JxPushTestServer server("trickle", LogPath("trickle"));
  ASSERT_GT(server.Port(), 0);
  AddServer(server.Port());
  m_Client->SetKeepAliveTime(10);
  m_Client->SetFrameTimeout(1000);
  ASSERT_EQ(m_Client->Connect(0), 1);
  // Every byte renews the wait of a receive; the frame as a whole runs out.
  EXPECT_TRUE(WaitFor("err -101|AUTH"));
  EXPECT_FALSE(m_Client->IsConnected());
}

TEST_F(PushClient, RecordsWaitOutAFullWindowInOrder) {
  constexpr int kCount = Jx_PushDeliveryQueue::kMaxMessages * 2 + 100;
  JxPushTestServer server("flood:" + std::to_string(kCount), LogPath("flood"));
  ASSERT_GT(server.Port(), 0);
  AddServer(server.Port());
  Run("var next = 0, wrong = 0, done = false;"
      "function onCount(r) { var item = r.datalist[0].item;"
      "  if (item == 'end') done = true; else if (+item != next++) ++wrong; }");
  m_Client->SetCallOnTelvo(Run("onCount"));
  ASSERT_EQ(m_Client->Connect(0), 1);
  m_Client->Command(u"ADDF", u"NOTI", u"id1", u"", u"", u"");
  // Once the subscription is on its way, the window answers the next
  // hand-overs as a window whose queue is full does, and then is not run
  // until the client's own queue is full.
  ASSERT_TRUE(WaitFor("ok 1|0"));
  JxPushTestWindow::Get().Refuse(50);
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (m_Client->GetPendingCount() < Jx_PushDeliveryQueue::kMaxMessages && std::chrono::steady_clock::now() < limit)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // The reader waits at the bound.
  EXPECT_EQ(m_Client->GetPendingCount(), Jx_PushDeliveryQueue::kMaxMessages);
  ASSERT_TRUE(JxPushTestWindow::Get().PumpUntil([&] { return Run("done")->IsTrue(); }));
  EXPECT_EQ(Run("next")->Int32Value(m_Context).FromJust(), kCount);
  EXPECT_EQ(Run("wrong")->Int32Value(m_Context).FromJust(), 0);
}

// A client whose script takes each report before the reader goes on
// (async 0) loses its server, and is shut down while its reader waits for
// the window to take that report: the shutdown ends the wait and joins the
// reader.
TEST_F(PushClient, ShutdownEndsTheReadersWaitForTheWindow) {
  Jx_PushObject::SetWindowPoster(&JxPushTestWindow::Post);
  {
    JxPushTestServer server("ok", LogPath("lost"));
    ASSERT_GT(server.Port(), 0);
    AddServer(server.Port());
    ASSERT_EQ(m_Client->Connect(0), 1);
    ASSERT_TRUE(WaitFor("ok 1|0"));
    m_Client->SetAsync(0);
  }
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (JxPushTestWindow::Get().DeliveriesWaiting() == 0 && std::chrono::steady_clock::now() < limit)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_GT(JxPushTestWindow::Get().DeliveriesWaiting(), 0);
  m_Client->Shutdown();
  EXPECT_TRUE(m_Client->IsShut());
  Jx_PushObject::SetWindowPoster(nullptr);
}

// A window of the headless back end that counts what it handled while a
// connect was under way.
std::atomic<bool> g_Connecting{false};
std::atomic<int> g_Painted{0}, g_Answered{0};
constexpr uint32_t kPing = JX_WM_USER + 7;

int64_t WatchingProc(JX_HWND hwnd, uint32_t msg, uint64_t w, int64_t l) {
  if (msg == JX_WM_PAINT && g_Connecting) ++g_Painted;
  if (msg == kPing && g_Connecting) ++g_Answered;
  return JxPortDefWindowProc(hwnd, msg, w, l);
}

TEST_F(PushClient, WindowRunsWhileTheConnectWaitsForTheAnswer) {
  JxPortWndSetBackend(JX_PORT_WND_HEADLESS);
  ASSERT_EQ(JxPortWndGetBackend(), JX_PORT_WND_HEADLESS);
  Jx_PortWndClass watching;
  watching.name = u"PushTestWatch";
  watching.proc = WatchingProc;
  JxPortRegisterClass(watching);
  JX_HWND window = JxPortCreateWindow(0, u"PushTestWatch", u"", 0, 0, 0, 40, 40, nullptr);
  ASSERT_TRUE(window);
  JxPushTestServer server("mute", LogPath("mute"));
  ASSERT_GT(server.Port(), 0);
  AddServer(server.Port());
  m_Client->SetTimeout(2);
  // Waiting before the connect starts: run only if the connect lets the
  // window run while the server keeps it waiting.
  JxPortInvalidateRect(window, nullptr);
  ASSERT_TRUE(JxPortPostMessage(window, kPing, 0, 0));
  g_Connecting = true;
  EXPECT_EQ(m_Client->Connect(0), 0);
  g_Connecting = false;
  EXPECT_EQ(g_Answered.load(), 1);
  EXPECT_EQ(g_Painted.load(), 1);
  EXPECT_TRUE(WaitFor("err -301|AUTH"));
  JxPortDestroyWindow(window);
}

TEST_F(PushClient, SuspendAndResumeTheReader) {
  JxPushTestServer server("ok", LogPath("pause"));
  ASSERT_GT(server.Port(), 0);
  AddServer(server.Port());
  EXPECT_EQ(m_Client->Suspend(), 0);  // no reader yet
  EXPECT_TRUE(WaitFor("err -501|"));
  ASSERT_EQ(m_Client->Connect(0), 1);
  EXPECT_EQ(m_Client->Suspend(), 1);
  EXPECT_TRUE(WaitFor("ok 4|-1"));
  m_Client->Command(u"ADDF", u"NOTI", u"id1", u"", u"", u"");
  EXPECT_EQ(m_Client->Resume(), 1);
  EXPECT_TRUE(WaitFor("ok 3|-1"));
  EXPECT_TRUE(WaitFor("ok 0|2|ADDF|NOTI|id1"));
  EXPECT_EQ(m_Client->Resume(), 0);
  EXPECT_TRUE(WaitFor("err -601|"));
}

TEST_F(PushClient, RemovedHandleWithJobsStillQueued) {
  JxPushTestServer server("ok", LogPath("remove"));
  ASSERT_GT(server.Port(), 0);
  AddServer(server.Port());
  Jx_PushObject* client = m_Client.Get();
  const uint32_t handle = Jx_PushObjectHandleManager::CreateHandleValue(client);
  Jx_PushObjectHandleManager::SetHandle(handle, client);
  ASSERT_EQ(client->Connect(0), 1);
  for (int i = 0; i < 20; ++i) client->Command(u"RTID", u"", u"", u"", u"", u"");
  m_Client->Command(u"ADDF", u"NOTI", u"id1", u"", u"", u"");
  m_Client = nullptr;
  // The jobs keep the client alive; the client is shut, so they do nothing.
  Jx_PushObjectHandleManager::RemoveHandle(handle);
  EXPECT_EQ(Jx_PushObjectHandleManager::FromHandle(handle), nullptr);
  m_Client = new Jx_PushObject(nullptr);  // for TearDown
}

TEST_F(PushClient, LayoutDocuments) {
  struct Case {
    const char* xml;
    int ok;
    int added;
  } cases[] = {
      {"<ROOT><Svc type='A'><f id='a'/></Svc></ROOT>", 1, 1},
      {"<root><other/></root>", 1, 0},
      {"<layout><message id='B'><f id='b'/></message></layout>", 0, 0},
      {"<Root/>", 0, 0},
      {"not xml", 0, 0},
  };
  for (const Case& c : cases) {
    Jx_ObjectPtrT<Jx_PushObject> client(new Jx_PushObject(nullptr));
    EXPECT_EQ(client->ParseLayout(Jx_Buffer(c.xml, static_cast<int>(strlen(c.xml)))), c.ok) << c.xml;
    EXPECT_EQ(client->GetLayoutCount(), c.added) << c.xml;
  }
  // The message without fields is left out; an earlier id wins.
  EXPECT_EQ(m_Client->GetLayoutCount(), 3);
  EXPECT_EQ(m_Client->FindLayoutMessage(u"noti"), 0);
  EXPECT_EQ(m_Client->FindLayoutMessage(u"EMPTY"), -1);
  // A second layout goes behind the first.
  const char more[] = "<root><message id='LATE'><f id='l'/></message></root>";
  ASSERT_TRUE(m_Client->ParseLayout(Jx_Buffer(more, sizeof more - 1)));
  EXPECT_EQ(m_Client->FindLayoutMessage(u"LATE"), 3);
}

}  // namespace

namespace {

// A test certificate authority and two server certificates it signed: one
// for 127.0.0.1, one for another name. SSL_CERT_FILE makes the authority
// trusted, as it would be in the system's store.
// Made once, at the first TLS test.
const std::string& TlsDir() {
  static const std::string dir = [] {
    const std::string d = JxTestMakeScratch("push_tls_");
    const std::string script =
        "set -e; mkdir -p " + d + "; cd " + d +
        "; openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout ca.key -out ca.pem -days 2 -subj /CN=PushTestCA "
        "-addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign 2>/dev/null"
        "; for n in good:2:IP:127.0.0.1 other:2:DNS:other.test old:-1:IP:127.0.0.1; do name=${n%%:*}"
        "; rest=${n#*:}; days=${rest%%:*}; san=${rest#*:}"
        "; openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout $name.key -out $name.csr -subj /CN=$name 2>/dev/null"
        "; printf 'subjectAltName=%s\\n' $san > $name.ext"
        "; openssl x509 -req -in $name.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days $days -extfile $name.ext "
        "-out $name.pem 2>/dev/null; done";
    EXPECT_EQ(std::system(script.c_str()), 0);
    setenv("SSL_CERT_FILE", (d + "/ca.pem").c_str(), 1);
    // Removed when the program ends (the string outlives every static).
    static const std::string* const made = new std::string(d);
    std::atexit([] {
      if (std::system(("rm -rf " + *made).c_str()) != 0) std::fputs("push_tls folder left\n", stderr);
    });
    return d;
  }();
  return dir;
}

TEST_F(PushClient, TlsVerifiedPeerCarriesTheProtocol) {
  const std::string& dir = TlsDir();
  JxPushTestServer server("ok", LogPath("tls"), dir + "/good.pem", dir + "/good.key");
  ASSERT_GT(server.Port(), 0);
  AddServer(server.Port(), "TCPS");
  ASSERT_EQ(m_Client->Connect(0), 1);
  m_Client->Command(u"ADDF", u"NOTI", u"id1", u"", u"", u"");
  EXPECT_TRUE(WaitFor("telvo NOTI - - x=j*/k,y=k/k"));
  EXPECT_EQ(m_Client->Disconnect(1, 1), 1);
  EXPECT_TRUE(WaitFor("ok 2|1"));
}

TEST_F(PushClient, TlsPeersThatFailTheChecksAreNotUsed) {
  const std::string& dir = TlsDir();
  // A certificate for another name, one that has expired, and a plain
  // server where TLS is asked.
  JxPushTestServer named("ok", LogPath("tls_name"), dir + "/other.pem", dir + "/other.key");
  JxPushTestServer expired("ok", LogPath("tls_old"), dir + "/old.pem", dir + "/old.key");
  JxPushTestServer plain("ok", LogPath("tls_plain"));
  ASSERT_GT(named.Port(), 0);
  ASSERT_GT(expired.Port(), 0);
  ASSERT_GT(plain.Port(), 0);
  m_Client->SetTimeout(2);
  AddServer(plain.Port(), "tcps");
  AddServer(expired.Port(), "tcps");
  AddServer(named.Port(), "tcps");
  EXPECT_EQ(m_Client->Connect(0), 0);
  EXPECT_TRUE(WaitFor("err -201|AUTH"));
  EXPECT_EQ(Run("log.filter(function (l) { return l == 'err -300|AUTH'; }).length")->Int32Value(m_Context).FromJust(),
            3);
  EXPECT_EQ(named.Log().find("AUTH"), std::string::npos);
  EXPECT_EQ(expired.Log().find("AUTH"), std::string::npos);
}

}  // namespace
