// The server side of a WebSocket opening handshake, for the tests that
// connect a client to a server of their own.
#ifndef WEBSOCKET_TESTUTIL_H
#define WEBSOCKET_TESTUTIL_H

#include <string>

#include "basic/jx_astring.h"
#include "basic/jx_base64.h"
#include "basic/jx_socket.h"
#include "port/jx_port_digest.h"

// Reads the upgrade request on `peer` and accepts it.
inline bool JxTestAnswerWebSocketUpgrade(Jx_Socket& peer) {
  std::string request;
  char chunk[4096];
  while (request.find("\r\n\r\n") == std::string::npos) {
    const int got = peer.Receive(chunk, sizeof chunk, 20000);
    if (got <= 0) return false;
    request.append(chunk, static_cast<size_t>(got));
  }
  const std::string name = "Sec-WebSocket-Key: ";
  const size_t at = request.find(name);
  if (at == std::string::npos) return false;
  const size_t from = at + name.size();
  const std::string key = request.substr(from, request.find("\r\n", from) - from) + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
  unsigned char digest[20];
  if (!JxPortSha1(key.data(), key.size(), digest)) return false;
  const std::string accept(Jx_AString::Adopt(Jx_Base64::Encode(digest, 20)).View());
  const std::string answer = "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                             "Sec-WebSocket-Accept: " + accept + "\r\n\r\n";
  return peer.SendPacket(answer.data(), static_cast<int>(answer.size())) == static_cast<int>(answer.size());
}

#endif  // WEBSOCKET_TESTUTIL_H
