/*
 * Turns colour text into 0xAARRGGBB words and translates between colour names, table row numbers
 * and values. GetColorValueARGB branches on the first character: "#" leads to hexadecimal reading,
 * a decimal digit to decimal reading, and anything else to the name table. A name is resolved in
 * two steps, name to index by bisection and then index to value. An unknown name travels through
 * as index -1, which the range check turns into 0. The table is constant, so the functions share
 * no changing state and need no call order.
 */
#include "sysutil/jx_namedcolor.h"

#include "basic/jx_xstring.h"
#include "sysutil/jx_namedtable.h"

namespace {

struct NamedColor {
  const char16_t* name;
  // Alpha is the top byte, followed by red, green and blue. Values are not unique: "aqua" and
  // "cyan" are both 0xff00ffff, so a value cannot be mapped back to one row.
  uint32_t value;
};

// The CSS colour keywords with their sRGB values; "transparent" is the one
// row without alpha. Sorted by name: lookups bisect.
constexpr NamedColor kColors[Jx_SystemUtil::kNamedColorCount] = {
    {u"aliceblue", 0xfff0f8ff},
    {u"antiquewhite", 0xfffaebd7},
    {u"aqua", 0xff00ffff},
    {u"aquamarine", 0xff7fffd4},
    {u"azure", 0xfff0ffff},
    {u"beige", 0xfff5f5dc},
    {u"bisque", 0xffffe4c4},
    {u"black", 0xff000000},
    {u"blanchedalmond", 0xffffebcd},
    {u"blue", 0xff0000ff},
    {u"blueviolet", 0xff8a2be2},
    {u"brown", 0xffa52a2a},
    {u"burlywood", 0xffdeb887},
    {u"cadetblue", 0xff5f9ea0},
    {u"chartreuse", 0xff7fff00},
    {u"chocolate", 0xffd2691e},
    {u"coral", 0xffff7f50},
    {u"cornflowerblue", 0xff6495ed},
    {u"cornsilk", 0xfffff8dc},
    {u"crimson", 0xffdc143c},
    {u"cyan", 0xff00ffff},
    {u"darkblue", 0xff00008b},
    {u"darkcyan", 0xff008b8b},
    {u"darkgoldenrod", 0xffb8860b},
    {u"darkgray", 0xffa9a9a9},
    {u"darkgreen", 0xff006400},
    {u"darkkhaki", 0xffbdb76b},
    {u"darkmagenta", 0xff8b008b},
    {u"darkolivegreen", 0xff556b2f},
    {u"darkorange", 0xffff8c00},
    {u"darkorchid", 0xff9932cc},
    {u"darkred", 0xff8b0000},
    {u"darksalmon", 0xffe9967a},
    {u"darkseagreen", 0xff8fbc8f},
    {u"darkslateblue", 0xff483d8b},
    {u"darkslategray", 0xff2f4f4f},
    {u"darkturquoise", 0xff00ced1},
    {u"darkviolet", 0xff9400d3},
    {u"deeppink", 0xffff1493},
    {u"deepskyblue", 0xff00bfff},
    {u"dimgray", 0xff696969},
    {u"dodgerblue", 0xff1e90ff},
    {u"firebrick", 0xffb22222},
    {u"floralwhite", 0xfffffaf0},
    {u"forestgreen", 0xff228b22},
    {u"fuchsia", 0xffff00ff},
    {u"gainsboro", 0xffdcdcdc},
    {u"ghostwhite", 0xfff8f8ff},
    {u"gold", 0xffffd700},
    {u"goldenrod", 0xffdaa520},
    {u"gray", 0xff808080},
    {u"green", 0xff008000},
    {u"greenyellow", 0xffadff2f},
    {u"honeydew", 0xfff0fff0},
    {u"hotpink", 0xffff69b4},
    {u"indianred", 0xffcd5c5c},
    {u"indigo", 0xff4b0082},
    {u"ivory", 0xfffffff0},
    {u"khaki", 0xfff0e68c},
    {u"lavender", 0xffe6e6fa},
    {u"lavenderblush", 0xfffff0f5},
    {u"lawngreen", 0xff7cfc00},
    {u"lemonchiffon", 0xfffffacd},
    {u"lightblue", 0xffadd8e6},
    {u"lightcoral", 0xfff08080},
    {u"lightcyan", 0xffe0ffff},
    {u"lightgoldenrodyellow", 0xfffafad2},
    {u"lightgray", 0xffd3d3d3},
    {u"lightgreen", 0xff90ee90},
    {u"lightgrey", 0xffd3d3d3},
    {u"lightpink", 0xffffb6c1},
    {u"lightsalmon", 0xffffa07a},
    {u"lightseagreen", 0xff20b2aa},
    {u"lightskyblue", 0xff87cefa},
    {u"lightslategray", 0xff778899},
    {u"lightsteelblue", 0xffb0c4de},
    {u"lightyellow", 0xffffffe0},
    {u"lime", 0xff00ff00},
    {u"limegreen", 0xff32cd32},
    {u"linen", 0xfffaf0e6},
    {u"magenta", 0xffff00ff},
    {u"maroon", 0xff800000},
    {u"mediumaquamarine", 0xff66cdaa},
    {u"mediumblue", 0xff0000cd},
    {u"mediumorchid", 0xffba55d3},
    {u"mediumpurple", 0xff9370db},
    {u"mediumseagreen", 0xff3cb371},
    {u"mediumslateblue", 0xff7b68ee},
    {u"mediumspringgreen", 0xff00fa9a},
    {u"mediumturquoise", 0xff48d1cc},
    {u"mediumvioletred", 0xffc71585},
    {u"midnightblue", 0xff191970},
    {u"mintcream", 0xfff5fffa},
    {u"mistyrose", 0xffffe4e1},
    {u"moccasin", 0xffffe4b5},
    {u"navajowhite", 0xffffdead},
    {u"navy", 0xff000080},
    {u"oldlace", 0xfffdf5e6},
    {u"olive", 0xff808000},
    {u"olivedrab", 0xff6b8e23},
    {u"orange", 0xffffa500},
    {u"orangered", 0xffff4500},
    {u"orchid", 0xffda70d6},
    {u"palegoldenrod", 0xffeee8aa},
    {u"palegreen", 0xff98fb98},
    {u"paleturquoise", 0xffafeeee},
    {u"palevioletred", 0xffdb7093},
    {u"papayawhip", 0xffffefd5},
    {u"peachpuff", 0xffffdab9},
    {u"peru", 0xffcd853f},
    {u"pink", 0xffffc0cb},
    {u"plum", 0xffdda0dd},
    {u"powderblue", 0xffb0e0e6},
    {u"purple", 0xff800080},
    {u"red", 0xffff0000},
    {u"rosybrown", 0xffbc8f8f},
    {u"royalblue", 0xff4169e1},
    {u"saddlebrown", 0xff8b4513},
    {u"salmon", 0xfffa8072},
    {u"sandybrown", 0xfff4a460},
    {u"seagreen", 0xff2e8b57},
    {u"seashell", 0xfffff5ee},
    {u"sienna", 0xffa0522d},
    {u"silver", 0xffc0c0c0},
    {u"skyblue", 0xff87ceeb},
    {u"slateblue", 0xff6a5acd},
    {u"slategray", 0xff708090},
    {u"snow", 0xfffffafa},
    {u"springgreen", 0xff00ff7f},
    {u"steelblue", 0xff4682b4},
    {u"tan", 0xffd2b48c},
    {u"teal", 0xff008080},
    {u"thistle", 0xffd8bfd8},
    {u"tomato", 0xffff6347},
    {u"transparent", 0x00000000},
    {u"turquoise", 0xff40e0d0},
    {u"violet", 0xffee82ee},
    {u"wheat", 0xfff5deb3},
    {u"white", 0xffffffff},
    {u"whitesmoke", 0xfff5f5f5},
    {u"yellow", 0xffffff00},
    {u"yellowgreen", 0xff9acd32},
};

// n hexadecimal digits, each read on its own.
uint32_t HexDigits(const char16_t* text, int n) {
  // Starting from zero makes n = 0 give 0. Up to eight digits fit in the word; with more, the
  // earliest ones would be shifted out at the top.
  uint32_t v = 0;
  // Each step moves the earlier digits up four bits and puts the new one in the low four. "1f"
  // goes 0x1, then 0x1f; "1g" gives 0x10, because the bad character still takes up a digit
  // position instead of ending the number.
  for (int i = 0; i < n; ++i) v = (v << 4) | Jx_SystemUtil::HexDigitOrZero(text[i]);
  return v;
}

}  // namespace

namespace Jx_SystemUtil {

// The value 0 is ambiguous: it is the answer for unreadable text, for "transparent" and for
// "#00000000". A caller that must tell an unknown name from "transparent" can use
// GetNamedColorIndex, which gives -1 only for the unknown one.
uint32_t GetColorValueARGB(const char16_t* text) {
  if (!text || !text[0]) return 0;
  if (text[0] == u'#') {
    // The exact length, counting the "#", decides the form before any digit is read, so HexDigits
    // never runs past the end of the text. Short forms such as "#fff" (length 4) end in the 0
    // below.
    size_t length = jx_wcslen(text);
    // Six digits carry no alpha, so the opaque byte is put in here: "#102030" becomes 0xff102030.
    if (length == 7) return 0xff000000u | HexDigits(text + 1, 6);
    // The text has alpha last but the word has it first, so the two parts are read separately and
    // the last two digits are moved up 24 bits: "#10203080" becomes 0x80102030.
    if (length == 9) return (HexDigits(text + 7, 2) << 24) | HexDigits(text + 1, 6);
    return 0;
  }
  // Only a leading digit selects this branch. Text starting with a blank or a sign goes on to the
  // name lookup, matches no row there and gives 0.
  if (text[0] >= u'0' && text[0] <= u'9') {
    // Values beyond 32 bits keep their low 32 bits, so that a decimal
    // 0xAARRGGBB word with alpha above 0x7F reads back as written.
    return static_cast<uint32_t>(StrToLongEx(text, nullptr, 10));
  }
  return GetNamedColorValueARGB(text);
}

// The result is a position in kColors, so it depends on the row order: "Aqua" gives 2 and
// "aquamarine" 3. The bisection relies on the same order, and a misplaced row could make its
// neighbours unreachable too.
int GetNamedColorIndex(const char16_t* name) { return JxFindNamedRow(kColors, kNamedColorCount, name); }

// Returns the table's own text, which lives as long as the program and must not be freed. The
// spelling is the lower-case one of the table, whatever case was used to find the index.
const char16_t* GetNamedColorIndexString(int index) {
  if (index < 0 || index >= kNamedColorCount) return nullptr;
  return kColors[index].name;
}

uint32_t GetNamedColorIndexValue(int index) {
  // Indices can come from outside this table, so both ends are checked. This also takes in the -1
  // of a failed name lookup.
  if (index < 0 || index >= kNamedColorCount) return 0;
  return kColors[index].value;
}

// Needs no test for an unknown name: "nocolour" gives index -1, and GetNamedColorIndexValue
// answers 0 for it.
uint32_t GetNamedColorValueARGB(const char16_t* name) { return GetNamedColorIndexValue(GetNamedColorIndex(name)); }

}  // namespace Jx_SystemUtil
