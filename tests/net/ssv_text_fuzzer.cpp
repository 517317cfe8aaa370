// Fuzzes the SSV reader (SSV text -> binary). The first byte picks the
// separators; the rest is UTF-16 text. Whatever the writer produces, the
// binary reader must read back without a fault.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "basic/jx_xstring.h"
#include "net/jx_ssvconvert.h"
#include "net/jx_ssvseparator.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t mode = data[0];
  if (mode & 1) {
    SetSSVRecordTokenSeparator(u"||");
    SetSSVUnitTokenSeparator(u";");
  }
  const size_t units = (size - 1) / 2;
  char16_t* text = static_cast<char16_t*>(std::malloc(units * 2 + 2));
  if (units) std::memcpy(text, data + 1, units * 2);
  Jx_XString input(text, static_cast<int>(units));
  std::free(text);

  Jx_Buffer bin;
  const int n = (mode & 2) ? ConvertDataset_SSVtoBIN(input, bin) : ConvertStreamData_SSVtoBIN(input, bin);
  if (n > 0) {
    Jx_XString back;
    const int r = (mode & 2) ? ConvertDataset_BINtoSSV(bin, back) : ConvertStreamData_BINtoSSV(bin, back);
    if (r < 0) std::abort();  // the writer wrote something its reader refuses
  }
  if (mode & 1) {
    SetSSVRecordTokenSeparator(u"\x1E");
    SetSSVUnitTokenSeparator(u"\x1F");
  }
  return 0;
}
