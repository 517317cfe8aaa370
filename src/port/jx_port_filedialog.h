// The desktop's file dialogs: open one file, save one file, open several
// files, choose a folder.
//
// A dialog is modal to its owner window and blocks the caller until the
// user closed it. The toolkit has one thread: a call from another thread
// (the device worker) hands the dialog to the toolkit's thread, which shows
// it the next time it runs its messages, and waits. One dialog is open in
// the process at a time: a second caller waits for its turn (the toolkit's
// thread meanwhile shows the dialogs other threads are waiting with, so
// that neither waits for the other). Every request carries its own state;
// nothing of one dialog is shared with the next.
//
// A back end can be installed in place of the desktop's dialogs (tests
// answer through one); it takes its turns the same way, on the calling
// thread.
//
// Threads: any.
#ifndef JX_PORT_FILEDIALOG_H
#define JX_PORT_FILEDIALOG_H

#include <string>
#include <vector>

#include "port/jx_port_window.h"

enum : int {
  JX_FILEDLG_OPEN = 1,       // one existing file
  JX_FILEDLG_SAVE = 2,       // one file name; replacing a file is asked first
  JX_FILEDLG_OPENMULTI = 3,  // one or more existing files
  JX_FILEDLG_FOLDER = 4,     // one folder
};

// A filter of the list: its shown name and its patterns ("*.txt"); "*.*"
// stands for every file, also those without an extension.
struct Jx_PortFileFilter {
  std::string name;
  std::vector<std::string> patterns;
};

struct Jx_PortFileDialogRequest {
  int kind = JX_FILEDLG_OPEN;
  std::string title;  // UTF-8, as all texts here
  std::vector<Jx_PortFileFilter> filters;
  int filterIndex = 0;   // the filter shown first (0-based)
  std::string folder;    // where the dialog starts; empty: the desktop's choice
  std::string fileName;  // the name offered first (save)
  JX_HWND owner = nullptr;
  // When `placed`: the dialog's screen rectangle; otherwise the desktop's
  // size, centred on the owner.
  bool placed = false;
  int x = 0, y = 0, width = 0, height = 0;
};

struct Jx_PortFileDialogResult {
  bool chosen = false;             // false: cancelled or closed
  std::vector<std::string> paths;  // full paths, in the dialog's order
  int filterIndex = -1;            // the filter shown at the end; -1 unknown
};

// Shows the dialog and fills `result`. False when no dialog could be shown
// (no display and no back end, or the toolkit's thread is gone); the
// result then says nothing was chosen.
bool JxPortRunFileDialog(const Jx_PortFileDialogRequest& request, Jx_PortFileDialogResult* result);

// Answers requests in place of the desktop; null restores the desktop's
// dialogs.
using JxPortFileDialogBackEnd = bool (*)(const Jx_PortFileDialogRequest& request, Jx_PortFileDialogResult* result);
void JxPortSetFileDialogBackEnd(JxPortFileDialogBackEnd backEnd);

#endif  // JX_PORT_FILEDIALOG_H
