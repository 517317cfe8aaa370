// The push connection: the frames a push client and its server exchange
// over one TCP connection, the authentication exchange and the frame reader.
//
// A frame is 0x00, the version byte (2 or 3), a big-endian 32-bit length L
// of what follows the 6-byte header, a 4-letter code, the payload and the
// trailer 0xFF (L = payload + 5). A keep-alive frame has L = 1 and no code.
// Fields of a payload are separated by 0x11, records by 0x12.
//
// Texts are split with Jx_XStrArray::Parse keeping empty pieces and without
// trimming, alike for every command and every received payload, so a field
// keeps its position however many of its neighbours are empty.
//
// Threads: sends (set-up, authentication, keep-alive, bye and queued
// commands) take the write lock; one whole ReadFrame takes the read lock;
// Close takes the write lock, then the read lock.
#ifndef JX_PUSHCONNECTION_H
#define JX_PUSHCONNECTION_H

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>

#include "basic/jx_array.h"
#include "basic/jx_buffer.h"
#include "basic/jx_lock.h"
#include "basic/jx_object.h"
#include "basic/jx_socket.h"
#include "basic/jx_xstring.h"
#include "port/jx_port_tls.h"

// A frame longer than this is treated as a bad header: a broken or hostile
// server must not make the reader allocate whatever it announces.
constexpr uint32_t kJxPushMaxFrameLength = 16u * 1024u * 1024u;

// Send types of queued commands.
enum : int {
  JX_PUSHSEND_ADDF = 0,
  JX_PUSHSEND_DELF = 1,
  JX_PUSHSEND_KEEPALIVE = 3,
  JX_PUSHSEND_REQD = 5,
  JX_PUSHSEND_RECT = 7,
  JX_PUSHSEND_RGST = 9,
  JX_PUSHSEND_UNRG = 10,
  JX_PUSHSEND_ADUI = 11,
  JX_PUSHSEND_UNUI = 12,
  JX_PUSHSEND_MSGC = 13,
  JX_PUSHSEND_ACKN = 14,
  JX_PUSHSEND_RTID = 15,
};

class Jx_PushFrame : public Jx_Object {
 public:
  Jx_Buffer m_Code;     // 4 bytes, or empty for a keep-alive
  Jx_Buffer m_Payload;  // without code and trailer
  int32_t m_nLength = 0;  // the header's L
};

class Jx_PushConnection {
 public:
  Jx_PushConnection() = default;
  virtual ~Jx_PushConnection();
  Jx_PushConnection(const Jx_PushConnection&) = delete;
  Jx_PushConnection& operator=(const Jx_PushConnection&) = delete;

  // ---- frames (no connection needed)

  // The frame of a comma text: split at every comma, pieces joined by 0x11
  // (one 0x11 after a lone piece), in the locale's code page. Send type 3
  // gives the keep-alive frame. An unknown send type gives an empty buffer.
  static Jx_Buffer BuildFrame(int version, const Jx_XString& text, int sendType);
  // ADDF of one recorded subscription: type, 0x11, ids joined by 0x11.
  static Jx_Buffer BuildSubscribeFrame(int version, const Jx_XString& topicType, const Jx_XStrArray& ids);
  // AUTH: [project (version 3)], user, session joined by 0x11.
  static Jx_Buffer BuildAuthFrame(int version, const Jx_XString& project, const Jx_XString& user,
                                  const Jx_XString& session);
  static Jx_Buffer KeepAliveFrame(int version);
  static Jx_Buffer ByeFrame(int version);
  // The message type of a received frame's code (9 PUSH, 10 RELI, 11 ADDF
  // ... 24 RTID; 1 for any other code).
  static int MessageTypeOfCode(const Jx_Buffer& code);
  // Checks a received header: 0 and L, or -7 (version not 2 or 3, L with
  // its top bit set or above kJxPushMaxFrameLength).
  static int CheckHeader(const uint8_t header[6], uint32_t* length);
  // Splits a body of L bytes (trailer included) into the frame: 0, or -6
  // when the trailer is missing and the code is not "DATA", -5 when the
  // body is shorter than L or than code and trailer take.
  static int SplitBody(const uint8_t* body, int received, uint32_t length, Jx_PushFrame* frame);
  // The comma text's pieces, as every command splits them.
  static void SplitCommaText(const Jx_XString& text, Jx_XStrArray& pieces);

  // ---- connection

  // tries − 1 socket connects (tries − 1 <= 0 makes none and succeeds),
  // then the authentication exchange unless flag is set. 0, -4 socket
  // failure, -8 socket time-out, or Authenticate's result.
  virtual int Connect(const Jx_XString& ip, int port, int tries, int timeoutSec, int flag, int tls);
  virtual int ConnectWithRetry(const Jx_XString& ip, int port, int tries, int timeoutSec, int tls);
  virtual int Close();
  bool IsConnected() const { return m_Socket.IsValid(); }

  // 0 accepted, -1 unexpected reply, -2 asked to repeat, -3 refused, -5
  // send or receive failed, -6 reply without trailer, -7 bad header or
  // protocol version refused.
  int Authenticate(int timeoutSec);
  // One frame: 0, -1 closed or read failure, -5 body shorter than
  // announced, -6 body without trailer, -7 bad header. Besides the time-out
  // of each receive, the whole frame must arrive within FrameLimitMs: a
  // server that sends a long frame a byte at a time would otherwise hold
  // the connection for as long as it likes. Running out of either time
  // leaves the socket's last error at 10060.
  int ReadFrame(Jx_PushFrame* frame, int timeoutSec);
  // The time a frame has to arrive whole: the setting when positive, else
  // as long as the connection may stay silent (keep-alive time plus keep
  // timeout, at least 3 s of the latter).
  int64_t FrameLimitMs() const;
  // Waits for readable data while keeping the connection alive; false on
  // keep-alive time-out, closed socket or failure.
  bool WaitForData();
  // Sends every byte under the write lock: the count or -1.
  int Send(const Jx_Buffer& frame);
  int SendKeepAlive(int waitMs);
  int SendBye(int waitMs);
  int GetLastSocketError() const { return m_Socket.GetLastError(); }

  Jx_XString m_UserId, m_SessionId, m_ProjectId;
  int32_t m_nAuthRepeat = 0;
  int16_t m_nVersion = 2;
  Jx_XString m_AuthText;
  std::atomic<int32_t> m_nKeepTimeout{60};
  std::atomic<int32_t> m_nKeepAliveTime{60};
  std::atomic<int32_t> m_nFrameTimeoutMs{0};
  Jx_Socket m_Socket;

 private:
  // Reads exactly `length` bytes unless the peer closes, fails, a receive
  // waits waitMs in vain or the deadline passes: the count read, or -1 on
  // failure.
  int ReceiveAll(uint8_t* data, int length, int waitMs, int64_t deadline) JX_REQUIRES(m_ReadLock);
  // One receive: the count, 0 when the peer closed, -1 on failure.
  int ReceiveSome(uint8_t* data, int length, int waitMs);
  void DropReceived() JX_REQUIRES(m_ReadLock) { m_nInPos = m_nInEnd = 0; }
  // The bytes received and not yet read (dropped when the socket changed).
  int BufferedBytes() JX_REQUIRES(m_ReadLock);
  int ReadFrameUnlocked(Jx_PushFrame* frame, int waitMs, bool forAuth) JX_REQUIRES(m_ReadLock);
  int SendUnlocked(const Jx_Buffer& frame);
  // Frees the held TLS session and holds `session` (null: none).
  void SetTls(Jx_PortTls* session);
  void TouchReceive() { m_LastReceive.store(Now()); }
  void TouchSend() { m_LastSend.store(Now()); }
  static int64_t Now();

  // Taken before the read lock. It serialises sends, so that a frame goes
  // out whole, and the connect; Authenticate sends without it (its caller
  // holds it, or is the only user), which the analysis cannot follow.
  Jx_ThreadMutex m_WriteLock JX_ACQUIRED_BEFORE(m_ReadLock);
  Jx_ThreadMutex m_ReadLock;
  // The TLS session of a "tcps" connection; read and freed under both locks
  // (an either-lock rule the analysis cannot state).
  Jx_PortTls* m_pTls = nullptr;
  // Bytes received beyond the frame being read (m_nInPos to m_nInEnd), so
  // that one receive serves many small frames.
  static constexpr int kInBufferSize = 64 * 1024;
  std::unique_ptr<uint8_t[]> m_pIn JX_GUARDED_BY(m_ReadLock);
  int m_nInPos JX_GUARDED_BY(m_ReadLock) = 0, m_nInEnd JX_GUARDED_BY(m_ReadLock) = 0;
  int m_nInSocket JX_GUARDED_BY(m_ReadLock) = -1;  // the socket they came from
  std::atomic<int64_t> m_LastReceive{0};
  std::atomic<int64_t> m_LastSend{0};
};

#endif  // JX_PUSHCONNECTION_H
