// The confirmation dialog: a modal "Confirm" box with a message, the
// buttons "Yes" and "No" centred as a pair below it, and an always-allow
// check box between them.
//
// The dialog runs on the UI thread and returns when the user answered;
// meanwhile the thread's messages keep running (the application's windows
// go on painting, their timers fire, sent messages are answered) while the
// user's input goes to the dialog only. A WM_QUIT ends it as "No". A
// back end can be installed in its place (tests answer through one); the
// default back end is the GTK dialog.
#ifndef JX_PORT_CONFIRM_H
#define JX_PORT_CONFIRM_H

#include "basic/jx_xstring.h"

enum : int { JX_CONFIRM_YES = 1, JX_CONFIRM_NO = 2 };

struct Jx_ConfirmRequest {
  Jx_XString caption;  // the title; "Confirm" when empty
  Jx_XString message;  // lines separated by "\n" (or "\r\n")
  Jx_XString label;    // the check box's text; no check box when empty
  int checked = 0;     // the box's state when the dialog opens
  int topmost = 0;     // 1 keeps the dialog above other windows
};

// Answers one request: JX_CONFIRM_YES or JX_CONFIRM_NO (closing the dialog
// is No); `checked` receives the box's state at the answer.
typedef int (*JxPortConfirmBackEnd)(const Jx_ConfirmRequest& request, int& checked);

int JxPortRunConfirmDialog(const Jx_ConfirmRequest& request, int& checked);
// Installs a back end; null restores the GTK dialog.
void JxPortSetConfirmBackEnd(JxPortConfirmBackEnd backEnd);

#endif  // JX_PORT_CONFIRM_H
