// Reads arbitrary bytes the way the DevTools server reads a connection: as
// an HTTP request cut into pieces, then as WebSocket frames cut the same way.
#include <cstddef>
#include <cstdint>

#include "basic/jx_wsframe.h"
#include "host/jx_devtoolsserver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 1 << 16) return 0;
  const size_t piece = 1 + data[0] % 64;
  ++data;
  --size;

  Jx_DevToolsRequest request;
  for (size_t at = 0; at < size; at += piece) {
    const int n = static_cast<int>(size - at < piece ? size - at : piece);
    const int r = request.Feed(data + at, n);
    if (r != 0) break;
  }
  request.FindHeader("Host", false);
  request.FindHeader("Sec-WebSocket-Key", true);

  Jx_Buffer pending, payload;
  for (size_t at = 0; at < size; at += piece) {
    const int n = static_cast<int>(size - at < piece ? size - at : piece);
    pending.Append(data + at, n);
    int code;
    while ((code = DecodeWebSocketFrame(pending, payload)) != JX_WS_MORE) {
      if (code == JX_WS_BAD_OPCODE || code == JX_WS_TOO_LARGE) return 0;
    }
  }
  return 0;
}
