#include "css/jx_cssdata.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "css/jx_cssbackground.h"
#include "css/jx_cssbrush.h"
#include "css/jx_cssfont.h"
#include "css/jx_cssgradient.h"
#include "css/jx_cssimage.h"
#include "memalloc/jx_memalloc.h"

namespace {

// A rule, selector or part together with the storage it owns.
struct ParsedRule {
  JX_CSS_RULE rule;
  Jx_ArrayT<JX_CSS_SELECTOR*> selectors;
};
struct ParsedSelector {
  JX_CSS_SELECTOR selector;
  Jx_ArrayT<JX_CSS_SELPART*> parts;
};
struct ParsedPart {
  JX_CSS_SELPART part;
  Jx_XString name;
};

template <class T>
T* NewRecord() {
  void* p = _JxMemAlloc(sizeof(T));
  if (!p) return nullptr;
  std::memset(p, 0, sizeof(T));
  return new (p) T();
}

template <class T>
void DeleteRecord(T* p) {
  if (!p) return;
  p->~T();
  _JxMemFree(p);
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

// An image's copy of a word that is a heap pointer in memory means nothing;
// it is cleared (with what would make a reader follow it).
void ClearWord(uint8_t* value, size_t offset) { std::memset(value + offset, 0, 8); }

// Makes a value copied from an image safe to hold: no pointer survives.
void ClearImagePointers(int property, uint8_t* value) {
  constexpr size_t kUrl = offsetof(JX_CSS_IMAGE_INFO, url);
  switch (property) {
    case JX_CSS_PROP_FONT:
      ClearWord(value, offsetof(JX_CSS_FONT_INFO, faceName));
      ClearWord(value, offsetof(JX_CSS_FONT_INFO, familyList));
      break;
    case JX_CSS_PROP_BACKGROUND: {
      ClearWord(value, offsetof(JX_CSS_BACKGROUND_INFO, image) + kUrl);
      uint8_t* gradient = value + offsetof(JX_CSS_BACKGROUND_INFO, brush) + offsetof(JX_CSS_BRUSH_INFO, gradient);
      int32_t flags;
      std::memcpy(&flags, gradient + offsetof(JX_CSS_GRADIENT_INFO, flags), 4);
      flags &= ~JX_CSS_GRADIENT_MIDDLE_ARRAY;
      std::memcpy(gradient + offsetof(JX_CSS_GRADIENT_INFO, flags), &flags, 4);
      std::memset(gradient + offsetof(JX_CSS_GRADIENT_INFO, middleCount), 0, 4);
      std::memset(gradient + offsetof(JX_CSS_GRADIENT_INFO, middle), 0, 8);
      break;
    }
    case JX_CSS_PROP_EDGE: ClearWord(value, offsetof(JX_CSS_BGEDGE_INFO, image) + kUrl); break;
    case JX_CSS_PROP_ICON_IMAGE: ClearWord(value, kUrl); break;
    default: break;
  }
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

void DestroyBlock(Jx_CSSDeclBlock* block) {
  if (!block) return;
  const BlockLayout* layout = LayoutOf(block->kind);
  const int slots = layout ? layout->physical : 0;
  for (int i = 0; i < slots; ++i) {
    JX_CSS_DECL* decl = block->slotTable[i];
    if (!decl) continue;
    if (block->size < 0) {
      DestroyValue(decl);
      _JxMemFree(decl);
    }
    block->slotTable[i] = nullptr;
  }
  _JxMemFree(block);
}

// The key under which a pool text is found: the text itself, or for names
// compared without regard to case the text with A to Z lowered.
Jx_XString PoolKey(const Jx_XString& text, bool noCase) {
  if (!noCase) return text;
  const std::u16string_view view = text.View();
  if (std::none_of(view.begin(), view.end(), [](char16_t c) { return c >= u'A' && c <= u'Z'; })) return text;
  std::u16string lower(view);
  for (char16_t& c : lower)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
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
  for (int i = 0; i < m_rules.GetSize(); ++i) DestroyRule(m_rules[i]);
  for (Pool* pool : {&m_fontPool, &m_imagePool})
    for (int i = 0; i < pool->GetSize(); ++i) DeleteRecord((*pool)[i]);
}

void Jx_CSSData::DestroyRule(JX_CSS_RULE* rule) {
  ParsedRule* owner = reinterpret_cast<ParsedRule*>(rule);
  for (int s = 0; s < owner->selectors.GetSize(); ++s) {
    ParsedSelector* selector = reinterpret_cast<ParsedSelector*>(owner->selectors[s]);
    for (int p = 0; p < selector->parts.GetSize(); ++p)
      DeleteRecord(reinterpret_cast<ParsedPart*>(selector->parts[p]));
    DeleteRecord(selector);
  }
  // The block goes with the last rule that uses it.
  if (Jx_CSSDeclBlock* block = rule->declBlock) {
    --block->useCount;
    if (static_cast<int16_t>(block->useCount & 0xFFFF) < 1) DestroyBlock(block);
  }
  DeleteRecord(owner);
}

int Jx_CSSData::GetSelectorCount(int r) const {
  const JX_CSS_RULE* rule = GetRule(r);
  return rule ? rule->selectorCount : 0;
}

JX_CSS_SELECTOR* Jx_CSSData::GetSelector(int r, int s) const {
  return s >= 0 && s < GetSelectorCount(r) ? m_rules[r]->selectors[s] : nullptr;
}

int Jx_CSSData::GetPartCount(int r, int s) const {
  const JX_CSS_SELECTOR* selector = GetSelector(r, s);
  return selector ? selector->partCount : 0;
}

JX_CSS_SELPART* Jx_CSSData::GetPartFromRight(int r, int s, int k) const {
  const int n = GetPartCount(r, s);
  return k >= 0 && k < n ? m_rules[r]->selectors[s]->parts[n - 1 - k] : nullptr;
}

// ------------------------------------------------------------ building

JX_CSS_RULE* Jx_CSSData::AddRule() {
  ParsedRule* owner = NewRecord<ParsedRule>();
  if (!owner) return nullptr;
  owner->rule.size = sizeof(JX_CSS_RULE);
  if (m_rules.Add(&owner->rule) < 0) {
    DeleteRecord(owner);
    return nullptr;
  }
  return &owner->rule;
}

JX_CSS_SELECTOR* Jx_CSSData::AddSelector(JX_CSS_RULE* rule) {
  if (!rule) return nullptr;
  ParsedRule* owner = reinterpret_cast<ParsedRule*>(rule);
  ParsedSelector* selector = NewRecord<ParsedSelector>();
  if (!selector) return nullptr;
  selector->selector.order = sizeof(JX_CSS_SELECTOR);
  selector->selector.declBlock = rule->declBlock;
  if (owner->selectors.Add(&selector->selector) < 0) {
    DeleteRecord(selector);
    return nullptr;
  }
  rule->selectors = owner->selectors.GetData();
  rule->selectorCount = owner->selectors.GetSize();
  return &selector->selector;
}

JX_CSS_SELPART* Jx_CSSData::AddPart(JX_CSS_SELECTOR* selector, const char16_t* name, uint8_t type, uint32_t status,
                                    int continues) {
  if (!selector) return nullptr;
  ParsedSelector* owner = reinterpret_cast<ParsedSelector*>(selector);
  if (owner->parts.GetSize() >= kMaxSelectorParts) return nullptr;
  ParsedPart* part = NewRecord<ParsedPart>();
  if (!part) return nullptr;
  part->part.combinator = JX_CSS_COMB_NONE;
  part->part.type = type;
  part->part.status = status;
  part->part.continues = continues;
  if ((name && !SetPartName(&part->part, name, -1)) || owner->parts.Add(&part->part) < 0) {
    DeleteRecord(part);
    return nullptr;
  }
  selector->parts = owner->parts.GetData();
  selector->partCount = static_cast<uint16_t>(owner->parts.GetSize());
  return &part->part;
}

bool Jx_CSSData::SetPartName(JX_CSS_SELPART* part, const char16_t* name, int length) {
  ParsedPart* owner = reinterpret_cast<ParsedPart*>(part);
  Jx_XString text(name, length < 0 ? static_cast<int>(jx_wcslen(name)) : length);
  if (!text.HasBlock()) return false;
  owner->name = text;
  part->name = owner->name.GetData();
  return true;
}

Jx_CSSDeclBlock* Jx_CSSData::CreateDeclBlock(JX_CSS_RULE* rule, int kind) {
  const BlockLayout* layout = LayoutOf(kind);
  if (!rule || !layout || rule->declBlock) return nullptr;
  const size_t bytes = offsetof(Jx_CSSDeclBlock, slotTable) + sizeof(JX_CSS_DECL*) * layout->physical;
  Jx_CSSDeclBlock* block = static_cast<Jx_CSSDeclBlock*>(_JxMemAlloc(bytes));
  if (!block) return nullptr;
  std::memset(block, 0, bytes);
  // Negative size: the records are allocations of their own.
  block->size = -static_cast<int32_t>(offsetof(Jx_CSSDeclBlock, slotTable));
  block->useCount = 0;
  block->kind = kind;
  block->slotCount = static_cast<uint16_t>(layout->slotCount);
  block->secondCount = static_cast<uint16_t>(layout->second);
  block->slots = block->slotTable;
  rule->declBlock = block;
  for (int s = 0; s < rule->selectorCount; ++s) rule->selectors[s]->declBlock = block;
  return block;
}

JX_CSS_DECL* Jx_CSSData::GetOrCreateDecl(Jx_CSSDeclBlock* block, int property) {
  if (!block || block->size >= 0) return nullptr;
  const int slot = JxCSSBlockSlotOf(block->kind, property);
  const int size = JxCSSDeclSize(property);
  if (slot < 0 || size <= 0) return nullptr;
  if (block->slotTable[slot]) return block->slotTable[slot];
  JX_CSS_DECL* decl = static_cast<JX_CSS_DECL*>(_JxMemAlloc(static_cast<uint64_t>(size)));
  if (!decl) return nullptr;
  std::memset(decl, 0, static_cast<size_t>(size));
  decl->property = property;
  block->slotTable[slot] = decl;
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
  return AddEntry(m_fontPool, m_fontFirst, text, length, true);
}

int Jx_CSSData::AddImageUrl(const char16_t* text, int length) {
  return AddEntry(m_imagePool, m_imageFirst, text, length, false);
}

// ------------------------------------------------------------ flat images

namespace {

// Bounds-checked reads of a little-endian image.
class ImageReader {
 public:
  ImageReader(const uint8_t* data, int length) : m_data(data), m_length(length) {}
  int Length() const { return m_length; }
  // Whether [at, at + n) lies inside [from, to).
  static bool Inside(int64_t at, int64_t n, int64_t from, int64_t to) { return at >= from && n >= 0 && at + n <= to; }
  int32_t I32(int at) const {
    int32_t v;
    std::memcpy(&v, m_data + at, 4);
    return v;
  }
  uint16_t U16(int at) const {
    uint16_t v;
    std::memcpy(&v, m_data + at, 2);
    return v;
  }
  uint8_t U8(int at) const { return m_data[at]; }
  const uint8_t* At(int at) const { return m_data + at; }
  // UTF-16 text of up to `bytes` bytes at `at`, cut at its first zero unit.
  // Null (no block) when `terminated` is required and no zero unit comes.
  Jx_XString Text(int at, int bytes, bool terminated) const {
    const int units = bytes / 2;
    if (units == 0) return terminated ? Jx_XString() : Jx_XString(u"");
    Jx_XString text;
    char16_t* out = text.GetBuffer(units);
    if (!out) return Jx_XString();
    int n = 0;
    for (; n < units; ++n) {
      char16_t c;
      std::memcpy(&c, m_data + at + 2 * n, 2);
      if (c == 0) break;
      out[n] = c;
    }
    if (terminated && n == units) return Jx_XString();
    return Jx_XString(out, n);
  }

 private:
  const uint8_t* m_data;
  int m_length;
};

constexpr int kRuleHeader = 24;
constexpr int kSelectorHeader = 32;
constexpr int kPartHeader = 24;
constexpr int kBlockHeader = 32;
constexpr int kEntryHeader = 16;
constexpr int32_t kNone = -1;

}  // namespace

Jx_CSSData* Jx_CSSData::AdoptFlat(const uint8_t* bytes, int length) {
  if (!bytes || length < kFlatHeaderSize) return nullptr;
  Jx_CSSData* sheet = CreateParsed();
  if (!sheet) return nullptr;
  if (!sheet->ReadImage(bytes, length)) {
    Destroy(sheet);
    return nullptr;
  }
  return sheet;
}

// Reads the image into records of this sheet; false at the first size,
// count or marker that does not fit (the caller then destroys the sheet).
bool Jx_CSSData::ReadImage(const uint8_t* bytes, int length) {
  const ImageReader image(bytes, length);
  m_form = kFormFlat;
  m_tag = image.I32(64);
  if (image.U8(112) != kFormFlat) return false;
  const int32_t ruleCount = image.I32(68);
  const int32_t ruleArea = image.I32(72);
  if (ruleArea == kNone || ruleCount == 0) return true;  // no rules and no pools
  const int32_t fontCount = image.I32(80);
  const int32_t fontArea = image.I32(88);
  const int32_t imageCount = image.I32(96);
  if (ruleCount < 0 || ruleArea < 0 || fontCount < 0 || fontArea < 0 || imageCount < 0) return false;
  const int64_t rulesEnd = int64_t{kFlatHeaderSize} + ruleArea;
  const int64_t fontEnd = rulesEnd + fontArea;
  if (fontEnd > length) return false;

  // Rules, each with its selectors, their parts and the declaration block.
  int64_t at = kFlatHeaderSize;
  for (int32_t r = 0; r < ruleCount; ++r) {
    if (!ImageReader::Inside(at, kRuleHeader, kFlatHeaderSize, rulesEnd)) return false;
    const int rule = static_cast<int>(at);
    const int32_t ruleSize = image.I32(rule);
    if (ruleSize < kRuleHeader || !ImageReader::Inside(rule, ruleSize, kFlatHeaderSize, rulesEnd)) return false;
    const int ruleEnd = rule + ruleSize;
    at = ruleEnd;
    JX_CSS_RULE* out = AddRule();
    if (!out) return false;
    const int32_t selectorCount = image.I32(rule + 4);
    const int32_t selectorArea = image.I32(rule + 8);
    const int32_t declMarker = image.I32(rule + 16);
    // A rule without selectors or declarations is kept empty, so that the
    // rule count stays that of the image.
    if (selectorArea == kNone || declMarker == kNone || selectorCount < 1) continue;
    if (selectorArea < 0 || !ImageReader::Inside(rule + kRuleHeader, selectorArea, rule, ruleEnd)) return false;
    const int selectorsEnd = rule + kRuleHeader + selectorArea;

    // The declaration block fills the rest of the rule.
    const int block = selectorsEnd;
    if (!ImageReader::Inside(block, kBlockHeader, rule, ruleEnd)) return false;
    const int32_t blockSize = image.I32(block);
    if (blockSize < kBlockHeader || !ImageReader::Inside(block, blockSize, rule, ruleEnd)) return false;
    const int blockEnd = block + blockSize;
    Jx_CSSDeclBlock* decls = CreateDeclBlock(out, image.I32(block + 8));
    if (!decls) return false;
    decls->secondCount = image.U16(block + 14);
    const int32_t slotMarker = image.I32(block + 24);
    const int slotCount = slotMarker == kNone ? 0 : image.U16(block + 12);
    int64_t record = int64_t{block} + kBlockHeader + 8 * int64_t{slotCount};
    if (record > blockEnd) return false;
    for (int slot = 0; slot < slotCount; ++slot) {
      const int32_t size = image.I32(block + kBlockHeader + 8 * slot);
      if (size == 0) continue;
      const int property = JxCSSBlockSlotProperty(decls->kind, slot);
      if (property <= 0 || size != JxCSSDeclSize(property)) return false;
      if (!ImageReader::Inside(record, size, block, blockEnd)) return false;
      const int r0 = static_cast<int>(record);
      const int32_t recordSize = image.I32(r0);
      if ((recordSize != 0 && recordSize != size) || image.I32(r0 + 4) != property) return false;
      JX_CSS_DECL* decl = GetOrCreateDecl(decls, property);
      if (!decl) return false;
      std::memcpy(decl, image.At(r0), static_cast<size_t>(size));
      ClearImagePointers(property, reinterpret_cast<uint8_t*>(decl) + JxCSSDeclValueOffset(property));
      record += size;
    }

    int64_t sel = rule + kRuleHeader;
    for (int32_t s = 0; s < selectorCount; ++s) {
      if (!ImageReader::Inside(sel, kSelectorHeader, rule, selectorsEnd)) return false;
      const int selector = static_cast<int>(sel);
      const int32_t selectorSize = image.I32(selector);
      if (selectorSize < kSelectorHeader || !ImageReader::Inside(selector, selectorSize, rule, selectorsEnd))
        return false;
      const int selectorEnd = selector + selectorSize;
      sel = selectorEnd;
      JX_CSS_SELECTOR* outSelector = AddSelector(out);
      if (!outSelector) return false;
      outSelector->status = static_cast<uint32_t>(image.I32(selector + 4));
      outSelector->specificity = static_cast<int16_t>(image.U16(selector + 8));
      const int partCount = image.U16(selector + 10);
      // A selector without parts keeps its place (and order number) but
      // matches nothing.
      if (image.I32(selector + 16) == kNone || partCount == 0) continue;

      // The image holds the parts rightmost first; find them all, then add
      // them from the left.
      Jx_ArrayT<int32_t> parts;
      int64_t part = selector + kSelectorHeader;
      for (int p = 0; p < partCount; ++p) {
        if (!ImageReader::Inside(part, kPartHeader, selector, selectorEnd)) return false;
        const int32_t partSize = image.I32(static_cast<int>(part));
        if (partSize < kPartHeader || !ImageReader::Inside(part, partSize, selector, selectorEnd)) return false;
        if (parts.Add(static_cast<int32_t>(part)) < 0) return false;
        part += partSize;
      }
      for (int p = partCount - 1; p >= 0; --p) {
        const int at0 = parts[p];
        const int32_t partSize = image.I32(at0);
        const int32_t nameMarker = image.I32(at0 + 16);
        Jx_XString name;
        if (nameMarker != kNone) {
          // The name ends where the marker says (byte marker + 17 of the
          // part), which must lie inside the part, after its header.
          const int64_t end = int64_t{nameMarker} + 17;
          if (end < kPartHeader || end >= partSize || (end - kPartHeader) % 2 != 0) return false;
          name = image.Text(at0 + kPartHeader, static_cast<int>(end - kPartHeader), false);
          if (!name.HasBlock()) return false;
        }
        const bool continues = p + 1 < partCount && image.U8(parts[p + 1] + 4) == JX_CSS_COMB_CLASS;
        JX_CSS_SELPART* outPart = AddPart(outSelector, name.HasBlock() ? name.GetData() : nullptr,
                                          image.U8(at0 + 5), static_cast<uint32_t>(image.I32(at0 + 8)),
                                          continues ? 1 : 0);
        if (!outPart) return false;
        outPart->combinator = image.U8(at0 + 4);
      }
      // The parts make up the selector.
      if (part != selectorEnd) return false;
    }
    // The selectors fill their area exactly, as the rules fill theirs.
    if (sel != selectorsEnd) return false;
  }
  if (at != rulesEnd) return false;

  // The pools: font names after the rules, image URLs in the rest.
  struct PoolArea {
    Pool* pool;
    FirstEntries* first;
    bool noCase;
    int32_t count;
    int64_t begin;
    int64_t end;
  };
  const PoolArea areas[] = {{&m_fontPool, &m_fontFirst, true, fontCount, rulesEnd, fontEnd},
                            {&m_imagePool, &m_imageFirst, false, imageCount, fontEnd, length}};
  for (const PoolArea& area : areas) {
    int64_t entry = area.begin;
    for (int32_t i = 0; i < area.count; ++i) {
      if (!ImageReader::Inside(entry, kEntryHeader, area.begin, area.end)) return false;
      const int e = static_cast<int>(entry);
      const int32_t entrySize = image.I32(e);
      if (entrySize < kEntryHeader || !ImageReader::Inside(e, entrySize, area.begin, area.end)) return false;
      entry += entrySize;
      Jx_XString text;
      if (image.I32(e + 8) != kNone) {
        text = image.Text(e + kEntryHeader, entrySize - kEntryHeader, true);
        if (!text.HasBlock()) return false;
      }
      if (AppendEntry(*area.pool, *area.first, text, area.noCase) < 0) return false;
    }
    // The font names fill their area; the image URLs may leave a tail.
    if (area.pool == &m_fontPool && entry != area.end) return false;
  }
  return true;
}
