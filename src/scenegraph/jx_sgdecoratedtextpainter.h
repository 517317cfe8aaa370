// Draws decorated text of a text or icon-text node through the node's text
// context: line by line, sub-line by sub-line, in runs of equally
// decorated characters. A text node also records the boxes of its link
// runs for hit testing.
//
// Runs on the thread that paints the node; the context is the node's and
// is changed only there and by the node's text operations.
#ifndef JX_SGDECORATEDTEXTPAINTER_H
#define JX_SGDECORATEDTEXTPAINTER_H

#include <cstdint>

#include "basic/jx_array.h"
#include "basic/jx_vgfontinfo.h"
#include "render/jx_rect.h"
#include "render/jx_renderforward.h"
#include "text/jx_textcontext.h"

class Jx_SGDecoratedTextPainter {
 public:
  struct Args {
    Jx_VGFontInfo font;
    Jx_Colorref colour = 0xff000000;
    Jx_Rect rect;
    int align = 0;
    int options = 0;
    int lineHeight = -1;  // below 0: each sub-line's own height
    int letterSpacing = 0;
    int wordSpacing = 0;
    uint8_t opacity = 255;
    int rtl = 0;
    void* owner = nullptr;
  };

  // iconText: the icon-text form (placed by the context's vertical
  // alignment, no link boxes, always left to right). hitRects and hitTexts
  // receive the link boxes of a text node; both may be null.
  Jx_SGDecoratedTextPainter(Jx_RenderCanvas& canvas, Jx_TextContext& context, bool iconText,
                            Jx_ArrayT<Jx_Rect>* hitRects, Jx_XStrArray* hitTexts)
      : m_Canvas(canvas), m_Context(context), m_bIconText(iconText), m_pHitRects(hitRects), m_pHitTexts(hitTexts) {}

  void DrawDecoratedText(const Args& args, const Jx_XString& text);

 private:
  // Draws the line that begins at offset start; 0 once a sub-line lies
  // below the rectangle.
  int DrawDecoratedLine(int line, int start, int top, int flags);
  // Adds the character at x to the pending run, drawing the run first when
  // the character's decoration differs; a flush of 0 only draws it.
  void FlushDecoratedRun(int flush, const char16_t* ch, double x, int baseline);
  void DrawRun();
  void EndLinkRun();

  Jx_RenderCanvas& m_Canvas;
  Jx_TextContext& m_Context;
  bool m_bIconText;
  Jx_ArrayT<Jx_Rect>* m_pHitRects;
  Jx_XStrArray* m_pHitTexts;
  Args m_Args;

  // The pending run: its characters, start, baseline and decoration.
  Jx_XString m_strRun;
  double m_fRunX = 0;
  int m_nRunBaseline = 0;
  Jx_DecorateDataArray m_RunDecoration;
  Jx_DecorateDataArray m_CharDecoration;

  // The pending link box and its target.
  Jx_XString m_strLink;
  double m_fLinkLeft = 0, m_fLinkRight = 0, m_fLinkTop = 0, m_fLinkBottom = 0;
};

#endif  // JX_SGDECORATEDTEXTPAINTER_H
