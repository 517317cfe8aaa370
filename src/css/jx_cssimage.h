// Image references: "none", url(...) or image(...). A URL written in a style
// sheet is interned in the sheet's image-URL pool and the record keeps only
// its index; without a sheet (sheet reference 9999) the record keeps the text.
#ifndef JX_CSSIMAGE_H
#define JX_CSSIMAGE_H

#include <cstddef>
#include <cstdint>

#include "css/jx_cssvalue.h"

class Jx_PlatformGlobal;

enum : uint16_t {
  JX_CSS_IMAGE_URL = 0,       // url(...)
  JX_CSS_IMAGE_IMAGE = 1,     // image(...)
  JX_CSS_IMAGE_NONE = 0xFFFF,  // the keyword "none"
};

// 16 bytes, stored by value in declarations and sheet images.
struct JX_CSS_IMAGE_INFO {
  uint16_t kind;      // JX_CSS_IMAGE_*
  int16_t sheetRef;   // where the URL was pooled; 9999 when it lies in `url`; 0 for none
  int32_t urlIndex;   // index in the sheet's image-URL pool, -1 for none
  Jx_XString url;     // the URL without a sheet, or "none"
};
static_assert(sizeof(JX_CSS_IMAGE_INFO) == 16);
static_assert(offsetof(JX_CSS_IMAGE_INFO, urlIndex) == 4 && offsetof(JX_CSS_IMAGE_INFO, url) == 8);

// The index is reset first (-1, sheet reference 0). Refused: no sheet unless
// the reference is 9999, a reference below -9, an empty text, a name other
// than "url"/"URL" and "image"/"IMAGE". Blanks and quotes around the URL go;
// an empty URL is accepted and refers to nothing.
_enumCSSPropSet _ParseCSSValueImage(JX_CSS_IMAGE_INFO& info, const Jx_XString& text, void* sheet, short sheetRef,
                                    unsigned short separator, int mode);
// Replaces out with url('...') or image('...'). The URL comes from `sheet`'s
// pool, from the record (9999; "none" prints as none), or else through the
// host's pool reader (a null host: the current one). A sheet reference of -1
// stands for the record's own.
_enumCSSPropSet _ToStrCSSValueImage(Jx_PlatformGlobal* host, JX_CSS_IMAGE_INFO& info, Jx_XString& out, void* sheet,
                                    short sheetRef, unsigned short separator, int mode);

#endif  // JX_CSSIMAGE_H
