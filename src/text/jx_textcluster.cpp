/*
 * Finds cluster boundaries by trying cheap tests first and asking ICU's grapheme iterator last.
 * Going forward, NextClusterLength has NextRaw walk emoji sequences by hand and settle plain pairs
 * from their break classes; what remains goes to AnalyseNext. Going back, PrevClusterLength looks
 * at the one or two units before the index and otherwise calls AnalysePrev. Both analysers copy a
 * short window, look in a per-thread memo, and run the per-thread Breaker only on a miss. The
 * helpers rely on the argument checks of the two public functions, which also cap the results.
 */
#include "text/jx_textcluster.h"

#include <unicode/ubrk.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <cstring>

#include "basic/jx_utf16.h"

namespace {

// NextRaw puts no limit of its own on a joined emoji sequence, since each joiner starts its count
// again; this cap ends it.
constexpr int kMaxCluster = 19;
// The most units the iterator is shown at once, and the size of the memo's copy. A cluster found
// by the iterator is therefore at most 6 units long.
constexpr int kWindow = 6;

bool IsSkinTone(char16_t high, char16_t low) {
  if (!JxIsHighSurrogate(high) || !JxIsLowSurrogate(low)) return false;
  const uint32_t cp = JxCombineSurrogates(high, low);
  return cp >= 0x1F3FB && cp <= 0x1F3FF;
}

// The grapheme boundaries of a few units, one iterator per thread.
class Breaker {
 public:
  ~Breaker() {
    if (m_pIter) ubrk_close(m_pIter);
  }
  // Marks stop[i] when a cluster starts at unit i; false on failure.
  bool Analyse(const char16_t* units, int count, bool* stop) {
    UErrorCode status = U_ZERO_ERROR;
    if (!m_pIter) m_pIter = ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status);
    if (U_FAILURE(status) || !m_pIter) return false;
    // ICU keeps a pointer to the units, not a copy, so they must outlive the loop below; the next
    // call sets new text before it reads any.
    ubrk_setText(m_pIter, reinterpret_cast<const UChar*>(units), count, &status);
    if (U_FAILURE(status)) return false;
    std::fill(stop, stop + count, false);
    // The iterator also reports the end of the text, which has no slot in stop: for 3 units the
    // boundaries 0, 1 and 3 mark stop[0] and stop[1].
    for (int32_t b = ubrk_first(m_pIter); b != UBRK_DONE; b = ubrk_next(m_pIter))
      if (b < count) stop[b] = true;
    return true;
  }

 private:
  UBreakIterator* m_pIter = nullptr;
};

// The last window analysed and its answer. Units are compared by value, so a text edited in place
// cannot bring back a stale result. The count passed in must not exceed kWindow.
struct Memo {
  bool valid = false;
  char16_t units[kWindow] = {};
  int count = 0;
  int index = 0;
  int end = 0;
  int result = 0;

  bool Matches(const char16_t* u, int n, int i, int e) const {
    return valid && count == n && index == i && end == e && std::memcmp(units, u, sizeof(char16_t) * n) == 0;
  }
  void Store(const char16_t* u, int n, int i, int e, int r) {
    valid = true;
    std::memcpy(units, u, sizeof(char16_t) * n);
    count = n;
    index = i;
    end = e;
    result = r;
  }
};

thread_local Breaker t_breaker;
thread_local Memo t_nextMemo;
thread_local Memo t_prevMemo;

// The length up to the first boundary after unit 0, or the whole window when it holds none. If the
// iterator fails the answer is 1, so a caller still moves on.
int AnalyseNext(const char16_t* text, int index, int end) {
  char16_t units[kWindow];
  const int count = std::max(0, std::min(kWindow, end - index));
  std::memcpy(units, text + index, sizeof(char16_t) * count);
  if (t_nextMemo.Matches(units, count, index, end)) return t_nextMemo.result;
  bool stop[kWindow];
  int result = count;
  if (!t_breaker.Analyse(units, count, stop)) {
    result = 1;
  } else {
    for (int i = 1; i < count; ++i)
      if (stop[i]) {
        result = i;
        break;
      }
  }
  t_nextMemo.Store(units, count, index, end, result);
  return result;
}

// Gathers units backwards from index, stopping at a space, then counts the steps from the last
// unit to the nearest cluster start. A letter with two combining marks after a space gives a
// window of 3 that starts only at 0, hence 2. A space at index itself leaves the window empty and
// gives 0.
int AnalysePrev(const char16_t* text, int index) {
  char16_t units[kWindow];
  int count = 0;
  for (int i = index; i >= 0 && count < kWindow && text[i] != u' '; --i) ++count;
  std::memcpy(units, text + index - count + 1, sizeof(char16_t) * count);
  if (count == 0) return 0;
  if (t_prevMemo.Matches(units, count, index, 0)) return t_prevMemo.result;
  bool stop[kWindow];
  int result = 0;
  if (!t_breaker.Analyse(units, count, stop)) {
    result = 1;
  } else {
    for (int i = count - 1; i > 0 && !stop[i]; --i) ++result;
  }
  t_prevMemo.Store(units, count, index, 0, result);
  return result;
}

// Whether the grapheme rules surely break between the BMP units c and d,
// read from their break classes alone. Most text is made of such pairs, and
// asking the break iterator for every one of them would cost most of the
// time of measuring and wrapping. Every pair whose answer may depend on
// more (prepended marks, extenders, joiners, regional indicators, Hangul
// jamo, surrogates) is left to the iterator.
bool SurelyBreaksBetween(char16_t c, char16_t d) {
  if (JxIsHighSurrogate(d) || JxIsLowSurrogate(d) || JxIsHighSurrogate(c) || JxIsLowSurrogate(c)) return false;
  const int before = u_getIntPropertyValue(c, UCHAR_GRAPHEME_CLUSTER_BREAK);
  const int after = u_getIntPropertyValue(d, UCHAR_GRAPHEME_CLUSTER_BREAK);
  if (before == U_GCB_CONTROL || before == U_GCB_LF) return true;
  // CR LF is one cluster, so that pair is left to the iterator.
  if (before == U_GCB_CR) return after != U_GCB_LF;
  const bool plainBefore = before == U_GCB_OTHER || before == U_GCB_LV || before == U_GCB_LVT ||
                           before == U_GCB_T || before == U_GCB_V || before == U_GCB_SPACING_MARK;
  if (!plainBefore) return false;
  switch (after) {
    case U_GCB_OTHER:
    case U_GCB_CONTROL:
    case U_GCB_CR:
    case U_GCB_LF:
      return true;
    case U_GCB_LV:
    case U_GCB_LVT:
    case U_GCB_L:
      // Only a leading jamo joins a following syllable or jamo.
      return true;
    default:
      return false;
  }
}

int NextRaw(const char16_t* text, int index, int end) {
  const char16_t c = text[index];
  if (!JxIsHighSurrogate(c)) {
    if (index + 1 < end && text[index + 1] == JX_VS16) {
      if (index + 2 < end && text[index + 2] == JX_ZWJ)
        // The joined character must be there to count.
        return index + 4 < end && JxIsHighSurrogate(text[index + 3]) && JxIsLowSurrogate(text[index + 4]) ? 5 : 3;
      return 2;
    }
    if (index + 1 < end && SurelyBreaksBetween(c, text[index + 1])) return 1;
    return AnalyseNext(text, index, end);
  }
  if (index + 1 >= end) return AnalyseNext(text, index, end);
  if (!JxIsLowSurrogate(text[index + 1])) return 1;
  if (index + 2 >= end) return 2;

  // Here length is what the sequence takes so far, count the parts since the last joiner, and
  // joined tells whether another emoji may attach. Three surrogate pairs linked by two joiners
  // grow as 2, 3, 5, 6, 8, and the next unjoined unit ends the loop.
  int length = 2, count = 1;
  bool joined = false;
  while (count < 3) {
    const int at = index + length;
    const char16_t u = text[at];
    if (u == JX_ZWJ) {
      length += 1;
      joined = true;
      count = 0;
    } else if (u == JX_VS16) {
      length += 1;
      count += 1;
      joined = false;
    } else if (JxIsHighSurrogate(u) && at + 1 < end && IsSkinTone(u, text[at + 1])) {
      length += 2;
      count += 1;
      joined = true;
    } else if (!joined) {
      break;
    } else if (JxIsHighSurrogate(u) && at + 1 < end) {
      if (at + 2 < end && text[at + 2] == JX_VS16) return length + 3;
      length += 2;
      count += 1;
      joined = false;
    } else if (JxIsHighSurrogate(u)) {
      break;
    } else if (at + 1 < end && text[at + 1] == JX_VS16) {
      length += 2;
      count += 1;
      joined = false;
    } else {
      break;
    }
    if (index + length >= end) break;
  }
  // A third part that no joiner introduced is given back: a hand, a skin tone and another emoji
  // reach 6 units with count 3, which leaves 4.
  if (count > 2) length -= 2;
  return length;
}

}  // namespace

int NextClusterLength(const char16_t* text, int index, int end) {
  if (!text || index < 0 || end < 0 || index >= end) return 1;
  const int length = NextRaw(text, index, end);
  return std::max(1, std::min({length, kMaxCluster, end - index}));
}

// Reads text[index], so index must lie inside the text. A surrogate pair gives 1, or 2 when a
// joiner stands before it, because the joiner is counted with the pair.
int PrevClusterLength(const char16_t* text, int index) {
  if (!text || index <= 0) return 0;
  int result;
  const char16_t c = text[index];
  if (JxIsLowSurrogate(c) && JxIsHighSurrogate(text[index - 1])) {
    result = index >= 2 && text[index - 2] == JX_ZWJ ? 2 : 1;
  } else if (c == JX_VS16) {
    result = (index >= 2 && text[index - 2] == JX_ZWJ) || JxIsLowSurrogate(text[index - 1]) ? 2 : 1;
  } else {
    result = AnalysePrev(text, index);
  }
  return std::min(result, kMaxCluster - 1);
}
