// Font information and the performance counter.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "basic/jx_perfcounter.h"
#include "basic/jx_vgfontinfo.h"

namespace {

// Checks how font records turn sizes into heights, compare, hash and split their face lists, and
// how the performance counter reports time. The height table and the normaliser are static, shared
// by all records, so the fixture resets the table before each of its tests and the normaliser test
// removes its own callback. The counter test stands apart and needs no fixture.
class VGFontInfoTest : public ::testing::Test {
 protected:
  void SetUp() override { Jx_VGFontInfo::ResetDesignFontHeightTable(); }
};

TEST_F(VGFontInfoTest, HeightsFromPointsAndPixels) {
  struct Case {
    int size;
    int height;
  };
  // Positive sizes are points, turned into negative pixels by 96/72 and cut toward zero: 1 gives
  // 1.33, hence -1, and 255 gives -340. Zero and negative sizes pass unchanged.
  const Case cases[] = {{12, -16}, {9, -12}, {0, 0}, {-16, -16}, {1, -1}, {255, -340}, {300, -400}};
  for (const Case& c : cases) {
    EXPECT_EQ(Jx_VGFontInfo::GetFontHeight(c.size), c.height) << c.size;
    EXPECT_EQ(Jx_VGFontInfo(Jx_XString(u"Verdana"), c.size, 0).m_nHeight, c.height) << c.size;
  }
}

TEST_F(VGFontInfoTest, CopyConvertsAPositiveHeightAssignmentDoesNot) {
  Jx_VGFontInfo points(Jx_XString(u"Arial"), 0, 0);
  points.m_nHeight = 12;  // not converted yet
  Jx_VGFontInfo copied(points);
  // The copy constructor treats a positive height as points still to be converted, so 12 becomes
  // -16; assignment below copies the 12 as it is.
  EXPECT_EQ(copied.m_nHeight, -16);
  EXPECT_EQ(copied.m_strFaceName.GetHeap(), points.m_strFaceName.GetHeap());
  Jx_VGFontInfo assigned;
  assigned = points;
  EXPECT_EQ(assigned.m_nHeight, 12);
  // Without a normaliser both lists share the face-list block: two
  // references in each of the three records.
  EXPECT_EQ(points.m_strFaceName.GetHeap()->GetRefCount(), 6);
}

TEST_F(VGFontInfoTest, HashAndEqualityIgnoreTheNormalisedList) {
  Jx_VGFontInfo a(Jx_XString(u"Arial"), 12, JX_FONT_BOLD);
  Jx_VGFontInfo b(Jx_XString(u"Arial"), 12, JX_FONT_BOLD);
  b.m_strNormalizedFaceName = Jx_XString(u"Liberation Sans");
  EXPECT_TRUE(a.IsEqual(b));
  EXPECT_EQ(a.Hash(), b.Hash());
  uint32_t h = 5381;
  for (char16_t c : std::u16string_view(u"Arial")) h = h * 33 + c;
  // The height and flags are mixed in as one last step: -16 shifted left by four is 0xFFFFFF00,
  // and the bold bit makes it 0xFFFFFF01. Unsigned arithmetic lets the hash wrap.
  EXPECT_EQ(a.Hash(), h * 33 + ((static_cast<uint32_t>(-16) << 4) | 1u));
  Jx_VGFontInfo none;
  EXPECT_EQ(none.Hash(), 0u);
  Jx_VGFontInfo empty;
  empty.m_strFaceName = Jx_XString(u"");
  EXPECT_TRUE(none.IsEqual(empty));  // no block equals empty
  b.m_nFlags = JX_FONT_ITALIC;
  EXPECT_FALSE(a.IsEqual(b));
}

TEST_F(VGFontInfoTest, FaceNamesFromTheNormalisedList) {
  Jx_VGFontInfo two(Jx_XString(u"Arial,Verdana"), 10, 0);
  EXPECT_EQ(two.GetFaceName(0), u"Arial");
  EXPECT_EQ(two.GetFaceName(1), u"Verdana");
  // An index outside the list returns the whole list, not an empty name.
  EXPECT_EQ(two.GetFaceName(2), u"Arial,Verdana");
  EXPECT_EQ(two.GetFaceName(-1), u"Arial,Verdana");
  Jx_VGFontInfo one(Jx_XString(u"Verdana"), 10, 0);
  for (int i : {-1, 0, 1, 5}) EXPECT_EQ(one.GetFaceName(i), u"Verdana");
  Jx_VGFontInfo leading(Jx_XString(u",x"), 10, 0);  // no "," after the first character
  EXPECT_EQ(leading.GetFaceName(1), u",x");
}

Jx_XString UpperCaseNormalizer(const Jx_XString& faces, int) {
  // Works on a copy, as the caller's own list must keep its case; the test below expects "mono"
  // beside "MONO".
  Jx_XString s = faces;
  s.MakeUpper();
  return s;
}

TEST_F(VGFontInfoTest, NormaliserRunsOnConstructionAndFaceChange) {
  Jx_VGFontInfo::SetNormalizer(UpperCaseNormalizer);
  Jx_VGFontInfo f(Jx_XString(u"serif"), 10, 0);
  EXPECT_EQ(f.m_strNormalizedFaceName, u"SERIF");
  f.SetFontFaceName(Jx_XString(u"mono"));
  EXPECT_EQ(f.m_strFaceName, u"mono");
  EXPECT_EQ(f.m_strNormalizedFaceName, u"MONO");
  // Left in place, the callback would alter every font built later in the process. The checks
  // above are EXPECT, so a failure still reaches this line.
  Jx_VGFontInfo::SetNormalizer(nullptr);
}

TEST_F(VGFontInfoTest, DefaultFont) {
  const Jx_VGFontInfo& font = Jx_VGFontInfo::GetDefault();
  EXPECT_EQ(&font, &Jx_VGFontInfo::GetDefault());
  EXPECT_EQ(font.m_strFaceName.ToUtf8(), "Verdana");
  EXPECT_EQ(font.m_nHeight, Jx_VGFontInfo::GetFontHeight(12));
  EXPECT_EQ(font.m_nFlags, 0u);
}

TEST(PerformanceCounterTest, TicksAndDisplayLines) {
  Jx_PerformanceCounter c;
  EXPECT_EQ(c.m_nFrequency, 1000000000);
  // Milliseconds on the clock's own time base, not since the start.
  const auto before = static_cast<uint32_t>(Jx_PerformanceCounter::QueryCounter() / 1000000);
  // Taken between two direct readings, divided from nanoseconds to milliseconds, so the tick must
  // lie between them.
  const uint32_t tick = c.GetHighResTick();
  const auto after = static_cast<uint32_t>(Jx_PerformanceCounter::QueryCounter() / 1000000);
  EXPECT_LE(before, tick);
  EXPECT_LE(tick, after);
  EXPECT_EQ(&Jx_PerformanceCounter::GetGlobalCounter(), &Jx_PerformanceCounter::GetGlobalCounter());

  // The display lines go to the standard output with the console flag.
  c.EnableConsole(1);
  testing::internal::CaptureStdout();
  c.DisplayText(Jx_XString(u""));
  c.DisplayText(Jx_XString(u"100%s"));  // a label is never a format
  c.DisplayElapsedTime(Jx_XString(u"step"));
  c.Reset();
  c.DisplayFPSWithReset(Jx_XString(u"frames"));  // right after a reset: a huge rate
  const std::string out = testing::internal::GetCapturedStdout();
  // The empty label still prints its newline, so the first seven characters are that newline, the
  // five of "100%s" and another newline.
  EXPECT_EQ(out.substr(0, 7), "\n100%s\n");
  EXPECT_NE(out.find(" sec] : step\n"), std::string::npos);
  EXPECT_NE(out.find(" fps] : frames\n"), std::string::npos);
}

}  // namespace
