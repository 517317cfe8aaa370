// Resources kept in an executable file after its ELF image, where the loader
// never maps them: entries keyed by type (a number, or a name such as
// "XFILES"), name (a number or a name) and language. They can be read from
// any file on disk, and rewritten: an update writes a new file beside the
// old one (same mode) and renames it over, so a failed update leaves the
// file as it was.
//
// Layout after the image: the entries' data, a directory and a fixed
// trailer (magic "JXRSRC01", the container's start, the directory's place,
// the entry count and a CRC-32 of everything before the trailer). A file
// whose container does not check out is refused as a whole.
#ifndef JX_PORT_RESCONTAINER_H
#define JX_PORT_RESCONTAINER_H

#include <cstdint>
#include <string>
#include <vector>

#include "basic/jx_xstring.h"

// Resource type numbers.
enum : uint32_t {
  JX_RT_ICON = 3,
  JX_RT_STRING = 6,
  JX_RT_GROUP_ICON = 14,
};

// A type or name: a number, or (when `text` is not empty) a name.
struct Jx_ResId {
  uint32_t number = 0;
  std::u16string text;
  Jx_ResId() = default;
  Jx_ResId(uint32_t n) : number(n) {}                         // NOLINT
  Jx_ResId(const char16_t* t) : text(t ? t : u"") {}          // NOLINT
  bool operator==(const Jx_ResId& o) const { return text.empty() ? o.text.empty() && number == o.number : text == o.text; }
};

struct Jx_ResEntry {
  Jx_ResId type;
  Jx_ResId name;
  uint16_t language = 0;
  std::string data;
};

// The language that matches any entry in a search.
constexpr int kJxResAnyLanguage = -1;

class Jx_ResContainer {
 public:
  // 0 (an ELF file without a container gives an empty one), or
  // JX_ERROR_FILE_NOT_FOUND / JX_ERROR_BAD_FORMAT (not ELF, or a truncated
  // or corrupt container) / another Win32 error.
  uint32_t Load(const Jx_XString& path);

  // The first entry of the key (language kJxResAnyLanguage: the language-
  // neutral one when there is one, else the first), or null.
  const Jx_ResEntry* Find(const Jx_ResId& type, const Jx_ResId& name, int language = kJxResAnyLanguage) const;
  // String `id` of the string blocks (any language). False when absent or
  // empty.
  bool FindString(uint32_t id, std::u16string& out) const;
  // Adds or replaces the entry; null data removes it.
  void Set(const Jx_ResId& type, const Jx_ResId& name, uint16_t language, const void* data, uint32_t size);

  const std::vector<Jx_ResEntry>& Entries() const { return m_Entries; }
  uint64_t ImageSize() const { return m_ImageSize; }

 private:
  std::vector<Jx_ResEntry> m_Entries;
  uint64_t m_ImageSize = 0;
};

// Begin / update / commit, as the resource-update calls do. Begin fails
// (null, last error set) when the file is not an ELF file or its container
// is corrupt.
struct Jx_ResUpdate;
Jx_ResUpdate* JxPortBeginUpdateResource(const Jx_XString& path);
bool JxPortUpdateResource(Jx_ResUpdate* update, const Jx_ResId& type, const Jx_ResId& name, uint16_t language,
                          const void* data, uint32_t size);
// Writes the file (unless `discard`) and frees the update. 0 or a Win32
// error; on error the file is as it was.
uint32_t JxPortEndUpdateResource(Jx_ResUpdate* update, bool discard);

// Reads exactly `size` bytes at `offset` of a file, going on after
// interruptions and short reads; false at the end of the file or on error.
bool JxPortReadAt(int fd, uint64_t offset, void* out, size_t size);

// Testing only: called with the new file's path before it replaces the old
// one; returning false makes the commit fail there. Null removes the hook.
void JxPortSetResourceCommitHookForTesting(bool (*hook)(const char* newFilePath));

// String `id` from the container of the running program's own file (its
// string blocks, any language), read once per process. False when absent.
bool JxPortLoadOwnContainerString(uint32_t id, std::u16string& out);

#endif  // JX_PORT_RESCONTAINER_H
