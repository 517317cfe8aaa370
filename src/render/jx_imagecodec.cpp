/*
 * Provides what the format decoders and encoders share: memory accounting, frame creation,
 * recognition by first bytes and pixel conversion. A decoder gets its frames from NewFrame, which
 * charges the picture's own budget and the process-wide total, then hands them to AppendFrame. The
 * total is guarded by one mutex, and the end of a DecodeBudget gives its share back and wakes the
 * waiting decodings.
 */
#include "render/jx_imagecodec.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>

#include "basic/jx_lock.h"
#include "render/jx_imageloader.h"
#include "render/jx_imageloadinfolist.h"
#include "render/jx_rawimage.h"

namespace jx_imagecodec {

namespace {

Jx_Mutex g_InFlightLock;
// Built on first use, so it is ready even for a decoding that starts during static initialization.
std::condition_variable& InFlightFreed() {
  static std::condition_variable freed;
  return freed;
}
int64_t g_inFlight JX_GUARDED_BY(g_InFlightLock) = 0;
std::atomic<int64_t> g_inFlightLimit{Jx_ImageLoader::kDefaultInFlightDecodeLimit};

}  // namespace

DecodeBudget::~DecodeBudget() {
  if (m_Held == 0) return;
  {
    Jx_MutexLock lock(g_InFlightLock);
    g_inFlight -= m_Held;
  }
  // Waiters ask for different amounts, so all are woken and each tests again; the lock is already
  // released, so they need not queue behind this thread.
  InFlightFreed().notify_all();
}

void DecodeBudget::Hold(int64_t bytes) {
  Jx_MutexLock lock(g_InFlightLock);
  // A picture above the limit still gets its turn once nothing else is held: with a limit of 100,
  // a request for 150 waits for zero and then goes on. The loop repeats the test after each
  // wake-up.
  if (m_Held == 0)
    while (g_inFlight != 0 && g_inFlight + bytes > g_inFlightLimit.load()) lock.Wait(InFlightFreed());
  g_inFlight += bytes;
  m_Held += bytes;
}

void SetInFlightDecodeBytes(int64_t bytes) {
  {
    Jx_MutexLock lock(g_InFlightLock);
    // A limit of 0 makes a new decoding wait until no other holds anything.
    g_inFlightLimit = std::max<int64_t>(bytes, 0);
  }
  // A raised limit may let a waiting decoding go on.
  InFlightFreed().notify_all();
}

int64_t GetInFlightDecodeBytes() { return g_inFlightLimit.load(); }

Jx_RawImage* NewFrame(int64_t width, int64_t height, DecodeBudget& budget) {
  if (width <= 0 || height <= 0 || width > Jx_ImageLoadInfo::kMaxByteSize ||
      height > Jx_ImageLoadInfo::kMaxByteSize)
    return nullptr;
  const int64_t bytes = width * height * 4;
  if (bytes > Jx_ImageLoadInfo::kMaxByteSize || bytes > budget.remaining) return nullptr;
  // The share is taken before the memory and stays held until the budget ends, even if the
  // allocation fails; remaining drops only for a frame that exists. A 100 x 50 frame takes 20000
  // bytes.
  budget.Hold(bytes);
  Jx_RawImage* frame = Jx_RawImage::NewPacked(static_cast<int>(width), static_cast<int>(height), 256);
  if (!frame) return nullptr;
  budget.remaining -= bytes;
  return frame;
}

// The list takes over the frame on success. Null is accepted, so a NewFrame result can be passed
// straight in.
bool AppendFrame(Jx_ImageLoadInfoList& list, Jx_RawImage* frame) {
  if (!frame) return false;
  if (list.AddImageLoadInfo(frame)) return true;
  delete frame;
  return false;
}

Kind Sniff(const uint8_t* d, size_t n) {
  // The length is tested before the bytes are read, and is passed explicitly because several
  // signatures contain zero bytes.
  auto has = [d, n](size_t at, const char* text, size_t len) {
    return n >= at + len && std::memcmp(d + at, text, len) == 0;
  };
  if (has(0, "\x89PNG\r\n\x1a\n", 8)) return Kind::kPng;
  if (has(0, "\xFF\xD8\xFF", 3)) return Kind::kJpeg;
  if (has(0, "GIF87a", 6) || has(0, "GIF89a", 6)) return Kind::kGif;
  if (has(0, "BM", 2)) return Kind::kBmp;
  if (has(0, "II*\0", 4) || has(0, "MM\0*", 4)) return Kind::kTiff;
  if (has(0, "RIFF", 4) && has(8, "WEBP", 4)) return Kind::kWebp;
  if (has(0, "\0\0\1\0", 4)) return Kind::kIcon;
  if (has(0, "\1\0\0\0", 4) && has(40, " EMF", 4)) return Kind::kEmf;
  if (has(0, "\xD7\xCD\xC6\x9A", 4) || has(0, "\1\0\x09\0", 4) || has(0, "\2\0\x09\0", 4)) return Kind::kWmf;
  return Kind::kUnknown;
}

void StraightRow(const Jx_RawImage& frame, int y, uint8_t* row) {
  const int w = frame.GetWidth();
  const uint8_t* s = frame.GetPixels() + int64_t{y} * frame.GetStride();
  std::memcpy(row, s, size_t(w) * 4);
  if (!frame.IsPremultiplied()) return;
  for (int x = 0; x < w; ++x) {
    uint8_t* p = row + 4 * x;
    const unsigned a = p[3];
    if (a == 0 || a == 255) continue;
    for (int c = 0; c < 3; ++c) {
      // Rounded division: 64 at alpha 128 gives 128. A colour above its alpha would exceed a byte,
      // so it is capped at 255.
      const unsigned v = (p[c] * 255u + a / 2) / a;
      p[c] = static_cast<uint8_t>(v > 255 ? 255 : v);
    }
  }
}

std::vector<uint8_t> ToMonochrome(const Jx_RawImage& frame, int rowAlign) {
  const int w = frame.GetWidth(), h = frame.GetHeight();
  // Ten pixels need 2 bytes, which an alignment of 4 pads to 4.
  const size_t rowBytes = ((size_t(w) + 7) / 8 + rowAlign - 1) / rowAlign * rowAlign;
  std::vector<uint8_t> bits(rowBytes * size_t(h), 0);
  std::vector<uint8_t> row(size_t(w) * 4);
  for (int y = 0; y < h; ++y) {
    StraightRow(frame, y, row.data());
    uint8_t* out = bits.data() + rowBytes * size_t(y);
    for (int x = 0; x < w; ++x) {
      const uint8_t* p = row.data() + 4 * x;
      const int luminance = static_cast<int>(p[1] * 0.587 + p[2] * 0.299 + p[0] * 0.114);
      // The row starts cleared, so only bright pixels are written: pixel 10 sets 0x20 in byte 1.
      if (luminance > 128) out[x >> 3] |= static_cast<uint8_t>(0x80u >> (x & 7));
    }
  }
  return bits;
}

}  // namespace jx_imagecodec
