/*
 * Maps an image type number to the text put before its base64 data; the result is a literal nobody
 * frees.
 */
#include "render/jx_imagedataurl.h"

const char* JxImageDataUrlPrefix(int imageType) {
  switch (imageType) {
    case 0:
    case 5:
      return "data:image/bmp;base64,";
    case 2:
      return "data:image/jpeg;base64,";
    case 3:
      return "data:image/gif;base64,";
    case 4:
    case 6:
    case 7:
      return "data:image/tiff;base64,";
    default:
      return "data:image/png;base64,";
  }
}
