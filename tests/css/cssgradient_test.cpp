/*
 * Tests gradients, their single colour stops, and the brushes and fill styles that combine a
 * gradient with a plain colour. Gradient text is parsed, its flags are compared, and the printed
 * form is parsed and printed again to show that it no longer changes. The direction bits in those
 * flags also serve as the mode for a single stop, where they select the axis and the sense of its
 * percentage. Middle stops sit behind a pointer owned by the record, so copying, clearing and
 * parsing again are tested for ownership. A brush collects values over several calls, which makes
 * the order of calls matter.
 */
#include <gtest/gtest.h>

#include <string>

#include "css/jx_cssbrush.h"
#include "css_test_util.h"

namespace {

// Drops the printer's result; a record that cannot be printed shows up as an empty string.
std::string Print(JX_CSS_GRADIENT_INFO& info) {
  Jx_XString out;
  _ToStrCSSValueGradient(info, out, nullptr, -1, 0, 0);
  return out.ToUtf8();
}

TEST(CSSGradient, ParsesAndPrintsBack) {
  struct Case {
    const char* text;
    int result;
    // The bits add up: "to left top" with three stops is 0x0300 for the direction, 0x0080 for
    // middle stops and 0x0001 for linear, together 0x0381. Flags 0 with result 1 means the text
    // parsed but its gradient word was not recognised, as with "conic-gradient" or the mixed-case
    // "Linear-Gradient".
    int32_t flags;
    const char* printed;
  } cases[] = {
      {"linear-gradient(to right, red, blue)", 1, 0x0801, "linear-gradient(to right,red,blue)"},
      {"linear-gradient(red, blue)", 1, 0x0001, "linear-gradient(red,blue)"},
      {"linear-gradient(red, yellow, blue)", 1, 0x0081, "linear-gradient(red,yellow,blue)"},
      {"linear-gradient(to left top, red, #00ff00, blue 90%)", 1, 0x0381,
       "linear-gradient(to left top,red,#00ff00,blue 90%)"},
      // The angle, centre and size survive the stops' parses.
      {"linear-gradient(45deg, red, blue)", 1, 0x2001, "linear-gradient(45deg,red,blue)"},
      {"linear-gradient(45deg, red 10%, blue 90%)", 1, 0x2001, "linear-gradient(45deg,red 10%,blue 90%)"},
      {"radial-gradient(circle at center, red, blue)", 1, 0x4002, "radial-gradient(circle at center,red,blue)"},
      {"radial-gradient(circle, red, blue)", 1, 0x4002, "radial-gradient(circle,red,blue)"},
      {"radial-gradient(ellipse closest-side at 30% 40%, red, blue)", 1, 0x8502,
       "radial-gradient(closest-side ellipse at 30% 40%,red,blue)"},
      {"radial-gradient(40px 20px at left top, red, blue)", 1, 0x0002,
       "radial-gradient(40px 20px at left top,red,blue)"},
      {"repeating-linear-gradient(red 0%, blue 10%)", 1, 0x0011, "repeating-linear-gradient(red 0%,blue 10%)"},
      {"linear-gradient(rgb(1, 2, 3) 20%, blue)", 1, 0x0001, "linear-gradient(rgb(1,2,3) 20%,blue)"},
      {"linear-gradient(red, yellow, lime, blue)", 1, 0x0081, "linear-gradient(red,yellow,lime,blue)"},
      {"conic-gradient(red, blue)", 1, 0x0000, ""},
      {"linear-gradient(red, nocolour)", 0, 0x0000, ""},
      {"linear-gradient(red, blue", 0, 0x0000, ""},
      {"linear-gradient()", 0, 0x0000, ""},
      {"LINEAR-GRADIENT(red, blue)", 1, 0x0001, "linear-gradient(red,blue)"},
      {"Linear-Gradient(red, blue)", 1, 0x0000, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Left to its constructor and not filled with a byte pattern, because the parser frees the
    // stops a record already holds and would follow a garbage pointer.
    JX_CSS_GRADIENT_INFO info;
    EXPECT_EQ(_ParseCSSValueGradient(info, X(c.text), nullptr, -1, 0, 0), c.result);
    // A parsed gradient keeps its angle, centre and size apart from its stops.
    EXPECT_EQ(info.flags & JX_CSS_GRADIENT_SHAPE, c.result ? JX_CSS_GRADIENT_SHAPE : 0);
    // The shape bit is masked out, so the table leaves it out; the check above expects it after
    // each successful parse, even where no form was recognised.
    EXPECT_EQ(info.flags & ~JX_CSS_GRADIENT_SHAPE, c.flags);
    std::string printed = Print(info);
    EXPECT_EQ(printed, c.printed);
    // Refused and unprintable rows both end here, having no text to parse again.
    if (printed.empty()) continue;
    // The second print is compared with the first and not with the input, since printing reorders
    // and tightens the text: "ellipse closest-side" becomes "closest-side ellipse".
    JX_CSS_GRADIENT_INFO again;
    EXPECT_EQ(_ParseCSSValueGradient(again, X(printed.c_str()), nullptr, -1, 0, 0), 1);
    EXPECT_EQ(Print(again), printed);
  }
}

TEST(CSSGradient, PresetsAndStopPositions) {
  JX_CSS_GRADIENT_INFO info;
  _ParseCSSValueGradient(info, X("linear-gradient(to right, red, blue)"), nullptr, -1, 0, 0);
  // Colour-only stops keep the preset line, with no position of their own.
  EXPECT_EQ(info.start.posKind, JX_CSS_STOPPOS_NONE);
  // "to right" runs along the middle of the box, from x 0 to x 100 at y 50.
  EXPECT_EQ(info.start.position.point.x.value, 0);
  EXPECT_EQ(info.start.position.point.y.value, 50);
  EXPECT_EQ(info.end.position.point.x.value, 100);

  // Parses into the same record, so the points of the previous direction must be replaced: without
  // a direction the line runs downwards, from y 0 to y 100.
  _ParseCSSValueGradient(info, X("linear-gradient(red, blue)"), nullptr, -1, 0, 0);
  EXPECT_EQ(info.start.position.point.y.value, 0);
  EXPECT_EQ(info.end.position.point.y.value, 100);

  // A stop of 30% along the line, by direction.
  struct Stop {
    int mode;
    int32_t x, y;
    // 1 when the percentage lies on x, 2 when it lies on y; the other coordinate stays at 50.
    uint32_t flags;
  } stops[] = {{0x0801, 30, 50, 1}, {0x0201, 70, 50, 1}, {0x0001, 50, 30, 2}, {0x0101, 50, 70, 2}};
  // Leftward and upward lines count from the far edge: with mode 0x0201, 30% is stored as x = 100
  // - 30 = 70.
  for (const Stop& s : stops) {
    SCOPED_TRACE(s.mode);
    JX_CSS_GRADIENTELEM_INFO stop{};
    EXPECT_EQ(_ParseCSSValueGradientElem(stop, X("red 30%"), nullptr, -1, u' ', s.mode), 1);
    EXPECT_EQ(stop.posKind, JX_CSS_STOPPOS_POINT);
    EXPECT_EQ(stop.position.point.x.value, s.x);
    EXPECT_EQ(stop.position.point.y.value, s.y);
    EXPECT_EQ(stop.position.point.flags, s.flags);
    Jx_XString out;
    // The printer needs the mode used for parsing, as only the direction tells it that a stored 70
    // stands for 30%.
    _ToStrCSSValueGradientElem(stop, out, nullptr, -1, 0, s.mode);
    EXPECT_EQ(out.ToUtf8(), "red 30%");
  }
  JX_CSS_GRADIENTELEM_INFO stop{};
  EXPECT_EQ(_ParseCSSValueGradientElem(stop, X("re"), nullptr, -1, u' ', 0), 0);
  EXPECT_EQ(_ParseCSSValueGradientElem(stop, X("red 1% 2% 3%"), nullptr, -1, u' ', 0), 0);
}

TEST(CSSGradient, CopiesOwnTheirMiddleStops) {
  JX_CSS_GRADIENT_INFO a;
  _ParseCSSValueGradient(a, X("linear-gradient(red, yellow, lime, aqua, blue)"), nullptr, -1, 0, 0);
  // The first and last of the five stops live in start and end, which leaves three for the middle
  // array.
  ASSERT_EQ(a.middleCount, 3);
  ASSERT_NE(a.middle, nullptr);
  JX_CSS_GRADIENT_INFO b(a);
  EXPECT_NE(a.middle, b.middle);
  // Clearing the source before printing the copy matters: if both shared one array, b would now be
  // reading freed stops.
  a.Clear();
  EXPECT_EQ(Print(b), "linear-gradient(red,yellow,lime,aqua,blue)");
  // Parsing over a record with stops frees them first.
  _ParseCSSValueGradient(b, X("linear-gradient(red, blue)"), nullptr, -1, 0, 0);
  EXPECT_EQ(b.middle, nullptr);
}

TEST(CSSBrush, ColourAndGradient) {
  struct Case {
    const char* text;
    int result;
    int32_t flags;
  } cases[] = {
      {"red", 1, 0x1},
      {"#123456", 1, 0x1},
      {"linear-gradient(red, blue)", 1, 0x2},
      {"repeating-radial-gradient(red, blue)", 1, 0x2},
      {"url(a.png)", 0, 0},
      {"#zz-not-a-colour", 0, 0},
      {"rd", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The parser adds to what the brush already holds, so each row needs an empty one; a brush
    // reused after "red" would refuse "#123456".
    JX_CSS_BRUSH_INFO brush{};
    EXPECT_EQ(_ParseCSSValueBrush(brush, X(c.text), nullptr, -1, 0, 0), c.result);
    EXPECT_EQ(brush.flags, c.flags);
  }
  // One brush takes a colour, refuses a second and still accepts a gradient. The refused "blue"
  // leaves "red" in place, as the printed text shows.
  JX_CSS_BRUSH_INFO brush{};
  EXPECT_EQ(_ParseCSSValueBrush(brush, X("red"), nullptr, -1, 0, 0), 1);
  EXPECT_EQ(_ParseCSSValueBrush(brush, X("blue"), nullptr, -1, 0, 0), 0);  // one colour only
  EXPECT_EQ(_ParseCSSValueBrush(brush, X("linear-gradient(red, blue)"), nullptr, -1, 0, 0), 1);
  Jx_XString out;
  EXPECT_EQ(_ToStrCSSValueBrush(brush, out, nullptr, -1, 0, 0), 1);
  // The gradient is printed first although the colour was parsed first.
  EXPECT_EQ(out.ToUtf8(), "linear-gradient(red,blue) red");
  JX_CSS_BRUSH_INFO empty{};
  EXPECT_EQ(_ToStrCSSValueBrush(empty, out, nullptr, -1, 0, 0), 0);
}

// A fill style is a list of items in either order, and the spaces inside a gradient's parentheses
// do not split it. One good item at the front is enough for success: "red bogus" keeps the colour,
// while "bogus red" fails with flags 0 and its colour is not taken.
TEST(CSSFillStyle, Items) {
  struct Case {
    const char* text;
    int result;
    int32_t flags;
  } cases[] = {
      {"red linear-gradient(red, blue)", 1, 0x3},
      {"linear-gradient(red, blue) red", 1, 0x3},
      {"red", 1, 0x1},
      {"red bogus", 1, 0x1},
      {"bogus red", 0, 0},
      {"", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    JX_CSS_FILLSTYLE_INFO fill{};
    EXPECT_EQ(_ParseCSSValueFillStyle(fill, X(c.text), nullptr, -1, 0, 0), c.result);
    EXPECT_EQ(fill.flags, c.flags);
  }
}

}  // namespace
