// One parsed XML document, loaded from bytes or text and saved back.
// The profile and configuration files derive from it; Jx_XmlNode and
// Jx_XmlAttr are cursors into its tree.
//
// Operations taking `const char*` hand UTF-8 to the library unchanged; the
// UTF-16 forms convert to UTF-8 first. Every load and CreateLibXml2 frees the
// document held before. Cursors into a freed document are invalid.
// Not thread-safe: a document and its cursors belong to one thread at a time.
#ifndef JX_XMLDOC_H
#define JX_XMLDOC_H

#include "basic/jx_object.h"
#include "basic/jx_xstring.h"
#include "host/jx_xmlforward.h"
#include "host/jx_xmllib.h"

class Jx_XmlDoc : public Jx_Object {
 public:
  // Holds no document; switches the calling thread's keep-blanks default
  // off, so white-space-only text between elements is dropped on load.
  Jx_XmlDoc();
  ~Jx_XmlDoc() override;
  Jx_XmlDoc(const Jx_XmlDoc&) = delete;
  Jx_XmlDoc& operator=(const Jx_XmlDoc&) = delete;

  // A new document, version "1.0", with an empty root element "root".
  // 1, or 0 when the library could not make it.
  int CreateLibXml2();
  void FreeDoc();
  xmlDoc* GetDoc() const { return m_pDoc; }
  // The root element, or null.
  xmlNode* GetRootNode() const;

  // 1 when a document was built, else 0 (no document is held then, and
  // GetLastErrorMsg tells why). Bytes are parsed in the encoding they
  // declare; UTF-16 text is handed over as UTF-8 and read as UTF-8,
  // whatever encoding its declaration names.
  int LoadXML(const Jx_Buffer& buffer);
  int LoadXML(const Jx_XString& text);
  int LoadXML(const char* utf8, int length);
  int LoadXML(const char16_t* text, int length);

  // Serialises with the XML declaration in the named encoding (indented
  // when `format` is not 0). Anything before the first "<" (a byte-order
  // mark) is dropped; the string forms read the bytes as UTF-8.
  // 1 when something came out; 0 without a document or for an unknown
  // encoding.
  int SaveXML(Jx_Buffer& out, const char* encoding, int format) const;
  int SaveXML(Jx_XString& out, const char* encoding, int format) const;
  // The same without the declaration: exactly the serialised bytes. On
  // failure 0 and `out` is left as it was.
  int SaveXML_NODECL(Jx_Buffer& out, const char* encoding, int format) const;
  int SaveXML_NODECL(Jx_XString& out, const char* encoding, int format) const;

  // The last error on this thread (the library's, or a document or value
  // refused for a limit): "message [on line N]" when it
  // names a file and a line, else the message. 0 (out unchanged) for none.
  int GetLastErrorMsg(Jx_XString& out) const;

  static void InitParser();
  static void CleanupParser();
  // The library frees a thread's state itself when the thread ends; this
  // exists for callers that clean up explicitly and is harmless.
  static void CleanupThreadState();

 protected:
  int LoadBytes(const char* bytes, int length, JxXmlInput input);

  xmlDoc* m_pDoc = nullptr;
};

#endif  // JX_XMLDOC_H
