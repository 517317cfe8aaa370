// A small reader of the setup-info file over libxml2. The file is read by
// this class (a regular file, not a link, at most kJxXmlMaxBytes) and
// parsed without network access, without loading or substituting entities;
// a document that declares a DTD is refused.
#ifndef JX_XML_H
#define JX_XML_H

#include <cstddef>

#include "basic/jx_xstring.h"

struct _xmlDoc;
struct _xmlNode;

constexpr size_t kJxXmlMaxBytes = 1 << 20;

class Jx_Xml {
 public:
  Jx_Xml() = default;
  virtual ~Jx_Xml();
  Jx_Xml(const Jx_Xml&) = delete;
  Jx_Xml& operator=(const Jx_Xml&) = delete;

  // 1 when the file was parsed and has a root (named "drovana" when
  // `rootRequired`), else 0 and no document.
  int LoadFile(const Jx_XString& path, bool rootRequired);
  int LoadMemory(const char* data, size_t size, bool rootRequired);
  // From the root, entering "drovana" and "shortcuts" elements, the first
  // element named `name`; it becomes the current element. Null for none.
  _xmlNode* FindElement(const Jx_XString& name);
  // The current element's next sibling element named `name`, which becomes
  // the current element; null at the end of the list.
  _xmlNode* FindNextElement(const Jx_XString& name);
  // The current element's attribute; empty when missing.
  Jx_XString GetAttribute(const Jx_XString& name);

 private:
  void Free();

  _xmlDoc* m_Doc = nullptr;
  _xmlNode* m_Root = nullptr;
  _xmlNode* m_Current = nullptr;
};

#endif  // JX_XML_H
