#include "host/jx_xmlnode.h"

#include <libxml/tree.h>

#include <string>

#include "host/jx_xmllib.h"
#include "host/jx_xmlsave.h"

const Jx_XmlNode Jx_XmlNode::_NullNode;

namespace {

const char* C(const xmlChar* s) { return reinterpret_cast<const char*>(s); }

// Only element nodes have the namespace, attribute and content fields of
// xmlNode; a cursor may also stand on the document node or a text node.
bool IsElementNode(const xmlNode* node) { return node && node->type == XML_ELEMENT_NODE; }

// Nodes that take new element children.
bool TakesChildren(const xmlNode* node) {
  return node && (node->type == XML_ELEMENT_NODE || node->type == XML_DOCUMENT_NODE ||
                  node->type == XML_DOCUMENT_FRAG_NODE);
}

bool IsBlank(const xmlChar* text) {
  for (; text && *text; ++text) {
    if (*text != ' ' && *text != '\t' && *text != '\r' && *text != '\n') return false;
  }
  return true;
}

xmlNode* NextElement(xmlNode* node) {
  while (node && node->type != XML_ELEMENT_NODE) node = node->next;
  return node;
}

xmlNode* PrevElement(xmlNode* node) {
  while (node && node->type != XML_ELEMENT_NODE) node = node->prev;
  return node;
}

xmlNode* FirstElementChild(const xmlNode* node) { return node ? NextElement(node->children) : nullptr; }

bool NameIs(const xmlNode* node, const char* name) { return name && xmlStrcasecmp(node->name, JxXmlChars(name)) == 0; }

bool NsIs(const xmlNode* node, const char* nsUri) {
  return nsUri && node->ns && node->ns->href && xmlStrcasecmp(node->ns->href, JxXmlChars(nsUri)) == 0;
}

// The index-th element from `node` on (itself included) that passes `match`.
template <class Match>
xmlNode* NthElement(xmlNode* node, int index, Match match) {
  if (index < 0) return nullptr;
  for (node = NextElement(node); node; node = NextElement(node->next)) {
    if (match(node) && index-- == 0) return node;
  }
  return nullptr;
}

xmlAttr* AttrAt(const xmlNode* node, int index) {
  if (!IsElementNode(node) || index < 0) return nullptr;
  xmlAttr* attr = node->properties;
  while (attr && index-- > 0) attr = attr->next;
  return attr;
}

const char* AttrValue(const xmlAttr* attr) {
  return attr && attr->children ? C(attr->children->content) : nullptr;
}

xmlAttr* FindAttr(const xmlNode* node, const char* name) {
  if (!IsElementNode(node) || !name) return nullptr;
  for (xmlAttr* attr = node->properties; attr; attr = attr->next) {
    if (xmlStrEqual(attr->name, JxXmlChars(name))) return attr;
  }
  return nullptr;
}

void FreeChildren(xmlNode* node) {
  while (xmlNode* child = node->children) {
    xmlUnlinkNode(child);
    xmlFreeNode(child);
  }
}

// "prefix:name" when the namespace has a prefix, else the plain name.
std::string QualifiedName(const xmlNs* ns, const xmlChar* name) {
  std::string result;
  if (ns && ns->prefix) {
    result = C(ns->prefix);
    result += ':';
  }
  if (name) result += C(name);
  return result;
}

void ToXString(const char* utf8, Jx_XString& out) {
  if (utf8) {
    out = Jx_XString::FromUtf8(utf8);
  } else {
    out.Empty();
  }
}

}  // namespace

bool Jx_XmlNode::IsElement() const { return IsElementNode(m_pNode); }

// ------------------------------------------------------------------ reading

xmlNode* Jx_XmlNode::GetFirstChild() const { return FirstElementChild(m_pNode); }

xmlNode* Jx_XmlNode::GetChild(int index) const {
  if (!m_pNode) return nullptr;
  return NthElement(m_pNode->children, index, [](xmlNode*) { return true; });
}

xmlNode* Jx_XmlNode::GetChild(const char* name, int index) const {
  if (!m_pNode || !name) return nullptr;
  return NthElement(m_pNode->children, index, [name](xmlNode* n) { return NameIs(n, name); });
}

xmlNode* Jx_XmlNode::GetChild(const char16_t* name, int index) const {
  if (!name) return nullptr;
  return GetChild(JxXmlUtf8(name).GetData(), index);
}

xmlNode* Jx_XmlNode::GetFirstNSChild(const char* name, const char* nsUri) const {
  return GetNSChild(name, nsUri, 0);
}

xmlNode* Jx_XmlNode::GetFirstNSChild(const char16_t* name, const char16_t* nsUri) const {
  return GetNSChild(name, nsUri, 0);
}

xmlNode* Jx_XmlNode::GetNSChild(const char* name, const char* nsUri, int index) const {
  if (!m_pNode || !name || !nsUri) return nullptr;
  return NthElement(m_pNode->children, index,
                    [name, nsUri](xmlNode* n) { return NameIs(n, name) && NsIs(n, nsUri); });
}

xmlNode* Jx_XmlNode::GetNSChild(const char16_t* name, const char16_t* nsUri, int index) const {
  if (!name || !nsUri) return nullptr;
  return GetNSChild(JxXmlUtf8(name).GetData(), JxXmlUtf8(nsUri).GetData(), index);
}

xmlNode* Jx_XmlNode::GetNext() const { return m_pNode ? NextElement(m_pNode->next) : nullptr; }

xmlNode* Jx_XmlNode::GetNextNS(const char* name, const char* nsUri) const {
  if (!m_pNode || !name || !nsUri) return nullptr;
  return NthElement(m_pNode->next, 0, [name, nsUri](xmlNode* n) { return NameIs(n, name) && NsIs(n, nsUri); });
}

xmlNode* Jx_XmlNode::GetNextNS(const char16_t* name, const char16_t* nsUri) const {
  if (!name || !nsUri) return nullptr;
  return GetNextNS(JxXmlUtf8(name).GetData(), JxXmlUtf8(nsUri).GetData());
}

xmlNode* Jx_XmlNode::GetParent() const { return m_pNode ? m_pNode->parent : nullptr; }

xmlNode* Jx_XmlNode::GetRoot() const {
  return m_pNode && m_pNode->doc ? xmlDocGetRootElement(m_pNode->doc) : nullptr;
}

int Jx_XmlNode::GetChildCount() const {
  int count = 0;
  for (xmlNode* n = FirstElementChild(m_pNode); n; n = NextElement(n->next)) ++count;
  return count;
}

int Jx_XmlNode::IsHaveChild() const { return FirstElementChild(m_pNode) ? 1 : 0; }

namespace {

// The child that gives a node its value, and how.
xmlNode* ValueChild(const xmlNode* node, int* mode) {
  *mode = 0;
  if (!IsElementNode(node)) return nullptr;
  for (xmlNode* child = node->children; child; child = child->next) {
    if (child->type == XML_TEXT_NODE && !IsBlank(child->content)) {
      *mode = 1;
      return child;
    }
    if (child->type == XML_CDATA_SECTION_NODE) {
      *mode = 2;
      return child;
    }
  }
  return nullptr;
}

}  // namespace

const char* Jx_XmlNode::GetValue() const {
  int mode = 0;
  xmlNode* child = ValueChild(m_pNode, &mode);
  if (!child) return nullptr;
  return child->content ? C(child->content) : "";
}

int Jx_XmlNode::GetValueMode() const {
  int mode = 0;
  ValueChild(m_pNode, &mode);
  return mode;
}

int Jx_XmlNode::CompareTag(const char16_t* name) const {
  if (!m_pNode) return -1;
  return xmlStrcasecmp(JxXmlChars(JxXmlUtf8(name).GetData()), m_pNode->name);
}

xmlAttr* Jx_XmlNode::GetFirstAttr() const { return IsElement() ? m_pNode->properties : nullptr; }

int Jx_XmlNode::GetAttrCount() const {
  int count = 0;
  for (xmlAttr* attr = GetFirstAttr(); attr; attr = attr->next) ++count;
  return count;
}

const char* Jx_XmlNode::GetAttrID(int index) const {
  xmlAttr* attr = AttrAt(m_pNode, index);
  return attr ? C(attr->name) : nullptr;
}

const char* Jx_XmlNode::GetAttrNS(int index) const {
  xmlAttr* attr = AttrAt(m_pNode, index);
  return attr && attr->ns ? C(attr->ns->href) : nullptr;
}

const char* Jx_XmlNode::GetAttrPrefix(int index) const {
  xmlAttr* attr = AttrAt(m_pNode, index);
  return attr && attr->ns ? C(attr->ns->prefix) : nullptr;
}

const char* Jx_XmlNode::GetAttrStr(int index) const { return AttrValue(AttrAt(m_pNode, index)); }

const char* Jx_XmlNode::GetAttrStr(const char* name) const { return AttrValue(FindAttr(m_pNode, name)); }

int Jx_XmlNode::GetAttrStr(const char16_t* name, Jx_XString& out) const {
  const char* value = name ? GetAttrStr(JxXmlUtf8(name).GetData()) : nullptr;
  ToXString(value, out);
  return value ? 1 : 0;
}

const char* Jx_XmlNode::GetNSAttrStr(const char* name, const char* nsUri) const {
  if (!IsElement() || !name) return nullptr;
  for (xmlAttr* attr = m_pNode->properties; attr; attr = attr->next) {
    if (!xmlStrEqual(attr->name, JxXmlChars(name))) continue;
    bool nsMatches = nsUri ? attr->ns && xmlStrEqual(attr->ns->href, JxXmlChars(nsUri)) : !attr->ns;
    if (nsMatches) return AttrValue(attr);
  }
  return nullptr;
}

int Jx_XmlNode::GetNSAttrStr(const char16_t* name, const char16_t* nsUri, Jx_XString& out) const {
  const char* value = nullptr;
  if (name) {
    Jx_AString uri = JxXmlUtf8(nsUri);
    value = GetNSAttrStr(JxXmlUtf8(name).GetData(), nsUri ? uri.GetData() : nullptr);
  }
  ToXString(value, out);
  return value ? 1 : 0;
}

int Jx_XmlNode::IsHaveAttr(const char* name) const {
  return IsElement() && name && xmlHasProp(m_pNode, JxXmlChars(name)) ? 1 : 0;
}

int Jx_XmlNode::IsHaveAttr(const char16_t* name) const { return name ? IsHaveAttr(JxXmlUtf8(name).GetData()) : 0; }

// ------------------------------------------------------------------ changing

xmlNode* Jx_XmlNode::AppendChild(const char* name) {
  // An element without a name would save as markup that no longer loads.
  if (!TakesChildren(m_pNode) || !name || !*name) return nullptr;
  xmlNode* child = xmlNewDocNode(m_pNode->doc, nullptr, JxXmlChars(name), nullptr);
  if (!child) return nullptr;
  if (!xmlAddChild(m_pNode, child)) {
    xmlFreeNode(child);
    return nullptr;
  }
  return child;
}

xmlNode* Jx_XmlNode::AppendChild(const char16_t* name) {
  return name ? AppendChild(JxXmlUtf8(name).GetData()) : nullptr;
}

int Jx_XmlNode::AddChild(const char* name) { return AppendChild(name) ? 1 : 0; }

int Jx_XmlNode::AddChild(const char16_t* name) { return AppendChild(name) ? 1 : 0; }

int Jx_XmlNode::AddAndMoveToChild(const char* name) {
  xmlNode* child = AppendChild(name);
  if (!child) return 0;
  m_pNode = child;
  return 1;
}

int Jx_XmlNode::AddAndMoveToChild(const char16_t* name) {
  return name ? AddAndMoveToChild(JxXmlUtf8(name).GetData()) : 0;
}

xmlNode* Jx_XmlNode::InsertChild(int index, const char* name) {
  if (!TakesChildren(m_pNode) || !name || !*name) return nullptr;
  xmlNode* before = GetChild(index);
  if (!before) return nullptr;
  xmlNode* child = xmlNewDocNode(m_pNode->doc, nullptr, JxXmlChars(name), nullptr);
  if (!child) return nullptr;
  if (!xmlAddPrevSibling(before, child)) {
    xmlFreeNode(child);
    return nullptr;
  }
  return child;
}

xmlNode* Jx_XmlNode::InsertChild(int index, const char16_t* name) {
  return name ? InsertChild(index, JxXmlUtf8(name).GetData()) : nullptr;
}

int Jx_XmlNode::InsertAndMoveToChild(int index, const char* name) {
  xmlNode* child = InsertChild(index, name);
  if (!child) return 0;
  m_pNode = child;
  return 1;
}

int Jx_XmlNode::InsertAndMoveToChild(int index, const char16_t* name) {
  return name ? InsertAndMoveToChild(index, JxXmlUtf8(name).GetData()) : 0;
}

xmlAttr* Jx_XmlNode::AddAttrStr(const char* name, const char* value) {
  if (!IsElement() || !name) return nullptr;
  return xmlNewProp(m_pNode, JxXmlChars(name), JxXmlChars(value));
}

xmlAttr* Jx_XmlNode::AddAttrStr(const char16_t* name, const char16_t* value) {
  if (!name) return nullptr;
  Jx_AString utf8Value = JxXmlUtf8(value);
  return AddAttrStr(JxXmlUtf8(name).GetData(), value ? utf8Value.GetData() : nullptr);
}

xmlAttr* Jx_XmlNode::SetAttrStr(const char* name, const char* value) {
  if (!IsElement() || !name) return nullptr;
  return xmlSetProp(m_pNode, JxXmlChars(name), JxXmlChars(value));
}

xmlAttr* Jx_XmlNode::SetAttrStr(const char16_t* name, const char16_t* value) {
  if (!name) return nullptr;
  Jx_AString utf8Value = JxXmlUtf8(value);
  return SetAttrStr(JxXmlUtf8(name).GetData(), value ? utf8Value.GetData() : nullptr);
}

int Jx_XmlNode::RemoveAttribute(const char* name) {
  xmlAttr* attr = FindAttr(m_pNode, name);
  if (!attr) return 0;
  xmlRemoveProp(attr);
  return 1;
}

int Jx_XmlNode::RemoveAttribute(const char16_t* name) { return name ? RemoveAttribute(JxXmlUtf8(name).GetData()) : 0; }

int Jx_XmlNode::RemoveAllAttribute(xmlNode* node) {
  if (!node) node = m_pNode;
  if (!IsElementNode(node) || !node->properties) return 0;
  xmlFreePropList(node->properties);
  node->properties = nullptr;
  return 1;
}

int Jx_XmlNode::RemoveAllChild(xmlNode* node) {
  if (!node) node = m_pNode;
  // An entity reference's child is its entity's declaration, kept by the
  // document type.
  if (!node || !node->children || node->type == XML_ATTRIBUTE_NODE || node->type == XML_ENTITY_REF_NODE) return 0;
  FreeChildren(node);
  return 1;
}

void Jx_XmlNode::ClearAttrList() { RemoveAllAttribute(nullptr); }

void Jx_XmlNode::ClearChildList() { RemoveAllChild(nullptr); }

void Jx_XmlNode::Clear(xmlNode* node) {
  RemoveAllAttribute(node);
  RemoveAllChild(node);
}

int Jx_XmlNode::RemoveChild(int index) {
  xmlNode* child = GetChild(index);
  if (!child) return 0;
  xmlUnlinkNode(child);
  xmlFreeNode(child);
  return 1;
}

int Jx_XmlNode::RemoveChild(xmlNode* child) {
  if (!m_pNode || !child || child->parent != m_pNode) return 0;
  xmlUnlinkNode(child);
  xmlFreeNode(child);
  return 1;
}

void Jx_XmlNode::SetName(const char* name) {
  if (m_pNode && name && *name) xmlNodeSetName(m_pNode, JxXmlChars(name));
}

void Jx_XmlNode::SetName(const char16_t* name) {
  if (name) SetName(JxXmlUtf8(name).GetData());
}

void Jx_XmlNode::SetName(const Jx_XString& name) { SetName(name.GetData()); }

int Jx_XmlNode::SetValue(const char* text, int mode) {
  if (!IsElement() || (mode != 1 && mode != 2)) return 0;
  if (!text) text = "";
  xmlNode* child = mode == 1 ? xmlNewDocText(m_pNode->doc, JxXmlChars(text))
                             : xmlNewCDataBlock(m_pNode->doc, JxXmlChars(text), xmlStrlen(JxXmlChars(text)));
  if (!child) return 0;
  FreeChildren(m_pNode);
  xmlAddChild(m_pNode, child);
  return 1;
}

int Jx_XmlNode::SetValue(const char16_t* text, int mode) { return SetValue(JxXmlUtf8(text).GetData(), mode); }

int Jx_XmlNode::CopyTo(const Jx_XmlNode& target) const {
  xmlNode* to = target.m_pNode;
  if (!IsElement() || !IsElementNode(to)) return 0;
  // Onto itself the node is already its own copy; going on would walk the
  // attribute list while appending to it.
  if (to == m_pNode) return 1;

  xmlNodeSetName(to, JxXmlChars(QualifiedName(m_pNode->ns, m_pNode->name).c_str()));
  for (xmlAttr* attr = m_pNode->properties; attr; attr = attr->next) {
    const char* value = AttrValue(attr);
    xmlNewProp(to, JxXmlChars(QualifiedName(attr->ns, attr->name).c_str()), JxXmlChars(value ? value : ""));
  }
  for (xmlNs* ns = m_pNode->nsDef; ns; ns = ns->next) {
    if (ns->prefix && ns->href) xmlNewNs(to, ns->href, ns->prefix);
  }
  int mode = 0;
  if (xmlNode* valueChild = ValueChild(m_pNode, &mode)) {
    Jx_XmlNode(to).SetValue(valueChild->content ? C(valueChild->content) : "", mode);
  }
  return 1;
}

int Jx_XmlNode::CopyAllTo(const Jx_XmlNode& target) const {
  // A target inside the source would be copied into itself without end;
  // the copy recurses once a level.
  for (xmlNode* n = target.m_pNode; n; n = n->parent) {
    if (n == m_pNode) return 0;
  }
  // Onto its own ancestor, a copied value replaces the ancestor's children
  // and so frees the source before its children are copied.
  for (xmlNode* n = m_pNode ? m_pNode->parent : nullptr; n; n = n->parent) {
    if (n == target.m_pNode && GetValueMode() != 0) return 0;
  }
  if (JxXmlDeeperThan(m_pNode, kJxXmlMaxCopyDepth)) return 0;
  return CopySubtree(target);
}

int Jx_XmlNode::CopySubtree(const Jx_XmlNode& target) const {
  if (!CopyTo(target)) return 0;
  xmlNode* to = target.m_pNode;
  for (xmlNode* child = m_pNode->children; child; child = child->next) {
    if (child->type == XML_ELEMENT_NODE) {
      xmlNode* copy = xmlNewChild(to, nullptr, child->name, nullptr);
      if (copy) Jx_XmlNode(child).CopySubtree(Jx_XmlNode(copy));
    } else if (child->type == XML_COMMENT_NODE) {
      xmlNode* comment = xmlNewDocComment(to->doc, child->content);
      if (comment && !xmlAddChild(to, comment)) xmlFreeNode(comment);
    }
  }
  return 1;
}

int Jx_XmlNode::SaveXML_NODECL(Jx_Buffer& out, int format) const { return SaveXML_NODECL(out, "utf-8", format); }

int Jx_XmlNode::SaveXML_NODECL(Jx_Buffer& out, const char* encoding, int format) const {
  if (!m_pNode) return 0;
  return JxXmlSaveNoDecl(m_pNode->doc, m_pNode, encoding, format, out);
}

int Jx_XmlNode::SaveXML_NODECL(Jx_XString& out, int format) const { return SaveXML_NODECL(out, "utf-8", format); }

int Jx_XmlNode::SaveXML_NODECL(Jx_XString& out, const char* encoding, int format) const {
  Jx_Buffer bytes;
  if (!SaveXML_NODECL(bytes, encoding, format)) return 0;
  out = JxXmlBufferToString(bytes);
  return 1;
}

// ------------------------------------------------------------------ moving

namespace {

int MoveTo(xmlNode*& cursor, xmlNode* to) {
  cursor = to;
  return to ? 1 : 0;
}

}  // namespace

int Jx_XmlNode::MoveToChild() { return m_pNode ? MoveTo(m_pNode, FirstElementChild(m_pNode)) : 0; }

int Jx_XmlNode::MoveToNext() { return m_pNode ? MoveTo(m_pNode, NextElement(m_pNode->next)) : 0; }

int Jx_XmlNode::MoveToPrev() { return m_pNode ? MoveTo(m_pNode, PrevElement(m_pNode->prev)) : 0; }

int Jx_XmlNode::MoveToParent() { return m_pNode ? MoveTo(m_pNode, m_pNode->parent) : 0; }

int Jx_XmlNode::MoveNextSibling() {
  // Elements only: a text node moved next to another would be merged into
  // it and freed by the library.
  if (!IsElement()) return 0;
  xmlNode* next = NextElement(m_pNode->next);
  if (!next) return 0;
  return xmlAddNextSibling(next, m_pNode) ? 1 : 0;
}

int Jx_XmlNode::MovePrevSibling() {
  if (!IsElement()) return 0;
  xmlNode* prev = PrevElement(m_pNode->prev);
  if (!prev) return 0;
  return xmlAddPrevSibling(prev, m_pNode) ? 1 : 0;
}
