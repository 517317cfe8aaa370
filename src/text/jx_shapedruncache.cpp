/*
 * Answers requests for shaped runs from one process-wide table, shaping a text when its
 * combination of settings is not there yet, and derives line extents and font metrics for the text
 * utilities. The extent functions pass through Measure, which takes the font record of the face,
 * asks GetRuns for the array and reads the width from its pen positions. The table and its age
 * list refer to each other and change together under ShapedRunCache::Lock(). Old entries are
 * dropped when a new one is added, not on a hit.
 */
#include "text/jx_shapedruncache.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "basic/jx_hashbuckets.h"
#include "basic/jx_saturate.h"
#include "text/jx_skiafontface.h"
#include "text/jx_sktextutil.h"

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
    // Takes the float's bits, because a cast to an integer would make origins such as 0.25 and 0.5
    // hash alike.
    std::memcpy(&origin, &k.tabOrigin, sizeof origin);
    return h * 33 + origin;
  }
};

// The table finds an entry; the age list orders the keys from most to least
// recently used, with the time of each one's last use. Table nodes do not
// move, so the list can point at keys.
struct RunTable {
  struct Use {
    // Points into the table node of the same entry, so it is valid until that node is erased.
    const RunKey* key;
    uint64_t ms;
  };
  struct Entry {
    std::shared_ptr<const ShapedRunArray> runs;
    // The entry's own place in the age list, so that a hit can move it without searching the list.
    std::list<Use>::iterator age;
  };
  std::unordered_map<RunKey, Entry, RunKeyHash> entries;
  std::list<Use> ages;
};

std::atomic<uint64_t (*)()> g_clockForTesting{nullptr};

uint64_t NowMs() {
  if (auto clock = g_clockForTesting.load(std::memory_order_relaxed)) return clock();
  const auto since = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

RunTable& Table() JX_REQUIRES(ShapedRunCache::Lock()) {
  // Never deleted, so the table outlives the static destructors that run at program exit.
  static auto* table = new RunTable;
  return *table;
}

// A negative extent goes to the left or top edge, which keeps the edges in order: a width of -5
// gives left -5 and right 0.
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
  const auto runs = ShapedRunCache::GetRuns(text, face->GetFontInfo(), letterSpacing, wordSpacing, tabSize,
                                            tabOrigin, rtl);
  double w = 0;
  if (runs->GetSize() > 0) {
    w = (*runs)[0].startX;
    // Pen positions run on from run to run, so the end of the last run with glyphs is the line's
    // width. Later runs without glyphs do not count: with glyphs up to 30 and a glyphless run up
    // to 42, the width is 30. If no run has glyphs, the first run's start stands.
    for (int i = runs->GetSize() - 1; i >= 0; --i)
      if ((*runs)[i].blob) {
        w = (*runs)[i].endX;
        break;
      }
  }
  // The ascent is negative above the baseline, so the difference is the full height: descent 3 and
  // ascent -12 give 15. It comes from this face alone, even when some runs fell back to others.
  out = RectOf(w, static_cast<double>(face->m_Metrics.descent) - face->m_Metrics.ascent);
}

void ToInt(const Jx_RectF& f, Jx_Rect& out) { out = RectOf(JxRoundHalfAway(f.right), JxRoundHalfAway(f.bottom)); }

}  // namespace

int JxRoundHalfAway(double value) {
  // NaN and infinities give 0; finite values beyond the int range are clamped below. In between,
  // 2.5 gives 3 and -2.5 gives -3.
  if (!std::isfinite(value)) return 0;
  const double r = value >= 0 ? std::trunc(value + 0.5) : std::trunc(value - 0.5);
  return JxClampDoubleToInt32(r);
}

Jx_ThreadMutex& ShapedRunCache::Lock() {
  static Jx_ThreadMutex* lock = new Jx_ThreadMutex;
  return *lock;
}

std::shared_ptr<const ShapedRunArray> ShapedRunCache::GetRuns(const Jx_XString& text, const Jx_VGFontInfo& font,
                                                              int letterSpacing, int wordSpacing, int tabSize,
                                                              float tabOrigin, bool rtl) {
  RunKey key{std::u16string(text.View()), std::u16string(font.m_strNormalizedFaceName.View()), font.m_nHeight,
             font.m_nFlags, letterSpacing, wordSpacing, tabSize, rtl, tabOrigin};
  // An evicted array is freed after the lock is left, unless a caller
  // still holds it.
  std::vector<std::shared_ptr<const ShapedRunArray>> evicted;
  // Must stay declared after the vector of evicted arrays: locals are destroyed in reverse order,
  // so the lock is released first.
  Jx_AutoLock hold(Lock());
  // Read under the lock, so that the ages in the list never decrease.
  const uint64_t now = NowMs();
  RunTable& table = Table();
  auto found = table.entries.find(key);
  if (found != table.entries.end()) {
    // Splicing relinks the node without copying it, so the iterator kept in the entry stays valid.
    table.ages.splice(table.ages.begin(), table.ages, found->second.age);
    found->second.age->ms = now;
    return found->second.runs;
  }
  // Shaped under the lock, so that threads asking for the same text at
  // once shape it once.
  auto runs = std::make_shared<ShapedRunArray>();
  ItemizeRuns(text, font, *runs, rtl);
  ShapeRuns(text, font, letterSpacing, wordSpacing, tabSize, tabOrigin, rtl, *runs);
  // The entry goes in with an empty iterator first, because the age node needs the address of the
  // key stored in the table, not of the local one moved from here.
  auto added = table.entries.emplace(std::move(key), RunTable::Entry{runs, {}}).first;
  table.ages.push_front({&added->first, now});
  added->second.age = table.ages.begin();
  // The new entry is at the front with an age of 0, so the loop ends there at the latest and the
  // list never runs empty. An array last used at 5000 ms stays at 65000 and goes at 65001.
  while (table.entries.size() > static_cast<size_t>(kMaxEntries) || now - table.ages.back().ms > kMaxUnusedMs) {
    // The list's key lives in the table node, so it is looked up before the erase and its list
    // node is dropped right after.
    auto oldest = table.entries.find(*table.ages.back().key);
    evicted.push_back(std::move(oldest->second.runs));
    table.entries.erase(oldest);
    table.ages.pop_back();
  }
  return runs;
}

void ShapedRunCache::RemoveAll() {
  RunTable gone;
  {
    Jx_AutoLock hold(Lock());
    // Swapped out under the lock and freed after it, so other threads do not wait for the arrays
    // to be destroyed. Arrays that callers still hold survive.
    std::swap(gone, Table());
  }
}

void ShapedRunCache::SetClockForTesting(uint64_t (*clock)()) { g_clockForTesting.store(clock); }

int ShapedRunCache::GetCount() {
  Jx_AutoLock hold(Lock());
  return static_cast<int>(Table().entries.size());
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
  // Tab stops count from 0 here; with rtl false the result equals MeasureLine with a tab origin of
  // 0, from the same cache entry.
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
  // An end at the last index includes that unit only when start is 0; otherwise end is exclusive.
  // Of 10 units, (0, 9) measures all 10, (0, 8) measures 8 and (2, 9) measures 7.
  if (start == 0 && (end == -1 || end == length - 1)) {
    MeasureLineRTLInt(face, text, out, letterSpacing, wordSpacing, tabSize, rtl);
    return;
  }
  // Out-of-range values are clamped: a start past the end, or an end before the start, measures an
  // empty text. The part is shaped as a text of its own, so its neighbours do not influence it.
  const int first = std::clamp(start, 0, length);
  const int count = std::clamp(end < 0 ? length - first : end - first, 0, length - first);
  MeasureLineRTLInt(face, text.GetMid(first, count), out, letterSpacing, wordSpacing, tabSize, rtl);
}

void Jx_SkTextUtil::FreeRunManager() { ShapedRunCache::RemoveAll(); }

int Jx_SkTextUtil::GetTextMetrics(const Jx_VGFontInfo& font, int* height, int* ascent, int* descent, int* leading) {
  const Jx_SkiaFontFace* face = FaceCache::GetFace(font);
  // The result is 1 even without a face, and the outputs are then left untouched, so callers must
  // set them beforehand.
  if (!face) return 1;
  const Jx_FontMetrics& m = face->m_Metrics;
  const int a = JxRoundHalfAway(-m.ascent), d = JxRoundHalfAway(m.descent);
  if (ascent) *ascent = a;
  if (descent) *descent = d;
  // The sum of the rounded parts, so that height always equals ascent plus descent: 10.4 and 3.4
  // give 10 + 3 = 13, although 13.8 would round to 14.
  if (height) *height = a + d;
  if (leading) *leading = m.capHeight > 0 ? JxRoundHalfAway(a - m.capHeight) : 0;
  return 1;
}

int Jx_SkTextUtil::GetTextMetrics(const Jx_VGFontInfo& font, double* height, double* ascent, double* descent,
                                  double* leading) {
  const Jx_SkiaFontFace* face = FaceCache::GetFace(font);
  if (!face) return 1;
  const Jx_FontMetrics& m = face->m_Metrics;
  const double a = -m.ascent, d = m.descent;
  if (ascent) *ascent = a;
  if (descent) *descent = d;
  if (height) *height = a + d;
  // The space between the capitals' top and the ascent, unrounded here like the other values; 0
  // when the font reports no capital height.
  if (leading) *leading = m.capHeight > 0 ? a - m.capHeight : 0;
  return 1;
}

void Jx_SkTextUtil::GetTextExtentF(const Jx_VGFontInfo& font, Jx_RectF& out, const Jx_XString& text, int letterSpacing,
                                   int wordSpacing, int tabSize, float tabOrigin) {
  const Jx_SkiaFontFace* face = FaceCache::GetFace(font);
  // Without a face the rectangle keeps its former content, whereas MeasureLine itself would have
  // zeroed it.
  if (face) MeasureLine(face, text, out, letterSpacing, wordSpacing, tabSize, tabOrigin);
}

void Jx_SkTextUtil::GetTextExtentRTLF(const Jx_VGFontInfo& font, Jx_RectF& out, const Jx_XString& text,
                                      int letterSpacing, int wordSpacing, int tabSize, int rtl) {
  const Jx_SkiaFontFace* face = FaceCache::GetFace(font);
  if (face) MeasureLineRTL(face, text, out, letterSpacing, wordSpacing, tabSize, rtl != 0);
}
