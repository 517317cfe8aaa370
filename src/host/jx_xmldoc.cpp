/*
 * Owns one libxml2 document tree and moves it between text and memory. The LoadXML overloads all
 * end in LoadBytes, which replaces the tree, and the save calls write the current one out. Nodes
 * obtained from GetRootNode belong to that tree and die with the next load, CreateLibXml2 or
 * FreeDoc.
 */
#include "host/jx_xmldoc.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <string_view>

#include "host/jx_xmllib.h"
#include "host/jx_xmlsave.h"

namespace {

// Every document the runtime loads carries this base name.
constexpr const char kBaseName[] = "noname.xml";

}  // namespace

Jx_XmlDoc::Jx_XmlDoc() {
  JxXmlLibInit();
  // Changes a libxml2 default, not a field of this object, so the setting outlasts the document.
  xmlKeepBlanksDefault(0);
}

Jx_XmlDoc::~Jx_XmlDoc() { FreeDoc(); }

void Jx_XmlDoc::FreeDoc() {
  if (m_pDoc) {
    xmlFreeDoc(m_pDoc);
    m_pDoc = nullptr;
  }
}

int Jx_XmlDoc::CreateLibXml2() {
  FreeDoc();
  xmlDocPtr doc = xmlNewDoc(BAD_CAST "1.0");
  if (!doc) return 0;
  xmlNodePtr root = xmlNewDocNode(doc, nullptr, BAD_CAST "root", nullptr);
  // `doc` is not in m_pDoc yet, so the destructor would not free it.
  if (!root) {
    xmlFreeDoc(doc);
    return 0;
  }
  xmlDocSetRootElement(doc, root);
  m_pDoc = doc;
  return 1;
}

xmlNode* Jx_XmlDoc::GetRootNode() const { return m_pDoc ? xmlDocGetRootElement(m_pDoc) : nullptr; }

int Jx_XmlDoc::LoadBytes(const char* bytes, int length, JxXmlInput input) {
  // The old tree goes before the input is checked, so a failed load leaves no document rather than
  // the previous one.
  FreeDoc();
  if (!bytes || length <= 0) return 0;
  m_pDoc = JxXmlReadMemory(bytes, length, kBaseName, input);
  return m_pDoc ? 1 : 0;
}

int Jx_XmlDoc::LoadXML(const Jx_Buffer& buffer) {
  return LoadBytes(reinterpret_cast<const char*>(buffer.GetData()), buffer.GetLength(), JxXmlInput::kDeclaredBytes);
}

int Jx_XmlDoc::LoadXML(const Jx_XString& text) {
  Jx_AString utf8 = Jx_AString::FromXStr(text, JX_CP_UTF8);
  return LoadBytes(utf8.GetData(), utf8.GetLength(), JxXmlInput::kUtf8Text);
}

int Jx_XmlDoc::LoadXML(const char* utf8, int length) { return LoadBytes(utf8, length, JxXmlInput::kDeclaredBytes); }

int Jx_XmlDoc::LoadXML(const char16_t* text, int length) {
  // Passing null on still drops the old document, as other failed loads do.
  if (!text || length < 0) return LoadBytes(nullptr, 0, JxXmlInput::kUtf8Text);
  return LoadXML(Jx_XString(text, length));
}

int Jx_XmlDoc::SaveXML(Jx_Buffer& out, const char* encoding, int format) const {
  return JxXmlSaveWithDecl(m_pDoc, encoding, format, out);
}

int Jx_XmlDoc::SaveXML(Jx_XString& out, const char* encoding, int format) const {
  Jx_Buffer bytes;
  if (!JxXmlSaveWithDecl(m_pDoc, encoding, format, bytes)) return 0;
  out = JxXmlBufferToString(bytes);
  // An empty result counts as failure here, unlike in SaveXML_NODECL.
  return out.IsEmpty() ? 0 : 1;
}

int Jx_XmlDoc::SaveXML_NODECL(Jx_Buffer& out, const char* encoding, int format) const {
  if (!m_pDoc) return 0;
  return JxXmlSaveNoDecl(m_pDoc, nullptr, encoding, format, out);
}

int Jx_XmlDoc::SaveXML_NODECL(Jx_XString& out, const char* encoding, int format) const {
  Jx_Buffer bytes;
  if (!m_pDoc || !JxXmlSaveNoDecl(m_pDoc, nullptr, encoding, format, bytes)) return 0;
  out = JxXmlBufferToString(bytes);
  return 1;
}

int Jx_XmlDoc::GetLastErrorMsg(Jx_XString& out) const {
  const xmlError* error = JxXmlLastError();
  if (!error) return 0;
  Jx_XString message = Jx_XString::FromUtf8(error->message ? error->message : "");
  if (error->file && error->line > 0) {
    out = Jx_XString::Format(u"%s [on line %d]", message.GetData(), error->line);
  } else {
    out = message;
  }
  return 1;
}

void Jx_XmlDoc::InitParser() {
  JxXmlLibInit();
  xmlInitParser();  // again after a CleanupParser
}

// Releases libxml2's state for the whole process, not for one document; InitParser sets it up
// again.
void Jx_XmlDoc::CleanupParser() { xmlCleanupParser(); }

void Jx_XmlDoc::CleanupThreadState() {}
