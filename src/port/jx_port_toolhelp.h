// Snapshots of the running processes and of the modules of one process,
// walked with the records and results of the Win32 tool-help functions.
//
// Processes come from /proc: the id, the parent id, the thread count and the
// executable's file name (the last component of /proc/<pid>/exe, or of the
// first command-line word, or the kernel's command name when neither can be
// read). Modules of a process are the distinct files mapped into it
// (/proc/<pid>/maps): file name, full path, lowest address and extent.
// Another user's process usually refuses its module list: the snapshot then
// fails with JX_ERROR_ACCESS_DENIED.
//
// A snapshot is taken whole when it is created and is never updated. Any
// thread may create one; one snapshot is used by one thread at a time.
#ifndef JX_PORT_TOOLHELP_H
#define JX_PORT_TOOLHELP_H

#include <cstdint>

typedef struct Jx_PortSnapshot* JX_HSNAPSHOT;

enum : uint32_t {
  JX_TH32CS_SNAPPROCESS = 0x00000002,
  JX_TH32CS_SNAPMODULE = 0x00000008,
  JX_TH32CS_SNAPMODULE32 = 0x00000010,
};

// The Win32 layouts (568 and 1080 bytes), so that callers that size and clear
// the records as they do on Windows keep working.
struct JX_PROCESSENTRY32W {
  uint32_t dwSize;
  uint32_t cntUsage;
  uint32_t th32ProcessID;
  uintptr_t th32DefaultHeapID;
  uint32_t th32ModuleID;
  uint32_t cntThreads;
  uint32_t th32ParentProcessID;
  int32_t pcPriClassBase;
  uint32_t dwFlags;
  char16_t szExeFile[260];
};
static_assert(sizeof(JX_PROCESSENTRY32W) == 568);

struct JX_MODULEENTRY32W {
  uint32_t dwSize;
  uint32_t th32ModuleID;
  uint32_t th32ProcessID;
  uint32_t GlblcntUsage;
  uint32_t ProccntUsage;
  uint8_t* modBaseAddr;
  uint32_t modBaseSize;
  void* hModule;
  char16_t szModule[256];
  char16_t szExePath[260];
};
static_assert(sizeof(JX_MODULEENTRY32W) == 1080);

// Takes a snapshot. With JX_TH32CS_SNAPMODULE the modules of `processId`
// (0: the calling process) are taken. `deadlineMs` >= 0 bounds the time spent
// reading /proc: when it runs out the snapshot fails with JX_ERROR_TIMEOUT
// (no thread is left behind). Null on failure, with the last error set.
JX_HSNAPSHOT JxCreateToolhelp32Snapshot(uint32_t flags, uint32_t processId, int deadlineMs = -1);

// Walk the snapshot. `entry->dwSize` must be at least the record's size.
// False at the end (last error JX_ERROR_NO_MORE_FILES) or for a bad argument.
bool JxProcess32First(JX_HSNAPSHOT snapshot, JX_PROCESSENTRY32W* entry);
bool JxProcess32Next(JX_HSNAPSHOT snapshot, JX_PROCESSENTRY32W* entry);
bool JxModule32First(JX_HSNAPSHOT snapshot, JX_MODULEENTRY32W* entry);
bool JxModule32Next(JX_HSNAPSHOT snapshot, JX_MODULEENTRY32W* entry);

// Frees the snapshot; false for a null handle.
bool JxCloseToolhelp32Snapshot(JX_HSNAPSHOT snapshot);

#endif  // JX_PORT_TOOLHELP_H
