/*
 * Finds the kind of an encoded picture from its bytes, runs the matching decoder, fits the frames
 * to a size if asked, and hands back a list that UnLoadImage frees. The buffer, file and ratio
 * loaders end in Decode, and the stream converter reaches it through LoadImageW. Icon files go on
 * to LoadIconFrames, which orders the frames. Encoding goes the other way, from frame 0 into a
 * byte vector that is copied out only on success.
 */
#include "render/jx_imageloader.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <vector>

#include "basic/jx_file.h"
#include "basic/jx_lock.h"
#include "port/jx_port_stream.h"
#include "render/jx_imagecodec.h"
#include "render/jx_imageloadinfolist.h"
#include "render/jx_rawimage.h"
#include "render/jx_rendercanvas.h"
#include "render/jx_renderpaint.h"
#include "render/jx_rendersurface.h"
#include "render/jx_skiautil.h"

namespace {

using namespace jx_imagecodec;

// Serialises the decoders and encoders (the libraries' state, not data of
// this file) between Startup and Shutdown.
Jx_ThreadMutex& LoaderLock() {
  static Jx_ThreadMutex lock;
  return lock;
}

// Atomic because the setter takes no lock. A budget copies the value when it is made, so a change
// counts only for budgets made later.
std::atomic<int64_t> s_decodeLimit{Jx_ImageLoader::kDefaultDecodeLimit};

Jx_ImageFormatId FormatOf(Kind kind) {
  switch (kind) {
    case Kind::kPng: return Jx_ImageFormatId::kPng;
    case Kind::kJpeg: return Jx_ImageFormatId::kJpeg;
    case Kind::kGif: return Jx_ImageFormatId::kGif;
    case Kind::kBmp: return Jx_ImageFormatId::kBmp;
    case Kind::kTiff: return Jx_ImageFormatId::kTiff;
    case Kind::kIcon: return Jx_ImageFormatId::kIcon;
    // WebP ends here, as it has no case above.
    default: return Jx_ImageFormatId::kOther;
  }
}

// How decoded frames are sized.
struct Fit {
  enum Mode { kNatural, kStretch, kRatio } mode = kNatural;
  int width = 0;
  int height = 0;
};

// The caller owns the list. Frames are first decoded at natural size, then redrawn into a second
// list that replaces the first only if every frame came through; a failed fit therefore still
// counts as success.
Jx_ImageLoadInfoList* Decode(const uint8_t* data, size_t size, int& success, const Fit& fit) {
  success = 0;
  if (!data || size == 0) return nullptr;
  const Kind kind = Sniff(data, size);
  if (kind == Kind::kUnknown || kind == Kind::kEmf || kind == Kind::kWmf) return nullptr;
  Jx_ImageLoadInfoList* list = new Jx_ImageLoadInfoList;
  if (!list) return nullptr;
  DecodeBudget budget{s_decodeLimit.load()};
  bool ok = false;
  switch (kind) {
    case Kind::kIcon:
      // This path makes a budget of its own, so the one above is not used for icons.
      ok = Jx_ImageLoader::LoadIconFrames(list, data, int64_t(size)) != 0;
      break;
    case Kind::kPng: ok = DecodePng(data, size, *list, budget); break;
    case Kind::kJpeg: ok = DecodeJpeg(data, size, *list, budget); break;
    case Kind::kGif: ok = DecodeGif(data, size, *list, budget); break;
    case Kind::kBmp: ok = DecodeBmp(data, size, *list, budget); break;
    case Kind::kTiff: ok = DecodeTiff(data, size, *list, budget); break;
    case Kind::kWebp: ok = DecodeWebp(data, size, *list, budget); break;
    default: break;
  }
  // Frames added before a decoder failed are freed with the list, so no partly decoded picture
  // gets out.
  if (!ok || list->Count() == 0) {
    Jx_ImageLoader::UnLoadImage(list);
    return nullptr;
  }
  list->SetType(FormatOf(kind));
  if (kind != Kind::kIcon) {
    int w = 0, h = 0;
    // A GIF with one frame is stretched; with two or more, w and h stay 0 and the frames keep
    // their size.
    if (fit.mode == Fit::kStretch && (list->Count() < 2 || kind == Kind::kTiff)) {
      w = fit.width, h = fit.height;
    } else if (fit.mode == Fit::kRatio) {
      const Jx_ImageLoadInfo* first = list->GetImageLoadInfo(0);
      const float fw = float(first->GetWidth()), fh = float(first->GetHeight());
      // The smaller scale wins, so both sides fit: 200 x 100 into 100 x 100 gives u = 0.5 and t =
      // 1, hence 100 x 50.
      const float u = fw != 0 ? float(fit.width) / fw : 0, t = fh != 0 ? float(fit.height) / fh : 0;
      if (u <= t) {
        w = fit.width, h = int(std::floor(u * fh));
      } else {
        w = int(std::floor(t * fw)), h = fit.height;
      }
    }
    // Flooring can bring a side to 0: 1000 x 5 into 100 x 100 gives h = floor(0.5) = 0. The frames
    // then stay at natural size, as they do for a requested side of 0 or less.
    if (w > 0 && h > 0) {
      // The pixels of the originals count once they are replaced.
      Jx_ImageLoadInfoList* drawn = new Jx_ImageLoadInfoList;
      // One target serves all frames and is not cleared between them, so each is drawn over the
      // ones before.
      Jx_RenderSurface target = drawn ? Jx_RenderSurface::MakeImage(w, h) : Jx_RenderSurface();
      bool complete = !target.IsEmpty();
      for (int i = 0; complete && i < list->Count(); ++i) {
        auto* frame = static_cast<Jx_RawImage*>(list->GetImageLoadInfo(i));
        Jx_RenderSurface image;
        frame->MakeSkImage(image);
        Jx_RawImage* copy = NewFrame(w, h, budget);
        complete = copy != nullptr && !image.IsEmpty();
        if (!complete) {
          delete copy;
          break;
        }
        {
          Jx_RenderCanvas canvas(target);
          Jx_RenderPaint paint;
          canvas.DrawImageRect(image, {0, 0, double(image.Width()), double(image.Height())},
                               {0, 0, double(w), double(h)}, Jx_RenderFilter::Bilinear, paint);
        }
        Jx_SkiaUtil::ReadSkImageToRawImage(target, *copy, false);
        // The copy is a new frame, so an animation fitted by ratio would lose its timing without
        // this.
        copy->SetFrameDelay(frame->GetFrameDelay());
        complete = AppendFrame(*drawn, copy);
      }
      if (complete) {
        // The type is read from the old list, so this must come before that list is freed.
        drawn->SetType(list->GetType());
        Jx_ImageLoader::UnLoadImage(list);
        list = drawn;
      } else if (drawn) {
        // Frames that cannot be fitted stay at their natural size.
        Jx_ImageLoader::UnLoadImage(drawn);
      }
    }
  }
  success = 1;
  return list;
}

}  // namespace

// The lock is taken by one call and left by another, a pairing the
// analysis cannot follow.
int Jx_ImageLoader::Startup() JX_NO_THREAD_SAFETY_ANALYSIS {
  LoaderLock().Lock();
  return 1;
}

int Jx_ImageLoader::Shutdown() JX_NO_THREAD_SAFETY_ANALYSIS {
  LoaderLock().Unlock();
  return 1;
}

void Jx_ImageLoader::SetDecodeLimit(int64_t bytes) {
  s_decodeLimit = std::clamp<int64_t>(bytes, 0, Jx_ImageLoadInfo::kMaxByteSize);
}

int64_t Jx_ImageLoader::GetDecodeLimit() { return s_decodeLimit.load(); }

void Jx_ImageLoader::SetInFlightDecodeLimit(int64_t bytes) { jx_imagecodec::SetInFlightDecodeBytes(bytes); }

int64_t Jx_ImageLoader::GetInFlightDecodeLimit() { return jx_imagecodec::GetInFlightDecodeBytes(); }

Jx_ImageLoadInfoList* Jx_ImageLoader::LoadImageW(const Jx_Buffer& data, int& success, int width, int height,
                                                 int stretch) {
  Fit fit;
  if (stretch) fit = {Fit::kStretch, width, height};
  return Decode(data.GetData(), size_t(data.GetLength()), success, fit);
}

Jx_ImageLoadInfoList* Jx_ImageLoader::LoadImageW(const Jx_XString& path, int& success) {
  // Cleared here too, because a failed read returns before Decode could do it.
  success = 0;
  Jx_Buffer data;
  if (Jx_File::ReadFile(path, data) != 0) return nullptr;
  return Decode(data.GetData(), size_t(data.GetLength()), success, Fit());
}

Jx_ImageLoadInfoList* Jx_ImageLoader::LoadImageRatio(const Jx_Buffer& data, int& success, int width, int height) {
  return Decode(data.GetData(), size_t(data.GetLength()), success, {Fit::kRatio, width, height});
}

Jx_ImageLoadInfoList* Jx_ImageLoader::LoadRawBitmapData(const uint8_t* pixels, int width, int height,
                                                        int premultiplied) {
  if (width <= 0 || height <= 0) return nullptr;
  Jx_ImageLoadInfoList* list = new Jx_ImageLoadInfoList;
  if (!list) return nullptr;
  Jx_RawImage* frame = Jx_RawImage::NewPacked(width, height, pixels ? 256 : 0);
  // A frame the list did not take still belongs to this method, so both are freed one by one.
  if (!frame || !list->AddImageLoadInfo(frame)) {
    delete frame;
    delete list;
    return nullptr;
  }
  frame->SetPremultiplied(premultiplied != 0);
  // Packed rows have no padding, so one copy moves them all. The caller's array must hold 4 x
  // width x height bytes, for instance 24 for 3 x 2.
  if (pixels) std::memcpy(frame->GetPixels(), pixels, size_t(frame->GetByteSize()));
  return list;
}

Jx_ImageLoadInfoList* Jx_ImageLoader::UnLoadImage(Jx_ImageLoadInfoList* list) {
  if (!list) return nullptr;
  // Frames are deleted through their concrete type, so the list must hold Jx_RawImage objects.
  // DeleteAll comes after, since the loop still needs the list's entries.
  for (int i = 0; i < list->Count(); ++i) delete static_cast<Jx_RawImage*>(list->GetImageLoadInfo(i));
  list->DeleteAll();
  delete list;
  return nullptr;
}

// Every path answers 0, so a caller learns of a result only from the filled buffer. The stream is
// gathered whole first, because the decoder works on one block of memory.
int Jx_ImageLoader::ConvertIStreamImageToBitmapBuffer(Jx_Buffer* out, IStream* stream, int, int, int, int, unsigned) {
  if (!out || !stream) return 0;
  Jx_Buffer data;
  uint8_t chunk[16384];
  uint32_t got = 0;
  while (SUCCEEDED(stream->Read(chunk, sizeof chunk, &got)) && got) {
    // A stream can never hold a picture the decoder would take.
    if (data.GetLength() > static_cast<int>(Jx_ImageLoadInfo::kMaxByteSize) - static_cast<int>(got)) return 0;
    data.Append(chunk, static_cast<int>(got));
  }
  static const uint8_t kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // LoadImageW would accept other kinds too, so the PNG signature is checked before it is called.
  if (data.GetLength() < 8 || std::memcmp(data.GetData(), kPng, 8) != 0) return 0;
  int success = 0;
  Jx_ImageLoadInfoList* list = LoadImageW(data, success, 0, 0, 0);
  const Jx_ImageLoadInfo* frame = list && success ? list->GetImageLoadInfo(0) : nullptr;
  if (frame && frame->GetFormat() == 4 && frame->GetPixels()) {
    const int width = frame->GetWidth(), height = frame->GetHeight();
    // The copy steps through the source by the frame's own stride, while output rows are 4 x width
    // with no gap.
    uint8_t* to = out->GetBuffer(width * 4 * height);
    if (to)
      for (int y = 0; y < height; ++y)
        std::memcpy(to + static_cast<size_t>(y) * width * 4, frame->GetPixels() + static_cast<size_t>(y) * frame->GetStride(),
                    static_cast<size_t>(width) * 4);
  }
  UnLoadImage(list);
  return 0;
}

int Jx_ImageLoader::GetImageSize(const Jx_ImageLoadInfoList* list, int& width, int& height, int index) {
  const Jx_ImageLoadInfo* frame = list ? list->GetImageLoadInfo(index) : nullptr;
  if (!frame) return -1;
  width = frame->GetWidth();
  height = frame->GetHeight();
  return 0;
}

// Null input or 6 bytes or fewer leave the list as it was; any later failure leaves it emptied and
// marked for icon sorting.
int Jx_ImageLoader::LoadIconFrames(Jx_ImageLoadInfoList* list, const uint8_t* d, int64_t size) {
  if (!list || !d || size <= 6) return 0;
  const int64_t count = d[4] | d[5] << 8;
  list->DeleteAll();
  list->SetSortType(JX_IMAGESORT_ICON);
  // A first, coarse test: one entry in 20 bytes passes, as 16 < 20, but the loop then stops
  // because that entry ends at byte 22.
  if (16 * count >= size || count == 0) return 0;
  DecodeBudget budget{s_decodeLimit.load()};
  auto i32 = [d](int64_t at) {
    return int32_t(uint32_t(d[at]) | uint32_t(d[at + 1]) << 8 | uint32_t(d[at + 2]) << 16 | uint32_t(d[at + 3]) << 24);
  };
  for (int64_t i = 0; i < count; ++i) {
    const int64_t entry = 6 + 16 * i;
    if (entry + 16 > size) break;
    // Held in 64 bits, so the sum of offset and length below cannot wrap.
    const int64_t length = i32(entry + 8), offset = i32(entry + 12);
    // An entry whose image lies outside the data is skipped.
    if (length < 0 || offset < 0 || offset + length > size) continue;
    const int bitCount = d[entry + 6] | d[entry + 7] << 8;
    Jx_RawImage* frame = DecodeIconImage(d + offset, size_t(length), budget);
    if (!frame) continue;
    // Largest first; among equal heights, deeper entries go in front of
    // the frames already there (whose format value is 4).
    int at = list->Count();
    // Example: a 16-high entry, then a 32-high one of 8 bits, then a 32-high one of 32 bits. The
    // second goes before the first; the third meets equal height and 4 < 32, so it goes to the
    // front. An entry of 4 bits or fewer would go behind its equals.
    for (int k = 0; k < list->Count(); ++k) {
      const Jx_ImageLoadInfo* f = list->GetImageLoadInfo(k);
      if (unsigned(f->GetHeight()) < unsigned(frame->GetHeight()) ||
          (f->GetHeight() == frame->GetHeight() && f->GetFormat() < bitCount)) {
        at = k;
        break;
      }
    }
    if (!list->InsImageLoadInfo(frame, at)) delete frame;
  }
  return list->Count() > 0 ? 1 : 0;
}

int Jx_ImageLoader::ConvertImageToBuffer(Jx_Buffer& out, const Jx_ImageLoadInfoList* list, int type, int kind,
                                         int resolutionX, int resolutionY, unsigned quality) {
  const Jx_ImageLoadInfo* first = list ? list->GetImageLoadInfo(0) : nullptr;
  if (!first || !first->IsPackedArgb()) return -1;
  const Jx_RawImage& frame = static_cast<const Jx_RawImage&>(*first);
  const int dpiX = resolutionX <= 0 ? 96 : resolutionX, dpiY = resolutionY <= 0 ? 96 : resolutionY;
  std::vector<uint8_t> bytes;
  bool ok = false;
  switch (type) {
    case JX_IMAGETYPE_BMP: ok = EncodeBmp(frame, false, dpiX, dpiY, bytes); break;
    case JX_IMAGETYPE_BMP1: ok = EncodeBmp(frame, true, dpiX, dpiY, bytes); break;
    case JX_IMAGETYPE_PNG: ok = EncodePng(frame, dpiX, dpiY, bytes); break;
    case JX_IMAGETYPE_JPEG: ok = EncodeJpeg(frame, dpiX, dpiY, int(std::min(quality, 100u)), bytes); break;
    case JX_IMAGETYPE_GIF: ok = EncodeGif(frame, bytes); break;
    case JX_IMAGETYPE_TIFF:
    case JX_IMAGETYPE_TIFF24:
    case JX_IMAGETYPE_TIFF1: {
      static const int kCompression[] = {2, 3, 4, 6};
      // Kind 2 gives compression 4 and, as a fax kind, one sample even for TIFF24; kind 0 gives 2
      // and leaves the samples to the type. For other kinds `quality` is the compression value
      // itself, so it is not capped at 100 as for JPEG.
      const int compression = kind >= 0 && kind <= 3 ? kCompression[kind] : int(quality);
      const bool fax = kind == 1 || kind == 2;
      const int samples = type == JX_IMAGETYPE_TIFF1 || fax ? 1 : type == JX_IMAGETYPE_TIFF24 ? 3 : 4;
      ok = EncodeTiff(frame, samples, compression, dpiX, dpiY, bytes);
      break;
    }
    default: break;
  }
  // The size test keeps the cast to int below in range.
  if (!ok || bytes.empty() || bytes.size() > size_t(Jx_ImageLoadInfo::kMaxByteSize)) return -1;
  out.SetData(bytes.data(), int(bytes.size()));
  return 0;
}
