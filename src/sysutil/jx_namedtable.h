// Case-insensitive lookup in a fixed table of names sorted ascending under
// that comparison. Shared by the named-colour and named-cursor tables.
#ifndef JX_NAMEDTABLE_H
#define JX_NAMEDTABLE_H

#include "basic/jx_xstring.h"

// The index of `name` in rows[0 .. count), or -1. A null name counts as the
// empty text. Row must have a `const char16_t* name` member.
template <class Row>
int JxFindNamedRow(const Row* rows, int count, const char16_t* name) {
  if (!name) name = u"";
  int low = 0;
  int high = count - 1;
  while (low <= high) {
    int mid = low + (high - low) / 2;
    int c = jx_wcsicmp(name, rows[mid].name);
    if (c == 0) return mid;
    if (c < 0)
      high = mid - 1;
    else
      low = mid + 1;
  }
  return -1;
}

#endif  // JX_NAMEDTABLE_H
