/*
 * Ties a wrapper to a libxml document: parses text into one, makes nodes for it and writes it out
 * again. Both loaders end in LoadXmlUtf8, which lets go of the document held before it parses the
 * next. The factories create a libxml node first and then its wrapper, and free the node when no
 * wrapper can be had. The m_nOwned flag decides whether letting go of the document also gives up
 * its ownership.
 */
#include "host/jx_domdocument.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>
#include <v8.h>

#include <climits>
#include <string_view>

#include "host/jx_domkeeper.h"
#include "host/jx_dominternal.h"
#include "host/jx_xmllib.h"
#include "host/jx_xmlsave.h"

Jx_DomDocument::Jx_DomDocument() {
  JxXmlLibInit();
  // This default belongs to the thread, not to the wrapper, and nothing here restores it, so it
  // outlasts the object.
  xmlKeepBlanksDefault(0);
}

Jx_DomDocument::Jx_DomDocument(xmlDoc* doc) : Jx_DomNode(reinterpret_cast<xmlNode*>(doc)) { m_nOwned = 0; }

Jx_DomDocument::~Jx_DomDocument() { Jx_DomDocument::OnDestroy(); }

void Jx_DomDocument::ReleaseDocument() {
  Jx_DomOpGuard guard;
  if (!m_pNode) return;
  // A wrapper on a document it does not own skips this and only leaves. The keeper is used before
  // Leave, while the wrapper is still attached.
  if (m_nOwned && m_pKeeper) m_pKeeper->ReleaseOwnership();
  Leave();
}

void Jx_DomDocument::OnDestroy() { ReleaseDocument(); }

int Jx_DomDocument::LoadXml(const Jx_XString& baseUrl, const Jx_XString& text) {
  Jx_AString utf8 = JxDomUtf8(text);
  return LoadXmlUtf8(baseUrl, utf8.GetData(), static_cast<size_t>(utf8.GetLength()));
}

int Jx_DomDocument::LoadXmlUtf8(const Jx_XString& baseUrl, const char* bytes, size_t length) {
  Jx_DomOpGuard guard;
  ReleaseDocument();
  // Set only after ReleaseDocument, which reads the flag for the old document: set earlier, it
  // would give up ownership of a document this wrapper merely stood on.
  m_nOwned = 1;
  // Cleared before the parse, so that GetLastXmlError does not report an error from an earlier
  // load.
  JxXmlResetLastError();
  Jx_AString url = JxDomUtf8(baseUrl);
  // Beyond what an int counts, the library's size limit refuses it.
  const int count = length > static_cast<size_t>(INT_MAX) ? INT_MAX : static_cast<int>(length);
  xmlDoc* doc = JxXmlReadMemory(bytes, count, url.GetLength() ? url.GetData() : nullptr, JxXmlInput::kUtf8Text);
  if (!doc) return -1;
  Attach(reinterpret_cast<xmlNode*>(doc));
  if (!m_pNode) {  // no memory for the keeper
    xmlFreeDoc(doc);
    return -1;
  }
  return 0;
}

Jx_DomNode* Jx_DomDocument::GetDocumentElement() const {
  return m_pNode ? CreateDomNodeObject(xmlDocGetRootElement(GetDoc())) : nullptr;
}

Jx_DomNode* Jx_DomDocument::GetDocType() const {
  return m_pNode ? CreateDomNodeObject(reinterpret_cast<xmlNode*>(GetDoc()->intSubset)) : nullptr;
}

Jx_XString Jx_DomDocument::GetDocumentURI() const { return m_pNode ? JxDomText(GetDoc()->URL) : Jx_XString(); }

// Has no test of m_pNode because xmlNewDocNode accepts a null document. The name is stored whole
// and no namespace is set: "a:b" is not split into prefix and local name.
Jx_DomNode* Jx_DomDocument::CreateElement(const Jx_XString& name) const {
  if (name.IsEmpty()) return nullptr;
  xmlNode* node = xmlNewDocNode(GetDoc(), nullptr, JxXmlChars(JxDomUtf8(name)), nullptr);
  if (!node) return nullptr;
  Jx_DomNode* wrapper = CreateDomNodeObject(node);
  if (!wrapper) xmlFreeNode(node);
  return wrapper;
}

namespace {

// Takes over a node that is in no tree: it ends up either with a wrapper or freed. Attributes can
// come through here too, since xmlFreeNode recognizes them by their type. A null from a failed
// libxml allocation passes straight through.
Jx_DomNode* Wrap(xmlNode* node) {
  if (!node) return nullptr;
  Jx_DomNode* wrapper = Jx_DomNode::CreateDomNodeObject(node);
  if (!wrapper) xmlFreeNode(node);
  return wrapper;
}

}  // namespace

Jx_DomNode* Jx_DomDocument::CreateTextNode(const char16_t* text) const {
  if (!m_pNode || !text) return nullptr;
  // The UTF-8 temporary lives until the end of the full expression, which is long enough because
  // libxml copies the text.
  return Wrap(xmlNewDocText(GetDoc(), JxXmlChars(JxDomUtf8(Jx_XString(text)))));
}

Jx_DomNode* Jx_DomDocument::CreateComment(const char16_t* text) const {
  if (!m_pNode || !text) return nullptr;
  return Wrap(xmlNewDocComment(GetDoc(), JxXmlChars(JxDomUtf8(Jx_XString(text)))));
}

Jx_DomNode* Jx_DomDocument::CreateCDATASection(const char16_t* text) const {
  if (!m_pNode || !text) return nullptr;
  Jx_AString utf8 = JxDomUtf8(Jx_XString(text));
  // The length is in UTF-8 bytes, not UTF-16 units: "é" counts as 2.
  return Wrap(xmlNewCDataBlock(GetDoc(), JxXmlChars(utf8), utf8.GetLength()));
}

Jx_DomNode* Jx_DomDocument::CreateAttribute(const Jx_XString& name) const {
  if (!m_pNode || name.IsEmpty()) return nullptr;
  xmlAttr* attr = xmlNewDocProp(GetDoc(), JxXmlChars(JxDomUtf8(name)), reinterpret_cast<const xmlChar*>(""));
  return Wrap(reinterpret_cast<xmlNode*>(attr));
}

Jx_DomNode* Jx_DomDocument::CreateDocumentFragment() const {
  if (!m_pNode) return nullptr;
  return Wrap(xmlNewDocFragment(GetDoc()));
}

int Jx_DomDocument::SaveXml(Jx_XString& out, const Jx_XString& encoding) {
  if (!m_pNode) return 0;
  Jx_AString name = JxDomUtf8(encoding);
  Jx_Buffer bytes;
  // Written to a local buffer first, so `out` keeps its old value when the save fails.
  if (!JxXmlSaveWithDecl(GetDoc(), name.GetLength() ? name.GetData() : nullptr, 1, bytes)) return 0;
  out = JxXmlBufferToString(bytes);
  return 1;
}

v8::Local<v8::String> Jx_DomDocument::SaveXmlString(v8::Isolate* isolate, const Jx_XString& encoding) {
  if (!m_pNode) return v8::String::Empty(isolate);
  Jx_AString name = JxDomUtf8(encoding);
  std::string_view kept;
  xmlChar* dump = JxXmlDumpWithDecl(GetDoc(), name.GetLength() ? name.GetData() : nullptr, 1, kept);
  if (!dump) return v8::String::Empty(isolate);
  // A large text stays in the library's block, which the string then owns.
  return Utf8ToV8String(isolate, kept, dump, [](void* block) { xmlFree(block); });
}

Jx_DomError* Jx_DomDocument::GetLastXmlError() {
  const xmlError* error = JxXmlLastError();
  if (!error || (error->level != XML_ERR_ERROR && error->level != XML_ERR_FATAL)) return nullptr;
  return new Jx_DomError(error);
}
