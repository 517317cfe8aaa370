// Test helpers that build style sheets without the style-sheet parser: rules
// from a small selector notation, and flat sheet images byte by byte.
#ifndef CSS_SHEET_UTIL_H
#define CSS_SHEET_UTIL_H

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "css/jx_cssdata.h"
#include "css/jx_cssfont.h"

// Adds a rule of block `kind` whose selectors are written as in CSS, comma
// separated: elements split by blanks, classes joined with "." ("A B.c",
// ".x", "*"). The specificity is what the selector syntax gives: ten per
// part and per nested compound, less nine per star, ten more with a status.
inline JX_CSS_RULE* AddTestRule(Jx_CSSData* sheet, const std::u16string& selectors, int kind = JX_CSS_BLOCK_GENERAL,
                                uint32_t status = 0) {
  JX_CSS_RULE* rule = sheet->AddRule();
  if (!rule) return nullptr;
  size_t start = 0;
  // The bound is inclusive so that an empty piece still makes a selector: "A," gives two, the
  // second without parts. After the last piece start is size + 1, which ends the loop.
  while (start <= selectors.size()) {
    size_t comma = selectors.find(u',', start);
    std::u16string text = selectors.substr(start, comma == std::u16string::npos ? std::u16string::npos : comma - start);
    start = comma == std::u16string::npos ? selectors.size() + 1 : comma + 1;
    JX_CSS_SELECTOR* selector = sheet->AddSelector(rule);
    int parts = 0, stars = 0, nesting = 0, compound = 0;
    size_t i = 0;
    JX_CSS_SELPART* previous = nullptr;
    bool continues = false;
    while (i < text.size()) {
      if (text[i] == u' ') {
        ++i;
        continue;
      }
      // Only a mark at the start of a compound is kept as the part's type: ".x" is stored with
      // type '.', while the c of "B.c" has type 'n' and the continues flag.
      uint8_t type = 'n';
      if (text[i] == u'.' || text[i] == u'#') type = static_cast<uint8_t>(text[i++]);
      size_t end = i;
      while (end < text.size() && text[end] != u' ' && text[end] != u'.') ++end;
      std::u16string name = text.substr(i, end - i);
      if (!name.empty() && name[0] == u'*') ++stars;
      // The status goes to the leftmost part alone; the selector itself gets it too, after the
      // loop.
      JX_CSS_SELPART* part = sheet->AddPart(selector, name.c_str(), type, parts == 0 ? status : 0, continues ? 1 : 0);
      // The link is stored on the left-hand part, and it is known only now that its right
      // neighbour has been read.
      if (previous) previous->combinator = continues ? JX_CSS_COMB_CLASS : JX_CSS_COMB_DESCENDANT;
      ++parts;
      continues = end < text.size() && text[end] == u'.';
      // Each class joined on after a blank adds the number of blanks passed so far. A compound at
      // the very start adds nothing, as nesting is still 0.
      if (continues) {
        if (nesting > 0) compound += nesting;
      } else if (end < text.size()) {
        ++nesting;
      }
      previous = part;
      // A joining dot is stepped over here, so the next round starts on the class name itself.
      i = continues ? end + 1 : end;
    }
    selector->status = status;
    // "A B.c" has 3 parts and one nested compound: 10 * (1 + 3) = 40. "A.b" gives 20, and "*"
    // gives 10 - 9 = 1.
    selector->specificity = static_cast<int16_t>(10 * (compound + parts) - 9 * stars + (status ? 10 : 0));
  }
  sheet->CreateDeclBlock(rule, kind);
  return rule;
}

// Writes a flat sheet image.
class FlatImageWriter {
 public:
  // One name in a selector. An empty name with hasName true is still written, as a bare
  // terminator, and differs from no name at all.
  struct Part {
    std::u16string name;  // empty with hasName false: no name
    uint8_t combinator = 'n';
    uint8_t type = 'n';
    uint32_t status = 0;
    bool hasName = true;
  };
  struct Selector {
    std::vector<Part> parts;  // left to right; written rightmost first
    int16_t specificity = 10;
    uint32_t status = 0;
  };
  struct Decl {
    // Index into the block's slot table; a declaration whose slot is at or past slotCount is not
    // written.
    int slot;
    std::vector<uint8_t> record;  // the whole declaration record
  };
  struct Rule {
    std::vector<Selector> selectors;
    int32_t kind = JX_CSS_BLOCK_GENERAL;
    // Number of 8-byte entries in the slot table, written whether or not they are used.
    uint16_t slotCount = 21;
    std::vector<Decl> decls;
  };

  std::vector<Rule> rules;
  std::vector<std::u16string> fonts;
  std::vector<std::u16string> images;

  // The three areas are built first because the header holds their sizes. They follow the 120
  // header bytes in the order rules, fonts, images, and header bytes not set here stay zero.
  std::vector<uint8_t> Write() const {
    std::vector<uint8_t> out(120, 0);
    std::vector<uint8_t> ruleArea, fontArea, imageArea;
    for (const Rule& r : rules) WriteRule(r, ruleArea);
    for (const std::u16string& f : fonts) WriteEntry(f, fontArea);
    for (const std::u16string& i : images) WriteEntry(i, imageArea);
    Put32(out, 64, Jx_CSSData::kHeaderTag);
    Put32(out, 68, static_cast<int32_t>(rules.size()));
    // An image without rules is marked by -1 here, not by a size of 0.
    Put32(out, 72, rules.empty() ? -1 : static_cast<int32_t>(ruleArea.size()));
    Put32(out, 80, static_cast<int32_t>(fonts.size()));
    Put32(out, 88, static_cast<int32_t>(fontArea.size()));
    Put32(out, 96, static_cast<int32_t>(images.size()));
    out.insert(out.end(), ruleArea.begin(), ruleArea.end());
    out.insert(out.end(), fontArea.begin(), fontArea.end());
    out.insert(out.end(), imageArea.begin(), imageArea.end());
    return out;
  }

  // A declaration record of the property with the value's bytes.
  template <class Info>
  static std::vector<uint8_t> Record(int property, const Info& value) {
    // The value is copied byte for byte, so Info must be a plain record that fits between the
    // property's value offset and its record size.
    std::vector<uint8_t> r(static_cast<size_t>(JxCSSDeclSize(property)), 0);
    Put32(r, 0, static_cast<int32_t>(r.size()));
    Put32(r, 4, property);
    Put32(r, 8, 1);
    std::memcpy(r.data() + JxCSSDeclValueOffset(property), &value, sizeof(Info));
    return r;
  }

  // Overwrites bytes that must already exist and never grows the vector. memcpy allows any
  // alignment and writes the host's byte order.
  static void Put32(std::vector<uint8_t>& v, size_t at, int32_t x) { std::memcpy(v.data() + at, &x, 4); }
  static void Put16(std::vector<uint8_t>& v, size_t at, uint16_t x) { std::memcpy(v.data() + at, &x, 2); }

 private:
  static void Append(std::vector<uint8_t>& to, const std::vector<uint8_t>& from) {
    to.insert(to.end(), from.begin(), from.end());
  }

  // Writes a 24-byte head, the selectors, then the declaration block. Every piece starts with its
  // own total size, which is filled in only once its content has been appended.
  static void WriteRule(const Rule& r, std::vector<uint8_t>& out) {
    std::vector<uint8_t> selectors, block(32, 0);
    for (const Selector& s : r.selectors) {
      std::vector<uint8_t> sel(32, 0);
      // Parts go out from the right: "A B.c" is stored as c, B, A.
      for (auto p = s.parts.rbegin(); p != s.parts.rend(); ++p) {
        std::vector<uint8_t> part(24, 0);
        part[4] = p->combinator;
        part[5] = p->type;
        Put32(part, 8, static_cast<int32_t>(p->status));
        if (p->hasName) {
          for (char16_t c : p->name) part.push_back(static_cast<uint8_t>(c)), part.push_back(static_cast<uint8_t>(c >> 8));
          part.push_back(0), part.push_back(0);  // where the end marker points
          // The field holds the terminator's offset less 17: for "ab" the terminator is at 24 + 4
          // = 28 and the field holds 11.
          Put32(part, 16, static_cast<int32_t>(24 + 2 * p->name.size() - 17));
        } else {
          Put32(part, 16, -1);
        }
        Put32(part, 0, static_cast<int32_t>(part.size()));
        Append(sel, part);
      }
      Put32(sel, 0, static_cast<int32_t>(sel.size()));
      Put32(sel, 4, static_cast<int32_t>(s.status));
      Put16(sel, 8, static_cast<uint16_t>(s.specificity));
      Put16(sel, 10, static_cast<uint16_t>(s.parts.size()));
      Put32(sel, 16, s.parts.empty() ? -1 : 0);
      Append(selectors, sel);
    }
    Put32(block, 8, r.kind);
    Put16(block, 12, r.slotCount);
    // The table comes before all records: with 21 slots the first record starts at 32 + 168 = 200.
    block.resize(32 + 8 * size_t{r.slotCount}, 0);
    // Going by slot puts the records in slot order, whatever the order of decls, so that the sizes
    // in the table can be added up to find each one.
    for (int slot = 0; slot < r.slotCount; ++slot) {
      for (const Decl& d : r.decls) {
        if (d.slot != slot) continue;
        Put32(block, 32 + 8 * static_cast<size_t>(slot), static_cast<int32_t>(d.record.size()));
        Append(block, d.record);
      }
    }
    Put32(block, 0, static_cast<int32_t>(block.size()));
    std::vector<uint8_t> rule(24, 0);
    Put32(rule, 4, static_cast<int32_t>(r.selectors.size()));
    // With this size the block is found at 24 bytes plus the selectors.
    Put32(rule, 8, static_cast<int32_t>(selectors.size()));
    Append(rule, selectors);
    Append(rule, block);
    Put32(rule, 0, static_cast<int32_t>(rule.size()));
    Append(out, rule);
  }

  // An entry is a 16-byte head with the total size, the UTF-16LE text and a terminator: "ab" takes
  // 16 + 4 + 2 = 22 bytes.
  static void WriteEntry(const std::u16string& text, std::vector<uint8_t>& out) {
    std::vector<uint8_t> entry(16, 0);
    for (char16_t c : text) entry.push_back(static_cast<uint8_t>(c)), entry.push_back(static_cast<uint8_t>(c >> 8));
    entry.push_back(0), entry.push_back(0);
    Put32(entry, 0, static_cast<int32_t>(entry.size()));
    Append(out, entry);
  }
};

#endif  // CSS_SHEET_UTIL_H
