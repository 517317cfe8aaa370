// The file operations of the virtual file: open, close, read, read line,
// write, seek and size, with the path resolution and the access check
// that the path operations share.
#include "devices/jx_virtualfile.h"

#include <algorithm>
#include <cstring>

#include "basic/jx_astring.h"
#include "basic/jx_codepage.h"
#include "basic/jx_dir.h"
#include "basic/jx_findcodepage.h"
#include "basic/jx_path.h"
#include "devices/jx_linescan.h"
#include "host/jx_confirmrequest.h"
#include "host/jx_platformglobal.h"
#include "sysutil/jx_systemutil_path.h"

// The most code units of text one read may hand to script. Read and ReadLine first hold the raw
// bytes against a looser bound derived from it, then the decoded text against the value itself.
int Jx_VirtualFile::s_nMaxScriptText = 536870888;

namespace {

// Searched from the top by code. The entry for 0 is a real one: it lets "no error" be set and read
// back with an empty text.
const struct {
  int code;
  const char16_t* text;
} kErrors[] = {
    {JX_VF_EPARAM, u"Parameter error"},
    {JX_VF_EIO, u"I/O Error"},
    {JX_VF_EPERM, u"Permission denied"},
    {JX_VF_EPATTERN, u"Irregular Expression error"},
    {JX_VF_EREMOVE, u"Can not be removed"},
    {JX_VF_ENOTFOUND, u"Does not exist"},
    {JX_VF_EEXIST, u"Exist file"},
    {JX_VF_EBIG, u"Can not read big size File"},
    {0, u""},
};

// Bytes per read when a read runs to the end of the file.
constexpr int kReadChunk = 1 << 20;
constexpr int kReadAheadChunk = 4096;

// A charset argument replaces the code page only when it names one: an
// unknown name (script's "undefined" among them) keeps the file's.
void ApplyCharset(const Jx_XString& charset, int& codePage) {
  // Without a charset the code page stays as it is, possibly -1, which means not yet known and
  // leaves it to be detected from the file.
  if (charset.IsEmpty()) return;
  const unsigned found = jx_findcodepage(charset);
  if (found != 0) codePage = static_cast<int>(found);
}

}  // namespace

Jx_VirtualFile::Jx_VirtualFile() = default;

Jx_VirtualFile::Jx_VirtualFile(const Jx_XString& name) : m_strName(name) {}

Jx_VirtualFile::~Jx_VirtualFile() = default;

// ---------------------------------------------------------------- errors

Jx_XString Jx_VirtualFile::ErrorText(int code) {
  for (const auto& e : kErrors)
    if (e.code == code) return Jx_XString(e.text);
  return Jx_XString();
}

// Returns the position in kErrors, not the code. An unknown code gives -1 and leaves the earlier
// error standing.
int Jx_VirtualFile::SetError(int code) {
  for (int i = 0; i < static_cast<int>(sizeof(kErrors) / sizeof(kErrors[0])); ++i) {
    if (kErrors[i].code != code) continue;
    m_nErrorCode = code;
    m_strErrorText = Jx_XString(kErrors[i].text);
    return i;
  }
  return -1;
}

// Both outputs stay untouched if the stored code is not in the table, so the caller should set
// them beforehand.
void Jx_VirtualFile::GetError(int& code, Jx_XString& text) const {
  for (const auto& e : kErrors) {
    if (e.code != m_nErrorCode) continue;
    code = m_nErrorCode;
    text = Jx_XString(e.text);
    return;
  }
}

// ---------------------------------------------------------------- paths and access

int Jx_VirtualFile::ResolvePath(const Jx_XString& path, Jx_XString& full) const {
  // Produces the one spelling of the path that both the access check and the open work with, so
  // the two cannot be about different files. Without a platform the conversion runs with an empty
  // app key.
  Jx_PlatformGlobal* platform = GetPlatformGlobal();
  Jx_XString converted;
  Jx_SystemUtil::ConvertRealPath(path, Jx_XString(), converted, platform ? platform->m_strAppKey : Jx_XString());
  // A zero character would cut the path short at the system call.
  if (converted.View().find(u'\0') != std::u16string_view::npos) return -1;
  const Jx_XString made = Jx_SystemUtil::MakeFileName(converted.GetData());
  if (made.IsEmpty()) return -1;
  return Jx_Path::GetCanonicalPath(made, full) == 0 && !full.IsEmpty() ? 0 : -1;
}

bool Jx_VirtualFile::IsPersonal(const Jx_XString& full) const {
  Jx_XString docs;
  Jx_SystemUtil::GetMyDocumentPath(docs);
  // If the documents folder cannot be found, nothing counts as personal and the path goes through
  // the full check.
  return !docs.IsEmpty() && Jx_Path::IsPathUnder(docs, full);
}

// Goes from the cheapest grant to the question to the user. kRefused has already set the error;
// kPending means that the question went out and nothing has been decided, whatever `sync` is, so
// the caller must stop there.
Jx_VirtualFile::Access Jx_VirtualFile::CheckAccess(const Jx_XString& full, int flags, int sync,
                                                   const Jx_XString& askText) {
  if (IsPersonal(full)) return Access::kGranted;
  Jx_PlatformGlobal* platform = GetPlatformGlobal();
  if (!platform) {
    // With no platform there are no settings to consult and nobody to ask, so only an object
    // marked for internal access gets past this point.
    if (m_bInternalAccess) return Access::kGranted;
    SetError(JX_VF_EPERM);
    return Access::kRefused;
  }
  if (!platform->CanAccessNonPrivate(0)) {
    SetError(JX_VF_EPERM);
    return Access::kRefused;
  }
  if (platform->IsTrustPath(Jx_Path::GetPurePath(full))) return Access::kGranted;
  // Nobody to ask, or the question cannot be delivered: no.
  if (AskUser(JX_PGMSG_FILE_CONFIRM, askText.IsEmpty() ? full : askText, flags, sync ? 1 : 0, sync) != 0) {
    SetError(JX_VF_EPERM);
    return Access::kRefused;
  }
  return Access::kPending;
}

// ---------------------------------------------------------------- open and close

int Jx_VirtualFile::OpenResolved(const Jx_XString& full, int flags) {
  // Expects a path that has passed CheckAccess; it asks nothing itself. Flags with none of the low
  // four bits set name no way of opening, and the file is then opened for reading.
  int fileFlags = flags;
  if ((fileFlags & 0xF) == 0) fileFlags |= JX_FILE_READ;
  // Bytes read ahead and a code page detected in an earlier file must not carry over into this
  // one.
  DropReadAhead();
  m_nCodePage = -1;
  // The checked path is the file opened: a link planted at it since is
  // refused, not followed.
  const int result = m_File.Open(full, fileFlags | JX_FILE_NOFOLLOW);
  if (result == JX_FILE_OK) {
    // Set after a successful open, so a failed one leaves the mode as it was.
    m_nBinary = (flags & JX_FILE_BINARY) ? 1 : 0;
    return 0;
  }
  const int code = result == JX_FILE_EACCESS ? JX_VF_EPERM : result == JX_FILE_ENOTFOUND ? JX_VF_ENOTFOUND : JX_VF_EIO;
  SetError(code);
  return code;
}

int Jx_VirtualFile::Open(const Jx_XString& path, int flags, int& ok, int sync) {
  ok = 0;
  // Open flags share the operation-flags word of a confirmation: bits that
  // name other operations never come from script.
  flags &= 0xFFFF & ~(JX_VFOP_COPY | JX_VFOP_MOVE);
  Jx_XString full;
  if (ResolvePath(path, full) != 0) {
    SetError(JX_VF_EIO);
    return 0;
  }
  // JX_VFOP_OPEN goes into the check alone, to tell a confirmation which operation it is for;
  // OpenResolved gets the flags without it.
  switch (CheckAccess(full, flags | JX_VFOP_OPEN, sync)) {
    case Access::kRefused: return 0;
    case Access::kPending: return JX_VF_PENDING;
    case Access::kGranted: break;
  }
  ok = OpenResolved(full, flags) == 0 ? 1 : 0;
  return 0;
}

int Jx_VirtualFile::Close(int& ok) {
  // The outcome is in ok, as the return value is 0 either way. The code page and the read-ahead
  // are reset even when closing fails.
  ok = m_File.Close();
  m_nCodePage = -1;
  DropReadAhead();
  if (!ok) SetError(JX_VF_EIO);
  return 0;
}

void Jx_VirtualFile::DropReadAhead() {
  m_ReadAhead.clear();
  m_nReadAheadOff = 0;
}

void Jx_VirtualFile::RewindReadAhead() {
  // Line reads leave the file position ahead of script's. If 4096 bytes were read and script has
  // used 100, 3996 are held, and going back by 3996 from the current position lands on 100. Read,
  // Write and Seek need this before they touch the file.
  const size_t held = m_ReadAhead.size() - m_nReadAheadOff;
  if (held > 0 && m_File.IsOpen()) m_File.SeekPos(-static_cast<int64_t>(held), 1);
  DropReadAhead();
}

// The bytes must be the first of the file. The length is tested before the bytes, so a very short
// file is fine. `skip` gives the size of the mark: 2 for FF FE, 3 for EF BB BF, and 0 without one.
int Jx_VirtualFile::DetectCodePage(const uint8_t* data, size_t length, size_t& skip) const {
  skip = 0;
  if (length >= 2 && data[0] == 0xFF && data[1] == 0xFE) {
    skip = 2;
    return JX_CP_UTF16LE;
  }
  if (length >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF) {
    skip = 3;
    return JX_CP_UTF8;
  }
  return JX_CP_ACP;
}

// ---------------------------------------------------------------- read

int Jx_VirtualFile::Read(int length, const Jx_XString& charset, Jx_Buffer& bytes, Jx_XString& text, int& hasText) {
  hasText = 0;
  ApplyCharset(charset, m_nCodePage);
  if (!m_File.IsOpen()) {
    bytes.Empty();
    SetError(JX_VF_EIO);
    return -1;
  }
  // Bytes that a line read took ahead are still unread for script.
  RewindReadAhead();
  const int64_t start = m_File.TellPos();
  const int64_t limit = s_nMaxScriptText;
  std::string collected;
  // A length of 0 or less reads to the end of the file. A length of 1572864 takes two rounds,
  // 1048576 bytes and then 524288.
  int64_t left = length > 0 ? length : INT64_MAX;
  while (left > 0) {
    const int want = static_cast<int>(std::min<int64_t>(left, kReadChunk));
    const size_t had = collected.size();
    collected.resize(had + static_cast<size_t>(want));
    const int got = m_File.Read(collected.data() + had, want);
    // Trims the string back to what really came. Without the max, a negative result would turn
    // into a huge size.
    collected.resize(had + static_cast<size_t>(std::max(got, 0)));
    if (got <= 0) break;
    left -= got;
    const int64_t count = static_cast<int64_t>(collected.size());
    // Base64 text in binary mode; in text mode no code page gives fewer than
    // one code unit per three bytes.
    const bool tooLarge = m_nBinary ? 4 * ((count + 2) / 3) > limit : count > 3 * limit + 3;
    // Tested after each chunk, so an oversized file is given up early instead of being loaded
    // whole. At the default limit, 402653166 bytes in binary mode make exactly 536870888
    // characters of Base64 and pass; one more byte fails.
    if (tooLarge) {
      SetError(JX_VF_EBIG);
      return -2;
    }
  }
  if (m_nBinary) {
    bytes = Jx_Buffer(collected.data(), static_cast<int>(collected.size()));
    return 0;
  }
  // hasText stays 0 here, which is how the caller tells the end of the file from text.
  if (collected.empty()) return 0;
  const auto* data = reinterpret_cast<const uint8_t*>(collected.data());
  size_t skip = 0;
  // Detected once and then kept for the reads that follow. A first read that starts further in
  // cannot see a mark, so it settles on JX_CP_ACP.
  if (m_nCodePage == -1) m_nCodePage = start == 0 ? DetectCodePage(data, collected.size(), skip) : static_cast<int>(JX_CP_ACP);
  Jx_XString decoded = JxDecodeLineBytes(data + skip, collected.size() - skip, static_cast<unsigned>(m_nCodePage));
  // The test in the loop is a loose one on bytes; this is the exact one. `text` is assigned after
  // it, so a refused read leaves it unchanged.
  if (decoded.GetLength() > limit) {
    SetError(JX_VF_EBIG);
    return -2;
  }
  text = decoded;
  hasText = 1;
  return 0;
}

// ---------------------------------------------------------------- read line

int Jx_VirtualFile::ReadLine(const Jx_XString& separator, const Jx_XString& charset, Jx_XString& line,
                             int& hasLine) {
  line = Jx_XString();
  hasLine = 0;
  if (!m_File.IsOpen() || m_nBinary) {
    SetError(JX_VF_EIO);
    return -1;
  }
  const Jx_XString sepText = separator.IsEmpty() ? Jx_XString(u"\r\n") : separator;
  ApplyCharset(charset, m_nCodePage);
  // A byte-order mark at the start of the file is not text.
  if ((m_nCodePage == JX_CP_UTF8 || m_nCodePage == JX_CP_UTF16LE) && m_nReadAheadOff == m_ReadAhead.size() &&
      m_File.TellPos() == 0) {
    uint8_t head[3] = {0, 0, 0};
    const int got = m_File.Read(head, 3);
    size_t skip = 0;
    const int found = DetectCodePage(head, got > 0 ? static_cast<size_t>(got) : 0, skip);
    // Steps past the mark if it belongs to the code page in use, else back to 0. For UTF-16LE
    // three bytes were read but the mark has two, so the position becomes 2.
    m_File.SeekPos(found == m_nCodePage ? static_cast<int64_t>(skip) : 0, 0);
  }
  std::string& sep = m_SeparatorBytes;
  // The encoded separator is kept between calls, since a loop over lines mostly asks for the same
  // one. A changed text or code page clears it, and it is encoded again once the code page is
  // known.
  if (m_nSeparatorCodePage != m_nCodePage || m_strSeparator != sepText) sep.clear();
  const int limit = s_nMaxScriptText;
  std::string lineBytes;
  bool any = false;
  for (;;) {
    size_t held = m_ReadAhead.size() - m_nReadAheadOff;
    if (m_nCodePage != -1 && (sep.empty() || m_nSeparatorCodePage != m_nCodePage)) {
      sep = JxEncodeSeparator(sepText, static_cast<unsigned>(m_nCodePage));
      m_strSeparator = sepText;
      m_nSeparatorCodePage = m_nCodePage;
    }
    // Reads more while the code page is unknown, or when no more bytes are held than the separator
    // is long: with a two-byte separator, at 2 or fewer.
    if (m_nCodePage == -1 || held <= std::max<size_t>(sep.size(), 1)) {
      if (m_nReadAheadOff > 0) {
        // Used bytes are dropped and the unread ones move to the front, which keeps the buffer
        // from growing with the file.
        m_ReadAhead.erase(0, m_nReadAheadOff);
        m_nReadAheadOff = 0;
      }
      // The file offset of the buffer's first byte. A mark can be there only if this is 0.
      const int64_t bufferStart = m_File.TellPos() - static_cast<int64_t>(m_ReadAhead.size());
      const size_t had = m_ReadAhead.size();
      m_ReadAhead.resize(had + kReadAheadChunk);
      const int got = m_File.Read(m_ReadAhead.data() + had, kReadAheadChunk);
      m_ReadAhead.resize(had + static_cast<size_t>(std::max(got, 0)));
      held = m_ReadAhead.size();
      if (m_nCodePage == -1 && held > 0) {
        size_t skip = 0;
        const auto* head = reinterpret_cast<const uint8_t*>(m_ReadAhead.data());
        m_nCodePage = bufferStart == 0 ? DetectCodePage(head, held, skip) : static_cast<int>(JX_CP_ACP);
        m_nReadAheadOff = skip;
        held -= skip;
        // Starts over so that the separator is encoded in the code page just found. A file holding
        // nothing but a mark comes round with 0 bytes held, reads no more and ends with no line.
        continue;
      }
      if (got <= 0) {
        // The end of the file: what is left is the last line's end.
        if (held > 0) any = true;
        lineBytes.append(m_ReadAhead, m_nReadAheadOff, held);
        DropReadAhead();
        break;
      }
    }
    const Jx_LineScan scan = JxScanLine(std::string_view(m_ReadAhead).substr(m_nReadAheadOff), sep,
                                        m_nCodePage == JX_CP_UTF16LE ? 2 : 1);
    lineBytes.append(m_ReadAhead, m_nReadAheadOff, scan.take);
    // The offset moves by consume while the line grows by take; the two differ when a separator is
    // passed over but not kept. Bytes of an unfinished scan that were not consumed stay for the
    // next round.
    m_nReadAheadOff += scan.consume;
    // A complete scan with nothing taken is an empty line, and it still counts as one: hasLine
    // becomes 1 with empty text.
    if (scan.take > 0 || scan.complete) any = true;
    if (scan.complete) break;
    if (lineBytes.size() > 3 * static_cast<size_t>(limit) + 3) {
      SetError(JX_VF_EBIG);
      return -2;
    }
  }
  if (!any) return 0;  // the end of the file: no line
  line = JxDecodeLineBytes(reinterpret_cast<const uint8_t*>(lineBytes.data()), lineBytes.size(),
                           static_cast<unsigned>(m_nCodePage));
  if (line.GetLength() > limit) {
    line = Jx_XString();
    SetError(JX_VF_EBIG);
    return -2;
  }
  hasLine = 1;
  return 0;
}

// ---------------------------------------------------------------- write, seek, size

int Jx_VirtualFile::Write(const Jx_Buffer& data, const Jx_XString& charset, int& ok) {
  ok = 0;
  if (!m_File.IsOpen()) {
    SetError(JX_VF_EIO);
    return -1;
  }
  ApplyCharset(charset, m_nCodePage);
  // Without this the data would land after the bytes read ahead, not where script believes the
  // position to be.
  RewindReadAhead();
  int written = 0;
  if (m_nBinary) {
    written = data.GetLength() > 0 ? m_File.Write(data.GetData(), data.GetLength()) : 0;
  } else {
    // Noted before the look at the file's head below, which moves the position; the seek after it
    // puts it back.
    int64_t position = m_File.TellPos();
    if (m_nCodePage == -1) {
      // Text never goes into a byte-order mark.
      m_nCodePage = JX_CP_ACP;
      if (m_File.GetSize64() >= 3) {
        uint8_t head[3] = {0, 0, 0};
        m_File.SeekPos(0, 0);
        const int got = m_File.Read(head, 3);
        size_t skip = 0;
        m_nCodePage = DetectCodePage(head, got > 0 ? static_cast<size_t>(got) : 0, skip);
        // At position 0 of a file with a UTF-8 mark, writing starts at 3; a position already past
        // the mark stays.
        position = std::max<int64_t>(position, static_cast<int64_t>(skip));
      }
      m_File.SeekPos(position, 0);
    }
    const char* utf8 = reinterpret_cast<const char*>(data.GetData());
    const int utf8Length = data.GetLength();
    // Script's text arrives as UTF-8, so for a UTF-8 file the bytes go out as they are; other code
    // pages go through UTF-16 first.
    if (m_nCodePage == JX_CP_UTF8) {
      written = utf8Length > 0 ? m_File.Write(utf8, utf8Length) : 0;
    } else {
      const Jx_XString text = Jx_XString::FromAStr(utf8 ? utf8 : "", utf8Length, JX_CP_UTF8);
      std::string out;
      // A new UTF-16LE file gets its mark in the same write as its first text, so that a later
      // read can detect the code page.
      if (m_nCodePage == JX_CP_UTF16LE && m_File.GetSize64() == 0) out.assign("\xFF\xFE", 2);
      // The file's own code page, the one its text is read back with.
      const Jx_AString encoded = Jx_AString::FromXStr(text, static_cast<unsigned>(m_nCodePage));
      // Nothing encoded from a text that was not empty means the conversion failed. Stopping here
      // keeps that from passing as a successful write of 0 bytes.
      if (encoded.IsEmpty() && !text.IsEmpty()) {
        SetError(JX_VF_EIO);
        return -1;
      }
      out.append(encoded.View());
      written = out.empty() ? 0 : m_File.Write(out.data(), static_cast<int>(out.size()));
    }
  }
  if (written < 0) {
    SetError(JX_VF_EIO);
    return -1;
  }
  ok = 1;
  return 0;
}

int Jx_VirtualFile::Seek(int32_t offset, int origin, int& ok) {
  ok = 0;
  if (!m_File.IsOpen()) {
    SetError(JX_VF_EIO);
    return -1;
  }
  RewindReadAhead();
  // Origins are 0 for the start, 1 for the current position and 2 for the end. A refused seek
  // returns 0 with ok 0, whereas a file that is not open returns -1.
  if (origin >= 0 && origin <= 2 && m_File.SeekPos(offset, origin) >= 0) {
    ok = 1;
    return 0;
  }
  SetError(JX_VF_EIO);
  return 0;
}

int Jx_VirtualFile::GetFileSize(int64_t& size) {
  if (!m_File.IsOpen()) {
    size = -1;
    SetError(JX_VF_EIO);
    return -1;
  }
  size = m_File.GetSize64();
  return 0;
}

int Jx_VirtualFile::GetFullPath(Jx_XString& out) const {
  // An open file answers with its own path, a closed one with the stored path. GetPath and
  // GetFileName build on this, so the three agree.
  out = m_File.IsOpen() ? m_File.GetPath() : m_strStoredPath;
  return 0;
}

int Jx_VirtualFile::GetPath(Jx_XString& out) const {
  Jx_XString full;
  GetFullPath(full);
  out = Jx_Path::GetPurePath(full);
  return 0;
}

int Jx_VirtualFile::GetFileName(Jx_XString& out) const {
  Jx_XString full;
  GetFullPath(full);
  out = Jx_Path::GetFileName(full);
  return 0;
}
