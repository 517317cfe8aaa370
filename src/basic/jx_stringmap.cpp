// The key hash of the string map.
#include "basic/jx_stringmap.h"

uint32_t JxStringMapHash(const Jx_XString& key) {
  if (!key.HasBlock()) return 0;
  uint32_t h = 5381;
  for (char16_t c : key.View()) h = h * 33 + c;
  return h;
}
