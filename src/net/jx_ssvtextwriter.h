// A growing UTF-16 output for the dataset converters.
//
// It writes straight into one string block of the basic library, reserved
// once from the size of the input and doubled only when the data needs
// more, so that converting a dataset allocates a handful of times, not once
// a field. The first reservation is a generous estimate rather than the
// worst case: room that is never written costs no memory (the block's pages
// are touched only by writing), and a large block grows without its bytes
// being copied.
// Take() hands the text over as a Jx_XString.
//
// Memory: when the block cannot grow, every later write fails (Reserve
// returns false) and the text written so far stays.
#ifndef JX_SSVTEXTWRITER_H
#define JX_SSVTEXTWRITER_H

#include <cstdint>
#include <cstring>

#include "basic/jx_xstring.h"

class Jx_SsvTextWriter {
 public:
  Jx_SsvTextWriter() = default;
  explicit Jx_SsvTextWriter(int64_t reserve) { Reserve(reserve); }
  // Writes over the block that `reuse` holds when nothing else shares it and
  // it is large enough (a caller converting again into the same string);
  // `reuse` is left without a block.
  Jx_SsvTextWriter(Jx_XString& reuse, int64_t reserve) : m_pHeap(reuse.Detach()) { Reserve(reserve); }
  ~Jx_SsvTextWriter();
  Jx_SsvTextWriter(const Jx_SsvTextWriter&) = delete;
  Jx_SsvTextWriter& operator=(const Jx_SsvTextWriter&) = delete;

  int GetLength() const { return m_nLength; }
  const char16_t* GetData() const { return m_pData ? m_pData : u""; }
  bool HasFailed() const { return m_bFailed; }

  // Room for `more` further units; false when memory ran out.
  bool Reserve(int64_t more) {
    if (m_nCapacity - m_nLength >= more) return true;
    return Grow(more);
  }
  // The write position; Reserve first, then Advance by what was written.
  // Limit() is the end of the room reserved.
  char16_t* End() { return m_pData + m_nLength; }
  char16_t* Limit() { return m_pData + m_nCapacity; }
  void Advance(int n) { m_nLength += n; }
  // Drops everything after the first `length` units.
  void Truncate(int length) {
    if (length >= 0 && length < m_nLength) m_nLength = length;
  }

  bool Put(char16_t c) {
    if (!Reserve(1)) return false;
    m_pData[m_nLength++] = c;
    return true;
  }
  bool Put(const char16_t* s, int n) {
    if (n <= 0) return true;
    if (!Reserve(n)) return false;
    char16_t* o = m_pData + m_nLength;
    if (n <= 8) {
      for (int i = 0; i < n; ++i) o[i] = s[i];  // separators: no call for a unit or two
    } else {
      std::memcpy(o, s, static_cast<size_t>(n) * sizeof(char16_t));
    }
    m_nLength += n;
    return true;
  }
  bool PutAscii(const char* s, int n) {
    if (n <= 0) return true;
    if (!Reserve(n)) return false;
    for (int i = 0; i < n; ++i) m_pData[m_nLength + i] = static_cast<unsigned char>(s[i]);
    m_nLength += n;
    return true;
  }

  // The text written so far; the writer is empty afterwards.
  Jx_XString Take();

 private:
  bool Grow(int64_t more);

  Jx_XStrHeap* m_pHeap = nullptr;
  char16_t* m_pData = nullptr;
  int m_nLength = 0;
  int m_nCapacity = 0;
  bool m_bFailed = false;
};

// The same for bytes, handing over a Jx_Buffer.
class Jx_SsvByteWriter {
 public:
  Jx_SsvByteWriter() = default;
  explicit Jx_SsvByteWriter(int64_t reserve) { Reserve(reserve); }
  Jx_SsvByteWriter(Jx_Buffer& reuse, int64_t reserve) : m_pHeap(reuse.Detach()) { Reserve(reserve); }
  ~Jx_SsvByteWriter();
  Jx_SsvByteWriter(const Jx_SsvByteWriter&) = delete;
  Jx_SsvByteWriter& operator=(const Jx_SsvByteWriter&) = delete;

  int GetLength() const { return m_nLength; }
  int64_t GetRoom() const { return m_nCapacity - m_nLength; }
  const uint8_t* GetData() const { return m_pData; }
  uint8_t* At(int offset) { return m_pData + offset; }
  bool HasFailed() const { return m_bFailed; }

  bool Reserve(int64_t more) {
    if (m_nCapacity - m_nLength >= more) return true;
    return Grow(more);
  }
  uint8_t* End() { return m_pData + m_nLength; }
  void Advance(int n) { m_nLength += n; }
  void Truncate(int length) {
    if (length >= 0 && length < m_nLength) m_nLength = length;
  }

  bool Put(const void* data, int n) {
    if (n <= 0) return true;
    if (!Reserve(n)) return false;
    std::memcpy(m_pData + m_nLength, data, static_cast<size_t>(n));
    m_nLength += n;
    return true;
  }
  bool PutU16(unsigned v) {
    if (!Reserve(2)) return false;
    m_pData[m_nLength] = static_cast<uint8_t>(v >> 8);
    m_pData[m_nLength + 1] = static_cast<uint8_t>(v);
    m_nLength += 2;
    return true;
  }
  bool PutU32(uint32_t v) {
    if (!Reserve(4)) return false;
    uint8_t* p = m_pData + m_nLength;
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
    m_nLength += 4;
    return true;
  }

  // A variable length whose value is known only after its data: BeginVarLen
  // keeps two bytes and returns their offset; EndVarLen writes the length of
  // everything after them but the first `exclude` bytes, widening the field
  // to four bytes (and moving the data) when the length exceeds 0x7FFF.
  // False when memory ran out or the length exceeds 0x7FFFFFFF.
  int BeginVarLen() {
    if (!Reserve(2)) return -1;
    m_nLength += 2;
    return m_nLength - 2;
  }
  bool EndVarLen(int offset, int exclude = 0);

  Jx_Buffer Take();

 private:
  bool Grow(int64_t more);

  Jx_BuffHeap* m_pHeap = nullptr;
  uint8_t* m_pData = nullptr;
  int m_nLength = 0;
  int m_nCapacity = 0;
  bool m_bFailed = false;
};

#endif  // JX_SSVTEXTWRITER_H
