// File-backed registry store. See jx_port_registry.h for the contract.
//
// File format (UTF-8 text, one record per line):
//   DROVANA-REGISTRY 1
//   K :<key path>
//   V :<value name> <type> <hex bytes>
// Names are written with '%XX' escapes for bytes outside '!'..'~' and for
// '%' itself, behind a ':' so that an empty name is still a token. The key
// path of the root itself is empty. A V record belongs to the K record above
// it.
#include "port/jx_port_registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "basic/jx_ascii.h"
#include "basic/jx_asidefile.h"
#include "basic/jx_dir.h"
#include "basic/jx_file.h"
#include "basic/jx_utf16.h"
#include "basic/jx_xstring.h"
#include "port/jx_port_alloc.h"
#include "port/jx_port_error.h"
#include "port/jx_port_folders.h"

struct Jx_PortRegKey {
  int root;                // 0..3
  Jx_PortU16String path;   // canonical: names joined by '\', no empty names
  uint32_t access;
};

namespace {

const char* const kRootFiles[4] = {"HKEY_CLASSES_ROOT.reg", "HKEY_CURRENT_USER.reg", "HKEY_LOCAL_MACHINE.reg",
                                   "HKEY_USERS.reg"};
const char kHeader[] = "DROVANA-REGISTRY 1";

void (*g_commitHook)(const char*) = nullptr;

struct Value {
  Jx_PortU16String name;
  uint32_t type = 0;
  Jx_PortVector<uint8_t> data;
};

struct Key {
  Jx_PortU16String path;
  Jx_PortVector<Value> values;
};

using Store = Jx_PortVector<Key>;

// True when `child` lies strictly below `parent`.
bool IsBelow(std::u16string_view child, std::u16string_view parent) {
  if (parent.empty()) return !child.empty();
  return child.size() > parent.size() && child[parent.size()] == u'\\' &&
         JxEqualsNoCaseAscii(child.substr(0, parent.size()), parent);
}

int RootIndex(JX_HKEY key) {
  uintptr_t v = reinterpret_cast<uintptr_t>(key);
  if (v >= 0x80000000u && v <= 0x80000003u) return static_cast<int>(v - 0x80000000u);
  return -1;
}

// Limits of names and paths, in UTF-16 units. Every change rewrites each
// key with its full path, so an unbounded depth or length would let one call
// grow the store without end.
constexpr size_t kMaxKeyName = 255;     // one name between '\'
constexpr size_t kMaxKeyDepth = 512;    // names in a path below the root
constexpr size_t kMaxKeyPath = 32767;   // a whole path below the root
constexpr size_t kMaxValueName = 16383;

// Joins a sub key to a parent path, dropping empty names. False for a name
// that holds a control character, does not round-trip or is too long, and
// for a result too deep or too long.
bool JoinPath(std::u16string_view parent, const char16_t* sub, Jx_PortU16String& out) {
  out.assign(parent.data(), parent.size());
  if (!sub) return true;
  size_t depth = parent.empty() ? 0 : 1;
  for (char16_t c : parent) depth += c == u'\\';
  Jx_PortU16String name;
  for (const char16_t* p = sub;; ++p) {
    if (*p == u'\\' || *p == 0) {
      // A surrogate without its partner does not survive the trip to UTF-8
      // and back: another name would be stored than the one asked for, and
      // the caller could never find it again.
      if (!JxIsWellFormedUtf16(name)) return false;
      if (!name.empty()) {
        if (++depth > kMaxKeyDepth) return false;
        if (!out.empty()) out.push_back(u'\\');
        out += name;
        if (out.size() > kMaxKeyPath) return false;
        name.clear();
      }
      if (*p == 0) break;
    } else if (*p < 0x20 || name.size() == kMaxKeyName) {
      return false;
    } else {
      name.push_back(*p);
    }
  }
  return true;
}

// ---- UTF-8 and escapes

Jx_PortU8String ToUtf8(std::u16string_view s) {
  Jx_XString x(s);
  std::string u = x.ToUtf8();
  return Jx_PortU8String(u.data(), u.size());
}

Jx_PortU16String FromUtf8(std::string_view s) {
  Jx_XString x = Jx_XString::FromUtf8(s);
  return Jx_PortU16String(x.GetData(), static_cast<size_t>(x.GetLength()));
}

const char kHex[] = "0123456789ABCDEF";

void AppendEscaped(Jx_PortU8String& out, std::u16string_view name) {
  out.push_back(':');
  for (unsigned char c : ToUtf8(name)) {
    if (c > 0x20 && c < 0x7F && c != '%') {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
}

int RegistryHexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool Unescape(std::string_view token, Jx_PortU16String& out) {
  if (token.empty() || token[0] != ':') return false;
  Jx_PortU8String bytes;
  for (size_t i = 1; i < token.size(); ++i) {
    if (token[i] != '%') {
      bytes.push_back(token[i]);
      continue;
    }
    if (i + 2 >= token.size()) return false;
    int h = RegistryHexDigit(token[i + 1]), l = RegistryHexDigit(token[i + 2]);
    if (h < 0 || l < 0) return false;
    bytes.push_back(static_cast<char>(h * 16 + l));
    i += 2;
  }
  out = FromUtf8(std::string_view(bytes.data(), bytes.size()));
  return true;
}

// ---- files

std::string StoreFolder() {
  Jx_XString config;
  if (JxPortGetKnownFolder(Jx_PortFolder::kConfig, config) != 0) return {};
  return config.ToUtf8() + "Kwendorf/Registry/";
}

// A file in the folder's way is refused by the open that follows.
uint32_t MakeFolders(const std::string& folder) {
  if (Jx_Dir::MakeSystemDir(folder, JX_DIR_PRIVATE) || errno == EEXIST) return JX_ERROR_SUCCESS;
  return JxPortErrorFromErrno(errno);
}

// Opens the store's folder for the calls relative to it. The folder must be
// the user's own, a real folder (no link) and writable by no one else:
// otherwise another user could plant entries the next write would follow,
// or content the next read would trust. A write also narrows it to 0700.
// A read of a folder that does not exist leaves `fd` at -1.
uint32_t OpenStoreFolder(const std::string& folder, bool write, int& fd) {
  fd = -1;
  if (write) {
    if (uint32_t e = MakeFolders(folder)) return e;
  }
  std::string path = folder;
  while (path.size() > 1 && path.back() == '/') path.pop_back();  // a trailing '/' would follow a link
  fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    if (!write && errno == ENOENT) return JX_ERROR_SUCCESS;
    return errno == ELOOP || errno == ENOTDIR ? JX_ERROR_ACCESS_DENIED : JxPortErrorFromErrno(errno);
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || st.st_uid != geteuid() || (st.st_mode & (S_IWGRP | S_IWOTH))) {
    close(fd);
    fd = -1;
    return JX_ERROR_ACCESS_DENIED;
  }
  if (write && (st.st_mode & 077)) fchmod(fd, JX_PRIVATE_FOLDER_MODE);
  return JX_ERROR_SUCCESS;
}

bool ParseStore(std::string_view text, Store& store) {
  size_t pos = 0;
  bool first = true;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) return false;  // a cut file
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    if (first) {
      if (line != kHeader) return false;
      first = false;
      continue;
    }
    if (line.size() < 2 || line[1] != ' ') return false;
    std::string_view rest = line.substr(2);
    if (line[0] == 'K') {
      Key k;
      if (!Unescape(rest, k.path)) return false;
      store.push_back(std::move(k));
    } else if (line[0] == 'V') {
      if (store.empty()) return false;
      size_t s1 = rest.find(' ');
      if (s1 == std::string_view::npos) return false;
      size_t s2 = rest.find(' ', s1 + 1);
      if (s2 == std::string_view::npos) return false;
      Value v;
      if (!Unescape(rest.substr(0, s1), v.name)) return false;
      std::string_view type = rest.substr(s1 + 1, s2 - s1 - 1);
      if (type.empty() || type.size() > 10) return false;
      uint64_t t = 0;
      for (char c : type) {
        if (c < '0' || c > '9') return false;
        t = t * 10 + static_cast<uint64_t>(c - '0');
      }
      if (t > 0xFFFFFFFFu) return false;
      v.type = static_cast<uint32_t>(t);
      std::string_view hex = rest.substr(s2 + 1);
      if (hex.size() % 2) return false;
      v.data.reserve(hex.size() / 2);
      for (size_t i = 0; i < hex.size(); i += 2) {
        int h = RegistryHexDigit(hex[i]), l = RegistryHexDigit(hex[i + 1]);
        if (h < 0 || l < 0) return false;
        v.data.push_back(static_cast<uint8_t>(h * 16 + l));
      }
      store.back().values.push_back(std::move(v));
    } else {
      return false;
    }
  }
  return !first || text.empty();
}

// Loads a root's file; a missing file is an empty store.
uint32_t LoadStore(int dirFd, int root, Store& store) {
  store.clear();
  int fd = openat(dirFd, kRootFiles[root], O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? JX_ERROR_SUCCESS : JX_ERROR_CANTOPEN;
  Jx_PortU8String text;
  char buf[16384];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof(buf));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      close(fd);
      return JX_ERROR_CANTREAD;
    }
    if (n == 0) break;
    text.append(buf, static_cast<size_t>(n));
  }
  close(fd);
  if (!ParseStore(std::string_view(text.data(), text.size()), store)) {
    store.clear();
    return JX_ERROR_BADDB;
  }
  return JX_ERROR_SUCCESS;
}

bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// A root without keys keeps no file; a store without files keeps no folder
// (nor its lock, nor the product folder above it when that is empty), so
// that removing what was written leaves nothing behind. REQUIRES: the
// store-wide lock held exclusively. A process that waited for the lock on
// the removed lock file finds the store empty and makes it anew.
uint32_t RemoveEmptyStore(const std::string& folder, int dirFd, int root) {
  if (unlinkat(dirFd, kRootFiles[root], 0) != 0 && errno != ENOENT) return JX_ERROR_CANTWRITE;
  fsync(dirFd);
  for (const char* file : kRootFiles) {
    struct stat st;
    if (fstatat(dirFd, file, &st, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT) return JX_ERROR_SUCCESS;
  }
  unlinkat(dirFd, ".lock", 0);
  std::string path = folder;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  if (rmdir(path.c_str()) == 0) {
    const size_t slash = path.find_last_of('/');
    if (slash != std::string::npos && slash > 0) rmdir(path.substr(0, slash).c_str());
  }
  return JX_ERROR_SUCCESS;
}

// Writes the new content beside the file, syncs it and renames it over the
// old one; the old content stays intact until the rename.
uint32_t SaveStore(const std::string& folder, int dirFd, int root, const Store& store) {
  if (store.empty()) return RemoveEmptyStore(folder, dirFd, root);
  Jx_PortU8String text(kHeader);
  text.push_back('\n');
  for (const Key& k : store) {
    text += "K ";
    AppendEscaped(text, k.path);
    text.push_back('\n');
    for (const Value& v : k.values) {
      text += "V ";
      AppendEscaped(text, v.name);
      text += ' ';
      text += std::to_string(v.type).c_str();
      text += ' ';
      for (uint8_t b : v.data) {
        text.push_back(kHex[b >> 4]);
        text.push_back(kHex[b & 15]);
      }
      text.push_back('\n');
    }
  }
  // Writers hold the store-wide lock exclusively: what a killed one left
  // can go at once.
  JxRemoveDeadAsideFiles(dirFd);
  std::string tmp;
  int fd = JxOpenAsideFile(dirFd, kRootFiles[root], JX_PRIVATE_FILE_MODE, tmp);
  if (fd < 0) return JX_ERROR_CANTWRITE;
  bool ok = WriteAll(fd, text.data(), text.size()) && fsync(fd) == 0;
  ok = (close(fd) == 0) && ok;
  if (!ok) {
    unlinkat(dirFd, tmp.c_str(), 0);
    return JX_ERROR_CANTWRITE;
  }
  if (g_commitHook) g_commitHook((folder + tmp).c_str());
  if (renameat(dirFd, tmp.c_str(), dirFd, kRootFiles[root]) != 0) {
    unlinkat(dirFd, tmp.c_str(), 0);
    return JX_ERROR_CANTWRITE;
  }
  fsync(dirFd);
  return JX_ERROR_SUCCESS;
}

Key* FindKey(Store& store, std::u16string_view path) {
  for (Key& k : store)
    if (JxEqualsNoCaseAscii(k.path, path)) return &k;
  return nullptr;
}

// False for a value name that could not be stored as given, or is too long.
bool IsValueNameValid(const char16_t* name) {
  if (!name) return true;
  const std::u16string_view view(name);
  return view.size() <= kMaxValueName && JxIsWellFormedUtf16(view);
}

Value* FindValue(Key& key, const char16_t* name) {
  std::u16string_view n = name ? std::u16string_view(name) : std::u16string_view();
  for (Value& v : key.values)
    if (JxEqualsNoCaseAscii(v.name, n)) return &v;
  return nullptr;
}

// Resolves a parent handle to its root and path.
bool ParentOf(JX_HKEY parent, int& root, std::u16string_view& path, uint32_t& access) {
  int r = RootIndex(parent);
  if (r >= 0) {
    root = r;
    path = {};
    access = JX_KEY_ALL_ACCESS;
    return true;
  }
  if (!parent) return false;
  root = parent->root;
  path = std::u16string_view(parent->path.data(), parent->path.size());
  access = parent->access;
  return true;
}

// One operation on a root's store: the key resolved, the store-wide lock
// held (exclusive for a change) and the root's file loaded.
class Session {
 public:
  Session() = default;
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  ~Session() {
    if (m_LockFd >= 0) close(m_LockFd);  // releases the lock
    if (m_DirFd >= 0) close(m_DirFd);
  }

  // `subKey` is joined to the key's path when `join` is set. A read of a
  // store that was never written finds it empty and creates nothing.
  uint32_t Begin(JX_HKEY key, const char16_t* subKey, bool join, bool write) {
    std::u16string_view base;
    if (!ParentOf(key, root, base, access)) return JX_ERROR_INVALID_HANDLE;
    if (join) {
      if (!JoinPath(base, subKey, path)) return JX_ERROR_INVALID_PARAMETER;
    } else {
      path.assign(base.data(), base.size());
    }
    m_Folder = StoreFolder();
    if (m_Folder.empty()) return JX_ERROR_PATH_NOT_FOUND;
    if (uint32_t e = OpenStoreFolder(m_Folder, write, m_DirFd)) return e;
    if (m_DirFd < 0) return JX_ERROR_SUCCESS;  // never written: empty
    m_LockFd = openat(m_DirFd, ".lock", O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, JX_PRIVATE_FILE_MODE);
    if (m_LockFd < 0) return JxPortErrorFromErrno(errno);
    while (flock(m_LockFd, write ? LOCK_EX : LOCK_SH) != 0)
      if (errno != EINTR) return JxPortErrorFromErrno(errno);
    return LoadStore(m_DirFd, root, store);
  }

  uint32_t Save() { return SaveStore(m_Folder, m_DirFd, root, store); }

  int root = 0;
  Jx_PortU16String path;
  uint32_t access = 0;
  Store store;

 private:
  std::string m_Folder;
  int m_DirFd = -1;
  int m_LockFd = -1;
};

uint32_t NewHandle(int root, const Jx_PortU16String& path, uint32_t access, JX_HKEY* result) {
  void* mem = _JxMemAlloc(sizeof(Jx_PortRegKey));
  if (!mem) return JX_ERROR_NOT_ENOUGH_MEMORY;
  *result = new (mem) Jx_PortRegKey{root, path, access};
  return JX_ERROR_SUCCESS;
}

bool KeyExists(Store& store, std::u16string_view path) { return path.empty() || FindKey(store, path); }

}  // namespace

uint32_t JxRegOpenKeyEx(JX_HKEY parent, const char16_t* subKey, uint32_t, uint32_t access, JX_HKEY* result) {
  if (!result) return JX_ERROR_INVALID_PARAMETER;
  *result = nullptr;
  Session s;
  if (uint32_t e = s.Begin(parent, subKey, true, false)) return e;
  if (!KeyExists(s.store, s.path)) return JX_ERROR_FILE_NOT_FOUND;
  return NewHandle(s.root, s.path, access, result);
}

uint32_t JxRegCreateKeyEx(JX_HKEY parent, const char16_t* subKey, uint32_t access, JX_HKEY* result,
                          uint32_t* disposition) {
  if (!result) return JX_ERROR_INVALID_PARAMETER;
  *result = nullptr;
  Session s;
  if (uint32_t e = s.Begin(parent, subKey, true, true)) return e;
  if (KeyExists(s.store, s.path)) {
    if (disposition) *disposition = JX_REG_OPENED_EXISTING_KEY;
    return NewHandle(s.root, s.path, access, result);
  }
  // The key and every missing key above it.
  for (size_t i = 0; i <= s.path.size(); ++i) {
    if (i < s.path.size() && s.path[i] != u'\\') continue;
    std::u16string_view prefix(s.path.data(), i);
    if (!FindKey(s.store, prefix)) {
      Key k;
      k.path.assign(prefix.data(), prefix.size());
      s.store.push_back(std::move(k));
    }
  }
  if (uint32_t e = s.Save()) return e;
  if (disposition) *disposition = JX_REG_CREATED_NEW_KEY;
  return NewHandle(s.root, s.path, access, result);
}

uint32_t JxRegEnumKeyEx(JX_HKEY key, uint32_t index, char16_t* name, uint32_t* nameChars) {
  if (!name || !nameChars) return JX_ERROR_INVALID_PARAMETER;
  Session s;
  if (uint32_t e = s.Begin(key, nullptr, false, false)) return e;
  if (!KeyExists(s.store, s.path)) return JX_ERROR_KEY_DELETED;
  const std::u16string_view parent(s.path.data(), s.path.size());
  uint32_t seen = 0;
  for (const Key& k : s.store) {
    const std::u16string_view path(k.path.data(), k.path.size());
    if (!IsBelow(path, parent)) continue;
    const std::u16string_view child = path.substr(parent.empty() ? 0 : parent.size() + 1);
    if (child.find(u'\\') != std::u16string_view::npos || seen++ != index) continue;
    if (child.size() + 1 > *nameChars) {
      *nameChars = static_cast<uint32_t>(child.size() + 1);
      return JX_ERROR_MORE_DATA;
    }
    memcpy(name, child.data(), child.size() * sizeof(char16_t));
    name[child.size()] = 0;
    *nameChars = static_cast<uint32_t>(child.size());
    return JX_ERROR_SUCCESS;
  }
  return JX_ERROR_NO_MORE_ITEMS;
}

uint32_t JxRegQueryValueEx(JX_HKEY key, const char16_t* name, uint32_t* type, uint8_t* data, uint32_t* size) {
  if ((data && !size) || !IsValueNameValid(name)) return JX_ERROR_INVALID_PARAMETER;
  Session s;
  if (uint32_t e = s.Begin(key, nullptr, false, false)) return e;
  Key* k = FindKey(s.store, s.path);
  if (!k) return s.path.empty() ? JX_ERROR_FILE_NOT_FOUND : JX_ERROR_KEY_DELETED;
  Value* v = FindValue(*k, name);
  if (!v) return JX_ERROR_FILE_NOT_FOUND;
  uint32_t needed = static_cast<uint32_t>(v->data.size());
  if (type) *type = v->type;
  if (!data) {
    if (size) *size = needed;
    return JX_ERROR_SUCCESS;
  }
  if (*size < needed) {
    *size = needed;
    return JX_ERROR_MORE_DATA;
  }
  if (needed) memcpy(data, v->data.data(), needed);
  *size = needed;
  return JX_ERROR_SUCCESS;
}

uint32_t JxRegSetValueEx(JX_HKEY key, const char16_t* name, uint32_t type, const uint8_t* data, uint32_t size) {
  if ((size && !data) || !IsValueNameValid(name)) return JX_ERROR_INVALID_PARAMETER;
  Session s;
  if (uint32_t e = s.Begin(key, nullptr, false, true)) return e;
  if (!(s.access & JX_KEY_SET_VALUE)) return JX_ERROR_ACCESS_DENIED;
  Key* k = FindKey(s.store, s.path);
  if (!k && s.path.empty()) {
    s.store.push_back(Key{});
    k = &s.store.back();
  }
  if (!k) return JX_ERROR_KEY_DELETED;
  Value* v = FindValue(*k, name);
  if (!v) {
    k->values.push_back(Value{});
    v = &k->values.back();
    if (name) v->name = name;
  }
  v->type = type;
  v->data.assign(data, data + size);
  return s.Save();
}

uint32_t JxRegDeleteValue(JX_HKEY key, const char16_t* name) {
  if (!IsValueNameValid(name)) return JX_ERROR_INVALID_PARAMETER;
  Session s;
  if (uint32_t e = s.Begin(key, nullptr, false, true)) return e;
  if (!(s.access & JX_KEY_SET_VALUE)) return JX_ERROR_ACCESS_DENIED;
  Key* k = FindKey(s.store, s.path);
  if (!k) return s.path.empty() ? JX_ERROR_FILE_NOT_FOUND : JX_ERROR_KEY_DELETED;
  Value* v = FindValue(*k, name);
  if (!v) return JX_ERROR_FILE_NOT_FOUND;
  k->values.erase(k->values.begin() + (v - k->values.data()));
  return s.Save();
}

namespace {

// Begins a change of a key strictly below `parent`; `base` is the parent's
// own path.
uint32_t BeginBelow(JX_HKEY parent, const char16_t* subKey, Session& s, std::u16string_view& base) {
  int root;
  uint32_t access;
  if (!ParentOf(parent, root, base, access)) return JX_ERROR_INVALID_HANDLE;
  if (uint32_t e = s.Begin(parent, subKey, true, true)) return e;
  return s.path.size() == base.size() ? JX_ERROR_ACCESS_DENIED : JX_ERROR_SUCCESS;  // the key itself or a root
}

}  // namespace

uint32_t JxRegDeleteKey(JX_HKEY parent, const char16_t* subKey) {
  Session s;
  std::u16string_view base;
  if (uint32_t e = BeginBelow(parent, subKey, s, base)) return e;
  Key* k = FindKey(s.store, s.path);
  if (!k) return JX_ERROR_FILE_NOT_FOUND;
  for (const Key& other : s.store)
    if (IsBelow(other.path, s.path)) return JX_ERROR_ACCESS_DENIED;
  s.store.erase(s.store.begin() + (k - s.store.data()));
  return s.Save();
}

uint32_t JxRegDeleteEmptyKeys(JX_HKEY parent, const char16_t* subKey) {
  Session s;
  std::u16string_view base;
  if (uint32_t e = BeginBelow(parent, subKey, s, base)) return e;
  const size_t before = s.store.size();
  std::u16string_view path(s.path.data(), s.path.size());
  for (;;) {
    bool used = false;
    for (const Key& other : s.store) used = used || IsBelow(other.path, path);
    Key* key = FindKey(s.store, path);
    if (used || (key && !key->values.empty())) break;
    if (key) s.store.erase(s.store.begin() + (key - s.store.data()));
    const size_t slash = path.find_last_of(u'\\');
    if (slash == std::u16string_view::npos || slash <= base.size()) break;
    path = path.substr(0, slash);
  }
  return s.store.size() == before && !s.store.empty() ? JX_ERROR_SUCCESS : s.Save();
}

uint32_t JxRegFlushKey(JX_HKEY key) {
  int root;
  std::u16string_view path;
  uint32_t access;
  return ParentOf(key, root, path, access) ? JX_ERROR_SUCCESS : JX_ERROR_INVALID_HANDLE;
}

uint32_t JxRegCloseKey(JX_HKEY key) {
  if (RootIndex(key) >= 0) return JX_ERROR_SUCCESS;
  if (!key) return JX_ERROR_INVALID_HANDLE;
  key->~Jx_PortRegKey();
  _JxMemFree(key);
  return JX_ERROR_SUCCESS;
}

void JxRegSetCommitHookForTesting(void (*hook)(const char*)) { g_commitHook = hook; }
