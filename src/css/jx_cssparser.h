// The style-sheet parser: CSS text into the rules, selectors and
// declaration blocks of a parsed Jx_CSSData.
//
// A hand-written scanner with one level per construct (sheet, rule,
// selector, part, declaration block, declaration, comment, blanks). Each
// level returns a code: a positive value is the state it stopped in (the
// level above goes on from the cursor), JX_CSS_PARSE_END that the text is
// complete, and a negative value an error, 0xFFFF0000 combined with the
// state in which it was found. The first error ends the parse and the sheet
// is not kept: a sheet is kept whole or not at all.
//
// The text ends at its length; a NUL character inside it is an ordinary
// character (refused wherever a selector or name cannot hold it).
// Threads: the thread that parses a sheet owns it; nothing is locked.
#ifndef JX_CSSPARSER_H
#define JX_CSSPARSER_H

#include <cstdint>

#include "basic/jx_xstring.h"

class Jx_CSSData;

enum : int32_t {
  JX_CSS_PARSE_END = 240,                  // the end of the text, without error
  JX_CSS_PARSE_COMMENT = 257,              // a comment was skipped
  JX_CSS_PARSE_SELECTOR_END = 4353,        // a selector ended at "," or "{"
  JX_CSS_PARSE_PART_END = 4401,            // a part ended at a combinator, a blank or "#"
  JX_CSS_PARSE_PART_CLASS = 4688,          // a part ended at "." (a class of the same element follows)
  JX_CSS_PARSE_BLOCK_END = 4865,           // a declaration block ended at "}"

  JX_CSS_PARSE_ERR_NULL = -65536,          // null cursor; a comment that does not begin with "/"
  JX_CSS_PARSE_ERR_SLASH = -65280,         // "/" at the end, or not followed by "*"
  JX_CSS_PARSE_ERR_COMMENT = -65248,       // the text ended inside a comment
  JX_CSS_PARSE_ERR_COMMENT_STAR = -65233,  // ... right after a "*"
  JX_CSS_PARSE_ERR_COMMENT_SQ = -65231,    // ... after a closed single-quoted run
  JX_CSS_PARSE_ERR_COMMENT_DQ = -65215,    // ... after a closed double-quoted run
  JX_CSS_PARSE_ERR_SELECTOR = -61184,      // "{" without a selector; a selector's bad first character;
                                           // a selector of more parts than one holds
  JX_CSS_PARSE_ERR_NAME = -61136,          // a character that may not stand in a part name
  JX_CSS_PARSE_ERR_AFTER_BLANK = -61104,   // "+", "=", ">", "[", "]" or "}" after a blank in a selector
  JX_CSS_PARSE_ERR_ATTRIBUTE = -60927,     // an attribute ran to the end of the text
  JX_CSS_PARSE_ERR_PSEUDO = -60864,        // a ":" with no name after it
  JX_CSS_PARSE_ERR_NO_BLOCK = -60672,      // the text ended before the rule's block
  JX_CSS_PARSE_ERR_BLOCK = -60671,         // the text ended before a block's "}"
  JX_CSS_PARSE_ERR_NO_COLON = -60640,      // a declaration without ":"
  JX_CSS_PARSE_ERR_VALUE = -60624,         // a declaration value ran to the end of the text
  JX_CSS_PARSE_ERR_MEMORY = -65535,        // memory ran out
};

class Jx_CSSParser {
 public:
  // Parses text (length units, -1: up to the terminator) into `sheet`, an
  // empty parsed sheet, whose values take the sheet reference `sheetRef`.
  // Returns the last code: JX_CSS_PARSE_END or another positive code on
  // success, a negative one on error (the sheet then holds a partial parse
  // and is to be destroyed).
  static int ParseSheet(Jx_CSSData* sheet, const char16_t* text, int length, short sheetRef);

  // Text into a new sheet: null when the text is empty, does not parse or
  // holds no rule. `code` receives the parse code when given.
  static Jx_CSSData* CreateSheet(const char16_t* text, int length, short sheetRef, int* code = nullptr);
  // The bytes of a style sheet (UTF-8, or UTF-16LE after its byte-order
  // mark) into a new sheet, as CreateSheet.
  static Jx_CSSData* CreateSheetFromBuffer(const Jx_BuffHeap* buffer, short sheetRef, int* code = nullptr);
  // The same in the shape of the store's sheet parser (Jx_CSSList).
  static Jx_CSSData* ParseBuffer(const Jx_Buffer& bytes, short sheetRef) {
    return CreateSheetFromBuffer(bytes.GetHeap(), sheetRef);
  }

  // The comment at the cursor, which must be at "/" (mode must be 1).
  // JX_CSS_PARSE_COMMENT with the cursor after the closing "*/", or an
  // error code. "*/" inside a quoted run does not close the comment. The
  // text ends at its terminator.
  static int SkipCssComment(const char16_t*& cursor, int mode);
  // Moves over blanks (mode must be 1, else JX_CSS_PARSE_END without
  // moving): JX_CSS_PARSE_END at the terminator, else 0.
  static int SkipCssSpace(const char16_t*& cursor, int mode);
};

// The property number of a property name (_enumCSSPropType), 0 for an
// unknown name. Case-insensitive; a name that begins with "-" and is longer
// than six characters is looked up without its first six ("-drov-color").
int _GetCSSPropType(const Jx_XString& name);

#endif  // JX_CSSPARSER_H
