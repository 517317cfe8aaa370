/*
 * Holds one snapshot handle and walks it: Create takes it, FirstProcess or FirstModule starts a
 * walk, the matching Next call carries it on, and Close or the destructor gives it back. The four
 * walking methods pass on whatever handle is held, so they belong after a Create that returned 1.
 */
#include "sysutil/jx_toolhelpsnapshot.h"

#include <cstring>

ToolhelpSnapshot::~ToolhelpSnapshot() { Close(); }

int ToolhelpSnapshot::Create(uint32_t flags, uint32_t processId, int deadlineMs) {
  Close();
  m_hSnapshot = JxCreateToolhelp32Snapshot(flags, processId, deadlineMs);
  return m_hSnapshot ? 1 : 0;
}

int ToolhelpSnapshot::Close() {
  if (!m_hSnapshot) return 1;
  if (!JxCloseToolhelp32Snapshot(m_hSnapshot)) return 0;
  m_hSnapshot = nullptr;
  return 1;
}

int ToolhelpSnapshot::FirstProcess(JX_PROCESSENTRY32W* entry) {
  if (!entry) return 0;
  memset(entry, 0, sizeof(*entry));
  // Has to follow the memset, which would wipe it; Toolhelp calls expect the record's size here on
  // entry.
  entry->dwSize = sizeof(*entry);
  return JxProcess32First(m_hSnapshot, entry) ? 1 : 0;
}

int ToolhelpSnapshot::NextProcess(JX_PROCESSENTRY32W* entry) {
  if (!entry) return 0;
  memset(entry, 0, sizeof(*entry));
  entry->dwSize = sizeof(*entry);
  return JxProcess32Next(m_hSnapshot, entry) ? 1 : 0;
}

int ToolhelpSnapshot::FirstModule(JX_MODULEENTRY32W* entry) {
  if (!entry) return 0;
  memset(entry, 0, sizeof(*entry));
  entry->dwSize = sizeof(*entry);
  return JxModule32First(m_hSnapshot, entry) ? 1 : 0;
}

int ToolhelpSnapshot::NextModule(JX_MODULEENTRY32W* entry) {
  if (!entry) return 0;
  memset(entry, 0, sizeof(*entry));
  entry->dwSize = sizeof(*entry);
  return JxModule32Next(m_hSnapshot, entry) ? 1 : 0;
}
