/*
 * Builds a form upload body in two passes over the same part list. Prepare turns the item, name
 * and field texts into ready part heads plus one tail string and adds up the exact byte count.
 * Read then copies from a small stage buffer, and StageNext refills it whenever it runs dry,
 * moving through heads, file pieces, line ends and finally the tail. Prepare must succeed before
 * Read gives any bytes, and a failed read blocks further ones until Rewind or a new Prepare. At
 * most one file is open at a time.
 */
#include "net/jx_multipartupload.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

#include "port/jx_port_error.h"
#include "port/jx_port_mimetype.h"

namespace {

constexpr char kSeparator = '\x1D';

// Empty items in the middle are kept, so positions in the item and name lists still match. An
// empty text gives an empty list.
std::vector<std::string> SplitItems(const std::string& text) {
  std::vector<std::string> items;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(kSeparator, start);
    if (end == std::string::npos) end = text.size();
    items.push_back(text.substr(start, end - start));
    // When no separator is left, end is the text size, so start passes it and the loop ends.
    start = end + 1;
  }
  // A trailing separator leaves an empty last item.
  if (!items.empty() && items.back().empty()) items.pop_back();
  return items;
}

std::string BaseName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The size of a regular file that opens for reading, else nothing.
bool RegularFileSize(const std::string& path, uint64_t* size) {
  // Opening the file, not just asking for its status, also shows that it can be read.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st{};
  const bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  ::close(fd);
  if (ok) *size = static_cast<uint64_t>(st.st_size);
  return ok;
}

}  // namespace

Jx_MultipartUpload::Jx_MultipartUpload(const std::string& items, const std::string& fieldNames,
                                       const std::string& extraFields, const std::string& boundary)
    : m_Boundary(boundary), m_Items(items), m_FieldNames(fieldNames), m_ExtraFields(extraFields) {}

Jx_MultipartUpload::~Jx_MultipartUpload() { CloseFile(); }

std::string Jx_MultipartUpload::MakeBoundary() {
  // One generator per thread, so no lock is needed.
  static thread_local std::mt19937 random{std::random_device{}()};
  std::uniform_int_distribution<int> draw(0, 0x7FFF);
  std::string boundary(27, '-');
  char digits[8];
  for (int i = 0; i < 4; ++i) {
    // Each draw fills exactly four digits, for example 255 gives "00ff", so the boundary is 27 + 4
    // * 4 = 43 characters long.
    snprintf(digits, sizeof digits, "%04x", draw(random));
    boundary += digits;
  }
  return boundary;
}

bool Jx_MultipartUpload::QuoteName(const std::string& text, std::string* quoted) {
  quoted->clear();
  for (char c : text) {
    if (c == '\r' || c == '\n') return false;
    if (c == '"')
      quoted->append("%22");
    else
      quoted->push_back(c);
  }
  return true;
}

bool Jx_MultipartUpload::Prepare(uint64_t* total) {
  CloseFile();
  m_Parts.clear();
  m_Tail.clear();
  // Stays false until the end, so an early return on a refused name leaves Read answering -1.
  m_Prepared = false;
  const std::vector<std::string> items = SplitItems(m_Items);
  const std::vector<std::string> names = SplitItems(m_FieldNames);
  const std::string dash = "--" + m_Boundary + "\r\n";
  uint64_t sum = 0;
  for (size_t i = 0; i < items.size(); ++i) {
    Part part;
    std::string name;
    if (items[i] == kCommandMarker) {
      part.command = true;
      // A marker with nothing after it sends an empty command, and items after the text are
      // ignored.
      part.text = i + 1 < items.size() ? items[i + 1] : std::string();
      part.head = dash + "Content-Disposition: form-data; name=\"ds_command\"\r\nContent-Type: text/xml\r\n\r\n";
      sum += part.head.size() + part.text.size() + 2;
      m_Parts.push_back(std::move(part));
      break;
    }
    part.path = items[i];
    const std::string given = i < names.size() && !names[i].empty() ? names[i] : "upfile" + std::to_string(i);
    std::string fileName;
    if (!QuoteName(given, &name) || !QuoteName(BaseName(part.path), &fileName)) return false;
    part.head = dash + "Content-Disposition: form-data; name=\"" + name + "\"; filename=\"" + fileName +
                "\"\r\nContent-Type: " + JxPortContentTypeForFile(fileName) + "\r\n\r\n";
    // An unreadable file is not refused here; StageNext opens it again and reports the error with
    // its step.
    if (!RegularFileSize(part.path, &part.size)) part.size = 0;
    // The 2 is the CRLF that StageNext sends after the content: a 150-byte head and a 100-byte
    // file add 252.
    sum += part.head.size() + part.size + 2;
    m_Parts.push_back(std::move(part));
  }
  // Extra fields: "name=value" pieces joined with "&"; a piece without "="
  // has an empty value, and text after a second "=" is dropped.
  const std::string& fields = m_ExtraFields;
  for (size_t start = 0; !fields.empty() && start <= fields.size();) {
    size_t end = fields.find('&', start);
    if (end == std::string::npos) end = fields.size();
    const std::string piece = fields.substr(start, end - start);
    start = end + 1;
    const size_t eq = piece.find('=');
    std::string value;
    if (eq != std::string::npos) {
      const size_t second = piece.find('=', eq + 1);
      // For "a=1=2", eq is 1 and second is 3, so one character is taken and the value is "1".
      value = piece.substr(eq + 1, second == std::string::npos ? std::string::npos : second - eq - 1);
    }
    std::string name;
    if (!QuoteName(piece.substr(0, eq), &name)) return false;
    m_Tail += dash + "Content-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value + "\r\n";
  }
  m_Tail += "--" + m_Boundary + "--\r\n";
  sum += m_Tail.size();
  m_Total = sum;
  *total = sum;
  // Must be set before Rewind, which returns it.
  m_Prepared = true;
  return Rewind();
}

bool Jx_MultipartUpload::Rewind() {
  CloseFile();
  m_Part = 0;
  m_Step = 0;
  m_FileSent = 0;
  m_Sent = 0;
  m_Stage.clear();
  m_StageOff = 0;
  m_FailedStep.clear();
  m_FailedError = 0;
  return m_Prepared;
}

void Jx_MultipartUpload::CloseFile() {
  if (m_Fd >= 0) ::close(m_Fd);
  m_Fd = -1;
}

// The non-empty step name is what makes Read refuse to go on. Callers convert errno in the
// argument, before the close here can change it.
void Jx_MultipartUpload::Fail(const char* step, uint32_t error) {
  CloseFile();
  m_FailedStep = step;
  m_FailedError = error;
}

bool Jx_MultipartUpload::StageNext() {
  m_Stage.clear();
  m_StageOff = 0;
  if (m_Step == 0) {
    if (m_Part == m_Parts.size()) {
      m_Stage = m_Tail;
      // Set as soon as the tail is staged, not once it is sent; Read drains the stage before it
      // looks at the step.
      m_Step = 4;
      return true;
    }
    const Part& part = m_Parts[m_Part];
    if (part.command) {
      m_Stage = part.head + part.text + "\r\n";
      ++m_Part;
      return true;
    }
    m_Fd = ::open(part.path.c_str(), O_RDONLY | O_CLOEXEC);
    if (m_Fd < 0) {
      Fail("fileToUpload.Open", JxPortErrorFromErrno(errno));
      return false;
    }
    struct stat st{};
    if (fstat(m_Fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<uint64_t>(st.st_size) != part.size) {
      // Changed since it was counted: what would go out is no longer the
      // file, nor the announced length.
      Fail("fileToUpload.Read", JX_ERROR_READ_FAULT);
      return false;
    }
    m_Stage = part.head;
    m_FileSent = 0;
    m_Step = 1;
    return true;
  }
  // m_Step == 1: the file's next piece, or the line end after its content.
  const Part& part = m_Parts[m_Part];
  // Tested before reading, so an empty file goes straight from its head to the line end.
  if (m_FileSent == part.size) {
    CloseFile();
    m_Stage = "\r\n";
    ++m_Part;
    m_Step = 0;
    return true;
  }
  // A file of 150000 bytes goes out in pieces of 65536, 65536 and 18928.
  const size_t want = static_cast<size_t>(std::min<uint64_t>(kChunkBytes, part.size - m_FileSent));
  m_Stage.resize(want);
  size_t have = 0;
  while (have < want) {
    const ssize_t n = ::read(m_Fd, m_Stage.data() + have, want - have);
    if (n < 0 && errno == EINTR) continue;
    // Zero means the file ended before its counted size, which has no errno, so a read fault is
    // reported instead.
    if (n <= 0) {
      Fail("fileToUpload.Read", n < 0 ? JxPortErrorFromErrno(errno) : JX_ERROR_READ_FAULT);
      return false;
    }
    have += static_cast<size_t>(n);
  }
  m_FileSent += want;
  return true;
}

int64_t Jx_MultipartUpload::Read(char* buffer, size_t size) {
  // After the tail is drained Read returns 0, so -1 is kept for an unprepared body or a failure.
  if (!m_Prepared || !m_FailedStep.empty()) return -1;
  size_t given = 0;
  while (given < size) {
    if (m_StageOff == m_Stage.size()) {
      if (m_Step == 4) break;
      // Bytes already copied during this call are not reported when a later piece fails.
      if (!StageNext()) return -1;
      continue;
    }
    const size_t n = std::min(size - given, m_Stage.size() - m_StageOff);
    memcpy(buffer + given, m_Stage.data() + m_StageOff, n);
    m_StageOff += n;
    given += n;
    m_Sent += n;
    // Progress fires when a staged piece is used up, so a small buffer does not trigger it on each
    // copy.
    if (m_StageOff == m_Stage.size() && m_Progress) m_Progress(m_Sent, m_Total);
  }
  return static_cast<int64_t>(given);
}
