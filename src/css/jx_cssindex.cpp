#include "css/jx_cssindex.h"

#include <cstddef>
#include <cstring>
#include <new>

#include "basic/jx_hashbuckets.h"
#include "css/jx_cssbackground.h"
#include "css/jx_cssdata.h"
#include "css/jx_cssfont.h"
#include "css/jx_cssimage.h"
#include "css/jx_csslist.h"
#include "memalloc/jx_memalloc.h"

namespace {

// A node's table starts with one bucket and grows with its keys, so that
// the many nodes holding a key or two stay small.
constexpr int kNewNodeBuckets = 1;
constexpr int32_t kNoIndex = -1;

uint32_t HashKey(const char16_t* key) { return JxStringHash(key); }

bool SameKey(const char16_t* a, const char16_t* b) {
  while (*a && *a == *b) ++a, ++b;
  return *a == *b;
}

// 40 bytes: a sheet of many one-selector rules files two for each.
struct Entry {
  uint32_t m_nHash;
  int32_t firstAlias;  // the head of the key's alias chain (m_Aliases), or -1
  Entry* m_pNext;
  const char16_t* key;
  JX_CSS_SELECTOR* selector;
  int32_t classChild;
  int32_t ancestorChild;
};
static_assert(sizeof(Entry) == 40);

const char16_t* NameOf(const JX_CSS_SELPART* part) { return part->name ? part->name : u""; }

// Where a value record keeps its sheet reference, for the kinds that pool
// strings in a sheet (font, background image, edge image).
int SheetRefOffset(int property) {
  constexpr int kImageRef = offsetof(JX_CSS_IMAGE_INFO, sheetRef);
  switch (property) {
    case JX_CSS_PROP_FONT: return offsetof(JX_CSS_FONT_INFO, sheetRef);
    case JX_CSS_PROP_BACKGROUND: return offsetof(JX_CSS_BACKGROUND_INFO, image) + kImageRef;
    case JX_CSS_PROP_EDGE: return offsetof(JX_CSS_BGEDGE_INFO, image) + kImageRef;
    default: return -1;
  }
}

}  // namespace

// A node of a tree: its keys' entries. Its child nodes and the aliases of
// its entries are the index's (m_Nodes, m_Aliases; entries name them by
// position), so that the many nodes that hold a key or two cost their
// table and counts only.
struct Jx_CSSIndex::Node {
  Jx_HashBucketsT<Entry> table{kNewNodeBuckets};
  int32_t entryCount = 0;
  bool hasStar = false;  // a "*" key was filed here

  // Nodes and entries live in the index's arena until it is cleared; the
  // index lists each node it makes, for Clear to release.
  static Node* Create(Jx_CSSIndex& index) {
    void* p = index.m_Arena.Alloc(sizeof(Node));
    if (!p) return nullptr;
    Node* node = new (p) Node();
    if (index.m_Nodes.Add(node) < 0) {
      node->~Node();
      return nullptr;
    }
    return node;
  }

  Entry* Find(const char16_t* key, uint32_t hash) const {
    return table.Find(hash, [key](const Entry* e) { return SameKey(e->key, key); });
  }

  Entry* Add(Jx_Arena& arena, const char16_t* key, uint32_t hash, JX_CSS_SELECTOR* selector) {
    if (!table.Make()) return nullptr;
    Entry* e = static_cast<Entry*>(arena.Alloc(sizeof(Entry)));
    if (!e) return nullptr;
    *e = Entry{hash, kNoIndex, nullptr, key, selector, kNoIndex, kNoIndex};
    table.Push(e);
    ++entryCount;
    if (key[0] == u'*') hasStar = true;
    // Grown as the entries outnumber the buckets; a failed resize keeps
    // the old table, which still finds every entry.
    const int buckets = table.GetBucketCount();
    if (entryCount > buckets && buckets <= INT32_MAX - entryCount) table.Resize(entryCount + buckets);
    return e;
  }

  // The key's entry for walking through it, added when missing.
  Entry* FindOrAdd(Jx_Arena& arena, const char16_t* key) {
    const uint32_t hash = HashKey(key);
    Entry* e = Find(key, hash);
    return e ? e : Add(arena, key, hash, nullptr);
  }

  // Files the selector under the key: a new entry, or an alias chained
  // after the key's last one.
  bool Attach(Jx_CSSIndex& index, const char16_t* key, JX_CSS_SELECTOR* selector) {
    const uint32_t hash = HashKey(key);
    Entry* e = Find(key, hash);
    if (!e) return Add(index.m_Arena, key, hash, selector) != nullptr;
    Jx_ArrayT<AliasLink>& aliases = index.m_Aliases;
    const int a = aliases.Add(AliasLink{selector, kNoIndex, kNoIndex});
    if (a < 0) return false;
    // The chain's head keeps its last link, so that appending stays cheap.
    if (e->firstAlias < 0) {
      e->firstAlias = a;
    } else {
      AliasLink& head = aliases[e->firstAlias];
      aliases[head.last].next = a;
    }
    aliases[e->firstAlias].last = a;
    return true;
  }

  // Inserts the selectors filed under the key into the list; the entry, or
  // null when the key is not here.
  Entry* Collect(const Jx_CSSIndex& index, const char16_t* key, Jx_CSSSearchList& list, int& count) const {
    if (!key) return nullptr;
    Entry* e = Find(key, HashKey(key));
    if (!e) return nullptr;
    if (e->selector && list.Insert(e->selector)) ++count;
    const Jx_ArrayT<AliasLink>& aliases = index.m_Aliases;
    for (int32_t a = e->firstAlias; a >= 0 && a < aliases.GetSize(); a = aliases[a].next)
      if (aliases[a].selector && list.Insert(aliases[a].selector)) ++count;
    return e;
  }
};

// The child node an entry's index names, made on first use.
Jx_CSSIndex::Node* Jx_CSSIndex::Child(int32_t& at) {
  if (at >= 0) return m_Nodes[at];
  Node* child = Node::Create(*this);
  if (!child) return nullptr;
  at = m_Nodes.GetSize() - 1;
  return child;
}

Jx_CSSIndex::Node* Jx_CSSIndex::ChildAt(int32_t at) const {
  return at >= 0 && at < m_Nodes.GetSize() ? m_Nodes[at] : nullptr;
}

void Jx_CSSIndex::ReleaseNodes() {
  for (int i = 0; i < m_Nodes.GetSize(); ++i) m_Nodes[i]->~Node();
  m_Nodes.RemoveAll();
  m_Aliases.RemoveAll();
  m_General = m_SubItem = nullptr;
}

// ------------------------------------------------------------ search list

bool Jx_CSSSearchList::Insert(JX_CSS_SELECTOR* selector) {
  int lo = 0, hi = GetSize();
  while (lo < hi) {
    const int mid = (lo + hi) / 2;
    const JX_CSS_SELECTOR* s = (*this)[mid];
    if (s->specificity < selector->specificity ||
        (s->specificity == selector->specificity && s->order < selector->order))
      lo = mid + 1;
    else
      hi = mid;
  }
  if (!SetSize(GetSize() + 1)) return false;
  std::memmove(static_cast<void*>(m_pData + lo + 1), m_pData + lo, sizeof(JX_CSS_SELECTOR*) * (m_nSize - 1 - lo));
  m_pData[lo] = selector;
  return true;
}

// ------------------------------------------------------------ index

Jx_CSSIndex::Jx_CSSIndex() {
  m_General = Node::Create(*this);
  m_SubItem = Node::Create(*this);
}

Jx_CSSIndex::~Jx_CSSIndex() { ReleaseNodes(); }

void Jx_CSSIndex::Clear() {
  ReleaseNodes();
  m_Arena.Clear();
  m_General = Node::Create(*this);
  m_SubItem = Node::Create(*this);
  m_Urls.RemoveAll();
  m_Sheets.RemoveAll();
}

int Jx_CSSIndex::AppendSheets(Jx_CSSList& list, int start, int end) {
  if (start < 0) start = 0;
  if (end < 0) end = list.GetCount() - start;
  for (int i = start; i < end && i < list.GetCount(); ++i) {
    Jx_CSSData* sheet = list.GetSheet(i);
    if (!sheet) continue;
    if (m_InlineUrls.Add(list.GetUrl(i)) < 0) break;
    if (m_InlineSheets.Add(sheet) < 0) {
      m_InlineUrls.Delete(m_InlineUrls.GetSize() - 1);
      break;
    }
  }
  return end;
}

int Jx_CSSIndex::AddSheets(Jx_CSSList& list, int start, int count, int base) {
  const int first = start < 0 ? 0 : start;
  int end = list.GetCount();
  if (count >= 0 && count < end - first) end = first + count;
  if (base == -1) {
    Renumber(list, first, end);
    return count;
  }
  if (base < 0) return count;
  for (int i = first; i < end; ++i) {
    Jx_CSSData* sheet = list.GetSheet(i);
    if (!sheet || sheet->GetRuleCount() == 0 || InTable(sheet)) continue;
    // Table first: a sheet that cannot be listed is not filed either.
    if (m_Urls.Add(list.GetUrl(i)) < 0) continue;
    if (m_Sheets.Add(sheet) < 0) {
      m_Urls.Delete(m_Urls.GetSize() - 1);
      continue;
    }
    IndexSheet(sheet, base);
  }
  return count;
}

bool Jx_CSSIndex::InTable(const Jx_CSSData* sheet) const {
  for (int i = 0; i < m_Sheets.GetSize(); ++i)
    if (m_Sheets[i] == sheet) return true;
  return false;
}

void Jx_CSSIndex::IndexSheet(Jx_CSSData* sheet, int base) {
  for (int r = 0; r < sheet->GetRuleCount(); ++r) {
    JX_CSS_RULE* rule = sheet->GetRule(r);
    Jx_CSSDeclBlock* block = rule->declBlock;
    if (!block || rule->selectorCount < 1) continue;
    const bool general = block->kind == JX_CSS_BLOCK_GENERAL;
    Node* root = general ? m_General : m_SubItem;
    for (int s = 0; s < rule->selectorCount; ++s) {
      JX_CSS_SELECTOR* selector = rule->selectors[s];
      selector->order = ++m_Counter;
      if (selector->partCount == 0 || !root) continue;
      // An image names joined classes as one part already.
      IndexSelector(selector, root, !sheet->IsFlat());
    }
    if (!general) continue;
    // Values carry their sheet's list position; the table position is
    // that plus base.
    const int records = JxCSSBlockDeclCount(block);
    for (int i = 0; i < records; ++i) {
      JX_CSS_DECL* decl = block->slots[i];
      if (!decl || decl->size == 0) continue;
      const int offset = SheetRefOffset(decl->property);
      if (offset < 0) continue;
      int16_t ref;
      uint8_t* at = reinterpret_cast<uint8_t*>(decl) + JxCSSDeclValueOffset(decl->property) + offset;
      std::memcpy(&ref, at, 2);
      if (ref < 0 || ref == JX_CSS_SHEETREF_NONE) continue;
      const int moved = ref + base;
      if (moved >= JX_CSS_SHEETREF_NONE) continue;  // beyond any table; left as it was
      ref = static_cast<int16_t>(moved);
      std::memcpy(at, &ref, 2);
    }
  }
}

void Jx_CSSIndex::IndexSelector(JX_CSS_SELECTOR* selector, Node* root, bool joinNames) {
  JX_CSS_SELPART** parts = selector->parts;
  const int n = selector->partCount;
  // Elements, left to right: a part and the parts joined to it with ".".
  struct Element {
    int first;
    int last;
  };
  Jx_ArrayT<Element> elements;
  for (int j = 0; j < n;) {
    int k = j;
    while (k < n - 1 && parts[k]->combinator == JX_CSS_COMB_CLASS) ++k;
    if (elements.Add(Element{j, k}) < 0) return;
    j = k + 1;
  }

  Node* node = root;
  for (int e = elements.GetSize() - 1; e >= 0 && node; --e) {
    const Element el = elements[e];
    const bool leftmost = e == 0;
    if (el.first == el.last) {
      const char16_t* key = NameOf(parts[el.first]);
      if (leftmost) {
        node->Attach(*this, key, selector);
        return;
      }
      Entry* entry = node->FindOrAdd(m_Arena, key);
      node = entry ? Child(entry->ancestorChild) : nullptr;
      continue;
    }
    // A compound: the element's name, then its classes as one key.
    Entry* entry = node->FindOrAdd(m_Arena, NameOf(parts[el.first]));
    node = entry ? Child(entry->classChild) : nullptr;
    if (!node) return;
    const char16_t* classKey = NameOf(parts[el.first + 1]);
    if (joinNames && el.last > el.first + 1) {
      // Each joined part but the last takes the joined text from itself to
      // the right ("b", "c", "d" become "b.c.d", "c.d", "d").
      for (int i = el.last - 1; i > el.first; --i) {
        Jx_XString joined(NameOf(parts[i]));
        joined.Append(u".", 1);
        joined.Append(NameOf(parts[i + 1]));
        if (!joined.HasBlock() || !Jx_CSSData::SetPartName(parts[i], joined.GetData(), joined.GetLength())) return;
      }
      classKey = NameOf(parts[el.first + 1]);
    }
    if (leftmost) {
      node->Attach(*this, classKey, selector);
      return;
    }
    entry = node->FindOrAdd(m_Arena, classKey);
    node = entry ? Child(entry->ancestorChild) : nullptr;
  }
}

void Jx_CSSIndex::Renumber(Jx_CSSList& list, int start, int end) {
  if (start >= end) return;
  Jx_CSSData* first = list.GetSheet(start);
  if (!first || first->GetRuleCount() == 0) return;
  const int n = first->GetRuleCount();
  const JX_CSS_RULE* firstRule = first->GetRule(0);
  if (firstRule->selectorCount < 1) return;
  const int32_t shift = m_Counter + 1 - n - firstRule->selectors[0]->order;
  for (int i = start; i < end; ++i) {
    Jx_CSSData* sheet = list.GetSheet(i);
    if (!sheet) continue;
    for (int r = 0; r < sheet->GetRuleCount(); ++r) {
      JX_CSS_RULE* rule = sheet->GetRule(r);
      if (rule->selectorCount < 1) continue;
      rule->selectors[0]->order += i == start ? shift : -n;
    }
  }
}

int Jx_CSSIndex::Find(Jx_CSSSearchList& list, Jx_CSSNodeInfo& node) {
  int count = 0;
  Node* root = (node.kind & JX_CSS_NODE_ELEMENT) ? m_SubItem : m_General;
  if (root) Search(&node, root, list, count);
  return count;
}

void Jx_CSSIndex::Search(Jx_CSSNodeInfo* info, Node* node, Jx_CSSSearchList& list, int& count) {
  if (!node) return;
  auto matching = [](const Jx_CSSNodeInfo* n) {
    const uint32_t kind = n->kind & JX_CSS_NODE_MATCH_MASK;
    return kind == JX_CSS_NODE_ELEMENT || kind == JX_CSS_NODE_CLASSLIST || kind == JX_CSS_NODE_ELEMENT2;
  };
  while (info && !matching(info)) info = info->parent;
  if (!info) {
    if (node->hasStar) node->Collect(*this, u"*", list, count);
    return;
  }

  // By name: the element's own key, and its classes under it.
  if (info->name) {
    if (node->hasStar) node->Collect(*this, u"*", list, count);
    if (Entry* e = node->Collect(*this, info->name, list, count)) {
      Search(info->parent, ChildAt(e->ancestorChild), list, count);
      if (Node* classes = ChildAt(e->classChild)) {
        for (int c = 0; info->classes && c < info->classCount; ++c) {
          if (Entry* ce = classes->Collect(*this, info->classes[c], list, count))
            Search(info->parent, ChildAt(ce->ancestorChild), list, count);
        }
      }
    }
  } else if (node->hasStar) {
    node->Collect(*this, u"*", list, count);
  }

  // By class list: the first class names the element, or its second name.
  if ((info->kind & JX_CSS_NODE_MATCH_MASK) != JX_CSS_NODE_CLASSLIST || !info->secondName) return;
  Entry* found = nullptr;
  if (info->classes && info->classCount > 0 && info->classes[0])
    found = node->Collect(*this, info->classes[0], list, count);
  if (!found) found = node->Collect(*this, info->secondName, list, count);
  if (!found) return;
  Search(info->parent, ChildAt(found->ancestorChild), list, count);
  if (Node* classes = ChildAt(found->classChild)) {
    for (int c = 0; info->classes && c < info->classCount; ++c) {
      if (Entry* ce = classes->Collect(*this, info->classes[c], list, count))
        Search(info->parent, ChildAt(ce->ancestorChild), list, count);
    }
  }
}
