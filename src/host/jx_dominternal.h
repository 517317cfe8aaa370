// Helpers shared by the script DOM classes. Internal to them: it brings in
// the XML library's tree header.
#ifndef JX_DOMINTERNAL_H
#define JX_DOMINTERNAL_H

#include <libxml/tree.h>
#include <v8.h>

#include <cstdint>
#include <vector>

#include "basic/jx_xstring.h"
#include "host/jx_domnode.h"
#include "host/jx_xmlforward.h"

bool JxDomIsDocument(const xmlNode* node);
// Text, CDATA, processing instruction and comment nodes.
bool JxDomIsCharData(const xmlNode* node);
// Kinds that may be moved between places in a tree.
bool JxDomCanMove(const xmlNode* node);
bool JxDomTakesChildren(const xmlNode* node);
// True when `node` is `ancestor` or lies below it.
bool JxDomIsWithin(const xmlNode* node, const xmlNode* ancestor);
// The children that are walked: none for entity references.
xmlNode* JxDomChildren(const xmlNode* node);

// Call when `top` has just been taken out of its place, before it goes
// anywhere else (or, for an attribute, just after it was set on an
// element): every namespace that its subtree refers to but that is declared
// outside it is declared again on `top` and referred to there, so that
// freeing the old surroundings leaves nothing dangling. A detached
// attribute's namespace is kept by its document (or dropped without one).
void JxDomKeepNamespaces(xmlNode* top);

// After a node was taken from under `formerParent`: when that left a tree
// out of any document tree that no wrapper reaches any more, it is freed.
void JxDomCollectDetached(xmlNode* formerParent);

// Whether moving `node` under or beside `target` stays within the depth
// that the library re-homes into another document (kJxXmlMaxCopyDepth).
bool JxDomMayMoveTo(const xmlNode* node, const xmlNode* target);

Jx_XString JxDomText(const unsigned char* utf8);
Jx_AString JxDomUtf8(const Jx_XString& text);
// A new script object for the node (Jx_DomNode::MakeScriptObject) stored
// at the index; a null node, or one no object can be made for, stores
// nothing.
void JxDomPutInArray(v8::Isolate* isolate, v8::Local<v8::Array> array, uint32_t index, xmlNode* node);
// A new script object for the wrapper; undefined when there is none or it
// cannot be made.
v8::Local<v8::Value> JxDomWrap(v8::Isolate* isolate, Jx_DomNode* wrapper);
// A script string of a name or text the library keeps: made straight from
// the bytes when they are ASCII.
v8::Local<v8::String> JxDomV8Text(v8::Isolate* isolate, const unsigned char* utf8);
// The items of a list result, gathered on the stack while they are few
// (most nodes have a few children and attributes), then made into one
// script array in one step.
class Jx_DomListBuilder {
 public:
  void Add(v8::Local<v8::Value> item) {
    if (m_nCount < kLocal && m_More.empty()) {
      m_Local[m_nCount++] = item;
      return;
    }
    if (m_More.empty()) m_More.assign(m_Local, m_Local + m_nCount);
    m_More.push_back(item);
  }
  v8::Local<v8::Array> Make(v8::Isolate* isolate) {
    if (!m_More.empty()) return v8::Array::New(isolate, m_More.data(), m_More.size());
    return v8::Array::New(isolate, m_Local, m_nCount);
  }

 private:
  static constexpr size_t kLocal = 16;
  v8::Local<v8::Value> m_Local[kLocal];
  size_t m_nCount = 0;
  std::vector<v8::Local<v8::Value>> m_More;
};

// Appends `items` at the array's end.
void JxDomAppendAll(v8::Isolate* isolate, v8::Local<v8::Array> array, const std::vector<v8::Local<v8::Value>>& items);

template <class Link>
bool Jx_DomNode::MoveNode(Jx_DomNode* moved, Link link) {
  xmlNode* node = moved->m_pNode;
  xmlDoc* before = node->doc;
  xmlNode* formerParent = node->parent;
  xmlUnlinkNode(node);
  // An attribute keeps its namespace on the element it goes to, below.
  if (node->type != XML_ATTRIBUTE_NODE) JxDomKeepNamespaces(node);
  // The library may merge a text node into a neighbour and free it: its
  // wrappers, `moved` included, are emptied then.
  bool linked = link(node);
  if (!linked) {
    moved->m_nOwned = 1;
  } else if (moved->m_pNode) {
    moved->m_nOwned = 0;
    if (node->type == XML_ATTRIBUTE_NODE) JxDomKeepNamespaces(node);
    if (node->doc != before) FollowDocument(node);
  }
  JxDomCollectDetached(formerParent);
  return linked;
}

#endif  // JX_DOMINTERNAL_H
