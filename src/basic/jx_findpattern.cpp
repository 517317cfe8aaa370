// POSIX extended regular expressions over the UTF-8 form of names.
#include "basic/jx_findpattern.h"

#include <regex.h>

#include <new>
#include <string>

// Compiles an expression once into a heap object the caller owns, matches names against it, and
// frees it on close; callers only ever get a successfully compiled regex_t or null.
struct Jx_FindPattern {
  regex_t compiled;
};

Jx_FindPattern* FindPatternCompile(const Jx_XString& pattern, int flag) {
  const std::string text = pattern.ToUtf8();
  // regcomp stops at the first zero, so "a\0b" would silently compile as "a".
  if (text.find('\0') != std::string::npos) return nullptr;
  auto* p = new (std::nothrow) Jx_FindPattern;
  if (!p) return nullptr;
  const int options = REG_EXTENDED | REG_NOSUB | (flag ? REG_ICASE : 0);
  if (regcomp(&p->compiled, text.c_str(), options) != 0) {
    // After a failed regcomp there is nothing to regfree.
    delete p;
    return nullptr;
  }
  return p;
}

int IsMatchedPattern(Jx_FindPattern* pattern, const Jx_XString& text) {
  if (!pattern) return 0;
  const std::string name = text.ToUtf8();
  // Any nonzero result, a matcher error included, counts as no match.
  return regexec(&pattern->compiled, name.c_str(), 0, nullptr, 0) == 0 ? 1 : 0;
}

void FindPatternClose(Jx_FindPattern* pattern) {
  if (!pattern) return;
  // Frees what regcomp allocated inside the struct, which delete alone would leak.
  regfree(&pattern->compiled);
  delete pattern;
}
