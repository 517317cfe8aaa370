/*
 * Builds and takes apart WebSocket frames in byte buffers. The encoder writes a header, then the
 * payload, XORed with the mask if one is given. For the other direction a caller appends received
 * bytes to a pending buffer and calls the decoder repeatedly; each success removes one frame from
 * the front, and an incomplete frame stays until more bytes arrive. The announced length can be
 * read as soon as the header is there. Nothing is remembered between calls except what the pending
 * buffer holds, so joining fragments is the caller's task.
 */
#include "basic/jx_wsframe.h"

#include <cstring>

Jx_Buffer EncodeWebSocketFrame(int opcode, const void* payload, int length, const uint8_t* mask) {
  if (length < 0) length = 0;
  // The longest header: 2 bytes, 8 of extended length and 4 of mask.
  uint8_t header[14];
  int n = 0;
  header[n++] = static_cast<uint8_t>(0x80 | (opcode & 0x0F));
  const uint8_t maskBit = mask ? 0x80 : 0;
  // The shortest form that fits is used, with longer lengths high byte first: 300 is written as
  // 126, 0x01, 0x2C.
  if (length <= 125) {
    header[n++] = static_cast<uint8_t>(maskBit | length);
  } else if (length <= 0xFFFF) {
    header[n++] = static_cast<uint8_t>(maskBit | 126);
    header[n++] = static_cast<uint8_t>(length >> 8);
    header[n++] = static_cast<uint8_t>(length);
  } else {
    header[n++] = static_cast<uint8_t>(maskBit | 127);
    const uint64_t big = static_cast<uint64_t>(length);
    for (int shift = 56; shift >= 0; shift -= 8) header[n++] = static_cast<uint8_t>(big >> shift);
  }
  if (mask) {
    std::memcpy(header + n, mask, 4);
    n += 4;
  }
  Jx_Buffer frame;
  uint8_t* out = frame.GetBuffer(n + length);
  if (!out) return Jx_Buffer();
  std::memcpy(out, header, static_cast<size_t>(n));
  if (length > 0) std::memcpy(out + n, payload, static_cast<size_t>(length));
  if (mask) {
    // The mask is applied to the copy in the frame, so the caller's payload stays unchanged.
    for (int i = 0; i < length; ++i) out[n + i] ^= mask[i & 3];
  }
  return frame;
}

int DecodeWebSocketFrame(Jx_Buffer& pending, Jx_Buffer& payload) {
  const uint8_t* p = pending.GetData();
  const int have = pending.GetLength();
  // An empty unmasked frame is two bytes long.
  if (have < 2) return JX_WS_MORE;
  const int opcode = p[0] & 0x0F;
  int code;
  switch (opcode) {
    case JX_WS_CONTINUATION:
    case JX_WS_CLOSE:
    case JX_WS_PING:
    case JX_WS_PONG:
      code = opcode;
      break;
    case JX_WS_TEXT:
    case JX_WS_BINARY:
      // Only text and binary get the 128 added, giving 129 or 130. A continuation without its
      // final bit still returns 0, since 0 + 128 would equal JX_WS_MORE.
      code = (p[0] & 0x80) ? opcode : opcode + JX_WS_NOT_FINAL;
      break;
    default:
      return JX_WS_BAD_OPCODE;
  }
  uint64_t length = p[1] & 0x7F;
  int header = 2;
  if (length == 126) {
    header = 4;
    if (have < header) return JX_WS_MORE;
    length = (static_cast<uint64_t>(p[2]) << 8) | p[3];
  } else if (length == 127) {
    header = 10;
    if (have < header) return JX_WS_MORE;
    length = 0;
    for (int i = 2; i < 10; ++i) length = (length << 8) | p[i];
  }
  // Every byte of a 64-bit length counts: a peer that announced more than
  // a buffer can hold would otherwise leave the rest of its frame to be
  // read as the next frame's header.
  if (length >= (1ull << 31)) return JX_WS_TOO_LARGE;
  const bool masked = (p[1] & 0x80) != 0;
  const int maskAt = header;
  if (masked) header += 4;
  // The length is below 2^31 here, but adding the header could pass the int range, hence the
  // 64-bit sum.
  const int64_t total = header + static_cast<int64_t>(length);
  if (have < total) return JX_WS_MORE;

  const int len = static_cast<int>(length);
  uint8_t* out = payload.GetBuffer(len);
  if (len > 0) {
    std::memcpy(out, p + header, static_cast<size_t>(len));
    if (masked) {
      for (int i = 0; i < len; ++i) out[i] ^= p[maskAt + (i & 3)];
    }
  } else {
    payload.Empty();
  }
  if (have > total) {
    // The remaining bytes are copied to a separate buffer first, because p points into pending.
    Jx_Buffer rest(p + total, have - static_cast<int>(total));
    pending = rest;
  } else {
    pending.Empty();
  }
  return code;
}

int64_t AnnouncedWebSocketFrameLength(const Jx_Buffer& pending) {
  const uint8_t* p = pending.GetData();
  const int have = pending.GetLength();
  if (have < 2) return -1;
  const int small = p[1] & 0x7F;
  if (small < 126) return small;
  const int bytes = small == 126 ? 2 : 8;
  if (have < 2 + bytes) return -1;
  uint64_t length = 0;
  for (int i = 0; i < bytes; ++i) length = length << 8 | p[2 + i];
  // Without the cap a length of 2^64 - 1 would turn into -1, which means an incomplete header.
  return length > INT64_MAX ? INT64_MAX : static_cast<int64_t>(length);
}
