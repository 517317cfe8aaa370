/* The interface of an extended-API adapter library: what an adapter's
 * author needs, and nothing of the runtime.
 *
 * The adapter exports
 *   extern "C" void DrovanaExtendedAPIFunction(void* context, ExVariant** values,
 *                                              ExVariant** result, ExAPIEventFunction raise);
 * The runtime calls it with ["init", "Reserved Input Data"] after loading,
 * with the script's values for every call, and with ["release",
 * "Reserved Input Data"] before unloading. `context` names the binding;
 * hand it back to `raise`, from any thread, while the binding exists (an
 * event raised after the unload is freed and dropped). `result`, when not
 * null, may receive one record of the adapter's making (synchronous calls).
 *
 * A value array is an array of record pointers closed by a kind-9 record
 * whose text is EXAPI_END_OF_ARRAY; slots may be null. Heap rule (the
 * runtime frees what it receives, and so must the adapter): records with
 * new / delete, texts and pointer arrays with malloc / free. Arrays passed
 * to `raise` and records left in `result` become the runtime's; arrays
 * passed to the entry point stay the runtime's. */
#ifndef DROVANA_EXTAPI_H
#define DROVANA_EXTAPI_H

#include <stdint.h>

enum {
  EXVARIANT_EMPTY = 0,
  EXVARIANT_NULL = 1,
  EXVARIANT_FALSE = 2,
  EXVARIANT_INT = 3, /* 3 to 6: a 32-bit integer */
  EXVARIANT_UINT = 4,
  EXVARIANT_FLOAT = 7,
  EXVARIANT_DOUBLE = 8,
  EXVARIANT_TEXT = 9 /* zero-terminated UTF-16; length counts the zero */
};

/* 24 bytes, little-endian. */
struct ExVariant {
  uint16_t type;
  uint8_t padding1[6];
  union {
    int32_t intValue;
    float floatValue;
    double doubleValue;
    char16_t* text;
  };
  int32_t length;
  uint8_t padding2[4];
};

#define EXAPI_END_OF_ARRAY u"EXAPI_END_OF_ARRAY"

typedef int (*ExAPIEventFunction)(void* context, ExVariant** values);
typedef void (*DrovanaExtendedAPIFunctionProc)(void* context, ExVariant** values, ExVariant** result,
                                               ExAPIEventFunction raise);

#ifdef __cplusplus
static_assert(sizeof(ExVariant) == 24, "the record layout is fixed");
#endif

#endif /* DROVANA_EXTAPI_H */
