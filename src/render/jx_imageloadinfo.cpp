/*
 * Holds one frame's format, sizes and pixel memory. SetFormat drops the old buffers and records
 * the new layout, AllocPixels then allocates by the recorded byte size, and FreeBuffer returns the
 * frame to empty. The lock covers the state word, not the pixels or sizes.
 */
#include "render/jx_imageloadinfo.h"

#include "memalloc/jx_memalloc.h"

Jx_ImageLoadInfo::Jx_ImageLoadInfo() = default;

Jx_ImageLoadInfo::~Jx_ImageLoadInfo() { Destroy(); }

// Being noexcept, a null from the allocator makes the new expression yield null instead of running
// the constructor.
void* Jx_ImageLoadInfo::operator new(size_t n) noexcept { return _JxMemAlloc(n); }

void Jx_ImageLoadInfo::operator delete(void* p) noexcept { _JxMemFree(p); }

void Jx_ImageLoadInfo::Destroy() {
  FreeBuffer();
  m_bLockReady = 0;
}

// Rows of formats 1 to 3 are rounded up to a multiple of 4 bytes: width 5 in format 3 gives (15 +
// 3) & ~3 = 16.
int64_t Jx_ImageLoadInfo::StrideFor(int64_t width, int format) {
  if (width < 1 || width > kMaxByteSize) return -1;
  switch (format) {
    case 1: return (width + 3) & ~int64_t{3};
    case 2: return (2 * width + 3) & ~int64_t{3};
    case 3: return (3 * width + 3) & ~int64_t{3};
    default: return 4 * width;
  }
}

uint32_t Jx_ImageLoadInfo::GetState() const {
  Jx_AutoLock hold(m_Lock);
  return m_nState;
}

// False means either nothing changed, with the pixels kept, or the size was refused and the frame
// emptied.
bool Jx_ImageLoadInfo::SetFormat(int width, int height, int format) {
  if (width == m_nWidth && height == m_nHeight && format == m_nFormat) return false;
  if (width == 0) width = 1;
  if (height == 0) height = 1;
  const int64_t stride = StrideFor(width, format);
  const int64_t size = stride * int64_t{height};
  if (width < 0 || height < 0 || stride < 0 || size > kMaxByteSize) {
    // A size from outside (a header of a downloaded picture) that the
    // frame cannot hold: leave nothing behind that a writer could use.
    FreeBuffer();
    return false;
  }
  FreeBuffer();
  m_nFormat = format;
  m_nWidth = width;
  m_nHeight = height;
  m_nStride = static_cast<int32_t>(stride);
  m_nByteSize = static_cast<int32_t>(size);
  return true;
}

bool Jx_ImageLoadInfo::AllocPixels() {
  if (m_pPixels) return true;
  if (m_nByteSize <= 0) return false;
  uint8_t* pixels = static_cast<uint8_t*>(_JxMemAlloc(static_cast<uint64_t>(m_nByteSize)));
  if (!pixels) return false;
  m_pPixels = pixels;
  {
    Jx_AutoLock hold(m_Lock);
    // Only the low four bits are replaced; the other state bits survive.
    m_nState = (m_nState & ~0xFu) | 1u;
  }
  m_bOwnsPixels = 1;
  return true;
}

void Jx_ImageLoadInfo::FreeBuffer() {
  _JxMemFree(m_pAuxBuffer);
  m_pAuxBuffer = nullptr;
  // Pixels the frame does not own are just forgotten, not freed.
  if (m_bOwnsPixels) _JxMemFree(m_pPixels);
  m_pPixels = nullptr;
  m_nFormat = m_nWidth = m_nHeight = m_nStride = m_nByteSize = 0;
  m_bOwnsPixels = 0;
  Jx_AutoLock hold(m_Lock);
  m_nState = kStateEmpty;
}

bool Jx_ImageLoadInfo::IsPackedArgb() const {
  return m_nFormat == 4 && m_pPixels && m_nWidth > 0 && m_nHeight > 0 &&
         int64_t{m_nStride} == 4 * int64_t{m_nWidth};
}
