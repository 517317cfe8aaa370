// The uninstaller: it finds the uninstall entry of the runtime it belongs
// to (its setup key string, else the runtime's product code) and removes
// what this application installed: its launcher, the launcher's argument
// file, its icon and splash picture, its uninstaller, its project folder,
// the shortcuts the entry names, the browser emulation value and the entry
// itself. Applications installed beside it share the runtime's folder:
// a file another entry names stays, and the runtime's files (the SharedDLLs
// counts of the install folder, lowered first; a count that reaches 0 is
// deleted) go only when no install counts them any longer. The folder goes
// only when that leaves it empty.
//
// The entry is the user's own store and can be edited: nothing is removed
// that is not inside the programs folder (files and folders) or directly
// inside the user's desktop or applications folder (shortcuts); links are
// removed themselves, never followed.
#ifndef JX_UNINSTALLER_H
#define JX_UNINSTALLER_H

#include "basic/jx_xstring.h"

// How the uninstaller talks to its user.
class Jx_UninstallUi {
 public:
  virtual ~Jx_UninstallUi() = default;
  // A question with Yes and No; true for Yes.
  virtual bool Ask(const Jx_XString& question) = 0;
  virtual void Tell(const Jx_XString& text) = 0;
};

enum : int {
  JX_UNINSTALL_DONE = 0,
  JX_UNINSTALL_NO_ENTRY = 1,
  JX_UNINSTALL_DECLINED = 2,
};

// The switch that starts the uninstaller without its question.
#define JX_UNINSTALL_QUIET_SWITCH u"--quiet"

// `setupKey` as string 702 holds it (its placeholder: the product code).
int JxUninstall(const Jx_XString& setupKey, bool quiet, Jx_UninstallUi& ui);

#endif  // JX_UNINSTALLER_H
