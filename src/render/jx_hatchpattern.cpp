/*
 * Carries the colour, kind, repeat mode and borrowed image list of a pattern, reaches the frames
 * through that list, and turns a script's repeat word into its number.
 */
#include "render/jx_hatchpattern.h"

#include "basic/jx_ascii.h"
#include "memalloc/jx_memalloc.h"
#include "render/jx_imageloadinfo.h"
#include "render/jx_imageloadinfolist.h"

void* Jx_HatchPattern::operator new(size_t n) noexcept { return _JxMemAlloc(n); }

void Jx_HatchPattern::operator delete(void* p) noexcept { _JxMemFree(p); }

void Jx_HatchPattern::Copy(const Jx_HatchPattern* source) {
  if (!source) return;
  m_clrColor = source->m_clrColor;
  m_nKind = source->m_nKind;
  m_nRepeat = source->m_nRepeat;
  m_nReserved = source->m_nReserved;
  // Both patterns now point at the same list, which must outlive them.
  m_pImageList = source->m_pImageList;
}

Jx_ImageLoadInfo* Jx_HatchPattern::GetImageLoadInfo(int index) const {
  return m_pImageList ? m_pImageList->GetImageLoadInfo(index) : nullptr;
}

uint8_t* Jx_HatchPattern::GetImageBits() const {
  Jx_ImageLoadInfo* frame = GetImageLoadInfo(0);
  return frame ? frame->GetPixels() : nullptr;
}

int Jx_HatchPattern::RepeatFromWord(const char16_t* word, int length) {
  auto is = [word, length](const char* text) {
    int i = 0;
    for (; text[i]; ++i) {
      if (i >= length) return false;
      if (JxToLowerAscii(word[i]) != char16_t(text[i])) return false;
    }
    // The whole word has to be used up: "repeat-xy" matches eight characters of "repeat-x" but has
    // length nine, so it is refused. The word needs no terminator.
    return i == length;
  };
  if (!word || length <= 0) return kRepeat;
  if (is("repeat-x")) return kRepeatX;
  if (is("repeat-y")) return kRepeatY;
  if (is("no-repeat")) return kNoRepeat;
  return kRepeat;
}
