// Fuzzes the TCP client's line splitting. The first byte picks the line
// limit (0: none) and the second the size of the pieces the stream arrives
// in; lines are taken as they complete, and what is left once the peer has
// closed. Every byte is taken exactly once, a line never holds its end,
// and the bytes taken beyond a line are its end.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "basic/jx_asyncsocket.h"

namespace {

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

// Takes the lines `received` holds; false when none is complete.
bool TakeLine(std::string& received, int limit, bool ended) {
  const auto* data = reinterpret_cast<const uint8_t*>(received.data());
  const int have = static_cast<int>(received.size());
  int length = -1;
  const int consume = Jx_AsyncSocket::FindLine(data, have, limit, ended, length);
  if (consume == 0) return false;
  Check(consume > 0 && consume <= have && length >= 0 && length <= consume);
  Check(limit <= 0 || length <= limit);
  Check(std::memchr(data, '\n', static_cast<size_t>(length)) == nullptr);
  const std::string end = received.substr(static_cast<size_t>(length), static_cast<size_t>(consume - length));
  Check(end.empty() || end == "\n" || end == "\r\n");
  received.erase(0, static_cast<size_t>(consume));
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > 65536) return 0;
  const int limit = data[0] % 17;
  const size_t piece = data[1] % 64 + 1;
  std::string received;
  for (size_t at = 2; at < size; at += piece) {
    received.append(reinterpret_cast<const char*>(data + at), std::min(piece, size - at));
    while (TakeLine(received, limit, false)) {
    }
    // An incomplete line waits for more only while it fits the limit.
    Check(limit <= 0 || static_cast<int>(received.size()) < limit);
  }
  while (TakeLine(received, limit, true)) {
  }
  Check(received.empty());
  return 0;
}
