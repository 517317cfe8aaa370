// Puts payload files and strings into a built program's resource container:
//   DrovanaResPack <program> [--file <type> <name> <path>]... [--string <id> <text>]...
// A type or name made of digits is a number, anything else a name.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "basic/jx_file.h"
#include "installer/jx_exeresource.h"
#include "port/jx_port_rescontainer.h"

namespace {

// Only strings of one to nine digits become numbers, so the largest, 999999999, fits in 32 bits;
// "0243" becomes 243, while ten digits, "-5" or an empty string become names.
Jx_ResId Id(const char* text) {
  std::string s(text);
  if (!s.empty() && s.find_first_not_of("0123456789") == std::string::npos && s.size() < 10)
    return Jx_ResId(static_cast<uint32_t>(std::strtoul(text, nullptr, 10)));
  Jx_XString x = Jx_XString::FromUtf8(s);
  return Jx_ResId(x.GetData());
}

int Usage() {
  std::fprintf(stderr, "usage: DrovanaResPack <program> [--file <type> <name> <path>]... [--string <id> <text>]...\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  const Jx_XString program = Jx_XString::FromUtf8(argv[1]);
  // Options are applied strictly in order, and each one commits its change to the program before
  // the next is looked at, so a failure or a usage error part-way leaves the earlier changes in
  // place.
  for (int i = 2; i < argc;) {
    std::string option = argv[i];
    // Type, name and path follow the option, so i + 3 must still be an argument and i then moves
    // by four; with fewer left, control falls through to Usage.
    if (option == "--file" && i + 3 < argc) {
      Jx_Buffer data;
      if (Jx_File::ReadFile(Jx_XString::FromUtf8(argv[i + 3]), data) != 0) {
        std::fprintf(stderr, "DrovanaResPack: cannot read %s\n", argv[i + 3]);
        return 1;
      }
      Jx_ResUpdate* update = JxPortBeginUpdateResource(program);
      if (!update || !JxPortUpdateResource(update, Id(argv[i + 1]), Id(argv[i + 2]), 0, data.GetData(),
                                           static_cast<uint32_t>(data.GetLength())) ||
          JxPortEndUpdateResource(update, false) != 0) {
        std::fprintf(stderr, "DrovanaResPack: cannot update %s\n", argv[1]);
        return 1;
      }
      i += 4;
    } else if (option == "--string" && i + 2 < argc) {
      if (!addRTString(std::atoi(argv[i + 1]), program, Jx_XString::FromUtf8(argv[i + 2]))) {
        std::fprintf(stderr, "DrovanaResPack: cannot write string %s into %s\n", argv[i + 1], argv[1]);
        return 1;
      }
      i += 3;
    } else {
      return Usage();
    }
  }
  return 0;
}
