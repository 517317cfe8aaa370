// A cursor on one node of a Jx_XmlDoc's tree, with the lookups, edits and
// moves the configuration readers need. The cursor owns nothing and stays
// valid as long as the document holds its node.
//
// "Element children" are the children that are elements, in document order;
// every child lookup and count skips the others. Names compared "ignoring
// case" ignore ASCII case only. Operations on an empty cursor return null, 0
// or -1 as stated and change nothing. `const char*` names and values are
// UTF-8; the char16_t forms convert.
#ifndef JX_XMLNODE_H
#define JX_XMLNODE_H

#include "basic/jx_xstring.h"
#include "host/jx_xmlforward.h"

class Jx_XmlNode {
 public:
  Jx_XmlNode() = default;
  Jx_XmlNode(xmlNode* node) : m_pNode(node) {}  // NOLINT: cursors are made from node results

  static const Jx_XmlNode _NullNode;

  xmlNode* GetNode() const { return m_pNode; }
  bool IsNull() const { return m_pNode == nullptr; }

  // ---- reading
  xmlNode* GetFirstChild() const;
  xmlNode* GetChild(int index) const;
  xmlNode* GetChild(const char* name, int index) const;
  xmlNode* GetChild(const char16_t* name, int index) const;
  // Elements whose name and namespace URI both equal the given ones,
  // ignoring case; an element without namespace never matches.
  xmlNode* GetFirstNSChild(const char* name, const char* nsUri) const;
  xmlNode* GetFirstNSChild(const char16_t* name, const char16_t* nsUri) const;
  xmlNode* GetNSChild(const char* name, const char* nsUri, int index) const;
  xmlNode* GetNSChild(const char16_t* name, const char16_t* nsUri, int index) const;
  // The next element sibling; the cursor does not move.
  xmlNode* GetNext() const;
  xmlNode* GetNextNS(const char* name, const char* nsUri) const;
  xmlNode* GetNextNS(const char16_t* name, const char16_t* nsUri) const;
  // The parent of any kind (the document node for the root element).
  xmlNode* GetParent() const;
  xmlNode* GetRoot() const;
  int GetChildCount() const;
  int IsHaveChild() const;

  // The first child text holding more than white space (mode 1), or the
  // first CDATA section (mode 2), whichever comes first; null and mode 0
  // when there is none.
  const char* GetValue() const;
  int GetValueMode() const;

  // -1 for an empty cursor; else 0 when the names are equal ignoring case,
  // negative or positive otherwise.
  int CompareTag(const char16_t* name) const;

  xmlAttr* GetFirstAttr() const;
  int GetAttrCount() const;
  const char* GetAttrID(int index) const;
  const char* GetAttrNS(int index) const;
  const char* GetAttrPrefix(int index) const;
  const char* GetAttrStr(int index) const;
  // The first attribute of exactly that name (case-sensitive, any
  // namespace); null when absent. The string form empties `out` then and
  // returns 0.
  const char* GetAttrStr(const char* name) const;
  int GetAttrStr(const char16_t* name, Jx_XString& out) const;
  // Name and namespace URI exactly equal; a null URI asks for an attribute
  // without namespace.
  const char* GetNSAttrStr(const char* name, const char* nsUri) const;
  int GetNSAttrStr(const char16_t* name, const char16_t* nsUri, Jx_XString& out) const;
  int IsHaveAttr(const char* name) const;
  int IsHaveAttr(const char16_t* name) const;

  // ---- changing the tree (the cursor's node is the parent)
  int AddChild(const char* name);
  int AddChild(const char16_t* name);
  xmlNode* AppendChild(const char* name);
  xmlNode* AppendChild(const char16_t* name);
  int AddAndMoveToChild(const char* name);
  int AddAndMoveToChild(const char16_t* name);
  // Before the element child at `index`; null when there is none (it never
  // appends).
  xmlNode* InsertChild(int index, const char* name);
  xmlNode* InsertChild(int index, const char16_t* name);
  int InsertAndMoveToChild(int index, const char* name);
  int InsertAndMoveToChild(int index, const char16_t* name);

  // Values are stored as literal text and escaped when saved.
  xmlAttr* AddAttrStr(const char* name, const char* value);
  xmlAttr* AddAttrStr(const char16_t* name, const char16_t* value);
  xmlAttr* SetAttrStr(const char* name, const char* value);
  xmlAttr* SetAttrStr(const char16_t* name, const char16_t* value);
  int RemoveAttribute(const char* name);
  int RemoveAttribute(const char16_t* name);
  // `node` null means the cursor's node. 1, or 0 when there was nothing.
  int RemoveAllAttribute(xmlNode* node);
  int RemoveAllChild(xmlNode* node);
  void ClearAttrList();
  void ClearChildList();
  void Clear(xmlNode* node);
  int RemoveChild(int index);
  // Only a child of the cursor's node is removed.
  int RemoveChild(xmlNode* child);

  void SetName(const Jx_XString& name);
  void SetName(const char* name);
  void SetName(const char16_t* name);
  // Mode 1 replaces all children by one text, mode 2 by one CDATA section;
  // other modes do nothing. 1 when done.
  int SetValue(const char* text, int mode);
  int SetValue(const char16_t* text, int mode);

  // Copies name (with prefix), attributes, prefixed namespace declarations
  // and value onto the target element. 1, or 0 for an empty cursor.
  int CopyTo(const Jx_XmlNode& target) const;
  // CopyTo, then element and comment children, recursively. 0 and nothing
  // copied when the target lies inside this node's subtree, or when the
  // subtree is deeper than kJxXmlMaxCopyDepth (jx_xmllib.h).
  int CopyAllTo(const Jx_XmlNode& target) const;

  // The node's subtree without declaration; 1, or 0 for an empty cursor or
  // a failed save (out unchanged).
  int SaveXML_NODECL(Jx_Buffer& out, int format) const;
  int SaveXML_NODECL(Jx_Buffer& out, const char* encoding, int format) const;
  int SaveXML_NODECL(Jx_XString& out, int format) const;
  int SaveXML_NODECL(Jx_XString& out, const char* encoding, int format) const;

  // ---- moving the cursor: 1, or 0 and the cursor becomes empty
  int MoveToChild();
  int MoveToNext();
  int MoveToPrev();
  int MoveToParent();

  // ---- moving the element past its neighbouring element: 1, or 0 when
  // there is none (the cursor stays on the node)
  int MoveNextSibling();
  int MovePrevSibling();

 private:
  bool IsElement() const;
  int CopySubtree(const Jx_XmlNode& target) const;

  xmlNode* m_pNode = nullptr;
};

#endif  // JX_XMLNODE_H
