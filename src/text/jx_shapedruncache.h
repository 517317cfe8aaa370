// The shaped-run cache: one shaped-run array per distinct text, font and
// spacing settings, built once and kept until FreeRunManager; and the
// measuring of single lines from those runs.
#ifndef JX_SHAPEDRUNCACHE_H
#define JX_SHAPEDRUNCACHE_H

#include "basic/jx_lock.h"
#include "basic/jx_vgfontinfo.h"
#include "basic/jx_xstring.h"
#include "render/jx_rect.h"
#include "text/jx_shapedrun.h"

class Jx_SkiaFontFace;

class ShapedRunCache {
 public:
  // The runs of the combination, built on first request under the
  // run-cache lock. The array stays valid until RemoveAll.
  static ShapedRunArray* GetRuns(const Jx_XString& text, const Jx_VGFontInfo& font, int letterSpacing,
                                 int wordSpacing, int tabSize, float tabOrigin, bool rtl);
  // Frees every cached array.
  static void RemoveAll();
  // The number of cached arrays.
  static int GetCount();
  static Jx_ThreadMutex& Lock();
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
