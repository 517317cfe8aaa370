// The wrapper of a text, CDATA section or comment node: edits of the
// character data. Offsets and counts are UTF-16 code units of the value.
// Results are 0 for success and -1 for failure (the node unchanged).
#ifndef JX_DOMCONTENTNODE_H
#define JX_DOMCONTENTNODE_H

#include "host/jx_domnode.h"

class Jx_DomContentNode : public Jx_DomNode {
 public:
  using Jx_DomNode::Jx_DomNode;

  int GetContentLength() const;
  // -1 when the node is not character data or the text is null.
  int AppendData(const char16_t* text);
  // 0 <= offset < length: inserting at the very end is not possible.
  int InsertData(int offset, const char16_t* text);
  // 0 <= offset < length and count >= 1; the count is cut at the end.
  int DeleteData(int offset, int count);
  int ReplaceData(int offset, int count, const char16_t* text);
  // Text and CDATA nodes: this node keeps the characters before offset, a
  // new text node outside any tree (owned by its wrapper) gets the rest.
  // Null unless 0 <= offset < length.
  Jx_DomContentNode* SplitText(int offset);

 private:
  // Sets the value to the UTF-16 text (no content at all when empty).
  void SetValue(const Jx_XString& value);
};

#endif  // JX_DOMCONTENTNODE_H
