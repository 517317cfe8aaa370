// The WebSocket frame coder: one frame at a time, in both directions.
//
// A server sends unmasked frames and reads masked ones; a client does the
// reverse. The coder itself takes whatever mask the frame carries and
// masks only when asked, so both sides share it.
#ifndef JX_WSFRAME_H
#define JX_WSFRAME_H

#include <cstdint>

#include "basic/jx_buffer.h"

// Opcodes, and the codes DecodeWebSocketFrame gives besides them.
enum : int {
  JX_WS_CONTINUATION = 0,
  JX_WS_TEXT = 1,
  JX_WS_BINARY = 2,
  JX_WS_CLOSE = 8,
  JX_WS_PING = 9,
  JX_WS_PONG = 10,
  JX_WS_NOT_FINAL = 128,  // added to 1 or 2 when the final bit is clear
  JX_WS_MORE = 128,       // the frame is not complete yet
  JX_WS_TOO_LARGE = 254,  // the frame announces 2^31 bytes or more
  JX_WS_BAD_OPCODE = 255,
};

// One frame with the final bit set: unmasked when `mask` is null, else
// masked with its four bytes.
Jx_Buffer EncodeWebSocketFrame(int opcode, const void* payload, int length, const uint8_t* mask = nullptr);
inline Jx_Buffer EncodeWebSocketFrame(int opcode, const Jx_Buffer& payload, const uint8_t* mask = nullptr) {
  return EncodeWebSocketFrame(opcode, payload.GetData(), payload.GetLength(), mask);
}

// Takes one complete frame off the front of `pending` and puts its
// unmasked payload in `payload`. Returns the opcode (0, 1, 2, 8, 9, 10),
// 129 or 130 for a text or binary frame without its final bit, and
// changes nothing when it returns JX_WS_MORE (incomplete), JX_WS_TOO_LARGE
// or JX_WS_BAD_OPCODE (the connection cannot go on after either).
int DecodeWebSocketFrame(Jx_Buffer& pending, Jx_Buffer& payload);

// The payload length the frame at the front of `pending` announces (a
// 64-bit length above INT64_MAX reads as INT64_MAX), or -1 while its header
// is incomplete: a reader refuses a frame too long for it before keeping
// its bytes.
int64_t AnnouncedWebSocketFrameLength(const Jx_Buffer& pending);

#endif  // JX_WSFRAME_H
