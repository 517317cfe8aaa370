// The text context: a multi-line text, plain or decorated, laid out in a
// rectangle. The text is cut into lines at line feeds and each line into
// sub-lines that fit the rectangle's width; every sub-line records its
// length, width, height, ascent, descent and leading, measured character by
// character with the font and colour the decorations give each character.
//
// Layout is lazy: setting the text lays out the lines that fit the
// rectangle's height (and one more) and the last line; the other entries
// stay unbuilt until a drawing pass asks for them (RebuildLineIndexAfter).
//
// No lock of its own: a node's context is used by the thread that paints
// the node, under the lock that guards the node; a measuring context lives
// on its caller's stack.
#ifndef JX_TEXTCONTEXT_H
#define JX_TEXTCONTEXT_H

#include <cstdint>
#include <memory>

#include "basic/jx_array.h"
#include "basic/jx_vgfontinfo.h"
#include "basic/jx_xstring.h"
#include "render/jx_rect.h"
#include "text/jx_decoratedxstring.h"

struct Jx_PointF {
  double x = 0;
  double y = 0;
};

// The layout of one line.
struct _JX_TEXTLINE_INDEX {
  uint32_t bBuilt = 0;    // 1 once laid out
  int32_t nSubLines = 0;  // 0 while not built
  Jx_ArrayT<int32_t> lengths;  // the last sub-line holds the line's CR LF
  Jx_ArrayT<double> heights;
  Jx_ArrayT<double> ascents;
  Jx_ArrayT<double> descents;
  Jx_ArrayT<double> widths;
  Jx_ArrayT<double> leadings;
};

typedef Jx_ArrayT<_JX_TEXTLINE_INDEX> Jx_TextLineIndexArray;

class Jx_TextContext : public Jx_DecoratedXString {
 public:
  Jx_TextContext();
  ~Jx_TextContext() override;
  Jx_TextContext(const Jx_TextContext&) = delete;
  Jx_TextContext& operator=(const Jx_TextContext&) = delete;

  // One empty line with one unbuilt entry; the base is emptied.
  void Clear();
  // Sets the text (markup with decorate) and lays it out. An empty text
  // changes nothing unless clear empties the context first.
  virtual void SetString(const Jx_XString& text, int decorate, int clear);
  void SetLineHeight(int height) { m_nLineHeight = height; }
  int GetLineHeight() const { return m_nLineHeight; }

  // Lines. Line and sub-line numbers count from 0, positions are offsets
  // in the display text.
  int GetLineCount() const { return m_LineLengths.GetSize(); }
  // 0 outside the lines; else 1 and out holds the line's plain characters.
  int GetLine(int line, Jx_DecoratedXString& out) const;
  // Where the line begins; -1: the total length.
  int GetStartLineLength(int line) const;
  // Where the line ends (its CR LF included); -1: the last line.
  int GetTotalLineLength(int line) const;
  // The entry, or null outside the entries.
  _JX_TEXTLINE_INDEX* GetTextLineIndex(int line) const;
  // Fields of an existing entry; line and sub must exist.
  int GetSubLineCount(int line) const;
  double GetSubLineHeight(int line, int sub) const;
  double GetSubLineHeightAsc(int line, int sub) const;
  double GetSubLineHeightDes(int line, int sub) const;
  // The sum of the line's sub-line heights (0 when unbuilt).
  double GetSubLineHeight(int line) const;
  // The descent of the sub-line before (line, sub); for (0, 0) its own.
  double GetSubBeforeLineHeightDes(int line, int sub) const;
  // Heights of lines from..to-1 (to -1: all); a fixed line height counts
  // for every sub-line when set.
  double GetSubLineHeightSum(int from, int to) const;
  // Heights of the lines before line and of its sub-lines 0..sub.
  double GetSubLineHeightSum2(int line, int sub) const;
  // The sub-line of line that holds position (else its last one).
  void GetSubLineFromIndex(int position, int line, int& sub) const;
  // 1 unless the text is exactly one line of one sub-line.
  int CheckMultiLine() const;
  static int CountReturnChar(const Jx_XString& text);

  // Layout maintenance.
  void UpdateLineLengthAfter(int position);
  void RebuildLineIndexAll(int all);
  void RebuildLineInfo() { RebuildLineIndexAll(1); }
  // Lays out lines from line on (all, or until the rectangle is full).
  void RebuildLineIndexAfter(int line, int all);
  // After an edit that changed the number of lines by delta.
  void RebuildLineIndexAfter(int line, int delta, int count);
  void UpdateLineLengthAndIndex(int line, int position, const Jx_XString& inserted);
  void RebuildLineIndex(int line);
  void InsertLineIndex(int line, int built);
  void DeleteLineIndex(int line);
  void BuildIndexInfo(int line, const Jx_RectF& rect);

  // Decoration and measuring. ApplyDecorateInfo sets the current font and
  // colour from the base ones and the decorations in force at query
  // (fetched into records when fetch); 1 when one was applied.
  int ApplyDecorateInfo(Jx_DecorateDataArray& records, const Jx_VGFontInfo& font, const Jx_Colorref& colour,
                        int query, int fetch);
  int EqualDecorateList(const Jx_DecorateDataArray* a, const Jx_DecorateDataArray* b) const;
  int GetCharSize(const Jx_XString& text, Jx_RectF& out, double x);
  int GetCharSize(const char16_t* characters, int count, Jx_RectF& out, double x);
  double GetCharSize(const Jx_XString& text, double x);
  double GetCharSize(const char16_t* characters, int count, double x);
  int GetTextLineHeight(double* height, double* ascent, double* descent, double* leading);

  // Alignment inside the layout rectangle.
  void LineHAlign(double width, Jx_PointF& origin) const;
  void LineVAlign(double& y) const;

  // Fields the owners set directly.
  Jx_XString m_strDisplayText{u""};
  Jx_ArrayT<int32_t> m_LineLengths;
  Jx_TextLineIndexArray* m_pLineIndex = nullptr;
  Jx_VGFontInfo m_CurFont;
  Jx_Colorref m_CurColor = 0xff000000;
  Jx_RectF m_rcLayout;
  Jx_XString m_strSource;
  int32_t m_nTabSize = 8;
  int32_t m_nAlignFlags = 0;
  int32_t m_nWrapFlags = 0;
  int32_t m_nLineHeight = -1;
  int32_t m_nLetterSpacing = 0;
  int32_t m_nWordSpacing = 0;
  Jx_VGFontInfo m_BaseFont;
  Jx_Colorref m_BaseColor = 0xff000000;

 private:
  bool CanLayOut() const { return m_rcLayout.right - m_rcLayout.left > 0 && m_rcLayout.bottom - m_rcLayout.top > 0; }
  // Lays out the line that starts at position start.
  void BuildLine(int line, int start, const Jx_RectF& rect);
  double LineHeightSum(int line) const;

  // Widths of single characters and metrics by font, in front of the
  // shaped-run cache: layout and drawing ask for each character alone.
  class MeasureCache;
  // The width of one character (units 1, or 2 for a surrogate pair) in the
  // current font; a tab is measured from tabOrigin.
  double CharWidth(const char16_t* ch, int units, double tabOrigin);
  // Height, ascent, descent and leading of the current font.
  void CurrentMetrics(double* height, double* ascent, double* descent, double* leading);
  std::unique_ptr<MeasureCache> m_pMeasureCache;

  // The last "ff" value applied, the style flags it was normalised with
  // and the normalised list, so that a run of characters in one face is
  // normalised once.
  Jx_XString m_strLastFaceValue;
  uint32_t m_nLastFaceFlags = 0;
  Jx_XString m_strLastFaceNormalized;
};

#endif  // JX_TEXTCONTEXT_H
