#include "host/jx_xmllib.h"

#include <libxml/SAX2.h>
#include <libxml/entities.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <cstring>
#include <mutex>
#include <string>

#include "host/jx_xmllimits.h"

namespace {

xmlParserInputPtr RefuseExternalEntity(const char*, const char*, xmlParserCtxtPtr) { return nullptr; }

// The library's messages: every error is kept as the last error already,
// so that nothing needs printing.
void IgnoreMessage(void*, const char*, ...) {}
void IgnoreError(void*, xmlErrorPtr) {}

// The last refusal of this thread, as the library's errors are kept.
struct Refusal {
  xmlError error{};
  std::string file;  // the refused document's address, as errors name it
  bool set = false;
};
thread_local Refusal t_refusal;

void Refuse(const char* message, const char* url = nullptr) {
  xmlResetLastError();
  t_refusal.error = xmlError{};
  t_refusal.file = url ? url : "";
  if (url) t_refusal.error.file = t_refusal.file.data();
  t_refusal.error.domain = XML_FROM_PARSER;
  t_refusal.error.code = XML_ERR_INTERNAL_ERROR;
  t_refusal.error.level = XML_ERR_FATAL;
  t_refusal.error.message = const_cast<char*>(message);
  t_refusal.set = true;
}

// The limit an element being parsed broke, for the load that parses it.
thread_local const char* t_parseRefusal = nullptr;

// Elements pass here before the tree takes them: one with too many
// attributes (where the scan of the bytes could not see it, as in an
// entity's text) stops the parse.
void StartElementWithinLimits(void* ctx, const xmlChar* localName, const xmlChar* prefix, const xmlChar* uri,
                              int namespaceCount, const xmlChar** namespaces, int attributeCount,
                              int defaultedCount, const xmlChar** attributes) {
  if (attributeCount > kJxXmlMaxAttributes) {
    auto* parser = static_cast<xmlParserCtxtPtr>(ctx);
    t_parseRefusal = kJxXmlTooManyAttributes;
    parser->wellFormed = 0;
    xmlStopParser(parser);
    return;
  }
  xmlSAX2StartElementNs(ctx, localName, prefix, uri, namespaceCount, namespaces, attributeCount, defaultedCount,
                        attributes);
}

// Entity references nest at most this deep (the library's own limit).
constexpr int kMaxEntityNesting = 40;

// Appends the text of a node list as the library reads an attribute's
// children: texts, and each entity reference replaced by the text of its
// entity's children. Every node and every byte that a reference brings in
// is taken from the budget; false when it runs out.
bool AppendValueText(const xmlDoc* doc, const xmlNode* list, int nesting, size_t& budget, std::string& out) {
  for (const xmlNode* node = list; node; node = node->next) {
    if (budget == 0) return false;
    --budget;
    const xmlChar* text = nullptr;
    if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) {
      text = node->content;
    } else if (node->type == XML_ENTITY_REF_NODE) {
      if (xmlEntity* entity = xmlGetDocEntity(doc, node->name)) {
        if (nesting >= kMaxEntityNesting || !AppendValueText(doc, entity->children, nesting + 1, budget, out))
          return false;
        continue;
      }
      text = node->content;
    }
    if (!text) continue;
    const size_t length = std::strlen(reinterpret_cast<const char*>(text));
    // The attribute's own text is what a program stored: not bounded.
    if (nesting > 0 || node->type == XML_ENTITY_REF_NODE) {
      if (length > budget) return false;
      budget -= length;
    }
    out.append(reinterpret_cast<const char*>(text), length);
  }
  return true;
}

}  // namespace

void JxXmlLibInit() {
  static std::once_flag once;
  std::call_once(once, [] {
    xmlInitParser();
    xmlSetExternalEntityLoader(RefuseExternalEntity);
    // Messages raised outside a parse (saving, encodings) would go to the
    // standard error; for this thread and every thread that starts using
    // the library later.
    xmlThrDefSetGenericErrorFunc(nullptr, IgnoreMessage);
    xmlSetGenericErrorFunc(nullptr, IgnoreMessage);
  });
}

xmlDoc* JxXmlReadMemory(const char* bytes, int length, const char* url, JxXmlInput input) {
  JxXmlLibInit();
  if (!bytes || length < 0) return nullptr;
  // No entity substitution, no DTD loading, no XML_PARSE_HUGE: the
  // library's limits on nesting depth and text sizes stay in force. No
  // shared name dictionary: a node moved into another document must not
  // keep names that the first document frees.
  int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NODICT;
  // Text is characters already: an encoding its declaration names would
  // decode them a second time.
  const char* encoding = nullptr;
  if (input == JxXmlInput::kUtf8Text) {
    encoding = "UTF-8";
    options |= XML_PARSE_IGNORE_ENC;
  }
  t_refusal.set = false;
  if (const char* refusal = JxXmlScanLimits(bytes, static_cast<size_t>(length))) {
    Refuse(refusal, url);
    return nullptr;
  }
  xmlParserCtxtPtr parser = xmlNewParserCtxt();
  if (!parser) return nullptr;
  parser->sax->startElementNs = StartElementWithinLimits;
  // The options above silence the parser's own errors and warnings, not
  // the validity messages (an xml:id that is no name, for one), which
  // would still be printed: every message of this parse goes here.
  parser->sax->serror = IgnoreError;
  t_parseRefusal = nullptr;
  xmlDoc* doc = xmlCtxtReadMemory(parser, bytes, length, url, encoding, options);
  xmlFreeParserCtxt(parser);
  if (t_parseRefusal) {
    xmlFreeDoc(doc);
    Refuse(t_parseRefusal, url);
    return nullptr;
  }
  return doc;
}

const xmlError* JxXmlLastError() {
  if (const xmlError* error = xmlGetLastError()) return error;
  return t_refusal.set ? &t_refusal.error : nullptr;
}

void JxXmlResetLastError() {
  xmlResetLastError();
  t_refusal.set = false;
}

Jx_XString JxXmlAttrValue(const xmlNode* attr) {
  if (!attr) return Jx_XString();
  if (attr->type == XML_ATTRIBUTE_DECL) {
    const xmlChar* value = reinterpret_cast<const xmlAttribute*>(attr)->defaultValue;
    return Jx_XString::FromUtf8(value ? reinterpret_cast<const char*>(value) : "");
  }
  if (attr->type != XML_ATTRIBUTE_NODE) return Jx_XString();
  std::string text;
  size_t budget = kJxXmlMaxExpansion;
  if (!AppendValueText(attr->doc, attr->children, 0, budget, text)) {
    Refuse(kJxXmlExpansionTooLarge);
    return Jx_XString::FromUtf8("");
  }
  return Jx_XString::FromUtf8(text.c_str());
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
