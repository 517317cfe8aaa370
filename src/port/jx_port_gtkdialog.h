// A toolkit dialog run to its answer, as the toolkit's own modal run does,
// except that the session's end signal ends it too: a logout is not held
// up by a question nobody will answer.
//
// Threads: the toolkit's thread.
#ifndef JX_PORT_GTKDIALOG_H
#define JX_PORT_GTKDIALOG_H

#include <gtk/gtk.h>

// Shows the dialog modal and runs the toolkit's events until it answers;
// the answer's response id, GTK_RESPONSE_DELETE_EVENT for its close box,
// or GTK_RESPONSE_NONE when it was taken off the screen otherwise or the
// run was asked to end (whose quit reaches the loop outside).
// The dialog stays; the caller destroys it.
gint JxPortRunGtkDialog(GtkDialog* dialog);

#endif  // JX_PORT_GTKDIALOG_H
