// The face that serves a family name of a CSS font value, from the user
// fonts an application brings (the platform object's user-font table).
#ifndef JX_CSSUSERFONT_H
#define JX_CSSUSERFONT_H

#include "basic/jx_array.h"
#include "basic/jx_xstring.h"
#include "css/jx_userfont.h"

// `italic` is 0 or JX_USERFONT_ITALIC; `weight` a weight bit (2 for "100"
// up to 512 for "900"), or 0 for normal (16) and 1 for bold (128). The
// family compares without regard to case. The style group whose italic bit
// matches answers, else the last upright group. A group with one face
// answers every weight; otherwise the weight itself, a neighbour one step
// lighter or heavier (normal and medium first try each other), or else
// normal. The null string when nothing answers.
Jx_XString JxCSSGetUserFontFaceName(const Jx_ArrayT<Jx_UserFontFamily*>& table, const Jx_XString& family,
                                    int italic, int weight);

// The weight a group with the weight set `weights` serves for `requested`
// (already mapped from 0 and 1): a weight bit, or 16 when no step fits.
int JxCSSChooseUserFontWeight(int requested, int weights);

#endif  // JX_CSSUSERFONT_H
