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

std::vector<std::string> SplitItems(const std::string& text) {
  std::vector<std::string> items;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(kSeparator, start);
    if (end == std::string::npos) end = text.size();
    items.push_back(text.substr(start, end - start));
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
    : boundary_(boundary), items_(items), fieldNames_(fieldNames), extraFields_(extraFields) {}

Jx_MultipartUpload::~Jx_MultipartUpload() { CloseFile(); }

std::string Jx_MultipartUpload::MakeBoundary() {
  static thread_local std::mt19937 random{std::random_device{}()};
  std::uniform_int_distribution<int> draw(0, 0x7FFF);
  std::string boundary(27, '-');
  char digits[8];
  for (int i = 0; i < 4; ++i) {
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
  parts_.clear();
  tail_.clear();
  prepared_ = false;
  const std::vector<std::string> items = SplitItems(items_);
  const std::vector<std::string> names = SplitItems(fieldNames_);
  const std::string dash = "--" + boundary_ + "\r\n";
  uint64_t sum = 0;
  for (size_t i = 0; i < items.size(); ++i) {
    Part part;
    std::string name;
    if (items[i] == kCommandMarker) {
      part.command = true;
      part.text = i + 1 < items.size() ? items[i + 1] : std::string();
      part.head = dash + "Content-Disposition: form-data; name=\"ds_command\"\r\nContent-Type: text/xml\r\n\r\n";
      sum += part.head.size() + part.text.size() + 2;
      parts_.push_back(std::move(part));
      break;
    }
    part.path = items[i];
    const std::string given = i < names.size() && !names[i].empty() ? names[i] : "upfile" + std::to_string(i);
    std::string fileName;
    if (!QuoteName(given, &name) || !QuoteName(BaseName(part.path), &fileName)) return false;
    part.head = dash + "Content-Disposition: form-data; name=\"" + name + "\"; filename=\"" + fileName +
                "\"\r\nContent-Type: " + JxPortContentTypeForFile(fileName) + "\r\n\r\n";
    if (!RegularFileSize(part.path, &part.size)) part.size = 0;
    sum += part.head.size() + part.size + 2;
    parts_.push_back(std::move(part));
  }
  // Extra fields: "name=value" pieces joined with "&"; a piece without "="
  // has an empty value, and text after a second "=" is dropped.
  const std::string& fields = extraFields_;
  for (size_t start = 0; !fields.empty() && start <= fields.size();) {
    size_t end = fields.find('&', start);
    if (end == std::string::npos) end = fields.size();
    const std::string piece = fields.substr(start, end - start);
    start = end + 1;
    const size_t eq = piece.find('=');
    std::string value;
    if (eq != std::string::npos) {
      const size_t second = piece.find('=', eq + 1);
      value = piece.substr(eq + 1, second == std::string::npos ? std::string::npos : second - eq - 1);
    }
    std::string name;
    if (!QuoteName(piece.substr(0, eq), &name)) return false;
    tail_ += dash + "Content-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value + "\r\n";
  }
  tail_ += "--" + boundary_ + "--\r\n";
  sum += tail_.size();
  total_ = sum;
  *total = sum;
  prepared_ = true;
  return Rewind();
}

bool Jx_MultipartUpload::Rewind() {
  CloseFile();
  part_ = 0;
  step_ = 0;
  fileSent_ = 0;
  sent_ = 0;
  stage_.clear();
  stageOff_ = 0;
  failedStep_.clear();
  failedError_ = 0;
  return prepared_;
}

void Jx_MultipartUpload::CloseFile() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

void Jx_MultipartUpload::Fail(const char* step, uint32_t error) {
  CloseFile();
  failedStep_ = step;
  failedError_ = error;
}

bool Jx_MultipartUpload::StageNext() {
  stage_.clear();
  stageOff_ = 0;
  if (step_ == 0) {
    if (part_ == parts_.size()) {
      stage_ = tail_;
      step_ = 4;
      return true;
    }
    const Part& part = parts_[part_];
    if (part.command) {
      stage_ = part.head + part.text + "\r\n";
      ++part_;
      return true;
    }
    fd_ = ::open(part.path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) {
      Fail("fileToUpload.Open", JxPortErrorFromErrno(errno));
      return false;
    }
    struct stat st{};
    if (fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<uint64_t>(st.st_size) != part.size) {
      // Changed since it was counted: what would go out is no longer the
      // file, nor the announced length.
      Fail("fileToUpload.Read", JX_ERROR_READ_FAULT);
      return false;
    }
    stage_ = part.head;
    fileSent_ = 0;
    step_ = 1;
    return true;
  }
  // step_ == 1: the file's next piece, or the line end after its content.
  const Part& part = parts_[part_];
  if (fileSent_ == part.size) {
    CloseFile();
    stage_ = "\r\n";
    ++part_;
    step_ = 0;
    return true;
  }
  const size_t want = static_cast<size_t>(std::min<uint64_t>(kChunkBytes, part.size - fileSent_));
  stage_.resize(want);
  size_t have = 0;
  while (have < want) {
    const ssize_t n = ::read(fd_, stage_.data() + have, want - have);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      Fail("fileToUpload.Read", n < 0 ? JxPortErrorFromErrno(errno) : JX_ERROR_READ_FAULT);
      return false;
    }
    have += static_cast<size_t>(n);
  }
  fileSent_ += want;
  return true;
}

int64_t Jx_MultipartUpload::Read(char* buffer, size_t size) {
  if (!prepared_ || !failedStep_.empty()) return -1;
  size_t given = 0;
  while (given < size) {
    if (stageOff_ == stage_.size()) {
      if (step_ == 4) break;
      if (!StageNext()) return -1;
      continue;
    }
    const size_t n = std::min(size - given, stage_.size() - stageOff_);
    memcpy(buffer + given, stage_.data() + stageOff_, n);
    stageOff_ += n;
    given += n;
    sent_ += n;
    if (stageOff_ == stage_.size() && progress_) progress_(sent_, total_);
  }
  return static_cast<int64_t>(given);
}
