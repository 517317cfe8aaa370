// The socket of one DevTools connection: plain bytes until the WebSocket
// upgrade, then one frame per read and one text frame per write.
//
// Threads: one thread reads (the server's listen thread, which owns the
// pending bytes); writes from any thread are serialised by the socket's
// send lock, so the reader's control replies (pong, close) and the
// connection's sender thread never interleave their frames.
#ifndef JX_INSPECTORSOCKET_H
#define JX_INSPECTORSOCKET_H

#include <cstdint>

#include "basic/jx_buffer.h"
#include "basic/jx_lock.h"
#include "basic/jx_socket.h"

// Status words beside the socket's own: a fragment or an incomplete frame,
// a frame that cannot be read (unknown opcode or too long).
enum : int {
  JX_INSPSOCK_FRAGMENT = 128,
  JX_INSPSOCK_BAD_FRAME = 255,
};

// The longest frame payload a connection takes. Protocol messages from a
// front end are commands of a few hundred bytes; the largest carry a
// script's whole source (a live edit), which this leaves room for. A frame
// that announces more is refused at its header, before its bytes are kept.
constexpr int64_t kJxInspectorMaxMessageBytes = 8 * 1024 * 1024;

class Jx_InspectorSocket : public Jx_Socket {
 public:
  ~Jx_InspectorSocket() override;

  Jx_Buffer m_Pending;           // received bytes not yet formed into a frame
  int32_t m_nWebSocketMode = 0;  // 1 after the upgrade
  // One send at a time, so that frames go out whole; what it guards is the
  // socket this object is, which the analysis cannot name.
  Jx_Mutex m_SendLock;
};

// In WebSocket mode one text frame, otherwise the bytes as they are. The
// result of Jx_Socket::SendPacket: negative on failure.
int SendOnSocket(Jx_InspectorSocket& socket, const void* data, int length);
inline int SendOnSocket(Jx_InspectorSocket& socket, const Jx_Buffer& bytes) {
  return SendOnSocket(socket, bytes.GetData(), bytes.GetLength());
}

// The next message: before the upgrade the bytes waiting, after it the
// payload of the next data frame. Pings are answered with a pong and a
// close with a close; neither is delivered. The byte count, 0 when the
// peer closed, -1 on failure (a close frame, a frame that cannot be read
// or announces more than kJxInspectorMaxMessageBytes: status 255; time
// over: 10060). waitSeconds 0: without limit.
int ReceiveWebSocketMessage(Jx_InspectorSocket& socket, Jx_Buffer& out, int waitSeconds);

// Waits until the socket is readable and reads all the bytes waiting: the
// count, 0 when the peer has closed, negative on failure or time over
// (status 10060).
int ReceiveAvailable(Jx_InspectorSocket& socket, Jx_Buffer& out, int waitSeconds);

#endif  // JX_INSPECTORSOCKET_H
