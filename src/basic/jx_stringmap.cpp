// The key hash of the string map.
#include "basic/jx_stringmap.h"

uint32_t JxStringMapHash(const Jx_XString& key) { return key.HasBlock() ? JxStringHash(key.View()) : 0; }
