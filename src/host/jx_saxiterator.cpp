#include "host/jx_saxiterator.h"

#include <cstring>

#include "basic/jx_ascii.h"

// The default handler reports nothing and never aborts or captures.
int Jx_SAXCtxHandler::OnEmptyElement(const Jx_Buffer&, const char*, int) { return 0; }
int Jx_SAXCtxHandler::OnStartElement(const Jx_Buffer&, const char*, int) { return 0; }
void Jx_SAXCtxHandler::OnEndElement(const Jx_Buffer*, int*) {}
void Jx_SAXCtxHandler::OnWhitespace(const char*, int) {}
void Jx_SAXCtxHandler::OnCharacters(const char*, int) {}
void Jx_SAXCtxHandler::OnCData(const char*, int) {}
void Jx_SAXCtxHandler::OnComment(const char*, int) {}

namespace {

enum : int32_t { kReportAll = 0, kCollect = 1, kSkip = 2 };

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool IsNameChar(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '-' || u == '.' ||
         u == ':' || u == '_' || u >= 128;
}

// Length of the name at p: "?" or "!" may open it, name characters follow.
int NameLength(const char* p, const char* end) {
  const char* q = p;
  if (q < end && (*q == '?' || *q == '!')) ++q;
  while (q < end && IsNameChar(*q)) ++q;
  return static_cast<int>(q - p);
}

bool LiteralAt(const char* p, const char* end, const char* literal, bool ignoreCase) {
  size_t n = std::strlen(literal);
  if (static_cast<size_t>(end - p) < n) return false;
  for (size_t i = 0; i < n; ++i) {
    if (ignoreCase ? JxToLowerAscii(p[i]) != JxToLowerAscii(literal[i]) : p[i] != literal[i]) return false;
  }
  return true;
}

const char* FindChar(const char* from, const char* end, char c) {
  if (from >= end) return nullptr;
  return static_cast<const char*>(std::memchr(from, c, static_cast<size_t>(end - from)));
}

const char* FindText(const char* from, const char* end, const char* text) {
  if (from >= end) return nullptr;
  return static_cast<const char*>(
      memmem(from, static_cast<size_t>(end - from), text, std::strlen(text)));
}

int Length(const char* from, const char* to) { return static_cast<int>(to - from); }

}  // namespace

Jx_SAXIterator::Jx_SAXIterator(Jx_SAXCtxHandler* handler) : m_pHandler(handler) {}

int Jx_SAXIterator::Parse2(const char* bytes, int length, int* incomplete) {
  return Scan(bytes, length, true, incomplete);
}

int Jx_SAXIterator::Parse(const char* bytes, int length) { return Scan(bytes, length, false, nullptr); }

void Jx_SAXIterator::AppendCapture(const char* from, const char* to) {
  while (from < to && IsSpace(*from)) ++from;
  while (to > from && IsSpace(to[-1])) --to;
  if (from < to) m_CaptureBuffer.Append(from, Length(from, to));
}

// Reports a text run between two constructs by the capture mode. With
// `asReported` the run is split into white space and characters whatever
// the mode (the end of the input is always reported so).
void Jx_SAXIterator::Deliver(const char* from, const char* to, bool asReported) {
  if (from >= to) return;
  if (!asReported && m_nCaptureMode == kCollect) {
    AppendCapture(from, to);
    return;
  }
  if (!asReported && m_nCaptureMode == kSkip) return;
  const char* middle = from;
  while (middle < to && IsSpace(*middle)) ++middle;
  const char* tail = to;
  while (tail > middle && IsSpace(tail[-1])) --tail;
  if (middle > from) m_pHandler->OnWhitespace(from, Length(from, middle));
  if (tail > middle) m_pHandler->OnCharacters(middle, Length(middle, tail));
  if (to > tail) m_pHandler->OnWhitespace(tail, Length(tail, to));
}

void Jx_SAXIterator::PopName() {
  m_NameStack.Delete(m_NameStack.GetSize() - 1, 1);
  m_nDepth = m_NameStack.GetSize();
}

struct Jx_SAXIterator::ScanState {
  const char* begin;
  const char* end;
  // "Is there a '>' anywhere after p" is asked at every '<'; the last '>' of
  // the input answers it without rescanning the rest each time.
  const char* lastGt;
  bool incremental;
  int* incomplete;
  // What has been reported, and where the scan stands.
  const char* delivered;
  const char* p;

  bool GtAfter(const char* at) const { return lastGt && lastGt > at; }
  int Consumed(const char* at) const { return Length(begin, at); }
  // Ends the scan with what was delivered as consumed.
  bool Stop(int& result) const {
    result = Consumed(delivered);
    return false;
  }
  // The input stops inside a construct: the caller is to come back with more.
  int StopIncomplete() const {
    if (incomplete) *incomplete = 1;
    return Consumed(delivered);
  }
};

int Jx_SAXIterator::Scan(const char* bytes, int length, bool incremental, int* incomplete) {
  if (incomplete) *incomplete = 0;
  if (!bytes || length <= 0) return 0;
  if (!m_pHandler) return -1;

  ScanState s{};
  s.begin = bytes;
  s.end = FindChar(s.begin, s.begin + length, '\0');
  if (!s.end) s.end = s.begin + length;
  s.lastGt = static_cast<const char*>(memrchr(s.begin, '>', static_cast<size_t>(s.end - s.begin)));
  s.incremental = incremental;
  s.incomplete = incomplete;
  s.delivered = s.p = s.begin;
  int result = 0;
  while (s.p < s.end) {
    const char* p = s.p;
    if (*p != '<') {
      s.p = FindChar(p, s.end, '<');
      if (!s.p) s.p = s.end;
      continue;
    }
    if (p + 1 < s.end && p[1] == '/') {
      if (!ScanEndTag(s, result)) return result;
      continue;
    }

    // Any other '<'.
    if (incremental && !s.GtAfter(p)) return s.StopIncomplete();
    const char* name = p + 1;
    int nameLength = NameLength(name, s.end);
    if (nameLength == 0) {  // "< " or "<3": plain text
      ++s.p;
      continue;
    }
    bool next;
    if (LiteralAt(p, s.end, "<!--", false)) next = ScanComment(s, result);
    else if (LiteralAt(p, s.end, "<!DOCTYPE", true)) next = ScanDoctype(s, result);
    else if (LiteralAt(p, s.end, "<![CDATA[", true)) next = ScanCData(s, result);
    else if (p[1] == '!' || p[1] == '?') next = ScanDeclaration(s, result);
    else next = ScanElementTag(s, name, nameLength, result);
    if (!next) return result;
  }

  // End of the input: the rest is reported as plain text whatever the
  // capture mode; only its leading white space counts as consumed.
  const char* middle = s.delivered;
  while (middle < s.end && IsSpace(*middle)) ++middle;
  Deliver(s.delivered, s.end, true);
  return s.Consumed(middle);
}

// An end tag at s.p ("</name ... >"): it must close the innermost open
// element; "</ " and "</9" are plain text.
bool Jx_SAXIterator::ScanEndTag(ScanState& s, int& result) {
  const char* p = s.p;
  const char* end = s.end;
  if (s.incremental && !s.GtAfter(p)) {
    result = s.StopIncomplete();
    return false;
  }
  const char* name = p + 2;
  int nameLength = NameLength(name, end);
  if (nameLength == 0) {
    ++s.p;
    return true;
  }
  result = -1;
  if (m_nDepth == 0) return false;
  const Jx_Buffer& open = m_NameStack[m_NameStack.GetSize() - 1];
  if (open.GetLength() < nameLength) return false;
  const char* openName = reinterpret_cast<const char*>(open.GetData());
  for (int i = 0; i < nameLength; ++i) {
    if (JxToLowerAscii(openName[i]) != JxToLowerAscii(name[i])) return false;
  }

  Deliver(s.delivered, p, false);
  const char* gt = FindChar(name + nameLength, end, '>');
  const char* after = gt ? gt + 1 : end;
  int stop = 0;
  const Jx_Buffer* entry = &m_NameStack[m_NameStack.GetSize() - 1];
  if (m_nCaptureMode == kCollect || m_nCaptureMode == kSkip) {
    if (m_nDepth == m_nCaptureDepth) {
      if (m_nCaptureMode == kCollect) {
        m_nCaptureMode = kReportAll;
        const char* text = reinterpret_cast<const char*>(m_CaptureBuffer.GetData());
        m_pHandler->OnCharacters(text ? text : "", m_CaptureBuffer.GetLength());
        m_pHandler->OnEndElement(entry, &stop);
        m_CaptureBuffer.Empty();
      } else {
        m_nCaptureMode = kReportAll;
        m_pHandler->OnEndElement(entry, &stop);
      }
    }
  } else {
    m_pHandler->OnEndElement(entry, &stop);
  }
  PopName();
  if (m_nCaptureMode == kCollect) AppendCapture(p, after);
  s.p = s.delivered = after;
  result = s.Consumed(s.delivered);
  return !stop;
}

// "<!-- ... -->": reported unless a capture collects or skips it.
bool Jx_SAXIterator::ScanComment(ScanState& s, int& result) {
  const char* p = s.p;
  const char* close = FindText(p + 4, s.end, "-->");
  if (!close) return s.Stop(result);
  Deliver(s.delivered, p, false);
  if (m_nCaptureMode != kCollect && m_nCaptureMode != kSkip) m_pHandler->OnComment(p + 4, Length(p + 4, close));
  s.p = s.delivered = close + 3;
  return true;
}

// "<!DOCTYPE ... ]>": ends at the first ']' that some '>' follows, the close
// of the internal subset. The first ']' qualifies when it lies before the
// input's last '>'.
bool Jx_SAXIterator::ScanDoctype(ScanState& s, int& result) {
  const char* p = s.p;
  const char* bracket = FindChar(p + 9, s.end, ']');
  if (!bracket || !s.GtAfter(bracket)) return s.Stop(result);
  const char* gt = FindChar(bracket, s.end, '>');
  Deliver(s.delivered, p, false);
  s.p = s.delivered = gt + 1;
  return true;
}

// "<![CDATA[ ... ]]>": collected whole by a capture, else reported.
bool Jx_SAXIterator::ScanCData(ScanState& s, int& result) {
  const char* p = s.p;
  const char* close = FindText(p + 9, s.end, "]]>");
  if (!close) return s.Stop(result);
  Deliver(s.delivered, p, false);
  if (m_nCaptureMode == kCollect) {
    AppendCapture(p, close + 3);
  } else if (m_nCaptureMode != kSkip) {
    m_pHandler->OnCData(p + 9, Length(p + 9, close));
  }
  s.p = s.delivered = close + 3;
  return true;
}

// Other declarations and processing instructions: skipped whole.
bool Jx_SAXIterator::ScanDeclaration(ScanState& s, int& result) {
  const char* p = s.p;
  const char* gt = FindChar(p + 2, s.end, '>');
  if (!gt) return s.Stop(result);
  Deliver(s.delivered, p, false);
  s.p = s.delivered = gt + 1;
  return true;
}

// A start or empty element tag: it ends at the first '>' after the name,
// quotes are not recognised, and a comment inside the tag is skipped whole.
bool Jx_SAXIterator::ScanElementTag(ScanState& s, const char* name, int nameLength, int& result) {
  const char* p = s.p;
  const char* end = s.end;
  const char* q = name + nameLength;
  const char* gt = nullptr;
  while (q < end) {
    if (*q == '>') {
      gt = q;
      break;
    }
    if (*q == '<' && LiteralAt(q, end, "<!--", false)) {
      const char* close = FindText(q + 4, end, "-->");
      if (!close) break;
      q = close + 3;
      continue;
    }
    ++q;
  }
  if (!gt) {
    result = s.incremental ? s.StopIncomplete() : s.Consumed(s.delivered);
    return false;
  }
  bool empty = gt[-1] == '/';
  const char* attrs = name + nameLength + 1;
  const char* attrsEnd = empty ? gt - 1 : gt;
  int attrsLength = attrsEnd > attrs ? Length(attrs, attrsEnd) : 0;
  if (attrsLength == 0) attrs = nullptr;
  Jx_Buffer tagName(name, nameLength);

  Deliver(s.delivered, p, false);
  if (m_nCaptureMode == kCollect) {
    AppendCapture(p, gt + 1);
  } else if (m_nCaptureMode != kSkip) {
    int answer = empty ? m_pHandler->OnEmptyElement(tagName, attrs, attrsLength)
                       : m_pHandler->OnStartElement(tagName, attrs, attrsLength);
    if (!s.incremental && answer == -1) {
      result = 0;
      return false;
    }
    if (!empty) {
      m_nCaptureMode = answer;
      if (answer == kCollect || answer == kSkip) m_nCaptureDepth = m_nDepth + 1;
    }
  }
  if (!empty) {
    m_NameStack.Add(tagName);
    m_nDepth = m_NameStack.GetSize();
  }
  s.p = s.delivered = gt + 1;
  return true;
}
