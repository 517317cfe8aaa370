/*
 * Checks the JSON type before each read, so a null pointer gives the null string.
 */
#include "sysutil/jx_jsontext.h"

#include <jansson.h>

#include <string_view>

Jx_XString JxJsonStringValue(json_t* value) {
  if (!json_is_string(value)) return Jx_XString();
  // The explicit length keeps text after an embedded NUL.
  return Jx_XString::FromUtf8(std::string_view(json_string_value(value), json_string_length(value)));
}

Jx_XString JxJsonStringMember(json_t* object, const char* key) {
  // The member is a borrowed reference, so nothing is released.
  return json_is_object(object) ? JxJsonStringValue(json_object_get(object, key)) : Jx_XString();
}
