// The options text of image exports ("80;Compress=NONE;ResolutionX=96"):
// one parser for every export function, each passing its own defaults.
#ifndef JX_IMAGESAVEOPTIONS_H
#define JX_IMAGESAVEOPTIONS_H

#include <cstdint>

class Jx_XString;

// Compression codes of the options text: "LZW" 0, "CCITT3" 1, "CCITT4" 2,
// "NONE" 3.
struct Jx_ImageSaveOptions {
  int32_t quality = 100;
  int32_t compression = 0;
  int32_t resolutionX = -1;
  int32_t resolutionY = -1;
};

// Reads the options text into `options`, which holds the caller's defaults
// on entry. The text is split at ';' (a backslash escapes a separator;
// items are trimmed, empty ones skipped). Items are walked in order:
// until one is accepted, an item containing "Compress" (any case) is
// accepted and its value (from one character after the word) gives the
// compression, or the quality when it names no compression; any other
// item's number becomes the quality and is accepted only when it lies in
// 0..100. After that, the first item containing "ResolutionX" and the
// first containing "ResolutionY" give the resolutions the same way; other
// items are ignored.
// 1 when the options are usable: an empty text (the defaults stand) or a
// text with an accepted item. 0 when the text splits into no items or none
// was accepted: the caller exports nothing. `options` may have been
// changed either way.
int JxParseImageSaveOptions(const Jx_XString& text, Jx_ImageSaveOptions& options);

#endif  // JX_IMAGESAVEOPTIONS_H
