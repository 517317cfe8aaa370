// An event scanner for XML-like text that builds no tree and never decodes:
// it walks bytes (UTF-8 or any other 8-bit encoding), recognises tags,
// comments, CDATA sections, processing instructions and document type
// declarations, and calls a handler for each. It can be fed a document in
// pieces: Parse2 stops before a tag whose closing ">" has not arrived yet and
// keeps the open-element stack for the next call.
//
// One iterator serves one document; nothing resets its state between calls.
// Not thread-safe: one thread at a time.
#ifndef JX_SAXITERATOR_H
#define JX_SAXITERATOR_H

#include <cstdint>

#include "basic/jx_array.h"
#include "basic/jx_xstring.h"

// Implemented by the caller. Byte pointers point into the scanned input (or
// into the iterator's capture buffer) and are valid only during the call.
class Jx_SAXCtxHandler {
 public:
  // The result of OnEmptyElement matters only to Parse, where -1 aborts.
  virtual int OnEmptyElement(const Jx_Buffer& name, const char* attrs, int attrsLength);
  // The result is the capture mode for the element's inside: 0 report
  // everything, 1 hand the inside over as one trimmed raw text through
  // OnCharacters, 2 skip it. In Parse, -1 aborts the scan.
  virtual int OnStartElement(const Jx_Buffer& name, const char* attrs, int attrsLength);
  // `name` points into the open-element stack; setting *stop to non-zero
  // ends the scan after this end tag.
  virtual void OnEndElement(const Jx_Buffer* name, int* stop);
  virtual void OnWhitespace(const char* text, int length);
  virtual void OnCharacters(const char* text, int length);
  virtual void OnCData(const char* text, int length);
  virtual void OnComment(const char* text, int length);

 protected:
  // Handlers are owned by the caller, never deleted through this interface.
  ~Jx_SAXCtxHandler() = default;
};

class Jx_SAXIterator {
 public:
  explicit Jx_SAXIterator(Jx_SAXCtxHandler* handler);
  Jx_SAXIterator(const Jx_SAXIterator&) = delete;
  Jx_SAXIterator& operator=(const Jx_SAXIterator&) = delete;

  // Scans `length` bytes (up to a zero byte). Returns the number of bytes
  // consumed: everything before it has been reported, except that a final
  // text run is reported but not counted, so feeding the unconsumed rest
  // again with more data reports that text again. *incomplete becomes 1 when
  // the scan stopped before a tag not yet complete in the buffer.
  // 0 for no bytes; -1 without a handler, and for an end tag that closes
  // nothing or does not match the innermost open element (the state then
  // stays as it was before that tag).
  int Parse2(const char* bytes, int length, int* incomplete);

  // The one-shot form: as Parse2, and a -1 from OnStartElement or
  // OnEmptyElement aborts the scan with the result 0.
  int Parse(const char* bytes, int length);

  int GetDepth() const { return m_nDepth; }

 private:
  int Scan(const char* bytes, int length, bool incremental, int* incomplete);

  // One scan's input and position. A construct's function either moves on
  // (returns true, `p` and `delivered` past the construct) or ends the scan
  // (returns false with the scan's result in `result`).
  struct ScanState;
  bool ScanEndTag(ScanState& s, int& result);
  bool ScanComment(ScanState& s, int& result);
  bool ScanDoctype(ScanState& s, int& result);
  bool ScanCData(ScanState& s, int& result);
  bool ScanDeclaration(ScanState& s, int& result);
  bool ScanElementTag(ScanState& s, const char* name, int nameLength, int& result);
  void Deliver(const char* from, const char* to, bool asReported);
  void AppendCapture(const char* from, const char* to);
  void PopName();

  Jx_SAXCtxHandler* m_pHandler;
  int32_t m_nDepth = 0;
  Jx_ArrayT<Jx_Buffer> m_NameStack;
  int32_t m_nCaptureMode = 0;
  int32_t m_nCaptureDepth = 0;
  Jx_Buffer m_CaptureBuffer;
};

#endif  // JX_SAXITERATOR_H
