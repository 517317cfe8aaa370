// Fuzzes the WebSocket client's check of the server's answer to its
// upgrade request. The input is what the server sent; as the client does,
// the answer is cut at its blank line (one is added when there is none).
#include <cstdint>
#include <string>

#include "net/jx_websocketclient.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 16384) return 0;
  // The accept value that answers this key is in the seed.
  static const std::string key = "dGhlIHNhbXBsZSBub25jZQ==";
  std::string head(reinterpret_cast<const char*>(data), size);
  size_t end = head.find("\r\n\r\n");
  if (end == std::string::npos) {
    head += "\r\n\r\n";
    end = head.find("\r\n\r\n");
  }
  head.resize(end + 2);
  const int status = Jx_WebSocketClient::CheckUpgradeAnswer(head, key);
  if (status != 0 && status != 900 && status != 1014) __builtin_trap();
  return 0;
}
