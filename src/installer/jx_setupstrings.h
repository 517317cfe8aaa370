// The setup's string table: the English texts of its dialogs and messages.
// A packaged copy of the setup may carry its own strings in its file; those
// take precedence (see JxPortLoadString).
#ifndef JX_SETUPSTRINGS_H
#define JX_SETUPSTRINGS_H

#include "basic/jx_xstring.h"

// String `id` of the setup program; empty for an id it does not have.
Jx_XString JxSetupString(int id);

#endif  // JX_SETUPSTRINGS_H
