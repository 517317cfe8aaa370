// The installer runs where nothing of the runtime is installed: a program
// linked like it must name none of the project's shared libraries (nor the
// script engine) among the libraries it needs.
#include <elf.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "basic/jx_xstring.h"
#include "port/jx_port_folders.h"

namespace {

// DT_NEEDED names of a 64-bit ELF file, read from its dynamic section.
std::vector<std::string> NeededLibraries(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> names;
  if (image.size() < sizeof(Elf64_Ehdr)) return names;
  Elf64_Ehdr header;
  std::memcpy(&header, image.data(), sizeof header);
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64) return names;
  auto section = [&](unsigned index) {
    Elf64_Shdr s{};
    size_t at = header.e_shoff + size_t(index) * header.e_shentsize;
    if (at + sizeof s <= image.size()) std::memcpy(&s, image.data() + at, sizeof s);
    return s;
  };
  for (unsigned i = 0; i < header.e_shnum; ++i) {
    Elf64_Shdr dynamic = section(i);
    if (dynamic.sh_type != SHT_DYNAMIC) continue;
    Elf64_Shdr strings = section(dynamic.sh_link);
    for (size_t at = dynamic.sh_offset; at + sizeof(Elf64_Dyn) <= dynamic.sh_offset + dynamic.sh_size;
         at += sizeof(Elf64_Dyn)) {
      Elf64_Dyn entry;
      std::memcpy(&entry, image.data() + at, sizeof entry);
      if (entry.d_tag == DT_NULL) break;
      if (entry.d_tag == DT_NEEDED && strings.sh_offset + entry.d_un.d_val < image.size())
        names.emplace_back(image.data() + strings.sh_offset + entry.d_un.d_val);
    }
  }
  return names;
}

TEST(Standalone, NeedsNoLibraryOfTheProject) {
  Jx_XString self;
  ASSERT_EQ(JxPortGetExecutablePath(self), 0);
  std::vector<std::string> needed = NeededLibraries(self.ToUtf8());
  ASSERT_FALSE(needed.empty());  // the section was found: libc at least
  for (const std::string& name : needed) {
    for (const char* forbidden : {"BMemLib", "BBasicLib", "drovanalib", "libnode", "libv8"})
      EXPECT_EQ(name.find(forbidden), std::string::npos) << name;
  }
}

}  // namespace
