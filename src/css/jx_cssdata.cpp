#include "css/jx_cssdata.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "basic/jx_ascii.h"
#include "css/jx_cssbackground.h"
#include "css/jx_cssbrush.h"
#include "css/jx_cssfont.h"
#include "css/jx_cssgradient.h"
#include "css/jx_cssimage.h"
#include "memalloc/jx_memalloc.h"

namespace {

// A rule, selector or part together with the storage it owns. A sheet
// holds many small rules, most of one selector of one or two parts: the
// pointer tables start inside their record and move to an allocation of
// their own only when they outgrow it (their room follows from their
// count), and a part keeps its name's characters behind its record, so
// that each record is one piece of the arena.
struct ParsedRule {
  JX_CSS_RULE rule;
  JX_CSS_SELECTOR* inlineSelectors[1];
};
struct ParsedSelector {
  JX_CSS_SELECTOR selector;
  JX_CSS_SELPART* inlineParts[2];
};
struct ParsedPart {
  JX_CSS_SELPART part;   // its name points at inlineName, or at storage of its own
  int32_t room;          // characters that fit behind the record, its zero included
  char16_t inlineName[1];
};
static_assert(sizeof(ParsedRule) == 32 && sizeof(ParsedSelector) == 48);

// The room of a pointer table that holds `count` entries: the record's
// own `inlineRoom` until it outgrows it, then powers of two from 4.
int32_t TableRoom(int count, int32_t inlineRoom) {
  if (count <= inlineRoom) return inlineRoom;
  int32_t room = 4;
  while (room < count) room *= 2;
  return room;
}

// The table of `count` pointers grown to hold one more. False when the
// storage cannot be had (the table is unchanged).
template <class T>
bool GrowTable(T**& table, int count, T** inlineTable, int32_t inlineRoom) {
  if (count < TableRoom(count, inlineRoom)) return true;
  if (count >= (1 << 29)) return false;
  const int32_t grown = TableRoom(count + 1, inlineRoom);
  auto** bigger = static_cast<T**>(_JxMemAlloc(sizeof(T*) * static_cast<size_t>(grown)));
  if (!bigger) return false;
  if (count > 0) std::memcpy(bigger, table, sizeof(T*) * static_cast<size_t>(count));
  if (table != inlineTable) _JxMemFree(table);
  table = bigger;
  return true;
}

template <class T>
void FreeTable(T** table, T** inlineTable) {
  if (table && table != inlineTable) _JxMemFree(table);
}

template <class T>
T* NewRecord() {
  void* p = _JxMemAlloc(sizeof(T));
  if (!p) return nullptr;
  std::memset(p, 0, sizeof(T));
  return new (p) T();
}

// Rules, selectors and parts live as long as their sheet: they come out of
// its arena (zeroed), without a block header each.
template <class T>
T* NewArenaRecord(Jx_Arena& arena) {
  void* p = arena.Alloc(sizeof(T));
  return p ? new (p) T() : nullptr;
}

template <class T>
void DeleteRecord(T* p) {
  if (!p) return;
  p->~T();
  _JxMemFree(p);
}

ParsedPart* NewPart(Jx_Arena& arena, int nameLength) {
  const int room = std::max(nameLength + 1, 1);
  const size_t bytes = offsetof(ParsedPart, inlineName) + sizeof(char16_t) * static_cast<size_t>(room);
  auto* part = static_cast<ParsedPart*>(arena.Alloc(std::max(bytes, sizeof(ParsedPart))));
  if (!part) return nullptr;
  part->room = room;
  return part;
}

// The part's name when it lives in storage of its own, else null.
char16_t* OwnName(ParsedPart* part) {
  return part->part.name && part->part.name != part->inlineName ? const_cast<char16_t*>(part->part.name) : nullptr;
}

// Releases what a part owns beside its record (the record is the arena's).
void ReleasePart(ParsedPart* part) {
  if (!part) return;
  if (char16_t* own = OwnName(part)) _JxMemFree(own);
  part->part.name = nullptr;
}

struct PropertySize {
  int32_t property;
  int32_t size;
  int32_t valueOffset;
};

constexpr PropertySize kSizes[] = {
    {JX_CSS_PROP_BACKGROUND, 352, 16},    {JX_CSS_PROP_EDGE, 64, 16},
    {JX_CSS_PROP_BORDER, 144, 12},        {JX_CSS_PROP_BORDER_RADIUS, 80, 12},
    {JX_CSS_PROP_BOX_SHADOW, 76, 12},     {JX_CSS_PROP_COLOR, 32, 12},
    {JX_CSS_PROP_CURSOR, 20, 12},         {JX_CSS_PROP_FONT, 64, 16},
    {JX_CSS_PROP_ICON_IMAGE, 32, 16},     {JX_CSS_PROP_ICON_POSITION, 20, 12},
    {JX_CSS_PROP_LETTER_SPACING, 24, 12}, {JX_CSS_PROP_WORD_SPACING, 24, 12},
    {JX_CSS_PROP_LINE_HEIGHT, 20, 12},    {JX_CSS_PROP_OPACITY, 20, 12},
    {JX_CSS_PROP_PADDING, 48, 12},        {JX_CSS_PROP_TEXT_ALIGN, 20, 12},
    {JX_CSS_PROP_TEXT_DECORATION, 16, 12}, {JX_CSS_PROP_VERT_ALIGN, 20, 12},
    {JX_CSS_PROP_WORD_WRAP, 16, 12},
};

const PropertySize* FindSize(int property) {
  for (const PropertySize& p : kSizes)
    if (p.property == property) return &p;
  return nullptr;
}

// The slot layouts of the five block kinds (0: a slot that sheets leave
// empty), and the second count each kind carries.
constexpr int32_t kGeneralSlots[] = {
    JX_CSS_PROP_BACKGROUND, JX_CSS_PROP_EDGE, JX_CSS_PROP_BORDER, 0, 0, 0, 0, JX_CSS_PROP_BORDER_RADIUS,
    JX_CSS_PROP_PADDING, JX_CSS_PROP_BOX_SHADOW, JX_CSS_PROP_OPACITY, JX_CSS_PROP_CURSOR, JX_CSS_PROP_TEXT_ALIGN,
    JX_CSS_PROP_VERT_ALIGN, JX_CSS_PROP_COLOR, JX_CSS_PROP_FONT, JX_CSS_PROP_TEXT_DECORATION,
    JX_CSS_PROP_LINE_HEIGHT, JX_CSS_PROP_LETTER_SPACING, JX_CSS_PROP_WORD_SPACING, JX_CSS_PROP_WORD_WRAP};
constexpr int32_t kTextItemSlots[] = {JX_CSS_PROP_PADDING, JX_CSS_PROP_TEXT_ALIGN, JX_CSS_PROP_VERT_ALIGN,
                                      JX_CSS_PROP_TEXT_DECORATION, JX_CSS_PROP_WORD_WRAP};
constexpr int32_t kIconItemSlots[] = {JX_CSS_PROP_TEXT_ALIGN, JX_CSS_PROP_VERT_ALIGN};
constexpr int32_t kContentsBoxSlots[] = {JX_CSS_PROP_PADDING,     0, JX_CSS_PROP_ICON_POSITION,
                                         JX_CSS_PROP_ICON_IMAGE,  JX_CSS_PROP_TEXT_ALIGN,
                                         JX_CSS_PROP_VERT_ALIGN,  JX_CSS_PROP_TEXT_DECORATION,
                                         JX_CSS_PROP_WORD_WRAP};
constexpr int32_t kInputSlots[] = {0, JX_CSS_PROP_TEXT_ALIGN, JX_CSS_PROP_VERT_ALIGN, JX_CSS_PROP_TEXT_DECORATION,
                                   JX_CSS_PROP_WORD_WRAP};

struct BlockLayout {
  const int32_t* slots;
  int physical;   // slots the block holds
  int slotCount;  // what its slot count says (the text item's says one less)
  int second;
};

const BlockLayout* LayoutOf(int kind) {
  static constexpr BlockLayout kLayouts[] = {
      {kGeneralSlots, 21, 21, 12}, {kTextItemSlots, 5, 4, 1}, {kIconItemSlots, 2, 2, 0},
      {kContentsBoxSlots, 8, 8, 4}, {kInputSlots, 5, 5, 1},
  };
  return kind >= 1 && kind <= 5 ? &kLayouts[kind - 1] : nullptr;
}

// Releases what a value record owns (strings, gradient stops).
void DestroyValue(JX_CSS_DECL* decl) {
  switch (decl->property) {
    case JX_CSS_PROP_FONT: JxCSSDeclValue<JX_CSS_FONT_INFO>(decl)->~JX_CSS_FONT_INFO(); break;
    case JX_CSS_PROP_BACKGROUND: JxCSSDeclValue<JX_CSS_BACKGROUND_INFO>(decl)->~JX_CSS_BACKGROUND_INFO(); break;
    case JX_CSS_PROP_EDGE: JxCSSDeclValue<JX_CSS_BGEDGE_INFO>(decl)->~JX_CSS_BGEDGE_INFO(); break;
    case JX_CSS_PROP_ICON_IMAGE: JxCSSDeclValue<JX_CSS_IMAGE_INFO>(decl)->~JX_CSS_IMAGE_INFO(); break;
    default: break;
  }
}

// Releases what a block owns beside its records and itself (those are the
// sheet's arena's): the values' storage and a grown slot table.
void ReleaseBlock(Jx_CSSDeclBlock* block) {
  if (!block) return;
  const int count = JxCSSBlockDeclCount(block);
  for (int i = 0; i < count; ++i) {
    JX_CSS_DECL* decl = block->slots[i];
    if (decl && block->size < 0) DestroyValue(decl);
    block->slots[i] = nullptr;
  }
  if (block->slots != block->slotTable) _JxMemFree(block->slots);
  block->slots = block->slotTable;
}

// The key under which a pool text is found: the text itself, or for names
// compared without regard to case the text with A to Z lowered.
Jx_XString PoolKey(const Jx_XString& text, bool noCase) {
  if (!noCase) return text;
  const std::u16string_view view = text.View();
  if (std::none_of(view.begin(), view.end(), [](char16_t c) { return c >= u'A' && c <= u'Z'; })) return text;
  std::u16string lower(view);
  for (char16_t& c : lower) c = JxToLowerAscii(c);
  return Jx_XString(lower.data(), static_cast<int>(lower.size()));
}

// Records entry i as holding the key, unless an earlier entry does.
void RememberFirst(Jx_StringMapT<int32_t>& first, const Jx_XString& key, int i) {
  if (int32_t* at = first.Lookup(key)) {
    if (*at > i) *at = i;
    return;
  }
  // Memory ran out: the text is not found again and a later equal text
  // gets an entry of its own, which is all that is lost.
  first.Add(key, i);
}

}  // namespace

int JxCSSDeclSize(int property) {
  const PropertySize* p = FindSize(property);
  return p ? p->size : 0;
}

int JxCSSDeclValueOffset(int property) {
  const PropertySize* p = FindSize(property);
  return p ? p->valueOffset : 12;
}

int JxCSSBlockSlotProperty(int kind, int slot) {
  const BlockLayout* layout = LayoutOf(kind);
  if (!layout || slot < 0 || slot >= layout->physical) return -1;
  return layout->slots[slot];
}

int JxCSSBlockSlotOf(int kind, int property) {
  const BlockLayout* layout = LayoutOf(kind);
  if (!layout || property == 0) return -1;
  for (int i = 0; i < layout->physical; ++i)
    if (layout->slots[i] == property) return i;
  return -1;
}

// ------------------------------------------------------------ lifetime

Jx_CSSData* Jx_CSSData::CreateParsed() {
  void* p = _JxMemAlloc(sizeof(Jx_CSSData));
  return p ? new (p) Jx_CSSData() : nullptr;
}

void Jx_CSSData::Destroy(Jx_CSSData* sheet) {
  if (!sheet) return;
  sheet->~Jx_CSSData();
  _JxMemFree(sheet);
}

Jx_CSSData::~Jx_CSSData() {
  for (int i = 0; i < m_Rules.GetSize(); ++i) DestroyRule(m_Rules[i]);
  for (Pool* pool : {&m_FontPool, &m_ImagePool})
    for (int i = 0; i < pool->GetSize(); ++i) DeleteRecord((*pool)[i]);
}

void Jx_CSSData::DestroyRule(JX_CSS_RULE* rule) {
  ParsedRule* owner = reinterpret_cast<ParsedRule*>(rule);
  for (int s = 0; s < rule->selectorCount; ++s) {
    ParsedSelector* selector = reinterpret_cast<ParsedSelector*>(rule->selectors[s]);
    for (int p = 0; p < selector->selector.partCount; ++p)
      ReleasePart(reinterpret_cast<ParsedPart*>(selector->selector.parts[p]));
    FreeTable(selector->selector.parts, selector->inlineParts);
  }
  FreeTable(rule->selectors, owner->inlineSelectors);
  // The block goes with the last rule that uses it.
  if (Jx_CSSDeclBlock* block = rule->declBlock) {
    --block->useCount;
    if (static_cast<int16_t>(block->useCount & 0xFFFF) < 1) ReleaseBlock(block);
  }
}

int Jx_CSSData::GetSelectorCount(int r) const {
  const JX_CSS_RULE* rule = GetRule(r);
  return rule ? rule->selectorCount : 0;
}

JX_CSS_SELECTOR* Jx_CSSData::GetSelector(int r, int s) const {
  return s >= 0 && s < GetSelectorCount(r) ? m_Rules[r]->selectors[s] : nullptr;
}

int Jx_CSSData::GetPartCount(int r, int s) const {
  const JX_CSS_SELECTOR* selector = GetSelector(r, s);
  return selector ? selector->partCount : 0;
}

JX_CSS_SELPART* Jx_CSSData::GetPartFromRight(int r, int s, int k) const {
  const int n = GetPartCount(r, s);
  return k >= 0 && k < n ? m_Rules[r]->selectors[s]->parts[n - 1 - k] : nullptr;
}

// ------------------------------------------------------------ building

JX_CSS_RULE* Jx_CSSData::AddRule() {
  ParsedRule* owner = NewArenaRecord<ParsedRule>(m_Records);
  if (!owner) return nullptr;
  owner->rule.size = sizeof(JX_CSS_RULE);
  owner->rule.selectors = owner->inlineSelectors;
  // A record the table cannot file stays unused in the arena until the
  // sheet goes.
  if (m_Rules.Add(&owner->rule) < 0) return nullptr;
  return &owner->rule;
}

JX_CSS_SELECTOR* Jx_CSSData::AddSelector(JX_CSS_RULE* rule) {
  if (!rule) return nullptr;
  ParsedRule* owner = reinterpret_cast<ParsedRule*>(rule);
  if (!GrowTable(rule->selectors, rule->selectorCount, owner->inlineSelectors, 1)) return nullptr;
  ParsedSelector* selector = NewArenaRecord<ParsedSelector>(m_Records);
  if (!selector) return nullptr;
  selector->selector.order = sizeof(JX_CSS_SELECTOR);
  selector->selector.declBlock = rule->declBlock;
  selector->selector.parts = selector->inlineParts;
  rule->selectors[rule->selectorCount++] = &selector->selector;
  return &selector->selector;
}

JX_CSS_SELPART* Jx_CSSData::AddPart(JX_CSS_SELECTOR* selector, const char16_t* name, uint8_t type, uint32_t status,
                                    int continues) {
  if (!selector) return nullptr;
  ParsedSelector* owner = reinterpret_cast<ParsedSelector*>(selector);
  const int count = selector->partCount;
  if (count >= kMaxSelectorParts) return nullptr;
  if (!GrowTable(selector->parts, count, owner->inlineParts, 2)) return nullptr;
  ParsedPart* part = NewPart(m_Records, name ? static_cast<int>(jx_wcslen(name)) : 0);
  if (!part) return nullptr;
  part->part.combinator = JX_CSS_COMB_NONE;
  part->part.type = type;
  part->part.status = status;
  part->part.continues = continues;
  if (name && !SetPartName(&part->part, name, -1)) return nullptr;
  selector->parts[count] = &part->part;
  selector->partCount = static_cast<uint16_t>(count + 1);
  return &part->part;
}

bool Jx_CSSData::SetPartName(JX_CSS_SELPART* part, const char16_t* name, int length) {
  ParsedPart* owner = reinterpret_cast<ParsedPart*>(part);
  if (!name) return false;
  const int n = length < 0 ? static_cast<int>(jx_wcslen(name)) : length;
  if (n < 0 || n >= 0x7FFFFFFF) return false;
  char16_t* at = owner->inlineName;
  if (n + 1 > owner->room) {
    // A longer name than the record has room for: storage of its own.
    at = static_cast<char16_t*>(_JxMemAlloc(sizeof(char16_t) * (static_cast<uint64_t>(n) + 1)));
    if (!at) return false;
  }
  // The name may be the part's own (a rename to a piece of itself): the
  // old storage goes only after the copy.
  char16_t* old = OwnName(owner);
  std::memmove(at, name, sizeof(char16_t) * static_cast<size_t>(n));
  at[n] = 0;
  if (old && old != at) _JxMemFree(old);
  part->name = at;
  return true;
}

Jx_CSSDeclBlock* Jx_CSSData::CreateDeclBlock(JX_CSS_RULE* rule, int kind) {
  const BlockLayout* layout = LayoutOf(kind);
  if (!rule || !layout || rule->declBlock) return nullptr;
  Jx_CSSDeclBlock* block = static_cast<Jx_CSSDeclBlock*>(m_Records.Alloc(sizeof(Jx_CSSDeclBlock)));
  if (!block) return nullptr;
  // Negative size: the records are allocations of their own.
  block->size = -static_cast<int32_t>(offsetof(Jx_CSSDeclBlock, slotTable));
  block->useCount = 0;
  block->kind = kind;
  block->slotCount = static_cast<uint16_t>(layout->slotCount);
  block->secondCount = static_cast<uint16_t>(layout->second);
  block->capacity = 1;
  block->slots = block->slotTable;
  rule->declBlock = block;
  for (int s = 0; s < rule->selectorCount; ++s) rule->selectors[s]->declBlock = block;
  return block;
}

JX_CSS_DECL* Jx_CSSData::GetOrCreateDecl(Jx_CSSDeclBlock* block, int property) {
  if (!block || block->size >= 0) return nullptr;
  const int slot = JxCSSBlockSlotOf(block->kind, property);
  const int size = JxCSSDeclSize(property);
  if (slot < 0 || slot >= 32 || size <= 0) return nullptr;
  if (JX_CSS_DECL* found = JxCSSBlockDecl(block, slot)) return found;
  const int count = JxCSSBlockDeclCount(block);
  if (count == block->capacity) {
    // The table doubles (up to the kind's slots): a rule's records are few.
    const BlockLayout* layout = LayoutOf(block->kind);
    const int capacity = std::min(std::max(2, count * 2), layout ? layout->physical : count + 1);
    auto** table = static_cast<JX_CSS_DECL**>(_JxMemAlloc(sizeof(JX_CSS_DECL*) * static_cast<size_t>(capacity)));
    if (!table) return nullptr;
    std::memcpy(table, block->slots, sizeof(JX_CSS_DECL*) * static_cast<size_t>(count));
    if (block->slots != block->slotTable) _JxMemFree(block->slots);
    block->slots = table;
    block->capacity = static_cast<uint16_t>(capacity);
  }
  JX_CSS_DECL* decl = static_cast<JX_CSS_DECL*>(m_Records.Alloc(static_cast<size_t>(size)));
  if (!decl) return nullptr;
  decl->property = property;
  const int at = __builtin_popcount(block->present & ((1u << slot) - 1u));
  std::memmove(block->slots + at + 1, block->slots + at, sizeof(JX_CSS_DECL*) * static_cast<size_t>(count - at));
  block->slots[at] = decl;
  block->present |= 1u << slot;
  return decl;
}

// ------------------------------------------------------------ pools

const char16_t* Jx_CSSData::EntryText(const Pool& pool, int i) {
  if (i < 0 || i >= pool.GetSize() || !pool[i]->text.HasBlock()) return nullptr;
  return pool[i]->text.GetData();
}

int Jx_CSSData::SetEntryText(Pool& pool, FirstEntries& first, int i, const Jx_XString& text, bool noCase) {
  if (i < 0 || i >= pool.GetSize()) return -1;
  const Jx_XString old = pool[i]->text;
  pool[i]->text = text;
  if (old.HasBlock()) {
    // The old text is now first held by the next entry that holds it, if
    // any (a rare call: the walk is fine here).
    const Jx_XString oldKey = PoolKey(old, noCase);
    int32_t* at = first.Lookup(oldKey);
    if (at && *at == i) {
      *at = -1;
      for (int j = i + 1; j < pool.GetSize() && *at < 0; ++j)
        if (pool[j]->text.HasBlock() && PoolKey(pool[j]->text, noCase) == oldKey) *at = j;
      if (*at < 0) first.Remove(oldKey);
    }
  }
  if (text.HasBlock()) RememberFirst(first, PoolKey(text, noCase), i);
  return 0;
}

int Jx_CSSData::AppendEntry(Pool& pool, FirstEntries& first, const Jx_XString& text, bool noCase) {
  JX_CSS_POOL_ENTRY* entry = NewRecord<JX_CSS_POOL_ENTRY>();
  if (!entry) return -1;
  entry->text = text;
  int index = pool.Add(entry);
  if (index < 0) {
    DeleteRecord(entry);
    return -1;
  }
  if (text.HasBlock()) RememberFirst(first, PoolKey(text, noCase), index);
  return index;
}

int Jx_CSSData::AddEntry(Pool& pool, FirstEntries& first, const char16_t* text, int length, bool noCase) {
  if (!text || length < 0) return -1;
  Jx_XString copy(text, length);
  if (!copy.HasBlock()) return -1;
  if (const int32_t* at = first.Lookup(PoolKey(copy, noCase))) return *at;
  return AppendEntry(pool, first, copy, noCase);
}

int Jx_CSSData::AddFontName(const char16_t* text, int length) {
  return AddEntry(m_FontPool, m_FontFirst, text, length, true);
}

int Jx_CSSData::AddImageUrl(const char16_t* text, int length) {
  return AddEntry(m_ImagePool, m_ImageFirst, text, length, false);
}
