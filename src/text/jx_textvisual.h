// Where the characters of one line stand once it is shaped and put in
// visual order: the box of every character cluster, the caret position of
// every logical index, the index under a point, visual caret moves and the
// boxes that cover a logical range. Text in both directions reads from the
// same shaped runs that draw it.
#ifndef JX_TEXTVISUAL_H
#define JX_TEXTVISUAL_H

#include <cstdint>
#include <utility>
#include <vector>

#include "basic/jx_vgfontinfo.h"
#include "basic/jx_xstring.h"

struct Jx_VisualLine {
  // Per UTF-16 unit of the line: the left and right edges (from the line's
  // pen origin) of the glyphs of its cluster, and its embedding level.
  // Units of one cluster share the cluster's values; a ligature's box is
  // shared out evenly among its clusters.
  std::vector<float> left, right;
  std::vector<uint8_t> level;
  // Cluster starts in logical order, then the line's length.
  std::vector<int32_t> stops;
  uint8_t baseLevel = 0;
  float width = 0;
  int Length() const { return static_cast<int>(left.size()); }
};

// The line as the shaped-run cache shapes it with these settings; rtl
// gives a right-to-left base.
Jx_VisualLine JxVisualLineOf(const Jx_VGFontInfo& font, const Jx_XString& text, int letterSpacing, int wordSpacing,
                             int tabSize, float tabOrigin, bool rtl);

// The caret of a logical index (0..length), as a text entry places its
// strong caret: at the trailing edge of the cluster before it when that
// cluster runs in the base direction (or the index starts the line), else
// at the leading edge of the cluster at the index (or the line's end).
double JxVisualCaretX(const Jx_VisualLine& line, int index);
// The logical index whose caret is nearest to x: inside a cluster, before
// or after it by the half x falls in and the cluster's direction; beyond
// the line, its visual left or right end.
int JxVisualHitTest(const Jx_VisualLine& line, double x);
// One caret step to the left (-1) or right (1) as a text entry moves its
// strong caret; -1 when the step leaves the line on that side.
int JxVisualMove(const Jx_VisualLine& line, int index, int direction);
// The boxes (left, right), left to right, that the clusters of the logical
// range [from, to) cover: more than one when the range crosses a change
// of direction.
std::vector<std::pair<double, double>> JxVisualRanges(const Jx_VisualLine& line, int from, int to);

#endif  // JX_TEXTVISUAL_H
