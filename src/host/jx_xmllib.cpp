#include "host/jx_xmllib.h"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>

#include <mutex>

namespace {

xmlParserInputPtr RefuseExternalEntity(const char*, const char*, xmlParserCtxtPtr) { return nullptr; }

}  // namespace

void JxXmlLibInit() {
  static std::once_flag once;
  std::call_once(once, [] {
    xmlInitParser();
    xmlSetExternalEntityLoader(RefuseExternalEntity);
  });
}

xmlDoc* JxXmlReadMemory(const char* bytes, int length, const char* url) {
  JxXmlLibInit();
  if (!bytes || length < 0) return nullptr;
  // No entity substitution, no DTD loading, no XML_PARSE_HUGE: the
  // library's limits on nesting depth and text sizes stay in force. No
  // shared name dictionary: a node moved into another document must not
  // keep names that the first document frees.
  const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NODICT;
  return xmlReadMemory(bytes, length, url, nullptr, options);
}

Jx_AString JxXmlUtf8(const char16_t* text) {
  if (!text) return Jx_AString();
  return Jx_AString::FromXStr(Jx_XString(text), JX_CP_UTF8);
}

Jx_AString JxXmlUtf8(const char16_t* text, int length) {
  if (!text || length <= 0) return Jx_AString();
  return Jx_AString::FromXStr(Jx_XString(text, length), JX_CP_UTF8);
}

bool JxXmlDeeperThan(const xmlNode* top, int levels) {
  // An entity reference's child is the declaration in the DTD: not below it.
  auto children = [](const xmlNode* n) { return n->type == XML_ENTITY_REF_NODE ? nullptr : n->children; };
  if (!top) return false;
  const xmlNode* node = children(top);
  int depth = 1;
  while (node) {
    if (depth > levels) return true;
    if (const xmlNode* child = children(node)) {
      node = child;
      ++depth;
      continue;
    }
    while (node && node != top && !node->next) {
      node = node->parent;
      --depth;
    }
    node = node && node != top ? node->next : nullptr;
  }
  return false;
}
