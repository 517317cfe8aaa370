#ifndef JX_FINDCODEPAGE_H
#define JX_FINDCODEPAGE_H

// The code page of a character set name as documents give it ("utf-8",
// "euc-kr", "shift_jis"...), compared without regard to case; 0 when the
// name is not known.

#include "basic/jx_xstring.h"

unsigned jx_findcodepage(const Jx_XString& name);

#endif  // JX_FINDCODEPAGE_H
