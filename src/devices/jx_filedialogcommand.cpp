/*
 * Runs one dialog on the worker, packs what the user chose into an event record, delivers it and
 * then frees itself.
 */
#include "devices/jx_filedialogcommand.h"

int Jx_DCMD_FileDialog_Open::Execute(int sync) {
  auto* dialog = static_cast<Jx_FileDialog*>(m_pTarget.Get());
  // Open copies the owner at its start, so it has to be set first.
  dialog->SetOwnerWnd(m_hOwner);
  dialog->Open(m_strTitle, m_nKind, m_strInitialFolder, m_strFileName, m_Result, m_nWidth, m_nHeight);
  auto* record = new Jx_FileDialogEventInfo;
  record->m_pTarget = dialog;
  record->m_nKind = JX_DEVRESULT_FILEDIALOG;
  record->m_nStatus = 1;
  switch (m_Result.nKind) {
    case JX_FILE_DLG_OPEN:
    case JX_FILE_DLG_SAVE:
      if (m_Result.pFile) record->m_Files.push_back(m_Result.pFile);
      record->m_nReason = m_Result.nKind;
      break;
    case JX_FILE_DLG_OPENMULTI:
      record->m_Files = std::move(m_Result.files);
      record->m_nReason = m_Result.nKind;
      break;
    case JX_FILE_DLG_FOLDER:
      record->m_strFolderPath = m_Result.folderPath;
      record->m_bHasFolderPath = true;
      record->m_nReason = JX_FILE_DLG_FOLDER;
      break;
    default:
      break;  // cancelled: reason 0, no files
  }
  Deliver(sync, record);
  // Nothing may touch the command from here on; it has to come from new.
  delete this;
  return 0;
}
