// Texts of JSON documents read with Jansson, as shared strings.
#ifndef JX_JSONTEXT_H
#define JX_JSONTEXT_H

#include "basic/jx_xstring.h"

struct json_t;

// The string member `key` of an object (from UTF-8), or the null string
// when `object` is not an object or the member is absent or not a string.
Jx_XString JxJsonStringMember(json_t* object, const char* key);
// A JSON string's text, or the null string for any other value.
Jx_XString JxJsonStringValue(json_t* value);

#endif  // JX_JSONTEXT_H
