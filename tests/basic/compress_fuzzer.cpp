// Feeds outside bytes to every decoder of Jx_Compress: whole, in pieces,
// and as LZSS and inflate input. Any crash or sanitizer report is a fault.
#include <cstddef>
#include <cstdint>

#include "basic/jx_compress.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 20)) return 0;
  const int n = static_cast<int>(size);
  Jx_Buffer in(data, n), out;
  Jx_Compress::Decode(in, out, 1 << 22);
  Jx_Compress::DecodeLzss(in, out, 1 << 22);
  for (int format = 0; format < 4; ++format) Jx_Compress::Inflate(data, n, out, format, 1 << 22);
  Jx_Compress codec;
  codec.SetOutputLimit(1 << 22);
  Jx_Buffer streamed;
  const int piece = n > 0 ? 1 + data[0] % 64 : 1;
  for (int at = 0; at < n; at += piece) {
    if (codec.DecodeData(data + at, n - at < piece ? n - at : piece, streamed) < 0) break;
  }
  return 0;
}
