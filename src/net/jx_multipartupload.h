// The body of a file upload: a multipart/form-data form that is never held
// whole. Its exact length is counted first, then the body is streamed: one
// part header or one file piece of at most 64 KiB at a time, each file
// read just before its bytes go out.
//
// Inputs, as a load request carries them:
// - the items: UTF-8 texts, each followed by U+001D. Each item is the path
//   of a file to send, except that the marker "**ds_command**" makes the
//   next item the command text (sent as the part "ds_command"); the marker
//   and its text come last;
// - the field names: the same form; the i-th name names the i-th file part
//   ("upfile<i>" when it is missing or empty);
// - extra form fields: "name=value" pieces joined with "&".
//
// A part's file name is the file's base name (the local folders stay on
// this machine); quotation marks in names are sent as %22, and a name or
// path holding CR or LF is refused before anything is sent. Content types
// come from the desktop's MIME database by extension.
//
// Every Rewind starts the body again from its first item with the files
// opened anew; a file whose size is no longer the counted one fails the
// send, so the declared length and the bytes sent always agree.
//
// Threads: one at a time (the thread that sends).
#ifndef JX_MULTIPARTUPLOAD_H
#define JX_MULTIPARTUPLOAD_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "port/jx_port_http.h"

class Jx_MultipartUpload : public JxPortHttpBodySource {
 public:
  static constexpr size_t kChunkBytes = 64 * 1024;
  static constexpr const char* kCommandMarker = "**ds_command**";

  Jx_MultipartUpload(const std::string& items, const std::string& fieldNames, const std::string& extraFields,
                     const std::string& boundary);
  ~Jx_MultipartUpload() override;
  Jx_MultipartUpload(const Jx_MultipartUpload&) = delete;
  Jx_MultipartUpload& operator=(const Jx_MultipartUpload&) = delete;

  // "-" x 27 followed by 16 lower-case hexadecimal digits.
  static std::string MakeBoundary();
  // The text a part name or file name is sent as: '"' becomes %22. False
  // for a text holding CR or LF.
  static bool QuoteName(const std::string& text, std::string* quoted);

  // Counts the body as it stands now (each file's current size; a file that
  // cannot be read counts 0 and fails when its part starts). False (and
  // nothing can be sent) for a name or path with CR or LF.
  bool Prepare(uint64_t* total);
  const std::string& Boundary() const { return m_Boundary; }
  uint64_t Total() const { return m_Total; }
  uint64_t Sent() const { return m_Sent; }

  // Called after every piece handed over, with the bytes given so far and
  // the total.
  void SetProgress(std::function<void(uint64_t sent, uint64_t total)> progress) { m_Progress = std::move(progress); }

  int64_t Read(char* buffer, size_t size) override;
  bool Rewind() override;

  // After a failed Read: the step that failed ("fileToUpload.Open" or
  // "fileToUpload.Read") and the platform's error number.
  const std::string& FailedStep() const { return m_FailedStep; }
  uint32_t FailedError() const { return m_FailedError; }

 private:
  struct Part {
    bool command = false;  // the command part (its text in `text`)
    std::string path;      // a file part's file
    std::string head;      // from "--" boundary to the empty line
    std::string text;      // a command's text
    uint64_t size = 0;     // a file's counted size
  };
  // Stages the next piece; false on a file error (recorded).
  bool StageNext();
  void Fail(const char* step, uint32_t error);
  void CloseFile();

  std::string m_Boundary, m_Items, m_FieldNames, m_ExtraFields;
  std::vector<Part> m_Parts;
  std::string m_Tail;  // the extra fields and the closing line
  bool m_Prepared = false;
  uint64_t m_Total = 0, m_Sent = 0;
  std::function<void(uint64_t, uint64_t)> m_Progress;
  // Where the stream stands: the part, and within a file part the bytes
  // of the file staged so far; `m_Stage` holds what is not handed over yet.
  size_t m_Part = 0;
  int m_Step = 0;  // 0 head, 1 content, 2 CRLF after content, 3 the tail, 4 done
  uint64_t m_FileSent = 0;
  int m_Fd = -1;
  std::string m_Stage;
  size_t m_StageOff = 0;
  std::string m_FailedStep;
  uint32_t m_FailedError = 0;
};

#endif  // JX_MULTIPARTUPLOAD_H
