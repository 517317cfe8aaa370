// Measuring and drawing text through the shaped-run cache: font metrics,
// extents, text at a point, in a range, in a box and wrapped, right-to-left
// text, and input lines with their selection. Static members only; they
// may run on any thread that owns the canvas (the shaped-run cache they
// share takes its own lock). An opacity byte scales a colour's alpha as
// the alpha byte of Jx_SkCanvasUtil (shapes and images) does.
#ifndef JX_SKTEXTUTIL_H
#define JX_SKTEXTUTIL_H

#include <cstdint>

#include "render/jx_rect.h"
#include "render/jx_renderforward.h"

class Jx_VGFontInfo;
class Jx_XString;

class Jx_SkTextUtil {
 public:
  Jx_SkTextUtil() = delete;

  // Draw-text option bits: 1 clip, 2 end ellipsis, 4 word ellipsis,
  // 16 wrap only at line feeds, 32 wrap at any cluster, 64 wrap at words
  // with every non-ASCII cluster a break, 128 wrap at words with runs of
  // non-ASCII clusters kept together, 256 wrap at any cluster,
  // 4096 use the tab size given (else 8). Alignment bits: 1 middle,
  // 2 bottom, 4 centre, 8 right.

  // Frees the shaped-run cache (at exit, once nothing draws any more).
  static void FreeRunManager();
  // Font metrics: line height, ascent, descent and, when asked, the
  // leading above the capitals. Outputs untouched when the font has no
  // face; always 1.
  static int GetTextMetrics(const Jx_VGFontInfo& font, int* height, int* ascent, int* descent, int* leading);
  static int GetTextMetrics(const Jx_VGFontInfo& font, double* height, double* ascent, double* descent,
                            double* leading);
  // One line; the rectangle is untouched when the font has no face.
  static void GetTextExtentF(const Jx_VGFontInfo& font, Jx_RectF& out, const Jx_XString& text, int letterSpacing,
                             int wordSpacing, int tabSize, float tabOrigin);
  static void GetTextExtentRTLF(const Jx_VGFontInfo& font, Jx_RectF& out, const Jx_XString& text, int letterSpacing,
                                int wordSpacing, int tabSize, int rtl);
  // A text with line breaks, wrapped in the box's width as the option
  // says: (0, 0, widest line, total height). A box whose left is -1 has no
  // width. A line height below 0 means the font's.
  static void GetTextExtent(const Jx_VGFontInfo& font, const Jx_Rect* box, Jx_Rect* out, const Jx_XString& text,
                            unsigned option, int lineHeight, int letterSpacing, int wordSpacing, int tabSize,
                            float tabOrigin);
  static void GetTextExtent(const Jx_VGFontInfo& font, const Jx_Rect* box, Jx_RectF* out, const Jx_XString& text,
                            unsigned option, int lineHeight, int letterSpacing, int wordSpacing, int tabSize,
                            float tabOrigin);
  // The right-to-left twin; lineSpacing is extra space between lines.
  static void GetTextExtentRTL(const Jx_VGFontInfo& font, const Jx_Rect* box, Jx_Rect* out, const Jx_XString& text,
                               unsigned option, int lineSpacing, int letterSpacing, int wordSpacing, int tabSize,
                               int rtl);

  // The text with its baseline origin at (x, y). The paint gives all but
  // the colour, which comes from colour and opacity. `unused` is ignored.
  static void JxDrawText(Jx_RenderCanvas& canvas, const Jx_VGFontInfo& font, Jx_Colorref colour, int x, int y,
                         const Jx_XString& text, int letterSpacing, int wordSpacing, int tabSize, int unused,
                         uint8_t opacity, const Jx_RenderPaint& paint);
  // Rounds x and y half away from zero; a default paint.
  static void DrawTextAt(Jx_RenderCanvas& canvas, const Jx_VGFontInfo& font, Jx_Colorref colour, float x, float y,
                         const Jx_XString& text, int letterSpacing, int wordSpacing, int tabSize, uint8_t opacity);
  // The units first up to end (exclusive; -1 the text's end; 0 and the last
  // index also the whole text, as MeasureRangeRTL reads ranges); rtl asks
  // for right-to-left reordering. owner is not used.
  static void DrawTextRange(Jx_RenderCanvas& canvas, const Jx_VGFontInfo& font, Jx_Colorref colour, int x, int y,
                            int first, int end, const Jx_XString& text, int letterSpacing, int wordSpacing, int tabSize,
                            uint8_t opacity, int rtl, void* owner, const Jx_RenderPaint& paint);
  static void DrawTextRangeAt(Jx_RenderCanvas& canvas, const Jx_VGFontInfo& font, Jx_Colorref colour, float x, float y,
                              int first, int end, const Jx_XString& text, int letterSpacing, int wordSpacing,
                              int tabSize, uint8_t opacity, int rtl, void* owner);
  // The text laid out in the rectangle: alignment, line feeds, wrapping,
  // ellipsis, clipping and decoration lines.
  static void DrawTextRect(Jx_RenderCanvas& canvas, const Jx_VGFontInfo& font, Jx_Colorref colour, const Jx_Rect& rect,
                           const Jx_XString& text, int align, int option, int lineHeight, int letterSpacing,
                           int wordSpacing, int tabSize, uint8_t opacity);
  static void DrawTextBlock(Jx_RenderCanvas& canvas, const Jx_VGFontInfo& font, Jx_Colorref colour, const Jx_Rect& rect,
                            const Jx_XString& text, int align, int option, int lineHeight, int letterSpacing,
                            int wordSpacing, int tabSize, uint8_t opacity);
  // One paragraph (no line feeds) from yOffset below the rectangle's top;
  // drawn unless measureOnly; the number of lines (at least 1).
  static int DrawWrappedParagraph(Jx_RenderCanvas& canvas, const Jx_VGFontInfo& font, Jx_Colorref colour,
                                  const Jx_XString& text, const Jx_Rect& rect, float yOffset, int measureOnly,
                                  int option, int align, int lineHeight, int letterSpacing, int wordSpacing,
                                  int tabSize, uint8_t opacity);

  // Right-to-left box text (jx_rtltextdraw.cpp): the range first..end
  // (end exclusive, -1 the text's end) reordered for display when rtl is
  // set; lines are the font's height plus lineSpacing apart; an overflowing
  // line with "ellipsis_end" stays flush right with "..." at its left.
  static void DrawTextRectRTL(Jx_RenderCanvas& canvas, const Jx_VGFontInfo& font, Jx_Colorref colour,
                              const Jx_Rect& rect, int first, int end, const Jx_XString& text, int align, int option,
                              int lineSpacing, int letterSpacing, int wordSpacing, int tabSize, uint8_t opacity,
                              int rtl, const void* owner);
  static void DrawTextBlockRTL(Jx_RenderCanvas& canvas, const Jx_VGFontInfo& font, Jx_Colorref colour,
                               const Jx_Rect& rect, int first, int end, const Jx_XString& text, int align, int option,
                               int lineSpacing, int letterSpacing, int wordSpacing, int tabSize, uint8_t opacity,
                               int rtl, const void* owner);
  // The number of lines (at least 1).
  static int DrawWrappedParagraphRTL(Jx_RenderCanvas& canvas, const Jx_VGFontInfo& font, Jx_Colorref colour,
                                     const Jx_XString& text, const Jx_Rect& rect, float yOffset, int measureOnly,
                                     int option, int align, int lineHeight, int lineSpacing, int letterSpacing,
                                     int wordSpacing, int tabSize, uint8_t opacity, int rtl, const void* owner);

  // Input lines: an input node's text with its selection
  // (jx_inputtextdraw.cpp). selStart is inclusive, selEnd exclusive; the
  // selected part is drawn in the selected-text colour over the selection
  // background colour (drawn as given, without the opacity). Without a wrap
  // bit the text is one line, line feeds and all.
  static void DrawInputText(Jx_RenderCanvas& canvas, const Jx_VGFontInfo& font, Jx_Colorref colour, const Jx_Rect& rect,
                            const Jx_XString& text, int align, int selStart, int selEnd, Jx_Colorref selectedColour,
                            Jx_Colorref selectionBackground, int option, int lineHeight, int letterSpacing,
                            int wordSpacing, int tabSize, uint8_t opacity);
  // One line at a baseline point: before, selected and after parts.
  static void DrawInputLine(Jx_RenderCanvas& canvas, const Jx_VGFontInfo& font, Jx_Colorref colour, int x, int y,
                            const Jx_XString& text, int selStart, int selEnd, Jx_Colorref selectedColour,
                            Jx_Colorref selectionBackground, int letterSpacing, int wordSpacing, int tabSize,
                            uint8_t opacity);
  // Paragraphs split at every line break (CR LF and LF CR count as one).
  static void DrawInputBlock(Jx_RenderCanvas& canvas, const Jx_VGFontInfo& font, Jx_Colorref colour,
                             const Jx_Rect& rect, const Jx_XString& text, int selStart, int selEnd,
                             Jx_Colorref selectedColour, Jx_Colorref selectionBackground, int align, int option,
                             int lineHeight, int letterSpacing, int wordSpacing, int tabSize, uint8_t opacity);
  // Right to left: the units first up to end (as DrawTextRange reads
  // ranges) reordered for display, drawn once in the text colour over the
  // selection cells, which come from the owner's text layout of the text
  // in the font's editing face (none without one).
  static void DrawInputLineRTL(Jx_RenderCanvas& canvas, const Jx_VGFontInfo& font, Jx_Colorref colour, int x, int y,
                               int first, int end, const Jx_XString& text, int selStart, int selEnd,
                               Jx_Colorref unusedSelectedColour, Jx_Colorref selectionBackground, int letterSpacing,
                               int wordSpacing, int tabSize, uint8_t opacity, int rtl, const void* owner);
  // Right-to-left input text in a rectangle: the units first up to end
  // (end exclusive, -1 the text's end) as one line, or with a wrap bit as
  // a block; draws go through DrawInputLineRTL with the selection moved to
  // the range's start. "ellipsis_end" draws the longest "start..." that
  // fits whole, so reordering places the dots.
  static void DrawInputTextRTL(Jx_RenderCanvas& canvas, const Jx_VGFontInfo& font, Jx_Colorref colour,
                               const Jx_Rect& rect, int first, int end, const Jx_XString& text, int align, int selStart,
                               int selEnd, Jx_Colorref unusedSelectedColour, Jx_Colorref selectionBackground,
                               int option, int lineSpacing, int letterSpacing, int wordSpacing, int tabSize,
                               uint8_t opacity, int rtl, const void* owner);
  // DrawTextBlockRTL with the selection moved to each paragraph's start.
  static void DrawInputBlockRTL(Jx_RenderCanvas& canvas, const Jx_VGFontInfo& font, Jx_Colorref colour,
                                const Jx_Rect& rect, int first, int end, const Jx_XString& text, int align,
                                int selStart, int selEnd, Jx_Colorref unusedSelectedColour,
                                Jx_Colorref selectionBackground, int option, int lineSpacing, int letterSpacing,
                                int wordSpacing, int tabSize, uint8_t opacity, int rtl, const void* owner);
  // DrawWrappedParagraphRTL drawing its lines with DrawInputTextRTL, the
  // selection moved to each line's start. The number of lines (at least 1).
  static int DrawInputParagraphRTL(Jx_RenderCanvas& canvas, const Jx_VGFontInfo& font, Jx_Colorref colour,
                                   const Jx_XString& text, const Jx_Rect& rect, float yOffset, int selStart, int selEnd,
                                   Jx_Colorref unusedSelectedColour, Jx_Colorref selectionBackground, int measureOnly,
                                   int option, int align, int lineHeight, int lineSpacing, int letterSpacing,
                                   int wordSpacing, int tabSize, uint8_t opacity, int rtl, const void* owner);
  // One paragraph, wrapped; a NUL ends it. The number of lines (at least 1).
  static int DrawInputParagraph(Jx_RenderCanvas& canvas, const Jx_VGFontInfo& font, Jx_Colorref colour,
                                const Jx_XString& text, const Jx_Rect& rect, float yOffset, int selStart, int selEnd,
                                Jx_Colorref selectedColour, Jx_Colorref selectionBackground, int measureOnly,
                                int option, int align, int lineHeight, int letterSpacing, int wordSpacing, int tabSize,
                                uint8_t opacity);
};

#endif  // JX_SKTEXTUTIL_H
