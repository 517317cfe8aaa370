// Line-break opportunities of scripts that put no spaces between words
// (Thai, Lao, Khmer, Burmese) and of CJK text: the Unicode line-breaking
// rules with dictionary word breaks, which also keep closing punctuation
// off the start of a line and opening punctuation off its end.
#ifndef JX_LINEBREAK_H
#define JX_LINEBREAK_H

#include <cstdint>
#include <vector>

// A character of those scripts: Thai, Lao, Khmer, Myanmar, the CJK
// ideographs, kana, bopomofo and the CJK and full-width punctuation.
// Hangul is not one: Korean puts spaces between its words.
bool JxIsDictionaryBreakChar(uint32_t cp);

// Whether those rules, not a wrap option's own, decide a break before the
// unit at `at`: a character of those scripts stands on either side of it.
// Never at the text's ends.
bool JxLineBreakRuledAt(const char16_t* text, int length, int at);

// Empty when the text has none of those characters; else one flag per
// position 0..length: a line may break before the unit there.
std::vector<uint8_t> JxLineBreakOpportunities(const char16_t* text, int length);

#endif  // JX_LINEBREAK_H
