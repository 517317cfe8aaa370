// A cursor on one attribute of an element (see Jx_XmlNode::GetFirstAttr).
#ifndef JX_XMLATTR_H
#define JX_XMLATTR_H

#include "host/jx_xmlforward.h"

class Jx_XmlAttr {
 public:
  Jx_XmlAttr() = default;
  Jx_XmlAttr(xmlAttr* attr) : m_pAttr(attr) {}  // NOLINT: made from GetFirstAttr

  xmlAttr* GetAttr() const { return m_pAttr; }

  // Onto the next or previous attribute of the same element: 1; 0 when there
  // is none, and the cursor stays where it was.
  int MoveToNext();
  int MoveToPrev();
  // As Jx_XmlNode::CompareTag, on the attribute's name.
  int CompareTag(const char16_t* name) const;

 private:
  xmlAttr* m_pAttr = nullptr;
};

#endif  // JX_XMLATTR_H
