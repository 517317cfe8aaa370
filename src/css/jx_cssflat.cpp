// Flat sheet images: a sheet read from the little-endian image that a sheet
// store keeps, one reading function per construct of the image (sheet,
// rule, declaration block, declaration, selector, parts, pool). Every size,
// count and marker is checked against the bounds of what holds it before it
// is followed; no pointer of the image survives into the sheet.
#include <cstddef>
#include <cstring>

#include "css/jx_cssbackground.h"
#include "css/jx_cssbrush.h"
#include "css/jx_cssdata.h"
#include "css/jx_cssfont.h"
#include "css/jx_cssgradient.h"
#include "css/jx_cssimage.h"

namespace {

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

// Bounds-checked reads of a little-endian image.
class ImageReader {
 public:
  ImageReader(const uint8_t* data, int length) : m_Data(data), m_Length(length) {}
  int Length() const { return m_Length; }
  // Whether [at, at + n) lies inside [from, to).
  static bool Inside(int64_t at, int64_t n, int64_t from, int64_t to) { return at >= from && n >= 0 && at + n <= to; }
  int32_t I32(int at) const {
    int32_t v;
    std::memcpy(&v, m_Data + at, 4);
    return v;
  }
  uint16_t U16(int at) const {
    uint16_t v;
    std::memcpy(&v, m_Data + at, 2);
    return v;
  }
  uint8_t U8(int at) const { return m_Data[at]; }
  const uint8_t* At(int at) const { return m_Data + at; }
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
      std::memcpy(&c, m_Data + at + 2 * n, 2);
      if (c == 0) break;
      out[n] = c;
    }
    if (terminated && n == units) return Jx_XString();
    return Jx_XString(out, n);
  }

 private:
  const uint8_t* m_Data;
  int m_Length;
};

constexpr int kRuleHeader = 24;
constexpr int kSelectorHeader = 32;
constexpr int kPartHeader = 24;
constexpr int kBlockHeader = 32;
constexpr int kEntryHeader = 16;
constexpr int32_t kNone = -1;

}  // namespace

// Reads an image into the records of one sheet. Each function returns false
// at the first size, count or marker that does not fit (the caller then
// destroys the sheet).
class Jx_CSSFlatReader {
 public:
  Jx_CSSFlatReader(Jx_CSSData& sheet, const uint8_t* bytes, int length) : m_Sheet(sheet), m_Image(bytes, length) {}

  bool Sheet();

 private:
  bool Rule(int64_t& at, int64_t rulesEnd);
  bool DeclBlock(JX_CSS_RULE* out, int block, int rule, int ruleEnd);
  bool Declaration(Jx_CSSDeclBlock* decls, int block, int blockEnd, int slot, int64_t& record);
  bool Selector(JX_CSS_RULE* out, int64_t& at, int rule, int selectorsEnd);
  bool Parts(JX_CSS_SELECTOR* out, int selector, int selectorEnd, int partCount);
  bool Pool(Jx_CSSData::Pool& pool, Jx_CSSData::FirstEntries& first, bool noCase, int32_t count, int64_t begin,
            int64_t end, bool filled);

  Jx_CSSData& m_Sheet;
  const ImageReader m_Image;
};

Jx_CSSData* Jx_CSSData::AdoptFlat(const uint8_t* bytes, int length) {
  if (!bytes || length < kFlatHeaderSize) return nullptr;
  Jx_CSSData* sheet = CreateParsed();
  if (!sheet) return nullptr;
  if (!Jx_CSSFlatReader(*sheet, bytes, length).Sheet()) {
    Destroy(sheet);
    return nullptr;
  }
  return sheet;
}

// The header, the rules, then the pools: font names after the rules, image
// URLs in the rest.
bool Jx_CSSFlatReader::Sheet() {
  const ImageReader& image = m_Image;
  const int length = image.Length();
  m_Sheet.m_Form = Jx_CSSData::kFormFlat;
  m_Sheet.m_Tag = image.I32(64);
  if (image.U8(112) != Jx_CSSData::kFormFlat) return false;
  const int32_t ruleCount = image.I32(68);
  const int32_t ruleArea = image.I32(72);
  if (ruleArea == kNone || ruleCount == 0) return true;  // no rules and no pools
  const int32_t fontCount = image.I32(80);
  const int32_t fontArea = image.I32(88);
  const int32_t imageCount = image.I32(96);
  if (ruleCount < 0 || ruleArea < 0 || fontCount < 0 || fontArea < 0 || imageCount < 0) return false;
  const int64_t rulesEnd = int64_t{Jx_CSSData::kFlatHeaderSize} + ruleArea;
  const int64_t fontEnd = rulesEnd + fontArea;
  if (fontEnd > length) return false;

  int64_t at = Jx_CSSData::kFlatHeaderSize;
  for (int32_t r = 0; r < ruleCount; ++r)
    if (!Rule(at, rulesEnd)) return false;
  if (at != rulesEnd) return false;

  // The font names fill their area; the image URLs may leave a tail.
  return Pool(m_Sheet.m_FontPool, m_Sheet.m_FontFirst, true, fontCount, rulesEnd, fontEnd, true) &&
         Pool(m_Sheet.m_ImagePool, m_Sheet.m_ImageFirst, false, imageCount, fontEnd, length, false);
}

// One rule at `at` (moved past it): its selectors, their parts and the
// declaration block.
bool Jx_CSSFlatReader::Rule(int64_t& at, int64_t rulesEnd) {
  const ImageReader& image = m_Image;
  const int headerEnd = Jx_CSSData::kFlatHeaderSize;
  if (!ImageReader::Inside(at, kRuleHeader, headerEnd, rulesEnd)) return false;
  const int rule = static_cast<int>(at);
  const int32_t ruleSize = image.I32(rule);
  if (ruleSize < kRuleHeader || !ImageReader::Inside(rule, ruleSize, headerEnd, rulesEnd)) return false;
  const int ruleEnd = rule + ruleSize;
  at = ruleEnd;
  JX_CSS_RULE* out = m_Sheet.AddRule();
  if (!out) return false;
  const int32_t selectorCount = image.I32(rule + 4);
  const int32_t selectorArea = image.I32(rule + 8);
  const int32_t declMarker = image.I32(rule + 16);
  // A rule without selectors or declarations is kept empty, so that the
  // rule count stays that of the image.
  if (selectorArea == kNone || declMarker == kNone || selectorCount < 1) return true;
  if (selectorArea < 0 || !ImageReader::Inside(rule + kRuleHeader, selectorArea, rule, ruleEnd)) return false;
  const int selectorsEnd = rule + kRuleHeader + selectorArea;

  // The declaration block fills the rest of the rule.
  if (!DeclBlock(out, selectorsEnd, rule, ruleEnd)) return false;

  int64_t sel = rule + kRuleHeader;
  for (int32_t s = 0; s < selectorCount; ++s)
    if (!Selector(out, sel, rule, selectorsEnd)) return false;
  // The selectors fill their area exactly, as the rules fill theirs.
  return sel == selectorsEnd;
}

// The declaration block at `block` of the rule: its slot table, then the
// records of the slots in use, one after the other.
bool Jx_CSSFlatReader::DeclBlock(JX_CSS_RULE* out, int block, int rule, int ruleEnd) {
  const ImageReader& image = m_Image;
  if (!ImageReader::Inside(block, kBlockHeader, rule, ruleEnd)) return false;
  const int32_t blockSize = image.I32(block);
  if (blockSize < kBlockHeader || !ImageReader::Inside(block, blockSize, rule, ruleEnd)) return false;
  const int blockEnd = block + blockSize;
  Jx_CSSDeclBlock* decls = m_Sheet.CreateDeclBlock(out, image.I32(block + 8));
  if (!decls) return false;
  decls->secondCount = image.U16(block + 14);
  const int32_t slotMarker = image.I32(block + 24);
  const int slotCount = slotMarker == kNone ? 0 : image.U16(block + 12);
  int64_t record = int64_t{block} + kBlockHeader + 8 * int64_t{slotCount};
  if (record > blockEnd) return false;
  for (int slot = 0; slot < slotCount; ++slot)
    if (!Declaration(decls, block, blockEnd, slot, record)) return false;
  return true;
}

// The record of one slot (none when the slot's size is 0) at `record`,
// moved past it.
bool Jx_CSSFlatReader::Declaration(Jx_CSSDeclBlock* decls, int block, int blockEnd, int slot, int64_t& record) {
  const ImageReader& image = m_Image;
  const int32_t size = image.I32(block + kBlockHeader + 8 * slot);
  if (size == 0) return true;
  const int property = JxCSSBlockSlotProperty(decls->kind, slot);
  if (property <= 0 || size != JxCSSDeclSize(property)) return false;
  if (!ImageReader::Inside(record, size, block, blockEnd)) return false;
  const int r0 = static_cast<int>(record);
  const int32_t recordSize = image.I32(r0);
  if ((recordSize != 0 && recordSize != size) || image.I32(r0 + 4) != property) return false;
  JX_CSS_DECL* decl = m_Sheet.GetOrCreateDecl(decls, property);
  if (!decl) return false;
  std::memcpy(decl, image.At(r0), static_cast<size_t>(size));
  ClearImagePointers(property, reinterpret_cast<uint8_t*>(decl) + JxCSSDeclValueOffset(property));
  record += size;
  return true;
}

// One selector at `at` (moved past it) of the rule.
bool Jx_CSSFlatReader::Selector(JX_CSS_RULE* out, int64_t& at, int rule, int selectorsEnd) {
  const ImageReader& image = m_Image;
  if (!ImageReader::Inside(at, kSelectorHeader, rule, selectorsEnd)) return false;
  const int selector = static_cast<int>(at);
  const int32_t selectorSize = image.I32(selector);
  if (selectorSize < kSelectorHeader || !ImageReader::Inside(selector, selectorSize, rule, selectorsEnd))
    return false;
  const int selectorEnd = selector + selectorSize;
  at = selectorEnd;
  JX_CSS_SELECTOR* outSelector = m_Sheet.AddSelector(out);
  if (!outSelector) return false;
  outSelector->status = static_cast<uint32_t>(image.I32(selector + 4));
  outSelector->specificity = static_cast<int16_t>(image.U16(selector + 8));
  const int partCount = image.U16(selector + 10);
  // A selector without parts keeps its place (and order number) but
  // matches nothing.
  if (image.I32(selector + 16) == kNone || partCount == 0) return true;
  return Parts(outSelector, selector, selectorEnd, partCount);
}

// The parts of a selector. The image holds them rightmost first; they are
// all found, then added from the left. Together they make up the selector.
bool Jx_CSSFlatReader::Parts(JX_CSS_SELECTOR* out, int selector, int selectorEnd, int partCount) {
  const ImageReader& image = m_Image;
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
    JX_CSS_SELPART* outPart = m_Sheet.AddPart(out, name.HasBlock() ? name.GetData() : nullptr, image.U8(at0 + 5),
                                              static_cast<uint32_t>(image.I32(at0 + 8)), continues ? 1 : 0);
    if (!outPart) return false;
    outPart->combinator = image.U8(at0 + 4);
  }
  return part == selectorEnd;
}

// `count` pool entries in [begin, end); with `filled` they must fill it.
bool Jx_CSSFlatReader::Pool(Jx_CSSData::Pool& pool, Jx_CSSData::FirstEntries& first, bool noCase, int32_t count,
                            int64_t begin, int64_t end, bool filled) {
  const ImageReader& image = m_Image;
  int64_t entry = begin;
  for (int32_t i = 0; i < count; ++i) {
    if (!ImageReader::Inside(entry, kEntryHeader, begin, end)) return false;
    const int e = static_cast<int>(entry);
    const int32_t entrySize = image.I32(e);
    if (entrySize < kEntryHeader || !ImageReader::Inside(e, entrySize, begin, end)) return false;
    entry += entrySize;
    Jx_XString text;
    if (image.I32(e + 8) != kNone) {
      text = image.Text(e + kEntryHeader, entrySize - kEntryHeader, true);
      if (!text.HasBlock()) return false;
    }
    if (Jx_CSSData::AppendEntry(pool, first, text, noCase) < 0) return false;
  }
  return !filled || entry == end;
}
