// Outside command lines: the tokenizer and the switch walk, as one text and
// as arguments split at zero bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "installer/jx_installproc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 20)) return 0;
  std::string text(reinterpret_cast<const char*>(data), size);
  Jx_InstallSwitchMap switches;
  std::string line = text;
  for (char& c : line)
    if (c == '\0') c = ' ';
  ParseCommandLine(Jx_XString::FromUtf8(line), switches);
  std::vector<Jx_XString> args;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\0', start);
    if (end == std::string::npos) end = text.size();
    args.push_back(Jx_XString::FromUtf8(text.substr(start, end - start)));
    start = end + 1;
  }
  ParseCommandLineArgs(args, switches);
  CompareVersions(Jx_XString::FromUtf8(line), u"21.0.0.1800");
  return 0;
}
