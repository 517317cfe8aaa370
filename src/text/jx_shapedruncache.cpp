#include "text/jx_shapedruncache.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>

#include "basic/jx_hashbuckets.h"
#include "render/jx_skcanvasutil.h"
#include "text/jx_skiafontface.h"
#include "text/jx_textcluster.h"

namespace {

// Every setting is a field of its own, so different settings never share
// an entry.
struct RunKey {
  std::u16string text;
  std::u16string faces;
  int32_t height = 0;
  uint32_t flags = 0;
  int letterSpacing = 0;
  int wordSpacing = 0;
  int tabSize = 0;
  bool rtl = false;
  float tabOrigin = 0;

  bool operator==(const RunKey&) const = default;
};

struct RunKeyHash {
  size_t operator()(const RunKey& k) const {
    uint32_t h = JxStringHash(k.faces, JxStringHash(k.text));
    for (uint32_t v : {static_cast<uint32_t>(k.height), k.flags, static_cast<uint32_t>(k.letterSpacing),
                       static_cast<uint32_t>(k.wordSpacing), static_cast<uint32_t>(k.tabSize),
                       static_cast<uint32_t>(k.rtl)})
      h = h * 33 + v;
    uint32_t origin = 0;
    static_assert(sizeof origin == sizeof k.tabOrigin);
    std::memcpy(&origin, &k.tabOrigin, sizeof origin);
    return h * 33 + origin;
  }
};

using RunTable = std::unordered_map<RunKey, std::unique_ptr<ShapedRunArray>, RunKeyHash>;

RunTable& Table() {
  static auto* table = new RunTable;
  return *table;
}

Jx_RectF RectOf(double w, double h) {
  Jx_RectF r;
  if (w < 0) r.left = w; else r.right = w;
  if (h < 0) r.top = h; else r.bottom = h;
  return r;
}

Jx_Rect RectOf(int w, int h) {
  Jx_Rect r;
  if (w < 0) r.left = w; else r.right = w;
  if (h < 0) r.top = h; else r.bottom = h;
  return r;
}

void Measure(const Jx_SkiaFontFace* face, const Jx_XString& text, Jx_RectF& out, int letterSpacing,
             int wordSpacing, int tabSize, float tabOrigin, bool rtl) {
  out = Jx_RectF();
  if (!face) return;
  const ShapedRunArray* runs = ShapedRunCache::GetRuns(text, face->GetFontInfo(), letterSpacing, wordSpacing,
                                                       tabSize, tabOrigin, rtl);
  double w = 0;
  if (runs->GetSize() > 0) {
    w = (*runs)[0].startX;
    for (int i = runs->GetSize() - 1; i >= 0; --i)
      if ((*runs)[i].blob) {
        w = (*runs)[i].endX;
        break;
      }
  }
  out = RectOf(w, static_cast<double>(face->m_Metrics.descent) - face->m_Metrics.ascent);
}

void ToInt(const Jx_RectF& f, Jx_Rect& out) { out = RectOf(JxRoundHalfAway(f.right), JxRoundHalfAway(f.bottom)); }

// The lines of a text: cut at the earliest CR or LF, a CR LF or LF CR pair
// counting as one break; the rest after the last break is the last line,
// also when empty.
std::vector<Jx_XString> SplitLines(const Jx_XString& text) {
  std::vector<Jx_XString> lines;
  const char16_t* t = text.GetData();
  const int length = text.GetLength();
  int start = 0;
  for (int i = 0; i < length; ++i) {
    if (t[i] != u'\r' && t[i] != u'\n') continue;
    lines.push_back(text.GetMid(start, i - start));
    if (i + 1 < length && (t[i + 1] == u'\r' || t[i + 1] == u'\n') && t[i + 1] != t[i]) ++i;
    start = i + 1;
  }
  lines.push_back(text.GetMid(start, length - start));
  return lines;
}

float ClusterWidth(const Jx_SkiaFontFace* face, const char16_t* t, int pos, int n, int letterSpacing,
                   int wordSpacing, int tabSize, float tabOrigin, bool rtlMode, bool rtl) {
  Jx_RectF r;
  const Jx_XString cluster(t + pos, n);
  if (rtlMode)
    MeasureLineRTL(face, cluster, r, letterSpacing, wordSpacing, tabSize, rtl);
  else
    MeasureLine(face, cluster, r, letterSpacing, wordSpacing, tabSize, tabOrigin);
  return static_cast<float>(r.Width());
}

int WrapLine(const Jx_VGFontInfo& font, const Jx_XString& line, const Jx_Rect* box, float& width, unsigned option,
             int letterSpacing, int wordSpacing, int tabSize, float tabOrigin, bool rtlMode, bool rtl) {
  const Jx_SkiaFontFace* face = FaceCache::GetFace(font);
  if ((option & 0x10) || option == 0 || !box || box->left == -1) {
    Jx_RectF r;
    if (rtlMode)
      MeasureLineRTL(face, line, r, letterSpacing, wordSpacing, tabSize, rtl);
    else
      MeasureLine(face, line, r, letterSpacing, wordSpacing, tabSize, tabOrigin);
    width = static_cast<float>(r.Width());
    return 1;
  }
  Jx_RectF space;
  MeasureLine(face, Jx_XString(u" "), space, letterSpacing, wordSpacing, tabSize, 0);
  const float S = static_cast<float>(space.Width());
  const float W = static_cast<float>(box->right - box->left);
  const char16_t* t = line.GetData();
  const int length = line.GetLength();
  int B = 0, K = 0, F = 0;
  float wB = 0, wK = 0, wF = 0;
  bool nonAscii = false, stop = false;
  int pos = 0, count = 0;
  do {
    const int start = pos;
    float v = 0;
    while (pos < length) {
      const int n = NextClusterLength(t, pos, length);
      const char16_t c = t[pos];
      if (c == u'\r' || c == u'\n' || c == 0) {
        int skip = c == 0 ? 0 : 1;
        if (c != 0 && pos + 1 < length && (t[pos + 1] == u'\r' || t[pos + 1] == u'\n') && t[pos + 1] != c) skip = 2;
        stop = true;
        pos += skip;
        wB = wF;
        B = pos;
        break;
      }
      float E;
      if (c == u'\t' && (option & 0x1000)) {
        E = ClusterWidth(face, t, pos, n, letterSpacing, wordSpacing, tabSize, tabOrigin, rtlMode, rtl);
        nonAscii = false;
      } else if (c == u' ') {
        E = S;
        nonAscii = false;
      } else if (rtlMode) {
        if ((option & 0x80) && pos != start) {
          B = K = pos;
          wB = wK = v;
        }
        E = ClusterWidth(face, t, pos, n, letterSpacing, wordSpacing, 8, 0, true, rtl);
      } else if (c >= 0x80) {
        if ((option & 0x40) || ((option & 0x80) && pos != start && !nonAscii)) {
          B = K = pos;
          wB = wK = v;
        }
        nonAscii = true;
        E = ClusterWidth(face, t, pos, n, letterSpacing, wordSpacing, tabSize, tabOrigin, false, false);
      } else {
        if (nonAscii) {
          B = K = pos;
          wB = wK = v;
        }
        nonAscii = false;
        E = ClusterWidth(face, t, pos, n, letterSpacing, wordSpacing, tabSize, tabOrigin, false, false);
      }
      v += E;
      if (v > W && pos != start) {
        const bool takeWord = rtlMode ? (option & 0x80) != 0 : (option & 0xC0) != 0;
        if (takeWord && K != 0) {
          pos = K;
          v = wK;
        } else {
          pos = F;
          v = wF;
        }
        K = 0;
        B = pos;
        break;
      }
      pos += n;
      F = pos;
      if (c == u' ' || c == u'\t') {
        B = pos;
        wB = v;
        if (pos >= length || t[pos] != u' ') {
          K = pos;
          wK = v;
        }
      }
      wF = v;
    }
    if (rtlMode) {
      if (B != 0 && pos < length && !stop) {
        pos = B;
        v = wB;
      }
      if ((option & 0x80) && pos <= start) {
        pos = F;
        v = wF;
      }
    } else {
      if (!(option & 0x20) && !(option & 0x40) && B != 0 && pos < length && !stop) {
        pos = B;
        v = wB;
      }
      if (K != 0 && pos < length && t[pos] == u' ') {
        pos = K;
        v = wK;
      }
      if ((option & 0xC0) && pos <= start) {
        pos = F;
        v = wF;
      }
    }
    // A line always moves on, so that no setting of the break marks can
    // measure the same line forever.
    if (!stop && pos <= start && start < length) {
      pos = start + NextClusterLength(t, start, length);
      F = pos;
    }
    width = std::max(width, v);
    ++count;
  } while (!stop && pos < length);
  return std::max(1, count);
}

}  // namespace

int JxRoundHalfAway(double value) {
  if (!std::isfinite(value)) return 0;
  const double r = value >= 0 ? std::trunc(value + 0.5) : std::trunc(value - 0.5);
  if (r > 2147483647.0) return 2147483647;
  if (r < -2147483648.0) return -2147483647 - 1;
  return static_cast<int>(r);
}

Jx_ThreadMutex& ShapedRunCache::Lock() {
  static Jx_ThreadMutex* lock = new Jx_ThreadMutex;
  return *lock;
}

ShapedRunArray* ShapedRunCache::GetRuns(const Jx_XString& text, const Jx_VGFontInfo& font, int letterSpacing,
                                        int wordSpacing, int tabSize, float tabOrigin, bool rtl) {
  RunKey key{std::u16string(text.View()), std::u16string(font.m_strNormalizedFaceName.View()), font.m_nHeight,
             font.m_nFlags, letterSpacing, wordSpacing, tabSize, rtl, tabOrigin};
  Jx_AutoLock hold(Lock());
  auto found = Table().find(key);
  if (found != Table().end()) return found->second.get();
  auto runs = std::make_unique<ShapedRunArray>();
  ItemizeRuns(text, font, *runs, rtl);
  ShapeRuns(text, font, letterSpacing, wordSpacing, tabSize, tabOrigin, rtl, *runs);
  ShapedRunArray* result = runs.get();
  Table().emplace(std::move(key), std::move(runs));
  return result;
}

void ShapedRunCache::RemoveAll() {
  Jx_AutoLock hold(Lock());
  RunTable().swap(Table());
}

int ShapedRunCache::GetCount() {
  Jx_AutoLock hold(Lock());
  return static_cast<int>(Table().size());
}

void MeasureLine(const Jx_SkiaFontFace* face, const Jx_XString& text, Jx_RectF& out, int letterSpacing,
                 int wordSpacing, int tabSize, float tabOrigin) {
  Measure(face, text, out, letterSpacing, wordSpacing, tabSize, tabOrigin, false);
}

void MeasureLineInt(const Jx_SkiaFontFace* face, const Jx_XString& text, Jx_Rect& out, int letterSpacing,
                    int wordSpacing, int tabSize, float tabOrigin) {
  Jx_RectF f;
  Measure(face, text, f, letterSpacing, wordSpacing, tabSize, tabOrigin, false);
  ToInt(f, out);
}

void MeasureLineRTL(const Jx_SkiaFontFace* face, const Jx_XString& text, Jx_RectF& out, int letterSpacing,
                    int wordSpacing, int tabSize, bool rtl) {
  Measure(face, text, out, letterSpacing, wordSpacing, tabSize, 0, rtl);
}

void MeasureLineRTLInt(const Jx_SkiaFontFace* face, const Jx_XString& text, Jx_Rect& out, int letterSpacing,
                       int wordSpacing, int tabSize, bool rtl) {
  Jx_RectF f;
  Measure(face, text, f, letterSpacing, wordSpacing, tabSize, 0, rtl);
  ToInt(f, out);
}

void MeasureRangeRTL(const Jx_SkiaFontFace* face, int start, int end, const Jx_XString& text, Jx_Rect& out,
                     int letterSpacing, int wordSpacing, int tabSize, bool rtl) {
  const int length = text.GetLength();
  if (start == 0 && (end == -1 || end == length - 1)) {
    MeasureLineRTLInt(face, text, out, letterSpacing, wordSpacing, tabSize, rtl);
    return;
  }
  const int first = std::clamp(start, 0, length);
  const int count = std::clamp(end < 0 ? length - first : end - first, 0, length - first);
  MeasureLineRTLInt(face, text.GetMid(first, count), out, letterSpacing, wordSpacing, tabSize, rtl);
}

int MeasureWrappedLine(const Jx_VGFontInfo& font, const Jx_XString& line, const Jx_Rect* box, float& width,
                       unsigned option, int letterSpacing, int wordSpacing, int tabSize, float tabOrigin) {
  return WrapLine(font, line, box, width, option, letterSpacing, wordSpacing, tabSize, tabOrigin, false, false);
}

int MeasureWrappedLineRTL(const Jx_VGFontInfo& font, const Jx_XString& line, const Jx_Rect* box, float& width,
                          unsigned option, int letterSpacing, int wordSpacing, int tabSize, bool rtl) {
  return WrapLine(font, line, box, width, option, letterSpacing, wordSpacing, tabSize, 0, true, rtl);
}

void Jx_SkCanvasUtil::FreeRunManager() { ShapedRunCache::RemoveAll(); }

int Jx_SkCanvasUtil::GetTextMetrics(const Jx_VGFontInfo& font, int* height, int* ascent, int* descent,
                                    int* leading) {
  const Jx_SkiaFontFace* face = FaceCache::GetFace(font);
  if (!face) return 1;
  const Jx_FontMetrics& m = face->m_Metrics;
  const int a = JxRoundHalfAway(-m.ascent), d = JxRoundHalfAway(m.descent);
  if (ascent) *ascent = a;
  if (descent) *descent = d;
  if (height) *height = a + d;
  if (leading) *leading = m.capHeight > 0 ? JxRoundHalfAway(a - m.capHeight) : 0;
  return 1;
}

int Jx_SkCanvasUtil::GetTextMetrics(const Jx_VGFontInfo& font, double* height, double* ascent, double* descent,
                                    double* leading) {
  const Jx_SkiaFontFace* face = FaceCache::GetFace(font);
  if (!face) return 1;
  const Jx_FontMetrics& m = face->m_Metrics;
  const double a = -m.ascent, d = m.descent;
  if (ascent) *ascent = a;
  if (descent) *descent = d;
  if (height) *height = a + d;
  if (leading) *leading = m.capHeight > 0 ? a - m.capHeight : 0;
  return 1;
}

void Jx_SkCanvasUtil::GetTextExtentF(const Jx_VGFontInfo& font, Jx_RectF& out, const Jx_XString& text,
                                     int letterSpacing, int wordSpacing, int tabSize, float tabOrigin) {
  const Jx_SkiaFontFace* face = FaceCache::GetFace(font);
  if (face) MeasureLine(face, text, out, letterSpacing, wordSpacing, tabSize, tabOrigin);
}

void Jx_SkCanvasUtil::GetTextExtentRTLF(const Jx_VGFontInfo& font, Jx_RectF& out, const Jx_XString& text,
                                        int letterSpacing, int wordSpacing, int tabSize, int rtl) {
  const Jx_SkiaFontFace* face = FaceCache::GetFace(font);
  if (face) MeasureLineRTL(face, text, out, letterSpacing, wordSpacing, tabSize, rtl != 0);
}

namespace {

// The font's line height; without a face the line-height argument, or 0
// when that is negative too.
int FontLineHeight(const Jx_VGFontInfo& font, int lineHeight) {
  const Jx_SkiaFontFace* face = FaceCache::GetFace(font);
  if (!face) return std::max(0, lineHeight);
  return JxRoundHalfAway(-face->m_Metrics.ascent) + JxRoundHalfAway(face->m_Metrics.descent);
}

template <class Rect>
void MeasureExtent(const Jx_VGFontInfo& font, const Jx_Rect* box, Rect* out, const Jx_XString& text, unsigned option,
                   int lineHeight, int letterSpacing, int wordSpacing, int tabSize, float tabOrigin) {
  if (!out) return;
  *out = Rect();
  const int H = FontLineHeight(font, lineHeight);
  for (const Jx_XString& line : SplitLines(text)) {
    const int h = lineHeight >= 0 ? lineHeight : H;
    float width = 0;
    const int n = MeasureWrappedLine(font, line, box, width, option, letterSpacing, wordSpacing, tabSize, tabOrigin);
    out->bottom += h * n;
    out->right = std::max<decltype(out->right)>(out->right, static_cast<decltype(out->right)>(std::ceil(width)));
  }
}

}  // namespace

void Jx_SkCanvasUtil::GetTextExtent(const Jx_VGFontInfo& font, const Jx_Rect* box, Jx_Rect* out,
                                    const Jx_XString& text, unsigned option, int lineHeight, int letterSpacing,
                                    int wordSpacing, int tabSize, float) {
  MeasureExtent(font, box, out, text, option, lineHeight, letterSpacing, wordSpacing, tabSize, 0);
}

void Jx_SkCanvasUtil::GetTextExtent(const Jx_VGFontInfo& font, const Jx_Rect* box, Jx_RectF* out,
                                    const Jx_XString& text, unsigned option, int lineHeight, int letterSpacing,
                                    int wordSpacing, int tabSize, float tabOrigin) {
  MeasureExtent(font, box, out, text, option, lineHeight, letterSpacing, wordSpacing, tabSize, tabOrigin);
}

void Jx_SkCanvasUtil::GetTextExtentRTL(const Jx_VGFontInfo& font, const Jx_Rect* box, Jx_Rect* out,
                                       const Jx_XString& text, unsigned option, int lineSpacing, int letterSpacing,
                                       int wordSpacing, int tabSize, int rtl) {
  if (!out) return;
  *out = Jx_Rect();
  const int H = FontLineHeight(font, -1);
  for (const Jx_XString& line : SplitLines(text)) {
    float width = 0;
    const int n = MeasureWrappedLineRTL(font, line, box, width, option, letterSpacing, wordSpacing, tabSize, rtl != 0);
    out->bottom += n * (lineSpacing + H);
    out->right = std::max(out->right, static_cast<int32_t>(std::ceil(width)));
  }
  out->bottom -= lineSpacing;
}
