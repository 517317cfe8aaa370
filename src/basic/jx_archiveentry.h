// Writing one archive entry as a file below a folder, shared by every
// archive reader of the system.
//
// The entry's name is checked first: '\' counts as '/', and a name that is
// empty, absolute, holds a zero character or leaves the folder after "." and
// ".." are applied is refused. Missing parent folders are made; no symbolic
// link is followed on the way (a link where a folder should be refuses the
// entry), so a link planted in the destination cannot redirect the write.
// The data goes to a new file beside the target and is renamed over it only
// when its size and CRC-32 match what the archive declared: a failed entry
// leaves no partial output and the old file, if any, as it was.
#ifndef JX_ARCHIVEENTRY_H
#define JX_ARCHIVEENTRY_H

#include <cstdint>

#include "basic/jx_xstring.h"

enum : int {
  JX_ENTRY_OK = 0,
  JX_ENTRY_BAD_NAME = -1,     // empty, absolute or leaving the folder
  JX_ENTRY_LINK = -2,         // a link or a file stands where a folder must be
  JX_ENTRY_IO = -3,           // the folder or the file could not be written
  JX_ENTRY_READ = -4,         // the reader reported an error
  JX_ENTRY_SIZE = -5,         // more or fewer bytes than declared
  JX_ENTRY_CRC = -6,          // the data's CRC-32 differs from the declared one
};

// Reads up to `length` bytes of the entry's data: the count, 0 at the end,
// or a negative number on error.
typedef int (*Jx_ArchiveEntryRead)(void* context, void* buffer, int length);

struct Jx_ArchiveEntryInfo {
  Jx_XString name;        // as stored in the archive
  uint64_t size = 0;      // declared uncompressed size
  uint32_t crc32 = 0;     // declared CRC-32
  int64_t modified = -1;  // seconds since 1970, or -1 to leave the time alone
  uint32_t mode = 0644;   // permission bits of the new file
};

class Jx_ArchiveEntry {
 public:
  // The relative path of the entry below a folder ("a/b/c.txt", "dir/" for a
  // folder entry), or an empty text when the name is refused.
  static Jx_XString SafeRelativeName(const Jx_XString& name);

  // Writes the entry below `folder` (which must exist); a name ending with
  // '/' makes a folder and reads nothing. JX_ENTRY_OK or a JX_ENTRY_ error.
  static int Write(const Jx_XString& folder, const Jx_ArchiveEntryInfo& entry, Jx_ArchiveEntryRead read,
                   void* context);
};

#endif  // JX_ARCHIVEENTRY_H
