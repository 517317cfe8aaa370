// The pattern of a pattern brush. The only kind made is the image pattern
// (kind 9), whose frames belong to the image object that script named: the
// list is shared, never copied or freed here.
#ifndef JX_HATCHPATTERN_H
#define JX_HATCHPATTERN_H

#include <cstddef>
#include <cstdint>

#include "render/jx_rect.h"
#include "render/jx_renderforward.h"

class Jx_HatchPattern {
 public:
  enum { kImagePattern = 9 };
  // Repeat: 0 none, 1 horizontal, 2 vertical, 3 both ways.
  enum { kNoRepeat = 0, kRepeatX = 1, kRepeatY = 2, kRepeat = 3 };

  Jx_HatchPattern() = default;
  Jx_HatchPattern(const Jx_HatchPattern&) = delete;
  Jx_HatchPattern& operator=(const Jx_HatchPattern&) = delete;

  static void* operator new(size_t n) noexcept;
  static void operator delete(void* p) noexcept;

  // The five fields; nothing for null.
  void Copy(const Jx_HatchPattern* source);
  // The frame at the index; null without a list or for an index not below
  // the count.
  Jx_ImageLoadInfo* GetImageLoadInfo(int index) const;
  // The pixels of the first frame; null without a list or frames.
  uint8_t* GetImageBits() const;
  // The repeat value of the script words "repeat" 3, "repeat-x" 1,
  // "repeat-y" 2, "no-repeat" 0, compared without regard to case; any other
  // word repeats both ways.
  static int RepeatFromWord(const char16_t* word, int length);

  Jx_Colorref m_clrColor = 0xFF000000;
  uint32_t m_nKind = kImagePattern;
  int32_t m_nRepeat = kRepeat;
  int64_t m_nReserved = 0;
  Jx_ImageLoadInfoList* m_pImageList = nullptr;
};

#endif  // JX_HATCHPATTERN_H
