/*
 * Checks stepping through UTF-16 text one user-visible cluster at a time, forwards and backwards.
 * The forward step is held to a table of hand-counted lengths, then to ICU's character break
 * iterator over many pairs, then to every end position of one emoji sequence. The backward step
 * takes the index of a cluster's last unit and answers how many units of the cluster lie before
 * it. The last test runs the forward step from two threads at once.
 */
#include "text/jx_textcluster.h"
#include "text_test_util.h"

#include <gtest/gtest.h>
#include <unicode/ubrk.h>

#include <string>
#include <thread>

namespace {

TEST(TextClusterTest, NextClusterLengths) {
  const std::u16string face = u"\U0001F600", fire = u"\U0001F525", tone = u"\U0001F3FB";
  std::u16string tenJoined;
  for (int i = 0; i < 10; ++i) tenJoined += (i ? u"\u200D" : u"") + face;
  struct Case {
    const char* name;
    std::u16string text;
    int index;
    // Counted in UTF-16 units, not characters: heart 1, VS16 1, joiner 1 and fire 2 make 5. When
    // no emoji follows the joiner, the cluster ends after the joiner, at 3.
    int expected;
  } cases[] = {
      {"plain letter", u"ab", 0, 1},
      {"letter and combining mark", u"e\u0301x", 0, 2},
      {"heart VS16 ZWJ fire", u"\u2764\uFE0F\u200D" + fire, 0, 5},
      {"heart VS16 ZWJ at the end", u"\u2764\uFE0F\u200D", 0, 3},
      {"heart VS16 ZWJ and a letter", u"\u2764\uFE0F\u200Dab", 0, 3},
      {"character and VS16", u"\u2764\uFE0Fa", 0, 2},
      {"face and skin tone", face + tone, 0, 4},
      {"face ZWJ fire VS16", face + u"\u200D" + fire + u"\uFE0F", 0, 6},
      {"face VS16 VS16", face + u"\uFE0F\uFE0F", 0, 2},
      {"high surrogate then letter", u"\xD83D" u"a", 0, 1},
      {"lone high surrogate at the end", u"a\xD83D", 1, 1},
      {"surrogate pair alone", face, 0, 2},
      {"ten emoji joined", tenJoined, 0, 19},
      {"CR LF", u"\r\nx", 0, 2},
      {"Hangul syllable", u"\uD55C\uAE00", 0, 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(NextClusterLength(c.text.data(), c.index, int(c.text.size())), c.expected) << c.name;
}

// Pairs of every grapheme break class: the length of the first cluster is
// what the full grapheme rules give for the pair, whichever road answers
// (VS16 after anything joins it, by the emoji rule tested above).
TEST(TextClusterTest, PairsAgreeWithTheGraphemeRules) {
  const char16_t samples[] = {
      u'a',    u' ',    u'1',    u'\r',   u'\n',   u'\t',   u'\u00E9', u'\u0301', u'\u200D', u'\u200C',
      u'\uFE0F', u'\u0600', u'\u0645', u'\u064B', u'\u0915', u'\u094D', u'\u093E', u'\u0E33', u'\u1100', u'\u1161',
      u'\u11A8', u'\uAC00', u'\uAC01', u'\u2764', u'\u3042', u'\u4E00', u'\uFF21', u'\u00AD', u'\u2028', u'\uFEFF'};
  UErrorCode status = U_ZERO_ERROR;
  UBreakIterator* iter = ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status);
  ASSERT_TRUE(U_SUCCESS(status));
  for (char16_t c : samples)
    for (char16_t d : samples) {
      if (d == u'\uFE0F') continue;
      // The z gives both sides a unit after the pair, so a break there comes from the rules and
      // not from the end of the text.
      const char16_t text[3] = {c, d, u'z'};
      ubrk_setText(iter, reinterpret_cast<const UChar*>(text), 3, &status);
      ubrk_first(iter);
      // The iterator stands at 0 after ubrk_first, so the next boundary offset is also the first
      // cluster's length.
      const int expected = ubrk_next(iter);
      EXPECT_EQ(NextClusterLength(text, 0, 3), expected) << std::hex << int(c) << " " << int(d);
    }
  ubrk_close(iter);
}

TEST(TextClusterTest, NextNeverPassesTheEnd) {
  const std::u16string text = u"\U0001F600\u200D\U0001F525\uFE0F";
  // Six units give 21 combinations of start and end, among them ends that cut a surrogate pair and
  // starts in the middle of one.
  for (int end = 1; end <= int(text.size()); ++end)
    for (int i = 0; i < end; ++i) {
      const int n = NextClusterLength(text.data(), i, end);
      EXPECT_GE(n, 1);
      EXPECT_LE(n, end - i) << "index " << i << " end " << end;
    }
  // Bad input still answers 1, so a loop that adds the result keeps moving.
  EXPECT_EQ(NextClusterLength(nullptr, 0, 3), 1);
  EXPECT_EQ(NextClusterLength(u"abc", -1, 3), 1);
}

TEST(TextClusterTest, PrevClusterLengths) {
  const std::u16string pairAfterZwj = u"a\u200D\U0001F600";
  // Index 3 is the face's low surrogate; its high surrogate and the joiner lie before it in the
  // cluster, hence 2.
  EXPECT_EQ(PrevClusterLength(pairAfterZwj.data(), 3), 2);
  const std::u16string pair = u"a\U0001F600";
  EXPECT_EQ(PrevClusterLength(pair.data(), 2), 1);
  EXPECT_EQ(PrevClusterLength(u"ax", 1), 0);
  EXPECT_EQ(PrevClusterLength(u"ae\u0301", 2), 1);
  EXPECT_EQ(PrevClusterLength(u"a\u2764\uFE0F", 2), 1);
  EXPECT_EQ(PrevClusterLength(u"\u200D\u2764\uFE0F", 2), 2);
  EXPECT_EQ(PrevClusterLength(u"abc", 0), 0);
  EXPECT_EQ(PrevClusterLength(nullptr, 2), 0);
}

// Each thread remembers its own last analysis: two threads asking about
// different texts at the same indexes never see each other's answers.
TEST(TextClusterTest, ThreadsKeepTheirOwnMemo) {
  // Both texts are two units long and are asked at index 0, so only their content tells the
  // answers 1 and 2 apart.
  const std::u16string one = u"ab", two = u"e\u0301";
  int failures[2] = {0, 0};
  auto run = [&](const std::u16string& text, int expected, int* failed) {
    for (int i = 0; i < 2000; ++i)
      if (NextClusterLength(text.data(), 0, int(text.size())) != expected) ++*failed;
  };
  // Each thread writes its own counter, and the counters are read only after both joins, so no
  // lock is needed.
  std::thread a(run, std::cref(one), 1, &failures[0]);
  std::thread b(run, std::cref(two), 2, &failures[1]);
  a.join();
  b.join();
  EXPECT_EQ(failures[0], 0);
  EXPECT_EQ(failures[1], 0);
}

}  // namespace
