// The data-URL prefix of each encoder output kind, shared by every export
// that hands script a data URL.
#ifndef JX_IMAGEDATAURL_H
#define JX_IMAGEDATAURL_H

// "data:image/<kind>;base64," for an image type (_JX_IMAGETYPE): 0 and 5
// bmp, 1 png, 2 jpeg, 3 gif, 4, 6 and 7 tiff; any other value png.
const char* JxImageDataUrlPrefix(int imageType);

#endif  // JX_IMAGEDATAURL_H
