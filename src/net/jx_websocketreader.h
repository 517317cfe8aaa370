// What a WebSocket client makes of the frames a server sends: messages cut
// into events of at most one receive buffer, pings to answer, the close, or
// a failure that ends the connection. No input, as it arrives, keeps more
// than one frame beyond the buffer.
//
// Text events hold whole UTF-8 characters (one split between two buffers or
// fragments goes with the second) and stop at their first zero character;
// binary events hold one code unit 0-255 per byte; an empty text is no
// event. A fragment is an event of its own. A text message that is not
// well-formed UTF-8 fails the connection (1007) at the frame that shows it.
//
// No extension is ever agreed on, so a frame with a reserved bit set fails
// the connection, as do a masked frame (only clients mask) and a control
// frame that is fragmented or carries more than 125 bytes.
//
// Threads: one reader belongs to one connection's reading thread.
#ifndef JX_WEBSOCKETREADER_H
#define JX_WEBSOCKETREADER_H

#include <cstdint>
#include <string>
#include <vector>

#include "basic/jx_buffer.h"
#include "basic/jx_xstring.h"

// Close codes of the protocol that the client gives or answers.
constexpr uint16_t JX_WS_STATUS_NORMAL = 1000;
constexpr uint16_t JX_WS_STATUS_GOING_AWAY = 1001;
constexpr uint16_t JX_WS_STATUS_PROTOCOL_ERROR = 1002;
constexpr uint16_t JX_WS_STATUS_NONE = 1005;  // a close frame without a code
constexpr uint16_t JX_WS_STATUS_INVALID_DATA = 1007;  // text that is not UTF-8
constexpr uint16_t JX_WS_STATUS_TOO_BIG = 1009;
constexpr uint16_t JX_WS_STATUS_BAD_GATEWAY = 1014;

class Jx_WebSocketReader {
 public:
  explicit Jx_WebSocketReader(int bufferSize, int maxFrameSize)
      : m_nBufferSize(bufferSize), m_nMaxFrameSize(maxFrameSize) {}

  // What one Read found, in order of kind.
  struct Found {
    std::vector<Jx_XString> messages;
    std::vector<Jx_Buffer> pings;  // payloads to answer with a pong
    // The connection ends: the peer's close (JX_WS_STATUS_NONE when it gave
    // no code), or `failed` with the code to close with (protocol error: a
    // frame the protocol forbids; invalid data: text that is not UTF-8;
    // too big: a frame beyond the limit) and its reason.
    bool ended = false, failed = false;
    uint16_t code = 0;
    Jx_XString reason;
  };
  // Takes every complete frame off the front of `pending`; stops at the end.
  void Read(Jx_Buffer& pending, Found& found);

 private:
  void Deliver(const uint8_t* data, int length, bool final, Found& found);
  void Fail(uint16_t code, const char16_t* reason, Found& found);

  int m_nBufferSize, m_nMaxFrameSize;
  int m_nMessageType = 0;  // 1 text, 2 binary, 0 between messages
  std::string m_Carry;     // an incomplete UTF-8 character of the last buffer
};

#endif  // JX_WEBSOCKETREADER_H
