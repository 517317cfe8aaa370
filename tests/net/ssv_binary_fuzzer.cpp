// Fuzzes the binary dataset reader: the two converters on the whole input,
// and the incremental steps over the input cut in two pieces (the first
// byte picks the cut).
#include <cstdint>
#include <vector>

#include "basic/jx_xstring.h"
#include "net/jx_ssvconvert.h"
#include "net/jx_ssvtextwriter.h"

namespace {

void RunSteps(const uint8_t* begin, const uint8_t* end) {
  const uint8_t* p = begin;
  const uint8_t* commit = begin;
  int committed = 0;
  Jx_SsvTextWriter out;
  if (ReadStreamHeaderStep(&p, end, out) != JX_SSVSTEP_COMPLETE) return;
  for (int stage = 1; p < end && *p != 0;) {
    if (stage == 1) {
      if (ReadDatasetHeaderStep(&p, end, out) != JX_SSVSTEP_COMPLETE) return;
      stage = 2;
    } else {
      if (ReadRowsStep(&p, end, out, &commit, &committed) != JX_SSVSTEP_COMPLETE) return;
      stage = 1;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const size_t cut = data[0] % size;
  ++data;
  --size;
  // Copies, so that reading past either piece is caught.
  std::vector<uint8_t> all(data, data + size);
  std::vector<uint8_t> first(data, data + (cut < size ? cut : size));

  Jx_Buffer input(all.data(), static_cast<int>(all.size()));
  Jx_XString text;
  ConvertStreamData_BINtoSSV(input, text);
  ConvertDataset_BINtoSSV(input, text);
  RunSteps(first.data(), first.data() + first.size());
  RunSteps(all.data(), all.data() + all.size());
  return 0;
}
