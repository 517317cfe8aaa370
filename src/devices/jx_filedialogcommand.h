// The device command of script's file dialogs: opens the dialog on
// "dv-dapi" (the dialog itself runs on the toolkit's thread while the
// worker waits) and reports the outcome as a Jx_FileDialogEventInfo in
// message 1794: the result kind as its reason (0 when nothing was chosen),
// the chosen files or the folder.
#ifndef JX_FILEDIALOGCOMMAND_H
#define JX_FILEDIALOGCOMMAND_H

#include "devices/jx_deviceapicommand.h"
#include "devices/jx_filedialog.h"

class Jx_DCMD_FileDialog_Open : public Jx_DeviceAPICommand {
 public:
  Jx_DCMD_FileDialog_Open(Jx_Window* window, Jx_FileDialog* dialog) : Jx_DeviceAPICommand(window, dialog) {}
  ~Jx_DCMD_FileDialog_Open() override {}
  int Execute(int sync) override;

  Jx_XString m_strTitle;
  int m_nKind = 0;
  Jx_XString m_strInitialFolder;
  Jx_XString m_strFileName;
  _FILEDIALOG_RETURN_VALUE m_Result;
  JX_HWND m_hOwner = nullptr;
  int m_nWidth = -1;
  int m_nHeight = -1;
};

#endif  // JX_FILEDIALOGCOMMAND_H
