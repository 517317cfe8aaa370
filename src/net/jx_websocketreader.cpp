#include "net/jx_websocketreader.h"

#include <algorithm>

#include "basic/jx_wsframe.h"

namespace {

// Whether `bytes` is well-formed UTF-8 but for the start of a character cut
// off at its end; `whole` is the length of the part before that start.
// Overlong forms, surrogates and code points past U+10FFFF are malformed.
bool CheckUtf8(const std::string& bytes, size_t* whole) {
  const size_t n = bytes.size();
  size_t i = 0;
  while (i < n) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t need;
    unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
    if (c >= 0xC2 && c <= 0xDF) {
      need = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      need = 3;
      if (c == 0xE0) low = 0xA0;
      if (c == 0xED) high = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      need = 4;
      if (c == 0xF0) low = 0x90;
      if (c == 0xF4) high = 0x8F;
    } else {
      return false;
    }
    for (size_t k = 1; k < need; ++k) {
      if (i + k >= n) {
        *whole = i;
        return true;
      }
      const auto next = static_cast<unsigned char>(bytes[i + k]);
      if (next < (k == 1 ? low : 0x80) || next > (k == 1 ? high : 0xBF)) return false;
    }
    i += need;
  }
  *whole = n;
  return true;
}

// Whether the header at the front breaks what a server may send when no
// extension was agreed on: a reserved bit set, a mask, or a control frame
// that is fragmented or longer than 125 bytes. Judged as soon as the first
// two bytes are there.
bool ForbiddenHeader(const Jx_Buffer& pending) {
  if (pending.GetLength() < 2) return false;
  const uint8_t* p = pending.GetData();
  if ((p[0] & 0x70) != 0 || (p[1] & 0x80) != 0) return true;
  const bool control = (p[0] & 0x08) != 0;
  return control && ((p[0] & 0x80) == 0 || (p[1] & 0x7F) > 125);
}

}  // namespace

void Jx_WebSocketReader::Fail(uint16_t code, const char16_t* reason, Found& found) {
  found.ended = found.failed = true;
  found.code = code;
  found.reason = reason;
}

void Jx_WebSocketReader::Read(Jx_Buffer& pending, Found& found) {
  while (!found.ended) {
    if (ForbiddenHeader(pending)) return Fail(JX_WS_STATUS_PROTOCOL_ERROR, u"Protocol error", found);
    // A frame beyond the limit is refused before it is read.
    if (AnnouncedWebSocketFrameLength(pending) > m_nMaxFrameSize) return Fail(JX_WS_STATUS_TOO_BIG, u"Message too big", found);
    // The coder reports the final bit for the first frame of a message only.
    const bool final = pending.GetLength() > 0 && (pending.GetData()[0] & 0x80) != 0;
    Jx_Buffer payload;
    const int opcode = DecodeWebSocketFrame(pending, payload);
    switch (opcode) {
      case JX_WS_MORE:
        return;
      case JX_WS_TEXT:
      case JX_WS_BINARY:
      case JX_WS_TEXT + JX_WS_NOT_FINAL:
      case JX_WS_BINARY + JX_WS_NOT_FINAL:
        if (m_nMessageType != 0) return Fail(JX_WS_STATUS_PROTOCOL_ERROR, u"Protocol error", found);  // inside a fragmented one
        m_nMessageType = opcode & 0x0F;
        m_Carry.clear();
        Deliver(payload.GetData(), payload.GetLength(), final, found);
        break;
      case JX_WS_CONTINUATION:
        if (m_nMessageType == 0) return Fail(JX_WS_STATUS_PROTOCOL_ERROR, u"Protocol error", found);
        Deliver(payload.GetData(), payload.GetLength(), final, found);
        break;
      case JX_WS_PING:
        found.pings.push_back(payload);
        break;
      case JX_WS_PONG:
        break;
      case JX_WS_CLOSE:
        found.ended = true;
        found.code = JX_WS_STATUS_NONE;
        if (payload.GetLength() >= 2) {
          found.code = static_cast<uint16_t>(payload.GetData()[0] << 8 | payload.GetData()[1]);
          found.reason = Jx_XString::FromUtf8(
              std::string_view(reinterpret_cast<const char*>(payload.GetData()) + 2, payload.GetLength() - 2));
        }
        return;
      case JX_WS_TOO_LARGE:
        return Fail(JX_WS_STATUS_TOO_BIG, u"Message too big", found);
      default:
        return Fail(JX_WS_STATUS_PROTOCOL_ERROR, u"Protocol error", found);
    }
  }
}

void Jx_WebSocketReader::Deliver(const uint8_t* data, int length, bool final, Found& found) {
  const size_t before = found.messages.size();
  for (int at = 0; at < length || at == 0; at += m_nBufferSize) {
    const int n = std::min(m_nBufferSize, length - at);
    const bool last = at + n >= length;
    Jx_XString text;
    if (m_nMessageType == 2) {
      std::u16string units(static_cast<size_t>(n), u'\0');
      for (int i = 0; i < n; ++i) units[static_cast<size_t>(i)] = data[at + i];
      text = Jx_XString(units.data(), n);
    } else {
      std::string bytes = m_Carry;
      if (n > 0) bytes.append(reinterpret_cast<const char*>(data) + at, static_cast<size_t>(n));
      size_t whole = 0;
      if (!CheckUtf8(bytes, &whole) || (final && last && whole != bytes.size())) {
        // Nothing of the frame reaches script.
        found.messages.resize(before);
        return Fail(JX_WS_STATUS_INVALID_DATA, u"Invalid frame payload data", found);
      }
      m_Carry = bytes.substr(whole);
      bytes.resize(whole);
      // Text stops at its first zero character.
      if (const size_t zero = bytes.find('\0'); zero != std::string::npos) bytes.resize(zero);
      text = Jx_XString::FromUtf8(bytes);
    }
    if (!text.IsEmpty()) found.messages.push_back(text);
    if (last) break;
  }
  if (final) m_nMessageType = 0;
}
