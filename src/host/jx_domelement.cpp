/*
 * Reads, sets and removes the attributes of an element, by name, by namespace and local name, or
 * as nodes. The element type is tested before libxml searches the attributes, and other nodes give
 * an empty, zero or null result. The value getters and the Has tests also see defaults declared in
 * a DTD, while removal and node access go through AttrNode and see only attributes the element
 * really carries. An attribute removed by name or replaced by SetAttributeNode goes through
 * TakeOff, which spares it if a wrapper stands on it.
 */
#include "host/jx_domelement.h"

#include <libxml/tree.h>
#include <v8.h>

#include "host/jx_domkeeper.h"
#include "host/jx_dominternal.h"
#include "host/jx_xmllib.h"

namespace {

// The attribute itself, never a default declared in a DTD.
xmlAttr* AttrNode(xmlAttr* found) { return found && found->type == XML_ATTRIBUTE_NODE ? found : nullptr; }


}  // namespace

Jx_XString Jx_DomElement::GetAttribute(const Jx_XString& name) const {
  if (!m_pNode || m_pNode->type != XML_ELEMENT_NODE || name.IsEmpty()) return Jx_XString();
  // The attribute in no namespace, or its declared default.
  return JxXmlAttrValue(reinterpret_cast<xmlNode*>(xmlHasNsProp(m_pNode, JxXmlChars(JxDomUtf8(name)), nullptr)));
}

Jx_XString Jx_DomElement::GetAttributeNS(const Jx_XString& nsUri, const Jx_XString& localName) const {
  if (!m_pNode || m_pNode->type != XML_ELEMENT_NODE || localName.IsEmpty()) return Jx_XString();
  Jx_AString uri = JxDomUtf8(nsUri);
  // An empty URI becomes null, which xmlHasNsProp takes to mean no namespace.
  xmlAttr* attr = xmlHasNsProp(m_pNode, JxXmlChars(JxDomUtf8(localName)), uri.GetLength() ? JxXmlChars(uri) : nullptr);
  return JxXmlAttrValue(reinterpret_cast<xmlNode*>(attr));
}

// Answers 1 for a declared default as well. xmlHasProp compares the name alone and ignores the
// namespace.
int Jx_DomElement::HasAttribute(const Jx_XString& name) const {
  if (!m_pNode || m_pNode->type != XML_ELEMENT_NODE || name.IsEmpty()) return 0;
  return xmlHasProp(m_pNode, JxXmlChars(JxDomUtf8(name))) ? 1 : 0;
}

int Jx_DomElement::HasAttributeNS(const Jx_XString& nsUri, const Jx_XString& localName) const {
  if (!m_pNode || m_pNode->type != XML_ELEMENT_NODE || localName.IsEmpty()) return 0;
  Jx_AString uri = JxDomUtf8(nsUri);
  return xmlHasNsProp(m_pNode, JxXmlChars(JxDomUtf8(localName)), uri.GetLength() ? JxXmlChars(uri) : nullptr) ? 1 : 0;
}

void Jx_DomElement::SetAttribute(const Jx_XString& name, const Jx_XString& value) {
  Jx_DomOpGuard guard;
  if (!m_pNode || m_pNode->type != XML_ELEMENT_NODE || name.IsEmpty()) return;
  // xmlSetProp splits a prefixed name: "x:id" sets "id" in the namespace of x when that prefix is
  // in scope, otherwise an attribute literally named "x:id".
  xmlSetProp(m_pNode, JxXmlChars(JxDomUtf8(name)), JxXmlChars(JxDomUtf8(value)));
}

// An attribute that already has this name and namespace gets the new value in place, so its node,
// and any wrapper on it, stays.
void Jx_DomElement::SetAttributeNS(const Jx_XString& nsUri, const Jx_XString& name, const Jx_XString& value) {
  Jx_DomOpGuard guard;
  if (!m_pNode || m_pNode->type != XML_ELEMENT_NODE || name.IsEmpty()) return;
  Jx_AString uri = JxDomUtf8(nsUri);
  xmlNs* ns = uri.GetLength() ? xmlSearchNsByHref(m_pNode->doc, m_pNode, JxXmlChars(uri)) : nullptr;
  // With no namespace the name is still taken as it is: no prefix lookup.
  xmlSetNsProp(m_pNode, ns, JxXmlChars(JxDomUtf8(name)), JxXmlChars(JxDomUtf8(value)));
}

// Removes an attribute from its element. The _private field points to the wrapper, if there is
// one: the node must then outlive the removal, so the wrapper becomes its owner. Its namespace
// pointer may refer to a declaration held by the element it leaves, hence JxDomKeepNamespaces.
// Unlinking comes first because xmlFreeProp does not take the attribute out of the element's list.
void Jx_DomElement::TakeOff(xmlAttr* attr) {
  xmlUnlinkNode(reinterpret_cast<xmlNode*>(attr));
  if (auto* wrapper = static_cast<Jx_DomNode*>(attr->_private)) {
    JxDomKeepNamespaces(reinterpret_cast<xmlNode*>(attr));
    wrapper->SetOwned(1);
  } else {
    xmlFreeProp(attr);
  }
}

void Jx_DomElement::RemoveAttribute(const Jx_XString& name) {
  Jx_DomOpGuard guard;
  if (!m_pNode || m_pNode->type != XML_ELEMENT_NODE || name.IsEmpty()) return;
  // Without AttrNode a declared default would come back as the DTD's own declaration, and TakeOff
  // would unlink that.
  if (xmlAttr* attr = AttrNode(xmlHasProp(m_pNode, JxXmlChars(JxDomUtf8(name))))) TakeOff(attr);
}

void Jx_DomElement::RemoveAttributeNS(const Jx_XString& nsUri, const Jx_XString& localName) {
  Jx_DomOpGuard guard;
  if (!m_pNode || m_pNode->type != XML_ELEMENT_NODE || localName.IsEmpty()) return;
  Jx_AString uri = JxDomUtf8(nsUri);
  xmlAttr* attr = AttrNode(xmlHasNsProp(m_pNode, JxXmlChars(JxDomUtf8(localName)), uri.GetLength() ? JxXmlChars(uri) : nullptr));
  if (attr) TakeOff(attr);
}

Jx_DomNode* Jx_DomElement::GetAttributeNode(const Jx_XString& name) const {
  if (!m_pNode || m_pNode->type != XML_ELEMENT_NODE || name.IsEmpty()) return nullptr;
  xmlAttr* attr = AttrNode(xmlHasProp(m_pNode, JxXmlChars(JxDomUtf8(name))));
  return CreateDomNodeObject(reinterpret_cast<xmlNode*>(attr));
}

// Returns the wrapper passed in, not the attribute it replaces, and null when the node is refused
// or cannot be linked.
Jx_DomNode* Jx_DomElement::SetAttributeNode(Jx_DomNode* attrWrapper) {
  Jx_DomOpGuard guard;
  if (!m_pNode || m_pNode->type != XML_ELEMENT_NODE || !attrWrapper) return nullptr;
  xmlNode* node = attrWrapper->GetNode();
  if (!node || node->type != XML_ATTRIBUTE_NODE) return nullptr;
  // Already on this element: going on would find the attribute itself as the one to replace.
  if (node->parent == m_pNode) return attrWrapper;
  if (JxDomIsWithin(m_pNode, node)) return nullptr;
  auto* attr = reinterpret_cast<xmlAttr*>(node);
  bool linked = MoveNode(attrWrapper, [this, attr](xmlNode* n) {
    const xmlChar* href = attr->ns ? attr->ns->href : nullptr;
    // xmlAddChild frees an attribute of the same name and namespace by itself, even under a
    // wrapper, so TakeOff removes it beforehand.
    if (xmlAttr* same = AttrNode(xmlHasNsProp(m_pNode, attr->name, href))) TakeOff(same);
    return xmlAddChild(m_pNode, n) != nullptr;
  });
  return linked ? attrWrapper : nullptr;
}

Jx_DomNode* Jx_DomElement::RemoveAttributeNode(Jx_DomNode* attrWrapper) {
  Jx_DomOpGuard guard;
  if (!m_pNode || !attrWrapper) return nullptr;
  xmlNode* node = attrWrapper->GetNode();
  if (!node || node->type != XML_ATTRIBUTE_NODE) return nullptr;
  // Read before xmlUnlinkNode, which clears the parent link. A wrapper is known to exist here, so
  // the attribute is handed to it and not freed.
  xmlNode* formerParent = node->parent;
  xmlUnlinkNode(node);
  JxDomKeepNamespaces(node);
  attrWrapper->SetOwned(1);
  JxDomCollectDetached(formerParent);
  return attrWrapper;
}

int Jx_DomElement::GetAttributes(v8::Isolate* isolate, v8::Local<v8::Array> array) const {
  v8::HandleScope scope(isolate);
  v8::Local<v8::Array> pairs = GetAttributes(isolate);
  std::vector<v8::Local<v8::Value>> items;
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  for (uint32_t i = 0; i < pairs->Length(); ++i) items.push_back(pairs->Get(context, i).ToLocalChecked());
  JxDomAppendAll(isolate, array, items);
  // The length of the whole array, including entries it held before the call, not the number of
  // attributes.
  return static_cast<int>(array->Length());
}

v8::Local<v8::Array> Jx_DomElement::GetAttributes(v8::Isolate* isolate) const {
  v8::EscapableHandleScope scope(isolate);
  Jx_DomListBuilder pairs;
  // Only an element has the properties field; other node types are laid out differently, so the
  // type is tested before the list is read.
  if (m_pNode && m_pNode->type == XML_ELEMENT_NODE) {
    for (xmlAttr* attr = m_pNode->properties; attr; attr = attr->next) {
      // The name is the local one, without prefix: x:id="7" gives "id" paired with the object of
      // the attribute node, not with the text "7".
      v8::Local<v8::Value> pair[2] = {NameString(isolate, attr->name),
                                      MakeScriptObject(isolate, reinterpret_cast<xmlNode*>(attr))};
      pairs.Add(v8::Array::New(isolate, pair, 2));
    }
  }
  // Handles made in the loop end with this scope; Escape carries the finished array out to the
  // caller's.
  return scope.Escape(pairs.Make(isolate));
}
