// Extracting a ZIP archive into a folder.
#ifndef JX_SYSTEMUTIL_UNZIP_H
#define JX_SYSTEMUTIL_UNZIP_H

#include "basic/jx_array.h"
#include "basic/jx_xstring.h"

namespace Jx_SystemUtil {

// Extracts every entry of the archive at `archive` below the folder of
// `destination` (its last component is dropped: callers pass a folder
// ending in '/'). An entry that fails (a name that is absolute or leaves
// the folder, corrupt or encrypted data, a wrong size or CRC-32) leaves
// nothing behind and the next entry is still extracted. An archive that
// cannot be opened extracts nothing. `names`, when given, receives every
// entry's name in archive order, before the entry is extracted. `done`,
// when given, is called after each entry with its index. The number of
// entries that failed, or -1 when the archive cannot be opened.
typedef void (*Jx_UnzipEntryDone)(void* context, int index);
int Unzip(const Jx_XString& archive, const Jx_XString& destination, Jx_XStrArray* names = nullptr,
          Jx_UnzipEntryDone done = nullptr, void* context = nullptr);

}  // namespace Jx_SystemUtil

#endif  // JX_SYSTEMUTIL_UNZIP_H
