// The system family of native functions and the three keyword tables that
// several of them use to turn words into numbers.
//
// The tables are filled by the first InstallSystemFunctions and only read
// afterwards (on the script thread), so they need no lock.
//
// Include only from script-binding code: this header brings in v8.h.
#ifndef JX_SYSTEMFUNCTIONS_H
#define JX_SYSTEMFUNCTIONS_H

#include <cstdint>

#include "basic/jx_stringmap.h"
#include "bindings/jx_nativeargs.h"

// Keyword -> value, in insertion order; keys compare exactly (case too).
using KeywordTable = Jx_StringMapT<int32_t>;

extern KeywordTable g_MessageBoxKinds;   // "default", "error", "question", "warning", "information"
extern KeywordTable g_CacheKinds;        // "none", "default", "static", "session", "dynamic", "reload"
extern KeywordTable g_ClipboardFormats;  // "CF_TEXT", "CF_UNICODETEXT", "CF_CSV"

// The keyword's value, or -1 when the table has no such keyword (each
// caller applies its own default).
int32_t LookupKeyword(const KeywordTable& table, const Jx_XString& text);

// The cache kind of an absent or unknown word.
constexpr int JX_DEFAULT_CACHE_KIND = 4;
// The cache kind a word of g_CacheKinds names, else JX_DEFAULT_CACHE_KIND.
int JxCacheKindOf(const Jx_XString& word);

// The family's names in registration order.
const Jx_NativeFunctionRow* JxSystemFunctionRows(int& count);

#endif  // JX_SYSTEMFUNCTIONS_H
