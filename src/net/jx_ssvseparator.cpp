/*
 * Keeps the record and unit separators as one pair behind a mutex, each stored in UTF-16 and in
 * UTF-8. A setter checks and encodes its input into a local value first and takes the lock just to
 * assign it. Writers and finders fetch a copy, then work on it without the lock. Writing uses the
 * UTF-16 form, searching received data the UTF-8 form.
 */
#include "net/jx_ssvseparator.h"

#include <cstring>

#include "basic/jx_lock.h"
#include "basic/jx_utf16.h"
#include "basic/jx_utf8.h"
#include "basic/jx_xstring.h"

namespace {

// Script changes the settings on the UI thread while load workers convert:
// every reader takes a whole copy under the lock, never a torn one.
Jx_Mutex g_Lock;
Jx_SsvSeparators g_separators JX_GUARDED_BY(g_Lock) = {
    {{u'\x1E'}, 1, {'\x1E'}, 1},
    {{u'\x1F'}, 1, {'\x1F'}, 1},
};

int SetSeparator(Jx_SsvSeparator Jx_SsvSeparators::*target, const char16_t* sep, int length, int maxUnits, int maxBytes) {
  if (!sep) return -1;
  if (length < 0) length = static_cast<int>(jx_wcslen(sep));
  if (length <= 0 || length > maxUnits) return -1;
  // A separator must survive the trip to UTF-8 and back unchanged.
  if (!JxIsWellFormedUtf16({sep, static_cast<size_t>(length)})) return -1;
  // Three bytes per unit is the UTF-8 worst case, since a surrogate pair needs four for two units:
  // 3 * 8 = 24 also covers the shorter unit separator.
  uint8_t bytes[3 * JX_SSV_RECORD_SEP_MAX_UNITS];
  size_t n = JxUtf16ToUtf8(sep, static_cast<size_t>(length), bytes);
  // Eight units of U+20AC pass the unit check but encode to 24 bytes, over the record limit of 20.
  if (n > static_cast<size_t>(maxBytes)) return -1;
  Jx_SsvSeparator next{};
  std::memcpy(next.units, sep, static_cast<size_t>(length) * sizeof(char16_t));
  next.unitLength = length;
  std::memcpy(next.bytes, bytes, n);
  next.byteLength = static_cast<int>(n);
  Jx_MutexLock lock(g_Lock);
  g_separators.*target = next;
  return length;
}

int AppendSeparator(const Jx_SsvSeparator& sep, char16_t** p) {
  if (p && *p) {
    std::memcpy(*p, sep.units, static_cast<size_t>(sep.unitLength) * sizeof(char16_t));
    *p += sep.unitLength;
  }
  return sep.unitLength;
}

}  // namespace

Jx_SsvSeparators GetSSVSeparators() {
  // The return value is copied before the lock's destructor runs.
  Jx_MutexLock lock(g_Lock);
  return g_separators;
}

int SetSSVRecordTokenSeparator(const char16_t* sep, int length) {
  return SetSeparator(&Jx_SsvSeparators::record, sep, length, JX_SSV_RECORD_SEP_MAX_UNITS, JX_SSV_RECORD_SEP_MAX_BYTES);
}

int SetSSVUnitTokenSeparator(const char16_t* sep, int length) {
  return SetSeparator(&Jx_SsvSeparators::unit, sep, length, JX_SSV_UNIT_SEP_MAX_UNITS, JX_SSV_UNIT_SEP_MAX_BYTES);
}

int AppendSSVRecordValue(char16_t** p) { return AppendSeparator(GetSSVSeparators().record, p); }

int AppendSSVUnitValue(char16_t** p) { return AppendSeparator(GetSSVSeparators().unit, p); }

int FindLastSSVRecordSeparator(const Jx_Buffer& bytes, int* sepLength) {
  const Jx_SsvSeparator sep = GetSSVSeparators().record;
  if (sepLength) *sepLength = sep.byteLength;
  const int length = bytes.GetLength();
  if (length < sep.byteLength) return -1;
  const uint8_t* data = bytes.GetData();
  // Starts at the last offset where a whole separator fits: 10 bytes and a one-byte separator give
  // 9.
  for (int i = length - sep.byteLength; i >= 0; --i) {
    if (std::memcmp(data + i, sep.bytes, static_cast<size_t>(sep.byteLength)) == 0) return i;
  }
  return -1;
}

// Tests one place and does not search; *sepLength is written just on a match, whereas
// FindLastSSVRecordSeparator sets it even when it finds nothing.
int ReverseFindSSVRecordSeparator(const uint8_t* begin, const uint8_t* position, int* sepLength) {
  const Jx_SsvSeparator sep = GetSSVSeparators().record;
  if (!begin || !position || position < begin || position - begin < sep.byteLength) return -1;
  if (std::memcmp(position - sep.byteLength, sep.bytes, static_cast<size_t>(sep.byteLength)) != 0) return -1;
  if (sepLength) *sepLength = sep.byteLength;
  return static_cast<int>(position - begin) - sep.byteLength;
}
