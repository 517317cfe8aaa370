// Fuzzes received-body decoding: the first byte picks the kind of resource
// and a piece size; the rest arrives in pieces as a load request hands it
// over (compression, sniffing, cuts, code pages and dataset conversion).
#include <cstdint>
#include <string>

#include "net/jx_receiveddata.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t pick = data[0];
  const int kinds[] = {JX_RESKIND_DATASET, JX_RESKIND_STRING, JX_RESKIND_UPLOAD, JX_RESKIND_BUFFER};
  Jx_ReceivedData item(kinds[pick & 3]);
  item.SetOutputLimit(1 << 20);
  const size_t piece = 1 + (pick >> 2);
  std::string held;
  for (size_t at = 1; at < size; at += piece) {
    held.append(reinterpret_cast<const char*>(data + at), std::min(piece, size - at));
    Jx_Buffer b;
    b.SetData(held.data(), static_cast<int>(held.size()));
    const int r = item.OnPartial(b);
    if (r == JX_RECV_DELIVERED || r == JX_RECV_TAKEN) held.clear();
    Jx_XString text;
    item.GetResultText(text, 1);
  }
  Jx_Buffer rest;
  rest.SetData(held.data(), static_cast<int>(held.size()));
  item.OnComplete(rest, (pick & 0x80) != 0);
  Jx_XString text;
  item.GetResultText(text, 1);
  return 0;
}
