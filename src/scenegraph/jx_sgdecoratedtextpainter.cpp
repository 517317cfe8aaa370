/*
 * Paints text by walking the lines, sub-lines and characters of the shared text context and
 * joining neighbours of equal decoration into one draw call. DrawDecoratedText loads its arguments
 * into the context, has it laid out, finds the start height and hands each line to
 * DrawDecoratedLine. That method computes baselines and feeds characters to FlushDecoratedRun,
 * which holds one pending run until DrawRun paints it. Link boxes grow alongside until EndLinkRun
 * stores them. Both are finished after each drawn sub-line, so neither spans two baselines.
 */
#include "scenegraph/jx_sgdecoratedtextpainter.h"

#include <algorithm>
#include <cmath>

#include "basic/jx_utf16.h"
#include "render/jx_renderpaint.h"
#include "text/jx_sktextutil.h"

namespace {

// The tab size every text node passes.
constexpr int kTabSize = 8;

// Pixel positions as ints; sizes from markup can be far beyond the screen.
int ToPixel(double v) {
  // The negated tests also catch NaN, which fails every comparison and so returns here. Beyond
  // int's range the cast would be undefined; within the bounds it cuts toward zero.
  if (!(v > -1e9)) return -1000000000;
  if (!(v < 1e9)) return 1000000000;
  return int(v);
}

void CopyRecords(const Jx_DecorateDataArray& from, Jx_DecorateDataArray& to) {
  to.RemoveAll();
  for (int i = 0; i < from.GetSize(); ++i) to.Add(from[i]);
}

}  // namespace

void Jx_SGDecoratedTextPainter::DrawDecoratedText(const Args& args, const Jx_XString& text) {
  Jx_TextContext& c = m_Context;
  m_Args = args;
  if (!m_bIconText) m_Args.letterSpacing = m_Args.wordSpacing = 0;
  const Jx_Rect& r = args.rect;
  c.m_BaseColor = args.colour;
  c.SetLineHeight(args.lineHeight);
  c.m_nAlignFlags = args.align;
  // Must be computed before the assignments below, which overwrite the previous draw's values it
  // compares with. The rectangle counts by size only, so a move alone asks for no rebuild.
  const int rebuild = !c.m_BaseFont.IsEqual(args.font) || !c.m_strSource.HasBlock() || !(c.m_strSource == text) ||
                      c.m_nWrapFlags != args.options || c.m_nTabSize != kTabSize ||
                      c.m_rcLayout.right - c.m_rcLayout.left != double(r.right - r.left) ||
                      c.m_rcLayout.bottom - c.m_rcLayout.top != double(r.bottom - r.top) ||
                      c.m_nLetterSpacing != m_Args.letterSpacing || c.m_nWordSpacing != m_Args.wordSpacing;
  c.m_BaseFont = args.font;
  c.m_strSource = text;
  c.m_nWrapFlags = args.options;
  c.m_nTabSize = kTabSize;
  c.m_rcLayout = {double(r.left), double(r.top), double(r.right), double(r.bottom)};
  c.m_nLetterSpacing = m_Args.letterSpacing;
  c.m_nWordSpacing = m_Args.wordSpacing;
  c.SetString(text, 1, rebuild);
  if (m_pHitRects) m_pHitRects->RemoveAll();
  if (m_pHitTexts) m_pHitTexts->RemoveAll();

  const int n = c.GetLineCount();
  const int lh = args.lineHeight;
  int flags = args.align;
  double y = r.top;
  if (m_bIconText) {
    c.LineVAlign(y);
    flags &= ~3;
  } else {
    // Lines without a fixed height count their measured sub-lines, so that
    // bottom and middle alignment place them inside the rectangle.
    double sum = 0;
    for (int i = 0; i < n; ++i) {
      const int count = c.GetSubLineCount(i);
      if (count > 0) sum += lh >= 0 ? double(count) * lh : c.GetSubLineHeight(i);
    }
    const int H = r.bottom - r.top;
    // Text taller than the rectangle loses bits 1 and 2, so m stays 0 and it starts at the top.
    // Otherwise, with H 100 and sum 60, bit 1 gives m = 20 and bit 2 gives m = 40.
    if (sum > H) flags &= 0xC;
    double m = 0;
    if (flags & 1)
      m = float(H - sum) * 0.5f;
    else if (flags & 2)
      m = H - sum;
    y = r.top + (n > 1 ? double(ToPixel(m)) : m);
    // Several lines have been moved as a block, so DrawDecoratedLine must not align each of them
    // again. A single line keeps its bits and is passed the rectangle's own top.
    if (n > 1) flags &= ~3;
  }
  // Lines are drawn in order, so each one's offset follows from the one
  // before without summing the lengths again.
  int start = 0;
  for (int i = 0; i < n; ++i) {
    const double top = m_bIconText || n > 1 ? y : double(r.top);
    const int drawn = DrawDecoratedLine(i, start, ToPixel(top), flags);
    start += c.m_LineLengths[i];
    if (!drawn) break;
    if (m_bIconText || lh < 0) {
      y += c.GetSubLineHeightSum(i, i + 1);
    } else {
      const int count = c.GetSubLineCount(i);
      y += count > 0 ? double(count) * lh : lh;
    }
    if (y > r.bottom) break;
  }
}

int Jx_SGDecoratedTextPainter::DrawDecoratedLine(int line, int start, int top, int flags) {
  Jx_TextContext& c = m_Context;
  if (line < 0 || line >= c.GetLineCount()) return 1;
  // The line's plain characters, CR LF included.
  const Jx_XString text = c.m_strDisplayText.GetMid(start, c.m_LineLengths[line]);
  const _JX_TEXTLINE_INDEX* entry = c.GetTextLineIndex(line);
  if (!entry) return 1;
  if (!entry->bBuilt) {
    // Lines below the first layout's reach are laid out when first drawn.
    c.RebuildLineIndexAfter(line, 1);
    entry = c.GetTextLineIndex(line);
    if (!entry) return 1;
  }
  const char16_t* chars = text.GetData();
  const int L = text.GetLength();
  const int lh = c.GetLineHeight();
  const Jx_RectF& box = c.m_rcLayout;
  double y = top;
  int pos = 0;
  for (int j = 0; j < entry->nSubLines; ++j) {
    // The 0 makes the caller stop, as the lines after this one start lower still.
    if (y > box.bottom) return 0;
    const double h = entry->heights[j], a = entry->ascents[j], d = entry->descents[j], l = entry->leadings[j];
    const int length = entry->lengths[j];
    double baseline;
    if (lh < 0) {
      baseline = y + std::trunc(h - d + c.GetSubBeforeLineHeightDes(line, j) - l);
    } else {
      int f = flags;
      // A sub-line taller than the room left falls to the last branch, which centres its height in
      // the line height: lh 30, h 20 and ascent 15 put the baseline at y + 20.
      if (h > box.bottom - y) f &= ~3;
      if (f & 1) {
        baseline = y + lh / 2 + (h - d - l) / 2;
        // The int division lh / 2 drops half a pixel of an odd height, and the maximum restores it
        // on the first sub-line. With top 0, lh 41, h 20, d 4 and l 0 the baseline rises from 28
        // to 28.5, which rounds to 29.
        if (y + lh / 2 != top) baseline = std::max(baseline, top + (lh + h - d - l) / 2);
      } else if (f & 2) {
        baseline = y + lh - lh / 2 + (h - d - l) / 2;
      } else {
        baseline = y + a + (lh - h) / 2;
      }
    }
    if (baseline >= box.top) {
      Jx_PointF origin{box.left, 0};
      c.LineHAlign(entry->widths[j], origin);
      double x = origin.x;
      const int b = ToPixel(std::round(baseline));
      for (int k = pos; k < pos + length && k < L; ++k) {
        const char16_t ch = chars[k];
        if (ch == u'\r' || ch == 0 || x > box.right) break;
        // A surrogate pair is measured and queued as one character; the step at the loop's end
        // passes its low half.
        const int units = JxIsHighSurrogate(ch) && k + 1 < L && JxIsLowSurrogate(chars[k + 1]) ? 2 : 1;
        c.ApplyDecorateInfo(m_CharDecoration, m_Args.font, m_Args.colour, start + k + 1, 1);
        const double width = c.GetCharSize(chars + k, units, x);
        if (m_pHitRects) {
          Jx_XString link;
          if (m_CharDecoration.GetSize() > 4 && m_CharDecoration[4].nValueIndex >= 0)
            link = m_CharDecoration[4].strValue;
          // Closing the old box empties m_strLink, which lets the test below open a new one.
          // Neighbours with the same target only push the right edge.
          if (link.IsEmpty() || !(link == m_strLink)) EndLinkRun();
          if (!link.IsEmpty()) {
            if (m_strLink.IsEmpty()) {
              m_strLink = link;
              m_fLinkLeft = x;
              m_fLinkTop = baseline - a;
              m_fLinkBottom = baseline + d;
            }
            m_fLinkRight = x + width;
          }
        }
        // Characters wholly left of the rectangle are not queued, yet x moves on so that later
        // ones keep their places.
        if (x + width >= box.left) {
          // A space ends the run before it and begins the next one.
          if (ch == u' ') FlushDecoratedRun(0, chars + k, x, b);
          FlushDecoratedRun(1, chars + k, x, b);
        }
        x += width;
        k += units - 1;
      }
      EndLinkRun();
      DrawRun();
    }
    pos += length;
    y += lh >= 0 ? lh : h;
  }
  return 1;
}

void Jx_SGDecoratedTextPainter::FlushDecoratedRun(int flush, const char16_t* ch, double x, int baseline) {
  if (!flush) {
    DrawRun();
    return;
  }
  const int units = JxIsHighSurrogate(ch[0]) && JxIsLowSurrogate(ch[1]) ? 2 : 1;
  // A space never joins a pending run, so with equal decoration "ab cd" is drawn as "ab" and "
  // cd".
  if (!m_strRun.IsEmpty() && ch[0] != u' ' &&
      (m_CharDecoration.GetSize() == 0 || m_Context.EqualDecorateList(&m_RunDecoration, &m_CharDecoration))) {
    m_strRun.Append(ch, units);
    return;
  }
  // Draw first: DrawRun reads the start, baseline and decoration replaced below. The records are
  // copied because m_CharDecoration is filled anew for the next character.
  DrawRun();
  m_strRun = Jx_XString(ch, units);
  m_fRunX = x;
  m_nRunBaseline = baseline;
  CopyRecords(m_CharDecoration, m_RunDecoration);
}

void Jx_SGDecoratedTextPainter::DrawRun() {
  if (m_strRun.IsEmpty()) return;
  Jx_TextContext& c = m_Context;
  // The run's decoration is applied again because the context has since been given that of later
  // characters.
  c.ApplyDecorateInfo(m_RunDecoration, m_Args.font, m_Args.colour, 0, 0);
  const int x = ToPixel(std::round(m_fRunX));
  if (m_Args.rtl && !m_bIconText)
    Jx_SkTextUtil::DrawTextRange(m_Canvas, c.m_CurFont, c.m_CurColor, x, m_nRunBaseline, 0, -1, m_strRun,
                                 c.m_nLetterSpacing, c.m_nWordSpacing, kTabSize, m_Args.opacity, 1, m_Args.owner,
                                 Jx_RenderPaint());
  else
    Jx_SkTextUtil::JxDrawText(m_Canvas, c.m_CurFont, c.m_CurColor, x, m_nRunBaseline, m_strRun, c.m_nLetterSpacing,
                              c.m_nWordSpacing, kTabSize, 0, m_Args.opacity, Jx_RenderPaint());
  m_strRun.Empty();
}

void Jx_SGDecoratedTextPainter::EndLinkRun() {
  if (m_strLink.IsEmpty()) return;
  if (m_pHitRects && m_pHitTexts && m_fLinkRight > m_fLinkLeft) {
    // Floor and ceil widen the box to whole pixels: 10.3 to 20.2 is stored as 10 to 21.
    Jx_Rect box{ToPixel(std::floor(m_fLinkLeft)), ToPixel(std::floor(m_fLinkTop)), ToPixel(std::ceil(m_fLinkRight)),
                ToPixel(std::ceil(m_fLinkBottom))};
    m_pHitRects->Add(box);
    m_pHitTexts->Add(m_strLink);
  }
  m_strLink.Empty();
}
