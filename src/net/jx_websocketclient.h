// The script's WebSocket client: one connection from Open to its close
// event. A reader thread of its own connects (through the platform layer's
// raw connection: proxy tunnel, verified TLS), sends the upgrade request
// with the HTTP layer's user agent and cookies, checks the 101 answer and
// its accept value, then reads frames. Every event reaches script as a
// window message: 3408 open, 3409 message (its text), 3410 close, 3411 error.
//
// Received data is delivered one event per 40960-byte buffer: a longer
// message comes in several events, a UTF-8 character split between two
// buffers is carried over whole. Text stops at its first zero character
// and an empty text gives no event; binary data comes byte for byte, one
// code unit 0-255 per byte.
//
// Close statuses of the client's own: 900 "Connect Failed" (no connection,
// refused or wrong upgrade), 1014 (upgrade answered with 502), 901
// "Failure to receive message" (the connection broke), 902 "Failed to send
// message", 1009 "Message too big" (a frame beyond the frame limit), 1002
// "Protocol error" (a frame the protocol forbids), 1007 "Invalid frame
// payload data" (text that is not UTF-8). A status other than 1000 adds an
// error event before the close event.
//
// Events are never dropped: a reader that outruns the window waits for room
// in its queue (see SetEventPoster).
//
// A quiet connection is watched: after half the time-out without a byte
// from the peer the client sends a ping, which the peer must answer; when the
// whole time-out passes without a byte the connection is given up with 901.
// The socket's own keep-alive finds a peer that vanished meanwhile.
//
// Lifetimes: the script wrapper holds one reference and every posted event
// one more; the reader thread holds one from Open until the UI thread has
// handled the close event and joined it, so the client never goes while its
// thread runs. A client whose close event has been handled answers as a
// closed client. At the end of the run StopAllReaders ends and joins the
// readers whose close event was never handled (the window went first); an
// open connection then sends its close (1001) first.
//
// Script values: the receiver and both callbacks live on the script
// wrapper, where the collector traces them, so callbacks that refer to the
// object that holds the wrapper make no cycle through native code. While
// the reader runs the client holds its wrapper strongly, so the events find
// their callbacks; the hold ends with the close event, or with
// StopAllReaders at the end of the run.
//
// Threads: Open, Send, CloseWebSocketHandle and the event handling run on
// the UI thread; the reader thread connects, reads and answers pings and
// closes. Frames are sent under one lock, so two threads never interleave
// their bytes.
#ifndef JX_WEBSOCKETCLIENT_H
#define JX_WEBSOCKETCLIENT_H

#include <atomic>
#include <cstdint>
#include <string>

#include "basic/jx_buffer.h"
#include "basic/jx_lock.h"
#include "basic/jx_objectptr.h"
#include "basic/jx_thread.h"
#include "basic/jx_v8wrapobject.h"
#include "basic/jx_xstring.h"

class JxPortWsConnection;

// Close statuses of the client's own (beside the protocol's close codes).
constexpr uint16_t JX_WS_STATUS_CONNECT_FAILED = 900;
constexpr uint16_t JX_WS_STATUS_RECEIVE_FAILED = 901;
constexpr uint16_t JX_WS_STATUS_SEND_FAILED = 902;

enum : unsigned {
  JX_WM_WEBSOCKET_OPEN = 3408,
  JX_WM_WEBSOCKET_MESSAGE = 3409,
  JX_WM_WEBSOCKET_CLOSE = 3410,
  JX_WM_WEBSOCKET_ERROR = 3411,
};

class Jx_WebSocketClient : public Jx_V8WrapObject {
 public:
  // One receive buffer: the most data one message event carries.
  static constexpr int kReceiveBufferSize = 40960;
  // The largest frame taken in; a larger one ends the connection (1009).
  static constexpr int kMaxFrameSize = 16 << 20;

  Jx_WebSocketClient();
  ~Jx_WebSocketClient() override;

  // The window that receives the events (held counted), and how events
  // are posted to a window: installed once by the script bindings. The
  // poster answers 0 when the window took the message; while the window's
  // queue is full it waits for room (the reader then reads nothing more, so
  // the connection's own flow control slows the peer), so no event is lost
  // and the close event always comes last. It fails only when the window
  // or its thread is gone. The UI thread never waits for the reader, so the
  // wait cannot hold it.
  void SetPlatformWindow(Jx_Object* window);
  typedef int (*EventPoster)(Jx_Object* window, uint32_t id, Jx_WebSocketClient* client, const Jx_XString& text);
  static void SetEventPoster(EventPoster poster);
  // Wraps the client for script (as MakeWrapObject, which takes a
  // reference) and keeps the receiver (`this` of the callbacks) and the two
  // callbacks on the wrapper; a running reader holds the wrapper. Empty when
  // the wrapper cannot be made. Script thread, after Open.
  v8::Local<v8::Object> WrapForScript(v8::Isolate* isolate, v8::Local<v8::Value> receiver,
                                      v8::Local<v8::Value> event, v8::Local<v8::Value> error);

  // Starts connecting to a "ws" or "wss" address. `timeoutSeconds` limits
  // each step: connecting, each send, the upgrade's answer and the quiet of
  // an open connection (0: no limit); the other numbers are not used. 0
  // when the attempt started, -1 for another address (or one with a blank
  // or control character), without a window or when no thread could start.
  // REQUIRES: the caller holds a reference.
  int Open(const Jx_XString& url, int, int, int timeoutSeconds, int, int, int, int);
  // "string" (any case): the text as UTF-8 with its terminating zero, in a
  // text message; "binary": one byte per code unit, which must be 0-255, in
  // a binary message; any other type sends nothing. 0 sent (or nothing to
  // send), -1 failed (a failed connection then closes with 902).
  int Send(const Jx_XString& type, int unused, const Jx_XString& text1, const Jx_XString& text2,
           const Jx_XString& data);
  // Starts the closing handshake with the code 1000 and the stored reason
  // (at most 123 bytes of it, cut between characters); a stored close code
  // is what the close event reports. The close event follows the peer's
  // answer. A second call does nothing. 0.
  int CloseWebSocketHandle();
  void SetCloseStatus(uint16_t code) { m_nCloseStatus = code; }
  void SetCloseReason(const Jx_XString& reason);

  // Upgraded and not closing or closed.
  bool IsOpen() const { return m_bOpen.load() && !m_bCloseSent.load() && !m_bClosed; }
  // The number script sees as "wshandle" (never an address).
  uint32_t GetHandleNumber() const { return m_nHandle; }
  uint16_t GetCloseStatus() const { return m_nCloseStatus.load(); }
  Jx_XString GetCloseReason();

  // The window's handler of 3408-3411 (UI thread); installed once by the
  // script bindings.
  static void HandleWindowMessage(void* client, uint32_t id, const Jx_XString& text);

  // The server's answer to the upgrade asked with `key`: its status line
  // and header lines, each ending in CR LF, without the blank line. 0 when
  // it accepts the upgrade, or the close status of a refused one.
  static int CheckUpgradeAnswer(const std::string& head, const std::string& key);
  // Ends every reader that still runs or was never joined, waits for each
  // and drops its reference (the UI thread, once the windows no longer
  // take events): nothing of a client runs once the process lets go of
  // what the readers use.
  static void StopAllReaders();

 private:
  static unsigned ReaderProc(void* self);
  void Run();
  bool Connect();
  // The upgrade; 0, or the close status of a refused one.
  int Upgrade(const std::string& host, const std::string& path, Jx_Buffer& rest);
  // Reads frames until the connection ends.
  void ReadFrames(Jx_Buffer& pending);
  // Waits for room at most `limitMs` (-1: the send time-out).
  bool SendFrame(int opcode, const void* payload, int length, int limitMs = -1);
  bool SendClose(uint16_t code, const std::string& reason, int limitMs = -1);
  // Records a failure's status and reason unless a status was set before.
  void Fail(uint16_t status, const Jx_XString& reason);
  // false when the window did not take the event.
  bool Post(uint32_t id, const Jx_XString& text = Jx_XString());
  void OnScriptEvent(uint32_t id, const Jx_XString& text);
  // Joins the reader and drops its reference and the wrapper's hold (UI
  // thread).
  void JoinReader();

  std::atomic<uint16_t> m_nCloseStatus{0};
  Jx_Mutex m_ReasonLock;
  Jx_XString m_strCloseReason JX_GUARDED_BY(m_ReasonLock);
  Jx_ObjectPtrT<Jx_Object> m_pWindow;
  // The wrapper, held strongly while the reader runs (script thread).
  v8::Isolate* m_pIsolate = nullptr;
  v8::Global<v8::Object> m_Hold;
  uint32_t m_nHandle = 0;

  Jx_XString m_strUrl;
  int m_nTimeoutMs = 0;
  JxPortWsConnection* m_pConn = nullptr;
  // Frames go out whole, one at a time, whichever thread sends them.
  Jx_Mutex m_SendLock;
  Jx_Thread m_Reader;
  std::atomic<bool> m_bOpen{false}, m_bCloseSent{false}, m_bCloseRequested{false}, m_bSendFailed{false};
  std::atomic<bool> m_bStopping{false};  // StopAllReaders: the reader ends at its next wait
  bool m_bClosed = false;       // UI thread: the close event was handled
  bool m_bThreadRef = false;    // UI thread: the reader's reference is held
};

#endif  // JX_WEBSOCKETCLIENT_H
