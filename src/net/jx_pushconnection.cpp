/*
 * Runs the client end of a push link: builds and parses length-prefixed frames over a socket,
 * plain or TLS, logs in, and watches for silence. Connect opens the socket, then sends AUTH and
 * reads the reply; after that, a reader can alternate WaitForData and ReadFrame while other
 * threads send. The write lock covers sending and connecting, the read lock covers the receive
 * buffer, and replacing the TLS session takes the read lock too. Where both are held, the write
 * lock is taken first. Times of the last receive and send drive the keep-alives.
 */
#include "net/jx_pushconnection.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "basic/jx_astring.h"
#include "basic/jx_thread.h"

namespace {

constexpr uint8_t kFieldSep = 0x11;
constexpr uint8_t kTrailer = 0xFF;

// Null means the type has no four-letter code. BuildFrame turns that into an empty buffer, which
// SendUnlocked refuses with -1.
const char* CodeOfSendType(int sendType) {
  switch (sendType) {
    case JX_PUSHSEND_ADDF: return "ADDF";
    case JX_PUSHSEND_DELF: return "DELF";
    case JX_PUSHSEND_REQD: return "REQD";
    case JX_PUSHSEND_RECT: return "RECT";
    case JX_PUSHSEND_RGST: return "RGST";
    case JX_PUSHSEND_UNRG: return "UNRG";
    case JX_PUSHSEND_ADUI: return "ADUI";
    case JX_PUSHSEND_UNUI: return "UNUI";
    case JX_PUSHSEND_MSGC: return "MSGC";
    case JX_PUSHSEND_ACKN: return "ACKN";
    case JX_PUSHSEND_RTID: return "RTID";
    default: return nullptr;
  }
}

// Versions other than 3 go out as 2, so a frame built here carries a version byte that CheckHeader
// accepts.
uint8_t VersionByte(int version) { return version == 3 ? 3 : 2; }

// Header, code, payload and trailer in one buffer.
Jx_Buffer Frame(int version, const char* code, const Jx_Buffer& payload) {
  // The length counts the code (4) and the trailer (1) but not the six header bytes. A payload of
  // 10 bytes gives length 15 and a frame of 21 bytes.
  const uint32_t length = static_cast<uint32_t>(payload.GetLength()) + 5;
  uint8_t header[10] = {0x00, VersionByte(version), static_cast<uint8_t>(length >> 24),
                        static_cast<uint8_t>(length >> 16), static_cast<uint8_t>(length >> 8),
                        static_cast<uint8_t>(length), 0, 0, 0, 0};
  std::memcpy(header + 6, code, 4);
  Jx_Buffer frame(header, 10);
  if (payload.GetLength() > 0) frame.Append(payload.GetData(), payload.GetLength());
  frame.Append(&kTrailer, 1);
  return frame;
}

// An empty field adds no bytes; the separators written by the callers keep its place in the
// payload.
void AppendField(Jx_Buffer& payload, const Jx_XString& field) {
  const Jx_AString bytes = Jx_AString::FromXStr(field, JX_CP_ACP);
  if (bytes.GetLength() > 0) payload.Append(bytes.GetData(), bytes.GetLength());
}

// Pieces joined by 0x11; a lone piece is followed by one 0x11.
Jx_Buffer JoinFields(const Jx_XStrArray& pieces) {
  Jx_Buffer payload;
  const int n = pieces.GetSize();
  for (int i = 0; i < n; ++i) {
    AppendField(payload, pieces[i]);
    if (i + 1 < n || n == 1) payload.Append(&kFieldSep, 1);
  }
  return payload;
}

}  // namespace

// No lock is taken here, so no other thread may still be using the connection.
Jx_PushConnection::~Jx_PushConnection() {
  m_Socket.Close();
  JxPortTlsFree(m_pTls);
}

// The steady clock keeps deadlines and idle times right when the system time is changed.
int64_t Jx_PushConnection::Now() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// ---------------------------------------------------------------- frames

void Jx_PushConnection::SplitCommaText(const Jx_XString& text, Jx_XStrArray& pieces) {
  pieces.Parse(text.GetData(), u",");
}

// Length 1 with the trailer as the whole body, and no code. SplitBody accepts the same form on
// receipt and leaves code and payload empty.
Jx_Buffer Jx_PushConnection::KeepAliveFrame(int version) {
  const uint8_t bytes[7] = {0x00, VersionByte(version), 0, 0, 0, 1, kTrailer};
  return Jx_Buffer(bytes, 7);
}

Jx_Buffer Jx_PushConnection::ByeFrame(int version) { return Frame(version, "BYEC", Jx_Buffer()); }

Jx_Buffer Jx_PushConnection::BuildFrame(int version, const Jx_XString& text, int sendType) {
  if (sendType == JX_PUSHSEND_KEEPALIVE) return KeepAliveFrame(version);
  const char* code = CodeOfSendType(sendType);
  if (!code) return Jx_Buffer();
  Jx_XStrArray pieces;
  SplitCommaText(text, pieces);
  return Frame(version, code, JoinFields(pieces));
}

// The separator after the type is written even without ids: type T with ids A and B gives T 0x11 A
// 0x11 B, with none T 0x11. Ids are not split at commas, unlike the text given to BuildFrame.
Jx_Buffer Jx_PushConnection::BuildSubscribeFrame(int version, const Jx_XString& topicType, const Jx_XStrArray& ids) {
  Jx_Buffer payload;
  AppendField(payload, topicType);
  payload.Append(&kFieldSep, 1);
  for (int i = 0; i < ids.GetSize(); ++i) {
    if (i > 0) payload.Append(&kFieldSep, 1);
    AppendField(payload, ids[i]);
  }
  return Frame(version, "ADDF", payload);
}

Jx_Buffer Jx_PushConnection::BuildAuthFrame(int version, const Jx_XString& project, const Jx_XString& user,
                                             const Jx_XString& session) {
  Jx_Buffer payload;
  // Only version 3 carries the project, ahead of user and session.
  if (version == 3) {
    AppendField(payload, project);
    payload.Append(&kFieldSep, 1);
  }
  AppendField(payload, user);
  payload.Append(&kFieldSep, 1);
  AppendField(payload, session);
  return Frame(version, "AUTH", payload);
}

// The match is exact and case-sensitive; a code of another length or an unlisted one gives 1.
int Jx_PushConnection::MessageTypeOfCode(const Jx_Buffer& code) {
  static const struct {
    const char* code;
    int type;
  } kTypes[] = {{"PUSH", 9},  {"RELI", 10}, {"ADDF", 11}, {"DELF", 12}, {"REQD", 13}, {"RECT", 14}, {"RGST", 18},
                {"UNRG", 19}, {"ADUI", 20}, {"UNUI", 21}, {"MSGC", 22}, {"ACKN", 23}, {"RTID", 24}};
  if (code.GetLength() == 4)
    for (const auto& t : kTypes)
      if (std::memcmp(code.GetData(), t.code, 4) == 0) return t.type;
  return 1;
}

int Jx_PushConnection::CheckHeader(const uint8_t header[6], uint32_t* length) {
  if (header[1] != 2 && header[1] != 3) return -7;
  // Big-endian: bytes 00 00 01 02 give 258. Widening to unsigned before the shift keeps a high
  // first byte out of the sign bit of an int.
  const uint32_t l = (uint32_t{header[2]} << 24) | (uint32_t{header[3]} << 16) | (uint32_t{header[4]} << 8) |
                     uint32_t{header[5]};
  // A length that passes also fits the int counters used while reading the body. The caller's
  // variable is written only on success.
  if ((l & 0x80000000u) || l > kJxPushMaxFrameLength) return -7;
  *length = l;
  return 0;
}

// Cuts a body into code and payload and returns 0, -5 for one too short, or -6 for a wrong ending.
// "PUSHabcd" plus the trailer has length 9 and gives code PUSH and payload "abcd". With length 0
// the body may be null, as it is not read.
int Jx_PushConnection::SplitBody(const uint8_t* body, int received, uint32_t length, Jx_PushFrame* frame) {
  frame->m_Code.Empty();
  frame->m_Payload.Empty();
  frame->m_nLength = static_cast<int32_t>(length);
  if (length == 0) return 0;
  // Never look past what arrived: a short body is a failed read.
  if (received < 0 || static_cast<uint32_t>(received) < length) return -5;
  if (length == 1) return body[0] == kTrailer ? 0 : -6;
  int kept = static_cast<int>(length);
  // Only a DATA body may end without the trailer; it then keeps its last byte as payload.
  if (body[length - 1] == kTrailer) {
    --kept;
  } else if (!(length >= 4 && std::memcmp(body, "DATA", 4) == 0)) {
    return -6;
  }
  if (kept < 4) return -5;
  frame->m_Code.SetData(body, 4);
  if (kept > 4) frame->m_Payload.SetData(body + 4, kept - 4);
  return 0;
}

// ---------------------------------------------------------------- connection

int Jx_PushConnection::ConnectWithRetry(const Jx_XString& ip, int port, int tries, int timeoutSec, int tls) {
  {
    Jx_AutoLock lock(m_ReadLock);
    DropReceived();  // of an earlier connection
  }
  int rc = 0;
  for (int attempt = 0; attempt < tries - 1; ++attempt) {
    // The session of the previous attempt or connection goes before the socket is connected anew,
    // so it is not used on the new descriptor.
    SetTls(nullptr);
    const int waitMs = timeoutSec > 0 ? timeoutSec * 1000 : 0;
    rc = m_Socket.Connect(ip.GetData(), port, -1, waitMs);
    // A TLS peer that fails the handshake or the checks counts as a failed
    // connect. The handshake uses the descriptor as any call does (a Close
    // meanwhile leaves its number open until the handshake has left).
    if (rc >= 0 && tls) {
      Jx_PortTls* session = nullptr;
      {
        Jx_Socket::Use use(m_Socket);
        if (use.Fd() < 0 || JxPortTlsConnect(use.Fd(), ip.ToUtf8().c_str(), waitMs, &session) != 0) rc = -1;
      }
      SetTls(session);
    }
    if (rc >= 0) {
      // Both idle clocks restart here; otherwise WaitForData would measure silence from the
      // earlier connection and could give up at once.
      TouchReceive();
      TouchSend();
      return 0;
    }
    if (m_Socket.IsValid()) m_Socket.Close();
  }
  return rc;
}

// The write lock is held until the login is over, so no other thread's frame gets in before AUTH.
// A nonzero flag skips the login. Connect failures -1 and -2 become -4 and -8, since Authenticate
// uses -1 and -2 for its own results. A failed login leaves the socket open.
int Jx_PushConnection::Connect(const Jx_XString& ip, int port, int tries, int timeoutSec, int flag, int tls) {
  Jx_AutoLock lock(m_WriteLock);
  int rc = ConnectWithRetry(ip, port, tries, timeoutSec, tls);
  if (rc == -1) return -4;
  if (rc == -2) return -8;
  if (rc < 0) return rc;
  if (flag) return rc;
  const int repeat = std::max(1, static_cast<int>(m_nAuthRepeat));
  for (int i = 0; i < repeat; ++i) {
    rc = Authenticate(timeoutSec);
    // Only -2, the reply HEAD with NG, is worth another AUTH; success and the other errors end the
    // loop. A repeat count of 3 sends at most three.
    if (rc != -2) break;
  }
  return rc;
}

int Jx_PushConnection::Close() {
  // Closing first wakes a reader blocked on the socket, so the locks below
  // are free soon; holding them keeps a send or a read from straddling it.
  // A TLS read or write still inside counts as a user of the socket: its
  // descriptor is only shut down here and closed when that call leaves.
  m_Socket.Close();
  // Same order as in Connect, which takes the read lock while holding the write lock; the reverse
  // order could deadlock.
  Jx_AutoLock write(m_WriteLock);
  Jx_AutoLock read(m_ReadLock);
  JxPortTlsFree(m_pTls);
  m_pTls = nullptr;
  DropReceived();
  return 0;
}

// Takes ownership of the session and frees the one before. The read lock keeps this from happening
// during a read that uses the old session.
void Jx_PushConnection::SetTls(Jx_PortTls* session) {
  Jx_AutoLock read(m_ReadLock);
  JxPortTlsFree(m_pTls);
  m_pTls = session;
}

// Longest time one frame may take. Without a set limit, a keep-alive time of 30 and a timeout of 5
// give 35000 ms; a timeout below 3 counts as 3.
int64_t Jx_PushConnection::FrameLimitMs() const {
  const int set = m_nFrameTimeoutMs.load();
  if (set > 0) return set;
  return (int64_t{std::max(m_nKeepAliveTime.load(), 0)} + std::max(m_nKeepTimeout.load(), 3)) * 1000;
}

int Jx_PushConnection::ReceiveSome(uint8_t* data, int length, int waitMs) {
  if (!m_pTls) return m_Socket.Receive(data, length, waitMs);
  // The session reads the descriptor itself: the read counts as a user of
  // the socket, so that a Close from another thread cannot free the number
  // (for another open to take) while the read is still on it.
  Jx_Socket::Use use(m_Socket);
  if (use.Fd() < 0) {
    m_Socket.SetLastError(JX_WSAENOTSOCK);
    return -1;
  }
  // Bytes the session has already decrypted no longer make the descriptor readable, so they are
  // asked for first; waiting on the socket could stall with data at hand.
  if (JxPortTlsPending(m_pTls) > 0 || m_Socket.WaitForRead(waitMs) == 1) return JxPortTlsRead(m_pTls, data, length);
  return -1;
}

// Call with the read lock held. Bytes read from a socket handle other than the present one belong
// to an earlier connection and are dropped.
int Jx_PushConnection::BufferedBytes() {
  if (m_nInSocket != m_Socket.GetHandle()) DropReceived();
  return m_nInEnd - m_nInPos;
}

// Returns the full length, or fewer bytes if the peer closes, a read fails or time runs out
// midway. With nothing received, a close gives 0 and a failure or time-out -1.
int Jx_PushConnection::ReceiveAll(uint8_t* data, int length, int waitMs, int64_t deadline) {
  int got = std::min(length, BufferedBytes());
  if (got > 0) {
    std::memcpy(data, m_pIn.get() + m_nInPos, static_cast<size_t>(got));
    m_nInPos += got;
  }
  while (got < length) {
    const int64_t left = deadline - Now();
    if (left <= 0) {
      m_Socket.SetLastError(JX_WSAETIMEDOUT);
      return got > 0 ? got : -1;
    }
    // waitMs bounds a single wait, the deadline the whole frame: with 1000 ms allowed and 400 ms
    // left, the wait is 400.
    const int wait = static_cast<int>(waitMs > 0 ? std::min<int64_t>(waitMs, left) : left);
    // What is short of a buffer's worth is read through the buffer; a long
    // body goes straight to its place.
    const bool buffered = length - got < kInBufferSize;
    if (buffered && !m_pIn) m_pIn.reset(new (std::nothrow) uint8_t[kInBufferSize]);
    uint8_t* into = buffered && m_pIn ? m_pIn.get() : data + got;
    const int n = ReceiveSome(into, into == data + got ? length - got : kInBufferSize, wait);
    if (n < 0) return got > 0 ? got : -1;
    if (n == 0) break;  // the peer closed
    TouchReceive();
    if (into == data + got) {
      got += n;
      continue;
    }
    const int take = std::min(n, length - got);
    std::memcpy(data + got, into, static_cast<size_t>(take));
    got += take;
    // The loop runs only once the buffer is used up, so refilling it from the start loses nothing.
    // If 6 bytes were wanted and 50 came, 6 are taken and 44 stay for the next call.
    m_nInPos = take;
    m_nInEnd = n;
    m_nInSocket = m_Socket.GetHandle();
  }
  return got;
}

int Jx_PushConnection::ReadFrameUnlocked(Jx_PushFrame* frame, int waitMs, bool forAuth) {
  // During login a failed read must differ from -1, which Authenticate returns for an unexpected
  // reply.
  const int failed = forAuth ? -5 : -1;
  if (!m_Socket.IsValid()) return failed;
  // One deadline for header and body together, so a peer that trickles bytes cannot hold the
  // reader beyond the limit.
  const int64_t deadline = Now() + FrameLimitMs();
  uint8_t header[6];
  if (ReceiveAll(header, 6, waitMs, deadline) != 6) return failed;
  uint32_t length = 0;
  if (CheckHeader(header, &length) != 0) return -7;
  if (length == 0) return SplitBody(nullptr, 0, 0, frame);
  // The body grows as its bytes arrive, by at most what it holds already:
  // a header may announce 16 MB that never come.
  Jx_Buffer body;
  uint8_t* data = nullptr;
  int got = 0;
  while (static_cast<uint32_t>(got) < length) {
    const int step = static_cast<int>(std::min<uint32_t>(length - got, std::max(got, kInBufferSize)));
    data = body.GetBuffer(got + step);
    if (!data) return failed;
    const int n = ReceiveAll(data + got, step, waitMs, deadline);
    if (n < 0 && got == 0) return failed;
    // A body cut off after its first bytes is not reported here; SplitBody sees fewer bytes than
    // announced and returns -5.
    if (n <= 0) break;
    got += n;
    if (n < step) break;
  }
  return SplitBody(data, got, length, frame);
}

int Jx_PushConnection::ReadFrame(Jx_PushFrame* frame, int timeoutSec) {
  Jx_AutoLock lock(m_ReadLock);
  if (!m_Socket.IsValid()) return -1;
  return ReadFrameUnlocked(frame, timeoutSec > 0 ? timeoutSec * 1000 : 0, false);
}

// Expects the caller to hold the write lock, as Connect does, and takes the read lock only for the
// reply.
int Jx_PushConnection::Authenticate(int timeoutSec) {
  if (m_nAuthRepeat <= 0) m_nAuthRepeat = 1;
  if (SendUnlocked(BuildAuthFrame(m_nVersion, m_ProjectId, m_UserId, m_SessionId)) < 0) return -5;
  Jx_PushFrame reply;
  int rc;
  {
    Jx_AutoLock lock(m_ReadLock);
    rc = ReadFrameUnlocked(&reply, timeoutSec > 0 ? timeoutSec * 1000 : 0, true);
  }
  if (rc != 0) return rc;
  // A keep-alive arriving in place of the reply has no code and ends here too.
  if (reply.m_nLength == 0 || reply.m_Code.GetLength() != 4) return -1;
  const Jx_XString code = Jx_XString::FromAStr(reinterpret_cast<const char*>(reply.m_Code.GetData()), 4, JX_CP_ACP);
  const Jx_XString payload = Jx_XString::FromAStr(reinterpret_cast<const char*>(reply.m_Payload.GetData()),
                                                  reply.m_Payload.GetLength(), JX_CP_ACP);
  if (code.CompareNoCase(u"AUTH") == 0) {
    // Two status bytes, one separator, the text.
    const Jx_XString status = payload.GetLeft(2);
    // A payload of OK, separator, "welcome" gives status OK and text "welcome"; three characters
    // or fewer leave the text empty.
    const Jx_XString text = payload.GetLength() > 3 ? payload.GetMid(3) : Jx_XString();
    if (status == u"OK") {
      m_AuthText = text;
      return 0;
    }
    return text == u"PROTOCOL_VERSION_ERROR" ? -7 : -3;
  }
  if (code.CompareNoCase(u"HEAD") == 0 && payload.GetLeft(2) == u"NG") return -2;
  return -1;
}

// True means a read will find something, which may also be the peer's close. False means the
// socket is gone, the peer was silent too long or the thread is to stop; without a keep-alive time
// it can also mean that nothing is there yet.
bool Jx_PushConnection::WaitForData() {
  while (m_Socket.IsValid()) {
    const int ka = m_nKeepAliveTime.load();
    const int kt = m_nKeepTimeout.load();
    bool buffered = false;
    {
      // The lock covers just this check, not the wait below, so Close and other readers are not
      // held up. Buffered or decrypted bytes would not wake a wait on the socket.
      Jx_AutoLock lock(m_ReadLock);
      buffered = BufferedBytes() > 0 || (m_pTls && JxPortTlsPending(m_pTls) > 0);
    }
    if (ka <= 0) return buffered || m_Socket.WaitForRead(0) == 1;
    // Waiting in slices of one second lets stop requests, changed settings and due keep-alives be
    // noticed on an idle link.
    const int ready = buffered ? 1 : m_Socket.WaitForRead(1000);
    if (ready < 0) return false;
    // An idle second is no socket failure: a later loss must not read as
    // a socket time-out.
    if (ready == 0) m_Socket.SetLastError(0);
    if (Jx_Thread::IsCurrentStopRequested()) return false;
    const int64_t now = Now();
    const int64_t sinceReceive = now - m_LastReceive.load();
    const int64_t sinceSend = now - m_LastSend.load();
    if (ready == 1) {
      // Steady incoming data would otherwise keep this side from ever sending a keep-alive.
      if (sinceSend > int64_t{ka} * 1000) SendKeepAlive(1000);
      return true;
    }
    // With a keep-alive time of 30 and a timeout of 5, a silent peer is probed about each second
    // after 30 seconds and given up after 35.
    if (sinceReceive > (int64_t{ka} + std::max(kt, 3)) * 1000) return false;
    if (sinceReceive > int64_t{ka} * 1000 || sinceSend > int64_t{ka} * 1000) SendKeepAlive(1000);
  }
  return false;
}

// The caller holds the write lock, which keeps frames of different threads from mixing and the
// session from being replaced meanwhile. Only a successful write restarts the send clock.
int Jx_PushConnection::SendUnlocked(const Jx_Buffer& frame) {
  if (!m_Socket.IsValid() || frame.GetLength() == 0) return -1;
  int n;
  if (m_pTls) {
    // As a TLS read (see ReceiveSome).
    Jx_Socket::Use use(m_Socket);
    n = use.Fd() >= 0 ? JxPortTlsWrite(m_pTls, frame.GetData(), frame.GetLength()) : -1;
  } else {
    n = m_Socket.SendPacket(frame);
  }
  if (n < 0) return -1;
  TouchSend();
  return n;
}

int Jx_PushConnection::Send(const Jx_Buffer& frame) {
  Jx_AutoLock lock(m_WriteLock);
  if (m_nAuthRepeat <= 0) m_nAuthRepeat = 1;
  return SendUnlocked(frame);
}

int Jx_PushConnection::SendKeepAlive(int waitMs) {
  Jx_AutoLock lock(m_WriteLock);
  // The wait for room happens under the write lock, so other senders can be held up for as long as
  // waitMs.
  if (!m_Socket.IsValid() || m_Socket.WaitForWrite(waitMs) != 1) return -1;
  return SendUnlocked(KeepAliveFrame(m_nVersion));
}

// Sends the closing frame but leaves the socket open; Close is a separate step.
int Jx_PushConnection::SendBye(int waitMs) {
  Jx_AutoLock lock(m_WriteLock);
  if (!m_Socket.IsValid() || m_Socket.WaitForWrite(waitMs) != 1) return -1;
  return SendUnlocked(ByeFrame(m_nVersion));
}
