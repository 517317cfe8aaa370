// The wrapper of a document: loading, the factories of new nodes, saving,
// and the library's last error.
#ifndef JX_DOMDOCUMENT_H
#define JX_DOMDOCUMENT_H

#include "host/jx_domerror.h"
#include "host/jx_domnode.h"

class Jx_DomDocument : public Jx_DomNode {
 public:
  // Empty; the document it will load is its own. Switches the calling
  // thread's keep-blanks default off.
  Jx_DomDocument();
  // On a document met while walking a tree: never frees it.
  explicit Jx_DomDocument(xmlDoc* doc);
  ~Jx_DomDocument() override;

  // Lets go of its own document (freed once no wrapper stands on it).
  void OnDestroy() override;
  // The whole document with its declaration, formatted, in the encoding
  // (UTF-8 when empty); everything before the first "<" dropped. 1 when
  // the text is set.
  int SaveXml(Jx_XString& out, const Jx_XString& encoding) override;
  v8::Local<v8::String> SaveXmlString(v8::Isolate* isolate, const Jx_XString& encoding) override;

  // Lets go of the document held, clears the library's last error and
  // parses the text; the base URL becomes the document's URL. 0 when a
  // document was built, -1 otherwise (the wrapper is then empty). The text
  // is characters: an encoding its declaration names is not applied.
  int LoadXml(const Jx_XString& baseUrl, const Jx_XString& text);
  // The same for a text already in UTF-8.
  int LoadXmlUtf8(const Jx_XString& baseUrl, const char* bytes, size_t length);

  Jx_DomNode* GetDocumentElement() const;
  Jx_DomNode* GetDocType() const;
  Jx_XString GetDocumentURI() const;

  // New nodes of this document, in no tree yet. Without a document,
  // CreateElement makes an element of no document (owned by its wrapper)
  // and the others give null.
  Jx_DomNode* CreateElement(const Jx_XString& name) const;
  Jx_DomNode* CreateTextNode(const char16_t* text) const;
  Jx_DomNode* CreateComment(const char16_t* text) const;
  Jx_DomNode* CreateCDATASection(const char16_t* text) const;
  Jx_DomNode* CreateAttribute(const Jx_XString& name) const;
  Jx_DomNode* CreateDocumentFragment() const;

  // The last error on this thread (the library's, or a document or value
  // refused for a limit) when it is an error or a fatal
  // error; null for none or a warning. The caller deletes it.
  static Jx_DomError* GetLastXmlError();

 private:
  xmlDoc* GetDoc() const { return reinterpret_cast<xmlDoc*>(m_pNode); }
  void ReleaseDocument();
};

#endif  // JX_DOMDOCUMENT_H
