// One style sheet: its rules, selectors, declaration blocks and the two
// string pools (font names, image URLs) that parsed values refer to.
//
// A sheet is either built record by record (by the style-sheet parser, or
// by tests) with the Add* and Create* operations below, or adopted from a
// flat binary image. An image is checked whole before anything is kept:
// every size, count and marker must fit the image, or it is refused. Its
// records are then copied out into records of their own, so that the image
// needs no relocation in place and no field is read unaligned (the image
// packs 20- and 76-byte records next to records that hold pointers). Words
// of the image that would be heap pointers in memory (strings, stop arrays)
// are cleared: a value of an image keeps its texts in the sheet's pools.
//
// Flat image layout (little-endian; the 8-byte "area" fields hold a 32-bit
// size, or the marker -1, in their low half):
//   header   0: 64 bytes uninterpreted; 64: tag; 68: rule count;
//            72: rule-area size (-1: no rules); 80: font entry count;
//            88: font-area size; 96: image entry count; 104: image pool;
//            112: form byte (0); rules begin at 120, then the font pool,
//            then the image pool.
//   rule     0: byte size; 4: selector count; 8: selector-area size (-1 none);
//            16: -1 when there are no declarations; 24: selectors, then the
//            declaration block.
//   selector 0: byte size (the order number once indexed); 4: status mask;
//            8: specificity; 10: part count; 16: -1 when there are no parts;
//            24: address of the declaration block; 32: the parts, rightmost
//            first.
//   part     0: byte size; 4: combinator; 5: type; 8: status mask;
//            16: name marker v (-1 no name); 24: the name, UTF-16, which
//            ends at byte v + 17 of the part.
//   block    0: byte size; 4: use count; 8: kind; 12: slot count; 14: second
//            count; 24: -1 when there are no slots; 32: one 8-byte slot per
//            property (the record's byte size, 0 when absent), then the
//            records of the non-empty slots in slot order.
//   entry    0: byte size; 8: -1 when there is no text; 16: the text,
//            UTF-16 with a terminating zero.
//
// Threads: a sheet is built and read on the UI thread; nothing is locked.
#ifndef JX_CSSDATA_H
#define JX_CSSDATA_H

#include <cstddef>
#include <cstdint>

#include "basic/jx_arena.h"
#include "basic/jx_array.h"
#include "basic/jx_stringmap.h"
#include "basic/jx_xstring.h"
#include "css/jx_cssvalue.h"

struct Jx_CSSDeclBlock;

// Combinators and part types of a selector part.
enum : uint8_t {
  JX_CSS_COMB_DESCENDANT = ' ',
  JX_CSS_COMB_ID = '#',
  JX_CSS_COMB_CLASS = '.',  // a class of the same element follows
  JX_CSS_COMB_CHILD = '>',
  JX_CSS_COMB_SIBLING = '+',
  JX_CSS_COMB_NONE = 'n',   // the rightmost part
};

// One simple selector. The name points at the characters of the part's own
// string (see Jx_CSSData::SetPartName); null for none.
struct JX_CSS_SELPART {
  int32_t size;          // 0 (the part's byte size in an image)
  uint8_t combinator;    // JX_CSS_COMB_*: links it to the part on its right
  uint8_t type;          // '#', '.' or 'n'
  uint16_t reserved;
  uint32_t status;       // status mask
  int32_t continues;     // parsed: 1 when it was written after a "."
  const char16_t* name;
};
static_assert(sizeof(JX_CSS_SELPART) == 24);

// One selector of a rule. `order` holds the size tag until the selector is
// indexed and its order number afterwards.
struct JX_CSS_SELECTOR {
  int32_t order;
  uint32_t status;       // that of the first part, from the left, that has one
  int16_t specificity;
  uint16_t partCount;
  int32_t reserved;
  JX_CSS_SELPART** parts;  // [partCount], left to right
  Jx_CSSDeclBlock* declBlock;
};
static_assert(sizeof(JX_CSS_SELECTOR) == 32);

struct JX_CSS_RULE {
  int32_t size;          // 24 (the rule's byte size in an image)
  int32_t selectorCount;
  JX_CSS_SELECTOR** selectors;  // [selectorCount]
  Jx_CSSDeclBlock* declBlock;
};
static_assert(sizeof(JX_CSS_RULE) == 24);

// One declaration: a header and the value record of the property's kind,
// at JxCSSDeclValueOffset(property).
struct JX_CSS_DECL {
  int32_t size;          // 0 while unset or refused, else the record's byte size
  int32_t property;      // _enumCSSPropType
  int32_t result;        // _enumCSSPropSet of the value parser
};

// Declaration block kinds, chosen by the rule's selector.
enum : int32_t {
  JX_CSS_BLOCK_GENERAL = 1,
  JX_CSS_BLOCK_TEXTITEM = 2,
  JX_CSS_BLOCK_ICONITEM = 3,
  JX_CSS_BLOCK_CONTENTSBOX = 4,
  JX_CSS_BLOCK_INPUT = 5,
};

// The slots of a block are the properties its kind can hold (slotCount of
// them); the table keeps only the records the rule declares, in slot
// order, and grows with them, so that a rule of one declaration holds one
// pointer. Read a slot with JxCSSBlockDecl.
struct Jx_CSSDeclBlock {
  int32_t size;          // negative: records are separate allocations; positive: inside the block
  int32_t useCount;      // the block goes when its low 16 bits fall below 1
  int32_t kind;          // JX_CSS_BLOCK_*
  uint16_t slotCount;
  uint16_t secondCount;
  uint32_t present;      // bit s set: slot s holds a record
  uint16_t capacity;     // records the table has room for
  uint16_t reserved;
  JX_CSS_DECL** slots;   // the present slots' records: slotTable, or a table of their own once more are declared
  JX_CSS_DECL* slotTable[1];
};
static_assert(offsetof(Jx_CSSDeclBlock, slots) == 24);
static_assert(offsetof(Jx_CSSDeclBlock, slotTable) == 32);

// The record of slot `slot` of the block; null when the rule does not
// declare it (or outside the slots).
inline JX_CSS_DECL* JxCSSBlockDecl(const Jx_CSSDeclBlock* block, int slot) {
  if (!block || slot < 0 || slot >= 32 || !((block->present >> slot) & 1u)) return nullptr;
  return block->slots[__builtin_popcount(block->present & ((1u << slot) - 1u))];
}
// How many records the block holds (block->slots[0 .. count-1]).
inline int JxCSSBlockDeclCount(const Jx_CSSDeclBlock* block) {
  return block ? __builtin_popcount(block->present) : 0;
}

// One entry of a string pool: it owns its string (null for no text).
struct JX_CSS_POOL_ENTRY {
  int32_t size;          // 0 (the entry's byte size in an image)
  int32_t reserved;
  Jx_XString text;
};
static_assert(sizeof(JX_CSS_POOL_ENTRY) == 16);

// Property numbers of declarations (the values of _enumCSSPropType that a
// sheet can hold).
enum : int32_t {
  JX_CSS_PROP_COLOR = 32,
  JX_CSS_PROP_ICON_IMAGE = 48,
  JX_CSS_PROP_CURSOR = 64,
  JX_CSS_PROP_FONT = 80,
  JX_CSS_PROP_BACKGROUND = 256,
  JX_CSS_PROP_EDGE = 288,
  JX_CSS_PROP_BORDER = 512,
  JX_CSS_PROP_BORDER_RADIUS = 544,
  JX_CSS_PROP_PADDING = 768,
  JX_CSS_PROP_OPACITY = 1280,
  JX_CSS_PROP_BOX_SHADOW = 1552,
  JX_CSS_PROP_TEXT_ALIGN = 4352,
  JX_CSS_PROP_VERT_ALIGN = 4608,
  JX_CSS_PROP_ICON_POSITION = 4864,
  JX_CSS_PROP_WORD_WRAP = 8192,
  JX_CSS_PROP_LINE_HEIGHT = 0x3000,
  JX_CSS_PROP_LETTER_SPACING = 0x3100,
  JX_CSS_PROP_WORD_SPACING = 0x3200,
  JX_CSS_PROP_TEXT_DECORATION = 0x4000,
};

// The byte size of a declaration record of the property, 0 for a property
// that no sheet holds.
int JxCSSDeclSize(int property);
// Where the value record begins inside a declaration (12, or 16 for the
// records that hold pointers).
int JxCSSDeclValueOffset(int property);
// The property that slot `slot` of a block of `kind` holds; 0 for a slot
// that sheets do not fill, -1 beyond the slots.
int JxCSSBlockSlotProperty(int kind, int slot);
// The slot of `property` in a block of `kind`, or -1.
int JxCSSBlockSlotOf(int kind, int property);

template <class Info>
Info* JxCSSDeclValue(JX_CSS_DECL* decl) {
  return reinterpret_cast<Info*>(reinterpret_cast<uint8_t*>(decl) + JxCSSDeclValueOffset(decl->property));
}

class Jx_CSSData {
 public:
  enum : uint8_t { kFormFlat = 0, kFormParsed = 1 };
  static constexpr int32_t kHeaderTag = 120;
  static constexpr int kFlatHeaderSize = 120;

  // A new empty parsed sheet, or null when memory ran out.
  static Jx_CSSData* CreateParsed();
  // A sheet made from a flat image (it reports form byte 0). Null when
  // the image is malformed or memory ran out; nothing is kept.
  static Jx_CSSData* AdoptFlat(const uint8_t* bytes, int length);
  // Frees the sheet with everything it owns (null is ignored).
  static void Destroy(Jx_CSSData* sheet);

  bool IsFlat() const { return m_Form == kFormFlat; }
  int32_t GetHeaderTag() const { return m_Tag; }

  int GetRuleCount() const { return m_Rules.GetSize(); }
  JX_CSS_RULE* GetRule(int i) const { return i >= 0 && i < m_Rules.GetSize() ? m_Rules[i] : nullptr; }
  // Selectors of rule r and their parts (k counted from the rightmost);
  // 0 or null outside.
  int GetSelectorCount(int r) const;
  JX_CSS_SELECTOR* GetSelector(int r, int s) const;
  int GetPartCount(int r, int s) const;
  JX_CSS_SELPART* GetPartFromRight(int r, int s, int k) const;

  // Pools. The text of entry i, or null when it has none or i is outside.
  int GetFontNameCount() const { return m_FontPool.GetSize(); }
  int GetImageUrlCount() const { return m_ImagePool.GetSize(); }
  const char16_t* GetFontName(int i) const { return EntryText(m_FontPool, i); }
  const char16_t* GetImageUrl(int i) const { return EntryText(m_ImagePool, i); }
  // Replace the text of an existing entry; 0, or -1 when there is none.
  int SetFontName(int i, const Jx_XString& text) { return SetEntryText(m_FontPool, m_FontFirst, i, text, true); }
  int SetImageUrl(int i, const Jx_XString& text) { return SetEntryText(m_ImagePool, m_ImageFirst, i, text, false); }
  // The index of an entry equal to the text (without regard to case for
  // font names, exactly for URLs), added when there is none; -1 when the
  // text is null or memory ran out.
  int AddFontName(const char16_t* text, int length);
  int AddImageUrl(const char16_t* text, int length);

  // Building a sheet. Each returns null (and adds nothing) on a bad
  // argument or when memory ran out.
  JX_CSS_RULE* AddRule();
  JX_CSS_SELECTOR* AddSelector(JX_CSS_RULE* rule);
  // The most parts a selector holds (its count is 16 bits).
  static constexpr int kMaxSelectorParts = 0xFFFF;
  // Appends a part on the right; `name` may be null; null when the selector
  // is full or memory ran out. The caller sets the selector's specificity
  // and status as the selector syntax gives them.
  JX_CSS_SELPART* AddPart(JX_CSS_SELECTOR* selector, const char16_t* name, uint8_t type, uint32_t status,
                          int continues);
  // Renames a part (the index joins class names this way); false when
  // memory ran out.
  static bool SetPartName(JX_CSS_SELPART* part, const char16_t* name, int length);
  // The rule's block, made with the slot layout of `kind`, use count 0, and
  // given to each of the rule's selectors (and to those added later).
  Jx_CSSDeclBlock* CreateDeclBlock(JX_CSS_RULE* rule, int kind);
  // The record of `property` in the block; a new one is zeroed with its
  // property set (the caller sets its size and result). Null when the
  // block's kind has no slot for the property.
  JX_CSS_DECL* GetOrCreateDecl(Jx_CSSDeclBlock* block, int property);

 private:
  Jx_CSSData() = default;
  ~Jx_CSSData();
  Jx_CSSData(const Jx_CSSData&) = delete;
  Jx_CSSData& operator=(const Jx_CSSData&) = delete;

  using Pool = Jx_ArrayT<JX_CSS_POOL_ENTRY*>;
  // A pool's texts (font names folded to lower case) to the first entry
  // that holds each, so that interning does not walk the pool.
  using FirstEntries = Jx_StringMapT<int32_t>;
  static const char16_t* EntryText(const Pool& pool, int i);
  static int SetEntryText(Pool& pool, FirstEntries& first, int i, const Jx_XString& text, bool noCase);
  static int AppendEntry(Pool& pool, FirstEntries& first, const Jx_XString& text, bool noCase);
  static int AddEntry(Pool& pool, FirstEntries& first, const char16_t* text, int length, bool noCase);
  // Releases what the rule's records own besides themselves (they are the
  // arena's).
  static void DestroyRule(JX_CSS_RULE* rule);
  // Reads flat images (jx_cssflat.cpp).
  friend class Jx_CSSFlatReader;

  // Declared first so that it goes last, after the rules were released.
  Jx_Arena m_Records;
  uint8_t m_Form = kFormParsed;
  int32_t m_Tag = kHeaderTag;
  Jx_ArrayT<JX_CSS_RULE*> m_Rules;
  Pool m_FontPool;
  Pool m_ImagePool;
  FirstEntries m_FontFirst;
  FirstEntries m_ImageFirst;
};

#endif  // JX_CSSDATA_H
