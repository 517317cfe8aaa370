// The WebSocket client's reading of server frames, byte by byte where it
// matters: what becomes an event, what is answered, what ends the connection.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "basic/jx_wsframe.h"
#include "net/jx_websocketreader.h"

namespace {

std::string Frame(int opcode, const std::string& payload, bool fin = true) {
  const Jx_Buffer frame = EncodeWebSocketFrame(opcode, payload.data(), static_cast<int>(payload.size()));
  std::string bytes(reinterpret_cast<const char*>(frame.GetData()), frame.GetLength());
  if (!fin) bytes[0] = static_cast<char>(bytes[0] & 0x7F);
  return bytes;
}

// Feeds `stream` one byte at a time to a reader with 4-byte buffers; the
// events as UTF-8 ("#" before a binary one's byte values), then how it ended.
std::vector<std::string> Read(const std::string& stream) {
  Jx_WebSocketReader reader(4, 64);
  Jx_Buffer pending;
  std::vector<std::string> out;
  for (char c : stream) {
    pending.Append(&c, 1);
    Jx_WebSocketReader::Found found;
    reader.Read(pending, found);
    for (const Jx_XString& text : found.messages) out.push_back(text.ToUtf8());
    for (const Jx_Buffer& ping : found.pings)
      out.push_back("ping " + std::string(reinterpret_cast<const char*>(ping.GetData()), ping.GetLength()));
    if (found.ended) {
      out.push_back((found.failed ? "fail " : "close ") + std::to_string(found.code) + " " + found.reason.ToUtf8());
      break;
    }
  }
  return out;
}

TEST(WebSocketReader, FramesBecomeEventsOfOneBufferEach) {
  const struct {
    const char* name;
    std::string stream;
    std::vector<std::string> events;
  } cases[] = {
      {"text in buffers", Frame(1, "abcdef"), {"abcd", "ef"}},
      {"character across buffers", Frame(1, "abc\xc3\xa9"), {"abc", "\xc3\xa9"}},
      {"character across fragments", Frame(1, "x\xe2\x82", false) + Frame(0, "\xac"), {"x", "\xe2\x82\xac"}},
      {"zero cuts the text", Frame(1, std::string("ab\0c", 4)), {"ab"}},
      {"empty text is no event", Frame(1, "") + Frame(1, std::string("\0", 1)) + Frame(1, "k"), {"k"}},
      {"binary byte for byte", Frame(2, std::string("\0\xff", 2)), {std::string("\0\xc3\xbf", 3)}},
      {"ping answered, pong ignored", Frame(9, "p1") + Frame(10, "x") + Frame(1, "t"), {"ping p1", "t"}},
      {"close with code and reason", Frame(8, "\x03\xe9" "bye") + Frame(1, "late"), {"close 1001 bye"}},
      {"close without code", Frame(8, ""), {"close 1005 "}},
      {"continuation alone", Frame(0, "x"), {"fail 1002 Protocol error"}},
      {"message inside a fragmented one", Frame(1, "a", false) + Frame(1, "b"), {"a", "fail 1002 Protocol error"}},
      {"unknown opcode", Frame(3, "x"), {"fail 1002 Protocol error"}},
      {"frame beyond the limit", Frame(1, std::string(65, 'x')), {"fail 1009 Message too big"}},
      // Text that is not UTF-8 ends the connection; nothing of its frame
      // becomes an event, even a buffer before the fault.
      {"byte never in UTF-8", Frame(1, "ok") + Frame(1, "abcdef\xff"), {"ok", "fail 1007 Invalid frame payload data"}},
      {"lone continuation", Frame(1, "\x80"), {"fail 1007 Invalid frame payload data"}},
      {"overlong form", Frame(1, "\xc0\xaf"), {"fail 1007 Invalid frame payload data"}},
      {"surrogate", Frame(1, "\xed\xa0\x80"), {"fail 1007 Invalid frame payload data"}},
      {"beyond U+10FFFF", Frame(1, "\xf4\x90\x80\x80"), {"fail 1007 Invalid frame payload data"}},
      {"character cut at the end", Frame(1, "ab\xc3"), {"fail 1007 Invalid frame payload data"}},
      {"character broken across fragments", Frame(1, "x\xe2\x82", false) + Frame(0, "y"),
       {"x", "fail 1007 Invalid frame payload data"}},
      {"four-byte character across buffers", Frame(1, "abc\xf0\x9f\x98\x80"), {"abc", "\xf0\x9f\x98\x80"}},
  };
  for (const auto& c : cases) EXPECT_EQ(Read(c.stream), c.events) << c.name;
}

}  // namespace
