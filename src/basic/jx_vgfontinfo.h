// The description of a font that every text path passes around: the face
// names as given, the same list normalised to family names the font manager
// knows, a height and style flags.
#ifndef JX_VGFONTINFO_H
#define JX_VGFONTINFO_H

#include <cstdint>

#include "basic/jx_xstring.h"

// Style flags.
enum : uint32_t {
  JX_FONT_BOLD = 0x0001,
  JX_FONT_WEIGHT_100 = 0x0002,
  JX_FONT_WEIGHT_200 = 0x0004,
  JX_FONT_WEIGHT_300 = 0x0008,
  JX_FONT_WEIGHT_400 = 0x0010,
  JX_FONT_WEIGHT_500 = 0x0020,
  JX_FONT_WEIGHT_600 = 0x0040,
  JX_FONT_WEIGHT_700 = 0x0080,
  JX_FONT_WEIGHT_800 = 0x0100,
  JX_FONT_WEIGHT_900 = 0x0200,
  JX_FONT_ITALIC = 0x0400,
  JX_FONT_STRIKEOUT = 0x0800,
  JX_FONT_UNDERLINE = 0x1000,
  JX_FONT_OVERLINE = 0x2000,
  JX_FONT_CLEARTYPE = 0x4000,
};
// The bits of the decoration lines.
constexpr uint32_t JX_FONT_DECORATION_BITS = JX_FONT_STRIKEOUT | JX_FONT_UNDERLINE | JX_FONT_OVERLINE;

class Jx_VGFontInfo {
 public:
  // Turns a face list into the normalised list, with the style flags.
  using Normalizer = Jx_XString (*)(const Jx_XString& faceList, int flags);

  Jx_VGFontInfo() = default;
  // A size of 1 or more is in points and becomes GetFontHeight(size); 0 and
  // negative heights (pixels) stay as given.
  Jx_VGFontInfo(const Jx_XString& faceList, int size, int flags);
  // Shares both strings; a positive height is converted.
  Jx_VGFontInfo(const Jx_VGFontInfo& other);
  // Shares both strings, copies height and flags as they are.
  Jx_VGFontInfo& operator=(const Jx_VGFontInfo& other);
  ~Jx_VGFontInfo();

  // Replaces the face list and recomputes the normalised list.
  void SetFontFaceName(const Jx_XString& faceList);
  // djb2 of the face list (0 when it has no block), then
  // h * 33 + ((height << 4) | flags), all 32-bit.
  uint32_t Hash() const;
  // Same height, flags and face-list units (no block equals empty); the
  // normalised lists are not compared.
  bool IsEqual(const Jx_VGFontInfo& other) const;
  // Item `index` of the normalised list split at ","; the whole list when
  // the index is negative or absent, or the list has no "," after its first
  // character.
  Jx_XString GetFaceName(int index) const;

  // Negative sizes come back unchanged; sizes 0 to 255 read the design
  // height table (filled at first use at the screen's resolution), larger
  // sizes are computed the same way.
  static int GetFontHeight(int size);
  // Fills the table for 96 dots per inch.
  static void ResetDesignFontHeightTable();
  // The library's default font: "Verdana", 12 points, no flags. Built on
  // first use, so that it is normalised by the installed normaliser and
  // sized at the screen's resolution.
  static const Jx_VGFontInfo& GetDefault();

  // The text subsystem installs the face-name normaliser (without one the
  // normalised list is the face list) and the screen's vertical dots per
  // inch (96 until set); both before the first font information is built.
  static void SetNormalizer(Normalizer normalizer);
  static void SetScreenDpi(int dpi);

  Jx_XString m_strFaceName;
  Jx_XString m_strNormalizedFaceName;
  int32_t m_nHeight = 0;
  uint32_t m_nFlags = 0;
};

#endif  // JX_VGFONTINFO_H
