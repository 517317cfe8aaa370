/*
 * Runs Jx_Compress through round trips, broken input and output limits. Sample makes repeatable
 * text, B and S convert between strings and buffers, and Deflate rewraps the output of Encode as
 * raw, zlib or gzip data, so several tests rely on the layout of the library's own 16-byte header.
 * The one-shot calls give 0 or a JX_COMPRESS_ code, while DecodeData gives the number of bytes it
 * added and carries its state from piece to piece until DecodeInit.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include <cstring>
#include <new>
#include <random>
#include <string>

#include "basic/jx_compress.h"

namespace {

Jx_Buffer B(const std::string& s) { return Jx_Buffer(s.data(), static_cast<int>(s.size())); }
std::string S(const Jx_Buffer& b) { return std::string(reinterpret_cast<const char*>(b.GetData()), b.GetLength()); }

std::string Sample(size_t n) {
  std::string s;
  // A fixed seed gives the same text on each run. The final cut may split a two-byte character,
  // which is fine because only bytes are compared.
  std::mt19937 rng(7);
  const char* words[] = {"node ", "style ", "{\"a\":1} ", "\xC3\xA9t\xC3\xA9 ", "x"};
  while (s.size() < n) s += words[rng() % 5];
  s.resize(n);
  return s;
}

enum Wrapping { kRaw, kZlib, kGzip };

// Streams of the three wrappings, built around the raw deflate data that the
// library's own form carries after its 16-byte header (which also holds the
// CRC-32), so that the test needs no second compressor.
std::string Deflate(const std::string& in, Wrapping wrapping) {
  Jx_Buffer packed;
  EXPECT_EQ(Jx_Compress::Encode(B(in), packed), 0);
  std::string own = S(packed);
  std::string raw = own.substr(16);
  auto le32 = [](uint32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[i] = static_cast<char>(v >> (8 * i));
    return s;
  };
  if (wrapping == kRaw) return raw;
  if (wrapping == kGzip) {
    // The explicit 10 keeps the zero bytes of the gzip header, where a plain literal would end at
    // the first one. Bytes 12 to 15 are copied unchanged, so the own form must keep its CRC-32 low
    // byte first, as gzip does.
    return std::string("\x1F\x8B\x08\x00\x00\x00\x00\x00\x00\x03", 10) + raw + own.substr(12, 4) +
           le32(static_cast<uint32_t>(in.size()));
  }
  // Adler-32 for the zlib trailer: a starts at 1 and sums the bytes, b sums the successive values
  // of a, both modulo 65521. For "a" (97) both end at 98, giving 0x00620062, stored high byte
  // first.
  uint32_t a = 1, b = 0;
  for (unsigned char c : in) {
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  uint32_t adler = (b << 16) | a;
  std::string be{static_cast<char>(adler >> 24), static_cast<char>(adler >> 16), static_cast<char>(adler >> 8),
                 static_cast<char>(adler)};
  return "\x78\x9C" + raw + be;
}

TEST(JxCompress, OwnFormRoundTripsAndIsRecognised) {
  for (size_t n : {size_t{0}, size_t{1}, size_t{1000}, size_t{300000}}) {
    std::string text = Sample(n);
    Jx_Buffer packed, back;
    ASSERT_EQ(Jx_Compress::Encode(B(text), packed), 0) << n;
    EXPECT_EQ(Jx_Compress::GetCompHeadSize(packed), 16);
    EXPECT_EQ(Jx_Compress::Decode(packed, back), 0) << n;
    EXPECT_EQ(S(back), text);
    // Fed in small pieces, the stream decoder gives the same bytes.
    Jx_Compress codec;
    Jx_Buffer streamed;
    // Pieces of 7 split the 16-byte header into 7, 7 and 2, so the decoder has to hold a partly
    // read header between calls.
    for (int at = 0; at < packed.GetLength(); at += 7) {
      int piece = std::min(7, packed.GetLength() - at);
      ASSERT_GE(codec.DecodeData(packed.GetData() + at, piece, streamed), 0) << n << " at " << at;
    }
    EXPECT_TRUE(codec.IsComplete());
    EXPECT_EQ(S(streamed), text);
  }
  Jx_Buffer out;
  EXPECT_EQ(Jx_Compress::Encode(B("x"), out, 10), JX_COMPRESS_EDATA);
  EXPECT_EQ(Jx_Compress::GetCompHeadSize(B("{\"boot\":1}")), 0);
  EXPECT_EQ(Jx_Compress::GetCompHeadSize(B("\x89JXZ")), 0);  // fewer than 8 bytes
}

TEST(JxCompress, CorruptAndTruncatedOwnFormIsRefused) {
  std::string text = Sample(5000);
  Jx_Buffer packed;
  ASSERT_EQ(Jx_Compress::Encode(B(text), packed), 0);
  std::string good = S(packed);
  // Bytes 8 to 11 of the header hold the plain length and 12 to 15 the CRC-32, low byte first. The
  // true length is 5000; the two false ones read 16 and 65535. Input that merely ends early is
  // told apart from input that contradicts itself, even when just three bytes of the mark arrived.
  struct Case {
    const char* what;
    std::string bytes;
    int result;
  } cases[] = {
      {"crc", good.substr(0, 12) + "\x01\x02\x03\x04" + good.substr(16), JX_COMPRESS_EDATA},
      {"length too small", good.substr(0, 8) + std::string("\x10\x00\x00\x00", 4) + good.substr(12),
       JX_COMPRESS_EDATA},
      {"length too large", good.substr(0, 8) + std::string("\xFF\xFF\x00\x00", 4) + good.substr(12),
       JX_COMPRESS_EDATA},
      {"truncated", good.substr(0, good.size() / 2), JX_COMPRESS_ETRUNCATED},
      {"header only", good.substr(0, 16), JX_COMPRESS_ETRUNCATED},
      {"trailing bytes", good + "junk", JX_COMPRESS_EDATA},
      {"garbage stream", good.substr(0, 16) + std::string(64, '\xFF'), JX_COMPRESS_EDATA},
      {"not compressed", text, JX_COMPRESS_EDATA},
      {"too short", "\x89JX", JX_COMPRESS_ETRUNCATED},
  };
  for (const auto& c : cases) {
    Jx_Buffer out(B("keep"));
    EXPECT_EQ(Jx_Compress::Decode(B(c.bytes), out), c.result) << c.what;
    EXPECT_EQ(S(out), "keep") << c.what;  // a refused decode leaves `out` alone
  }
  // Flipping any single byte of the deflate data never passes unnoticed.
  for (size_t i = 16; i < good.size(); i += 13) {
    std::string bad = good;
    bad[i] = static_cast<char>(bad[i] ^ 0x5A);
    Jx_Buffer out;
    EXPECT_NE(Jx_Compress::Decode(B(bad), out), 0) << i;
  }
}

TEST(JxCompress, DecodeDataTakesGzipAndPassesPlainBodies) {
  std::string text = Sample(20000);
  std::string gz = Deflate(text, kGzip);
  Jx_Compress codec;
  Jx_Buffer out;
  // A whole gzip body without DecodeInit, then two members back to back.
  EXPECT_EQ(codec.DecodeData(B(gz), out), 20000);
  EXPECT_EQ(S(out), text);
  codec.DecodeInit();
  Jx_Buffer pieces;
  for (size_t at = 0; at < gz.size(); at += 5) {
    ASSERT_GE(codec.DecodeData(B(gz.substr(at, 5)), pieces), 0) << at;
  }
  EXPECT_TRUE(codec.IsComplete());
  EXPECT_EQ(S(pieces), text);
  codec.DecodeInit();
  Jx_Buffer two;
  EXPECT_EQ(codec.DecodeData(B(gz + gz), two), 40000);
  codec.DecodeInit();
  Jx_Buffer plain;
  // Text without a known mark passes through unchanged, and each result counts its own call: 5,
  // then 2, not 7.
  EXPECT_EQ(codec.DecodeData(B("{\"a\":"), plain), 5);
  EXPECT_EQ(codec.DecodeData(B("1}"), plain), 2);
  EXPECT_EQ(S(plain), "{\"a\":1}");
  // A broken gzip body fails, and keeps failing until DecodeInit.
  codec.DecodeInit();
  std::string bad = gz;
  bad[gz.size() / 2] ^= 0x40;
  Jx_Buffer junk;
  int rc = codec.DecodeData(B(bad), junk);
  EXPECT_LT(rc, 0);
  EXPECT_LT(codec.DecodeData(B("more"), junk), 0);
  codec.DecodeInit();
  EXPECT_EQ(codec.DecodeData(B("ok"), junk), 2);
  EXPECT_EQ(codec.DecodeData(nullptr, -1, junk), JX_COMPRESS_EDATA);
}

// A body may arrive with an empty first piece; its form is told by the
// first bytes that really arrive.
TEST(JxCompress, EmptyFirstPieceDecidesNothing) {
  std::string text = Sample(3000);
  Jx_Buffer packed;
  ASSERT_EQ(Jx_Compress::Encode(B(text), packed), 0);
  std::string gz = Deflate(text, kGzip);
  for (const std::string& body : {S(packed), gz}) {
    // Storage of zeros, as a recycled block may hold.
    alignas(Jx_Compress) unsigned char storage[sizeof(Jx_Compress)] = {};
    // Over storage of known zeros, a member the constructor left unset would read as zero on each
    // run, not as a chance value. The storage is a local array, so the destructor is called by
    // hand and nothing is freed.
    auto* codec = new (storage) Jx_Compress;
    Jx_Buffer out;
    // If the empty piece already settled the body as plain, the next call would return the packed
    // size and not 3000.
    EXPECT_EQ(codec->DecodeData(nullptr, 0, out), 0);
    EXPECT_FALSE(codec->IsComplete());
    EXPECT_EQ(codec->DecodeData(B(body), out), 3000);
    EXPECT_TRUE(codec->IsComplete());
    EXPECT_EQ(S(out), text);
    codec->~Jx_Compress();
  }
}

TEST(JxCompress, InflateFormatsAndBombLimit) {
  std::string text = Sample(10000);
  struct Case {
    Wrapping wrapping;
    int format;
  } cases[] = {{kRaw, JX_INFLATE_RAW}, {kZlib, JX_INFLATE_ZLIB}, {kGzip, JX_INFLATE_GZIP},
               {kZlib, JX_INFLATE_AUTO}, {kGzip, JX_INFLATE_AUTO}};
  for (const auto& c : cases) {
    std::string z = Deflate(text, c.wrapping);
    Jx_Buffer out;
    EXPECT_EQ(Jx_Compress::Inflate(z.data(), static_cast<int>(z.size()), out, c.format), 0) << c.format;
    EXPECT_EQ(S(out), text);
    // Three missing bytes hit a different part in each wrapping: the deflate data itself when raw,
    // the Adler-32 in zlib, the length field in gzip. So the trailer has to be complete too.
    EXPECT_EQ(Jx_Compress::Inflate(z.data(), static_cast<int>(z.size()) - 3, out, c.format), JX_COMPRESS_ETRUNCATED);
  }
  Jx_Buffer out;
  std::string zlib = Deflate(text, kZlib);
  EXPECT_EQ(Jx_Compress::Inflate(zlib.data(), static_cast<int>(zlib.size()), out, JX_INFLATE_GZIP), JX_COMPRESS_EDATA);
  EXPECT_EQ(Jx_Compress::Inflate(zlib.data(), 4, out, 9), JX_COMPRESS_EDATA);

  // 64 MiB of zeros compress to about 64 KiB; a 1 MiB limit stops them early.
  std::string zeros(64 << 20, '\0');
  std::string bomb = Deflate(zeros, kGzip);
  // Deflate reaches about 1032 to 1 at best, so 67108864 zeros still need some 65000 bytes.
  EXPECT_LT(bomb.size(), 100000u);
  EXPECT_EQ(Jx_Compress::Inflate(bomb.data(), static_cast<int>(bomb.size()), out, JX_INFLATE_GZIP, 1 << 20),
            JX_COMPRESS_ELIMIT);
  Jx_Compress codec;
  codec.SetOutputLimit(1 << 20);
  Jx_Buffer streamed;
  EXPECT_EQ(codec.DecodeData(B(bomb), streamed), JX_COMPRESS_ELIMIT);
  EXPECT_LE(streamed.GetLength(), 1 << 20);
}

TEST(JxCompress, LzssRoundTripAndHostileBlocks) {
  for (size_t n : {size_t{0}, size_t{2}, size_t{5000}}) {
    std::string text = Sample(n) + std::string(n, 'z');
    Jx_Buffer packed, back;
    ASSERT_EQ(Jx_Compress::EncodeLzss(B(text), packed), 0);
    EXPECT_EQ(packed.GetData()[0], 0xFF);
    EXPECT_EQ(packed.GetData()[1], 0xAC);
    if (n > 100) {
      EXPECT_LT(packed.GetLength(), static_cast<int>(text.size()) / 2);
    }
    ASSERT_EQ(Jx_Compress::DecodeLzss(packed, back), 0);
    EXPECT_EQ(S(back), text);
  }
  // A hand-made block: "abc" then a reference 3 back, length 6 (overlapping).
  std::string block = std::string("\xFF\xAC\x09\x00\x00\x00", 6) + "\x07" "abc" + std::string("\x02\x03", 2);
  // The three low bits of the flag byte 0x07 announce three literals, the clear bit after them a
  // reference. The copy must run front to back, since its last three bytes repeat the three it has
  // just written: 3 + 6 = 9, the length in the header.
  Jx_Buffer out;
  ASSERT_EQ(Jx_Compress::DecodeLzss(B(block), out), 0);
  EXPECT_EQ(S(out), "abcabcabc");
  // A stored length of 0x7FFFFFFF cannot come out of two remaining bytes, so it is bad data. A
  // length of 5 is possible, but the flags 0x1F ask for five literals and two are there, so that
  // block is truncated.
  struct Case {
    const char* what;
    std::string bytes;
    int result;
  } cases[] = {
      {"no marker", "\x00\x00\x01\x00\x00\x00\x01x", JX_COMPRESS_EDATA},
      {"reference before the start", std::string("\xFF\xAC\x03\x00\x00\x00\x00\x05\x00", 9), JX_COMPRESS_EDATA},
      {"length beyond what the block can hold", std::string("\xFF\xAC\xFF\xFF\xFF\x7F\x01x", 8), JX_COMPRESS_EDATA},
      {"truncated", std::string("\xFF\xAC\x05\x00\x00\x00\x1F" "ab", 9), JX_COMPRESS_ETRUNCATED},
      {"reference past the length", std::string("\xFF\xAC\x04\x00\x00\x00\x01" "a\x00\x0F", 10),
       JX_COMPRESS_EDATA},
      {"header cut", "\xFF\xAC\x01", JX_COMPRESS_EDATA},
  };
  for (const auto& c : cases) {
    Jx_Buffer keep(B("keep"));
    EXPECT_EQ(Jx_Compress::DecodeLzss(B(c.bytes), keep), c.result) << c.what;
    EXPECT_EQ(S(keep), "keep") << c.what;
  }
}

}  // namespace
