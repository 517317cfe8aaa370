// Compression: the library's own compressed form, gzip bodies, zlib
// inflating and LZSS blocks. Every decoder stops at an output limit, so a
// small hostile input cannot expand without bound.
//
// The library's compressed form (all numbers little-endian):
//   offset 0   4 bytes  magic 0x89 'J' 'X' 'Z'
//          4   1 byte   version, 1
//          5   1 byte   method, 8 = deflate (raw, no zlib header)
//          6   2 bytes  reserved, 0
//          8   4 bytes  length of the original bytes
//         12   4 bytes  CRC-32 (zlib's) of the original bytes
//         16   ...      the deflate stream, nothing after it
// A decoder refuses a block whose stream yields more or fewer bytes than
// the length, or another CRC.
//
// An LZSS block:
//   offset 0   2 bytes  0xFF 0xAC
//          2   4 bytes  length of the original bytes
//          6   ...      groups: one flag byte, then eight items, lowest flag
//                       bit first; bit 1: a literal byte; bit 0: a reference
//                       of two bytes b0 b1: distance = (b0 | (b1 >> 4) << 8)
//                       + 1 (1..4096 bytes back), length = (b1 & 15) + 3.
//                       The last group stops when the length is reached.
//
// Results: 0 or a byte count for success; negative codes below. A decoder
// object is used by one thread at a time; the static functions anywhere.
#ifndef JX_COMPRESS_H
#define JX_COMPRESS_H

#include <cstdint>

#include "basic/jx_xstring.h"

enum : int {
  JX_COMPRESS_EDATA = -1,      // not in the expected form, or corrupt
  JX_COMPRESS_ELIMIT = -2,     // the output would pass the limit
  JX_COMPRESS_EMEMORY = -3,    // memory ran out
  JX_COMPRESS_ETRUNCATED = -4, // the input ended before the data did
};

// Formats for Inflate.
enum : int {
  JX_INFLATE_RAW = 0,   // deflate without a header
  JX_INFLATE_ZLIB = 1,  // zlib header and Adler-32
  JX_INFLATE_GZIP = 2,  // gzip member(s)
  JX_INFLATE_AUTO = 3,  // zlib or gzip, by the header
};

struct z_stream_s;

class Jx_Compress {
 public:
  // The output limit of a decoding when none is set, and of the static
  // decoders when maxSize <= 0.
  static constexpr int64_t kDefaultLimit = int64_t{1} << 30;

  Jx_Compress();
  ~Jx_Compress();
  Jx_Compress(const Jx_Compress&) = delete;
  Jx_Compress& operator=(const Jx_Compress&) = delete;

  // 16 (the header's size) when the bytes begin with the compressed form's
  // header, else 0. Eight bytes are enough to tell.
  static int GetCompHeadSize(const void* data, int length);
  static int GetCompHeadSize(const Jx_Buffer& data) { return GetCompHeadSize(data.GetData(), data.GetLength()); }

  // Starts a new decoding (DecodeData also starts one on first use).
  void DecodeInit();
  // Decodes the next piece of a body, appending what it yields to `out`.
  // The body's first bytes choose: the compressed form, gzip (1F 8B), or
  // anything else, which passes through unchanged. The count appended, or a
  // negative code; after a failure every call fails until DecodeInit.
  int DecodeData(const void* data, int length, Jx_Buffer& out);
  int DecodeData(const Jx_Buffer& data, Jx_Buffer& out) { return DecodeData(data.GetData(), data.GetLength(), out); }
  // True once a compressed body has ended (always for a passed-through one).
  bool IsComplete() const;
  // Total output allowed per decoding (<= 0: kDefaultLimit).
  void SetOutputLimit(int64_t maxBytes) { m_Limit = maxBytes > 0 ? maxBytes : kDefaultLimit; }

  // `in` in the compressed form, into a new buffer `out`. level -1 (the
  // default balance) or 0..9. 0 or a negative code.
  static int Encode(const Jx_Buffer& in, Jx_Buffer& out, int level = -1);
  // A whole body in the compressed form or gzip into a new buffer `out`;
  // anything else is refused (JX_COMPRESS_EDATA). 0 or a negative code.
  static int Decode(const Jx_Buffer& in, Jx_Buffer& out, int64_t maxSize = 0);
  // Whole deflate data of a format into a new buffer `out`: 0 or a negative
  // code (bytes after the end of the data are ignored).
  static int Inflate(const void* data, int length, Jx_Buffer& out, int format, int64_t maxSize = 0);

  static int DecodeLzss(const Jx_Buffer& in, Jx_Buffer& out, int64_t maxSize = 0);
  static int EncodeLzss(const Jx_Buffer& in, Jx_Buffer& out);

 private:
  static int DecodeWhole(const uint8_t* data, int length, Jx_Buffer& out, int64_t maxSize);
  enum Mode { kStart, kOwn, kGzip, kPlain, kDone, kFailed };
  int Fail(int code);
  int StartStream(bool gzip);
  // Feeds bytes to the inflater, appending output; 0 or a negative code.
  int Pump(const uint8_t* data, int length, Jx_Buffer& out, int& appended);

  Mode m_Mode = kStart;
  z_stream_s* m_Stream = nullptr;
  uint8_t m_Head[16] = {};
  int m_HeadLength = 0;
  bool m_Gzip = false;
  uint32_t m_ExpectLength = 0;
  uint32_t m_ExpectCrc = 0;
  uint32_t m_Crc = 0;
  int64_t m_Produced = 0;
  int64_t m_Limit = kDefaultLimit;
};

#endif  // JX_COMPRESS_H
