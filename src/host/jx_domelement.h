// The wrapper of an element node: attribute access by name, by namespace
// and as attribute nodes.
#ifndef JX_DOMELEMENT_H
#define JX_DOMELEMENT_H

#include "host/jx_domnode.h"

class Jx_DomElement : public Jx_DomNode {
 public:
  using Jx_DomNode::Jx_DomNode;

  // "" when absent (or for an empty name).
  Jx_XString GetAttribute(const Jx_XString& name) const;
  Jx_XString GetAttributeNS(const Jx_XString& nsUri, const Jx_XString& localName) const;
  int HasAttribute(const Jx_XString& name) const;
  int HasAttributeNS(const Jx_XString& nsUri, const Jx_XString& localName) const;
  // Values are stored literally.
  void SetAttribute(const Jx_XString& name, const Jx_XString& value);
  // In the namespace declared in scope with that URI, under the name as
  // given; without namespace when none is declared.
  void SetAttributeNS(const Jx_XString& nsUri, const Jx_XString& name, const Jx_XString& value);
  void RemoveAttribute(const Jx_XString& name);
  void RemoveAttributeNS(const Jx_XString& nsUri, const Jx_XString& localName);

  Jx_DomNode* GetAttributeNode(const Jx_XString& name) const;
  // Takes the attribute node over (from another element or document); one
  // of the same name is taken off first. The argument, or null.
  Jx_DomNode* SetAttributeNode(Jx_DomNode* attr);
  // Unlinks the attribute; its wrapper then owns it. The argument, or null.
  Jx_DomNode* RemoveAttributeNode(Jx_DomNode* attr);
  // [name, attribute object] pairs at the array's next indexes; the
  // array's length.
  int GetAttributes(v8::Isolate* isolate, v8::Local<v8::Array> array) const;
  // The same as a new array, made in one step.
  v8::Local<v8::Array> GetAttributes(v8::Isolate* isolate) const;

 private:
  // Takes an attribute off this element. A wrapper still standing on it
  // becomes its owner; with none, it is freed.
  static void TakeOff(xmlAttr* attr);
};

#endif  // JX_DOMELEMENT_H
