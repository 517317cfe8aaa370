// TIFF through libtiff, read from and written to memory. Every page is a
// frame; libtiff's single allocations are held to the decoding budget.
#include <algorithm>
#include <cstring>

#include "port/jx_port_imagelibs.h"
#include "render/jx_imagecodec.h"
#include "render/jx_imageloadinfolist.h"
#include "render/jx_rawimage.h"

namespace jx_imagecodec {

namespace {

// libtiff, loaded by the first TIFF; the codec's entry points check that it
// loaded before anything here runs.
const Jx_PortTiff& Tiff() { return *JxPortTiff(); }

// The state behind libtiff's client handle. With `out` null the stream reads `size` bytes at
// `data`; otherwise the vector is the store, `size` is the furthest byte written, and reads and
// writes share `pos`.
struct Stream {
  const uint8_t* data;        // reading
  std::vector<uint8_t>* out;  // writing
  uint64_t size;
  uint64_t pos;
  bool failed;
};

// Also serves libtiff when it reads back what it wrote, so the base is fetched on each call: the
// vector may have moved as it grew. At or past the end it answers 0 bytes, and a request that
// crosses the end is cut short.
tmsize_t ReadProc(thandle_t h, void* buffer, tmsize_t length) {
  auto* s = static_cast<Stream*>(h);
  const uint8_t* base = s->out ? s->out->data() : s->data;
  if (length < 0 || s->pos >= s->size) return 0;
  const uint64_t n = std::min<uint64_t>(uint64_t(length), s->size - s->pos);
  std::memcpy(buffer, base + s->pos, size_t(n));
  s->pos += n;
  return tmsize_t(n);
}

// Writing over earlier bytes keeps `size`, since libtiff goes back to patch offsets. A write past
// the end grows the vector, and resize fills a gap left by a seek with zeros. The output stays
// below 2 GiB: an end above 0x7FFFFFFF is refused before anything changes.
tmsize_t WriteProc(thandle_t h, void* buffer, tmsize_t length) {
  auto* s = static_cast<Stream*>(h);
  if (!s->out || length < 0) return -1;
  const uint64_t end = s->pos + uint64_t(length);
  if (end > 0x7FFFFFFF) return -1;
  if (end > s->out->size()) s->out->resize(size_t(end));
  std::memcpy(s->out->data() + s->pos, buffer, size_t(length));
  s->pos = end;
  s->size = std::max<uint64_t>(s->size, end);
  return length;
}

// toff_t is unsigned, so a negative offset arrives wrapped and the sum wraps back: from 100, an
// offset of -10 gives 90.
toff_t SeekProc(thandle_t h, toff_t offset, int whence) {
  auto* s = static_cast<Stream*>(h);
  uint64_t base = whence == SEEK_CUR ? s->pos : whence == SEEK_END ? s->size : 0;
  const uint64_t target = base + offset;
  // Reading may not move past the data; writing may, the gap is filled.
  if (!s->out && target > s->size) return toff_t(-1);
  s->pos = target;
  return target;
}

// Nothing to close: the bytes belong to the caller of Open.
int CloseProc(thandle_t) { return 0; }
toff_t SizeProc(thandle_t h) { return static_cast<Stream*>(h)->size; }
// Answering 0 means no mapping, which sends libtiff through ReadProc.
int MapProc(thandle_t, void**, toff_t*) { return 0; }
void UnmapProc(thandle_t, void*, toff_t) {}

// Keeps the error for EncodeTiff, which tests it besides the return values. The 1 tells libtiff
// that the message is handled, so its global handler is not called.
int MarkStreamFailed(TIFF*, void* user, const char*, const char*, va_list) {
  static_cast<Stream*>(user)->failed = true;
  return 1;
}
int OnWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// The handle keeps a pointer to `s`, so the stream must outlive the TIFF. The options may be freed
// at once, as libtiff takes what it needs from them while opening.
TIFF* Open(Stream& s, const char* mode, int64_t maxAlloc) {
  TIFFOpenOptions* options = Tiff().TIFFOpenOptionsAlloc();
  if (!options) return nullptr;
  Tiff().TIFFOpenOptionsSetMaxSingleMemAlloc(options, tmsize_t(maxAlloc));
  Tiff().TIFFOpenOptionsSetErrorHandlerExtR(options, MarkStreamFailed, &s);
  Tiff().TIFFOpenOptionsSetWarningHandlerExtR(options, OnWarning, &s);
  TIFF* tif = Tiff().TIFFClientOpenExt("memory", mode, &s, ReadProc, WriteProc, SeekProc, CloseProc, SizeProc, MapProc,
                                UnmapProc, options);
  Tiff().TIFFOpenOptionsFree(options);
  return tif;
}

}  // namespace

// The first directory is loaded by opening, hence a loop that tests at its end. A page that fails
// ends the loop but keeps the frames before it, and the result is true when the list holds a
// frame.
bool DecodeTiff(const uint8_t* data, size_t size, Jx_ImageLoadInfoList& out, DecodeBudget& budget) {
  if (!JxPortTiff()) return false;
  Stream s{data, nullptr, size, 0, false};
  // The limit follows the remaining budget but does not fall below 64 MiB: with 10 MiB left,
  // libtiff may still allocate 64 MiB at once.
  const int64_t maxAlloc = std::clamp<int64_t>(budget.remaining, int64_t{64} << 20, Jx_ImageLoadInfo::kMaxByteSize);
  TIFF* tif = Open(s, "rm", maxAlloc);
  if (!tif) return false;
  do {
    uint32_t w = 0, h = 0;
    char message[1024];
    if (!Tiff().TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w) || !Tiff().TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h) ||
        !Tiff().TIFFRGBAImageOK(tif, message))
      break;
    Jx_RawImage* frame = NewFrame(w, h, budget);
    if (!frame) break;
    uint32_t* px = reinterpret_cast<uint32_t*>(frame->GetPixels());
    if (!Tiff().TIFFReadRGBAImageOriented(tif, w, h, px, ORIENTATION_TOPLEFT, 0)) {
      // The frame is not in the list yet, so it is deleted here.
      delete frame;
      break;
    }
    // libtiff answers R in the lowest byte and associated alpha.
    for (uint64_t i = 0, n = uint64_t(w) * h; i < n; ++i) {
      const uint32_t v = px[i];
      uint32_t r = TIFFGetR(v), g = TIFFGetG(v), b = TIFFGetB(v);
      const uint32_t a = TIFFGetA(v);
      // Back to straight alpha, rounded to nearest: a red of 64 at alpha 128 becomes (64 * 255 +
      // 64) / 128 = 128. Alpha 0 would divide by zero and has no colour to recover; 255 needs no
      // change.
      if (a == 0) {
        r = g = b = 0;
      } else if (a < 255) {
        r = std::min(255u, (r * 255 + a / 2) / a);
        g = std::min(255u, (g * 255 + a / 2) / a);
        b = std::min(255u, (b * 255 + a / 2) / a);
      }
      px[i] = b | g << 8 | r << 16 | a << 24;
    }
    if (!AppendFrame(out, frame)) break;
  } while (Tiff().TIFFReadDirectory(tif));
  Tiff().TIFFClose(tif);
  return out.Count() > 0;
}

// `samples` is 1 for bilevel, 3 for RGB or 4 for RGB with alpha. The file is built in a vector of
// its own, and `out` changes only on success.
bool EncodeTiff(const Jx_RawImage& frame, int samples, int compression, int dpiX, int dpiY,
                std::vector<uint8_t>& out) {
  if (!JxPortTiff()) return false;
  uint16_t scheme;
  switch (compression) {
    case 2: scheme = COMPRESSION_LZW; break;
    case 3: scheme = COMPRESSION_CCITTFAX3; break;
    case 4: scheme = COMPRESSION_CCITTFAX4; break;
    case 5: scheme = COMPRESSION_CCITTRLE; break;
    case 6: scheme = COMPRESSION_NONE; break;
    default: return false;
  }
  const bool bilevel = samples == 1;
  // The fax schemes hold one bit a pixel only.
  if (!bilevel && scheme != COMPRESSION_LZW && scheme != COMPRESSION_NONE) return false;
  if (!Tiff().TIFFIsCODECConfigured(scheme)) return false;
  const int w = frame.GetWidth(), h = frame.GetHeight();
  std::vector<uint8_t> encoded;
  Stream s{nullptr, &encoded, 0, 0, false};
  TIFF* tif = Open(s, "w", Jx_ImageLoadInfo::kMaxByteSize);
  if (!tif) return false;
  Tiff().TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(w));
  Tiff().TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(h));
  Tiff().TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bilevel ? 1 : 8);
  Tiff().TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, samples);
  Tiff().TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, bilevel ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB);
  Tiff().TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  Tiff().TIFFSetField(tif, TIFFTAG_COMPRESSION, scheme);
  if (samples == 4) {
    const uint16_t extra = EXTRASAMPLE_UNASSALPHA;
    Tiff().TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &extra);
  }
  Tiff().TIFFSetField(tif, TIFFTAG_XRESOLUTION, float(dpiX));
  Tiff().TIFFSetField(tif, TIFFTAG_YRESOLUTION, float(dpiY));
  Tiff().TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
  // Comes after the other tags because the default strip height is worked out from the size of a
  // row.
  Tiff().TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, Tiff().TIFFDefaultStripSize(tif, 0));

  bool ok = !s.failed;
  if (bilevel) {
    // Rows of bits are padded to whole bytes: a width of 10 takes 2 bytes.
    const size_t rowBytes = (size_t(w) + 7) / 8;
    std::vector<uint8_t> bits = ToMonochrome(frame, 1);
    for (int y = 0; ok && y < h; ++y) ok = Tiff().TIFFWriteScanline(tif, bits.data() + rowBytes * y, uint32_t(y), 0) == 1;
  } else {
    std::vector<uint8_t> bgra(size_t(w) * 4), row(size_t(w) * samples);
    for (int y = 0; ok && y < h; ++y) {
      StraightRow(frame, y, bgra.data());
      for (int x = 0; x < w; ++x) {
        uint8_t* d = row.data() + size_t(x) * samples;
        d[0] = bgra[4 * x + 2], d[1] = bgra[4 * x + 1], d[2] = bgra[4 * x];
        if (samples == 4) d[3] = bgra[4 * x + 3];
      }
      ok = Tiff().TIFFWriteScanline(tif, row.data(), uint32_t(y), 0) == 1;
    }
  }
  ok = ok && Tiff().TIFFWriteDirectory(tif) == 1;
  Tiff().TIFFClose(tif);
  // Asked again after TIFFClose, which may still write and so may still fail.
  ok = ok && !s.failed;
  if (ok) out.swap(encoded);
  return ok;
}

}  // namespace jx_imagecodec
