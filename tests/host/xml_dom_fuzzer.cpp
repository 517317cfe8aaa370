// Runs arbitrary sequences of script DOM operations over a pool of wrappers
// on two small documents: moves within and between documents, removals,
// clones, attribute nodes, character-data edits, reloads and wrappers ending
// in any order. Nothing may reach a freed node.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "host/jx_domcontentnode.h"
#include "host/jx_domdocument.h"
#include "host/jx_domelement.h"
#include <libxml/tree.h>

namespace {

constexpr const char16_t* kText =
    u"<r xmlns:p='urn:p' a='1'><x>t<y p:k='v'/></x><!--c--><![CDATA[d]]>u<z>w</z></r>";
// Entity references point into their document's type declaration.
constexpr const char16_t* kEntityText =
    u"<!DOCTYPE r [<!ENTITY e 'x'><!ENTITY f 'y'>]><r a='&e;'><x>&f;<y b='&e;&f;'/></x>&e;</r>";
constexpr int kPool = 16;

// Clones can double a tree or a text (merged with its copy) at every step;
// the runs stay small by cloning only a few hundred nodes and kilobytes.
bool Small(const xmlNode* top) {
  size_t count = 0;
  const xmlNode* node = top;
  while (node) {
    if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) count += xmlStrlen(node->content) / 64;
    if (++count > 300) return false;
    if (node->type == XML_ELEMENT_NODE && node->children) {
      node = node->children;
      continue;
    }
    while (node && node != top && !node->next) node = node->parent;
    node = node && node != top ? node->next : nullptr;
  }
  return true;
}

class Run {
 public:
  Run(const uint8_t* data, size_t size) : m_pData(data), m_nSize(size) {}

  void Go() {
    for (int d = 0; d < 2; ++d) {
      auto* doc = new Jx_DomDocument;
      doc->LoadXml(u"", d ? kEntityText : kText);
      m_Pool[d].reset(doc);
    }
    while (m_nPos < m_nSize) Step();
    // Wrappers end in an order the input chose.
    for (int i = 0; i < kPool; ++i) m_Pool[(i * 7 + Byte()) % kPool].reset();
    for (auto& slot : m_Pool) slot.reset();
  }

 private:
  uint8_t Byte() { return m_nPos < m_nSize ? m_pData[m_nPos++] : 0; }
  Jx_DomNode* At() { return m_Pool[Byte() % kPool].get(); }
  void Put(Jx_DomNode* node) {
    if (node) m_Pool[Byte() % kPool].reset(node);
  }

  void Step() {
    uint8_t op = Byte() % 26;
    Jx_DomNode* a = At();
    Jx_DomNode* b = At();
    Jx_DomNode* c = At();
    if (!a) return;
    auto* element = dynamic_cast<Jx_DomElement*>(a);
    auto* content = dynamic_cast<Jx_DomContentNode*>(a);
    auto* document = dynamic_cast<Jx_DomDocument*>(a);
    int n = Byte() % 8 - 1;
    Jx_XString out;
    switch (op) {
      case 0: Put(a->GetFirstChild()); break;
      case 1: Put(a->GetNextSibling()); break;
      case 2: Put(a->GetParent()); break;
      case 3: Put(a->GetLastChild()); break;
      case 4: Put(a->GetPrevSibling()); break;
      case 5: a->AppendChild(b); break;
      case 6: a->InsertBefore(b, c); break;
      case 7: a->ReplaceChild(b, c); break;
      case 8: a->RemoveChild(b); break;
      case 9:
        if (a->GetNode() && Small(a->GetNode())) Put(a->CloneNode(n & 1));
        break;
      case 10: m_Pool[Byte() % kPool].reset(); break;
      case 11: a->SetNodeValue(u"v&<"); break;
      case 12: a->SaveXml(out, u"UTF-8"); break;
      case 13:
        if (element) element->SetAttribute(n & 1 ? u"a" : u"p:q", u"1");
        break;
      case 14:
        if (element) element->RemoveAttribute(u"a");
        break;
      case 15:
        if (element) Put(element->GetAttributeNode(u"a"));
        break;
      case 16:
        if (element) element->SetAttributeNode(b);
        break;
      case 17:
        if (element) element->RemoveAttributeNode(b);
        break;
      case 18:
        if (content) content->ReplaceData(n, n + 1, u"\uac00");
        break;
      case 19:
        if (content) Put(content->SplitText(n));
        break;
      case 20:
        if (content) content->InsertData(n, u"x");
        break;
      case 21:
        if (document) Put(n & 1 ? document->CreateElement(u"e") : document->CreateTextNode(u"t"));
        break;
      case 22:
        if (document) document->LoadXml(u"", n & 1 ? kText : u"<q><r/>s</q>");
        break;
      case 23:
        a->SetNamespacePrefix(u"p");
        a->LookupNamespaceURI(u"p");
        break;
      case 24: a->GetNodeValue(); break;  // reads through entity references
      case 25:
        if (document) Put(document->GetDocType());
        break;
    }
  }

  const uint8_t* m_pData;
  size_t m_nSize;
  size_t m_nPos = 0;
  std::unique_ptr<Jx_DomNode> m_Pool[kPool];
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  Run(data, size).Go();
  return 0;
}
