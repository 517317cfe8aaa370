// An owning wrapper of one process or module snapshot.
// Used by one thread at a time; never copied.
#ifndef JX_TOOLHELPSNAPSHOT_H
#define JX_TOOLHELPSNAPSHOT_H

#include <cstdint>

#include "port/jx_port_toolhelp.h"

class ToolhelpSnapshot {
 public:
  ToolhelpSnapshot() = default;
  ToolhelpSnapshot(const ToolhelpSnapshot&) = delete;
  ToolhelpSnapshot& operator=(const ToolhelpSnapshot&) = delete;
  virtual ~ToolhelpSnapshot();

  // Closes a held snapshot, then takes a new one (JX_TH32CS_* flags).
  // `deadlineMs` >= 0 bounds the time spent. 1 when a snapshot is held.
  int Create(uint32_t flags, uint32_t processId, int deadlineMs = -1);
  // 1 when nothing was held, else whether closing succeeded (the handle is
  // forgotten only then).
  int Close();

  // Clear the record and set its size first. 0 for a null record.
  int FirstProcess(JX_PROCESSENTRY32W* entry);
  int NextProcess(JX_PROCESSENTRY32W* entry);
  int FirstModule(JX_MODULEENTRY32W* entry);
  int NextModule(JX_MODULEENTRY32W* entry);

 private:
  JX_HSNAPSHOT m_hSnapshot = nullptr;
};

#endif  // JX_TOOLHELPSNAPSHOT_H
