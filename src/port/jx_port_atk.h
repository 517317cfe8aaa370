// The desktop accessibility bridge: a framework window's toolkit window
// whose accessible (the frame) reports, as its child, the top of the
// window's accessible tree (asked from the window with the object request
// message); one toolkit accessible per accessible object, made on demand
// and holding a reference to it, that turns its answers into roles,
// states, extents, actions, texts and values of the desktop's
// accessibility bus; and the events the objects raise, turned into that
// bus's signals.
//
// Threads: the toolkit's thread (the UI thread) only.
#ifndef JX_PORT_ATK_H
#define JX_PORT_ATK_H

#include <cstdint>

#include "port/jx_port_oleacc.h"

typedef struct _GtkWidget GtkWidget;

// A new top-level (popup: non-zero) toolkit window of the bridge's class;
// also installs the event sink of the bridge (once).
GtkWidget* JxPortNewAccessibleWindow(int popup);

// The role the bridge reports for an object role and state (a protected
// object is a password text); exposed for the tests of the table.
int JxPortAtkRole(int role, uint32_t state);

#endif  // JX_PORT_ATK_H
