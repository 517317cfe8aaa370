/*
 * Turns script's calls and the socket thread's callbacks into heap records that pass through the
 * platform window's queue and come back to OnTCPClientSocketCallback, where script is called. Work
 * on the UI thread posts through Post; the three static callbacks post through
 * PostFromSocketThread, which may wait for room in the queue. Writing is a loop spread over
 * messages: PostNextBlock cuts a block off the pending data, and OnSend hands it to the socket and
 * posts the next one. Closing the socket joins its thread, so m_PostCancel is cancelled before a
 * Close, and reset after it where the object may connect again.
 */
#include "devices/jx_tcpclientsocketobject.h"

#include <thread>

#include "basic/jx_socket.h"
#include "basic/jx_syserror.h"
#include "host/jx_platformglobal.h"

namespace {

struct ErrorCode {
  int winsock, code;
};

// From 10035 on, the code is the Winsock number less 10028, gaps included: 10047 gives 19 and
// 10049 gives 21. The smaller numbers follow no such rule, so the pairs are listed rather than
// computed.
constexpr ErrorCode kErrorCodes[] = {
    {0, 0},      {10004, 1},  {10009, 2},  {10013, 3},  {10022, 5},  {10024, 6},  {10035, 7},
    {10036, 8},  {10037, 9},  {10038, 10}, {10039, 11}, {10040, 12}, {10047, 19}, {10049, 21},
    {10050, 22}, {10051, 23}, {10052, 24}, {10053, 25}, {10054, 26}, {10055, 27}, {10056, 28},
    {10057, 29}, {10058, 30}, {10060, 32}, {10061, 33}, {10064, 36}, {10065, 37},
};

// The record leaves here without target or hold; Post or PostFromSocketThread fills them in and
// takes over ownership. An error record with code 0 makes the handler ask the socket for its last
// error.
Jx_TextEventInfo* NewTextRecord(int type, int code) {
  auto* record = new Jx_TextEventInfo;
  if (!record) return nullptr;
  record->m_nKind = JX_DEVRESULT_TCPSOCKET;
  record->m_nStatus = type;
  record->m_nCode = code;
  return record;
}

// The last holder of an object must not be the socket's own thread: the
// socket would be destroyed under its running callback. That holder hands
// its reference to a short thread of its own.
void ReleaseOffSocketThread(Jx_Object* object) {
  if (!object || Jx_Object::ReleaseUnlessLast(object)) return;
  // The thread is detached because joining it here could wait for a destructor that is itself
  // waiting for the running callback to return.
  std::thread([object] { Jx_Object::Release(object); }).detach();
}

}  // namespace

Jx_TCPClientSocketObject::Jx_TCPClientSocketObject(Jx_PlatformGlobal* host) {
  SetPlatformGlobal(host);
  // The context comes back as void* and is cast straight to this class, so it must be passed as
  // exactly this pointer type. It carries no reference.
  m_Socket.SetConnectedCallProc(this, OnConnected);
  m_Socket.SetDataArrivedCallProc(this, OnDataArrived);
  m_Socket.SetSocketErrorCallProc(this, OnSocketError);
}

Jx_TCPClientSocketObject::~Jx_TCPClientSocketObject() {
  // A callback may be waiting for room in the queue that this thread empties. Unregistering waits
  // for that callback, so without the cancel first the two would wait for each other.
  m_PostCancel.Cancel();
  UnregisterCallbacks();
}

// The order matters: the cancel frees the socket's thread from its wait, Close joins it, and only
// then does the reset let a later connection's posts wait again. A reset before Close could leave
// the thread waiting for room while this thread waits for it.
void Jx_TCPClientSocketObject::StopSocketThread() {
  m_PostCancel.Cancel();
  m_Socket.Close();
  m_PostCancel.Reset();
}

void Jx_TCPClientSocketObject::UnregisterCallbacks() {
  m_Socket.SetConnectedCallProc(nullptr, nullptr);
  m_Socket.SetDataArrivedCallProc(nullptr, nullptr);
  m_Socket.SetSocketErrorCallProc(nullptr, nullptr);
}

// 10054 is listed and gives 26; 10048 is not and gives 99. A negative result that OnSend passes on
// for want of a socket error also ends as 99.
int Jx_TCPClientSocketObject::MapSocketError(int winsock) {
  for (const ErrorCode& e : kErrorCodes)
    if (e.winsock == winsock) return e.code;
  return 99;
}

// ---- script's calls (UI thread)

int Jx_TCPClientSocketObject::method_open(const Jx_XString& host, int port, int timeout, int& ok) {
  ok = 0;
  Jx_PlatformGlobal* platform = GetPlatformGlobal();
  if (!platform || !host.GetHeap() || m_bDestroyed) return -1;
  // Host and port are judged together: host a.b with port 80 is checked, trusted and confirmed as
  // "a.b:80".
  const Jx_XString domain = Jx_XString::Format(u"%s:%d", host.GetData(), port);
  if (!platform->CheckValidDomain(domain)) {
    if (!platform->CanAccessNonPrivate(1)) return -1;
    if (!platform->IsTrustDomain(domain) && !platform->CallUserConfirm(domain, 1, 0, Jx_XString())) return -1;
  }
  // Bytes queued before this open must not go out on the new connection. This comes after the
  // checks, so a refused open keeps them.
  m_PendingData.Empty();
  // A connection that ended may leave its thread waiting to post its last
  // event: the new connection's thread takes its place.
  if (!m_Socket.IsOpen()) StopSocketThread();
  Jx_Socket::InitSocketEnv();
  // The connection holds the wrapper from before its thread starts: that
  // thread may post its first event, whose own hold it takes there and this
  // thread settles only later, before Connect returns, and script may
  // collect its garbage at once.
  Jx_ObjectPtrT<Jx_Object> hold = m_pConnectionHold ? m_pConnectionHold : HoldWrapper();
  // A timeout below 1 becomes 10000. When the attempt cannot start, the return value is still 0
  // with ok 0, and the local hold ends with this call.
  if (m_Socket.Connect(host.GetData(), port, JX_ASOCK_CONNECT_THREAD, timeout < 1 ? 10000 : timeout) >= 0) {
    ok = 1;
    m_pConnectionHold = hold;
  }
  return 0;
}

int Jx_TCPClientSocketObject::method_close(int& ok) {
  ok = 0;
  // The record has code 0 and no text, so on_close then gets an empty message and 0, whereas a
  // reset by the peer brings 26 and the system's text.
  if (Post(NewTextRecord(JX_TCPEVT_CLOSE, 0))) ok = 1;
  return 0;
}

int Jx_TCPClientSocketObject::Read(bool line, Jx_Buffer& buffer, int size, int option, int& ok) {
  ok = 1;
  const int got = line ? m_Socket.RecvLine(buffer, size, option) : m_Socket.RecvData(buffer, size, option);
  // With size 0 the caller takes whatever is there, so getting nothing still counts as success;
  // with size 100 it gives ok 0.
  if (got == 0 && size != 0) ok = 0;
  if (got < 0) {
    ok = 0;
    // The handler fills in the socket's last error.
    if (size != 0) Post(NewTextRecord(JX_TCPEVT_ERROR, 0));
  }
  return 0;
}

int Jx_TCPClientSocketObject::method_read(Jx_Buffer& buffer, int size, int option, int& ok) {
  return Read(false, buffer, size, option, ok);
}

int Jx_TCPClientSocketObject::method_readLine(Jx_Buffer& buffer, int size, int option, int& ok) {
  return Read(true, buffer, size, option, ok);
}

int Jx_TCPClientSocketObject::method_write(const Jx_Buffer& data, int& ok) {
  if (data.GetLength() > 0) m_PendingData.Append(data.GetData(), data.GetLength());
  // A write posts a block of its own even while OnSend is still working through earlier ones.
  // Blocks are cut from the front of the one queue at the moment they are posted, so the bytes
  // keep their order.
  if (GetPlatformWindow()) ok = PostNextBlock() ? 1 : 0;
  return 0;
}

int Jx_TCPClientSocketObject::method_isOpen(int& value) {
  value = m_Socket.IsOpen();
  return 0;
}

void Jx_TCPClientSocketObject::Destroy() {
  if (m_bDestroyed) return;
  // Set before anything else, so that records still in the queue, and an OnSend whose script
  // callback led here, find the object already ended.
  m_bDestroyed = true;
  // A callback waiting for room in the queue would hold up the unregistering.
  m_PostCancel.Cancel();
  UnregisterCallbacks();
  // Closed even when the connection ended by itself: that joins the
  // socket's thread, which has ended or is about to.
  const bool open = m_Socket.IsOpen();
  m_Socket.Close();
  // Asked before Close, since afterwards the socket no longer counts as open. If a close event was
  // handled earlier, OnClose has already done this cleanup.
  if (open) Jx_Socket::CleanUpSocketEnv();
  m_PendingData.Empty();
  // Dropped last, so that no member is touched after the wrapper's release, whatever that sets
  // off.
  m_pConnectionHold = nullptr;
}

// ---- posting

bool Jx_TCPClientSocketObject::Post(Jx_DeveiceAPIEventInfo* record) {
  // Accepting null lets callers pass a New...Record result straight in. The record belongs to Post
  // from here on: a failed delivery deletes it, along with the two references taken below.
  if (!record) return false;
  Jx_Window* window = GetPlatformWindow();
  record->m_pTarget = this;
  record->m_pHold = HoldWrapper();
  if (window && JxDeliverResultRecord(window, JX_WM_DEVICE_RESULT, this, record, 0) == 0) return true;
  delete record;
  return false;
}

bool Jx_TCPClientSocketObject::PostNextBlock() {
  auto* record = new Jx_TCPSendEventInfo;
  if (!record) return false;
  // With a send buffer of 8192 and 20000 bytes pending, the blocks are 8192 (11808 left), 8192
  // (3616 left) and a last one of 3616. An exact fit counts as the last block, so no empty one
  // follows.
  const int n = m_Socket.SendBufSize(), p = m_PendingData.GetLength();
  record->m_nKind = JX_DEVRESULT_TCPSOCKET;
  record->m_nStatus = n >= p ? JX_TCPEVT_SEND_LAST : JX_TCPEVT_SEND_MORE;
  if (n < p) {
    record->m_Block = Jx_Buffer(m_PendingData.GetData(), n);
    record->m_nBlockLength = n;
    record->m_nPending = p - n;
    m_PendingData = Jx_Buffer(m_PendingData.GetData() + n, p - n);
  } else {
    record->m_Block = std::move(m_PendingData);
    m_PendingData = Jx_Buffer();
    record->m_nBlockLength = p;
  }
  return Post(record);
}

void Jx_TCPClientSocketObject::PostFromSocketThread(Jx_DeveiceAPIEventInfo* record) {
  if (!record) return;
  Jx_Window* window = GetPlatformWindow();
  if (!window || !Jx_Object::TryAddRef(this)) {
    delete record;
    return;
  }
  // Attach takes over the reference that TryAddRef has just gained; adding another here would
  // leave the object with one that nobody releases.
  record->m_pTarget.Attach(this);
  // Taken while the connection's own hold stands, so no script handle is
  // touched on this thread.
  record->m_pHold = HoldWrapper();
  Jx_WndMsgParam p1, p2;
  p1.SetValue(reinterpret_cast<intptr_t>(this));
  p2.SetValue(reinterpret_cast<intptr_t>(record));
  if (window->PostWindowMessageWaiting(JX_WM_DEVICE_RESULT, p1, p2, &m_PostCancel) == 0) return;
  // Both references are taken out before the delete, since the record's destructor would otherwise
  // release them on this thread, perhaps as the last holder. The object's own goes last, so it
  // outlasts the wrapper's release.
  Jx_Object* held = record->m_pTarget.Detach();
  Jx_Object* hold = record->m_pHold.Detach();
  delete record;
  ReleaseOffSocketThread(hold);
  ReleaseOffSocketThread(held);
}

// A reset by the peer is how many connections end, so script hears of it through on_close with
// code 26. The text is set here, so the handler need not ask the socket, whose last error may have
// changed by then.
Jx_DeveiceAPIEventInfo* Jx_TCPClientSocketObject::NewErrorRecord(int winsock) {
  Jx_TextEventInfo* record =
      NewTextRecord(winsock == JX_WSAECONNRESET ? JX_TCPEVT_CLOSE : JX_TCPEVT_ERROR, MapSocketError(winsock));
  if (record) {
    record->m_strText = JxSysErrorStr(winsock);
    record->m_bHasText = true;
  }
  return record;
}

// ---- the socket's thread

void Jx_TCPClientSocketObject::OnConnected(void* context) {
  auto* self = static_cast<Jx_TCPClientSocketObject*>(context);
  if (self && self->GetPlatformGlobal()) self->PostFromSocketThread(NewTextRecord(JX_TCPEVT_CONNECTED, 0));
}

void Jx_TCPClientSocketObject::OnDataArrived(void* context, int count) {
  auto* self = static_cast<Jx_TCPClientSocketObject*>(context);
  if (!self || !self->GetPlatformGlobal()) return;
  auto* record = new Jx_TCPDataEventInfo;
  if (!record) return;
  record->m_nKind = JX_DEVRESULT_TCPSOCKET;
  record->m_nStatus = JX_TCPEVT_DATA;
  // Only the count travels; the bytes stay with the socket until script's read calls fetch them.
  record->m_nCount = count;
  self->PostFromSocketThread(record);
}

void Jx_TCPClientSocketObject::OnSocketError(void* context, int error) {
  auto* self = static_cast<Jx_TCPClientSocketObject*>(context);
  if (self && self->GetPlatformGlobal() && error != 0) self->PostFromSocketThread(NewErrorRecord(error));
}

// ---- the posted events (UI thread)

int Jx_TCPClientSocketObject::OnTCPClientSocketCallback(Jx_DeveiceAPIEventInfo* record) {
  if (!record || record->m_nKind != JX_DEVRESULT_TCPSOCKET) return 0;
  const int type = record->m_nStatus;
  if (type < JX_TCPEVT_CONNECTED || type > JX_TCPEVT_ERROR) return -1;
  if (m_bDestroyed || !GetPlatformGlobal()) return 0;
  v8::Isolate* isolate = v8::Isolate::TryGetCurrent();
  if (!isolate) return 0;
  v8::HandleScope scope(isolate);
  // The send and data records derive from the text record too, so a non-null text does not tell
  // the kinds apart; the type does.
  auto* text = dynamic_cast<Jx_TextEventInfo*>(record);
  switch (type) {
    case JX_TCPEVT_CONNECTED: {
      v8::Local<v8::Value> argv[3] = {Jx_XString(u"on_connect").ToV8String(isolate), v8::Undefined(isolate),
                                      v8::Integer::New(isolate, 0)};
      CallCallback(true, 3, argv);
      break;
    }
    case JX_TCPEVT_SEND_MORE:
    case JX_TCPEVT_SEND_LAST:
      if (auto* send = dynamic_cast<Jx_TCPSendEventInfo*>(record)) OnSend(send);
      break;
    case JX_TCPEVT_DATA:
      if (auto* data = dynamic_cast<Jx_TCPDataEventInfo*>(record)) {
        v8::Local<v8::Value> argv[2] = {Jx_XString(u"on_dataarrived").ToV8String(isolate),
                                        v8::Integer::New(isolate, data->m_nCount)};
        CallCallback(true, 2, argv);
      }
      break;
    case JX_TCPEVT_CLOSE:
      if (text) OnClose(text);
      break;
    case JX_TCPEVT_ERROR:
      if (text) {
        int code = text->m_nCode;
        Jx_XString message = text->m_bHasText ? text->m_strText : Jx_XString();
        // Code 0 comes from a failed Read, which leaves the lookup to this point. If the socket's
        // last error is 10060, script gets 32 and the system's text for it.
        if (code == 0) {
          const int last = m_Socket.GetLastError();
          code = MapSocketError(last);
          if (!text->m_bHasText) message = JxSysErrorStr(last);
        }
        v8::Local<v8::Value> argv[2] = {Jx_XString(message.GetHeap() ? message : Jx_XString(u"")).ToV8String(isolate),
                                        v8::Integer::New(isolate, code)};
        CallCallback(false, 2, argv);
      }
      break;
  }
  // The connection ended: its last events are on their way with holds of
  // their own.
  if (!m_Socket.IsOpen()) m_pConnectionHold = nullptr;
  return 0;
}

void Jx_TCPClientSocketObject::OnSend(Jx_TCPSendEventInfo* record) {
  v8::Isolate* isolate = v8::Isolate::GetCurrent();
  int sent = record->m_nBlockLength;
  const int answer = m_Socket.SendPacket(record->m_Block);
  // Any nonzero answer drops the rest of the queue, since later blocks would leave a gap in the
  // stream. A negative one becomes an error event; a positive one still reaches on_send, with 0
  // sent and 0 remaining.
  if (answer != 0) {
    m_PendingData.Empty();
    if (answer < 0) {
      const int last = m_Socket.GetLastError();
      Post(NewErrorRecord(last != 0 ? last : answer));
      return;
    }
    sent = 0;
  }
  // Read from the queue rather than from the record's m_nPending, because script may have written
  // more since the record was posted.
  const int remaining = m_PendingData.GetLength();
  v8::Local<v8::Value> argv[5] = {Jx_XString(u"on_send").ToV8String(isolate), v8::Undefined(isolate),
                                  v8::Integer::New(isolate, 0), v8::Integer::New(isolate, sent),
                                  v8::Integer::New(isolate, remaining)};
  CallCallback(true, 5, argv);
  record->m_Block = Jx_Buffer();
  // This tests the count from before the callback. If it was 0, a write made inside the callback
  // has already posted its own block, and posting here as well would add an empty one.
  if (remaining > 0 && !m_bDestroyed) PostNextBlock();
}

void Jx_TCPClientSocketObject::OnClose(Jx_TextEventInfo* record) {
  v8::Isolate* isolate = v8::Isolate::GetCurrent();
  int err = 0;
  // The same steps as StopSocketThread, written out because the result of Close decides whether
  // script hears on_close or an error.
  m_PostCancel.Cancel();
  const int closed = m_Socket.Close();
  m_PostCancel.Reset();
  if (closed == 0)
    m_PendingData.Empty();
  else
    err = m_Socket.GetLastError();
  Jx_Socket::CleanUpSocketEnv();
  if (err != 0) {
    Jx_TextEventInfo* failure = NewTextRecord(JX_TCPEVT_ERROR, MapSocketError(err));
    if (failure) {
      failure->m_strText = JxSysErrorStr(err);
      failure->m_bHasText = true;
    }
    Post(failure);
    return;
  }
  v8::Local<v8::Value> argv[3] = {
      Jx_XString(u"on_close").ToV8String(isolate),
      Jx_XString(record->m_bHasText ? record->m_strText : Jx_XString(u"")).ToV8String(isolate),
      v8::Integer::New(isolate, record->m_nCode)};
  CallCallback(true, 3, argv);
}
