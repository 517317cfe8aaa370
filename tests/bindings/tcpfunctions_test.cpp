// The six TCP client functions through the engine with the real plug-in,
// against a loopback server of the test: every event reaches script through
// the platform window's posted records.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "device_services_fixture.h"
#include "devices/jx_tcpclientsocketobject.h"
#include "framework_fixture.h"
#include "loopback_server.h"

namespace {

using framework_fixture::Script;

std::u16string U16(const std::string& s) { return std::u16string(Jx_XString::FromUtf8(s).View()); }

// Reads until `n` bytes came or the peer closed.
std::string ReadBytes(int fd, size_t n) {
  std::string out;
  char chunk[65536];
  while (out.size() < n) {
    const ssize_t got = recv(fd, chunk, sizeof chunk, 0);
    if (got <= 0) break;
    out.append(chunk, static_cast<size_t>(got));
  }
  return out;
}

void SendAll(int fd, const std::string& bytes) {
  for (size_t at = 0; at < bytes.size();) {
    const ssize_t n = send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
    if (n <= 0) return;
    at += static_cast<size_t>(n);
  }
}

// A port on which nobody listens.
int ClosedPort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  close(fd);
  return ntohs(address.sin_port);
}

class TCPFunctions : public DeviceServicesTest {
 protected:
  void SetUp() override {
    Script(u"var calls = []; function ev() { calls.push(JSON.stringify(Array.from(arguments, a => a === undefined ?"
           u" 'u' : a))); } function err(t, c) { calls.push('err ' + c + ' ' + (t.length > 0)); }"
           u"var s = drovana.__createTCPClientSocket(null, ev, err);");
  }
  void TearDown() override {
    Script(u"drovana.__destroyTCPClientSocket(s)");
    Calls();
  }
  void Open(int port) {
    ASSERT_EQ(Script(u"drovana.__openTCPClientSocket(s, '127.0.0.1', " + U16(std::to_string(port)) + u", 0)"), "true");
    WaitForCalls(1);
    ASSERT_EQ(Calls(), std::vector<std::string>{"[\"on_connect\",\"u\",0]"});
  }
  // Pumps until script's `calls` holds an entry that starts with `prefix`.
  void WaitForCall(const std::string& prefix) {
    Jx_PortMsg msg;
    const std::u16string test = u"calls.some(c => c.startsWith('" + U16(prefix) + u"'))";
    while (Script(test) != "true" && JxPortGetMessage(&msg, nullptr, 0, 0) > 0) JxPortDispatchMessage(&msg);
  }
  // The script calls minus the data-arrived ones, whose number depends on
  // how the bytes travel.
  std::vector<std::string> CallsWithoutData() {
    std::vector<std::string> out;
    for (const std::string& c : Calls())
      if (c.find("on_dataarrived") == std::string::npos) out.push_back(c);
    return out;
  }
};

TEST_F(TCPFunctions, WithoutASocketEachFunctionGivesItsFallback) {
  EXPECT_EQ(Script(u"typeof drovana.__createTCPClientSocket(null, ev)"), "undefined");
  for (const char16_t* arg : {u"null", u"{}", u"1", u"undefined"}) {
    const std::u16string a(arg);
    EXPECT_EQ(Script(u"drovana.__openTCPClientSocket(" + a + u", '127.0.0.1', 1)"), "false");
    EXPECT_EQ(Script(u"drovana.__closeTCPClientSocket(" + a + u")"), "false");
    EXPECT_EQ(Script(u"drovana.__writeTCPClientSocket(" + a + u", 'x')"), "false");
    EXPECT_EQ(Script(u"JSON.stringify(drovana.__readTCPClientSocket(" + a + u", false, 0))"), "[false,null]");
    EXPECT_EQ(Script(u"typeof drovana.__destroyTCPClientSocket(" + a + u")"), "undefined");
  }
  EXPECT_EQ(Script(u"JSON.stringify(drovana.__readTCPClientSocket(s, false))"), "[false,null]");
  EXPECT_EQ(Script(u"drovana.__openTCPClientSocket(s)"), "false");
  EXPECT_TRUE(Calls().empty());
}

TEST_F(TCPFunctions, EchoedLinesAreReadInPiecesAndTheCloseComesLast) {
  LoopbackServer server([](int fd) {
    const std::string got = ReadBytes(fd, 19);
    SendAll(fd, got);
    ReadBytes(fd, 1);  // until the client closes
  });
  Open(server.Port());
  EXPECT_EQ(Script(u"drovana.__writeTCPClientSocket(s, 'h\\u00e9llo\\r\\nabcdefghij\\n', 'utf-8')"), "true");
  EXPECT_EQ(Script(u"JSON.stringify(drovana.__readTCPClientSocket(s, false, 0))"), "[true,null]");
  WaitForCall("[\"on_send\"");
  // Line mode: the line end goes, a longer line comes in pieces of the size.
  const struct {
    const char16_t* read;
    const char* result;
  } reads[] = {
      {u"drovana.__readTCPClientSocket(s, true, 100, 10000, 'utf-8')", "[true,\"h\xc3\xa9llo\"]"},
      {u"drovana.__readTCPClientSocket(s, true, 4, 2000)", "[true,\"abcd\"]"},
      {u"drovana.__readTCPClientSocket(s, 1, 4, 2000)", "[true,\"efgh\"]"},
      {u"drovana.__readTCPClientSocket(s, true, 100, 2000)", "[true,\"ij\"]"},
      {u"drovana.__readTCPClientSocket(s, true, 100, 0)", "[false,null]"},
      {u"drovana.__readTCPClientSocket(s, false, 0, 0)", "[true,null]"},
  };
  for (const auto& r : reads) EXPECT_EQ(Script(u"JSON.stringify(" + std::u16string(r.read) + u")"), r.result) << r.result;
  EXPECT_EQ(Script(u"drovana.__closeTCPClientSocket(s)"), "true");
  WaitForCall("[\"on_close\"");
  EXPECT_EQ(CallsWithoutData(),
            (std::vector<std::string>{"[\"on_send\",\"u\",0,19,0]", "[\"on_close\",\"\",0]"}));
}

// A socket that script let go of while it connects, whose callbacks refer
// to it, still hears its connection after a full collection, to its end.
TEST_F(TCPFunctions, ADroppedSocketHearsItsConnectionUntilItEnds) {
  Jx_SingleEvent speak, end;
  speak.Create(true, false);
  end.Create(true, false);
  LoopbackServer server([&](int fd) {
    speak.Wait();
    SendAll(fd, "bye");
    end.Wait();
    const linger hard = {1, 0};
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
  });
  // A failed expectation ends the test early: the server is let go before
  // it is joined, so the failure is reported rather than waited on.
  struct Release {
    Jx_SingleEvent& speak;
    Jx_SingleEvent& end;
    ~Release() {
      speak.Set();
      end.Set();
    }
  } release{speak, end};
  Script(u"(function () { var t = drovana.__createTCPClientSocket(null, function () { ev.apply(null, arguments); t; },"
         u"  err); drovana.__openTCPClientSocket(t, '127.0.0.1', " + U16(std::to_string(server.Port())) + u", 0); })();"
         u"gc();");
  WaitForCalls(1);
  Script(u"gc()");
  speak.Set();
  WaitForCalls(2);
  const std::vector<std::string> calls = Calls();
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(calls[0], "[\"on_connect\",\"u\",0]");
  EXPECT_EQ(calls[1].rfind("[\"on_dataarrived\",", 0), 0u) << calls[1];
  Script(u"gc()");
  end.Set();
  WaitForCall("[\"on_close\"");
  EXPECT_EQ(CallsWithoutData().size(), 1u);
}

TEST_F(TCPFunctions, ALargeWriteLeavesInBlocksOfTheSendSizeInOrder) {
  const int n = Jx_AsyncSocket().SendBufSize();
  std::string received;
  {
    LoopbackServer server([&](int fd) { received = ReadBytes(fd, static_cast<size_t>(2 * n + 1)); });
    Open(server.Port());
    // 2n + 1 bytes in one write.
    const std::u16string half = U16(std::to_string(n));
    EXPECT_EQ(Script(u"drovana.__writeTCPClientSocket(s, 'a'.repeat(" + half + u") + 'b'.repeat(" + half + u" + 1))"),
              "true");
    WaitForCall("[\"on_send\",\"u\",0,1,");
  }
  const std::string N = std::to_string(n);
  EXPECT_EQ(CallsWithoutData(),
            (std::vector<std::string>{"[\"on_send\",\"u\",0," + N + "," + std::to_string(n + 1) + "]",
                                      "[\"on_send\",\"u\",0," + N + ",1]", "[\"on_send\",\"u\",0,1,0]"}));
  EXPECT_TRUE(received == std::string(static_cast<size_t>(n), 'a') + std::string(static_cast<size_t>(n) + 1, 'b'))
      << received.size() << " bytes";
}

TEST_F(TCPFunctions, PeerFailuresReachScriptAsTheirEvents) {
  // A reset closes with code 26 and the system's text.
  {
    LoopbackServer server([](int fd) {
      const linger hard = {1, 0};
      setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
      ReadBytes(fd, 1);
    });
    Open(server.Port());
    Script(u"drovana.__writeTCPClientSocket(s, 'x')");
    WaitForCall("[\"on_close\"");
    const std::vector<std::string> calls = CallsWithoutData();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back().rfind("[\"on_close\",\"", 0), 0u) << calls.back();
    EXPECT_NE(calls.back().rfind("[\"on_close\",\"\"", 0), 0u) << "the system's text";
    EXPECT_EQ(calls.back().substr(calls.back().size() - 4), ",26]");
  }
  // A refused connection opens (the attempt started) and then reports 33.
  EXPECT_EQ(Script(u"drovana.__openTCPClientSocket(s, '127.0.0.1', " + U16(std::to_string(ClosedPort())) + u")"),
            "true");
  WaitForCall("err");
  EXPECT_EQ(Calls(), std::vector<std::string>{"err 33 true"});
  // A close followed at once by a write: the close runs first, so the block
  // finds no connection.
  Script(u"drovana.__closeTCPClientSocket(s); drovana.__writeTCPClientSocket(s, 'late')");
  WaitForCall("err");
  EXPECT_EQ(Calls(), (std::vector<std::string>{"[\"on_close\",\"\",0]", "err 10 true"}));
}

TEST_F(TCPFunctions, ATrickledLineIsReadOnceItIsComplete) {
  LoopbackServer server([](int fd) {
    SendAll(fd, "par");
    ReadBytes(fd, 2);  // "go"
    SendAll(fd, "tial\n");
    ReadBytes(fd, 1);
  });
  Open(server.Port());
  WaitForCall("[\"on_dataarrived\"");
  EXPECT_EQ(Script(u"JSON.stringify(drovana.__readTCPClientSocket(s, true, 100))"), "[false,null]");
  Calls();
  Script(u"drovana.__writeTCPClientSocket(s, 'go')");
  WaitForCall("[\"on_send\"");
  EXPECT_EQ(Script(u"JSON.stringify(drovana.__readTCPClientSocket(s, true, 100, 5000))"), "[true,\"partial\"]");
  Script(u"drovana.__destroyTCPClientSocket(s)");  // the server waits for the end
}

TEST_F(TCPFunctions, ADestroyedSocketClosesAndCallsNothingMore) {
  LoopbackServer server([](int fd) {
    ReadBytes(fd, 3);
    SendAll(fd, "after");
    ReadBytes(fd, 1);
  });
  Open(server.Port());
  // Its own block event is still queued when the socket goes.
  Script(u"drovana.__writeTCPClientSocket(s, 'bye'); drovana.__destroyTCPClientSocket(s)");
  EXPECT_EQ(Script(u"drovana.__closeTCPClientSocket(s)"), "false");
  // A second socket's events arrive after whatever the first had queued.
  LoopbackServer other([](int fd) { ReadBytes(fd, 1); });
  Script(u"var t = drovana.__createTCPClientSocket(null, ev, err);");
  ASSERT_EQ(Script(u"drovana.__openTCPClientSocket(t, '127.0.0.1', " + U16(std::to_string(other.Port())) + u")"),
            "true");
  WaitForCall("[\"on_connect\"");
  EXPECT_EQ(Calls(), std::vector<std::string>{"[\"on_connect\",\"u\",0]"});
  Script(u"drovana.__destroyTCPClientSocket(t)");
}

// The socket's thread finds the window's queue full: it waits until there
// is room, and script hears the data and the peer's close after everything
// queued before them.
TEST_F(TCPFunctions, AFullQueueHoldsTheSocketsEventsBackWithoutLosingThem) {
  std::mutex mu;
  std::condition_variable cv;
  bool go = false;
  LoopbackServer server([&](int fd) {
    std::unique_lock<std::mutex> hold(mu);
    cv.wait(hold, [&] { return go; });
    SendAll(fd, "x");
  });
  Open(server.Port());
  const auto hwnd = reinterpret_cast<JX_HWND>(static_cast<uintptr_t>(Windows()->GetPlatformWindowHandle()));
  int filled = 0;
  while (JxPortPostMessage(hwnd, JX_WM_NULL, 0, 0)) ++filled;
  ASSERT_GT(filled, 0);
  {
    std::lock_guard<std::mutex> hold(mu);
    go = true;
    cv.notify_all();
  }
  // The byte is in once a read can take it; its event is on its way.
  EXPECT_EQ(Script(u"JSON.stringify(drovana.__readTCPClientSocket(s, false, 0, 60000))"), "[true,\"x\"]");
  WaitForCalls(2);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"[\"on_dataarrived\",1]", "err 99 true"}));
}

TEST(TCPErrorCodes, WinsockNumbersMapToTheScriptCodes) {
  const struct {
    int winsock, code;
  } cases[] = {{0, 0}, {10004, 1}, {10038, 10}, {10054, 26}, {10060, 32}, {10061, 33}, {10065, 37}, {10101, 99}, {5, 99}};
  for (const auto& c : cases) EXPECT_EQ(Jx_TCPClientSocketObject::MapSocketError(c.winsock), c.code) << c.winsock;
}

}  // namespace
