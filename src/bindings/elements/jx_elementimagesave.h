// The element functions that save what an element shows: image files,
// data URLs and new image elements, and the check of a Base64 image.
//
// Include only from native-function sources: this header brings in v8.h.
// Threads: the script thread.
#ifndef JX_ELEMENTIMAGESAVE_H
#define JX_ELEMENTIMAGESAVE_H

#include "bindings/jx_nativeargs.h"

// The image type a format name selects ("JPG"/"JPEG" 2, "PNG" 1, "TIF" 4,
// "TIF_24" 6, "TIF_MONO" 7, "GIF" 3, "BMP_MONO" 5, "BMP" 0; any case);
// `otherwise` for another name or none.
int JxImageTypeFromFormatName(const Jx_XString& name, int otherwise);

void JxSaveToImageFile(const Jx_NativeCall& info);
void JxSaveCanvasToImageFile(const Jx_NativeCall& info);
void JxSaveToImageObject(const Jx_NativeCall& info);
void JxSaveToImageBase64String(const Jx_NativeCall& info);
void JxSaveToImageBase64String2(const Jx_NativeCall& info);
void JxSaveToImageBase64StringM2(const Jx_NativeCall& info);
void JxLoadImageBase64(const Jx_NativeCall& info);

#endif  // JX_ELEMENTIMAGESAVE_H
