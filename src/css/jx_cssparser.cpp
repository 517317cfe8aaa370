/*
 * Turns CSS text into the rules of a Jx_CSSData. Bytes are decoded to UTF-16 and handed to a
 * scanner that moves one cursor forward through sheet, rule, selector, part, block and
 * declaration, each level leaving the cursor where its caller goes on. A negative code from any
 * level ends the parse, whereas an unknown property or a refused value is passed over. One
 * property table serves both the scanner, which takes from it the value parser and the block kinds
 * allowed, and the lookup of property numbers by name.
 */
#include "css/jx_cssparser.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <string>
#include <string_view>

#include "basic/jx_ascii.h"
#include "css/jx_cssalign.h"
#include "css/jx_cssbackground.h"
#include "css/jx_cssborder.h"
#include "css/jx_csscolor.h"
#include "css/jx_cssdata.h"
#include "css/jx_cssfont.h"
#include "css/jx_cssimage.h"
#include "css/jx_cssnumber.h"
#include "css/jx_cssshadow.h"
#include "css/jx_cssstatus.h"
#include "css/jx_csstextbox.h"

namespace {

// Sets the upper 16 bits, which makes the code negative and so stops each loop above; the low half
// tells where. Error(kPseudo) is 0xFFFF1240.
constexpr int32_t Error(int state) { return static_cast<int32_t>(0xFFFF0000u | static_cast<uint32_t>(state)); }

// States of the scanner (the low 16 bits of its codes).
enum : int {
  kCommentBody = 0x120,
  kCommentStar = 0x12F,
  kCommentSingle = 0x130,
  kCommentAfterSingle = 0x131,
  kCommentDouble = 0x140,
  kCommentAfterDouble = 0x141,
  kSelector = 0x1100,
  kSelectorName = 0x1110,
  kSelectorId = 0x1120,
  kPartName = 0x1130,
  kPartCombinator = 0x1140,
  kPartBlank = 0x1150,
  kSelectorStar = 0x1160,
  kAttribute = 0x1200,
  kPseudo = 0x1240,
  kPartClass = 0x1250,
  kBlock = 0x1300,
  kDeclaration = 0x1310,
};

constexpr bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
constexpr bool IsLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
// The star counts as a name character, so the "*" selector is stored as a part named "*".
constexpr bool IsNameChar(char16_t c) { return IsDigit(c) || IsLetter(c) || c == u'*' || c == u'-' || c == u'_'; }

// ------------------------------------------------------------ properties

template <class Info>
int ParseInto(JX_CSS_DECL* decl, JxCSSParseFn<Info> parse, const Jx_XString& value, Jx_CSSData* sheet,
              short sheetRef) {
  // The value record lies inside the declaration, so the parser writes in place and needs no copy
  // afterwards.
  return parse(*JxCSSDeclValue<Info>(decl), value, sheet, sheetRef, JX_CSS_SEPARATOR_SHEET, 0);
}

using PropertyParser = int (*)(JX_CSS_DECL*, const Jx_XString&, Jx_CSSData*, short);

// Makes one plain function per record type and parser, all with the same signature, so that the
// table can hold parsers of different records in one pointer type.
template <class Info, JxCSSParseFn<Info> Parse>
int Parser(JX_CSS_DECL* decl, const Jx_XString& value, Jx_CSSData* sheet, short sheetRef) {
  return ParseInto<Info>(decl, Parse, value, sheet, sheetRef);
}

// Kinds become bits so that an entry can allow several: K(1) | K(2) | K(4) is 2 + 4 + 16 = 22.
constexpr unsigned K(int kind) { return 1u << kind; }
constexpr unsigned kAllKinds = K(1) | K(2) | K(3) | K(4) | K(5);

// An entry with declared 0 and no parser is known by name and number only; in a block its
// declaration is skipped. `number` and `declared` differ for "icon" alone.
struct Property {
  const char16_t* name;
  int number;            // for _GetCSSPropType
  int declared;          // the number a sheet stores (0: not declarable)
  PropertyParser parse;
  unsigned kinds;        // the block kinds that hold it
};

// Sorted by nothing in particular: short, scanned in order.
const Property kProperties[] = {
    {u"color", JX_CSS_PROP_COLOR, JX_CSS_PROP_COLOR, Parser<JX_CSS_COLOR_INFO, _ParseCSSValueColor>, K(1)},
    {u"font", JX_CSS_PROP_FONT, JX_CSS_PROP_FONT, Parser<JX_CSS_FONT_INFO, _ParseCSSValueFont>, K(1)},
    {u"background", JX_CSS_PROP_BACKGROUND, JX_CSS_PROP_BACKGROUND,
     Parser<JX_CSS_BACKGROUND_INFO, _ParseCSSValueBackground>, K(1)},
    {u"border", JX_CSS_PROP_BORDER, JX_CSS_PROP_BORDER, Parser<JX_CSS_BORDER_INFO, _ParseCSSValueBorder>, K(1)},
    {u"padding", JX_CSS_PROP_PADDING, JX_CSS_PROP_PADDING, Parser<JX_CSS_PADDING_INFO, _ParseCSSValuePadding>,
     K(1) | K(2) | K(4)},
    {u"text-align", JX_CSS_PROP_TEXT_ALIGN, JX_CSS_PROP_TEXT_ALIGN,
     Parser<JX_CSS_TEXTALIGN_INFO, _ParseCSSValueTextAlign>, kAllKinds},
    {u"vertical-align", JX_CSS_PROP_VERT_ALIGN, JX_CSS_PROP_VERT_ALIGN,
     Parser<JX_CSS_VERTALIGN_INFO, _ParseCSSValueVertAlign>, kAllKinds},
    {u"border-radius", JX_CSS_PROP_BORDER_RADIUS, JX_CSS_PROP_BORDER_RADIUS,
     Parser<JX_CSS_BORDERROUND_INFO, _ParseCSSValueBorderRound>, K(1)},
    {u"box-shadow", JX_CSS_PROP_BOX_SHADOW, JX_CSS_PROP_BOX_SHADOW,
     Parser<JX_CSS_BOXSHADOW_INFO, _ParseCSSValueBoxShadow>, K(1)},
    {u"opacity", JX_CSS_PROP_OPACITY, JX_CSS_PROP_OPACITY, Parser<JX_CSS_OPACITY_INFO, _ParseCSSValueOpacity>,
     K(1)},
    {u"cursor", JX_CSS_PROP_CURSOR, JX_CSS_PROP_CURSOR, Parser<JX_CSS_CURSOR_INFO, _ParseCSSValueCursor>, K(1)},
    {u"edge", JX_CSS_PROP_EDGE, JX_CSS_PROP_EDGE, Parser<JX_CSS_BGEDGE_INFO, _ParseCSSValueBgEdge>, K(1)},
    {u"line-height", JX_CSS_PROP_LINE_HEIGHT, JX_CSS_PROP_LINE_HEIGHT,
     Parser<JX_CSS_LINEHEIGHT_INFO, _ParseCSSValueLineHeight>, K(1)},
    {u"letter-spacing", JX_CSS_PROP_LETTER_SPACING, JX_CSS_PROP_LETTER_SPACING,
     Parser<JX_CSS_LETTERSPACE_INFO, _ParseCSSValueLetterSpace>, K(1)},
    // Word spacing shares the letter-spacing record and parser.
    {u"word-spacing", JX_CSS_PROP_WORD_SPACING, JX_CSS_PROP_WORD_SPACING,
     Parser<JX_CSS_LETTERSPACE_INFO, _ParseCSSValueLetterSpace>, K(1)},
    {u"text-decoration", JX_CSS_PROP_TEXT_DECORATION, JX_CSS_PROP_TEXT_DECORATION,
     Parser<JX_CSS_TEXTDECORATE_INFO, _ParseCSSValueTextDecorate>, K(1) | K(2) | K(4) | K(5)},
    {u"word-wrap", JX_CSS_PROP_WORD_WRAP, JX_CSS_PROP_WORD_WRAP, Parser<JX_CSS_WORDWRAP_INFO, _ParseCSSValueWordWrap>,
     K(1) | K(2) | K(4) | K(5)},
    {u"icon-position", JX_CSS_PROP_ICON_POSITION, JX_CSS_PROP_ICON_POSITION,
     Parser<JX_CSS_ICONALIGN_INFO, _ParseCSSValueIconAlign>, K(4)},
    // A contents-box rule stores its icon under 48; the scene graph names it 49.
    {u"icon", 49, JX_CSS_PROP_ICON_IMAGE, Parser<JX_CSS_IMAGE_INFO, _ParseCSSValueImage>, K(4)},
    {u"text-padding", 784, 0, nullptr, 0},
    {u"margin", 1024, 0, nullptr, 0},
};

// The name without a vendor prefix ("-drov-color" is "color").
const Property* FindProperty(const char16_t* name, int length) {
  // Cuts exactly six characters, the length of "-drov-", without looking at the other five.
  // "-drov-color" has 11 and leaves the 5 of "color"; a length above 6 ensures that at least one
  // remains.
  if (length > 6 && name[0] == u'-') {
    name += 6;
    length -= 6;
  }
  // Measured once, on the first call. Equal length is required because the comparison is bounded
  // by the name's length: without it "border" could match "border-radius".
  static const auto lengths = [] {
    std::array<int, std::size(kProperties)> n{};
    for (size_t i = 0; i < n.size(); ++i) n[i] = static_cast<int>(std::char_traits<char16_t>::length(kProperties[i].name));
    return n;
  }();
  // Needs a name of at least one character; both callers turn empty names away first. Table names
  // must be lower case, since only the searched name's first letter is folded.
  const char16_t first = JxToLowerAscii(name[0]);
  for (size_t i = 0; i < lengths.size(); ++i) {
    const Property& p = kProperties[i];
    if (lengths[i] == length && p.name[0] == first && jx_wcsnicmp(name, p.name, static_cast<size_t>(length)) == 0)
      return &p;
  }
  return nullptr;
}

// The block kind that the last selector of rule r asks for.
int BlockKind(Jx_CSSData* sheet, int r) {
  const int selectors = sheet->GetSelectorCount(r);
  if (selectors <= 0) return JX_CSS_BLOCK_GENERAL;
  // Only the last selector counts: "p, drovinput" makes an input block, "drovinput, p" a general
  // one.
  const int s = selectors - 1;
  const int parts = sheet->GetPartCount(r, s);
  if (parts <= 0) return JX_CSS_BLOCK_GENERAL;
  const JX_CSS_SELPART* part = sheet->GetPartFromRight(r, s, 0);
  // In "drovinput.big" the last part is "big", which continues the part before it, so the element
  // name is one step to the left.
  if (part->continues && parts >= 2) part = sheet->GetPartFromRight(r, s, 1);
  const char16_t* name = part->name;
  // The tests run left to right and stop at the first mismatch, so a name shorter than four
  // characters is not read past its terminator. Upper case does not match.
  if (!name || name[0] != u'd' || name[1] != u'r' || name[2] != u'o' || name[3] != u'v') return JX_CSS_BLOCK_GENERAL;
  const std::u16string_view rest(name + 4);
  if (rest == u"contentsbox") return JX_CSS_BLOCK_CONTENTSBOX;
  if (rest == u"iconitem") return JX_CSS_BLOCK_ICONITEM;
  if (rest == u"input" || rest == u"textarea") return JX_CSS_BLOCK_INPUT;
  if (rest == u"textitem") return JX_CSS_BLOCK_TEXTITEM;
  return JX_CSS_BLOCK_GENERAL;
}

// ------------------------------------------------------------ scanner

class Scanner {
 public:
  Scanner(Jx_CSSData* sheet, const char16_t* begin, const char16_t* end, short sheetRef)
      : m_Sheet(sheet), m_Cur(begin), m_End(end), m_SheetRef(sheetRef) {}

  int Sheet();
  // Static, working on a cursor passed in, so that the public skip functions can use it without a
  // scanner or a sheet.
  static int Comment(const char16_t*& cur, const char16_t* end);
  static int Space(const char16_t*& cur, const char16_t* end) {
    while (cur < end && (*cur == u' ' || *cur == u'\t' || *cur == u'\n' || *cur == u'\r')) ++cur;
    return cur < end ? 0 : JX_CSS_PARSE_END;
  }

 private:
  bool AtEnd() const { return m_Cur >= m_End; }
  int Rule(JX_CSS_RULE* rule);
  int Selector(JX_CSS_SELECTOR* selector, int& specificity);
  int Part(JX_CSS_SELECTOR* selector, int state, int continues);
  int Attribute(uint32_t& status);
  int Pseudo(uint32_t& status);
  int Block(Jx_CSSDeclBlock* block);
  int Declaration(Jx_CSSDeclBlock* block);

  Jx_CSSData* m_Sheet;
  const char16_t* m_Cur;
  const char16_t* m_End;
  short m_SheetRef;
  Jx_XString m_Name;  // reused for part names
};

int Scanner::Comment(const char16_t*& cur, const char16_t* end) {
  if (cur >= end || *cur != u'/') return JX_CSS_PARSE_ERR_NULL;
  if (cur + 1 >= end || cur[1] != u'*') return JX_CSS_PARSE_ERR_SLASH;
  const char16_t* p = cur + 2;
  int state = kCommentBody;
  for (; p < end; ++p) {
    const char16_t c = *p;
    switch (state) {
      case kCommentSingle:
        if (c == u'\'') state = kCommentAfterSingle;
        continue;
      case kCommentDouble:
        if (c == u'"') state = kCommentAfterDouble;
        continue;
      case kCommentStar:
        if (c == u'/') {
          cur = p + 1;
          return JX_CSS_PARSE_COMMENT;
        }
        break;
      default:
        break;
    }
    if (c == u'\'') state = kCommentSingle;
    else if (c == u'"') state = kCommentDouble;
    else if (c == u'*') state = kCommentStar;
    else state = kCommentBody;
  }
  cur = p;
  // The code names the state in which the text ran out; inside a quote it is the state after that
  // quote, such as 0xFFFF0131 for a single one.
  return Error(state == kCommentSingle ? kCommentAfterSingle : state == kCommentDouble ? kCommentAfterDouble : state);
}

int Scanner::Sheet() {
  int code = 0;
  while (!AtEnd() && code >= 0) {
    const char16_t c = *m_Cur;
    if (c == u' ' || c == u'\t' || c == u'\n' || c == u'\r') {
      code = Space(m_Cur, m_End);
    } else if (c == u'/') {
      code = Comment(m_Cur, m_End);
    } else {
      // The rule is in the sheet before its text is read and stays there if reading fails;
      // CreateSheet then discards the whole sheet.
      JX_CSS_RULE* rule = m_Sheet->AddRule();
      code = rule ? Rule(rule) : JX_CSS_PARSE_ERR_MEMORY;
    }
  }
  return code;
}

int Scanner::Rule(JX_CSS_RULE* rule) {
  int selectors = 0;
  while (!AtEnd()) {
    const char16_t c = *m_Cur;
    if (c == u' ' || c == u'\t' || c == u'\n' || c == u'\r') {
      Space(m_Cur, m_End);
    } else if (c == u',') {
      // Commas are just stepped over, so an empty place in the list, as in "a,,b {", adds no
      // selector.
      ++m_Cur;
      Space(m_Cur, m_End);
    } else if (c == u'/') {
      const int code = Comment(m_Cur, m_End);
      if (code < 0) return code;
    } else if (c == u'{') {
      if (selectors == 0) return JX_CSS_PARSE_ERR_SELECTOR;
      // The selectors must be complete by now, because they decide the kind of block. The index
      // works because Sheet has just added this rule as the last one.
      Jx_CSSDeclBlock* block = m_Sheet->CreateDeclBlock(rule, BlockKind(m_Sheet, m_Sheet->GetRuleCount() - 1));
      if (!block) return JX_CSS_PARSE_ERR_MEMORY;
      return Block(block);
    } else {
      JX_CSS_SELECTOR* selector = m_Sheet->AddSelector(rule);
      if (!selector) return JX_CSS_PARSE_ERR_MEMORY;
      int specificity = 0;
      const int code = Selector(selector, specificity);
      if (code < 0) return code;
      ++selectors;
    }
  }
  // Reached when the text ends after the selectors without a "{".
  return JX_CSS_PARSE_ERR_NO_BLOCK;
}

int Scanner::Selector(JX_CSS_SELECTOR* selector, int& specificity) {
  // `parts` counts the parts, `nesting` the steps from one compound to the next, and `compound`
  // adds up the nesting depth whenever a class is attached. A star lowers `nesting` by one.
  // `continues` marks the next part as attached to the one before.
  int nesting = 0, compound = 0, stars = 0, parts = 0, continues = 0;
  int code = 0;
  while (code >= 0) {
    if (AtEnd()) {
      code = JX_CSS_PARSE_END;
      break;
    }
    const char16_t c = *m_Cur;
    int state;
    if (c == u'#') {
      state = kSelectorId;
      ++m_Cur;
    } else if (c == u'.') {
      state = kPartName;
      ++m_Cur;
    } else if (IsDigit(c) || IsLetter(c)) {
      state = kSelectorName;
    } else if (c == u'*') {
      ++stars;
      --nesting;
      state = kSelectorStar;
    } else {
      code = JX_CSS_PARSE_ERR_SELECTOR;
      break;
    }
    code = Part(selector, state, continues);
    ++parts;
    continues = 0;
    if (code == JX_CSS_PARSE_SELECTOR_END || code == JX_CSS_PARSE_END) break;
    if (code == JX_CSS_PARSE_PART_END) {
      ++nesting;
    } else if (code == JX_CSS_PARSE_PART_CLASS) {
      // "ul li.a" has nesting 1 when the class comes, so its specificity is 10 * (1 + 3) = 40;
      // "div.a" has nesting 0 and gets 20. A lone "*" gets 10 - 9 = 1.
      if (nesting > 0) compound += nesting;
      continues = 1;
    }
  }
  if (code < 0) return code;

  // Specificity: ten per part and per compound level, less nine per star,
  // and ten more for a state.
  int64_t spec = 10 * (static_cast<int64_t>(compound) + parts) - 9 * static_cast<int64_t>(stars);
  selector->status = 0;
  const int partCount = selector->partCount;
  // The selector takes the state of its leftmost part that has one, and the ten are added once:
  // "a:hover" gets 20 if the state is known.
  for (int k = 0; k < partCount; ++k) {
    const JX_CSS_SELPART* part = selector->parts[k];
    if (part->status) {
      selector->status = part->status;
      spec += 10;
      break;
    }
  }
  // The sum is kept in 64 bits and limited to what the 16-bit field can hold; a plain cast could
  // turn a large value negative.
  specificity = static_cast<int>(std::clamp<int64_t>(spec, INT16_MIN, INT16_MAX));
  selector->specificity = static_cast<int16_t>(specificity);
  return AtEnd() ? JX_CSS_PARSE_END : code;
}

int Scanner::Part(JX_CSS_SELECTOR* selector, int state, int continues) {
  // The type follows from the sign that Selector has already stepped over; a star part gets the
  // type of a plain name.
  const uint8_t type = state == kSelectorId ? '#' : state == kPartName ? '.' : 'n';
  uint8_t combinator = JX_CSS_COMB_NONE;
  uint32_t status = 0;
  const char16_t* nameStart = m_Cur;
  m_Name.Empty();
  int code = 0;
  // Name characters run by run, so that attribute and state text stays out.
  auto flushName = [&] {
    if (m_Cur > nameStart) m_Name.Append(nameStart, static_cast<int>(m_Cur - nameStart));
  };
  while (code == 0) {
    if (AtEnd()) {
      flushName();
      code = JX_CSS_PARSE_END;
      break;
    }
    const char16_t c = *m_Cur;
    if (IsNameChar(c)) {
      ++m_Cur;
      continue;
    }
    flushName();
    if (c == u'\n' || c == u'\r') {
      ++m_Cur;
    } else if (c == u' ' || c == u'\t') {
      Space(m_Cur, m_End);
      while (!AtEnd() && *m_Cur == u'/') {
        const int r = Comment(m_Cur, m_End);
        // Both codes are negative, so the result is too, while the low halves mix: an unclosed
        // comment ending in a star gives 0x1150 | 0x012F = 0x117F.
        if (r < 0) return Error(kPartBlank) | r;
        Space(m_Cur, m_End);
      }
      if (AtEnd()) {
        code = JX_CSS_PARSE_END;
        break;
      }
      const char16_t d = *m_Cur;
      if (d == u'+' || d == u'=' || d == u'>' || d == u'[' || d == u']' || d == u'}') return JX_CSS_PARSE_ERR_AFTER_BLANK;
      if (d == u'{' || d == u',') {
        // A blank before the block or before the next selector of a list.
        combinator = JX_CSS_COMB_NONE;
        code = JX_CSS_PARSE_SELECTOR_END;
      } else {
        // The blank is known to join two parts only once the next character has been seen. The
        // combinator goes on the left part: in "ul li{" the "ul" is marked descendant and "li" has
        // none.
        combinator = JX_CSS_COMB_DESCENDANT;
        code = JX_CSS_PARSE_PART_END;
      }
    } else if (c == u'#' || c == u'+' || c == u'>') {
      // The cursor stays on the sign, because Selector reads it to choose the type of the next
      // part.
      combinator = static_cast<uint8_t>(c);
      code = JX_CSS_PARSE_PART_END;
    } else if (c == u',' || c == u'{') {
      code = JX_CSS_PARSE_SELECTOR_END;
    } else if (c == u'.') {
      combinator = JX_CSS_COMB_CLASS;
      code = JX_CSS_PARSE_PART_CLASS;
    } else if (c == u':') {
      // Does not end the part: the code stays 0 on success, so a further state, an attribute or
      // the end of the selector can follow.
      code = Pseudo(status);
    } else if (c == u'[') {
      code = Attribute(status);
    } else {
      return Error(kPartName);
    }
    // Starts the next run behind what was just read; otherwise "a:hover" would be stored with the
    // name "a:hover" instead of "a".
    nameStart = m_Cur;
  }
  if (code < 0) return code;
  // A selector longer than a selector can hold is malformed, not a lack of
  // memory.
  if (selector->partCount >= Jx_CSSData::kMaxSelectorParts) return JX_CSS_PARSE_ERR_SELECTOR;
  // A part without name characters gets a null name, which BlockKind tests for.
  JX_CSS_SELPART* part = m_Sheet->AddPart(selector, m_Name.IsEmpty() ? nullptr : m_Name.GetData(), type, status,
                                          continues);
  if (!part) return JX_CSS_PARSE_ERR_MEMORY;
  part->combinator = combinator;
  return code;
}

int Scanner::Attribute(uint32_t& status) {
  while (!AtEnd() && *m_Cur == u'[') ++m_Cur;
  Space(m_Cur, m_End);
  const char16_t* name = m_Cur;
  while (!AtEnd() && IsNameChar(*m_Cur)) ++m_Cur;
  // "status" and its kin replace the built-in states; any other name
  // ("userstatus") the user states.
  const bool statusName = m_Cur > name && *name == u's';
  while (!AtEnd() && *m_Cur != u'=') ++m_Cur;
  if (AtEnd()) return JX_CSS_PARSE_ERR_ATTRIBUTE;
  ++m_Cur;
  Space(m_Cur, m_End);
  const char16_t* value = m_Cur;
  while (!AtEnd() && *m_Cur != u']') ++m_Cur;
  if (AtEnd()) return JX_CSS_PARSE_ERR_ATTRIBUTE;
  // The quotes around the value are taken off before the states are looked up, and Adopt takes
  // over the string made for that.
  const Jx_XString text =
      Jx_XString::Adopt(Jx_XStrHeap::CreateUnQuoteStr(value, static_cast<int>(m_Cur - value)));
  ++m_Cur;
  const uint32_t mask = static_cast<uint32_t>(_GetCSSStatusMask(text, 1, u" "));
  const uint32_t kept = statusName ? 0xC0FFFFFFu : mask <= 0xFFFFFEu ? 0xFF000000u : 0x3F000000u;
  // The status gathered so far in this part is an input here, so an attribute after a state is
  // combined with it.
  status = static_cast<uint32_t>(
      JxCSSMergeStatus(static_cast<int32_t>(status), static_cast<int32_t>(mask), kept));
  return 0;
}

int Scanner::Pseudo(uint32_t& status) {
  const char16_t* first = nullptr;
  bool list = false;
  while (!AtEnd() && *m_Cur == u':') {
    ++m_Cur;
    const char16_t* piece = m_Cur;
    while (!AtEnd() && IsNameChar(*m_Cur)) ++m_Cur;
    // A colon must be followed by a name, so "a:{" and "a::x" both end the parse.
    if (m_Cur == piece) return Error(kPseudo);
    if (first) list = true;
    else first = piece;
  }
  // A chain is looked up as one text: "a:hover:focus" gives "hover:focus", read as a list split at
  // the colons. Lower-casing makes ":HOVER" equal to ":hover".
  Jx_XString text(first, static_cast<int>(m_Cur - first));
  text.MakeLower();
  status = static_cast<uint32_t>(_GetCSSStatusMask(text, list ? 1 : 0, u":"));
  return 0;
}

int Scanner::Block(Jx_CSSDeclBlock* block) {
  while (!AtEnd()) {
    const char16_t c = *m_Cur;
    if (c == u' ' || c == u'\t' || c == u'\n' || c == u'\r') {
      Space(m_Cur, m_End);
    } else if (c == u'/') {
      const int code = Comment(m_Cur, m_End);
      if (code < 0) return code;
    } else if (c == u'{') {
      // Rule leaves the cursor on the opening brace, so the first pass through the loop takes it
      // here.
      ++m_Cur;
    } else if (c == u'}') {
      ++m_Cur;
      return AtEnd() ? JX_CSS_PARSE_END : JX_CSS_PARSE_BLOCK_END;
    } else {
      const int code = Declaration(block);
      if (code < 0) return code;
    }
  }
  return JX_CSS_PARSE_ERR_BLOCK;
}

int Scanner::Declaration(Jx_CSSDeclBlock* block) {
  const char16_t* name = m_Cur;
  while (!AtEnd() && *m_Cur != u':' && *m_Cur != u'}') ++m_Cur;
  // Ends the whole parse, not just this declaration: "{color}" is an error, while an unknown name
  // with a colon is merely skipped.
  if (AtEnd() || *m_Cur == u'}') return JX_CSS_PARSE_ERR_NO_COLON;
  const char16_t* nameEnd = m_Cur++;
  const char16_t* value = m_Cur;
  char16_t quote = 0;
  for (;; ++m_Cur) {
    if (AtEnd()) return JX_CSS_PARSE_ERR_VALUE;
    const char16_t c = *m_Cur;
    // Tested before the quotes, so a ";" ends the value even inside them. A "}" within quotes
    // belongs to the value, as in "url('a}b')".
    if (c == u';') break;
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == u'\'' || c == u'"') {
      quote = c;
    } else if (c == u'}') {
      break;
    }
  }
  const char16_t* valueEnd = m_Cur;
  // Only the semicolon is consumed; a closing brace is left for Block, which ends on it.
  if (*m_Cur == u';') ++m_Cur;

  auto trim = [](const char16_t*& b, const char16_t*& e) {
    while (b < e && (*b == u' ' || *b == u'\t' || *b == u'\n' || *b == u'\r')) ++b;
    while (e > b && (e[-1] == u' ' || e[-1] == u'\t' || e[-1] == u'\n' || e[-1] == u'\r')) --e;
  };
  trim(name, nameEnd);
  trim(value, valueEnd);
  if (name == nameEnd) return 0;
  const Property* p = FindProperty(name, static_cast<int>(nameEnd - name));
  // Returning 0 lets the block go on with its next declaration. This covers names not in the
  // table, "margin" and "text-padding", and properties that the block's kind does not hold.
  if (!p || !p->parse || !(p->kinds & K(block->kind))) return 0;
  JX_CSS_DECL* decl = m_Sheet->GetOrCreateDecl(block, p->declared);
  if (!decl) return 0;
  const Jx_XString text(value, static_cast<int>(valueEnd - value));
  decl->result = p->parse(decl, text, m_Sheet, m_SheetRef);
  // The property number is stored even when the value was refused; result 0 and size 0 then mark
  // the entry as having no value.
  decl->property = p->declared;
  decl->size = decl->result ? JxCSSDeclSize(p->declared) : 0;
  return 0;
}

const char16_t* Terminator(const char16_t* text) {
  while (*text) ++text;
  return text;
}

}  // namespace

int Jx_CSSParser::ParseSheet(Jx_CSSData* sheet, const char16_t* text, int length, short sheetRef) {
  if (!sheet || !text) return JX_CSS_PARSE_ERR_NULL;
  // A negative length means that the text is terminated; otherwise the scanner stops at the count
  // and needs no terminator.
  const char16_t* end = length < 0 ? Terminator(text) : text + length;
  Scanner scanner(sheet, text, end, sheetRef);
  return scanner.Sheet();
}

Jx_CSSData* Jx_CSSParser::CreateSheet(const char16_t* text, int length, short sheetRef, int* code) {
  // Set first, so that the early return below reports it.
  if (code) *code = JX_CSS_PARSE_ERR_NULL;
  if (!text || length == 0 || (length < 0 && !*text)) return nullptr;
  Jx_CSSData* sheet = Jx_CSSData::CreateParsed();
  if (!sheet) {
    if (code) *code = JX_CSS_PARSE_ERR_MEMORY;
    return nullptr;
  }
  const int r = ParseSheet(sheet, text, length, sheetRef);
  if (code) *code = r;
  // One error discards everything, including rules read before it. A text of comments alone gives
  // null with a code that is not negative, so callers must test the pointer as well.
  if (r < 0 || sheet->GetRuleCount() == 0) {
    Jx_CSSData::Destroy(sheet);
    return nullptr;
  }
  return sheet;
}

Jx_CSSData* Jx_CSSParser::CreateSheetFromBuffer(const Jx_BuffHeap* buffer, short sheetRef, int* code) {
  if (code) *code = JX_CSS_PARSE_ERR_NULL;
  if (!buffer || buffer->m_nLength <= 0) return nullptr;
  const uint8_t* bytes = buffer->GetData();
  const int length = buffer->m_nLength;
  Jx_XString text;
  // FF FE marks little-endian UTF-16, and its two bytes are left out. All other input is read as
  // UTF-8, without the three bytes EF BB BF if it starts with them.
  if (length >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
    text = Jx_XString::FromAStr(reinterpret_cast<const char*>(bytes) + 2, length - 2, JX_CP_UTF16LE);
  } else {
    const int bom = length >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF ? 3 : 0;
    text = Jx_XString::FromAStr(reinterpret_cast<const char*>(bytes) + bom, length - bom, JX_CP_UTF8);
  }
  if (text.IsEmpty()) return nullptr;
  return CreateSheet(text.GetData(), text.GetLength(), sheetRef, code);
}

int Jx_CSSParser::SkipCssComment(const char16_t*& cursor, int mode) {
  if (mode != 1) return JX_CSS_PARSE_ERR_SLASH;
  if (!cursor) return JX_CSS_PARSE_ERR_NULL;
  // The cursor must point into terminated text, as the end is found by looking for the zero. On
  // success it stands behind the comment.
  return Scanner::Comment(cursor, Terminator(cursor));
}

int Jx_CSSParser::SkipCssSpace(const char16_t*& cursor, int mode) {
  if (mode != 1 || !cursor) return JX_CSS_PARSE_END;
  return Scanner::Space(cursor, Terminator(cursor));
}

int _GetCSSPropType(const Jx_XString& name) {
  if (name.IsEmpty()) return 0;
  const Property* p = FindProperty(name.GetData(), name.GetLength());
  // Gives the number of the scene graph, not the stored one: "icon" is 49 here. Names that cannot
  // be declared are answered too, such as "margin" with 1024, and a prefix is accepted as in a
  // sheet.
  return p ? p->number : 0;
}
