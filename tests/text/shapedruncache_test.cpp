#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <thread>

#include "common/test_heap.h"
#include "render/jx_rendercanvas.h"
#include "render/jx_renderglyphrun.h"
#include "render/jx_rendersurface.h"
#include "text/jx_shapedruncache.h"
#include "text/jx_skiafontface.h"
#include "text/jx_sktextutil.h"
#include "text/jx_textwrap.h"
#include "text/jx_vgfontface.h"
#include "text_test_util.h"

namespace {

Jx_VGFontInfo Sans(int height = -16) { return Jx_VGFontInfo(Jx_XString(u"DejaVu Sans"), height, 0); }
Jx_VGFontInfo Korean() { return Jx_VGFontInfo(Jx_XString(u"Noto Sans CJK KR"), -16, 0); }

double Width(const Jx_VGFontInfo& font, const char16_t* text, int letter = 0, int word = 0) {
  Jx_RectF r;
  MeasureLine(FaceCache::GetFace(font), Jx_XString(text), r, letter, word, 8, 0);
  return r.Width();
}

// Holds the cache's clock still while it lives (tests move it by hand), so
// that no entry ages out on a slow machine.
struct FrozenClock {
  static inline uint64_t now = 0;
  FrozenClock() { ShapedRunCache::SetClockForTesting([] { return now; }); }
  ~FrozenClock() { ShapedRunCache::SetClockForTesting(nullptr); }
  FrozenClock(const FrozenClock&) = delete;
  FrozenClock& operator=(const FrozenClock&) = delete;
};

int LineHeight(const Jx_VGFontInfo& font) {
  int h = 0;
  Jx_SkTextUtil::GetTextMetrics(font, &h, nullptr, nullptr, nullptr);
  return h;
}

TEST(ShapedRunCacheTest, HitsAndMisses) {
  ShapedRunCache::RemoveAll();
  const Jx_XString text(u"cache me");
  const auto first = ShapedRunCache::GetRuns(text, Sans(), 0, 0, 8, 0, false);
  EXPECT_EQ(ShapedRunCache::GetRuns(text, Sans(), 0, 0, 8, 0, false), first);
  EXPECT_EQ(ShapedRunCache::GetCount(), 1);
  struct Case {
    const char* name;
    int letter, word, tab;
    float origin;
    bool rtl;
  } misses[] = {
      {"tab origin", 0, 0, 8, 3, false},
      {"right to left", 0, 0, 8, 0, true},
      {"letter spacing", 1, 0, 8, 0, false},
      // Settings whose packed forms overlapped share nothing.
      {"negative word spacing", 0, -1, 8, 0, false},
      {"letter 5 and negative word spacing", 5, -1, 8, 0, false},
      {"wide word spacing", 0, 4096, 8, 0, false},
      {"tab size 256", 0, 0, 256, 0, false},
      {"tab size 0", 0, 0, 0, 0, false},
  };
  int expected = 1;
  for (const Case& c : misses) {
    const auto runs = ShapedRunCache::GetRuns(text, Sans(), c.letter, c.word, c.tab, c.origin, c.rtl);
    EXPECT_NE(runs, first) << c.name;
    EXPECT_EQ(ShapedRunCache::GetCount(), ++expected) << c.name;
  }
  EXPECT_NE(ShapedRunCache::GetRuns(text, Sans(-17), 0, 0, 8, 0, false), first);
  // Different spacings measure differently.
  EXPECT_NEAR(Width(Sans(), u"abc", 5, -1) - Width(Sans(), u"abc", 0, -1), 15, 0.01);
  Jx_SkTextUtil::FreeRunManager();
  EXPECT_EQ(ShapedRunCache::GetCount(), 0);
}

TEST(ShapedRunCacheTest, ThreadsShapeACombinationOnce) {
  ShapedRunCache::RemoveAll();
  std::shared_ptr<const ShapedRunArray> seen[4];
  std::thread threads[4];
  for (int i = 0; i < 4; ++i)
    threads[i] = std::thread([&seen, i] {
      seen[i] = ShapedRunCache::GetRuns(Jx_XString(u"shared \uD55C"), Sans(), 0, 0, 8, 0, false);
    });
  for (std::thread& t : threads) t.join();
  for (const auto& runs : seen) EXPECT_EQ(runs, seen[0]);
  EXPECT_EQ(ShapedRunCache::GetCount(), 1);
}

Jx_XString Numbered(const char16_t* prefix, int n) {
  std::u16string text(prefix);
  for (char c : std::to_string(n)) text += static_cast<char16_t>(c);
  return Jx_XString(text);
}

// The least recently used array goes first; a caller that still holds an
// evicted array reads it whole.
TEST(ShapedRunCacheTest, KeepsTheMostRecentlyUsed) {
  FrozenClock clock;
  ShapedRunCache::RemoveAll();
  const int limit = ShapedRunCache::kMaxEntries;
  const auto oldest = ShapedRunCache::GetRuns(Numbered(u"entry ", 0), Sans(), 0, 0, 8, 0, false);
  const auto touched = ShapedRunCache::GetRuns(Numbered(u"entry ", 1), Sans(), 0, 0, 8, 0, false);
  const float width = (*oldest)[oldest->GetSize() - 1].endX;
  for (int i = 2; i < limit; ++i) ShapedRunCache::GetRuns(Numbered(u"entry ", i), Sans(), 0, 0, 8, 0, false);
  EXPECT_EQ(ShapedRunCache::GetRuns(Numbered(u"entry ", 1), Sans(), 0, 0, 8, 0, false), touched);
  ShapedRunCache::GetRuns(Numbered(u"entry ", limit), Sans(), 0, 0, 8, 0, false);
  EXPECT_EQ(ShapedRunCache::GetCount(), limit);
  EXPECT_EQ(ShapedRunCache::GetRuns(Numbered(u"entry ", 1), Sans(), 0, 0, 8, 0, false), touched);
  // Entry 0 was the least recently used: it was let go and comes back anew.
  EXPECT_NE(ShapedRunCache::GetRuns(Numbered(u"entry ", 0), Sans(), 0, 0, 8, 0, false), oldest);
  EXPECT_EQ(ShapedRunCache::GetCount(), limit);
  const ShapedRun& last = (*oldest)[oldest->GetSize() - 1];
  EXPECT_EQ(last.endX, width);
  ASSERT_NE(last.blob, nullptr);
  EXPECT_FALSE(last.blob->glyphs.empty());
  ShapedRunCache::RemoveAll();
}

// A text unused for a minute goes when a new one comes; one used within
// the minute stays, and nothing goes while no new text comes.
TEST(ShapedRunCacheTest, LetsGoWhatAMinuteLeftUnused) {
  FrozenClock clock;
  ShapedRunCache::RemoveAll();
  const uint64_t minute = ShapedRunCache::kMaxUnusedMs;
  auto runs = [](const char16_t* text) { return ShapedRunCache::GetRuns(Jx_XString(text), Sans(), 0, 0, 8, 0, false); };
  const auto kept = runs(u"kept");
  const auto stale = runs(u"Pressed 1 time");
  FrozenClock::now += minute / 2;
  EXPECT_EQ(runs(u"kept"), kept);
  FrozenClock::now += minute / 2 + 1;
  EXPECT_EQ(ShapedRunCache::GetCount(), 2);
  runs(u"Pressed 2 times");
  EXPECT_EQ(ShapedRunCache::GetCount(), 2);
  EXPECT_EQ(runs(u"kept"), kept);
  EXPECT_NE(runs(u"Pressed 1 time"), stale);
  // Everything else is a minute old: only the newest text stays.
  FrozenClock::now += minute + 1;
  runs(u"Pressed 3 times");
  EXPECT_EQ(ShapedRunCache::GetCount(), 1);
  ShapedRunCache::RemoveAll();
}

// A program that shows a new text every second for a day: the cache stays
// within its limit, the heap stays flat once it is full, and a text drawn
// twice is shaped once.
TEST(ShapedRunCacheTest, TenThousandTextsStayFlat) {
  FrozenClock clock;
  ShapedRunCache::RemoveAll();
  const int limit = ShapedRunCache::kMaxEntries;
  const Jx_SkiaFontFace* face = FaceCache::GetFace(Sans());
  Jx_RenderSurface surface = Jx_RenderSurface::MakeImage(200, 30);
  Jx_RenderCanvas canvas(surface);
  size_t full = 0;
  for (int i = 0; i < 10000; ++i) {
    const Jx_XString text = Numbered(u"Pressed ", i);
    Jx_RectF r;
    MeasureLine(face, text, r, 0, 0, 8, 0);
    Jx_SkTextUtil::DrawTextAt(canvas, Sans(), 0xFF000000, 0, 20, text, 0, 0, 8, 255);
    Jx_SkTextUtil::DrawTextAt(canvas, Sans(), 0xFF000000, 0, 20, text, 0, 0, 8, 255);
    ASSERT_EQ(ShapedRunCache::GetCount(), std::min(i + 1, limit)) << i;
    if (i == 2 * limit) full = JxTestHeapInUse();
  }
  // Texts grow by a digit on the way; 8 KB is a small part of one full
  // cache (some 500 KB).
  EXPECT_LE(JxTestHeapInUse(), full + 8 * 1024);
  ShapedRunCache::RemoveAll();
}

TEST(ShapedRunCacheTest, MeasuringLines) {
  const Jx_SkiaFontFace* face = FaceCache::GetFace(Sans());
  Jx_RectF r;
  MeasureLine(face, Jx_XString(u""), r, 0, 0, 8, 0);
  EXPECT_EQ(r.right, 0);
  EXPECT_NEAR(r.bottom, face->m_Metrics.descent - face->m_Metrics.ascent, 1e-4);
  MeasureLine(nullptr, Jx_XString(u"abc"), r, 0, 0, 8, 0);
  EXPECT_EQ(r, Jx_RectF());
  // Widths add up run by run, fallback runs included.
  EXPECT_NEAR(Width(Sans(), u"ab\uD55C"), Width(Sans(), u"ab") + Width(Sans(), u"\uD55C"), 0.01);
  // Negative spacing makes a negative width, kept on the left side.
  MeasureLine(face, Jx_XString(u"abc"), r, -40, 0, 8, 0);
  EXPECT_LT(r.left, 0);
  EXPECT_EQ(r.right, 0);

  // Odd input measures to finite widths.
  for (const char16_t* odd : {u"a\xD800" u"b", u"\xDC00", u"\x01\x02\x7F", u"\t\t", u"\u200D\uFE0F"}) {
    MeasureLine(face, Jx_XString(odd), r, 0, 0, 0, 0);
    EXPECT_TRUE(std::isfinite(r.right) && r.right >= 0) << Jx_XString(odd).ToUtf8();
  }

  struct Round {
    double in;
    int out;
  } rounds[] = {{10.5, 11}, {-10.5, -11}, {10.49, 10}, {-0.4, 0}, {NAN, 0}, {1e12, 2147483647}};
  for (const Round& c : rounds) EXPECT_EQ(JxRoundHalfAway(c.in), c.out) << c.in;

  Jx_Rect whole, range;
  MeasureRangeRTL(face, 0, -1, Jx_XString(u"abcd"), whole, 0, 0, 8, false);
  MeasureRangeRTL(face, 0, 3, Jx_XString(u"abcd"), range, 0, 0, 8, false);
  EXPECT_EQ(range, whole);
  MeasureRangeRTL(face, 1, 3, Jx_XString(u"abcd"), range, 0, 0, 8, false);
  Jx_Rect bc;
  MeasureLineInt(face, Jx_XString(u"bc"), bc, 0, 0, 8, 0);
  EXPECT_EQ(range, bc);
  // Ranges outside the text measure what lies inside it.
  MeasureRangeRTL(face, 2, 99, Jx_XString(u"abcd"), range, 0, 0, 8, false);
  MeasureLineInt(face, Jx_XString(u"cd"), bc, 0, 0, 8, 0);
  EXPECT_EQ(range, bc);
}

TEST(ShapedRunCacheTest, TextExtentLines) {
  const int H = LineHeight(Sans());
  struct Case {
    const char* name;
    const char16_t* text;
    int lineHeight;
    int lines;
  } cases[] = {
      {"one line", u"ab", -1, 1},
      {"CR LF", u"a\r\nb", -1, 2},
      {"LF CR", u"a\n\rb", -1, 2},
      {"mixed endings cut by position", u"a\nb\r\nc", -1, 3},
      {"CR alone stays in its line, as drawn", u"a\rb", -1, 1},
      {"final break leaves an empty line", u"a\n", -1, 2},
      {"empty text", u"", -1, 1},
      {"fixed line height", u"a\r\nb", 20, 2},
  };
  for (const Case& c : cases) {
    Jx_Rect out{1, 2, 3, 4};
    Jx_SkTextUtil::GetTextExtent(Sans(), nullptr, &out, Jx_XString(c.text), 0, c.lineHeight, 0, 0, 8, 0);
    EXPECT_EQ(out.bottom, c.lines * (c.lineHeight >= 0 ? c.lineHeight : H)) << c.name;
    EXPECT_EQ(out.left, 0);
    EXPECT_EQ(out.top, 0);
  }
  Jx_Rect out;
  Jx_SkTextUtil::GetTextExtent(Sans(), nullptr, &out, Jx_XString(u"a\r\nbbb"), 0, -1, 0, 0, 8, 0);
  EXPECT_EQ(out.right, static_cast<int>(std::ceil(Width(Sans(), u"bbb"))));
  Jx_RectF outF;
  Jx_SkTextUtil::GetTextExtent(Sans(), nullptr, &outF, Jx_XString(u"a\nb"), 0, -1, 0, 0, 8, 0);
  EXPECT_EQ(outF.bottom, 2 * H);

  Jx_SkTextUtil::GetTextExtentRTL(Sans(), nullptr, &out, Jx_XString(u"a\nb\nc"), 0, 4, 0, 0, 8, 1);
  EXPECT_EQ(out.bottom, 3 * (H + 4) - 4);
}

int Lines(const Jx_VGFontInfo& font, const char16_t* text, int boxWidth, unsigned option, float* width = nullptr,
          int left = 0) {
  const Jx_Rect box{left, 0, left + boxWidth, 100};
  float w = 0;
  const int n = MeasureWrappedLine(font, Jx_XString(text), &box, w, option, 0, 0, 8, 0);
  if (width) *width = w;
  return n;
}

TEST(ShapedRunCacheTest, Wrapping) {
  const double syllable = Width(Korean(), u"\uD55C");
  const int threeSyllables = static_cast<int>(3 * syllable + 1);
  const double word = Width(Sans(), u"aaaa");
  const int twoWords = static_cast<int>(Width(Sans(), u"aaaa aaaa") + 1);
  struct Case {
    const char* name;
    Jx_VGFontInfo font;
    const char16_t* text;
    int box;
    unsigned option;
    int lines;
  } cases[] = {
      {"no option", Sans(), u"aaaa aaaa aaaa", 10, 0, 1},
      {"wrap_line", Sans(), u"aaaa aaaa aaaa", 10, 0x10, 1},
      {"wrap_word at words", Sans(), u"aaaa aaaa aaaa", twoWords, 0x20, 2},
      {"wrap_english hangul per syllable", Korean(), u"\uD55C\uAE00\uD55C\uAE00\uD55C\uAE00", threeSyllables, 0x40, 2},
      {"wrap_both keeps hangul words", Korean(), u"\uD55C\uAE00 \uD55C\uAE00\uD55C", threeSyllables, 0x80, 2},
      {"one cluster wider than the box", Sans(), u"W", 1, 0x40, 1},
      {"every cluster wider than the box", Sans(), u"WWW", 1, 0x20, 3},
      {"box of width 0", Sans(), u"WWW", 0, 0x80, 3},
  };
  for (const Case& c : cases) EXPECT_EQ(Lines(c.font, c.text, c.box, c.option), c.lines) << c.name;

  // A box whose left is -1 has no width.
  EXPECT_EQ(Lines(Sans(), u"aaaa aaaa aaaa", 10, 0x20, nullptr, -1), 1);
  // The width out is the widest line.
  float width = 0;
  EXPECT_EQ(Lines(Sans(), u"aaaa aaaa aaaa", twoWords, 0x40, &width), 2);
  EXPECT_GE(width, 2 * word);
  EXPECT_LE(width, twoWords);
  // A very long line without breaks ends, one cluster per line at worst.
  std::u16string longLine(5000, u'x');
  EXPECT_EQ(Lines(Sans(), longLine.c_str(), 1, 0x20), 5000);
}

// At exit the faces go, and the runs that point at them with them; both
// come back on the next request.
TEST(ShapedRunCacheTest, ExitReleaseEmptiesBothCaches) {
  Jx_RectF before;
  Jx_SkTextUtil::GetTextExtentF(Sans(), before, Jx_XString(u"release"), 0, 0, 8, 0);
  EXPECT_GT(ShapedRunCache::GetCount(), 0);
  Jx_VGFontFace::FreeFontManager();
  Jx_SkTextUtil::FreeRunManager();
  EXPECT_EQ(ShapedRunCache::GetCount(), 0);
  Jx_RectF after;
  Jx_SkTextUtil::GetTextExtentF(Sans(), after, Jx_XString(u"release"), 0, 0, 8, 0);
  EXPECT_EQ(after, before);
}

}  // namespace
