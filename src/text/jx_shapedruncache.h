// The shaped-run cache: one shaped-run array per distinct text, font and
// spacing settings, built once and kept while it is among the most recently
// used; and the measuring of single lines from those runs.
#ifndef JX_SHAPEDRUNCACHE_H
#define JX_SHAPEDRUNCACHE_H

#include <cstdint>
#include <memory>

#include "basic/jx_lock.h"
#include "basic/jx_vgfontinfo.h"
#include "basic/jx_xstring.h"
#include "render/jx_rect.h"
#include "text/jx_shapedrun.h"

class Jx_SkiaFontFace;

class ShapedRunCache {
 public:
  // At most this many arrays are kept; the least recently used one goes
  // first. A form shows far fewer texts at once, so repaints still hit.
  static constexpr int kMaxEntries = 1024;
  // An array unused for this long goes when a new one comes: a counter, a
  // status line or a name being typed leaves texts that never come back,
  // and a program that writes them all day stays at what one minute
  // writes instead of filling the cache to its limit.
  static constexpr uint64_t kMaxUnusedMs = 60 * 1000;

  // The runs of the combination, built on first request under the
  // run-cache lock. The caller shares the array: it stays valid while held,
  // even after the cache has let it go (another thread may evict it).
  static std::shared_ptr<const ShapedRunArray> GetRuns(const Jx_XString& text, const Jx_VGFontInfo& font,
                                                       int letterSpacing, int wordSpacing, int tabSize,
                                                       float tabOrigin, bool rtl);
  // Lets every cached array go.
  static void RemoveAll();
  // The number of cached arrays.
  static int GetCount();
  static Jx_ThreadMutex& Lock();
  // The clock the ages are read from, in milliseconds, for tests that
  // must not wait; nullptr gives the steady clock back.
  static void SetClockForTesting(uint64_t (*clock)());
};

// The extent of one line: (0, 0, width, descent - ascent); all zero
// without a face.
void MeasureLine(const Jx_SkiaFontFace* face, const Jx_XString& text, Jx_RectF& out, int letterSpacing,
                 int wordSpacing, int tabSize, float tabOrigin);
void MeasureLineInt(const Jx_SkiaFontFace* face, const Jx_XString& text, Jx_Rect& out, int letterSpacing,
                    int wordSpacing, int tabSize, float tabOrigin);
void MeasureLineRTL(const Jx_SkiaFontFace* face, const Jx_XString& text, Jx_RectF& out, int letterSpacing,
                    int wordSpacing, int tabSize, bool rtl);
void MeasureLineRTLInt(const Jx_SkiaFontFace* face, const Jx_XString& text, Jx_Rect& out, int letterSpacing,
                       int wordSpacing, int tabSize, bool rtl);
// Part of a text: the whole text when start is 0 and end is -1 or the last
// index; otherwise end - start units from start (to the text's end when end
// is negative).
void MeasureRangeRTL(const Jx_SkiaFontFace* face, int start, int end, const Jx_XString& text, Jx_Rect& out,
                     int letterSpacing, int wordSpacing, int tabSize, bool rtl);

// Nearest integer, halves away from zero.
int JxRoundHalfAway(double value);

#endif  // JX_SHAPEDRUNCACHE_H
