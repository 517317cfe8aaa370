// Loads arbitrary bytes as a document, walks and saves what loaded, and
// loads the saved text again; then the same bytes through the script DOM,
// with a walk, a clone and a removal.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "host/jx_domdocument.h"
#include "host/jx_xmldoc.h"
#include "host/jx_xmlnode.h"

namespace {

// Siblings are handled by the loop and only children by recursion, so the depth limit bounds the
// stack by nesting and not by the number of nodes. The node is passed by value, so advancing it
// leaves the caller's position alone.
void Walk(Jx_XmlNode node, int depth) {
  if (depth > 300) return;
  for (; !node.IsNull(); node.MoveToNext()) {
    node.GetValue();
    for (int i = 0, n = node.GetAttrCount(); i < n; ++i) node.GetAttrStr(i);
    Walk(Jx_XmlNode(node.GetFirstChild()), depth + 1);
  }
}

void WalkDom(const Jx_DomNode& node, int depth) {
  if (depth > 300) return;
  std::unique_ptr<Jx_DomNode> child(node.GetFirstChild());
  while (child) {
    child->GetNodeValue();
    child->GetNamespaceURI();
    WalkDom(*child, depth + 1);
    // The next sibling is fetched through the old wrapper before reset deletes that wrapper.
    child.reset(child->GetNextSibling());
  }
}

void ThroughDom(const uint8_t* data, size_t size) {
  Jx_DomDocument doc;
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // Here 0 means success, the reverse of Jx_XmlDoc::LoadXML below.
  if (doc.LoadXml(u"fuzz.xml", Jx_XString::FromUtf8(bytes)) != 0) {
    // The caller owns the error object; without the delete, rejected inputs would pile up memory.
    delete Jx_DomDocument::GetLastXmlError();
    return;
  }
  WalkDom(doc, 0);
  std::unique_ptr<Jx_DomNode> root(doc.GetDocumentElement());
  if (!root) return;
  std::unique_ptr<Jx_DomNode> copy(root->CloneNode(1));
  std::unique_ptr<Jx_DomNode> first(root->GetFirstChild());
  // The clone was taken before this removal, so saving it later covers a tree that still has the
  // first child.
  if (first) root->RemoveChild(first.get());
  Jx_XString out;
  doc.SaveXml(out, u"UTF-8");
  if (copy) copy->SaveXml(out, u"");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  Jx_XmlDoc* doc = new Jx_XmlDoc;
  if (!doc) return 0;
  if (doc->LoadXML(reinterpret_cast<const char*>(data), static_cast<int>(size))) {
    Walk(Jx_XmlNode(doc->GetRootNode()), 0);
    Jx_Buffer out;
    doc->SaveXML(out, "UTF-8", 1);
    // Writes to the same buffer, so after a successful save the reload sees the text without a
    // declaration.
    doc->SaveXML_NODECL(out, "UTF-8", 0);
    Jx_XmlDoc again;
    again.LoadXML(out);
  } else {
    Jx_XString message;
    doc->GetLastErrorMsg(message);
  }
  delete doc;
  ThroughDom(data, size);
  return 0;
}
