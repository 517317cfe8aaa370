// The folder that update downloads are written to before they are handed
// over: private to the user (0700, in the runtime's own cache folder), so
// that nobody else can plant a file or a link under the name a server
// chooses.
#ifndef JX_DOWNLOADFOLDER_H
#define JX_DOWNLOADFOLDER_H

#include "basic/jx_xstring.h"

// Makes the folder when missing and checks it: a real folder (not a link)
// of this user that nobody else may enter. 0 with `out` ending in '/', or
// -1 (out emptied).
int JxPrivateDownloadFolder(Jx_XString& out);

// Whether a server-chosen name may name a file in that folder: not empty,
// not "." or "..", no separator.
bool JxIsDownloadFileName(const Jx_XString& name);

#endif  // JX_DOWNLOADFOLDER_H
