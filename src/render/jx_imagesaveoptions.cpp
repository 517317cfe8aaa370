/*
 * Turns a semicolon-separated options text into numbers, writing over the caller's defaults. The
 * walk has two phases: items are tried for quality or compression until one is accepted, and only
 * the items after it are searched for resolutions. So in "150;80;ResolutionX=96" 150 is refused,
 * 80 becomes the quality and 96 the horizontal resolution.
 */
#include "render/jx_imagesaveoptions.h"

#include <cstdint>

#include "basic/jx_array.h"
#include "basic/jx_saturate.h"
#include "basic/jx_xstring.h"

namespace {

// The text that starts one character after the word found at `at`; empty
// when the item ends before that.
const char16_t* ValueAfter(const Jx_XString& item, int at, int wordLength) {
  // The extra 1 skips the separator, whatever character it is: "Compress=NONE" has the word at 0
  // with length 8, so the value starts at 9. The result points into the item and lives no longer
  // than it does.
  const int start = at + wordLength + 1;
  return start <= item.GetLength() ? item.GetData() + start : u"";
}

// Saturates at the 32-bit limits, so a huge number is never taken for a
// small one.
int32_t Number(const char16_t* text) {
  return JxClampToInt32(Jx_XStrHeap::StrToLongEx(text));
}

}  // namespace

int JxParseImageSaveOptions(const Jx_XString& text, Jx_ImageSaveOptions& options) {
  if (text.GetLength() == 0) return 1;
  Jx_XStrArray items;
  if (items.Parse(text.GetData(), u";", u'\\', 1, 1, 1, 1, 0) <= 0) return 0;

  static constexpr struct {
    const char16_t* name;
    int32_t code;
  } kCompressions[] = {{u"LZW", 0}, {u"CCITT3", 1}, {u"CCITT4", 2}, {u"NONE", 3}};
  static constexpr char16_t kCompress[] = u"Compress";
  static constexpr char16_t kResolutionX[] = u"ResolutionX";
  static constexpr char16_t kResolutionY[] = u"ResolutionY";

  bool accepted = false, haveX = false, haveY = false;
  for (int i = 0; i < items.GetSize(); ++i) {
    const Jx_XString& item = items[i];
    if (!accepted) {
      const int at = item.Findi(kCompress);
      if (at >= 0) {
        const char16_t* value = ValueAfter(item, at, int(sizeof(kCompress) / 2 - 1));
        bool named = false;
        for (const auto& c : kCompressions)
          if (jx_stricmpX(value, c.name) == 0) {
            options.compression = c.code;
            named = true;
            break;
          }
        // No range test applies to this number, so the quality may leave here outside 0..100.
        if (!named) options.quality = Number(value);
        accepted = true;
      } else {
        options.quality = Number(item.GetData());
        // The unsigned cast turns -1 into 4294967295, so one comparison refuses negative numbers
        // as well. A refused number stays in the quality until a later item replaces it.
        accepted = static_cast<uint32_t>(options.quality) <= 100;
      }
      continue;
    }
    int at = -1;
    if (!haveX && (at = item.Findi(kResolutionX)) >= 0) {
      options.resolutionX = Number(ValueAfter(item, at, int(sizeof(kResolutionX) / 2 - 1)));
      haveX = true;
    } else if (!haveY && (at = item.Findi(kResolutionY)) >= 0) {
      options.resolutionY = Number(ValueAfter(item, at, int(sizeof(kResolutionY) / 2 - 1)));
      haveY = true;
    }
  }
  return accepted ? 1 : 0;
}
