// The setup program: one copy per user at a time; it shows its main dialog,
// which installs. It ends with exit code 1 when the install failed (the
// dialog and its message said so), otherwise 0.
#include <cstdio>

#include "installer/jx_installerdlg.h"
#include "installer/jx_installutil.h"
#include "port/jx_port_profile.h"
#include "port/jx_port_window.h"

int main() {
  if (!JxPortWndSetBackend(JX_PORT_WND_GTK)) {
    std::fprintf(stderr, "DrovanaNSetup: no display could be opened; the setup shows its progress in a window "
                         "and needs a graphical session (DISPLAY or WAYLAND_DISPLAY).\n");
    // Nothing was installed: a script or a terminal must not take it for
    // success.
    return 1;
  }
  // A second copy started while the first runs ends at once and silently.
  const int lock = JxPortAcquireSingleCopyLock(u"DrovanaNEngineInstaller0101010101010101", 200);
  if (lock < 0) return 0;
  bool failed = false;
  {
    CBQEngineInstallerDlg dialog;
    dialog.DoModal();
    failed = dialog.InstallFailed();
  }
  // A refused or cancelled run made its private folder too.
  RemoveTempFolder();
  JxPortReleaseSingleCopyLock(lock);
  return failed ? 1 : 0;
}
