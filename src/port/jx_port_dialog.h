// Dialogs made from a template, on the window layer (jx_port_window.h).
//
// A template gives the dialog's caption, its size in dialog units, its
// font and its controls: each with an id, a kind and a rectangle in dialog
// units. Dialog units become pixels with the template font's average
// character size (x * width / 4, y * height / 8).
//
// The dialog is a window of the window layer: posted and sent messages,
// timers and WM_QUIT work as for any window, and the dialog procedure sees
// them. The layer handles the controls itself: a click on a push button or
// a check box (an automatic check box toggles first) arrives as WM_COMMAND
// with the control's id in wParam; Escape and the close box give
// WM_COMMAND with JX_IDCANCEL, Return gives the default button's command.
// A left press outside every control reaches the procedure as
// WM_LBUTTONDOWN.
//
// Two back ends, chosen with the window layer's: the GTK back end draws the
// dialog (texts with their fonts and colours, the white band, pictures,
// buttons, check boxes, the progress bar and the lines the procedure sets)
// into the window; the headless back end draws nothing and keeps the same
// control states, which tests read with JxPortGetDlgItemState and drive
// with JxPortClickDlgItem.
//
// Threads: every function runs on the dialog's owner thread except
// JxPortSendDlgItemMessage, which any thread may call (it sends to the
// owner thread and waits).
#ifndef JX_PORT_DIALOG_H
#define JX_PORT_DIALOG_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "port/jx_port_window.h"

enum : uint32_t {
  JX_WM_NCLBUTTONDOWN = 0x00A1,
  JX_WM_INITDIALOG = 0x0110,
  JX_WM_COMMAND = 0x0111,
  JX_WM_SYSCOMMAND = 0x0112,
  JX_BM_GETCHECK = 0x00F0,
  JX_BM_SETCHECK = 0x00F1,
  JX_PBM_SETPOS = 0x0402,
  JX_PBM_DELTAPOS = 0x0403,
  JX_PBM_SETSTEP = 0x0404,
  JX_PBM_STEPIT = 0x0405,
  JX_PBM_SETRANGE32 = 0x0406,
  JX_PBM_GETPOS = 0x0408,
  JX_PBM_SETSTATE = 0x0410,
  JX_PBM_GETSTATE = 0x0411,
};
enum : int { JX_BST_UNCHECKED = 0, JX_BST_CHECKED = 1 };
enum : int { JX_PBST_NORMAL = 1, JX_PBST_ERROR = 2, JX_PBST_PAUSED = 3 };

// Control kinds.
enum : int {
  JX_DLGITEM_TEXT = 0,        // static text, left aligned, wrapped
  JX_DLGITEM_PICTURE = 1,     // a picture scaled into its rectangle
  JX_DLGITEM_WHITERECT = 2,   // a filled white rectangle
  JX_DLGITEM_BUTTON = 3,      // push button
  JX_DLGITEM_DEFBUTTON = 4,   // default push button (Return)
  JX_DLGITEM_CHECKBOX = 5,    // automatic check box
  JX_DLGITEM_PROGRESS = 6,    // smooth progress bar
};

struct Jx_PortDlgItem {
  int id = 0;
  int kind = JX_DLGITEM_TEXT;
  int x = 0, y = 0, cx = 0, cy = 0;  // dialog units
  const char16_t* text = nullptr;
};

// Template flags.
enum : uint32_t {
  JX_DLG_MINIMIZEBOX = 1,  // the frame offers minimising
  JX_DLG_TOPMOST = 2,      // kept above other windows
};

struct Jx_PortDlgTemplate {
  const char16_t* caption = nullptr;
  int cx = 0, cy = 0;  // client size in dialog units
  const char16_t* fontFace = nullptr;
  int fontPoints = 10;
  uint32_t flags = 0;
  const Jx_PortDlgItem* items = nullptr;
  int itemCount = 0;
};

// The dialog procedure. WM_CREATE comes first (before the controls exist;
// -1 refuses the dialog), then WM_INITDIALOG once the controls are there;
// every other message of the window follows.
using Jx_PortDlgProc = int64_t (*)(JX_HWND dialog, uint32_t msg, uint64_t wParam, int64_t lParam, void* user);

// Makes the dialog on the calling thread, hidden; null when WM_CREATE
// refused it (the window is gone again).
JX_HWND JxPortCreateDialog(const Jx_PortDlgTemplate& tmpl, JX_HWND parent, Jx_PortDlgProc proc, void* user);
// Makes the dialog, shows it (minimised when the procedure asked so while
// it was initialised), runs messages until JxPortEndDialog and destroys
// it. The parent is disabled meanwhile. The result given to
// JxPortEndDialog, or -1 when the dialog was refused. A WM_QUIT met on the
// way ends the loop and is put back for the loop outside.
int64_t JxPortDialogBox(const Jx_PortDlgTemplate& tmpl, JX_HWND parent, Jx_PortDlgProc proc, void* user);
// Ends the modal loop of JxPortDialogBox with `result`. false for no dialog.
bool JxPortEndDialog(JX_HWND dialog, int64_t result);

// Pixels of a rectangle in dialog units.
bool JxPortMapDialogRect(JX_HWND dialog, Jx_PortWndRect* rect);
// The control's rectangle in client pixels. false for no such control.
bool JxPortGetDlgItemRect(JX_HWND dialog, int id, Jx_PortWndRect* rect);
bool JxPortSetDlgItemText(JX_HWND dialog, int id, const char16_t* text);
bool JxPortShowDlgItem(JX_HWND dialog, int id, bool show);
bool JxPortEnableDlgItem(JX_HWND dialog, int id, bool enable);
// The control's font: face, height in pixels, bold. An empty face keeps
// the template's font.
bool JxPortSetDlgItemFont(JX_HWND dialog, int id, const char16_t* face, int height, bool bold);
// Text colour (0xRRGGBB) and, when `hasBackground`, the colour behind the
// text; without one the text is drawn on what lies below.
bool JxPortSetDlgItemColors(JX_HWND dialog, int id, uint32_t textColour, bool hasBackground, uint32_t background);
// The picture of a picture control, or the window's icon with id 0: the
// bytes of a PNG or icon file. Bytes the back end cannot read show nothing.
bool JxPortSetDlgPicture(JX_HWND dialog, int id, const void* bytes, size_t size);

// The largest image of an icon file (the deepest among equal sizes) as a
// file of its own: its PNG bytes (`isPng`), or an icon file holding only it
// when it is a device-independent bitmap. False for bytes that are not an
// icon file or whose entries lie outside it.
struct Jx_PortIconImage {
  std::string bytes;
  int width = 0, height = 0;
  bool isPng = false;
};
bool JxPortLargestIconImage(const void* bytes, size_t size, Jx_PortIconImage* image);

// Messages to a control: WM_SETTEXT (lParam a text), BM_GETCHECK,
// BM_SETCHECK, PBM_SETRANGE32, PBM_SETSTEP, PBM_SETPOS, PBM_DELTAPOS,
// PBM_STEPIT, PBM_GETPOS, PBM_SETSTATE, PBM_GETSTATE with their usual
// parameters and results (PBM_SETPOS and PBM_SETSTATE give the previous
// value). 0 for anything else. From another thread the call waits until
// the owner thread ran it.
int64_t JxPortSendDlgItemMessage(JX_HWND dialog, int id, uint32_t msg, uint64_t wParam, int64_t lParam);

// Horizontal or vertical lines the dialog draws over its controls.
struct Jx_PortDlgLine {
  Jx_PortWndRect rect;
  uint32_t colour = 0;  // 0xRRGGBB
};
bool JxPortSetDlgLines(JX_HWND dialog, const std::vector<Jx_PortDlgLine>& lines);

// Minimises the dialog (restore: false).
bool JxPortMinimizeDialog(JX_HWND dialog, bool minimize);
// Starts moving the dialog with the pointer, as a press on its caption at
// (x, y) in client pixels would.
bool JxPortBeginDialogMove(JX_HWND dialog, int x, int y);
// An entry of the window's menu: the system's window menu has no room for
// a program's entries here, so the GTK back end offers the entries in a
// menu that a right click anywhere in the dialog opens. Choosing one
// posts WM_SYSCOMMAND with `command`.
bool JxPortAppendDlgMenu(JX_HWND dialog, uint32_t command, const char16_t* text);

// What a click on the control does: nothing unless it is a visible, enabled
// push button or check box; a check box toggles; WM_COMMAND is posted.
bool JxPortClickDlgItem(JX_HWND dialog, int id);

// A control's state as the dialog keeps it.
struct Jx_PortDlgItemState {
  int kind = 0;
  Jx_PortWndRect rect;
  std::u16string text;
  bool visible = true;
  bool enabled = true;
  int check = 0;
  int rangeLow = 0, rangeHigh = 100, position = 0, step = 10, barState = JX_PBST_NORMAL;
  std::u16string fontFace;
  int fontHeight = 0;
  bool fontBold = false;
  uint32_t textColour = 0;
  bool hasBackground = false;
  uint32_t background = 0;
  size_t pictureBytes = 0;
};
bool JxPortGetDlgItemState(JX_HWND dialog, int id, Jx_PortDlgItemState* state);

// The dialog's own state.
struct Jx_PortDlgState {
  std::u16string caption;
  int baseX = 0, baseY = 0;  // average character size of the template font
  bool minimized = false;
  bool topmost = false;
  int moves = 0;              // moves started with JxPortBeginDialogMove
  size_t iconBytes = 0;
  std::vector<std::pair<uint32_t, std::u16string>> menu;
  std::vector<Jx_PortDlgLine> lines;
  bool ended = false;
  int64_t result = 0;
};
bool JxPortGetDlgState(JX_HWND dialog, Jx_PortDlgState* state);

#endif  // JX_PORT_DIALOG_H
