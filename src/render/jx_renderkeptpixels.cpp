/*
 * Turns a rectangle of pixels into lists of row runs, spans and pixel values, and plays those
 * lists back onto a target. Pack scans the rows into per-thread scratch vectors, then copies them
 * into a single allocation right behind the record. DrawOver and Unpack walk the same chain: a row
 * run names a range of spans, and a span holds either a colour or an index into the pixels.
 * DrawOver clips and blends, while Unpack writes plain values onto zeroed rows.
 */
#include "render/jx_renderkeptpixels.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "port/jx_port_pixelmem.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// firstSpan and spanCount index the span list; a run of fully transparent rows has a spanCount of
// 0, so drawing it touches nothing.
struct Jx_RenderKeptPixels::RowRun {
  uint16_t top;   // the first row, from the top of the pixels
  uint16_t rows;  // equal rows from there
  uint32_t firstSpan, spanCount;
};

struct Jx_RenderKeptPixels::Span {
  enum Kind : uint32_t { kFill, kCopy, kBlend };
  uint16_t x, length;
  uint32_t kind;
  uint32_t value;  // the colour of a fill, else the first pixel's index
};

namespace {

// Transparent stretches shorter than this stay inside a span: a span's
// set-up costs more than blending a few empty pixels (which leaves the
// target as it is).
constexpr int kShortestGap = 4;
// Opaque pixels of one colour become a fill from this many on.
constexpr int kShortestFill = 8;

bool Opaque(uint32_t pixel) { return (pixel >> 24) == 0xFF; }

// One channel as the compositor blends it: the source plus the target
// times the source's transparency, divided by 255 rounding to nearest,
// saturated.
uint32_t OverPixel(uint32_t s, uint32_t d) {
  const uint32_t ia = 255 - (s >> 24);
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    // Adding 0x80 and folding the high byte back in divides by 255 without a division. For a
    // target channel of 255 under a source alpha of 128, ia is 127: 255 * 127 + 128 = 32513, plus
    // 127 is 32640, and the shift by 8 gives 127.
    uint32_t t = ((d >> shift) & 0xFF) * ia + 0x80;
    t = (t + (t >> 8)) >> 8;
    out |= std::min<uint32_t>(((s >> shift) & 0xFF) + t, 0xFF) << shift;
  }
  return out;
}

// The SSE2 loop and the one-pixel loop round alike, so a pixel's result does not depend on where
// the clip cuts its span.
void BlendOver(uint32_t* d, const uint32_t* s, int n) {
  int i = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  const __m128i ff = _mm_set1_epi16(0xFF), half = _mm_set1_epi16(0x80), k0101 = _mm_set1_epi16(0x0101);
  const __m128i alphaMask = _mm_set1_epi32(int32_t(0xFF000000u));
  for (; i + 4 <= n; i += 4) {
    const __m128i src = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
    const __m128i alphas = _mm_and_si128(src, alphaMask);
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(alphas, alphaMask)) == 0xFFFF) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), src);
      continue;
    }
    // Tests whole pixels, not just alphas: a colour with alpha 0 would still add to the target.
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(src, zero)) == 0xFFFF) continue;
    const __m128i dst = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
    __m128i lo = _mm_unpacklo_epi8(src, zero), hi = _mm_unpackhi_epi8(src, zero);
    // Spreads each pixel's alpha, the last of its four words, over all its channels; the xor below
    // turns it into 255 - alpha.
    __m128i alo = _mm_shufflehi_epi16(_mm_shufflelo_epi16(lo, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
    __m128i ahi = _mm_shufflehi_epi16(_mm_shufflelo_epi16(hi, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
    alo = _mm_xor_si128(alo, ff);
    ahi = _mm_xor_si128(ahi, ff);
    __m128i dlo = _mm_mullo_epi16(_mm_unpacklo_epi8(dst, zero), alo);
    __m128i dhi = _mm_mullo_epi16(_mm_unpackhi_epi8(dst, zero), ahi);
    // The high half of t * 0x0101 equals (t + (t >> 8)) >> 8, the scalar rounding. The largest
    // sum, 255 * 255 + 128 = 65153, still fits 16 bits.
    dlo = _mm_mulhi_epu16(_mm_adds_epu16(dlo, half), k0101);
    dhi = _mm_mulhi_epu16(_mm_adds_epu16(dhi, half), k0101);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_adds_epu8(src, _mm_packus_epi16(dlo, dhi)));
  }
#endif
  for (; i < n; ++i) {
    const uint32_t p = s[i];
    if (Opaque(p)) d[i] = p;
    else if (p) d[i] = OverPixel(p, d[i]);
  }
}

}  // namespace

const Jx_RenderKeptPixels::RowRun* Jx_RenderKeptPixels::Runs() const {
  return reinterpret_cast<const RowRun*>(this + 1);
}

// The address depends on m_nRuns, as that of Pixels() does on m_nSpans too, so Pack sets both
// counts before it copies the lists in.
const Jx_RenderKeptPixels::Span* Jx_RenderKeptPixels::Spans() const {
  return reinterpret_cast<const Span*>(Runs() + m_nRuns);
}

const uint32_t* Jx_RenderKeptPixels::Pixels() const { return reinterpret_cast<const uint32_t*>(Spans() + m_nSpans); }

std::unique_ptr<Jx_RenderKeptPixels> Jx_RenderKeptPixels::Pack(const uint8_t* pixels, int stride, int left, int top,
                                                               int width, int height) {
  // Rows, span positions and span lengths are stored in 16 bits, hence the limit on both sides.
  if (!pixels || width <= 0 || height <= 0 || width > 0xFFFF || height > 0xFFFF) return nullptr;
  // Scratch lists kept by the thread: a form's second paint packs
  // thousands of pictures.
  thread_local std::vector<RowRun> runs;
  thread_local std::vector<Span> spans;
  thread_local Jx_PortPixelVector<uint32_t> kept;
  runs.clear();
  spans.clear();
  kept.clear();
  auto row = [&](int r) { return reinterpret_cast<const uint32_t*>(pixels + int64_t{r} * stride); };
  for (int r = 0; r < height; ++r) {
    const uint32_t* p = row(r);
    if (!runs.empty() && runs.back().rows < 0xFFFF && std::memcmp(p, row(r - 1), size_t(width) * 4) == 0) {
      ++runs.back().rows;
      continue;
    }
    runs.push_back({uint16_t(r), 1, uint32_t(spans.size()), 0});
    // Pixels [a, b) that are neither a fill nor left out.
    auto other = [&](int a, int b) {
      if (a >= b) return;
      // One pixel that is not opaque, such as one inside a short gap, makes the whole stretch a
      // blend.
      const bool opaque = std::all_of(p + a, p + b, Opaque);
      spans.push_back({uint16_t(a), uint16_t(b - a), opaque ? Span::kCopy : Span::kBlend, uint32_t(kept.size())});
      kept.insert(kept.end(), p + a, p + b);
    };
    int i = 0;
    while (i < width) {
      while (i < width && p[i] == 0) ++i;
      if (i == width) break;
      // The stretch up to the next long enough transparent gap.
      const int start = i;
      // end stays just past the last non-zero pixel seen. With 2 clear, 10 equal opaque, 3 clear,
      // 1 translucent and 5 clear pixels, the gap of 3 is bridged and the stretch is [2, 16).
      int end = i + 1;
      for (int j = end; j < width;) {
        if (p[j] != 0) {
          end = ++j;
          continue;
        }
        int k = j;
        while (k < width && p[k] == 0) ++k;
        if (k == width || k - j >= kShortestGap) break;
        j = k;
      }
      int from = start;
      // Cuts long runs of one opaque colour out of the stretch; shorter runs stay pending after
      // `from` and join their neighbours. In the example above, [2, 12) becomes a fill and [12,
      // 16) a blend.
      for (int s = start; s < end;) {
        int t = s + 1;
        if (Opaque(p[s])) {
          while (t < end && p[t] == p[s]) ++t;
          if (t - s >= kShortestFill) {
            other(from, s);
            spans.push_back({uint16_t(s), uint16_t(t - s), Span::kFill, p[s]});
            from = t;
          }
        }
        s = t;
      }
      other(from, end);
      i = end;
    }
    runs.back().spanCount = uint32_t(spans.size()) - runs.back().firstSpan;
  }
  const size_t bytes = sizeof(Jx_RenderKeptPixels) + runs.size() * sizeof(RowRun) + spans.size() * sizeof(Span) +
                       kept.size() * sizeof(uint32_t);
  void* block = ::operator new(bytes, std::nothrow);
  if (!block) return nullptr;
  // Deleting through the unique_ptr uses the class's own operator delete, which frees the whole
  // block.
  std::unique_ptr<Jx_RenderKeptPixels> out(new (block) Jx_RenderKeptPixels());
  out->m_nLeft = left, out->m_nTop = top, out->m_nWidth = width, out->m_nHeight = height;
  out->m_nRuns = uint32_t(runs.size()), out->m_nSpans = uint32_t(spans.size());
  out->m_nBytes = bytes;
  std::copy(runs.begin(), runs.end(), const_cast<RowRun*>(out->Runs()));
  std::copy(spans.begin(), spans.end(), const_cast<Span*>(out->Spans()));
  std::copy(kept.begin(), kept.end(), const_cast<uint32_t*>(out->Pixels()));
  // A thread keeps no more than a typical picture's room.
  constexpr size_t kKeptRoom = 16384;
  // clear() keeps a vector's capacity, so swapping with an empty one is what gives the memory
  // back. The limit counts elements: 16384 pixels are 64 KB.
  if (kept.capacity() > kKeptRoom || spans.capacity() > kKeptRoom) {
    Jx_PortPixelVector<uint32_t>().swap(kept);
    std::vector<Span>().swap(spans);
    std::vector<RowRun>().swap(runs);
  }
  return out;
}

void Jx_RenderKeptPixels::DrawOver(uint8_t* target, int stride, int x, int y, const Jx_Rect& clip) const {
  // The part to draw, in the kept pixels' own coordinates.
  const int left = std::max(clip.left - x, 0), right = std::min(clip.right - x, m_nWidth);
  // A clip of rows 10 to 50 with y = 20 and 100 kept rows leaves rows 0 to 30.
  const int top = std::max(clip.top - y, 0), bottom = std::min(clip.bottom - y, m_nHeight);
  if (left >= right || top >= bottom) return;
  const RowRun* runs = Runs();
  const Span* spans = Spans();
  const uint32_t* kept = Pixels();
  for (uint32_t n = 0; n < m_nRuns; ++n) {
    const RowRun& run = runs[n];
    // Runs are stored from the top down, so the later ones lie below the clip too.
    if (run.top >= bottom) break;
    const int from = std::max<int>(run.top, top), to = std::min<int>(run.top + run.rows, bottom);
    for (int r = from; r < to; ++r) {
      uint32_t* d = reinterpret_cast<uint32_t*>(target + int64_t{y + r} * stride) + x;
      for (uint32_t k = run.firstSpan; k < run.firstSpan + run.spanCount; ++k) {
        const Span& span = spans[k];
        const int a = std::max<int>(span.x, left), b = std::min<int>(span.x + span.length, right);
        if (a >= b) continue;
        switch (span.kind) {
          case Span::kFill:
            std::fill(d + a, d + b, span.value);
            break;
          case Span::kCopy:
            // a - span.x skips the pixels that the clip cut off on the left.
            std::memcpy(d + a, kept + span.value + (a - span.x), size_t(b - a) * 4);
            break;
          default:
            BlendOver(d + a, kept + span.value + (a - span.x), b - a);
            break;
        }
      }
    }
  }
}

void Jx_RenderKeptPixels::Unpack(uint8_t* target, int stride) const {
  // The gaps between spans are not stored, so they must be zeroed first; bytes past the width in
  // each row stay untouched.
  for (int r = 0; r < m_nHeight; ++r) std::memset(target + int64_t{r} * stride, 0, size_t(m_nWidth) * 4);
  const Span* spans = Spans();
  const uint32_t* kept = Pixels();
  for (uint32_t n = 0; n < m_nRuns; ++n) {
    const RowRun& run = Runs()[n];
    for (int r = run.top; r < run.top + run.rows; ++r) {
      uint32_t* d = reinterpret_cast<uint32_t*>(target + int64_t{r} * stride);
      for (uint32_t k = run.firstSpan; k < run.firstSpan + run.spanCount; ++k) {
        const Span& span = spans[k];
        // Blend spans are copied as they are: blending them over transparent pixels would give the
        // same values.
        if (span.kind == Span::kFill)
          std::fill(d + span.x, d + span.x + span.length, span.value);
        else
          std::memcpy(d + span.x, kept + span.value, size_t(span.length) * 4);
      }
    }
  }
}
