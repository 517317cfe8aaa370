// Reads arbitrary bytes as the module update's state file and saves what
// was read back into a document.
#include <cstddef>
#include <cstdint>

#include "basic/jx_buffer.h"
#include "sysutil/platform/jx_updatecomponents.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 20)) return 0;
  Jx_Buffer bytes;
  bytes.SetData(data, static_cast<int>(size));
  Jx_UpdateComponents components(nullptr);
  if (components.ParseStateXml(bytes) == 0) {
    for (int i = 0; i < components.GetModules().GetCount(); ++i) {
      Jx_UpdateModule* m = components.GetModules().ModuleAt(i);
      m->SetIfDrovanaArchiveFile();
      (void)Jx_UpdateModuleArray::KeyOf(*m);
    }
  }
  return 0;
}
