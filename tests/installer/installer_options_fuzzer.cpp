// Outside option files, read by both readers with their rules.
#include "installer/jx_setupoptions.h"
#include "installer_fuzz_common.h"

// Inputs above 1 MiB are skipped. The same bytes go through the JSON reader and then the INI
// reader, each with a fresh options object, so neither starts from the other's results.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 20)) return 0;
  Jx_XString path = Jx_XString::FromUtf8(FuzzFile("o.txt", data, size));
  Jx_XString folder = Jx_XString::FromUtf8(FuzzFolder() + "/");
  Jx_SetupOptions json;
  json.m_OptionFolder = folder;
  json.m_ProjectFolder = folder;
  json.LoadSetupResourceJson(path);
  Jx_SetupOptions ini;
  ini.m_OptionFolder = folder;
  ini.m_ProjectFolder = folder;
  ini.LoadSetupResourceIni(path);
  return 0;
}
