// The engine's line layout: line starts, line rectangles (content
// coordinates, relative to the padded client area) and the text rectangle.
#include <algorithm>
#include <cmath>

#include "render/jx_skcanvasutil.h"
#include "text/jx_inputcontext.h"
#include "text/jx_shapedruncache.h"
#include "text/jx_textcluster.h"

namespace {

bool IsBreak(char16_t c) { return c == u'\r' || c == u'\n'; }

}  // namespace

void Jx_InputContext::RefreshMetrics() {
  int height = 0, ascent = 0, descent = 0;
  Jx_SkCanvasUtil::GetTextMetrics(m_Font, &height, &ascent, &descent, nullptr);
  m_nFontHeight = height;
  m_nAscent = ascent;
  m_nDescent = descent;
}

int Jx_InputContext::GetLineHeight() {
  RefreshMetrics();
  return m_nLineHeight >= 0 ? m_nLineHeight : m_nFontHeight;
}

double Jx_InputContext::AdvanceCluster(const char16_t* text, int index, int length, double x, bool measureString) {
  const int n = NextClusterLength(text, index, length);
  const Jx_XString cluster(text + index, n);
  double w;
  if (measureString) {
    Jx_RectF r;
    MeasureString(cluster, r);
    w = r.Width();
  } else {
    w = GetTextWidth(cluster);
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
  int line = 0;
  for (int i = 0; i < count; ++i)
    if (m_LineStarts[i] <= index) line = i;
  return line;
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

void Jx_InputContext::LayoutLines() {
  const Jx_Rect padded = GetClientPaddingRect();
  const int W = padded.Width();
  m_LineStarts.clear();
  m_LineRects.clear();
  m_rcText = Jx_Rect{};
  m_nFirstVisibleLine = m_nLastVisibleLine = 0;
  const int h = GetLineHeight();
  m_LineStarts.push_back(0);

  const char16_t* t = m_strDisplay.GetData();
  const int length = m_strDisplay.GetLength();
  int top = 0;
  int lineStart = 0;
  const auto finish = [&](int next, double width) {
    const int w = JxRoundHalfAway(width);
    m_LineRects.push_back(Jx_Rect{0, top, w, top + h});
    top += h;
    m_rcText.right = std::max(m_rcText.right, w);
    m_rcText.bottom += h;
    m_LineStarts.push_back(next);
    lineStart = next;
  };

  int mode = m_nWrapMode;
  if (mode != JX_WRAP_SINGLE && mode != JX_WRAP_ANY && mode != JX_WRAP_WORDS_CJK && mode != JX_WRAP_WORDS)
    mode = JX_WRAP_LINES;

  if (length == 0) {
    finish(0, 0);
  } else if (mode == JX_WRAP_SINGLE) {
    double x = 0;
    for (int i = 0; i < length; i += NextClusterLength(t, i, length)) x = AdvanceCluster(t, i, length, x, false);
    finish(length, x);
  } else {
    double x = 0;
    // The break opportunity of the current line (-1: none) and the width of
    // the line up to it; x - oppX is the width carried since it.
    int opp = -1;
    double oppX = 0;
    const bool words = mode == JX_WRAP_WORDS_CJK || mode == JX_WRAP_WORDS;
    const auto fits = [W](double width) { return JxRoundHalfAway(width) <= W; };
    int i = 0;
    while (i < length) {
      const char16_t c = t[i];
      if (IsBreak(c)) {
        const int n = c == u'\r' && i + 1 < length && t[i + 1] == u'\n' ? 2 : 1;
        finish(i + n, x);
        x = 0;
        opp = -1;
        i += n;
        continue;
      }
      const int n = NextClusterLength(t, i, length);
      const double next = AdvanceCluster(t, i, length, x, false);
      const double w = next - x;
      if (c == u'\t') {
        x = next;
        if (words) {
          opp = i + n;
          oppX = x;
        }
      } else if (mode == JX_WRAP_ANY) {
        if (!fits(next)) {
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
      } else if (mode == JX_WRAP_WORDS_CJK && c > 127) {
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
  }

  int align = m_nTextAlign;
  if (align == -1) align = m_bMultiline ? 0 : 1;
  if (padded.Height() < m_rcText.Height()) align &= ~3;
  AlignLines(align);
}

void Jx_InputContext::AlignLines(int align) {
  const Jx_Rect padded = GetClientPaddingRect();
  const int W = padded.Width(), H = padded.Height();
  const int h = GetLineHeight();
  if (m_LineRects.empty()) m_LineRects.push_back(Jx_Rect{0, 0, 0, h});
  const int n = static_cast<int>(m_LineRects.size());
  // Right to left the vertical steps use the effective line height.
  const int step = m_bRtl ? h : m_nFontHeight;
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
