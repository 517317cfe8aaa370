// Standard Base64.
#include "basic/jx_base64.h"

#include <cstdint>

#include "basic/jx_heapblock.h"

namespace {

using BBlock = Jx_HeapBlockT<Jx_BuffHeap, uint8_t>;

// The position of a character is its 6-bit value; Value below is the inverse and must stay in
// step.
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// One body for 8-bit and UTF-16 output: each 3 bytes form a 24-bit number that is written as 4
// characters of 6 bits. The caller owns the new block; null means bad arguments or no block.
template <class Heap, class Unit>
Heap* Encode(const void* data, int length) {
  using Block = Jx_HeapBlockT<Heap, Unit>;
  if (length < 0 || (!data && length > 0)) return nullptr;
  // Rounds up to whole groups: 4 bytes give 6 / 3 * 4 = 8 characters. Computed in 64 bits, because
  // the result for a large int length no longer fits an int.
  const int64_t outLength = (static_cast<int64_t>(length) + 2) / 3 * 4;
  Heap* h = Block::Alloc(outLength);
  if (!h) return nullptr;
  const auto* in = static_cast<const uint8_t*>(data);
  Unit* out = Block::Data(h);
  int64_t w = 0;
  for (int i = 0; i < length; i += 3) {
    const uint32_t b0 = in[i];
    const uint32_t b1 = i + 1 < length ? in[i + 1] : 0;
    const uint32_t b2 = i + 2 < length ? in[i + 2] : 0;
    const uint32_t v = (b0 << 16) | (b1 << 8) | b2;
    out[w++] = static_cast<Unit>(kAlphabet[v >> 18]);
    out[w++] = static_cast<Unit>(kAlphabet[(v >> 12) & 63]);
    // Missing bytes count as 0 in v and their characters become '='. The single byte 0x41 gives v
    // = 0x410000, indexes 16 and 16, hence "QQ==".
    out[w++] = static_cast<Unit>(i + 1 < length ? kAlphabet[(v >> 6) & 63] : '=');
    out[w++] = static_cast<Unit>(i + 2 < length ? kAlphabet[v & 63] : '=');
  }
  Block::SetLength(h, static_cast<int32_t>(outLength));
  return h;
}

int Value(uint32_t c) {
  if (c >= 'A' && c <= 'Z') return static_cast<int>(c - 'A');
  if (c >= 'a' && c <= 'z') return static_cast<int>(c - 'a' + 26);
  if (c >= '0' && c <= '9') return static_cast<int>(c - '0' + 52);
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

bool IsSkipped(uint32_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Gathers sextets in acc and writes 3 bytes at every fourth. Blanks are skipped anywhere, even
// among the padding; any other stray character rejects the whole text with null.
template <class Unit>
Jx_BuffHeap* Decode(const Unit* text, int length) {
  if (!text || length < -1) return nullptr;
  if (length == -1) {
    length = Jx_HeapBlockT<Jx_BuffHeap, Unit>::Length(text);
    if (length < 0) return nullptr;
  }
  // Enough for any tail: whole groups need 3 bytes per 4 characters, and the extra 3 cover the 1
  // or 2 bytes of a last short group.
  Jx_BuffHeap* h = BBlock::Alloc(static_cast<int64_t>(length) / 4 * 3 + 3);
  if (!h) return nullptr;
  uint8_t* out = h->GetData();
  int32_t w = 0;
  uint32_t acc = 0;
  int have = 0;  // sextets in acc
  int pads = 0;
  for (int i = 0; i < length; ++i) {
    const uint32_t c = static_cast<uint32_t>(text[i]);
    if (IsSkipped(c)) continue;
    if (c == '=') {
      ++pads;
      continue;
    }
    const int v = Value(c);
    if (v < 0 || pads) {  // a stray character, or data after padding
      // The block is still owned here, so it is released before each null return that follows its
      // allocation.
      BBlock::Release(h);
      return nullptr;
    }
    acc = (acc << 6) | static_cast<uint32_t>(v);
    if (++have == 4) {
      out[w++] = static_cast<uint8_t>(acc >> 16);
      out[w++] = static_cast<uint8_t>(acc >> 8);
      out[w++] = static_cast<uint8_t>(acc);
      acc = 0;
      have = 0;
    }
  }
  // A final group of 2 or 3 characters carries 1 or 2 bytes; padding, when
  // present, must complete it to 4.
  const bool badTail = have == 1 || (pads && have + pads != 4) || (!have && pads);
  // "QQ==" and "QQ" pass, while "QQ=" fails because 2 + 1 is not 4. A single leftover character
  // holds only 6 bits, less than a byte, and padding after complete groups completes nothing.
  if (badTail) {
    BBlock::Release(h);
    return nullptr;
  }
  // Two sextets hold 12 bits, of which the low 4 are dropped: "QQ" gives acc = 1040, and 1040 >> 4
  // = 65. Three hold 18 bits, of which the low 2 are dropped. The dropped bits are not checked.
  if (have == 2) out[w++] = static_cast<uint8_t>(acc >> 4);
  if (have == 3) {
    out[w++] = static_cast<uint8_t>(acc >> 10);
    out[w++] = static_cast<uint8_t>(acc >> 2);
  }
  BBlock::SetLength(h, w);
  return h;
}

}  // namespace

Jx_AStrHeap* Jx_AStrHeap::_EncodeBase64(const void* data, int length) { return Jx_Base64::Encode(data, length); }

// The leading :: is needed: inside a member, plain Encode would find the class's own method and
// not the template above.
Jx_AStrHeap* Jx_Base64::Encode(const void* data, int length) { return ::Encode<Jx_AStrHeap, char>(data, length); }
Jx_XStrHeap* Jx_Base64::EncodeX(const void* data, int length) { return ::Encode<Jx_XStrHeap, char16_t>(data, length); }
Jx_BuffHeap* Jx_Base64::Decode(const char* text, int length) { return ::Decode(text, length); }
Jx_BuffHeap* Jx_Base64::Decode(const char16_t* text, int length) { return ::Decode(text, length); }
