// Fuzzes the WebSocket client's frame reading: the input is what a server
// sent, arriving in pieces whose size the first byte chooses, read with a
// small receive buffer and frame limit so that every path is reached.
#include <cstdint>

#include "net/jx_websocketreader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 65536) return 0;
  const size_t piece = data[0] % 64 + 1;
  Jx_WebSocketReader reader(7, 1024);
  Jx_Buffer pending;
  for (size_t at = 1; at < size; at += piece) {
    pending.Append(data + at, static_cast<int>(size - at < piece ? size - at : piece));
    Jx_WebSocketReader::Found found;
    reader.Read(pending, found);
    for (const Jx_XString& text : found.messages)
      if (text.IsEmpty()) __builtin_trap();  // an empty text is never an event
    if (found.ended) break;
    // Memory stays bounded: no more than one frame beyond the limit waits.
    if (pending.GetLength() > 1024 + 14 + 64) __builtin_trap();
  }
  return 0;
}
