// Between display indexes and view positions: the x of an index, the index
// under a point, the caret rectangle, and the scroll offsets that keep the
// caret in view.
#include <algorithm>
#include <cmath>

#include "text/jx_inputcontext.h"
#include "text/jx_inputhost.h"
#include "text/jx_shapedruncache.h"
#include "text/jx_shapedrun.h"
#include "text/jx_textcluster.h"
#include "text/jx_textvisual.h"

// Converts between indexes and positions in the unscrolled text, and subtracts the scroll offsets
// to place the caret in the view. LineVisual lays out a line holding right-to-left text; when it
// returns false, as for plain or empty lines, GetIndexX and HitTestLine walk the clusters instead.
// Engines with m_bRtl set take separate RTL routines for hit testing and caret x. FitScrollPos
// settles the offsets first, then moves the text rectangle, the visible lines and the caret to
// match.
bool Jx_InputContext::LineVisual(int line, Jx_VisualLine& visual, int& start) {
  const int length = m_strDisplay.GetLength();
  if (length == 0 || line < 0 || line >= GetLineCount()) return false;
  // The clamps keep start and count inside the display text whatever the line table holds.
  start = std::clamp(m_LineStarts[line], 0, length);
  const int count = std::clamp(GetLineByteLength(line), 0, length - start);
  if (!JxTextHasRtl(m_strDisplay.GetData() + start, count)) return false;
  visual = JxVisualLineOf(m_Font, m_strDisplay.GetMid(start, count), m_nLetterSpacing, m_nWordSpacing, m_nTabSize, 0,
                          m_bRtl != 0);
  return true;
}

double Jx_InputContext::GetIndexX(int index) {
  Jx_AutoLock lock(m_Lock);
  const char16_t* t = m_strDisplay.GetData();
  const int length = m_strDisplay.GetLength();
  index = std::clamp(index, 0, length);
  SyncClusterWidths();
  const int line = GetLineOfIndex(index);
  double x = GetLineStartX(line, m_nTextAlign);
  Jx_VisualLine visual;
  int start = 0;
  if (LineVisual(line, visual, start)) return x + JxVisualCaretX(visual, index - start);
  int i = line < static_cast<int>(m_LineStarts.size()) ? m_LineStarts[line] : 0;
  // AdvanceCluster takes the running x and returns the next one. An index inside a cluster yields
  // the cluster's far edge: for units 4 and 5 in one cluster, index 5 gives the x of index 6.
  while (i < index) {
    x = AdvanceCluster(t, i, length, x);
    i += NextClusterLength(t, i, length);
  }
  return x;
}

int Jx_InputContext::HitTest(const Jx_Point& point) {
  const int count = GetLineCount();
  int line = 0;
  if (m_bRtl && m_LineStarts.size() < 2) return HitTestLineRTL(point.x, 0);
  // Line rectangles are compared without scroll, so the offset is added to the point. With lines
  // at 0 to 20 and 20 to 40 and an offset of 10, a point at 10 becomes 20 and falls in the second
  // line, as bottoms are exclusive.
  const int y = m_nVScroll + point.y;
  bool found = false;
  for (int i = 0; i < count && i < static_cast<int>(m_LineRects.size()); ++i) {
    if ((i == 0 && y < m_LineRects[0].top) || (m_LineRects[i].top <= y && y < m_LineRects[i].bottom)) {
      line = i;
      found = true;
      break;
    }
  }
  // A point below the last line, or in a gap between lines, goes to the last line.
  if (!found) line = y < 0 ? 0 : std::max(0, count - 1);
  return m_bRtl ? HitTestLineRTL(point.x, line) : HitTestLine(point.x, line);
}

int Jx_InputContext::HitTestLine(double x, int line) {
  Jx_AutoLock lock(m_Lock);
  const char16_t* t = m_strDisplay.GetData();
  const int length = m_strDisplay.GetLength();
  if (length == 0 || line < 0 || line >= GetLineCount()) return 0;
  int i = m_LineStarts[line];
  const int end = i + GetLineByteLength(line);
  double rx = GetLineStartX(line, m_nTextAlign);
  SyncClusterWidths();
  const double target = m_nHScroll + x;
  Jx_VisualLine visual;
  int start = 0;
  // The clamp keeps the answer within this line.
  if (LineVisual(line, visual, start)) return std::clamp(start + JxVisualHitTest(visual, target - rx), i, end);
  while (i < end) {
    const double next = AdvanceCluster(t, i, length, rx);
    const double w = next - rx;
    rx = next;
    // The middle of a cluster divides it: for one from 10 to 20, a target of 14 gives its start,
    // while 15 moves on to the next cluster.
    if (rx - w / 2 > target) return i;
    i += NextClusterLength(t, i, length);
  }
  return end;
}

double Jx_InputContext::GetCaretCharWidth(int index) {
  const int length = m_strDisplay.GetLength();
  // At the end of the text the width is 0; SetCaretRect then widens the empty overwrite caret to
  // one pixel.
  if (length == 0 || index < 0 || index >= length) return 0;
  const int n = std::min(19, NextClusterLength(m_strDisplay.GetData(), index, length));
  return GetTextWidth(m_strDisplay.GetData() + index, n);
}

void Jx_InputContext::SetCaretRect(const int& index) {
  Jx_AutoLock lock(m_Lock);
  const int line = GetLineOfIndex(index);
  Jx_Point point;
  if (!m_bRtl) {
    const double x = GetIndexX(index);
    RefreshMetrics();
    m_dCaretWidth = GetCaretCharWidth(index);
    const Jx_Rect r = line < static_cast<int>(m_LineRects.size()) ? m_LineRects[line] : Jx_Rect{};
    const int height = r.bottom - r.top;
    const int ink = m_nAscent + m_nDescent;
    // Centres the ink in the line. Height 20 and ink 15 give 2.5, rounded to 3; a line of height
    // 10 gives a negative value, which is raised to 0 so that the caret starts at the line's top.
    const int offset = std::max(0, std::min(JxRoundHalfAway(height / 2.0 - ink / 2.0), height - ink));
    point.y = r.top + offset - m_nVScroll;
    // Keeps a caret of one pixel inside the right edge of the client area; the left side has no
    // such limit.
    point.x = std::min(JxRoundHalfAway(x) - m_nHScroll, m_rcClient.right - 1);
    m_rcCaret = SetCaretRect(point);
    UpdateDrawInfo(JX_IDI_CARET);
  } else {
    const int x = GetIndexXRTL(index);
    RefreshMetrics();
    m_dCaretWidth = GetRangeWidthRTL(nullptr, Jx_XString(), index, index + 1);
    const Jx_Rect r = line < static_cast<int>(m_LineRects.size()) ? m_LineRects[line] : Jx_Rect{};
    point.y = r.top - m_nVScroll;
    point.x = std::min(x - m_nHScroll, m_rcClient.right - m_nPaddingRight - 1);
    m_rcCaret = SetCaretRect(point);
    UpdateDrawInfo(JX_IDI_CARET | JX_IDI_SELECTION);
  }
  if (!m_bImeUpdating) ReportCaretToIme();
}

Jx_Rect Jx_InputContext::SetCaretRect(const Jx_Point& topLeft) {
  const int x = topLeft.x, top = topLeft.y, bottom = top + m_nAscent + m_nDescent;
  Jx_Rect r;
  if (m_bComposing && !m_bRtl) {
    // The underline covers the composition, which lies before x in insert mode and after it in
    // overwrite mode: with x 50 and width 12, 38 to 50 or 50 to 62.
    r = m_bInsertMode ? Jx_Rect{x - m_nCompWidth, bottom - 1, x, bottom}
                      : Jx_Rect{x, bottom - 1, x + m_nCompWidth, bottom};
  } else if (m_bInsertMode) {
    r = Jx_Rect{x, top, x + 1, bottom};
  } else {
    // Right to left the overwrite caret is a line under the cell; its cell
    // width comes with the text-layout faces.
    r = Jx_Rect{x, m_bRtl ? bottom - 1 : top, x + JxRoundHalfAway(m_dCaretWidth), bottom};
  }
  if (m_bRtl && !m_bComposing) m_rcComposition = m_rcClause = Jx_Rect{};
  if (r.right == r.left) ++r.right;
  if (r.bottom == r.top) ++r.bottom;
  return r;
}

void Jx_InputContext::FitScrollPos(int onlyRebase, int jumpToEnd) {
  Jx_AutoLock lock(m_Lock);
  const int W = m_rcClient.Width(), H = m_rcClient.Height();
  const int oldH = m_nHScroll, oldV = m_nVScroll;
  // Read before m_rcText is rebuilt below, which shifts the rectangle but keeps its size.
  const int T = m_rcText.Width(), TH = m_rcText.Height();
  if (!onlyRebase) {
    const int x = m_bRtl ? GetIndexXRTL(m_nCaret) : JxRoundHalfAway(GetIndexX(m_nCaret));
    const int h = GetLineHeight();
    const int y = m_nCaretLine * h;
    if (W >= T) {
      m_nHScroll = 0;
    } else if (!m_bRtl) {
      // Scrolls just far enough: with W 100, T 300 and offset 0, a caret at 150 gives 50 and sits
      // at the right edge. Moving back to 30 then gives 30.
      if (x < m_nHScroll || x > W + m_nHScroll) {
        if (x < T - W && x < m_nHScroll)
          m_nHScroll = x;
        else if (x > W)
          m_nHScroll = x - W;
      }
    } else {
      const int over = T - W, third = W / 3;
      // Leaves a third of the width beyond the caret. With W 90, T 300 and offset 0, a caret at
      // 200 gives 140, limited to the range 0 to 210.
      if (x < m_nHScroll || x > W + m_nHScroll) {
        if (x < T - W && x < m_nHScroll)
          m_nHScroll = std::max(x - third, 0);
        else
          m_nHScroll = std::min(over, std::max(0, x - W + third));
      } else if (m_nCaret >= m_strDisplay.GetLength() || T - m_nHScroll < W || jumpToEnd) {
        // The caret is in view, but it is at the end of the text, the text has become too short to
        // fill the view at this offset, or the caller asked for the end.
        m_nHScroll = over;
      }
    }
    if ((m_bMultiline || m_bRtl) && H < TH) {
      if (y < m_nVScroll || y + h > m_nVScroll + H || m_nVScroll + H > TH) {
        if (y < TH - H && y < m_nVScroll)
          m_nVScroll = y;
        else if (y >= H - h)
          m_nVScroll = y + h - H;
      }
    } else {
      m_nVScroll = 0;
    }
  }
  m_rcText = Jx_Rect{-m_nHScroll, -m_nVScroll, T - m_nHScroll, TH - m_nVScroll};
  // SetHScrollPos and SetVScrollPos store their offset before calling, so it already counts as the
  // old one and the host gets no message about it.
  if ((m_nHScroll != oldH || m_nVScroll != oldV) && m_pHost)
    m_pHost->PostScrollMessage(this, m_nHScroll, m_nVScroll);
  GetVisibleLines(m_nVScroll, H, m_nFirstVisibleLine, m_nLastVisibleLine);
  // Follows the final offsets, since the caret rectangle is computed from them.
  SetCaretRect(m_nCaret);
  UpdateDrawInfo(JX_IDI_SCROLL);
}

int Jx_InputContext::GetVisibleLines(int top, int height, int& first, int& last) {
  // Leaves first and last untouched, so the caller's previous range stands.
  if (height <= 0) return 0;
  const int f = m_nFontHeight;
  const int count = GetLineCount();
  if (top <= 0) {
    first = 0;
    last = count;
    // A partly visible line counts from one half: height 50 with font height 20 gives 2.5, rounded
    // to 3, so last is 2.
    if (f > 0 && count >= static_cast<double>(height) / f) last = JxRoundHalfAway(static_cast<double>(height) / f) - 1;
  } else {
    if (f > 0) {
      first = top / f;
      last = (top + height) / f - 1;
    } else {
      first = top;
      last = height + 2 * top - 1;
    }
    last = std::min(last, count - 1);
  }
  if (last < 0) last = 0;
  return 1;
}

// The offset is taken unclamped, so the caller keeps it in range. The rebase does not pull the
// caret back into view, which lets the user scroll away from it.
void Jx_InputContext::SetHScrollPos(int pos) {
  m_nHScroll = pos;
  FitScrollPos(1, 0);
}

void Jx_InputContext::SetVScrollPos(int pos) {
  m_nVScroll = pos;
  FitScrollPos(1, 0);
}
