// The keywords the element functions compare their keyword arguments
// with: shared strings made once when the library loads and released
// when it unloads, so that no call builds its own.
#ifndef JX_ELEMENTKEYWORDS_H
#define JX_ELEMENTKEYWORDS_H

#include "basic/jx_xstring.h"

namespace jx_keywords {

extern const Jx_XString kwLeft;  // "left"
extern const Jx_XString kwCenter;  // "center"
extern const Jx_XString kwRight;  // "right"
extern const Jx_XString kwTop;  // "top"
extern const Jx_XString kwMiddle;  // "middle"
extern const Jx_XString kwBottom;  // "bottom"
extern const Jx_XString kwNone;  // "none"
extern const Jx_XString kwInplace;  // "inplace"
extern const Jx_XString kwInplaceMouseleave;  // "inplace,mouseleave"
extern const Jx_XString kwHover;  // "hover"
extern const Jx_XString kwHoverMouseleave;  // "hover,mouseleave"
extern const Jx_XString kwDefaultMouseleave;  // "default,mouseleave"
extern const Jx_XString kwCaption;  // "caption"
extern const Jx_XString kwFixedborder;  // "fixedborder"
extern const Jx_XString kwResizingborderLeft;  // "resizingborder_left"
extern const Jx_XString kwResizingborderTop;  // "resizingborder_top"
extern const Jx_XString kwResizingborderRight;  // "resizingborder_right"
extern const Jx_XString kwResizingborderBottom;  // "resizingborder_bottom"
extern const Jx_XString kwResizingborderTopleft;  // "resizingborder_topleft"
extern const Jx_XString kwResizingborderTopright;  // "resizingborder_topright"
extern const Jx_XString kwResizingborderBottomleft;  // "resizingborder_bottomleft"
extern const Jx_XString kwResizingborderBottomright;  // "resizingborder_bottomright"
extern const Jx_XString kwInitial;  // "initial"
extern const Jx_XString kwInherit;  // "inherit"
extern const Jx_XString kwLinear;  // "linear"
extern const Jx_XString kwRadial;  // "radial"
extern const Jx_XString kwRepeat;  // "repeat"
extern const Jx_XString kwRepeatX;  // "repeat-x"
extern const Jx_XString kwRepeatY;  // "repeat-y"
extern const Jx_XString kwNoRepeat;  // "no-repeat"
extern const Jx_XString kwDashed;  // "dashed"
extern const Jx_XString kwDotted;  // "dotted"
extern const Jx_XString kwDashdot;  // "dashdot"
extern const Jx_XString kwDashdotdot;  // "dashdotdot"
extern const Jx_XString kwButt;  // "butt"
extern const Jx_XString kwRound;  // "round"
extern const Jx_XString kwSquare;  // "square"
extern const Jx_XString kwMiter;  // "miter"
extern const Jx_XString kwBevel;  // "bevel"
extern const Jx_XString kwStart;  // "start"
extern const Jx_XString kwEnd;  // "end"
extern const Jx_XString kwAlphabetic;  // "alphabetic"
extern const Jx_XString kwHanging;  // "hanging"
extern const Jx_XString kwSourceAtop;  // "source-atop"
extern const Jx_XString kwSourceIn;  // "source-in"
extern const Jx_XString kwSourceOut;  // "source-out"
extern const Jx_XString kwDestinationAtop;  // "destination-atop"
extern const Jx_XString kwDestinationIn;  // "destination-in"
extern const Jx_XString kwDestinationOut;  // "destination-out"
extern const Jx_XString kwDestinationOver;  // "destination-over"
extern const Jx_XString kwLighter;  // "lighter"
extern const Jx_XString kwDarker;  // "darker"
extern const Jx_XString kwCopy;  // "copy"
extern const Jx_XString kwXor;  // "xor"

}  // namespace jx_keywords

#endif  // JX_ELEMENTKEYWORDS_H
