// Where the lines of a text break, and how much room the text takes: one
// walk over a paragraph's clusters that measuring and every drawing family
// (box text and input lines, in both directions) share, so that a text
// measured for a box is drawn in exactly the lines it was measured in.
#ifndef JX_TEXTWRAP_H
#define JX_TEXTWRAP_H

#include <functional>
#include <vector>

#include "basic/jx_vgfontinfo.h"
#include "basic/jx_xstring.h"
#include "render/jx_rect.h"

class Jx_SkiaFontFace;

// The bits of the draw-text option word that line breaking reads.
constexpr unsigned JX_DT_WRAP_LINE = 0x10;     // "wrap_line": lines end only at line breaks
constexpr unsigned JX_DT_WRAP_CHAR = 0x20;     // "wrap_word": lines wrap at any cluster
constexpr unsigned JX_DT_WRAP_ENGLISH = 0x40;  // at word starts; every non-ASCII cluster starts one
constexpr unsigned JX_DT_WRAP_BOTH = 0x80;     // at word starts; a run of non-ASCII clusters is one word
constexpr unsigned JX_DT_WRAP_WORDS = JX_DT_WRAP_ENGLISH | JX_DT_WRAP_BOTH;
// Any wrap bit (0x100 has no name and wraps at any cluster): the text is
// laid out as a block of paragraphs.
constexpr unsigned JX_DT_BLOCK = 0x1F0;
constexpr unsigned JX_DT_TAB_INDENT = 0x1000;  // "tabindent": the tab size argument counts

// Whether the paragraphs of a text in a box wrap at all: not under
// "wrap_line", not with an option of 0, not in a box whose left is -1
// (a box without width).
bool JxWraps(unsigned option, int boxLeft);

// The tab size a text is laid out with: the argument under "tabindent",
// else 8.
inline int JxTabSizeOf(unsigned option, int tabSize) { return (option & JX_DT_TAB_INDENT) ? tabSize : 8; }

struct Jx_WrapSettings {
  const Jx_SkiaFontFace* face = nullptr;
  double width = 0;  // the box's width
  unsigned option = 0;
  int letterSpacing = 0, wordSpacing = 0, tabSize = 8;
  // Where the text's tab stops are counted from, left of its first unit.
  float tabOrigin = 0;
  // Right-to-left layout: a space counts the width of one space, measured
  // once; a line that does not wrap is measured reordered when `reorder`
  // (the rtl flag of the runs) is set.
  bool rightToLeft = false;
  bool reorder = false;
};

// The settings with the face of the font.
Jx_WrapSettings JxWrapSettings(const Jx_VGFontInfo& font, double width, unsigned option, int letterSpacing,
                               int wordSpacing, int tabSize, bool rightToLeft, bool reorder);

// One line of a paragraph: the units [start, end) and the width they take.
struct Jx_WrappedLine {
  int start = 0;
  int end = 0;
  double width = 0;
};

// Breaks the paragraph text[0, length) (no line breaks in it) into lines,
// calling line() for each in order, and answers their number. Without
// `wrap` the paragraph is one line; an empty paragraph is one empty line.
//
// Clusters are measured one at a time and summed; a tab is measured from
// the pen to its stop. A line ends before the first cluster that takes it
// past the width, except its first cluster, which it always keeps: under
// "wrap_english" and "wrap_both" at the start of that cluster's word when
// the word does not start the line, else right before the cluster. A word
// starts after a space or tab that is not followed by a space, at every
// non-ASCII cluster ("wrap_english"), at the first of a run of non-ASCII
// clusters other than a line's first ("wrap_both"), and at an ASCII cluster
// after a non-ASCII one. Spaces at a break end the line before it.
//
// Next to Thai, Lao, Khmer, Burmese and CJK characters the Unicode
// line-breaking rules with dictionary word breaks decide instead, under
// every option: no break inside a word of those scripts, none before
// closing or after opening punctuation (the line then ends at its last
// opportunity, or before the cluster when it has none). A paragraph with
// right-to-left text takes its cluster widths from its shaping as a whole.
int JxWrapLines(const char16_t* text, int length, bool wrap, const Jx_WrapSettings& s,
                const std::function<void(const Jx_WrappedLine&)>& line);

// One paragraph of a text: where it starts in the text, and its units.
struct Jx_Paragraph {
  int start = 0;
  Jx_XString text;
};

// Splits [from, stop) at every line break, CR LF and LF CR counting as one
// break; the breaks themselves belong to no paragraph. Right-to-left box
// text and input lines take their paragraphs so.
std::vector<Jx_Paragraph> JxSplitAtLineBreaks(const Jx_XString& text, int from, int stop);
// Splits at every line feed and drops every carriage return, as
// left-to-right box text takes its paragraphs (`start` is then where the
// paragraph's first unit was).
std::vector<Jx_Paragraph> JxSplitAtLineFeeds(const Jx_XString& text);

// The lines of a whole text in a box (no box: no width), as the box-text
// drawing lays it out with the same option, spacings and tab size: left
// to right as DrawTextRect, right to left as DrawTextRectRTL does.
struct Jx_MeasuredLine {
  int paragraph = 0;  // index into `paragraphs`
  Jx_WrappedLine line;
};
struct Jx_MeasuredText {
  std::vector<Jx_Paragraph> paragraphs;
  std::vector<Jx_MeasuredLine> lines;
};
Jx_MeasuredText JxMeasureTextLines(const Jx_VGFontInfo& font, const Jx_Rect* box, const Jx_XString& text,
                                   unsigned option, int letterSpacing, int wordSpacing, int tabSize, float tabOrigin,
                                   bool rightToLeft, bool reorder);

// How many lines one paragraph takes in the box with the option, raising
// width to the widest of them (setting it when the paragraph does not
// wrap). At least 1.
int MeasureWrappedLine(const Jx_VGFontInfo& font, const Jx_XString& line, const Jx_Rect* box, float& width,
                       unsigned option, int letterSpacing, int wordSpacing, int tabSize, float tabOrigin);
int MeasureWrappedLineRTL(const Jx_VGFontInfo& font, const Jx_XString& line, const Jx_Rect* box, float& width,
                          unsigned option, int letterSpacing, int wordSpacing, int tabSize, bool rtl);

#endif  // JX_TEXTWRAP_H
