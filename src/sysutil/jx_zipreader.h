// Reading ZIP archives: a byte source over the archive file, a reader of
// the format (end record, central directory, local headers, stored and
// deflated data with their CRC-32), and the archive handle that extracts
// entries below a base folder.
//
// Archives come from servers, so nothing they declare is trusted: offsets
// and sizes are checked against the file, an entry yields at most the size
// it declares, and writing goes through the shared entry writer, which
// refuses names that leave the base folder and keeps no output of an entry
// whose size or CRC-32 is wrong. Multi-disk and 64-bit (ZIP64) archives are
// not read. One archive is used by one thread at a time.
#ifndef JX_ZIPREADER_H
#define JX_ZIPREADER_H

#include <cstdint>
#include <map>
#include <string>

#include "basic/jx_xstring.h"

// Reader results.
enum : int {
  JX_ZIP_OK = 0,
  JX_ZIP_ERRNO = -1,        // read failed or end of file
  JX_ZIP_EOF_LIST = -100,   // no further entry
  JX_ZIP_PARAMERROR = -102, // bad argument or nothing open
  JX_ZIP_BADZIPFILE = -103, // not a valid archive
  JX_ZIP_INTERNALERROR = -104,
  JX_ZIP_CRCERROR = -105,
  JX_ZIP_PASSWORD = -106,
};

// Archive handle results.
enum : unsigned {
  JX_ZR_OK = 0,
  JX_ZR_NOFILE = 0x200,     // the archive or an output file could not be opened or made
  JX_ZR_WRITE = 0x400,      // writing an output file failed
  JX_ZR_CORRUPT = 0x700,    // the local header of an entry is corrupt
  JX_ZR_READ = 0x800,       // reading the archive failed
  JX_ZR_PASSWORD = 0x1000,  // an encrypted entry (no password is given here)
  JX_ZR_ARGS = 0x10000,     // no handle, or an index out of range
  JX_ZR_NOTUNZIP = 0x80000,
  JX_ZR_ZOPEN = 0x1000000,
  JX_ZR_FLATE = 0x5000000,  // the data could not be decoded, or its size or CRC-32 is wrong
  JX_ZR_NAME = 0x6000000,   // the entry's name is absolute or leaves the base folder
};

// The central record of one entry.
struct Jx_ZipCentralRecord {
  uint16_t versionMadeBy = 0;
  uint16_t versionNeeded = 0;
  uint16_t flags = 0;
  uint16_t method = 0;
  uint32_t dosTime = 0;
  uint32_t crc32 = 0;
  uint32_t compressedSize = 0;
  uint32_t uncompressedSize = 0;
  uint16_t nameLength = 0;
  uint16_t extraLength = 0;
  uint16_t commentLength = 0;
  uint16_t diskStart = 0;
  uint16_t internalAttributes = 0;
  uint32_t externalAttributes = 0;
  uint32_t localHeaderOffset = 0;
};

class Jx_ZipReader {
 public:
  Jx_ZipReader() = default;
  ~Jx_ZipReader();
  Jx_ZipReader(const Jx_ZipReader&) = delete;
  Jx_ZipReader& operator=(const Jx_ZipReader&) = delete;

  // Reads the end record of the archive open on `fd` (not owned) and goes
  // to the first entry. JX_ZIP_OK or an error.
  int Open(int fd);
  int GetEntryCount() const { return m_nEntries; }
  int GoToFirstEntry();
  // JX_ZIP_EOF_LIST after the last entry.
  int GoToNextEntry();
  int GetEntryIndex() const { return m_nIndex; }
  // The current entry's record, name (raw bytes) and extra field.
  int GetCurrentRecord(Jx_ZipCentralRecord& record, std::string* name, std::string* extra) const;
  // Opens the current entry's data: JX_ZIP_OK, JX_ZIP_PASSWORD for an
  // encrypted entry, JX_ZIP_BADZIPFILE for a corrupt local header, an
  // unknown method, or data that overlaps another entry's (entries that
  // share their data multiply what a small archive yields).
  int OpenCurrentEntry();
  // Up to `length` bytes of the open entry: the count, 0 at its end, or a
  // negative code (JX_ZIP_CRCERROR when the data's CRC-32 is wrong).
  int ReadCurrentEntry(void* buffer, int length);
  int CloseCurrentEntry();

 private:
  struct Stream;
  // Reads exactly `length` bytes at archive position `offset`.
  bool ReadAt(uint64_t offset, void* buffer, size_t length) const;
  int ReadRecordAt(uint64_t offset);

  int m_Fd = -1;
  uint64_t m_nFileSize = 0;
  int m_nEntries = 0;
  uint64_t m_nCentralOffset = 0;
  uint64_t m_nCentralSize = 0;
  // Bytes in front of the archive (a stub), added to every stored offset.
  uint64_t m_nFront = 0;
  int m_nIndex = -1;
  uint64_t m_nRecordPos = 0;
  bool m_bValid = false;
  Jx_ZipCentralRecord m_Record;
  Stream* m_pStream = nullptr;
  // The archive ranges of the entries opened so far: start -> (end, index).
  std::map<uint64_t, std::pair<uint64_t, int>> m_Opened;
};

// What Jx_ZipArchive::GetItem reports of an entry.
struct Jx_ZipEntryInfo {
  int index = 0;            // the entry count for index -1
  Jx_XString name;          // '\' read as '/'
  unsigned attributes = 0;  // 0x01 read-only, 0x10 folder, 0x20 archive
  int64_t modified = -1;    // seconds since 1970, UTC
  uint64_t compressedSize = 0;
  uint64_t uncompressedSize = 0;
};

class Jx_ZipArchive {
 public:
  ~Jx_ZipArchive();
  Jx_ZipArchive(const Jx_ZipArchive&) = delete;
  Jx_ZipArchive& operator=(const Jx_ZipArchive&) = delete;

  // The handle of the archive at `path`, or null. A password is not
  // supported: encrypted entries fail with JX_ZR_PASSWORD.
  static Jx_ZipArchive* Open(const Jx_XString& path);
  // The folder entries are extracted below (a '/' is added).
  unsigned SetBaseDir(const Jx_XString& folder);
  // index -1: the entry count in info.index.
  unsigned GetItem(int index, Jx_ZipEntryInfo& info);
  // Extracts entry `index` below the base folder under its own name.
  unsigned UnzipItem(int index);
  unsigned Close();

  // The result of the last call of any archive handle (nothing reads it
  // but tests and diagnostics).
  static unsigned GetLastResult();

 private:
  Jx_ZipArchive() = default;
  unsigned Fail(unsigned code);

  int m_Fd = -1;
  Jx_ZipReader m_Reader;
  Jx_XString m_strBase;
};

#endif  // JX_ZIPREADER_H
