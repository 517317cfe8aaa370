// The pattern matcher of file listings: POSIX extended regular expressions
// (regcomp with REG_EXTENDED) matched anywhere in a name, so "\.txt$" picks
// names ending in ".txt" and "^a" names beginning with "a". Names are
// matched in their UTF-8 form.
//
// The flag of FindPatternCompile: 1 ignores case (REG_ICASE), 0 compares
// case-sensitively.
//
// Threads: a compiled pattern is used by one thread at a time.
#ifndef JX_FINDPATTERN_H
#define JX_FINDPATTERN_H

#include "basic/jx_xstring.h"

struct Jx_FindPattern;

// The compiled pattern, or null when the expression does not compile (or
// holds a zero character).
Jx_FindPattern* FindPatternCompile(const Jx_XString& pattern, int flag);
// 1 when the pattern matches somewhere in the text, 0 otherwise (also for
// a null pattern).
int IsMatchedPattern(Jx_FindPattern* pattern, const Jx_XString& text);
// Frees the pattern; null is allowed.
void FindPatternClose(Jx_FindPattern* pattern);

#endif  // JX_FINDPATTERN_H
