// The keyword table that the CSS parsers and printers share.
//
// Where an entry has an upper-case twin, parsers that use the pair accept
// the keyword in exactly those two spellings ("RGB" and "rgb", not "Rgb");
// printers print the lower-case entry. Each kind says how it compares.
// The entries and their order are fixed: _U marks the upper-case twin.
#ifndef JX_CSSKEYWORD_H
#define JX_CSSKEYWORD_H

enum JX_CSS_KEYWORD : int {
  // colour
  JX_CSSKW_RGB_U, JX_CSSKW_RGB, JX_CSSKW_HSL_U, JX_CSSKW_HSL,
  // image, background
  JX_CSSKW_URL_U, JX_CSSKW_URL, JX_CSSKW_IMAGE_U, JX_CSSKW_IMAGE, JX_CSSKW_GRADIENT_U, JX_CSSKW_GRADIENT,
  JX_CSSKW_THEME_U, JX_CSSKW_THEME,
  // font
  JX_CSSKW_ITALIC, JX_CSSKW_ITALIC_U, JX_CSSKW_OBLIQUE, JX_CSSKW_OBLIQUE_U, JX_CSSKW_BOLD, JX_CSSKW_BOLD_U,
  JX_CSSKW_W100, JX_CSSKW_W200, JX_CSSKW_W300, JX_CSSKW_W400, JX_CSSKW_W500, JX_CSSKW_W600, JX_CSSKW_W700,
  JX_CSSKW_W800, JX_CSSKW_W900,
  // gradient, brush
  JX_CSSKW_LINEAR_GRADIENT, JX_CSSKW_LINEAR_GRADIENT_U, JX_CSSKW_RADIAL_GRADIENT, JX_CSSKW_RADIAL_GRADIENT_U,
  JX_CSSKW_REPEATING, JX_CSSKW_REPEATING_U, JX_CSSKW_TO,
  // positions and alignments
  JX_CSSKW_TOP, JX_CSSKW_TOP_U, JX_CSSKW_LEFT, JX_CSSKW_LEFT_U, JX_CSSKW_RIGHT, JX_CSSKW_RIGHT_U, JX_CSSKW_BOTTOM,
  JX_CSSKW_BOTTOM_U, JX_CSSKW_CENTER, JX_CSSKW_CENTER_U, JX_CSSKW_MIDDLE, JX_CSSKW_MIDDLE_U, JX_CSSKW_ADJUST,
  JX_CSSKW_SUB, JX_CSSKW_SUPER, JX_CSSKW_BASELINE, JX_CSSKW_TEXTTOP, JX_CSSKW_TEXTBOTTOM,
  // radial gradient shapes
  JX_CSSKW_CIRCLE, JX_CSSKW_CIRCLE_U, JX_CSSKW_ELLIPSE, JX_CSSKW_ELLIPSE_U, JX_CSSKW_AT, JX_CSSKW_CLOSEST,
  JX_CSSKW_FARTHEST, JX_CSSKW_SIDE, JX_CSSKW_CORNER,
  // background repeat, size, box type
  JX_CSSKW_NO_REPEAT, JX_CSSKW_REPEAT, JX_CSSKW_REPEAT_X, JX_CSSKW_REPEAT_Y, JX_CSSKW_AUTO, JX_CSSKW_COVER,
  JX_CSSKW_CONTAIN, JX_CSSKW_STRETCH, JX_CSSKW_CLIENTONLY, JX_CSSKW_BORDER_BOX, JX_CSSKW_PADDING_BOX,
  JX_CSSKW_CONTENT_BOX,
  // line styles
  JX_CSSKW_NONE, JX_CSSKW_SOLID, JX_CSSKW_DOTTED, JX_CSSKW_DASHED, JX_CSSKW_HIDDEN, JX_CSSKW_DOUBLE,
  JX_CSSKW_GROOVE, JX_CSSKW_RIDGE, JX_CSSKW_INSET, JX_CSSKW_OUTSET,
  // word wrap ("none" stands a second time; nothing reads "linebreak")
  JX_CSSKW_NONE_WRAP, JX_CSSKW_LINEBREAK, JX_CSSKW_WORDBREAK, JX_CSSKW_CHAR, JX_CSSKW_BOTH, JX_CSSKW_ENGLISH,
  JX_CSSKW_ELLIPSIS,
  // text decoration
  JX_CSSKW_UNDERLINE, JX_CSSKW_OVERLINE, JX_CSSKW_LINE_THROUGH,
  // numbers
  JX_CSSKW_NORMAL, JX_CSSKW_NORMAL_U,
  JX_CSSKW_PERCENT, JX_CSSKW_PX, JX_CSSKW_PX_U, JX_CSSKW_PT, JX_CSSKW_PT_U, JX_CSSKW_DEG, JX_CSSKW_DEG_U,
  JX_CSSKW_RAD, JX_CSSKW_RAD_U,

  JX_CSSKW_COUNT
};

// The 104 entries, zero-terminated UTF-16, in the order above.
extern const char16_t* const _CSSKeywords[JX_CSSKW_COUNT];

// 1 when the `length` units at text equal the entry exactly (no other case).
int _CSSKeywordIs(const char16_t* text, int length, int keyword);
// 1 when they equal the entry or the entry next to it that is its other
// spelling (pass either index of the pair).
int _CSSKeywordIsPair(const char16_t* text, int length, int keyword);

class Jx_XString;
// True when the text equals the entry in any ASCII case.
bool JxCssKeywordNoCase(const Jx_XString& text, int keyword);

#endif  // JX_CSSKEYWORD_H
