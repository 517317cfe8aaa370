// The engine's line layout: line starts, line rectangles (content
// coordinates, relative to the padded client area) and the text rectangle.
#include <algorithm>
#include <cmath>

#include "text/jx_inputcontext.h"
#include "text/jx_linebreak.h"
#include "text/jx_shapedrun.h"
#include "text/jx_shapedruncache.h"
#include "text/jx_sktextutil.h"
#include "text/jx_textcluster.h"
#include "text/jx_textvisual.h"

namespace {

bool IsBreak(char16_t c) { return c == u'\r' || c == u'\n'; }

}  // namespace

void Jx_InputContext::RefreshMetrics() {
  int height = 0, ascent = 0, descent = 0;
  Jx_SkTextUtil::GetTextMetrics(m_Font, &height, &ascent, &descent, nullptr);
  m_nFontHeight = height;
  m_nAscent = ascent;
  m_nDescent = descent;
}

int Jx_InputContext::GetLineHeight() {
  RefreshMetrics();
  return m_nLineHeight >= 0 ? m_nLineHeight : m_nFontHeight;
}

void Jx_InputContext::SyncClusterWidths() {
  MeasureKey key;
  key.face = m_Font.m_strFaceName;
  key.height = m_Font.m_nHeight;
  key.fontFlags = m_Font.m_nFlags;
  key.letterSpacing = m_nLetterSpacing;
  key.wordSpacing = m_nWordSpacing;
  key.tabSize = m_nTabSize;
  key.rtl = m_bRtl;
  if (key == m_MeasureKey) return;
  m_ClusterWidths.clear();
  m_MeasureKey = std::move(key);
}

double Jx_InputContext::AdvanceCluster(const char16_t* text, int index, int length, double x) {
  const int n = NextClusterLength(text, index, length);
  // Each cluster is measured alone, so equal clusters have equal widths
  // under the same settings: a long text holds few distinct clusters.
  double w;
  std::u16string key(text + index, n);
  const auto known = m_ClusterWidths.find(key);
  if (known != m_ClusterWidths.end()) {
    w = known->second;
  } else {
    w = GetTextWidth(Jx_XString(text + index, n));
    m_ClusterWidths.emplace(std::move(key), w);
  }
  // A tab moves to its stop. Without a stop distance (tab size 0, or a
  // face without a space width) it advances as a space would, so no
  // position becomes NaN.
  if (text[index] == u'\t' && m_nTabSize > 0 && w > 0) return x + w - std::fmod(x + w, w);
  return x + w;
}

int Jx_InputContext::RecalcLineInfo(unsigned flags, int dropAll) {
  Jx_AutoLock lock(m_Lock);
  if (m_Font.m_strFaceName.IsEmpty()) return 0;
  if (!m_bReadOnly) m_Caret.HoldCaret(this);
  if (!m_bRtl) {
    LayoutLines();
    SetCaretRect(m_nCaret);
    m_nCaretLine = GetLineOfIndex(m_nCaret);
    FitScrollPos(0, 0);
    UpdateDrawInfo(flags);
  } else {
    LayoutLinesRTL(flags, dropAll);
    if (m_bFocused) {
      m_nCaretLine = GetLineOfIndex(m_nCaret);
      SetCaretRect(m_nCaret);
    }
    int jump = 0;
    if (flags & JX_IDI_DIRECTION) {
      m_nHScroll = 0;
      jump = 1;
    }
    FitScrollPos(0, jump);
    UpdateDrawInfo(flags | JX_IDI_TEXTCOLOR);
  }
  m_Caret.ReleaseCaret(this);
  return 0;
}

void Jx_InputContext::SetFontInfo(const Jx_VGFontInfo& font) {
  if (font.m_nHeight == m_Font.m_nHeight && font.m_nFlags == m_Font.m_nFlags &&
      font.m_strFaceName == m_Font.m_strFaceName)
    return;
  {
    Jx_AutoLock lock(m_Lock);
    m_Font = font;
  }
  RecalcLineInfo(JX_IDI_ALL, 0);
}

void Jx_InputContext::SetTextAlign(unsigned align) {
  m_nTextAlign = static_cast<int32_t>(align);
  RecalcLineInfo(JX_IDI_ALIGN, 0);
  RequestRepaint();
}

void Jx_InputContext::SetWordWrap(unsigned flags) {
  int32_t mode = static_cast<int32_t>(flags);
  if (m_bMultiline) mode |= JX_WRAP_LINES;
  if (mode == m_nWrapMode) return;
  m_nWrapMode = mode;
  RecalcLineInfo(JX_IDI_MULTILINE, 0);
}

void Jx_InputContext::SetUseMultiline(int on) {
  m_bMultiline = on;
  if (on && m_nWrapMode != JX_WRAP_LINES) {
    m_nWrapMode = JX_WRAP_LINES;
    RecalcLineInfo(JX_IDI_MULTILINE, 0);
  }
}

void Jx_InputContext::SetLineHeight(int height) {
  m_nLineHeight = height;
  RecalcLineInfo(JX_IDI_LINEHEIGHT, 0);
}

void Jx_InputContext::SetTabSize(int size) {
  m_nTabSize = size;
  RecalcLineInfo(JX_IDI_TABSIZE, 0);
}

void Jx_InputContext::SetRtlDirection(int rtl) {
  if (rtl == m_bRtl) return;
  m_bPrevRtl = m_bRtl;
  m_bRtl = rtl;
  RecalcLineInfo(JX_IDI_DIRECTION, 0);
}

int Jx_InputContext::GetLineCount() const {
  return m_LineStarts.empty() ? 0 : static_cast<int>(m_LineStarts.size()) - 1;
}

int Jx_InputContext::GetLineByteLength(int line) const {
  if (m_LineStarts.size() <= 1 || line < 0 || line >= GetLineCount()) return 0;
  const int start = m_LineStarts[line];
  int end = std::min(m_LineStarts[line + 1], m_strDisplay.GetLength());
  if (m_bMultiline && end > start) {
    const char16_t* t = m_strDisplay.GetData();
    // The line's own break is not part of it: LF, CR LF, or a lone CR.
    if (t[end - 1] == u'\n') {
      --end;
      if (end > start && t[end - 1] == u'\r') --end;
    } else if (t[end - 1] == u'\r') {
      --end;
    }
  }
  return std::max(0, end - start);
}

int Jx_InputContext::GetLineOfIndex(int index) const {
  const int count = GetLineCount();
  if (count == 0) return 0;
  // The last line starting at or before the index (starts ascend).
  const auto after = std::upper_bound(m_LineStarts.begin(), m_LineStarts.begin() + count, index);
  return std::max(0, static_cast<int>(after - m_LineStarts.begin()) - 1);
}

double Jx_InputContext::GetLineStartX(int line, int align) {
  if (align == -1) align = 0;
  const int W = GetClientPaddingRect().Width();
  const int width = line >= 0 && line < static_cast<int>(m_LineRects.size()) ? m_LineRects[line].Width() : 0;
  if (align & 4) {
    if (width > m_rcClient.Width()) return m_nPaddingLeft;
    return m_rcClient.Width() / 2.0 - width / 2.0;
  }
  if (align & 8) return width <= W ? W - width : 0;
  return 0;
}

int Jx_InputContext::LayoutParagraphs(int from, int stopAfter, int mode, int W, std::vector<int32_t>& nexts,
                                      std::vector<int32_t>& widths) {
  const char16_t* t = m_strDisplay.GetData();
  const int length = m_strDisplay.GetLength();
  int lineStart = from;
  const auto finish = [&](int next, double width) {
    widths.push_back(JxRoundHalfAway(width));
    nexts.push_back(next);
    lineStart = next;
  };
  if (length == 0) {
    finish(0, 0);
    return -1;
  }
  // A paragraph with right-to-left text takes the widths of its clusters
  // from its shaping as a whole, where letters join and the bidirectional
  // pass has run; other paragraphs are measured cluster by cluster.
  // Thai, Lao, Khmer, Burmese and CJK text of a wrapping paragraph breaks
  // only where the line-breaking rules allow: the paragraph's
  // opportunities, from its start.
  const bool wraps = mode == JX_WRAP_ANY || mode == JX_WRAP_WORDS_CJK || mode == JX_WRAP_WORDS;
  Jx_VisualLine visual;
  std::vector<uint8_t> breaks;
  int visualFrom = 0, visualTo = -1;
  bool visualBidi = false;
  const auto enter = [&](int i) {
    if (i >= visualFrom && i < visualTo) return;
    visualFrom = i;
    while (visualFrom > 0 && mode != JX_WRAP_SINGLE && !IsBreak(t[visualFrom - 1])) --visualFrom;
    if (mode == JX_WRAP_SINGLE) visualFrom = 0;
    visualTo = i;
    while (visualTo < length && (mode == JX_WRAP_SINGLE || !IsBreak(t[visualTo]))) ++visualTo;
    visualBidi = JxTextHasRtl(t + visualFrom, visualTo - visualFrom);
    if (visualBidi)
      visual = JxVisualLineOf(m_Font, m_strDisplay.GetMid(visualFrom, visualTo - visualFrom), m_nLetterSpacing,
                              m_nWordSpacing, m_nTabSize, 0, false);
    if (wraps) breaks = JxLineBreakOpportunities(t + visualFrom, visualTo - visualFrom);
  };
  const auto advance = [&](int i, double x) {
    if (t[i] == u'\t') return AdvanceCluster(t, i, length, x);
    enter(i);
    if (!visualBidi) return AdvanceCluster(t, i, length, x);
    const size_t k = static_cast<size_t>(i - visualFrom);
    return x + (visual.right[k] - visual.left[k]);
  };
  // Whether the rules decide a break before the cluster at i.
  const auto ruled = [&](int i) {
    enter(i);
    return !breaks.empty() && JxLineBreakRuledAt(t + visualFrom, visualTo - visualFrom, i - visualFrom);
  };
  if (mode == JX_WRAP_SINGLE) {
    double x = 0;
    for (int i = 0; i < length; i += NextClusterLength(t, i, length)) x = advance(i, x);
    finish(length, x);
    return -1;
  }
  double x = 0;
  // The break opportunity of the current line (-1: none) and the width of
  // the line up to it; x - oppX is the width carried since it.
  int opp = -1;
  double oppX = 0;
  const bool words = mode == JX_WRAP_WORDS_CJK || mode == JX_WRAP_WORDS;
  const auto fits = [W](double width) { return JxRoundHalfAway(width) <= W; };
  int i = from;
  while (i < length) {
    const char16_t c = t[i];
    if (IsBreak(c)) {
      const int n = c == u'\r' && i + 1 < length && t[i + 1] == u'\n' ? 2 : 1;
      finish(i + n, x);
      // Each paragraph is laid out on its own: past the change, the rest
      // stays as it was.
      if (i + n > stopAfter) return i + n;
      x = 0;
      opp = -1;
      i += n;
      continue;
    }
    const int n = NextClusterLength(t, i, length);
    const double next = advance(i, x);
    const double w = next - x;
    const bool rule = ruled(i);
    const bool allowed = !rule || breaks[static_cast<size_t>(i - visualFrom)];
    if (rule && allowed && i > lineStart) {
      opp = i;
      oppX = x;
    }
    if (c == u'\t') {
      x = next;
      if (words) {
        opp = i + n;
        oppX = x;
      }
    } else if (mode == JX_WRAP_ANY) {
      if (!fits(next) && !allowed && opp > lineStart) {
        // No break before closing punctuation or inside a Thai word: the
        // line ends at its last opportunity.
        const double carried = x - oppX;
        finish(opp, oppX);
        x = carried + w;
        opp = -1;
      } else if (!fits(next)) {
        finish(i, x);
        x = w;
      } else {
        x = next;
      }
    } else if (c == u' ' && (mode == JX_WRAP_WORDS || fits(next))) {
      x = next;
      opp = i + n;
      oppX = x;
    } else if (c == u' ') {
      if (opp <= lineStart) {
        finish(i, x);
        x = w;
      } else {
        const double carried = x - oppX;
        finish(opp, oppX);
        x = carried + w;
      }
      opp = i + n;
      oppX = x;
    } else if (mode == JX_WRAP_WORDS_CJK && c > 127 && !rule) {
      if (!fits(next) && i > lineStart) {
        finish(i, x);
        x = w;
        opp = -1;
      } else {
        x = next;
      }
    } else if (!fits(next) && i > lineStart) {
      if (opp > lineStart) {
        const double carried = x - oppX;
        finish(opp, oppX);
        x = carried + w;
      } else {
        finish(i, x);
        x = w;
      }
      opp = -1;
    } else {
      x = next;
    }
    i += n;
  }
  finish(length, x);
  return -1;
}

bool Jx_InputContext::RelayoutChanged(const LayoutKey& key, int& first, int& count, bool& moved) {
  if (!(key == m_LayoutKey) || key.mode == JX_WRAP_SINGLE) return false;
  const int lines = static_cast<int>(m_LineWidths.size());
  if (lines == 0 || m_LineStarts.size() != m_LineWidths.size() + 1) return false;
  const char16_t* o = m_strLaidOut.GetData();
  const char16_t* t = m_strDisplay.GetData();
  const int oldLength = m_nLaidOutLength, length = m_strDisplay.GetLength();
  if (oldLength == 0 || length == 0) return false;
  // The common head and tail of the old and new text: from the edit that
  // made the new one when known, else by comparing them.
  int head = 0, tail = 0;
  const TextEdit& e = m_LayoutEdit;
  if (e.valid && e.at >= 0 && e.removed >= 0 && e.inserted >= 0 && e.at + e.removed <= oldLength &&
      length == oldLength - e.removed + e.inserted) {
    head = e.at;
    tail = oldLength - e.at - e.removed;
  } else {
    // Compared with the text laid out, which an edit lets go of (it tells
    // what it changed instead).
    if (m_strLaidOut.GetLength() != oldLength) return false;
    const int shorter = std::min(oldLength, length);
    while (head < shorter && o[head] == t[head]) ++head;
    if (head == oldLength && head == length) {
      first = count = 0;
      moved = false;
      return true;
    }
    while (tail < shorter - head && o[oldLength - 1 - tail] == t[length - 1 - tail]) ++tail;
  }
  // The paragraph holding the change starts after the last break before
  // it; a CR just before the change may pair with what the change brings.
  int from = head;
  while (from > 0 && !(t[from - 1] == u'\n' || (t[from - 1] == u'\r' && from < head))) --from;
  const auto firstLine = std::lower_bound(m_LineStarts.begin(), m_LineStarts.begin() + lines, from);
  if (firstLine == m_LineStarts.begin() + lines || *firstLine != from) return false;
  const int a = static_cast<int>(firstLine - m_LineStarts.begin());

  std::vector<int32_t> nexts, widths;
  const int end = LayoutParagraphs(from, length - tail, key.mode, key.width, nexts, widths);
  const int delta = length - oldLength;
  const int k = static_cast<int>(widths.size());
  first = a;
  count = k;
  if (end < 0) {
    // Laid out to the end: the new lines replace every old one from a.
    moved = true;
    m_LineStarts.resize(a + 1);
    m_LineStarts.insert(m_LineStarts.end(), nexts.begin(), nexts.end());
    m_LineWidths.resize(a);
    m_LineWidths.insert(m_LineWidths.end(), widths.begin(), widths.end());
    return true;
  }
  // The break that ended the re-laid-out part lies in the unchanged tail,
  // so the old layout has a paragraph starting where it ends.
  const auto kept = std::lower_bound(firstLine, m_LineStarts.begin() + lines, end - delta);
  if (kept == m_LineStarts.begin() + lines || *kept != end - delta) return false;
  const int b = static_cast<int>(kept - m_LineStarts.begin());
  moved = b - a != k;
  // Lines [a, b) become the k new ones; the starts after them move by delta.
  if (moved) {
    m_LineWidths.erase(m_LineWidths.begin() + a, m_LineWidths.begin() + b);
    m_LineWidths.insert(m_LineWidths.begin() + a, widths.begin(), widths.end());
    m_LineStarts.erase(m_LineStarts.begin() + a + 1, m_LineStarts.begin() + b);
    m_LineStarts.insert(m_LineStarts.begin() + a + 1, nexts.begin(), nexts.end() - 1);
  } else {
    std::copy(widths.begin(), widths.end(), m_LineWidths.begin() + a);
    std::copy(nexts.begin(), nexts.end() - 1, m_LineStarts.begin() + a + 1);
  }
  if (delta)
    for (auto it = m_LineStarts.begin() + a + k; it != m_LineStarts.end(); ++it) *it += delta;
  return true;
}

std::vector<int32_t> Jx_InputContext::RectKey() {
  const int h = GetLineHeight();
  return {h,
          m_nFontHeight,
          m_rcClient.left,
          m_rcClient.top,
          m_rcClient.right,
          m_rcClient.bottom,
          m_nPaddingLeft,
          m_nPaddingTop,
          m_nPaddingRight,
          m_nPaddingBottom,
          m_nTextAlign,
          m_bMultiline,
          m_bRtl};
}

void Jx_InputContext::LayoutLines() {
  const Jx_Rect padded = GetClientPaddingRect();
  int mode = m_nWrapMode;
  if (mode != JX_WRAP_SINGLE && mode != JX_WRAP_ANY && mode != JX_WRAP_WORDS_CJK && mode != JX_WRAP_WORDS)
    mode = JX_WRAP_LINES;
  LayoutKey key;
  key.valid = true;
  key.face = m_Font.m_strFaceName;
  key.height = m_Font.m_nHeight;
  key.fontFlags = m_Font.m_nFlags;
  key.width = padded.Width();
  key.mode = mode;
  key.tabSize = m_nTabSize;
  key.letterSpacing = m_nLetterSpacing;
  key.wordSpacing = m_nWordSpacing;
  std::vector<int32_t> rectKey = RectKey();
  const bool sameRects = rectKey == m_LaidOutRectKey;
  if (key == m_LayoutKey && m_nLaidOutVersion == m_nDisplayVersion && sameRects &&
      m_LineStarts.size() == m_LineWidths.size() + 1 && m_LineRects.size() == m_LineWidths.size()) {
    // Nothing the lines depend on changed (the text is the very block laid
    // out): they stay, and the text rectangle is back in content
    // coordinates as a new layout leaves it.
    m_LayoutEdit = TextEdit{};
    m_rcText = m_rcLaidOutText;
    m_nFirstVisibleLine = m_nLastVisibleLine = 0;
    return;
  }
  SyncClusterWidths();
  int first = 0, count = -1;
  bool moved = true;
  if (!RelayoutChanged(key, first, count, moved)) {
    std::vector<int32_t> nexts, widths;
    LayoutParagraphs(0, m_strDisplay.GetLength(), mode, key.width, nexts, widths);
    m_LineStarts.assign(1, 0);
    m_LineStarts.insert(m_LineStarts.end(), nexts.begin(), nexts.end());
    m_LineWidths = std::move(widths);
    first = 0;
    count = -1;
  }
  m_LayoutEdit = TextEdit{};
  m_strLaidOut = m_strDisplay;
  m_nLaidOutLength = m_strDisplay.GetLength();
  m_nLaidOutVersion = m_nDisplayVersion;

  int align = m_nTextAlign;
  if (align == -1) align = m_bMultiline ? 0 : 1;
  if (padded.Height() < static_cast<int>(m_LineWidths.size()) * GetLineHeight()) align &= ~3;
  // Unaligned lines keep their places: only the changed ones (and, when
  // the number of lines changed, those after them) are rebuilt.
  const bool unaligned = (align & 15) == 0 && sameRects && m_nLaidOutAlign == 0;
  if (!unaligned || !(m_LayoutKey == key)) {
    first = 0;
    count = -1;
  } else if (moved) {
    count = -1;
  }
  m_LayoutKey = key;
  m_LaidOutRectKey = std::move(rectKey);
  m_nLaidOutAlign = align & 15;
  BuildLineRects(first, count);
  m_rcLaidOutText = m_rcText;
  AlignLines(align);
}

void Jx_InputContext::BuildLineRects(int from, int count) {
  const int h = GetLineHeight();
  const int lines = static_cast<int>(m_LineWidths.size());
  // A partial rebuild needs the old rectangles up to `from`; moved lines
  // (count -1) are rebuilt to the end.
  if (count >= 0 && static_cast<int>(m_LineRects.size()) != lines) count = -1;
  if (from < 0 || from > lines || static_cast<int>(m_LineRects.size()) < from) from = 0;
  const int to = count < 0 ? lines : std::min(lines, from + count);
  m_LineRects.resize(lines);
  for (int i = from; i < to; ++i) m_LineRects[i] = Jx_Rect{0, i * h, m_LineWidths[i], i * h + h};
  m_rcText = Jx_Rect{};
  if (lines) m_rcText.right = std::max(0, *std::max_element(m_LineWidths.begin(), m_LineWidths.end()));
  m_rcText.bottom = lines * h;
  m_nFirstVisibleLine = m_nLastVisibleLine = 0;
  m_bLinesChanged = true;
}

void Jx_InputContext::AlignLines(int align) {
  const Jx_Rect padded = GetClientPaddingRect();
  const int W = padded.Width(), H = padded.Height();
  const int h = GetLineHeight();
  if (m_LineRects.empty()) m_LineRects.push_back(Jx_Rect{0, 0, 0, h});
  m_bLinesChanged = true;
  const int n = static_cast<int>(m_LineRects.size());
  // Right to left the vertical steps use the effective line height.
  const int step = m_bRtl ? h : m_nFontHeight;
  // Without alignment every rectangle stays as built.
  if (!(align & 15)) return;
  int widest = 0;
  for (const Jx_Rect& r : m_LineRects) widest = std::max(widest, r.Width());
  for (int i = 0; i < n; ++i) {
    Jx_Rect& r = m_LineRects[i];
    const int width = r.Width(), height = r.Height();
    if (align & 4) {
      if (m_bRtl)
        r.left = width > W ? 0 : W / 2 - width / 2;
      else
        r.left = width > m_rcClient.Width() ? m_nPaddingLeft : m_rcClient.Width() / 2 - width / 2;
    } else if (align & 8) {
      if (m_bRtl && W < widest)
        r.left = widest - width;
      else
        r.left = width > W ? 0 : W - width;
    }
    r.right = r.left + width;
    if (align & 1) {
      r.top = H / 2 + i * step - (n * step) / 2;
      r.bottom = r.top + height;
    } else if (align & 2) {
      r.top = (i - n) * step + H;
      r.bottom = r.top + height;
    }
  }
}
