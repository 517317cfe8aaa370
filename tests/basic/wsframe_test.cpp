/*
 * Round-trips frames through EncodeWebSocketFrame and DecodeWebSocketFrame, then gives the decoder
 * hand-written bytes to pin its result codes. The decoder works on a pending buffer: a whole frame
 * is removed from its front, the unmasked body goes to payload and the opcode is returned. A frame
 * that is incomplete or refused returns its own code and leaves pending as it was, so a caller can
 * append more bytes and ask again.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "basic/jx_wsframe.h"

namespace {

// Copies by length, so zero bytes in a body survive. An empty buffer becomes an empty string
// without its data pointer being used.
std::string Str(const Jx_Buffer& b) {
  return b.GetLength() ? std::string(reinterpret_cast<const char*>(b.GetData()), static_cast<size_t>(b.GetLength()))
                       : std::string();
}

// The four bytes all differ, so unmasking with the wrong index gives a wrong body.
const uint8_t kMask[4] = {0x37, 0xfa, 0x21, 0x3d};

// Header sizes and length bytes for the length classes of the format.
TEST(WsFrame, EncodesEachLengthClassAndDecodesItBack) {
  // 0x81 is the final bit plus the text opcode. Up to 125 the second byte is the length itself;
  // 126 needs the marker 0x7E and two big-endian bytes (00 7E), and 65536 the marker 0x7F and
  // eight.
  struct Case {
    int length;
    std::vector<uint8_t> header;
  } cases[] = {
      {0, {0x81, 0x00}},
      {125, {0x81, 0x7D}},
      {126, {0x81, 0x7E, 0x00, 0x7E}},
      {65535, {0x81, 0x7E, 0xFF, 0xFF}},
      {65536, {0x81, 0x7F, 0, 0, 0, 0, 0, 1, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    std::string body(static_cast<size_t>(c.length), 'x');
    for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>('a' + i % 26);
    const Jx_Buffer frame = EncodeWebSocketFrame(JX_WS_TEXT, body.data(), c.length);
    // Must stop the test on failure, because the next check reads header.size() bytes from the
    // frame.
    ASSERT_EQ(frame.GetLength(), static_cast<int>(c.header.size()) + c.length);
    EXPECT_EQ(std::vector<uint8_t>(frame.GetData(), frame.GetData() + c.header.size()), c.header);

    // A null mask gives an unmasked frame. The cast lets both list elements deduce to the same
    // pointer type.
    for (const uint8_t* mask : {static_cast<const uint8_t*>(nullptr), kMask}) {
      Jx_Buffer pending = EncodeWebSocketFrame(JX_WS_TEXT, body.data(), c.length, mask);
      Jx_Buffer payload;
      EXPECT_EQ(DecodeWebSocketFrame(pending, payload), JX_WS_TEXT);
      EXPECT_EQ(Str(payload), body);
      EXPECT_EQ(pending.GetLength(), 0);
    }
  }
}

// A masked frame fed one byte at a time is decoded only once its last byte
// has come; the bytes of a following frame stay pending.
TEST(WsFrame, SplitAtEveryByteAndTwoFramesTogether) {
  const std::string body(300, 'm');
  const Jx_Buffer frame = EncodeWebSocketFrame(JX_WS_TEXT, body.data(), 300, kMask);
  Jx_Buffer pending, payload;
  // The frame has 2 + 2 + 4 + 300 = 308 bytes, so 307 rounds must ask for more.
  for (int i = 0; i < frame.GetLength() - 1; ++i) {
    pending.Append(frame.GetData() + i, 1);
    ASSERT_EQ(DecodeWebSocketFrame(pending, payload), JX_WS_MORE) << i;
    ASSERT_EQ(pending.GetLength(), i + 1);
  }
  pending.Append(frame.GetData() + frame.GetLength() - 1, 1);
  EXPECT_EQ(DecodeWebSocketFrame(pending, payload), JX_WS_TEXT);
  EXPECT_EQ(Str(payload), body);

  Jx_Buffer two = EncodeWebSocketFrame(JX_WS_TEXT, "one", 3, kMask);
  const Jx_Buffer second = EncodeWebSocketFrame(JX_WS_BINARY, "two!", 4, kMask);
  two.Append(second.GetData(), second.GetLength());
  EXPECT_EQ(DecodeWebSocketFrame(two, payload), JX_WS_TEXT);
  EXPECT_EQ(Str(payload), "one");
  EXPECT_EQ(DecodeWebSocketFrame(two, payload), JX_WS_BINARY);
  EXPECT_EQ(Str(payload), "two!");
  // With both frames taken, pending is empty, which also counts as incomplete.
  EXPECT_EQ(DecodeWebSocketFrame(two, payload), JX_WS_MORE);
}

TEST(WsFrame, CodesForOpcodesFinalBitAndLengths) {
  // A null payload marks the cases in which no frame may be taken.
  struct Case {
    std::vector<uint8_t> bytes;
    int code;
    const char* payload;
  } cases[] = {
      {{0x01, 0x02, 'h', 'i'}, JX_WS_TEXT + JX_WS_NOT_FINAL, "hi"},  // text without the final bit
      {{0x82, 0x01, 'b'}, JX_WS_BINARY, "b"},
      {{0x80, 0x01, 'c'}, JX_WS_CONTINUATION, "c"},
      {{0x88, 0x02, 0x03, 0xE8}, JX_WS_CLOSE, "\x03\xE8"},
      {{0x89, 0x00}, JX_WS_PING, ""},
      {{0x8A, 0x00}, JX_WS_PONG, ""},
      {{0x83, 0x00}, JX_WS_BAD_OPCODE, nullptr},
      {{0x8B, 0x00}, JX_WS_BAD_OPCODE, nullptr},
      {{0x81}, JX_WS_MORE, nullptr},
      {{0x81, 0x7E, 0x00}, JX_WS_MORE, nullptr},
      {{0x81, 0x7F, 0, 0, 0, 0}, JX_WS_MORE, nullptr},
      // 2^31 and a length whose high bytes alone are set: both refused,
      // never read from their low 32 bits.
      {{0x81, 0x7F, 0, 0, 0, 0, 0x80, 0, 0, 0}, JX_WS_TOO_LARGE, nullptr},
      {{0x81, 0x7F, 0, 0, 0, 1, 0, 0, 0, 5, 'a', 'b', 'c', 'd', 'e'}, JX_WS_TOO_LARGE, nullptr},
      {{0x81, 0x7F, 0x80, 0, 0, 0, 0, 0, 0, 0}, JX_WS_TOO_LARGE, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    Jx_Buffer pending(c.bytes.data(), static_cast<int>(c.bytes.size())), payload;
    EXPECT_EQ(DecodeWebSocketFrame(pending, payload), c.code);
    if (c.payload) {
      EXPECT_EQ(Str(payload), c.payload);
      EXPECT_EQ(pending.GetLength(), 0);
    } else {
      EXPECT_EQ(pending.GetLength(), static_cast<int>(c.bytes.size()));  // nothing taken
    }
  }
}

}  // namespace
