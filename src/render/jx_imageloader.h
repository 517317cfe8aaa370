// Turns encoded pictures (PNG, JPEG, GIF, BMP, TIFF, icon files, WebP) into
// frame lists of 32-bit straight-alpha frames, and the first frame of a list
// back into encoded bytes. Static operations only.
//
// Calling order: the decoding and encoding operations run between Startup
// and Shutdown on one thread; the pair takes the loader's process-wide lock
// (recursive, so nested pairs on one thread work). LoadRawBitmapData,
// UnLoadImage and GetImageSize need no bracket.
//
// Every decoder sizes its frames through the frames' checked sizes: a frame
// above 2^31 - 1 bytes, or a list whose frames together pass the decode
// limit, is refused before its pixels are allocated. Data that cannot be
// decoded (unknown kinds, EMF and WMF, corrupt files) gives no list and a
// success flag of 0.
#ifndef JX_IMAGELOADER_H
#define JX_IMAGELOADER_H

#include <cstdint>

#include "basic/jx_xstring.h"
#include "render/jx_renderforward.h"

struct IStream;

class Jx_ImageLoader {
 public:
  Jx_ImageLoader() = delete;

  // Option words of the encoders, as script passes them.
  static constexpr const char16_t* _strCompressType_prefix = u"Compress";
  static constexpr const char16_t* _strCompressType_LZW = u"LZW";
  static constexpr const char16_t* _strCompressType_CCITT3 = u"CCITT3";
  static constexpr const char16_t* _strCompressType_CCITT4 = u"CCITT4";
  static constexpr const char16_t* _strCompressType_NONE = u"NONE";
  static constexpr const char16_t* _strResolutionX_prefix = u"ResolutionX";
  static constexpr const char16_t* _strResolutionY_prefix = u"ResolutionY";

  // Take and leave the loader lock; both answer 1.
  static int Startup();
  static int Shutdown();

  // A new list, or null. `success` is 1 only with a list. With stretch
  // non-zero, a still picture or each page of a TIFF is drawn into a target
  // of width x height (a TIFF's pages one over the other); animations keep
  // their size. Icon files are decoded at their natural sizes.
  static Jx_ImageLoadInfoList* LoadImageW(const Jx_Buffer& data, int& success, int width, int height, int stretch);
  static Jx_ImageLoadInfoList* LoadImageW(const Jx_XString& path, int& success);
  // Every frame drawn into one target fitted into width x height, keeping
  // the first frame's proportions; icons at their natural sizes.
  static Jx_ImageLoadInfoList* LoadImageRatio(const Jx_Buffer& data, int& success, int width, int height);
  // One format-4 frame of width x height with the given pixels (4 x width a
  // row), or zeroed pixels without them. Null for a size of 0 or one a frame
  // cannot hold.
  static Jx_ImageLoadInfoList* LoadRawBitmapData(const uint8_t* pixels, int width, int height, int premultiplied);
  // The PNG picture in the stream (read from its position) as 32-bit
  // pixels, width x height x 4 bytes, rows top to bottom, premultiplied as
  // the frames are; the output stays untouched for another kind of
  // picture or a null stream. The type and the options are not read.
  // Always 0.
  static int ConvertIStreamImageToBitmapBuffer(Jx_Buffer* out, IStream* stream, int type, int a, int b, int c,
                                               unsigned d);
  // Frees every frame and the list; answers null.
  static Jx_ImageLoadInfoList* UnLoadImage(Jx_ImageLoadInfoList* list);
  // 0, or -1 when there is no list or no such frame (nothing written).
  static int GetImageSize(const Jx_ImageLoadInfoList* list, int& width, int& height, int index);

  // Encodes frame 0 as `type` (_JX_IMAGETYPE 0 to 7): 0 BMP, 5 1-bit BMP,
  // 1 PNG, 2 JPEG with the quality (0-100), 3 GIF, 4 TIFF (32-bit, or 1-bit
  // with kinds 1 and 2), 6 24-bit TIFF (1-bit with kinds 1 and 2), 7 1-bit
  // TIFF. TIFF compression by kind: 0 LZW, 1 CCITT group 3, 2 CCITT group 4,
  // 3 none; another kind passes the quality as the compression value.
  // Resolutions of 0 or less are written as 96 dpi. Pixels are read as
  // straight or premultiplied by the frame's own flag. 0, or -1 with the
  // output untouched.
  static int ConvertImageToBuffer(Jx_Buffer& out, const Jx_ImageLoadInfoList* list, int type, int kind,
                                  int resolutionX, int resolutionY, unsigned quality);

  // The entries of an icon file into the list, largest first (sort type 0).
  // 1 when at least one entry became a frame, else 0.
  static int LoadIconFrames(Jx_ImageLoadInfoList* list, const uint8_t* data, int64_t size);

  // The most pixel bytes one decoded list may hold: a setting, checked from
  // each frame's header before its pixels are decoded (at most 2^31 - 1;
  // the fuzz target lowers it to keep runs short). The default fits any
  // picture a desktop form shows (64 megapixels); a small file that claims
  // a giant picture is refused instead of costing gigabytes.
  static constexpr int64_t kDefaultDecodeLimit = int64_t{256} << 20;
  static void SetDecodeLimit(int64_t bytes);
  static int64_t GetDecodeLimit();
  // The pixel bytes all decodings in flight may hold before a new one waits
  // (a setting; a single decoding always goes on).
  static constexpr int64_t kDefaultInFlightDecodeLimit = int64_t{512} << 20;
  static void SetInFlightDecodeLimit(int64_t bytes);
  static int64_t GetInFlightDecodeLimit();
};

#endif  // JX_IMAGELOADER_H
