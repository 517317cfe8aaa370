/*
 * Carries DevTools traffic over one socket, raw before the upgrade and framed after it. Received
 * bytes collect in m_Pending, and the read loop decodes from there first, asking ReceiveAvailable
 * for more only when no whole frame is left. Control frames are answered inside that loop through
 * SendFrame, which shares the send lock with SendOnSocket.
 */
#include "host/jx_inspectorsocket.h"

#include "basic/jx_wsframe.h"

Jx_InspectorSocket::~Jx_InspectorSocket() { Close(); }

namespace {

int SendFrame(Jx_InspectorSocket& socket, int opcode, const void* data, int length) {
  // Encoding needs no shared state, so the lock is held for the send alone.
  const Jx_Buffer frame = EncodeWebSocketFrame(opcode, data, length);
  Jx_MutexLock hold(socket.m_SendLock);
  return socket.SendPacket(frame);
}

}  // namespace

int SendOnSocket(Jx_InspectorSocket& socket, const void* data, int length) {
  if (socket.m_nWebSocketMode) return SendFrame(socket, JX_WS_TEXT, data, length);
  Jx_MutexLock hold(socket.m_SendLock);
  return socket.SendPacket(data, length);
}

int ReceiveAvailable(Jx_InspectorSocket& socket, Jx_Buffer& out, int waitSeconds) {
  const int ready = socket.WaitForRead(waitSeconds > 0 ? waitSeconds * 1000 : 0);
  if (ready < 0) return -1;
  if (ready == 0) {
    socket.SetLastError(JX_WSAETIMEDOUT);
    return -1;
  }
  const int waiting = socket.GetAvailable();
  if (waiting < 0) return -1;
  // Readable with nothing waiting is how a closed peer shows itself.
  if (waiting == 0) return 0;
  uint8_t* data = out.GetBuffer(waiting);
  if (!data) return -1;
  int got = 0;
  while (got < waiting) {
    const int n = socket.Receive(data + got, waiting - got, 0);
    if (n < 0) return -1;
    if (n == 0) break;
    got += n;
  }
  if (got < waiting) out.SetData(data, got);
  return got;
}

int ReceiveWebSocketMessage(Jx_InspectorSocket& socket, Jx_Buffer& out, int waitSeconds) {
  // Clears the status of an earlier call, since callers read it beside the result.
  socket.SetLastError(0);
  if (!socket.m_nWebSocketMode) return ReceiveAvailable(socket, out, waitSeconds);
  for (;;) {
    if (AnnouncedWebSocketFrameLength(socket.m_Pending) > kJxInspectorMaxMessageBytes) {
      socket.SetLastError(JX_INSPSOCK_BAD_FRAME);
      return -1;
    }
    Jx_Buffer payload;
    const int code = DecodeWebSocketFrame(socket.m_Pending, payload);
    switch (code) {
      case JX_WS_BAD_OPCODE:
      case JX_WS_TOO_LARGE:
        socket.SetLastError(JX_INSPSOCK_BAD_FRAME);
        return -1;
      case JX_WS_MORE: {
        Jx_Buffer chunk;
        // The wait starts anew for each chunk: with waitSeconds 5, a frame arriving in pieces 4
        // seconds apart does not time out.
        const int n = ReceiveAvailable(socket, chunk, waitSeconds);
        if (n <= 0) return n;
        socket.m_Pending.Append(chunk.GetData(), chunk.GetLength());
        continue;
      }
      case JX_WS_PING:
        if (SendFrame(socket, JX_WS_PONG, payload.GetData(), payload.GetLength()) < 0) return -1;
        continue;
      case JX_WS_PONG:
        continue;
      case JX_WS_CLOSE:
        // Echo the status code (the first two bytes) and end the connection.
        SendFrame(socket, JX_WS_CLOSE, payload.GetData(), payload.GetLength() >= 2 ? 2 : 0);
        // Set after the echo, so it replaces any status the send left.
        socket.SetLastError(JX_WS_CLOSE);
        return -1;
      default:
        if (code & JX_WS_NOT_FINAL) socket.SetLastError(JX_INSPSOCK_FRAGMENT);
        // An empty data frame is skipped, because returning its length 0 would read as a closed
        // peer.
        if (payload.GetLength() > 0) {
          out = payload;
          return payload.GetLength();
        }
        continue;
    }
  }
}
