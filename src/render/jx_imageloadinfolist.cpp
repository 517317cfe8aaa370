/*
 * Keeps an ordered array of frame pointers together with a tag for the kind of picture they came
 * from. Frames are appended or inserted, read back through a range-checked index, and dropped
 * without being destroyed, so whoever frees them must do it while the list still holds the
 * pointers. The tag is set separately, and filling or emptying the array leaves it as it was.
 */
#include "render/jx_imageloadinfolist.h"

#include <cstring>

#include "memalloc/jx_memalloc.h"

void* Jx_ImageLoadInfoList::operator new(size_t n) noexcept { return _JxMemAlloc(n); }

void Jx_ImageLoadInfoList::operator delete(void* p) noexcept { _JxMemFree(p); }

bool Jx_ImageLoadInfoList::AddImageLoadInfo(Jx_ImageLoadInfo* frame) { return m_Frames.Add(frame) >= 0; }

bool Jx_ImageLoadInfoList::InsImageLoadInfo(Jx_ImageLoadInfo* frame, int index) {
  const int count = m_Frames.GetSize();
  if (!m_Frames.SetSize(count + 1)) return false;
  Jx_ImageLoadInfo** frames = m_Frames.GetData();
  // A negative index appends as well, just like one at or past the old count.
  if (index >= 0 && index < count) {
    // The two ranges overlap, hence memmove: with 3 frames and index 1, two pointers move from
    // slots 1 and 2 to slots 2 and 3.
    std::memmove(frames + index + 1, frames + index, sizeof(*frames) * (count - index));
    frames[index] = frame;
  } else {
    frames[count] = frame;
  }
  return true;
}

Jx_ImageLoadInfo* Jx_ImageLoadInfoList::GetImageLoadInfo(int index) const {
  // Compared unsigned, so that a negative index is out of range too.
  if (static_cast<unsigned>(index) >= static_cast<unsigned>(m_Frames.GetSize())) return nullptr;
  return m_Frames[index];
}

void Jx_ImageLoadInfoList::DeleteAll() {
  // The elements are plain pointers: removing them frees no frame.
  m_Frames.Delete(0, m_Frames.GetSize());
}

void Jx_ImageLoadInfoList::SetType(Jx_ImageFormatId format) {
  switch (format) {
    case Jx_ImageFormatId::kPng: m_nType = JX_IMAGETYPE_PNG; break;
    case Jx_ImageFormatId::kJpeg: m_nType = JX_IMAGETYPE_JPEG; break;
    case Jx_ImageFormatId::kGif: m_nType = JX_IMAGETYPE_GIF; break;
    case Jx_ImageFormatId::kBmp:
    case Jx_ImageFormatId::kMemoryBmp: m_nType = JX_IMAGETYPE_BMP; break;
    case Jx_ImageFormatId::kIcon: m_nType = JX_IMAGETYPE_ICON; break;
    case Jx_ImageFormatId::kTiff: m_nType = JX_IMAGETYPE_TIFF; break;
    case Jx_ImageFormatId::kExif: m_nType = JX_IMAGETYPE_EXIF; break;
    case Jx_ImageFormatId::kEmf: m_nType = JX_IMAGETYPE_EMF; break;
    case Jx_ImageFormatId::kWmf: m_nType = JX_IMAGETYPE_WMF; break;
    default: m_nType = JX_IMAGETYPE_NONE; break;
  }
}
