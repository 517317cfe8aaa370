#include "text/jx_inputdrawinfo.h"

namespace {

template <class T>
void Free(Jx_SharedTable<T>& v) {
  v = Jx_SharedTable<T>();
}

}  // namespace

void Jx_InputDrawInfo::Reset() {
  m_strText = Jx_XString();
  m_clrText = 0xff000000;
  m_Font = Jx_VGFontInfo();
  m_nTextAlign = -1;
  m_nDrawOption = 4096;
  m_rcText = m_rcClient = Jx_Rect{};
  m_nFirstVisibleLine = m_nLastVisibleLine = 0;
  Free(m_LineStarts);
  Free(m_LineRects);
  m_rcClause = m_rcComposition = m_rcSelectedBlock = Jx_Rect{};
  m_SelectionBrush = Jx_Brush::Solid(0xff000000);
  m_rcCaret = Jx_Rect{};
  m_CaretBrush = Jx_Brush::Solid(0xff000000);
  m_bCaretVisible = 0;
  m_nSelStart = m_nSelEnd = 0;
  m_clrSelectedText = 0xffffffff;
  m_bMultiline = 0;
  m_bComposing = 0;
  m_nCompStart = m_nCompEnd = -1;
  m_clrCompositionText = 0xff000000;
  Free(m_RemovedBreaks);
  m_nLetterSpacing = m_nWordSpacing = 0;
  m_nTabSize = 8;
  m_nLineHeight = -1;
  m_rcPadding = Jx_Rect{};
  m_bRtl = 0;
  Free(m_Paragraphs);
}

void Jx_InputDrawInfo::Set(const Jx_InputDrawInfo& o) {
  if (this == &o) return;
  m_strText = o.m_strText;
  m_clrText = o.m_clrText;
  m_Font = o.m_Font;
  m_nTextAlign = o.m_nTextAlign;
  m_nDrawOption = o.m_nDrawOption;
  m_rcText = o.m_rcText;
  m_rcClient = o.m_rcClient;
  m_nFirstVisibleLine = o.m_nFirstVisibleLine;
  m_nLastVisibleLine = o.m_nLastVisibleLine;
  m_LineStarts = o.m_LineStarts;
  m_LineRects = o.m_LineRects;
  m_rcClause = o.m_rcClause;
  m_rcComposition = o.m_rcComposition;
  m_rcSelectedBlock = o.m_rcSelectedBlock;
  m_SelectionBrush = o.m_SelectionBrush;
  m_rcCaret = o.m_rcCaret;
  m_CaretBrush = o.m_CaretBrush;
  m_bCaretVisible = o.m_bCaretVisible;
  m_nSelStart = o.m_nSelStart;
  m_nSelEnd = o.m_nSelEnd;
  m_clrSelectedText = o.m_clrSelectedText;
  m_bMultiline = o.m_bMultiline;
  m_bComposing = o.m_bComposing;
  m_nCompStart = o.m_nCompStart;
  m_nCompEnd = o.m_nCompEnd;
  m_clrCompositionText = o.m_clrCompositionText;
  m_RemovedBreaks = o.m_RemovedBreaks;
  m_nLetterSpacing = o.m_nLetterSpacing;
  m_nWordSpacing = o.m_nWordSpacing;
  m_nTabSize = o.m_nTabSize;
  m_nLineHeight = o.m_nLineHeight;
  m_rcPadding = o.m_rcPadding;
  m_bRtl = o.m_bRtl;
  m_Paragraphs = o.m_Paragraphs;
}
