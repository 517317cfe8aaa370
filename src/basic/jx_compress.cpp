/*
 * Packs and unpacks byte buffers with zlib's deflate and with a small LZSS coder. A body that
 * arrives in pieces goes through DecodeData, which gathers the first bytes in m_Head, picks a mode
 * from them, and then sends the rest through Pump and InflatePiece or straight to the output. The
 * inflater, running CRC and output total live in the object between calls, and DecodeInit clears
 * them for the next body. The static functions work on whole buffers and build their output in a
 * local buffer, moving it to the caller's only on success.
 */
#include "basic/jx_compress.h"

#include <zlib.h>

#include <climits>
#include <cstring>
#include <new>

#include "memalloc/jx_memalloc.h"

namespace {

// Version and method are compared along with the letters, so a block with another version is not
// recognised at all.
constexpr uint8_t kMagic[6] = {0x89, 'J', 'X', 'Z', 1, 8};
constexpr int kHeadSize = 16;
constexpr int kLzssHead = 6;
// A buffer never grows past what an int32 length can hold.
constexpr int64_t kMaxBuffer = INT_MAX - 64;

// The product is taken in 64 bits: 65536 items of 65536 bytes would wrap to 0 in a 32-bit uInt.
voidpf ZAlloc(voidpf, uInt items, uInt size) { return _JxMemAlloc(static_cast<uint64_t>(items) * size); }
void ZFree(voidpf, voidpf p) { _JxMemFree(p); }

// The bytes are widened to unsigned before shifting, since a top byte of 0x80 or more shifted by
// 24 would not fit an int. Bytes 10 02 00 00 (hex) read as 16 + 2 * 256 = 528.
uint32_t ReadLE32(const uint8_t* p) {
  return p[0] | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

void WriteLE32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// The sign and size of windowBits choose the wrapper zlib expects: negative for raw deflate, 16
// added for gzip, 32 added to detect zlib or gzip. The result must go to FreeInflater, which ends
// the stream before freeing the memory it sits in.
z_stream* NewInflater(int windowBits) {
  void* memory = _JxMemAlloc(sizeof(z_stream));
  if (!memory) return nullptr;
  auto* z = new (memory) z_stream{};
  z->zalloc = ZAlloc;
  z->zfree = ZFree;
  if (inflateInit2(z, windowBits) != Z_OK) {
    _JxMemFree(z);
    return nullptr;
  }
  return z;
}

void FreeInflater(z_stream* z) {
  if (!z) return;
  inflateEnd(z);
  _JxMemFree(z);
}

// The state one inflating run carries across pieces.
struct InflateRun {
  z_stream* z;
  int64_t limit;       // total output allowed
  int64_t produced;    // total output so far
  // Set just for the library's own form, whose CRC sits in our header; for gzip, zlib checks the
  // trailer itself.
  bool keepCrc;
  uint32_t crc;
  bool ended = false;  // the stream reached its end
  // Input bytes of this piece that belonged to the stream; meaningful only once ended is set. With
  // 100 bytes fed and 8 left over it is 92.
  int consumedAtEnd = 0;
};

// Feeds one piece; appends the output to `out`. 0 or a negative code.
int InflatePiece(InflateRun& run, const uint8_t* data, int length, Jx_Buffer& out, int& appended) {
  z_stream* z = run.z;
  z->next_in = const_cast<Bytef*>(data);
  z->avail_in = static_cast<uInt>(length);
  // Output passes through this fixed chunk, so memory grows with what the stream really yields and
  // the limit is tested after each chunk.
  uint8_t chunk[65536];
  for (;;) {
    z->next_out = chunk;
    z->avail_out = sizeof chunk;
    int rc = inflate(z, Z_NO_FLUSH);
    int got = static_cast<int>(sizeof chunk - z->avail_out);
    if (got > 0) {
      run.produced += got;
      // Tested before the append, so the chunk that crosses the limit never reaches the output,
      // though it is already counted in produced. Pump relies on that count to tell the two kinds
      // of overrun apart.
      if (run.produced > run.limit) return JX_COMPRESS_ELIMIT;
      if (static_cast<int64_t>(out.GetLength()) + got > kMaxBuffer) return JX_COMPRESS_ELIMIT;
      if (run.keepCrc) run.crc = static_cast<uint32_t>(crc32(run.crc, chunk, static_cast<uInt>(got)));
      int before = out.GetLength();
      out.Append(chunk, got);
      // Append has no result of its own; a length that did not grow by the full amount means
      // memory ran out.
      if (out.GetLength() != before + got) return JX_COMPRESS_EMEMORY;
      appended += got;
    }
    if (rc == Z_STREAM_END) {
      run.ended = true;
      run.consumedAtEnd = length - static_cast<int>(z->avail_in);
      return 0;
    }
    if (rc == Z_MEM_ERROR) return JX_COMPRESS_EMEMORY;
    if (rc == Z_BUF_ERROR) {
      // No progress and no input left is the normal end of a piece, not an error; the stream goes
      // on with the next one.
      if (z->avail_in == 0) return 0;  // needs more input
      continue;
    }
    if (rc != Z_OK) return JX_COMPRESS_EDATA;
    // A completely filled chunk may mean more output is waiting inside zlib, so the loop runs
    // again even when the input is used up.
    if (z->avail_in == 0 && z->avail_out != 0) return 0;
  }
}

int64_t LimitOf(int64_t maxSize) { return maxSize > 0 ? maxSize : Jx_Compress::kDefaultLimit; }

}  // namespace

Jx_Compress::Jx_Compress() = default;

Jx_Compress::~Jx_Compress() { FreeInflater(m_Stream); }

// Needs only 8 bytes but answers 16, so a positive result does not prove that the whole header is
// present. DecodeWhole checks that separately.
int Jx_Compress::GetCompHeadSize(const void* data, int length) {
  if (!data || length < 8) return 0;
  return std::memcmp(data, kMagic, sizeof kMagic) == 0 ? kHeadSize : 0;
}

// The output limit is kept, so one set with SetOutputLimit also holds for the next body.
void Jx_Compress::DecodeInit() {
  FreeInflater(m_Stream);
  m_Stream = nullptr;
  m_Mode = kStart;
  m_HeadLength = 0;
  m_ExpectLength = m_ExpectCrc = m_Crc = 0;
  m_Produced = 0;
}

// A further gzip member turns this false again until that member ends.
bool Jx_Compress::IsComplete() const { return m_Mode == kDone || m_Mode == kPlain; }

// Drops the inflater at once and locks the object: DecodeData refuses every later call until
// DecodeInit. Output appended before the failure stays in the caller's buffer.
int Jx_Compress::Fail(int code) {
  FreeInflater(m_Stream);
  m_Stream = nullptr;
  m_Mode = kFailed;
  return code;
}

int Jx_Compress::StartStream(bool gzip) {
  m_Stream = NewInflater(gzip ? 16 + MAX_WBITS : -MAX_WBITS);
  if (!m_Stream) return Fail(JX_COMPRESS_EMEMORY);
  m_Mode = gzip ? kGzip : kOwn;
  m_Gzip = gzip;
  m_Crc = static_cast<uint32_t>(crc32(0, nullptr, 0));
  return 0;
}

// Each turn inflates up to the end of one stream or of the input. For two gzip members in one
// piece, the first turn ends in kDone with bytes left, the second sees 1F 8B, resets the inflater
// and goes on. m_Produced is not reset, so the limit covers all members together.
int Jx_Compress::Pump(const uint8_t* data, int length, Jx_Buffer& out, int& appended) {
  while (length > 0) {
    if (m_Mode == kDone) {
      // The compressed form holds exactly one stream; after a gzip member
      // another member may follow, and anything else is trailing bytes
      // that gzip readers have always ignored.
      if (!m_Gzip) return JX_COMPRESS_EDATA;
      if (length < 2 || data[0] != 0x1F || data[1] != 0x8B) return 0;
      if (inflateReset(m_Stream) != Z_OK) return JX_COMPRESS_EDATA;
      m_Mode = kGzip;
    }
    const bool own = m_Mode == kOwn;
    // The compressed form states its length: nothing beyond it is accepted.
    int64_t limit = own ? std::min<int64_t>(m_Limit, m_ExpectLength) : m_Limit;
    InflateRun run{m_Stream, limit, m_Produced, own, m_Crc};
    int rc = InflatePiece(run, data, length, out, appended);
    m_Produced = run.produced;
    m_Crc = run.crc;
    // Yielding more than the header promised is corrupt data, not an output that is merely too
    // large, so the code is changed for that case.
    if (rc != 0) return own && rc == JX_COMPRESS_ELIMIT && m_Produced > m_ExpectLength ? JX_COMPRESS_EDATA : rc;
    if (!run.ended) return 0;
    // A stream may also end early or carry wrong bytes; both show here, at its end, when the
    // output has already been appended.
    if (own && (m_Produced != m_ExpectLength || m_Crc != m_ExpectCrc)) return JX_COMPRESS_EDATA;
    m_Mode = kDone;
    data += run.consumedAtEnd;
    length -= run.consumedAtEnd;
  }
  return 0;
}

// The form may be undecided for several calls, during which the bytes wait in m_Head and 0 is
// returned. Once it is known, the held bytes are replayed or interpreted, and the rest of the
// piece follows the normal path below.
int Jx_Compress::DecodeData(const void* data, int length, Jx_Buffer& out) {
  if (m_Mode == kFailed) return JX_COMPRESS_EDATA;
  if (length < 0 || (!data && length > 0)) return JX_COMPRESS_EDATA;
  const uint8_t* p = static_cast<const uint8_t*>(data);
  int appended = 0;
  if (m_Mode == kStart) {
    // No byte of the body yet: its form cannot be told.
    if (m_HeadLength == 0 && length == 0) return 0;
    // Collect up to a header's worth of the body's first bytes to tell its form.
    int take = std::min(length, kHeadSize - m_HeadLength);
    std::memcpy(m_Head + m_HeadLength, p, static_cast<size_t>(take));
    m_HeadLength += take;
    p += take;
    length -= take;
    int matched = 0;
    while (matched < m_HeadLength && matched < static_cast<int>(sizeof kMagic) && m_Head[matched] == kMagic[matched])
      ++matched;
    const bool gzipStart = m_Head[0] == 0x1F && (m_HeadLength < 2 || m_Head[1] == 0x8B);
    // True while every byte so far agrees with the magic. A first piece of 89 4A matches 2 of 2
    // and waits; 89 50 matches 1 of 2, so the body is plain and both bytes are passed on.
    const bool ownStart = m_HeadLength > 0 && matched == std::min(m_HeadLength, static_cast<int>(sizeof kMagic));
    if (ownStart && m_HeadLength < kHeadSize) return 0;  // ours so far: wait for the whole header
    if (gzipStart && m_HeadLength < 2) return 0;
    if (ownStart) {
      m_ExpectLength = ReadLE32(m_Head + 8);
      m_ExpectCrc = ReadLE32(m_Head + 12);
      // The stated length is refused before any inflating starts.
      if (m_ExpectLength > m_Limit || m_ExpectLength > kMaxBuffer) return Fail(JX_COMPRESS_ELIMIT);
      if (int rc = StartStream(false)) return rc;
    } else if (gzipStart) {
      if (int rc = StartStream(true)) return rc;
      // The gathered bytes are part of the gzip stream and must reach the inflater before the rest
      // of the piece. In the library's own form they are only our header and are not fed.
      int rc = Pump(m_Head, m_HeadLength, out, appended);
      if (rc < 0) return Fail(rc);
    } else {
      m_Mode = kPlain;
      // Counts the rest of the piece as well, so a piece that cannot fit fails before its first
      // bytes are appended.
      if (static_cast<int64_t>(out.GetLength()) + m_HeadLength + length > kMaxBuffer) return Fail(JX_COMPRESS_ELIMIT);
      out.Append(m_Head, m_HeadLength);
      appended += m_HeadLength;
    }
    m_HeadLength = 0;
  }
  if (length == 0) return appended;
  if (m_Mode == kPlain) {
    if (static_cast<int64_t>(out.GetLength()) + length > kMaxBuffer) return Fail(JX_COMPRESS_ELIMIT);
    out.Append(p, length);
    return appended + length;
  }
  int rc = Pump(p, length, out, appended);
  return rc < 0 ? Fail(rc) : appended;
}

// The output is sized by deflateBound, which lets a single deflate call with Z_FINISH complete the
// stream. Since `out` is replaced only at the end, it may be the same buffer as `in`.
int Jx_Compress::Encode(const Jx_Buffer& in, Jx_Buffer& out, int level) {
  if (level < -1 || level > 9) return JX_COMPRESS_EDATA;
  z_stream z{};
  z.zalloc = ZAlloc;
  z.zfree = ZFree;
  if (deflateInit2(&z, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) return JX_COMPRESS_EMEMORY;
  uLong bound = deflateBound(&z, static_cast<uLong>(in.GetLength()));
  if (bound + kHeadSize > static_cast<uLong>(kMaxBuffer)) {
    deflateEnd(&z);
    return JX_COMPRESS_ELIMIT;
  }
  Jx_Buffer result;
  uint8_t* p = result.GetBuffer(static_cast<int>(bound) + kHeadSize);
  if (!p) {
    deflateEnd(&z);
    return JX_COMPRESS_EMEMORY;
  }
  std::memcpy(p, kMagic, sizeof kMagic);
  p[6] = p[7] = 0;
  WriteLE32(p + 8, static_cast<uint32_t>(in.GetLength()));
  WriteLE32(p + 12, static_cast<uint32_t>(crc32(0, in.GetData(), static_cast<uInt>(in.GetLength()))));
  z.next_in = const_cast<Bytef*>(in.GetData());
  z.avail_in = static_cast<uInt>(in.GetLength());
  z.next_out = p + kHeadSize;
  z.avail_out = static_cast<uInt>(bound);
  int rc = deflate(&z, Z_FINISH);
  int size = kHeadSize + static_cast<int>(z.total_out);
  deflateEnd(&z);
  if (rc != Z_STREAM_END) return JX_COMPRESS_EMEMORY;
  // Cuts the length from the worst-case bound down to the header plus the bytes deflate really
  // wrote.
  result.GetBuffer(size);
  out = std::move(result);
  return 0;
}

// Gzip goes through a local streaming decoder, because its output size is not known beforehand.
// Input under 8 bytes that is not gzip counts as truncated.
int Jx_Compress::Decode(const Jx_Buffer& in, Jx_Buffer& out, int64_t maxSize) {
  const uint8_t* p = in.GetData();
  int n = in.GetLength();
  // The length is tested first because a handle without a block has a null data pointer.
  bool gzip = n >= 2 && p[0] == 0x1F && p[1] == 0x8B;
  if (!gzip && GetCompHeadSize(p, n) == 0) return n >= 8 ? JX_COMPRESS_EDATA : JX_COMPRESS_ETRUNCATED;
  if (!gzip) return DecodeWhole(p, n, out, maxSize);
  Jx_Compress decoder;
  decoder.SetOutputLimit(maxSize);
  Jx_Buffer result;
  int rc = decoder.DecodeData(p, n, result);
  if (rc < 0) return rc;
  if (!decoder.IsComplete()) return JX_COMPRESS_ETRUNCATED;
  out = std::move(result);
  return 0;
}

// The whole compressed form at once: its header states the length, so the
// output is made at its final size and inflated straight into it.
int Jx_Compress::DecodeWhole(const uint8_t* p, int n, Jx_Buffer& out, int64_t maxSize) {
  if (n < kHeadSize) return JX_COMPRESS_ETRUNCATED;
  const uint32_t expect = ReadLE32(p + 8);
  if (expect > LimitOf(maxSize) || expect > kMaxBuffer) return JX_COMPRESS_ELIMIT;
  Jx_Buffer result;
  uint8_t spare;  // an empty original still needs somewhere to detect extra output
  uint8_t* d = expect > 0 ? result.GetBuffer(static_cast<int>(expect)) : &spare;
  if (!d) return JX_COMPRESS_EMEMORY;
  z_stream* z = NewInflater(-MAX_WBITS);
  if (!z) return JX_COMPRESS_EMEMORY;
  z->next_in = const_cast<Bytef*>(p + kHeadSize);
  z->avail_in = static_cast<uInt>(n - kHeadSize);
  z->next_out = d;
  // With a stated length of 0, one byte of room remains so that a stream yielding output is caught
  // by the length comparison below.
  z->avail_out = expect > 0 ? static_cast<uInt>(expect) : 1;
  int rc = inflate(z, Z_FINISH);
  const uLong produced = z->total_out;
  const uInt left = z->avail_in;
  FreeInflater(z);
  if (rc == Z_MEM_ERROR) return JX_COMPRESS_EMEMORY;
  if (rc != Z_STREAM_END) {
    // Out of input before the end is a cut body; anything else is corrupt
    // (a stream that wants more room than the stated length included).
    return rc == Z_BUF_ERROR && left == 0 && produced < expect ? JX_COMPRESS_ETRUNCATED : JX_COMPRESS_EDATA;
  }
  // Bytes left after the stream are refused too, as Pump does for this form.
  if (produced != expect || left != 0) return JX_COMPRESS_EDATA;
  if (static_cast<uint32_t>(crc32(0, expect > 0 ? d : nullptr, static_cast<uInt>(expect))) != ReadLE32(p + 12))
    return JX_COMPRESS_EDATA;
  out = std::move(result);
  return 0;
}

int Jx_Compress::Inflate(const void* data, int length, Jx_Buffer& out, int format, int64_t maxSize) {
  if (length < 0 || (!data && length > 0)) return JX_COMPRESS_EDATA;
  // Zero marks an unknown format and is refused below.
  int bits = format == JX_INFLATE_RAW ? -MAX_WBITS
             : format == JX_INFLATE_ZLIB ? MAX_WBITS
             : format == JX_INFLATE_GZIP ? 16 + MAX_WBITS
             : format == JX_INFLATE_AUTO ? 32 + MAX_WBITS
                                         : 0;
  if (!bits) return JX_COMPRESS_EDATA;
  z_stream* z = NewInflater(bits);
  if (!z) return JX_COMPRESS_EMEMORY;
  InflateRun run{z, LimitOf(maxSize), 0, false, 0};
  Jx_Buffer result;
  int appended = 0;
  int rc = InflatePiece(run, static_cast<const uint8_t*>(data), length, result, appended);
  FreeInflater(z);
  if (rc < 0) return rc;
  // Running out of input is no error to InflatePiece, so a cut stream shows up only here.
  if (!run.ended) return JX_COMPRESS_ETRUNCATED;
  out = std::move(result);
  return 0;
}

// Rebuilds the bytes from literals and back references until the stated length is reached; input
// after that point is not looked at.
int Jx_Compress::DecodeLzss(const Jx_Buffer& in, Jx_Buffer& out, int64_t maxSize) {
  const uint8_t* p = in.GetData();
  const int n = in.GetLength();
  if (n < kLzssHead || p[0] != 0xFF || p[1] != 0xAC) return JX_COMPRESS_EDATA;
  const int64_t total = ReadLE32(p + 2);
  // One group of 17 bytes yields at most 8 * 18 bytes: a larger length
  // cannot be honest, and is refused before anything is allocated.
  if (total > static_cast<int64_t>(n - kLzssHead) * 9) return JX_COMPRESS_EDATA;
  if (total > LimitOf(maxSize) || total > kMaxBuffer) return JX_COMPRESS_ELIMIT;
  Jx_Buffer result;
  uint8_t* d = total > 0 ? result.GetBuffer(static_cast<int>(total)) : nullptr;
  if (total > 0 && !d) return JX_COMPRESS_EMEMORY;
  int64_t o = 0;
  int i = kLzssHead;
  while (o < total) {
    if (i >= n) return JX_COMPRESS_ETRUNCATED;
    uint8_t flags = p[i++];
    for (int bit = 0; bit < 8 && o < total; ++bit) {
      if (flags & (1 << bit)) {
        if (i >= n) return JX_COMPRESS_ETRUNCATED;
        d[o++] = p[i++];
        continue;
      }
      if (i + 1 >= n) return JX_COMPRESS_ETRUNCATED;
      // Undoes the packing in EncodeLzss: bytes 2B 12 (hex) give 0x12B + 1 = 300 back and a length
      // of 2 + 3 = 5.
      int distance = (p[i] | ((p[i + 1] >> 4) << 8)) + 1;
      int len = (p[i + 1] & 15) + 3;
      i += 2;
      // A reference may reach neither before the first output byte nor past the stated length;
      // this check keeps the copy inside the buffer.
      if (distance > o || len > total - o) return JX_COMPRESS_EDATA;
      for (int k = 0; k < len; ++k, ++o) d[o] = d[o - distance];  // may overlap: byte by byte
    }
  }
  out = std::move(result);
  return 0;
}

// Greedy coder: at each position it takes the longest match within the last 4096 bytes, trying
// each distance in turn, so the cost is high on large input with few repeats. For "aaaa" it writes
// one literal, then a reference with distance 1 and length 3: flag byte 01, then 61 00 00.
int Jx_Compress::EncodeLzss(const Jx_Buffer& in, Jx_Buffer& out) {
  const uint8_t* s = in.GetData();
  const int n = in.GetLength();
  // Worst case: every byte a literal, one flag byte per eight.
  const int64_t bound = kLzssHead + static_cast<int64_t>(n) + (n + 7) / 8;
  if (bound > kMaxBuffer) return JX_COMPRESS_ELIMIT;
  Jx_Buffer result;
  uint8_t* d = result.GetBuffer(static_cast<int>(bound));
  if (!d) return JX_COMPRESS_EMEMORY;
  d[0] = 0xFF;
  d[1] = 0xAC;
  WriteLE32(d + 2, static_cast<uint32_t>(n));
  int o = kLzssHead;
  int i = 0;
  while (i < n) {
    // The flag byte precedes its items but is known only after them, so its place is kept and
    // filled when the group ends.
    int flagAt = o++;
    uint8_t flags = 0;
    for (int bit = 0; bit < 8 && i < n; ++bit) {
      int bestLen = 0, bestDist = 0;
      // 18 is the longest length four bits can hold with 3 added. With fewer than 3 bytes left the
      // search is skipped and they become literals.
      int maxLen = std::min(18, n - i);
      for (int dist = 1; dist <= 4096 && dist <= i && maxLen >= 3; ++dist) {
        int len = 0;
        while (len < maxLen && s[i - dist + len] == s[i + len]) ++len;
        // Only a strictly longer match replaces the best, so equal lengths keep the nearest
        // distance.
        if (len > bestLen) {
          bestLen = len;
          bestDist = dist;
          if (len == maxLen) break;
        }
      }
      // A reference costs two bytes, so it pays from length 3 on; this also keeps the output
      // within the all-literal bound.
      if (bestLen >= 3) {
        d[o++] = static_cast<uint8_t>((bestDist - 1) & 0xFF);
        d[o++] = static_cast<uint8_t>((((bestDist - 1) >> 8) << 4) | (bestLen - 3));
        i += bestLen;
      } else {
        flags |= static_cast<uint8_t>(1 << bit);
        d[o++] = s[i++];
      }
    }
    d[flagAt] = flags;
  }
  result.GetBuffer(o);
  out = std::move(result);
  return 0;
}
