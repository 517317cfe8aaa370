// The drawing side of dialogs, private to this folder: jx_port_dialog.cpp
// keeps the controls and drives one of these back ends.
#ifndef JX_PORT_DIALOG_BACKEND_H
#define JX_PORT_DIALOG_BACKEND_H

#include <cstdint>
#include <string>
#include <vector>

#include "port/jx_port_dialog.h"

struct Jx_PortDlgControl {
  int id = 0;
  Jx_PortDlgItemState state;
  std::string picture;  // file bytes
};

struct Jx_PortDialog {
  JX_HWND hwnd = nullptr;
  JX_HWND parent = nullptr;
  Jx_PortDlgProc proc = nullptr;
  void* user = nullptr;
  std::u16string fontFace;
  int fontPoints = 10;
  uint32_t flags = 0;
  int width = 0, height = 0;  // client pixels
  std::vector<Jx_PortDlgControl> controls;
  Jx_PortDlgState state;
  std::string icon;
  int pressed = 0;      // the control a left press went to, 0 for none
  bool dirty = true;    // drawn state older than the controls
  bool ready = false;   // controls made
};

class Jx_PortDlgBackend {
 public:
  virtual ~Jx_PortDlgBackend() = default;
  // The average character width and the height of the font.
  virtual void BaseUnits(const std::u16string& face, int points, int* cx, int* cy) = 0;
  // The window got its controls: frame, caption, icon, keep-above.
  virtual void Attach(Jx_PortDialog& dialog) = 0;
  // Draws the dialog as its state is now.
  virtual void Render(Jx_PortDialog& dialog) = 0;
  virtual void Minimize(Jx_PortDialog& dialog, bool minimize) = 0;
  virtual void BeginMove(Jx_PortDialog& dialog, int x, int y) = 0;
  virtual void SetIcon(Jx_PortDialog& dialog) = 0;
  virtual void PopupMenu(Jx_PortDialog& dialog) = 0;
};

Jx_PortDlgBackend* JxPortMakeHeadlessDlgBackend();
// Null when the window layer runs without the toolkit.
Jx_PortDlgBackend* JxPortMakeGtkDlgBackend();

#endif  // JX_PORT_DIALOG_BACKEND_H
