/*
 * Serves resources from two sources: tables that loaded modules register in memory, and ELF
 * sections read from files on disk. Modules are told apart by the base address that dladdr
 * reports, and a null handle is turned into the main program's before a table is searched. The
 * registry is a fixed array behind one lock and holds pointers to the modules' own tables, not
 * copies. The version readers go through OpenElf and FindElfSection and use neither the registry
 * nor its lock.
 */
#include "port/jx_port_resource.h"

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <sys/auxv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

#include "basic/jx_lock.h"
#include "basic/jx_xstring.h"
#include "port/jx_port_error.h"
#include "port/jx_port_rescontainer.h"
#include "port/jx_port_folders.h"

#ifndef JX_PORT_FILE_VERSION_MAJOR
// Both defaults depend on the major number alone, so a build that defines it must define the minor
// one too.
#define JX_PORT_FILE_VERSION_MAJOR 0
#define JX_PORT_FILE_VERSION_MINOR 0
#endif

// The runtime library's own version.
JX_PORT_DECLARE_FILE_VERSION(g_jxPortFileVersion, JX_PORT_FILE_VERSION_MAJOR, JX_PORT_FILE_VERSION_MINOR, 0, 0);

namespace {

struct Tables {
  JX_HMODULE module;
  const Jx_PortStringEntry* strings;
  int stringCount;
  const Jx_PortDataEntry* data;
  int dataCount;
};

constexpr int kMaxModules = 32;
Jx_Mutex g_ResourceLock;
Tables g_tables[kMaxModules] JX_GUARDED_BY(g_ResourceLock);
int g_count JX_GUARDED_BY(g_ResourceLock) = 0;

JX_HMODULE MainModule() {
  // AT_ENTRY is the program's entry address as passed by the kernel. It lies in the main
  // executable even when this code runs from a shared library.
  static JX_HMODULE main = JxPortModuleOf(reinterpret_cast<const void*>(getauxval(AT_ENTRY)));
  return main;
}

JX_HMODULE ResourceResolve(JX_HMODULE module) { return module ? module : MainModule(); }

// The result points into g_tables and a new registration can overwrite that slot, so use it only
// while the lock is held.
const Tables* Find(JX_HMODULE module) JX_REQUIRES(g_ResourceLock) {
  for (int i = 0; i < g_count; ++i)
    if (g_tables[i].module == module) return &g_tables[i];
  return nullptr;
}

}  // namespace

JX_HMODULE JxPortModuleOf(const void* address) {
  Dl_info info{};
  // dli_fbase is the same for every address within one image, so any object or function of a
  // module can serve as its anchor.
  if (!address || !dladdr(address, &info) || !info.dli_fbase) return nullptr;
  return static_cast<JX_HMODULE>(info.dli_fbase);
}

void JxPortRegisterResources(const void* anchor, const Jx_PortStringEntry* strings, int stringCount,
                             const Jx_PortDataEntry* data, int dataCount) {
  JX_HMODULE module = JxPortModuleOf(anchor);
  if (!module) return;
  Jx_MutexLock guard(g_ResourceLock);
  // Negative counts become 0, so the search loops simply do not run.
  Tables t{module, strings, stringCount < 0 ? 0 : stringCount, data, dataCount < 0 ? 0 : dataCount};
  for (int i = 0; i < g_count; ++i)
    if (g_tables[i].module == module) {
      g_tables[i] = t;
      return;
    }
  // When all slots are taken, a new module is not recorded and lookups for it find nothing.
  if (g_count < kMaxModules) g_tables[g_count++] = t;
}

int JxPortLoadString(JX_HMODULE module, uint32_t id, char16_t* buffer, int bufferChars) {
  if (!buffer || bufferChars < 1) return 0;
  // Ended first, so each later return of 0 leaves an empty string in the buffer.
  buffer[0] = 0;
  // The running program's own file may carry strings that a packaging step
  // put in after the build; they take precedence over the compiled table.
  std::u16string own;
  // Only a null handle looks in the container; the main program's explicit handle goes to the
  // compiled table. This runs before the lock is taken, so reading the file does not hold up other
  // threads.
  if (!module && JxPortLoadOwnContainerString(id, own)) {
    int n = 0;
    // Cuts to fit: "Hello" with bufferChars 4 gives "Hel" and returns 3.
    for (; n < static_cast<int>(own.size()) && n < bufferChars - 1; ++n) buffer[n] = own[static_cast<size_t>(n)];
    buffer[n] = 0;
    return n;
  }
  Jx_MutexLock guard(g_ResourceLock);
  const Tables* t = Find(ResourceResolve(module));
  if (!t) return 0;
  for (int i = 0; i < t->stringCount; ++i) {
    // An entry with null text is passed over, and a later one with the same id can still match.
    if (t->strings[i].id != id || !t->strings[i].text) continue;
    const char16_t* text = t->strings[i].text;
    int n = 0;
    while (text[n] && n < bufferChars - 1) {
      buffer[n] = text[n];
      ++n;
    }
    buffer[n] = 0;
    return n;
  }
  return 0;
}

bool JxPortFindResource(JX_HMODULE module, uint32_t type, uint32_t id, const void** data, uint32_t* size) {
  Jx_MutexLock guard(g_ResourceLock);
  const Tables* t = Find(ResourceResolve(module));
  if (!t) return false;
  for (int i = 0; i < t->dataCount; ++i) {
    if (t->data[i].type != type || t->data[i].id != id) continue;
    // Hands out the registered pointer itself. It stays usable after the lock is released for as
    // long as the module's tables exist.
    if (data) *data = t->data[i].data;
    if (size) *size = t->data[i].size;
    return true;
  }
  return false;
}

uint32_t JxPortGetModuleFileName(JX_HMODULE module, Jx_XString& out) {
  JX_HMODULE m = ResourceResolve(module);
  // dladdr may name the main program just as it was typed at start, so its path comes from
  // elsewhere.
  if (m == MainModule()) return JxPortGetExecutablePath(out) == 0 ? JX_ERROR_SUCCESS : JX_ERROR_MOD_NOT_FOUND;
  Dl_info info{};
  // An address inside a module but not at its base is no module handle and is refused.
  if (!dladdr(m, &info) || info.dli_fbase != static_cast<void*>(m) || !info.dli_fname || !*info.dli_fname)
    return JX_ERROR_MOD_NOT_FOUND;
  out = Jx_XString::FromUtf8(info.dli_fname);
  return JX_ERROR_SUCCESS;
}

namespace {

// A regular file opened for reading; -1 when it cannot be.
struct ElfFile {
  int fd = -1;
  uint64_t size = 0;
  ~ElfFile() {
    if (fd >= 0) close(fd);
  }
};

uint32_t OpenElf(const char16_t* path, ElfFile& file) {
  if (!path || !*path) return JX_ERROR_INVALID_PARAMETER;
  std::string p = Jx_XString(path).ToUtf8();
  // Not blocking: opening a named pipe would otherwise wait for a writer.
  // Only regular files are read (checked below).
  file.fd = open(p.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (file.fd < 0) return JxPortErrorFromErrno(errno);
  struct stat st {};
  // Directories, devices and pipes end here. The descriptor is closed by the ElfFile's destructor
  // in the caller.
  if (fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode)) return JX_ERROR_ACCESS_DENIED;
  file.size = static_cast<uint64_t>(st.st_size);
  return JX_ERROR_SUCCESS;
}

// Finds the section `name` (with its zero, `nameSize` bytes) of a 64-bit
// ELF file: success with *found set and *out its header, success with
// *found false when the file has none, or JX_ERROR_BAD_FORMAT. Every size
// and offset comes from the file: each is checked against it.
uint32_t FindElfSection(const ElfFile& file, const char* name, size_t nameSize, Elf64_Shdr* out, bool* found) {
  *found = false;
  const int fd = file.fd;
  const uint64_t fileSize = file.size;
  Elf64_Ehdr eh;
  if (!JxPortReadAt(fd, 0, &eh, sizeof(eh)) || memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 ||
      eh.e_ident[EI_CLASS] != ELFCLASS64)
    return JX_ERROR_BAD_FORMAT;
  // The whole section table must lie inside the file, and the index of the section holding the
  // names must lie inside the table.
  if (eh.e_shentsize != sizeof(Elf64_Shdr) || eh.e_shnum == 0 || eh.e_shstrndx >= eh.e_shnum ||
      eh.e_shoff > fileSize || static_cast<uint64_t>(eh.e_shnum) * sizeof(Elf64_Shdr) > fileSize - eh.e_shoff)
    return JX_ERROR_BAD_FORMAT;
  Elf64_Shdr names;
  if (!JxPortReadAt(fd, eh.e_shoff + static_cast<uint64_t>(eh.e_shstrndx) * sizeof(Elf64_Shdr), &names, sizeof(names)))
    return JX_ERROR_BAD_FORMAT;
  std::string read(nameSize, '\0');
  for (uint16_t i = 0; i < eh.e_shnum; ++i) {
    Elf64_Shdr sh;
    if (!JxPortReadAt(fd, eh.e_shoff + static_cast<uint64_t>(i) * sizeof(Elf64_Shdr), &sh, sizeof(sh)))
      return JX_ERROR_BAD_FORMAT;
    // The tests run in this order so that no subtraction wraps. In a file of 1000 bytes with names
    // at 900 and an 11-byte name, sh_name may be at most 89. A section with an unusable name is
    // skipped, not treated as an error.
    if (sh.sh_name >= names.sh_size || names.sh_offset > fileSize || nameSize > fileSize - names.sh_offset ||
        sh.sh_name > fileSize - names.sh_offset - nameSize)
      continue;
    // The closing zero is compared too, so a longer name that merely starts the same does not
    // match.
    if (!JxPortReadAt(fd, names.sh_offset + sh.sh_name, read.data(), nameSize) || memcmp(read.data(), name, nameSize) != 0)
      continue;
    // Only the matching section has its contents range checked. Callers rely on this when they
    // read at sh_offset.
    if (sh.sh_type == SHT_NOBITS || sh.sh_offset > fileSize || sh.sh_size > fileSize - sh.sh_offset)
      return JX_ERROR_BAD_FORMAT;
    *out = sh;
    *found = true;
    return JX_ERROR_SUCCESS;
  }
  return JX_ERROR_SUCCESS;
}

}  // namespace

uint32_t JxPortReadFileVersion(const char16_t* path, bool* found, uint32_t* mostSignificant,
                               uint32_t* leastSignificant) {
  if (found) *found = false;
  ElfFile file;
  if (uint32_t e = OpenElf(path, file)) return e;
  // sizeof counts the closing zero, as FindElfSection expects.
  static const char kName[] = ".jxversion";
  Elf64_Shdr sh;
  bool has = false;
  if (uint32_t e = FindElfSection(file, kName, sizeof(kName), &sh, &has)) return e;
  if (!has) return JX_ERROR_SUCCESS;
  Jx_PortFileVersion v;
  // A larger section is accepted, but only its first record is read.
  if (sh.sh_size < sizeof(v) || !JxPortReadAt(file.fd, sh.sh_offset, &v, sizeof(v)) ||
      memcmp(v.magic, "JXVERSN1", 8) != 0)
    return JX_ERROR_BAD_FORMAT;
  if (found) *found = true;
  if (mostSignificant) *mostSignificant = (static_cast<uint32_t>(v.major) << 16) | v.minor;
  if (leastSignificant) *leastSignificant = (static_cast<uint32_t>(v.build) << 16) | v.revision;
  return JX_ERROR_SUCCESS;
}

uint32_t JxPortReadFileVersionString(const char16_t* path, const char* language, const char* name, Jx_XString& out,
                                     bool* found) {
  // Emptied before the first check, so no failure leaves an old text behind.
  out.Empty();
  if (found) *found = false;
  if (!language || !name) return JX_ERROR_INVALID_PARAMETER;
  ElfFile file;
  if (uint32_t e = OpenElf(path, file)) return e;
  static const char kName[] = ".jxverstr";
  Elf64_Shdr sh;
  bool has = false;
  if (uint32_t e = FindElfSection(file, kName, sizeof(kName), &sh, &has)) return e;
  if (!has) return JX_ERROR_SUCCESS;
  // Checked before the buffer is allocated, since the size comes from the file.
  if (sh.sh_size > kMaxVersionStrings) return JX_ERROR_BAD_FORMAT;
  std::string bytes(static_cast<size_t>(sh.sh_size), '\0');
  if (!bytes.empty() && !JxPortReadAt(file.fd, sh.sh_offset, bytes.data(), bytes.size())) return JX_ERROR_BAD_FORMAT;
  // Records follow each other, each "JXVS" and three texts with their
  // zeros; the linker may pad between them with zeros.
  size_t pos = 0;
  while (pos < bytes.size()) {
    if (bytes[pos] == '\0') {
      ++pos;
      continue;
    }
    // Near the end compare sees fewer than four characters, which counts as a mismatch, not as a
    // read past the buffer.
    if (bytes.compare(pos, 4, "JXVS") != 0) return JX_ERROR_BAD_FORMAT;
    pos += 4;
    std::string_view texts[3];
    // Each text must have its zero within the section. The views point into bytes, so the match is
    // converted before that buffer goes away.
    for (std::string_view& t : texts) {
      const size_t end = bytes.find('\0', pos);
      if (end == std::string::npos) return JX_ERROR_BAD_FORMAT;
      t = std::string_view(bytes.data() + pos, end - pos);
      pos = end + 1;
    }
    // The first match wins and records after it are not checked, while a malformed record before
    // it fails the call.
    if (texts[0] == language && texts[1] == name) {
      out = Jx_XString::FromUtf8(texts[2]);
      if (found) *found = true;
      return JX_ERROR_SUCCESS;
    }
  }
  return JX_ERROR_SUCCESS;
}
