// Keeping namespace references inside what they may outlive.
//
// The library lets an element or attribute point at a namespace declared on
// an ancestor (or held by the document). When a subtree leaves that
// ancestor, such a pointer would dangle once the ancestor is freed, so each
// one is pointed at a declaration inside the subtree instead.
#include <libxml/tree.h>

#include <cstdio>
#include <cstring>

#include "host/jx_dominternal.h"

namespace {

const xmlChar* kXmlPrefix = reinterpret_cast<const xmlChar*>("xml");

// Whether `ns` is one of the declarations on `node` or its ancestors.
bool InScope(const xmlNs* ns, const xmlNode* node) {
  for (; node; node = node->parent) {
    if (node->type != XML_ELEMENT_NODE) continue;
    for (const xmlNs* def = node->nsDef; def; def = def->next) {
      if (def == ns) return true;
    }
  }
  return false;
}

xmlNs* FindPrefix(xmlNode* element, const xmlChar* prefix) {
  for (xmlNs* def = element->nsDef; def; def = def->next) {
    if (xmlStrEqual(def->prefix, prefix)) return def;
  }
  return nullptr;
}

// The library refuses to make the "xml" declaration itself; it is built
// the way the library builds it when it needs one on an element.
xmlNs* DeclareXml(xmlNode* element) {
  auto* ns = static_cast<xmlNs*>(xmlMalloc(sizeof(xmlNs)));
  if (!ns) return nullptr;
  std::memset(ns, 0, sizeof(xmlNs));
  ns->type = XML_LOCAL_NAMESPACE;
  ns->href = xmlStrdup(XML_XML_NAMESPACE);
  ns->prefix = xmlStrdup(kXmlPrefix);
  ns->next = element->nsDef;
  element->nsDef = ns;
  return ns;
}

// A declaration of `ns`'s URI on `element`, under its prefix when that is
// free there, else under a new one.
xmlNs* DeclareOn(xmlNode* element, const xmlNs* ns) {
  if (xmlStrEqual(ns->prefix, kXmlPrefix)) {
    xmlNs* have = FindPrefix(element, kXmlPrefix);
    return have ? have : DeclareXml(element);
  }
  xmlNs* have = FindPrefix(element, ns->prefix);
  if (!have) return xmlNewNs(element, ns->href, ns->prefix);
  if (xmlStrEqual(have->href, ns->href)) return have;
  char prefix[64];
  for (int i = 1; i < 100000; ++i) {
    std::snprintf(prefix, sizeof prefix, "%.20s%d", ns->prefix ? reinterpret_cast<const char*>(ns->prefix) : "default",
                  i);
    have = FindPrefix(element, reinterpret_cast<const xmlChar*>(prefix));
    if (!have) return xmlNewNs(element, ns->href, reinterpret_cast<const xmlChar*>(prefix));
    if (xmlStrEqual(have->href, ns->href)) return have;
  }
  return nullptr;
}

// Points `*ref`, used at `holder`, at a declaration in scope there, made on
// `declareOn` when needed; without one the reference is dropped.
void Keep(xmlNs** ref, const xmlNode* holder, xmlNode* declareOn) {
  if (!*ref || InScope(*ref, holder)) return;
  *ref = declareOn ? DeclareOn(declareOn, *ref) : nullptr;
}

void KeepElement(xmlNode* element, xmlNode* declareOn) {
  Keep(&element->ns, element, declareOn);
  for (xmlAttr* attr = element->properties; attr; attr = attr->next) Keep(&attr->ns, element, declareOn);
}

}  // namespace

void JxDomKeepNamespaces(xmlNode* top) {
  if (!top) return;
  if (top->type == XML_ATTRIBUTE_NODE) {
    auto* attr = reinterpret_cast<xmlAttr*>(top);
    if (!attr->ns) return;
    if (top->parent) {
      Keep(&attr->ns, top->parent, top->parent);
      return;
    }
    xmlDoc* doc = top->doc;
    if (!doc) {
      attr->ns = nullptr;  // nothing could hold a declaration for it
      return;
    }
    for (xmlNs* held = doc->oldNs; held; held = held->next) {
      if (held == attr->ns) return;
    }
    // No element to declare it on: the document keeps a copy. Its list
    // starts with the "xml" declaration, which the library looks for
    // first; the copy goes behind it.
    xmlSearchNs(doc, top, kXmlPrefix);  // makes that first entry
    xmlNs* copy = doc->oldNs ? xmlNewNs(nullptr, attr->ns->href, attr->ns->prefix) : nullptr;
    if (copy) {
      xmlNs* last = doc->oldNs;
      while (last->next) last = last->next;
      last->next = copy;
    }
    attr->ns = copy;
    return;
  }
  if (top->type != XML_ELEMENT_NODE) return;
  // Pre-order walk of the elements below and including `top`.
  xmlNode* node = top;
  while (node) {
    if (node->type == XML_ELEMENT_NODE) KeepElement(node, top);
    if (node->type == XML_ELEMENT_NODE && node->children) {
      node = node->children;
      continue;
    }
    while (node && node != top && !node->next) node = node->parent;
    node = node && node != top ? node->next : nullptr;
  }
}
