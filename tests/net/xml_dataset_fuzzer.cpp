// Fuzzes the XML dataset steps over a whole document.
#include <cstdint>
#include <vector>

#include "basic/jx_array.h"
#include "basic/jx_xstring.h"
#include "net/jx_ssvtextwriter.h"
#include "net/jx_xmldataset.h"

// Runs the header step once, then takes column and row steps in turn until the input ends or a
// step gives up.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> copy(data, data + size);
  const uint8_t* p = copy.data();
  const uint8_t* end = p + copy.size();
  const uint8_t* commit = p;
  int committed = 0;
  Jx_SsvTextWriter out;
  Jx_XStrArray columns;
  if (ReadXmlHeaderStep(&p, end, out, JX_CP_UTF8) != 1) return 0;
  // The guard bounds the run even if a step succeeds without moving `p`. A dataset end keeps stage
  // 1, so the next step looks for columns again.
  for (int stage = 1, guard = 0; p < end && guard < 100000; ++guard) {
    if (stage == 1) {
      const int r = ReadXmlColumnStep(&p, end, out, JX_CP_UTF8, columns);
      if (r == 1) stage = 2;
      else if (r != JX_XMLSTEP_DATASET_END) break;
    } else {
      if (ReadXmlRowsStep(&p, end, out, JX_CP_UTF8, columns, &commit, &committed) != 1) break;
      stage = 1;
    }
  }
  return 0;
}
