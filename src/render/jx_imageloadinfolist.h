// The frames of one picture: the pages of a TIFF, the frames of an animated
// GIF, the entries of an icon file. Complete before it is handed to another
// thread; not locked. Freeing the list and its frames is the image loader's.
#ifndef JX_IMAGELOADINFOLIST_H
#define JX_IMAGELOADINFOLIST_H

#include <cstddef>
#include <cstdint>

#include "basic/jx_array.h"
#include "render/jx_renderforward.h"

// Kind of the source data; the values up to 7 also name encoder outputs.
enum _JX_IMAGETYPE {
  JX_IMAGETYPE_BMP = 0,
  JX_IMAGETYPE_PNG = 1,
  JX_IMAGETYPE_JPEG = 2,
  JX_IMAGETYPE_GIF = 3,
  JX_IMAGETYPE_TIFF = 4,
  JX_IMAGETYPE_BMP1 = 5,
  JX_IMAGETYPE_TIFF24 = 6,
  JX_IMAGETYPE_TIFF1 = 7,
  JX_IMAGETYPE_ICON = 8,
  JX_IMAGETYPE_EXIF = 9,
  JX_IMAGETYPE_EMF = 10,
  JX_IMAGETYPE_WMF = 11,
  JX_IMAGETYPE_NONE = 12,
};

// Order of the frames: icon entries largest first, or the decoding order.
enum _JX_IMAGESORTTYPE {
  JX_IMAGESORT_ICON = 0,
  JX_IMAGESORT_DECODE = 6,
};

// The raw-format identifiers of decoded data, by which SetType picks the
// image type.
enum class Jx_ImageFormatId { kMemoryBmp, kBmp, kEmf, kWmf, kJpeg, kPng, kGif, kTiff, kExif, kIcon, kOther };

class Jx_ImageLoadInfoList {
 public:
  Jx_ImageLoadInfoList() = default;
  Jx_ImageLoadInfoList(const Jx_ImageLoadInfoList&) = delete;
  Jx_ImageLoadInfoList& operator=(const Jx_ImageLoadInfoList&) = delete;

  static void* operator new(size_t n) noexcept;
  static void operator delete(void* p) noexcept;

  // Both answer false, storing nothing, when the array cannot grow.
  bool AddImageLoadInfo(Jx_ImageLoadInfo* frame);
  // An index at or above the count appends.
  bool InsImageLoadInfo(Jx_ImageLoadInfo* frame, int index);
  // Null for an index outside 0 .. count - 1.
  Jx_ImageLoadInfo* GetImageLoadInfo(int index) const;
  int Count() const { return m_Frames.GetSize(); }
  // Forgets the frames without freeing them; the array stays allocated.
  void DeleteAll();

  _JX_IMAGETYPE GetType() const { return m_nType; }
  void SetType(_JX_IMAGETYPE type) { m_nType = type; }
  void SetType(Jx_ImageFormatId format);
  bool IsIcon() const { return m_nType == JX_IMAGETYPE_ICON; }
  bool IsTiff() const { return m_nType == JX_IMAGETYPE_TIFF; }
  void SetIcon(int flag) { m_nType = flag ? JX_IMAGETYPE_ICON : JX_IMAGETYPE_NONE; }
  void SetTiff(int flag) { m_nType = flag ? JX_IMAGETYPE_TIFF : JX_IMAGETYPE_NONE; }
  int GetSortType() const { return m_nSortType; }
  int SetSortType(int value) { return m_nSortType = value; }

 private:
  Jx_ArrayT<Jx_ImageLoadInfo*> m_Frames;
  _JX_IMAGETYPE m_nType = JX_IMAGETYPE_NONE;
  int32_t m_nSortType = JX_IMAGESORT_DECODE;
};

#endif  // JX_IMAGELOADINFOLIST_H
