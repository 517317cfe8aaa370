// The selector index: finds, for one element, every indexed selector that
// applies to it, in the order in which their declarations are applied.
//
// Selectors are filed in trees of text keys read from a selector's
// rightmost element towards its left: a key's "ancestor child" holds the
// keys of the element's ancestors, its "class child" the class names of the
// same element. The general tree takes rules of general declaration blocks,
// the sub-item tree the rest. Keys point at the part names inside the
// sheets, so a sheet stays alive while the index holds it.
//
// The index also holds the sheet table (sheet references 0, 1, ...) and the
// inline table (references -9, -10, ...) through which pooled strings of
// values are found.
//
// Threads: not locked; the style store serialises its use.
#ifndef JX_CSSINDEX_H
#define JX_CSSINDEX_H

#include <cstdint>

#include "basic/jx_arena.h"
#include "basic/jx_array.h"
#include "basic/jx_xstring.h"

class Jx_CSSData;
class Jx_CSSList;
struct JX_CSS_SELECTOR;

// How an element is matched: bits 12 to 15 of its kind flags.
enum : uint32_t {
  JX_CSS_NODE_MATCH_MASK = 0xF000,
  JX_CSS_NODE_ELEMENT = 0x1000,      // matched by name; as the first node, selects the sub-item tree
  JX_CSS_NODE_CLASSLIST = 0x2000,    // by name, then by class list
  JX_CSS_NODE_ELEMENT2 = 0x8000,     // matched by name
};

// One element of the scene graph as the search sees it, linked to its
// parent's. Other kinds of elements are passed over.
struct Jx_CSSNodeInfo {
  uint32_t kind;
  Jx_CSSNodeInfo* parent;
  const char16_t* name;          // null for none
  const char16_t* secondName;    // null for none
  const char16_t* const* classes;
  int classCount;
};

// The search result: selectors in ascending order of (specificity, order
// number), so that later entries win.
class Jx_CSSSearchList : public Jx_ArrayT<JX_CSS_SELECTOR*> {
 public:
  // Inserts after every selector of lower specificity, or of equal
  // specificity and lower order number. False when memory ran out.
  bool Insert(JX_CSS_SELECTOR* selector);
};

class Jx_CSSIndex {
 public:
  Jx_CSSIndex();
  Jx_CSSIndex(const Jx_CSSIndex&) = delete;
  Jx_CSSIndex& operator=(const Jx_CSSIndex&) = delete;
  virtual ~Jx_CSSIndex();

  // Indexes `count` sheets of the list from `start` (below 0: 0; a negative
  // count: to the end). With `base` 0 or more, each sheet with rules is
  // filed, `base` is added to the sheet references its values hold, and it
  // is appended to the sheet table; a sheet that the table holds already is
  // passed over (filing it again would rename the joined class names under
  // the keys that point at them, and move its sheet references a second
  // time). With `base` -1 the sheets are only
  // renumbered: the first sheet's rules take the highest order numbers and
  // the later sheets' rules move down by its rule count. Returns `count`.
  int AddSheets(Jx_CSSList& list, int start, int count, int base);
  // Appends the sheets at positions [start, end) of the list to the inline
  // table (a negative end: the list's length minus start). Returns `end`.
  int AppendSheets(Jx_CSSList& list, int start, int end);
  // Empties both trees and the sheet table; the inline table and the order
  // numbers stay.
  void Clear();

  // Appends the selectors that apply to the element; returns how many.
  int Find(Jx_CSSSearchList& list, Jx_CSSNodeInfo& node);

  int GetSheetCount() const { return m_Sheets.GetSize(); }
  Jx_CSSData* GetSheet(int i) const { return i >= 0 && i < m_Sheets.GetSize() ? m_Sheets[i] : nullptr; }
  const Jx_XString& GetSheetUrl(int i) const { return m_Urls[i]; }
  int GetInlineCount() const { return m_InlineSheets.GetSize(); }
  Jx_CSSData* GetInlineSheet(int i) const {
    return i >= 0 && i < m_InlineSheets.GetSize() ? m_InlineSheets[i] : nullptr;
  }
  int32_t GetSelectorCounter() const { return m_Counter; }

  struct Node;

 private:
  bool InTable(const Jx_CSSData* sheet) const;
  void IndexSheet(Jx_CSSData* sheet, int base);
  void IndexSelector(JX_CSS_SELECTOR* selector, Node* root, bool joinNames);
  void Renumber(Jx_CSSList& list, int start, int end);
  void Search(Jx_CSSNodeInfo* info, Node* node, Jx_CSSSearchList& list, int& count);
  // The node at position `at` of m_Nodes, made (and `at` set) when `at` is
  // below 0; null when memory ran out.
  Node* Child(int32_t& at);
  Node* ChildAt(int32_t at) const;
  // Releases every node's table and empties the node and alias lists.
  void ReleaseNodes();

  // A selector filed under a key that holds one already, chained after it.
  struct AliasLink {
    JX_CSS_SELECTOR* selector;
    int32_t next;
    int32_t last;  // the head link's only: the chain's last link
  };

  // The trees' nodes and entries; declared before the roots that it holds.
  Jx_Arena m_Arena;
  Jx_ArrayT<Node*> m_Nodes;
  Jx_ArrayT<AliasLink> m_Aliases;
  Node* m_General = nullptr;
  Node* m_SubItem = nullptr;
  Jx_XStrArray m_Urls;
  Jx_ArrayT<Jx_CSSData*> m_Sheets;
  Jx_XStrArray m_InlineUrls;
  Jx_ArrayT<Jx_CSSData*> m_InlineSheets;
  int32_t m_Counter = 0;
};

#endif  // JX_CSSINDEX_H
