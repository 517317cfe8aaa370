// Parses arbitrary UTF-8 as a launcher command line, and the value of each
// option that splits its value further on its own.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "basic/jx_xstring.h"
#include "host/jx_parsedcmd.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  Jx_XString text = Jx_XString::FromUtf8(std::string_view(reinterpret_cast<const char*>(data), size));
  Jx_ParsedCmd cmd;
  cmd.ParseCommandLineWithOption(text);
  cmd.IsValid();
  for (const char16_t* option : {u"-RPP ", u"-CC ", u"-S ", u"-TW "}) {
    Jx_XString line(option);
    line.Append(text);
    Jx_ParsedCmd one;
    one.ParseCommandLineWithOption(line);
  }
  return 0;
}
