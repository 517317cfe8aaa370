// The text context: line lengths, sub-line breaks under each wrap flag,
// sub-line metrics with decorations, lazy layout and alignment, measured
// with a pinned font.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "text/jx_sktextutil.h"
#include "text/jx_textcontext.h"
#include "text_test_util.h"

namespace {

// The font is monospaced, so the tests can state widths of Latin text as multiples of one letter's
// width.
Jx_VGFontInfo Mono(int height = -16, int flags = 0) {
  return Jx_VGFontInfo(Jx_XString(u"DejaVu Sans Mono"), height, flags);
}

double HeightOf(const Jx_VGFontInfo& font) {
  double h = 0;
  Jx_SkTextUtil::GetTextMetrics(font, &h, nullptr, nullptr, nullptr);
  return h;
}

double WidthOf(const char16_t* text, const Jx_VGFontInfo& font = Mono()) {
  Jx_RectF r;
  Jx_SkTextUtil::GetTextExtentF(font, r, Jx_XString(text), 0, 0, 8, 0);
  return r.right - r.left;
}

// Only sets fields and lays nothing out. Tests that read line or sub-line entries call it before
// SetString, so that the rectangle, font and wrap flags are in place when the text is laid out.
void Prepare(Jx_TextContext& c, double width, int wrap, double height = 400) {
  c.m_BaseFont = Mono();
  c.m_rcLayout = {0, 0, width, height};
  c.m_nWrapFlags = wrap;
}

std::vector<int> Lines(const Jx_TextContext& c) {
  std::vector<int> out;
  for (int i = 0; i < c.GetLineCount(); ++i) out.push_back(c.m_LineLengths[i]);
  return out;
}

// Empty both for a line without an entry and for an entry not yet laid out, whose nSubLines is 0.
std::vector<int> SubLines(const Jx_TextContext& c, int line = 0) {
  std::vector<int> out;
  const _JX_TEXTLINE_INDEX* e = c.GetTextLineIndex(line);
  if (e)
    for (int j = 0; j < e->nSubLines; ++j) out.push_back(e->lengths[j]);
  return out;
}

TEST(TextContextTest, LinesAreCutAfterEachLineFeed) {
  const struct {
    const char16_t* text;
    int decorate;
    const char* display;
    // Lengths include the line end. A lone LF is stored as CR LF, so "ab\nc" gives 2 + 2 = 4 and
    // then 1; a text that ends in a line feed has one more line of length 0.
    std::vector<int> lines;
  } cases[] = {
      {u"ab\nc", 0, "ab\r\nc", {4, 1}},
      {u"ab\nc", 1, "ab\r\nc", {4, 1}},
      {u"ab\r\n", 0, "ab\r\n", {4, 0}},
      {u"a\r\r\nb", 1, "a\r\nb", {3, 1}},  // markup loses its CRs first
      {u"x&lt;y&gt;&amp;;", 0, "x<y>&", {5}},
      {u"<b v='1'>a&lt;</b>\nz", 1, "a<\r\nz", {4, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.display);
    Jx_TextContext context;
    Prepare(context, 200, 0);
    context.SetString(Jx_XString(c.text), c.decorate, 1);
    EXPECT_EQ(context.m_strDisplayText.ToUtf8(), c.display);
    EXPECT_EQ(Lines(context), c.lines);
    EXPECT_EQ(context.GetStartLineLength(1), c.lines[0]);
    // Line -1 asks for the total over all lines, which must cover the display text exactly.
    EXPECT_EQ(context.GetTotalLineLength(-1), context.m_strDisplayText.GetLength());
    Jx_DecoratedXString line;
    ASSERT_EQ(context.GetLine(0, line), 1);
    EXPECT_EQ(line.GetText().GetLength(), c.lines[0]);
    EXPECT_EQ(line.GetDecorated(), 0);
    EXPECT_EQ(context.GetLine(int(c.lines.size()), line), 0);
  }
  // An empty text with clear: one empty line; without clear the old text stays.
  Jx_TextContext context;
  Prepare(context, 200, 0);
  context.SetString(Jx_XString(u"abc"), 0, 1);
  context.SetString(Jx_XString(u""), 0, 0);
  EXPECT_EQ(Lines(context), std::vector<int>{3});
  context.SetString(Jx_XString(u""), 0, 1);
  EXPECT_EQ(Lines(context), std::vector<int>{0});
  EXPECT_EQ(context.GetTextLineIndex(1), nullptr);
  // The text holds three CRs and three LFs but only two CR LF pairs, and the answer is 2.
  EXPECT_EQ(Jx_TextContext::CountReturnChar(Jx_XString(u"a\r\nb\r\r\n\n")), 2);
}

TEST(TextContextTest, SubLinesBreakAsTheWrapFlagsSay) {
  const double cw = WidthOf(u"a");
  const double wide = WidthOf(u"\u4E2D");
  ASSERT_GT(cw, 0);
  ASSERT_GT(wide, 0);
  // The half character and the extra pixel keep the limit away from a whole number of characters,
  // so rounding in the measured widths cannot move a break.
  const double five = cw * 5.5 + 1;  // five characters fit, six do not
  // Room for "a " and two wide characters, but not for the third.
  const double twoWide = 2 * cw + 2.5 * wide + 1;
  const struct {
    const char* name;
    const char16_t* text;
    // With 0x80 "aaa bbb" overflows at its sixth character and goes back to just after the space,
    // giving 4 and 3; with 0x20 it is cut where it overflows, giving 5 and 2. Even when nothing
    // fits, a sub-line takes one whole character, so layout always moves on.
    int wrap;
    double width;
    std::vector<int> subLines;
  } cases[] = {
      {"word wrap backs up to the space", u"aaa bbb", 0x80, five, {4, 3}},
      {"character wrap fills the line", u"aaa bbb", 0x20, five, {5, 2}},
      {"a long word breaks where it overflows", u"aaaaaaaa", 0x80, five, {5, 3}},
      {"wrapping off", u"aaa bbbbbbbbb", 0, five, {13}},
      {"line feeds only", u"aaa bbbbbbbbb", 0x10, five, {13}},
      {"any wide character may begin a line", u"a \u4E2D\u4E2D\u4E2D", 0x40, twoWide, {4, 1}},
      {"only a wide character after a narrow one", u"a \u4E2D\u4E2D\u4E2D", 0x80, twoWide, {2, 3}},
      {"a rectangle narrower than a character", u"abc", 0x20, 0.5, {1, 1, 1}},
      {"a surrogate pair stays whole", u"a\U0001F600b", 0x20, 1, {1, 2, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Jx_TextContext context;
    Prepare(context, c.width, c.wrap);
    context.SetString(Jx_XString(c.text), 0, 1);
    EXPECT_EQ(SubLines(context), c.subLines);
    // Counts sub-lines, not line feeds: a single line that wraps is already multi-line.
    EXPECT_EQ(context.CheckMultiLine(), c.subLines.size() > 1 ? 1 : 0);
  }
  // Widths: the sub-line's characters up to the break.
  Jx_TextContext context;
  Prepare(context, five, 0x80);
  context.SetString(Jx_XString(u"aaa bbb\nx"), 0, 1);
  const _JX_TEXTLINE_INDEX* e = context.GetTextLineIndex(0);
  ASSERT_EQ(e->nSubLines, 2);
  // The space at the break counts towards the width of the sub-line it ends.
  EXPECT_NEAR(e->widths[0], 4 * cw, 0.01);
  // The CR LF belongs to this sub-line's length, 5, but adds nothing to its width.
  EXPECT_NEAR(e->widths[1], 3 * cw, 0.01);
  EXPECT_EQ(SubLines(context, 0), (std::vector<int>{4, 5}));  // the last holds the CR LF
  int sub = -1;
  // The second sub-line starts at index 4, so 5 lies in it, while 3, the space, is still the last
  // character of the first.
  context.GetSubLineFromIndex(5, 0, sub);
  EXPECT_EQ(sub, 1);
  context.GetSubLineFromIndex(3, 0, sub);
  EXPECT_EQ(sub, 0);
}

TEST(TextContextTest, DecorationsGiveEachCharacterItsFontAndColour) {
  // The base is bold so that the cases can show markup taking a flag away as well as adding one.
  const Jx_VGFontInfo base = Mono(-16, JX_FONT_BOLD);
  const struct {
    const char16_t* markup;
    // Positive sizes are points at 96 dpi: 300 x 96 / 72 = 400, stored as -400. Negative sizes are
    // taken as pixel heights unchanged, and values too large either way are limited to -65535.
    int height;
    uint32_t flags;
    Jx_Colorref colour;
    // 1 when the markup sets font or colour, even to a value that cannot be read as a colour; the
    // link, ds and foc tags leave both alone and give 0.
    int applied;
  } cases[] = {
      {u"<fs v='30'>x</fs>", Jx_VGFontInfo::GetFontHeight(30), JX_FONT_BOLD, 0xff000000, 1},
      {u"<fs v='300'>x</fs>", -400, JX_FONT_BOLD, 0xff000000, 1},
      {u"<fs v='-20'>x</fs>", -20, JX_FONT_BOLD, 0xff000000, 1},
      {u"<fs v='99999999999'>x</fs>", -65535, JX_FONT_BOLD, 0xff000000, 1},
      {u"<fs v='-99999999999'>x</fs>", -65535, JX_FONT_BOLD, 0xff000000, 1},
      {u"<fc v='#00ff00'>x</fc>", -16, JX_FONT_BOLD, 0xff00ff00, 1},
      {u"<fc v='nonsense'>x</fc>", -16, JX_FONT_BOLD, 0, 1},
      {u"<b v='0'>x</b>", -16, 0, 0xff000000, 1},
      {u"<i v='true'>x</i>", -16, JX_FONT_BOLD | JX_FONT_ITALIC, 0xff000000, 1},
      {u"<u v='1'><s v='yes'>x</s></u>", -16, JX_FONT_BOLD | JX_FONT_UNDERLINE | JX_FONT_STRIKEOUT, 0xff000000, 1},
      {u"<l v='http://x/'>x</l>", -16, JX_FONT_BOLD, 0xff000000, 0},
      {u"<ds v='1'><foc v='1'>x</foc></ds>", -16, JX_FONT_BOLD, 0xff000000, 0},
      {u"x", -16, JX_FONT_BOLD, 0xff000000, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Jx_XString(c.markup).ToUtf8());
    Jx_TextContext context;
    context.SetString(Jx_XString(c.markup), 1, 1);
    Jx_DecorateDataArray records;
    EXPECT_EQ(context.ApplyDecorateInfo(records, base, 0xff000000, 1, 1), c.applied);
    EXPECT_EQ(context.m_CurFont.m_nHeight, c.height);
    EXPECT_EQ(context.m_CurFont.m_nFlags, c.flags);
    EXPECT_EQ(context.m_CurColor, c.colour);
    double h = 0, a = 0, d = 0, l = 0;
    context.GetTextLineHeight(&h, &a, &d, &l);
    // Must hold for the limited height of -65535 too.
    EXPECT_TRUE(std::isfinite(h) && std::isfinite(a) && std::isfinite(d) && std::isfinite(l));
  }
  // A face list from markup replaces the base's.
  Jx_TextContext context;
  context.SetString(Jx_XString(u"a<ff v='DejaVu Serif'>b</ff>"), 1, 1);
  Jx_DecorateDataArray records;
  // Characters are counted from 1, so 2 is the b inside the tag. Asking for 1 afterwards gives the
  // base's face again: each call starts from the base passed in, not from what the last call left.
  context.ApplyDecorateInfo(records, base, 0xff000000, 2, 1);
  EXPECT_EQ(context.m_CurFont.m_strFaceName.ToUtf8(), "DejaVu Serif");
  context.ApplyDecorateInfo(records, base, 0xff000000, 1, 1);
  EXPECT_EQ(context.m_CurFont.m_strFaceName.ToUtf8(), "DejaVu Sans Mono");
  // Runs of equal decoration.
  Jx_DecorateDataArray first, second;
  context.DecorateGetValue(1, first);
  context.DecorateGetValue(2, second);
  EXPECT_EQ(context.EqualDecorateList(&first, &first), 1);
  EXPECT_EQ(context.EqualDecorateList(&first, &second), 0);
  Jx_DecorateDataArray none;
  // Two empty lists do not count as equal, although a filled list equals itself.
  EXPECT_EQ(context.EqualDecorateList(&none, &none), 0);
}

TEST(TextContextTest, ATallerCharacterRaisesItsSubLine) {
  const double normal = HeightOf(Mono());
  const double tall = HeightOf(Mono(Jx_VGFontInfo::GetFontHeight(30)));
  // The gap makes sure that a sub-line given the wrong one of the two heights fails the
  // comparisons below.
  ASSERT_GT(tall, normal + 5);
  const double cw = WidthOf(u"a");
  {
    Jx_TextContext context;
    Prepare(context, 300, 0);
    context.SetString(Jx_XString(u"ab<fs v='30'>c</fs>d"), 1, 1);
    EXPECT_DOUBLE_EQ(context.GetSubLineHeight(0, 0), tall);
  }
  {
    // The tall character begins the second sub-line: the first keeps the
    // height it had before.
    Jx_TextContext context;
    // Five letters fill the first sub-line, so the tall b has to open the second.
    Prepare(context, cw * 5.5 + 1, 0x20);
    context.SetString(Jx_XString(u"aaaaa<fs v='30'>b</fs>c"), 1, 1);
    ASSERT_EQ(SubLines(context), (std::vector<int>{5, 2}));
    EXPECT_DOUBLE_EQ(context.GetSubLineHeight(0, 0), normal);
    EXPECT_DOUBLE_EQ(context.GetSubLineHeight(0, 1), tall);
    // Without a sub-line index the heights of all the line's sub-lines are added up.
    EXPECT_DOUBLE_EQ(context.GetSubLineHeight(0), normal + tall);
    EXPECT_DOUBLE_EQ(context.GetSubLineHeightSum2(0, 0), normal);
    EXPECT_DOUBLE_EQ(context.GetSubBeforeLineHeightDes(0, 1), context.GetSubLineHeightDes(0, 0));
  }
  {
    // A fixed line height counts once per sub-line.
    Jx_TextContext context;
    // Room for one character and a half, so each of the three letters gets its own sub-line.
    Prepare(context, cw * 1.5 + 1, 0x20);
    context.SetString(Jx_XString(u"abc"), 0, 1);
    context.SetLineHeight(20);
    ASSERT_EQ(context.GetSubLineCount(0), 3);
    EXPECT_DOUBLE_EQ(context.GetSubLineHeightSum(0, -1), 60);
    // -1 switches the fixed height off, and the measured font height counts again.
    context.SetLineHeight(-1);
    EXPECT_DOUBLE_EQ(context.GetSubLineHeightSum(0, -1), 3 * normal);
    EXPECT_DOUBLE_EQ(context.GetSubLineHeightSum(1, 1), 0);
  }
}

TEST(TextContextTest, LayoutIsLazyBeyondTheRectangle) {
  std::u16string text;
  // Every text piece ends in a line feed, so an empty last line follows: 100001 lines in all.
  for (int i = 0; i < 100000; ++i) text += u"line\n";
  Jx_TextContext context;
  Prepare(context, 200, 0, 100);
  context.SetString(Jx_XString(text.data(), int(text.size())), 0, 1);
  ASSERT_EQ(context.GetLineCount(), 100001);
  ASSERT_NE(context.GetTextLineIndex(100000), nullptr);
  EXPECT_EQ(context.GetTextLineIndex(1)->bBuilt, 1u);
  EXPECT_EQ(context.GetTextLineIndex(50000)->bBuilt, 0u);
  EXPECT_EQ(context.GetTextLineIndex(50000)->nSubLines, 0);
  EXPECT_EQ(context.GetTextLineIndex(100000)->bBuilt, 1u);  // the last line, for bottom alignment
  context.RebuildLineIndexAfter(50000, 0);
  EXPECT_EQ(context.GetTextLineIndex(50000)->bBuilt, 1u);
  EXPECT_EQ(context.GetTextLineIndex(50100)->bBuilt, 0u);

  // An edit that adds a line: entries follow the line lengths.
  Jx_TextContext edit;
  Prepare(edit, 200, 0);
  edit.SetString(Jx_XString(u"ab\ncd"), 0, 1);
  edit.m_strDisplayText = Jx_XString(u"ab\r\nx\r\ncd");
  edit.GetText() = edit.m_strDisplayText;
  edit.UpdateLineLengthAndIndex(1, 4, Jx_XString(u"x\r\n"));
  EXPECT_EQ(Lines(edit), (std::vector<int>{4, 3, 2}));
  ASSERT_NE(edit.GetTextLineIndex(2), nullptr);
  EXPECT_EQ(SubLines(edit, 1), std::vector<int>{3});
  EXPECT_EQ(SubLines(edit, 2), std::vector<int>{2});

  // No rectangle: nothing is laid out and the sums are 0.
  Jx_TextContext flat;
  Prepare(flat, 0, 0x80);
  flat.SetString(Jx_XString(u"a\nb"), 0, 1);
  // The entry exists even so; it is only left unbuilt.
  EXPECT_EQ(flat.GetTextLineIndex(0)->bBuilt, 0u);
  EXPECT_EQ(flat.GetSubLineHeightSum(0, -1), 0);
}

TEST(TextContextTest, LinesAreAlignedInTheRectangle) {
  Jx_TextContext context;
  Prepare(context, 200, 0);
  context.SetString(Jx_XString(u"ab"), 0, 1);
  const double h = context.GetSubLineHeight(0, 0), d = context.GetSubLineHeightDes(0, 0);
  const double a = context.GetSubLineHeightAsc(0, 0);
  const struct {
    int align;
    // In a rectangle 200 wide, a line of 50 starts at (200 - 50) / 2 = 75 when centred and at 150
    // when right-aligned. A line of 250 would start at -50, so it is held at the left edge.
    double width, x;
  } horizontal[] = {{0, 50, 0}, {4, 50, 75}, {8, 50, 150}, {8, 250, 0}};
  for (const auto& c : horizontal) {
    context.m_nAlignFlags = c.align;
    Jx_PointF origin;
    context.LineHAlign(c.width, origin);
    EXPECT_DOUBLE_EQ(origin.x, c.x) << c.align << " " << c.width;
  }
  // A single line exactly as tall as the rectangle, centred: y0 - descent.
  context.m_rcLayout = {0, 0, 200, h};
  const struct {
    int align;
    double y;
  } vertical[] = {{1, 10 - d}, {2, 10 - d}, {0, 10 + a - h}};
  for (const auto& c : vertical) {
    context.m_nAlignFlags = c.align;
    // LineVAlign shifts the value passed in, so the starting 10 shows up in each expected result.
    double y = 10;
    context.LineVAlign(y);
    EXPECT_NEAR(y, c.y, 1e-9) << c.align;
  }
}

}  // namespace
