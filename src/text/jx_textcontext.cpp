/*
 * Splits a text into lines at line feeds, wraps each line into sub-lines for the layout rectangle,
 * and answers questions about their lengths, heights and alignment. The data runs one way:
 * SetString fills the display text, UpdateLineLengthAfter derives the line lengths from it, and
 * the RebuildLineIndex functions then have BuildLine fill one index entry per line, so a change
 * must be carried through in that order. Measuring uses the current font, which ApplyDecorateInfo
 * sets for a text position; widths and metrics come from a cache kept per font and spacing. Lines
 * well below the rectangle may stay without a layout, and then count as having no sub-lines and no
 * height.
 */
#include "text/jx_textcontext.h"

#include <new>
#include <unordered_map>
#include <vector>

#include "basic/jx_saturate.h"
#include "basic/jx_utf16.h"
#include "host/jx_settingtext.h"
#include "sysutil/jx_namedcolor.h"
#include "text/jx_sktextutil.h"

namespace {

// Wrap flags: 0x10 lines break only at line feeds, 0x20 at any character,
// 0x40 before any non-ASCII character, 0x80 before a non-ASCII character
// that follows an ASCII one.
constexpr int kWrapLineOnly = 0x10;
constexpr int kWrapChar = 0x20;
constexpr int kWrapEveryWide = 0x40;
constexpr int kWrapWideAfterNarrow = 0x80;

// The largest character height, in pixels, that the font engine takes.
constexpr int kMaxPixelHeight = 0xFFFF;

// Inserts an empty entry before index.
int InsertEntry(Jx_TextLineIndexArray& index, int at) {
  const int n = index.GetSize();
  if (at < 0) at = 0;
  if (at > n) at = n;
  // The array grows before GetData is called, since growing may move the entries.
  if (!index.SetSize(n + 1)) return -1;
  // Entries are plain arrays: moved byte-wise, the freed slot zeroed.
  JxArrayRelocate(index.GetData() + at + 1, index.GetData() + at, n - at);
  // The slot still holds the bytes of the entry just moved up. Constructing over it, rather than
  // clearing it, leaves that entry's arrays with one owner.
  Jx_TraitT<_JX_TEXTLINE_INDEX>::Construct(index.GetData() + at, 1);
  return at;
}

// The six arrays run in parallel, one element per sub-line, so they are emptied together. An entry
// left in this state reads as not laid out.
void ResetEntry(_JX_TEXTLINE_INDEX& e) {
  e.bBuilt = 0;
  e.nSubLines = 0;
  e.lengths.RemoveAll();
  e.heights.RemoveAll();
  e.ascents.RemoveAll();
  e.descents.RemoveAll();
  e.widths.RemoveAll();
  e.leadings.RemoveAll();
}

// The zeros matter: GetTextMetrics leaves its outputs alone for a font without a face, and such a
// font then counts as having no height.
struct ContextMetrics {
  double height = 0, ascent = 0, descent = 0, leading = 0;
};

void AddSubLine(_JX_TEXTLINE_INDEX& e, int length, double width, const ContextMetrics& m) {
  e.lengths.Add(length);
  e.widths.Add(width);
  e.heights.Add(m.height);
  e.ascents.Add(m.ascent);
  e.descents.Add(m.descent);
  e.leadings.Add(m.leading);
  e.nSubLines = e.lengths.GetSize();
}

}  // namespace

class Jx_TextContext::MeasureCache {
 public:
  // Measurements for one combination of font, spacings and tab size. A negative value in ascii
  // means not measured yet; other holds the remaining characters under the key that CharWidth
  // makes.
  struct Entry {
    Jx_VGFontInfo font;
    int letterSpacing = 0, wordSpacing = 0, tabSize = 0;
    bool hasMetrics = false;
    ContextMetrics metrics;
    double ascii[128];
    std::unordered_map<uint32_t, double> other;
  };

  // Finds or makes the entry. The reference stays good until a later call drops that entry:
  // entries are held by pointer, so growth of the vector does not move them.
  Entry& For(const Jx_VGFontInfo& font, int letterSpacing, int wordSpacing, int tabSize) {
    auto matches = [&](const Entry& e) {
      return e.letterSpacing == letterSpacing && e.wordSpacing == wordSpacing && e.tabSize == tabSize &&
             e.font.IsEqual(font) && e.font.m_strNormalizedFaceName == font.m_strNormalizedFaceName;
    };
    // Neighbouring characters mostly share a font, so the last entry is tried before the search.
    if (m_pLast && matches(*m_pLast)) return *m_pLast;
    for (auto& e : m_Entries)
      if (matches(*e)) return *(m_pLast = e.get());
    // A text seldom uses more fonts than this; the oldest goes first.
    if (m_Entries.size() >= 16) m_Entries.erase(m_Entries.begin());
    auto e = std::make_unique<Entry>();
    e->font = font;
    e->letterSpacing = letterSpacing, e->wordSpacing = wordSpacing, e->tabSize = tabSize;
    for (double& w : e->ascii) w = -1;
    // This also replaces a last-entry pointer that the erase above may have left dangling.
    m_pLast = e.get();
    m_Entries.push_back(std::move(e));
    return *m_pLast;
  }

 private:
  std::vector<std::unique_ptr<Entry>> m_Entries;
  Entry* m_pLast = nullptr;
};

Jx_TextContext::Jx_TextContext() : m_pMeasureCache(std::make_unique<MeasureCache>()) { Clear(); }

Jx_TextContext::~Jx_TextContext() {
  delete m_pLineIndex;
  m_pLineIndex = nullptr;
}

// Takes one unit, or two for a surrogate pair. Apart from tabs the width is cached without regard
// to tabOrigin, so only a tab may depend on its position.
double Jx_TextContext::CharWidth(const char16_t* ch, int units, double tabOrigin) {
  auto measure = [&]() {
    Jx_RectF rc;
    Jx_SkTextUtil::GetTextExtentF(m_CurFont, rc, Jx_XString(ch, units), m_nLetterSpacing, m_nWordSpacing, m_nTabSize,
                                  float(tabOrigin));
    return rc.right - rc.left;
  };
  // A tab's width depends on where it starts.
  if (ch[0] == u'\t') return measure();
  MeasureCache::Entry& e = m_pMeasureCache->For(m_CurFont, m_nLetterSpacing, m_nWordSpacing, m_nTabSize);
  if (units == 1 && ch[0] < 128) {
    double& w = e.ascii[ch[0]];
    if (w < 0) w = measure();
    return w;
  }
  // A pair packs both units into the key: D83D DE00 becomes 0xD83DDE00. A single unit stays at or
  // below 0xFFFF, so the two kinds cannot collide.
  const uint32_t key = units == 2 ? (uint32_t(ch[0]) << 16 | ch[1]) : ch[0];
  auto it = e.other.find(key);
  if (it != e.other.end()) return it->second;
  const double w = measure();
  e.other.emplace(key, w);
  return w;
}

// Measures once per cache entry; a null output is skipped.
void Jx_TextContext::CurrentMetrics(double* height, double* ascent, double* descent, double* leading) {
  MeasureCache::Entry& e = m_pMeasureCache->For(m_CurFont, m_nLetterSpacing, m_nWordSpacing, m_nTabSize);
  if (!e.hasMetrics) {
    Jx_SkTextUtil::GetTextMetrics(m_CurFont, &e.metrics.height, &e.metrics.ascent, &e.metrics.descent,
                                  &e.metrics.leading);
    e.hasMetrics = true;
  }
  if (height) *height = e.metrics.height;
  if (ascent) *ascent = e.metrics.ascent;
  if (descent) *descent = e.metrics.descent;
  if (leading) *leading = e.metrics.leading;
}

// Leaves one line of length 0 and one entry not laid out, so the rest of the code finds a first
// line even without text.
void Jx_TextContext::Clear() {
  Empty();
  m_strDisplayText = Jx_XString(u"");
  m_LineLengths.RemoveAll();
  m_LineLengths.Add(0);
  // The allocation may yield null, which is why users of the index test the pointer first.
  if (!m_pLineIndex) m_pLineIndex = new (std::nothrow) Jx_TextLineIndexArray;
  if (m_pLineIndex) m_pLineIndex->RemoveAll();
  InsertLineIndex(0, 0);
}

// An empty text returns early: with clear set the context stays cleared, without it the old text
// remains.
void Jx_TextContext::SetString(const Jx_XString& text, int decorate, int clear) {
  if (clear) Clear();
  if (text.IsEmpty()) return;
  Jx_XString converted = text;
  // For decorated text a CR LF pair thus reaches ConvertReturnString as a bare LF, and a lone CR
  // disappears.
  if (decorate) converted.Replace(u"\r", u"");
  converted = ConvertReturnString(converted);
  m_bDecorated = decorate;
  if (decorate) {
    Set(converted.GetData(), converted.GetLength(), decorate);
  } else {
    Empty();
    m_strText = converted;
  }
  m_strText.Replace(u"&lt;", u"<");
  m_strText.Replace(u"&gt;", u">");
  m_strText.Replace(u"&amp;;", u"&");
  m_strDisplayText = m_strText;
  // The lengths come first, because the rebuild takes the number of lines and their starts from
  // them.
  UpdateLineLengthAfter(0);
  RebuildLineIndexAll(0);
}

// ---- lines

int Jx_TextContext::GetLine(int line, Jx_DecoratedXString& out) const {
  if (line < 0 || line >= m_LineLengths.GetSize()) return 0;
  out = Mid(GetStartLineLength(line), m_LineLengths[line], 0);
  return 1;
}

int Jx_TextContext::GetStartLineLength(int line) const {
  const int n = m_LineLengths.GetSize();
  const int end = line < 0 || line > n ? n : line;
  int sum = 0;
  for (int i = 0; i < end; ++i) sum += m_LineLengths[i];
  return sum;
}

int Jx_TextContext::GetTotalLineLength(int line) const {
  const int n = m_LineLengths.GetSize();
  const int end = line < 0 || line >= n ? n : line + 1;
  int sum = 0;
  for (int i = 0; i < end; ++i) sum += m_LineLengths[i];
  return sum;
}

// The pointer is good only until entries are inserted or deleted.
_JX_TEXTLINE_INDEX* Jx_TextContext::GetTextLineIndex(int line) const {
  if (!m_pLineIndex || line < 0 || line >= m_pLineIndex->GetSize()) return nullptr;
  return &(*m_pLineIndex)[line];
}

int Jx_TextContext::GetSubLineCount(int line) const {
  const _JX_TEXTLINE_INDEX* e = GetTextLineIndex(line);
  return e ? e->nSubLines : 0;
}

double Jx_TextContext::GetSubLineHeight(int line, int sub) const {
  const _JX_TEXTLINE_INDEX* e = GetTextLineIndex(line);
  return e && sub >= 0 && sub < e->heights.GetSize() ? e->heights[sub] : 0;
}

double Jx_TextContext::GetSubLineHeightAsc(int line, int sub) const {
  const _JX_TEXTLINE_INDEX* e = GetTextLineIndex(line);
  return e && sub >= 0 && sub < e->ascents.GetSize() ? e->ascents[sub] : 0;
}

double Jx_TextContext::GetSubLineHeightDes(int line, int sub) const {
  const _JX_TEXTLINE_INDEX* e = GetTextLineIndex(line);
  return e && sub >= 0 && sub < e->descents.GetSize() ? e->descents[sub] : 0;
}

double Jx_TextContext::GetSubLineHeight(int line) const { return LineHeightSum(line); }

// Adds the measured heights and takes no account of a fixed line height.
double Jx_TextContext::LineHeightSum(int line) const {
  const _JX_TEXTLINE_INDEX* e = GetTextLineIndex(line);
  double sum = 0;
  if (e)
    for (int j = 0; j < e->heights.GetSize(); ++j) sum += e->heights[j];
  return sum;
}

// The descent of the sub-line just above. For the first sub-line of a line that is the last one of
// the line before; at the very top, the first sub-line's own descent stands in.
double Jx_TextContext::GetSubBeforeLineHeightDes(int line, int sub) const {
  if (sub > 0) return GetSubLineHeightDes(line, sub - 1);
  if (line > 0) {
    const int n = GetSubLineCount(line - 1);
    return n > 0 ? GetSubLineHeightDes(line - 1, n - 1) : 0;
  }
  return GetSubLineCount(0) > 0 ? GetSubLineHeightDes(0, 0) : 0;
}

// Covers from up to but not including to, where a negative to means through the last line. A fixed
// line height replaces the measured ones: at 20, a line with 3 sub-lines adds 60. Lines without a
// layout add nothing.
double Jx_TextContext::GetSubLineHeightSum(int from, int to) const {
  const int n = m_pLineIndex ? m_pLineIndex->GetSize() : 0;
  if (to < 0) to = GetLineCount();
  if (to > n) to = n;
  if (from < 0) from = 0;
  double sum = 0;
  for (int i = from; i < to; ++i) sum += m_nLineHeight >= 0 ? double(m_nLineHeight) * GetSubLineCount(i) : LineHeightSum(i);
  return sum;
}

// Sums measured heights down to the bottom of the given sub-line, which is included.
double Jx_TextContext::GetSubLineHeightSum2(int line, int sub) const {
  double sum = 0;
  for (int i = 0; i < line; ++i) sum += LineHeightSum(i);
  const _JX_TEXTLINE_INDEX* e = GetTextLineIndex(line);
  if (e)
    for (int j = 0; j <= sub && j < e->heights.GetSize(); ++j) sum += e->heights[j];
  return sum;
}

// A position on a boundary belongs to the sub-line that starts there. For a line starting at 10
// with sub-lines of 5 and 3 units, position 15 gives 1. A position past the end gives the last
// sub-line.
void Jx_TextContext::GetSubLineFromIndex(int position, int line, int& sub) const {
  const _JX_TEXTLINE_INDEX* e = GetTextLineIndex(line);
  sub = 0;
  if (!e || e->nSubLines == 0) return;
  int end = GetStartLineLength(line);
  for (int j = 0; j < e->lengths.GetSize(); ++j) {
    end += e->lengths[j];
    if (end > position) {
      sub = j;
      return;
    }
  }
  sub = e->nSubLines - 1;
}

int Jx_TextContext::CheckMultiLine() const {
  if (GetLineCount() != 1) return 1;
  return GetSubLineCount(0) > 1 ? 1 : 0;
}

// Counts CR LF pairs only; a lone CR or LF does not count.
int Jx_TextContext::CountReturnChar(const Jx_XString& text) {
  int n = 0;
  for (int i = 0; i + 1 < text.GetLength(); ++i)
    if (text.GetAt(i) == u'\r' && text.GetAt(i + 1) == u'\n') ++n, ++i;
  return n;
}

// ---- layout maintenance

void Jx_TextContext::UpdateLineLengthAfter(int position) {
  int line = 0, start = 0;
  const int n = m_LineLengths.GetSize();
  while (line < n - 1 && start + m_LineLengths[line] < position) start += m_LineLengths[line++];
  if (line < n) m_LineLengths.Delete(line, n - line);
  const char16_t* p = m_strDisplayText.GetData();
  const int len = m_strDisplayText.GetLength();
  int from = start;
  for (int i = start; i < len; ++i) {
    if (p[i] != u'\n') continue;
    m_LineLengths.Add(i + 1 - from);
    from = i + 1;
  }
  // The last line runs to the end: empty after a final LF or for no text.
  m_LineLengths.Add(len - from);
}

void Jx_TextContext::RebuildLineIndexAll(int all) {
  if (!m_pLineIndex) return;
  const int n = GetLineCount();
  const double H = m_rcLayout.bottom - m_rcLayout.top;
  double sumBefore2 = 0;  // lines 0 .. i-2
  double previous = 0;    // line i-1
  int start = 0;
  for (int i = 0; i < n; ++i) {
    if (i >= 2) sumBefore2 += previous;
    const int build = i < 2 || all || sumBefore2 <= H;
    if (i >= m_pLineIndex->GetSize()) {
      InsertEntry(*m_pLineIndex, i);
      if (build && CanLayOut()) BuildLine(i, start, m_rcLayout);
    } else if ((build || (*m_pLineIndex)[i].bBuilt) && CanLayOut()) {
      // An entry laid out before is laid out again; one never laid out
      // waits for a drawing pass as a new one does.
      BuildLine(i, start, m_rcLayout);
    } else {
      ResetEntry((*m_pLineIndex)[i]);
    }
    previous = LineHeightSum(i);
    start += m_LineLengths[i];
  }
  if (m_pLineIndex->GetSize() > n) m_pLineIndex->Delete(n, m_pLineIndex->GetSize() - n);
  // Bottom alignment needs the last line's descent.
  if (n > 0 && !(*m_pLineIndex)[n - 1].bBuilt && CanLayOut())
    BuildLine(n - 1, start - m_LineLengths[n - 1], m_rcLayout);
}

// Lays out from the given line until the height passes that of the rectangle, or to the end when
// all is set. Entries below the stopping point keep what they had.
void Jx_TextContext::RebuildLineIndexAfter(int line, int all) {
  if (!m_pLineIndex) return;
  const int n = GetLineCount();
  if (line < 0) line = 0;
  const double H = m_rcLayout.bottom - m_rcLayout.top;
  double sum = 0;
  int start = GetStartLineLength(line);
  for (int i = line; i < n; ++i) {
    if (i >= m_pLineIndex->GetSize()) InsertEntry(*m_pLineIndex, i);
    if (CanLayOut()) BuildLine(i, start, m_rcLayout);
    start += m_LineLengths[i];
    sum += LineHeightSum(i);
    if (!all && sum > H) break;
  }
  if (m_pLineIndex->GetSize() > n) m_pLineIndex->Delete(n, m_pLineIndex->GetSize() - n);
}

void Jx_TextContext::RebuildLineIndexAfter(int line, int delta, int count) {
  if (!m_pLineIndex) return;
  if (line < 0) line = 0;
  if (delta > 0) {
    for (int k = 0; k < delta; ++k) InsertEntry(*m_pLineIndex, line);
  } else if (delta < 0) {
    m_pLineIndex->Delete(line, -delta);
  }
  int start = GetStartLineLength(line);
  for (int i = line; i < line + count && i < GetLineCount(); ++i) {
    if (i >= m_pLineIndex->GetSize()) InsertEntry(*m_pLineIndex, i);
    if (CanLayOut()) BuildLine(i, start, m_rcLayout);
    start += m_LineLengths[i];
  }
}

void Jx_TextContext::UpdateLineLengthAndIndex(int line, int position, const Jx_XString& inserted) {
  // Taken before the update, since the difference in line count tells how many entries to shift.
  const int before = GetLineCount();
  UpdateLineLengthAfter(position);
  RebuildLineIndexAfter(line, GetLineCount() - before, CountReturnChar(inserted) + 1);
}

void Jx_TextContext::RebuildLineIndex(int line) {
  if (GetTextLineIndex(line) && line < GetLineCount() && CanLayOut()) BuildIndexInfo(line, m_rcLayout);
}

void Jx_TextContext::InsertLineIndex(int line, int built) {
  if (!m_pLineIndex) return;
  const int at = InsertEntry(*m_pLineIndex, line);
  if (at >= 0 && built && at < GetLineCount() && CanLayOut()) BuildIndexInfo(at, m_rcLayout);
}

void Jx_TextContext::DeleteLineIndex(int line) {
  if (m_pLineIndex) m_pLineIndex->Delete(line, 1);
}

// Checks the line and finds its start for BuildLine, which indexes the array unchecked.
void Jx_TextContext::BuildIndexInfo(int line, const Jx_RectF& rect) {
  if (line < 0 || line >= GetLineCount() || !GetTextLineIndex(line)) return;
  BuildLine(line, GetStartLineLength(line), rect);
}

// Fills the entry of the line that starts at unit s. Each round of the outer loop makes one
// sub-line from e to o, with w as the running width and candidate as the latest place to break.
// Since o ends up beyond e in every case, the loop comes to an end.
void Jx_TextContext::BuildLine(int line, int s, const Jx_RectF& rect) {
  _JX_TEXTLINE_INDEX& entry = (*m_pLineIndex)[line];
  ResetEntry(entry);
  const int textLength = m_strDisplayText.GetLength();
  int L = m_LineLengths[line];
  if (s > textLength) s = textLength;
  if (L > textLength - s) L = textLength - s;
  const char16_t* chars = m_strDisplayText.GetData() + s;
  const double W = rect.right - rect.left;
  const bool wrap = m_nWrapFlags != 0 && !(m_nWrapFlags & kWrapLineOnly);
  Jx_DecorateDataArray records;

  if (L == 0) {
    ContextMetrics m;
    // An empty line still needs a height. The loop below queries one past each unit, so position s
    // gives this line the style of the unit before it.
    ApplyDecorateInfo(records, m_BaseFont, m_BaseColor, s, 1);
    CurrentMetrics(&m.height, &m.ascent, &m.descent, nullptr);
    AddSubLine(entry, 0, 0, m);
    entry.bBuilt = 1;
    return;
  }

  int e = 0;
  while (e < L) {
    double w = 0, width = 0;
    ContextMetrics greatest, previousGreatest;
    bool hasGreatest = false, hasPrevious = false;
    int raisedAt = -1;
    int candidate = -1;
    double candidateWidth = 0;
    int o = -1;
    for (int i = e; i < L; ++i) {
      ApplyDecorateInfo(records, m_BaseFont, m_BaseColor, s + i + 1, 1);
      ContextMetrics m;
      CurrentMetrics(&m.height, &m.ascent, &m.descent, &m.leading);
      // The tallest font sets the sub-line's metrics. The earlier maximum is kept as well, in case
      // the unit that raised it moves to the next sub-line.
      if (!hasGreatest || m.height > greatest.height) {
        previousGreatest = greatest;
        hasPrevious = hasGreatest;
        greatest = m;
        hasGreatest = true;
        raisedAt = i;
      }
      const char16_t c = chars[i];
      if (c == u'\r') {
        // The sub-line takes in the CR and the unit after it, but its width leaves them out.
        o = i + 2 < L ? i + 2 : L;
        width = w;
        break;
      }
      if (c == 0) {
        // A zero ends the line; what follows it stays in the last sub-line.
        o = L;
        width = w;
        break;
      }
      // The second half of a surrogate pair was measured with the first.
      if (JxIsLowSurrogate(c) && i > e && JxIsHighSurrogate(chars[i - 1])) continue;
      const char16_t before = i > 0 ? chars[i - 1] : 0;
      if (wrap) {
        // Between non-ASCII and ASCII text a break may fall before the ASCII character, except at
        // a tab. The width stored is the one without this character.
        if (c < 128 && c != u'\t' && i > 0 && before >= 128) candidate = i, candidateWidth = w;
        if (c >= 128 && ((m_nWrapFlags & kWrapEveryWide) ||
                         ((m_nWrapFlags & kWrapWideAfterNarrow) && i != e && i > 0 && before < 128)))
          candidate = i, candidateWidth = w;
      }
      const int units = JxIsHighSurrogate(c) && i + 1 < L && JxIsLowSurrogate(chars[i + 1]) ? 2 : 1;
      const double before_w = w;
      // A tab is measured from its offset within the sub-line.
      w += CharWidth(chars + i, units, c == u'\t' ? w : 0);
      if (!wrap) continue;
      // One unit of width stays free on the right, and the first character is kept even if it is
      // too wide, or the loop would not advance. With a width of 100 and characters of 10, the
      // tenth makes 100 > 99 and the sub-line ends after nine. Had a space stood sixth, it would
      // end after that space, with width 60, unless breaks at any character are on.
      if (w > W - 1 && i != e) {
        o = i;
        width = before_w;
        if (!(m_nWrapFlags & kWrapChar) && candidate > e) {
          o = candidate;
          width = candidateWidth;
        }
        break;
      }
      if (c == u' ' || c == u'\t') candidate = i + 1, candidateWidth = w;
    }
    if (o < 0) {
      o = L;
      width = w;
    }
    // When the tallest font first appears at the unit that opens the next sub-line, its height
    // does not count for this one.
    const ContextMetrics& m = raisedAt == o && hasPrevious ? previousGreatest : greatest;
    AddSubLine(entry, o - e, width, m);
    e = o;
  }
  entry.bBuilt = 1;
}

// ---- decoration and measuring

int Jx_TextContext::ApplyDecorateInfo(Jx_DecorateDataArray& records, const Jx_VGFontInfo& font,
                                      const Jx_Colorref& colour, int query, int fetch) {
  // Starting again from the base font and colour keeps the style of one position from leaking into
  // the next. This happens for undecorated text too, so callers can measure right after the call.
  m_CurFont = font;
  m_CurColor = colour;
  if (!m_bDecorated) return 0;
  if (fetch) DecorateGetValue(query, records);
  int applied = 0;
  for (int k = 0; k < 9 && k < records.GetSize(); ++k) {
    const _JX_DECORATE_DATA& r = records[k];
    // A negative value index marks an attribute that is not set here.
    if (r.nValueIndex < 0 || k == 3) continue;
    const Jx_XString& v = r.strValue;
    switch (k) {
      case 0: {
        // Points become a pixel height; 0 and negative pixel heights stay.
        // Heights are held at the largest the font engine takes: a larger
        // one leaves the face unusable for every later text.
        const int32_t size = JxClampToInt32(StrToLongEx(v.GetData()));
        int height = size > 0 ? Jx_VGFontInfo::GetFontHeight(size) : size;
        if (height < -kMaxPixelHeight) height = -kMaxPixelHeight;
        m_CurFont.m_nHeight = height;
        applied = 1;
        break;
      }
      case 1:
        m_CurColor = Jx_SystemUtil::GetColorValueARGB(v.GetData());
        applied = 1;
        break;
      case 2:
        // Any face list counts: a face name is what the tag is for.
        if (!v.IsEmpty()) {
          // The face is looked up for each unit laid out, so the last normalised list is kept. The
          // flags belong to the key because the family matched depends on the style.
          if (!m_strLastFaceValue.HasBlock() || !(v == m_strLastFaceValue) ||
              m_nLastFaceFlags != m_CurFont.m_nFlags) {
            Jx_VGFontInfo f = m_CurFont;
            f.SetFontFaceName(v);
            m_strLastFaceValue = v;
            m_nLastFaceFlags = m_CurFont.m_nFlags;
            m_strLastFaceNormalized = f.m_strNormalizedFaceName;
          }
          m_CurFont.m_strFaceName = v;
          m_CurFont.m_strNormalizedFaceName = m_strLastFaceNormalized;
          applied = 1;
        }
        break;
      case 4:
        if (JxSettingToBoolean(v.GetData())) applied = 1;
        break;
      default: {
        static const uint32_t kFlag[9] = {0, 0, 0, 0, 0, JX_FONT_BOLD, JX_FONT_ITALIC, JX_FONT_UNDERLINE,
                                          JX_FONT_STRIKEOUT};
        // The bit is cleared first so that a false value can switch off a style of the base font.
        m_CurFont.m_nFlags &= ~kFlag[k];
        if (JxSettingToBoolean(v.GetData())) m_CurFont.m_nFlags |= kFlag[k];
        applied = 1;
        break;
      }
    }
  }
  return applied;
}

// Undecorated text has one style, so its lists count as equal. Otherwise a null or empty list
// equals nothing, not even another empty one.
int Jx_TextContext::EqualDecorateList(const Jx_DecorateDataArray* a, const Jx_DecorateDataArray* b) const {
  if (!m_bDecorated) return 1;
  if (!a || !b || a->GetSize() == 0 || a->GetSize() != b->GetSize()) return 0;
  for (int i = 0; i < a->GetSize(); ++i)
    if ((*a)[i].nValueIndex != (*b)[i].nValueIndex || !((*a)[i].strValue == (*b)[i].strValue)) return 0;
  return 1;
}

// Measures in the current font, so ApplyDecorateInfo must have run for the position in question.
// Empty text gives 0 and leaves out untouched.
int Jx_TextContext::GetCharSize(const Jx_XString& text, Jx_RectF& out, double x) {
  if (text.IsEmpty()) return 0;
  Jx_SkTextUtil::GetTextExtentF(m_CurFont, out, text, m_nLetterSpacing, m_nWordSpacing, m_nTabSize, float(x));
  return 1;
}

// A negative count means that the characters end at a zero.
int Jx_TextContext::GetCharSize(const char16_t* characters, int count, Jx_RectF& out, double x) {
  if (!characters) return 0;
  return GetCharSize(count < 0 ? Jx_XString(characters) : Jx_XString(characters, count), out, x);
}

double Jx_TextContext::GetCharSize(const Jx_XString& text, double x) {
  Jx_RectF rc;
  return GetCharSize(text, rc, x) ? rc.right - rc.left : 0;
}

double Jx_TextContext::GetCharSize(const char16_t* characters, int count, double x) {
  // One character (or one surrogate pair) alone: the per-font table.
  if (characters && (count == 1 || (count == 2 && JxIsHighSurrogate(characters[0]))) &&
      characters[0] != 0)
    return CharWidth(characters, count, x);
  Jx_RectF rc;
  return GetCharSize(characters, count, rc, x) ? rc.right - rc.left : 0;
}

int Jx_TextContext::GetTextLineHeight(double* height, double* ascent, double* descent, double* leading) {
  return Jx_SkTextUtil::GetTextMetrics(m_CurFont, height, ascent, descent, leading);
}

// ---- alignment

void Jx_TextContext::LineHAlign(double width, Jx_PointF& origin) const {
  const double W = m_rcLayout.right - m_rcLayout.left;
  // A line too wide for a box without wrapping stays at the left edge, so that its start remains
  // in view. Otherwise a width of 120 in a box of 200 moves by 40 when centred and by 80 when set
  // right; the centre bit wins over the right bit.
  if (m_nWrapFlags == 0 && width >= W) return;
  if (m_nAlignFlags & 4)
    origin.x += (W - width) * 0.5;
  else if (m_nAlignFlags & 8)
    origin.x += W - width;
}

// Moves y from the top of the layout to where the text block begins. With line height 20, ascent
// 16 and descent 4, b is -4 and c is 4. In a box of 100 holding 60 of text, y then moves by 16 for
// middle, 36 for bottom and -4 for top. The bottom case reads the descent of the last line, which
// RebuildLineIndexAll therefore lays out even when it skips the lines above.
void Jx_TextContext::LineVAlign(double& y) const {
  const double y0 = y, H = m_rcLayout.bottom - m_rcLayout.top;
  double b = 0, c = 0, dl = 0;
  if (GetSubLineCount(0) > 0) {
    const double h = m_nLineHeight >= 0 ? m_nLineHeight : GetSubLineHeight(0, 0);
    const double a = GetSubLineHeightAsc(0, 0), d = GetSubLineHeightDes(0, 0);
    b = a - h;
    c = (b + d) * 0.5 + d;
    const int last = GetLineCount() - 1;
    const int subs = GetSubLineCount(last);
    dl = subs > 0 ? GetSubLineHeightDes(last, subs - 1) : 0;
  }
  const double T = GetSubLineHeightSum(0, -1);
  if (m_nAlignFlags & 1)
    y = y0 + (H - T) * 0.5 - c;
  else if (m_nAlignFlags & 2)
    y = y0 + (H - T) - dl;
  else
    y = y0 + b;
}
