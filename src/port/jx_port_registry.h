// Registry: keys and typed values, with the calls and results of the Win32
// registry functions that the runtime makes.
//
// Backing store: one file per root key ("HKEY_CURRENT_USER.reg", ...) in the
// folder "Kwendorf/Registry" under the user's configuration folder
// ($XDG_CONFIG_HOME, else ~/.config). The whole file is rewritten on every
// change: a new file is written and synced, then renamed over the old one,
// so a crash at any point leaves either the old or the new content, never a
// mixture. The new file gets a fresh name, made exclusively and never
// through a link; the next writer removes what a crashed one left. Writers
// of all processes are serialised by an advisory lock on "<folder>/.lock".
// A file that cannot be parsed is never overwritten: reads and writes of
// that root fail with JX_ERROR_BADDB.
//
// The folder is made with mode 0700. One that is a link, belongs to another
// user or is writable by others is refused (JX_ERROR_ACCESS_DENIED) for
// reads and writes alike; a write narrows the user's own folder to 0700.
//
// The store has a single view: there are no 32/64-bit views and no
// reflection. Key paths use '\' between names and compare without regard to
// ASCII case; value names likewise. Sizes are in bytes, and string values
// are stored as UTF-16LE with their terminating zero, as the callers write
// and expect them.
//
// A key name holds at most 255 characters and no control character, a path
// at most 512 names and 32767 characters below its root, and a value name at
// most 16383 characters; no name may hold a surrogate without its partner.
// Other names give JX_ERROR_INVALID_PARAMETER and change nothing.
//
// Results are Win32 error numbers (JX_ERROR_SUCCESS on success). Handles may
// be used from any thread but not by two threads at once.
#ifndef JX_PORT_REGISTRY_H
#define JX_PORT_REGISTRY_H

#include <cstdint>

typedef struct Jx_PortRegKey* JX_HKEY;

// The predefined roots, with their Win32 values.
#define JX_HKEY_CLASSES_ROOT (reinterpret_cast<JX_HKEY>(static_cast<uintptr_t>(0x80000000u)))
#define JX_HKEY_CURRENT_USER (reinterpret_cast<JX_HKEY>(static_cast<uintptr_t>(0x80000001u)))
#define JX_HKEY_LOCAL_MACHINE (reinterpret_cast<JX_HKEY>(static_cast<uintptr_t>(0x80000002u)))
#define JX_HKEY_USERS (reinterpret_cast<JX_HKEY>(static_cast<uintptr_t>(0x80000003u)))

enum : uint32_t {
  JX_REG_NONE = 0,
  JX_REG_SZ = 1,
  JX_REG_EXPAND_SZ = 2,
  JX_REG_BINARY = 3,
  JX_REG_DWORD = 4,
  JX_REG_DWORD_BIG_ENDIAN = 5,
  JX_REG_MULTI_SZ = 7,
  JX_REG_QWORD = 11,
};

// Access rights that matter here; others are accepted and ignored.
enum : uint32_t {
  JX_KEY_QUERY_VALUE = 0x0001,
  JX_KEY_SET_VALUE = 0x0002,
  JX_KEY_CREATE_SUB_KEY = 0x0004,
  JX_KEY_WOW64_64KEY = 0x0100,
  JX_KEY_READ = 0x20019,
  JX_KEY_WRITE = 0x20006,
  JX_KEY_ALL_ACCESS = 0xF003F,
};

enum : uint32_t { JX_REG_CREATED_NEW_KEY = 1, JX_REG_OPENED_EXISTING_KEY = 2 };

// Opens an existing key below `parent` (a root or an open key). A null or
// empty sub key opens a new handle to `parent` itself.
// JX_ERROR_FILE_NOT_FOUND when the key does not exist.
uint32_t JxRegOpenKeyEx(JX_HKEY parent, const char16_t* subKey, uint32_t options, uint32_t access, JX_HKEY* result);

// Opens the key, creating it and any missing keys above it. `disposition`
// (may be null) receives JX_REG_CREATED_NEW_KEY or JX_REG_OPENED_EXISTING_KEY.
uint32_t JxRegCreateKeyEx(JX_HKEY parent, const char16_t* subKey, uint32_t access, JX_HKEY* result,
                          uint32_t* disposition);

// Reads a value. With data null: reports type and size only (success). With a
// buffer smaller than the value: JX_ERROR_MORE_DATA, *size = the value's size,
// nothing copied. Otherwise copies the value and sets *size to its size.
// A null or empty name reads the key's default value.
// JX_ERROR_FILE_NOT_FOUND when the value does not exist; JX_ERROR_KEY_DELETED
// when the key was deleted after it was opened.
uint32_t JxRegQueryValueEx(JX_HKEY key, const char16_t* name, uint32_t* type, uint8_t* data, uint32_t* size);

// The name of the index-th direct sub key of `key` (in the order the keys
// were made), without its path. With a buffer of fewer than length + 1
// characters: JX_ERROR_MORE_DATA with *nameChars = length + 1. Otherwise the
// name and its zero are copied and *nameChars = its length. Past the last
// sub key: JX_ERROR_NO_MORE_ITEMS.
uint32_t JxRegEnumKeyEx(JX_HKEY key, uint32_t index, char16_t* name, uint32_t* nameChars);

// Writes a value (the key needs JX_KEY_SET_VALUE). Durable on return.
uint32_t JxRegSetValueEx(JX_HKEY key, const char16_t* name, uint32_t type, const uint8_t* data, uint32_t size);

// Deletes a value; JX_ERROR_FILE_NOT_FOUND when absent.
uint32_t JxRegDeleteValue(JX_HKEY key, const char16_t* name);

// Deletes a key that has no sub keys (JX_ERROR_ACCESS_DENIED otherwise),
// with its values.
uint32_t JxRegDeleteKey(JX_HKEY parent, const char16_t* subKey);
// Deletes the key when it has no values and no sub keys, then each key
// above it, below `parent`, that is left so; stops at the first key in use.
// Missing keys on the way are passed over. A root left without keys keeps
// no file, and a store without files no folder.
uint32_t JxRegDeleteEmptyKeys(JX_HKEY parent, const char16_t* subKey);

// Every change is on disk when its call returns; this only checks the handle.
uint32_t JxRegFlushKey(JX_HKEY key);

// Frees an opened handle. Closing a predefined root succeeds and does
// nothing; a null handle gives JX_ERROR_INVALID_HANDLE.
uint32_t JxRegCloseKey(JX_HKEY key);

// Testing only: called after the new file is written and synced, before it
// is renamed into place, with the new file's path. Null removes the hook.
void JxRegSetCommitHookForTesting(void (*hook)(const char* newFilePath));

#endif  // JX_PORT_REGISTRY_H
