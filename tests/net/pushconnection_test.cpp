#include "net/jx_pushconnection.h"

#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "port/http_test_server.h"

namespace {

std::string FrameBytes(const Jx_Buffer& b) {
  return std::string(reinterpret_cast<const char*>(b.GetData()), static_cast<size_t>(b.GetLength()));
}

std::string Hdr(int version, uint32_t length) {
  return std::string{'\0', static_cast<char>(version), static_cast<char>(length >> 24),
                     static_cast<char>(length >> 16), static_cast<char>(length >> 8), static_cast<char>(length)};
}

std::string WithHeader(int version, const std::string& body) {
  return Hdr(version, static_cast<uint32_t>(body.size())) + body;
}

TEST(PushConnection, FramesTheClientBuilds) {
  struct Case {
    int version;
    const char16_t* text;
    int sendType;
    std::string expected;
  } cases[] = {
      // A lone field is followed by one separator.
      {2, u"u1", JX_PUSHSEND_RTID, std::string("\x00\x02\x00\x00\x00\x08RTIDu1\x11\xFF", 14)},
      {3, u"p1,u1", JX_PUSHSEND_RTID, WithHeader(3, "RTIDp1\x11u1\xFF")},
      // A comma inside an id becomes a field boundary; empty pieces keep
      // their places.
      {2, u"NOTI,a,b", JX_PUSHSEND_ADDF, WithHeader(2, "ADDFNOTI\x11" "a\x11" "b\xFF")},
      {2, u"NOTI,,b", JX_PUSHSEND_DELF, WithHeader(2, "DELFNOTI\x11\x11" "b\xFF")},
      {3, u"p,u,T,m1,m2", JX_PUSHSEND_REQD, WithHeader(3, "REQDp\x11u\x11T\x11m1\x11m2\xFF")},
      {2, u"u,m9", JX_PUSHSEND_ACKN, WithHeader(2, "ACKNu\x11m9\xFF")},
      {2, u"u,x,y", JX_PUSHSEND_ADUI, WithHeader(2, "ADUIu\x11x\x11y\xFF")},
      {2, u"u,x,y", JX_PUSHSEND_UNUI, WithHeader(2, "UNUIu\x11x\x11y\xFF")},
      {2, u"u,x,y", JX_PUSHSEND_MSGC, WithHeader(2, "MSGCu\x11x\x11y\xFF")},
      {2, u"u,hello", JX_PUSHSEND_RECT, WithHeader(2, "RECTu\x11hello\xFF")},
      {2, u"ignored", JX_PUSHSEND_KEEPALIVE, std::string("\x00\x02\x00\x00\x00\x01\xFF", 7)},
      {3, u"", JX_PUSHSEND_KEEPALIVE, std::string("\x00\x03\x00\x00\x00\x01\xFF", 7)},
      {2, u"x", 99, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FrameBytes(Jx_PushConnection::BuildFrame(c.version, c.text, c.sendType)), c.expected)
        << c.sendType << " v" << c.version;

  EXPECT_EQ(FrameBytes(Jx_PushConnection::ByeFrame(2)), std::string("\x00\x02\x00\x00\x00\x05" "BYEC\xFF", 11));
  EXPECT_EQ(FrameBytes(Jx_PushConnection::ByeFrame(3)), std::string("\x00\x03\x00\x00\x00\x05" "BYEC\xFF", 11));
  EXPECT_EQ(FrameBytes(Jx_PushConnection::BuildAuthFrame(2, u"p", u"u", u"s")), WithHeader(2, "AUTHu\x11s\xFF"));
  EXPECT_EQ(FrameBytes(Jx_PushConnection::BuildAuthFrame(3, u"p", u"u", u"s")), WithHeader(3, "AUTHp\x11u\x11s\xFF"));

  Jx_XStrArray ids;
  ids.Add(u"a");
  ids.Add(u"b");
  EXPECT_EQ(FrameBytes(Jx_PushConnection::BuildSubscribeFrame(2, u"T", ids)), WithHeader(2, "ADDFT\x11" "a\x11" "b\xFF"));
  EXPECT_EQ(FrameBytes(Jx_PushConnection::BuildSubscribeFrame(2, u"T", Jx_XStrArray())), WithHeader(2, "ADDFT\x11\xFF"));
}

TEST(PushConnection, MessageTypesOfReceivedCodes) {
  struct Case {
    const char* code;
    int type;
  } cases[] = {{"PUSH", 9},  {"RELI", 10}, {"ADDF", 11}, {"DELF", 12}, {"REQD", 13}, {"RECT", 14},
               {"RGST", 18}, {"UNRG", 19}, {"ADUI", 20}, {"UNUI", 21}, {"MSGC", 22}, {"ACKN", 23},
               {"RTID", 24}, {"push", 1},  {"NOTI", 1}};
  for (const Case& c : cases) EXPECT_EQ(Jx_PushConnection::MessageTypeOfCode(Jx_Buffer(c.code, 4)), c.type) << c.code;
}

// The reader against bytes a server wrote on the other end of a socket pair.
class PushReader : public ::testing::Test {
 protected:
  void SetUp() override {
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    m_Connection.m_Socket.Attach(fds[0]);
    m_nPeer = fds[1];
  }
  void TearDown() override {
    if (m_nPeer >= 0) close(m_nPeer);
    m_nPeer = -1;
  }
  int Read(const std::string& wire, Jx_PushFrame& frame, bool closeAfter = true) {
    EXPECT_EQ(write(m_nPeer, wire.data(), wire.size()), static_cast<ssize_t>(wire.size()));
    if (closeAfter) shutdown(m_nPeer, SHUT_WR);
    return m_Connection.ReadFrame(&frame, 5);
  }
  Jx_PushConnection m_Connection;
  int m_nPeer = -1;
};

TEST_F(PushReader, AcceptsAndRefusesFrames) {
  struct Case {
    const char* name;
    std::string wire;
    int rc;
    std::string code, payload;
    int length;
  } cases[] = {
      {"push", WithHeader(2, "PUSHNOTI\x11" "a\xFF"), 0, "PUSH", "NOTI\x11" "a", 11},
      {"version 3", WithHeader(3, "ADDFOK\xFF"), 0, "ADDF", "OK", 7},
      {"keep-alive", Hdr(2, 1) + "\xFF", 0, "", "", 1},
      {"empty frame", Hdr(2, 0), 0, "", "", 0},
      {"code only", WithHeader(2, "BYEC\xFF"), 0, "BYEC", "", 5},
      {"DATA without trailer", WithHeader(2, "DATAxyz"), 0, "DATA", "xyz", 7},
      {"PUSH without trailer", WithHeader(2, "PUSHxyz"), -6, "", "", 7},
      {"version 1", WithHeader(1, "PUSHa\xFF"), -7, "", "", 0},
      {"version 4", WithHeader(4, "PUSHa\xFF"), -7, "", "", 0},
      {"top bit set", Hdr(2, 0x80000010u) + "PUSH", -7, "", "", 0},
      {"above the cap", Hdr(2, kJxPushMaxFrameLength + 1) + "PUSH", -7, "", "", 0},
      {"body cut short", Hdr(2, 20) + "PUSHab", -5, "", "", 20},
      {"shorter than code and trailer", WithHeader(2, "PU\xFF"), -5, "", "", 3},
      {"header cut short", std::string("\x00\x02\x00", 3), -1, "", "", 0},
      {"nothing", "", -1, "", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    Jx_PushFrame frame;
    ASSERT_EQ(Read(c.wire, frame), c.rc);
    if (c.rc != 0) continue;
    EXPECT_EQ(FrameBytes(frame.m_Code), c.code);
    EXPECT_EQ(FrameBytes(frame.m_Payload), c.payload);
    EXPECT_EQ(frame.m_nLength, c.length);
  }
}

TEST_F(PushReader, AFrameMustArriveWholeWithinItsLimit) {
  // Part of the body comes and then nothing: a receive may wait 30 s, the
  // frame as a whole 300 ms.
  m_Connection.m_nFrameTimeoutMs = 300;
  const std::string part = Hdr(2, 100) + "PUSHab";
  ASSERT_EQ(write(m_nPeer, part.data(), part.size()), static_cast<ssize_t>(part.size()));
  Jx_PushFrame frame;
  EXPECT_NE(m_Connection.ReadFrame(&frame, 30), 0);
  EXPECT_EQ(m_Connection.GetLastSocketError(), JX_WSAETIMEDOUT);
  // Unset, the limit is the time the connection may stay silent.
  m_Connection.m_nFrameTimeoutMs = 0;
  m_Connection.m_nKeepAliveTime = 10;
  m_Connection.m_nKeepTimeout = 0;
  EXPECT_EQ(m_Connection.FrameLimitMs(), 13000);
}

TEST_F(PushReader, AuthenticationReplies) {
  struct Case {
    const char* name;
    std::string reply;
    int rc;
  } cases[] = {
      {"accepted", WithHeader(2, "AUTHOK\x11welcome\xFF"), 0},
      {"version refused", WithHeader(2, "AUTHNG\x11PROTOCOL_VERSION_ERROR\xFF"), -7},
      {"credentials refused", WithHeader(2, "AUTHNG\x11" "bad user\xFF"), -3},
      {"asked again", WithHeader(2, "HEADNG\xFF"), -2},
      {"other code", WithHeader(2, "PUSHOK\xFF"), -1},
      {"empty frame", Hdr(2, 0), -1},
      {"bad version", WithHeader(5, "AUTHOK\xFF"), -7},
      {"no trailer", WithHeader(2, "AUTHOK"), -6},
      {"cut short", Hdr(2, 40) + "AUTHOK", -5},
      {"silence", "", -5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    m_Connection.m_UserId = u"u1";
    m_Connection.m_SessionId = u"s1";
    ASSERT_EQ(write(m_nPeer, c.reply.data(), c.reply.size()), static_cast<ssize_t>(c.reply.size()));
    shutdown(m_nPeer, SHUT_WR);
    EXPECT_EQ(m_Connection.Authenticate(5), c.rc);
    if (c.rc == 0) {
      EXPECT_EQ(m_Connection.m_AuthText, Jx_XString(u"welcome"));
    }
  }
}

// Bytes the heap has handed out and not taken back (0 where a sanitizer
// keeps the heap).
size_t HeapInUse() {
  const struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
}

// Whether the thread sleeps (waits for the socket, here).
bool Sleeping(pid_t tid) {
  std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const size_t end = text.rfind(')');
  return end != std::string::npos && end + 2 < text.size() && text[end + 2] == 'S';
}

// A frame or an AUTH reply whose header announces the most a frame may hold
// takes memory for the bytes that came, not for the announcement.
TEST_F(PushReader, ABodyTakesMemoryAsItsBytesArrive) {
  for (const bool auth : {false, true}) {
    SCOPED_TRACE(auth ? "AUTH reply" : "frame");
    TearDown();
    SetUp();
    m_Connection.m_UserId = u"u1";
    m_Connection.m_SessionId = u"s1";
    const size_t before = HeapInUse();
    const std::string part = Hdr(2, kJxPushMaxFrameLength) + "AUTHOK";
    ASSERT_EQ(write(m_nPeer, part.data(), part.size()), static_cast<ssize_t>(part.size()));
    std::atomic<pid_t> tid{0};
    int rc = 0;
    std::thread reader([&] {
      tid = static_cast<pid_t>(syscall(SYS_gettid));
      Jx_PushFrame frame;
      rc = auth ? m_Connection.Authenticate(60) : m_Connection.ReadFrame(&frame, 60);
    });
    // The reader took what was sent and waits for the rest.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int unread = 1;
    while ((tid == 0 || ioctl(m_nPeer, TIOCOUTQ, &unread) != 0 || unread != 0 || !Sleeping(tid)) &&
           std::chrono::steady_clock::now() < limit)
      std::this_thread::yield();
    EXPECT_LT(HeapInUse(), before + (1u << 20));
    shutdown(m_nPeer, SHUT_WR);
    reader.join();
    EXPECT_EQ(rc, -5);
  }
}

// A server that makes the TLS handshake, then sends the first bytes of a
// record (a keep-alive frame) and nothing more; it creates the file named
// by its third argument once they are out.
const char kPartialRecordServer[] = R"PY(
import socket, ssl, sys
ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
ctx.load_cert_chain(sys.argv[1], sys.argv[2])
srv = socket.socket()
srv.bind(('127.0.0.1', 0))
srv.listen(1)
print(srv.getsockname()[1], flush=True)
conn, _ = srv.accept()
into, out = ssl.MemoryBIO(), ssl.MemoryBIO()
tls = ctx.wrap_bio(into, out, server_side=True)
while True:
    try:
        tls.do_handshake()
        break
    except ssl.SSLWantReadError:
        conn.sendall(out.read())
        data = conn.recv(65536)
        if not data:
            sys.exit(0)
        into.write(data)
conn.sendall(out.read())
tls.write(b'\x00\x02\x00\x00\x00\x01\xff')
conn.sendall(out.read()[:7])
open(sys.argv[3], 'w').close()
conn.recv(1)
)PY";

// Closing a TLS connection while its reader is inside a TLS read: the read
// is a user of the socket, so the descriptor is shut down under it (the
// read ends at once) and its number is not freed while the read is on it.
TEST(PushConnection, CloseWhileTheReaderIsInsideATlsRead) {
  bool made = false;
  const std::string certs = JxTestTrustCertificates("pushtls", made);
  ASSERT_TRUE(made);
  const std::string sent = certs + "/sent";
  pid_t server = -1;
  const int port = JxTestStartPython(kPartialRecordServer, {certs + "/good.pem", certs + "/good.key", sent}, server);
  ASSERT_NE(port, 0);
  Jx_PushConnection connection;
  ASSERT_EQ(connection.Connect(u"127.0.0.1", port, 2, 30, 1, 1), 0);
  const int fd = connection.m_Socket.GetHandle();
  std::atomic<pid_t> tid{0};
  std::atomic<int> rc{1};
  std::thread reader([&] {
    tid = static_cast<pid_t>(syscall(SYS_gettid));
    Jx_PushFrame frame;
    rc = connection.ReadFrame(&frame, 60);
  });
  // The record's first bytes are out and taken: the reader waits inside
  // the TLS read for the rest.
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  int unread = 1;
  while ((!std::filesystem::exists(sent) || ioctl(fd, FIONREAD, &unread) != 0 || unread != 0 || tid == 0 ||
          !Sleeping(tid)) &&
         std::chrono::steady_clock::now() < limit)
    std::this_thread::yield();
  EXPECT_EQ(unread, 0);
  EXPECT_EQ(connection.Close(), 0);
  reader.join();
  EXPECT_EQ(rc, -1);
  EXPECT_FALSE(connection.IsConnected());
  kill(server, SIGTERM);
  waitpid(server, nullptr, 0);
  JxTestForgetCertificates(certs);
}

}  // namespace
