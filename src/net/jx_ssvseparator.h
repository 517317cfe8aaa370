// The two process-wide SSV separators and the helpers that write and find
// them.
//
// The record separator ends every record of SSV text, the unit separator
// divides a record's fields. Each is kept as UTF-16 units (for texts) and as
// UTF-8 bytes (for received data); they default to U+001E and U+001F.
//
// Threads: any. Conversions read the settings on the load workers and on
// the UI thread while script may change them; a change is published
// whole, and each reader works on a copy.
#ifndef JX_SSVSEPARATOR_H
#define JX_SSVSEPARATOR_H

#include <cstdint>

class Jx_Buffer;

// Capacities of the two settings; a separator must fit both of its forms.
enum : int {
  JX_SSV_RECORD_SEP_MAX_UNITS = 8,
  JX_SSV_RECORD_SEP_MAX_BYTES = 20,
  JX_SSV_UNIT_SEP_MAX_UNITS = 6,
  JX_SSV_UNIT_SEP_MAX_BYTES = 24,
};

// One separator in both forms. Readers and writers take a copy at the start
// of a conversion, so that one conversion sees one setting throughout.
struct Jx_SsvSeparator {
  char16_t units[8];
  int unitLength;
  char bytes[24];
  int byteLength;
};

struct Jx_SsvSeparators {
  Jx_SsvSeparator record;
  Jx_SsvSeparator unit;
};

// The current settings.
Jx_SsvSeparators GetSSVSeparators();

// Set a separator from `sep` (zero-terminated when length is negative) and
// return its new length in UTF-16 units. An empty separator, one longer than
// the setting's capacity in either form, or one holding an unpaired
// surrogate is refused: the result is -1 and the old separator stays.
int SetSSVRecordTokenSeparator(const char16_t* sep, int length = -1);
int SetSSVUnitTokenSeparator(const char16_t* sep, int length = -1);

// Write the separator's units at *p (when *p is not null), move *p past them
// and return their number.
int AppendSSVRecordValue(char16_t** p);
int AppendSSVUnitValue(char16_t** p);

// The offset of the last record separator in `bytes`, searching from
// length - n down to 0 (n: the separator's UTF-8 length, stored in
// *sepLength); -1 when there is none or the bytes are shorter than it.
int FindLastSSVRecordSeparator(const Jx_Buffer& bytes, int* sepLength);

// When the n bytes just before `position` (and after `begin`) are the
// record separator: *sepLength = n and the result is (position - begin) - n.
// Otherwise -1.
int ReverseFindSSVRecordSeparator(const uint8_t* begin, const uint8_t* position, int* sepLength);

#endif  // JX_SSVSEPARATOR_H
