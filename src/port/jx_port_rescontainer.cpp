/*
 * Keeps a list of resource entries in memory and stores it behind the ELF image of an executable.
 * Load measures the image from the ELF headers, checks trailer and checksum, and only then turns
 * the directory into entries; Find, FindString and Set work on that list alone. An update is a
 * container loaded at begin, changed in memory by update calls, and serialised at end into a
 * temporary file that is renamed over the target. Reader and writer share one raw byte layout, so
 * a change to one needs the same change in the other.
 */
#include "port/jx_port_rescontainer.h"

#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <random>

#include "basic/jx_file.h"
#include "basic/jx_path.h"
#include "port/jx_port_error.h"
#include "port/jx_port_folders.h"

namespace {

constexpr char kMagic[8] = {'J', 'X', 'R', 'S', 'R', 'C', '0', '1'};

// The fixed trailer at the very end of the file.
struct Trailer {
  char magic[8];
  // An absolute file offset. Load requires it to equal the image end it works out itself.
  uint64_t containerStart;
  uint64_t directoryOffset;  // from the container's start
  uint32_t directorySize;
  uint32_t count;
  uint32_t crc;  // of the bytes from the container's start to the trailer
  uint32_t reserved;
};
// The trailer is read and written as raw memory, so its size is part of the file format: three
// 8-byte and four 4-byte fields, without padding.
static_assert(sizeof(Trailer) == 40);

// Limits that keep a hostile file from making us allocate without bound.
constexpr uint32_t kMaxEntries = 1 << 16;
// 2 GiB. Checked before the body is read into memory, and small enough for the 32-bit length that
// crc32 takes.
constexpr uint64_t kMaxContainer = uint64_t(1) << 31;

std::atomic<bool (*)(const char*)> g_rescontainerCommitHook{nullptr};

bool ReadAll(int fd, uint64_t offset, void* data, size_t size) { return JxPortReadAt(fd, offset, data, size); }

bool RescontainerWriteAll(int fd, const void* data, size_t size) { return Jx_File::WriteToDescriptor(fd, data, size) == 0; }

// The end of the ELF image: the furthest of the headers, the segments and
// the sections' contents. 0 when the file is not a 64-bit ELF file.
uint64_t ElfImageEnd(int fd, uint64_t fileSize) {
  Elf64_Ehdr h;
  if (fileSize < sizeof h || !ReadAll(fd, 0, &h, sizeof h)) return 0;
  if (std::memcmp(h.e_ident, ELFMAG, SELFMAG) != 0 || h.e_ident[EI_CLASS] != ELFCLASS64) return 0;
  uint64_t end = sizeof h;
  // Ranges that do not lie wholly inside the file are ignored. Comparing size with fileSize -
  // offset avoids the wrap that offset + size could suffer. With end at 64, a segment of 512 bytes
  // at 4096 moves end to 4608.
  auto extend = [&](uint64_t offset, uint64_t size) {
    if (offset <= fileSize && size <= fileSize - offset && offset + size > end) end = offset + size;
  };
  if (h.e_phentsize == sizeof(Elf64_Phdr) && h.e_phnum < 4096) {
    extend(h.e_phoff, uint64_t(h.e_phnum) * sizeof(Elf64_Phdr));
    for (unsigned i = 0; i < h.e_phnum; ++i) {
      Elf64_Phdr p;
      if (!ReadAll(fd, h.e_phoff + i * sizeof p, &p, sizeof p)) return 0;
      extend(p.p_offset, p.p_filesz);
    }
  }
  if (h.e_shentsize == sizeof(Elf64_Shdr)) {
    extend(h.e_shoff, uint64_t(h.e_shnum) * sizeof(Elf64_Shdr));
    for (unsigned i = 0; i < h.e_shnum; ++i) {
      Elf64_Shdr s;
      if (!ReadAll(fd, h.e_shoff + i * sizeof s, &s, sizeof s)) return 0;
      // A NOBITS section such as .bss has a size in memory but no bytes in the file, so counting
      // it would put the end too far.
      if (s.sh_type != SHT_NOBITS) extend(s.sh_offset, s.sh_size);
    }
  }
  return end;
}

// Directory record: type, name (each a kind byte, then a number or a length
// and UTF-16 characters), language, data offset and size.
void PutId(std::string& out, const Jx_ResId& id) {
  // The number 5 becomes 00 05 00 00 00 on a little-endian machine; the name "AB" becomes 01 02 00
  // 41 00 42 00.
  if (id.text.empty()) {
    out.push_back('\0');
    out.append(reinterpret_cast<const char*>(&id.number), 4);
  } else {
    out.push_back('\1');
    uint16_t n = static_cast<uint16_t>(id.text.size());
    out.append(reinterpret_cast<const char*>(&n), 2);
    out.append(reinterpret_cast<const char*>(id.text.data()), n * 2u);
  }
}

// Moves pos past one id. The id must be freshly constructed: the number branch does not clear
// text, and a non-empty text would make it count as a name. After a failure pos may stand in the
// middle of a record, so the caller has to give up.
bool GetId(const std::string& in, size_t& pos, Jx_ResId& id) {
  if (pos >= in.size()) return false;
  char kind = in[pos++];
  if (kind == '\0') {
    if (in.size() - pos < 4) return false;
    std::memcpy(&id.number, in.data() + pos, 4);
    pos += 4;
    return true;
  }
  if (kind != '\1' || in.size() - pos < 2) return false;
  uint16_t n;
  std::memcpy(&n, in.data() + pos, 2);
  pos += 2;
  // A name of length zero is refused because an empty text means a number everywhere else.
  if (n == 0 || in.size() - pos < n * 2u) return false;
  id.text.resize(n);
  std::memcpy(id.text.data(), in.data() + pos, n * 2u);
  pos += n * 2u;
  return true;
}

}  // namespace

bool JxPortReadAt(int fd, uint64_t offset, void* out, size_t size) {
  size_t done = 0;
  while (done < size) {
    ssize_t n = pread(fd, static_cast<char*>(out) + done, size - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    // pread gives 0 at the end of the file, so a range that runs past it fails, although its first
    // bytes may already be in the buffer.
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

uint32_t Jx_ResContainer::Load(const Jx_XString& path) {
  // Cleared first, so a failed load leaves no entries from an earlier file.
  m_Entries.clear();
  m_ImageSize = 0;
  std::string p = Jx_Path::ToSystemPath(path);
  int fd = p.empty() ? -1 : open(p.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return p.empty() ? JX_ERROR_INVALID_PARAMETER : JxPortErrorFromErrno(errno);
  struct Closer {
    int fd;
    ~Closer() { close(fd); }
  } closer{fd};
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return JX_ERROR_BAD_FORMAT;
  const uint64_t size = static_cast<uint64_t>(st.st_size);
  const uint64_t image = ElfImageEnd(fd, size);
  if (image == 0) return JX_ERROR_BAD_FORMAT;
  m_ImageSize = image;
  // Nothing follows the image, so the list stays empty. ImageSize is already set, which lets an
  // update add the first container.
  if (size == image) return JX_ERROR_SUCCESS;  // no container
  Trailer t;
  // ElfImageEnd never returns more than size, so size - image cannot wrap.
  if (size - image < sizeof t || !ReadAll(fd, size - sizeof t, &t, sizeof t) ||
      std::memcmp(t.magic, kMagic, sizeof kMagic) != 0 || t.containerStart != image || t.count > kMaxEntries)
    return JX_ERROR_BAD_FORMAT;
  // For example, a file of 10140 bytes with an image of 10000 leaves 100 bytes of data and
  // directory before the 40-byte trailer.
  const uint64_t body = size - sizeof t - image;
  if (body > kMaxContainer || t.directoryOffset > body || t.directorySize > body - t.directoryOffset)
    return JX_ERROR_BAD_FORMAT;
  std::string bytes(static_cast<size_t>(body), '\0');
  if (!ReadAll(fd, image, bytes.data(), bytes.size())) return JX_ERROR_BAD_FORMAT;
  if (static_cast<uint32_t>(crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(bytes.data()),
                                  static_cast<uInt>(bytes.size()))) != t.crc)
    return JX_ERROR_BAD_FORMAT;
  std::string directory = bytes.substr(static_cast<size_t>(t.directoryOffset), t.directorySize);
  size_t pos = 0;
  // Entries are gathered here and moved into the member only after the whole directory has passed,
  // so no partial list is ever visible.
  std::vector<Jx_ResEntry> entries;
  for (uint32_t i = 0; i < t.count; ++i) {
    Jx_ResEntry e;
    uint64_t offset;
    uint32_t length;
    // After the two ids come 14 fixed bytes: language 2, offset 8, length 4.
    if (!GetId(directory, pos, e.type) || !GetId(directory, pos, e.name) || directory.size() - pos < 14)
      return JX_ERROR_BAD_FORMAT;
    std::memcpy(&e.language, directory.data() + pos, 2);
    std::memcpy(&offset, directory.data() + pos + 2, 8);
    std::memcpy(&length, directory.data() + pos + 10, 4);
    pos += 14;
    // An entry's data must end at or before the directory, which starts right after the data.
    if (offset > t.directoryOffset || length > t.directoryOffset - offset) return JX_ERROR_BAD_FORMAT;
    e.data = bytes.substr(static_cast<size_t>(offset), length);
    entries.push_back(std::move(e));
  }
  // Bytes left over mean that the entry count and the directory disagree.
  if (pos != directory.size()) return JX_ERROR_BAD_FORMAT;
  m_Entries = std::move(entries);
  return JX_ERROR_SUCCESS;
}

// With entries in languages 0x409, 0 and 0x407, a search for any language gives the one with 0;
// without that one it gives 0x409, the first stored. The pointer leads into m_Entries, so a later
// Set or Load can invalidate it.
const Jx_ResEntry* Jx_ResContainer::Find(const Jx_ResId& type, const Jx_ResId& name, int language) const {
  const Jx_ResEntry* first = nullptr;
  for (const Jx_ResEntry& e : m_Entries) {
    if (!(e.type == type) || !(e.name == name)) continue;
    if (language >= 0) {
      if (e.language == language) return &e;
      continue;
    }
    if (e.language == 0) return &e;
    if (!first) first = &e;
  }
  return first;
}

// A replaced entry keeps its place and a new one goes last, which matters because Find falls back
// on the first match. Non-null data of size 0 stores an empty entry instead of removing it.
void Jx_ResContainer::Set(const Jx_ResId& type, const Jx_ResId& name, uint16_t language, const void* data,
                          uint32_t size) {
  for (auto it = m_Entries.begin(); it != m_Entries.end(); ++it) {
    if (it->type == type && it->name == name && it->language == language) {
      if (!data) {
        m_Entries.erase(it);
      } else {
        it->data.assign(static_cast<const char*>(data), size);
      }
      return;
    }
  }
  if (!data) return;
  Jx_ResEntry e;
  e.type = type;
  e.name = name;
  e.language = language;
  e.data.assign(static_cast<const char*>(data), size);
  m_Entries.push_back(std::move(e));
}

struct Jx_ResUpdate {
  Jx_XString path;
  Jx_ResContainer container;
};

Jx_ResUpdate* JxPortBeginUpdateResource(const Jx_XString& path) {
  auto* update = new Jx_ResUpdate;
  update->path = path;
  uint32_t error = update->container.Load(path);
  if (error != JX_ERROR_SUCCESS) {
    delete update;
    JxPortSetLastError(error);
    return nullptr;
  }
  return update;
}

bool JxPortUpdateResource(Jx_ResUpdate* update, const Jx_ResId& type, const Jx_ResId& name, uint16_t language,
                          const void* data, uint32_t size) {
  if (!update) return false;
  // Set does not say whether it found anything, so removing an absent entry also returns true.
  update->container.Set(type, name, language, data, size);
  return true;
}

uint32_t JxPortEndUpdateResource(Jx_ResUpdate* update, bool discard) {
  if (!update) return JX_ERROR_INVALID_HANDLE;
  // Frees the update on each path out, failures included, so the caller must not use the pointer
  // again after this call.
  struct Deleter {
    Jx_ResUpdate* u;
    ~Deleter() { delete u; }
  } deleter{update};
  if (discard) return JX_ERROR_SUCCESS;
  const std::string path = Jx_Path::ToSystemPath(update->path);
  int in = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return JxPortErrorFromErrno(errno);
  struct stat st;
  if (fstat(in, &st) != 0) {
    close(in);
    return JX_ERROR_BAD_FORMAT;
  }
  // The image is copied as it is; the container is written anew.
  std::string image(static_cast<size_t>(update->container.ImageSize()), '\0');
  // The image size was measured at begin; a file that has become shorter than that since then
  // fails here.
  bool read = ReadAll(in, 0, image.data(), image.size());
  close(in);
  if (!read) return JX_ERROR_BAD_FORMAT;

  std::string body, directory;
  for (const Jx_ResEntry& e : update->container.Entries()) {
    // Offsets count from the container's start. Entries of 10 and 20 bytes get offsets 0 and 10,
    // and the directory follows at 30.
    uint64_t offset = body.size();
    uint32_t length = static_cast<uint32_t>(e.data.size());
    body += e.data;
    PutId(directory, e.type);
    PutId(directory, e.name);
    directory.append(reinterpret_cast<const char*>(&e.language), 2);
    directory.append(reinterpret_cast<const char*>(&offset), 8);
    directory.append(reinterpret_cast<const char*>(&length), 4);
  }
  Trailer t{};
  std::memcpy(t.magic, kMagic, sizeof kMagic);
  t.containerStart = image.size();
  t.directoryOffset = body.size();
  t.directorySize = static_cast<uint32_t>(directory.size());
  t.count = static_cast<uint32_t>(update->container.Entries().size());
  // The directory may join the body only after directoryOffset was taken from its size, and the
  // checksum has to come after both.
  body += directory;
  t.crc = static_cast<uint32_t>(
      crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size())));
  // With no entries neither body nor trailer is written. The file then ends with its image, which
  // Load takes as having no container.
  if (update->container.Entries().empty()) body.clear();

  std::random_device random;
  // Made beside the target because rename works only within one file system.
  const std::string temp = path + ".jxres-" + std::to_string(random()) + ".tmp";
  // O_EXCL refuses a name that already exists. The process's umask can strip bits from the mode
  // given here, so fchmod sets it again below.
  int out = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 07777);
  if (out < 0) return JxPortErrorFromErrno(errno);
  bool ok = RescontainerWriteAll(out, image.data(), image.size()) && RescontainerWriteAll(out, body.data(), body.size()) &&
            (update->container.Entries().empty() || RescontainerWriteAll(out, &t, sizeof t)) && fchmod(out, st.st_mode & 07777) == 0 &&
            fsync(out) == 0;
  // Saved at once, since close and the hook may change errno.
  int error = errno;
  close(out);
  bool (*hook)(const char*) = g_rescontainerCommitHook.load();
  if (ok && hook && !hook(temp.c_str())) {
    ok = false;
    error = EIO;
  }
  // The rename comes after fsync, so the new contents have been flushed before they take over the
  // old name. Any failure up to here removes the temporary file.
  if (!ok || rename(temp.c_str(), path.c_str()) != 0) {
    if (ok) error = errno;
    unlink(temp.c_str());
    return JxPortErrorFromErrno(error ? error : EIO);
  }
  return JX_ERROR_SUCCESS;
}

void JxPortSetResourceCommitHookForTesting(bool (*hook)(const char* newFilePath)) { g_rescontainerCommitHook.store(hook); }

// The container is kept for the life of the process, and only if it loaded and has entries. After
// call_once the pointer is just read, so later calls need no lock, and changes to the file are not
// seen until a restart.
bool JxPortLoadOwnContainerString(uint32_t id, std::u16string& out) {
  static std::once_flag once;
  static Jx_ResContainer* own = nullptr;
  std::call_once(once, [] {
    Jx_XString self;
    auto* container = new Jx_ResContainer;
    if (JxPortGetExecutablePath(self) == 0 && container->Load(self) == JX_ERROR_SUCCESS &&
        !container->Entries().empty()) {
      own = container;
    } else {
      delete container;
    }
  });
  return own && own->FindString(id, out);
}

bool Jx_ResContainer::FindString(uint32_t id, std::u16string& out) const {
  if (id > 0xFFFF) return false;
  // Each block holds 16 strings and blocks count from 1: id 37 is in block 3, at index 5.
  const Jx_ResEntry* block = Find(JX_RT_STRING, id / 16 + 1);
  if (!block) return false;
  // Sixteen entries in id order, each a 16-bit length and its characters.
  size_t pos = 0;
  // The strings vary in length, so the ones before the wanted index have to be stepped over one by
  // one.
  for (uint32_t i = 0; i <= id % 16; ++i) {
    uint16_t length;
    if (block->data.size() - pos < 2) return false;
    std::memcpy(&length, block->data.data() + pos, 2);
    pos += 2;
    if (block->data.size() - pos < length * 2u) return false;
    if (i == id % 16) {
      if (length == 0) return false;
      out.resize(length);
      std::memcpy(out.data(), block->data.data() + pos, length * 2u);
      return true;
    }
    pos += length * 2u;
  }
  return false;
}
