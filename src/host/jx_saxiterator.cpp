#include "host/jx_saxiterator.h"

#include <cstring>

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

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c; }

// Length of the name at p: "?" or "!" may open it, name characters follow.
int NameLength(const char* p, const char* end) {
  const char* q = p;
  if (q < end && (*q == '?' || *q == '!')) ++q;
  while (q < end && IsNameChar(*q)) ++q;
  return static_cast<int>(q - p);
}

bool StartsWith(const char* p, const char* end, const char* literal, bool ignoreCase) {
  size_t n = std::strlen(literal);
  if (static_cast<size_t>(end - p) < n) return false;
  for (size_t i = 0; i < n; ++i) {
    if (ignoreCase ? AsciiLower(p[i]) != AsciiLower(literal[i]) : p[i] != literal[i]) return false;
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

int Jx_SAXIterator::Scan(const char* bytes, int length, bool incremental, int* incomplete) {
  if (incomplete) *incomplete = 0;
  if (!bytes || length <= 0) return 0;
  if (!m_pHandler) return -1;

  const char* const begin = bytes;
  const char* end = FindChar(begin, begin + length, '\0');
  if (!end) end = begin + length;
  // "Is there a '>' anywhere after p" is asked at every '<'; the last '>' of
  // the input answers it without rescanning the rest each time.
  const char* lastGt = static_cast<const char*>(memrchr(begin, '>', static_cast<size_t>(end - begin)));
  auto gtAfter = [&](const char* p) { return lastGt && lastGt > p; };
  auto consumed = [&](const char* p) { return Length(begin, p); };
  auto stopIncomplete = [&](const char* delivered) {
    if (incomplete) *incomplete = 1;
    return consumed(delivered);
  };

  const char* delivered = begin;
  const char* p = begin;
  while (p < end) {
    if (*p != '<') {
      p = FindChar(p, end, '<');
      if (!p) p = end;
      continue;
    }

    if (p + 1 < end && p[1] == '/') {
      // End tag.
      if (incremental && !gtAfter(p)) return stopIncomplete(delivered);
      const char* name = p + 2;
      int nameLength = NameLength(name, end);
      if (nameLength == 0) {  // "</ " or "</9": plain text
        ++p;
        continue;
      }
      if (m_nDepth == 0) return -1;
      const Jx_Buffer& open = m_NameStack[m_NameStack.GetSize() - 1];
      if (open.GetLength() < nameLength) return -1;
      const char* openName = reinterpret_cast<const char*>(open.GetData());
      for (int i = 0; i < nameLength; ++i) {
        if (AsciiLower(openName[i]) != AsciiLower(name[i])) return -1;
      }

      Deliver(delivered, p, false);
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
      p = delivered = after;
      if (stop) return consumed(delivered);
      continue;
    }

    // Any other '<'.
    if (incremental && !gtAfter(p)) return stopIncomplete(delivered);
    const char* name = p + 1;
    int nameLength = NameLength(name, end);
    if (nameLength == 0) {  // "< " or "<3": plain text
      ++p;
      continue;
    }

    if (StartsWith(p, end, "<!--", false)) {
      const char* close = FindText(p + 4, end, "-->");
      if (!close) return consumed(delivered);
      Deliver(delivered, p, false);
      if (m_nCaptureMode != kCollect && m_nCaptureMode != kSkip) m_pHandler->OnComment(p + 4, Length(p + 4, close));
      p = delivered = close + 3;
      continue;
    }

    if (StartsWith(p, end, "<!DOCTYPE", true)) {
      // Ends at the first ']' that some '>' follows: the close of the
      // internal subset. The first ']' qualifies when it lies before the
      // input's last '>'.
      const char* bracket = FindChar(p + 9, end, ']');
      if (!bracket || !gtAfter(bracket)) return consumed(delivered);
      const char* gt = FindChar(bracket, end, '>');
      Deliver(delivered, p, false);
      p = delivered = gt + 1;
      continue;
    }

    if (StartsWith(p, end, "<![CDATA[", true)) {
      const char* close = FindText(p + 9, end, "]]>");
      if (!close) return consumed(delivered);
      Deliver(delivered, p, false);
      if (m_nCaptureMode == kCollect) {
        AppendCapture(p, close + 3);
      } else if (m_nCaptureMode != kSkip) {
        m_pHandler->OnCData(p + 9, Length(p + 9, close));
      }
      p = delivered = close + 3;
      continue;
    }

    if (p[1] == '!' || p[1] == '?') {
      // Other declarations and processing instructions: skipped whole.
      const char* gt = FindChar(p + 2, end, '>');
      if (!gt) return consumed(delivered);
      Deliver(delivered, p, false);
      p = delivered = gt + 1;
      continue;
    }

    // Element tag: it ends at the first '>' after the name, quotes are not
    // recognised, and a comment inside the tag is skipped whole.
    const char* q = name + nameLength;
    const char* gt = nullptr;
    while (q < end) {
      if (*q == '>') {
        gt = q;
        break;
      }
      if (*q == '<' && StartsWith(q, end, "<!--", false)) {
        const char* close = FindText(q + 4, end, "-->");
        if (!close) break;
        q = close + 3;
        continue;
      }
      ++q;
    }
    if (!gt) {
      if (incremental) return stopIncomplete(delivered);
      return consumed(delivered);
    }
    bool empty = gt[-1] == '/';
    const char* attrs = name + nameLength + 1;
    const char* attrsEnd = empty ? gt - 1 : gt;
    int attrsLength = attrsEnd > attrs ? Length(attrs, attrsEnd) : 0;
    if (attrsLength == 0) attrs = nullptr;
    Jx_Buffer tagName(name, nameLength);

    Deliver(delivered, p, false);
    if (m_nCaptureMode == kCollect) {
      AppendCapture(p, gt + 1);
    } else if (m_nCaptureMode != kSkip) {
      int result = empty ? m_pHandler->OnEmptyElement(tagName, attrs, attrsLength)
                         : m_pHandler->OnStartElement(tagName, attrs, attrsLength);
      if (!incremental && result == -1) return 0;
      if (!empty) {
        m_nCaptureMode = result;
        if (result == kCollect || result == kSkip) m_nCaptureDepth = m_nDepth + 1;
      }
    }
    if (!empty) {
      m_NameStack.Add(tagName);
      m_nDepth = m_NameStack.GetSize();
    }
    p = delivered = gt + 1;
  }

  // End of the input: the rest is reported as plain text whatever the
  // capture mode; only its leading white space counts as consumed.
  const char* middle = delivered;
  while (middle < end && IsSpace(*middle)) ++middle;
  Deliver(delivered, end, true);
  return consumed(middle);
}
