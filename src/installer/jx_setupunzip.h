// Unpacking the setup's option and project archives.
#ifndef JX_SETUPUNZIP_H
#define JX_SETUPUNZIP_H

#include <vector>

#include "basic/jx_xstring.h"

// Extracts every entry of the ZIP archive below `folder` (made when
// missing), under its stored name, through the shared entry writer: an
// entry with a hostile name, a wrong size or CRC-32 is left out and leaves
// nothing behind. 0 when every entry was written, the number of entries
// left out, or -1 when the archive cannot be opened.
int UnzipToFolder(const Jx_XString& archive, const Jx_XString& folder);

// The stored names of the archive's entries, in order; none when it cannot
// be opened.
std::vector<Jx_XString> ZipEntryNames(const Jx_XString& archive);

#endif  // JX_SETUPUNZIP_H
