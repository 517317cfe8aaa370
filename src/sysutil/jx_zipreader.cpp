/*
 * Reads zip archives and unpacks their entries to disk in two layers. Jx_ZipReader works on a
 * descriptor it does not own: Open finds the end record and the first central record, the GoTo
 * methods walk the central directory, and OpenCurrentEntry, ReadCurrentEntry and CloseCurrentEntry
 * stream the current entry's data. Jx_ZipArchive owns the descriptor, reaches entries by index
 * through that walk, and unpacks by passing ReadEntry as data source to Jx_ArchiveEntry::Write.
 * Moving to another entry closes the open stream, so a reader streams one entry at a time. The
 * last result is one process-wide value shared by all archives.
 */
#include "sysutil/jx_zipreader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <atomic>
#include <cerrno>
#include <ctime>
#include <string>
#include <vector>

#include "basic/jx_archiveentry.h"
#include "basic/jx_path.h"

namespace {

constexpr uint32_t kEndSignature = 0x06054b50;
constexpr uint32_t kCentralSignature = 0x02014b50;
constexpr uint32_t kLocalSignature = 0x04034b50;
constexpr size_t kEndSize = 22;
constexpr size_t kCentralSize = 46;
constexpr size_t kLocalSize = 30;
constexpr int kBufferSize = 16384;
// Deflate cannot expand one input byte into more than 1032 output bytes:
// an entry declaring more than that lies about its sizes.
constexpr uint64_t kMaxDeflateRatio = 1032;

uint16_t Get16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Get32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

std::atomic<unsigned> g_lastResult{0};

}  // namespace

struct Jx_ZipReader::Stream {
  z_stream zs{};
  bool inflating = false;
  bool ended = false;
  uLong crc = 0;
  uint64_t compressedLeft = 0;
  uint64_t position = 0;  // archive position of the next compressed byte
  uint16_t method = 0;
  unsigned char input[kBufferSize];
};

Jx_ZipReader::~Jx_ZipReader() { CloseCurrentEntry(); }

bool Jx_ZipReader::ReadAt(uint64_t offset, void* buffer, size_t length) const {
  // Compares by subtraction so that a huge offset or length cannot wrap the sum: in a file of 100
  // bytes, offset 90 with length 10 passes and length 11 fails.
  if (m_Fd < 0 || offset > m_nFileSize || length > m_nFileSize - offset) return false;
  size_t done = 0;
  while (done < length) {
    ssize_t n = pread(m_Fd, static_cast<char*>(buffer) + done, length - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

int Jx_ZipReader::Open(int fd) {
  CloseCurrentEntry();
  m_Fd = fd;
  m_bValid = false;
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0) return JX_ZIP_ERRNO;
  m_nFileSize = static_cast<uint64_t>(st.st_size);
  if (m_nFileSize < kEndSize) return JX_ZIP_BADZIPFILE;
  // The end record sits in the last 22 bytes plus a comment of up to 65535.
  const uint64_t span = std::min<uint64_t>(m_nFileSize, 0xFFFF + kEndSize);
  std::vector<unsigned char> tail(span);
  const uint64_t tailStart = m_nFileSize - span;
  if (!ReadAt(tailStart, tail.data(), span)) return JX_ZIP_ERRNO;
  int64_t found = -1;
  // Starts where a whole 22-byte record still fits, which keeps the fixed fields read below inside
  // `tail`. Going backwards picks the signature nearest the end of the file.
  for (int64_t i = static_cast<int64_t>(span - kEndSize); i >= 0; --i)
    if (Get32(&tail[static_cast<size_t>(i)]) == kEndSignature) {
      found = i;
      break;
    }
  if (found < 0) return JX_ZIP_BADZIPFILE;
  const unsigned char* end = &tail[static_cast<size_t>(found)];
  const uint64_t endPos = tailStart + static_cast<uint64_t>(found);
  const uint16_t disk = Get16(end + 4), centralDisk = Get16(end + 6);
  const uint16_t onDisk = Get16(end + 8), total = Get16(end + 10);
  m_nCentralSize = Get32(end + 12);
  m_nCentralOffset = Get32(end + 16);
  if (disk != 0 || centralDisk != 0 || onDisk != total) return JX_ZIP_BADZIPFILE;
  if (endPos < m_nCentralOffset + m_nCentralSize) return JX_ZIP_BADZIPFILE;
  // Bytes put in front of the archive, such as a self-extracting program, are not counted in its
  // stored offsets. With the end record at 1000, a directory offset of 600 and a size of 300,
  // m_nFront is 100, which is then added to directory and local header offsets.
  m_nFront = endPos - m_nCentralOffset - m_nCentralSize;
  m_nEntries = total;
  // An empty archive answers JX_ZIP_EOF_LIST and still opens; only a bad first record fails.
  return GoToFirstEntry() == JX_ZIP_BADZIPFILE ? JX_ZIP_BADZIPFILE : JX_ZIP_OK;
}

int Jx_ZipReader::ReadRecordAt(uint64_t offset) {
  // Set again only at the bottom, so after a failed read GoToNextEntry, GetCurrentRecord and
  // OpenCurrentEntry answer JX_ZIP_PARAMERROR instead of using a half-checked record.
  m_bValid = false;
  unsigned char h[kCentralSize];
  if (!ReadAt(offset, h, sizeof h) || Get32(h) != kCentralSignature) return JX_ZIP_BADZIPFILE;
  Jx_ZipCentralRecord& r = m_Record;
  r.versionMadeBy = Get16(h + 4);
  r.versionNeeded = Get16(h + 6);
  r.flags = Get16(h + 8);
  r.method = Get16(h + 10);
  r.dosTime = Get32(h + 12);
  r.crc32 = Get32(h + 16);
  r.compressedSize = Get32(h + 20);
  r.uncompressedSize = Get32(h + 24);
  r.nameLength = Get16(h + 28);
  r.extraLength = Get16(h + 30);
  r.commentLength = Get16(h + 32);
  r.diskStart = Get16(h + 34);
  r.internalAttributes = Get16(h + 36);
  r.externalAttributes = Get32(h + 38);
  r.localHeaderOffset = Get32(h + 42);
  const uint64_t length = kCentralSize + r.nameLength + r.extraLength + r.commentLength;
  if (offset + length > m_nFileSize) return JX_ZIP_BADZIPFILE;
  m_nRecordPos = offset;
  m_bValid = true;
  return JX_ZIP_OK;
}

int Jx_ZipReader::GoToFirstEntry() {
  CloseCurrentEntry();
  m_nIndex = 0;
  if (m_nEntries == 0) {
    m_bValid = false;
    return JX_ZIP_EOF_LIST;
  }
  return ReadRecordAt(m_nFront + m_nCentralOffset);
}

int Jx_ZipReader::GoToNextEntry() {
  CloseCurrentEntry();
  if (!m_bValid) return JX_ZIP_PARAMERROR;
  // Tested before anything changes, so at the end of the list the last entry stays current.
  if (m_nIndex + 1 >= m_nEntries) return JX_ZIP_EOF_LIST;
  const uint64_t next =
      m_nRecordPos + kCentralSize + m_Record.nameLength + m_Record.extraLength + m_Record.commentLength;
  ++m_nIndex;
  return ReadRecordAt(next);
}

int Jx_ZipReader::GetCurrentRecord(Jx_ZipCentralRecord& record, std::string* name, std::string* extra) const {
  if (!m_bValid) return JX_ZIP_PARAMERROR;
  record = m_Record;
  if (name) {
    name->resize(m_Record.nameLength);
    if (!ReadAt(m_nRecordPos + kCentralSize, name->data(), name->size())) return JX_ZIP_ERRNO;
  }
  if (extra) {
    extra->resize(m_Record.extraLength);
    if (!ReadAt(m_nRecordPos + kCentralSize + m_Record.nameLength, extra->data(), extra->size()))
      return JX_ZIP_ERRNO;
  }
  return JX_ZIP_OK;
}

int Jx_ZipReader::OpenCurrentEntry() {
  CloseCurrentEntry();
  if (!m_bValid) return JX_ZIP_PARAMERROR;
  const Jx_ZipCentralRecord& r = m_Record;
  if (r.flags & 1) return JX_ZIP_PASSWORD;
  if (r.method != 0 && r.method != Z_DEFLATED) return JX_ZIP_BADZIPFILE;
  if (r.method == 0 && r.compressedSize != r.uncompressedSize) return JX_ZIP_BADZIPFILE;
  // The 64-bit constant keeps the product from wrapping at 32 bits. An entry of 10 compressed
  // bytes may declare at most 11 * 1032 = 11352.
  if (r.method == Z_DEFLATED && r.uncompressedSize > (r.compressedSize + uint64_t{1}) * kMaxDeflateRatio)
    return JX_ZIP_BADZIPFILE;
  unsigned char h[kLocalSize];
  const uint64_t local = m_nFront + r.localHeaderOffset;
  if (!ReadAt(local, h, sizeof h) || Get32(h) != kLocalSignature) return JX_ZIP_BADZIPFILE;
  // The name and extra lengths come from the local header, since its extra block can differ from
  // the central one. The sizes come from the central record, because a local header may leave them
  // 0.
  const uint64_t data = local + kLocalSize + Get16(h + 26) + Get16(h + 28);
  if (data > m_nFileSize || r.compressedSize > m_nFileSize - data) return JX_ZIP_BADZIPFILE;
  const uint64_t end = data + r.compressedSize;
  // No two entries may share archive bytes. m_Opened maps each opened entry's start to its end and
  // index, and as these ranges do not overlap, looking at both neighbours is enough. With entry 0
  // at 0 to 100, entry 1 starting at 60 is refused because 100 > 60, while one starting at 100
  // passes. The index test lets the same entry be opened again.
  auto next = m_Opened.lower_bound(local);
  if (next != m_Opened.end() && next->first < end && next->second.second != m_nIndex) return JX_ZIP_BADZIPFILE;
  if (next != m_Opened.begin()) {
    auto before = std::prev(next);
    if (before->second.first > local && before->second.second != m_nIndex) return JX_ZIP_BADZIPFILE;
  }
  m_Opened[local] = {end, m_nIndex};
  Stream* s = new (std::nothrow) Stream();
  if (!s) return JX_ZIP_INTERNALERROR;
  s->method = r.method;
  s->crc = crc32(0, nullptr, 0);
  s->compressedLeft = r.compressedSize;
  s->position = data;
  if (r.method == Z_DEFLATED) {
    // Negative window bits select raw deflate data without a zlib header, which is how zip stores
    // it. `inflating` is set only after success, so CloseCurrentEntry does not end a stream that
    // was not set up.
    if (inflateInit2(&s->zs, -MAX_WBITS) != Z_OK) {
      delete s;
      return JX_ZIP_INTERNALERROR;
    }
    s->inflating = true;
  }
  m_pStream = s;
  return JX_ZIP_OK;
}

// Returns the bytes produced, 0 at the end of an entry whose checksum fits, else an error code.
// Callers have to read on until 0: the checksum is compared only by the call that produces
// nothing. A `length` of 0 also answers 0, but without that check.
int Jx_ZipReader::ReadCurrentEntry(void* buffer, int length) {
  Stream* s = m_pStream;
  if (!s || !buffer || length < 0) return JX_ZIP_PARAMERROR;
  if (length == 0) return 0;
  int produced = 0;
  if (s->method == 0) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(s->compressedLeft, static_cast<uint64_t>(length)));
    if (n > 0) {
      if (!ReadAt(s->position, buffer, n)) return JX_ZIP_ERRNO;
      s->position += n;
      s->compressedLeft -= n;
      produced = static_cast<int>(n);
    } else {
      s->ended = true;
    }
  } else {
    s->zs.next_out = static_cast<Bytef*>(buffer);
    s->zs.avail_out = static_cast<uInt>(length);
    while (!s->ended && s->zs.avail_out > 0) {
      if (s->zs.avail_in == 0 && s->compressedLeft > 0) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(s->compressedLeft, kBufferSize));
        if (!ReadAt(s->position, s->input, n)) return JX_ZIP_ERRNO;
        s->position += n;
        s->compressedLeft -= n;
        s->zs.next_in = s->input;
        s->zs.avail_in = static_cast<uInt>(n);
      }
      const uInt before = s->zs.avail_out;
      const int rc = inflate(&s->zs, Z_NO_FLUSH);
      if (rc == Z_STREAM_END) {
        s->ended = true;
      } else if (rc != Z_OK) {
        // Z_BUF_ERROR only says that no progress was possible; it is an error here once no
        // compressed byte is left to feed.
        if (rc == Z_BUF_ERROR && s->zs.avail_in == 0 && s->compressedLeft == 0) return JX_ZIP_ERRNO;  // truncated
        if (rc != Z_BUF_ERROR) return JX_ZIP_BADZIPFILE;
      }
      // Without this, a cut-off stream for which inflate returns Z_OK would keep the loop turning
      // with nothing to read or write.
      if (s->zs.avail_out == before && s->zs.avail_in == 0 && s->compressedLeft == 0 && !s->ended)
        return JX_ZIP_ERRNO;
    }
    produced = length - static_cast<int>(s->zs.avail_out);
  }
  if (produced > 0) {
    s->crc = crc32(s->crc, static_cast<const Bytef*>(buffer), static_cast<uInt>(produced));
    return produced;
  }
  // m_Record still describes the opened entry, because both GoTo methods close the stream before
  // they move.
  return static_cast<uint32_t>(s->crc) == m_Record.crc32 ? 0 : JX_ZIP_CRCERROR;
}

int Jx_ZipReader::CloseCurrentEntry() {
  if (!m_pStream) return JX_ZIP_PARAMERROR;
  if (m_pStream->inflating) inflateEnd(&m_pStream->zs);
  delete m_pStream;
  m_pStream = nullptr;
  return JX_ZIP_OK;
}

namespace {

// The modification time of an entry: the "UT" extra block's when it has
// one, else the DOS time read as local time.
int64_t EntryTime(const Jx_ZipCentralRecord& r, const std::string& extra) {
  const auto* p = reinterpret_cast<const unsigned char*>(extra.data());
  for (size_t i = 0; i + 4 <= extra.size();) {
    const uint16_t id = Get16(p + i), size = Get16(p + i + 2);
    if (i + 4 + size > extra.size()) break;
    // A flags byte follows the 4-byte block header, and its lowest bit says that a modification
    // time comes next. Hence at least 5 bytes: 1 for the flags and 4 for a signed Unix time.
    if (id == 0x5455 && size >= 5 && (p[i + 4] & 1)) return static_cast<int32_t>(Get32(p + i + 5));
    i += 4 + size;
  }
  const uint32_t t = r.dosTime;
  // DOS time counts seconds in steps of two and years from 1980, while tm_year counts from 1900: a
  // year field of 40 gives 120.
  tm when{};
  when.tm_sec = static_cast<int>((t & 0x1F) * 2);
  when.tm_min = static_cast<int>((t >> 5) & 0x3F);
  when.tm_hour = static_cast<int>((t >> 11) & 0x1F);
  when.tm_mday = static_cast<int>((t >> 16) & 0x1F);
  when.tm_mon = static_cast<int>((t >> 21) & 0x0F) - 1;
  when.tm_year = static_cast<int>(t >> 25) + 80;
  when.tm_isdst = -1;
  const time_t seconds = mktime(&when);
  return seconds < 0 ? -1 : static_cast<int64_t>(seconds);
}

// The entry's attribute bits, from DOS attributes or Unix permissions.
unsigned EntryAttributes(const Jx_ZipCentralRecord& r) {
  // A high byte of 3 marks an entry made on Unix, with the file mode in the upper half of the
  // attributes. A mode of 0100444 gives 0x21, archive plus read-only; 0040755 gives 0x30, archive
  // plus folder. A mode of 0 does not set read-only.
  if ((r.versionMadeBy >> 8) == 3) {
    const unsigned mode = r.externalAttributes >> 16;
    unsigned bits = 0x20;
    if ((mode & 0170000) == 0040000) bits |= 0x10;
    if (mode && !(mode & 0200)) bits |= 0x01;
    return bits;
  }
  // Keeps read-only, hidden, system, folder and archive, and drops the volume-label bit 0x08.
  return r.externalAttributes & 0x37;
}

int ReadEntry(void* context, void* buffer, int length) {
  return static_cast<Jx_ZipReader*>(context)->ReadCurrentEntry(buffer, length);
}

}  // namespace

Jx_ZipArchive::~Jx_ZipArchive() { Close(); }

unsigned Jx_ZipArchive::Fail(unsigned code) {
  g_lastResult = code;
  return code;
}

unsigned Jx_ZipArchive::GetLastResult() { return g_lastResult; }

Jx_ZipArchive* Jx_ZipArchive::Open(const Jx_XString& path) {
  const std::string file = Jx_Path::ToSystemPath(path);
  const int fd = file.empty() ? -1 : open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    g_lastResult = JX_ZR_NOFILE;
    return nullptr;
  }
  Jx_ZipArchive* archive = new (std::nothrow) Jx_ZipArchive();
  if (!archive) {
    close(fd);
    return nullptr;
  }
  // From here the archive owns the descriptor, and deleting it closes the file.
  archive->m_Fd = fd;
  if (archive->m_Reader.Open(fd) != JX_ZIP_OK) {
    g_lastResult = JX_ZR_CORRUPT;
    delete archive;
    return nullptr;
  }
  char* cwd = getcwd(nullptr, 0);
  archive->SetBaseDir(cwd ? Jx_XString::FromUtf8(cwd) : Jx_XString(u"."));
  free(cwd);
  g_lastResult = JX_ZR_OK;
  return archive;
}

unsigned Jx_ZipArchive::SetBaseDir(const Jx_XString& folder) {
  m_strBase = Jx_Path::ToSlashes(folder);
  if (m_strBase.IsEmpty() || m_strBase.GetAt(m_strBase.GetLength() - 1) != u'/') m_strBase.Append(u"/");
  return Fail(JX_ZR_OK);
}

unsigned Jx_ZipArchive::GetItem(int index, Jx_ZipEntryInfo& info) {
  if (m_Fd < 0) return Fail(JX_ZR_ARGS);
  m_Reader.CloseCurrentEntry();
  if (index == -1) {
    info = Jx_ZipEntryInfo();
    info.index = m_Reader.GetEntryCount();
    return Fail(JX_ZR_OK);
  }
  if (index < 0 || index >= m_Reader.GetEntryCount()) return Fail(JX_ZR_ARGS);
  int rc = JX_ZIP_OK;
  if (index != m_Reader.GetEntryIndex()) {
    // The walk only goes forward, so a lower index restarts at the first entry: from 5 to 3 takes
    // a reset and three steps. Unpacking in rising order takes one step per entry.
    if (index < m_Reader.GetEntryIndex()) rc = m_Reader.GoToFirstEntry();
    while (rc == JX_ZIP_OK && m_Reader.GetEntryIndex() < index) rc = m_Reader.GoToNextEntry();
  }
  Jx_ZipCentralRecord r;
  std::string name, extra;
  if (rc != JX_ZIP_OK || m_Reader.GetCurrentRecord(r, &name, &extra) != JX_ZIP_OK) return Fail(JX_ZR_READ);
  info.index = index;
  info.name = Jx_Path::ToSlashes(Jx_XString::FromUtf8(name));
  info.attributes = EntryAttributes(r);
  // A closing slash alone makes an entry a folder, whatever its attribute bits say.
  if (!name.empty() && (name.back() == '/' || name.back() == '\\')) info.attributes |= 0x10;
  info.modified = EntryTime(r, extra);
  info.compressedSize = r.compressedSize;
  info.uncompressedSize = r.uncompressedSize;
  return Fail(JX_ZR_OK);
}

unsigned Jx_ZipArchive::UnzipItem(int index) {
  Jx_ZipEntryInfo info;
  unsigned rc = GetItem(index, info);
  if (rc != JX_ZR_OK) return rc;
  Jx_ZipCentralRecord record;
  if (m_Reader.GetCurrentRecord(record, nullptr, nullptr) != JX_ZIP_OK) return Fail(JX_ZR_READ);
  Jx_ArchiveEntryInfo entry;
  entry.name = info.name;
  entry.size = info.uncompressedSize;
  entry.crc32 = record.crc32;
  entry.modified = info.modified;
  entry.mode = (info.attributes & 0x01) ? 0444 : 0644;
  const bool folder = (info.attributes & 0x10) != 0;
  if (folder && (entry.name.IsEmpty() || entry.name.GetAt(entry.name.GetLength() - 1) != u'/'))
    entry.name.Append(u"/");
  // Checked before mkdir, so that a refused name leaves no folder behind.
  if (Jx_ArchiveEntry::SafeRelativeName(entry.name).IsEmpty()) return Fail(JX_ZR_NAME);
  if (Jx_Path::ToSystemPath(m_strBase).empty()) return Fail(JX_ZR_NOFILE);
  std::string base = Jx_Path::ToSystemPath(m_strBase);
  mkdir(base.c_str(), 0777);
  if (folder) {
    const int written = Jx_ArchiveEntry::Write(m_strBase, entry, nullptr, nullptr);
    return Fail(written == JX_ENTRY_OK ? JX_ZR_OK : JX_ZR_NOFILE);
  }
  switch (m_Reader.OpenCurrentEntry()) {
    case JX_ZIP_OK:
      break;
    case JX_ZIP_PASSWORD:
      return Fail(JX_ZR_PASSWORD);
    case JX_ZIP_ERRNO:
      return Fail(JX_ZR_READ);
    default:
      // JX_ZIP_BADZIPFILE covers both an unsupported method and damaged data, so the method is
      // looked at again to tell them apart.
      return Fail(record.method != 0 && record.method != Z_DEFLATED ? JX_ZR_FLATE : JX_ZR_CORRUPT);
  }
  const int written = Jx_ArchiveEntry::Write(m_strBase, entry, &ReadEntry, &m_Reader);
  m_Reader.CloseCurrentEntry();
  switch (written) {
    case JX_ENTRY_OK:
      return Fail(JX_ZR_OK);
    case JX_ENTRY_BAD_NAME:
      return Fail(JX_ZR_NAME);
    case JX_ENTRY_LINK:
      return Fail(JX_ZR_NOFILE);
    case JX_ENTRY_IO:
      return Fail(JX_ZR_WRITE);
    default:
      return Fail(JX_ZR_FLATE);
  }
}

unsigned Jx_ZipArchive::Close() {
  m_Reader.CloseCurrentEntry();
  if (m_Fd >= 0) close(m_Fd);
  // Marks the archive closed: a second Close, or the destructor after it, does not close a number
  // that may be in use again, and GetItem answers JX_ZR_ARGS.
  m_Fd = -1;
  return Fail(JX_ZR_OK);
}
