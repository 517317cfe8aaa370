// The script DOM: native wrappers over the XML library's nodes that the
// script plug-in wraps for script. Every read that yields a node yields a
// new wrapper (CreateDomNodeObject), owned by the caller; several wrappers
// may stand for one node. Script objects of nodes in a document's tree
// share one wrapper per node and group instead (MakeScriptObject).
//
// Ownership: a wrapper owns its node when the node belongs to no document;
// linking the node into a tree clears the flag, unlinking it sets it. At its
// end a wrapper frees an owned node that is still out of any tree.
//
// Safety promises beyond that rule:
//  - when a node is freed, by a wrapper or by the library (a text node
//    merged into its neighbour), every wrapper of it and of its subtree
//    becomes empty; an empty wrapper answers null, 0, -1 or "";
//  - a document stays alive while any wrapper stands on one of its nodes,
//    also after the wrapper that loaded it has ended;
//  - a node is never moved into itself or its own subtree, and document,
//    declaration and namespace nodes are never moved.
// Documents not loaded through Jx_DomDocument (wrapped from elsewhere) must
// outlive the wrappers made on their nodes.
//
// Texts cross as UTF-16 and reach the library as UTF-8.
// Threads: the script thread only.
#ifndef JX_DOMNODE_H
#define JX_DOMNODE_H

#include <cstdint>

#include "basic/jx_v8wrapobject.h"
#include "basic/jx_xstring.h"
#include "host/jx_xmlforward.h"

namespace v8 {
class Array;
class Isolate;
class String;
template <class T>
class Local;
}  // namespace v8

struct Jx_DomDocKeeper;
struct Jx_DomWrapGroup;

class Jx_DomNode : public Jx_V8WrapObject {
 public:
  // Empty, owned.
  Jx_DomNode();
  explicit Jx_DomNode(xmlNode* node);
  ~Jx_DomNode() override;
  Jx_DomNode(const Jx_DomNode&) = delete;
  Jx_DomNode& operator=(const Jx_DomNode&) = delete;

  // Frees an owned node that stands in no tree, and empties the wrapper.
  void OnDestroy() override;
  // Attribute: the text is stored literally (escaped for the library);
  // text, CDATA, processing instruction, comment: the text becomes the
  // content; other kinds: nothing.
  virtual void SetNodeValue(const Jx_XString& text);
  // The node and its subtree, formatted, exactly as serialised; 1 when the
  // text is not empty. The node form does not use the encoding.
  virtual int SaveXml(Jx_XString& out, const Jx_XString& encoding);
  // SaveXml's text as a script string, made from the serialised bytes with
  // no UTF-16 copy between; "" where SaveXml gives no text.
  virtual v8::Local<v8::String> SaveXmlString(v8::Isolate* isolate, const Jx_XString& encoding);

  xmlNode* GetNode() const { return m_pNode; }
  int GetOwned() const { return m_nOwned; }
  void SetOwned(int owned) { m_nOwned = owned; }

  // The library's node kind (an HTML document reports 9); 0 when empty.
  int GetNodeType() const;
  Jx_XString GetNodeName() const;
  // Attribute, text, CDATA, processing instruction, comment: the text
  // content; "" for other kinds.
  Jx_XString GetNodeValue() const;
  // The two as script strings, made straight from the library's bytes
  // where they are ASCII; an empty wrapper gives "".
  v8::Local<v8::String> GetNodeNameString(v8::Isolate* isolate) const;
  v8::Local<v8::String> GetNodeValueString(v8::Isolate* isolate) const;

  Jx_DomNode* GetParent() const;
  Jx_DomNode* GetFirstChild() const;
  Jx_DomNode* GetLastChild() const;
  Jx_DomNode* GetNextSibling() const;
  Jx_DomNode* GetPrevSibling() const;
  int HasChildNodes() const;
  int HasAttributes() const;

  // A new script object for each child at 0, 1, ...; the count.
  int GetChildNodes(v8::Isolate* isolate, v8::Local<v8::Array> array) const;
  // The same as a new array, made in one step.
  v8::Local<v8::Array> GetChildNodes(v8::Isolate* isolate) const;
  // Descendant elements in document order (from the root element for a
  // document), appended after the array's end; how many were added. "*"
  // matches every name, or every namespace; an element without namespace
  // matches only the empty URI.
  int GetElementsByTagName(const Jx_XString& name, v8::Isolate* isolate, v8::Local<v8::Array> array) const;
  int GetElementsByTagNameNS(const Jx_XString& nsUri, const Jx_XString& localName, v8::Isolate* isolate,
                             v8::Local<v8::Array> array) const;

  Jx_XString GetNamespaceURI() const;
  Jx_XString GetNamespacePrefix() const;
  Jx_XString LookupNamespaceURI(const Jx_XString& prefix) const;
  Jx_XString LookupPrefix(const Jx_XString& nsUri) const;
  // Puts an element or attribute into a namespace declared in scope;
  // nothing when there is none or the node belongs to no document.
  void SetNamespacePrefix(const Jx_XString& prefix);
  void SetNamespaceURI(const Jx_XString& nsUri);
  int GetLineNumber() const;

  // Tree edits: the argument wrappers are returned (not copied); null when
  // a wrapper is empty or the library refuses. The place must be under an
  // element, a document or a fragment: InsertBefore and ReplaceChild need a
  // reference node that stands there.
  Jx_DomNode* AppendChild(Jx_DomNode* child);
  Jx_DomNode* InsertBefore(Jx_DomNode* newNode, Jx_DomNode* refNode);
  Jx_DomNode* ReplaceChild(Jx_DomNode* newNode, Jx_DomNode* oldNode);
  Jx_DomNode* RemoveChild(Jx_DomNode* child);
  // A copy outside any document, owned by the new wrapper: the subtree when
  // deep is not 0, else the node with its attributes and namespaces. Null
  // for a node of no document.
  Jx_DomNode* CloneNode(int deep) const;

  // The wrapper class by node kind; null for a null node.
  static Jx_DomNode* CreateDomNodeObject(xmlNode* node);
  // An empty wrapper of the class for the node's kind (not a document) at
  // `at`, room for a Jx_DomNode.
  static Jx_DomNode* ConstructDomNodeObject(void* at, const xmlNode* node);
  // A new script object for the node; undefined for a null node or when it
  // cannot be made. A node that stands in a document's tree gets a light
  // object: a member of its document's current wrap group, sharing the
  // group's one wrapper of the node with the group's other objects on it
  // (Jx_V8WrapObject::MakeGroupedWrapObject). Any other node gets a wrapper
  // of its own. Either way each call makes a different object.
  static v8::Local<v8::Value> MakeScriptObject(v8::Isolate* isolate, xmlNode* node);
  // The same for a wrapper just made by a read: a node that gets a light
  // object gives the wrapper back (it is destroyed), any other keeps it.
  static v8::Local<v8::Value> MakeScriptObject(v8::Isolate* isolate, Jx_DomNode* fresh);
  // The tag of light objects (Jx_V8WrapObject::FromGroupMember): the
  // native object of one is always a Jx_DomNode.
  static const void* GroupTag();

 protected:
  // Standing on a node: joins the node's list of wrappers and keeps its
  // document alive. Leaving: the reverse (the document may then end).
  void Attach(xmlNode* node);
  void LinkOnNode(Jx_DomNode** head);
  void Leave();
  // OnDestroy's work, within a DOM operation the caller marks.
  void End();
  // After the library moved a subtree into another document, the wrappers
  // in it keep the new document instead of the old one.
  static void FollowDocument(xmlNode* subtree);
  // Moves this wrapper's hold to the document its node now belongs to.
  void FollowOwnDocument();
  // Takes `moved`'s node out of its place and links it with `link` (the
  // library call, given the node), keeping namespaces, the owned flag and
  // the document hold in order and freeing what the move left unreachable.
  // False when the library refused: the node then stands alone, owned.
  template <class Link>
  static bool MoveNode(Jx_DomNode* moved, Link link);
  // A name the library keeps (of this node or one near it) as a script
  // string; a grouped wrapper takes it from its group's names.
  v8::Local<v8::String> NameString(v8::Isolate* isolate, const xmlChar* name) const;
  // The keeper whose group owns this wrapper as a record; null for a
  // wrapper of its own.
  Jx_DomDocKeeper* HomeKeeper() const;
  // Called for every node the library frees.
  static void OnNodeFreed(xmlNode* node);
  static void EnsureFreeHook();

  xmlNode* m_pNode = nullptr;
  int32_t m_nOwned = 1;

 private:
  friend class Jx_DomDocument;
  friend struct Jx_DomDocKeeper;
  friend struct Jx_DomWrapGroup;
  Jx_DomNode* m_pNextOnNode = nullptr;
  Jx_DomNode* m_pPrevOnNode = nullptr;
  Jx_DomDocKeeper* m_pKeeper = nullptr;
  // The wrap group that owns this wrapper as the record its objects on the
  // node share; null for a wrapper of one script object.
  Jx_DomWrapGroup* m_pGroup = nullptr;
};

#endif  // JX_DOMNODE_H
