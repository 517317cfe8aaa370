// The two passes every itemisation of a paragraph makes over its code
// points before it cuts runs: the bidirectional algorithm's embedding
// levels and the script of each character.
#ifndef JX_BIDIPARAGRAPH_H
#define JX_BIDIPARAGRAPH_H

#include <fribidi.h>
#include <hb.h>

#include <vector>

// What the levels pass works in; a caller that builds many paragraphs
// keeps one and reuses its storage.
struct Jx_BidiScratch {
  std::vector<FriBidiCharType> types;
  std::vector<FriBidiBracketType> brackets;
};

// The embedding level of each code point of a paragraph on a left-to-right
// or, with `rtl`, a right-to-left base, paired brackets included. False,
// with the base level everywhere, when the algorithm fails.
bool JxParagraphLevels(const std::vector<FriBidiChar>& cps, bool rtl, Jx_BidiScratch& scratch,
                       std::vector<FriBidiLevel>& levels);

// Common, inherited and unknown characters: spaces, digits, punctuation,
// marks. They carry no script of their own.
bool JxIsWeakScript(hb_script_t script);

// The script of each code point: a weak character takes the script of the
// character before it, a leading stretch of them the first real script
// after it (common when the paragraph has none).
void JxParagraphScripts(const std::vector<FriBidiChar>& cps, std::vector<hb_script_t>& scripts);

#endif  // JX_BIDIPARAGRAPH_H
