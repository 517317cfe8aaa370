// Loads arbitrary bytes as a document, walks and saves what loaded, and
// loads the saved text again.
#include <cstddef>
#include <cstdint>

#include "host/jx_xmldoc.h"
#include "host/jx_xmlnode.h"

namespace {

void Walk(Jx_XmlNode node, int depth) {
  if (depth > 300) return;
  for (; !node.IsNull(); node.MoveToNext()) {
    node.GetValue();
    for (int i = 0, n = node.GetAttrCount(); i < n; ++i) node.GetAttrStr(i);
    Walk(Jx_XmlNode(node.GetFirstChild()), depth + 1);
  }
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
    doc->SaveXML_NODECL(out, "UTF-8", 0);
    Jx_XmlDoc again;
    again.LoadXML(out);
  } else {
    Jx_XString message;
    doc->GetLastErrorMsg(message);
  }
  delete doc;
  return 0;
}
