// One decoded frame: plain pixel memory that the decoding thread fills and
// the pre-render thread reads.
//
// Pixel formats: 0 empty; 1 one byte a pixel (8-bit grey); 2 two bytes
// (5-6-5); 3 three bytes (24-bit); 4 four bytes (B, G, R, A in memory, the
// byte order of a 32-bit ARGB word on this machine). Rows run top to bottom,
// `m_nStride` bytes apart.
//
// Sizes are checked: a frame never holds more than 2^31 - 1 bytes, and every
// writer must test that the pixels are there (`GetPixels() != nullptr`)
// before writing, since an allocation may fail.
#ifndef JX_IMAGELOADINFO_H
#define JX_IMAGELOADINFO_H

#include <cstddef>
#include <cstdint>

#include "basic/jx_lock.h"

class Jx_ImageLoadInfo {
 public:
  // Largest pixel block a frame may hold.
  static constexpr int64_t kMaxByteSize = 0x7FFFFFFF;

  // State word: low nibble 1 pixels allocated, 2 no pixels; high nibble 2.
  static constexpr uint32_t kStateEmpty = 0x22;
  static constexpr uint32_t kStateAllocated = 0x21;

  Jx_ImageLoadInfo();
  ~Jx_ImageLoadInfo();
  Jx_ImageLoadInfo(const Jx_ImageLoadInfo&) = delete;
  Jx_ImageLoadInfo& operator=(const Jx_ImageLoadInfo&) = delete;

  static void* operator new(size_t n) noexcept;
  static void operator delete(void* p) noexcept;

  // False, changing nothing, when the three values equal the current ones.
  // Otherwise drops the pixels, stores the format and the size (a 0 becomes
  // 1) with the stride and byte size of StrideFor, and answers true. A
  // negative size, or one whose byte size exceeds kMaxByteSize, leaves the
  // frame empty (as FreeBuffer) and answers false.
  bool SetFormat(int width, int height, int format);

  // Allocates the byte size when no pixels are present. Answers whether
  // pixels are present afterwards; on failure the frame stays empty.
  bool AllocPixels();

  // Drops the pixels (when owned) and the auxiliary buffer and empties the
  // frame; the premultiplied flag stays.
  void FreeBuffer();

  // Bytes per row for a width (already at least 1); -1 when out of range.
  static int64_t StrideFor(int64_t width, int format);

  int GetFormat() const { return m_nFormat; }
  int GetWidth() const { return m_nWidth; }
  int GetHeight() const { return m_nHeight; }
  int GetStride() const { return m_nStride; }
  int GetByteSize() const { return m_nByteSize; }
  uint8_t* GetPixels() const { return m_pPixels; }
  bool IsPremultiplied() const { return m_bPremultiplied != 0; }
  void SetPremultiplied(bool premultiplied) { m_bPremultiplied = premultiplied ? 1 : 0; }
  bool OwnsPixels() const { return m_bOwnsPixels != 0; }
  uint32_t GetState() const;
  int GetFrameDelay() const { return m_nFrameDelay; }
  void SetFrameDelay(int milliseconds) { m_nFrameDelay = milliseconds; }

  // True for a format-4 frame with pixels whose rows are exactly 4 x width
  // bytes apart: what the stretch routines and Cairo conversions read.
  bool IsPackedArgb() const;

 protected:
  // Releases the pixels and the lock; the destructors call it.
  void Destroy();
  // Replaces the state word (under its lock).
  void SetState(uint32_t state) {
    Jx_AutoLock hold(m_Lock);
    m_nState = state;
  }

  int32_t m_nFormat = 0;
  int32_t m_nWidth = 0;
  int32_t m_nHeight = 0;
  int32_t m_nStride = 0;
  int32_t m_nByteSize = 0;
  uint8_t m_bOwnsPixels = 0;
  uint8_t m_bPremultiplied = 0;
  void* m_pAuxBuffer = nullptr;
  uint8_t* m_pPixels = nullptr;
  // Guards changes of the state word only.
  mutable Jx_ThreadMutex m_Lock;
  uint32_t m_nState JX_GUARDED_BY(m_Lock) = kStateEmpty;
  uint8_t m_bLockReady = 1;
  int32_t m_nFrameDelay = 0;
};

#endif  // JX_IMAGELOADINFO_H
