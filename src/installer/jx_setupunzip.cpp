/*
 * Walks a ZIP archive with minizip's current-entry cursor, either to unpack it or to list its
 * stored names. For unpacking, each entry's header becomes an entry record, and the shared writer
 * pulls the content through a read callback on the same handle. The cursor is shared state, so an
 * entry must be opened, read and closed before the walk moves on.
 */
#include "installer/jx_setupunzip.h"

#include <minizip/unzip.h>
#include <time.h>

#include <string>

#include "basic/jx_archiveentry.h"
#include "basic/jx_path.h"
#include "installer/jx_installutil.h"

namespace {

// `context` is the archive handle whose current entry is open; minizip returns the byte count, 0
// at the end and a negative value on error.
int ReadCurrent(void* context, void* buffer, int length) {
  return unzReadCurrentFile(static_cast<unzFile>(context), buffer, static_cast<unsigned>(length));
}

// The entry's DOS date and time as local time, in seconds since 1970.
int64_t EntryTime(const unz_file_info64& info) {
  tm t{};
  // minizip gives the full year but counts months from 0, so only the year is shifted: 2024
  // becomes 124.
  t.tm_year = static_cast<int>(info.tmu_date.tm_year) - 1900;
  t.tm_mon = static_cast<int>(info.tmu_date.tm_mon);
  t.tm_mday = static_cast<int>(info.tmu_date.tm_mday);
  t.tm_hour = static_cast<int>(info.tmu_date.tm_hour);
  t.tm_min = static_cast<int>(info.tmu_date.tm_min);
  t.tm_sec = static_cast<int>(info.tmu_date.tm_sec);
  // DOS times carry no daylight saving flag; -1 lets mktime work it out for that date.
  t.tm_isdst = -1;
  time_t seconds = mktime(&t);
  return seconds < 0 ? -1 : static_cast<int64_t>(seconds);
}

}  // namespace

int UnzipToFolder(const Jx_XString& archive, const Jx_XString& folder) {
  std::string path = Jx_Path::ToSystemPath(archive);
  if (path.empty()) return -1;
  unzFile zip = unzOpen64(path.c_str());
  if (!zip) return -1;
  // Done after the archive has opened, so a -1 result creates no folder.
  BQEngineInstallUtil::CreateDirectoryTree(folder);
  int failed = 0;
  for (int more = unzGoToFirstFile(zip); more == UNZ_OK; more = unzGoToNextFile(zip)) {
    unz_file_info64 info{};
    char name[4096];
    // A name of 4096 bytes or more would arrive cut short, so the entry is counted as failed
    // instead of being written under a wrong name.
    if (unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK ||
        info.size_filename >= sizeof name) {
      ++failed;
      continue;
    }
    Jx_ArchiveEntryInfo entry;
    entry.name = Jx_XString::FromUtf8(std::string(name, info.size_filename));
    entry.size = info.uncompressed_size;
    entry.crc32 = static_cast<uint32_t>(info.crc);
    entry.modified = EntryTime(info);
    const bool isFolder = info.size_filename > 0 && (name[info.size_filename - 1] == '/' ||
                                                     name[info.size_filename - 1] == '\\');
    if (isFolder) {
      // A folder entry has no content, hence no reader.
      if (Jx_ArchiveEntry::Write(folder, entry, nullptr, nullptr) != JX_ENTRY_OK) ++failed;
      continue;
    }
    if (unzOpenCurrentFile(zip) != UNZ_OK) {
      ++failed;
      continue;
    }
    int result = Jx_ArchiveEntry::Write(folder, entry, ReadCurrent, zip);
    // minizip reports a CRC mismatch only on closing. An earlier writer error keeps its own code,
    // and either way the entry counts once.
    if (unzCloseCurrentFile(zip) != UNZ_OK && result == JX_ENTRY_OK) result = JX_ENTRY_CRC;
    if (result != JX_ENTRY_OK) ++failed;
  }
  unzClose(zip);
  return failed;
}

std::vector<Jx_XString> ZipEntryNames(const Jx_XString& archive) {
  std::vector<Jx_XString> names;
  std::string path = Jx_Path::ToSystemPath(archive);
  unzFile zip = path.empty() ? nullptr : unzOpen64(path.c_str());
  if (!zip) return names;
  for (int more = unzGoToFirstFile(zip); more == UNZ_OK; more = unzGoToNextFile(zip)) {
    unz_file_info64 info{};
    char name[4096];
    if (unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0) == UNZ_OK &&
        info.size_filename < sizeof name)
      names.push_back(Jx_XString::FromUtf8(std::string(name, info.size_filename)));
  }
  unzClose(zip);
  return names;
}
